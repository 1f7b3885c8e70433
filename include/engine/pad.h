// The game's controller module: two ports of up to four controllers each,
// read once a frame into pressed, held and auto-repeat button words (console
// bit layout, active-high), with a logical button map, vibration timers, mode
// locking and demo playback.
#pragma once

#include <cstdint>

enum PadButton : uint16_t {
    PAD_SELECT = 0x0001,
    PAD_L3 = 0x0002,
    PAD_R3 = 0x0004,
    PAD_START = 0x0008,
    PAD_UP = 0x0010,
    PAD_RIGHT = 0x0020,
    PAD_DOWN = 0x0040,
    PAD_LEFT = 0x0080,
    PAD_L2 = 0x0100,
    PAD_R2 = 0x0200,
    PAD_L1 = 0x0400,
    PAD_R1 = 0x0800,
    PAD_TRIANGLE = 0x1000,
    PAD_CIRCLE = 0x2000,
    PAD_CROSS = 0x4000,
    PAD_SQUARE = 0x8000,
};

enum PadFlag : uint32_t {
    PAD_FLAG_LOCKS = 0xFFu,
    PAD_FLAG_DEMO_PLAYING = 1u << 22,
    PAD_FLAG_DEMO_RECORDING = 1u << 23,
    PAD_FLAG_ALIGNED = 1u << 26,
    PAD_FLAG_VIBRATION_READY = 1u << 27,
    PAD_FLAG_STARTED = 1u << 29,
    PAD_FLAG_INITIALISED = 1u << 30,
    PAD_FLAG_MULTITAP = 1u << 31,
};

enum { PAD_PORTS = 2, PAD_SLOTS = 4, PAD_BUTTONS = 16, PAD_BUFFER_BYTES = 34, PAD_REPORT_BYTES = 8 };

// One controller report as the ports deliver it: status 0 when valid, the
// controller kind (0x80 a multitap), buttons little-endian and active-low,
// then right X, right Y, left X, left Y.
struct PadData {
    uint8_t status;
    uint8_t id;
    uint8_t buttons[2];
    uint8_t analog[4];
};

// One port's receive buffer, and one frame of a demo recording.
struct PadBuffer {
    uint8_t bytes[PAD_BUFFER_BYTES];
};

struct PadSlot {
    uint16_t pressed;
    uint16_t repeated;
    uint16_t prevHeld;
    uint16_t held;
    uint8_t analog[4];
    int32_t repeatTime[PAD_BUTTONS];
    uint8_t repeatCount[PAD_BUTTONS];
    uint8_t buttonMap[PAD_BUTTONS];
    int16_t vibrationTimers[2];
};

struct PadState {
    int32_t flags;
    PadBuffer buf[PAD_PORTS];
    PadSlot slots[PAD_PORTS][PAD_SLOTS];
    uint8_t act[PAD_PORTS][6];
    int16_t repeatRate;
    int16_t demoPad;
    const PadBuffer* demoData;
    int16_t demoFrame;

    void (*init)(int32_t multitap, int32_t repeatRate);
    void (*shutdown)();
    void (*update)();
    int32_t (*setVibration)(uint8_t port, int32_t motor, int32_t time, uint8_t value);
    int32_t (*lockMode)(uint8_t port, int32_t lock);
    uint16_t (*getPressed)(int32_t pad);
    uint16_t (*getHeld)(int32_t pad);
    uint16_t (*getRepeated)(int32_t pad);
    void (*resetButtonMap)(uint8_t port);
    void (*swapButtons)(uint8_t port, int32_t a, int32_t b);
    int32_t (*getButtonBit)(int32_t pad, int32_t logical);
    int32_t (*startDemoRecording)();
    void (*stopDemoRecording)();
    int32_t (*isDemoRecording)(int32_t pad);
    int32_t (*startDemoPlayback)(int32_t pad, const PadBuffer* records);
    void (*stopDemoPlayback)();
    int32_t (*isDemoPlaying)(int32_t pad);
};

extern PadState PAD;
extern const uint8_t DEFAULT_BUTTON_MAP[PAD_BUTTONS];

// The language and region number (0 Japanese, 1 US, 2-6 the European
// languages). Outside Japanese the face buttons swap roles.
extern int32_t LANGUAGE;

void initPad(int32_t multitap, int32_t repeatRate);
void shutdownPad();
void updatePad();
int32_t setVibration(uint8_t port, int32_t motor, int32_t time, uint8_t value);
int32_t lockPadMode(uint8_t port, int32_t lock);
uint16_t getPadPressed(int32_t pad);
uint16_t getPadHeld(int32_t pad);
uint16_t getPadRepeated(int32_t pad);
void resetButtonMap(uint8_t port);
void swapButtons(uint8_t port, int32_t a, int32_t b);
int32_t getButtonBit(int32_t pad, int32_t logical);
int32_t startDemoRecording();
void stopDemoRecording();
int32_t isDemoRecording(int32_t pad);
int32_t startDemoPlayback(int32_t pad, const PadBuffer* records);
void stopDemoPlayback();
int32_t isDemoPlaying(int32_t pad);

// The clocks the pad reads: the running time in 60 Hz ticks (auto-repeat)
// and the ticks of the last frame (vibration timers). Null restores the
// graphics clocks.
void padSetClock(int32_t (*now)(), int32_t (*frameTime)());
