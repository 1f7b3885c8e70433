// The stage tile export: the game's tile packs read sector by sector, each
// tile's TIM written as an indexed PNG and the pack described in tiles.json,
// through the manifest-guarded sink so that tiles the player edited are never
// overwritten. Runs whole in the asking thread, pumped, or on its own worker.
#include "pc/stage_export.h"

#include "pc/export_jobs.h"
#include "pc/images.h"
#include "pc/json_out.h"
#include "pc/manifest.h"
#include "pc/map_pack.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace {

// The reader gives raw sectors of 2352 bytes, of which the 2048 from offset 24 on are data. A pack
// header is four 32-bit words (16 bytes) before its size table, and a sprite entry is six 16-bit
// values (12 bytes).
enum {
    SECTOR = 2048,
    RAW_SECTOR = 2352,
    RAW_USER = 24,
    HEADER_FIXED = 16,
    PIECE = 12,
    LIST_MAX = 64,
    KEPT_PIECES = 5,
    TIM_ID = 0x10,
    PACK_NAME_MAX = 15,
    REQ_NAME_MAX = 39,
    KEY_CAP = 24,
    STAGE_PATH_CAP = 1300,
    STAGE_FLUSH_EVERY = 20,
};

struct Pick {
    char name[PACK_NAME_MAX + 1];
    int64_t lba, size;
};

char gDir[STAGE_PATH_CAP];
StageExportIo gIo;
bool gHaveIo;
// The packs of the current request. A queued job item is an index into this array, so it is
// refilled only after expJobBegin has accepted a new request.
Pick gSel[STAGE_PACKS_MAX];
int gSelCount;
StageExportStats gTotals;
ExpJob gStageJob;

bool stopping() { return expJobStopping(&gStageJob)->load() != 0; }

// Adds a pack's counts in one go under the job's lock, so that stageExportTotals, which may be
// called from another thread, sees whole packs and not half of one.
void stageAddTotals(const StageExportStats& s) {
    expJobLock(&gStageJob);
    gTotals.tiles += s.tiles;
    gTotals.written += s.written;
    gTotals.kept += s.kept;
    gTotals.newFiles += s.newFiles;
    gTotals.failed += s.failed;
    gTotals.bytes += s.bytes;
    expJobUnlock(&gStageJob);
}

// Appends one entry without a trailing comma or newline; exportTile puts the separator before the
// next. Row and column come from the index: in a grid 4 wide, tile 6 is row 1, column 2.
void appendTile(std::string* json, const PackHeader& h, int i, const PackTile& t, const ImgPic& pic, const char* png) {
    jsonAppendf(json,
                "    {\"frame\": %d, \"row\": %d, \"col\": %d, \"png\": \"%s\", "
                "\"size\": %d, \"rle\": %s, \"timOffset\": "
                "%zu, \"width\": %d, \"height\": %d, \"depths\": [",
                i, i / h.width, i % h.width, png, int(h.sizes[i]), t.rle ? "true" : "false", t.timOff, pic.w, pic.h);
    for (int l = 0; l < 3; l++) {
        json->append(l ? ", [" : "[");
        // count holds the length of the list in the tile, up to 64, but stageTileParse stores only
        // the first five entries. A list of 12 is written as 5; reading on would pass the stored
        // ones.
        int n = t.count[l] < KEPT_PIECES ? t.count[l] : KEPT_PIECES;
        for (int k = 0; k < n; k++) {
            const PackSprite& s = t.sp[l][k];
            jsonAppendf(json,
                        "%s{\"x\": %d, \"y\": %d, \"u\": %d, \"v\": %d, \"w\": %d, "
                        "\"h\": %d}",
                        k ? ", " : "", s.x, s.y, s.u, s.v, s.w, s.h);
        }
        json->append("]");
    }
    json->append("]}");
}

// The two failures are kept apart because exportPack goes on to the next tile after TILE_FAILED
// but gives up the pack after TILE_UNREAD.
enum TileResult { TILE_UNREAD = -1, TILE_FAILED = 0, TILE_WRITTEN = 1 };

// A pack the disc fails to give is said once by name, a few packs a run.
void packUnread(const Pick& p) { expReadFault(kLogStages, "cannot read the stage pack %s from the disc", p.name); }

