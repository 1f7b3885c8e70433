// One headless card battle screen frame at its busiest: 40 card sprites with
// overlays and glows, both panels lit, six info windows, three gauges, the
// message and menu windows and the fader; the screen's update builds the
// packets and the kit draws them. Compare with kit_gpu_bench's frame of
// 5,000 primitives. The "allocs" counter must stay 0: after the first frame
// the screen allocates nothing.
#include "cardgame/card_battle.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "libgpu.h"
#include "pc/gfx_host.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const RECT SCREEN = {0, 0, 320, 240};
std::vector<uint8_t> gSheet;
uint8_t* (*gRealEntry)(uint32_t key);
int64_t gAllocs;
void* (*gRealAlloc)(int32_t size, int32_t tag);

// The screen's two sprite sheets come from file 605; here one sheet in
// memory with frames 0-127 serves both.
uint8_t* sheetEntry(uint32_t key) { return (key >> 16) == CARD_SCREEN_FILE ? gSheet.data() : gRealEntry(key); }

void* countingAlloc(int32_t size, int32_t tag) {
    gAllocs++;
    return gRealAlloc(size, tag);
}

void busy(CardScreen* s) {
    for (int i = 0; i < CARD_SPRITES; i++) {
        s->addSprite(s, i, (i % 8) * 40 * 256, (i / 8) * 46 * 256);
        CardSprite& c = s->sprites[i];
        c.index = (int16_t)i;
        c.color = (int16_t)(i % 6);
        c.isKind16 = i & 1;
        c.ap = 12;
        c.hp = 34;
        c.marks[0] = c.marks[2] = 1;
        c.order = 1;
        c.effect = 1;
        c.highlight = (uint8_t)(i % 4 == 0 ? 5 : 0);
        c.moving = i % 4 == 0;
        if (i % 3 == 0) c.scaleX = 3000;
    }
    s->resetPanels(s);
    s->openPanels(s);
    s->setPanelFlags(s, 0xFFFFF);
    for (int w = 0; w < CARD_WINDOWS; w++) s->openWindow(s, w, w == 5 ? 4 : w % 4, 0, 20 * w, 30 * w);
    for (int g = 0; g < CARD_GAUGES; g++) s->openGauge(s, g, g);
}

void BM_CardScreenFrame(benchmark::State& state) {
    ResetGraph(0);
    std::vector<SheetPart> parts;
    std::vector<SheetFrame> frames;
    for (int16_t i = 0; i < 128; i++) {
        parts.push_back(SheetPart{(int16_t)(i % 16 * 8), (int16_t)(i / 16 * 8), 16, 16, 0, 0, 0});
        frames.push_back(SheetFrame{(uint8_t)i, 0, -1, {SheetEntry{i, 0, 0}, SheetEntry{i, 8, 8}}});
    }
    gSheet = buildSpriteSheet(parts, frames);
    gRealEntry = FILE_CACHE.getEntry;
    FILE_CACHE.getEntry = sheetEntry;
    GFX.funcs.allocPrimBuffers(0);
    Layer* layer = GFX.funcs.createLayer(&SCREEN, 3, CARD_SCREEN_LAYER);
    static int16_t cards[CARD_ID_TABLE];
    CardScreen* s = CARDGAME_createScreen(cards);
    TASK_REGISTRY.funcs.run(&s->task);  // the first frame makes the text windows
    busy(s);
    CardBattleItems items = {};
    CardFader* fader = CARDGAME_replaceFader(&items, 1);
    fader->setColor(fader, 64, 64, 64);
    fader->start(fader, 0, 0, 0, 1 << 30, 0);
    TASK_REGISTRY.funcs.run(&fader->task);
    gRealAlloc = HEAP.alloc;
    HEAP.alloc = countingAlloc;
    gAllocs = 0;
    for (auto _ : state) {
        TASK_REGISTRY.funcs.run(&s->task);
        TASK_REGISTRY.funcs.run(&fader->task);
        layer->draw(layer);
        benchmark::ClobberMemory();
        layer->clearOt(layer);
        hostPrimFrameEnd();
    }
    HEAP.alloc = gRealAlloc;
    state.counters["allocs"] = (double)gAllocs;
    if (gAllocs != 0) state.SkipWithError("the screen allocated during its frames");
    FILE_CACHE.getEntry = gRealEntry;
    GFX.funcs.reset();
    GFX.funcs.freePrimBuffers();
    HEAP.freeByTag(HEAP_TAG_MODE);
}
BENCHMARK(BM_CardScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
