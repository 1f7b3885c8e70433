/*
 * Opens an AVI file with Motion JPEG pictures and optional 16-bit PCM sound, and hands out
 * compressed pictures by index and sound by sample frame. aviReadOpen has openChecks find the
 * header and movie lists; walkHeader parses the first in memory, and walkMovi then indexes the
 * chunks of the second. The data stays in the file until aviReadVideo or aviReadAudio seeks to it.
 * These reads share one file position, and sound reads also a search hint, so a reader must not be
 * used by two threads at once.
 */
#include "pc/avi.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The reader's index of chunks; not file-local, as AviReader below holds it.
struct AviChunk {
    // Where the data starts, past the chunk's 8-byte header.
    uint64_t off;
    // Bytes really present in the file, which may be fewer than the chunk header claims.
    uint32_t size;
    // For sound, the number of sample frames before this chunk; 0 for pictures.
    int64_t firstFrame;
};

struct AviChunkList {
    AviChunk* v;
    size_t n;
    size_t cap;
};

namespace {

constexpr uint64_t kMaxFile = 2147483646;
constexpr uint32_t kMaxHeaderList = 1048580;
constexpr size_t kFirstCap = 1024;
// Capacity doubles from 1024, so the last size under this limit is 2097152 entries; the next,
// 4194304, is refused.
constexpr size_t kCapLimit = 4000000;
constexpr size_t kMaxPictures = 1000000;
constexpr int kMaxStreams = 16;
constexpr int kMaxRecDepth = 4;
// Lists nested deeper than this inside the header list are not entered: real
// files go two levels deep, and the walk must not recurse without bound.
constexpr int kMaxHeaderDepth = 8;

struct Streams {
    int n;
    char type[kMaxStreams];
    // Stream number plus one, so that 0 can mean none found; the same holds for audioOk.
    int videoOk;
    int audioOk;
    char videoCodec[4];
    int audioTag;
    int audioBits;
    uint32_t usPerFrame;
};

// Chunks are padded to an even length: 5 takes 6 bytes. The 64-bit sum keeps a size of 0xFFFFFFFF
// from wrapping to 0.
uint64_t even(uint64_t n) { return (n + 1) & ~uint64_t(1); }

void setErr(char* err, size_t cap, const char* msg) {
    if (err && cap) snprintf(err, cap, "%s", msg);
}

}  // namespace

struct AviReader {
    FILE* f;
    uint64_t fileSize;
    AviInfo info;
    AviChunkList video;
    AviChunkList audio;
    // Index of the sound chunk read last, where the next search starts if it can.
    size_t lastAudio;
};

