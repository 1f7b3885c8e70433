// The decompressor task. A step stops after the operation that reaches the
// chunk size, so it may write up to 127 bytes more than the chunk.
#include "engine/decompressor.h"

#include <cstdio>
#include <cstring>

#include "engine/heap.h"

namespace {

// Clearing the substate ends the loop in decompressorRun and lets decompressorGetData answer. The
// bytes written so far stay in the buffer, so damaged data yields the part decoded before the
// error, not null.
void finish(Decompressor* d, const char* why) {
    if (why)
        fprintf(stderr, "rlen: %s; stopped after %d of %d bytes\n", why, (int)(d->dst - d->buffer), d->size);
    d->task.substate = 0;
}

// Prepares a decode; false when a packed block cannot be decoded at all.
bool setBlock(Decompressor* d, const uint8_t* block, int32_t blockLen, int32_t chunkSize) {
    size_t len = blockLen > 0 ? (size_t)blockLen : 0;
    d->data = block;
    d->begin = d->src = block + (rlenIsPacked(block, len) ? RLEN_HEADER : 0);
    d->srcEnd = block + len;
    d->compressed = rlenIsPacked(block, len);
    d->size = 0;
    d->chunkSize = chunkSize;
    d->task.substate = 0;
    if (!d->compressed) return true;
    int32_t size = rlenDeclaredSize(block, len);
    if (size < 0) {
        fprintf(stderr, "rlen: declared size above %d bytes, block refused\n", (int)RLEN_MAX_SIZE);
        // The size of -1 makes decompressorGetData return null for a refused block; with the
        // substate at 0 no step runs on it either.
        d->size = -1;
        return false;
    }
    d->size = size;
    // The buffer is reused while it is large enough, so a pointer from an earlier decode has its
    // bytes overwritten by the next packed block, or is freed here.
    if (!d->buffer || d->bufferSize < size) {
        HEAP.free(d->buffer);
        d->buffer = (uint8_t*)HEAP.alloc(size, HEAP_TAG_MODE);
        d->bufferSize = d->buffer ? size : 0;
        if (!d->buffer) {
            fprintf(stderr, "rlen: no memory for %d bytes\n", size);
            d->size = -1;
            return false;
        }
    }
    d->dst = d->buffer;
    return true;
}

}  // namespace

void decompressorStep(Decompressor* d) {
    int32_t total = 0;
    uint8_t* end = d->buffer + d->size;
    for (;;) {
        if (d->src >= d->srcEnd) return finish(d, "data ends before its end mark");
        uint8_t c = *d->src++;
        if (c == 0) return finish(d, nullptr);
        // The top bit picks the operation and the low seven bits give its length: 0x85 repeats the
        // next byte 5 times, 0x05 copies the next 5 bytes.
        int32_t n = c & 0x7F;
        if ((c & 0x80) && d->src >= d->srcEnd) return finish(d, "data ends inside a repeat");
        if (!(c & 0x80) && d->srcEnd - d->src < n) return finish(d, "data ends inside a literal");
        // The room left is compared before anything is written, so dst cannot pass the declared
        // size whatever the operations say.
        if (end - d->dst < n) return finish(d, "data would pass its declared size");
        if (c & 0x80) memset(d->dst, *d->src++, (size_t)n);
        else memcpy(d->dst, d->src, (size_t)n), d->src += n;
        d->dst += n;
        total += n;
        // Only this step's output counts: with a chunk size of 100, operations of 60 and 127 bytes
        // end the step at 187.
        if (total >= d->chunkSize) return;
    }
}

uint8_t* decompressorRun(Decompressor* d, const uint8_t* block, int32_t blockLen) {
    if (!setBlock(d, block, blockLen, DECOMPRESSOR_WHOLE)) return nullptr;
    // An unpacked block is handed back as the caller's own pointer, so it lives only as long as
    // the caller keeps it.
    if (!d->compressed) return (uint8_t*)block;
    d->task.substate = 1;
    while (d->task.substate) decompressorStep(d);
    return d->buffer;
}

// Decodes nothing itself: substate 1 makes updateDecompressor run one step per update. The steps
// read straight from the block, so it must stay in place until the substate is 0 again.
void decompressorStart(Decompressor* d, const uint8_t* block, int32_t blockLen, int32_t chunkSize) {
    if (setBlock(d, block, blockLen, chunkSize) && d->compressed) d->task.substate = 1;
}

// Null means either still decoding or refused; the substate tells the two apart.
uint8_t* decompressorGetData(Decompressor* d) {
    if (d->task.substate) return nullptr;
    if (!d->compressed) return (uint8_t*)d->data;
    return d->size >= 0 ? d->buffer : nullptr;
}

void decompressorFree(Decompressor* d) {
    HEAP.free(d->buffer);
    d->buffer = nullptr;
    d->bufferSize = 0;
}

void updateDecompressor(Task* task, Task** children) {
    Decompressor* d = (Decompressor*)task;
    // Straight to running, keeping the substate: a decode started before the
    // task's first frame must not be lost.
    if (task->state == TASK_FIRST) task->state = TASK_RUNNING;
    else if (task->state == TASK_RUNNING && task->substate == 1) decompressorStep(d);
    else if (task->state == TASK_DESTROY) decompressorFree(d);
}

Decompressor* createDecompressor() {
    Decompressor* d = (Decompressor*)createTask(updateDecompressor, sizeof(Decompressor), 0);
    if (!d) return nullptr;
    d->run = decompressorRun;
    d->getData = decompressorGetData;
    d->start = decompressorStart;
    d->free = decompressorFree;
    return d;
}
