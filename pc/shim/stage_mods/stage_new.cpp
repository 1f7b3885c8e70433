// New stages of mods, read once at start-up: the header of stage.json, the
// background cut into the field's tile pack, and the floor, trigger and area
// layers packed into a layer archive; a stage with any fault is dropped with
// one line naming the file and the reason.
#include "pc/stage_new.h"

#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/map_layers.h"
#include "pc/map_pack.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/png_read.h"
#include "pc/port_paths.h"
#include "pc/stage_mods.h"
#include "pc/text_numbering.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kStageNewFormat[] = "stage-new-v1";
enum { NEW_PATH_CAP = 1300, WHY_CAP = 400, MOD_STAGE_FIRST = 0xF000 };

// scanFolder zeroes this before reading, so an optional member missing from the document stays 0
// or an empty string.
struct Header {
    int32_t fallbackMode, fallbackX, fallbackY, fallbackDir;
    int32_t textFile, soundBank, music;
    int32_t startX, startY, startDir;
    int32_t color[4];
    char bannerArea[MS_KEY_MAX + 1], bannerPlace[MS_KEY_MAX + 1];
};

// A built stage held between nsScan and nsInstall. It owns the three buffers, which pendingFree
// releases.
struct Pending {
    char key[MS_KEY_MAX + 1];
    uint8_t* layers;
    size_t layersLen;
    uint8_t* pack;
    size_t packLen;
    // The highest area and slot the layers name, set by walkLayers and held against the document's
    // sections by nsCheck. A maxSlot of -1 means no trigger cell at all.
    int32_t maxArea, maxSlot, tilesW, tilesH;
    // The floor, one byte a pixel, for where the documents put the player.
    uint8_t* floor;
    // In pixels, as the floor is; tilesW and tilesH are the same size in tiles.
    int32_t w, h;
};

// The first gNewCount entries are complete; scanFolder builds in the one after them.
Pending gPending[NS_PENDING_MAX];
int gNewCount;
// The names of the stages refused since the scan, so that what names one
// can say it was refused rather than never made.
char** gRefused;
int gRefusedCount;

void remember(const char* key) { smListAdd(&gRefused, &gRefusedCount, key); }

// Called from nsScan and not from nsReset, so the refused names outlive the pending stages.
void forgetRefused() {
    smListFree(gRefused, gRefusedCount);
    gRefused = nullptr;
    gRefusedCount = 0;
}

// The place a failure concerns and why.
struct Fault {
    char file[NEW_PATH_CAP];
    char why[WHY_CAP];
};

