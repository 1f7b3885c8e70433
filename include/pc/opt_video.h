// The Video, Display, Enhancements and Audio rows of the options screen: the
// window (fullscreen, size), the kit's presentation settings, the frames per
// second counter, the speed-up rows and the four volumes.
#pragma once

enum { OPT_WINDOW_SCALE_MAX = 8 };

// The frames-per-second counter.
struct OptFps {
    unsigned startMs;  // start of the current second
    int frames;        // frames counted since then
    int fps;           // last value, -1 before the first full second
};

// Registers the rows of the Video, Display and Enhancements tabs (then the
// System and Mods tabs); runs once, after the window opened.
void optionsVideoInit();
void optionsAudioInit();
// Counts a drawn frame: -1 while Show FPS is off, else the last value (0
// before the first full second).
int optionsFpsFrame();

// The largest whole multiple of 320x240 that a usable area fits (1..8; 1 for
// a non-positive size).
int optWindowMaxScale(int width, int height);
// s when the size is s times 320x240 for s in 1..max, else 0.
int optWindowScaleOf(int width, int height, int max);
void optFpsReset(OptFps* c, unsigned nowMs);
void optFpsTick(OptFps* c, unsigned nowMs);
