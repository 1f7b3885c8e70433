// The flag banks that event codes address: the temporary bank of FLAGS_00
// and the saved banks, which lie back to back at the end of the saved block.
#include "engine/conditions.h"

#include "engine/game_state.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstddef>

namespace {

struct Bank {
    int32_t group;
    size_t offset;
};

const Bank SAVED_BANKS[] = {
    {0x02, offsetof(GameState, flags02)}, {0x04, offsetof(GameState, flags04)}, {0x06, offsetof(GameState, flags06)},
    {0x08, offsetof(GameState, flags08)}, {0x0A, offsetof(GameState, flags0A)}, {0x0C, offsetof(GameState, flags0C)},
    {0x0E, offsetof(GameState, flags0E)}, {0x10, offsetof(GameState, flags10)}, {0x18, offsetof(GameState, flags18)},
    {0x1A, offsetof(GameState, flags1A)}, {0x1C, offsetof(GameState, flags1C)}, {0x20, offsetof(GameState, flags20)},
    {0x40, offsetof(GameState, flags40)},
};

enum { INDEX_SPAN = 512, BANK_KEYS = 0x42 / 2 };

// One bit per (bank, index) whose refusal has been logged.
uint8_t gRefusedLogged[BANK_KEYS * INDEX_SPAN / 8];

// The byte that holds the bit, or null (logged once) when the bit lies
// outside the banks: past the temporary bank lie the module's operations,
// past the saved banks the mode fields.
uint8_t* flagByte(int32_t group, int32_t index) {
    uint8_t* byte = nullptr;
    if (index >= 0 && group == 0x00 && index < TEMP_FLAG_BYTES * 8) byte = &FLAGS_00.bits[index / 8];
    for (const Bank& bank : SAVED_BANKS) {
        if (bank.group != group || index < 0) continue;
        size_t at = bank.offset + (size_t)index / 8;
        if (at < GAME_SAVED_SIZE) byte = reinterpret_cast<uint8_t*>(&GAME) + at;
    }
    if (byte) return byte;
    int32_t key = (group / 2) * INDEX_SPAN + index;
    bool keyed = index >= 0 && index < INDEX_SPAN && group / 2 < BANK_KEYS;
    if (keyed && (gRefusedLogged[key / 8] & (1u << (key % 8)))) return nullptr;
    if (keyed) gRefusedLogged[key / 8] |= (uint8_t)(1u << (key % 8));
    plogLine(kLogState, "flag %d of bank 0x%02X lies outside the flag banks; reads give 0, writes are dropped (logged once)\n",
             index, (unsigned)group);
    return nullptr;
}

}  // namespace

int32_t isFlagGroup(int32_t group) {
    if (group == 0x00) return 1;
    for (const Bank& bank : SAVED_BANKS)
        if (bank.group == group) return 1;
    return 0;
}

int32_t testBit(int32_t group, int32_t index, int32_t wanted) {
    const uint8_t* byte = flagByte(group, index);
    int32_t bit = byte ? (*byte >> (index % 8)) & 1 : 0;
    return bit == (wanted != 0 ? 1 : 0) ? 1 : 0;
}

void setBit(int32_t group, int32_t index, int32_t state) {
    uint8_t* byte = flagByte(group, index);
    if (!byte) return;
    uint8_t mask = (uint8_t)(1u << (index % 8));
    *byte = state ? (uint8_t)(*byte | mask) : (uint8_t)(*byte & ~mask);
}
