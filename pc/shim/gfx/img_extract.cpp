// The start-up extraction of the disc's general art files into editable
// palette PNGs (data/images), each with a piece map, run incrementally over a
// manifest so that a file the player edited is never overwritten. The hints
// here also decide how a palette-less TIM is read, which the override layer
// reuses so that an edited PNG goes back exactly as it came out.
#include "pc/images.h"

#include "pc/json_out.h"
#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <sys/stat.h>

namespace {

// Turns the images inside the disc's art files into PNGs and piece maps. imgStart opens a run,
// leaves early if the last run's files are still there, and otherwise reads each chosen file with
// its sprite sheet. imgWalkOff then calls onImageOff per image, where hintsFor settles pixel depth
// and palette before decoding, and imgEmit passes the result to the manifest-aware writer. A
// HintCtx lives as long as one file's walk, because a palette found in one image serves its later
// siblings. imgRunClose writes the new manifest and frees both.
enum { IMG_VERSION = 13, DIR_MAX = 1100 };

// Empty until imgStart has accepted a folder, which imgDataDir reports as null.
char gDataDir[DIR_MAX];

bool endsWith(const char* s, const char* e) {
    size_t n = strlen(s), m = strlen(e);
    return n >= m && strcmp(s + n - m, e) == 0;
}

double nowSeconds() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return (double)clock() / CLOCKS_PER_SEC;
    return ts.tv_sec + ts.tv_nsec / 1e9;
}


struct ImgRun {
    char dir[DIR_MAX];
    int sameRun;
    // The manifest found on disk from the last run, while next collects what this run produces.
    TdManifest old;
    TdManifest next;
    int written, kept, newFiles, failed, images, guessed;
    int unread;  // files the disc failed to give
};

// Gives -1 when the folder path does not fit or the disc id has 20 characters or more. The record
// is zeroed first, so imgStart can free both manifests even then.
int imgRunOpen(ImgRun* run, const char* dataDir, const char* disc, int version) {
    *run = ImgRun{};
    const int n = snprintf(run->dir, sizeof run->dir, "%s/images", dataDir);
    if (n < 0 || (size_t)n >= sizeof run->dir || strlen(disc) >= 20) return -1;
    expManInit(&run->next, kLogImages);
    snprintf(run->next.disc, sizeof run->next.disc, "%s", disc);
    char v[16];
    snprintf(v, sizeof v, "%d", version);
    tdKvSet(&run->next.exporter, kLogImages, v);
    const std::string man = std::string(run->dir) + "/manifest.json";
    // At this point next holds just the disc id and the exporter version, so a change in either is
    // what can make the runs differ.
    if (expManRead(kLogImages, man.c_str(), &run->old)) run->sameRun = tdManifestSameRun(&run->old, &run->next);
    return 0;
}

// Every listed file is looked up in its folder's listing: one listing per
// folder instead of one system call per file keeps the start over a large
// current tree cheap.
int imgRunCurrent(const ImgRun* run) {
    // Presence is all that is tested: an edited file still counts as there, while one deleted file
    // makes the whole run go again.
    if (!run->sameRun || run->old.fileCount < 1) return 0;
    std::unordered_map<std::string, std::unordered_set<std::string>> listed;
    for (int i = 0; i < run->old.fileCount; i++) {
        const std::string rel = run->old.files[i].path;
        const size_t slash = rel.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        auto it = listed.find(folder);
        if (it == listed.end()) {
            it = listed.emplace(folder, std::unordered_set<std::string>()).first;
            // A folder that cannot be opened leaves an empty set, so its files count as missing.
            if (DIR* d = opendir((std::string(run->dir) + "/" + folder).c_str())) {
                while (dirent* de = readdir(d))
                    if (de->d_type == DT_REG || de->d_type == DT_UNKNOWN || de->d_type == DT_LNK)
                        it->second.insert(de->d_name);
                closedir(d);
            }
        }
        if (!it->second.count(slash == std::string::npos ? rel : rel.substr(slash + 1))) return 0;
    }
    return 1;
}

