// Controller library: the two ports' receive buffers filled from the keyboard
// and SDL game controllers through the binding records, the controller state
// and mode queries, and the actuators (controller rumble). No window needed.
#pragma once

#include <cstdint>

union SDL_Event;

// Bindings, one code per console button in this order. Keyboard codes are SDL
// scancodes (0 unbound). Controller codes are SDL game-controller buttons 0-20,
// or PSYX_PAD_AXIS + an axis 0-5 (plus PSYX_PAD_AXIS_NEGATIVE for the negative
// direction); -1 unbound.
struct PsyXKeyboardMapping {
    int id;
    int kc_square, kc_circle, kc_triangle, kc_cross;
    int kc_l1, kc_l2, kc_l3, kc_r1, kc_r2, kc_r3;
    int kc_start, kc_select;
    int kc_dpad_left, kc_dpad_right, kc_dpad_up, kc_dpad_down;
};

struct PsyXControllerMapping {
    int id;
    int gc_square, gc_circle, gc_triangle, gc_cross;
    int gc_l1, gc_l2, gc_l3, gc_r1, gc_r2, gc_r3;
    int gc_start, gc_select;
    int gc_dpad_left, gc_dpad_right, gc_dpad_up, gc_dpad_down;
    int gc_axis_left_x, gc_axis_left_y, gc_axis_right_x, gc_axis_right_y;
};

constexpr int PSYX_PAD_AXIS = 0x4000;
constexpr int PSYX_PAD_AXIS_NEGATIVE = 0x8000;

// The calls and records keep C linkage, as the rest of the kit does.
extern "C" {

extern PsyXKeyboardMapping g_cfg_keyboardMapping;
extern PsyXControllerMapping g_cfg_controllerMapping;

// The bindings the records start with.
extern const PsyXKeyboardMapping PSYX_DEFAULT_KEYBOARD_MAPPING;
extern const PsyXControllerMapping PSYX_DEFAULT_CONTROLLER_MAPPING;

// Binding code of a name, compared without regard to case: an SDL scancode
// name ("NONE" gives 0); an SDL controller button name, else an axis name
// with an optional leading "-" ("NONE" gives -1). default_value otherwise.
int PsyX_LookupKeyboardMapping(const char* str, int default_value);
int PsyX_LookupGameControllerMapping(const char* str, int default_value);

// Polls the SDL events (keyboard, controllers arriving and leaving; the rest
// goes to the event handler) and, once communication has started, rewrites
// both receive buffers from the bindings in force.
void PsyX_UpdateInput();

// Receives the events the input poll does not use itself (window, quit...).
// Without a handler a quit request ends the program.
using PsyXEventHandler = void (*)(const SDL_Event* event);
void PsyX_SetEventHandler(PsyXEventHandler handler);

} // extern "C"

// Receive buffers: 34 bytes per port. Byte 0 status (0 valid, 0xFF nothing
// connected), byte 1 id (0x41 digital pad, 0x73 analog pad, 0x80 multitap),
// then the report: buttons u16 little-endian active-low, analog bytes right
// X, right Y, left X, left Y (128 centred). Behind a multitap bytes 2-33 hold
// four 8-byte reports (status, id, buttons, analog), one per slot.
constexpr int PAD_BUFFER_SIZE = 34;

enum PadStateCode {
    PadStateDiscon = 0,
    PadStateFindPad = 1,
    PadStateFindCTP1 = 2,
    PadStateFindCTP2 = 3,
    PadStateReqInfo = 4,
    PadStateExecCmd = 5,
    PadStateStable = 6,
};

enum PadInfoModeTerm {
    InfoModeCurID = 1,
    InfoModeCurExID = 2,
    InfoModeCurExOffs = 3,
    InfoModeIdTable = 4,
};

enum PadInfoActTerm {
    InfoActFunc = 1,
    InfoActSub = 2,
    InfoActSize = 3,
    InfoActCurr = 4,
};

extern "C" {

// Ports are named by a port code: bits 4-7 the port (0 or 1), bits 0-1 the
// multitap slot.
void PadInitDirect(unsigned char* pad1, unsigned char* pad2);
void PadInitMtap(unsigned char* pad1, unsigned char* pad2);
int PadStartCom();
void PadStopCom();
int PadGetState(int port);
// Current mode (terms 1, 2): 4 digital pad (keyboard alone), 7 analog pad (a
// controller); term 3 its offset in the mode table; term 4 the table entry at
// offs, or the number of modes for offs -1. 0 for an absent controller.
int PadInfoMode(int port, int term, int offs);
// Actuators of a controller: acno -1 gives their number (2 with a controller:
// 0 the small on/off motor, 1 the large motor 0-255).
int PadInfoAct(int port, int acno, int term);
int PadSetActAlign(int port, const unsigned char* data);
int PadSetMainMode(int port, int offs, int lock);
// data[0] drives the small motor (on when non-zero), data[1] the large one.
void PadSetAct(int port, const unsigned char* data, int len);

} // extern "C"
