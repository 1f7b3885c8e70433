#include "engine/heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HostBlock* hostBlocks = nullptr;
bool staleFreeReported = false;

size_t adjustedSize(int32_t size) {
    if (size < 0) size = 0;
    if (size == 0) size = 128;
    return (size_t)size;
}

void* dataOf(HostBlock* block) { return block + 1; }

// Every block comes zeroed, the plain ones too: a reused chunk would
// otherwise carry a freed record's bytes, which differ from run to run (the
// allocator's reuse follows the other threads' frees), and owners that fill
// only part of a block, or a walk over the live blocks that reads their
// records, would see them.
void* allocBlock(size_t bytes, int32_t tag) {
    void* raw = calloc(1, sizeof(HostBlock) + bytes);
    if (!raw) return nullptr;
    HostBlock* block = (HostBlock*)raw;
    block->next = hostBlocks;
    block->tag = tag;
    block->size = bytes > INT32_MAX ? INT32_MAX : (int32_t)bytes;
    hostBlocks = block;
    return dataOf(block);
}

void heapNothing() {}

// A pointer that is not in the live list is never read: its block may already
// have gone back to the system (a mode change frees tag 2 behind its owners).
void heapFree(void* data) {
    if (!data) return;
    for (HostBlock** link = &hostBlocks; *link; link = &(*link)->next) {
        if (dataOf(*link) == data) {
            HostBlock* block = *link;
            *link = block->next;
            ::free(block);
            return;
        }
    }
    if (!staleFreeReported) {
        staleFreeReported = true;
        printf("heap: free of a block that is no longer live (%p), ignored\n", data);
        fflush(stdout);
    }
}

void heapFreeByTag(int32_t tag) {
    HostBlock** link = &hostBlocks;
    while (*link) {
        HostBlock* block = *link;
        if (block->tag == tag) {
            *link = block->next;
            ::free(block);
        } else {
            link = &block->next;
        }
    }
}

void* heapAlloc(int32_t size, int32_t tag) { return allocBlock(adjustedSize(size), tag); }

void* heapAllocZeroed(int32_t size, int32_t tag) { return allocBlock(adjustedSize(size) * 2, tag); }

void heapZero(void* data, int32_t size) {
    if (data && size > 0) memset(data, 0, (size_t)size);
}

void heapFill(void* data, int32_t value, int32_t size) {
    if (data && size > 0) memset(data, value, (size_t)size);
}

}  // namespace

Heap HEAP = {
    0,       nullptr,         nullptr,   heapNothing, heapFree, heapFreeByTag, heapAlloc, heapAlloc,
    heapAllocZeroed, heapZero, heapFill, heapNothing, heapNothing,
};

HostBlock* pcHeapFirstBlock() { return hostBlocks; }

HostBlock* pcHeapNextBlock(HostBlock* block) { return block ? block->next : nullptr; }

int32_t pcHeapBlockTag(HostBlock* block) { return block ? block->tag : 0; }

void* pcHeapBlockData(HostBlock* block) { return block ? dataOf(block) : nullptr; }

int32_t pcHeapBlockSize(HostBlock* block) { return block ? block->size : 0; }

void pcHeapResetReports() { staleFreeReported = false; }
