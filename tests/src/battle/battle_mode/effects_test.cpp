// The battle's effects and scripts in the task tree: the effect tables
// against a separate transcription, the vector blend and the moves and jumps
// the scripts start, and scripts assembled by script_asm.py played by the
// interpreter frame by frame over a served scripts archive.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/effects.h"
#include "battle/battle_mode/interp.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/sequences.h"
#include "battle/battle_mode/stage.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/sound.h"
#include "engine/task.h"
#include "fixtures/battle/battle_fixture.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "src/battle/battle_env.h"
#include "src/battle/battle_mode/script_files.h"
#include "src/battle/normal_battle/normal_battle_env.h"
#include "qzk_test_paths.h"

namespace {

std::vector<int32_t> played;
int16_t recordSound(int32_t code) {
    played.push_back(code);
    return 3;
}
std::vector<std::pair<int32_t, int32_t>> keyedOff;
void recordKeyOff(int32_t code, int32_t voice) { keyedOff.push_back({code, voice}); }

// Whether a block is still on the heap (a task not yet freed).
bool onHeap(const void* data) {
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b))
        if (pcHeapBlockData(b) == data) return true;
    return false;
}
std::vector<int32_t> stopped;
void recordStop(int32_t code) { stopped.push_back(code); }

TEST(EffectTables, MatchTheirTranscriptionRowByRow) {
    const std::string dump = "/tmp/qzk_effect_tables_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(dump);
        for (const EffectSheet& s : FIGHTSTG_effectSheets)
            out << "sheet " << s.images << " " << s.sheet << " " << s.texPos.x << " " << s.texPos.y << "\n";
        for (const SpriteEffectEntry* e = FIGHTSTG_spriteEffects; e->id != -1; e++)
            out << "sprite " << e->id << " " << e->sheet << " " << e->file << "\n";
        for (const EffectModelEntry* e = FIGHTSTG_effectModels; e->id != 0; e++)
            out << "model " << e->id << " " << e->file << " " << e->motionFile << "\n";
        for (uint32_t code : FIGHTSTG_battleSounds) out << "sound " << code << "\n";
        for (const JumpParams& j : FIGHTSTG_jumps) out << "jump " << j.height << " " << j.speed << "\n";
    }
    std::string report;
    EXPECT_EQ(qzktest::runModel(QZK_SOURCE_DIR, "tests/src/battle/battle_mode/effect_tables_model.py", dump, &report), 0)
        << report;
    unlink(dump.c_str());
    // The lookups: an unlisted effect leaves the outputs alone.
    int32_t images = 7, sheet = 7;
    Vec2 at{7, 7};
    EXPECT_EQ(FIGHTSTG_findEffectSheet(30, &images, &sheet, &at), 0);
    EXPECT_EQ(images, 7);
    EXPECT_EQ(FIGHTSTG_findEffectSheet(1000, &images, &sheet, &at), 1);
    EXPECT_EQ(images, 2210 * 65536 + 5);
    EXPECT_EQ(at.x, 768);
    EXPECT_EQ(FIGHTSTG_getEffectModelFile(310), 2117);
    EXPECT_EQ(FIGHTSTG_getEffectModelFile(304), 0);
}

