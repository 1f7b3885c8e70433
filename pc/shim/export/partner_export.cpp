// The export_partners row: per disc partner a folder partners/<key> with its
// portrait strip, memory-card icon, field sprite, gym training sets and a
// partner.json, and the gym's shared effects under menus/gym/effects, all
// taken from the disc at start and written without touching edited files.
#include "pc/ext_chunk_io.h"
#include "pc/ext_tables.h"
#include "pc/json_out.h"
#include "pc/manifest.h"
#include "pc/partner_export.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 3: partner.json gives "base" and an "eng" title, as a mod reads them, so
// the bundles of an earlier export are written again.
const int kVersion = 3;
// DISC_MAX caps the file table that partnerExportRun fills. Files listed after the first 4096 are
// not seen by the export.
enum { DISC_MAX = 4096, DISC_PATH_CAP = 112 };

struct DiscFile {
    char path[DISC_PATH_CAP];
    int32_t lba, size;
};

// namesOf fills the names and run sets want from the spec. The key serves as folder name and as
// the word a spec must match, while the title is for display.
struct PartnerPlan {
    char train[PE_TRAININGS][PE_NAME_CAP];
    char key[PE_PARTNERS][PE_NAME_CAP];
    char title[PE_PARTNERS][PE_NAME_CAP];
    bool want[PE_PARTNERS];
    bool unnamed[PE_PARTNERS];  // told once the disc's art is known to be there
};

// buf owns the page bytes, tim describes them and ptr points at the tim entries of this same
// struct. A PageSet must therefore stay where it is while in use: a copy would still point into
// the original.
struct PageSet {
    uint8_t* buf[4];
    ImgTim tim[4];
    PePages ptr;
};

// The cells and palettes of one menu screen, with the place of each cell in its frame. readScreen
// fills the icon members for the last screen alone.
struct ScreenArt {
    bool ok;
    uint8_t cell[PE_CELLS][PE_CELL * PE_CELL];
    uint16_t pal[PE_CELLS][16];
    int x[PE_CELLS], y[PE_CELLS];
    uint8_t icon[PE_PARTNERS][PE_ICON_W * PE_ICON_H];
    uint16_t iconPal[PE_PARTNERS][16];
};

// The context behind emitFile. Callers change prefix to move to another folder, while files and
// failed keep adding up over the whole run.
struct Emit {
    const ExpSink* sink;
    char prefix[160];
    int files, failed;
};

struct {
    char data[1024];
    RawExportIo io;
    PartnerExportStats totals;
    int unread;  // files of the disc this run could not read
} gPartnerExport;

// Has the callback form that sprExtractTo and peTrainEmit take, so their output goes through the
// same sink as the pictures. A failed write is counted here, so callers such as putPic need not
// count it again.
int emitFile(void* ctx, const char* name, const uint8_t* bytes, size_t len) {
    Emit* e = (Emit*)ctx;
    char rel[320];
    snprintf(rel, sizeof rel, "%s%s%s", e->prefix, e->prefix[0] ? "/" : "", name);
    if (expPut(e->sink, rel, bytes, len) != 0) {
        e->failed++;
        return -1;
    }
    e->files++;
    return 0;
}

const DiscFile* findFile(const DiscFile* files, int n, const char* path) {
    for (int i = 0; i < n; i++)
        if (strcmp(files[i].path, path) == 0) return &files[i];
    return nullptr;
}

