#include "pc/wav.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr uint64_t kMaxBytes = 536870912;
constexpr uint64_t kMaxFrames = 536870912;
constexpr uint32_t kMaxChunk = 2147483647;

// Only the first message is kept: later ones would describe consequences.
__attribute__((format(printf, 3, 4))) void wavSetErr(char* err, size_t cap, const char* fmt, ...) {
    if (!err || cap == 0 || err[0]) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err, cap, fmt, ap);
    va_end(ap);
}

bool wavReadAt(FILE* f, uint64_t ofs, void* dst, size_t n) {
    return fseeko(f, off_t(ofs), SEEK_SET) == 0 && fread(dst, 1, n, f) == n;
}

struct Fmt {
    bool seen;
    unsigned tag;
    unsigned channels;
    uint32_t rate;
    unsigned bits;
};

// Where the walk lost the chunk list: a header that names no chunk (the size
// of the chunk before it lied), a chunk whose size runs past the file's end,
// or one too large for the walk to follow. A needed chunk not found past such
// a place is its consequence, so the place is what a refusal names.
enum LostKind { kNotLost, kStray, kPastEnd, kTooLarge };
struct Lost {
    LostKind kind;
    char id[5];  // the chunk at fault: for a stray header the one before it ("" when none is)
    uint32_t size;
    uint64_t at;  // where the stray header is
};

// A chunk id is four printable characters.
bool isChunkId(const uint8_t* id) {
    for (int i = 0; i < 4; i++)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// The id as a word: "fmt " is the fmt chunk.
void chunkName(char* out, const uint8_t* id) {
    memcpy(out, id, 4);
    out[4] = 0;
    for (int i = 3; i > 0 && out[i] == ' '; i--) out[i] = 0;
}

// The refusal for a needed chunk the walk did not find.
void sayMissing(char* err, size_t cap, const char* missing, const Lost& lost, uint64_t size) {
    const unsigned long claimed = lost.size;
    switch (lost.kind) {
        case kNotLost: wavSetErr(err, cap, "%s", missing); return;
        case kStray:
            if (!lost.id[0])
                wavSetErr(err, cap, "no chunk starts after the RIFF WAVE header (byte %llu)", (unsigned long long)lost.at);
            else
                wavSetErr(err, cap, "the %s chunk's size (%lu) leads to byte %llu, where no chunk starts", lost.id,
                          claimed, (unsigned long long)lost.at);
            return;
        case kPastEnd:
            wavSetErr(err, cap, "the %s chunk's size (%lu) runs past the file's end (%llu bytes)", lost.id, claimed,
                      (unsigned long long)size);
            return;
        case kTooLarge:
            wavSetErr(err, cap, "the %s chunk's size (%lu) is over %lu bytes", lost.id, claimed, (unsigned long)kMaxChunk);
            return;
    }
}

}  // namespace