TEST(ScriptMotion, LerpHoldsAndWrapsLikeTheGeometryUnit) {
    struct Case {
        int16_t from, to;
        int32_t t;
        int16_t want;
    } cases[] = {
        {0, 32767, 4096, 32767},
        {0, 32767, 2048, 16383},
        // The difference is taken in 16 bits: 40000 wraps to -25536, and the
        // sum wraps back in 16 bits.
        {-20000, 20000, 4096, 20000},
        {-20000, 20000, 2048, -32768},
        {100, -100, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        SVECTOR from{}, to{}, out{};
        from.vx = c.from;
        to.vx = c.to;
        FIGHTSTG_interp.lerp(&from, &to, c.t, &out);
        EXPECT_EQ(out.vx, c.want);
    }
}

TEST(ScriptMotion, MovesAndJumpsFollowTheBattleClock) {
    const Battle saved = FIGHTSTG_battle;
    ModelControl c{};
    c.id = SIDE_ENEMY;
    c.pos = c.homePos = ShortVec3{0, -300, 4000};
    // A move of time 1 steps 4096 and lands on its first frame.
    FIGHTSTG_battle.frames = 1;
    MoveTask* m = FIGHTSTG_startMove(&c, ShortVec3{10, 20, 30}, 1);
    EXPECT_EQ(m->tStep, 4096);
    EXPECT_EQ(TASK_REGISTRY.funcs.run(&m->task), &m->task);
    EXPECT_EQ(c.pos.x, 10);
    EXPECT_EQ(c.pos.z, 30);
    EXPECT_EQ(m->task.state, TASK_DESTROY);
    TASK_REGISTRY.funcs.kill(&m->task);
    // A stopped clock holds a move and a jump where they are.
    c.pos = c.homePos;
    FIGHTSTG_battle.frames = 0;
    m = FIGHTSTG_startMove(&c, ShortVec3{500, 20, 30}, 4);
    for (int i = 0; i < 10; i++) TASK_REGISTRY.funcs.run(&m->task);
    EXPECT_EQ(c.pos.x, 0);
    EXPECT_EQ(m->task.state, TASK_RUNNING);
    TASK_REGISTRY.funcs.kill(&m->task);
    Jump* j = FIGHTSTG_startJump(&c, 5, 0);
    for (int i = 0; i < 10; i++) TASK_REGISTRY.funcs.run(&j->task);
    EXPECT_EQ(c.pos.y, -300);
    EXPECT_EQ(j->task.state, TASK_RUNNING);
    // Jump 5 from home: no way back to travel, so it only arcs.
    FIGHTSTG_battle.frames = 1;
    int16_t highest = 0;
    Task* t = &j->task;
    for (int i = 0; i < 100 && t; i++) {
        t = TASK_REGISTRY.funcs.run(t);
        EXPECT_EQ(c.pos.z, 4000);
        if (c.pos.y < highest) highest = c.pos.y;
    }
    EXPECT_EQ(t, nullptr);
    EXPECT_LT(highest, -300 - 1000);  // up by most of the 1280 arc
    EXPECT_EQ(c.pos.y, -300);
    FIGHTSTG_battle = saved;
}

// Sprite animations stepped by the battle clock, their drawing seen as the
// callbacks they add to a stand-in layer: the frame drawn and its x offset.
std::vector<std::pair<int16_t, int16_t>> drawn;
Layer spriteLayer;
void recordDraw(Layer*, HostDrawFunc, void* arg) {
    const SpriteAnim* a = (const SpriteAnim*)arg;
    drawn.push_back({a->frame, a->x});
}
Layer* spriteLayerAt(int32_t) { return &spriteLayer; }

TEST(SpriteAnims, KeyframesInFlagBitOrderBoundedByTheirEntry) {
    struct Case {
        const char* name;
        std::vector<int16_t> words;  // flags, stride, duration, nine values, keyframes
        int32_t speed;               // battle frames a frame
        std::vector<std::pair<int16_t, int16_t>> drawn;
        int32_t lived;               // runs until the task is gone (two past its last frame)
    } cases[] = {
        // Bits 0, 2 and 8: frame, x and z turn, read in that order.
        {"bit order", {0x105, 3, 2, 0, 0, 0, 0, 4096, 4096, 0, 0, 0, 5, 10, 99, 6, 11, 98}, 1, {{5, 10}, {6, 11}}, 4},
        // Double speed reads keyframes 0 and 2 only.
        {"double speed", {0x1, 1, 4, 0, 0, 7, 0, 4096, 4096, 0, 0, 0, 10, 11, 12, 13}, 2, {{10, 7}, {12, 7}}, 4},
        // Scale 0: nothing drawn, but the animation lasts its duration.
        {"scale 0", {0x1, 1, 3, 0, 0, 0, 0, 0, 4096, 0, 0, 0, 1, 2, 3}, 1, {}, 5},
        // A duration past the keyframes ends at the entry's end.
        {"short entry", {0x1, 1, 10, 0, 0, 0, 0, 4096, 4096, 0, 0, 0, 1, 2}, 1, {{1, 0}, {2, 0}}, 5},
        // A stride past the entry ends on the second frame; a negative one too.
        {"huge stride", {0x1, 30000, 5, 0, 0, 0, 0, 4096, 4096, 0, 0, 0, 1, 2}, 1, {{1, 0}}, 4},
        {"negative stride", {0x1, -1, 5, 0, 0, 0, 0, 4096, 4096, 0, 0, 0, 1, 2}, 1, {{1, 0}}, 4},
        // A stopped clock holds the first keyframe on screen.
        {"stopped clock", {0x1, 1, 2, 0, 0, 0, 0, 4096, 4096, 0, 0, 0, 5, 6}, 0,
         std::vector<std::pair<int16_t, int16_t>>(20, {5, 0}), 20},
        // A header cut short draws nothing.
        {"cut header", {0x1, 1, 5, 0, 0}, 1, {}, 2},
    };
    const Battle saved = FIGHTSTG_battle;
    Layer* (*savedGetLayer)(int32_t) = GFX.funcs.getLayer;
    GFX.funcs.getLayer = spriteLayerAt;
    spriteLayer.addCallback = recordDraw;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn.clear();
        FIGHTSTG_battle.frames = c.speed;
        Task* t = (Task*)FIGHTSTG_createSpriteAnim(c.words.data(), c.words.size(), SVECTOR{}, 0, Vec2{}, EFFECT_LAYER);
        int32_t lived = 0;
        for (; t && lived < 20; lived++) t = TASK_REGISTRY.funcs.run(t);
        if (t) TASK_REGISTRY.funcs.kill(t);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(lived, c.lived);
    }
    GFX.funcs.getLayer = savedGetLayer;
    FIGHTSTG_battle = saved;
}

