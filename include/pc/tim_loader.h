// The TIM loader: uploads TIM images, and archives of them (some packed as
// RLEN), to the loader's own video-memory positions.
#pragma once

#include <cstddef>
#include <cstdint>

enum { TIM_BUFFER_DEFAULT = 43008, TIM_ARCHIVE_STEP = 64 };

struct TimLoader {
    uint16_t w, h;  // the last image uploaded, in 16-bit units
    int32_t imageX, imageY;
    int32_t clutX, clutY;
    int32_t bufferSize;
    void (*bind)(TimLoader* obj);
    void (*load)(const void* tim);
    void (*setImagePos)(int32_t x, int32_t y);
    void (*setClutPos)(int32_t x, int32_t y);
    void (*loadArchive)(const void* archive);
    void (*setBufferSize)(int32_t size);
};

// The bound loader: every operation but bind acts on it.
extern TimLoader* TIM_LOADER;

void initTimLoader(TimLoader* obj);
void bindTimLoader(TimLoader* obj);
void timLoaderSetImagePos(int32_t x, int32_t y);
void timLoaderSetClutPos(int32_t x, int32_t y);
void timLoaderSetBufferSize(int32_t size);
void timLoaderLoad(const void* tim);
void timLoaderLoadArchive(const void* archive);

// Uploads one TIM of `size` bytes (SIZE_MAX: its end is not known) with the
// bound loader; -1, with a message, when a block does not fit the bytes.
int timUpload(const uint8_t* tim, size_t size);
