// Names the new game takes from the disc's text files. The files come from
// the player's disc or a mod, so every offset is checked against the file's
// size before a byte is read.
#include "engine/game_state.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "engine/text.h"

#include <cstring>

namespace {

int32_t readS32(const uint8_t* p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

}  // namespace

void gameTextCopy(int32_t fileBase, int32_t index, char* out, size_t cap) {
    if (!out || cap == 0) return;
    memset(out, 0, cap);
    int32_t file = fileBase + LANGUAGE;
    const uint8_t* table = FILE_CACHE.load(file);
    int32_t sectors = 0;
    if (!table || !fileCacheHeld(file, &sectors) || sectors <= 0 || index < 0) return;
    const size_t size = (size_t)sectors * 2048;
    if (4 + 4 * (size_t)index + 4 > size || index >= readS32(table)) return;
    const uint8_t* text = getString(table, index);
    if (!text || text < table || (size_t)(text - table) >= size) return;
    const size_t left = size - (size_t)(text - table);
    size_t n = 0;
    while (n < cap - 1 && n < left && text[n]) n++;
    memcpy(out, text, n);
}
