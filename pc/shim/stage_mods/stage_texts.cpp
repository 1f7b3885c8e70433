// Named stage texts of mods: every mod's "stage-text-v1" documents read into
// one registry at start-up, and the texts appended after the last entry of a
// stage text file, which the text layer shows in the player's language with
// a fallback to English. Also the banner entries of new stages.
#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_codes.h"
#include "pc/stage_mods.h"
#include "pc/text_codec.h"
#include "pc/text_numbering.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kTextsFormat[] = "stage-text-v1";
const char kNoFin[] =
    "in a talk the box closes as soon as the line is written out, before a player can read it (end it with {fin}; a "
    "banner's line needs none)";
// smTopFault gets this list without a count, so the closing null marks its end.
const char* const kTextsKeys[] = {"$schema", "format", "about", "texts", nullptr};
enum {
    TEXTS_PATH_CAP = 1300,
    FILE_NAME_CAP = 16,
    BANNER_AREA_FILE = 169,
    BANNER_PLACE_FILE = 183,
    // The highest entry number bannerEntry may hand out; 0x7FFF is the largest signed 16-bit
    // value.
    TEXTS_ENTRY_MAX = 0x7FFF
};

// One text under its full name "<mod>:<key>". text is indexed in the order of EXT_LANGS, slot 0
// being English, and a slot is null where no accepted document gave that language. The strings are
// owned here and freed by smTextsReset.
struct SmText {
    char* name;
    char* text[EXT_LANG_COUNT];
};
// The texts appended to one text file. Each id is an index into sTexts, and its position in ids is
// its offset from the host's first appended entry, so ids are added at the end and not reordered
// while entry numbers are in use.
struct SmFileTexts {
    int32_t* ids;
    int32_t n;
};

// Grown by realloc, so an element's address may change when a text is added. Its index does not
// change until smTextsReset, which is why the index serves as the text's id.
SmText* sTexts;
int sTextCount;
SmFileTexts sFileTexts[SM_TEXT_FILES];
// The active mods whose English document was refused: a text that only it
// gave is then said to be refused with it, not to be missing.
bool sEnglishRefused[MODS_MAX];

int findText(const char* name) {
    for (int i = 0; i < sTextCount; i++)
        if (strcmp(sTexts[i].name, name) == 0) return i;
    return -1;
}

// The reason a line cannot be a stage text, or null when it can.
bool lineFault(const char* value, char* why, size_t cap) {
    // Without a speaker prefix the whole value is checked; with one, tcSpeakerRef moves line past
    // it, so that tcTextFault below sees just the words to show.
    const char* line = value;
    char file[FILE_NAME_CAP];
    int entry = 0, malformed = 0;
    // 12 is the length of "{speaker-of:".
    if (strncmp(value, "{speaker-of:", 12) == 0) {
        if (!tcSpeakerRef(value, file, sizeof file, &entry, &line, &malformed)) {
            snprintf(why, cap, "{speaker-of:<FILE>:<entry>} is not well formed (for example {speaker-of:TALK04:19})");
            return true;
        }
        if (tdFileFromBase(file) < 0) {
            snprintf(why, cap, "{speaker-of:%s:%d}: %s is not one of the game's text files (TALK04, ...)", file, entry, file);
            return true;
        }
        if (!*line) {
            snprintf(why, cap, "{speaker-of:...} needs the line after it");
            return true;
        }
    }
    return tcTextFault(line, why, cap) != 0;
}

