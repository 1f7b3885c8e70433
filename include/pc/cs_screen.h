// The options screen over the game picture: the per-frame logic step, the
// drawing step (in the console's drawing model, with the game's font and
// window art), the harness entry, the sound events mapped to game sounds
// and the automation script of QZK_OPTIONS_SCRIPT.
#pragma once

void controlsScreenFrame();
void controlsScreenDraw();
int controlsScreenHarness(int tab, int row, int device, int capture);
void menuSound(int event);
void settingsLog(const char* text);
// Sends a key's press or release down the path the keyboard's events take
// (the event watches and the poll see it).
void csPushKey(int scancode, int down);

// Whether `text` fits the room it has on the screen, in the game's font:
// an action row's value, right of the value column, or the line below the
// rows (in its characters too), with no character the font has no glyph
// for. Before the font is read, each character is taken as a space.
int csValueFits(const char* text);
int csDescFits(const char* text);

// What the last drawn frame built (tests): primitives in the draw list, and
// the frames since the screen opened.
int csDrawCount();
int csDrawFramesOpen();
// Back to the start: script re-read, frame counters zeroed (tests).
void controlsScreenReset();
