// The card faces of the disc's card packs as data/cards/c<nnn>/face.png with
// a card.json, and the field sprite archives (the partners' left out) as
// data/sprites/<folder>/: two start-time exporters.
#pragma once

#include <cstdint>

#include "pc/menu_export.h"

struct CardExportStats {
    int32_t cards, skipped, written, kept, newFiles, failed;
    int64_t bytes;
};
struct SpriteExportStats {
    int32_t sprites, frames, skipped, written, kept, newFiles, failed;
    int64_t bytes;
};

void cardExportSetup(const char* dataDir, const MenuExportIo* io);
// Cards written, 0 when up to date, -1 when nothing was done.
int cardExportRun(const char* spec);
void cardExportTotals(CardExportStats* out);

void spriteExportSetup(const char* dataDir, const MenuExportIo* io);
// Sprites exported, 0 when up to date or no sprite was named, -1 without a
// data folder, io or spec.
int spriteExportRun(const char* spec);
void spriteExportTotals(SpriteExportStats* out);

void pcSetupCards(const char* dataDir);
void pcSetupSprites(const char* dataDir);
