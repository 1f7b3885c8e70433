/*
 * Turns the raw controller reports that libpad leaves in PAD.buf into held, newly pressed and
 * auto-repeated button words, and drives the vibration motors. initPad has to run first; each
 * updatePad then walks both ports and passes every report through readController into the PadSlot
 * that the getters read. A pad is named by a code with its port in bit 4 and its multitap slot in
 * bits 0-1. Demo playback substitutes recorded reports for one pad. The functions share their
 * state through PAD, whose flags also hold vibration back until the motor layout has been
 * accepted.
 */
#include "engine/pad.h"
#include "shared/le_bytes.h"

#include "engine/gfx.h"
#include "engine/heap.h"
#include "pc/pad_harness.h"
#include "libpad.h"

#include <cstddef>
#include <cstring>

// Zero leaves the face buttons as read; any other value makes readPadButtons rotate them.
int32_t LANGUAGE = 0;

const uint8_t DEFAULT_BUTTON_MAP[PAD_BUTTONS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

PadState PAD = {0,       {},
                {},      {},
                0,       0,
                nullptr, 0,
                initPad, shutdownPad,
                updatePad, setVibration,
                lockPadMode, getPadPressed,
                getPadHeld, getPadRepeated,
                resetButtonMap, swapButtons,
                getButtonBit, startDemoRecording,
                stopDemoRecording, isDemoRecording,
                startDemoPlayback, stopDemoPlayback,
                isDemoPlaying};

namespace {

enum { MODE_DIGITAL = 4, MODE_ANALOG = 7, ID_MULTITAP = 0x80, STICK_LOW = 64, STICK_HIGH = 191 };
enum { REPEAT_FIRST_STEP = 10, REPEAT_MAX = 12, DEFAULT_RATE = 16 };

// Through the graphics slots at each call, as other modules may replace them.
int32_t gfxTime() { return GFX.funcs.getTime(); }
int32_t gfxFrameTime() { return GFX.funcs.getFrameTime(); }

int32_t (*gNow)() = gfxTime;
int32_t (*gFrameTime)() = gfxFrameTime;

int portOf(uint8_t code) { return (code >> 4) & 1; }
int slotOf(uint8_t code) { return code & 3; }
PadSlot& slotFor(uint8_t code) { return PAD.slots[portOf(code)][slotOf(code)]; }
bool isPadMode(int mode) { return mode == MODE_DIGITAL || mode == MODE_ANALOG; }
// One flag bit per pad in bits 0-7 of PAD.flags: code 0x12 is port 1, slot 2, so 1 << (1 * 4 + 2)
// is bit 6. Other flags must stay clear of these eight.
int lockBit(uint8_t code) { return 1 << (portOf(code) * 4 + slotOf(code)); }

void setFlag(uint32_t bit, bool on) {
    uint32_t f = static_cast<uint32_t>(PAD.flags);
    PAD.flags = static_cast<int32_t>(on ? (f | bit) : (f & ~bit));
}
bool hasFlag(uint32_t bit) { return (static_cast<uint32_t>(PAD.flags) & bit) != 0; }

uint16_t reportButtons(const uint8_t* report) { return leU16(report + 2); }

void sendActuators(uint8_t code) { PadSetAct(code, PAD.act[portOf(code)], 2); }

// initPad and startPad call each other. The recursion ends because initPad sets
// PAD_FLAG_INITIALISED before it calls here.
void startPad() {
    if (!hasFlag(PAD_FLAG_INITIALISED)) initPad(0, DEFAULT_RATE);
    if (!hasFlag(PAD_FLAG_STARTED)) {
        PadStartCom();
        setFlag(PAD_FLAG_STARTED, true);
    }
}

void stopPad() {
    if (!hasFlag(PAD_FLAG_STARTED)) return;
    PadStopCom();
    setFlag(PAD_FLAG_STARTED, false);
}

// Builds the motor layout from what the pad reports: a sub value of 2 stores 0, 1 stores 1, and 0
// leaves the entry as it was (0xFF after initPad). The same per-port array later carries the motor
// values.
int32_t alignActuators(uint8_t code) {
    uint8_t* table = PAD.act[portOf(code)];
    int count = PadInfoAct(code, -1, 0);
    for (int i = 0; i < count && i < 6; i++) {
        int sub = PadInfoAct(code, i, InfoActSub);
        if (sub != 0) table[i] = static_cast<uint8_t>(sub & 1);
    }
    return PadSetActAlign(code, table);
}

// Vibration becomes ready in two steps: one stable poll sends the layout, and a later one sets the
// ready flag. A refused layout is tried again on the next stable poll. Losing the pad clears its
// mode lock and both flags, so the steps start over.
int32_t pollPadState(uint8_t code) {
    switch (PadGetState(code)) {
    case PadStateStable:
        if (!hasFlag(PAD_FLAG_VIBRATION_READY)) {
            if (hasFlag(PAD_FLAG_ALIGNED))
                setFlag(PAD_FLAG_VIBRATION_READY, true);
            else if (alignActuators(code))
                setFlag(PAD_FLAG_ALIGNED, true);
        }
        return PadStateStable;
    case PadStateFindCTP1:
        return PadStateFindCTP1;
    case PadStateDiscon:
    case PadStateFindPad:
        setFlag(static_cast<uint32_t>(lockBit(code)), false);
        setFlag(PAD_FLAG_ALIGNED | PAD_FLAG_VIBRATION_READY, false);
        return 0;
    default:
        return 0;
    }
}

void updateVibration(uint8_t code) {
    PadSlot& s = slotFor(code);
    uint8_t* bytes = PAD.act[portOf(code)];
    for (int motor = 0; motor < 2; motor++) {
        // Zero means no countdown, so a motor set with time 0 keeps its value until setVibration
        // changes it. With 3 left and a frame time of 2, the timer goes to 1, then to -1, which is
        // clamped to 0 and switches the motor off.
        if (s.vibrationTimers[motor] == 0) continue;
        s.vibrationTimers[motor] = static_cast<int16_t>(s.vibrationTimers[motor] - gFrameTime());
        if (s.vibrationTimers[motor] <= 0) {
            s.vibrationTimers[motor] = 0;
            bytes[motor] = 0;
        }
        sendActuators(code);
    }
}

// Outside Japanese the confirm and cancel roles move round the three face
// buttons: Cross reads as Circle, Triangle as Cross, Circle as Triangle.
uint16_t rotateFaceButtons(uint16_t word) {
    // The tests read the untouched word and write to a copy; working in place would carry Cross on
    // to Circle and then to Triangle.
    uint16_t out = word & ~(PAD_TRIANGLE | PAD_CIRCLE | PAD_CROSS);
    if (word & PAD_CROSS) out |= PAD_CIRCLE;
    if (word & PAD_TRIANGLE) out |= PAD_CROSS;
    if (word & PAD_CIRCLE) out |= PAD_TRIANGLE;
    return out;
}

void autoRepeat(PadSlot& s, uint16_t word) {
    s.repeated = 0;
    int32_t now = gNow();
    for (int i = 0; i < PAD_BUTTONS; i++) {
        int b = s.buttonMap[i] & 15;
        if (word & (1 << b)) {
            // At rate 16 the first repeat comes 16 ticks after the button was last seen up. The
            // count is then 10, so the next needs 6 more ticks; after that it is capped at 12 and
            // repeats come every 4. The first press itself is not a repeat. The rate test also
            // prevents a division by zero.
            if (PAD.repeatRate > 0 && (now - s.repeatTime[b] + s.repeatCount[b]) / PAD.repeatRate != 0) {
                int count = s.repeatCount[b] + REPEAT_FIRST_STEP;
                s.repeatCount[b] = static_cast<uint8_t>(count > REPEAT_MAX ? REPEAT_MAX : count);
                s.repeatTime[b] = now;
                s.repeated |= static_cast<uint16_t>(1 << b);
            }
        } else {
            s.repeatTime[b] = now;
            s.repeatCount[b] = 0;
        }
    }
}

void readPadButtons(uint8_t code, const uint8_t* report, const uint8_t* demo) {
    PadSlot& s = slotFor(code);
    int mode = PadInfoMode(code, InfoModeCurExID, 0);
    const uint8_t* analogSource = report;
    uint16_t word;
    if (demo && PAD.demoPad == (slotOf(code) | portOf(code))) {
        // Reports hold 0 for a pressed button, hence the inversion. During a demo every button
        // comes from the record except Start, which is still read from the live controller.
        word = static_cast<uint16_t>((~reportButtons(demo) & ~PAD_START) | (~reportButtons(report) & PAD_START));
        analogSource = demo;
    } else {
        word = static_cast<uint16_t>(~reportButtons(report));
        if (LANGUAGE != 0) word = rotateFaceButtons(word);
    }
    if (mode == MODE_ANALOG) {
        memcpy(s.analog, analogSource + 4, 4);
        uint8_t x = s.analog[2], y = s.analog[3];
        // The stick acts as a direction pad: 64 or less is left or up, 192 or more is right or
        // down, and 65-191 adds nothing.
        if (x <= STICK_LOW) word |= PAD_LEFT;
        else if (x > STICK_HIGH) word |= PAD_RIGHT;
        if (y <= STICK_LOW) word |= PAD_UP;
        else if (y > STICK_HIGH) word |= PAD_DOWN;
    }
    autoRepeat(s, word);
    // The old word must be saved before held is replaced, as pressed is the difference: held
    // 0x0001 followed by 0x0003 gives pressed 0x0002.
    s.prevHeld = s.held;
    s.held = word;
    s.pressed = word & static_cast<uint16_t>(~s.prevHeld);
}

int32_t readPad(uint8_t code, const uint8_t* report) {
    if (report[0] == 0 && pollPadState(code) != 0) {
        if (isPadMode(PadInfoMode(code, InfoModeCurExID, 0))) updateVibration(code);
        readPadButtons(code, report, nullptr);
        return 1;
    }
    PadSlot& s = slotFor(code);
    // Clearing held as well means that buttons still down when the pad returns count as newly
    // pressed.
    s.pressed = s.repeated = s.held = 0;
    return 0;
}

void readController(uint8_t code, const uint8_t* report, const PadBuffer* demo, int demoOffset) {
    // A running demo bypasses readPad for every pad, so neither the state poll nor the vibration
    // countdown runs meanwhile.
    if (demo)
        readPadButtons(code, report, demo->bytes + demoOffset);
    else
        readPad(code, report);
}

}  // namespace

void initPad(int32_t multitap, int32_t repeatRate) {
    // Stops short of demoFrame, so the function slots behind it survive. The button maps have to
    // be refilled afterwards, or every entry would name button 0.
    HEAP.zero(&PAD, static_cast<int32_t>(offsetof(PadState, demoFrame)));
    HEAP.fill(PAD.act, 0xFF, static_cast<int32_t>(sizeof PAD.act));
    for (int port = 0; port < PAD_PORTS; port++)
        for (int slot = 0; slot < PAD_SLOTS; slot++) resetButtonMap(static_cast<uint8_t>(port << 4 | slot));
    if (multitap) {
        PadInitMtap(PAD.buf[0].bytes, PAD.buf[1].bytes);
        setFlag(PAD_FLAG_MULTITAP, true);
    } else {
        PadInitDirect(PAD.buf[0].bytes, PAD.buf[1].bytes);
    }
    // Only the low 7 bits count: 200 becomes 72, while 0 and 128 both fall back to 16.
    int rate = repeatRate & 0x7F;
    PAD.repeatRate = static_cast<int16_t>(rate == 0 ? DEFAULT_RATE : rate);
    setFlag(PAD_FLAG_INITIALISED, true);
    startPad();
}

void shutdownPad() {
    // Must come before the flags are cleared, since stopPad does nothing once the started flag is
    // gone.
    stopPad();
    PAD.flags = 0;
}

void updatePad() {
    const PadBuffer* demo = hasFlag(PAD_FLAG_DEMO_PLAYING) && PAD.demoData ? PAD.demoData + PAD.demoFrame : nullptr;
    // The console's check that the receive buffers are fresh; the host fills
    // them every frame, so its replacement always answers 1.
    if (__wrap_PadChkVsync() != 1) return;
    // The record pointer was taken before this step, so playback begins with record 0. A call that
    // returned above does not advance, and the same record is used next time.
    PAD.demoFrame++;
    for (int port = 0; port < PAD_PORTS; port++) {
        const uint8_t* b = PAD.buf[port].bytes;
        if (b[1] == ID_MULTITAP) {
            for (int slot = 0; slot < PAD_SLOTS; slot++)
                readController(static_cast<uint8_t>(port << 4 | slot), b + 2 + slot * PAD_REPORT_BYTES, demo,
                               2 + slot * PAD_REPORT_BYTES);
        } else {
            readController(static_cast<uint8_t>(port << 4), b, demo, 0);
        }
    }
}

int32_t setVibration(uint8_t port, int32_t motor, int32_t time, uint8_t value) {
    if (!hasFlag(PAD_FLAG_VIBRATION_READY) || pollPadState(port) == 0) return 0;
    uint8_t* bytes = PAD.act[portOf(port)];
    if (isPadMode(PadInfoMode(port, InfoModeCurExID, 0))) {
        bytes[motor & 1] = value;
    } else {
        bytes[0] = 0x40;
        bytes[1] = 1;
    }
    int16_t& timer = slotFor(port).vibrationTimers[motor & 1];
    // A countdown already running is not replaced: with 30 left, a request for 10 changes the
    // motor value but keeps 30. Time 0 always cancels it.
    if (timer <= 0 || time == 0) timer = static_cast<int16_t>(time);
    sendActuators(port);
    return 1;
}

int32_t lockPadMode(uint8_t port, int32_t lock) {
    if (pollPadState(port) == 0 || !isPadMode(PadInfoMode(port, InfoModeCurExID, 0))) return 0;
    setFlag(static_cast<uint32_t>(lockBit(port)), lock != 0);
    PadSetMainMode(port, PadInfoMode(port, InfoModeCurExOffs, 0), lock ? 3 : 2);
    // Forces the motor layout to be sent again after the mode change; until then setVibration
    // returns 0.
    setFlag(PAD_FLAG_ALIGNED | PAD_FLAG_VIBRATION_READY, false);
    return 1;
}

uint16_t getPadPressed(int32_t pad) { return PAD.slots[pad & 1][0].pressed; }
uint16_t getPadHeld(int32_t pad) { return PAD.slots[pad & 1][0].held; }
uint16_t getPadRepeated(int32_t pad) { return PAD.slots[pad & 1][0].repeated; }

void resetButtonMap(uint8_t port) { memcpy(slotFor(port).buttonMap, DEFAULT_BUTTON_MAP, PAD_BUTTONS); }

void swapButtons(uint8_t port, int32_t a, int32_t b) {
    uint8_t* map = slotFor(port).buttonMap;
    uint8_t t = map[a & 15];
    map[a & 15] = map[b & 15];
    map[b & 15] = t;
}

// Returns a bit number, not a mask. After swapButtons(0, 5, 6) on the default map, logical button
// 5 gives 6. The held and pressed words are not remapped, so callers apply the map themselves.
int32_t getButtonBit(int32_t pad, int32_t logical) { return PAD.slots[pad & 1][0].buttonMap[logical & 15]; }

int32_t startDemoRecording() { return 0; }
void stopDemoRecording() {}
int32_t isDemoRecording(int32_t) { return 0; }

// Refuses to start over a running demo. The records are kept by pointer, not copied, so they must
// stay alive until stopDemoPlayback.
int32_t startDemoPlayback(int32_t pad, const PadBuffer* records) {
    if (hasFlag(PAD_FLAG_DEMO_PLAYING | PAD_FLAG_DEMO_RECORDING) || PAD.demoData) return 0;
    setFlag(PAD_FLAG_DEMO_PLAYING, true);
    PAD.demoPad = static_cast<int16_t>(pad);
    PAD.demoData = records;
    PAD.demoFrame = 0;
    setVibration(static_cast<uint8_t>(pad * 16), 0, 0, 0);
    return 1;
}

void stopDemoPlayback() {
    if (!hasFlag(PAD_FLAG_DEMO_PLAYING)) return;
    setFlag(PAD_FLAG_DEMO_PLAYING, false);
    PAD.demoData = nullptr;
    PAD.demoPad = 0;
    PAD.demoFrame = 0;
}

// Returns 1 when this pad is being played back, -1 when another pad is, and 0 when no demo runs.
int32_t isDemoPlaying(int32_t pad) {
    if (!hasFlag(PAD_FLAG_DEMO_PLAYING)) return 0;
    return PAD.demoPad == pad ? 1 : -1;
}

// Replaces the time source of autoRepeat and the frame time of updateVibration; a null argument
// restores the graphics clock for that one.
void padSetClock(int32_t (*now)(), int32_t (*frameTime)()) {
    gNow = now ? now : gfxTime;
    gFrameTime = frameTime ? frameTime : gfxFrameTime;
}
