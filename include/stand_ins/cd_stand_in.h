// Stand-in for the console's CD calls, until the disc host exists.
#pragma once

#include <cstdint>

void standInCdInit();
void standInCdSetDebug(int32_t level);
// 1 when the drive took the command.
int32_t standInCdControl(uint8_t command, const uint8_t* param, uint8_t* result);
int32_t standInCdControlB(uint8_t command, const uint8_t* param, uint8_t* result);
