/*
 * Writes Motion-JPEG video, with optional 16-bit PCM sound, into an AVI file. aviOpen writes a
 * provisional header, each add call appends one chunk and notes its place in memory, and aviClose
 * appends the index and then rewrites the header with the real sizes. Chunk offsets, the size
 * limit and the final sizes all derive from the writer's running position. A failed write or
 * allocation while adding a chunk marks the writer failed: it takes no more chunks and aviClose
 * returns -1.
 */
#include "pc/avi.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr uint64_t kFileLimit = 2000000000;
// Room kept for the index entry of the chunk and the header words of "idx1".
constexpr uint64_t kReserve = 4120;
// The largest result of headerSize, 224 + 76 + 100 = 400. Hdr appends without a bounds check, so
// added header fields must raise this too.
constexpr size_t kMaxHeader = 400;

}  // namespace

// A member of the writer, so it shares the writer's linkage.
struct AviIndexEntry {
    // Counted from the "movi" tag, not from the start of the file, so the first chunk has offset
    // 4.
    uint32_t off;
    uint32_t size;
    int audio;
};

struct AviWriter {
    FILE* f;
    char* path;
    AviParams p;
    int failed;
    uint64_t pos;
    uint64_t moviStart;
    uint32_t vframes;
    uint64_t aframes;
    uint32_t maxVideo;
    uint32_t maxAudio;
    AviIndexEntry* idx;
    size_t nIdx;
    size_t capIdx;
};

