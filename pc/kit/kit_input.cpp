// Keyboard and game-controller state for the controller library. The keyboard
// state is kept from the SDL key events the poll sees (so injected events count
// as key presses, and no window is needed); controllers are opened as SDL
// announces them, the first on port 0 and the second on port 1.
#include "kit_input.h"
#include "libpad.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

// Turns keyboard and controller state into the console's button bits and stick bytes. kitInputInit
// starts SDL and opens the controllers already present, kitInputPoll then feeds events into the
// shared state s, and kitInputRead maps that state through the current bindings. Reads see only
// what the last poll stored for keys, so polling has to go on regularly; it also renews running
// rumble. The lookup functions turn names into the binding codes used here.
const PsyXKeyboardMapping PSYX_DEFAULT_KEYBOARD_MAPPING = {
    0,
    SDL_SCANCODE_X, SDL_SCANCODE_V, SDL_SCANCODE_Z, SDL_SCANCODE_C,
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LEFTBRACKET,
    SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE,
    SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
};

// Values are positional and must follow the record's field order. Triggers and sticks carry
// PSYX_PAD_AXIS, which tells padPressed and stickByte to read an axis instead of a button.
const PsyXControllerMapping PSYX_DEFAULT_CONTROLLER_MAPPING = {
    0,
    SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_LEFTX, PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_LEFTY,
    PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_RIGHTX, PSYX_PAD_AXIS + SDL_CONTROLLER_AXIS_RIGHTY,
};

// The bindings in force. kitInputRead loads them afresh each time, so a changed code counts from
// the next read.
PsyXKeyboardMapping g_cfg_keyboardMapping = PSYX_DEFAULT_KEYBOARD_MAPPING;
PsyXControllerMapping g_cfg_controllerMapping = PSYX_DEFAULT_CONTROLLER_MAPPING;

