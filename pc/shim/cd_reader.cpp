// Engine file reads over the raw disc image, the host's file-table operations
// and the start-up wiring of the layered file system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cd_host.h"
#include "pc/pfs.h"
#include "stand_ins/image_layer_stand_in.h"
#include "stand_ins/movie_stand_in.h"
#include "stand_ins/stage_timing_stand_in.h"
#include "stand_ins/text_layer_stand_in.h"
#include "stand_ins/xa_stand_in.h"

namespace {

// A raw sector has 2352 bytes, with 2048 bytes of user data after 24 bytes of sync, header and
// subheader. kBatch sectors are read at a time.
enum { kRaw = 2352, kUser = 2048, kUserAt = 24, kBatch = 32 };

struct Reader {
    // Only the pointer is kept, so the caller's string must live as long as the reader is open.
    const char* path = nullptr;
    CdHandle* data = nullptr;
    CdHandle* xa = nullptr;
    CdHandle* stream = nullptr;
    FileTableFuncs disc{};  // the disc-only operations, saved by the wiring
    // True once FILE_TABLE holds the layered operations and disc holds the saved ones.
    bool wired = false;
};
Reader gCd;

// After the wiring FILE_TABLE points at the functions below, so calling it from them would
// recurse; the saved copy is used instead.
const FileTableFuncs& discOps() { return gCd.wired ? gCd.disc : FILE_TABLE; }

bool isDiscNumber(int32_t f) { return f >= 0 && f < FILE_COUNT; }

// Reads count user-data blocks of consecutive sectors from h into buf. The
// number of the first sector that could not be read whole, or -1.
int64_t readUserSectors(CdHandle* h, int64_t first, int32_t count, uint8_t* buf) {
    uint8_t raw[kBatch * kRaw];
    for (int32_t done = 0; done < count;) {
        // 70 sectors are read as 32, 32 and 6.
        int32_t n = count - done < kBatch ? count - done : kBatch;
        int64_t sector = first + done;
        int64_t got = cdHandleSeek(h, sector * kRaw) == 0 ? cdHandleRead(h, raw, (size_t)n * kRaw) : -1;
        for (int32_t i = 0; i < n; i++) {
            // A sector counts as read once its user data is in, so the 280 bytes after it may be
            // missing at the end of the image. Sectors before the failing one have already been
            // copied to buf.
            if (got < (int64_t)i * kRaw + kUserAt + kUser) return sector + i;
            memcpy(buf + (size_t)(done + i) * kUser, raw + (size_t)i * kRaw + kUserAt, kUser);
        }
        done += n;
    }
    return -1;
}

// The context is null because both callbacks work on gCd.
TdDisc gDisc = {nullptr, cdTextSector, cdTextLocate};

}  // namespace

CdReader CD_READER = {0, 0, 0, 0, nullptr, nullptr, {0, 0, 0, 0}, 0, 0, nullptr, 0, cdIsBusy, cdRead};

// Closes any earlier image first, which also undoes the wiring; pcCdTextInit must then be called
// again to restore the layers.
int pcCdReaderOpen(const char* imagePath) {
    pcCdReaderClose();
    gCd.path = imagePath;
    CdHandle** handles[] = {&gCd.data, &gCd.xa, &gCd.stream};
    for (CdHandle** h : handles) {
        *h = cdHandleOpen(imagePath);
        if (!*h) {
            // Reported before the close, which may change errno. The close then releases the
            // handles opened so far.
            perror(imagePath ? imagePath : "(null)");
            pcCdReaderClose();
            return -1;
        }
    }
    sndXaSetSource(pcXaReadFrame, gCd.xa);
    hostStSetSource(cdReadStSector, gCd.stream);
    return 0;
}

void pcCdReaderInit(const char* imagePath) {
    if (pcCdReaderOpen(imagePath) != 0) exit(1);
}