int dropOld(const char* path, void*) { return oldCardPath(path); }

int imgRunClose(ImgRun* run) {
    // A run the disc failed is not the run it was asked for: without its
    // mark the next start extracts again what this one could not read.
    if (run->unread) tdKvRemove(&run->next.exporter, kLogImages);
    // Carrying comes before dropping, so that old card entries taken over from the last manifest
    // are removed as well.
    expManCarry(&run->next, &run->old);
    tdManifestDrop(&run->next, dropOld, nullptr);
    tdMakeDirs(run->dir);
    const std::string man = std::string(run->dir) + "/manifest.json";
    const int rc = expManWrite(kLogImages, man.c_str(), &run->next);
    tdManifestFree(&run->old);
    tdManifestFree(&run->next);
    return rc == 0 ? 0 : -1;
}

// The counts in st cover this one file and are added to the run when the write went through. A
// failure is counted and the run goes on.
void imgEmit(ImgRun* run, const char* rel, const uint8_t* bytes, size_t len) {
    ExpStats st = {};
    int dirty = 0;
    ExpSink sink = {kLogImages, run->dir, &run->old, &run->next, &dirty, run->sameRun, &st};
    if (expPut(&sink, rel, bytes, len) != 0) {
        run->failed++;
        return;
    }
    run->written += st.written;
    run->kept += st.kept;
    run->newFiles += st.newFiles;
}

struct Ex {
    ImgRun* run;
    const char* discPath;
    HintCtx hc;
    FcCtx fc;
};

// Gives 0 on every path, failures included, so a bad image is counted and does not end the file's
// walk.
int onImageOff(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len, size_t) {
    Ex* ex = (Ex*)ctx;
    pairFor(&ex->hc, &ex->fc, chain[0]);
    ImgHints h;
    uint16_t pal4[16];
    // Data that does not parse as a TIM is passed over without counting as a failure.
    if (hintsFor(&ex->hc, chain, depth, tim, len, &h, pal4) != 0) return 0;
    ImgPic pic;
    char name[128];
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    if (imgDecodeTim(tim, len, &h, &pic) != 0 || imgImageName(ex->discPath, chain, depth, name, sizeof name) != 0 ||
        imgPicToPng(&pic, &png, &pngLen) != 0) {
        plogLine(kLogImages, "cannot convert an image of %s\n", ex->discPath);
        ex->run->failed++;
        imgPicFree(&pic);
        return 0;
    }
    if (pic.guessed) ex->run->guessed++;
    imgEmit(ex->run, name, png, pngLen);
    free(png);
    // Stage backgrounds get their PNG but no piece map.
    if (!imgIsStageBg(ex->discPath)) {
        size_t jl = 0;
        const bool sheet = ex->hc.sheetMode >= 0;
        char* json = imgAtlasJson(name, pic.w, pic.h, pic.depth, chain[depth - 1], ex->hc.sheetName,
                                  sheet ? ex->hc.sheet : nullptr, sheet ? ex->hc.sheetLen : 0, &jl);
        if (!json) {
            plogLine(kLogImages, "cannot write the piece map of %s\n", name);
            ex->run->failed++;
        } else {
            char jname[140];
            // Cuts the four characters of ".png", so menu/foo/02_05.png is paired with
            // menu/foo/02_05.json.
            snprintf(jname, sizeof jname, "%.*s.json", (int)strlen(name) - 4, name);
            imgEmit(ex->run, jname, (const uint8_t*)json, jl);
            free(json);
        }
    }
    imgPicFree(&pic);
    return 0;
}

int imgExtractFile(ImgRun* run, const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet,
                   size_t sheetLen) {
    if (imgIsCardFile(discPath)) return 0;
    Ex ex = {run, discPath, {}, {}};
    hintInit(&ex.hc, discPath, file, len, sheet, sheetLen);
    fcInit(&ex.fc, discPath, file, len);
    const int n = imgWalkOff(file, len, onImageOff, &ex);
    fcFree(&ex.fc);
    hintFree(&ex.hc);
    run->images += n;
    return n;
}