// An enemy fighter with a served scripts archive, the model slots holding it.
class ScriptTest : public qzktest::BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        played.clear();
        savedPlay = SOUND.playSound;
        savedKeyOff = SOUND.keyOff;
        savedStop = SOUND.stopSound;
        SOUND.playSound = recordSound;
        SOUND.keyOff = recordKeyOff;
        SOUND.stopSound = recordStop;
        keyedOff.clear();
        stopped.clear();
        savedLoading = SOUND.isLoading;
        SOUND.isLoading = [] { return 0; };  // banks load at once
        savedFrameTime = GFX.frameTime;
        GFX.frameTime = 1;
        savedBattle = FIGHTSTG_battle;
        FIGHTSTG_battle.setSpeed(0);
        models = (Models*)FIGHTSTG_createModels();
        TASK_REGISTRY.funcs.run(&models->task);
        models->add(models, SIDE_ENEMY, 200, 1);  // enemy 0 of the fixture: scripts in file 2002
        models->face(models, SIDE_ENEMY);
    }
    void TearDown() override {
        if (script) TASK_REGISTRY.funcs.kill(&script->task);
        TASK_REGISTRY.funcs.kill(&models->task);
        TASK_REGISTRY.funcs.clear();
        SOUND.playSound = savedPlay;
        SOUND.keyOff = savedKeyOff;
        SOUND.stopSound = savedStop;
        SOUND.isLoading = savedLoading;
        GFX.frameTime = savedFrameTime;
        FIGHTSTG_battle = savedBattle;
        HEAP.freeByTag(HEAP_TAG_MODE);
        BattleEnv::TearDown();
    }
    // Serves the scripts the text assembles to.
    void serve(const std::string& text) {
        std::string report;
        served->files[2002] = qzktest::assembleScripts(text, &report);
        ASSERT_FALSE(served->files[2002].empty()) << report;
    }
    BattleScript* start(int32_t index) {
        script = FIGHTSTG_createBattleScript();
        script->enemy = SIDE_ENEMY;
        script->index = index;
        script->hits[0] = SCRIPT_MISS;
        script->hits[1] = SCRIPT_HIT;
        script->hits[3] = SCRIPT_FALLS;
        script->sound = 7;
        return script;
    }
    // Effect 0 (entry 0 of file 1949) as that many animations of 3 frames;
    // script 1 the given commands, started and run for its first frame.
    BattleScriptChildren* startEffects(size_t animations, const std::string& commands) {
        served->files[qzktest::EFFECT_SHEET_FILE] = qzktest::effectSheetFile(0, animations, qzktest::stillAnimation(3));
        serve("stop\n---\n" + commands);
        start(1);
        frame();
        frame();
        return (BattleScriptChildren*)script->task.children;
    }
    // One frame: the battle clock, the script and the model slots.
    bool frame() {
        FIGHTSTG_battle.countFrames();
        if (script) script = (BattleScript*)TASK_REGISTRY.funcs.run(&script->task);
        TASK_REGISTRY.funcs.run(&models->task);
        FILE_CACHE.update();
        return script != nullptr;
    }
    // The script's place (its word offset) after each frame while it lives;
    // the first frame loads it.
    std::vector<int32_t> trace(int32_t frames) {
        std::vector<int32_t> out;
        frame();
        const uint8_t* base = script ? script->pc : nullptr;
        for (int i = 0; i < frames && frame(); i++) out.push_back((int32_t)(script->pc - base) / 2);
        return out;
    }
    Models* models = nullptr;
    BattleScript* script = nullptr;
    int16_t (*savedPlay)(int32_t) = nullptr;
    void (*savedKeyOff)(int32_t, int32_t) = nullptr;
    void (*savedStop)(int32_t) = nullptr;
    int32_t (*savedLoading)() = nullptr;
    int32_t savedFrameTime = 0;
    Battle savedBattle{};
};

TEST_F(ScriptTest, EveryCommandRunsItsWaitsRetryAndTheEndWaitsForTheJump) {
    serve(R"(stop
---
wait 1            # words 0-1: waits on frame 1, goes on at frame 2
sound 98 0        # 2: hit 0 missed: the miss sound, now
sound 99 5        # 5: the result stands: the technique's sound, held 5 frames
sound 98 0        # 8: dropped while the held sound runs, still counted
sound 98 0        # 11
sound 98 0        # 14: the fifth, past the four outcomes
300               # 17: not a command
8                 # 18
model 5 4 5       # 19: jump 5 of model 16 from home
model 5 4 0       # 23: waits for the jump
wait 2            # 27
hits 7            # 29: no such reaction
stop              # 31
)");
    start(1);
    const std::vector<int32_t> places = trace(200);
    ASSERT_GE(places.size(), 5u);
    EXPECT_EQ(places[0], 0);   // the wait began
    EXPECT_EQ(places[1], 23);  // the wait ended and the jump runs
    EXPECT_EQ(played, (std::vector<int32_t>{(int32_t)FIGHTSTG_battleSounds[56], (int32_t)FIGHTSTG_battleSounds[7]}));
    // The jump holds the script on its wait for about 64 frames, then two
    // frames of waiting, then the end.
    size_t waited = 0;
    for (int32_t p : places) waited += p == 23;
    EXPECT_GE(waited, 60u);
    EXPECT_EQ(places.back(), 32);  // past the end word, on the frame it ended
    EXPECT_EQ(script, nullptr);
}

TEST_F(ScriptTest, SoundsCountedPastTheDroppedOnes) {
    serve(R"(stop
---
sound 99 3
sound 98 0
sound 98 0
sound 98 0
sound 98 0
wait 5
)");
    BattleScript* s = start(1);
    frame();
    frame();
    EXPECT_EQ(s->soundsPlayed, 5);
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(ScriptTest, SoundNinetyOneStopsAndAHeldSoundIsKeyedOffAfterItsBattleFrames) {
    serve(R"(stop
---
sound 91 0      # the battle's music stopped
sound 4 5       # sound 4 held 5 battle frames
wait 20
stop
)");
    start(1);
    frame();  // loads
    frame();
    EXPECT_EQ(stopped, std::vector<int32_t>{BATTLE_STOP_CODE});
    EXPECT_EQ(played, std::vector<int32_t>{(int32_t)FIGHTSTG_battleSounds[4]});
    int32_t after = 0;
    while (keyedOff.empty() && after < 20) {
        frame();
        after++;
    }
    EXPECT_EQ(after, 4);  // its first count ran in the frame it began
    EXPECT_EQ(keyedOff, (std::vector<std::pair<int32_t, int32_t>>{{(int32_t)FIGHTSTG_battleSounds[4], 3}}));
}

TEST_F(ScriptTest, TheEndDoesNotWaitForAMove) {
    serve("stop\n---\nmodel 3 0 500 0 0 30\nstop\n");
    start(1);
    frame();  // loads
    frame();  // moves off and ends: the move is not waited for
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->task.state, TASK_DESTROY);
    frame();
    EXPECT_EQ(script, nullptr);
}

