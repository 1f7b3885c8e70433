/*
 * Serves the heap from malloc and free; sizes of zero or less get 128 bytes.
 */
#include "stand_ins/heap_stand_in.h"

#include <cstdlib>

void* heapStandInAlloc(int32_t size, int32_t tag) { return malloc(size <= 0 ? 128 : (size_t)size); }
void heapStandInFree(void* data) { free(data); }