// The general art files: menu screens, stage masks, card packs and sprite
// archives have exporters of their own.
bool extractedHere(const char* path) {
    return isArtFile(path) && !imgIsMenuScreen(path) && !imgIsStageMask(path) && !imgIsCardFile(path) &&
           !sprIsSpriteFile(path);
}

}  // namespace

const char* imgDataDir() { return gDataDir[0] ? gDataDir : nullptr; }

// Picks the sprite sheet that describes the file: the caller's if given, otherwise the file
// itself, except for the kinds excluded below. sheetMode is then -1 for no usable sheet, 0 for
// 4-bit pieces and 1 for 8-bit ones. file and sheet are borrowed and must outlive the context.
void hintInit(HintCtx* hc, const char* discPath, const uint8_t* file, size_t len, const uint8_t* sheet,
              size_t sheetLen) {
    memset(hc, 0, sizeof *hc);
    hc->file = file;
    hc->fileLen = len;
    hc->sheetMode = -1;
    const char* p = discPath ? discPath : "";
    const bool tm = endsWith(p, "TM.BIN");
    bool own = false;
    if (!imgIsStageMask(p) && sheet) {
        hc->sheet = sheet;
        hc->sheetLen = sheetLen;
    } else if (!tm && !imgIsCardFile(p) && strcmp(p, "AAA/DAT/CARD/CARDDATA.BIN") != 0 && !imgIsStageMask(p) &&
               !imgIsStageBg(p)) {
        hc->sheet = file;
        hc->sheetLen = len;
        own = true;
    }
    int mode = 0;
    if (hc->sheet && imgSheetMode(hc->sheet, hc->sheetLen, &mode) == 0) hc->sheetMode = mode;
    // Stage backgrounds are read as 8-bit whatever a sheet says.
    if (imgIsStageBg(p)) hc->sheetMode = 1;
    hc->screenSpace = tm;
    char sheetPath[104];  // a disc path
    // From here on just the display name is filled in, so a path outside this folder still has
    // working hints but an empty sheet name.
    if (strncmp(p, "AAA/DAT/", 8) != 0) return;
    if (own)
        snprintf(hc->sheetName, sizeof hc->sheetName, "%s (entry 0)", p + 8);
    else if (imgSheetPathOf(p, sheetPath, sizeof sheetPath) && strncmp(sheetPath, "AAA/DAT/", 8) == 0)
        snprintf(hc->sheetName, sizeof hc->sheetName, "%.95s", sheetPath + 8);
}

// Releases the pages that hintsFor may have opened. The file and sheet bytes stay with the caller.
void hintFree(HintCtx* hc) {
    imgPagesFree(hc->pages);
    hc->pages = nullptr;
}