// A whole disc file through the raw sectors: a new buffer, or null. A file
// the disc fails to give is said and counted.
uint8_t* readFile(const DiscFile* f, size_t* len) {
    *len = 0;
    // A path not on the disc arrives as a null f and returns without touching unread. That keeps a
    // file that is absent apart from one the disc could not deliver.
    if (!f || f->size <= 0) return nullptr;
    // Rounded up to whole sectors, so 4097 bytes take 3. The buffer is sized in sectors too, which
    // leaves room for a full last copy, while len reports the real file size.
    const int32_t sectors = (f->size + 2047) / 2048;
    uint8_t* buf = (uint8_t*)malloc((size_t)sectors * 2048);
    uint8_t frame[2352];
    // A failed allocation skips the loop and returns null without counting as a disc fault.
    for (int32_t s = 0; buf && s < sectors; s++) {
        if (!gPartnerExport.io.read(gPartnerExport.io.ud, f->lba + s, frame)) {
            expReadFault(kLogPartners, "cannot read %s from the disc", f->path);
            gPartnerExport.unread++;
            free(buf);
            return nullptr;
        }
        // A raw sector has 2352 bytes. The 24 before the data are sync, header and subheader, and
        // the 2048 after them are the file's bytes.
        memcpy(buf + (size_t)s * 2048, frame + 24, 2048);
    }
    if (buf) *len = (size_t)f->size;
    return buf;
}

uint8_t* readPath(const DiscFile* files, int n, const char* path, size_t* len) {
    return readFile(findFile(files, n, path), len);
}

// Called by imgWalk for the images of a page file. The last index of the chain is the page number,
// and the first image of mode 2 found for each of pages 0 to 3 is kept.
int keepPage(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len) {
    PageSet* ps = (PageSet*)ctx;
    const int k = depth > 0 ? chain[depth - 1] : -1;
    if (k < 0 || k > 3 || ps->buf[k]) return 0;
    ImgTim t;
    if (imgTimParse(tim, len, &t) != 0 || t.mode != 2) return 0;
    ps->buf[k] = (uint8_t*)malloc(len);
    if (!ps->buf[k]) return 0;
    memcpy(ps->buf[k], tim, len);
    // Parsed a second time over the copy, so that the kept ImgTim describes memory this PageSet
    // owns and not the walker's buffer.
    imgTimParse(ps->buf[k], len, &ps->tim[k]);
    ps->ptr.tim[k] = &ps->tim[k];
    // n is the highest page number plus one, not a count. With pages 0 and 2 kept it is 3, and
    // tim[1] stays null.
    if (k + 1 > ps->ptr.n) ps->ptr.n = k + 1;
    return 0;
}

void freePages(PageSet* ps) {
    // Unfilled slots are null, which free accepts. The reset afterwards drops the pointers into
    // the freed pages.
    for (uint8_t*& b : ps->buf) free(b);
    *ps = PageSet{};
}

// Takes a frame only if it is a single part of exactly the expected size, because the callers'
// pixel buffers are fixed at that size. x and y may be null when the position is not wanted.
bool cutFrame(const uint8_t* block, size_t len, const PePages* pages, int id, int w, int h, uint8_t* idx,
              uint16_t pal[16], int* x, int* y) {
    PeFrame f;
    if (!peSheetFrame(block, len, id, &f) || f.parts != 1 || f.w != w || f.h != h) return false;
    if (!peArtCell(pages, &f, idx, pal)) return false;
    if (x) *x = f.x;
    if (y) *y = f.y;
    return true;
}

