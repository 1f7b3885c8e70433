// The controller library over the host input state: receive buffers, the
// connection and mode queries, and the actuators.
#include "kit_input.h"
#include "libpad.h"

#include <cstring>

namespace {

// Turns host input into the controller reports a game reads from its own buffers, and answers its
// connection, mode and rumble calls. One of the init calls stores the two buffer pointers,
// PadStartCom opens the gate, and from then on each PsyX_UpdateInput polls the host and rewrites
// both buffers. The queries and actuator calls share that state through presentPort, which turns a
// port code into a port index or -1.
constexpr int REPORT_SIZE = 8;
constexpr uint8_t STATUS_VALID = 0x00, STATUS_NONE = 0xFF;
constexpr uint8_t ID_DIGITAL = 0x41, ID_ANALOG = 0x73, ID_MULTITAP = 0x80;
constexpr int MODE_DIGITAL = 4, MODE_ANALOG = 7;
constexpr int ACTUATORS = 2;

struct PadLib {
    unsigned char* buf[2];
    int multitap;
    int started;
};

PadLib s_pad;

void writeReport(unsigned char* out, const KitPadInput& in)
{
    // The report is active-low, so the host's set bits are inverted: buttons 0x0001 becomes
    // 0xFFFE, stored low byte first as FE FF.
    uint16_t word = uint16_t(~in.buttons);
    out[0] = STATUS_VALID;
    out[1] = in.analog ? ID_ANALOG : ID_DIGITAL;
    out[2] = uint8_t(word);
    out[3] = uint8_t(word >> 8);
    std::memcpy(out + 4, in.sticks, 4);
}

void writeAbsent(unsigned char* out)
{
    const unsigned char none[REPORT_SIZE] = {STATUS_NONE, 0, 0xFF, 0xFF, 128, 128, 128, 128};
    std::memcpy(out, none, REPORT_SIZE);
}

void fillPort(int port)
{
    // The caller's memory is written directly on every update, so it must outlive communication; a
    // null pointer leaves that port unfilled.
    unsigned char* b = s_pad.buf[port];
    if (!b)
        return;
    KitPadInput in;
    kitInputRead(port, &in);
    unsigned char* report = b;
    if (s_pad.multitap) {
        b[0] = STATUS_VALID;
        b[1] = ID_MULTITAP;
        report = b + 2;
        // Reports start after the two header bytes, so slot 3 covers bytes 26 to 33 and ends
        // exactly at PAD_BUFFER_SIZE.
        for (int slot = 1; slot < 4; slot++)
            writeAbsent(report + slot * REPORT_SIZE);
    }
    if (in.connected)
        writeReport(report, in);
    else
        writeAbsent(report);
}

void init(unsigned char* pad1, unsigned char* pad2, int multitap)
{
    kitInputInit();
    // Clears started as well, so reports stay frozen until PadStartCom is called again.
    s_pad = PadLib{{pad1, pad2}, multitap, 0};
    for (unsigned char* b : s_pad.buf) {
        if (!b)
            continue;
        std::memset(b, 0, PAD_BUFFER_SIZE);
        writeAbsent(b);
    }
}

// The port of a port code when a controller answers there, else -1. Only
// slot 0 of each port holds a controller.
int presentPort(int code)
{
    int port = (code >> 4) & 0xF, slot = code & 0xF;
    if (!s_pad.started || port > 1 || slot != 0)
        return -1;
    // Port 0 answers even without a controller because the keyboard drives it; port 1 needs a real
    // one. Code 0x10 gives port 1, slot 0.
    return port == 0 || kitInputHasController(port) ? port : -1;
}

} // namespace

void PadInitDirect(unsigned char* pad1, unsigned char* pad2)
{
    init(pad1, pad2, 0);
}

void PadInitMtap(unsigned char* pad1, unsigned char* pad2)
{
    init(pad1, pad2, 1);
}

int PadStartCom()
{
    s_pad.started = 1;
    return 1;
}

void PadStopCom()
{
    s_pad.started = 0;
    // Motors would otherwise keep their last setting; the buffers simply keep their last report.
    for (int port = 0; port < 2; port++)
        kitInputRumble(port, 0, 0);
}

void PsyX_UpdateInput()
{
    if (!kitInputInit())
        return;
    kitInputPoll();
    if (!s_pad.started)
        return;
    fillPort(0);
    fillPort(1);
}

int PadGetState(int port)
{
    return presentPort(port) < 0 ? PadStateDiscon : PadStateStable;
}

int PadInfoMode(int port, int term, int offs)
{
    int p = presentPort(port);
    if (p < 0)
        return 0;
    int analog = kitInputHasController(p);
    int count = analog ? 2 : 1;
    switch (term) {
    case InfoModeCurID:
    case InfoModeCurExID: return analog ? MODE_ANALOG : MODE_DIGITAL;
    // Index into the table served below: entry 0 is digital, entry 1 analog.
    case InfoModeCurExOffs: return analog ? 1 : 0;
    case InfoModeIdTable:
        if (offs == -1)
            return count;
        if (offs < 0 || offs >= count)
            return 0;
        return offs == 0 ? MODE_DIGITAL : MODE_ANALOG;
    default: return 0;
    }
}

int PadInfoAct(int port, int acno, int term)
{
    int p = presentPort(port);
    if (p < 0 || !kitInputHasController(p))
        return 0;
    if (acno == -1)
        return ACTUATORS;
    if (acno < 0 || acno >= ACTUATORS)
        return 0;
    switch (term) {
    case InfoActFunc: return 1;         // vibration
    case InfoActSub: return acno + 1;   // 1 the small motor, 2 the large one
    case InfoActSize: return 1;         // one command byte each
    default: return 0;
    }
}

int PadSetActAlign(int port, const unsigned char* data)
{
    return data && presentPort(port) >= 0 ? 1 : 0;
}

// The host's controllers have no mode switch to lock; the request is taken.
int PadSetMainMode(int port, int offs, int lock)
{
    return presentPort(port) >= 0 ? 1 : 0;
}

void PadSetAct(int port, const unsigned char* data, int len)
{
    int p = presentPort(port);
    if (p < 0 || !data || len < 1)
        return;
    // A one-byte command carries no large motor value, so that motor is set to 0.
    kitInputRumble(p, data[0], len > 1 ? data[1] : 0);
}
