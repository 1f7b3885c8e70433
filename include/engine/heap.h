// Tagged heap: every block comes zeroed from the system allocator, carries a
// release tag and sits in one live list, newest first. Tag 2 is the current mode's
// memory (freed at every mode change), tag 3 the file cache's data.
#pragma once

#include <cstddef>
#include <cstdint>

enum HeapTag { HEAP_TAG_MODE = 2, HEAP_TAG_FILE_CACHE = 3 };

// The console's block record; kept for the layout of `Heap`, unused here.
struct MemBlock {
    MemBlock* prev;
    MemBlock* next;
    int32_t tag;
};

// The header in front of each block's data. Aligned so that the data keeps
// the system allocator's alignment.
struct alignas(alignof(std::max_align_t)) HostBlock {
    HostBlock* next;
    int32_t tag;
    int32_t size;  // the bytes the caller may use, so walkers never read past them
};

struct Heap {
    int32_t size;
    MemBlock* first;
    MemBlock* end;
    void (*init)();
    void (*free)(void* data);
    void (*freeByTag)(int32_t tag);
    void* (*alloc)(int32_t size, int32_t tag);
    void* (*allocHigh)(int32_t size, int32_t tag);
    void* (*allocZeroed)(int32_t size, int32_t tag);
    void (*zero)(void* data, int32_t size);
    void (*fill)(void* data, int32_t value, int32_t size);
    void (*lock)();
    void (*nop)();
};

extern Heap HEAP;

// Walking the live list, newest block first.
HostBlock* pcHeapFirstBlock();
HostBlock* pcHeapNextBlock(HostBlock* block);
int32_t pcHeapBlockTag(HostBlock* block);
void* pcHeapBlockData(HostBlock* block);
int32_t pcHeapBlockSize(HostBlock* block);
// The next free of a block that is no longer live is reported again, as in a
// fresh process (for tests).
void pcHeapResetReports();
