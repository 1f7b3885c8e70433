// One game frame: the layers' callbacks and ordering tables drawn in slot
// order, the host's own pictures, captures, presentation, the wait for the
// frame's time step and the clock in 1/256-frame units.
#include "battle/battle_mode/battle.h"
#include "engine/game_state.h"
#include "engine/task.h"
#include "libetc.h"
#include "pc/battle_trace.h"
#include "pc/battle_vram.h"
#include "pc/crash_report.h"
#include "pc/cs_screen.h"
#include "pc/gfx_dump.h"
#include "pc/fast_transitions.h"
#include "pc/frame_notice.h"
#include "pc/gfx_host.h"
#include "pc/libgs.h"
#include "pc/movie_stream.h"
#include "pc/movie_video.h"
#include "pc/pad_pipeline.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_timing.h"
#include "pc/text_icons.h"
#include "psyx.h"
#include "field/field_mode.h"
#include "pc/speedup.h"
#include "pc/stage_banner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Drives a game frame through hostDrawFrame. Callbacks first fill the layers' ordering tables,
// then drawLayers patches, draws and counts the tables slot by slot. After the wait the clocks
// move on by the step that NTSC_MODE selects, and the game's vsync function sees the new values.
// The packet buffer is rewound and the tables are cleared at the very end, so packets stay
// readable for the counts and dumps that follow a draw.
int32_t NTSC_MODE = 1;

