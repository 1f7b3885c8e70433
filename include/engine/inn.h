// The inn the field opens over a stage: the inn's name and the money, the
// question to stay at the price per party member, and the rest itself (fade
// to black, the tune, payment, the party healed, fade back, the music again).
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "shared/menu_kit.h"

struct InnInfo {
    int32_t mode;  // 0 ends the table and serves every other mode
    int16_t string;
    int16_t price;
};

enum { INN_ROWS = 22, INN_WINDOWS = 6, INN_PANELS = 3, INN_TEXT_FILE = 92, INN_REST_TIME = 240 };

// Mods patch the rows before the default one once at start.
extern InnInfo INNS[INN_ROWS];

enum InnSubstate {
    INN_OPEN_NAME = 0,
    INN_OPEN_QUESTION = 1,
    INN_SHOW_QUESTION = 2,
    INN_CHOOSE = 3,
    INN_CLOSE_QUESTION = 10,
    INN_WAIT_QUESTION_CLOSED = 11,
    INN_WAIT_NAME_CLOSED = 12,
    INN_PAY = 20,
    INN_SLEEP = 21,
    INN_WAKE = 22,
    INN_WAIT_AWAKE = 23,
    INN_NO_MONEY = 30,
    INN_NO_MONEY_WAIT = 31,
    INN_NO_MONEY_CLOSE = 32,
};

// The task's step is 1 after a stay was refused for lack of money.
struct Inn {
    Task task;
    int32_t layerId;
    int32_t depth;
    int32_t inn;     // row of INNS
    int32_t choice;  // 0 stay, 1 not
    int32_t count;   // party slots with a member
    int32_t music;   // playing before the rest
    int32_t time;    // GFX time when the rest began
    PanelAnim panels[INN_PANELS];  // name and money, question, no-money message
};

enum InnChild { INN_CHILD_FADE = 0, INN_CHILD_WINDOWS = 1, INN_CHILD_CURSOR = INN_CHILD_WINDOWS + INN_WINDOWS,
                INN_CHILDREN };

Task* createInn(int32_t layerId);
void updateInn(Task* task, Task** children);
void updateInnMenu(Inn* inn, Task** children);
void chooseInnAnswer(Inn* inn, Task** children);
void sleepAtInn(Inn* inn, Task** children);
void healParty();