namespace {

// Bounds for scancodes, buttons and axes; a code at or above its bound is treated as not pressed,
// or as a centred stick.
constexpr int KEY_COUNT = 512;
constexpr int BUTTON_CODES = 21;
constexpr int AXIS_CODES = 6;
// An axis bound to a button presses it past half way.
constexpr int AXIS_PRESS = 16384;
// Sticks at rest read as centred.
constexpr int STICK_DEAD_ZONE = 4096;
// Rumble runs for a while and is renewed while the motors stay on, so a
// stalled program does not leave a controller shaking.
constexpr Uint32 RUMBLE_MS = 2000;
// Shorter than RUMBLE_MS, so a renewal from kitInputPoll arrives before the previous effect runs
// out.
constexpr Uint32 RUMBLE_RENEW_MS = 1000;

// Console button bit of each binding slot, in the records' field order.
constexpr uint16_t SLOT_BITS[16] = {0x8000, 0x2000, 0x1000, 0x4000, 0x0400, 0x0100, 0x0002, 0x0800,
                                    0x0200, 0x0004, 0x0008, 0x0001, 0x0080, 0x0020, 0x0010, 0x0040};

// Runs parallel to SLOT_BITS: entry 3 is kc_cross and its bit is 0x4000. Reordering one table
// means reordering the others, PAD_SLOTS included.
constexpr int PsyXKeyboardMapping::*KEY_SLOTS[16] = {
    &PsyXKeyboardMapping::kc_square,    &PsyXKeyboardMapping::kc_circle,    &PsyXKeyboardMapping::kc_triangle,
    &PsyXKeyboardMapping::kc_cross,     &PsyXKeyboardMapping::kc_l1,        &PsyXKeyboardMapping::kc_l2,
    &PsyXKeyboardMapping::kc_l3,        &PsyXKeyboardMapping::kc_r1,        &PsyXKeyboardMapping::kc_r2,
    &PsyXKeyboardMapping::kc_r3,        &PsyXKeyboardMapping::kc_start,     &PsyXKeyboardMapping::kc_select,
    &PsyXKeyboardMapping::kc_dpad_left, &PsyXKeyboardMapping::kc_dpad_right, &PsyXKeyboardMapping::kc_dpad_up,
    &PsyXKeyboardMapping::kc_dpad_down,
};

constexpr int PsyXControllerMapping::*PAD_SLOTS[16] = {
    &PsyXControllerMapping::gc_square,    &PsyXControllerMapping::gc_circle,    &PsyXControllerMapping::gc_triangle,
    &PsyXControllerMapping::gc_cross,     &PsyXControllerMapping::gc_l1,        &PsyXControllerMapping::gc_l2,
    &PsyXControllerMapping::gc_l3,        &PsyXControllerMapping::gc_r1,        &PsyXControllerMapping::gc_r2,
    &PsyXControllerMapping::gc_r3,        &PsyXControllerMapping::gc_start,     &PsyXControllerMapping::gc_select,
    &PsyXControllerMapping::gc_dpad_left, &PsyXControllerMapping::gc_dpad_right, &PsyXControllerMapping::gc_dpad_up,
    &PsyXControllerMapping::gc_dpad_down,
};

// Right X, right Y, left X, left Y: the order of the report's analog bytes.
constexpr int PsyXControllerMapping::*STICK_SLOTS[4] = {
    &PsyXControllerMapping::gc_axis_right_x, &PsyXControllerMapping::gc_axis_right_y,
    &PsyXControllerMapping::gc_axis_left_x, &PsyXControllerMapping::gc_axis_left_y};

// A null pad marks a free port. id is SDL's instance id, which stays with a controller while it is
// connected, unlike its device index. sentAt is the tick of the last rumble request.
struct Port {
    SDL_GameController* pad;
    SDL_JoystickID id;
    uint8_t small, large;
    Uint32 sentAt;
};

struct InputState {
    int ready;
    bool keys[KEY_COUNT];
    Port ports[2];
    PsyXEventHandler handler;
};

// Static storage starts zeroed: not ready, no key held, both ports free.
InputState s;

void sendRumble(Port& p)
{
    if (!p.pad)
        return;
    // Multiplying by 257 stretches 0-255 exactly over 0-65535: 255 gives 65535. The small motor
    // has no strength, so any nonzero value means full.
    Uint16 low = Uint16(p.large * 257), high = p.small ? 0xFFFF : 0;
    SDL_GameControllerRumble(p.pad, low, high, (low || high) ? RUMBLE_MS : 0);
    p.sentAt = SDL_GetTicks();
}

// Gives a controller the first free port. With both taken, it is ignored.
void attach(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL also announces controllers that were present at start, which kitInputInit has already
    // opened; without this check one controller could fill both ports.
    for (const Port& p : s.ports)
        if (p.pad && p.id == id)
            return;
    for (int port = 0; port < 2; port++) {
        if (s.ports[port].pad)
            continue;
        SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
        if (!pad) {
            fprintf(stderr, "pad: controller %d cannot be opened: %s\n", deviceIndex, SDL_GetError());
            return;
        }
        // Rumble starts from 0, so the next nonzero kitInputRumble counts as a change and reaches
        // the new controller.
        s.ports[port] = Port{pad, id, 0, 0, 0};
        const char* name = SDL_GameControllerName(pad);
        fprintf(stderr, "pad: controller \"%s\" on port %d\n", name ? name : "?", port + 1);
        return;
    }
}

// Frees the port without moving the other controller, so a player keeps the same port.
void detach(SDL_JoystickID id)
{
    for (int port = 0; port < 2; port++) {
        Port& p = s.ports[port];
        if (p.pad && p.id == id) {
            SDL_GameControllerClose(p.pad);
            p = Port{};
            fprintf(stderr, "pad: controller left port %d\n", port + 1);
        }
    }
}

// A binding capture may store a new code from SDL's event thread while the
// main thread reads the records.
int loadCode(const int& field)
{
    // Relaxed order is enough: each code stands alone, and only a torn read has to be ruled out.
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

// A negative code means unbound. An axis code presses strictly beyond the threshold: 16384 is
// still up, 16385 is down, and with PSYX_PAD_AXIS_NEGATIVE the value must be below -16384.
bool padPressed(SDL_GameController* pad, int code)
{
    if (code < 0)
        return false;
    if (code & PSYX_PAD_AXIS) {
        int axis = code & ~(PSYX_PAD_AXIS | PSYX_PAD_AXIS_NEGATIVE);
        if (axis >= AXIS_CODES)
            return false;
        int v = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis));
        return (code & PSYX_PAD_AXIS_NEGATIVE) ? v < -AXIS_PRESS : v > AXIS_PRESS;
    }
    return code < BUTTON_CODES && SDL_GameControllerGetButton(pad, SDL_GameControllerButton(code));
}

uint8_t stickByte(SDL_GameController* pad, int code)
{
    if (code < 0 || !(code & PSYX_PAD_AXIS))
        return 128;
    int axis = code & ~(PSYX_PAD_AXIS | PSYX_PAD_AXIS_NEGATIVE);
    if (axis >= AXIS_CODES)
        return 128;
    int v = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis));
    // Mirrors the axis without leaving its range: -32768 becomes 32767. Plain negation would give
    // 32768, which the final shift would turn into 256 and the byte cast into 0.
    if (code & PSYX_PAD_AXIS_NEGATIVE)
        v = -1 - v;
    if (v > -STICK_DEAD_ZONE && v < STICK_DEAD_ZONE)
        return 128;
    // Maps -32768 to 0 and 32767 to 255. Just outside the dead zone, 4096 gives 144, so the byte
    // jumps there from 128.
    return uint8_t((v + 32768) >> 8);
}

} // namespace

