// Stand-in for the tagged heap until it is built: plain system allocations.
#pragma once

#include <cstdint>

void* heapStandInAlloc(int32_t size, int32_t tag);
void heapStandInFree(void* data);