// Checks every member first; false (logged) rejects the whole document.
// parsed is what the reader gave it, with the fault in why.
bool documentOk(const char* path, int parsed, const char* why, const ExtJson* doc, const char* mod) {
    // parsed is nonzero on failure, and why is quoted just for EXT_JSON_NAMED_FAULT; other
    // failures get the general wording.
    if (parsed) {
        plogLine(kLogStages, "%s rejected: %s\n", path, parsed == EXT_JSON_NAMED_FAULT ? why : "not a JSON object");
        return false;
    }
    char top[SM_WHY_CAP];
    if (smTopFault(doc, kTextsFormat, kTextsKeys, top, sizeof top)) {
        plogLine(kLogStages, "%s rejected: %s\n", path, top);
        return false;
    }
    const ExtJson* texts = extJsonGet(doc, "texts");
    if (!texts || texts->t != EXT_OBJECT) {
        plogLine(kLogStages, "%s rejected: \"texts\" must be an object of \"<name>\": \"the line\"\n", path);
        return false;
    }
    for (int i = 0; i < texts->n; i++) {
        const char* key = texts->keys[i];
        char name[300];
        // The full name is what the registry stores and patches refer to, so that is what must be
        // valid, though the message quotes the key as the mod wrote it.
        snprintf(name, sizeof name, "%s:%s", mod, key);
        if (!scModNameValid(name)) {
            plogLine(kLogStages, "%s rejected: \"%s\" is not a valid name (a-z, 0-9, _ - /)\n", path, key);
            return false;
        }
        const ExtJson* v = &texts->v[i];
        if (v->t != EXT_STRING || !v->str[0]) {
            plogLine(kLogStages, "%s rejected: \"%s\" must be a line of text that is not empty\n", path, key);
            return false;
        }
        char why[300];
        if (lineFault(v->str, why, sizeof why)) {
            plogLine(kLogStages, "%s rejected: \"%s\": %s\n", path, key, why);
            return false;
        }
    }
    return true;
}

// Whether a new stage names line name as its banner's area or place.
bool bannerLine(const char* name) {
    for (int i = 0; i < msCount(); i++) {
        const MsStage* s = msAt(i);
        if (s && (strcmp(s->bannerArea, name) == 0 || strcmp(s->bannerPlace, name) == 0)) return true;
    }
    return false;
}

// The lines of mod's accepted document that lack {fin}, said in one line
// with the first few names: in a talk such a line closes as soon as it is
// written out. A banner's line needs none, so this is no refusal, and a line
// a banner names is not said.
void sayNoFin(const char* path, const ExtJson* texts, const char* mod) {
    enum { SHOWN = 3 };
    std::string names;
    int n = 0;
    for (int i = 0; i < texts->n; i++) {
        // Stages name their banner lines in full, so the key needs its mod prefix before
        // bannerLine can compare it.
        if (strstr(texts->v[i].str, "{fin}") || bannerLine((std::string(mod) + ":" + texts->keys[i]).c_str())) continue;
        // Names stop after SHOWN while n keeps counting: with five such lines the log says 5,
        // quotes the first three and ends in ", ...".
        if (n < SHOWN) names += std::string(n ? ", " : "") + "\"" + texts->keys[i] + "\"";
        n++;
    }
    if (n == 0) return;
    const char* more = n > SHOWN ? ", ..." : "";
    if (n == 1)
        plogLine(kLogStages, "%s: %s has no {fin}: %s\n", path, names.c_str(), kNoFin);
    else
        plogLine(kLogStages, "%s: %d lines have no {fin} (%s%s): %s\n", path, n, names.c_str(), more, kNoFin);
}

// Takes the members as language lang; 1 when one gained a line it lacked.
int takeTexts(const ExtJson* texts, const char* mod, int lang) {
    int gained = 0;
    for (int i = 0; i < texts->n; i++) {
        char name[300];
        snprintf(name, sizeof name, "%s:%s", mod, texts->keys[i]);
        int at = findText(name);
        if (at < 0) {
            SmText* grown = static_cast<SmText*>(realloc(sTexts, sizeof(SmText) * (size_t)(sTextCount + 1)));
            if (!grown) return gained;
            sTexts = grown;
            // Zeroing makes all the language slots null. The new element is counted only once its
            // name is copied, so a failed strdup leaves it outside the registry and the next text
            // reuses its place.
            memset(&sTexts[sTextCount], 0, sizeof(SmText));
            if (!(sTexts[sTextCount].name = strdup(name))) return gained;
            at = sTextCount++;
        }
        // The copy is made before the old line is freed, so running out of memory keeps the old
        // line. Lines taken earlier in the loop stay as well.
        char* copy = strdup(texts->v[i].str);
        if (!copy) return gained;
        // Must be tested before the slot is filled: replacing a line that was already there does
        // not count as a gain.
        if (!sTexts[at].text[lang]) gained = 1;
        free(sTexts[at].text[lang]);
        sTexts[at].text[lang] = copy;
    }
    return gained;
}