// Repeated calls do nothing once ready. Events are essential, and a failure there returns 0 and
// lets a later call try again; without controller support the keyboard still works.
int kitInputInit()
{
    if (s.ready)
        return 1;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "pad: SDL events unavailable: %s\n", SDL_GetError());
        return 0;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        fprintf(stderr, "pad: game controllers unavailable, keyboard only: %s\n", SDL_GetError());
    else
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            attach(i);
    s.ready = 1;
    return 1;
}

void kitInputPoll()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.keysym.scancode > 0 && e.key.keysym.scancode < KEY_COUNT)
                s.keys[e.key.keysym.scancode] = e.type == SDL_KEYDOWN;
            break;
        // The added event carries a device index, the removed event an instance id, which is why
        // attach and detach take different arguments.
        case SDL_CONTROLLERDEVICEADDED: attach(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: detach(e.cdevice.which); break;
        case SDL_WINDOWEVENT:
            // Releases that happen while another window has the focus may never arrive, so all
            // keys are let go to keep none stuck down.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                for (bool& k : s.keys)
                    k = false;
            break;
        case SDL_QUIT:
            // With no handler set, a quit request ends the process here; otherwise the decision is
            // left to the handler.
            if (!s.handler)
                std::exit(0);
            break;
        default: break;
        }
        // Called for each event after the state has taken it in, unhandled types included.
        if (s.handler)
            s.handler(&e);
    }
    Uint32 now = SDL_GetTicks();
    for (Port& p : s.ports)
        if (p.pad && (p.small || p.large) && now - p.sentAt >= RUMBLE_RENEW_MS)
            sendRumble(p);
}

// Port 0 always counts as connected because the keyboard serves it, and its buttons combine
// keyboard and controller. An empty port 1 reports no buttons and centred sticks. Only the lowest
// bit of port is used, so 2 reads port 0.
void kitInputRead(int port, KitPadInput* out)
{
    *out = KitPadInput{};
    for (uint8_t& b : out->sticks)
        b = 128;
    const Port& p = s.ports[port & 1];
    out->analog = p.pad != nullptr;
    out->connected = port == 0 || p.pad;
    if (port == 0)
        for (int i = 0; i < 16; i++) {
            int code = loadCode(g_cfg_keyboardMapping.*KEY_SLOTS[i]);
            // Code 0 is SDL's unknown scancode and serves as unbound.
            if (code > 0 && code < KEY_COUNT && s.keys[code])
                out->buttons |= SLOT_BITS[i];
        }
    if (!p.pad)
        return;
    for (int i = 0; i < 16; i++)
        if (padPressed(p.pad, loadCode(g_cfg_controllerMapping.*PAD_SLOTS[i])))
            out->buttons |= SLOT_BITS[i];
    for (int i = 0; i < 4; i++)
        out->sticks[i] = stickByte(p.pad, loadCode(g_cfg_controllerMapping.*STICK_SLOTS[i]));
}

int kitInputHasController(int port)
{
    return s.ports[port & 1].pad != nullptr;
}

// Unchanged values return early, so calling this every frame sends nothing new; kitInputPoll keeps
// a running effect alive.
void kitInputRumble(int port, uint8_t small, uint8_t large)
{
    Port& p = s.ports[port & 1];
    if (p.small == small && p.large == large)
        return;
    p.small = small;
    p.large = large;
    sendRumble(p);
}

void PsyX_SetEventHandler(PsyXEventHandler handler)
{
    s.handler = handler;
}

// Matches SDL's key names regardless of case. A null or unknown name gives default_value, and NONE
// gives 0, the unbound code.
int PsyX_LookupKeyboardMapping(const char* str, int default_value)
{
    if (!str)
        return default_value;
    if (SDL_strcasecmp(str, "NONE") == 0)
        return 0;
    for (int sc = 0; sc < KEY_COUNT; sc++) {
        const char* name = SDL_GetScancodeName(SDL_Scancode(sc));
        if (name && name[0] && SDL_strcasecmp(name, str) == 0)
            return sc;
    }
    return default_value;
}

// Tries button names first, then axis names. NONE gives -1 here, since 0 is a real button.
int PsyX_LookupGameControllerMapping(const char* str, int default_value)
{
    if (!str)
        return default_value;
    if (SDL_strcasecmp(str, "NONE") == 0)
        return -1;
    for (int b = 0; b < BUTTON_CODES; b++) {
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b));
        if (name && SDL_strcasecmp(name, str) == 0)
            return b;
    }
    // A leading minus selects the negative half of an axis and is skipped in the comparison:
    // "-lefty" gives the code of axis 1 with PSYX_PAD_AXIS_NEGATIVE added.
    int negative = str[0] == '-';
    for (int a = 0; a < AXIS_CODES; a++) {
        const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(a));
        if (name && SDL_strcasecmp(name, str + negative) == 0)
            return PSYX_PAD_AXIS + a + (negative ? PSYX_PAD_AXIS_NEGATIVE : 0);
    }
    return default_value;
}