namespace {


// Little-endian header bytes appended one field at a time.
struct Hdr {
    uint8_t b[kMaxHeader];
    size_t n;
    void tag(const char* t) {
        memcpy(b + n, t, 4);
        n += 4;
    }
    void u32(uint32_t v) {
        leSet32(b + n, v);
        n += 4;
    }
    void u16(uint32_t v) {
        b[n++] = uint8_t(v);
        b[n++] = uint8_t(v >> 8);
    }
};

bool hasAspect(const AviParams* p) { return p->aspectW > 0 && p->aspectH > 0; }

// Must agree with the bytes buildHeader appends, because the hdrl list size is derived from it.
size_t headerSize(const AviParams* p) { return 224 + (hasAspect(p) ? 76 : 0) + (p->channels ? 100 : 0); }

void putVprp(Hdr* h, const AviParams* p) {
    h->tag("vprp");
    h->u32(68);
    h->u32(0);
    h->u32(0);
    h->u32(uint32_t(p->fps));
    h->u32(uint32_t(p->width));
    h->u32(uint32_t(p->height));
    // Width in the high half, height in the low: 16:9 gives 0x00100009.
    h->u32(uint32_t(p->aspectW) << 16 | (uint32_t(p->aspectH) & 0xFFFF));
    h->u32(uint32_t(p->width));
    h->u32(uint32_t(p->height));
    h->u32(1);
    h->u32(uint32_t(p->height));
    h->u32(uint32_t(p->width));
    h->u32(uint32_t(p->height));
    h->u32(uint32_t(p->width));
    for (int i = 0; i < 4; i++) h->u32(0);
}

void putAudioList(Hdr* h, const AviWriter* w) {
    // Bytes per audio frame, two per sample: stereo gives 4, and at 48000 Hz 192000 bytes per
    // second. As scale and rate in strh the two divide back to the sample rate.
    uint32_t align = uint32_t(2 * w->p.channels);
    h->tag("LIST");
    h->u32(92);
    h->tag("strl");
    h->tag("strh");
    h->u32(56);
    h->tag("auds");
    h->u32(0);
    h->u32(0);
    h->u16(0);
    h->u16(0);
    h->u32(0);
    h->u32(align);
    h->u32(uint32_t(w->p.sampleRate) * align);
    h->u32(0);
    h->u32(uint32_t(w->aframes));
    h->u32(w->maxAudio);
    h->u32(0xFFFFFFFF);
    h->u32(align);
    h->u32(0);
    h->u32(0);
    h->tag("strf");
    h->u32(16);
    h->u16(1);
    h->u16(uint32_t(w->p.channels));
    h->u32(uint32_t(w->p.sampleRate));
    h->u32(uint32_t(w->p.sampleRate) * align);
    h->u16(align);
    h->u16(16);
}

// The header up to and including the "movi" list type; with `final` the
// sizes and counts of the finished file, else the provisional zeros.
size_t buildHeader(const AviWriter* w, int final, uint8_t* out) {
    const AviParams* p = &w->p;
    Hdr h = {};
    uint64_t fileSize = w->pos;
    uint32_t moviSize = 4;
    uint32_t bytesPerSec = 0;
    if (final) {
        // The index is the last thing written: the movie list ends before it.
        moviSize = uint32_t(w->pos - (8 + 16 * uint64_t(w->nIdx)) - w->moviStart);
        if (w->vframes) {
            // The average data rate: 300 frames at 30 fps in 3000000 bytes give 300000. The clamp
            // is there because converting a double beyond the 32-bit range is undefined.
            double rate = double(p->fps) * double(fileSize) / double(w->vframes);
            bytesPerSec = rate >= 4294967295.0 ? 0xFFFFFFFF : uint32_t(rate);
        }
    }
    uint32_t maxBuf = w->maxVideo > w->maxAudio ? w->maxVideo : w->maxAudio;
    h.tag("RIFF");
    h.u32(final ? uint32_t(fileSize - 8) : 0);
    h.tag("AVI ");
    h.tag("LIST");
    // Leaves out the 12 bytes of the RIFF head, this list's own 8-byte head and the 12 bytes that
    // open the movi list.
    h.u32(uint32_t(headerSize(p) - 32));
    h.tag("hdrl");
    h.tag("avih");
    h.u32(56);
    // Microseconds per frame, rounded to nearest: 60 fps gives 1000030 / 60 = 16667.
    h.u32(uint32_t((1000000 + p->fps / 2) / p->fps));
    h.u32(bytesPerSec);
    h.u32(0);
    h.u32(0x110);
    h.u32(w->vframes);
    h.u32(0);
    h.u32(p->channels ? 2 : 1);
    h.u32(maxBuf);
    h.u32(uint32_t(p->width));
    h.u32(uint32_t(p->height));
    for (int i = 0; i < 4; i++) h.u32(0);
    h.tag("LIST");
    h.u32(hasAspect(p) ? 192 : 116);
    h.tag("strl");
    h.tag("strh");
    h.u32(56);
    h.tag("vids");
    h.tag("MJPG");
    h.u32(0);
    h.u16(0);
    h.u16(0);
    h.u32(0);
    h.u32(1);
    h.u32(uint32_t(p->fps));
    h.u32(0);
    h.u32(w->vframes);
    h.u32(w->maxVideo);
    h.u32(0xFFFFFFFF);
    h.u32(0);
    h.u16(0);
    h.u16(0);
    h.u16(uint32_t(p->width));
    h.u16(uint32_t(p->height));
    h.tag("strf");
    h.u32(40);
    h.u32(40);
    h.u32(uint32_t(p->width));
    h.u32(uint32_t(p->height));
    h.u16(1);
    h.u16(24);
    h.tag("MJPG");
    h.u32(uint32_t(uint64_t(p->width) * uint64_t(p->height) * 3));
    for (int i = 0; i < 4; i++) h.u32(0);
    if (hasAspect(p)) putVprp(&h, p);
    if (p->channels) putAudioList(&h, w);
    h.tag("LIST");
    h.u32(moviSize);
    h.tag("movi");
    memcpy(out, h.b, h.n);
    return h.n;
}

bool writeAll(AviWriter* w, const void* data, size_t n) {
    if (n && fwrite(data, 1, n, w->f) != n) return false;
    w->pos += n;
    return true;
}

int writeAddChunk(AviWriter* w, const char* tag, const uint8_t* data, size_t size, int audio) {
    if (w->failed) return -1;
    if (size > 2147483647u) {
        w->failed = 1;
        return -1;
    }
    // Odd data is followed by a zero byte that the size fields do not count. Five data bytes take
    // 8 + 5 + 1 = 14 bytes, so if that chunk has offset 4, the next has 18.
    uint64_t padded = (uint64_t(size) + 1) & ~uint64_t(1);
    // Counts 16 index bytes for each chunk so far, since the index must still fit at close. The
    // limit also keeps offsets and sizes within their 32-bit fields.
    if (padded + w->pos + 16 * uint64_t(w->nIdx) + kReserve > kFileLimit) {
        w->failed = 1;
        return -1;
    }
    if (w->nIdx == w->capIdx) {
        size_t cap = w->capIdx ? w->capIdx * 2 : 4096;
        // When realloc fails the old array still belongs to the writer, so the result goes to a
        // separate pointer first.
        AviIndexEntry* grown = static_cast<AviIndexEntry*>(realloc(w->idx, cap * sizeof(AviIndexEntry)));
        if (!grown) {
            w->failed = 1;
            return -1;
        }
        w->idx = grown;
        w->capIdx = cap;
    }
    // Filled in while pos is still the chunk's start, but counted in nIdx only once all its bytes
    // are written.
    w->idx[w->nIdx] = {uint32_t(w->pos - w->moviStart), uint32_t(size), audio};
    uint8_t head[8];
    memcpy(head, tag, 4);
    leSet32(head + 4, uint32_t(size));
    const uint8_t zero = 0;
    if (!writeAll(w, head, 8) || !writeAll(w, data, size) || ((size & 1) && !writeAll(w, &zero, 1))) {
        w->failed = 1;
        return -1;
    }
    w->nIdx++;
    return 0;
}

bool validParams(const char* path, const AviParams* p) {
    return path && p && p->width > 0 && p->height > 0 && p->fps >= 1 && p->fps <= 1000 && p->channels >= 0 &&
           p->channels <= 2 && (p->channels == 0 || p->sampleRate > 0);
}

void freeWriter(AviWriter* w) {
    free(w->idx);
    free(w->path);
    free(w);
}

// Entries follow the order of the chunks in the file; with no chunks only the 8-byte head is
// written.
int writeIndex(AviWriter* w) {
    size_t bytes = 8 + 16 * w->nIdx;
    uint8_t* b = static_cast<uint8_t*>(malloc(bytes));
    if (!b) return -1;
    memcpy(b, "idx1", 4);
    leSet32(b + 4, uint32_t(16 * w->nIdx));
    for (size_t i = 0; i < w->nIdx; i++) {
        uint8_t* e = b + 8 + 16 * i;
        memcpy(e, w->idx[i].audio ? "01wb" : "00dc", 4);
        leSet32(e + 4, 0x10);
        leSet32(e + 8, w->idx[i].off);
        leSet32(e + 12, w->idx[i].size);
    }
    bool ok = writeAll(w, b, bytes);
    free(b);
    return ok ? 0 : -1;
}

}  // namespace

