// The sound chip's 4-bit ADPCM: bare 16-byte blocks of 28 samples, no header.
#pragma once

#include <cstddef>
#include <cstdint>

// Block flag bits (byte 1 of a block).
enum { VAG_END = 1, VAG_REPEAT = 2, VAG_LOOP_START = 4 };

// Decodes whole blocks until the one with the end flag, or until no whole
// block is left. `out` must hold size / 16 x 28 samples. Returns the samples
// written.
size_t vagDecodeBlocks(const uint8_t* vag, size_t size, int16_t* out);

// Encodes mono samples; loopStart < 0 for no loop. Returns a calloc buffer of
// blocks (freed by the caller) with its byte size in *size, or null.
uint8_t* vagEncode(const int16_t* pcm, size_t frames, long loopStart, size_t* size);
// The same over samples given one at a time: next(ud) is asked for each of
// the `frames` samples in order, once.
uint8_t* vagEncodeFrom(int16_t (*next)(void* ud), void* ud, size_t frames, long loopStart, size_t* size);
