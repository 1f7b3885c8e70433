// The extension chunks of a save slot: the first byte picks the chunk's
// reader, the rest is the chunk, applied to a game block as a load would.
#include "fuzz_input.h"
#include "pc/ext_chunks.h"
#include "pc/memcard_host.h"
#include "pc/mod_stages.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static uint8_t game[MC_GAME_SIZE], info[MC_INFO_SIZE];
    for (size_t i = 0; i < sizeof game; i++) game[i] = static_cast<uint8_t>(i * 7);
    memset(info, 0x11, sizeof info);
    const uint8_t* chunk = data + 1;
    size_t len = size - 1;
    switch (data[0] % 11) {
    case 0: pcExtStateRemapTechs(game, sizeof game, chunk, len); break;
    case 1: pcExtStateRemapVaskrel(game, sizeof game, chunk, len); break;
    case 2: pcExtStateRemapCards(game, sizeof game, chunk, len); break;
    case 3: pcExtStateRemapParty(game, sizeof game, chunk, len); break;
    case 4: pcExtStateRemapTeam(game, sizeof game, chunk, len); break;
    case 5: pcExtStateRemapIcons(info, sizeof info, chunk, len); break;
    case 6: pcExtStateDecode(chunk, len); break;
    case 7: pcExtStateDecodeEntries(chunk, len); break;
    case 8: pcExtStateDecodePartners(chunk, len); break;
    case 9: pcExtStateDecodeCards(chunk, len); break;
    default: pcExtStateDecodeVars(chunk, len); break;
    }
    msRestoreSaved(game, sizeof game, chunk, len);
    return 0;
}
