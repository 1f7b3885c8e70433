// The card packs' candidate table (210 rows of 16 card numbers, six rows a
// pack), read from the player's disc: found by the first pack's six rows,
// checked in every value, kept in the cache folder, and installed into the
// card shop.
#pragma once

#include <cstddef>
#include <cstdint>

enum { PACK_SLOT_ROWS = 210, PACK_SLOT_CANDIDATES = 16 };

struct PackSlotTable {
    int32_t rows[PACK_SLOT_ROWS][PACK_SLOT_CANDIDATES];
};

// Checks the first pack's rows and every value: a disc card 2-314, none of
// those no pack holds. 1, or 0 with the reason.
int packSlotsCheck(const PackSlotTable* t, char* why, size_t cap);
// Looks in bytes for the table (little-endian s32) at any offset: 1
// when exactly one place begins with the first pack's rows and passes
// packSlotsCheck.
int packSlotsScan(const uint8_t* bytes, size_t len, PackSlotTable* out);
// Start-up, after the game tables: finds the table through the table finder
// (its place cached in cacheDir, may be null), with the price list and the
// pack table of the card shop's overlay, and installs it; without it one
// line on standard error (packs then draw from the first pack's slots). 1
// when installed.
int pcPackSlotsInit(const char* cacheDir);