// Gives -1 when the TIM does not parse, else 0, with a plain 4-bit hint without palette where
// nothing better is found. h->pal points into hc or at the caller's pal4, so both must live until
// the image is decoded.
int hintsFor(HintCtx* hc, const int* chain, int depth, const uint8_t* tim, size_t len, ImgHints* h, uint16_t* pal4) {
    *h = ImgHints{4, nullptr, 0, 0, 0, 0};
    ImgTim t;
    if (imgTimParse(tim, len, &t) != 0) return -1;
    if (t.mode == 1 && t.clut) {
        // Remembers the palette of an 8-bit image for the siblings that follow, with missing
        // entries filled with 0.
        for (int i = 0; i < 256; i++) hc->pal8[i] = i < t.cw ? leU16(t.clut + 2 * i) : 0;
        hc->havePal8 = 1;
        hc->parentDepth = depth - 1;
        for (int i = 0; i < depth - 1; i++) hc->parent[i] = chain[i];
        return 0;
    }
    // What remains is a TIM marked as 16-bit, whose halfwords may really hold packed palette
    // indices.
    if (t.mode != 2) return 0;
    if (hc->sheetMode == 1) {
        h->pixelBits = 8;
        bool sibling = hc->havePal8 && hc->parentDepth == depth - 1;
        // Siblings share everything but the last index: {3, 0} lends its palette to {3, 1} but not
        // to {4, 1}.
        for (int i = 0; sibling && i < depth - 1; i++) sibling = hc->parent[i] == chain[i];
        if (sibling) {
            h->pal = hc->pal8;
            h->nPal = 256;
        }
        return 0;
    }
    const int page = chain[depth - 1];
    int cx = 0, cy = 0;
    if (hc->sheetMode != 0 || imgSheetClut(hc->sheet, hc->sheetLen, page, 0, &cx, &cy) != 0) return 0;
    if (hc->screenSpace) {
        // The palettes of these files lie somewhere in the file's pages.
        if (!hc->pagesTried) {
            // Set before the attempt, so that a failed opening is not repeated for each image of
            // the file.
            hc->pagesTried = 1;
            hc->pages = imgPagesOpen(hc->file, hc->fileLen);
        }
        const ImgPart part = {0, 0, 1, 1, cx, cy, 0};
        ImgPalAt at;
        if (!hc->pages || imgPartPalette(hc->pages, &part, 0, pal4, &at) != 0) return 0;
        h->pal = pal4;
        h->nPal = 16;
        // The position is passed on when the palette lies in this very image. From another page,
        // just the colours are used.
        if (at.page == page) *h = ImgHints{4, pal4, 16, 1, at.x, at.y};
        return 0;
    }
    // The 16 colours must lie inside the image: with a width of 64, column 48 ends at 63 and fits,
    // column 49 does not.
    if (cy < 0 || cy >= t.ih || cx < 0 || cx + 15 >= t.iw) return 0;
    // The palette is a run of halfwords in the picture itself: row 2, column 48 of a 64-wide image
    // starts at halfword 176.
    for (int i = 0; i < 16; i++) pal4[i] = leU16(t.img + 2 * ((size_t)cy * t.iw + cx + i));
    *h = ImgHints{4, pal4, 16, 1, cx, cy};
    return 0;
}

// A null result has two meanings, told apart by unread: left null, the file has no sheet; set to a
// path, the sheet exists but the disc did not give it. The caller frees the bytes.
uint8_t* imgReadSheetOf(const char* discPath, size_t* len, const char** unread) {
    *len = 0;
    if (unread) *unread = nullptr;
    char sp[128];
    if (!imgSheetPathOf(discPath, sp, sizeof sp)) return nullptr;
    const PfsFile* f = pfsFindPath(sp);
    uint8_t* bytes = f ? pfsDiscRead(f->lba, f->size) : nullptr;
    if (bytes) *len = f->size;
    else if (f && unread) *unread = f->path;
    return bytes;
}

int imgImageName(const char* discPath, const int* chain, int depth, char* out, size_t cap) {
    if (!discPath || strncmp(discPath, "AAA/DAT/", 8) != 0 || !endsWith(discPath, ".BIN") || depth < 1 ||
        depth > 3)
        return -1;
    // 12 is the 8-character prefix plus the 4 of ".BIN".
    const size_t folderLen = strlen(discPath) - 12;
    // The slash, two digits per level, the separators, ".png" and the terminator add up to depth *
    // 3 + 5.
    if (folderLen < 1 || (size_t)depth * 3 + 5 + folderLen >= cap) return -1;
    std::string s;
    for (size_t i = 0; i < folderLen; i++) s.push_back((char)tolower((unsigned char)discPath[8 + i]));
    s.push_back('/');
    for (int i = 0; i < depth; i++) {
        // Two digits hold 0 to 99, and a larger index would break the length worked out above.
        if (chain[i] < 0 || chain[i] >= 100) return -1;
        jsonAppendf(&s, "%s%02d", i ? "_" : "", chain[i]);
    }
    s += ".png";
    snprintf(out, cap, "%s", s.c_str());
    return 0;
}