// May be called at any time, even twice: null handles are accepted. The file table is put back
// first, since resetting gCd discards the saved copy.
void pcCdReaderClose() {
    if (gCd.wired) FILE_TABLE = gCd.disc;
    cdHandleClose(gCd.data);
    cdHandleClose(gCd.xa);
    cdHandleClose(gCd.stream);
    gCd = Reader{};
}

const char* pcCdDiscPath() { return gCd.path; }
CdHandle* pcCdDataHandle() { return gCd.data; }
CdHandle* pcCdStreamHandle() { return gCd.stream; }
const TdDisc* pcCdDisc() { return &gDisc; }

// Never busy, as cdRead finishes its work before it returns.
int cdIsBusy() { return 0; }

// Asks the layers first and falls back to the image. An unreadable sector ends the program, so a
// caller never sees a partial read.
void cdRead(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    // A count of 0 means the whole file. After the wiring this size comes from cdTextSectorCount
    // and so follows an override's length.
    if (count == 0) count = FILE_TABLE.getSectorCount(file);
    int64_t first = (int64_t)FILE_TABLE.getSector(file) + offset;
    if (!gCd.data) {
        fprintf(stderr, "host cd: no image open\n");
        exit(1);
    }
    bool timing = stageTimingOn();
    double start = timing ? stageTimingNowMs() : 0.0;
    uint8_t* buf = (uint8_t*)buffer;
    int source = PFS_SRC_DISC;
    bool served = pfsReadSectors(file, offset, count, buf, &source);
    if (pfsTraceEnabled()) pfsTrace(file, offset, count, source);
    if (served) {
        pfsPostRead(file, offset, count, buf, source);
        if (source == PFS_SRC_TEXT && tdTraceEnabled()) {
            int32_t len = 0;
            // The log is given the whole resolved file, not just the sectors of this read.
            const uint8_t* bytes = pfsResolve(file, &len, 0, nullptr);
            tdLogServed(file, bytes, len, "override");
        }
        if (timing)
            stageTimingLog("read file=%d off=%d sectors=%d bytes=%d src=override ms=%.3f", file, offset, count,
                           count * kUser, stageTimingNowMs() - start);
    } else {
        int64_t bad = count > 0 ? readUserSectors(gCd.data, first, count, buf) : -1;
        if (bad >= 0) {
            fprintf(stderr, "host cd: sector %d not readable from %s\n", (int)bad, gCd.path);
            exit(1);
        }
        // Disc data passes through the same hook as overrides, and the trace below logs the buffer
        // as the hook left it.
        pfsPostRead(file, offset, count, buf, PFS_SRC_DISC);
        if (timing)
            stageTimingLog("read file=%d off=%d sectors=%d bytes=%d src=disc ms=%.3f", file, offset, count,
                           count * kUser, stageTimingNowMs() - start);
        if (tdTraceEnabled() && tdFromIndex(file) >= 0) tdLogServed(file, buf, count * kUser, "disc");
    }
    if (done) *done = 1;
}

// Reads a file as it is on the disc, past all overrides, and works only after the wiring. The
// caller frees the result. The length is whole sectors, so it may include padding after the real
// end.
uint8_t* pcCdReadDiscFile(int32_t file, int32_t* outLen) {
    if (outLen) *outLen = 0;
    if (!gCd.data || !gCd.wired || !isDiscNumber(file) || !gCd.disc.exists(file)) return nullptr;
    int32_t count = gCd.disc.getSectorCount(file);
    int32_t first = gCd.disc.getSector(file);
    if (count <= 0 || first == 0) return nullptr;
    uint8_t* buf = (uint8_t*)malloc((size_t)count * kUser);
    if (!buf) return nullptr;
    if (readUserSectors(gCd.data, first, count, buf) >= 0) {
        free(buf);
        return nullptr;
    }
    if (outLen) *outLen = count * kUser;
    return buf;
}