AviWriter* aviOpen(const char* path, const AviParams* p) {
    if (!validParams(path, p)) return nullptr;
    // Zeroed memory lets freeWriter run on a half-built writer, since free ignores null.
    AviWriter* w = static_cast<AviWriter*>(calloc(1, sizeof(AviWriter)));
    if (!w) return nullptr;
    w->p = *p;
    w->path = strdup(path);
    w->f = w->path ? portCreateTempStream(path, nullptr, 0) : nullptr;
    if (!w->f) {
        freeWriter(w);
        return nullptr;
    }
    uint8_t head[kMaxHeader];
    size_t n = buildHeader(w, 0, head);
    // The header ends with the four bytes of "movi", the origin of the chunk offsets.
    w->moviStart = n - 4;
    if (!writeAll(w, head, n)) {
        fclose(w->f);
        remove(path);
        freeWriter(w);
        return nullptr;
    }
    return w;
}

int aviAddVideo(AviWriter* w, const uint8_t* jpeg, size_t len) {
    // Empty input is refused without marking the writer failed, so later frames can still be
    // added.
    if (!w || !jpeg || !len) return -1;
    if (writeAddChunk(w, "00dc", jpeg, len, 0) != 0) return -1;
    w->vframes++;
    if (len > w->maxVideo) w->maxVideo = uint32_t(len);
    return 0;
}

int aviAddAudio(AviWriter* w, const int16_t* pcm, uint32_t frames) {
    if (!w || !w->p.channels || !pcm || !frames) return -1;
    uint64_t samples = uint64_t(frames) * uint64_t(w->p.channels);
    if (samples * 2 > 2147483647u) {
        w->failed = 1;
        return -1;
    }
    uint8_t* le = static_cast<uint8_t*>(malloc(size_t(samples * 2)));
    if (!le) {
        w->failed = 1;
        return -1;
    }
    // Splitting by shifts gives little-endian samples on any host: -2 becomes the bytes FE FF.
    for (uint64_t i = 0; i < samples; i++) {
        uint16_t v = uint16_t(pcm[i]);
        le[2 * i] = uint8_t(v);
        le[2 * i + 1] = uint8_t(v >> 8);
    }
    int rc = writeAddChunk(w, "01wb", le, size_t(samples * 2), 1);
    free(le);
    if (rc != 0) return -1;
    // Updated only after the chunk is written, so the header does not count sound that was
    // refused.
    w->aframes += frames;
    if (samples * 2 > w->maxAudio) w->maxAudio = uint32_t(samples * 2);
    return 0;
}

// Frees the writer on success and failure alike, so it must not be passed to aviAbort afterwards.
// On failure the file is left on disk.
int aviClose(AviWriter* w) {
    if (!w) return -1;
    int rc = w->failed ? -1 : 0;
    if (!w->failed) {
        uint8_t head[kMaxHeader];
        // The index goes first, because the final header takes the file size from pos and
        // subtracts the index from it.
        if (writeIndex(w) != 0) rc = -1;
        size_t n = buildHeader(w, 1, head);
        // The new header covers the old one exactly: its length depends only on the parameters
        // stored at open.
        if (rc == 0 && (fseeko(w->f, 0, SEEK_SET) != 0 || fwrite(head, 1, n, w->f) != n || fflush(w->f) != 0)) rc = -1;
    }
    if (fclose(w->f) != 0) rc = -1;
    freeWriter(w);
    return rc;
}

void aviAbort(AviWriter* w) {
    if (!w) return;
    fclose(w->f);
    remove(w->path);
    freeWriter(w);
}

uint32_t aviVideoFrames(const AviWriter* w) { return w ? w->vframes : 0; }
uint64_t aviAudioFrames(const AviWriter* w) { return w ? w->aframes : 0; }
// Includes chunk heads and padding, but not the index, which is written only in aviClose.
uint64_t aviBytes(const AviWriter* w) { return w ? w->pos : 0; }
