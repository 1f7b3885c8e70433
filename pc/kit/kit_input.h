// Host input state behind the controller library: the keyboard as the SDL
// events left it and up to two game controllers, one per port.
#pragma once

#include <cstdint>

struct KitPadInput {
    int connected;
    int analog;          // a game controller drives the port
    uint16_t buttons;    // console button bits, active-high
    uint8_t sticks[4];   // right X, right Y, left X, left Y; 128 centred
};

// Starts SDL's event and game-controller subsystems once; 1 when ready.
int kitInputInit();
// Drains the SDL event queue into the input state.
void kitInputPoll();
// The state of port 0 or 1 from the bindings in force.
void kitInputRead(int port, KitPadInput* out);
int kitInputHasController(int port);
// Sets port's rumble: small motor on/off, large motor 0-255.
void kitInputRumble(int port, uint8_t small, uint8_t large);