// The colon test keeps mod "ab" from claiming "abc:x". Reading t.name[n] is within the string,
// since the first n characters have just matched.
bool ownText(const SmText& t, const char* mod) {
    const size_t n = strlen(mod);
    return strncmp(t.name, mod, n) == 0 && t.name[n] == ':';
}

// Runs after all languages of the mod are read, since a line may come from one document and be
// absent from another. A text without English is reported whatever other languages it has; gained
// decides which translations are checked.
void reportMissing(int mod, const int gained[EXT_LANG_COUNT]) {
    const char* name = modsNameOf(mod);
    for (int i = 0; i < sTextCount; i++)
        if (ownText(sTexts[i], name) && !sTexts[i].text[0])
            plogLine(kLogStages, "%s/text: \"%s\" has no English text (%s): a patch that names it is rejected\n",
                     modsDirOf(mod), sTexts[i].name,
                     sEnglishRefused[mod] ? "text/eng/stages.json was refused whole" : "text/eng/stages.json");
    for (int l = 1; l < EXT_LANG_COUNT; l++) {
        // A language that gave the mod no new line is passed over, so an untranslated mod does not
        // log each of its texts as missing.
        if (!gained[l]) continue;
        for (int i = 0; i < sTextCount; i++) {
            const SmText& t = sTexts[i];
            if (!ownText(t, name) || t.text[l]) continue;
            const bool spanish = l == EXT_LANG_COUNT - 1 && t.text[4];
            plogLine(kLogStages, "%s/text/%s/stages.json: \"%s\" is missing here and skipped: the %s line is shown instead\n",
                     name, EXT_LANGS[l], t.name, spanish ? "Spanish" : "English");
        }
    }
}

// The position of text id in file k's appended list, appending it when new.
int fileSlotOf(int k, int id, int* added) {
    // A text already in the list keeps its position, so stages and banners that name the same text
    // share one entry. added is set to 1 on growth and never cleared, which lets a caller make
    // many calls and test it once. Returns -1 when memory runs out.
    SmFileTexts* f = &sFileTexts[k];
    for (int32_t i = 0; i < f->n; i++)
        if (f->ids[i] == id) return i;
    int32_t* grown = static_cast<int32_t*>(realloc(f->ids, sizeof(int32_t) * (size_t)(f->n + 1)));
    if (!grown) return -1;
    f->ids = grown;
    f->ids[f->n] = id;
    *added = 1;
    return f->n++;
}

// A talk entry of SM_TEXT_BASE or more carries a text id: SM_TEXT_BASE + 3 means sTexts[3].
// Smaller numbers are not ids of this registry and are left alone.
void appendTalks(int k, const SdTalk* talks, int32_t n, int* added) {
    for (int32_t i = 0; i < n; i++)
        if (talks[i].entry >= SM_TEXT_BASE) fileSlotOf(k, talks[i].entry - SM_TEXT_BASE, added);
}

// Returns the entry number in file k, or 0 for no banner, after logging why. English is required
// even when another language has the line.
int bannerEntry(const SmHost* host, int k, const char* name, const char* stage, const char* what) {
    const int id = findText(name);
    if (id < 0 || !sTexts[id].text[0]) {
        plogLine(kLogStages, "stage %s: the banner's %s text \"%s\" is not a line of any mod's text/eng/stages.json: no banner\n",
                 stage, what, name);
        return 0;
    }
    const int first = k >= 0 && host->textFirst ? host->textFirst(k) : -1;
    int added = 0;
    const int at = first >= 0 ? fileSlotOf(k, id, &added) : -1;
    // The entry is the host's first appended number plus the position in the list: with first 200
    // and position 2 it is 202. A sum above TEXTS_ENTRY_MAX is refused.
    if (at < 0 || first + at > TEXTS_ENTRY_MAX) {
        plogLine(kLogStages, "stage %s: the banner's %s text cannot be appended (the host has no text file the port can extend): no banner\n",
                 stage, what);
        return 0;
    }
    // The host is told only when the list grew; a text that was already appended changes nothing.
    if (added && host->textChanged) host->textChanged(k);
    return first + at;
}

}  // namespace