namespace {

enum {
    LAYER_FIELD_MAP = 0x1002,
    LAYER_FIELD_COVER = 0x1001,
    TASK_FIELD = 7,
    TASK_AREA_BANNER = 9,
    TASK_BATTLE_MENU = 12,
    TASK_PLAYER_TURN = 14,
    MODE_BATTLE = 0x0600,
    CODE_DRAW_MODE = 0xE1,
    DRAW_MODE_DFE = 1 << 10,
    REPORT_STEPS_MAX = 4096,
};

struct OtReport {
    int32_t total, sprite, poly, env, other;
};

struct DrawModeCounts {
    int32_t total, foundClear, set;
};

// Sets bit 10 (drawing to the display area allowed) in packets whose first word is a draw mode
// command, so 0xE1000005 becomes 0xE1000405. The packet is changed in place, so this has to come
// before the layer's draw.
DrawModeCounts hostOtDrawToDisplay(const Layer* layer) {
    DrawModeCounts c = {};
    hostOtWalk(layer, (int64_t)layer->otLen + GFX.primBufSize, [&](P_TAG* p, int32_t) {
        uint32_t w = hostPacketWord(p, 0);
        if ((w >> 24) != CODE_DRAW_MODE) return;
        c.total++;
        if (!(w & DRAW_MODE_DFE)) {
            c.foundClear++;
            w |= DRAW_MODE_DFE;
            memcpy((uint8_t*)p + sizeof(P_TAG), &w, sizeof w);
        }
        c.set++;
    });
    return c;
}

OtReport hostReportOt(const Layer* layer) {
    OtReport r = {};
    hostOtWalk(layer, REPORT_STEPS_MAX, [&](P_TAG* p, int32_t) {
        // A tag of length 0 is a bare table entry and carries no command to count.
        if (!p->len) return;
        uint32_t code = hostPacketWord(p, 0) >> 24;
        r.total++;
        if (code >= 0xE0 && code <= 0xEF) {
            r.env++;
        } else if (code >= 0x20 && code <= 0x3F) {
            r.poly++;
        } else if (code >= 0x60 && code <= 0x7F) {
            r.sprite++;
            // Bit 2 of a rectangle command means textured. The palette id then sits in the upper
            // half of the third word, so the length is checked before that word is read.
            if ((code & 4) && p->len >= 3) textIconsNoteSprite((int32_t)(hostPacketWord(p, 2) >> 16));
        } else {
            r.other++;
        }
    });
    return r;
}

DRAWENV applyEnv(const Layer* layer, int32_t id) {
    DRAWENV env = hostLayerEnvForFrame(layer, id);
    PutDrawEnv(&env);
    PutDispEnv(&GFX.disp[0]);
    return env;
}

bool skipOtDraw() {
    static const bool skip = getenv("QZK_SKIP_OT_DRAW") != nullptr;
    return skip;
}

void drawLayers() {
    hostCallbackDump();
    // The callbacks of the whole set run before the first table is drawn, so a callback may still
    // add packets to another layer's table.
    for (Layer* layer : GFX.layers) {
        if (!layer) continue;
        // The view and light matrices are globals that an earlier layer's callbacks may have
        // changed, so a layer that keeps its own gets them back first.
        if (layer->keepView) layer->loadView(layer);
        if (layer->keepLightMatrix) layer->loadLightMatrix(layer);
        layer->runCallbacks(layer);
    }
    // The first layer with a background colour supplies the environment put in place before the
    // scene begins. With none, slot 0 does, and if that slot is empty nothing is applied here.
    int clearSlot = 0;
    for (int i = 0; i < GFX_LAYER_SLOTS; i++) {
        if (GFX.layers[i] && GFX.layers[i]->env.isbg) {
            clearSlot = i;
            break;
        }
    }
    DRAWENV clearEnv = {};
    bool cleared = GFX.layers[clearSlot] != nullptr;
    if (cleared) clearEnv = applyEnv(GFX.layers[clearSlot], GFX.layerIds[clearSlot]);
    textIconsFrame();
    if (cleared) hostEnvDump("clear", GFX.layerIds[clearSlot], &clearEnv, -1);
    PsyX_BeginScene();
    // An overflow during the callbacks ends this loop before its first layer, which is how the
    // frame is dropped whole.
    for (int i = 0; i < GFX_LAYER_SLOTS && !hostPrimOverflowed(); i++) {
        Layer* layer = GFX.layers[i];
        if (!layer) continue;
        const int32_t id = GFX.layerIds[i];
        // Packets linked into the mirror reach the real table here. The draw mode patch, the draw
        // and the report below would miss them otherwise.
        hostOtMirrorMerge(layer);
        DRAWENV env = applyEnv(layer, id);
        DrawModeCounts modes = hostOtDrawToDisplay(layer);
        if (hostEnvDumpArmed()) {
            DRAWENV own = layer->env;
            own.ofs[0] = layer->offsetX;
            own.ofs[1] = layer->offsetY;
            hostEnvDump("own", id, &own, layer->otLen);
            hostEnvDump("ot", id, &env, -1);
            printf("env %d 0x%X tpage total=%d dfe0=%d dfe1=%d\n", pcBootPresented(), id, modes.total,
                   modes.foundClear, modes.set);
        }
        if (!skipOtDraw()) layer->draw(layer);
        OtReport r = hostReportOt(layer);
        hostAddPrimitives(r.total);
        hostOtDump(layer, id);
        hostArtDump(layer);
        if (plogOn(kLogGfx, PLOG_TRACE))
            plogLine(kLogGfx, "frame %03d: layer 0x%X prims=%d (sprite=%d poly=%d env=%d other=%d) bytes=%d\n",
                     pcBootPresented(), id, r.total, r.sprite, r.poly, r.env, r.other,
                     (int32_t)(GFX.prim - GFX.primBufs[0]));
    }
    hostVramDump();
    hostVideoDraw();
    hostBattleMovesDraw();
    controlsScreenDraw();
    // Over the options screen too: a notice may tell of a change made there.
    frameNoticeDraw();
}

void advanceClock(int32_t step) {
    // Added as unsigned, so the counters wrap on overflow instead of running into undefined signed
    // arithmetic.
    GFX.frameCounter = (int32_t)((uint32_t)GFX.frameCounter + (uint32_t)step);
    GFX.timeCounter = (int32_t)((uint32_t)GFX.timeCounter + (uint32_t)step);
}

}  // namespace

void pcRefreshInit() {
    const char* v = getenv("QZK_REFRESH");
    NTSC_MODE = (v && strcmp(v, "50") == 0) ? 0 : 1;
}

int32_t hostVsyncStep() { return NTSC_MODE ? GFX_FRAME_STEP_60 : GFX_FRAME_STEP_50; }

// Works on a copy, so the layer's own clip survives. A clip height of 0 hides the layer for this
// frame while its callbacks and table carry on as usual.
DRAWENV hostLayerEnvForFrame(const Layer* layer, int32_t id) {
    DRAWENV env = layer->env;
    // The offset is kept apart from the stored environment, whose ofs values are replaced here.
    env.ofs[0] = layer->offsetX;
    env.ofs[1] = layer->offsetY;
    if (id == LAYER_FIELD_MAP && FIELDSTG_state.frozen && stageBannerHidesMap() &&
        TASK_REGISTRY.funcs.find(TASK_AREA_BANNER, -1, 0))
        env.clip.h = 0;
    if (id == LAYER_FIELD_COVER) {
        Task* field = TASK_REGISTRY.funcs.find(TASK_FIELD, -1, -1);
        if (field && stageExitCoverHidden(field->state == TASK_LEAVING, FIELDSTG_state.battleStarting,
                                          fastDoorMode() == 0))
            env.clip.h = 0;
    }
    return env;
}

