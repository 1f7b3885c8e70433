// The battle camera, the shot cameras, the stage, the lights and the white
// flash over the synthetic files: fade timing and the two frames a view is
// applied on, the view matrix against a float transcription, the idle
// shots' first list, the stage's fades and sound, light fades and the flash.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/interp.h"
#include "battle/battle_mode/stage.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "fixtures/disc_builder.h"
#include "src/battle/battle_mode/model_env.h"

namespace qzktest {
namespace {

// A camera tells that it applied a view by setting keepView on its layer. The tests drive the
// tasks by hand, one run for each frame, so they can tell on exactly which frames that happens.
class Cameras : public ModelEnv {
  protected:
    BattleCamera* camera() {
        BattleCamera* c = keep((BattleCamera*)FIGHTSTG_createBattleCamera(BATTLE_CAMERA_LAYER));
        // The first run brings the new camera to rest, so the frames a test counts begin with its
        // own fade or set.
        run(&c->task);
        return c;
    }
    // Runs one frame and tells whether the camera applied a view in it.
    bool applied(BattleCamera* c) {
        Layer* l = GFX.funcs.getLayer(BATTLE_CAMERA_LAYER);
        // The flag is cleared before the run, or a view applied in an earlier frame would count
        // for this one.
        l->keepView = 0;
        run(&c->task);
        return l->keepView == 1;
    }
    static CameraView viewAt(int32_t x) {
        CameraView v = {};
        v.vpx = x, v.vpz = -1000, v.proj = 200;
        return v;
    }
};

// Time runs from 0 to 4096, so a fade of 32 frames moves by 4096 / 32 = 128 a frame: 3968 on frame
// 31 and 4096 on frame 32.
TEST_F(Cameras, AFadeAppliesOnItsLastFrameAndOnceMore) {
    BattleCamera* c = camera();
    EXPECT_FALSE(applied(c));  // at rest
    const CameraView from = viewAt(0), to = viewAt(3200);
    c->fade(c, &from, &to, 32);
    for (int frame = 1; frame <= 31; frame++) {
        ASSERT_TRUE(applied(c));
        EXPECT_EQ(c->t, 128 * frame);
    }
    EXPECT_NE(c->current.vpx, 3200);
    EXPECT_TRUE(applied(c));  // frame 32: the fade's end
    EXPECT_EQ(c->current.vpx, 3200);
    EXPECT_TRUE(applied(c));  // and once more, for the other frame buffer
    // After the second application the camera leaves the layer alone until it gets a new view.
    EXPECT_FALSE(applied(c));
    EXPECT_EQ(c->task.substate, 3);
}

TEST_F(Cameras, ASetEndsAFadeAndAZeroTimeCountsAsOne) {
    BattleCamera* c = camera();
    const CameraView a = viewAt(0), b = viewAt(500), d = viewAt(900);
    c->fade(c, &a, &b, 32);
    // One frame puts the fade under way, so the set below has something to cut short.
    applied(c);
    c->set(c, &d);
    EXPECT_TRUE(applied(c));
    EXPECT_EQ(c->current.vpx, 900);
    EXPECT_EQ(c->t, 4096);
    // The fade is given no start view and a time of 0. Dividing by that time is not possible, so
    // it runs as one frame and lands on its end at once.
    c->fade(c, nullptr, &a, 0);
    EXPECT_TRUE(applied(c));
    EXPECT_EQ(c->current.vpx, 0);
}

// Each case is built through the game's integer code, and the resulting matrix is dumped with its
// inputs for the python model to recompute in floats. The cases go from a plain view along z to
// ones with a turn and a shift.
TEST_F(Cameras, TheViewMatrixMatchesAFloatLookAt) {
    struct Case {
        // Eye point, point looked at, rotation and shift. Angles count 4096 to a full turn, so 341
        // is about 30 degrees.
        int32_t vp[3], vr[3], rot[3], t[3];
    };
    const Case cases[] = {
        {{0, 0, -1000}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{-7808, -1280, 0}, {0, 1280, 0}, {0, 700, 0}, {0, 0, 0}},
        {{4000, -2500, -9000}, {0, -500, 0}, {0, 1500, 0}, {0, 0, -5120}},
        {{-5120, -10240, 0}, {0, 0, 0}, {341, 3000, 0}, {100, -200, 300}},
    };
    const std::string dump = discScratch("camera_model.txt");
    {
        std::ofstream f(dump);
        for (const Case& k : cases) {
            CameraView v = {};
            v.vpx = k.vp[0], v.vpy = k.vp[1], v.vpz = k.vp[2];
            v.vrx = k.vr[0], v.vry = k.vr[1], v.vrz = k.vr[2];
            v.tx = k.t[0], v.ty = k.t[1], v.tz = k.t[2];
            v.rot = SVECTOR{(int16_t)k.rot[0], (int16_t)k.rot[1], (int16_t)k.rot[2], 0};
            // A GsRVIEW2 refers to its parent coordinate by pointer, so both must live until
            // GsSetRefView2 has read them.
            GsCOORDINATE2 coord;
            GsRVIEW2 view;
            FIGHTSTG_buildCameraView(&v, &coord, &view);
            ASSERT_EQ(GsSetRefView2(&view), 0);
            // A line holds 24 numbers: the four input vectors, the nine matrix entries row by row,
            // then the three translations. The model depends on this order.
            for (const int32_t* a : {k.vp, k.vr, k.rot, k.t})
                for (int i = 0; i < 3; i++) f << a[i] << ' ';
            for (auto& row : GsWSMATRIX.m)
                for (short e : row) f << e << ' ';
            for (int32_t t : GsWSMATRIX.t) f << t << ' ';
            f << '\n';
        }
    }
    std::string report;
    EXPECT_EQ(runModel(QZK_SOURCE_DIR, "tests/src/battle/battle_mode/camera_model.py", dump, &report), 0) << report;
    remove(dump.c_str());
}

TEST_F(Cameras, FighterViewsReadTheCameraPointsAndMissingOnesChangeNothing) {
    BattleCamera* c = camera();
    Models* slots = keep((Models*)FIGHTSTG_createModels());
    slots->add(slots, 0, 100, 1);
    slots->add(slots, 16, 200, 1);
    // The view is shared and filled in place. Starting it at 77 shows that a missing model or
    // point leaves the earlier content as it was instead of clearing it.
    FIGHTSTG_fighterView = viewAt(77);
    CameraView* v = c->getFighterView(c, 1, 0);  // no model 1
    EXPECT_EQ(v->vpx, 77);
    v = c->getFighterView(c, 0, 13);  // no point 13
    EXPECT_EQ(v->vpx, 77);
    // Slot 16 holds the enemy, whose data picks the point, but the point itself belongs to the
    // partner's model in slot 0. Both models therefore have to be loaded before this call.
    v = c->getEnemyView(c);  // the enemy names partner point 1
    EXPECT_EQ(v->vpx, 4000);
    EXPECT_EQ(v->vpy, -2500);
    EXPECT_EQ(v->vpz, -9000);
    EXPECT_EQ(v->vry, -500);
    EXPECT_EQ(v->proj, 250);
    EXPECT_EQ(c->task.state, TASK_LEAVING);
}

// The shots look up the camera and the models in slots 0 and 16, so these are created first.
TEST_F(Cameras, IdleShotsBeginWithListThreeAndOpeningShotsEndOnTheEnemyView) {
    BattleCamera* c = camera();
    Models* slots = keep((Models*)FIGHTSTG_createModels());
    slots->add(slots, 0, 100, 1);
    slots->add(slots, 16, 200, 1);
    ShotCamera* s = keep((ShotCamera*)FIGHTSTG_createShotCamera());
    run(&s->task);
    EXPECT_EQ(s->list, 3);
    EXPECT_EQ(s->task.substate, 10);
    EXPECT_EQ(s->time, 90);
    // The shot lasts 90 frames, and the 91st run moves on to the next one.
    for (int i = 0; i < 91; i++) run(&s->task);
    EXPECT_EQ(s->task.substate, 5);  // the partner's shoulder: model 16 hidden
    EXPECT_EQ(slots->get(slots, 16)->layers[0].enabled, 0);
    // The shot camera is destroyed while the enemy's model is hidden, and must show it again;
    // otherwise it would stay invisible once the shots are over.
    s->task.setState(&s->task, TASK_DESTROY);
    run(&s->task);
    EXPECT_EQ(slots->get(slots, 16)->layers[0].enabled, 1);

    ScriptedRandom random({1});  // list 1: cut to the enemy's camera, fade to the enemy view
    CameraShots* o = keep((CameraShots*)FIGHTSTG_startCameraShots());
    // Only runs that return a task are counted, and the limit of 100 keeps shots that never end
    // from hanging the test.
    int frames = 0;
    while (run(&o->task) && frames < 100) frames++;
    EXPECT_EQ(frames, 65);  // 32 + 32 frames of shots, then the last frame
    // The shots move the one battle camera and leave it there: 4000 is the x that the enemy view
    // gives in the test above.
    EXPECT_EQ(c->current.vpx, 4000);
}

// The lights exist and have run once before each test, so stages and light fades find them ready.
class Stages : public ModelEnv {
  protected:
    void SetUp() override {
        ModelEnv::SetUp();
        lights = keep((Lights*)FIGHTSTG_createLights(BATTLE_CAMERA_LAYER));
        run(&lights->task);
    }
    Lights* lights = nullptr;
};

// The step is 4096 / 60 = 68, rounded down. Sixty steps reach only 4080, so it takes a sixty-first
// to pass 4096 and end the fade.
TEST_F(Stages, ASixtyFrameFadeEndsOnItsSixtyFirstUpdate) {
    FightStage* s = keep((FightStage*)FIGHTSTG_createStage(1, 60));
    run(&s->task);  // builds
    run(&s->task);  // the model loaded: black, background (1, 1, 1)
    Layer* back = GFX.funcs.getLayer(STAGE_BACK_LAYER);
    EXPECT_EQ(back->env.isbg, 1);
    EXPECT_EQ(s->task.substate, 2);
    int updates = 0;
    while (s->task.substate != 4 && updates < 100) {
        run(&s->task);
        updates++;
    }
    EXPECT_EQ(updates, 61);
    EXPECT_EQ(s->fadeStep, 68);
    // The background has risen from (1, 1, 1) to the colour in the stage's record.
    EXPECT_EQ(back->env.r0, 10);
    EXPECT_EQ(back->env.b0, 30);
    // The stage owns its model as child 0, and the model owns its meshes as children, so they are
    // reached through the task tree.
    Model* model = (Model*)s->task.children[0];
    Mesh* bone1 = (Mesh*)model->task.children[2];
    EXPECT_EQ(bone1->colorMode, 1);
    EXPECT_EQ(bone1->color.r, 128);
    EXPECT_EQ(bone1->noBoundsCheck, 1);  // named by the record

    s->setStage(s, 1, 30, 30);
    EXPECT_EQ(s->task.state, TASK_RUNNING);  // the same stage: nothing
    int16_t played = 0;
    // The sound call is swapped for one that notes the code and returns voice 5. It is a plain
    // function pointer, so the lambda can capture nothing and lastCode has to be static.
    auto saved = SOUND.playSound;
    static int32_t lastCode;
    SOUND.playSound = [](int32_t code) -> int16_t {
        lastCode = code;
        return 5;
    };
    s->setStage(s, 2, 0, 4);  // a fade-out time of 0 counts as 1
    // The first run finishes the one-frame fade-out and the stage keeps running; the new stage's
    // sound starts on the second.
    run(&s->task);
    EXPECT_EQ(s->task.state, TASK_RUNNING);
    run(&s->task);  // the new stage's sound
    SOUND.playSound = saved;
    played = s->voice;
    EXPECT_EQ(played, 5);
    EXPECT_EQ(lastCode, FIGHTSTG_stageMusic[3]);
}

TEST_F(Stages, StagesBeyondTheTableAreEmpty) {
    FightStage* s = keep((FightStage*)FIGHTSTG_createStage(40, 2));
    // Six runs cover the building and the two-frame fade. Without a model the stage still has to
    // reach its resting state, or whatever waits for the fade would hang.
    for (int i = 0; i < 6; i++) run(&s->task);
    EXPECT_EQ(s->task.children[0], nullptr);
    EXPECT_EQ(s->task.substate, 4);
    EXPECT_EQ(FIGHTSTG_getStageMotionsFile(1), MOTION_FILE);
    EXPECT_EQ(FIGHTSTG_getStageMotionsFile(-1), 0);
}

TEST_F(Stages, ALightFadeTakesItsFirstStepAtOnce) {
    const LightSet* to = lights->getStageLights(lights, 1);
    ASSERT_NE(to, nullptr);
    lights->fade(lights, nullptr, to, 4);
    // No frame has run yet: the call itself took the first step of 4096 / 4 = 1024. Three runs add
    // the other three.
    EXPECT_EQ(lights->t, 1024);
    Layer* l = GFX.funcs.getLayer(BATTLE_CAMERA_LAYER);
    for (int i = 0; i < 3; i++) run(&lights->task);
    EXPECT_EQ(lights->t, 4096);
    EXPECT_EQ(lights->current.ambient[0], 64);
    EXPECT_EQ(l->keepLightMatrix, 1);
    EXPECT_EQ(GsLIGHTWSMATRIX.m[0][2], -4096);  // light 0 points along +z
    // The end value is reached but the fade is not over: one more frame passes before the lights
    // rest.
    EXPECT_EQ(lights->task.substate, 2);
    run(&lights->task);
    EXPECT_EQ(lights->task.substate, 3);
    lights->task.setState(&lights->task, TASK_DESTROY);
    // Destroying the lights gives the light matrix back; a flag left at 1 would keep the layer on
    // the old one.
    run(&lights->task);
    EXPECT_EQ(l->keepLightMatrix, 0);
}

TEST_F(Stages, ALightFadeOfOneFrameOrLessLandsOnItsEndAtOnce) {
    const LightSet* to = lights->getStageLights(lights, 1);
    for (int32_t time : {1, 0}) {
        // Each round first goes back to the black set of a stage beyond the table and settles
        // there, so the 64 seen later can only come from the fade under test.
        lights->set(lights, lights->getStageLights(lights, 40));
        run(&lights->task);
        run(&lights->task);
        EXPECT_EQ(lights->current.ambient[0], 0) << time;
        lights->fade(lights, nullptr, to, time);
        // With 1 or 0 frames the step made inside the call is already the whole way. The runs that
        // follow only apply it and bring the lights to rest.
        EXPECT_EQ(lights->t, 4096) << time;
        EXPECT_EQ(lights->current.ambient[0], 64) << time;
        run(&lights->task);
        EXPECT_EQ(lights->current.ambient[0], 64) << time;
        EXPECT_EQ(GsLIGHTWSMATRIX.m[0][2], -4096) << time;
        run(&lights->task);
        EXPECT_EQ(lights->task.substate, 3) << time;
    }
}

TEST_F(Stages, AStageBeyondTheTableHasUnlitBlackLights) {
    const LightSet* none = lights->getStageLights(lights, 40);
    // The caller gets a zeroed set rather than null, so it can be passed to a fade like any other.
    ASSERT_NE(none, nullptr);
    const LightSet black = {};
    EXPECT_EQ(memcmp(none, &black, sizeof black), 0);
    lights->fade(lights, nullptr, none, 2);
    for (int i = 0; i < 3; i++) run(&lights->task);
    EXPECT_EQ(lights->task.substate, 3);
    EXPECT_EQ(lights->current.ambient[0], 0);
}

// Scripts and mods can give a fade time below 0: each fade still ends, as one of 1.
TEST_F(Stages, FadeTimesBelowZeroEndLikeTimesOfOne) {
    using Done = std::function<bool()>;
    struct Case {
        const char* what;
        // start begins a fade and returns a function that runs one frame and tells whether the
        // fade is over. What it returns outlives the call, so it holds its pointers by value.
        std::function<Done(int32_t)> start;
    };
    const Case cases[] = {
        {"camera",
         [&](int32_t time) -> Done {
             BattleCamera* c = keep((BattleCamera*)FIGHTSTG_createBattleCamera(BATTLE_CAMERA_LAYER));
             run(&c->task);
             CameraView a = {}, b = {};
             b.vpx = 3200;
             c->fade(c, &a, &b, time);
             return [this, c] { return run(&c->task) && c->current.vpx == 3200 && c->task.substate == 3; };
         }},
        {"lights",
         [&](int32_t time) -> Done {
             lights->fade(lights, nullptr, lights->getStageLights(lights, 1), time);
             return [this] { return run(&lights->task) && lights->task.substate == 3 && lights->current.ambient[0] == 64; };
         }},
        {"stage",
         [&](int32_t time) -> Done {
             FightStage* s = keep((FightStage*)FIGHTSTG_createStage(1, time));
             return [this, s] { return run(&s->task) && s->task.substate == 4; };
         }},
        {"white flash",
         [&](int32_t time) -> Done {
             WhiteFlash* f = keep(FIGHTSTG_startWhiteFlash(time));
             // A negative rise time is full after one frame, which is checked before the same time
             // is used for the fall.
             run(&f->task);
             EXPECT_EQ(f->level, 255);
             FIGHTSTG_endWhiteFlash(f, time);
             return [this, f] { return run(&f->task) == nullptr; };
         }},
    };
    for (const Case& c : cases)
        for (int32_t time : {-1, -300, INT32_MIN}) {
            Done done = c.start(time);
            // The count starts at 1 for the first call of done, and a fade that never ends stops
            // at 10 and fails.
            int frames = 1;
            while (!done() && frames < 10) frames++;
            EXPECT_LT(frames, 10) << c.what << " with a time of " << time;
        }
}

// The step is 255 / 10 = 25 in whole numbers, so ten frames give 250 and the eleventh, at 275, is
// held at 255.
TEST_F(Stages, AFlashOfTenRisesByTwentyFiveAndIsFullOnItsEleventhFrame) {
    WhiteFlash* f = keep(FIGHTSTG_startWhiteFlash(10));
    std::vector<int32_t> levels;
    for (int i = 0; i < 11; i++) {
        run(&f->task);
        levels.push_back(f->level);
    }
    EXPECT_EQ(levels[0], 25);
    EXPECT_EQ(levels[9], 250);
    EXPECT_EQ(levels[10], 255);
    const std::vector<OtPacket> packets = otPackets(GFX.funcs.getLayer(FLASH_LAYER));
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[0].code, 0xE1u);  // the blend mode comes first
    // 0x2A is the graphics chip's flat, semi-transparent quad. It uses the blend mode set before
    // it, so the order of the two packets matters.
    EXPECT_EQ(packets[1].code, 0x2Au);
    EXPECT_EQ(packets[1].words[0] & 0xFFFFFF, 0xFFFFFFu);
    FIGHTSTG_endWhiteFlash(f, 0);  // 0 counts as 1
    EXPECT_EQ(run(&f->task), &f->task);
    EXPECT_EQ(f->level, 0);
    EXPECT_EQ(run(&f->task), &f->task);  // below 0: held at 0, and the last frame
    EXPECT_EQ(run(&f->task), nullptr);
    // 255 / 300 is 0 in whole numbers, so a rise this slow adds nothing.
    WhiteFlash* slow = keep(FIGHTSTG_startWhiteFlash(300));
    run(&slow->task);
    EXPECT_EQ(slow->level, 0);
}

TEST_F(Stages, QuadsAndProjectedPoints) {
    const ScreenXY xy[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const CVECTOR colors[4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
    FIGHTSTG_battle.drawQuad = FIGHTSTG_drawQuad;
    FIGHTSTG_battle.drawBlendedQuad = FIGHTSTG_drawBlendedQuad;
    FIGHTSTG_drawBlendedQuad(0x1005, 1, xy, colors);
    const std::vector<OtPacket> p = otPackets(GFX.funcs.getLayer(0x1005));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].words[0], 0xE1000245u);
    EXPECT_EQ(p[1].code, 0x3Au);
    // Eight words: a colour and a point for each of the four corners. Red sits in the lowest byte,
    // so (1, 2, 3) reads 0x030201, and a point has y in its upper half.
    EXPECT_EQ(p[1].len, 8u);
    EXPECT_EQ(p[1].words[0] & 0xFFFFFF, 0x030201u);
    EXPECT_EQ(p[1].words[7], 10u | 10u << 16);
    GsWSMATRIX = IDENTITY_MATRIX;
    // At a depth equal to the projection distance the scale is 1, so x and y come out unchanged.
    // The depth returned is a quarter of z shifted down by 4: 250 >> 4 = 15.
    GsWSMATRIX.t[2] = 1000;
    GsSetProjection(1000);
    const SVECTOR pos = {30, -20, 0, 0};
    ShortVec3 out;
    FIGHTSTG_projectPoint(GFX.funcs.getLayer(FIGHTER_LAYER), &pos, &out);
    EXPECT_EQ(out.x, 30);
    EXPECT_EQ(out.y, -20);
    EXPECT_EQ(out.z, 1000 / 4 >> 4);
}

TEST(Interp, LerpHoldsItsDifferenceAndProductInSixteenBits) {
    const SVECTOR a = {0, -20000, 100, 0}, b = {32767, 20000, -100, 0};
    SVECTOR r;
    FIGHTSTG_lerpVector(&a, &b, 4096, &r);
    EXPECT_EQ(r.vx, 32767);
    // 40000 does not fit and becomes -25536. The sum, -45536, wraps as well and ends at 20000, so
    // the end point is still exact.
    EXPECT_EQ(r.vy, (int16_t)(-20000 + (int16_t)(40000 - 65536)));  // the difference wraps
    EXPECT_EQ(r.vz, -100);
    FIGHTSTG_lerpVector(&a, &b, 2048, &r);
    EXPECT_EQ(r.vz, 0);
    // The first argument picks the curve: 0 has its full value at the end, 1 is down to 0 there,
    // and 2 has its full value halfway, at 2048.
    EXPECT_EQ(FIGHTSTG_interp.ease(0, 4096, 100), 100);
    EXPECT_EQ(FIGHTSTG_interp.ease(1, 4096, 100), 0);
    EXPECT_EQ(FIGHTSTG_interp.ease(2, 2048, 100), 100);
}

}  // namespace
}  // namespace qzktest
