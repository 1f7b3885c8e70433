// Stand-in for the image layer until it is built: it substitutes no image.
#pragma once

#include <cstdint>

struct TdDisc;

int imgStart(const TdDisc* disc, const char* dataDir);
int imgFileOverridden(int32_t lba);
// The replacement TIM for the image at byte `off` of the disc file at sector
// `lba` (its length in *len), or null.
const uint8_t* imgOverrideTim(int32_t lba, int32_t off, int32_t* len);
// Tests install the answers of imgOverrideTim (null: none).
void standInSetTimOverride(const uint8_t* (*fn)(int32_t lba, int32_t off, int32_t* len));