int smTextNames() { return sTextCount; }

int smTextCount(int k) { return k >= 0 && k < SM_TEXT_FILES ? sFileTexts[k].n : 0; }

// Never returns null: a bad file, a bad position or a text with no suitable line gives "". The
// pointer belongs to the registry and lasts until the line is replaced or the texts are reset.
const char* smTextOf(int k, int i, const char* langDir) {
    if (k < 0 || k >= SM_TEXT_FILES || i < 0 || i >= sFileTexts[k].n) return "";
    const char* text = extPickText(sTexts[sFileTexts[k].ids[i]].text, langDir);
    return text ? text : "";
}

// The index is returned even when the text lacks English, so a caller can tell a name that is
// unknown (-1) from one that has no English line (hasEnglish 0).
int smTextFind(const char* name, int* hasEnglish) {
    const int i = name ? findText(name) : -1;
    if (hasEnglish) *hasEnglish = i >= 0 && sTexts[i].text[0];
    return i;
}

const char* smTextName(int index) { return index >= 0 && index < sTextCount ? sTexts[index].name : nullptr; }

// The array lasts for this call, but the names in it are the registry's own strings.
const char* smTextNearest(const char* name) {
    std::vector<const char*> names;
    for (int i = 0; i < sTextCount; i++) names.push_back(sTexts[i].name);
    return extNearestOfMod(name, names.data(), sTextCount);
}

// Gives exactly the language asked for, with no fallback: null means that language has no line,
// unlike smTextOf.
const char* smTextLine(int index, int lang) {
    return index >= 0 && index < sTextCount && lang >= 0 && lang < EXT_LANG_COUNT ? sTexts[index].text[lang] : nullptr;
}

// Compares the part before the colon by length and then by bytes, so "mymod:intro" matches a mod
// named "mymod" and not "mymod2". A null name or one without a colon gives 0.
int smTextEnglishRefused(const char* name) {
    const char* colon = name ? strchr(name, ':') : nullptr;
    for (int mod = 0; colon && mod < modsCount() && mod < MODS_MAX; mod++)
        if (strlen(modsNameOf(mod)) == size_t(colon - name) && strncmp(modsNameOf(mod), name, size_t(colon - name)) == 0)
            return sEnglishRefused[mod];
    return 0;
}

// Clears the refusal flags but not the registry, so a line read again replaces the one held under
// the same name and language. smTextsReset is what empties it.
void smTextsLoad() {
    memset(sEnglishRefused, 0, sizeof sEnglishRefused);
    for (int mod = 0; mod < modsCount(); mod++) {
        int gained[EXT_LANG_COUNT] = {};
        for (int l = 0; l < EXT_LANG_COUNT; l++) {
            char rel[40], path[TEXTS_PATH_CAP];
            snprintf(rel, sizeof rel, "%s/stages.json", EXT_LANGS[l]);
            if (!assetModFile(mod, "text", rel, path, sizeof path)) continue;
            uint8_t* bytes = nullptr;
            size_t len = 0;
            char why[EXT_WHY_MAX] = "";
            if (modsReadFile(path, FILE_JSON, &bytes, &len, why, sizeof why) <= 0) {
                plogLine(kLogStages, "%s rejected: %s\n", path, why[0] ? why : "the file could not be read");
                continue;
            }
            ExtJson doc = {};
            const int parsed = extJsonParseWhy(bytes, len, &doc, why, sizeof why);
            free(bytes);
            if (documentOk(path, parsed, why, &doc, modsNameOf(mod))) {
                sayNoFin(path, extJsonGet(&doc, "texts"), modsNameOf(mod));
                gained[l] = takeTexts(extJsonGet(&doc, "texts"), modsNameOf(mod), l);
            }
            else if (l == 0 && mod < MODS_MAX)
                sEnglishRefused[mod] = true;
            // Accepted and refused documents are both freed here; takeTexts has made its own
            // copies of the lines.
            extJsonFree(&doc);
        }
        reportMissing(mod, gained);
    }
}