// The attribute lets the compiler check the arguments against the format.
bool fail(Fault* f, const char* file, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns false so that a caller can record the fault and fail in one statement. A second call
// overwrites the first, so checks must stop at the first fault.
bool fail(Fault* f, const char* file, const char* fmt, ...) {
    snprintf(f->file, sizeof f->file, "%s", file);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(f->why, sizeof f->why, fmt, ap);
    va_end(ap);
    return false;
}

// A game stage's folder ("s042" or "S042") belongs to stage patches.
bool gameStageFolder(const char* name) {
    // Exactly one letter and three digits: "s042" is a game stage's, while "s42" is not and is
    // left to be tried as a new stage.
    if (strlen(name) != 4 || (name[0] != 's' && name[0] != 'S')) return false;
    for (int i = 1; i < 4; i++)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// False, with the reason, when a member of the object `name` is not in
// `allowed`.
bool membersKnown(Fault* f, const char* file, const ExtJson* o, const char* name, const char* const* allowed) {
    // The list of allowed names must end with a null. Only the first unknown member is reported.
    for (int i = 0; i < o->n; i++) {
        bool known = false;
        for (const char* const* a = allowed; *a && !known; a++) known = strcmp(o->keys[i], *a) == 0;
        if (known) continue;
        char label[24], why[WHY_CAP];
        snprintf(label, sizeof label, "\"%s\"", name);
        smUnknownKey(why, sizeof why, label, o->keys[i], allowed);
        return fail(f, file, "%s", why);
    }
    return true;
}

// An optional whole number of o: absent leaves *out, else it must be in range.
bool whole(Fault* f, const char* file, const ExtJson* o, const char* prefix, const char* key, long lo, long hi,
           int32_t* out) {
    // Nothing is written on failure or absence, so the caller's starting value is the default. The
    // cast is exact because the callers' ranges all fit in 32 bits.
    const ExtJson* v = extJsonGet(o, key);
    if (!v) return true;
    char shown[64];
    if (v->t != EXT_NUMBER || !extWhole(v->num, lo, hi))
        return fail(f, file, "%s\"%s\" must be a whole number from %ld to %ld, not %s", prefix, key, lo, hi,
                    extShown(shown, sizeof shown, v));
    *out = int32_t(v->num);
    return true;
}

// Absent is allowed and leaves zeros. When present, stage, x and y are required and dir defaults
// to 0.
bool readFallback(const SmHost* host, const ExtJson* doc, Header* h, Fault* f, const char* file) {
    static const char* const kAllowed[] = {"stage", "x", "y", "dir", nullptr};
    const ExtJson* o = extJsonGet(doc, "fallback");
    if (!o) return true;
    if (o->t != EXT_OBJECT) return fail(f, file, "\"fallback\" must be an object {\"stage\", \"x\", \"y\", \"dir\"}");
    if (!membersKnown(f, file, o, "fallback", kAllowed)) return false;
    if (!extJsonGet(o, "stage") || !extJsonGet(o, "x") || !extJsonGet(o, "y"))
        return fail(f, file,
                    "\"fallback\" needs \"stage\" (a stage of the game), \"x\" and \"y\" (where the player appears "
                    "there, in pixels)");
    const char* p = "\"fallback\".";
    int32_t stage = 0;
    if (!whole(f, file, o, p, "stage", 1, 65535, &stage) || !whole(f, file, o, p, "x", 0, 32767, &h->fallbackX) ||
        !whole(f, file, o, p, "y", 0, 32767, &h->fallbackY) || !whole(f, file, o, p, "dir", 0, 7, &h->fallbackDir))
        return false;
    // Numbers from 0xF000 up are turned away before the host is asked, so a new stage cannot fall
    // back to another mod stage. A missing host or hook gives mode 0, which is refused like an
    // unknown stage.
    int mode = stage < MOD_STAGE_FIRST && host && host->stageExists && host->stageExists(stage) && host->stageMode
                   ? host->stageMode(stage)
                   : 0;
    if (mode <= 0) return fail(f, file, "\"fallback\".\"stage\" %d is not a stage of the game", stage);
    // The header keeps the mode the host gave, not the stage number written in the document.
    h->fallbackMode = mode;
    return true;
}

// The one section that must be present. The bounds here are only general ones; newBuildStage
// checks the position against the map once its size is known.
bool readStart(const ExtJson* doc, Header* h, Fault* f, const char* file) {
    static const char* const kAllowed[] = {"x", "y", "dir", nullptr};
    const ExtJson* o = extJsonGet(doc, "start");
    if (!o || o->t != EXT_OBJECT)
        return fail(f, file,
                    "\"start\" is required: {\"x\", \"y\", \"dir\"}, where the player appears (pixels of the map)");
    if (!membersKnown(f, file, o, "start", kAllowed)) return false;
    if (!extJsonGet(o, "x") || !extJsonGet(o, "y"))
        return fail(f, file, "\"start\" needs \"x\" and \"y\" (pixels of the map)");
    const char* p = "\"start\".";
    return whole(f, file, o, p, "x", 0, 32767, &h->startX) && whole(f, file, o, p, "y", 0, 32767, &h->startY) &&
           whole(f, file, o, p, "dir", 0, 7, &h->startDir);
}

// The stage shows its lines from the file of the player's language that
// "textFile" names in the first language's numbering: a number outside that
// numbering would show another file's lines, so the stage is not taken.
bool readTextFile(const ExtJson* doc, Header* h, Fault* f, const char* file) {
    if (!whole(f, file, doc, "", "textFile", 1, 65535, &h->textFile)) return false;
    // 0 means the member was absent, which needs no place in the numbering.
    if (h->textFile <= 0 || tdStageTextK(h->textFile) >= 0) return true;
    return fail(f, file,
                "\"textFile\" %d is not one of the game's text files (the first language's number, 7k + 1 below 350, "
                "such as %d)",
                h->textFile, SM_EXAMPLE_TEXT_FILE);
}

bool readMusic(const ExtJson* doc, Header* h, Fault* f, const char* file) {
    static const char* const kAllowed[] = {"bank", "track", nullptr};
    const ExtJson* o = extJsonGet(doc, "music");
    if (!o) return true;
    if (o->t != EXT_OBJECT) return fail(f, file, "\"music\" must be an object {\"bank\", \"track\"}");
    if (!membersKnown(f, file, o, "music", kAllowed)) return false;
    if (!extJsonGet(o, "bank"))
        return fail(f, file, "\"music\" needs \"bank\" (the sound bank the game's own stages name in MUSIC(bank, track))");
    int32_t bank = 0, track = 0;
    if (!whole(f, file, o, "\"music\".", "bank", 0, 255, &bank) ||
        !whole(f, file, o, "\"music\".", "track", 0, 65535, &track))
        return false;
    // The bank sits from bit 18 and the track in the low 16 bits: bank 3, track 5 gives
    // 0x600C0005. The largest bank, 255, ends at bit 25, below the fixed top bits. Even bank 0,
    // track 0 is not 0, so a header's 0 still means no music was given.
    h->music = int32_t(0x60000000u | uint32_t(bank) << 18 | uint32_t(track));
    return true;
}

// The text in shown doubles as the fault mark: while it is empty, nothing wrong has been found.
bool readColor(const ExtJson* doc, Header* h, Fault* f, const char* file) {
    const ExtJson* o = extJsonGet(doc, "spriteColor");
    if (!o) return true;
    // What breaks the rule: the value, a list's length, or its first member out of range.
    char shown[64] = "";
    if (o->t != EXT_ARRAY)
        extShown(shown, sizeof shown, o);
    else if (o->n != 4)
        snprintf(shown, sizeof shown, "a list of %d", o->n);
    // Runs only for a list of exactly four, since otherwise shown is already filled; that keeps
    // v[0] to v[3] in bounds.
    for (int i = 0; !shown[0] && i < 4; i++)
        if (o->v[i].t != EXT_NUMBER || !extWhole(o->v[i].num, 0, 255)) extShown(shown, sizeof shown, &o->v[i]);
    if (shown[0])
        return fail(f, file,
                    "\"spriteColor\" must be a list of four whole numbers 0-255: r, g, b and cd (0 leaves the "
                    "sprites uncoloured), not %s",
                    shown);
    // Copied only after all four have passed, so a refused list leaves the header's colour
    // untouched.
    for (int i = 0; i < 4; i++) h->color[i] = int32_t(o->v[i].num);
    return true;
}

bool readBanner(const ExtJson* doc, Header* h, Fault* f, const char* file) {
    static const char* const kAllowed[] = {"area", "place", nullptr};
    const ExtJson* o = extJsonGet(doc, "banner");
    if (!o) return true;
    if (o->t != EXT_OBJECT)
        return fail(f, file,
                    "\"banner\" must be an object {\"area\": \"<mod>:<text>\", \"place\": \"<mod>:<text>\"}");
    if (!membersKnown(f, file, o, "banner", kAllowed)) return false;
    const ExtJson* area = extJsonGet(o, "area");
    const ExtJson* place = extJsonGet(o, "place");
    // The length limit makes the copies below fit whole; a cut key would name another text.
    auto named = [](const ExtJson* v) { return v && v->t == EXT_STRING && v->str[0] && strlen(v->str) <= MS_KEY_MAX; };
    if (!named(area) || !named(place))
        return fail(f, file,
                    "\"banner\" needs \"area\" and \"place\", each the name \"<mod>:<text>\" of a line of "
                    "text/<lang>/stages.json (the area name's big line and the place name's)");
    snprintf(h->bannerArea, sizeof h->bannerArea, "%s", area->str);
    snprintf(h->bannerPlace, sizeof h->bannerPlace, "%s", place->str);
    return true;
}

// Reads and checks the whole document before any picture is opened. On false, h may be partly
// filled and must not be used.
bool newReadHeader(const SmHost* host, const char* file, Header* h, Fault* f) {
    size_t len = 0;
    char kind[80];
    // A pipe or a folder is said as what it is, a folder without its
    // document as such, not as a document that does not parse.
    if (portNotFile(file, kind, sizeof kind)) return fail(f, file, "%s", kind);
    if (!portIsFile(file)) return fail(f, file, "there is no such file (a new stage is described by its stage.json)");
    uint8_t* text = nullptr;
    char why[WHY_CAP] = "";
    if (modsReadFile(file, FILE_JSON, &text, &len, why, sizeof why) <= 0)
        return fail(f, file, "%s", why[0] ? why : "the file could not be read");
    ExtJson doc = {};
    char fault[EXT_WHY_MAX];
    const int parsed = extJsonParseWhy(text, len, &doc, fault, sizeof fault);
    free(text);
    // Only a named fault puts its reason in the buffer; any other failure gets the general words.
    if (parsed) return fail(f, file, "%s", parsed == EXT_JSON_NAMED_FAULT ? fault : "not a JSON object");
    char top[WHY_CAP];
    bool ok = !smTopFault(&doc, kStageNewFormat, smTopKeys(1), top, sizeof top);
    if (!ok) fail(f, file, "%s", top);
    // Each reader runs only if those before it passed, so the fault kept is the first one met.
    ok = ok && readFallback(host, &doc, h, f, file) && readStart(&doc, h, f, file) &&
         readTextFile(&doc, h, f, file) &&
         whole(f, file, &doc, "", "soundBank", 0, 255, &h->soundBank) && readMusic(&doc, h, f, file) &&
         readColor(&doc, h, f, file) && readBanner(&doc, h, f, file);
    // The readers have copied what they need into h by now; no pointer into doc may be kept past
    // this.
    extJsonFree(&doc);
    return ok;
}

// The file `name` of the stage folder (matched without regard to case, also
// when what is there is no file, so that it is said), or its plain path when
// it is not there; a path too long to hold is a fault, never a shorter path
// that names another file.
bool fileOf(const char* dir, const char* name, char* path, size_t cap, Fault* f) {
    if (portPathsResolveCI(dir, name, path, cap)) return true;
    if (portJoin(path, cap, dir, name)) return true;
    return fail(f, dir, "the path of %s in this folder is longer than %d characters", name, int(cap) - 1);
}

// The size of a map of w x h pixels as the field takes it: whole tiles, and
// no more of them than its tile list holds.
bool mapSize(const char* file, int w, int h, Fault* f) {
    // Tested before the count, so that the divisions below are exact.
    if (w % NS_TILE || h % NS_TILE)
        return fail(f, file, "the size %d x %d is not a multiple of %d (a map is made of tiles of %d x %d px)", w, h,
                    NS_TILE, NS_TILE, NS_TILE);
    // Multiplied in 64 bits, because a header may claim sides whose tile count overflows an int.
    if (int64_t(w / NS_TILE) * (h / NS_TILE) > NS_TILES_MAX)
        return fail(f, file, "%lld tiles of %d px (%d x %d px): the game keeps at most %d tiles of a map",
                    (long long)(w / NS_TILE) * (h / NS_TILE), NS_TILE, w, h, NS_TILES_MAX);
    return true;
}

// The size of a layer of the map, or with w 0 of its background.
bool layerSize(const char* file, int pw, int ph, int w, int h, Fault* f) {
    // Width 0 marks the background, which sets the size; every other layer must equal it.
    if (!w) return mapSize(file, pw, ph, f);
    if (pw == w && ph == h) return true;
    return fail(f, file, "it is %d x %d and the background is %d x %d (every layer has one pixel per pixel of the map)",
                pw, ph, w, h);
}

// A layer of the map, or with w 0 its background. The size its header gives
// is checked before the image is read, so that a refusal names it.
bool readPng(const char* file, int w, int h, PngImage* img, Fault* f) {
    // Layers are read as palette indexes, so an index is the cell's value and the palette matters
    // only for the background. The caller frees img whatever is returned, since the last size
    // check can fail after the image was read.
    char kind[80];
    if (portNotFile(file, kind, sizeof kind)) return fail(f, file, "%s", kind);
    if (!portIsFile(file)) return fail(f, file, "there is no such file (a new stage needs background.png and floor.png)");
    size_t len = 0;
    uint8_t* data = nullptr;
    char why[WHY_CAP] = "";
    if (modsReadFile(file, FILE_PICTURE, &data, &len, why, sizeof why) <= 0)
        return fail(f, file, "%s", why[0] ? why : "the file could not be read");
    int pw = 0, ph = 0;
    // A header that is not the first chunk is found by the reader alone.
    const bool sized = pngPeekSize(data, len, &pw, &ph) == 0;
    bool ok = !sized || layerSize(file, pw, ph, w, h, f);
    // The limits let a side be as long as one row of all the tiles, and the whole no larger than
    // all the tiles together, so that a size the peek missed is bounded here too.
    if (ok && pngReadIndexedWithin(data, len, NS_TILES_MAX * NS_TILE, int64_t(NS_TILES_MAX) * NS_TILE * NS_TILE, img,
                                   why, sizeof why) != 0)
        ok = fail(f, file, "%s (an indexed PNG is needed: colour type 3, not interlaced)",
                  why[0] ? why : "not a PNG the reader knows");
    free(data);
    // When the size could not be peeked, it is checked now from the decoded image.
    return ok && (sized || layerSize(file, img->w, img->h, w, h, f));
}

// An optional layer: absent is no error; present must match the map's size.
bool readLayer(const char* dir, const char* name, int w, int h, PngImage* img, Fault* f) {
    // An absent layer leaves img as it came, with a null px, which the later steps read as a layer
    // of zeros.
    char file[NEW_PATH_CAP];
    if (!fileOf(dir, name, file, sizeof file, f)) return false;
    // A pipe or folder under this name is not taken as absent: it goes on to readPng, which names
    // it in the refusal.
    if (!portIsFile(file) && !portNotFile(file, nullptr, 0)) return true;
    return readPng(file, w, h, img, f);
}

// Turns palette entry i into 15-bit colour, red in the low bits, with bit 15 set. 255, 128, 0
// becomes 31 | 16 << 5 | 0x8000, or 0x821F.
uint16_t psColor(const PngImage& img, int i) {
    // Fully transparent entries and those past the palette become 0. Opaque black is 0x8000, so
    // the two stay apart; any alpha above 0 counts as opaque.
    if (i >= img.nPal || (i < img.nAlpha && img.alpha[i] == 0)) return 0;
    const uint8_t* c = img.rgb + 3 * i;
    return uint16_t((c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10 | 0x8000);
}

// Cuts the background into tiles, encodes each and joins them into p->pack. The size must have
// passed mapSize, as the arrays hold NS_TILES_MAX entries.
bool buildPack(const PngImage& bg, const char* file, Pending* p, Fault* f) {
    const int tw = bg.w / NS_TILE, th = bg.h / NS_TILE, n = tw * th;
    // Zeroed so that the loop at the end can free every entry, also those a failure left unbuilt.
    uint8_t* blocks[NS_TILES_MAX] = {};
    size_t lens[NS_TILES_MAX] = {};
    uint8_t* pix = static_cast<uint8_t*>(malloc(NS_TILE * NS_TILE));
    bool ok = pix != nullptr;
    if (!ok) fail(f, file, "out of memory");
    MpTile tile;
    for (int i = 0; ok && i < n; i++) {
        // Tiles run row by row: in a map 4 tiles wide, tile 6 is column 2 of row 1.
        const int tx = i % tw, ty = i / tw;
        // Gathers the tile's rows, which lie bg.w bytes apart in the picture, into one closed
        // block.
        for (int y = 0; y < NS_TILE; y++)
            memcpy(pix + y * NS_TILE, bg.px + size_t(ty * NS_TILE + y) * size_t(bg.w) + size_t(tx * NS_TILE), NS_TILE);
        mpTileSimple(&tile, NS_TILE, NS_TILE, pix);
        tile.rle = 1;
        // Every tile carries the whole palette of the background, so pixel values need no
        // renumbering.
        for (int c = 0; c < 256; c++) tile.clut[c] = psColor(bg, c);
        const int rc = mpTileEncode(&tile, &blocks[i], &lens[i]);
        if (rc) ok = fail(f, file, "tile %d: %s", i, mpErrorText(rc));
    }
    if (ok) {
        const int rc = mpPackBuild(tw, th, 0, blocks, lens, &p->pack, &p->packLen);
        if (rc) ok = fail(f, file, "the tiles do not fit a PACK: %s", mpErrorText(rc));
    }
    for (int i = 0; i < n; i++) free(blocks[i]);
    free(pix);
    return ok;
}

// Checks the floor and measures the trigger and area layers (null ones are
// all zero).
bool walkLayers(const uint8_t* floor, const uint8_t* trig, const uint8_t* area, int w, int h, const char* floorFile,
                Pending* p, Fault* f) {
    // Starts below slot 0 because slot 0 is a real slot: with no triggers, nsCheck must accept a
    // stage that adds none.
    p->maxSlot = -1;
    p->maxArea = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            const int v = floor[at];
            // One bad cell refuses the stage; the position in the message is in pixels of
            // floor.png.
            if (!(v <= 7 || (v >= 16 && v <= 23)))
                return fail(f, floorFile,
                            "the floor value %d (at %d, %d) has no meaning for the field: use 0 (closed), 1 (flat), "
                            "2-7 (slopes) or 16-23 (mirrored slopes)",
                            v, x, y);
            // The low five bits are the slot and the bits above them the direction: 67 is
            // direction 2, slot 3. A cell of 0 is no trigger, so slot 0 is reached only with a
            // direction above 0, as in 32.
            if (trig && trig[at] && (trig[at] & 31) > p->maxSlot) p->maxSlot = trig[at] & 31;
            if (area && area[at] > p->maxArea) p->maxArea = area[at];
        }
    return true;
}

// Encodes the layers in the order floor, triggers, areas and joins them into p->layers. The
// archive holds all three even when a picture is absent.
bool buildLayers(const PngImage* layers[3], int w, int h, const char* files[3], Pending* p, Fault* f) {
    const size_t cells = size_t(w) * size_t(h);
    uint8_t* zero = nullptr;
    uint8_t* enc[3] = {};
    size_t lens[3] = {};
    bool ok = true;
    for (int i = 0; ok && i < 3; i++) {
        const uint8_t* v = layers[i] ? layers[i]->px : nullptr;
        // Made only when a layer is missing, and then shared by every missing one.
        if (!v && !zero && !(zero = static_cast<uint8_t*>(calloc(1, cells)))) ok = fail(f, files[i], "out of memory");
        if (!ok) break;
        const int rc = mlEncode(v ? v : zero, w, h, &enc[i], &lens[i]);
        if (rc) ok = fail(f, files[i], "the layer does not fit the map format: %s", mlErrorText(rc));
    }
    if (ok) {
        const uint8_t* const slots[3] = {enc[0], enc[1], enc[2]};
        const int rc = mlArchiveBuild(nullptr, 0, slots, lens, 3, &p->layers, &p->layersLen);
        if (rc) ok = fail(f, files[0], "the layers do not fit a TMPK: %s", mlErrorText(rc));
    }
    // Reached on failure too; layers never encoded are still null here.
    for (int i = 0; i < 3; i++) free(enc[i]);
    free(zero);
    return ok;
}

// Where a player put at (x, y) of a floor of w x h stands.
int landingOn(const uint8_t* floor, int w, int h, int x, int y) {
    // Must come before the cell is read, since a position may come from a document and lie
    // anywhere.
    if (x < 0 || y < 0 || x >= w || y >= h) return NS_OFF_MAP;
    return floor[size_t(y) * size_t(w) + size_t(x)] == 0 ? NS_CLOSED : NS_OPEN;
}

// Also fits a stage that failed halfway, as unbuilt buffers are null. It clears the key as well,
// so whoever needs the key must use it first.
void pendingFree(Pending* p) {
    free(p->layers);
    free(p->pack);
    free(p->floor);
    *p = Pending{};
}

// Goes from cheap to costly: header, background, layers, the checks on them, and only then the
// encoding. On failure p may already own a pack, which the caller must release with pendingFree.
bool newBuildStage(const SmHost* host, const char* dir, Header* hd, Pending* p, Fault* f) {
    char doc[NEW_PATH_CAP], bgFile[NEW_PATH_CAP], floorFile[NEW_PATH_CAP], trigFile[NEW_PATH_CAP],
        areaFile[NEW_PATH_CAP];
    if (!fileOf(dir, "stage.json", doc, sizeof doc, f) || !newReadHeader(host, doc, hd, f)) return false;
    if (!fileOf(dir, "background.png", bgFile, sizeof bgFile, f) ||
        !fileOf(dir, "floor.png", floorFile, sizeof floorFile, f) ||
        !fileOf(dir, "triggers.png", trigFile, sizeof trigFile, f) ||
        !fileOf(dir, "areas.png", areaFile, sizeof areaFile, f))
        return false;
    PngImage bg = {}, floor = {}, trig = {}, area = {};
    bool ok = readPng(bgFile, 0, 0, &bg, f);
    // The background fixes the size every other layer is held to.
    const int w = bg.w, h = bg.h;
    ok = ok && readPng(floorFile, w, h, &floor, f);
    // readLayer finds the paths again by itself; trigFile and areaFile serve only to name a file
    // in a fault from buildLayers.
    ok = ok && readLayer(dir, "triggers.png", w, h, &trig, f) && readLayer(dir, "areas.png", w, h, &area, f);
    ok = ok && walkLayers(floor.px, trig.px, area.px, w, h, floorFile, p, f);
    // A start at x equal to w is already off the map. Negative values were refused by readStart.
    if (ok && (hd->startX >= w || hd->startY >= h))
        ok = fail(f, doc, "\"start\" (%d, %d) is outside the map (%d x %d)", hd->startX, hd->startY, w, h);
    // A player put inside a wall is pushed the other way from each step
    // taken, so a start there is refused as a start off the map is.
    if (ok && landingOn(floor.px, w, h, hd->startX, hd->startY) == NS_CLOSED)
        ok = fail(f, doc, "\"start\" (%d, %d) is on a closed cell of floor.png (value 0): the player would begin "
                  "inside a wall", hd->startX, hd->startY);
    // A null entry tells buildLayers to put zeros in that place.
    const PngImage* layers[3] = {&floor, trig.px ? &trig : nullptr, area.px ? &area : nullptr};
    const char* files[3] = {floorFile, trigFile, areaFile};
    ok = ok && buildPack(bg, bgFile, p, f) && buildLayers(layers, w, h, files, p, f);
    if (ok) {
        p->tilesW = w / NS_TILE;
        p->tilesH = h / NS_TILE;
        // The floor's pixels move to p, for nsLanding. Clearing the image's pointer keeps
        // pngImageFree below from releasing them.
        p->floor = floor.px;
        floor.px = nullptr;
        p->w = w;
        p->h = h;
    }
    pngImageFree(&bg);
    pngImageFree(&floor);
    pngImageFree(&trig);
    pngImageFree(&area);
    return ok;
}

void copyHeader(MsStage* s, const Header& h) {
    s->fallbackMode = h.fallbackMode;
    s->fallbackX = h.fallbackX;
    s->fallbackY = h.fallbackY;
    s->fallbackDir = h.fallbackDir;
    s->textFile = h.textFile;
    s->soundBank = h.soundBank;
    s->music = h.music;
    s->startX = h.startX;
    s->startY = h.startY;
    s->startDir = h.startDir;
    memcpy(s->spriteColor, h.color, sizeof s->spriteColor);
    snprintf(s->bannerArea, sizeof s->bannerArea, "%s", h.bannerArea);
    snprintf(s->bannerPlace, sizeof s->bannerPlace, "%s", h.bannerPlace);
}

// Builds and registers one folder; true when it was kept.
bool scanFolder(const SmHost* host, int mod, const char* stages, const char* name) {
    // Left to the stage patches, so there is no message.
    if (gameStageFolder(name)) return false;
    char dir[NEW_PATH_CAP];
    if (!portJoin(dir, sizeof dir, stages, name)) {
        plogLine(kLogStages, "%s/%s rejected: the folder's path is longer than %d characters\n", stages, name,
                 int(sizeof dir) - 1);
        return false;
    }
    // Tested before the name, so that loose files beside the stage folders are passed over in
    // silence and only folders are told about naming.
    if (!portIsDir(dir)) return false;
    if (!extValidKey(name)) {
        plogLine(kLogStages,
                 "%s ignored: a new stage's folder is named with 1 to 48 characters of a-z, 0-9, - and _ (s<nnn> "
                 "is an original stage)\n",
                 dir);
        return false;
    }
    if (gNewCount >= NS_PENDING_MAX) {
        plogLine(kLogStages, "%s rejected: %s\n", dir, "more than 256 new stages cannot be built");
        return false;
    }
    // The slot counts only once gNewCount is raised at the end, so after a refusal the next folder
    // builds in the same place.
    Pending* p = &gPending[gNewCount];
    *p = Pending{};
    snprintf(p->key, sizeof p->key, "%s:%s", modsNameOf(mod), name);
    Header hd = {};
    Fault f = {};
    if (!newBuildStage(host, dir, &hd, p, &f)) {
        plogLine(kLogStages, "%s rejected: %s\n", f.file[0] ? f.file : dir,
                 f.why[0] ? f.why : "the stage could not be built");
        // Must come before pendingFree, which wipes the key along with the rest.
        remember(p->key);
        pendingFree(p);
        return false;
    }
    char why[WHY_CAP] = "";
    // Registered only when fully built, so a faulty folder never takes a place in the registry.
    MsStage* s = msRegister(p->key, why, sizeof why);
    if (!s) {
        plogLine(kLogStages, "%s rejected: %s\n", dir, why[0] ? why : "the stage could not be registered");
        remember(p->key);
        pendingFree(p);
        return false;
    }
    copyHeader(s, hd);
    gNewCount++;
    return true;
}

// A null key finds nothing. The pointer holds until nsReset empties the table.
Pending* pendingOf(const char* key) {
    for (int i = 0; key && i < gNewCount; i++)
        if (strcmp(gPending[i].key, key) == 0) return &gPending[i];
    return nullptr;
}

}  // namespace

// Drops the pending stages and refused names of an earlier scan, then tries every entry of each
// mod's stages folder, mod by mod. Returns how many stages were kept; a refused one does not stop
// the others.
int nsScan(const SmHost* host) {
    nsReset();
    forgetRefused();
    int kept = 0;
    for (int mod = 0; mod < modsCount(); mod++) {
        char stages[NEW_PATH_CAP];
        if (!assetModDir(mod, "", "stages", stages, sizeof stages)) continue;
        int n = 0;
        char** entries = smListDir(stages, &n);
        for (int i = 0; i < n; i++) kept += scanFolder(host, mod, stages, entries[i]) ? 1 : 0;
        smListFree(entries, n);
    }
    return kept;
}

// Compares what the layers name with what the document's sections add; nonzero means they disagree
// and why tells how. A key that is not pending, or a null info, gives no complaint.
int nsCheck(const char* key, const SmNewInfo* info, char* why, size_t cap) {
    const Pending* p = pendingOf(key);
    if (!p || !info) return 0;
    char scratch[8];
    // Lets a caller that wants only the verdict pass no buffer.
    if (!why || !cap) {
        why = scratch;
        cap = sizeof scratch;
    }
    // Slots count from 0 and areas from 1, hence >= here and > below: with 2 slots the highest
    // allowed is 1, with 2 areas it is 2.
    if (p->maxSlot >= info->slots) {
        snprintf(why, cap,
                 "the trigger layer names the slot %d (a cell holds direction << 5 | slot) and the stage's "
                 "\"slots\".\"add\" gives %d slot(s): slots count from 0, in the order they are added",
                 p->maxSlot, info->slots);
        return 1;
    }
    if (p->maxArea > info->battleAreas) {
        snprintf(why, cap,
                 "the area layer holds the area %d and the stage's \"battles\".\"add\" gives %d area(s): an area "
                 "cell n is the n-th area added, from 1",
                 p->maxArea, info->battleAreas);
        return 1;
    }
    return 0;
}

// Answers only between nsScan and nsInstall, while the floors are held; after that every key gives
// NS_UNKNOWN. The size is written only when the stage is known.
int nsLanding(const char* key, int x, int y, int* w, int* h) {
    const Pending* p = pendingOf(key);
    if (!p || !p->floor) return NS_UNKNOWN;
    if (w) *w = p->w;
    if (h) *h = p->h;
    return landingOn(p->floor, p->w, p->h, x, y);
}

// Takes a stage out after its scan. Its buffers stay in gPending until nsReset, and its name can
// still be asked of nsIsRefused.
void nsRefuse(const char* key) {
    msRefuse(key);
    remember(key);
}

// Still answers after nsInstall, until the next nsScan clears the names.
int nsIsRefused(const char* key) { return smListHas(gRefused, gRefusedCount, key); }

// Gives each registered stage its two files, then drops everything pending. It must run after the
// last nsCheck and nsLanding, which need that data.
int nsInstall() {
    int installed = 0;
    for (int i = 0; i < msCount(); i++) {
        MsStage* s = msAt(i);
        // Passes over refused stages, and registry entries this scan did not build.
        const Pending* p = s && !s->refused ? pendingOf(s->key) : nullptr;
        if (!p) continue;
        // The lengths are tested first because they are narrowed to 32 signed bits in the call.
        if (p->layersLen > 0x7FFFFFFF || p->packLen > 0x7FFFFFFF ||
            msSetFiles(s, p->layers, int32_t(p->layersLen), p->pack, int32_t(p->packLen)) != 0) {
            plogLine(kLogStages, "%s rejected: the port has no room for the stage's files\n", s->key);
            msRefuse(s->key);
            continue;
        }
        installed++;
        if (plogOn(kLogStages, PLOG_MODS))
            plogLine(kLogStages, "new stage %s: mode 0x%X, %d x %d tiles, files %d (layers) and %d (tiles)\n", s->key,
                     unsigned(s->mode), p->tilesW, p->tilesH, s->layerFile, s->packFile);
    }
    nsReset();
    return installed;
}

int nsPending() { return gNewCount; }

// Frees the built stages but keeps the refused names. Calling it again does nothing, since the
// count is then 0.
void nsReset() {
    for (int i = 0; i < gNewCount; i++) pendingFree(&gPending[i]);
    gNewCount = 0;
}
