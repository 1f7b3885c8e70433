// What the card panels of the shop, the deck editor and the album share: the
// creature cards that show their card text in place of AP and HP.
#pragma once

#include <cstdint>

// 1 for the creature cards whose panel shows the card text.
int32_t cardShowsText(int32_t card);
