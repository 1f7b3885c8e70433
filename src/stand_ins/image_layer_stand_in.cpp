/*
 * Reports no image layer and no overridden file. Image overrides come only from a function set by
 * standInSetTimOverride; without one the answer is null.
 */
#include "stand_ins/image_layer_stand_in.h"

int imgStart(const TdDisc* disc, const char* dataDir) { return -1; }
int imgFileOverridden(int32_t lba) { return 0; }
namespace {

const uint8_t* (*timOverride)(int32_t lba, int32_t off, int32_t* len) = nullptr;

}  // namespace

const uint8_t* imgOverrideTim(int32_t lba, int32_t off, int32_t* len) {
    return timOverride ? timOverride(lba, off, len) : nullptr;
}

void standInSetTimOverride(const uint8_t* (*fn)(int32_t lba, int32_t off, int32_t* len)) { timOverride = fn; }
