// Stand-in for the field's services that event actions call, until the field
// exists: each call is only noted.
#pragma once

#include <cstdint>

void FIELDSTG_startEventBattle(int32_t index);
void FIELDSTG_leaveField(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir);
void FIELDSTG_openInn();
void FIELDSTG_startListedEvent(int32_t index);