// Returns 1 only for a complete raw sector; a short read at the end of the image counts as a
// failure.
int pcXaReadFrame(void* handle, int32_t sector, uint8_t* buf2352) {
    CdHandle* h = (CdHandle*)handle;
    if (!h || sector < 0 || cdHandleSeek(h, (int64_t)sector * kRaw) != 0) return 0;
    return cdHandleRead(h, buf2352, kRaw) == kRaw ? 1 : 0;
}

int cdReadStSector(void* handle, int32_t sector, uint8_t* buf2048) {
    uint8_t raw[kRaw];
    if (!pcXaReadFrame(handle, sector, raw)) return 0;
    memcpy(buf2048, raw + kUserAt, kUser);
    return 1;
}

// Numbers from FILE_COUNT up are not on the disc and exist only if the layered file system knows
// them.
int cdExists(int32_t file) {
    if (file < 0) return 0;
    if (file >= FILE_COUNT) return pfsIsVirtual(file);
    return discOps().exists(file);
}

int32_t cdTextSectorCount(int32_t file) {
    if (file < 0) return 0;
    int32_t len = 0;
    // Rounds up to whole sectors: 2048 bytes take 1 and 2049 take 2.
    if (pfsResolve(file, &len, 1, nullptr)) return (len + kUser - 1) / kUser;
    return file >= FILE_COUNT ? 0 : discOps().getSectorCount(file);
}

int32_t cdGetSector(int32_t file) { return isDiscNumber(file) ? discOps().getSector(file) : 0; }

// A file that is not on the disc has no start sector, so its offset alone is turned into a
// position.
void cdGetPos(int32_t file, int32_t offset, CdlLOC* pos) {
    if (isDiscNumber(file)) discOps().getPos(file, offset, pos);
    else CdIntToPos(offset, pos);
}

int cdTextSector(void* ctx, int32_t sector, uint8_t* buf2048) {
    return gCd.data && sector >= 0 && readUserSectors(gCd.data, sector, 1, buf2048) < 0 ? 1 : 0;
}

int cdTextLocate(void* ctx, int32_t file, int32_t* sector, int32_t* count) {
    if (!isDiscNumber(file) || !discOps().exists(file)) return 0;
    if (sector) *sector = discOps().getSector(file);
    if (count) *count = discOps().getSectorCount(file);
    return 1;
}

// The image layer is asked by start sector, not by file number, so the file must first be found on
// the disc.
int cdImageClaims(int32_t file) {
    if (!isDiscNumber(file) || !discOps().exists(file)) return 0;
    return imgFileOverridden(discOps().getSector(file)) ? 1 : 0;
}

void pcCdTextInit(const char* dataDir, const char* l10nDir) {
    const char* variant = getenv("QZK_TEXT_VARIANT");
    // Wiring twice would save the layered table as the disc one, and the lookups would then call
    // themselves.
    if (!gCd.data || gCd.wired) return;
    gCd.disc = FILE_TABLE;
    // Set before FILE_TABLE changes, so that discOps never hands out the layered table.
    gCd.wired = true;
    FILE_TABLE = FileTableFuncs{cdExists, cdTextSectorCount, cdGetSector, cdGetPos};
    bool es419 = false;
    if (variant && variant[0]) {
        if (strcmp(variant, "es419") == 0) {
            es419 = true;
            tdSetVariant(1);
        } else if (strcmp(variant, "spa") != 0) {
            fprintf(stderr, "text: QZK_TEXT_VARIANT=%s not understood (spa or es419), using spa\n", variant);
        }
    }
    pfsDiscOpen(&gDisc);
    tdStart(&gDisc, dataDir, l10nDir);
    if (dataDir) imgStart(&gDisc, dataDir);
    pfsSetLayers(tdOverride, cdImageClaims);
    pfsInit(&gDisc, FILE_COUNT);
    fprintf(stderr, "text: variant %s\n", es419 ? "es419" : "spa");
}