// Gives 1 while the battle menu task runs, no player turn is past substate 0 and the battle's own
// speed mode is 0. hostDrawFrame hands the result to battleSpeedStep, which decides how far
// frameTimeCounter moves.
int32_t battleSpeedGate() {
    int32_t gate = 0;
    if (battleSpeedMode() != 0 && GAME.funcs.getMode() == MODE_BATTLE) {
        Task* menu = TASK_REGISTRY.funcs.find(TASK_BATTLE_MENU, -1, -1);
        Task* turn = TASK_REGISTRY.funcs.find(TASK_PLAYER_TURN, -1, -1);
        gate = menu && menu->state == TASK_RUNNING && (!turn || turn->substate == 0) &&
               FIGHTSTG_battle.speed.mode == 0;
    }
    static const bool log = getenv("QZK_BATTLE_SPEED_LOG") != nullptr;
    static int32_t last = 0;
    if (log && gate != last) fprintf(stderr, "battle-speed: gate %d frame %d\n", gate, GFX.frameCounter >> 8);
    last = gate;
    return gate;
}

void hostDrawFrame(const void* draw) {
    DrawSync(0);
    if (GFX.prim) {
        if (draw) drawLayers();
        // A frame the game draws nothing in shows what the screen held, and
        // is captured as such.
        hostMultiCaptureCheck();
        pcBootPadFrame(pcBootPresented());
        hostPresentedAdvance();
        if (pcBootPresented() % 256 == 0) faultReportRefreshModules();
        if (hostRunEndReached()) hostEndPresent();
        if (draw) PsyX_EndScene();
    }
    PsyX_WaitForTimestep(1);
    hostStFrame();
    const int32_t step = hostVsyncStep();
    advanceClock(step);
    battleTraceFrame();
    stageBannerFrame();
    fastTransitionsFrame();
    if (stageTimingFrame(GFX.frameCounter >> 8)) hostEndPresent();
    GFX.frameTimeCounter += battleSpeedStep(battleSpeedMode(), battleSpeedGate(), step);
    GFX.frameCount = GFX.frameCounter >> 8;
    GFX.time = GFX.timeCounter >> 8;
    GFX.frameTime = GFX.frameTimeCounter >> 8;
    // Keeps the fraction for the next frame: a counter of 640 gives a frameTime of 2 and leaves
    // 128. The other two counters are not masked, so frameCount and time are running totals.
    GFX.frameTimeCounter &= 0xFF;
    GAME.playTime.frames += step;
    GAME.funcs.updatePlayTime();
    if (GFX.vsyncFunc) GFX.vsyncFunc(GFX.vsyncArg);
    // The rewind and the table clearing belong together: a table left uncleared would link to
    // packets that the next frame overwrites.
    hostPrimFrameEnd();
    for (Layer* layer : GFX.layers)
        if (layer) layer->clearOt(layer);
}

// Nothing to start, as hostDrawFrame steps the clocks and calls vsyncFunc itself.
void hostStartVSync() {}

// Both display slots get the same area at the origin, and hires and interlace have no effect. The
// geometry offset is set after hostGeomInit so that the initialisation cannot replace it.
void hostSetDisplayMode(int32_t w, int32_t h, int32_t hires, int32_t interlace) {
    for (DISPENV& d : GFX.disp) SetDefDispEnv(&d, 0, 0, w, h);
    GFX.dispBuffer = 0;
    GFX.buffer = 0;
    PutDispEnv(&GFX.disp[0]);
    hostGeomInit();
    SetGeomOffset(0, 0);
}

void hostSetDisplayArea(int32_t x, int32_t y, int32_t w, int32_t h) {
    hostVideoDisable();
    for (DISPENV& d : GFX.disp) SetDefDispEnv(&d, x, y, w, h);
    PutDispEnv(&GFX.disp[0]);
}

int32_t hostGetFrameCount() { return GFX.frameCount; }
int32_t hostGetTime() { return GFX.time; }
// Whole frames gained in the latest hostDrawFrame, which may be 0.
int32_t hostGetFrameTime() { return GFX.frameTime; }
