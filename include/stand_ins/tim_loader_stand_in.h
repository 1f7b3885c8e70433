// Stand-in for the TIM loader until it is built: nothing reaches video memory.
#pragma once

#include <cstdint>

void standInTimLoadArchive(const uint8_t* archive, int32_t imageX, int32_t imageY);
