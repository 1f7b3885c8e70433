// Engine file reads over the raw disc image, the host's file-table operations
// and the start-up wiring of the layered file system.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/cd_host.h"
#include "pc/disc_picker.h"
#include "pc/movie_stream.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/snd_xa.h"
#include "pc/text_layer.h"
#include "pc/text_numbering.h"
#include "pc/images.h"
#include "pc/stage_timing.h"
#include "shared/le_bytes.h"

namespace {

// Opens the image three times, so that file reads, sound and movie stream each have their own
// position, and serves the engine's sector reads from the layers or the disc. The image is opened
// first; pcCdTextInit then saves the disc-only table operations and puts layered ones in their
// place. From there on an engine read asks the layers first, while the layers look up the disc
// through the saved operations. Closing puts the table back.
enum { kRaw = 2352, kUser = 2048, kUserAt = 24 };

struct Reader {
    // Borrowed and not copied: the caller's string has to outlive the open reader.
    const char* path = nullptr;
    CdHandle* data = nullptr;
    CdHandle* xa = nullptr;
    CdHandle* stream = nullptr;
    FileTableFuncs disc{};  // the disc-only operations, saved by the wiring
    bool wired = false;
};
Reader gCd;

// After the wiring FILE_TABLE holds the functions below, and cdExists would call itself through
// it; only the saved copy still leads to the disc.
const FileTableFuncs& discOps() { return gCd.wired ? gCd.disc : FILE_TABLE; }

bool isDiscNumber(int32_t f) { return f >= 0 && f < FILE_COUNT; }

TdDisc gDisc = {nullptr, cdTextSector, cdTextLocate};

bool endsWithCue(const char* path) {
    size_t n = path ? strlen(path) : 0;
    return n >= 4 && strcasecmp(path + n - 4, ".cue") == 0;
}

// Static because gCd.path goes on pointing here after pcCdReaderOpen has returned.
char gCueTarget[4096];


// A copy cut short (an unfinished download or copy) is refused at open, before
// start-up writes tables and settings and stops at the first read past its end.
bool coversItsVolume(CdHandle* h, const char* path) {
    struct stat st;
    uint8_t raw[kRaw];
    // Only a regular file has a size to compare, so a drive or other device passes untested.
    if (fstat(h->fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    // In an ISO 9660 volume, sector 16 holds a descriptor with "CD001" from its second byte. An
    // image without it passes, since this test judges length alone.
    bool descriptor = cdHandleSeek(h, 16 * kRaw) == 0 && cdHandleRead(h, raw, kRaw) == kRaw &&
                      memcmp(raw + kUserAt + 1, "CD001", 5) == 0;
    cdHandleSeek(h, 0);
    if (!descriptor) return true;
    // Byte 80 of the descriptor holds the volume's size in sectors. A volume of 1000 sectors needs
    // 1000 * 2352 = 2352000 bytes; a longer image is accepted.
    int64_t volume = leU32(raw + kUserAt + 80), bytes = st.st_size;
    if (bytes >= volume * kRaw) return true;
    fprintf(stderr,
            "host cd: %s is shorter than its volume: the image has %lld bytes (%lld sectors of %d bytes), its volume "
            "%lld sectors (%lld bytes); the copy is cut short\n",
            path, (long long)bytes, (long long)(bytes / kRaw), kRaw, (long long)volume, (long long)(volume * kRaw));
    return false;
}

// The command line gets the picker's verdicts, so a cooked .iso, a folder or
// a cue sheet naming a missing image is called what it is. Another edition is
// only noted: the table search decides whether the game can run from it.
bool commandLineImageUsable(const char* path) {
    char line[9000];
    DpResult verdict = dpCheckImageSaid(path, line, sizeof line);
    if (verdict == DP_OK) return true;
    fprintf(stderr, "disc: %s\n", line);
    return verdict == DP_OTHER_DISC;
}

}  // namespace

CdReader CD_READER = {0, 0, 0, 0, nullptr, nullptr, {0, 0, 0, 0}, 0, 0, nullptr, 0, cdIsBusy, cdRead};

int pcCdReaderOpen(const char* imagePath) {
    pcCdReaderClose();
    // A cue sheet only names the image, so everything after this works on the file it names.
    if (endsWithCue(imagePath)) {
        DpWhy why;
        DpResult named = dpCueRead(imagePath, gCueTarget, sizeof gCueTarget, &why);
        if (named != DP_OK) {
            char message[512], line[5000];
            dpVerdictMessage(named, 0, nullptr, &why, message, sizeof message);
            dpVerdictLine(named, imagePath, nullptr, message, &why, line, sizeof line);
            fprintf(stderr, "host cd: %s\n", line);
            return -1;
        }
        imagePath = gCueTarget;
    }
    gCd.path = imagePath;
    CdHandle** handles[] = {&gCd.data, &gCd.xa, &gCd.stream};
    for (CdHandle** h : handles) {
        char why[160];
        *h = cdHandleOpen(imagePath, why, sizeof why);
        // Handles opened in earlier rounds are closed here too; cdHandleClose accepts those still
        // null.
        if (!*h) {
            fprintf(stderr, "%s: %s\n", imagePath ? imagePath : "(null)", why);
            pcCdReaderClose();
            return -1;
        }
    }
    if (!coversItsVolume(gCd.data, imagePath)) {
        pcCdReaderClose();
        return -1;
    }
    // The players get their handles only once all three are open and the image has passed, so a
    // failed open leaves them with no new source.
    sndXaSetSource(pcXaReadFrame, gCd.xa);
    hostStSetSource(cdReadStSector, gCd.stream);
    pcFileCacheInstall();
    return 0;
}

// Ends the program on an unusable image, where pcCdReaderOpen returns -1 and leaves the choice to
// its caller.
void pcCdReaderInit(const char* imagePath) {
    if (!commandLineImageUsable(imagePath) || pcCdReaderOpen(imagePath) != 0) exit(1);
}

void pcCdReaderClose() {
    // Comes before gCd is reset, because the saved table lives in it. An unwired reader holds an
    // empty copy, which must not reach FILE_TABLE.
    if (gCd.wired) FILE_TABLE = gCd.disc;
    cdHandleClose(gCd.data);
    cdHandleClose(gCd.xa);
    cdHandleClose(gCd.stream);
    // Also clears wired, so a later pcCdTextInit can wire the next image.
    gCd = Reader{};
}

const char* pcCdDiscPath() { return gCd.path; }
CdHandle* pcCdDataHandle() { return gCd.data; }

void pcCdReadNote() {
    if (!plogOn(kLogFiles, PLOG_TRACE)) return;
    // Bytes count each time they are read, with the gaps between user bytes, so the share can pass
    // 100%.
    const int64_t read = cdHandleBytesRead(), image = pcCdImageSectors() * kRaw;
    if (image > 0)
        plogLine(kLogFiles, "host cd: %lld bytes of the image read (%.1f%% of its %lld bytes)\n", (long long)read,
                 100.0 * (double)read / (double)image, (long long)image);
    else
        plogLine(kLogFiles, "host cd: %lld bytes of the image read\n", (long long)read);
}

int64_t pcCdImageSectors() {
    struct stat st;
    if (!gCd.data || fstat(gCd.data->fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size / kRaw;
}
CdHandle* pcCdStreamHandle() { return gCd.stream; }
const TdDisc* pcCdDisc() { return &gDisc; }

// cdRead finishes its work before it returns, so no read is ever left pending.
int cdIsBusy() { return 0; }

void cdRead(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    // A count of 0 asks for the whole file. After the wiring the size comes from the layers, so a
    // longer override is read to its end.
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
    // The disc is read only when no layer serves the range; both branches then pass the filled
    // buffer to pfsPostRead with its source.
    bool served = pfsReadSectors(file, offset, count, buf, &source);
    if (pfsTraceEnabled()) pfsTrace(file, offset, count, source);
    if (served) {
        pfsPostRead(file, offset, count, buf, source);
        if (source == PFS_SRC_TEXT && tdTraceEnabled()) {
            int32_t len = 0;
            const uint8_t* bytes = pfsResolve(file, &len, 0, nullptr);
            tdLogServed(file, bytes, len, "override");
        }
        if (timing)
            stageTimingLog("read file=%d off=%d sectors=%d bytes=%d src=override ms=%.3f", file, offset, count,
                           count * kUser, stageTimingNowMs() - start);
    } else {
        int64_t bad = 0;
        // The function returns nothing that could tell the engine of a failure, so an unreadable
        // sector ends the program with a message.
        if (count > 0 && !cdHandleReadUser(gCd.data, first, count, buf, &bad)) {
            fprintf(stderr, "host cd: sector %d not readable from %s\n", (int)bad, gCd.path);
            exit(1);
        }
        pfsPostRead(file, offset, count, buf, PFS_SRC_DISC);
        if (timing)
            stageTimingLog("read file=%d off=%d sectors=%d bytes=%d src=disc ms=%.3f", file, offset, count,
                           count * kUser, stageTimingNowMs() - start);
        if (tdTraceEnabled() && tdFromIndex(file, nullptr, nullptr)) tdLogServed(file, buf, count * kUser, "disc");
    }
    if (done) *done = 1;
}

// Gives the file as the disc holds it, past every layer, in a buffer the caller frees. It returns
// null before the wiring, as the disc operations are saved only then.
uint8_t* pcCdReadDiscFile(int32_t file, int32_t* outLen) {
    if (outLen) *outLen = 0;
    if (!gCd.data || !gCd.wired || !isDiscNumber(file) || !gCd.disc.exists(file)) return nullptr;
    int32_t count = gCd.disc.getSectorCount(file);
    int32_t first = gCd.disc.getSector(file);
    if (count <= 0 || first == 0) return nullptr;
    uint8_t* buf = (uint8_t*)malloc((size_t)count * kUser);
    if (!buf) return nullptr;
    if (!cdHandleReadUser(gCd.data, first, count, buf, nullptr)) {
        free(buf);
        return nullptr;
    }
    // Counts whole sectors: a 3000-byte file takes two, so the length is 4096 with the tail
    // included.
    if (outLen) *outLen = count * kUser;
    return buf;
}

// Reads through FILE_TABLE and so gives the layered file, unlike pcCdReadDiscFile. The caller
// frees the buffer, and size stays 0 whenever the result is null.
uint8_t* pcReadGameFile(int32_t file, size_t* size) {
    *size = 0;
    if (!FILE_TABLE.exists || !FILE_TABLE.exists(file)) return nullptr;
    const int32_t count = FILE_TABLE.getSectorCount(file);
    if (count <= 0) return nullptr;
    uint8_t* buf = static_cast<uint8_t*>(calloc(static_cast<size_t>(count), 2048));
    if (!buf) return nullptr;
    int32_t done = 0;
    CD_READER.read(file, 0, count, buf, &done);
    *size = static_cast<size_t>(count) * 2048;
    return buf;
}

int pcXaReadFrame(void* handle, int32_t sector, uint8_t* buf2352) {
    CdHandle* h = (CdHandle*)handle;
    // Moves the position of the handle it is given, so sound and stream must not share one.
    if (!h || sector < 0 || cdHandleSeek(h, (int64_t)sector * kRaw) != 0) return 0;
    return cdHandleRead(h, buf2352, kRaw) == kRaw ? 1 : 0;
}

int cdReadStSector(void* handle, int32_t sector, uint8_t* buf2048) {
    uint8_t raw[kRaw];
    if (!pcXaReadFrame(handle, sector, raw)) return 0;
    memcpy(buf2048, raw + kUserAt, kUser);
    return 1;
}

int cdExists(int32_t file) {
    if (file < 0) return 0;
    // Numbers from FILE_COUNT up have no place on the disc and exist only when a layer provides
    // them.
    if (file >= FILE_COUNT) return pfsIsVirtual(file);
    return discOps().exists(file);
}

int32_t cdTextSectorCount(int32_t file) {
    if (file < 0) return 0;
    int32_t len = 0;
    // An override decides the size, rounded up to whole sectors: 5000 bytes give (5000 + 2047) /
    // 2048 = 3.
    if (pfsResolve(file, &len, 1, nullptr)) return (len + kUser - 1) / kUser;
    return file >= FILE_COUNT ? 0 : discOps().getSectorCount(file);
}

int32_t cdGetSector(int32_t file) { return isDiscNumber(file) ? discOps().getSector(file) : 0; }

void cdGetPos(int32_t file, int32_t offset, CdlLOC* pos) {
    // Any other number has no start on the disc, so the offset alone is turned into a position.
    if (isDiscNumber(file)) discOps().getPos(file, offset, pos);
    else CdIntToPos(offset, pos);
}

int cdTextSector(void* ctx, int32_t sector, uint8_t* buf2048) {
    return gCd.data && cdHandleReadUser(gCd.data, sector, 1, buf2048, nullptr) ? 1 : 0;
}

// Answers from the saved operations, so the layers built on gDisc still get the disc's own place
// and size after the wiring.
int cdTextLocate(void* ctx, int32_t file, int32_t* sector, int32_t* count) {
    if (!isDiscNumber(file) || !discOps().exists(file)) return 0;
    if (sector) *sector = discOps().getSector(file);
    if (count) *count = discOps().getSectorCount(file);
    return 1;
}

int cdImageClaims(int32_t file) {
    if (!isDiscNumber(file) || !discOps().exists(file)) return 0;
    // Image overrides are asked for by the file's first sector, hence the test above that the disc
    // has the file.
    return imgFileOverridden(discOps().getSector(file)) ? 1 : 0;
}

void pcCdTextInit(const char* dataDir, const char* l10nDir) {
    const char* variant = getenv("QZK_TEXT_VARIANT");
    // Runs once per open image. A second pass would save the layered table as the disc's, and
    // cdExists would then call itself without end.
    if (!gCd.data || gCd.wired) return;
    gCd.disc = FILE_TABLE;
    gCd.wired = true;
    // Must follow the save above, and comes before the layers start, whose disc lookups rely on
    // the saved copy.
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
