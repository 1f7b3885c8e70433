// The movie decode calls: a frame decoded whole into a shadow picture, handed
// out in slices, and presented when the outermost slice call returns, paced
// to the XA stream's play position so that picture and sound stay together.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "libgpu.h"
#include "pc/libpress.h"
#include "pc/mdec.h"
#include "pc/movie_press.h"
#include "pc/movie_stream.h"
#include "pc/movie_video.h"
#include "pc/snd_xa.h"
#include "pc/video_mod.h"
#include "psyx.h"
#include "shared/le_bytes.h"

namespace {

struct Press {
    bool ready = false;
    HostMdec mdec;
    uint16_t shadow[PRESS_MAX_W * PRESS_MAX_H];
    int w = 0, h = 0;
    bool valid = false;
    long sliceOff = 0;
    int depth = 0;
    void (*callback)() = nullptr;
    HostPressStats s{};
    unsigned long firstFrame = 0, lastFrame = 0;
    long firstMs = 0, lastMs = 0;
};

Press pr;

// The switches are read at the first call, and again on request.
int gMdecDebug = -1, gPacingDebug = -1;

bool mdecDebug() {
    if (gMdecDebug < 0) gMdecDebug = getenv("MDEC_DEBUG") != nullptr;
    return gMdecDebug;
}

bool pacingDebug() {
    if (gPacingDebug < 0) gPacingDebug = getenv("PACING_DEBUG") != nullptr;
    return gPacingDebug;
}

// A headless run waits on the kit's virtual clock, which moves only when
// asked: the movie is then paced by the frames, the same in every run.
long nowMs() {
    if (PsyX_VirtualTime()) return long(PsyX_ClockMs());
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs() {
    if (PsyX_VirtualTime()) {
        PsyX_AdvanceClockTo(PsyX_ClockMs() + 1);
        return;
    }
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
}

void ensureReady() {
    if (pr.ready) return;
    hostMdecInit(&pr.mdec);
    pr.ready = true;
}

void invalidate() {
    pr.valid = false;
    pr.w = pr.h = 0;
    pr.sliceOff = 0;
    pr.depth = 0;
    hostVideoDisable();
}


void pressPaceTo(long due) {
    if (pr.s.frameIndex == 0 || pr.s.stalled) return;
    if (!sndXaActive()) {
        if (pacingDebug()) printf("pacing: frame %lu, no xa stream: decode speed\n", pr.s.frameIndex);
        return;
    }
    long pos = sndXaPosition(), startPos = pos;
    long start = nowMs(), now = start;
    while (pos < due) {
        if (now - start >= PRESS_WAIT_MS) {
            pr.s.capped++;
            if (pos == startPos) {
                pr.s.stalled = 1;
                if (pacingDebug()) printf("pacing: xa clock stuck at %ld (target %ld), pacing off\n", pos, due);
            }
            break;
        }
        sndXaTick();
        sleepMs();
        pos = sndXaPosition();
        now = nowMs();
    }
    long waited = now - start;
    pr.s.waitTotalMs += waited;
    if (waited > pr.s.waitMaxMs) pr.s.waitMaxMs = waited;
    if (pr.s.paced++ == 0) {
        pr.firstFrame = pr.s.frameIndex;
        pr.firstMs = now;
    }
    pr.lastFrame = pr.s.frameIndex;
    pr.lastMs = now;
    if (pacingDebug())
        printf("pacing: frame %lu target %ld pos %ld waited %ld ms t=%ld\n", pr.s.frameIndex, due, pos, waited,
               now - pr.firstMs);
}

void present() {
    if (!pr.valid) return;
    pressPaceTo(pr.s.due);
    DrawSync(0);
    RECT r{0, PRESS_VRAM_Y, short(pr.w), short(pr.h)};
    LoadImage(&r, pr.shadow);
    hostVideoSetSource(0, PRESS_VRAM_Y, pr.w, pr.h);
    pr.s.presented++;
}

// The bitstream of a frame in flight is bounded by its sectors; otherwise by
// the most a full run-level buffer can take (22 bits a halfword at worst).
size_t bitstreamBound(const uint8_t* bs) {
    unsigned long bytes = 0;
    if (hostStInFlight(bs, &bytes)) return bytes;
    return 8 + size_t(leU16(bs)) * 6;
}

void noteFrame(const uint8_t* bs) {
    pr.s.frameIndex = 0;
    pr.s.due = 0;
    uint32_t frameno = 0;
    long due = 0;
    int isEnd = 0;
    if (bs && videoModRecord(bs, &frameno, &due, &isEnd)) {
        pr.s.frameIndex = frameno + (isEnd ? 1 : 0);
        pr.s.due = due;
        if (isEnd) pressPaceTo(due);
        return;
    }
    if (bs && hostStInFlight(bs, nullptr)) {
        const uint8_t* h = bs - ST_HEADER;
        uint32_t n = leU32(h + 8);
        if (leU16(h) == 0x0160 && leU16(h + 2) == 0x8001 && n != 0) {
            pr.s.frameIndex = n;
            pr.s.due = long(n) * PRESS_SAMPLES_PER_FRAME;
            return;
        }
    }
    HostStStats st;
    hostStGetStats(&st);
    if (st.framesDelivered > 0) {
        pr.s.frameIndex = (unsigned long)st.framesDelivered;
        pr.s.due = long(st.framesDelivered) * PRESS_SAMPLES_PER_FRAME;
    }
    if (pacingDebug())
        printf("pacing: no St header at the payload, using the delivered count (%lu)\n",
               (unsigned long)st.framesDelivered);
}

void decodeModFrame(const uint8_t* buf) {
    if (!videoModFrame15(leU32(buf + 4), pr.shadow)) return;
    pr.w = 320;
    pr.h = 416;
    pr.valid = true;
    pr.s.decoded++;
}

void decodeFrame(const uint32_t* buf) {
    int w = 0, h = 0;
    if (!hostStLastFrameSize(&w, &h)) {
        if (mdecDebug()) printf("mdec: no frame size from the stream, nothing decoded\n");
        return;
    }
    if (w <= 0 || h <= 0 || w % 16 || h % 16 || w > PRESS_MAX_W || h > PRESS_MAX_H) {
        if (mdecDebug()) printf("mdec: unusable frame size %dx%d, nothing decoded\n", w, h);
        return;
    }
    HostMdecStats st;
    if (hostMdecDecodeFrame(&pr.mdec, buf, w, h, 15, pr.shadow, &st) != 0) {
        if (mdecDebug()) printf("mdec: frame decode failed (%dx%d)\n", w, h);
        return;
    }
    for (long i = 0, n = long(w) * h; i < n; i++) {
        uint16_t v = pr.shadow[i];
        pr.shadow[i] = uint16_t((v & 0x83E0) | (v & 0x1F) << 10 | (v >> 10 & 0x1F));
    }
    pr.w = w;
    pr.h = h;
    pr.valid = true;
    pr.s.decoded++;
    pr.s.errors += st.errors;
    if (mdecDebug())
        printf("mdec: frame %ld %dx%d macroblocks %d blocks %d errors %d tokens %d\n", pr.s.decoded, w, h,
               st.macroblocks, st.blocks, st.errors, st.tokens);
}

}  // namespace

void DecDCTReset(int) {
    hostMdecInit(&pr.mdec);
    pr.ready = true;
    invalidate();
    pr.s = HostPressStats{};
    pr.firstFrame = pr.lastFrame = 0;
    pr.firstMs = pr.lastMs = 0;
    if (mdecDebug()) printf("mdec: reset\n");
}

void DecDCTvlcBuild(uint16_t*) { ensureReady(); }

int DecDCTvlc2(uint32_t* bs, uint32_t* buf, uint16_t*) {
    ensureReady();
    const uint8_t* b = (const uint8_t*)bs;
    noteFrame(b);
    uint32_t frameno = 0;
    if (b && buf && videoModRecord(b, &frameno, nullptr, nullptr)) {
        memcpy(buf, "QZKV", 4);
        memcpy(buf + 1, &frameno, 4);
        return 0;
    }
    if (!b || !buf) return 1;
    int r = hostMdecVlc2(b, bitstreamBound(b), buf, &pr.mdec.vlc);
    if (r && mdecDebug())
        printf("mdec: vlc2 stopped at bit %d after %d tokens\n", pr.mdec.vlc.lastErrorBit, pr.mdec.vlc.lastTokens);
    return r;
}

void DecDCTin(uint32_t* buf, int) {
    ensureReady();
    invalidate();
    if (!buf) return;
    if (memcmp(buf, "QZKV", 4) == 0)
        decodeModFrame((const uint8_t*)buf);
    else
        decodeFrame(buf);
}

void DecDCTout(uint32_t* buf, int size) {
    if (pr.depth >= PRESS_SLICE_DEPTH) {
        fprintf(stderr, "press: slice chain deeper than %d, frame dropped\n", PRESS_SLICE_DEPTH);
        return;
    }
    pr.depth++;
    if (buf && size > 0) {
        long total = long(pr.w) * pr.h / 2;
        long left = pr.valid && pr.sliceOff < total ? total - pr.sliceOff : 0;
        long n = size < left ? size : left;
        if (n > 0) memcpy(buf, (const uint32_t*)pr.shadow + pr.sliceOff, size_t(n) * 4);
        pr.sliceOff += size;
    }
    if (pr.callback) pr.callback();
    if (--pr.depth == 0) present();
}

int DecDCToutCallback(void (*func)()) {
    pr.callback = func;
    if (func) return 0;
    if (mdecDebug())
        printf("mdec: %ld frames decoded, %ld presented, %ld errors over the movie\n", pr.s.decoded, pr.s.presented,
               pr.s.errors);
    if (pacingDebug()) {
        if (pr.s.paced < 2) {
            printf("pacing: %ld frames paced, capped %ld, stalled %d\n", pr.s.paced, pr.s.capped, pr.s.stalled);
        } else {
            long span = pr.lastMs - pr.firstMs;
            double fps = span > 0 ? double(pr.lastFrame - pr.firstFrame) * 1000.0 / double(span) : 0.0;
            printf("pacing: %ld frames %lu..%lu in %ld ms = %.2f fps, waited %ld ms (max %ld), capped %ld, stalled %d\n",
                   pr.s.paced, pr.firstFrame, pr.lastFrame, span, fps, pr.s.waitTotalMs, pr.s.waitMaxMs, pr.s.capped,
                   pr.s.stalled);
        }
    }
    return 0;
}

void hostPressReadSwitches() {
    gMdecDebug = getenv("MDEC_DEBUG") != nullptr;
    gPacingDebug = getenv("PACING_DEBUG") != nullptr;
}

void hostPressGetStats(HostPressStats* out) {
    if (out) *out = pr.s;
}
