// The map streamer's share of a field frame: a 255-tile background scrolled
// 8 pixels a frame, with its reads, unpacking, covers and tile sprites. The
// target is 1/50 of a 16.7 ms frame (about 330 us) per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/decompressor.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "field/field_mode.h"

namespace {

// Each tile gets a fixed slot of 20480 bytes, ten 2048-byte sectors. The tile buildPack() makes is
// 17124 bytes, so it fits with room to spare.
enum { PACK_FILE = 900, COLS = 17, ROWS = 15, TILE_BYTES = 10 * 2048 };

std::vector<uint8_t> gPack;

int packExists(int32_t file) { return file == PACK_FILE; }
int32_t packSectors(int32_t file) { return file == PACK_FILE ? (int32_t)(gPack.size() / 2048) : 0; }
int32_t packSector(int32_t file) { return 5000; }
void packPos(int32_t, int32_t, CdlLOC*) {}
// The read finishes inside the call and sets done at once, so no disc wait enters the timing.
// Offset and count are in sectors and must lie within gPack.
void packRead(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    memcpy(buffer, gPack.data() + (size_t)offset * 2048, (size_t)count * 2048);
    if (done) *done = 1;
}

// Tiles of five sprites a layer and an 8-bit 128 x 128 picture with a palette.
void buildPack() {
    const int tiles = COLS * ROWS;
    gPack.assign(2048 + (size_t)tiles * TILE_BYTES, 0);
    uint32_t head[4] = {(uint32_t)tiles, COLS, ROWS, TILE_BYTES};
    memcpy(gPack.data(), head, sizeof head);
    std::vector<uint8_t> tile;
    // The tile starts with a 4-byte offset to its TIM, then three layer blocks of a 4-byte count
    // and five 12-byte sprites. That gives 4 + 3 * 64 = 196.
    uint32_t timAt = 4 + 3 * (4 + 5 * 12);
    tile.resize(timAt);
    memcpy(tile.data(), &timAt, 4);
    for (int l = 0; l < 3; l++) {
        int32_t count = 5;
        memcpy(tile.data() + 4 + l * 64, &count, 4);
        for (int k = 0; k < 5; k++) {
            int16_t s[6] = {(int16_t)(16 * k), (int16_t)(16 * l), (int16_t)(16 * k), (int16_t)(16 * l), 32, 32};
            memcpy(tile.data() + 8 + l * 64 + k * 12, s, 12);
        }
    }
    uint32_t timHead[2] = {0x10, 0x09};
    // Block lengths include their own 12 header bytes. The last word holds height above width: one
    // row of 256 colours.
    uint32_t clutHead[3] = {12 + 512, 0, (1u << 16) | 256};
    // A TIM's width counts 16-bit units, so 128 pixels of 8 bits are written as 64.
    uint32_t imageHead[3] = {12 + 128 * 128, 0, (128u << 16) | 64};
    tile.insert(tile.end(), (uint8_t*)timHead, (uint8_t*)timHead + 8);
    tile.insert(tile.end(), (uint8_t*)clutHead, (uint8_t*)clutHead + 12);
    tile.resize(tile.size() + 512, 0x11);
    tile.insert(tile.end(), (uint8_t*)imageHead, (uint8_t*)imageHead + 12);
    tile.resize(tile.size() + 128 * 128, 0x22);
    // The size rounds up to whole sectors: 17124 becomes 18432, which still fits the index's
    // 16-bit entries.
    const uint16_t stored = (uint16_t)((tile.size() + 2047) / 2048 * 2048);
    for (int n = 0; n < tiles; n++) {
        memcpy(gPack.data() + 16 + 2 * n, &stored, 2);
        memcpy(gPack.data() + 2048 + (size_t)n * TILE_BYTES, tile.data(), tile.size());
    }
}

void BM_FieldStreamScroll(benchmark::State& state) {
    buildPack();
    const FileTableFuncs savedTable = FILE_TABLE;
    auto savedRead = CD_READER.read;
    FILE_TABLE = FileTableFuncs{packExists, packSectors, packSector, packPos};
    CD_READER.read = packRead;
    static const RECT screen = {0, 0, 320, 240};
    GFX.funcs.allocPrimBuffers(200000);
    Layer* layer = GFX.funcs.createLayer(&screen, 4, FIELD_LAYER_MAP);
    FieldImages images = {};
    FIELDSTG_state.images = &images;
    Task* streamer = FIELDSTG_createMapStreamer(PACK_FILE);
    for (int i = 0; i < 3; i++) hostRunTaskOnce(streamer);
    int32_t x = 0, dx = 8;
    for (auto _ : state) {
        // The loop draws no frame, so it empties the ordering table and rewinds the primitive
        // pointer itself; otherwise packets would pile up from pass to pass.
        layer->clearOt(layer);
        GFX.funcs.setPrim(GFX.primBufs[GFX.buffer]);
        GFX.time++;
        x += dx;
        // The scroll turns round at both ends, 0 and 17 * 128 - 320 = 1856, which is 232 steps of
        // 8 each way.
        if (x <= 0 || x >= COLS * 128 - 320) dx = -dx;
        // Scroll positions carry 8 fraction bits. The vertical scroll moves at half speed and
        // peaks at 928, within the map's 1920 lines.
        layer->setScroll(layer, x << 8, (x / 2) << 8);
        hostRunTaskOnce(streamer);
    }
    // The streamer gets one more run to act on the destroy state while the images and the heap it
    // may use still exist.
    streamer->state = TASK_DESTROY;
    hostRunTaskOnce(streamer);
    // This pointed at a local variable, so it must not outlive the function.
    FIELDSTG_state.images = nullptr;
    GFX.funcs.reset();
    GFX.funcs.freePrimBuffers();
    HEAP.freeByTag(HEAP_TAG_MODE);
    FILE_TABLE = savedTable;
    CD_READER.read = savedRead;
}
BENCHMARK(BM_FieldStreamScroll)->Unit(benchmark::kMicrosecond);

}  // namespace