// One tile of the pack into the sink (a failure is logged).
TileResult exportTile(const Pick& p, const PackHeader& h, int i, uint8_t* room, const ExpSink* sink,
                      const char* folder, std::string* tiles) {
    if (!stageTileRead(p.lba, p.size, h, i, room)) {
        packUnread(p);
        return TILE_UNREAD;
    }
    PackTile t;
    char err[160];
    if (stageTileParse(room, size_t(h.tileBytes), &t, err, sizeof err) != 0) {
        plogLine(kLogStages, "%s tile %d: %s\n", p.name, i, err);
        return TILE_FAILED;
    }
    // There is no return between here and the frees below: each failure logs its line and falls
    // through, so the tile's data and the PNG buffer are released on every path.
    ImgPic pic;
    bool ok = false;
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    if (imgDecodeTim(t.data + t.timOff, t.timLen, nullptr, &pic) != 0)
        plogLine(kLogStages, "%s tile %d: the TIM cannot be decoded\n", p.name, i);
    else if (imgPicToPng(&pic, &png, &pngLen) != 0 || !png)
        plogLine(kLogStages, "%s tile %d: the PNG cannot be built\n", p.name, i);
    else {
        char name[32], rel[64];
        stageTileName(h.width, i, name, sizeof name);
        snprintf(rel, sizeof rel, "%s/tiles/%s", folder, name);
        ok = expPut(sink, rel, png, pngLen) >= 0;
        // A tile enters tiles.json only after the sink took its PNG, so the document does not list
        // a picture that failed. Only a negative result of expPut counts as failure.
        if (ok) {
            if (!tiles->empty()) tiles->append(",\n");
            appendTile(tiles, h, i, t, pic, name);
        }
    }
    free(png);
    imgPicFree(&pic);
    stageTileFree(&t);
    return ok ? TILE_WRITTEN : TILE_FAILED;
}

