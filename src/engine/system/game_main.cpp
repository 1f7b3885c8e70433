#include "engine/system.h"

#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/file.h"
#include "engine/mode.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/task.h"
#include "stand_ins/font_stand_in.h"
#include "stand_ins/geometry_stand_in.h"
#include "stand_ins/gfx_stand_in.h"
#include "stand_ins/kit_gpu_stand_in.h"
#include "stand_ins/memcard_stand_in.h"
#include "stand_ins/pad_stand_in.h"
#include "pc/snd_lib.h"

Task* ROOT_TASK = nullptr;
alignas(4) uint8_t STAGE_VRAM[STAGE_VRAM_SIZE];

namespace {

enum { VIDEO_NTSC = 0, VIDEO_PAL = 1, CD_SET_MODE = 14, CD_PAUSE = 9, CD_DOUBLE_SPEED = 0x80 };

const StandInRect FRAME_AREA = {0, 0, 640, 511};
const StandInRect BOOT_IMAGE_RECT = {0, 0, 320, 480};

void initGraphics() {
    standInSetVideoMode(standInNtscMode() ? VIDEO_NTSC : VIDEO_PAL);
    standInResetCallback();
    standInVSync(0);
    standInSetDispMask(0);
    standInResetGraph(0);
    standInGfxReset();
    standInGfxStartVSync();
    standInClearImage(&FRAME_AREA, 0, 0, 0);
    standInDrawSync(0);
    standInGsInitGraph(320, 240, 1, 1, 0);
    standInGsInit3D();
    SsInit();
    standInInitGeom();
    standInGfxSetDisplayMode(320, 640, 1, 0);
    standInPutDispEnv(standInGfxFirstDispEnv());
    standInVSync(0);
}

void showBootImage() {
    const uint32_t* pixels = standInGsGetTimInfoPixels((const uint32_t*)(STAGE_VRAM + 8));
    standInVSync(0);
    standInLoadImage(&BOOT_IMAGE_RECT, pixels);
    standInDrawSync(0);
    standInVSync(0);
    standInSetDispMask(1);
}

void initDisc() {
    CdInit();
    CdSetDebug(0);
    standInSetGraphDebug(0);
    uint8_t mode = CD_DOUBLE_SPEED;
    while (!CdControl(CD_SET_MODE, &mode, nullptr)) {
    }
    standInVSync(3);
    CdControlB(CD_PAUSE, nullptr, nullptr);
}

}  // namespace

void pcGameMainInit() {
    initGraphics();
    showBootImage();
    initDisc();
    HEAP.init();
    SOUND.init();
    RANDOM.seed(0);
    standInMemCardInit();
    standInPadInit(0, 18);
    GAME.funcs.newGame();
    standInFontLoad();
}

// A mode ends by destroying its mode task; the next frame then drops all of
// the old mode's memory and graphics before the new mode's first update.
void pcGameMainFrame() {
    if (!ROOT_TASK) {
        standInGfxFreePrimBuffers();
        standInGfxReset();
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        GAME.funcs.commitMode();
        ROOT_TASK = createModeTask();
    }
    ROOT_TASK = TASK_REGISTRY.funcs.run(ROOT_TASK);
    standInGfxDrawFrame(ROOT_TASK);
    standInPadUpdate();
    RANDOM.next();
    FILE_CACHE.update();
    SOUND.updateLoading();
}

void pcGameMain() {
    pcGameMainInit();
    for (;;) pcGameMainFrame();
}
