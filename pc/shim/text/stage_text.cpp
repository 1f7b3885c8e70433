// Entries appended to rebuilt text files: content names and descriptions
// (fitted to their box), then named stage texts with their speaker headers.
#include "pc/stage_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/text_codec.h"
#include "pc/text_layer_state.h"
#include "pc/text_numbering.h"
#include "pc/text_settings.h"

namespace {

// One kind of added content. Its item 0 becomes entry number first, in the name file and in the
// description file alike; infoBase is null for a kind without descriptions.
struct ExtText {
    TdCountFn count;
    TdTextFn text;
    int first;
    const char* nameBase;
    const char* infoBase;
    const char* what;
    int fitIgnoresRule;
};

// The order is fixed by the hook setters, which pass their row number to setRow. With first at
// 403, item 2 of the item callbacks becomes entry 405.
ExtText gExtText[5] = {
    {nullptr, nullptr, 403, "ITMNAM", "ITMINF", "item", 0},
    {nullptr, nullptr, 444, "SKLNAM", "SKLINF", "tech", 1},
    {nullptr, nullptr, 251, "VSKNAM", "VSKINF", "vaskrel", 0},
    {nullptr, nullptr, 317, "CARDNM", "CARDST", "card", 0},
    {nullptr, nullptr, 31, "NAMEET", nullptr, "partner", 0},
};

TdStageCountFn gStageCount;
TdStageTextFn gStageText;
// The first entry for stage texts, kept per file once tdStageTextFirst has found it; 0 means not
// found yet.
int gStageFirst[TD_BASE_COUNT];

enum { kFitDefault = 280, kFitBuf = 512 };

void setRow(int row, TdCountFn count, TdTextFn text) {
    gExtText[row].count = count;
    gExtText[row].text = text;
}

// Grows a lang block to n entries; the new ones are empty, each its own string.
bool extendLang(TcLang* lang, int n) {
    if (n <= lang->count) return true;
    TcEntry* grown = (TcEntry*)realloc(lang->entries, sizeof(TcEntry) * (size_t)n);
    if (!grown) return false;
    // Stored at once because realloc may have released the old block; lang stays usable even if an
    // allocation below fails.
    lang->entries = grown;
    // New slots continue after the highest one in use, wherever it stands: slots 0, 5, 1 are
    // followed by 6 and 7.
    uint32_t top = 0;
    for (int i = 0; i < lang->count; i++)
        if (grown[i].slot > top) top = grown[i].slot;
    for (int i = lang->count; i < n; i++) {
        grown[i] = TcEntry{};
        grown[i].body = (uint8_t*)malloc(1);
        grown[i].slot = ++top;
        if (!grown[i].body) {
            // Entry i has no body, so the count stops before it and covers complete entries only.
            lang->count = i;
            return false;
        }
    }
    lang->count = n;
    return true;
}

void setOrQuestion(TcLang* lang, int e, const char* text, const char* base) {
    // Preset for the case where tcUglify returns null and tcSetText gets no chance to write a
    // reason.
    char err[200] = "cannot encode";
    char* ugly = tcUglify(text);
    int rc = ugly ? tcSetText(lang, e, ugly, err, sizeof err) : -1;
    free(ugly);
    if (rc == 0) return;
    if (base) fprintf(stderr, "text: %s entry %d: %s; left as \"?\"\n", base, e, err);
    else fprintf(stderr, "text: appended entry %d: %s; left as \"?\"\n", e, err);
    // A text that cannot be encoded still fills its entry, so the entries after it keep their
    // numbers.
    tcSetText(lang, e, "?", nullptr, 0);
}

// The file to extend: the slot's bytes, or the disc's file.
bool startBytes(int32_t n, uint8_t* const* bytes, size_t len, uint8_t** own, const uint8_t** use, size_t* useLen) {
    *own = nullptr;
    // The slot's bytes are borrowed and own stays null, so callers can free own in either case.
    if (*bytes) {
        *use = *bytes;
        *useLen = len;
        return true;
    }
    if (tdReadDiscFile(n, own, useLen) != 0) return false;
    *use = *own;
    return true;
}

// Takes over out and frees the old bytes, so nothing that points into them may be used afterwards.
void replaceBytes(uint8_t** bytes, size_t* len, uint8_t* out, size_t outLen) {
    free(*bytes);
    *bytes = out;
    *len = outLen;
}

void addContent(int32_t n, int lang, int k, uint8_t** bytes, size_t* len) {
    const char* base = tdFileBase(k);
    const ExtText* row = nullptr;
    int desc = 0;
    for (const ExtText& r : gExtText) {
        if (strcmp(r.nameBase, base) == 0 || (r.infoBase && strcmp(r.infoBase, base) == 0)) {
            row = &r;
            desc = strcmp(r.nameBase, base) == 0 ? 0 : 1;
            break;
        }
    }
    // A kind whose hook was not set, or was set back to null, leaves the file as it is.
    if (!row || !row->count || !row->text) return;
    int count = row->count();
    if (count < 1) return;
    uint8_t* own;
    const uint8_t* use;
    size_t useLen;
    if (!startBytes(n, bytes, *len, &own, &use, &useLen)) return;
    TcDoc doc{};
    // A file that already has more than first entries is refused, since new texts would overwrite
    // its own. A shorter one is padded: 400 entries with first 403 and two items leave 400 to 402
    // empty, fill 403 and 404, and end with a count of 405.
    bool ok = tcDocParse(use, useLen, &doc, nullptr, 0) == 0 && !doc.isPack && doc.lang.count <= row->first &&
              extendLang(&doc.lang, row->first + count);
    free(own);
    if (!ok) {
        tcDocFree(&doc);
        return;
    }
    const char* langDir = tdLangDir(lang);
    const TrFileRule* rule = tdReflowActive() ? trLayoutFind(tdReflowLayout(), base) : nullptr;
    for (int e = row->first; e < row->first + count; e++) {
        const char* text = row->text(e - row->first, langDir, desc);
        if (!text) text = "";
        char fitted[kFitBuf];
        // Only non-empty descriptions are fitted, and only while reflow is active. A noreflow rule
        // exempts a file unless its kind sets fitIgnoresRule, as the tech row does.
        if (desc && tdReflowActive() && text[0] && !(rule && rule->noreflow && !row->fitIgnoresRule)) {
            int width = rule && rule->maxWidth > 0 ? rule->maxWidth : kFitDefault;
            if (tdFitLine(text, width, fitted, sizeof fitted) == 1) {
                fprintf(stderr, "text: %s %s %d (%s) description is wider than the box (%d px); shown as \"%s\"\n",
                        base, row->what, e, langDir, width, fitted);
                // text now points into fitted, so the buffer has to last until setOrQuestion has
                // run.
                text = fitted;
            }
        }
        setOrQuestion(&doc.lang, e, text, base);
    }
    size_t outLen = 0;
    uint8_t* out = tcDocBuild(&doc, &outLen);
    tcDocFree(&doc);
    // If the build fails, the slot keeps what it had.
    if (out) replaceBytes(bytes, len, out, outLen);
}

struct StageTextCtx {
    int k;
    int lang;
    const char* langDir;
    const uint8_t* bytes;
    size_t len;
    // Owns the latest text stageTextAt made. The next call that makes one frees it, and
    // addStageTexts frees the last.
    char* result;
};

// Returns a string the caller frees, or null when the bytes do not parse, are a pack, or hold no
// label for the entry.
char* labelIn(const uint8_t* bytes, size_t len, int entry) {
    TcDoc doc{};
    char* label = nullptr;
    if (bytes && tcDocParse(bytes, len, &doc, nullptr, 0) == 0 && !doc.isPack) label = tcSpeakerLabel(&doc.lang, entry);
    tcDocFree(&doc);
    return label;
}

// Turns a leading speaker reference into a header with that speaker's label and passes other texts
// through unchanged. A text it built lives in c->result, so it has to be used before the next
// call.
const char* stageTextAt(void* user, int i) {
    StageTextCtx* c = (StageTextCtx*)user;
    const char* text = gStageText(c->k, i, c->langDir);
    char file[64];
    int entry = 0, malformed = 0;
    const char* rest = nullptr;
    if (!text || !tcSpeakerRef(text, file, sizeof file, &entry, &rest, &malformed)) return text;
    // The lookup below may build another file, whose stage texts come from the
    // same callback: keep this text apart from its answers.
    free(c->result);
    c->result = strdup(rest);
    if (!c->result) return rest;
    rest = c->result;
    int other = tdFileFromBase(file);
    char* label = nullptr;
    // A reference to the file being extended is answered from the bytes in hand, not through
    // tdOverride, which would be asked for the very file now being built.
    if (other == c->k) {
        label = labelIn(c->bytes, c->len, entry);
    } else if (other >= 0) {
        // TD_LANG_ES419 is looked up under the last disc language's index; other languages use
        // their own.
        int32_t n = tdIndexOf(c->lang == TD_LANG_ES419 ? TD_DISC_LANG_COUNT - 1 : c->lang, other);
        int32_t servedLen = 0;
        const uint8_t* served = tdOverride(n, &servedLen, 0);
        // The text the game is served comes first, so a header matches a replaced label; the
        // disc's file is the fallback.
        if (served) {
            label = labelIn(served, (size_t)servedLen, entry);
        } else {
            uint8_t* disc;
            size_t discLen;
            if (tdReadDiscFile(n, &disc, &discLen) == 0) {
                label = labelIn(disc, discLen, entry);
                free(disc);
            }
        }
    }
    if (!label) {
        fprintf(stderr, "text: {speaker-of:%s:%d} (%s): the game's file has no speaker label there; the line has no header\n",
                file, entry, c->langDir);
        return rest;
    }
    // The two {0207} tags take 12 characters and the terminator one, so 16 spare bytes are enough.
    size_t need = strlen(label) + strlen(rest) + 16;
    char* headed = (char*)malloc(need);
    if (headed) snprintf(headed, need, "{0207}%s{0207}%s", label, rest);
    free(label);
    if (!headed) return rest;
    free(c->result);
    c->result = headed;
    return headed;
}

void addStageTexts(int32_t n, int lang, int k, uint8_t** bytes, size_t* len) {
    if (!gStageCount || !gStageText) return;
    int count = gStageCount(k);
    // With no texts to add, the start is not looked up, which spares a disc read.
    int first = count >= 1 ? tdStageTextFirst(k) : -1;
    if (first < 0) return;
    uint8_t* own;
    const uint8_t* use;
    size_t useLen;
    if (!startBytes(n, bytes, *len, &own, &use, &useLen)) return;
    StageTextCtx ctx{k, lang, tdLangDir(lang), use, useLen, nullptr};
    uint8_t* out = nullptr;
    size_t outLen = 0;
    char err[200];
    int rc = tdAppendTexts(use, useLen, tdFileBase(k), first, count, stageTextAt, &ctx, &out, &outLen, err, sizeof err);
    free(ctx.result);
    // ctx.bytes may point into own, so it is freed only after tdAppendTexts has made its last
    // callback.
    free(own);
    if (rc == 0) replaceBytes(bytes, len, out, outLen);
    else fprintf(stderr, "text: %s (%s): the named stage texts are not added: %s\n", tdFileBase(k), tdLangDir(lang), err);
}

// Widest line of a text with tag words; -1 when it cannot be encoded.
int fitWidth(const char* text) {
    char* ugly = tcUglify(text);
    uint8_t* bytes = nullptr;
    size_t len = 0;
    int w = -1;
    if (ugly && tcEncode(ugly, &bytes, &len, nullptr, 0) == 0) w = trMaxLine(tdReflowOptions(), bytes, len);
    free(ugly);
    free(bytes);
    return w;
}

// Writes the first cut bytes, less trailing blanks, plus "..." to out and measures the result with
// the dots. out is overwritten even when the answer is false.
bool tryCut(const char* text, size_t cut, int maxWidth, char* out, size_t cap) {
    while (cut && text[cut - 1] == ' ') cut--;
    if (!cut) return false;
    snprintf(out, cap, "%.*s...", (int)cut, text);
    return fitWidth(out) <= maxWidth;
}

}  // namespace