// Exports one selected pack: 1, 2 when something failed, 0 when up to date, -1
// when nothing was done.
int exportPack(void*, int, int item, int force) {
    const Pick& p = gSel[item];
    char key[KEY_CAP], folder[5], manPath[STAGE_PATH_CAP + 32], entry[32], stagesDir[STAGE_PATH_CAP + 16];
    if (!stagePackKey(p.name, key, sizeof key)) return -1;
    // The first four characters of the key name the stage: S233.BIN gives the key s233pack, the
    // folder s233 and the manifest entry stage-tiles/s233. folder has room for exactly those four
    // and the terminator.
    snprintf(folder, sizeof folder, "%.4s", key);
    snprintf(entry, sizeof entry, "stage-tiles/%.4s", key);
    snprintf(manPath, sizeof manPath, "%s/stages/manifest.json", gDir);
    snprintf(stagesDir, sizeof stagesDir, "%s/stages", gDir);
    // Other exporters write this manifest too: it is read just before this
    // pack's writes and saved right after them, never kept across packs.
    ExpManifest em;
    expManOpen(&em, kLogStages, manPath, "stages");
    char tilesJson[STAGE_PATH_CAP + 64];
    snprintf(tilesJson, sizeof tilesJson, "%s/%s/tiles/tiles.json", stagesDir, folder);
    // The mark alone is not enough: with tiles.json gone from the disk the pack is exported again.
    // force passes over both tests.
    if (!force && expManIsCurrent(&em, entry, STAGE_EXPORT_VERSION) && expFileExists(tilesJson)) {
        expManFree(&em);
        return 0;
    }
    const double started = expCpuSeconds();
    ExpStats st = {};
    ExpSink sink;
    expSinkInPlace(&sink, kLogStages, stagesDir, &em, &st);
    int result = -1;
    uint8_t raw[RAW_SECTOR];
    PackHeader h;
    char err[160] = "";
    StageExportStats mine = {};
    // Null until the last test of the chain below allocates it, so the free at the end holds for
    // each way out.
    uint8_t* room = nullptr;
    std::string tiles;
    // Each test relies on the ones before it: the sector must exist to be read, be read to be
    // parsed, and be parsed before tileBytes can size the buffer. Until all have passed, result
    // stays -1.
    if (p.size < SECTOR) {
        plogLine(kLogStages, "%s not exported: %s\n", p.name, "empty file");
    } else if (!gIo.read(gIo.ud, p.lba, raw)) {
        packUnread(p);
    } else if (stagePackParse(raw + RAW_USER, SECTOR, &h, err, sizeof err) != 0) {
        plogLine(kLogStages, "%s not exported: %s\n", p.name, "the header cannot be read");
        if (err[0]) plogLine(kLogStages, "%s: %s\n", p.name, err);
    } else if (!(room = static_cast<uint8_t*>(malloc(size_t(h.tileBytes))))) {
        plogLine(kLogStages, "%s not exported: %s\n", p.name, "out of memory");
    } else {
        int written = 0;
        result = 1;
        for (int i = 0; i < h.width * h.height; i++) {
            // A stop between tiles leaves result at -1: no tiles.json and no new mark, while the
            // save below still records the tiles already put.
            if (stopping()) {
                result = -1;
                break;
            }
            // A size of 0 is an empty cell of the grid. It is passed over, but its index still
            // counts, because stageTileRead finds a tile's sectors from i.
            if (!h.sizes[i]) continue;
            mine.tiles++;
            const TileResult r = exportTile(p, h, i, room, &sink, folder, &tiles);
            if (r == TILE_WRITTEN) written++;
            else mine.failed++;
            // The rest of a pack the disc failed is not tried, and its
            // tiles.json, which would list only the tiles read, not written.
            if (r == TILE_UNREAD) {
                // An earlier complete export may have left a mark. It is withdrawn so that the
                // next request tries this pack again and does not take it for current.
                expManUnmark(&em, entry);
                result = 2;
                break;
            }
        }
        // Still 1 when single tiles failed to decode or to be written: tiles.json is then made
        // with the tiles that passed, and the pack ends as 2 without a new mark.
        if (result == 1) {
            std::string json;
            jsonAppendf(&json, "{\n  \"format\": \"stages-tiles-v1\",\n  \"pack\": \"");
            jsonAppendEscaped(&json, p.name);
            // tileCount here is the number of tiles written and listed, not the count read from
            // the pack's header.
            jsonAppendf(&json,
                        "\",\n  \"width\": %d,\n  \"height\": %d,\n  \"tileBytes\": "
                        "%d,\n  \"tileCount\": %d,\n  "
                        "\"tiles\": [\n",
                        h.width, h.height, h.tileBytes, written);
            json += tiles;
            // The last entry ends without a newline, so one is added before the bracket; an empty
            // list already has the newline of the opening line.
            json += tiles.empty() ? "  ]\n}\n" : "\n  ]\n}\n";
            char rel[32];
            snprintf(rel, sizeof rel, "%s/tiles/tiles.json", folder);
            if (expPut(&sink, rel, json.data(), json.size()) < 0) mine.failed++;
            // Decided after tiles.json was put, because a failure there must hold back the mark
            // too.
            if (!mine.failed) expManMark(&em, entry, STAGE_EXPORT_VERSION);
            if (mine.failed) result = 2;
        }
    }
    free(room);
    // Done on every way out, failures and stops included, so that files already put are recorded
    // before the next pack or another exporter opens the manifest.
    expManSave(&em, 1);
    expManFree(&em);
    mine.written = st.written;
    mine.kept = st.kept;
    mine.newFiles = st.newFiles;
    mine.bytes = st.bytes;
    if (result > 0 && plogOn(kLogStages, PLOG_MODS))
        plogLine(kLogStages,
                 "%s: %d tiles, %d files written, %d kept, %d new beside edited, "
                 "%d failed, %ld bytes, %.1f s\n",
                 p.name, mine.tiles, mine.written, mine.kept, mine.newFiles, mine.failed, long(mine.bytes),
                 expCpuSeconds() - started);
    stageAddTotals(mine);
    return result;
}

// Under the job's lock.
void stageFinish(void*, int done, int failed) {
    plogLine(kLogStages,
             "Done: %d stages in %s/stages, %d failed, %d tiles, %d files "
             "written, %ld bytes\n",
             done, gDir, failed, gTotals.tiles, gTotals.written, long(gTotals.bytes));
}

