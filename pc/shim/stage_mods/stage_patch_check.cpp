// The validation's look at the kept stage documents against what the game
// does with them: a character named by an index the stage does not have, or
// by a key no earlier document adds; a new stage's banner naming no line; a
// talk's entry past the lines of the stage's text file; a speaker entry past
// its file's lines; a battle area of a rate class the field has no rate
// for. The game says so only when the player enters the stage,
// or not at all; the installed field lists, the stage data this start wrote
// (data/stages/s<nnn>/stage.json) and the disc's text files let the
// validation say it first.
#include "pc/stage_mods.h"

#include "field/encounters.h"
#include "field/field_data.h"
#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/log_channels.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/plog.h"
#include "pc/text_codec.h"
#include "pc/text_numbering.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The characters the stage's installed field list gives the game, or -1 when
// no count holds for every visit: its stage data is not there, or says that
// its characters change with the story. The count is not taken from the stage
// data: a start without the field lists installed wrote it with none, and a
// later start does not write it again when only the field lists change.
int actorCount(const char* dataDir, int stage) {
    const FieldStageData* installed = fieldDataStage(stage);
    const FieldBlob& list = installed ? installed->row.lists[FL_ACTORS] : FieldBlob{};
    char path[1300];
    if (!list.data || snprintf(path, sizeof path, "%s/stages/s%03d/stage.json", dataDir, stage) >= (int)sizeof path)
        return -1;
    size_t len = 0;
    uint8_t* text = nullptr;
    if (modsReadFile(path, FILE_JSON, &text, &len, nullptr, 0) <= 0) return -1;
    ExtJson doc = {};
    const bool parsed = extJsonParse(text, len, &doc) == 0 && doc.t == EXT_OBJECT;
    free(text);
    const void* const* actors = static_cast<const void* const*>(list.data);
    int count = 0;
    while (size_t(count + 1) * sizeof *actors <= list.size && actors[count]) count++;
    if (!parsed) count = -1;
    const ExtJson* notes = parsed ? extJsonGet(&doc, "notes") : nullptr;
    for (int i = 0; notes && notes->t == EXT_ARRAY && i < notes->n; i++) {
        const ExtJson& n = notes->v[i];
        if (n.t == EXT_STRING && strncmp(n.str, "setup varies with the story progress:", 37) == 0 &&
            strstr(n.str, "actors"))
            count = -1;
    }
    extJsonFree(&doc);
    return count;
}

void sayPast(const SmFile& f, const char* section, int index, int count) {
    if (count == 0)
        plogLine(kLogStages, "%s: \"actors\" %s index %d is ignored: stage %d has no characters\n", f.path, section, index,
                 f.stage);
    else
        plogLine(kLogStages,
                 "%s: \"actors\" %s index %d is ignored: stage %d has %d character%s (indexes 0 to %d, as "
                 "data/field/stages/s%03d.json lists them)\n",
                 f.path, section, index, f.stage, count, count == 1 ? "" : "s", count - 1, f.stage);
}

// Whether record `upTo` of the kept list (itself included when `self`), or
// one before it for the same stage, adds an actor with this key.
bool keyAdded(int upTo, bool self, int stage, const char* key) {
    for (int r = 0; r <= upTo; r++) {
        const SmFile* f = smPatchAt(r);
        if (!f || f->stage != stage || (r == upTo && !self)) continue;
        for (int32_t i = 0; i < f->nadds; i++)
            if (f->adds[i].key && strcmp(f->adds[i].key, key) == 0) return true;
    }
    return false;
}

// Actor patches run before the additions of their own document and see
// only the keys of the documents read before it; removals run after them.
void checkActorKeys(int r, const SmFile* f) {
    for (int32_t i = 0; i < f->nedits + f->nrems; i++) {
        const bool edit = i < f->nedits;
        const char* key = edit ? f->edits[i].key : f->rems[i - f->nedits].key;
        if (!key || keyAdded(r, !edit, f->stage, key)) continue;
        const bool later = edit && keyAdded(r, true, f->stage, key);
        plogLine(kLogStages, "%s: \"actors\" %s \"%s\" is ignored: no actor has this key (%s)\n", f->path,
                 edit ? "patch" : "remove", key,
                 later ? "this document adds it, and a document's patches run before its additions"
                       : "no stage document read before this one adds it to the stage");
    }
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
        checkActorKeys(r, f);
        checkTalkEntries(host, f);
        checkBattleRates(f);
    }
    checkSpeakers(host);
}

void smCheckActorIndexes(const char* dataDir) {
    if (!dataDir || !dataDir[0]) return;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        // A stage without installed data runs without its lists, so the file
        // written for it counts no characters the stage really has.
        if (!f || f->isNew || f->stage < 0 || !fieldDataStage(f->stage)) continue;
        int count = -2;
        for (int32_t i = 0; i < f->nedits + f->nrems; i++) {
            const bool edit = i < f->nedits;
            const int32_t index = edit ? f->edits[i].index : f->rems[i - f->nedits].index;
            const char* key = edit ? f->edits[i].key : f->rems[i - f->nedits].key;
            if (key || index < 0) continue;
            if (count == -2) count = actorCount(dataDir, f->stage);
            if (count >= 0 && index >= count) sayPast(*f, edit ? "patch" : "remove", index, count);
        }
    }
}
