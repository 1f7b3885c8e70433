#include "stand_ins/field_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void FIELDSTG_startEventBattle(int32_t index) { standInNote("FIELDSTG_startEventBattle %d", index); }
void FIELDSTG_leaveField(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir) {
    standInNote("FIELDSTG_leaveField 0x%04X %d %d %d %d", mode, arg, x, y, dir);
}
void FIELDSTG_openInn() { standInNote("FIELDSTG_openInn"); }
void FIELDSTG_startListedEvent(int32_t index) { standInNote("FIELDSTG_startListedEvent %d", index); }

namespace {

int32_t gTextFile;
int gIdle, gMenuOpen;

}  // namespace

int32_t fieldStageTextFile() { return gTextFile; }
void fieldSetStageTextFile(int32_t file) { gTextFile = file; }
int fieldIsIdle() { return gIdle; }
int fieldMenuIsOpen() { return gMenuOpen; }
void fieldStandInSet(int32_t textFile, int idle, int menuOpen) {
    gTextFile = textFile;
    gIdle = idle;
    gMenuOpen = menuOpen;
}

void FIELDSTG_runChoice(Task* task, Task** children) {}
