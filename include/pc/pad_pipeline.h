// The host's once-a-frame input step: the harness's steps, the kit's poll,
// then port 0's report edited by capture, touch, the options screen, held
// keys and automatic or tapped text confirms before the game reads it. Also
// fast dialogue typing and the language chosen in the options.
#pragma once

#include <cstddef>
#include <cstdint>

enum { PAD_TEXT_SLOTS = 8, PAD_CONFIRM_LOGICAL = 13, PAD_GAME_TYPE_DELAY = 6, PAD_MENU_TAPS = 16 };

// One text window of the current mode as the pipeline sees it.
struct PadTextWin {
    const void* id;
    int dialogue;  // a talk box's or message box's window
    int32_t state;
    int32_t substate;
    int32_t step;
    int32_t counter;  // text position
    int32_t start;    // page start
    int visible;
    int16_t* typeDelay;
};

struct PadTextSlot {
    const void* win;  // null when free
    int32_t state;
    int32_t start;
    int mode;
    int fresh;
    int boosted;
    int changed;
    int seen;
};

extern uint16_t padAutoTextBit;
extern uint16_t padHeldBit;
extern int padInHook;
extern PadTextSlot padTextSlots[PAD_TEXT_SLOTS];
extern int32_t padFrameNumber;

void pcBootPadFrame(int32_t frame);
void padSetTextVariant(int choice);
// The sequence player's music query: 1 when that package id and record are
// the current music.
int padSoundIsMusic(int sepId, int track);

// Key-script controls of the language steps and menu taps.
void padOptLangArm(int choice, int talkAfter, int battleAfter, int modeAfter, int walkFrames);
int padOptLangStage();
int padTapMenuQueue(int x, int y);

struct TextWindow;
struct HostBlock;

// A block of the current mode's memory read as a record, only when it is
// large enough to hold one; null otherwise.
void* padHeapRecord(HostBlock* block, size_t size);

// Up to 8 windows of running talk and message boxes; *questionUp when a
// cursor or a yes-or-no choice lives.
int padDialogueWindows(TextWindow** out, int* questionUp);
// Every text window of the current mode (up to cap), dialogue ones marked.
int padTextWindows(PadTextWin* out, int cap, int* questionUp);

// Internal steps, open to tests.
int padWaitingPage(uint32_t* key, int* chars);
int padTypingPage(uint32_t* key);
void padFastTextOnButtonEdge();
void padAutoTextFrame();
void padTouchTextFrame();
void padTapMenuFrame();
void padTextReset();
// Forgets the per-run state (tests).
void padPipelineReset();
