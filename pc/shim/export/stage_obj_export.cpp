// The stage-object exporter: the map objects of every field stage cut into
// PNG pieces with an objects.json under data/stages/s<nnn>/objects/, or an
// objects.json that says why a stage has none. The stages manifest is shared
// with the other stage exporters, so it is read just before each stage's
// writes and saved right after them.
#include "pc/menu_export.h"

#include "pc/json_out.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/map_layers.h"
#include "pc/menu_spec.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes into each objects.json, with pieces or without. A change to this text alone does not redo a
// finished export, since neither the mark's version nor sheetInputs covers it.
const char kStageObjNotes[] =
    "One PNG per piece: a rectangle of the stage's object art with the palette the game draws it with (16 colours, or "
    "256 for mode 8bit; index 0 and every colour the disc leaves as 0x0000 are transparent). The PNG keeps the disc's "
    "index order: edit its pixels and colours, keep its size. Its palette is the stage's, shared by the pieces with "
    "the same clut: a colour changed in one piece changes in all of them, so to recolour one piece alone draw it with "
    "other entries of the palette. A piece is replaced by another of the same size, drawn "
    "where the game draws this one. pages: the size of each page of the stage's MASK file in halfwords (width, "
    "height); the game loads them side by side, 64 halfwords per page. u and v are texels of that space (page is "
    "where the top-left corner falls: u / 256 for 4bit, u / 128 for 8bit); clut is the palette's column x "
    "(halfwords), row and page, the frame's CLUT row included. A row of 256 or more is a row of the CLUT of the MASK "
    "file's 8-bit image (row - 256), not of the pages. frames lists where the game draws the piece: the frame (its id "
    "in the sheet), the slot (the part's position in the frame: slot 0 is drawn last, on top), at (x, y) from the "
    "object's origin and the blend of the frame (none, or how it is mixed with what is behind: average, add, "
    "subtract, quarter). disc.sheetEntry is the entry of the TMPK file that holds the sheet (the stage's setup sets "
    "it; it is not always 0). Objects that cycle their CLUT row at run time are drawn with the row their frame names: "
    "the other rows of the cycle are not listed. outside: true means the rectangle reaches past the pages (those "
    "pixels are index 0). A piece with file null cannot be cut and says why; it is listed so no part of the sheet is "
    "dropped silently. A stage with unexported at the top has no pieces and says why. Information only: regenerated "
    "from the disc.";

// Shared by the whole run: exportStage adds its sink's counts to totals and stageObjExportRun
// clears them first, so runs must not overlap.
struct {
    char data[MENU_DATA_MAX + 1];
    StageObjIo io;
    StageObjStats totals;
} gStageObjExport;

// Compares exactly, case included. The result points into the list, so it holds only while the
// list is unchanged.
const MenuListEntry* findPath(const std::vector<MenuListEntry>& list, const char* path) {
    for (const MenuListEntry& e : list)
        if (strcmp(e.path, path) == 0) return &e;
    return nullptr;
}

const char* noAAA(const char* p) { return strncmp(p, "AAA/", 4) == 0 ? p + 4 : p; }

// The MASK and the TMPK file of a stage set the same flag, so each stage comes out once, in rising
// order, even when it has just one of the two.
std::vector<int> stagesOf(const std::vector<MenuListEntry>& list) {
    bool have[1000] = {};
    for (const MenuListEntry& e : list) {
        const int n = stageObjNumber(e.path);
        if (n >= 0) have[n] = true;
    }
    std::vector<int> out;
    for (int n = 0; n < 1000; n++)
        if (have[n]) out.push_back(n);
    return out;
}

// Sets flags and clears none, so want must come in all false. A word that matches no stage is
// logged and passed over; one good word is enough for true.
bool wantStages(const char* spec, const std::vector<int>& stages, bool want[1000]) {
    bool any = false;
    for (const std::string& word : menuSpecWords(spec, 31)) {
        bool found = false;
        // A decimal number, leading zeros and all ("s0202" is stage 202); a
        // long one stays past every stage instead of wrapping round.
        const char* d = word.c_str() + (word[0] == 's');
        // A lone "s" leaves nothing to read and is not a number, so it does not count as stage 0.
        const bool number = *d && strspn(d, "0123456789") == strlen(d);
        int value = 0;
        for (const char* c = d; number && *c; c++) value = value >= 1000 ? 1000 : value * 10 + (*c - '0');
        for (int n : stages)
            if (word == "all" || (number && value == n)) want[n] = found = true;
        if (word != "all" && !found)
            plogLine(kLogStageObjects,
                     "export_stage_objects: \"%s\" is not a stage of the disc (use all, or names like s202 separated "
                     "by commas)\n",
                     word.c_str());
        any |= found;
    }
    return any;
}