int wavInfoRead(FILE* f, WavInfo* info, char* err, size_t errCap) {
    if (err && errCap) err[0] = 0;
    if (!info) {
        wavSetErr(err, errCap, "unreadable file");
        return -1;
    }
    memset(info, 0, sizeof *info);
    if (!f || fseeko(f, 0, SEEK_END) != 0) {
        wavSetErr(err, errCap, "unreadable file");
        return -1;
    }
    off_t end = ftello(f);
    if (end < 0) {
        wavSetErr(err, errCap, "unreadable file");
        return -1;
    }
    uint64_t size = uint64_t(end);
    uint8_t h[12];
    if (size < 12 || !wavReadAt(f, 0, h, 12) || memcmp(h, "RIFF", 4) || memcmp(h + 8, "WAVE", 4)) {
        wavSetErr(err, errCap, "not a WAV file (no RIFF WAVE header)");
        return -1;
    }
    Fmt fmt{};
    bool haveData = false;
    uint64_t dataSize = 0;
    Lost lost{};
    char before[5] = "";
    uint32_t beforeSize = 0;
    uint64_t pos = 12;
    while (pos + 8 <= size) {
        uint8_t ch[8];
        if (!wavReadAt(f, pos, ch, 8)) break;
        uint32_t len = leU32(ch + 4);
        uint64_t body = pos + 8;
        if (lost.kind == kNotLost && !isChunkId(ch)) {
            lost = Lost{kStray, {}, beforeSize, pos};
            memcpy(lost.id, before, sizeof before);
        } else if (lost.kind == kNotLost && (body + len > size || len > kMaxChunk)) {
            lost = Lost{body + len > size ? kPastEnd : kTooLarge, {}, len, pos};
            chunkName(lost.id, ch);
        }
        if (len > kMaxChunk) break;
        chunkName(before, ch);
        beforeSize = len;
        if (!memcmp(ch, "fmt ", 4) && !fmt.seen) {
            uint8_t b[40] = {};
            size_t want = len < 40 ? len : 40;
            if (len < 16 || !wavReadAt(f, body, b, want)) {
                wavSetErr(err, errCap, "damaged fmt chunk");
                return -1;
            }
            fmt.seen = true;
            fmt.tag = leU16(b);
            fmt.channels = leU16(b + 2);
            fmt.rate = leU32(b + 4);
            fmt.bits = leU16(b + 14);
            if (fmt.tag == 0xFFFE && len >= 40) fmt.tag = leU16(b + 24);
        } else if (!memcmp(ch, "data", 4) && !haveData) {
            haveData = true;
            info->dataOfs = body;
            dataSize = body + len <= size ? len : size - body;
            info->dataMissing = len - dataSize;
        } else if (!memcmp(ch, "smpl", 4) && !info->hasSmpl && len >= 36) {
            uint8_t b[60] = {};
            if (wavReadAt(f, body, b, len < 60 ? len : 60)) {
                info->hasSmpl = 1;
                info->rootNote = leU32(b + 12);
                if (leU32(b + 28) != 0 && len >= 60) {
                    info->hasLoop = 1;
                    info->loopStart = leU32(b + 44);
                    info->loopEnd = leU32(b + 48);
                }
            }
        }
        pos = body + len + (len & 1);
    }
    if (!fmt.seen) {
        sayMissing(err, errCap, "no fmt chunk", lost, size);
        return -1;
    }
    if (fmt.tag != 1 || fmt.bits != 16) {
        wavSetErr(err, errCap, "not 16-bit PCM (format %u, %u bits)", fmt.tag, fmt.bits);
        return -1;
    }
    if (fmt.channels == 0) {
        wavSetErr(err, errCap, "no channels (%d)", int(fmt.channels));
        return -1;
    }
    if (fmt.channels > 2) {
        wavSetErr(err, errCap, "more than 2 channels (%d)", int(fmt.channels));
        return -1;
    }
    if (fmt.rate < uint32_t(kMinRate) || fmt.rate > uint32_t(kMaxRate)) {
        wavSetErr(err, errCap, "sample rate %lld Hz out of range (%d..%d)", (long long)fmt.rate, kMinRate, kMaxRate);
        return -1;
    }
    if (!haveData) {
        sayMissing(err, errCap, "no data chunk", lost, size);
        return -1;
    }
    info->channels = int(fmt.channels);
    info->rate = int(fmt.rate);
    info->frames = uint32_t(dataSize / (2 * fmt.channels));
    if (info->frames == 0) {
        wavSetErr(err, errCap, "no samples");
        return -1;
    }
    if (info->hasLoop && info->loopStart < info->frames && info->loopEnd >= info->loopStart) {
        if (info->loopEnd > info->frames - 1) info->loopEnd = info->frames - 1;
    } else {
        info->hasLoop = 0;
    }
    return 0;
}

uint32_t wavReadFrames(FILE* f, const WavInfo* info, uint32_t first, int16_t* out, uint32_t n) {
    if (!f || !info || !out || first >= info->frames || info->channels < 1) return 0;
    if (n > info->frames - first) n = info->frames - first;
    size_t frameBytes = 2 * size_t(info->channels);
    if (fseeko(f, off_t(info->dataOfs + uint64_t(first) * frameBytes), SEEK_SET) != 0) return 0;
    uint8_t chunk[4096];
    size_t perRead = sizeof chunk / frameBytes;
    uint32_t done = 0;
    while (done < n) {
        size_t want = n - done < perRead ? n - done : perRead;
        size_t got = fread(chunk, 1, want * frameBytes, f) / frameBytes;
        for (size_t i = 0; i < got * size_t(info->channels); i++)
            out[size_t(done) * size_t(info->channels) + i] = int16_t(leU16(chunk + 2 * i));
        done += uint32_t(got);
        if (got < want) break;
    }
    return done;
}