// Loads a screen's sheet and its pages, then cuts the frames out of them. One frame that does not
// fit stops the cutting and leaves art->ok false, so a screen counts as read only when it is
// complete.
void readScreen(const DiscFile* files, int n, int s, ScreenArt* art) {
    art->ok = false;
    char path[64];
    size_t sl = 0, pl = 0;
    snprintf(path, sizeof path, "AAA/DAT/%s.BIN", peScreenSheet(s));
    uint8_t* sheet = readPath(files, n, path, &sl);
    snprintf(path, sizeof path, "AAA/DAT/%s.BIN", peScreenPages(s));
    uint8_t* pages = readPath(files, n, path, &pl);
    const int entry = peScreenEntry(s);
    PageSet ps = {};
    // The sheet starts with a table of 32-bit offsets. It must be long enough for the wanted
    // entry, 24 bytes for entry 5, before that entry is read, and the offset must fall inside the
    // file.
    if (sheet && pages && sl >= 4ull * (entry + 1) && leU32(sheet + 4 * entry) < sl) {
        const uint32_t off = leU32(sheet + 4 * entry);
        imgWalk(pages, pl, keepPage, &ps);
        bool ok = true;
        for (int c = 0; ok && c < PE_CELLS; c++)
            ok = cutFrame(sheet + off, sl - off, &ps.ptr, c, PE_CELL, PE_CELL, art->cell[c], art->pal[c], &art->x[c],
                          &art->y[c]);
        // The icons are cut from the last screen's sheet only, so the condition on s skips this
        // loop for the others.
        for (int i = 0; ok && s == PE_SCREENS - 1 && i < PE_PARTNERS; i++)
            ok = cutFrame(sheet + off, sl - off, &ps.ptr, PE_ICON_FIRST + i, PE_ICON_W, PE_ICON_H, art->icon[i],
                          art->iconPal[i], nullptr, nullptr);
        art->ok = ok;
    }
    // Reached whether or not the sheet could be used, so the pages and both files are released on
    // each path.
    freePages(&ps);
    free(sheet);
    free(pages);
}

int putPic(Emit* e, const char* name, const ImgPic* pic) {
    uint8_t* png = nullptr;
    size_t len = 0;
    int r = -1;
    // A failure is counted once: here if the conversion fails, or inside emitFile if the write
    // does.
    if (imgPicToPng(pic, &png, &len) == 0) r = emitFile(e, name, png, len);
    else e->failed++;
    free(png);
    return r;
}

// Lays the partner's cells side by side in one strip. The local buffer holds four cells, so
// portraitCells must not be more than 4.
void writePortrait(Emit* e, const ScreenArt& a, int p, const char* key) {
    const PeLayout* l = peLayout(p);
    uint8_t cells[4 * PE_CELL * PE_CELL];
    bool shared = true;
    for (int c = 0; c < l->portraitCells; c++) {
        memcpy(cells + c * PE_CELL * PE_CELL, a.cell[l->portraitFirst + c], PE_CELL * PE_CELL);
        shared &= memcmp(a.pal[l->portraitFirst + c], a.pal[l->portraitFirst], sizeof a.pal[0]) == 0;
    }
    // The strip has a single palette, that of the first cell. A cell with another palette is still
    // written, with the first one's colours, and the log says so.
    if (!shared) plogLine(kLogPartners, "the cells of %s do not share one palette\n", key);
    ImgPic pic;
    if (peStrip(cells, l->portraitCells, PE_CELL, PE_CELL, a.pal[l->portraitFirst], &pic) != 0) {
        e->failed++;
        return;
    }
    putPic(e, "portrait.png", &pic);
    imgPicFree(&pic);
}

void writeIcon(Emit* e, const ScreenArt& a, int p) {
    // iconFrame numbers a frame of the sheet, while the icon arrays start at 0. This reverses the
    // PE_ICON_FIRST + i of readScreen.
    const int i = peLayout(p)->iconFrame - PE_ICON_FIRST;
    ImgPic pic = {};
    pic.w = PE_ICON_W;
    pic.h = PE_ICON_H;
    pic.depth = 4;
    pic.nColors = 16;
    // One byte per pixel, though the picture's depth is 4. It is a heap copy because imgPicFree
    // releases the picture at the end.
    pic.px = (uint8_t*)malloc(sizeof a.icon[i]);
    if (!pic.px) {
        e->failed++;
        return;
    }
    memcpy(pic.px, a.icon[i], sizeof a.icon[i]);
    for (int k = 0; k < 16; k++) imgColor(a.iconPal[i][k], &pic.rgb[3 * k], &pic.alpha[k]);
    putPic(e, "icon.png", &pic);
    imgPicFree(&pic);
}