// Below the -1 of a failed cut, so that all three are negative but the caller can tell them apart.
enum { STAGE_UNREAD = -2, STAGE_UNSAVED = -3 };

const char kMark[] = "stage-objects";

// Each stage's sheet is the entry of its TMPK file that its stage data
// document names: the entries the documents name now are what a finished
// export was cut by, and a document that names another, or none, makes it
// over again.
uint64_t sheetInputs(const std::vector<int>& stages) {
    // Covers every stage of the disc, not just those asked for. The result is hashed beside the
    // value, so a missing document (n, -1, 0) differs from one that says 0 (n, 0, 0).
    uint64_t h = tdHash(nullptr, 0);
    for (int n : stages) {
        int32_t v[3] = {n, 0, 0};
        v[1] = stageObjSheetRefIn(gStageObjExport.data, n, &v[2]);
        h = tdHashUpdate(h, v, sizeof v);
    }
    return h;
}

// One stage with its own read of the shared manifest; the result of
// stageObjExport or stageObjUnexported, with why there are no objects;
// STAGE_UNREAD (said) when the disc failed to give its files, STAGE_UNSAVED
// (said) when the manifest could not record them.
int exportStage(const std::vector<MenuListEntry>& list, int n, const char* stagesDir, MenuStats* ms,
                const char** reason) {
    char mask[64], tmpk[MENU_DISC_PATH_MAX + 1] = "";
    snprintf(mask, sizeof mask, "AAA/DAT/FIELD/STAGE/S%03dMASK.BIN", n);
    const MenuListEntry* m = findPath(list, mask);
    const MenuListEntry* t = nullptr;
    // Two numbers in one: the upper 16 bits are the file's number and the lower 16 the entry
    // within it. 0x01230005 is file 291, entry 5.
    int32_t ref = 0;
    *reason = nullptr;
    // The first test that fails gives the reason. If none does, m and t are both set, which the
    // reads below rely on.
    if (!m)
        *reason = "the stage has no MASK file on the disc";
    else if (stageObjSheetRefIn(gStageObjExport.data, n, &ref) != 0)
        *reason =
            "no stage data file (stages/s<nnn>/stage.json) says which entry of the TMPK file is the sprite sheet";
    else if (ref == 0)
        *reason = "the stage sets no sprite sheet (sheetEntry 0)";
    else if (!gStageObjExport.io.fileName ||
             !gStageObjExport.io.fileName(gStageObjExport.io.disc.ud, ref >> 16, tmpk, (int)sizeof tmpk))
        *reason = "the sheet's file number is not in the disc's file table";
    else if (!(t = findPath(list, tmpk)))
        *reason = "the sheet's file is not on the disc";
    // Opened for a stage without objects as well, because its objects.json goes through the same
    // sink and must be recorded.
    ExpManifest em;
    expManOpen(&em, kLogStageObjects, (std::string(stagesDir) + "/manifest.json").c_str(), "stages");
    ExpStats st = {};
    ExpSink sink;
    expSinkInPlace(&sink, kLogStageObjects, stagesDir, &em, &st);
    char prefix[16];
    snprintf(prefix, sizeof prefix, "s%03d/objects", n);
    MenuEmitCtx ctx = {&sink, prefix};
    int r = -1;
    if (*reason) {
        r = stageObjUnexported(n, *reason, menuEmitPut, &ctx);
    } else {
        uint8_t* mb = menuDiscRead(&gStageObjExport.io.disc, m->lba, m->size);
        // The second file is read only if the first was. So when tb is null, mb tells which path
        // to name in the message.
        uint8_t* tb = mb ? menuDiscRead(&gStageObjExport.io.disc, t->lba, t->size) : nullptr;
        if (tb) {
            r = stageObjExport(n, mask, tmpk, mb, (size_t)m->size, tb, (size_t)t->size, (int)(uint16_t)(ref & 0xFFFF),
                               menuEmitPut, &ctx, ms, reason);
        } else {
            expReadFault(kLogStageObjects, "cannot read %s from the disc", mb ? tmpk : mask);
            r = STAGE_UNREAD;
        }
        free(mb);
        free(tb);
    }
    // The result of the save outranks that of the cut: files the manifest does not record must
    // stop the run, whatever happened before.
    if (expManSave(&em, 1) != 0) r = STAGE_UNSAVED;
    expManFree(&em);
    gStageObjExport.totals.written += st.written, gStageObjExport.totals.kept += st.kept,
        gStageObjExport.totals.newFiles += st.newFiles;
    gStageObjExport.totals.bytes += st.bytes;
    return r;
}

}  // namespace