void tdSetItemTextHook(TdCountFn count, TdTextFn text) { setRow(0, count, text); }
void tdSetTechTextHook(TdCountFn count, TdTextFn text) { setRow(1, count, text); }
void tdSetVaskrelTextHook(TdCountFn count, TdTextFn text) { setRow(2, count, text); }
void tdSetCardTextHook(TdCountFn count, TdTextFn text) { setRow(3, count, text); }
void tdSetPartnerTextHook(TdCountFn count, TdTextFn text) { setRow(4, count, text); }

void tdSetStageTextHook(TdStageCountFn count, TdStageTextFn text) {
    gStageCount = count;
    gStageText = text;
}

// The first stage text follows the last entry of the disc's file in language 0, and that number
// serves all languages. Counting the disc's file rather than a rebuilt one keeps the number the
// same after texts are appended.
int tdStageTextFirst(int k) {
    if (k < 0 || k >= TD_BASE_COUNT) return -1;
    if (gStageFirst[k]) return gStageFirst[k];
    uint8_t* bytes;
    size_t len;
    if (tdReadDiscFile(tdIndexOf(0, k), &bytes, &len) != 0) return -1;
    TcDoc doc{};
    int first = tcDocParse(bytes, len, &doc, nullptr, 0) == 0 && !doc.isPack ? doc.lang.count : -1;
    tcDocFree(&doc);
    free(bytes);
    // Failures are not stored, so a later call tries the disc again.
    if (first > 0) gStageFirst[k] = first;
    return first > 0 ? first : -1;
}