namespace {

// A short read is a failure, though dst may already be partly filled.
bool readAt(FILE* f, uint64_t off, void* dst, size_t n) {
    return fseeko(f, off_t(off), SEEK_SET) == 0 && fread(dst, 1, n, f) == n;
}

// Appends a chunk; one that finds no room (or no memory) is left out.
void addChunk(AviChunkList* l, uint64_t off, uint32_t size, int64_t firstFrame) {
    if (l->n == l->cap) {
        size_t cap = l->cap ? l->cap * 2 : kFirstCap;
        if (cap > kCapLimit) return;
        AviChunk* grown = static_cast<AviChunk*>(realloc(l->v, cap * sizeof(AviChunk)));
        // When realloc fails the old block is still valid, so the list keeps what it has.
        if (!grown) return;
        l->v = grown;
        l->cap = cap;
    }
    l->v[l->n++] = {off, size, firstFrame};
}

// Walks the chunks of the header list in b between pos and end. stream is -1 until a "strl" list
// is entered, and stream chunks are ignored there. Within a "strl", "strh" must come before
// "strf", which is read according to the type that "strh" set.
void walkHeader(const uint8_t* b, size_t pos, size_t end, int stream, int depth, Streams* s, AviInfo* info) {
    while (pos + 8 <= end) {
        const uint8_t* id = b + pos;
        uint32_t size = leU32(b + pos + 4);
        size_t data = pos + 8;
        // The size is clipped to the enclosing list, and the avail tests below keep each field
        // read inside the buffer.
        size_t avail = size < end - data ? size : end - data;
        if (!memcmp(id, "LIST", 4) && avail >= 4 && depth < kMaxHeaderDepth) {
            const uint8_t* type = b + data;
            if (!memcmp(type, "strl", 4)) {
                // Streams past the sixteenth get -1, so their headers are walked but not recorded.
                int next = s->n < kMaxStreams ? s->n++ : -1;
                walkHeader(b, data + 4, data + avail, next, depth + 1, s, info);
            } else if (!memcmp(type, "hdrl", 4)) {
                walkHeader(b, data + 4, data + avail, stream, depth + 1, s, info);
            }
        } else if (!memcmp(id, "avih", 4) && avail >= 4) {
            s->usPerFrame = leU32(b + data);
        } else if (!memcmp(id, "strh", 4) && avail >= 40 && stream >= 0) {
            const uint8_t* h = b + data;
            s->type[stream] = !memcmp(h, "vids", 4) ? 'v' : !memcmp(h, "auds", 4) ? 'a' : 0;
            // The rate comes from the first video stream that gives one. Rate over scale is
            // pictures per second: 30000 / 1001 is about 29.97.
            if (s->type[stream] == 'v' && !s->videoOk && info->rate == 0) {
                info->scale = leU32(h + 20);
                info->rate = leU32(h + 24);
            }
        } else if (!memcmp(id, "strf", 4) && stream >= 0) {
            const uint8_t* f = b + data;
            if (s->type[stream] == 'v' && !s->videoOk && avail >= 40) {
                s->videoOk = stream + 1;
                int32_t h = int32_t(leU32(f + 8));
                info->width = int32_t(leU32(f + 4));
                // A negative height marks rows stored top-down; only its size matters here, so
                // -480 becomes 480. The lowest 32-bit value has no positive counterpart and is
                // clamped.
                info->height = h < 0 ? int(-int64_t(h) > 2147483647 ? 2147483647 : -int64_t(h)) : h;
                memcpy(s->videoCodec, f + 16, 4);
            } else if (s->type[stream] == 'a' && !s->audioOk && avail >= 16) {
                s->audioOk = stream + 1;
                s->audioTag = leU16(f);
                info->channels = leU16(f + 2);
                info->sampleRate = int(leU32(f + 4) > 2147483647u ? 2147483647u : leU32(f + 4));
                s->audioBits = leU16(f + 14);
            }
        }
        // Moves by the full declared size, padded, but never past end; each step is at least 8
        // bytes, so the loop finishes.
        pos = data + even(size) < end ? size_t(data + even(size)) : end;
    }
}

bool isHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that isHex accepts: 'B' | 0x20 is 'b', which gives 11.
int hexValue(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Collects the picture and sound chunks between pos and end; false when a
// damaged list ends the whole walk.
bool walkMovi(AviReader* r, const Streams* s, uint64_t pos, uint64_t end, int depth) {
    while (pos + 8 <= end) {
        uint8_t h[12];
        // Only the 8-byte header is read here; the list type is fetched separately, since a plain
        // chunk may have fewer than 4 bytes after its header.
        if (!readAt(r->f, pos, h, 8)) return false;
        uint32_t size = leU32(h + 4);
        uint64_t data = pos + 8;
        if (!memcmp(h, "LIST", 4)) {
            if (size < 4) return false;
            if (!readAt(r->f, data, h + 8, 4)) return false;
            // "rec " lists group chunks and are entered; other lists, and those nested too deep,
            // are skipped whole.
            if (!memcmp(h + 8, "rec ", 4) && depth < kMaxRecDepth) {
                uint64_t listEnd = data + size < end ? data + size : end;
                if (!walkMovi(r, s, data + 4, listEnd, depth + 1)) return false;
            }
            pos = data + even(size);
            continue;
        }
        if (isHex(h[0]) && isHex(h[1])) {
            // The first two characters are the stream number in hexadecimal: "01wb" is sound of
            // stream 1.
            int stream = hexValue(h[0]) * 16 + hexValue(h[1]);
            // A chunk cut off by the end of the file is indexed with the bytes that are there.
            uint32_t have = data >= r->fileSize ? 0 : uint32_t(size < r->fileSize - data ? size : r->fileSize - data);
            // Only the chosen streams are collected. videoOk and audioOk are one higher than the
            // stream number, so a missing stream compares with -1 and never matches.
            bool picture = (!memcmp(h + 2, "db", 2) || !memcmp(h + 2, "dc", 2)) && stream == s->videoOk - 1;
            bool sound = !memcmp(h + 2, "wb", 2) && stream == s->audioOk - 1 && r->info.channels > 0;
            if (picture && r->video.n < kMaxPictures) addChunk(&r->video, data, have, 0);
            if (sound) {
                int64_t first = 0;
                if (r->audio.n) {
                    const AviChunk& prev = r->audio.v[r->audio.n - 1];
                    // A frame has 2 bytes for each channel: after a stereo chunk of 4096 bytes the
                    // next starts 1024 frames later. The test for channels above 0 keeps this from
                    // dividing by zero.
                    first = prev.firstFrame + prev.size / (2 * r->info.channels);
                }
                addChunk(&r->audio, data, have, first);
            }
        }
        pos = data + even(size);
    }
    return true;
}

// The four letters are compared exactly, so a mixed-case spelling such as "Mjpg" is refused.
bool videoCodecOk(const char* c) {
    static const char* const kNames[] = {"MJPG", "mjpg", "AVI1", "avi1", "JPEG", "jpeg"};
    for (const char* n : kNames)
        if (!memcmp(c, n, 4)) return true;
    return false;
}

struct ListAt {
    uint64_t pos;  // of the "LIST" letters
    uint32_t size;
    bool seen;
};

// The checks of the opening, in the order the file meets them; a message or null.
const char* openChecks(AviReader* r, char* msg, size_t msgCap) {
    uint8_t h[12];
    if (r->fileSize < 12 || !readAt(r->f, 0, h, 12) || memcmp(h, "RIFF", 4) || memcmp(h + 8, "AVI ", 4))
        return "not an AVI file (no RIFF AVI header)";
    if (r->fileSize < 24) return "no AVI header list";
    ListAt hdrl = {}, movi = {};
    // Looks through the top-level chunks for the two lists in either order and stops once it has
    // both; only the first of each kind counts.
    for (uint64_t pos = 12; pos + 12 <= r->fileSize && !(hdrl.seen && movi.seen);) {
        if (!readAt(r->f, pos, h, 12)) break;
        uint32_t size = leU32(h + 4);
        if (!memcmp(h, "LIST", 4)) {
            ListAt* l = !memcmp(h + 8, "hdrl", 4) ? &hdrl : !memcmp(h + 8, "movi", 4) ? &movi : nullptr;
            if (l && !l->seen) *l = {pos, size, true};
        }
        pos += 8 + even(size);
    }
    if (!hdrl.seen) return "no AVI header list";
    if (!movi.seen) return "no movie data in the AVI";

    // The size includes the four type letters, hence at least 4. The upper limit bounds the
    // allocation below.
    if (hdrl.size < 4 || hdrl.size > kMaxHeaderList || hdrl.pos + 8 + hdrl.size > r->fileSize) return "damaged AVI header list";
    uint8_t* list = static_cast<uint8_t*>(malloc(hdrl.size));
    if (!list || !readAt(r->f, hdrl.pos + 8, list, hdrl.size)) {
        free(list);
        return "damaged AVI header list";
    }
    Streams s = {};
    AviInfo* info = &r->info;
    // The buffer starts with the type letters, so the chunks begin at 4.
    walkHeader(list, 4, hdrl.size, -1, 0, &s, info);
    free(list);

    // An unfinished file keeps the provisional size 4: its chunks run to the end.
    uint64_t moviStart = movi.pos + 12, moviEnd = movi.pos + 8 + uint64_t(movi.size);
    if (movi.size <= 4 || moviEnd > r->fileSize) moviEnd = r->fileSize;

    if (!s.videoOk) return "the AVI has no video stream";
    if (!videoCodecOk(s.videoCodec)) {
        snprintf(msg, msgCap, "video codec '%.4s' is not MJPEG (encode with -c:v mjpeg)", s.videoCodec);
        return msg;
    }
    if (s.audioOk) {
        // Format 1 is plain PCM, and 0xFFFE is the extensible header, of which only the bit depth
        // is checked.
        if ((s.audioTag != 1 && s.audioTag != 0xFFFE) || s.audioBits != 16) {
            snprintf(msg, msgCap, "audio is not 16-bit PCM (format %d, %d bits; encode with -c:a pcm_s16le)", s.audioTag, s.audioBits);
            return msg;
        }
        if (info->channels != 1 && info->channels != 2) return "audio must be mono or stereo";
        if (info->sampleRate < 1000 || info->sampleRate > 192000) return "audio sample rate out of range";
        info->hasAudio = 1;
    } else {
        info->channels = 0;
        info->sampleRate = 0;
    }
    // Without a usable stream rate the main header's microseconds per picture are used: 33333
    // gives 1000000 / 33333, about 30 a second.
    if (info->rate == 0 || info->scale == 0) {
        info->rate = 1000000;
        info->scale = s.usPerFrame;
        if (!info->scale) return "the AVI has no frame rate";
    }
    // The result is ignored on purpose: chunks indexed before the damage can still be played, and
    // an empty picture list is caught next.
    walkMovi(r, &s, moviStart, moviEnd, 0);
    if (!r->video.n) return "the AVI has no video frames";
    info->videoFrames = int(r->video.n);
    if (r->audio.n) {
        const AviChunk& last = r->audio.v[r->audio.n - 1];
        info->audioFrames = last.firstFrame + last.size / (2 * info->channels);
    }
    return nullptr;
}

}  // namespace

AviReader* aviReadOpen(const char* path, AviInfo* info, char* err, size_t errCap) {
    if (err && errCap) err[0] = 0;
    if (!path) {
        setErr(err, errCap, "no path");
        return nullptr;
    }
    // Zeroed memory gives a null file and empty lists, so aviReadClose can free the reader at any
    // stage.
    AviReader* r = static_cast<AviReader*>(calloc(1, sizeof(AviReader)));
    if (!r) {
        setErr(err, errCap, "out of memory");
        return nullptr;
    }
    char msg[160];
    const char* why = nullptr;
    char kind[80];
    r->f = portOpenFileStream(path, kind, sizeof kind);
    // errno is read right after the open, before another call can change it.
    if (!r->f) why = errno == ENOENT ? "cannot open the file" : kind;
    off_t end = -1;
    if (!why && (fseeko(r->f, 0, SEEK_END) != 0 || (end = ftello(r->f)) < 0)) why = "cannot read the file";
    if (!why) {
        r->fileSize = uint64_t(end);
        why = r->fileSize > kMaxFile ? "file larger than 2 GB" : openChecks(r, msg, sizeof msg);
    }
    if (why) {
        // The message may lie in msg or kind, which are local, so it is copied out here.
        setErr(err, errCap, why);
        aviReadClose(r);
        return nullptr;
    }
    if (info) *info = r->info;
    return r;
}

const AviInfo* aviReadInfo(const AviReader* r) { return r ? &r->info : nullptr; }

// -1 means no such picture; 0 is a picture chunk with no data.
long aviReadVideoSize(const AviReader* r, int index) {
    if (!r || index < 0 || size_t(index) >= r->video.n) return -1;
    return long(r->video.v[index].size);
}

// Returns the size on success and -1 on failure. A size of 0 is passed on without touching buf,
// and a buffer that is too small is refused, not partly filled.
long aviReadVideo(AviReader* r, int index, uint8_t* buf, size_t cap) {
    long size = aviReadVideoSize(r, index);
    if (size <= 0) return size;
    if (!buf || cap < size_t(size) || !readAt(r->f, r->video.v[index].off, buf, size_t(size))) return -1;
    return size;
}

// Fills out with up to frames interleaved sample frames from start and returns how many it wrote.
// Fewer come back at the end of the sound or after a failed read, and the rest of out is not
// cleared.
int aviReadAudio(AviReader* r, int64_t start, int frames, int16_t* out) {
    if (!r || !r->info.hasAudio || !r->audio.n || frames <= 0 || start < 0 || !out) return 0;
    const AviChunkList* a = &r->audio;
    int ch = r->info.channels;
    // The last chunk whose first frame is at or before `start`.
    size_t lo = start >= a->v[r->lastAudio].firstFrame ? r->lastAudio : 0, hi = a->n - 1;
    while (lo < hi) {
        // The middle is rounded up because lo = mid keeps mid in the range: with lo 4 and hi 5,
        // rounding down would pick 4 forever.
        size_t mid = lo + (hi - lo + 1) / 2;
        if (a->v[mid].firstFrame <= start)
            lo = mid;
        else
            hi = mid - 1;
    }
    int got = 0;
    for (size_t ci = lo; ci < a->n && got < frames; ci++) {
        const AviChunk& c = a->v[ci];
        // Position within this chunk: with chunks of 1024 frames, start 1500 lands in the second
        // chunk at 476. Later chunks are entered at 0.
        int64_t have = c.size / (2 * ch), at = start + got - c.firstFrame;
        // Passes over empty chunks, and over the last one when start lies beyond its end.
        if (at < 0 || at >= have) continue;
        int n = int(have - at < frames - got ? have - at : frames - got);
        uint8_t* dst = reinterpret_cast<uint8_t*>(out + size_t(got) * size_t(ch));
        size_t bytes = size_t(n) * size_t(ch) * 2;
        if (!readAt(r->f, c.off + uint64_t(at) * uint64_t(ch) * 2, dst, bytes)) break;
        // The file's samples are little-endian; each pair is rebuilt in place as a native value,
        // whatever the host's byte order.
        for (size_t i = 0; i < bytes; i += 2) {
            int16_t v = int16_t(uint16_t(dst[i] | dst[i + 1] << 8));
            memcpy(dst + i, &v, 2);
        }
        got += n;
        // Playback usually asks for the following frames next, so the search can begin at this
        // chunk and skip the earlier ones.
        r->lastAudio = ci;
    }
    return got;
}

// Accepts a reader that aviReadOpen left half built, with no file or with empty lists.
void aviReadClose(AviReader* r) {
    if (!r) return;
    if (r->f) fclose(r->f);
    free(r->video.v);
    free(r->audio.v);
    free(r);
}
