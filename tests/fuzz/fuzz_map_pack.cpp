// Tile packs, tile blocks and RLEN streams from mods and the disc: the input
// as a pack (each present tile decoded), as one tile block, and as RLEN data.
#include "fuzz_input.h"
#include "pc/map_pack.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MpPack pack;
    if (mpPackParse(data, size, &pack) == MP_OK)
        for (int i = 0; i < pack.width * pack.height; i++) {
            const uint8_t* block = nullptr;
            size_t n = 0;
            if (mpPackTile(data, size, &pack, i, &block, &n) != MP_OK || !block) continue;
            MpTile tile;
            if (mpTileDecode(block, n, &tile) == MP_OK) mpTileFree(&tile);
        }
    MpTile tile;
    if (mpTileDecode(data, size, &tile) == MP_OK) mpTileFree(&tile);
    uint8_t* out = nullptr;
    size_t n = 0;
    if (mpRlenUnpack(data, size, &out, &n) == MP_OK) free(out);
    return 0;
}
