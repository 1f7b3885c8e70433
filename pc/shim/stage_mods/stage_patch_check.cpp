// The validation's look at the kept stage documents against what the game
// does with them: every entry a visit to the stage skips, found by applying
// the documents as each entry does, at every story progress the stage's
// setup gives; a new stage's banner naming no line; a talk's entry past the
// lines of the stage's text file; a speaker entry past its file's lines; a
// battle area of a rate class the field has no rate for. The game says so
// only when the player enters the stage, or not at all; the stage setups
// and the disc's text files let the validation say it first.
#include "pc/stage_mods.h"

#include "field/encounters.h"
#include "pc/log_channels.h"
#include "pc/mod_overrides.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/stage_apply.h"
#include "pc/plog.h"
#include "pc/text_codec.h"
#include "pc/text_numbering.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Skip {
    const SmFile* f;
    std::string label, reason;
    std::vector<SmEntryAt> at;
};

// What the visits to one stage skip: each entry once, with the entries
// (story progress and place) at which it is skipped, of all those tried.
struct Visits {
    std::vector<Skip> skips;
    std::vector<SmEntryAt> all;
    const SmEntryAt* at;
    int32_t n;
};

void skipped(void* ud, const SmFile* f, const char* label, const char* reason) {
    Visits& v = *static_cast<Visits*>(ud);
    Skip* at = nullptr;
    for (Skip& k : v.skips)
        if (k.f == f && k.label == label && k.reason == reason) at = &k;
    if (!at) {
        v.skips.push_back(Skip{f, label, reason, {}});
        at = &v.skips.back();
    }
    at->at.insert(at->at.end(), v.at, v.at + v.n);
}

void visit(void* ud, SdStage* s, const SmEntryAt* at, int32_t n) {
    Visits& v = *static_cast<Visits*>(ud);
    v.at = at;
    v.n = n;
    v.all.insert(v.all.end(), at, at + n);
    smSkipTo(skipped, &v);
    smApplyStage(s->number, s, nullptr);
    smSkipTo(nullptr, nullptr);
}

// "0 to 9, 12" of sorted values.
std::string ranges(const std::vector<int32_t>& p) {
    std::string out;
    for (size_t i = 0; i < p.size();) {
        size_t j = i;
        while (j + 1 < p.size() && p[j + 1] == p[j] + 1) j++;
        out += (i ? ", " : "") + std::to_string(p[i]) + (j > i ? " to " + std::to_string(p[j]) : "");
        i = j + 1;
    }
    return out;
}

// The story progress values of the entries from the given place.
std::vector<int32_t> progressFrom(const std::vector<SmEntryAt>& at, int32_t place) {
    std::vector<int32_t> out;
    for (const SmEntryAt& e : at)
        if (e.place == place) out.push_back(e.progress);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int32_t> placesOf(const std::vector<SmEntryAt>& at) {
    std::vector<int32_t> out;
    for (const SmEntryAt& e : at) out.push_back(e.place);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// " (at story progress 0 to 9, 12)", " (coming from place 3)" or both, for
// an entry skipped at some of the entries only; the places that share the
// story progress values of the skip are named together.
std::string when(const Visits& v, const std::vector<SmEntryAt>& at) {
    const std::vector<int32_t> all = placesOf(v.all), skippedFrom = placesOf(at);
    std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> groups;  // progress values, places
    bool everywhere = skippedFrom == all;
    for (const int32_t place : skippedFrom) {
        const std::vector<int32_t> p = progressFrom(at, place);
        everywhere = everywhere && p == progressFrom(v.all, place);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == p; });
        if (g == groups.end()) groups.push_back({p, {place}});
        else g->second.push_back(place);
    }
    if (everywhere) return "";
    std::string out;
    for (const auto& g : groups) {
        std::string part;
        if (g.second.size() < all.size()) {
            part = "coming from place";
            for (size_t i = 0; i < g.second.size(); i++)
                part += (i == 0 ? " " : i + 1 < g.second.size() ? ", " : " or ") + std::to_string(g.second[i]);
        }
        if (g.first != progressFrom(v.all, g.second[0]))
            part += (part.empty() ? "" : ", ") + std::string("at story progress ") + ranges(g.first);
        out += (out.empty() ? "" : "; ") + part;
    }
    return " (" + out + ")";
}

// The lines of the text file a stage's talks show, or -1 when the validation
// cannot know them (a stage whose text file comes from the one before it).
int textLines(const SmHost* host, const SmFile* f, int* file, int* k) {
    *file = 0;
    if (!f->isNew) {
        *file = host->stageTextFile ? host->stageTextFile(f->stage) : -1;
    } else {
        const char* key = msKeyOfNumber(f->stage);
        const MsStage* s = key ? msByKey(key) : nullptr;
        *file = s ? s->textFile : 0;
    }
    *k = *file > 0 ? tdStageTextK(*file) : -1;
    return *k >= 0 && host->textFirst ? host->textFirst(*k) : -1;
}

struct TalkFile {
    const SmFile* f;
    int file, k, lines;
};