// The stage number of a MASK or TMPK path, or -1. The length is 21 for the prefix, 3 digits and 8
// for the ending; tested first, it keeps the digit reads inside the string.
// AAA/DAT/FIELD/STAGE/S202MASK.BIN gives 202.
int stageObjNumber(const char* p) {
    if (!p || strlen(p) != 32 || strncmp(p, "AAA/DAT/FIELD/STAGE/S", 21) != 0) return -1;
    for (int i = 21; i < 24; i++)
        if (!isdigit((unsigned char)p[i])) return -1;
    if (strcmp(p + 24, "MASK.BIN") != 0 && strcmp(p + 24, "TMPK.BIN") != 0) return -1;
    return (p[21] - '0') * 100 + (p[22] - '0') * 10 + (p[23] - '0');
}

// Searches the text for the first "sheetEntry": without parsing the JSON, so the colon must follow
// the name directly; spaces may come after it. The text needs no terminator. On failure *ref keeps
// its value.
int stageObjSheetRef(const char* text, size_t len, int32_t* ref) {
    static const char kKey[] = "\"sheetEntry\":";
    const size_t k = sizeof kKey - 1;
    if (!text || !ref) return -1;
    size_t i = 0;
    while (i + k <= len && memcmp(text + i, kKey, k) != 0) i++;
    if (i + k > len) return -1;
    i += k;
    while (i < len && text[i] == ' ') i++;
    char num[16];
    size_t n = 0;
    if (i < len && text[i] == '-') num[n++] = text[i++];
    int digits = 0;
    while (i < len && n < 15 && isdigit((unsigned char)text[i])) num[n++] = text[i++], digits++;
    // A digit still waiting means the number is longer than num can hold. It is refused, since a
    // cut number would point to another file or entry.
    if (!digits || (i < len && isdigit((unsigned char)text[i]))) return -1;
    num[n] = 0;
    const long long v = strtoll(num, nullptr, 10);
    // At most 15 characters always fit a long long, so the test sees the true value: 4294967296 is
    // refused and not wrapped to 0.
    if (v < INT32_MIN || v > INT32_MAX) return -1;
    *ref = (int32_t)v;
    return 0;
}

// A document that cannot be read and one without a valid number both give -1; exportStage turns
// either into a stage listed with its reason.
int stageObjSheetRefIn(const char* dataDir, int stage, int32_t* ref) {
    char path[MENU_DATA_MAX + 48];
    if (!dataDir || !dataDir[0] || stage < 0 || stage > 999) return -1;
    snprintf(path, sizeof path, "%s/stages/s%03d/stage.json", dataDir, stage);
    uint8_t* text = nullptr;
    size_t len = 0;
    if (fileReadWhole(path, FILE_JSON, &text, &len, nullptr, 0) <= 0) return -1;
    const int r = stageObjSheetRef((const char*)text, len, ref);
    free(text);
    return r;
}

// Copies one entry of the archive behind a four-byte prefix (4, 0, 0, 0), the form the sheet
// functions are given here. Returns null with *outLen 0 when the entry is absent, empty or has no
// part; otherwise the caller frees the buffer.
uint8_t* stageObjSheetFile(const uint8_t* tmpk, size_t len, int entry, size_t* outLen) {
    *outLen = 0;
    const uint8_t* e = nullptr;
    size_t size = 0;
    if (mlArchiveEntry(tmpk, len, entry, &e, &size) != 0 || !e || !size) return nullptr;
    uint8_t* f = (uint8_t*)malloc(size + 4);
    if (!f) return nullptr;
    f[0] = 4, f[1] = f[2] = f[3] = 0;
    memcpy(f + 4, e, size);
    if (imgSheetPartCount(f, size + 4) < 1) {
        free(f);
        return nullptr;
    }
    *outLen = size + 4;
    return f;
}