void tdStageTextInvalidate(int k) {
    if (k < 0 || k >= TD_BASE_COUNT) return;
    // Drops the built file of each disc language. gStageFirst stays, since it comes from the disc
    // and not from the texts.
    for (int lang = 0; lang < TD_DISC_LANG_COUNT; lang++) tdForgetBuilt(tdIndexOf(lang, k));
}

// Returns 0 with a new file in *out that the caller must free, or -1 with *out null and the reason
// in err. The file passed in is not changed.
int tdAppendTexts(const uint8_t* file, size_t len, const char* base, int first, int count, TdAppendTextFn text,
                  void* ctx, uint8_t** out, size_t* outLen, char* err, size_t errSize) {
    *out = nullptr;
    if (outLen) *outLen = 0;
    TcDoc doc{}, ref{};
    if (tcDocParse(file, len, &doc, err, errSize) != 0) return -1;
    int rc = -1;
    const TrFileRule* rule = base && tdReflowActive() ? trLayoutFind(tdReflowLayout(), base) : nullptr;
    bool haveRef = false;
    if (doc.isPack) {
        tcErr(err, errSize, "a pack cannot be extended");
    } else if (doc.lang.count > first) {
        tcErr(err, errSize, "the file has %d entries, more than the %d it should start from", doc.lang.count, first);
    } else if (!extendLang(&doc.lang, first + count)) {
        tcErr(err, errSize, "out of memory");
    } else {
        // ref is the same file with the same number of entries, but its added ones stay empty
        // while doc's are filled. It is needed for the reflow alone, so a file without a layout
        // rule skips the second parse.
        haveRef = rule && tcDocParse(file, len, &ref, nullptr, 0) == 0 && extendLang(&ref.lang, first + count);
        for (int e = first; e < first + count; e++) {
            const char* t = text ? text(ctx, e - first) : nullptr;
            setOrQuestion(&doc.lang, e, t ? t : "", nullptr);
        }
        if (haveRef) {
            char why[300];
            if (trReflowDoc(&doc, &ref, tdReflowOptions(), rule, base, nullptr, why, sizeof why) != 0)
                fprintf(stderr, "text: %s appended entries: reflow failed (%s); kept as written\n", base, why);
        }
        size_t n = 0;
        *out = tcDocBuild(&doc, &n);
        if (*out) {
            rc = 0;
            if (outLen) *outLen = n;
        } else {
            tcErr(err, errSize, "out of memory");
        }
    }
    // Both documents start zeroed, so they can be freed here even when ref was not parsed.
    tcDocFree(&ref);
    tcDocFree(&doc);
    return rc;
}

