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

// The state that the calls of a movie share. DecDCTvlc2 notes the frame's number and due position,
// DecDCTin fills the shadow and sets valid, DecDCTout copies it out from sliceOff, and
// pressPresent uploads it. There is one instance, so one movie plays at a time.
struct DecPress {
    bool ready = false;
    HostMdec mdec;
    uint16_t shadow[PRESS_MAX_W * PRESS_MAX_H];
    int w = 0, h = 0;
    bool valid = false;
    // Counted in 32-bit words, two pixels each, like the size given to DecDCTout.
    long sliceOff = 0;
    int depth = 0;
    void (*callback)() = nullptr;
    HostPressStats s{};
    unsigned long firstFrame = 0, lastFrame = 0;
    long firstMs = 0, lastMs = 0;
};

DecPress gPress;

// The switches are read at the first call, and again on request.
int gPressMdecDebug = -1, gPressPacingDebug = -1;

// Only the presence of the variable counts: MDEC_DEBUG=0 turns the output on too.
bool pressMdecDebug() {
    if (gPressMdecDebug < 0) gPressMdecDebug = getenv("MDEC_DEBUG") != nullptr;
    return gPressMdecDebug;
}

bool pressPacingDebug() {
    if (gPressPacingDebug < 0) gPressPacingDebug = getenv("PACING_DEBUG") != nullptr;
    return gPressPacingDebug;
}

