// Stage timing's switch, clock and line format, shared by the file reads, the
// file cache and the per-frame timing probe.
#include "pc/stage_timing.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/gfx.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// In these three, a negative value means not set yet, which a clock reading or a level cannot be
// mistaken for.
int gLevel = -1;
double gFirstLineMs = -1;
double gBootMs = -1;

}  // namespace

int stageTimingLevel() {
    if (gLevel < 0) {
        const char* v = getenv("QZK_STAGE_TIMING");
        // Only the first character counts: unset, empty or "0" gives 0, "25" gives 2, and "10" or
        // "yes" gives 1.
        gLevel = !v || !v[0] || v[0] == '0' ? 0 : v[0] == '2' ? 2 : v[0] == '3' ? 3 : 1;
    }
    return gLevel;
}

int stageTimingOn() { return stageTimingLevel() > 0 || plogOn(kLogStage, PLOG_TRACE) ? 1 : 0; }

double stageTimingNowMs() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    return clock() * 1000.0 / CLOCKS_PER_SEC;
}

void stageTimingLog(const char* fmt, ...) {
    double now = stageTimingNowMs();
    // The first line logged becomes the zero point, so it reads t=0.0.
    if (gFirstLineMs < 0) gFirstLineMs = now;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    plogLine(kLogStage, "t=%.1f f=%d %s\n", now - gFirstLineMs, GFX.frameCounter >> 8, text);
}

void stageTimingBoot() { gBootMs = stageTimingNowMs(); }

double stageTimingBootMs() { return gBootMs; }

// The next call reads the environment again; the boot time stays.
void stageTimingReset() {
    gLevel = -1;
    gFirstLineMs = -1;
}