// The texts and the per-file lists go together, because the lists hold indexes into sTexts that
// would point at nothing once it is freed.
void smTextsReset() {
    memset(sEnglishRefused, 0, sizeof sEnglishRefused);
    for (int i = 0; i < sTextCount; i++) {
        free(sTexts[i].name);
        for (char* t : sTexts[i].text) free(t);
    }
    free(sTexts);
    sTexts = nullptr;
    sTextCount = 0;
    for (SmFileTexts& f : sFileTexts) {
        free(f.ids);
        f = {};
    }
}

// Appends to file k the texts that the stage's patches name, in talks, prepended talks, added
// actors and name edits. Returns the host's first appended entry even if nothing was new, or -1
// when the host has none. Calling it again for the same stage adds nothing, as fileSlotOf reuses
// positions.
int smTextsAppendStage(const SmHost* host, int stage, int k) {
    const int first = k >= 0 && k < SM_TEXT_FILES && host->textFirst ? host->textFirst(k) : -1;
    if (first < 0) return -1;
    int added = 0;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (f->stage != stage) continue;
        for (int32_t i = 0; i < f->nedits; i++) {
            appendTalks(k, f->edits[i].talks, f->edits[i].ntalks, &added);
            appendTalks(k, f->edits[i].prepend, f->edits[i].nprepend, &added);
        }
        for (int32_t i = 0; i < f->nadds; i++) appendTalks(k, f->adds[i].actor.talks, f->adds[i].actor.ntalks, &added);
        // nameId holds plain text ids, so SM_TEXT_BASE is not subtracted as it is for talks.
        for (int32_t i = 0; i < f->needits; i++)
            for (int32_t t = 0; t < f->eedits[i].nnames; t++) fileSlotOf(k, f->eedits[i].nameId[t], &added);
    }
    // Told once after all patches are gathered, not once for each text.
    if (added && host->textChanged) host->textChanged(k);
    return first;
}

// Looks up a position without appending. It counts from the first appended entry, so the number in
// the file is this plus what smTextsAppendStage returned: 120 and position 2 give 122.
int smTextEntry(int k, int index) {
    if (k < 0 || k >= SM_TEXT_FILES) return -1;
    for (int32_t i = 0; i < sFileTexts[k].n; i++)
        if (sFileTexts[k].ids[i] == index) return i;
    return -1;
}

// Needs the texts and the new stages loaded first, since it looks up each stage's banner names in
// the registry. A refused stage, or one with an empty bannerArea, is passed over.
void smBannersLoad(const SmHost* host) {
    const int areaK = tdStageTextK(BANNER_AREA_FILE), placeK = tdStageTextK(BANNER_PLACE_FILE);
    for (int i = 0; i < msCount(); i++) {
        MsStage* s = msAt(i);
        if (!s || s->refused || !s->bannerArea[0]) continue;
        // Both start at 0, meaning no banner, and are set together only when both lines have an
        // entry, so a stage never has half a banner.
        s->bannerAreaEntry = s->bannerPlaceEntry = 0;
        const int area = bannerEntry(host, areaK, s->bannerArea, s->key, "area");
        // When the area fails, the place is neither looked up nor appended, and the log gives one
        // reason instead of two.
        const int place = area ? bannerEntry(host, placeK, s->bannerPlace, s->key, "place") : 0;
        if (!place) continue;
        s->bannerAreaEntry = area;
        s->bannerPlaceEntry = place;
        if (plogOn(kLogStages, PLOG_TRACE))
            plogLine(kLogStages, "stage %s: banner area \"%s\" is entry %d of file %d, place \"%s\" entry %d of file %d\n", s->key,
                     s->bannerArea, area, areaK, s->bannerPlace, place, placeK);
    }
}