// Builds the text from the plan, the layout tables and the first screen's offsets. It does not
// look at what was written, so it names the files the export aims for even if one of them failed.
std::string partnerJson(const PartnerPlan& plan, int p, const ScreenArt& s0) {
    const PeLayout* l = peLayout(p);
    std::string j;
    // The members a mod's partner.json reads come in the form it reads them,
    // so that a bundle copied into a mod is a partner as it stands.
    jsonAppendf(&j,
                "{\n \"format\": \"partners-partner-v1\",\n \"name\": \"%s\",\n \"base\": %d,\n \"title\": "
                "{\"eng\": \"%s\"},\n",
                plan.key[p], p, plan.title[p]);
    jsonAppendf(&j,
                " \"disc\": { \"id\": \"qzk:partner/%d\", \"files\": [\"DAT/FIELD/SPRT/%s.BIN\", "
                "\"DAT/MCARD/STMCRDCS.BIN\", \"DAT/MCARD/STMCRDTM.BIN\"] },\n",
                p, l->fieldFile);
    // The partner's first form is row p of the creature table; a mod's
    // partner.json names it by its creature id. A disc without the table
    // gives no id, and none is made up.
    const int32_t form = pcVaskrelRef(p)->id;
    if (form > 2) jsonAppendf(&j, " \"firstForm\": \"qzk:vaskrel/%d\",\n", (int)form);
    jsonAppendf(&j,
                " \"portrait\": { \"file\": \"portrait.png\", \"cell\": [32, 32], \"cells\": %d, \"animation\": [",
                l->portraitCells);
    const int cells = l->portraitCells;
    // Lists the cells forwards and then back without repeating either end: 3 cells give 0, 1, 2,
    // 1. A single cell gives an empty list.
    for (int k = 0, i = 0; k < 2 * cells - 2; k++, i++) jsonAppendf(&j, "%s%d", i ? ", " : "", k < cells ? k : 2 * cells - 2 - k);
    jsonAppendf(&j, "], \"offsets\": [");
    for (int c = 0; c < cells; c++)
        jsonAppendf(&j, "%s[%d, %d]", c ? ", " : "", s0.x[l->portraitFirst + c], s0.y[l->portraitFirst + c]);
    jsonAppendf(&j, "], \"sheetFrames\": [");
    for (int c = 0; c < cells; c++) jsonAppendf(&j, "%s%d", c ? ", " : "", l->portraitFirst + c);
    jsonAppendf(&j, "], \"screens\": [");
    for (int s = 0; s < PE_SCREENS; s++) jsonAppendf(&j, "%s\"%s\"", s ? ", " : "", peScreenName(s));
    jsonAppendf(&j, "] },\n \"icon\": { \"file\": \"icon.png\", \"size\": [44, 28], \"sheetFrame\": %d },\n",
                l->iconFrame);
    jsonAppendf(&j,
                " \"field\": { \"directory\": \"field\", \"format\": \"sprite-v1\", \"character\": \"%s\" },\n "
                "\"training\": [",
                l->fieldFile);
    // The directory is built from plan.train just as exportTrainings builds its prefix, so the two
    // must change together.
    for (int k = 0; k < PE_TRAININGS; k++)
        jsonAppendf(&j, "%s\n  { \"name\": \"%s\", \"directory\": \"training/%s\", \"set\": %d, \"rows\": [%d, %d] }",
                    k ? "," : "", plan.train[k], plan.train[k], p, k + 1, k + 13);
    j +=
        "\n ],\n \"notes\": \"Everything 2D the game draws of this partner, each file once. portrait.png: the cells of "
        "the menus' portrait animation side by side (the animation shows them in the order of animation and back); "
        "offsets are where each cell sits in its frame, as the game places it. icon.png: the memory card icon. field: "
        "the follower sprite of the field (sprite-v1). training: the gym's training scene, one folder per training "
        "(named like the training; rows are the training numbers of the gym that use it: the second one is its Super "
        "variant); the effects every partner shares are in menus/gym/effects/. The first form is a Vaskrel of its own "
        "(model and techs) and is named here, not copied. Information only: regenerated from the disc.\"\n}\n";
    return j;
}

