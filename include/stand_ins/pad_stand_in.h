// Stand-in for the pad engine, until it exists.
#pragma once

#include <cstdint>

void standInPadInit(int32_t multitap, int32_t repeatRate);
void standInPadUpdate();