// The initialiser goes by position: a field added or moved in ExpJobKind would shift the callbacks
// into the wrong slots.
const ExpJobKind kStageKind = {kLogStages,   "qzk-stage-export",
                          1,       STAGE_FLUSH_EVERY,
                          nullptr, exportPack,
                          nullptr, nullptr,
                          stageFinish,  nullptr,
                          nullptr, nullptr,
                          nullptr};

// key is the normalised form compared with the disc's names, name is the word as asked, kept for
// the message, and found is set when the walk over the disc meets the key.
struct Wanted {
    char key[KEY_CAP];
    char name[REQ_NAME_MAX + 1];
    bool found;
};

// The names of a request; -1 when none is a stage.
int parseNames(const char* s, Wanted* out, int* count) {
    *count = 0;
    while (*s) {
        while (expSeparator(*s)) s++;
        if (!*s) break;
        size_t n = strcspn(s, " \t,");
        char name[REQ_NAME_MAX + 1];
        // The copy is cut to 39 characters, but s moves on by the word's full length, so the tail
        // of a long word is not read as another name.
        snprintf(name, sizeof name, "%.*s", int(n < size_t(REQ_NAME_MAX) ? n : size_t(REQ_NAME_MAX)), s);
        s += n;
        char key[KEY_CAP];
        if (!stagePackKey(name, key, sizeof key)) {
            plogLine(kLogStages,
                     "export_stages: \"%s\" is not a stage (use all or names like "
                     "S233 separated by commas)\n",
                     name);
            continue;
        }
        bool seen = false;
        // Repeats are found by key, not by spelling: S233 and s233.bin both give s233pack, and the
        // second is dropped. Names past STAGE_PACKS_MAX are dropped without a line.
        for (int i = 0; i < *count; i++) seen |= strcmp(out[i].key, key) == 0;
        if (seen || *count >= STAGE_PACKS_MAX) continue;
        snprintf(out[*count].key, KEY_CAP, "%s", key);
        snprintf(out[*count].name, sizeof out[*count].name, "%s", name);
        out[*count].found = false;
        (*count)++;
    }
    return *count ? 0 : -1;
}

}  // namespace

// Has to run before any request: with an empty folder, or without both the pack and the read
// callback, each request returns -1.
void stageExportSetup(const char* dataDir, const StageExportIo* io) {
    expJobSetup(&gStageJob, &kStageKind);
    snprintf(gDir, sizeof gDir, "%s", dataDir ? dataDir : "");
    gHaveIo = io && io->pack && io->read;
    gIo = gHaveIo ? *io : StageExportIo{};
    gSelCount = 0;
    gTotals = StageExportStats{};
}

int stageExportRequest(const char* request) { return stageExportRequestEx(request, 0); }

// Picks the asked packs from the disc and queues them. It returns how many were queued, or -1 when
// the job is refused or nothing can be queued. No shared state is changed before expJobBegin
// agrees, since a worker could be using it.
int stageExportRequestEx(const char* request, int force) {
    if (expJobBegin(&gStageJob, force) != 0) return -1;
    expJobLock(&gStageJob);
    gTotals = StageExportStats{};
    expJobUnlock(&gStageJob);
    if (!gDir[0]) return -1;
    char old[STAGE_PATH_CAP + 16];
    snprintf(old, sizeof old, "%s/z_stage", gDir);
    if (portIsDir(old))
        plogLine(kLogStages,
                 "%s is the old layout of the tiles and is not read any more (they "
                 "are in stages/s<nnn>/tiles); you "
                 "can delete it\n",
                 old);
    if (!gHaveIo || !request) return -1;
    while (expBlank(*request)) request++;
    // "all" must stand as a whole word at the start: "all,s233" takes every pack, while "allx"
    // goes to parseNames and is refused there.
    const bool all = strncmp(request, "all", 3) == 0 && (!request[3] || expSeparator(request[3]));
    static Wanted wanted[STAGE_PACKS_MAX];
    int nWanted = 0;
    if (!all && parseNames(request, wanted, &nWanted) != 0) return -1;
    gSelCount = 0;
    char name[64];
    int64_t lba = 0, size = 0;
    // The callback is asked for index 0, 1, 2 and so on until it returns 0. The room in gSel is
    // tested first, so a full selection ends the walk.
    for (int i = 0; gSelCount < STAGE_PACKS_MAX && gIo.pack(gIo.ud, i, name, sizeof name, &lba, &size); i++) {
        char key[KEY_CAP];
        // Names that are not stage packs are passed over here, so what exportPack later finds in
        // gSel has a valid key.
        if (strlen(name) > PACK_NAME_MAX || !stagePackKey(name, key, sizeof key)) continue;
        bool want = all;
        // One assignment sets both flags: the pack is selected, and the request's name is spared
        // the message below.
        for (int w = 0; w < nWanted; w++)
            if (strcmp(wanted[w].key, key) == 0) want = wanted[w].found = true;
        if (!want) continue;
        Pick& p = gSel[gSelCount++];
        // The name fits: longer ones were passed over above.
        memcpy(p.name, name, strlen(name) + 1);
        p.lba = lba;
        p.size = size;
    }
    for (int w = 0; w < nWanted; w++)
        if (!wanted[w].found) plogLine(kLogStages, "export_stages: %s is not on this disc\n", wanted[w].name);
    if (!gSelCount) return -1;
    int* items = static_cast<int*>(malloc(sizeof(int) * size_t(gSelCount)));
    if (!items) return -1;
    // The items are plain positions in gSel; exportPack gets one back as its item argument.
    for (int i = 0; i < gSelCount; i++) items[i] = i;
    // The caller gets the number of packs selected, not the value of expJobQueue, which serves
    // only to tell success from failure.
    return expJobQueue(&gStageJob, items, gSelCount) > 0 ? gSelCount : -1;
}