void checkTalks(void* ud, const char* who, const char* list, const SdTalk* talks, int32_t n) {
    const TalkFile& c = *static_cast<const TalkFile*>(ud);
    for (int32_t t = 0; t < n; t++) {
        const int32_t entry = talks[t].entry;
        if (entry < c.lines || entry >= SM_TEXT_BASE) continue;
        plogLine(kLogStages,
                 "%s: \"actors\" %s \"%s\" talk %d: entry %d is ignored: stage %s shows its talks from text file %d "
                 "(%s), which has %d lines (entries 0 to %d); the talk shows nothing\n",
                 c.f->path, who, list, t, entry, smStageLabel(c.f->stage).text, c.file, tdFileBase(c.k), c.lines,
                 c.lines - 1);
    }
}

void checkTalkEntries(const SmHost* host, const SmFile* f) {
    TalkFile c = {f, 0, -1, 0};
    c.lines = textLines(host, f, &c.file, &c.k);
    if (c.lines > 0) smEachTalkList(f, checkTalks, &c);
}

void checkBanner(const SmFile* f) {
    const char* key = f->isNew ? msKeyOfNumber(f->stage) : nullptr;
    const MsStage* s = key ? msByKey(key) : nullptr;
    if (!s || !s->bannerArea[0]) return;
    const char* const names[2] = {s->bannerArea, s->bannerPlace};
    const char* const what[2] = {"area", "place"};
    for (int i = 0; i < 2; i++) {
        int english = 0;
        if (smTextFind(names[i], &english) >= 0 && english) continue;
        plogLine(kLogStages,
                 "%s: \"banner\" is ignored: its %s text \"%s\" is not a line of any mod's text/eng/stages.json "
                 "(the stage shows no banner)\n",
                 f->path, what[i], names[i]);
    }
}

// The folder of the mod a text's name "<mod>:<key>" names, or null.
const char* modDirOfText(const char* name) {
    const char* colon = strchr(name, ':');
    for (int m = 0; colon && m < modsCount(); m++)
        if (strlen(modsNameOf(m)) == size_t(colon - name) && strncmp(modsNameOf(m), name, size_t(colon - name)) == 0)
            return modsDirOf(m);
    return nullptr;
}

// The text layer gives a line without its header when the entry its
// speaker prefix names is past the lines of that file.
void checkSpeakers(const SmHost* host) {
    for (int i = 0; i < smTextNames(); i++) {
        const char* name = smTextName(i);
        const char* dir = name ? modDirOfText(name) : nullptr;
        for (int l = 0; dir && l < EXT_LANG_COUNT; l++) {
            const char* line = smTextLine(i, l);
            char base[16];
            int entry = 0, malformed = 0;
            const char* rest = nullptr;
            if (!line || !tcSpeakerRef(line, base, sizeof base, &entry, &rest, &malformed)) continue;
            const int k = tdFileFromBase(base);
            const int lines = k >= 0 && host->textFirst ? host->textFirst(k) : -1;
            if (lines <= 0 || entry < lines) continue;
            plogLine(kLogStages,
                     "%s/text/%s/stages.json: \"%s\": {speaker-of:%s:%d} is ignored: %s has %d lines (entries 0 to %d), "
                     "so the line has no header\n",
                     dir, EXT_LANGS[l], name, base, entry, base, lines, lines - 1);
        }
    }
}

// The field counts battle steps only for the rate classes it has a rate
// for; an area of another class never starts a battle.
void checkBattleRates(const SmFile* f) {
    for (int32_t i = 0; f && i < f->nbedits; i++) {
        const SmBattleEdit& b = f->bedits[i];
        if (!(b.mask & (1u << SM_B_RATE)) || (b.v[3] >= 0 && b.v[3] < BATTLE_RATE_CLASSES)) continue;
        plogLine(kLogStages,
                 "%s: \"battles\" %s area %d: \"rate\" %d is ignored: the field counts battle steps for rate "
                 "classes 0 to %d only, so no battle starts in that area\n",
                 f->path, b.isAdd ? "add" : "patch", b.area, b.v[3], BATTLE_RATE_CLASSES - 1);
    }
}

}  // namespace

void smCheckPassedOver() {
    const SmHost* host = smHostNow();
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        checkBanner(f);
        checkTalkEntries(host, f);
        checkBattleRates(f);
    }
    checkSpeakers(host);
}

void smCheckApplied() {
    const SmHost* host = smHostNow();
    for (int r = 0; host->stageVariants && r < smPatchCount(); r++) {
        const int stage = smPatchAt(r)->stage;
        bool before = false;
        for (int q = 0; q < r && !before; q++) before = smPatchAt(q)->stage == stage;
        if (before) continue;
        Visits v = {};
        host->stageVariants(stage, visit, &v);
        std::vector<std::pair<const SmFile*, int>> said;
        for (const Skip& k : v.skips) {
            auto n = std::find_if(said.begin(), said.end(), [&](const auto& x) { return x.first == k.f; });
            if (n == said.end()) n = said.insert(n, {k.f, 0});
            if (++n->second <= MODS_OVERRIDE_LOGGED)
                smSaySkip(k.f, false, k.label.c_str(), k.reason.c_str(), when(v, k.at).c_str());
        }
        for (const auto& [f, n] : said)
            if (n > MODS_OVERRIDE_LOGGED) smSayMoreSkipped(f, false, n - MODS_OVERRIDE_LOGGED);
    }
}