// A headless run waits on the kit's virtual clock, which moves only when
// asked: the movie is then paced by the frames, the same in every run.
long pressNowMs() {
    if (PsyX_VirtualTime()) return long(PsyX_ClockMs());
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// On the virtual clock a real sleep would move nothing, and the wait loop in pressPaceTo could
// never reach its time limit; so the clock itself is pushed on by 1 ms.
void pressSleepMs() {
    if (PsyX_VirtualTime()) {
        PsyX_AdvanceClockTo(PsyX_ClockMs() + 1);
        return;
    }
    timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
}

void pressEnsureReady() {
    if (gPress.ready) return;
    hostMdecInit(&gPress.mdec);
    gPress.ready = true;
}

// The shadow's pixels and the statistics stay; with valid false they are neither copied out nor
// presented.
void pressInvalidate() {
    gPress.valid = false;
    gPress.w = gPress.h = 0;
    gPress.sliceOff = 0;
    gPress.depth = 0;
    hostVideoDisable();
}


// Waits until the sound reaches `due`, for PRESS_WAIT_MS at most. A frame index of 0 means the
// frame is unknown and is not paced.
void pressPaceTo(long due) {
    if (gPress.s.frameIndex == 0 || gPress.s.stalled) return;
    if (!sndXaActive()) {
        if (pressPacingDebug()) printf("pacing: frame %lu, no xa stream: decode speed\n", gPress.s.frameIndex);
        return;
    }
    long pos = sndXaPosition(), startPos = pos;
    long start = pressNowMs(), now = start;
    while (pos < due) {
        if (now - start >= PRESS_WAIT_MS) {
            gPress.s.capped++;
            // A position that never moved during the whole wait switches pacing off until
            // DecDCTReset clears the statistics; one that moved too slowly only counts as capped,
            // and the next frame waits again.
            if (pos == startPos) {
                gPress.s.stalled = 1;
                if (pressPacingDebug()) printf("pacing: xa clock stuck at %ld (target %ld), pacing off\n", pos, due);
            }
            break;
        }
        sndXaTick();
        pressSleepMs();
        pos = sndXaPosition();
        now = pressNowMs();
    }
    long waited = now - start;
    gPress.s.waitTotalMs += waited;
    if (waited > gPress.s.waitMaxMs) gPress.s.waitMaxMs = waited;
    // The first paced frame is the base from which the closing report measures the frame rate.
    if (gPress.s.paced++ == 0) {
        gPress.firstFrame = gPress.s.frameIndex;
        gPress.firstMs = now;
    }
    gPress.lastFrame = gPress.s.frameIndex;
    gPress.lastMs = now;
    if (pressPacingDebug())
        printf("pacing: frame %lu target %ld pos %ld waited %ld ms t=%ld\n", gPress.s.frameIndex, due, pos, waited,
               now - gPress.firstMs);
}

void pressPresent() {
    if (!gPress.valid) return;
    // The wait comes before the upload, so that the picture does not show ahead of its sound.
    // DrawSync then lets queued drawing finish before video memory is overwritten.
    pressPaceTo(gPress.s.due);
    DrawSync(0);
    RECT r{0, PRESS_VRAM_Y, short(gPress.w), short(gPress.h)};
    LoadImage(&r, gPress.shadow);
    hostVideoSetSource(0, PRESS_VRAM_Y, gPress.w, gPress.h);
    gPress.s.presented++;
}

// A frame in flight is read within its sectors. Any other comes with no
// length, only the most a full run-level buffer can take (22 bits a
// halfword at worst), and is read no further than its codes reach.
int pressVlc(const uint8_t* bs, uint32_t* buf) {
    unsigned long bytes = 0;
    if (hostStInFlight(bs, &bytes)) return hostMdecVlc2(bs, bytes, buf, &gPress.mdec.vlc);
    // The leading count is in pairs of halfwords: 44 bits, or 5.5 bytes, taken as 6, plus 8 for
    // the header. A count of 100 gives 608 bytes, where 200 halfwords need 550 at most.
    return hostMdecVlc2Estimated(bs, 8 + size_t(leU16(bs)) * 6, buf, &gPress.mdec.vlc);
}

// Finds the frame's number and due position, trying the mod's record first, then the sector header
// in front of the payload, then the count of delivered frames. Both are cleared first, so a null
// pointer does not inherit the last frame's.
void pressNoteFrame(const uint8_t* bs) {
    gPress.s.frameIndex = 0;
    gPress.s.due = 0;
    uint32_t frameno = 0;
    long due = 0;
    int isEnd = 0;
    if (bs && videoModRecord(bs, &frameno, &due, &isEnd)) {
        // The added 1 keeps the index of an end record above 0 even when its frame number is 0, as
        // pressPaceTo would otherwise skip the wait.
        gPress.s.frameIndex = frameno + (isEnd ? 1 : 0);
        gPress.s.due = due;
        if (isEnd) pressPaceTo(due);
        return;
    }
    if (bs && hostStInFlight(bs, nullptr)) {
        const uint8_t* h = bs - ST_HEADER;
        uint32_t n = leU32(h + 8);
        if (leU16(h) == 0x0160 && leU16(h + 2) == 0x8001 && n != 0) {
            gPress.s.frameIndex = n;
            gPress.s.due = long(n) * PRESS_SAMPLES_PER_FRAME;
            return;
        }
    }
    HostStStats st;
    hostStGetStats(&st);
    if (st.framesDelivered > 0) {
        gPress.s.frameIndex = (unsigned long)st.framesDelivered;
        gPress.s.due = long(st.framesDelivered) * PRESS_SAMPLES_PER_FRAME;
    }
    if (pressPacingDebug())
        printf("pacing: no St header at the payload, using the delivered count (%lu)\n",
               (unsigned long)st.framesDelivered);
}

// Reads the frame number that DecDCTvlc2 left in the buffer's second word. On failure valid stays
// false, so nothing is presented.
void pressDecodeModFrame(const uint8_t* buf) {
    if (!videoModFrame15(leU32(buf + 4), gPress.shadow)) return;
    gPress.w = 320;
    gPress.h = 416;
    gPress.valid = true;
    gPress.s.decoded++;
}

void pressDecodeFrame(const uint32_t* buf) {
    int w = 0, h = 0;
    if (!hostStLastFrameSize(&w, &h)) {
        if (pressMdecDebug()) printf("mdec: no frame size from the stream, nothing decoded\n");
        return;
    }
    // Macroblocks are 16 pixels square, and the shadow holds no more than the maximum size; both
    // must hold before the decoder writes to it.
    if (w <= 0 || h <= 0 || w % 16 || h % 16 || w > PRESS_MAX_W || h > PRESS_MAX_H) {
        if (pressMdecDebug()) printf("mdec: unusable frame size %dx%d, nothing decoded\n", w, h);
        return;
    }
    HostMdecStats st;
    if (hostMdecDecodeFrame(&gPress.mdec, buf, w, h, 15, gPress.shadow, &st) != 0) {
        if (pressMdecDebug()) printf("mdec: frame decode failed (%dx%d)\n", w, h);
        return;
    }
    for (long i = 0, n = long(w) * h; i < n; i++) {
        uint16_t v = gPress.shadow[i];
        // The decoder puts red in bits 10-14 and blue in bits 0-4, while video memory wants them
        // the other way round. Green and bit 15 stay: 0x7C00 becomes 0x001F.
        gPress.shadow[i] = uint16_t((v & 0x83E0) | (v & 0x1F) << 10 | (v >> 10 & 0x1F));
    }
    gPress.w = w;
    gPress.h = h;
    gPress.valid = true;
    gPress.s.decoded++;
    gPress.s.errors += st.errors;
    if (pressMdecDebug())
        printf("mdec: frame %ld %dx%d macroblocks %d blocks %d errors %d tokens %d\n", gPress.s.decoded, w, h,
               st.macroblocks, st.blocks, st.errors, st.tokens);
}

}  // namespace