TEST_F(ScriptTest, WaitsCountFrameTime) {
    serve(R"(stop
---
wait 3
sound 0 0
stop
)");
    GFX.frameTime = 2;
    start(1);
    frame();  // loads
    frame();  // the wait begins
    EXPECT_TRUE(played.empty());
    frame();  // 3 - 2 = 1
    EXPECT_TRUE(played.empty());
    frame();  // 1 - 2: over on its second counting frame
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(ScriptTest, AScriptStopsAtItsEntrysEndAndBadIndexesPlayNothing) {
    // Script 1 has no end word: the next entry's words are not run.
    serve(R"(stop
---
sound 95 0
sound -3 0
sound 90 0
---
sound 1 0
stop
)");
    BATTLE_SETUP.music = 0x1234;
    start(1);
    for (int i = 0; i < 5; i++) frame();
    EXPECT_EQ(script, nullptr);
    EXPECT_EQ(played, std::vector<int32_t>{0x1234});
    BATTLE_SETUP.music = 0;
}

TEST_F(ScriptTest, NoNinthSpriteEffectAndTheEndWaitsForThem) {
    std::string text;
    for (int i = 0; i < 9; i++) text += "effect 0 0 0 0 0\n";
    auto* c = startEffects(1, text + "effmodel 0 999 0 0 0 0 0 0\nstop\n");
    int used = 0;
    for (SpriteEffect* e : c->spriteEffects) used += e != nullptr;
    EXPECT_EQ(used, 8);
    EXPECT_NE(script, nullptr);  // busy with them
    for (int i = 0; i < 10 && script; i++) frame();
    EXPECT_EQ(script, nullptr);
}

TEST_F(ScriptTest, StageOfNoStageSkipsItsTimesAndASecondMoveEndsTheFirst) {
    serve(R"(stop
---
stage 0 56 10 1    # no stage of its own: the times 10 and 1 are not commands
sound 2 0
model 3 0 1000 0 0 10
wait 2
model 3 0 -1000 0 0 4
wait 20
stop
)");
    start(1)->stage = -1;
    for (int i = 0; i < 40 && frame(); i++) {
    }
    EXPECT_EQ(script, nullptr);
    EXPECT_EQ(played, std::vector<int32_t>{(int32_t)FIGHTSTG_battleSounds[2]});
    // The first move, had it run on, would land last.
    EXPECT_EQ(models->get(models, SIDE_ENEMY)->pos.x, -1000);
}

TEST_F(ScriptTest, NoFourthEffectModelAndThirtyAnimationsAtMost) {
    std::string text = "effect 0 0 0 0 0\n";
    for (int i = 0; i < 4; i++) text += "effmodel 0 310 0 0 0 0 0 0\n";
    auto* c = startEffects(31, text + "wait 5\nstop\n");
    ASSERT_NE(c->spriteEffects[0], nullptr);
    EXPECT_EQ(c->spriteEffects[0]->count, SPRITE_ANIMS_MAX);
    int used = 0;
    for (EffectModel* e : c->effects) used += e != nullptr && e->effect == 310;
    EXPECT_EQ(used, SCRIPT_EFFECT_MODELS);
}

// The form change's wipe seen on the clip rectangles of the solid layer
// (4100) and the wireframe layer (4099), each frame it sets them.
std::vector<RECT> solidClips, wireClips;
Layer solidLayer, wireLayer;
Layer* (*realGetLayer)(int32_t) = nullptr;
void setClipPos(Layer* l, int32_t x, int32_t y) {
    std::vector<RECT>& v = l == &solidLayer ? solidClips : wireClips;
    v.push_back(RECT{(int16_t)x, (int16_t)y, 0, 0});
}
void setClipSize(Layer* l, int32_t w, int32_t h) {
    RECT& r = (l == &solidLayer ? solidClips : wireClips).back();
    r.w = (int16_t)w;
    r.h = (int16_t)h;
}
void noDraw(Layer*, HostDrawFunc, void*) {}
Layer* changeLayerAt(int32_t id) {
    return id == SOLID_LAYER ? &solidLayer : id == WIREFRAME_LAYER ? &wireLayer : realGetLayer(id);
}
std::vector<int16_t> ys(const std::vector<RECT>& v) {
    std::vector<int16_t> out;
    for (const RECT& r : v) out.push_back(r.y);
    return out;
}

TEST_F(ScriptTest, FormChangeWipesTwoLinesAFrameSnappedAtTheEnds) {
    struct Case {
        int32_t frameTime, kind, idle;
        int32_t endMotion;
    } cases[] = {{1, 0, 3, 2}, {3, 0, 0, 1}, {7, 1, 3, 1}};
    struct Restore {
        Layer* (*getLayer)(int32_t) = GFX.funcs.getLayer;
        ~Restore() { GFX.funcs.getLayer = getLayer; }
    } restore;
    realGetLayer = restore.getLayer;
    GFX.funcs.getLayer = changeLayerAt;
    for (Layer* l : {&solidLayer, &wireLayer}) {
        l->setClipPos = setClipPos;
        l->setClipSize = setClipSize;
        l->addCallback = noDraw;
    }
    models->add(models, SIDE_PLAYER, 200, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameTime);
        solidClips.clear();
        wireClips.clear();
        GFX.frameTime = c.frameTime;
        ModelControl* partner = models->get(models, SIDE_PLAYER);
        ASSERT_NE(partner, nullptr);
        partner->idleMotion = c.idle;
        Task* t = FIGHTSTG_startVaskrelChange(200, c.kind);
        for (int i = 0; i < 3000 && t; i++) t = TASK_REGISTRY.funcs.run(t);
        ASSERT_EQ(t, nullptr) << t->state << " " << t->substate << " " << t->step;
        // The new form holds the partner's slot now.
        ASSERT_NE(models->get(models, SIDE_PLAYER), nullptr);
        EXPECT_EQ(models->get(models, SIDE_PLAYER)->motion, c.endMotion);
        // Down: the wireframe's top rises 2 lines a frame time to 0; back:
        // it falls to 240. A step past either end lands on it.
        const int32_t d = 2 * c.frameTime;
        std::vector<int16_t> want;
        for (int32_t y = 240 - d; y >= 1; y -= d) want.push_back((int16_t)y);
        want.push_back(0);
        for (int32_t y = d; y <= 239; y += d) want.push_back((int16_t)y);
        want.push_back(240);
        EXPECT_EQ(ys(wireClips), want);
        ASSERT_EQ(solidClips.size(), wireClips.size());
        for (size_t k = 0; k < wireClips.size(); k++) {
            const RECT& w = wireClips[k];
            const RECT& s = solidClips[k];
            EXPECT_EQ(w.x, 0);
            EXPECT_EQ(w.w, 320);
            EXPECT_EQ(w.h, 240 - w.y);  // the wireframe below the line
            EXPECT_EQ(s.x, 0);
            EXPECT_EQ(s.y, 0);
            EXPECT_EQ(s.w, 320);
            EXPECT_EQ(s.h, w.y);  // the solid model above it
        }
    }
}