// Cuts one stage's pieces and writes its objects.json through emit. A fault in the files is no
// early return: menuPiecesExport is still called, with the text in why, and *reason gets the same
// text, or null when there is none.
int stageObjExport(int stage, const char* maskPath, const char* tmpkPath, const uint8_t* mask, size_t maskLen,
                   const uint8_t* tmpk, size_t tmpkLen, int entry, MenuEmitFn emit, void* ctx, MenuStats* stats,
                   const char** reason) {
    ImgPages* pages = imgStagePagesOpen(mask, maskLen);
    size_t sheetLen = 0;
    uint8_t* sheet = stageObjSheetFile(tmpk, tmpkLen, entry, &sheetLen);
    const char* why = nullptr;
    // The order keeps the last test off a null sheet, and only the first fault is named.
    if (!pages)
        why = "the MASK file has no image";
    else if (!sheet)
        why = "the entry of the TMPK file that should hold the sprite sheet is absent or is not one";
    else if (imgSheetFrameCount(sheet, sheetLen) <= 0)
        why = "the sprite sheet has parts but no frames, so nothing is drawn from it";
    char name[8];
    snprintf(name, sizeof name, "s%03d", stage);
    // A piece of JSON without its braces, such as "files": ["DAT/...", "DAT/..."], "sheetEntry":
    // 5. The paths are escaped and lose their leading AAA/.
    std::string disc = "\"files\": [\"";
    jsonAppendEscaped(&disc, noAAA(maskPath));
    disc += "\", \"";
    jsonAppendEscaped(&disc, noAAA(tmpkPath));
    jsonAppendf(&disc, "\"], \"sheetEntry\": %d", entry);
    // Holds bare pointers into name and disc, so both must stay alive and unchanged until the call
    // below returns.
    const MenuPieceDoc doc = {"stages-objects-v1", name, disc.c_str(), why, "objects.json", kStageObjNotes};
    const int r = menuPiecesExport(pages, sheet, sheetLen, &doc, emit, ctx, stats);
    free(sheet);
    imgPagesFree(pages);
    if (reason) *reason = why;
    return r;
}

// Writes the objects.json of a stage that cannot be cut: no pages, no sheet and an empty file
// list, just the reason. Results of 0 or more all become 0.
int stageObjUnexported(int stage, const char* reason, MenuEmitFn emit, void* ctx) {
    char name[8];
    snprintf(name, sizeof name, "s%03d", stage);
    const MenuPieceDoc doc = {"stages-objects-v1", name, "\"files\": []", reason, "objects.json", kStageObjNotes};
    return menuPiecesExport(nullptr, nullptr, 0, &doc, emit, ctx, nullptr) < 0 ? -1 : 0;
}

void stageObjExportSetup(const char* dataDir, const StageObjIo* io) {
    snprintf(gStageObjExport.data, sizeof gStageObjExport.data, "%s", dataDir ? dataDir : "");
    gStageObjExport.io = io ? *io : StageObjIo{};
}

