// The device the player last used (keyboard or a controller of some family),
// the Button icons setting, and the cells of the built-in prompt icon atlas
// for buttons, keys and the options screen's help-line actions.
#pragma once

#include <cstdint>

union SDL_Event;

enum { INPUT_FAMILY_GENERIC = 0, INPUT_FAMILY_XBOX = 1, INPUT_FAMILY_PLAYSTATION = 2, INPUT_FAMILY_SWITCH = 3 };
enum { PROMPT_ATLAS_W = 56, PROMPT_ATLAS_H = 126, PROMPT_ATLAS_CELLS = 36, PROMPT_CELL = 14, PROMPT_ATLAS_COLS = 4 };

// 15-bit pixels of the 36 cells; 0 is transparent. Drawn at start;
// promptAtlasBuild draws them again (after a test painted its own).
extern uint16_t PROMPT_ATLAS[PROMPT_ATLAS_W * PROMPT_ATLAS_H];
void promptAtlasBuild();

void inputDeviceInit();
int inputDeviceNote(const SDL_Event* event);
void inputDeviceSet(int device, int family);
int inputDeviceCurrent();
int inputDeviceFamily();
int inputIconSetting();
void inputIconSettingSet(int setting);
int inputIconFamilyFor(int setting, int detected);
int inputIconFamily();
int inputFamilyFromType(int sdlType);
const char* inputFamilyName(int family);
void inputDeviceRowsInit();
int promptIconPad(int family, int button);
int promptIconKey(int scancode);
int promptIconUV(int cell, int* u, int* v);
int promptIconAction(int keyboard, int family, int action, const char** text);
// Removes the event watch and forgets the device (tests).
void inputDeviceShutdown();