// A camera that notes its fades: the time, and whether to the battle view.
CameraView sideView, battleView;
std::vector<std::pair<int32_t, bool>> fades;
void noteFade(BattleCamera*, const CameraView*, const CameraView* to, int32_t time) {
    fades.push_back({time, to == &battleView});
}
void noteSet(BattleCamera*, const CameraView*) {}
CameraView* battleViewOf(BattleCamera*) { return &battleView; }
CameraView* sideViewOf(BattleCamera*, int32_t, int32_t) { return &sideView; }
void idleCamera(Task*, Task**) {}

TEST_F(ScriptTest, EntranceTurnsBackAndHoldsByFighter) {
    struct Case {
        int32_t fighter, side;
        int32_t back;  // frames of the turn back to the battle
        int32_t hold;  // frames between the flash's end and the turn back
    } cases[] = {{200, 1, 1, 120}, {200, 0, 60, 120}, {STAGE_FIGHTER, 1, 1, 10}};
    served->files[STAGE_FIGHTER_FILE] = qzktest::archive({qzktest::tim()});
    auto* cam = (BattleCamera*)createTaskWithId(idleCamera, sizeof(BattleCamera), 0, BATTLE_CAMERA_ID);
    cam->set = noteSet;
    cam->fade = noteFade;
    cam->getEnemyView = battleViewOf;
    cam->getFighterView = sideViewOf;
    cam->task.state = TASK_RUNNING;
    const int32_t savedStage = BATTLE_SETUP.stage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fighter * 10 + c.side);
        fades.clear();
        Task* t = FIGHTSTG_startEntrance(c.fighter, c.side, 0);
        int32_t held = 0;
        for (int i = 0; i < 1000 && t; i++) {
            t = TASK_REGISTRY.funcs.run(t);
            FILE_CACHE.update();
            held += t && t->state == TASK_RUNNING && t->substate == 6;
        }
        ASSERT_EQ(t, nullptr) << t->state << " " << t->substate << " " << t->step;
        EXPECT_EQ(fades, (std::vector<std::pair<int32_t, bool>>{{60, false}, {c.back, true}}));
        EXPECT_EQ(held, c.hold);
    }
    EXPECT_EQ(BATTLE_SETUP.stage, 22);  // the stage fighter brought its stage
    BATTLE_SETUP.stage = savedStage;
    TASK_REGISTRY.funcs.kill(&cam->task);
}

// The turning camera of a lost battle over a camera and a stage that note
// what they are asked: the partner's camera point 11 pulled back by its
// reference depth, stage 23, the enemy hidden, quarter speed and the
// partner's fall (script 3); the view turns 2 a frame time, the count of 240
// ends in state 2, where it keeps turning until its owner ends it.
std::vector<std::pair<int32_t, int32_t>> pointsAsked;
std::vector<CameraView> viewsSet;
std::vector<std::array<int32_t, 3>> stagesSet;
CameraView* notePoint(BattleCamera*, int32_t id, int32_t point) {
    pointsAsked.push_back({id, point});
    FIGHTSTG_fighterView = CameraView{};
    FIGHTSTG_fighterView.vpz = -5000;
    FIGHTSTG_fighterView.vrz = 1200;
    FIGHTSTG_fighterView.rot.vy = 100;
    return &FIGHTSTG_fighterView;
}
void noteView(BattleCamera*, const CameraView* v) { viewsSet.push_back(*v); }
void noteStage(FightStage*, int32_t n, int32_t out, int32_t in) { stagesSet.push_back({n, out, in}); }
void idleTask(Task*, Task**) {}