// The words of a spec: commas and blanks separate them, each lower-cased.
template <typename F>
void eachWord(const char* spec, F f) {
    char word[80];
    for (const char* p = spec; *p;) {
        while (*p == ',' || *p == ' ' || *p == '\t') p++;
        int n = 0;
        // Letters past the 79th are dropped but still consumed, so the rest of a long word is not
        // taken for a new one. The cast keeps tolower defined for bytes above 127.
        for (; *p && *p != ',' && *p != ' ' && *p != '\t'; p++)
            if (n < 79) word[n++] = (char)tolower((unsigned char)*p);
        word[n] = 0;
        if (n) f(word);
    }
}

// Catches files deleted since the last export, which the version mark alone would not show. A
// manifest without files passes.
bool partnerAllFilesThere(const ExpManifest& m, const char* folder) {
    for (int i = 0; i < m.man.fileCount; i++) {
        const std::string path = std::string(folder) + "/" + m.man.files[i].path;
        if (!expFileExists(path.c_str())) return false;
    }
    return true;
}

// Must run before the spec is read, since its words are compared with these keys. A text that
// could not be read is passed on as null with length 0.
void namesOf(const DiscFile* files, int n, PartnerPlan* plan) {
    size_t len = 0;
    uint8_t* t = readPath(files, n, "AAA/DAT/COUNTRY/ENG/ESVSKNAM.BIN", &len);
    peNamesFromText(t, len, plan->key);
    free(t);
    t = readPath(files, n, "AAA/DAT/COUNTRY/ENG/ESTRAINI.BIN", &len);
    peTrainFolders(t, len, plan->train);
    free(t);
    for (int p = 0; p < PE_PARTNERS; p++) {
        // A partner without a name still needs a folder, so number 3 becomes partner-3. The flag
        // is reported later by run.
        if (!plan->key[p][0]) {
            snprintf(plan->key[p], PE_NAME_CAP, "partner-%d", p);
            plan->unnamed[p] = true;
        }
        static_assert(sizeof plan->title[p] == sizeof plan->key[p], "the title is the key's copy");
        memcpy(plan->title[p], plan->key[p], sizeof plan->title[p]);
        // Capitalises plain a to z only, so tamblin becomes Tamblin. The copy is made after the
        // fallback name is set, so that gets a title as well.
        if (plan->title[p][0] >= 'a' && plan->title[p][0] <= 'z') plan->title[p][0] = (char)(plan->title[p][0] - 32);
    }
}

// The outer loop goes over the trainings, so that a training file is read and opened once for all
// wanted partners. pe writes below partners and me below menus; the result counts the parts that
// failed.
int exportTrainings(const DiscFile* files, int n, const PartnerPlan& plan, Emit* pe, Emit* me, PeTrainStats* ts) {
    int failed = 0;
    for (int k = 0; k < PE_TRAININGS; k++) {
        char path[64];
        snprintf(path, sizeof path, "AAA/DAT/TRAINING/%s.BIN", peTrainFile(k));
        size_t len = 0;
        // Taken before the read so the two kinds of failure can be told apart: if the count rises,
        // readFile has already logged the fault and the message below is left out.
        const int unread = gPartnerExport.unread;
        uint8_t* bytes = readPath(files, n, path, &len);
        PeTrain t;
        if (!bytes || len < 40 || peTrainOpen(&t, bytes, len) == 0) {
            if (bytes) peTrainClose(&t);
            if (gPartnerExport.unread == unread) plogLine(kLogPartners, "cannot read the training file %s\n", path);
            failed++;
            free(bytes);
            continue;
        }
        for (int p = 0; p < PE_PARTNERS; p++) {
            if (!plan.want[p]) continue;
            char id[32];
            snprintf(id, sizeof id, "qzk:partner/%d", p);
            snprintf(pe->prefix, sizeof pe->prefix, "%s/training/%s", plan.key[p], plan.train[k]);
            // path + 4 skips the leading AAA/, so the name handed on starts with DAT/.
            if (peTrainEmit(&t, p, "partners-training-v1", plan.train[k], id, path + 4, emitFile, pe, ts) != 0)
                failed++;
        }
        // Set 8 belongs to no partner, so it is written once per training, without a partner id
        // and whatever partners were asked for.
        if (t.set[8].present) {
            snprintf(me->prefix, sizeof me->prefix, "gym/effects/%s", plan.train[k]);
            if (peTrainEmit(&t, 8, "menus-gym-effect-v1", plan.train[k], nullptr, path + 4, emitFile, me, ts) != 0)
                failed++;
        }
        peTrainClose(&t);
        free(bytes);
    }
    return failed;
}

