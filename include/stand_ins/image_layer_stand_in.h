// Stand-in for the image layer until it is built: it substitutes no image.
#pragma once

#include <cstdint>

struct TdDisc;

int imgStart(const TdDisc* disc, const char* dataDir);
int imgFileOverridden(int32_t lba);