int imgSheetPathOf(const char* discPath, char* out, size_t cap) {
    if (!discPath) return 0;
    const size_t n = strlen(discPath);
    if (n + 1 > cap) return 0;
    if (imgIsStageMask(discPath)) {
        snprintf(out, cap, "%.24sTMPK.BIN", discPath);
        return 1;
    }
    if (endsWith(discPath, "TM.BIN")) {
        // Swaps the last six characters, so a name ending in ABCTM.BIN becomes ABCCS.BIN. The
        // length is unchanged, which the check on n covers.
        snprintf(out, cap, "%.*sCS.BIN", (int)n - 6, discPath);
        return 1;
    }
    return 0;
}

namespace {

struct Piece {
    ImgPart p;
    // Where the piece was first met. Later uses of the same rectangle and palette add just their
    // frame number to the list below.
    int part, frame, dx, dy;
    std::vector<int> frames;
};

// Parts placed by the sheet's frames whose halfword span touches the page,
// one piece per distinct rectangle and palette, in order of first use.
std::vector<Piece> piecesOf(const uint8_t* sheet, size_t len, int page) {
    std::vector<Piece> out;
    const int slots = imgSheetSlots(sheet, len);
    for (int f = 0; f < slots; f++) {
        ImgFrame fr;
        if (imgSheetSlot(sheet, len, f, &fr) != 0) continue;
        for (int k = 0; k < fr.parts; k++) {
            int idx, x, y;
            ImgPart p;
            if (imgSheetSlotPart(sheet, len, f, k, &idx, &x, &y) != 0 || imgSheetPart(sheet, len, idx, &p) != 0) continue;
            // Pixels per halfword: 2 in 8-bit mode, 4 in 4-bit mode.
            const int g = p.mode == 1 ? 2 : 4;
            // u runs on across pages of 64 halfwords. A 4-bit part at u 250 with width 10 covers
            // halfwords 62 to 64, so it is listed for page 0 and for page 1.
            if (p.u < 0 || p.w < 1 || p.h < 1 || (p.u + p.w + g - 1) / g <= 64 * page || p.u / g - 64 * page >= 64)
                continue;
            Piece* hit = nullptr;
            for (Piece& q : out)
                if (!memcmp(&q.p, &p, sizeof p)) hit = &q;
            if (!hit) {
                out.push_back(Piece{p, idx, f, x, y, {}});
                hit = &out.back();
            }
            // Frames are visited in rising order, so comparing with the last entry is enough to
            // keep a frame from being listed twice.
            if (hit->frames.empty() || hit->frames.back() != f) hit->frames.push_back(f);
        }
    }
    return out;
}

}  // namespace

