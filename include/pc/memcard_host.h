// The memory-card emulation over the program's own save files: the card in
// port 1 holds exactly the game's save file, whose parts live in the saves
// folder as "card.qzkcard" (name, header and icons, info block) and one
// "slot%d.qzksave" per save slot; port 2 is empty.
#pragma once

#include <cstddef>
#include <cstdint>

struct SaveSum;

enum {
    MC_SLOTS = 3,
    MC_HDR_SIZE = 512,
    MC_INFO_SIZE = 256,
    MC_IMAGE_SIZE = 9984,
    MC_GAME_SIZE = 9924,
    MC_FILE_MAX = 32768,
    MC_NAME_SIZE = 24,
    MC_DIR_MAX = 1024,
    MC_PATH_MAX = 1200,
};

// The card's name, header and info block, which an import fills before it
// writes the save files.
struct HostCardParts {
    char fileName[MC_NAME_SIZE];
    uint8_t hdr[MC_HDR_SIZE];
    uint8_t cardInfo[MC_INFO_SIZE];
};

HostCardParts* hostMemcardParts();
// Back to the start state: slots freed, names and buffers cleared, not
// started, a new card pending, the lazy start to run again.
void hostMemcardReset();
void hostMemcardLazyStart();
// The saves folder ("" before the lazy start).
const char* hostMemcardSavesDir();
// "slot%d.qzksave" (with `suffix` appended) in the saves folder; 1 when it fits.
int hostMemcardSlotPath(int slot, const char* suffix, char* out, size_t cap);
int hostMemcardCardPath(char* out, size_t cap);
int hostMemcardViewPath(int slot, char* out, size_t cap);
// Whether something is at path: only what is missing is not; a save the
// system will not show (refused, a loop of links) is there all the same.
int hostMemcardFileThere(const char* path);
// A slot file of a game image alone (an empty EXTI, no other chunk); 0 or -7.
int hostMemcardWriteSlot(int slot, const uint8_t* game, const uint8_t* info, uint32_t seq);
// The card header file from the parts; 0 or -7.
int hostMemcardWriteCardFile();
// What hostMemcardWriteSlot and hostMemcardWriteCardFile would write, told
// apart by its sum without writing it; 0 when out of memory.
int hostMemcardSlotSum(int slot, const uint8_t* game, const uint8_t* info, uint32_t seq, SaveSum* sum);
int hostMemcardCardFileSum(SaveSum* sum);
// Frees the loaded slots and reads the save files again.
void hostMemcardReload();
