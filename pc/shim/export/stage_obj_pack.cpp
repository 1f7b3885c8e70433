// The stage-object packer: decides once per start which field stages have
// edited or mod pieces of their map objects (a stamp of the data folder's
// pieces spares the hashing when nothing changed) and hands those stages'
// MASK files to the piece packer as they load.
#include "pc/menu_pack.h"

#include "pc/images.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {

enum { STAGES = 1000, OBJ_PATH_CAP = 1400 };

struct DataScan {
    uint64_t signature;
    int32_t files, edited, unread;
    std::string firstUnread;
};

struct {
    uint8_t edited[STAGES];
    StageObjPackStats totals;
} gStageObjPack;

// The number of a stage folder name ("s" and three figures), or -1.
int stageFolder(const char* nm) {
    if ((nm[0] != 's' && nm[0] != 'S') || strlen(nm) != 4) return -1;
    for (int i = 1; i < 4; i++)
        if (!isdigit((unsigned char)nm[i])) return -1;
    return atoi(nm + 1);
}

bool isDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A piece is a PNG file of a stage's objects folder.
bool isPiece(const char* name) {
    const size_t len = strlen(name);
    return len > 4 && strcasecmp(name + len - 4, ".png") == 0;
}

typedef void (*PieceFn)(void* ctx, int stage, const char* stageName, const std::string& objects, const char* file);

// Visits every piece file of a stages folder; a stage or objects folder that
// a link takes out of its mod (or the data folder) is refused unlisted.
void walkPieces(const char* stagesDir, PieceFn fn, void* ctx) {
    DIR* d = opendir(stagesDir);
    for (dirent* e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
        const int n = stageFolder(e->d_name);
        if (n < 0) continue;
        const std::string stageDir = std::string(stagesDir) + "/" + e->d_name;
        std::string objects;
        DIR* s = assetFileRefused(stageDir.c_str()) ? nullptr : opendir(stageDir.c_str());
        for (dirent* o = s ? readdir(s) : nullptr; o && objects.empty(); o = readdir(s))
            if (strcasecmp(o->d_name, "objects") == 0) objects = stageDir + "/" + o->d_name;
        if (s) closedir(s);
        DIR* p = objects.empty() || assetFileRefused(objects.c_str()) ? nullptr : opendir(objects.c_str());
        for (dirent* f = p ? readdir(p) : nullptr; f; f = readdir(p))
            if (isPiece(f->d_name)) fn(ctx, n, e->d_name, objects, f->d_name);
        if (p) closedir(p);
    }
    if (d) closedir(d);
}

// Whether an objects folder holds a piece, which flags its stage.
bool holdsPiece(const std::string& objects) {
    bool found = false;
    DIR* p = assetFileRefused(objects.c_str()) ? nullptr : opendir(objects.c_str());
    for (dirent* f = p ? readdir(p) : nullptr; f && !found; f = readdir(p)) found = isPiece(f->d_name);
    if (p) closedir(p);
    return found;
}

void flagMod(void*, int stage, const char*, const std::string&, const char*) { gStageObjPack.edited[stage] = 1; }

void signPiece(void* ctx, int, const char*, const std::string& objects, const char* file) {
    DataScan* scan = (DataScan*)ctx;
    const std::string path = objects + "/" + file;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    uint8_t v[24];
    const int64_t parts[3] = {(int64_t)st.st_size, (int64_t)st.st_mtim.tv_sec, (int64_t)st.st_mtim.tv_nsec};
    for (int k = 0; k < 3; k++)
        for (int b = 0; b < 8; b++) v[k * 8 + b] = (uint8_t)((uint64_t)parts[k] >> (8 * b));
    scan->signature += tdHashUpdate(tdHash(path.data(), path.size()), v, sizeof v);
    scan->files++;
}

