// The RLEN decompressor task: unpacks a block at once, or a chunk per frame so
// that a large block does not stall a frame. Every decode is bounded by the
// block's length and the declared size.
#pragma once

#include <cstdint>

#include "engine/file.h"
#include "engine/task.h"

struct Decompressor {
    Task task;
    const uint8_t* data;
    const uint8_t* begin;
    int32_t compressed;
    int32_t size;
    int32_t bufferSize;
    uint8_t* buffer;
    const uint8_t* src;
    uint8_t* dst;
    int32_t chunkSize;
    const uint8_t* srcEnd;
    uint8_t* (*run)(Decompressor* d, const uint8_t* block, int32_t blockLen);
    uint8_t* (*getData)(Decompressor* d);
    void (*start)(Decompressor* d, const uint8_t* block, int32_t blockLen, int32_t chunkSize);
    void (*free)(Decompressor* d);
};

enum { DECOMPRESSOR_WHOLE = 0x10000000 };

Decompressor* createDecompressor();
uint8_t* decompressorRun(Decompressor* d, const uint8_t* block, int32_t blockLen);
uint8_t* decompressorGetData(Decompressor* d);
void decompressorStart(Decompressor* d, const uint8_t* block, int32_t blockLen, int32_t chunkSize);
void decompressorFree(Decompressor* d);
void decompressorStep(Decompressor* d);
void updateDecompressor(Task* task, Task** children);