// Queues and then works through the packs in the calling thread, so the totals are final on
// return. The count is of packs queued, whether or not each succeeded.
int stageExportRun(const char* request) {
    int r = stageExportRequestEx(request, 0);
    if (r <= 0) return r;
    expJobRun(&gStageJob);
    return r;
}

// The selection is made in the calling thread and only the export is left to the worker, so a bad
// request is known at once as -1. A worker that cannot start gives -1 too.
int stageExportStart(const char* request, int force) {
    int r = stageExportRequestEx(request, force);
    if (r <= 0) return -1;
    return expJobStart(&gStageJob) == 0 ? r : -1;
}

void stageExportPump(int budgetMs) { expJobPump(&gStageJob, budgetMs); }
int stageExportActive() { return expJobActive(&gStageJob); }
void stageExportCounts(int* done, int* failed, int* total) { expJobCounts(&gStageJob, done, failed, total); }
int stageExportBuilt() { return expJobBuilt(&gStageJob); }
const char* stageExportStatus() { return expJobStatus(&gStageJob); }
void stageExportShutdown() { expJobShutdown(&gStageJob); }

void stageExportTotals(StageExportStats* out) {
    if (!out) return;
    // The same lock as in stageAddTotals: without it the copy could mix counts from before and
    // after a pack.
    expJobLock(&gStageJob);
    *out = gTotals;
    expJobUnlock(&gStageJob);
}

// Turns the spellings of a stage pack into one key of eight lower-case characters, hence the cap
// of at least 9. S233, s233.bin and S233PACK.BIN all become s233pack; s2330 is refused, because a
// 0 is neither "pack" nor an extension.
int stagePackKey(const char* name, char* key, size_t cap) {
    if (!name || !key || cap < 9) return 0;
    if ((name[0] != 's' && name[0] != 'S') || !(name[1] >= '0' && name[1] <= '9') ||
        !(name[2] >= '0' && name[2] <= '9') || !(name[3] >= '0' && name[3] <= '9'))
        return 0;
    const char* rest = name + 4;
    if (strncasecmp(rest, "pack", 4) == 0) rest += 4;
    if (*rest && !(rest[0] == '.' && (rest[1] == 'b' || rest[1] == 'B'))) return 0;
    // After the dot only letters may follow, so "S233.BIN;1" is refused at the semicolon.
    for (const char* c = rest + (*rest ? 1 : 0); *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) return 0;
    snprintf(key, cap, "s%c%c%cpack", name[1], name[2], name[3]);
    return 1;
}

