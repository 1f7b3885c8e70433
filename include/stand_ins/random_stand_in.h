// Stand-in for the random-number module's table install until it is built.
#pragma once

#include <cstdint>

void randomInstallTable(const uint16_t* table4096);
