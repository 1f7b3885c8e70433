// One full headless frame of the loop with a busy scene: four layers of
// sprites built by callbacks, drawn, presented and paced. The frame includes
// its wait for the time step, so the time per frame stays at the frame period
// for as long as the drawing fits within it.
#include "engine/gfx.h"
#include "engine/heap.h"
#include "libgpu.h"
#include "pc/gfx_dump.h"
#include "psyx.h"

#include <benchmark/benchmark.h>

namespace {

const RECT SCREEN = {0, 0, 320, 240};
int rootTask;

void buildSprites(void*, Layer* layer, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        SPRT* s = (SPRT*)GFX.funcs.getPrim();
        setSprt(s);
        setRGB0(s, 128, 128, 128);
        setXY0(s, (short)(i * 7 % 300), (short)(i * 13 % 220));
        setUV0(s, 0, 0);
        s->clut = getClut(0, 480);
        setWH(s, 16, 16);
        addPrim(layer->getOtEntry(layer, i & 7), s);
        GFX.funcs.setPrim(s + 1);
    }
}

void BM_HeadlessFrame(benchmark::State& state) {
    PsyX_Initialise("gfx bench", 320, 240, 0);
    pcBootPresentInit(0, nullptr);
    GFX.funcs.allocPrimBuffers(0);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    Layer* layers[4];
    for (int i = 0; i < 4; i++) {
        layers[i] = GFX.funcs.createLayer(&SCREEN, 3, 0x1000 + i);
        layers[i]->allocCallbacks(layers[i], 4);
    }
    layers[0]->setBgColor(layers[0], 0, 0, 64);
    for (auto _ : state) {
        for (Layer* l : layers) l->addCallback(l, buildSprites, nullptr);
        for (Layer* l : layers) l->callbacks[1].param = (int32_t)state.range(0);
        GFX.funcs.drawFrame(&rootTask);
    }
    state.SetItemsProcessed(state.iterations() * 4 * state.range(0));
    GFX.funcs.reset();
    GFX.funcs.freePrimBuffers();
    HEAP.freeByTag(HEAP_TAG_MODE);
}
BENCHMARK(BM_HeadlessFrame)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace
