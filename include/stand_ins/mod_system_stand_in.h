// Stand-in for what start-up needs of the mod system until it exists.
#pragma once

#include <cstdint>

int pcValidateMods(const char* modName, const char* dataDir);
// The partner kind's start-up step (run by the creature kind's).
void pcInstallPartners();

// Partner art of added partners: nothing is uploaded and added partners draw
// nothing; disc partners 0-7 step and draw through the game's portrait
// animation on the given sheet.
struct SpriteDrawer;
void pcPartnerArtsUpload();
int32_t pcPartnerStepNext(int32_t partner, int32_t step);
void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y);
// Draws an added partner's own icon at the place of sheet frame `frame`: 1,
// or 0 when it has none (then the caller draws the frame).
int32_t pcPartnerIconDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t frame, int32_t partner, int32_t x,
                          int32_t y);
