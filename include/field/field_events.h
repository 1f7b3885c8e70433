// What happens on a field stage besides walking: events (scripts of 16-bit
// command words or native tasks) and their runner, the numbered script
// commands, speech boxes, the yes-or-no choice, the trigger slots, the
// balloons over characters and the field's generic script command.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "shared/menu_kit.h"

// One event of a stage's list; the list ends with id -1.
struct FieldEvent {
    int32_t id;
    const int16_t* script;  // null: a native event
    int32_t text;           // file << 16 | entry for language 0; 0 none; entry 0xFFFF the stage's text file
    Task* (*start)();
    void (*end)();
};

enum {
    EVENT_ACTORS = 30,
    EVENT_BOXES = 3,
    EVENT_SCRIPTS = 10,
    EVENT_CHILD_TASK = 0,
    EVENT_CHILD_BOXES = 1,
    EVENT_CHILD_SCRIPTS = 4,
    EVENT_CHILDREN = 14,
    EVENT_KEEPS_PLAYER_FROM = 8000,
    EVENT_KEEPS_PLAYER_TO = 9000,
    EVENT_WHOLE_TEXT = 0xFFFF,
    SCRIPT_COMMAND_FIRST = 800,
    SCRIPT_COMMAND_LAST = 855,
    SCRIPT_COMMAND_ROWS = 56,
};

struct EventEntry {
    int32_t id;  // 0 ends the list
    Actor* actor;
};

struct EventTask {
    Task task;
    int32_t event;
    const int16_t* pc;
    Task* (*start)();
    void (*end)();
    int32_t wait;
    EventEntry entries[EVENT_ACTORS];
    // Where the script's installed words end (null: the program's own
    // script, which ends with its end word); a command that would read past
    // it ends the event.
    const int16_t* scriptEnd;
    int32_t found;  // 0: the id was not listed, so the event leaves `busy` alone
};

Task* FIELDSTG_startEvent(int32_t id);
void FIELDSTG_runEvent(Task* task, Task** children);
Actor* FIELDSTG_findEventActor(EventTask* runner, int32_t character);
int32_t FIELDSTG_setEventPose(EventTask* runner, const int16_t* words, Task** children);
void releaseEventActors(EventTask* runner);

// Script commands: numbered tasks an event script creates on first use and
// then sends a sub-command with an argument.
struct ScriptCommand {
    int32_t id;  // 0 ends the table
    Task* (*create)(int32_t id);
    void (*handle)(Task* task, int32_t sub, int32_t arg);
};

extern const ScriptCommand FIELDSTG_scriptCommands[SCRIPT_COMMAND_ROWS + 1];
const ScriptCommand* FIELDSTG_findScriptCommand(int32_t id);
Task* FIELDSTG_createScriptCommand(int32_t id);
void FIELDSTG_handleScriptCommand(Task* task, int32_t id, int32_t sub, int32_t arg);

struct ScriptTimer {
    int32_t time;
    int32_t active;
    void (*reset)();
    Actor* (*findActor)(int32_t character);
};

struct ScriptHelpers {
    void (*toScreenPos)(Vec2* pos);
    void (*waitScriptTime)(int32_t frames, int32_t* counter);
    void (*waitAnimDone)(int32_t character, int32_t* counter);
    void (*waitWalkDone)(int32_t character, int32_t* counter);
    void (*clearScriptFlag)();
};

extern ScriptTimer FIELDSTG_scriptTimer;
extern const ScriptHelpers FIELDSTG_scriptHelpers;
void FIELDSTG_toScreenPos(Vec2* pos);
Actor* FIELDSTG_findActor(int32_t character);
void FIELDSTG_resetScriptTimer();
void FIELDSTG_waitScriptTime(int32_t frames, int32_t* counter);
void FIELDSTG_waitAnimDone(int32_t character, int32_t* counter);
void FIELDSTG_waitWalkDone(int32_t character, int32_t* counter);
void FIELDSTG_clearScriptFlag();

// Speech: a talk box beside a speaker that follows it, or a message window.
enum { SPEECH_MESSAGE = 4, SPEECH_RAISED_CHARACTER = 214, SPEECH_RAISE = 21 };

struct Speech {
    Task task;
    Actor* actor;  // null for a message
    int32_t entry;
    int32_t type;
    int32_t isMessage;
    const void* text;
    int32_t file;  // the cached file holding `text`, which bounds its strings
};

extern const int8_t FIELDSTG_speechAnchors[4][2];
Task* FIELDSTG_createSpeech(Actor* actor, int32_t entry, int32_t type, int32_t isMessage);
Task* FIELDSTG_createTalk(Actor* actor, int32_t entry);
void FIELDSTG_getSpeechPos(Speech* speech, Vec2* out);
void FIELDSTG_updateSpeech(Task* task, Task** children);
// The talk box type for a speaker at a screen position facing dir.
int32_t FIELDSTG_talkType(int32_t x, int32_t y, int32_t dir);

// The choice dialog and the panel tween.
enum {
    CHOICE_HUB_QUESTIONS = 16,
    CHOICE_PORT = 16,
    CHOICE_STAGE = 17,  // the stages' own questions from here
    CHOICE_CHILD_TITLE = 0,
    CHOICE_CHILD_OPTIONS = 1,
    CHOICE_CHILD_CURSOR = 3,
    CHOICE_CHILD_EVENT = 4,
    CHOICE_CHILDREN = 5,
};

