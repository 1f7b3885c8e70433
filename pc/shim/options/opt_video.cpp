// The window, presentation, speed-up and volume rows. Stored values take
// effect during start-up because the rows register after the window opened;
// only the start window that QZK_WINDOW asked for is kept until the player
// picks a size on the screen.
#include "pc/opt_video.h"

#include "pc/cs_rows.h"
#include "pc/opt_system.h"
#include "pc/snd_volume.h"
#include "pc/speedup.h"
#include "psyx.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Builds the option rows as CsWidget records whose callbacks write a setting and, on some rows,
// read it back live. optionsVideoInit measures the display before it adds a row, because the size
// names, their count and the starting scale feed the Window size row, and it holds gBooted at 0
// until its rows are in. The window callbacks share gScale, so leaving fullscreen returns to the
// last size picked. optionsFpsFrame runs apart from the rows and feeds the counter that the Show
// FPS row switches and restarts.
enum { BASE_W = 320, BASE_H = 240 };

// gScale is the multiplier itself, counted from 1, while the Window size row works with an index
// counted from 0. The two meet as gScale - 1 and n + 1.
int gMaxScale = 1, gScale = 1, gBooted;
char gSizeNames[OPT_WINDOW_SCALE_MAX][16];  // room for any int
// Points into gSizeNames. Both are static because the widget is handed this pointer, and only the
// first gMaxScale entries are filled.
const char* gSizeList[OPT_WINDOW_SCALE_MAX];
OptFps gFps = {0, 0, -1};
int gFpsOn;

// SDL's desktop fullscreen flag contains the plain fullscreen bit, so one test covers both modes.
// Callers check g_window first.
int isFullscreen() { return (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0; }

// Asks SDL for the size instead of storing the one requested, since the window system may grant
// another.
void copyWindowSize() { SDL_GetWindowSize(g_window, &g_windowWidth, &g_windowHeight); }

void applyFullscreen(int on) {
    // Leaving early when the mode already matches matters: applying "off" to a window that is not
    // fullscreen would otherwise run on to the resize below and change its size.
    if (!g_window || isFullscreen() == (on != 0)) return;
    if (SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        fprintf(stderr, "settings: fullscreen: %s\n", SDL_GetError());
        return;
    }
    // Uses the scale picked last, even one picked during fullscreen. With gScale 3 the window
    // comes back at 960x720.
    if (!on) SDL_SetWindowSize(g_window, gScale * BASE_W, gScale * BASE_H);
    copyWindowSize();
}

// Without a window the answer is -1, which keeps "unknown" apart from 0, "windowed".
int readFullscreen() { return g_window ? isFullscreen() : -1; }

void applyWindowSize(int n) {
    // Stored before the early returns, so a size chosen in fullscreen is kept for applyFullscreen
    // to use later. Index 2 gives scale 3.
    gScale = n + 1;
    if (!g_window || isFullscreen()) return;
    const char* asked = getenv("QZK_WINDOW");
    // Holds only while the rows are being registered. An empty QZK_WINDOW counts as unset.
    if (!gBooted && asked && asked[0]) return;
    SDL_SetWindowSize(g_window, gScale * BASE_W, gScale * BASE_H);
    copyWindowSize();
}

int readWindowSize() {
    if (!g_window || isFullscreen()) return -1;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_window, &w, &h);
    // A size that is no exact multiple yields 0 from the lookup and so -1 here. 640x480 yields 2
    // and so index 1.
    return optWindowScaleOf(w, h, gMaxScale) - 1;
}

void setScaling(int v) { g_cfg_integerScale = v; }
int readScaling() { return g_cfg_integerScale; }
void setScanlines(int v) { g_cfg_scanlines = v; }
// Any non-zero value reads as 1, the toggle's "on", whatever number the global holds.
int readScanlines() { return g_cfg_scanlines != 0; }
void setTextureCorrection(int v) { g_cfg_pgxpTextureCorrection = v; }
int readTextureCorrection() { return g_cfg_pgxpTextureCorrection != 0; }
void setVsync(int v) { g_cfg_swapInterval = v; }
int readVsync() { return g_cfg_swapInterval != 0; }