// Gives a terminated malloc buffer that the caller frees, with outLen leaving out the terminator,
// or null without memory. A missing or rejected sheet still yields a valid map with no pieces.
char* imgAtlasJson(const char* pngName, int w, int h, int bits, int page, const char* sheetName, const uint8_t* sheet,
                   size_t sheetLen, size_t* outLen) {
    int mode = 0;
    const bool accepted = sheet && imgSheetMode(sheet, sheetLen, &mode) == 0;
    std::string s = "{\n \"format\": \"atlas-v1\",\n \"image\": \"";
    const char* base = strrchr(pngName, '/');
    jsonAppendEscaped(&s, base ? base + 1 : pngName);
    jsonAppendf(&s, "\",\n \"width\": %d,\n \"height\": %d,\n \"mode\": \"%dbit\",\n", w, h, bits);
    if (accepted) {
        s += " \"sheet\": \"";
        jsonAppendEscaped(&s, sheetName ? sheetName : "");
        s += "\",\n";
    } else {
        s += " \"sheet\": null,\n";
    }
    s += " \"pieces\": [";
    const std::vector<Piece> pieces = accepted ? piecesOf(sheet, sheetLen, page) : std::vector<Piece>();
    const int k = 16 / bits;
    for (size_t i = 0; i < pieces.size(); i++) {
        const Piece& pc = pieces[i];
        const int g = pc.p.mode == 1 ? 2 : 4;
        // Converts by way of halfwords, rounding outward. An 8-bit piece at u 6, width 3, covers
        // halfwords 3 and 4, which in a 4-bit PNG is x 12, width 8.
        const int x0 = k * (pc.p.u / g - 64 * page), w0 = k * ((pc.p.u + pc.p.w + g - 1) / g - pc.p.u / g);
        int x = x0, y = pc.p.v, pw = w0, ph = pc.p.h;
        // Moving the edge to 0 takes the hidden part off the width: the 4-bit part at u 250 has x
        // -8 and width 12 on page 1, and becomes x 0, width 4.
        if (x < 0) pw += x, x = 0;
        if (y < 0) ph += y, y = 0;
        if (x + pw > w) pw = w - x;
        if (y + ph > h) ph = h - y;
        const bool outside = x != x0 || y != pc.p.v || pw != w0 || ph != pc.p.h;
        // A piece wholly off the image has no clipped rectangle, so its full one is written and
        // the outside mark tells the reader.
        if (pw < 1 || ph < 1) x = x0, y = pc.p.v, pw = w0, ph = pc.p.h;
        jsonAppendf(&s,
                    "%s\n  { \"id\": \"f%dp%d\", \"frame\": %d, \"part\": %d, \"x\": %d, \"y\": %d, \"w\": %d, \"h\": "
                    "%d, \"palette\": \"%d,%d\", \"draw_at\": [%d, %d], \"frames\": [",
                    i ? "," : "", pc.frame, pc.part, pc.frame, pc.part, x, y, pw, ph, pc.p.clutX, pc.p.clutY, pc.dx,
                    pc.dy);
        for (size_t f = 0; f < pc.frames.size(); f++) jsonAppendf(&s, "%s%d", f ? ", " : "", pc.frames[f]);
        const bool other = (pc.p.mode == 1 ? 8 : 4) != bits;
        jsonAppendf(&s, "]%s%s%s }", other ? ", \"read_as\": \"" : "", other ? (pc.p.mode == 1 ? "8bit\"" : "4bit\"") : "",
                    outside ? ", \"outside\": true" : "");
    }
    s += pieces.empty() ? "],\n" : "\n ],\n";
    jsonAppendf(&s,
            " \"notes\": \"x, y, w, h are pixels of the PNG next to this file (palette indices, not colors). palette "
            "is \\\"column,row\\\" of the piece's palette inside its page (halfwords, rows); a frame may add a row. "
            "draw_at is where the first frame in frames draws the piece (relative to the sprite origin); frames "
            "lists every frame that uses it. outside: true means the piece is clipped by, or lies off, this image. "
            "%s Edit the PNG keeping its width and height and at most %d palette colors; this file is information "
            "only and is regenerated from the disc.\"\n}\n",
            accepted ? "Pieces come from the sprite sheet named above (read_as marks a piece the game reads in the "
                       "other texture mode: its rectangle is converted to this PNG's pixels, rounded outward)."
                     : "No sprite sheet describes this image, so no pieces are listed.",
            bits == 8 ? 256 : 16);
    char* out = (char*)malloc(s.size() + 1);
    if (!out) return nullptr;
    memcpy(out, s.c_str(), s.size() + 1);
    *outLen = s.size();
    return out;
}

