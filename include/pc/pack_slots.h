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
// Looks in bytes for the table (little-endian s32) at any offset: 1 when a
// place begins with the first pack's rows and passes packSlotsCheck.
int packSlotsScan(const uint8_t* bytes, size_t len, PackSlotTable* out);
// The cache file: 1 when it holds the table, 0 otherwise; `searched` tells a
// cache made for this disc, also of a search that found nothing.
int packSlotsLoad(const char* path, uint64_t discHash, PackSlotTable* out, int* searched);
int packSlotsSave(const char* path, uint64_t discHash, const PackSlotTable* t, int found);
// Start-up, after the game tables: loads or finds the table, caches it in
// cacheDir (may be null) and installs it; without it one line on standard
// error (packs then draw from the first pack's slots). 1 when installed.
int pcPackSlotsInit(const char* cacheDir);
