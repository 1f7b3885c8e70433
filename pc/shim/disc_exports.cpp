// The disc access of the start-time exporters: a copy of the disc index taken
// when a run begins, a handle on the image kept open until the row's
// after-hook, and whole engine files for the model exporter.
#include "pc/disc_exports.h"

#include "pc/cd_host.h"
#include "pc/disc_picker.h"
#include "pc/pfs.h"
#include "pc/raw_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Serves an exporter through callbacks that share the state in g. pcRawList copies the index on
// its first step and pcRawRead opens the image at the first frame asked for; pcRawAfter releases
// both. The buffer for whole engine files is separate and lasts until the next pcExportDiscFile
// call.
struct {
    PfsFile* files;
    int count;
    FILE* image;
    uint8_t* file;
} g;

void dropList() {
    free(g.files);
    g.files = nullptr;
    g.count = 0;
}

}  // namespace

int pcRawList(void*, int i, char* path, int cap, int32_t* lba, int32_t* size) {
    // Item 0 takes a new copy, so a listing must start there; later items read that copy and do
    // not depend on the index staying open.
    if (i == 0) {
        dropList();
        const int n = pfsList(nullptr, nullptr, 0);
        const PfsFile** refs = n > 0 ? (const PfsFile**)calloc((size_t)n, sizeof *refs) : nullptr;
        g.files = refs ? (PfsFile*)calloc((size_t)n, sizeof *g.files) : nullptr;
        if (g.files) {
            g.count = pfsList(nullptr, refs, n);
            if (g.count > n) g.count = n;
            for (int k = 0; k < g.count; k++) g.files[k] = *refs[k];
        }
        free(refs);
    }
    if (i < 0 || i >= g.count || !path || cap <= 0) return 0;
    snprintf(path, (size_t)cap, "%s", g.files[i].path);
    if (lba) *lba = (int32_t)g.files[i].lba;
    // Sizes beyond the signed range are capped, not passed on as negative numbers.
    if (size) *size = g.files[i].size > INT32_MAX ? INT32_MAX : (int32_t)g.files[i].size;
    return 1;
}

int pcRawRead(void*, int32_t lba, uint8_t frame[2352]) {
    if (!g.image) g.image = dfdOpen(pcCdDiscPath());
    // Frames are 2352 bytes in the image, so sector 16 starts at byte 37632. The cast comes before
    // the multiplication to keep large offsets from overflowing.
    if (!g.image || lba < 0 || fseeko(g.image, (off_t)lba * 2352, SEEK_SET) != 0) return 0;
    return fread(frame, 1, 2352, g.image) == 2352 ? 1 : 0;
}

void pcRawAfter() {
    if (g.image) fclose(g.image);
    g.image = nullptr;
    dropList();
}

void pcSetupRaw(const char* dataDir) {
    if (!dataDir) return;
    const RawExportIo io = {pcRawList, pcRawRead, nullptr};
    rawExportSetup(dataDir, &io);
}

const uint8_t* pcExportDiscFile(void*, int32_t file, int32_t* outLen) {
    // The previous result is freed here, so a caller must finish with it before asking again and
    // must not free it.
    free(g.file);
    int32_t len = 0;
    g.file = pcCdReadDiscFile(file, &len);
    if (outLen) *outLen = g.file ? len : 0;
    return g.file;
}