// Writes the pictures of one partner. The portrait comes from the first screen and the icon from
// the last, the two that run insists on before it gets here.
void exportPartner(const DiscFile* files, int n, const PartnerPlan& plan, int p, const ScreenArt* art, Emit* e) {
    snprintf(e->prefix, sizeof e->prefix, "%s", plan.key[p]);
    writePortrait(e, art[0], p, plan.key[p]);
    writeIcon(e, art[PE_SCREENS - 1], p);
    const PeLayout* l = peLayout(p);
    char path[64];
    snprintf(path, sizeof path, "AAA/DAT/FIELD/SPRT/%s.BIN", l->fieldFile);
    size_t len = 0;
    const int unread = gPartnerExport.unread;
    uint8_t* bytes = l->fieldFile[0] ? readPath(files, n, path, &len) : nullptr;
    if (!bytes) {
        if (gPartnerExport.unread == unread) expReadFault(kLogPartners, "cannot read %s from the disc", path);
        e->failed++;
    } else {
        // The prefix moves to the field folder only after the portrait and icon are written, since
        // those belong directly in the partner's folder.
        snprintf(e->prefix, sizeof e->prefix, "%s/field", plan.key[p]);
        SprStats st = {};
        sprExtractTo(emitFile, e, path, bytes, len, &st);
        e->failed += st.failed;
    }
    free(bytes);
}

// The disc failed a file the whole export needs: nothing is written, rather
// than folders named without the partners' names or art taken for another
// edition's.
bool unreadWhole() {
    // True if a single read has failed since the run began, so it has to be called after the
    // shared files are read and before the first file is written.
    if (!gPartnerExport.unread) return false;
    plogLine(kLogPartners, "export_partners: the disc could not give every file the partners need; nothing written\n");
    // Closed here because run returns early after this and does not reach its own closing call.
    expWriteFaultsEnd(kLogPartners);
    return true;
}