// The callback survives a reset; the statistics do not, so a stalled pacing is tried afresh.
void DecDCTReset(int) {
    hostMdecInit(&gPress.mdec);
    gPress.ready = true;
    pressInvalidate();
    gPress.s = HostPressStats{};
    gPress.firstFrame = gPress.lastFrame = 0;
    gPress.firstMs = gPress.lastMs = 0;
    if (pressMdecDebug()) printf("mdec: reset\n");
}

void DecDCTvlcBuild(uint16_t*) { pressEnsureReady(); }

int DecDCTvlc2(uint32_t* bs, uint32_t* buf, uint16_t*) {
    pressEnsureReady();
    const uint8_t* b = (const uint8_t*)bs;
    pressNoteFrame(b);
    uint32_t frameno = 0;
    if (b && buf && videoModRecord(b, &frameno, nullptr, nullptr)) {
        // A mod's frame has no run-level data: a tag and the frame number take its place, and
        // DecDCTin tells the two kinds apart by the tag.
        memcpy(buf, "QZKV", 4);
        memcpy(buf + 1, &frameno, 4);
        return 0;
    }
    if (!b || !buf) return 1;
    int r = pressVlc(b, buf);
    if (r && pressMdecDebug())
        printf("mdec: vlc2 stopped at bit %d after %d tokens\n", gPress.mdec.vlc.lastErrorBit, gPress.mdec.vlc.lastTokens);
    return r;
}

void DecDCTin(uint32_t* buf, int) {
    pressEnsureReady();
    // Done before decoding, so that a frame that fails leaves no older picture to be handed out.
    pressInvalidate();
    if (!buf) return;
    if (memcmp(buf, "QZKV", 4) == 0)
        pressDecodeModFrame((const uint8_t*)buf);
    else
        pressDecodeFrame(buf);
}

// Hands out the next `size` words, then runs the callback, which may ask for the next slice from
// inside this call. Depth counts that nesting.
void DecDCTout(uint32_t* buf, int size) {
    if (gPress.depth >= PRESS_SLICE_DEPTH) {
        fprintf(stderr, "press: slice chain deeper than %d, frame dropped\n", PRESS_SLICE_DEPTH);
        return;
    }
    gPress.depth++;
    if (buf && size > 0) {
        // Two 16-bit pixels to a word: 320x240 makes 38400 words. A slice past the end copies only
        // what is left, and the rest of the caller's buffer is untouched.
        long total = long(gPress.w) * gPress.h / 2;
        long left = gPress.valid && gPress.sliceOff < total ? total - gPress.sliceOff : 0;
        long n = size < left ? size : left;
        if (n > 0) memcpy(buf, (const uint32_t*)gPress.shadow + gPress.sliceOff, size_t(n) * 4);
        gPress.sliceOff += size;
    }
    if (gPress.callback) gPress.callback();
    if (--gPress.depth == 0) pressPresent();
}

// Setting a null callback is taken as the movie's end and prints the totals when the switches ask
// for them.
int DecDCToutCallback(void (*func)()) {
    gPress.callback = func;
    if (func) return 0;
    if (pressMdecDebug())
        printf("mdec: %ld frames decoded, %ld presented, %ld errors over the movie\n", gPress.s.decoded, gPress.s.presented,
               gPress.s.errors);
    if (pressPacingDebug()) {
        if (gPress.s.paced < 2) {
            printf("pacing: %ld frames paced, capped %ld, stalled %d\n", gPress.s.paced, gPress.s.capped, gPress.s.stalled);
        } else {
            long span = gPress.lastMs - gPress.firstMs;
            // The rate counts the intervals between frames, hence the need for two: frames 10 to
            // 40 in 2000 ms give 15.00 fps.
            double fps = span > 0 ? double(gPress.lastFrame - gPress.firstFrame) * 1000.0 / double(span) : 0.0;
            printf("pacing: %ld frames %lu..%lu in %ld ms = %.2f fps, waited %ld ms (max %ld), capped %ld, stalled %d\n",
                   gPress.s.paced, gPress.firstFrame, gPress.lastFrame, span, fps, gPress.s.waitTotalMs, gPress.s.waitMaxMs, gPress.s.capped,
                   gPress.s.stalled);
        }
    }
    return 0;
}

void hostPressReadSwitches() {
    gPressMdecDebug = getenv("MDEC_DEBUG") != nullptr;
    gPressPacingDebug = getenv("PACING_DEBUG") != nullptr;
}

void hostPressGetStats(HostPressStats* out) {
    if (out) *out = gPress.s;
}