// Reads the pack's first sector: tile count, width, height and bytes per tile as 32-bit words,
// then one 16-bit size per grid cell. The checks made here are what exportPack and stageTileRead
// rely on for their loops and buffer.
int stagePackParse(const uint8_t* b, size_t len, PackHeader* out, char* err, size_t errCap) {
    memset(out, 0, sizeof *out);
    if (!b || len < HEADER_FIXED) {
        snprintf(err, errCap, "the header is %zu bytes", b ? len : size_t(0));
        return -1;
    }
    // Read as signed and widened to 64 bits: a negative value fails the tests below, and w * h
    // cannot overflow. A 2048-byte sector has room for (2048 - 16) / 2 = 1016 sizes.
    const int64_t w = int32_t(leU32(b + 4)), h = int32_t(leU32(b + 8)), bytes = int32_t(leU32(b + 12));
    if (w < 1 || w > STAGE_TILE_SIZES || h < 1 || h > STAGE_TILE_SIZES || w * h > STAGE_TILE_SIZES ||
        size_t(HEADER_FIXED + 2 * w * h) > len) {
        snprintf(err, errCap, "the grid %dx%d does not fit the header sector", int(w), int(h));
        return -1;
    }
    // stageTileRead divides this by the sector size to find a tile's place, so a remainder would
    // put later tiles at the wrong sector.
    if (bytes < 1 || bytes > MP_RLEN_MAX || bytes % SECTOR) {
        snprintf(err, errCap, "tileBytes %d is not a whole number of sectors", int(bytes));
        return -1;
    }
    out->tileCount = int32_t(leU32(b));
    out->width = int32_t(w);
    out->height = int32_t(h);
    out->tileBytes = int32_t(bytes);
    for (int64_t i = 0; i < w * h; i++) out->sizes[i] = uint16_t(leU16(b + HEADER_FIXED + 2 * i));
    return 0;
}

// Works out a TIM's length from its headers, or 0 when it is not one or does not fit in max.
// Example: an 8-byte header, a CLUT block of 44, a 12-byte image header and 32 halfwords by 128
// rows give 8 + 44 + 12 + 8192 = 8256.
size_t stageTimLength(const uint8_t* b, size_t max) {
    if (!b || max < 20 || leU32(b) != TIM_ID) return 0;
    const uint32_t flags = leU32(b + 4);
    // Only the two depth bits and the CLUT bit may be set, and depth 3, the 24-bit form, is
    // refused.
    if ((flags & ~0xBu) || (flags & 3) == 3) return 0;
    // Kept in 64 bits so that a huge CLUT length from the data cannot wrap round and pass the test
    // against max.
    uint64_t at = 8;
    if (flags & 8) {
        const uint32_t clut = leU32(b + 8);
        if (clut < 12) return 0;
        at += clut;
    }
    if (at + 12 > max) return 0;
    const uint64_t units = leU16(b + at + 8), rows = leU16(b + at + 10);
    if (!units || !rows) return 0;
    const uint64_t total = at + 12 + units * 2 * rows;
    return total > max ? 0 : size_t(total);
}

// The header fills the pack's first sector and the tiles follow at a fixed stride. With lba 1000
// and tileBytes 4096, tile 3 starts at 1000 + 1 + 3 * 2 = 1007. Returns 0 as soon as a sector
// cannot be read.
int stageTileRead(int64_t lba, int64_t size, const PackHeader& h, int i, uint8_t* room) {
    const int64_t perTile = h.tileBytes / SECTOR;
    // The size is rounded up to whole sectors: 20000 bytes are 10 sectors, so the last is lba + 9.
    const int64_t last = lba + (size + SECTOR - 1) / SECTOR - 1;
    const int64_t first = lba + 1 + int64_t(i) * perTile;
    // room is used again for each tile. Clearing it removes the previous tile, and a tile cut off
    // by the end of the file has zeros in place of the missing part, with no error.
    memset(room, 0, size_t(h.tileBytes));
    uint8_t raw[RAW_SECTOR];
    for (int64_t k = 0; k < perTile && first + k <= last; k++) {
        if (!gIo.read || !gIo.read(gIo.ud, first + k, raw)) return 0;
        memcpy(room + k * SECTOR, raw + RAW_USER, SECTOR);
    }
    return 1;
}