// Returns the number of partners exported, 0 when the export on disk is already current, and -1
// when no partner was named or the needed art could not be read.
int run(const char* spec, const DiscFile* files, int n, PartnerPlan* plan, ScreenArt* art) {
    namesOf(files, n, plan);
    bool any = false, all = false;
    eachWord(spec, [&](const char* w) {
        if (strcmp(w, "all") == 0) {
            all = any = true;
            for (bool& b : plan->want) b = true;
            return;
        }
        for (int p = 0; p < PE_PARTNERS; p++)
            if (strcmp(w, plan->key[p]) == 0) plan->want[p] = any = true;
        bool known = false;
        for (int p = 0; p < PE_PARTNERS; p++) known |= strcmp(w, plan->key[p]) == 0;
        // An unknown word is logged and passed over, and the other words still count. The run
        // gives up only if none of them matched.
        if (!known)
            plogLine(kLogPartners, "export_partners: \"%s\" is not a partner (use all, or names like tamblin separated by commas)\n",
                     w);
    });
    if (!any) return -1;
    const std::string pf = std::string(gPartnerExport.data) + "/partners",
                      mf = std::string(gPartnerExport.data) + "/menus";
    ExpManifest pm = {}, mm = {};
    expManOpen(&pm, kLogPartners, (pf + "/manifest.json").c_str(), "partners");
    expManOpen(&mm, kLogPartners, (mf + "/manifest.json").c_str(), "menus");
    // The mark must carry this version and the files of both manifests must still be there. Since
    // the mark stands for a full export, this skips the run whichever partners the spec names.
    if (expManIsCurrent(&pm, "partners", kVersion) && partnerAllFilesThere(pm, pf.c_str()) &&
        partnerAllFilesThere(mm, mf.c_str())) {
        gPartnerExport.totals.skipped = 1;
        expManFree(&pm);
        expManFree(&mm);
        return 0;
    }
    // Taken back on disk before the first file and set again after the last:
    // a run killed between is done again at the next start.
    expManUnmark(&pm, "partners");
    expManSave(&pm, 1);
    ExpStats ps = {}, ms = {};
    ExpSink psink, msink;
    expSinkInPlace(&psink, kLogPartners, pf.c_str(), &pm, &ps);
    expSinkInPlace(&msink, kLogPartners, mf.c_str(), &mm, &ms);
    Emit pe = {&psink, "", 0, 0}, me = {&msink, "", 0, 0};
    int failed = 0;
    // The screens are all read before anything is written, so that the check below can still stop
    // the export with no partner files touched.
    for (int s = 0; s < PE_SCREENS; s++) readScreen(files, n, s, &art[s]);
    // Only the first and last screens are required, as they supply the portraits and the icons.
    // Those in between are used for comparison.
    if (unreadWhole() || !art[0].ok || !art[PE_SCREENS - 1].ok) {
        if (!gPartnerExport.unread)
            plogLine(kLogPartners, "export_partners: the portrait sheets of the disc are not the EU ones; nothing written\n");
        expManFree(&pm);
        expManFree(&mm);
        return -1;
    }
    for (int p = 0; p < PE_PARTNERS; p++)
        if (plan->unnamed[p])
            plogLine(kLogPartners, "cannot read the English name of partner %d; its folder is %s\n", p, plan->key[p]);
    // Compares the other screens' cells and palettes with the first screen's. The break stops at
    // the first difference, so a screen adds at most one to mismatches, and the export goes on.
    for (int s = 1; s < PE_SCREENS; s++) {
        if (!art[s].ok) {
            gPartnerExport.totals.mismatches++;
            plogLine(kLogPartners, "the portraits of %s could not be read\n", peScreenName(s));
            continue;
        }
        for (int c = 0; c < PE_CELLS; c++)
            if (memcmp(art[s].cell[c], art[0].cell[c], sizeof art[0].cell[c]) != 0 ||
                memcmp(art[s].pal[c], art[0].pal[c], sizeof art[0].pal[c]) != 0) {
                gPartnerExport.totals.mismatches++;
                plogLine(kLogPartners, "frame %d of %s differs from the first screen's\n", c, peScreenName(s));
                break;
            }
    }
    for (int p = 0; p < PE_PARTNERS; p++) {
        if (!plan->want[p]) continue;
        exportPartner(files, n, *plan, p, art, &pe);
        gPartnerExport.totals.partners++;
    }
    PeTrainStats ts = {};
    failed += exportTrainings(files, n, *plan, &pe, &me, &ts);
    pe.prefix[0] = 0;
    // partner.json is written after the pictures and training sets. The prefix must be set again
    // for each partner, because exportTrainings left it on a training folder.
    for (int p = 0; p < PE_PARTNERS; p++) {
        if (!plan->want[p]) continue;
        const std::string j = partnerJson(*plan, p, art[0]);
        snprintf(pe.prefix, sizeof pe.prefix, "%s", plan->key[p]);
        emitFile(&pe, "partner.json", (const uint8_t*)j.data(), j.size());
    }
    gPartnerExport.totals.written = ps.written + ms.written;
    gPartnerExport.totals.kept = ps.kept + ms.kept;
    gPartnerExport.totals.newFiles = ps.newFiles + ms.newFiles;
    gPartnerExport.totals.bytes = ps.bytes + ms.bytes;
    // Adds up three sources: training files or sets that failed, and the failures counted in each
    // of the two Emits.
    gPartnerExport.totals.failed = failed + pe.failed + me.failed;
    if (ts.missing) plogLine(kLogPartners, "%d training parts could not be drawn (no page, palette or pixels)\n", ts.missing);
    // Only a run for all partners without a failure sets the mark. After a run for a few names it
    // stays off, so a later start does not take the export for complete.
    if (all && !gPartnerExport.totals.failed) expManMark(&pm, "partners", kVersion);
    // The manifests are saved even after failures, so the files that did get written stay on
    // record.
    if (expManSave(&pm, 1) != 0) gPartnerExport.totals.failed++;
    if (expManSave(&mm, 1) != 0) gPartnerExport.totals.failed++;
    expWriteFaultsEnd(kLogPartners);
    plogLine(kLogPartners,
             "Done: %d partners in %s/partners, %d written, %d kept, %d new beside edited, %d failed, %ld bytes, %d "
             "training sprites, %d screen mismatches\n",
             gPartnerExport.totals.partners, gPartnerExport.data, gPartnerExport.totals.written,
             gPartnerExport.totals.kept, gPartnerExport.totals.newFiles, gPartnerExport.totals.failed,
             (long)gPartnerExport.totals.bytes, ts.frames, gPartnerExport.totals.mismatches);
    expManFree(&pm);
    expManFree(&mm);
    return gPartnerExport.totals.partners;
}

}  // namespace

