// System library of the console kit: video mode, vertical blank and its
// callback. The vertical blank runs on a thread of its own at the rate of
// the video mode (60 Hz NTSC, 50 Hz PAL).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define MODE_NTSC 0
#define MODE_PAL 1

// Sets the video mode and returns the one before.
int SetVideoMode(int mode);
int GetVideoMode(void);

// 0: wait for the next vertical blank; n > 1: wait n blanks; -1: the
// blanks counted since start; 1: time since the last blank in lines.
int VSync(int mode);

// Installs the one function the vertical-blank thread calls at each blank
// (null: none); returns 0.
int VSyncCallback(void (*func)(void));
int ResetCallback(void);

#ifdef __cplusplus
}
#endif
