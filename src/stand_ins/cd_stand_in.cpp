/*
 * Notes disc commands and answers 1 for each control call. The result buffer is never written.
 */
#include "stand_ins/cd_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInCdInit() { standInNote("CdInit"); }

void standInCdSetDebug(int32_t level) { standInNote("CdSetDebug %d", level); }

int32_t standInCdControl(uint8_t command, const uint8_t* param, uint8_t* result) {
    // `param` may be null, in which case the note shows 0x00.
    standInNote("CdControl %d 0x%02x", command, param ? param[0] : 0);
    return 1;
}

int32_t standInCdControlB(uint8_t command, const uint8_t* param, uint8_t* result) {
    standInNote("CdControlB %d", command);
    return 1;
}
