// The memory-card mode's save file: the info block that sums up the three
// slots and the game images behind it, how a save fills them and the checks a
// reader applies before anything read reaches the game state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/game_state.h"
#include "engine/memcard.h"

enum {
    STGMCARD_VERSION = 4,
    // The card moves whole 128-byte pieces, so the buffers hold the last
    // piece of each transfer in full.
    STGMCARD_INFO_BUFFER = 384,
    STGMCARD_IMAGE_BUFFER = 10112,
    STGMCARD_ICON_FRAMES = 3,
    STGMCARD_PLACE_ROWS = 26,
    // Section numbers of the module's read and write.
    STGMCARD_SECTION_INFO = 1,
    STGMCARD_SECTION_SLOT0 = 2,
    // Results of the flow that a bad file gives.
    STGMCARD_BAD_IMAGE = 8,
    STGMCARD_BAD_INFO = 9,
};

// One row of the table of the modes the memory-card screen is entered from.
struct MemCardModeEntry {
    uint8_t area;
    uint8_t stage;  // not read
    int16_t mode;   // 0 ends the table
};

enum { STGMCARD_PREV_MODE_ROWS = 241 };

extern const int32_t STGMCARD_places[STGMCARD_PLACE_ROWS];

// Installs the game's table of previous modes (STGMCARD_PREV_MODE_ROWS rows,
// the last a 0 row) after checking every known property of it: 1, or 0 with
// the reason in `why` and nothing installed. Null uninstalls.
int32_t STGMCARD_installPrevModes(const MemCardModeEntry* rows, int32_t count, char* why, size_t cap);
// The area a save records when the screen was entered from `prevMode`: its
// row's area, 0 without a row or without the table (said once on "saves").
int32_t STGMCARD_areaOf(int32_t prevMode);

// The place number a save records for a memory-card mode: by its low byte,
// 0 for a low byte past the table.
int32_t STGMCARD_placeOf(int32_t mode);

// 212 zero bytes with the magic and the version: every slot unused.
void STGMCARD_freshInfo(MemCardFile* info);

// Takes a read info area into the screen's copy: 0 when it was accepted or
// carried no magic (then the copy is the fresh block), STGMCARD_BAD_INFO when
// it has the magic and fails the checksum test (the copy is left as it was).
int32_t STGMCARD_readInfo(MemCardFile* copy, const void* area);

// Fills the game image of slot `slot` from the game state and that slot's
// summary in `info` (then `last` and the checksum). `image` holds at least
// GAME_SAVED_SIZE bytes.
void STGMCARD_fillSave(uint8_t* image, MemCardFile* info, int32_t slot, int32_t area, int32_t place);

// Copies an accepted game image into the game state and refills the partner
// table from it: 0, or STGMCARD_BAD_IMAGE with the game state untouched when
// the checksum test fails, the version is not 4 or the field mode it would
// return to is not a field mode.
int32_t STGMCARD_loadImage(const uint8_t* image);