// Unpacks or copies the tile, then reads its three sprite lists and finds its TIM. On success the
// caller owns t's data and must call stageTileFree; the failures found after that data was made
// release it here.
int stageTileParse(const uint8_t* room, size_t len, PackTile* t, char* err, size_t errCap) {
    memset(t, 0, sizeof *t);
    if (!room || len < 8) {
        snprintf(err, errCap, "the tile is %zu bytes", room ? len : size_t(0));
        return -1;
    }
    if (memcmp(room, "RLEN", 4) == 0) {
        // The size comes from the tile itself, so it is held to MP_RLEN_MAX before anything is
        // unpacked by it.
        const size_t size = leU32(room + 4);
        if (size < 1 || size > MP_RLEN_MAX) {
            snprintf(err, errCap, "RLEN size %zu out of range", size);
            return -1;
        }
        const int rc = mpRlenUnpack(room, len, &t->data, &t->len);
        if (rc == MP_NO_MEMORY) {
            snprintf(err, errCap, "out of memory");
            return -1;
        }
        if (rc != MP_OK) {
            snprintf(err, errCap, "RLEN data does not unpack to its %zu bytes", size);
            return -1;
        }
        t->rle = 1;
    } else {
        // A plain tile is copied so that t owns its data in both cases and does not depend on
        // room, which the next tile overwrites.
        t->data = static_cast<uint8_t*>(malloc(len));
        if (!t->data) {
            snprintf(err, errCap, "out of memory");
            return -1;
        }
        memcpy(t->data, room, len);
        t->len = len;
    }
    const uint8_t* b = t->data;
    // The first word is the TIM's offset, and the lists lie between it and the TIM. The least
    // valid value is 16: this word and three empty counts of 4 bytes each.
    const size_t T = t->len >= 4 ? leU32(b) : 0;
    if (T < HEADER_FIXED || T >= t->len) {
        snprintf(err, errCap, "the TIM offset %zu is outside the tile (%zu bytes)", T, t->len);
        stageTileFree(t);
        return -1;
    }
    // Each list is a count followed by 12-byte entries. Counts of 2, 0 and 1 move at from 4 to 32,
    // 36 and 52, so the TIM can start at 52 at the earliest.
    size_t at = 4;
    for (int l = 0; l < 3; l++) {
        if (at + 4 > T) {
            snprintf(err, errCap, "the sprite list of depth %d is past the TIM offset", l);
            stageTileFree(t);
            return -1;
        }
        const uint32_t n = leU32(b + at);
        at += 4;
        // T - at cannot wrap, because the test above left room for the count just read.
        if (n > LIST_MAX || n * size_t(PIECE) > T - at) {
            snprintf(err, errCap, "depth %d lists %u sprites, more than the tile holds", l, n);
            stageTileFree(t);
            return -1;
        }
        t->count[l] = int32_t(n);
        // Only the first five entries are stored, but at moves past all n below, or the next count
        // would be read from the middle of this list.
        for (uint32_t k = 0; k < n && k < KEPT_PIECES; k++) {
            const uint8_t* p = b + at + k * PIECE;
            t->sp[l][k] = PackSprite{int16_t(leU16(p)),     int16_t(leU16(p + 2)), int16_t(leU16(p + 4)),
                                     int16_t(leU16(p + 6)), int16_t(leU16(p + 8)), int16_t(leU16(p + 10))};
        }
        at += n * size_t(PIECE);
    }
    t->timOff = T;
    // The limit is what remains of the tile after T, so a TIM that claims more than the tile holds
    // gives 0 and is refused.
    t->timLen = stageTimLength(b + T, t->len - T);
    if (!t->timLen) {
        snprintf(err, errCap, "no TIM at offset %zu", T);
        stageTileFree(t);
        return -1;
    }
    return 0;
}

// Clears the pointer after the free, so a second call does nothing more. The counts and offsets
// keep their values and mean nothing without the data.
void stageTileFree(PackTile* t) {
    if (!t) return;
    free(t->data);
    t->data = nullptr;
    t->len = 0;
}

// Gives the same row and column as appendTile writes: width 4, tile 6 is 01_02.png. A width of 0
// or less is taken as 1 to keep the division defined.
void stageTileName(int width, int tile, char* out, size_t cap) {
    if (width <= 0) width = 1;
    snprintf(out, cap, "%02d_%02d.png", tile / width, tile % width);
}