void applyShowFps(int on) {
    gFpsOn = on;
    // The counter does not tick while it is off, so its start time goes stale. Without this
    // restart the first reading would be averaged over the time spent off.
    optFpsReset(&gFps, PsyX_TimerMs());
}

// The usable area of display 0 decides the sizes offered.
void computeScales() {
    SDL_Rect r;
    // If SDL cannot tell the bounds, r is never read and only 1x is offered. The limit inside
    // optWindowMaxScale also keeps the loop below within the two arrays.
    gMaxScale = SDL_GetDisplayUsableBounds(0, &r) == 0 ? optWindowMaxScale(r.w, r.h) : 1;
    for (int i = 0; i < gMaxScale; i++) {
        snprintf(gSizeNames[i], sizeof gSizeNames[i], "%dx", i + 1);
        gSizeList[i] = gSizeNames[i];
    }
    int w = 0, h = 0;
    if (g_window) SDL_GetWindowSize(g_window, &w, &h);
    // With no window, w and h stay 0 and match no scale. That case and an odd-sized window both
    // start from scale 1.
    int s = optWindowScaleOf(w, h, gMaxScale);
    gScale = s ? s : 1;
}

CsWidget row(int kind, const char* label, const char* desc, const char* key, const char* comment) {
    // Zeroing the record first leaves each field that a caller does not set null or 0, the default
    // value included.
    CsWidget w = {};
    w.kind = kind;
    w.label = label;
    w.desc = desc;
    w.key = key;
    w.comment = comment;
    return w;
}

// A toggle of the kit's: set and read live.
CsWidget toggle(const char* label, const char* desc, const char* key, const char* comment, void (*apply)(int),
                int (*read)()) {
    CsWidget w = row(CS_TOGGLE, label, desc, key, comment);
    w.apply = apply;
    w.read = read;
    return w;
}

CsWidget choice(const char* label, const char* desc, const char* key, const char* comment,
                const char* const* names, int count, void (*apply)(int)) {
    CsWidget w = row(CS_CHOICE, label, desc, key, comment);
    // Only the pointer is stored, so callers pass arrays with static lifetime.
    w.names = names;
    w.count = count;
    w.apply = apply;
    return w;
}

void videoRows() {
    // The position in both arrays is the number written to g_cfg_integerScale: 0 fit, 1 integer, 2
    // aspect. Labels and tokens must keep the same order.
    static const char* const kScaling[3] = {"Fit", "Integer", "Aspect"};
    static const char* const kScalingTokens[3] = {"fit", "integer", "aspect"};
    CsWidget w = toggle("Fullscreen", "Borderless fullscreen. Alt Enter too.", "fullscreen",
                        "Borderless fullscreen at the desktop size.", applyFullscreen, readFullscreen);
    csWidgetAdd(1, &w);
    w = choice("Window size", "Times 320 by 240. Not used in fullscreen.", "window_size",
               "Window size as a multiple of 320x240, up to what the desktop fits. Ignored in fullscreen.", gSizeList,
               gMaxScale, applyWindowSize);
    // Starts the row at the window's present size, which is why computeScales has to run before
    // this.
    w.value = gScale - 1;
    w.read = readWindowSize;
    csWidgetAdd(1, &w);
    w = choice("Scaling", "Fit fills the window. Integer: whole pixels. Aspect: biggest 4:3.", "scaling",
               "Screen scaling: fit (stretch to the window), integer (biggest whole multiple of 320x240, black "
               "borders) or aspect (biggest picture that keeps the 4:3 shape, black bars).",
               kScaling, 3, setScaling);
    w.tokens = kScalingTokens;
    w.read = readScaling;
    csWidgetAdd(1, &w);
    w = toggle("Scanlines", "Darkens every other line, like a CRT.", "scanlines",
               "Darken every other line of the 240-line game image (CRT look). Off by default.", setScanlines,
               readScanlines);
    csWidgetAdd(1, &w);
    w = toggle("Texture correction", "Straighter 3D textures. Same as F5.", "texture_correction",
               "Perspective-correct textures on 3D models (PGXP). F5 toggles it.", setTextureCorrection,
               readTextureCorrection);
    // On by default. The other toggles here keep the 0 they get from row().
    w.value = 1;
    csWidgetAdd(1, &w);
    w = toggle("VSync", "Waits for the screen refresh.", "vsync",
               "Wait for the screen refresh when showing a frame (less tearing).", setVsync, readVsync);
    csWidgetAdd(1, &w);
}

