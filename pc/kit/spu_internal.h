// Shared between the kit's sound RAM and voices, its OpenAL output and its
// tests.
#pragma once

#include <cstdint>

// Opens OpenAL and starts feeding it (once); 0 when no device opened.
int spuOutputOpen();
void spuOutputClose();

// Decodes one 16-byte ADPCM block into 28 samples, carrying the history (the
// last sample in s1, the one before in s2) on from the block before.
void spuDecodeBlock(const uint8_t* block, int* s1, int* s2, int16_t* out);