void checkPiece(void* ctx, int stage, const char* stageName, const std::string& objects, const char* file) {
    DataScan* scan = (DataScan*)ctx;
    if (gStageObjPack.edited[stage]) return;
    uint8_t* bytes = nullptr;
    size_t len = 0;
    const int got = fileReadWhole((objects + "/" + file).c_str(), FILE_PICTURE, &bytes, &len, nullptr, 0);
    if (got == 0) return;
    // Past a picture's limit it is no piece the export wrote (its reader says
    // so); any other fault leaves the question open for a start that reads it.
    if (got < 0 && errno != EFBIG) {
        if (!scan->unread++) scan->firstUnread = objects + "/" + file;
        return;
    }
    char rel[300];
    snprintf(rel, sizeof rel, "%s/objects/%s", stageName, file);
    if (got < 0 || menuPackDataFileEdited(kLogStageObjects, "stages", rel, bytes, len)) {
        gStageObjPack.edited[stage] = 1;
        scan->edited++;
    }
    free(bytes);
}

void scanData(const char* data) {
    const std::string stages = std::string(data) + "/stages", stamp = stages + "/objects.stamp";
    DataScan scan = {};
    walkPieces(stages.c_str(), signPiece, &scan);
    if (!scan.files) return;
    // A piece is edited when it is not what the manifest records: a manifest
    // written since tells them again.
    scan.signature = expStampFile(scan.signature, (stages + "/manifest.json").c_str());
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)scan.signature);
    uint8_t* old = nullptr;
    size_t len = 0;
    const bool same =
        fileReadWhole(stamp.c_str(), FILE_DATA_TEXT, &old, &len, nullptr, 0) > 0 && len == 16 && memcmp(old, text, 16) == 0;
    free(old);
    if (same) return;
    walkPieces(stages.c_str(), checkPiece, &scan);
    // A piece that could not be read may be edited: the stamp, which would
    // say none is, waits for a start that reads them all.
    if (scan.unread) {
        plogLine(kLogStageObjects, "cannot read %s%s: whether it was edited is looked at again at the next start\n",
                 scan.firstUnread.c_str(),
                 scan.unread > 1 ? (" and " + std::to_string(scan.unread - 1) + " more pieces").c_str() : "");
        return;
    }
    // A stamp that cannot be written only costs this walk again next start;
    // what holds its place is said, since nothing would ever replace it.
    char why[1700] = "";
    if (!scan.edited && tdWriteFileAtomic(stamp.c_str(), text, 16, why, sizeof why) != 0 && why[0])
        plogLine(kLogStageObjects, "cannot write %s\n", why);
}

// A stage folder's objects/ or tiles/ that the game does not take, in the
// one wording the log and the validator share: the folder, then why.
void piecesIgnored(const char* folder, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void piecesIgnored(const char* folder, const char* fmt, ...) {
    char why[OBJ_PATH_CAP];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, sizeof why, fmt, ap);
    va_end(ap);
    plogLine(kLogStageObjects, "%s ignored: %s\n", folder, why);
}

// The entry of stage n's TMPK file that holds its sprite sheet, as its
// stage data names it; 0 after the line that says the pieces in `folder`
// are ignored.
int32_t sheetEntryOr0(int n, const char* folder) {
    int32_t ref = 0;
    if (stageObjSheetRefIn(assetDataDir(), n, &ref) == 0 && ref != 0) return ref;
    piecesIgnored(folder,
                  "no stage data (stages/s%03d/stage.json) names the entry of the stage's TMPK file that is the "
                  "sprite sheet",
                  n);
    return 0;
}

int objHookBegin(const char* discPath, const uint8_t* file, size_t len, const uint8_t* tmpk, size_t tmpkLen) {
    const int n = stageObjNumber(discPath);
    if (n < 0 || n >= STAGES || !gStageObjPack.edited[n] || !tmpk) return 0;
    char name[8], dir[24], folder[40];
    snprintf(name, sizeof name, "s%03d", n);
    snprintf(dir, sizeof dir, "%s/objects", name);
    snprintf(folder, sizeof folder, "stages/%s", dir);
    const int32_t ref = sheetEntryOr0(n, folder);
    if (ref == 0) return 0;
    const int entry = ref & 0xFFFF;
    size_t sheetLen = 0;
    uint8_t* sheet = stageObjSheetFile(tmpk, tmpkLen, entry, &sheetLen);
    if (!sheet) {
        piecesIgnored(folder, "entry %d of the stage's TMPK file is not a sprite sheet", entry);
        return 0;
    }
    gStageObjPack.totals.built++;
    const PackSource src = {kLogStageObjects, "stages", name, dir, 1};
    const int r = menuPackBegin(&src, file, len, sheet, sheetLen);
    free(sheet);
    return r;
}