// Returns 0 with the text copied whole, 1 with a shortened one, or -1 when there is nothing to
// work with. cap must exceed 4 so that at least one byte fits beside "..." and the terminator.
int tdFitLine(const char* text, int maxWidth, char* out, size_t cap) {
    if (!text || !out || cap <= 4 || !tdReflowOptions() || maxWidth <= 0) return -1;
    size_t n = strlen(text);
    // A text that cannot be encoded measures -1 and so passes here unchanged; in addContent,
    // setOrQuestion then reports it.
    if (n < cap && fitWidth(text) <= maxWidth) {
        memcpy(out, text, n + 1);
        return 0;
    }
    // Leaves four bytes for the dots and the terminator: with cap 512 the longest cut is 508.
    size_t limit = n < cap - 4 ? n : cap - 4;
    // Tries the blanks from the end, so the longest fitting run of whole words wins: "Heals all
    // allies" is tried as "Heals all..." and then as "Heals...".
    for (size_t cut = limit; cut > 0; cut--)
        if (text[cut] == ' ' && tryCut(text, cut, maxWidth, out, cap)) return 1;
    // When no cut at a blank fits, a word is split. Bytes of the form 10xxxxxx continue a UTF-8
    // character, so skipping them keeps a cut from falling inside one.
    for (size_t cut = limit; cut > 0; cut--)
        if (((uint8_t)text[cut] & 0xC0) != 0x80 && tryCut(text, cut, maxWidth, out, cap)) return 1;
    snprintf(out, cap, "...");
    return 1;
}

void tdAddAppendedTexts(int32_t n, int lang, int k, uint8_t** bytes, size_t* len) {
    // The order matters: addStageTexts starts from what addContent left in *bytes, so both
    // additions end up in the same slot.
    addContent(n, lang, k, bytes, len);
    addStageTexts(n, lang, k, bytes, len);
}
