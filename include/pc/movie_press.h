// The host side of the movie decode calls: the shadow picture's limits and
// the counters of the current movie.
#pragma once

enum { PRESS_MAX_W = 640, PRESS_MAX_H = 480, PRESS_VRAM_Y = 36, PRESS_SLICE_DEPTH = 32, PRESS_WAIT_MS = 500 };
enum { PRESS_SAMPLES_PER_FRAME = 2520 };

struct HostPressStats {
    long decoded, presented, errors;
    int stalled;
    long capped, paced, waitTotalMs, waitMaxMs;
    unsigned long frameIndex;
    long due;
};

void hostPressGetStats(HostPressStats* out);
// Reads the MDEC_DEBUG and PACING_DEBUG switches again (else read once).
void hostPressReadSwitches();
