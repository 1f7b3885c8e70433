// The card shop's overlay on the player's disc: its price list, which the game
// gives whole, pins the file; the pack table is looked for inside it.
#pragma once

#include <cstdint>

#include "pc/disc_finder.h"

// Finds the price list (its place cached in cacheDir, may be null), notes it in
// the data report and gives the file table's number of the file that holds
// it, -1 when it is not found.
int32_t pcCardShopOverlayFind(const char* cacheDir);
// The price list and the pack table as the finder describes them: the packs'
// items are the telling values, and every slot of pack p must point at
// candidate row 6p + slot, 64 bytes a row from pack 0's first slot.
const DfTable* csPricesTable();
const DfTable* csPacksTable();