namespace {

// The file open and its header read, for every frame to be read: null with
// the reason, which a load and a stream give alike.
FILE* openForFrames(const char* path, WavInfo* info, char* err, size_t errCap) {
    if (err && errCap) err[0] = 0;
    char kind[80];
    FILE* f = portOpenFileStream(path, kind, sizeof kind);
    if (!f) {
        wavSetErr(err, errCap, "%s", errno == ENOENT ? "cannot open the file" : kind);
        return nullptr;
    }
    if (wavInfoRead(f, info, err, errCap) != 0) {
        fclose(f);
        return nullptr;
    }
    uint64_t bytes = uint64_t(info->frames) * 2 * uint64_t(info->channels);
    if (bytes > kMaxBytes) {
        fclose(f);
        wavSetErr(err, errCap, "too long (%lu frames)", (unsigned long)info->frames);
        return nullptr;
    }
    return f;
}

// How many frames at rate `to` the frames at rate `from` make; 0 past the most.
uint64_t resampledFrames(uint32_t frames, int from, int to) {
    uint64_t n = (uint64_t(frames) * uint64_t(to) + uint64_t(from) / 2) / uint64_t(from);
    if (n < 1) n = 1;
    return n > kMaxFrames ? 0 : n;
}

// Output frame i of the resampling from `from` to `to` (r = from / to), by
// mono(k), the mono value of input frame k < frames. *v holds the value
// made last, which an output frame past the input's end repeats.
template <class Mono>
int16_t resampledAt(uint64_t i, uint32_t frames, int from, int to, double r, double* v, Mono mono) {
    if (from == to) {
        *v = mono(i < frames ? i : frames - 1);
    } else if (from < to) {
        double d = double(i) * r;
        double k = std::floor(d), t = d - k;
        uint64_t k0 = uint64_t(k), k1 = k0 + 1;
        *v = (1 - t) * mono(k0 < frames ? k0 : frames - 1) + t * mono(k1 < frames ? k1 : frames - 1);
    } else {
        double d = double(i) * r;
        if (d < double(frames)) {
            double sum = 0, weight = 0;
            for (uint64_t k = uint64_t(std::floor(d)); k < frames && double(k) < d + r; k++) {
                double lo = double(k) > d ? double(k) : d;
                double hi = double(k + 1) < d + r ? double(k + 1) : d + r;
                sum += mono(k) * (hi - lo);
                weight += hi - lo;
            }
            *v = sum / weight;
        }
    }
    double rounded = std::round(*v);
    return int16_t(rounded < -32768 ? -32768 : rounded > 32767 ? 32767 : rounded);
}

double monoOf(const int16_t* frame, int channels) {
    return channels == 1 ? frame[0] : (double(frame[0]) + double(frame[1])) / 2.0;
}

// The input frames a stream holds at once.
constexpr uint32_t kWindow = 16384;

// The mono value of input frame k of the stream, its window moved there
// when k lies outside it (one frame before k kept, which the next output
// frame may ask for again).
double streamMono(WavMonoStream* s, uint64_t k) {
    if (k < s->base || k >= uint64_t(s->base) + s->have) {
        s->base = uint32_t(k ? k - 1 : 0);
        s->have = wavReadFrames(s->f, &s->info, s->base, s->window, kWindow);
        if (k >= uint64_t(s->base) + s->have) {
            s->cut = 1;
            return 0;
        }
    }
    return monoOf(s->window + size_t(k - s->base) * size_t(s->info.channels), s->info.channels);
}

}  // namespace

int16_t* wavLoad(const char* path, WavInfo* info, char* err, size_t errCap) {
    FILE* f = openForFrames(path, info, err, errCap);
    if (!f) return nullptr;
    uint64_t bytes = uint64_t(info->frames) * 2 * uint64_t(info->channels);
    int16_t* pcm = static_cast<int16_t*>(malloc(size_t(bytes)));
    if (!pcm) {
        fclose(f);
        wavSetErr(err, errCap, "out of memory");
        return nullptr;
    }
    uint32_t got = wavReadFrames(f, info, 0, pcm, info->frames);
    fclose(f);
    if (got < info->frames) {
        free(pcm);
        wavSetErr(err, errCap, "the data chunk is cut");
        return nullptr;
    }
    return pcm;
}

int16_t* wavResampleMono(const int16_t* pcm, uint32_t frames, int channels, int from, int to, uint32_t* outFrames) {
    if (!pcm || frames == 0 || (channels != 1 && channels != 2) || from <= 0 || to <= 0 || !outFrames) return nullptr;
    uint64_t n = resampledFrames(frames, from, to);
    int16_t* out = n ? static_cast<int16_t*>(malloc(size_t(n) * 2)) : nullptr;
    if (!out) return nullptr;
    const double r = double(from) / double(to);
    double v = 0;
    auto mono = [&](uint64_t k) { return monoOf(pcm + size_t(k) * size_t(channels), channels); };
    for (uint64_t i = 0; i < n; i++) out[i] = resampledAt(i, frames, from, to, r, &v, mono);
    *outFrames = uint32_t(n);
    return out;
}

int wavMonoOpen(const char* path, int to, WavMonoStream* s, char* err, size_t errCap) {
    memset(s, 0, sizeof *s);
    s->f = to > 0 ? openForFrames(path, &s->info, err, errCap) : nullptr;
    if (!s->f) return -1;
    uint64_t n = resampledFrames(s->info.frames, s->info.rate, to);
    s->window = n ? static_cast<int16_t*>(malloc(size_t(kWindow) * 2 * size_t(s->info.channels))) : nullptr;
    if (!s->window) {
        wavMonoClose(s);
        wavSetErr(err, errCap, "out of memory");
        return -1;
    }
    s->to = to;
    s->frames = uint32_t(n);
    s->r = double(s->info.rate) / double(to);
    return 0;
}

int16_t wavMonoNext(WavMonoStream* s) {
    if (s->next >= s->frames) return 0;
    return resampledAt(s->next++, s->info.frames, s->info.rate, s->to, s->r, &s->v,
                       [s](uint64_t k) { return streamMono(s, k); });
}

void wavMonoClose(WavMonoStream* s) {
    if (s->f) fclose(s->f);
    free(s->window);
    s->f = nullptr;
    s->window = nullptr;
}
