/*
 * Starts the game and runs its endless frame loop. Start-up sets up graphics, shows a boot picture
 * taken from STAGE_VRAM, readies the disc, and then prepares the heap, sound, random numbers,
 * memory card, pad, game state and font. A frame runs the task tree under ROOT_TASK, draws it, and
 * then advances input, random numbers, the file cache and sound loading. ROOT_TASK being null, as
 * on the very first frame, is the signal to build the next mode.
 */
#include "engine/system.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/file.h"
#include "engine/mode.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/task.h"
#include "engine/text.h"
#include "libetc.h"
#include "libgpu.h"
#include "libgte.h"
#include "pc/gfx_host.h"
#include "pc/libgs.h"
#include "engine/memcard.h"
#include "engine/pad.h"
#include "pc/snd_lib.h"

Task* ROOT_TASK = nullptr;
int32_t SHIFT_PAL_SCREEN = 1;
alignas(4) uint8_t STAGE_VRAM[STAGE_VRAM_SIZE];

namespace {

enum { CD_SET_MODE = 14, CD_PAUSE = 9, CD_DOUBLE_SPEED = 0x80 };

RECT FRAME_AREA = {0, 0, 640, 511};
RECT BOOT_IMAGE_RECT = {0, 0, 320, 480};

void initGraphics() {
    SetVideoMode(NTSC_MODE ? MODE_NTSC : MODE_PAL);
    ResetCallback();
    VSync(0);
    SetDispMask(0);
    ResetGraph(0);
    GFX.funcs.reset();
    GFX.funcs.startVSync();
    ClearImage(&FRAME_AREA, 0, 0, 0);
    DrawSync(0);
    GsInitGraph(320, 240, 1, 1, 0);
    GsInit3D();
    SsInit();
    InitGeom();
    GFX.funcs.setDisplayMode(320, 640, 1, 0);
    PutDispEnv(&GFX.disp[0]);
    VSync(0);
}

void showBootImage() {
    GsIMAGE image;
    GsGetTimInfo((const uint32_t*)(STAGE_VRAM + 8), &image);
    VSync(0);
    LoadImage(&BOOT_IMAGE_RECT, image.pixel);
    // The upload has to finish before the display, dark since initGraphics, is switched on below.
    DrawSync(0);
    VSync(0);
    SetDispMask(1);
}

void initDisc() {
    CdInit();
    CdSetDebug(0);
    SetGraphDebug(0);
    uint8_t mode = CD_DOUBLE_SPEED;
    // Repeats the command until it is accepted; start-up does not go on without it.
    while (!CdControl(CD_SET_MODE, &mode, nullptr)) {
    }
    VSync(3);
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
    MEMCARD_FUNCS.init();
    PAD.init(0, 18);
    GAME.funcs.newGame();
    FONT.load();
}

// A mode ends by destroying its mode task; the next frame then drops all of
// the old mode's memory and graphics before the new mode's first update.
void pcGameMainFrame() {
    if (!ROOT_TASK) {
        GFX.funcs.freePrimBuffers();
        GFX.funcs.reset();
        // The slots point at records in mode memory, so they are emptied before that memory is
        // freed.
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        GAME.funcs.commitMode();
        ROOT_TASK = createModeTask();
    }
    // Gives null once the root has been destroyed, and drawFrame then receives that null.
    ROOT_TASK = TASK_REGISTRY.funcs.run(ROOT_TASK);
    GFX.funcs.drawFrame(ROOT_TASK);
    PAD.update();
    RANDOM.next();
    FILE_CACHE.update();
    SOUND.updateLoading();
}

void pcGameMain() {
    pcGameMainInit();
    for (;;) pcGameMainFrame();
}