// Hands the faces to cb one by one and gives their number, or -1 if one of them failed, though the
// rest have been delivered by then. A record whose TIM does not parse is skipped and is no
// failure.
int imgCardFaces(const char* discPath, const uint8_t* file, size_t len, ImgCardFn cb, void* ud) {
    if (!imgIsCardFile(discPath)) return -1;
    HintCtx hc;
    hintInit(&hc, discPath, file, len, nullptr, 0);
    int found = 0, failed = 0;
    for (int i = 0; i < 64 && (size_t)(i + 1) * 1580 <= len; i++) {
        // Records are 1580 bytes: 12 ahead of the TIM, then its 1568. Record 2 has its TIM at 3160
        // + 12 = 3172.
        const uint8_t* tim = file + (size_t)i * 1580 + 12;
        ImgTim t;
        if (imgTimParse(tim, 1568, &t) != 0) continue;
        found++;
        ImgHints h;
        uint16_t pal4[16];
        ImgPic pic;
        uint8_t* png = nullptr;
        size_t pl = 0;
        if (hintsFor(&hc, &i, 1, tim, 1568, &h, pal4) != 0 || imgDecodeTim(tim, 1568, &h, &pic) != 0) {
            failed++;
            continue;
        }
        // The PNG is freed right after the callback, so cb has to copy what it wants to keep.
        if (imgPicToPng(&pic, &png, &pl) != 0 || cb(ud, imgCardId(discPath, i), png, pl) != 0) failed++;
        free(png);
        imgPicFree(&pic);
    }
    hintFree(&hc);
    return failed ? -1 : found;
}

// Gives the number of files written, 0 when the folder is read-only or was already current, and -1
// if something failed, even when other files were written.
int imgStart(const TdDisc* disc, const char* dataDir) {
    const double t0 = nowSeconds();
    if (!disc || !disc->readSector || !dataDir || !dataDir[0]) return -1;
    if (strlen(dataDir) < DIR_MAX) snprintf(gDataDir, sizeof gDataDir, "%s", dataDir);
    if (!pfsDiscIsOpen()) return -1;
    // A data folder this run may not write keeps its pictures: the edited
    // ones are still read.
    if (!portDataWritable()) {
        imgOverridesStart(gDataDir);
        return 0;
    }
    ImgRun run;
    if (imgRunOpen(&run, dataDir, expDiscHex(), IMG_VERSION) != 0) {
        tdManifestFree(&run.next);
        tdManifestFree(&run.old);
        return -1;
    }
    if (imgRunCurrent(&run)) {
        // Read before imgRunClose, which frees the old manifest.
        const int files = run.old.fileCount;
        plogLine(kLogImages, "data folder %s is current (same run), %d files, %.3f s\n", run.dir, files, nowSeconds() - t0);
        const int rc = imgRunClose(&run);
        expWriteFaultsEnd(kLogImages);
        imgOverridesStart(gDataDir);
        return rc;
    }
    PfsFile* files = nullptr;
    const int n = listDat(&files);
    for (int i = 0; i < n; i++) {
        const PfsFile& f = files[i];
        if (!extractedHere(f.path)) continue;
        uint8_t* bytes = pfsDiscRead(f.lba, f.size);
        size_t sheetLen = 0;
        const char* unread = bytes ? nullptr : f.path;
        // The sheet is tried once the file itself has been read, and this call then overwrites
        // unread with its own outcome.
        uint8_t* sheet = bytes ? imgReadSheetOf(f.path, &sheetLen, &unread) : nullptr;
        // Without its sheet a picture would be written with a made-up palette.
        if (unread) {
            expReadFault(kLogImages, "cannot read %s from the disc", unread);
            run.failed++;
            // Makes imgRunClose leave out the exporter mark, unlike a failed conversion, which
            // counts in failed alone.
            run.unread++;
            free(bytes);
            continue;
        }
        imgExtractFile(&run, f.path, bytes, f.size, sheet, sheetLen);
        free(sheet);
        free(bytes);
    }
    free(files);
    plogLine(kLogImages,
             "extracted %d files (%d kept, %d new beside edited, %d failed) from %d images (%d with a grey "
             "placeholder palette) into %s in %.3f s\n",
             run.written, run.kept, run.newFiles, run.failed, run.images, run.guessed, run.dir, nowSeconds() - t0);
    const int failed = run.failed, written = run.written;
    const int rc = imgRunClose(&run);
    expWriteFaultsEnd(kLogImages);
    // Started even after failures, so that edited pictures are still picked up.
    imgOverridesStart(gDataDir);
    return failed || rc != 0 ? -1 : written;
}