void speedRows() {
    // The positions in these lists go unchanged to the setters as modes: speeds 0 to 3, battle
    // modes 0 to 2, banner 0 for fast. Reordering the labels would change what a choice does.
    static const char* const kAuto[4] = {"Off", "Slow", "Normal", "Fast"};
    static const char* const kBattle[3] = {"Normal", "x1.5", "x2"};
    static const char* const kBanner[2] = {"Fast", "Classic"};
    CsWidget w = row(CS_TOGGLE, "Show FPS", "FPS counter in the top right corner.", "show_fps",
                     "Draw a frames per second counter in the top right corner.");
    w.apply = applyShowFps;
    csWidgetAdd(2, &w);
    w = choice("Auto text", "Dialogue moves on by itself. A button still skips.", "auto_text",
               "Dialogue pages move on by themselves after a wait that grows with the text: off, slow, normal or "
               "fast. Questions and menus always wait for you.",
               kAuto, 4, [](int v) { autoTextSetSpeed(v); });
    csWidgetAdd(2, &w);
    w = row(CS_TOGGLE, "Text speed", "Dialogue types fast. Off is the original pace.", "text_speed",
            "Dialogue typing speed: off (as the original game) or on (one character per frame, from the first "
            "page). Waits and questions work the same.");
    // The lambda drops the setter's int result, because apply has to be a function returning void.
    w.apply = [](int v) { textSpeedSetMode(v); };
    csWidgetAdd(2, &w);
    w = choice("Battle speed", "Faster attacks and techniques in battle.", "battle_speed",
               "Battle animation speed while attacks and techniques play: normal, x1.5 or x2. The command menu and "
               "the music keep their pace.",
               kBattle, 3, [](int v) { battleSpeedSetMode(v); });
    // This row and the next share tab 5 with the rows of fastTransitionsRows, which use the
    // section "enhancements" instead.
    w.section = "display";
    csWidgetAdd(5, &w);
    w = choice("Stage banner", "Fast: move at once. Classic: wait for the name.", "stage_banner",
               "Area name when you enter a stage: fast (you can move as soon as the stage loads, the name shows over "
               "it and goes away by itself) or classic (the original: black screen and no control until the name "
               "ends).",
               kBanner, 2, [](int v) { stageBannerSetMode(v); });
    w.section = "display";
    csWidgetAdd(5, &w);
}

// The text layer reads this key itself at the next start; the row only
// shows and saves it. "139" is the width "original" stands for, so a file
// holding it keeps the player's choice.
void talkBoxRow() {
    static const char* const kWidths[6] = {"original", "160", "180", "200", "220", "250"};
    CsWidget w = choice("Dialogue box width", "Wider box, fewer pages. Needs a restart.", "talk_box_width",
                        "Widest dialogue box in pixels: original (139, as the game) or 160, 180 (default), 200, 220, "
                        "250. Longer lines fit; takes effect on the next start.",
                        kWidths, 6, nullptr);
    // Index 2 is "180". This index and aliasValue both depend on the order of kWidths.
    w.value = 2;
    w.alias = "139";
    w.aliasValue = 0;
    csWidgetAdd(2, &w);
}

}  // namespace

