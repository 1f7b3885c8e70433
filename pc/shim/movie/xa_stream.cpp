// The XA stream: sectors pulled from the disc's XA handle (or PCM from a
// movie replacement), the first file and channel met kept, decoded into a
// one-sector ring and fed to the sink in 20 ms chunks from the tick. Sectors
// coded at 18900 Hz are doubled to the stream's 37800 Hz, so that the clock
// keeps counting 37800 Hz frames.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pc/port_paths.h"
#include "pc/snd_debug.h"
#include "pc/snd_xa.h"
#include "psyx.h"

namespace {

// Each tick, xaPumpLocked works out how many chunks are due and xaFeed hands them from the ring to
// the sink and the optional WAV dump, refilling the ring whenever it runs empty. sndXaArm sets the
// first sector and sndXaStart clears the rest of the playing state, so a new position is armed
// before the start. The stream then runs until its source has ended and the ring is drained, or
// until sndXaStop. Shared state is guarded by xaLock; xaActive is atomic so that sndXaActive can
// read it without the lock.
constexpr int kSkipLimit = 64, kMaxChunksPerTick = 4;

struct XaStream {
    // Two sectors' worth of samples, because xaDoubleRate expands a sector in place.
    int16_t ring[2 * SND_XA_SECTOR_SAMPLES];
    int upPrev[2] = {};  // last sample of each channel from an 18900 Hz sector
    // ringPos and ringCount are in frames, not samples: an index into the ring is ringPos *
    // ringChannels.
    int ringPos = 0, ringCount = 0, ringChannels = 1;
    SndXaState state{};
    long nextLba = 0;
    bool ended = false;
    int file = -1, channel = -1;
    // skipRun restarts at each sector of the chosen channel, while skipped is the total; produced
    // counts frames, outSamples single samples.
    long skipRun = 0, produced = 0, underruns = 0;
    bool wasEmpty = false;
    double startMs = 0;
    long sectors = 0, decoded = 0, skipped = 0, outSamples = 0, peak = 0, ticks = 0;
    long long sumAbs = 0;
    SndXaPcmFn pcm = nullptr;
    void* pcmCtx = nullptr;
    int pcmChannels = 0;
    SndXaReadFn read = nullptr;
    void* readCtx = nullptr;
    const SndXaSink* sink = nullptr;
    void* sinkCtx = nullptr;
};

struct XaDump {
    FILE* fp = nullptr;
    long bytes = 0;
    int channels = 0;
    bool registered = false;
};

std::mutex xaLock;
XaStream xa;
XaDump xaDump;
std::atomic<int> xaActive{0};

// The kit's clock: the stream keeps to the frames in a headless run.
double nowMs() { return PsyX_ClockMs(); }

void putLe(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = uint8_t(v >> (8 * i));
}

// The sizes are known only now, so the header is written over the 44 bytes dumpOpen reserved. The
// RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 on top of the data. Stopping a
// stream does not come here: the file stays open until the next dumpOpen with a path set, or the
// exit.
void dumpClose() {
    if (!xaDump.fp) return;
    int ch = xaDump.channels ? xaDump.channels : 2;
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    putLe(h + 4, uint32_t(xaDump.bytes + 36), 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2);
    putLe(h + 22, ch, 2);
    putLe(h + 24, SND_XA_RATE, 4);
    putLe(h + 28, ch * SND_XA_RATE * 2, 4);
    putLe(h + 32, ch * 2, 2);
    putLe(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    putLe(h + 40, uint32_t(xaDump.bytes), 4);
    fseek(xaDump.fp, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, xaDump.fp);
    fclose(xaDump.fp);
    xaDump.fp = nullptr;
}

void dumpAtExit() {
    std::lock_guard<std::mutex> lock(xaLock);
    dumpClose();
}

void dumpOpen() {
    const char* path = getenv("SND_XA_DUMP");
    if (!path || !*path) return;
    dumpClose();
    // registered survives the reset, so the exit handler is installed once however many dumps are
    // opened.
    xaDump = XaDump{nullptr, 0, 0, xaDump.registered};
    char why[PORT_PATH_MAX + 64];
    xaDump.fp = portCreateFileStream(path, why, sizeof why);
    if (!xaDump.fp) {
        sndDebugLine("xa dump: cannot open %s\n", why);
        return;
    }
    static const uint8_t zeros[44] = {};
    fwrite(zeros, 1, sizeof zeros, xaDump.fp);
    if (!xaDump.registered) atexit(dumpAtExit);
    xaDump.registered = true;
    sndDebugLine("xa dump %s\n", path);
}

// A WAV header states one channel count, so the first chunk fixes it and chunks of another count
// are left out. count must not exceed one sector of samples, the size of buf.
void dumpAppend(const int16_t* pcm, int count, int channels) {
    if (!xaDump.fp) return;
    if (!xaDump.channels) xaDump.channels = channels;
    if (channels != xaDump.channels) return;
    uint8_t buf[SND_XA_SECTOR_SAMPLES * 2];
    for (int i = 0; i < count; i++) putLe(buf + 2 * i, uint16_t(pcm[i]), 2);
    xaDump.bytes += long(fwrite(buf, 1, size_t(count) * 2, xaDump.fp));
}

void xaEnd() { xa.ended = true; }

// Each frame becomes two: the midpoint from the previous frame, then itself.
void xaDoubleRate(int channels) {
    int frames = SND_XA_SECTOR_SAMPLES / channels;
    // Saved before the loop, which overwrites these places. For mono both entries are the same
    // sample.
    int last[2] = {xa.ring[(frames - 1) * channels], xa.ring[(frames - 1) * channels + channels - 1]};
    // Runs backwards because frame i lands at 2i and 2i + 1: going forwards would overwrite frames
    // not yet read. With 100 before it, a frame of 200 becomes 150, 200; the first frame takes its
    // neighbour from the previous sector, so the join is smooth too.
    for (int i = frames - 1; i >= 0; i--)
        for (int c = 0; c < channels; c++) {
            int cur = xa.ring[i * channels + c];
            int prev = i > 0 ? xa.ring[(i - 1) * channels + c] : xa.upPrev[c];
            xa.ring[(2 * i + 1) * channels + c] = int16_t(cur);
            xa.ring[2 * i * channels + c] = int16_t((prev + cur) >> 1);
        }
    xa.upPrev[0] = last[0];
    xa.upPrev[1] = last[1];
}

void xaFillFromPcm() {
    if (xa.ended) return;
    // The source is asked for frames and answers in frames, already at the stream's rate since
    // nothing is doubled here. The division relies on sndXaSetPcm, which sets a reader only
    // together with a count of 1 or 2.
    int n = xa.pcm(xa.pcmCtx, xa.ring, SND_XA_SECTOR_SAMPLES / xa.pcmChannels);
    if (n <= 0) {
        sndDebugLine("xa end (pcm source) after %ld frames\n", xa.produced);
        xaEnd();
        return;
    }
    xa.ringPos = 0;
    xa.ringCount = n;
    xa.ringChannels = xa.pcmChannels;
}

// Returns with frames in the ring or with xa.ended set, which is why an empty ring afterwards
// means the end to xaFeedOnce.
void xaFillRing() {
    if (xa.pcm) {
        xaFillFromPcm();
        return;
    }
    uint8_t raw[SND_XA_RAW];
    while (!xa.ended) {
        if (!xa.read || !xa.read(xa.readCtx, int32_t(xa.nextLba), raw)) {
            sndDebugLine("xa end (source) at lba %ld\n", xa.nextLba);
            xaEnd();
            return;
        }
        xa.nextLba++;
        xa.sectors++;
        SndXaSector sec;
        bool audio = sndXaClassify(raw, sizeof raw, &sec) && sec.kind == 1;
        if (audio && xa.file < 0) {
            xa.file = sec.file;
            xa.channel = sec.channel;
            sndDebugLine("xa select file=%d channel=%d coding=%02x\n", xa.file, xa.channel, sec.coding);
        }
        if (audio && sec.file == xa.file && sec.channel == xa.channel) {
            xa.skipRun = 0;
            if (sndXaDecodeAudio(raw, sizeof raw, xa.ring, SND_XA_SECTOR_SAMPLES, &xa.state) < 0) continue;
            xa.decoded++;
            xa.ringChannels = (sec.coding & 1) ? 2 : 1;
            xa.ringPos = 0;
            xa.ringCount = SND_XA_SECTOR_SAMPLES / xa.ringChannels;
            if (sec.coding & 0x04) {
                xaDoubleRate(xa.ringChannels);
                xa.ringCount *= 2;
            }
            // The end-of-file bit stops further reads, but the frames just decoded still play.
            if (sec.submode & 0x80) xaEnd();
            return;
        }
        xa.skipped++;
        // Video sectors and other channels' audio between the stream's own are normal; 64 in a row
        // are passed over and the 65th ends the stream.
        if (++xa.skipRun > kSkipLimit) {
            sndDebugLine("xa end (%ld sectors without audio) at lba %ld\n", xa.skipRun, xa.nextLba);
            xaEnd();
        }
    }
}

int xaFeedOnce(int need) {
    if (xa.ringCount == 0) xaFillRing();
    int n = xa.ringCount < need ? xa.ringCount : need;
    if (n <= 0) return 0;
    const int16_t* p = xa.ring + xa.ringPos * xa.ringChannels;
    int count = n * xa.ringChannels;
    if (xa.sink && xa.sink->samples) xa.sink->samples(xa.sinkCtx, p, count, xa.ringChannels);
    dumpAppend(p, count, xa.ringChannels);
    for (int i = 0; i < count; i++) {
        long m = p[i] < 0 ? -long(p[i]) : p[i];
        if (m > xa.peak) xa.peak = m;
        xa.sumAbs += m;
    }
    xa.outSamples += count;
    xa.ringPos += n;
    xa.ringCount -= n;
    xa.produced += n;
    return n;
}

// A chunk may straddle two ring fills, and the sink is then called once for each part. A stereo
// sector at 37800 Hz has 2016 frames: two chunks of 756 leave 504, and the third takes 252 more
// from the next sector.
int xaFeed(int need) {
    int total = 0;
    while (total < need) {
        int n = xaFeedOnce(need - total);
        if (n == 0) break;
        total += n;
    }
    return total;
}

// A negative answer means no usable device and sends xaPumpLocked to the clock; a sink without a
// space function is taken to have room for one chunk.
int sinkSpace() {
    if (!xa.sink) return -1;
    return xa.sink->space ? xa.sink->space(xa.sinkCtx) : SND_XA_CHUNK;
}

int sinkQueued() { return xa.sink && xa.sink->queued ? xa.sink->queued(xa.sinkCtx) : -1; }

void xaPumpLocked() {
    // Under virtual time the device plays at the wall's pace while the
    // frames run ahead: the clock, not the device, says what is due.
    bool byClock = PsyX_VirtualTime() != 0;
    if (xa.sink && !xa.sink->space && !byClock) {
        xaFeed(SND_XA_CHUNK);
        return;
    }
    int space = sinkSpace();
    if (space < 0 || byClock) {
        // Frames that should have been produced since the start: 100 ms make 3780, or five chunks.
        // Four go out in this tick and the fifth waits for the next, so a long stall is caught up
        // gradually.
        long due = long((nowMs() - xa.startMs) * double(SND_XA_RATE) / 1000);
        for (int i = 0; i < kMaxChunksPerTick && due >= xa.produced + SND_XA_CHUNK; i++)
            if (!xaFeed(SND_XA_CHUNK)) break;
        return;
    }
    int queued = sinkQueued();
    // An empty queue is an underrun only in mid-stream, not before the first chunk or after the
    // source has ended. wasEmpty makes one gap count once however many ticks it lasts.
    if (queued == 0 && xa.produced > 0 && !xa.ended) {
        if (!xa.wasEmpty) xa.underruns++;
        xa.wasEmpty = true;
    } else if (queued > 0) {
        xa.wasEmpty = false;
    }
    for (int i = 0; i < kMaxChunksPerTick && space > SND_XA_CHUNK - 1; i++) {
        if (!xaFeed(SND_XA_CHUNK)) break;
        // Asked again after each feed, since one chunk can take more than one of the sink's
        // buffers.
        space = sinkSpace();
    }
}

long xaMean() { return xa.outSamples ? long(xa.sumAbs / xa.outSamples) : 0; }

}  // namespace

void sndXaSetSource(SndXaReadFn read, void* ctx) {
    std::lock_guard<std::mutex> lock(xaLock);
    xa.read = read;
    xa.readCtx = ctx;
}

// While set, this reader takes precedence over the sector source, also across restarts. A null
// reader or another channel count clears it and returns the stream to sectors.
void sndXaSetPcm(int channels, SndXaPcmFn read, void* ctx) {
    std::lock_guard<std::mutex> lock(xaLock);
    bool ok = read && (channels == 1 || channels == 2);
    xa.pcm = ok ? read : nullptr;
    xa.pcmCtx = ok ? ctx : nullptr;
    xa.pcmChannels = ok ? channels : 0;
}

// The pointer is kept, not the struct, so the sink must outlive its use here.
void sndXaSetSink(const SndXaSink* sink, void* ctx) {
    std::lock_guard<std::mutex> lock(xaLock);
    sndDebugOn();
    xa.sink = sink;
    xa.sinkCtx = ctx;
}

void sndXaUseOpenAl() { sndXaSetSink(&xaAlSink, nullptr); }

void sndXaCloseOpenAl() {
    std::lock_guard<std::mutex> lock(xaLock);
    xaAlClose();
}

void sndXaArm(int32_t sector) {
    std::lock_guard<std::mutex> lock(xaLock);
    xa.nextLba = sector;
    xa.produced = 0;
    xa.underruns = 0;
    xa.wasEmpty = false;
    sndDebugLine("xa arm lba=%ld\n", long(sector));
}

// nextLba is left alone: without a new sndXaArm the stream goes on after the last sector read.
void sndXaStart() {
    std::lock_guard<std::mutex> lock(xaLock);
    xa.ringPos = xa.ringCount = 0;
    xa.ringChannels = 1;
    sndXaResetState(&xa.state);
    xa.upPrev[0] = xa.upPrev[1] = 0;
    xa.file = xa.channel = -1;
    xa.skipRun = 0;
    xa.ended = false;
    xa.produced = xa.underruns = 0;
    xa.wasEmpty = false;
    xa.sectors = xa.decoded = xa.skipped = xa.outSamples = xa.peak = xa.ticks = 0;
    xa.sumAbs = 0;
    xaActive = 1;
    xa.startMs = nowMs();
    xaAlRetry();
    dumpOpen();
    sndDebugLine("xa start lba=%ld\n", xa.nextLba);
}

void sndXaStop() {
    std::lock_guard<std::mutex> lock(xaLock);
    // Cleared before the activity check, so the position returns to 0 even when the stream had
    // already run out by itself.
    xa.produced = 0;
    xa.underruns = 0;
    if (!xaActive) return;
    xaActive = 0;
    xa.ended = true;
    if (xa.sink && xa.sink->stop) xa.sink->stop(xa.sinkCtx);
    sndDebugLine("xa stop sectors=%ld decoded=%ld video=%ld samples=%ld\n", xa.sectors, xa.decoded, xa.skipped,
            xa.outSamples);
}

void sndXaTick() {
    std::lock_guard<std::mutex> lock(xaLock);
    if (!xaActive) return;
    xaPumpLocked();
    // The sink is not stopped here, so what it still has queued plays out although the stream
    // already counts as inactive.
    if (xa.ended && xa.ringCount == 0) {
        xaActive = 0;
        sndDebugLine("xa done sectors=%ld decoded=%ld video=%ld samples=%ld peak=%ld mean=%ld dropped=%ld underruns=%ld\n",
                xa.sectors, xa.decoded, xa.skipped, xa.outSamples, xa.peak, xaMean(), xaAlDroppedChunks(),
                xa.underruns);
        return;
    }
    if (++xa.ticks % 64 == 0)
        sndDebugLine("xa tick %ld produced=%ld sectors=%ld decoded=%ld queued=%d\n", xa.ticks, xa.produced, xa.sectors,
                xa.decoded, sinkQueued());
}

// Frames produced less those still queued are the ones heard: 3024 produced with 1512 queued gives
// 1512. Under virtual time the queue is ignored, as the device lags behind the frames. The clamp
// covers a sink still holding frames after sndXaArm has zeroed produced.
long sndXaPosition() {
    std::lock_guard<std::mutex> lock(xaLock);
    int q = PsyX_VirtualTime() ? -1 : sinkQueued();
    long pos = q >= 0 ? xa.produced - q : xa.produced;
    return pos < 0 ? 0 : pos;
}

long sndXaQueuedFrames() {
    std::lock_guard<std::mutex> lock(xaLock);
    int q = sinkQueued();
    return q < 0 ? 0 : q;
}

long sndXaUnderruns() {
    std::lock_guard<std::mutex> lock(xaLock);
    return xa.underruns;
}

int sndXaActive() { return xaActive.load(); }
