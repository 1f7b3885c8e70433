// Stand-in for the field's services that event actions call, until the field
// exists: each call is only noted.
#pragma once

#include <cstdint>

#include "engine/task.h"

void FIELDSTG_startEventBattle(int32_t index);
void FIELDSTG_leaveField(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir);
void FIELDSTG_openInn();
void FIELDSTG_startListedEvent(int32_t index);

// The field's stage record as the pad pipeline reads it: no field runs, so
// there is no text file and the field is not idle. Tests may set them.
int32_t fieldStageTextFile();
void fieldSetStageTextFile(int32_t file);
int fieldIsIdle();
int fieldMenuIsOpen();
void fieldStandInSet(int32_t textFile, int idle, int menuOpen);
// The update of the field's yes-or-no choice task: none runs yet.
void FIELDSTG_runChoice(Task* task, Task** children);