// The tighter side decides: 1920x1040 fits 6 times across but 4 times down, so the result is 4,
// unless OPT_WINDOW_SCALE_MAX is lower. An area smaller than 320x240 divides to 0 and is raised to
// 1.
int optWindowMaxScale(int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    int s = width / BASE_W < height / BASE_H ? width / BASE_W : height / BASE_H;
    return s < 1 ? 1 : s > OPT_WINDOW_SCALE_MAX ? OPT_WINDOW_SCALE_MAX : s;
}

// Both sides must match exactly: 640x480 is 2, while 640x400 is 0, the answer for "no scale".
int optWindowScaleOf(int width, int height, int max) {
    for (int s = 1; s <= max; s++)
        if (width == s * BASE_W && height == s * BASE_H) return s;
    return 0;
}

void optFpsReset(OptFps* c, unsigned nowMs) {
    c->startMs = nowMs;
    c->frames = 0;
    // -1 marks that no full second has been measured yet; optionsFpsFrame turns it into 0.
    c->fps = -1;
}

void optFpsTick(OptFps* c, unsigned nowMs) {
    c->frames++;
    // Unsigned subtraction keeps the elapsed time right when the millisecond timer wraps around.
    unsigned elapsed = nowMs - c->startMs;
    if (elapsed < 1000) return;
    // Adding half the divisor rounds to the nearest whole number: 61 frames in 1017 ms give 61508
    // / 1017 = 60, where plain division would give 59. The 64-bit product cannot overflow.
    c->fps = static_cast<int>((static_cast<unsigned long long>(c->frames) * 1000 + elapsed / 2) / elapsed);
    c->startMs = nowMs;
    c->frames = 0;
}

// Each call counts as one frame, so it must run exactly once per frame. It returns -1 when the
// counter is off and 0 until the first second is complete.
int optionsFpsFrame() {
    if (!gFpsOn) return -1;
    optFpsTick(&gFps, PsyX_TimerMs());
    return gFps.fps < 0 ? 0 : gFps.fps;
}

void optionsVideoInit() {
    g_cfg_bilinearFiltering = 0;
    gBooted = 0;
    computeScales();
    videoRows();
    speedRows();
    fastTransitionsRows();
    talkBoxRow();
    optionsSystemInit();
    // From here on a size picked by the player resizes the window even when QZK_WINDOW is set.
    gBooted = 1;
}

void optionsAudioInit() {
    static const char* const kLabels[SND_VOL_COUNT] = {"Master volume", "Music volume", "Effects volume",
                                                       "Movie volume"};
    static const char* const kDescs[SND_VOL_COUNT] = {"All sound. 100 is the game's own level.",
                                                      "Background music only.", "Menu, battle and field sound effects.",
                                                      "The sound of the videos."};
    static const char* const kKeys[SND_VOL_COUNT] = {"master_volume", "music_volume", "effects_volume", "movie_volume"};
    static const char* const kComments[SND_VOL_COUNT] = {
        "Master volume in percent (0-100), on top of everything else. 100 is the game's own level.",
        "Music volume in percent (0-100): the game's background music sequences.",
        "Sound effects volume in percent (0-100): every sound that is not background music.",
        "Movie volume in percent (0-100): the audio track of the videos."};
    // These arrays are read with one index, so their entries must stay in the same order. There is
    // one lambda per channel because a plain function pointer cannot capture the loop's index.
    static void (*const kApply[SND_VOL_COUNT])(int) = {
        [](int v) { sndSetUserVolume(SND_VOL_MASTER, v); }, [](int v) { sndSetUserVolume(SND_VOL_MUSIC, v); },
        [](int v) { sndSetUserVolume(SND_VOL_EFFECTS, v); }, [](int v) { sndSetUserVolume(SND_VOL_MOVIE, v); }};
    for (int i = 0; i < SND_VOL_COUNT; i++) {
        CsWidget w = row(CS_NUMBER, kLabels[i], kDescs[i], kKeys[i], kComments[i]);
        w.min = 0;
        w.max = 100;
        w.step = 5;
        w.value = 100;
        w.apply = kApply[i];
        csWidgetAdd(4, &w);
    }
}