// Returns -1 when nothing could be started, 0 when the last export still holds, or else the number
// of stages cut plus those found without objects. Failed stages are told only through the totals
// and the log.
int stageObjExportRun(const char* spec) {
    gStageObjExport.totals = StageObjStats{};
    if (!gStageObjExport.data[0] || !gStageObjExport.io.disc.list || !gStageObjExport.io.disc.read || !spec) return -1;
    std::vector<MenuListEntry> list;
    if (!menuDiscList(&gStageObjExport.io.disc, &list)) return -1;
    const std::vector<int> stages = stagesOf(list);
    bool want[1000] = {};
    // Settled before the manifest is opened, so a request that names no stage leaves the mark as
    // it was.
    if (stages.empty() || !wantStages(spec, stages, want)) return -1;
    const std::string dir = std::string(gStageObjExport.data) + "/stages", man = dir + "/manifest.json";
    // Taken before the first cut and stored after the last. If a stage document changes during the
    // run, the stored value no longer matches and the next start does the work again.
    const uint64_t inputs = sheetInputs(stages);
    ExpManifest em;
    expManOpen(&em, kLogStageObjects, man.c_str(), "stages");
    // Three things must hold: the mark, the same sheet entries as then, and the recorded files
    // still on disk.
    const bool current = expManIsCurrent(&em, kMark, 1) && expManInputIs(&em, kMark, inputs) &&
                         menuManFilesPresent(&em.man, dir.c_str(), "/objects/");
    if (!current) {
        // Taken back on disk before the first stage and set again after the
        // last: a run killed between is done again at the next start.
        expManUnmark(&em, kMark);
        expManSave(&em, 1);
    }
    // Closed before the loop because exportStage opens and saves the same file for each stage; a
    // copy held across it and saved later would lose those records.
    expManFree(&em);
    if (current) {
        gStageObjExport.totals.skipped = 1;
        return 0;
    }
    MenuStats ms = {};
    int left = 0;
    for (int n : stages) left += want[n];
    for (int n : stages) {
        if (!want[n]) continue;
        // Lowered before the work, so it counts the stages after this one. If the second of five
        // cannot be saved, left is 3 and 1 + 3 = 4 are added to the failures.
        left--;
        const char* reason = nullptr;
        const int r = exportStage(list, n, dir.c_str(), &ms, &reason);
        if (r == STAGE_UNSAVED) {
            // Every later stage would fail on the same manifest, and what it
            // wrote would go unrecorded: the next start does them all again.
            if (left)
                plogLine(kLogStageObjects,
                         "the objects of the %d stage(s) after stage %d are not cut: %s cannot be written\n", left, n,
                         man.c_str());
            gStageObjExport.totals.failed += 1 + left;
            break;
        }
        if (r < 0) {
            // exportStage has already logged a read failure, so only the other kind gets a line
            // here.
            if (r != STAGE_UNREAD) plogLine(kLogStageObjects, "cannot cut the objects of stage %d into pieces\n", n);
            gStageObjExport.totals.failed++;
        } else if (reason) {
            plogLine(kLogStageObjects, "stage %d has no objects: %s\n", n, reason);
            // A stage without objects is a result and not a failure, so a full run with such
            // stages can still be marked.
            gStageObjExport.totals.noObjects++;
        } else {
            gStageObjExport.totals.stages++;
        }
    }
    gStageObjExport.totals.pieces = ms.pieces, gStageObjExport.totals.unexported = ms.unexported,
    gStageObjExport.totals.outside = ms.outside;
    // Read afresh, because each stage has saved its own records since the first copy was closed.
    expManOpen(&em, kLogStageObjects, man.c_str(), "stages");
    // The mark and the inputs go in together, after a full request without a failure. A partial or
    // failed run leaves the mark withdrawn, as it was before the loop.
    if (menuSpecHasAll(spec, 31) && !gStageObjExport.totals.failed) {
        expManMark(&em, kMark, 1);
        expManInputSet(&em, kMark, inputs);
    }
    if (expManSave(&em, 1) != 0) gStageObjExport.totals.failed++;
    expManFree(&em);
    expWriteFaultsEnd(kLogStageObjects);
    plogLine(kLogStageObjects,
             "Done: %d stages in %s/stages with %d pieces (%d with pixels past their pages), %d pieces listed without "
             "a PNG, %d stages without objects, %d written, %d kept, %d new beside edited, %d failed, %ld bytes\n",
             gStageObjExport.totals.stages, gStageObjExport.data, gStageObjExport.totals.pieces,
             gStageObjExport.totals.outside, gStageObjExport.totals.unexported, gStageObjExport.totals.noObjects,
             gStageObjExport.totals.written, gStageObjExport.totals.kept, gStageObjExport.totals.newFiles,
             gStageObjExport.totals.failed, (long)gStageObjExport.totals.bytes);
    return gStageObjExport.totals.stages + gStageObjExport.totals.noObjects;
}

void stageObjExportTotals(StageObjStats* out) {
    if (out) *out = gStageObjExport.totals;
}
