// The options screen's per-frame logic step, its harness entry, the game
// sounds of its events and the automation script of QZK_OPTIONS_SCRIPT
// (comma-separated steps, run only while the screen is open; "k:<key name>"
// presses a keyboard key, as a key to bind).
#include "pc/cs_screen.h"

#include "engine/sound.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/input_device.h"
#include "pc/movie_video.h"
#include "pc/snd_debug.h"
#include "pc/opt_system.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { STEP_WAIT = 6 };

struct Script {
    int read;
    const char* text;
    // Next step to run, inside the string getenv returned. Null means there is no script, so
    // `read` is kept separately to stop an unset variable from being looked up every frame.
    const char* at;
    int wait;
    int holdFrames;
    int heldDir;
} gScript;

int gFrame, gReported, gLastResult;

// Presses and releases the key named from `name` to the next comma, as the
// keyboard would: the event watches see both.
void pressKey(const char* name) {
    char key[32];
    const size_t n = strcspn(name, ",");
    // The name runs on into the rest of the script, so the precision cuts it at the comma, and at
    // 31 characters to leave room for the terminator.
    snprintf(key, sizeof key, "%.*s", static_cast<int>(n < sizeof key ? n : sizeof key - 1), name);
    const SDL_Scancode sc = SDL_GetScancodeFromName(key);
    if (sc == SDL_SCANCODE_UNKNOWN) {
        fprintf(stderr, "options: the script's key '%s' has no scancode; the step is skipped\n", key);
        return;
    }
    csPushKey(sc, 1);
    csPushKey(sc, 0);
}

int scriptDir(char c) {
    switch (c) {
    case 'u': return CS_ACT_UP;
    case 'd': return CS_ACT_DOWN;
    case 'l': return CS_ACT_LEFT;
    default: return CS_ACT_RIGHT;
    }
}

int stepAction(char c) {
    switch (c) {
    case 'u': return CS_ACT_UP;
    case 'd': return CS_ACT_DOWN;
    case 'l': return CS_ACT_LEFT;
    case 'r': return CS_ACT_RIGHT;
    case 'c': return CS_ACT_CONFIRM;
    case 'b': return CS_ACT_BACK;
    case 'n': return CS_ACT_NEXT_TAB;
    // An empty step starts with the comma itself and gives no action, yet still costs the usual
    // wait.
    default: return isalpha(static_cast<unsigned char>(c)) ? CS_ACT_PREV_TAB : CS_ACT_NONE;
    }
}

// Starts at most one step per frame. The counters stand still while the screen is closed, because
// the return comes before them. A plain step on frame 10 sets wait to 6, frames 11 to 16 count it
// down, and the next step runs on frame 17.
void scriptFrame() {
    Script& s = gScript;
    if (!s.read) {
        s.read = 1;
        s.text = getenv("QZK_OPTIONS_SCRIPT");
        s.at = s.text;
    }
    if (!s.at || !csIsOpen()) return;
    if (s.holdFrames > 0) {
        if (--s.holdFrames == 0) {
            csQueueHold(s.heldDir, 0);
            s.wait = STEP_WAIT;
        }
        return;
    }
    if (s.wait > 0) {
        s.wait--;
        return;
    }
    if (!*s.at) return;
    const char* step = s.at;
    s.wait = STEP_WAIT;
    // Testing step[1] first keeps a script that ends in a lone 'h' from being read past its
    // terminator. "hd:12" queues down now and its release 12 frames later; at least 1 frame is
    // forced, since the countdown is what queues the release.
    if (step[0] == 'h' && step[1] && step[2] == ':') {
        s.heldDir = scriptDir(step[1]);
        s.holdFrames = atoi(step + 3);
        csQueueHold(s.heldDir, 1);
        if (s.holdFrames <= 0) s.holdFrames = 1;
    } else if (step[0] == 'w' && step[1] == ':') {
        s.wait = atoi(step + 2);
    } else if (step[0] == 'k' && step[1] == ':') {
        pressKey(step + 2);
    } else {
        int action = stepAction(step[0]);
        if (action) csQueueAction(action);
    }
    while (*s.at && *s.at != ',') s.at++;
    if (*s.at == ',') s.at++;
}

}  // namespace

void csPushKey(int scancode, int down) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    SDL_PushEvent(&e);
}

void settingsLog(const char* text) { fprintf(stderr, "settings: %s\n", text); }

void menuSound(int event) {
    static const uint32_t ids[8] = {0, 0x40019, 0x4001A, 0x8004513E, 0x8004503C, 0x800450BD, 0x4001B, 0x4001B};
    static const char* const names[8] = {"", "open", "close", "move", "confirm", "cancel", "tab", "value"};
    // Slot 0 of both tables is a placeholder, and 7 is the last index.
    if (event < 1 || event > 7) return;
    if (sndDebugOn())
        fprintf(stderr, "options: frame %d sound %s -> SOUND.playSound(0x%X)\n", gFrame, names[event], ids[event]);
    if (SOUND.playSound) SOUND.playSound(static_cast<int32_t>(ids[event]));
}

void controlsScreenFrame() {
    csSetSoundHook(menuSound);
    gFrame++;
    // The script goes before csPump, so its step is already queued when this frame's pump runs.
    scriptFrame();
    csInit();
    inputDeviceInit();
    if (!gReported) {
        gReported = 1;
        csSettingsReportUnknown(settingsLog);
    }
    csSetBlocked(hostVideoActive());
    csPump();
    optionsSystemFrame();
}

// A negative tab, row or device leaves that setting alone. The last part that runs decides the
// result; if none runs, the previous call's result is returned again.
int controlsScreenHarness(int tab, int row, int device, int capture) {
    csSetSoundHook(menuSound);
    if (!csIsOpen()) gLastResult = csOpen() == 0;
    if (tab >= 0) {
        csSetTab(tab);
        gLastResult = 1;
    }
    if (device >= 0) {
        csSetDevice(device);
        inputDeviceSet(device, -1);
        gLastResult = 1;
    }
    if (row >= 0) {
        csSetCursor(row);
        gLastResult = 1;
    }
    if (capture) gLastResult = csAct(CS_ACT_CONFIRM);
    return gLastResult;
}

// Clearing `read` makes the next frame fetch the script again and start it from its first step.
void controlsScreenReset() {
    gScript = Script{};
    gFrame = gReported = gLastResult = 0;
}