int objHookPatch(const char*, const int* chain, int depth, uint8_t* tim, size_t len) {
    return menuPackPatch(chain, depth, tim, len);
}

void objHookEnd(const char*) { menuPackEnd(); }

}  // namespace

void stageObjPackStart() {
    memset(gStageObjPack.edited, 0, sizeof gStageObjPack.edited);
    gStageObjPack.totals = StageObjPackStats{};
    for (int l = 0; l < assetLayerCount(); l++) {
        AssetLayer al;
        if (!assetLayerAt(l, &al)) continue;
        char dir[OBJ_PATH_CAP];
        if (al.mod >= 0) {
            if (assetModDir(al.mod, "stages", "", dir, sizeof dir))
                walkPieces(dir, flagMod, nullptr);
        } else {
            scanData(al.root);
        }
    }
    for (int n = 0; n < STAGES; n++) gStageObjPack.totals.edited += gStageObjPack.edited[n];
    if (gStageObjPack.totals.edited > 0)
        plogLine(kLogStageObjects, "%d stage(s) have edited pieces; the others are not looked at\n",
                 gStageObjPack.totals.edited);
    const ImgMenuHooks hooks = {objHookBegin, objHookPatch, objHookEnd};
    imgSetStageHooks(&hooks);
}

void stageObjPackValidate(int (*discHas)(const char* discPath), int (*tilesOnDisc)(int stage)) {
    for (int l = 0; l < assetLayerCount(); l++) {
        AssetLayer al;
        char dir[OBJ_PATH_CAP];
        if (!assetLayerAt(l, &al) || al.mod < 0 || !assetModDir(al.mod, "stages", "", dir, sizeof dir)) continue;
        DIR* d = opendir(dir);
        for (dirent* e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
            const int n = e->d_name[0] == '.' ? -1 : stageFolder(e->d_name);
            const std::string folder = std::string(dir) + "/" + e->d_name;
            if (n < 0 || !isDir(folder) || assetFileRefused(folder.c_str())) continue;
            // A stage's patch applies whatever the disc holds; its pieces
            // and tiles only go into files the disc has.
            char mask[48];
            snprintf(mask, sizeof mask, "AAA/DAT/FIELD/STAGE/S%03dMASK.BIN", n);
            DIR* s = opendir(folder.c_str());
            for (dirent* f = s ? readdir(s) : nullptr; f; f = readdir(s)) {
                const char* nm = f->d_name;
                if (nm[0] == '.' || strcasecmp(nm, "stage.json") == 0) continue;
                const std::string at = folder + "/" + nm;
                if (strcasecmp(nm, "objects") == 0) {
                    if (!discHas || !discHas(mask))
                        piecesIgnored(at.c_str(), "the disc has no map objects of stage %03d (%s)", n, mask);
                    else if (holdsPiece(at))
                        sheetEntryOr0(n, at.c_str());
                } else if (strcasecmp(nm, "tiles") == 0) {
                    if (!tilesOnDisc || !tilesOnDisc(n))
                        piecesIgnored(at.c_str(), "the disc has no map tiles of stage %03d (no S%03d pack in AAA/DAT/Z_STAGE)",
                                      n, n);
                } else {
                    piecesIgnored(at.c_str(), "only objects/, tiles/ and stage.json of a stage folder are read");
                }
            }
            if (s) closedir(s);
        }
        if (d) closedir(d);
    }
}

void stageObjPackReset() {
    imgSetStageHooks(nullptr);
    memset(gStageObjPack.edited, 0, sizeof gStageObjPack.edited);
    gStageObjPack.totals = StageObjPackStats{};
}

void stageObjPackTotals(StageObjPackStats* out) {
    if (out) *out = gStageObjPack.totals;
}