struct ChoiceTask {
    Task task;
    int32_t type;
    int32_t selection;
    PanelAnim tween;
};

struct ChoiceText {
    int32_t text;
    int16_t events[2];
};

extern const ChoiceText FIELDSTG_choices[CHOICE_HUB_QUESTIONS];
extern int32_t pcAskPanelReady;
extern void (*const FIELDSTG_tweenStart)(PanelAnim* tween, int32_t open);
extern int32_t (*const FIELDSTG_tweenUpdate)(PanelAnim* tween);
void FIELDSTG_startTween(PanelAnim* tween, int32_t open);
int32_t FIELDSTG_updateTween(PanelAnim* tween);
Task* FIELDSTG_askChoice(int32_t type);
Task* FIELDSTG_askChoice0();
Task* FIELDSTG_askChoice1();
Task* FIELDSTG_askChoice2();
Task* FIELDSTG_askChoice3();
Task* FIELDSTG_askChoice4();
Task* FIELDSTG_askChoice5();
Task* FIELDSTG_askChoice6();
Task* FIELDSTG_askChoice7();
Task* FIELDSTG_askChoice8();
Task* FIELDSTG_askChoice9();
Task* FIELDSTG_askChoice10();
Task* FIELDSTG_askChoice11();
Task* FIELDSTG_askChoice12();
Task* FIELDSTG_askChoice13();
Task* FIELDSTG_askChoice14();
Task* FIELDSTG_askChoice15();
Task* FIELDSTG_askChoicePort();
// A logical button (the button map's numbering) pressed, or pressed or
// repeating, on the first pad this frame.
int32_t FIELDSTG_buttonPressed(int32_t logical);
int32_t FIELDSTG_buttonPressedOrRepeated(int32_t logical);
void FIELDSTG_runChoice(Task* task, Task** children);

// Trigger slots.
enum {
    SLOT_NONE = 0,
    SLOT_EXIT = 1,
    SLOT_CLIMB_UP = 2,
    SLOT_CLIMB_DOWN = 3,
    SLOT_DROP = 4,
    SLOT_DEPTH = 5,
    SLOT_MAP_LEVEL = 6,
    SLOT_GAUGE = 7,
    SLOT_EVENT = 8,
    SLOT_WARP1 = 9,
    SLOT_WARP0 = 10,
    SLOT_SLIDE_START = 11,
    SLOT_SLIDE_STOP = 12,
    SLOT_LAUNCH = 13,
    SLOT_TIMED_LEAVE = 14,
    SLOT_OFF = 15,
    SLOT_NO_CONDITION = 0xFFFF,
    TRIGGER_LEVEL = 7,
    TRIGGER_PRESS = 0x2000,
    TRIGGER_CHILD_BALLOON = 0,
    TRIGGER_CHILD_SCRIPT = 1,
    TRIGGER_CHILDREN = 2,
    TASK_ID_TRIGGER_BALLOON = 6,
};

struct Triggers {
    Task task;
    int32_t sheetEntry;
    StageSlot* entries;
    Actor* actor;
    int32_t index;
    int32_t dir;
    StageSlot* entry;
};

extern const uint8_t FIELDSTG_nearDirs[8][8];
Task* FIELDSTG_createTriggers(int32_t sheetEntry, StageSlot* slots);
void FIELDSTG_updateTriggers(Task* task, Task** children);
int32_t FIELDSTG_findTrigger(Triggers* t);
int32_t FIELDSTG_offerTrigger(Triggers* t, Task** children);
void FIELDSTG_setOffTrigger(Triggers* t);
// The balloon row offered for a slot type seen from a facing.
int32_t FIELDSTG_slotBalloonAnim(int32_t type, int32_t facing);

// Balloons.
enum { BALLOON_ROWS = 11, BALLOON_ROW_BYTES = 9, BALLOON_SHEET_FILE = 352, BALLOON_SOUND = 0x40007 };

struct Balloon {
    Task task;  // key1 the kind, key2 the icon row
    Actor* actor;
    int32_t popStart, popOpen, popEnd;
    int32_t pop;
    int32_t frame;
    int32_t time;
};

extern const uint8_t FIELDSTG_triggerAnims[BALLOON_ROWS][BALLOON_ROW_BYTES];
Task* FIELDSTG_createBalloon(int32_t kind, int32_t row, int32_t id);
Task* FIELDSTG_createPlayerBalloon(int32_t id);
void FIELDSTG_balloonCommand(Task* balloon, int32_t sub, int32_t character);
void FIELDSTG_updateBalloon(Task* task, Task** children);
void FIELDSTG_drawBalloon(Balloon* b);
int32_t FIELDSTG_stepBalloonAnim(Balloon* b);

// The generic field command (script command 813).
enum { TASK_ID_FIELD_COMMAND = 813, TASK_ID_ACTOR_ICON = 22 };
extern uint16_t FIELDSTG_heldVoice;
Task* FIELDSTG_startCommandTask(int32_t id);
void FIELDSTG_handleFieldCommand(Task* task, int32_t sub, int32_t arg);
void FIELDSTG_updateCommandTask(Task* task, Task** children);