// A null dataDir or io is stored as empty, which makes partnerExportRun return -1. The io struct
// is copied, but what its ud points to must stay valid until the run is over.
void partnerExportSetup(const char* dataDir, const RawExportIo* io) {
    snprintf(gPartnerExport.data, sizeof gPartnerExport.data, "%s", dataDir ? dataDir : "");
    gPartnerExport.io = io ? *io : RawExportIo{};
}

int partnerExportRun(const char* spec) {
    // Cleared before the checks, so a run refused for lack of setup reports zeros and not the
    // previous run's totals.
    gPartnerExport.totals = PartnerExportStats{};
    gPartnerExport.unread = 0;
    if (!gPartnerExport.data[0] || !gPartnerExport.io.list || !gPartnerExport.io.read || !spec) return -1;
    // The tables are too large to sit comfortably on the stack. calloc matters for the plan, whose
    // want and unnamed flags are only ever set to true and so must start false.
    DiscFile* files = (DiscFile*)calloc(DISC_MAX, sizeof *files);
    PartnerPlan* plan = (PartnerPlan*)calloc(1, sizeof *plan);
    ScreenArt* art = (ScreenArt*)calloc(PE_SCREENS, sizeof *art);
    int r = -1;
    if (files && plan && art) {
        int n = 0;
        // Asks for entries by rising number until the callback returns zero or the table is full,
        // which leaves n as the number of files.
        for (; n < DISC_MAX; n++) {
            DiscFile& f = files[n];
            if (!gPartnerExport.io.list(gPartnerExport.io.ud, n, f.path, DISC_PATH_CAP, &f.lba, &f.size)) break;
            // Ends the path by force, in case the callback filled the buffer to its last byte,
            // because findFile compares with strcmp.
            f.path[DISC_PATH_CAP - 1] = 0;
        }
        r = run(spec, files, n, plan, art);
    }
    free(files);
    free(plan);
    free(art);
    return r;
}

// Copies out the counts of the latest run. A skipped run shows skipped as 1 and the other totals
// at zero.
void partnerExportTotals(PartnerExportStats* out) {
    if (out) *out = gPartnerExport.totals;
}
