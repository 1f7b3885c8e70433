// The kit's window, scene and pacing calls, and the presentation settings
// the video options change.
#pragma once


#ifdef __cplusplus
extern "C" {
#endif

// Opens the window (title, size, 1 for full screen). Without a display or a
// GL context the kit runs headless: the same frame loop, no visible window,
// the screen size then being the size asked for. Returns 1 when ready.
int PsyX_Initialise(const char* appName, int width, int height, int fullscreen);
// Closes the window and the GL context.
void PsyX_Shutdown(void);
void PsyX_GetScreenSize(int* width, int* height);
// The game picture's rectangle in window pixels, y from the top.
void PsyX_GetViewRect(int* x, int* y, int* w, int* h);

void PsyX_BeginScene(void);
// Shows the display area of video memory, runs the scanline and overlay
// passes and presents the window.
void PsyX_EndScene(void);
// Returns when `count` frames of the video mode have passed since the last
// time step; returns how many frames were late (0 on time).
int PsyX_WaitForTimestep(int count);
// Stops (1) or resumes (0) the kit's clock and vertical blanks.
void PsyX_Sys_SetSuspended(int suspended);
// The kit's clock in milliseconds. A headless run keeps virtual time: the
// clock moves only as frames pass (1 then), so whatever is paced by it, the
// sound stream and the movies, goes with the frames and not the wall.
double PsyX_ClockMs(void);
int PsyX_VirtualTime(void);
// Milliseconds for the host screens' own timers (a confirmation's window, the
// frame counter): the wall's in a window, where they measure the player's
// time, and the kit clock's under virtual time, so that a headless run shows
// the same on every run.
unsigned PsyX_TimerMs(void);
// Virtual time only: moves the clock forward to `ms` (never back), running
// the vertical blanks it passes.
void PsyX_AdvanceClockTo(double ms);

// The picture the player sees, as width x height RGBA rows from the top:
// the window's frame buffer when there is a GL context, else the display
// area of video memory scaled to that size. Returns 1, or 0 when the sizes
// are not positive.
int PsyX_ReadScreen(unsigned char* rgba, int width, int height);
// 1 when the window has a GL context.
int PsyX_HasGL(void);

typedef struct SDL_Window SDL_Window;
extern SDL_Window* g_window;
extern int g_windowWidth;
extern int g_windowHeight;

// 0 fit the window, 1 integer multiples, 2 keep the aspect.
extern int g_cfg_integerScale;
extern int g_cfg_scanlines;
extern int g_cfg_pgxpTextureCorrection;
extern int g_cfg_swapInterval;
extern int g_cfg_bilinearFiltering;

#ifdef __cplusplus
}
#endif