// A camera and a stage that note what they are asked, under their task ids.
BattleCamera* notingCamera() {
    auto* cam = (BattleCamera*)createTaskWithId(idleTask, sizeof(BattleCamera), 0, BATTLE_CAMERA_ID);
    cam->set = noteView;
    cam->fade = noteFade;
    cam->getFighterView = notePoint;
    cam->task.state = TASK_RUNNING;
    pointsAsked.clear();
    viewsSet.clear();
    fades.clear();
    return cam;
}
FightStage* notingStage() {
    auto* stage = (FightStage*)createTaskWithId(idleTask, sizeof(FightStage), 0, STAGE_TASK_ID);
    stage->setStage = noteStage;
    stage->task.state = TASK_RUNNING;
    stagesSet.clear();
    return stage;
}

TEST_F(ScriptTest, TheLostBattlesCameraTurnsWhileThePartnerFalls) {
    serve("stop\n---\nstop\n---\nstop\n---\nwait 30000\n");
    models->add(models, SIDE_PLAYER, 200, 1);
    BattleCamera* cam = notingCamera();
    FightStage* stage = notingStage();
    struct Case {
        int32_t frameTime, frames;  // frames until state 2
    } cases[] = {{1, 240}, {2, 120}, {3, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameTime);
        pointsAsked.clear();
        viewsSet.clear();
        stagesSet.clear();
        models->get(models, SIDE_ENEMY)->layers[0].enabled = 1;
        FIGHTSTG_battle.setSpeed(0);
        GFX.frameTime = c.frameTime;
        Task* t = FIGHTSTG_startCameraTurn();
        auto step = [&] {
            FIGHTSTG_battle.countFrames();
            TASK_REGISTRY.funcs.run(t);
            FILE_CACHE.update();
        };
        step();
        EXPECT_EQ(pointsAsked, (std::vector<std::pair<int32_t, int32_t>>{{SIDE_PLAYER, 11}}));
        EXPECT_EQ(stagesSet, (std::vector<std::array<int32_t, 3>>{{23, 30, 30}}));
        EXPECT_EQ(models->get(models, SIDE_ENEMY)->layers[0].enabled, 0);
        EXPECT_EQ(FIGHTSTG_battle.speed.mode, 2);
        const BattleScript* fall = (const BattleScript*)t->children[0];
        ASSERT_NE(fall, nullptr);
        EXPECT_EQ(fall->index, 3);
        EXPECT_EQ(fall->enemy, 0);
        EXPECT_EQ(fall->fighter, 200);
        ASSERT_EQ(viewsSet.size(), 1u);
        EXPECT_EQ(viewsSet[0].vrz, 0);
        EXPECT_EQ(viewsSet[0].vpz, -6200);
        EXPECT_EQ(viewsSet[0].tz, 1200);
        EXPECT_EQ(viewsSet[0].rot.vy, 100 + 2 * c.frameTime);
        int32_t frames = 1;
        while (t->state == TASK_RUNNING && frames < 1000) {
            step();
            frames++;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(t->state, TASK_LEAVING);
        for (int i = 0; i < 5; i++) step();
        EXPECT_EQ(t->state, TASK_LEAVING);  // only its owner ends it
        ASSERT_EQ(viewsSet.size(), (size_t)frames + 5);
        EXPECT_EQ(viewsSet.back().rot.vy, 100 + 2 * c.frameTime * (frames + 5));
        EXPECT_EQ(viewsSet.back().vpz, -6200);
        EXPECT_NE(t->children[0], nullptr);  // the fall still plays
        TASK_REGISTRY.funcs.kill(t);
        EXPECT_EQ(FIGHTSTG_battle.speed.mode, 0);
    }
    TASK_REGISTRY.funcs.kill(&cam->task);
    TASK_REGISTRY.funcs.kill(&stage->task);
}

// Hit effect 51: its sheet loaded, the battle view set, the burst at its
// screen point with its sound, then after 10 frame times the partner's
// reaction (script 2 standing, 3 falling); it ends once the reaction has.
CameraView enemyView;
std::vector<const CameraView*> setTo;
void noteSetTo(BattleCamera*, const CameraView* v) { setTo.push_back(v); }
CameraView* enemyViewOf(BattleCamera*) { return &enemyView; }

TEST_F(ScriptTest, HitEffectFiftyOneBurstsThenThePartnerReacts) {
    serve("stop\n---\nstop\n---\nwait 6\n---\nwait 6\n");
    const std::vector<uint8_t> sheet = buildSpriteSheet({SheetPart{0, 0, 8, 8, 0, 0, 0}}, {SheetFrame{0, 0, -1, {{0, 0, 0}}}});
    served->files[qzktest::EFFECT_SHEET_FILE] = qzktest::effectSheetFile(30, 2, qzktest::stillAnimation(4), sheet);
    models->add(models, SIDE_PLAYER, 200, 1);
    auto* cam = (BattleCamera*)createTaskWithId(idleTask, sizeof(BattleCamera), 0, BATTLE_CAMERA_ID);
    cam->set = noteSetTo;
    cam->getEnemyView = enemyViewOf;
    cam->task.state = TASK_RUNNING;
    struct Case {
        int32_t result, frameTime;
        int32_t script, delay;  // the reaction, and the frames from the burst to it
    } cases[] = {{1, 1, 2, 10}, {2, 1, 3, 10}, {1, 3, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result * 10 + c.frameTime);
        setTo.clear();
        played.clear();
        GFX.frameTime = c.frameTime;
        FILE_CACHE.free(qzktest::EFFECT_SHEET_FILE);
        Task* t = FIGHTSTG_startHitEffect(c.result, 0);
        HitEffect* h = (HitEffect*)t;
        auto* kids = (HitEffectChildren*)t->children;
        auto step = [&] {
            FIGHTSTG_battle.countFrames();
            t = TASK_REGISTRY.funcs.run(t);
            FILE_CACHE.update();
        };
        int32_t loading = 0;
        while (t && t->state == TASK_FIRST && loading < 20) {
            step();
            loading++;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_GE(loading, 2);  // the sheet's file is waited for
        EXPECT_EQ(h->sheet, (int32_t)fileEntryKey(qzktest::EFFECT_SHEET_FILE, qzktest::EFFECT_SHEET_ENTRY));
        EXPECT_EQ(h->texPos.x, 320);
        EXPECT_EQ(h->texPos.y, 256);
        EXPECT_TRUE(played.empty());
        step();  // the burst
        EXPECT_EQ(setTo, std::vector<const CameraView*>{&enemyView});
        EXPECT_EQ(played, std::vector<int32_t>{(int32_t)0x800429BF});
        ASSERT_NE(kids->effect, nullptr);
        EXPECT_EQ(kids->effect->effect, 51);
        EXPECT_EQ(kids->effect->count, 2);
        EXPECT_EQ(kids->effect->pos.vx, 0);
        EXPECT_EQ(kids->effect->pos.vy, 120);
        EXPECT_EQ(kids->effect->pos.vz, SCREEN_POINT_FRONT);
        int32_t waited = 0;
        while (t && !kids->script && waited < 50) {
            step();
            waited++;
        }
        ASSERT_NE(t, nullptr);
        ASSERT_NE(kids->script, nullptr);
        EXPECT_EQ(waited, c.delay);
        EXPECT_EQ(kids->script->index, c.script);
        EXPECT_EQ(kids->script->enemy, 0);
        int32_t lived = 0;
        while (t && lived < 100) {
            step();
            lived++;
        }
        EXPECT_EQ(t, nullptr);
        EXPECT_GE(lived, 6 / c.frameTime);  // the reaction's wait
    }
    TASK_REGISTRY.funcs.kill(&cam->task);
}

// The commands the first script test leaves out, a few frames at a time
// (each "wait 1" ends a frame): every model sub-command, both camera kinds,
// the flash (three in a row: each carries the older one on), the loading
// forms of the effect model and stage commands, the stage change, single
// and final reactions, the technique's own effect and an end that waits for
// the reaction. The performer is the enemy (model 16),
// the partner (model 0) the same fixture creature, so reactions play from
// the same archive: script 1 waits 3 frames, 3 waits 5, 4 waits 2.
TEST_F(ScriptTest, EveryModelCommandCameraFlashStageAndReaction) {
    serve(R"(stop
---
wait 3
---
stop
---
wait 5
---
wait 2
---
model 2 0               # hide the performer
model 4 0 10 20 30 99   # turn it
model 0 1 7             # the partner plays motion 7 (number 8)
camera 0 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14
camera 30 0 6           # the enemy's camera point 1, faded over 30
flash 0 2               # full white on its third frame
effmodel 1 310          # waits while file 2117 loads
wait 1
flash 1 6
model 1 0               # shown again
model 0 1 0             # waits until the partner's motion is done
model 0 1 1             # its idle motion
model 3 1 100 200 300 4 # the partner moves over 4 frames
model 8 0 0             # the performer steps in, at once
wait 1
model 7 1 2             # the partner home over 2 frames: the older move ends
flash 0 20              # a second flash while the first still falls
model 6 5 201           # creature 201 under id 17, hidden
model 10 0 77           # no such sub-command: one word
model -1 0 77
stage 1 5
stage 0 0 7 8           # the battle's own stage, faded 7 and 8
hits 5                  # single hit 0 missed: reaction 4
wait 1
model 9 5               # id 17 removed
flash 0 4               # a third while the second still rises
hits 5                  # single hit 1 landed: reaction 1 replaces 4
hits 0                  # the target falls: reaction 3 replaces 1
effect 0 9999 1 2 3     # the technique's own effect
end
)");
    served->files[2117] = qzktest::archive({qzktest::tim()});
    models->add(models, SIDE_PLAYER, 200, 1);
    models->face(models, SIDE_PLAYER);
    BattleCamera* cam = notingCamera();
    FightStage* stage = notingStage();
    const int32_t savedStage = BATTLE_SETUP.stage;
    BATTLE_SETUP.stage = 12;
    ModelControl* enemy = models->get(models, SIDE_ENEMY);
    ModelControl* partner = models->get(models, SIDE_PLAYER);
    partner->idleMotion = 4;
    const ShortVec3 enemyHome = enemy->homePos, partnerHome = partner->homePos;
    BattleScript* s = start(5);
    s->effect = 0;
    auto* c = (BattleScriptChildren*)s->task.children;
    auto opcodeAt = [&] {
        int16_t op;
        memcpy(&op, s->pc, 2);
        return op;
    };
    frame();  // loads
    frame();
    EXPECT_EQ(enemy->layers[0].enabled, 0);
    EXPECT_EQ(enemy->rot.x, 10);
    EXPECT_EQ(enemy->rot.y, -20);
    EXPECT_EQ(enemy->rot.z, -30);
    EXPECT_EQ(partner->motion, 8);
    ASSERT_EQ(viewsSet.size(), 1u);  // kind 1: the words, y and z negated, set at once
    const CameraView& v = viewsSet[0];
    EXPECT_EQ(std::vector<int32_t>({v.vpx, v.vpy, v.vpz, v.vrx, v.vry, v.vrz, v.tx, v.ty, v.tz, v.rot.vx, v.rot.vy,
                                    v.rot.vz, v.rz, v.proj}),
              std::vector<int32_t>({1, -2, -3, 4, -5, -6, 7, -8, -9, 10, -11, -12, 13, 14}));
    EXPECT_EQ(pointsAsked, (std::vector<std::pair<int32_t, int32_t>>{{SIDE_ENEMY, 1}}));
    EXPECT_EQ(fades, (std::vector<std::pair<int32_t, bool>>{{30, false}}));
    ASSERT_NE(c->fade, nullptr);
    EXPECT_EQ(c->fade->task.state, TASK_RUNNING);
    WhiteFlash* const first = c->fade;
    EXPECT_EQ(opcodeAt(), 6);  // held on the effect model's load
    int32_t loading = 0;
    while (opcodeAt() == 6 && loading < 20) {
        frame();
        loading++;
    }
    EXPECT_GE(loading, 1);
    EXPECT_EQ(opcodeAt(), 11);  // on the wait that ends the segment
    partner->motionDone = 0;
    frame();
    EXPECT_GE(c->fade->task.state, TASK_LEAVING);  // the flash falls
    EXPECT_EQ(enemy->layers[0].enabled, 1);
    EXPECT_EQ(opcodeAt(), 2);  // waiting for the partner's motion
    frame();
    EXPECT_EQ(opcodeAt(), 2);
    partner->motionDone = 1;
    frame();
    EXPECT_EQ(partner->motion, 5);  // idle 4 + 1
    ASSERT_NE(c->move, nullptr);  // the performer's step in at once left the partner's move running
    EXPECT_EQ(c->move->tStep, 4096 / 4);
    EXPECT_EQ(c->move->to.x, 100);
    EXPECT_EQ(c->move->to.y, -200);
    EXPECT_EQ(c->move->to.z, -300);
    EXPECT_EQ(enemy->pos.z, enemyHome.z - HOME_STEP);
    EXPECT_EQ(enemy->pos.x, enemyHome.x);
    ASSERT_EQ(c->fade, first);
    const int32_t firstLevel = first->level;
    ASSERT_GT(firstLevel, 0);
    frame();
    WhiteFlash* const second = c->fade;  // took the slot, carrying the first on
    ASSERT_NE(second, first);
    ASSERT_EQ(second->task.children[0], &first->task);
    EXPECT_EQ(first->task.state, TASK_LEAVING);
    EXPECT_LT(first->level, firstLevel);  // still falling
    ASSERT_NE(c->move, nullptr);  // the move home took the slot
    EXPECT_EQ(c->move->tStep, 4096 / 2);
    EXPECT_EQ(c->move->to.x, partnerHome.x);
    EXPECT_EQ(c->move->to.z, partnerHome.z);
    ASSERT_NE(models->get(models, 17), nullptr);
    EXPECT_EQ(models->get(models, 17)->fighter, 201);
    EXPECT_EQ(models->get(models, 17)->layers[0].enabled, 0);
    EXPECT_EQ(stagesSet, (std::vector<std::array<int32_t, 3>>{{12, 7, 8}}));
    ASSERT_NE(c->script, nullptr);
    EXPECT_EQ(c->script->index, 4);
    EXPECT_EQ(c->script->enemy, 0);
    EXPECT_EQ(s->hitsPlayed, 1);
    frame();
    EXPECT_EQ(models->get(models, 17), nullptr);
    ASSERT_NE(c->script, nullptr);
    EXPECT_EQ(c->script->index, 3);
    EXPECT_EQ(s->hitsPlayed, 2);
    EXPECT_EQ(opcodeAt(), 0);  // the end waits for the reaction
    WhiteFlash* const third = c->fade;
    ASSERT_NE(third, second);
    EXPECT_EQ(third->task.children[0], &second->task);
    EXPECT_EQ(second->task.state, TASK_RUNNING);  // never ended: it rises on under the third
    EXPECT_GT(second->level, 0);
    int32_t ended = 0;
    bool firstEnded = false;
    while (script && ended < 20) {
        // The first falls to its own end while the script still runs.
        firstEnded = firstEnded || !second->task.children[0];
        frame();
        ended++;
    }
    EXPECT_EQ(script, nullptr);
    EXPECT_TRUE(firstEnded);
    for (const WhiteFlash* f : {first, second, third}) EXPECT_FALSE(onHeap(f));  // all freed with the script
    EXPECT_GE(ended, 4);  // the reaction's 5 frames
    EXPECT_EQ(partner->pos.z, partnerHome.z);  // the second move landed
    BATTLE_SETUP.stage = savedStage;
    TASK_REGISTRY.funcs.kill(&cam->task);
    TASK_REGISTRY.funcs.kill(&stage->task);
}

}  // namespace
