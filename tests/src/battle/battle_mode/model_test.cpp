// The mesh renderer, the skinned models, the model slots and the faces over
// the synthetic archives of make_models.py: packets in the ordering table
// checked against a float projection in python, the on-screen window, the
// wireframe, the motion table and its stepping, the scale rule, colour
// override, blinking faces, and mutated archives drawn without a fault.
#include <cstdio>
#include <fstream>
#include <random>

#include "engine/random.h"
#include "fixtures/disc_builder.h"
#include "inline_gte.h"
#include "pc/libgs.h"
#include "shared/le_bytes.h"
#include "src/battle/battle_mode/model_env.h"
#include "src/battle/normal_battle/normal_battle_env.h"

namespace qzktest {
namespace {

// Keeps the low byte of each int, so a list can mix hex and decimal values without a cast on each.
std::vector<uint8_t> bytesOf(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back((uint8_t)b);
    return out;
}

// A vector list: with its count in element 0 (vertices, normals), or bare
// (the nine bound points).
std::vector<uint8_t> vecList(const std::vector<std::array<int16_t, 3>>& items, bool counted = true) {
    // The counted form opens with three 16-bit words, the count and two zeros, the same six bytes
    // as one vector. The first real item therefore sits at element 1, and an empty counted list is
    // still six bytes long, while an empty bare one has none.
    std::vector<uint8_t> out;
    if (counted) {
        leAdd16(&out, (uint32_t)items.size());
        leAdd16(&out, 0);
        leAdd16(&out, 0);
    }
    for (const auto& v : items)
        for (int16_t c : v) leAdd16(&out, (uint16_t)c);
    return out;
}

// A one-triangle mesh whose nine bound points all lie at `bound`.
std::vector<uint8_t> boundMesh(std::array<int16_t, 3> bound) {
    // The triangle stays at the origin whatever `bound` is, so a caller can move the bound points
    // off screen and know that a missing packet comes from the bounds check and not from the
    // triangle itself.
    std::vector<std::array<int16_t, 3>> bounds(9, bound);
    return archive({vecList({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), vecList({}),
                    bytesOf({0x80, 0x90, 0xC0, 0xD0, 0x02, 200, 100, 50, 0x00, 0, 1, 2, 0xFF}), {}, {},
                    vecList(bounds, false)});
}

// Draws single meshes on the fighter layer and reads back the packets. Meshes made through
// meshAt() are kept, so TearDown kills them.
class Meshes : public ModelEnv {
  protected:
    // A key holds the file number in its upper 16 bits and the entry in its lower 16, so 1500u <<
    // 16 names entry 0 of file 1500.
    Mesh* meshAt(uint32_t key) { return keep(FIGHTSTG_createMesh(modelEntry(key), Vec2{640, 256})); }
    // A view straight down +z with the mesh 1000 units ahead: scene x and y
    // land on the screen unscaled.
    void flatView() {
        // With the projection distance equal to the depth set by ahead(), x lands at x * 1000 /
        // 1000. A mesh moved out to 5000 shrinks to a fifth.
        GsWSMATRIX = IDENTITY_MATRIX;
        GsSetProjection(1000);
    }
    // Clears the table first, so that the result holds this draw's packets alone. `at` is passed
    // on by address, and the callbacks run before the return, so a temporary such as ahead() lives
    // long enough.
    std::vector<OtPacket> draw(Mesh* m, const MATRIX& at, bool wire = false) {
        Layer* l = GFX.funcs.getLayer(FIGHTER_LAYER);
        l->clearOt(l);
        (wire ? m->drawWireframe : m->draw)(m, FIGHTER_LAYER, &at);
        l->runCallbacks(l);
        return otPackets(l);
    }
    MATRIX ahead() {
        MATRIX m = IDENTITY_MATRIX;
        m.t[2] = 1000;
        return m;
    }
};

// The expected positions are not written here: the test dumps its matrices and packets to a text
// file, and mesh_model.py projects the cube again in floating point and compares.
TEST_F(Meshes, CubePacketsMatchAFloatProjection) {
    const GsRVIEW2 view = {2500, -2000, -6000, 0, 0, 0, 0, nullptr};
    ASSERT_EQ(GsSetRefView2(&view), 0);
    GsSetProjection(300);
    SetBackColor(64, 64, 64);
    const GsF_LIGHT light = {0, 0, 4096, 255, 255, 255};
    GsSetFlatLight(0, &light);
    Mesh* cube = meshAt(CUBE_MESH_KEY);
    ASSERT_EQ(cube->vertexCount, 8);
    MATRIX bone;
    const SVECTOR angles = {0, 300, 100, 0};
    RotMatrixZYX_gte(&angles, &bone);
    bone.t[0] = 100, bone.t[1] = -50, bone.t[2] = 200;
    const std::vector<OtPacket> packets = draw(cube, bone);
    ASSERT_GE(packets.size(), 1u);
    const std::string dump = discScratch("mesh_model.txt");
    {
        // The inner block closes the stream, which flushes the dump before the script opens it.
        std::ofstream f(dump);
        // One line per matrix: the tag, nine rotation values row by row, then three translation
        // values.
        auto mat = [&](const char* tag, const MATRIX& m) {
            f << tag;
            for (auto& row : m.m)
                for (short v : row) f << ' ' << v;
            for (int32_t t : m.t) f << ' ' << t;
            f << '\n';
        };
        mat("W", GsWSMATRIX);
        mat("M", bone);
        // These have to agree with the setup above: 300 is the distance given to GsSetProjection,
        // and 640 256 is the texture position that meshAt() passes.
        f << "H 300\nTEX 640 256\nOTSHIFT 12\n";
        for (const OtPacket& p : packets) {
            // Nine words make a flat textured quad: one for code and colour, then four pairs of
            // position and texture coordinate. Hence the stride of 2, with positions in words 1,
            // 3, 5 and 7 and coordinates in words 2, 4, 6 and 8.
            ASSERT_EQ(p.words.size(), 9u);
            f << "P " << p.entry << ' ' << p.code << ' ' << p.len;
            for (int i = 0; i < 4; i++) f << ' ' << p.x(i, 2) << ' ' << p.y(i, 2);
            for (int i = 0; i < 4; i++) f << ' ' << (p.words[2 + 2 * i] & 0xFF) << ' ' << ((p.words[2 + 2 * i] >> 8) & 0xFF);
            // The upper halves of the first two coordinate words carry the palette and the texture
            // page, not coordinates.
            f << ' ' << (p.words[2] >> 16) << ' ' << (p.words[4] >> 16) << '\n';
        }
    }
    std::string report;
    EXPECT_EQ(runModel(QZK_SOURCE_DIR, "tests/src/battle/battle_mode/mesh_model.py", dump, &report), 0) << report;
    remove(dump.c_str());
}

// Measured from the offset, the clip runs from -160 to 160 across and from -120 to 120 down.
// Adding 64 gives the last accepted positions, 224 and 184 on either side, and one pixel further
// must drop the mesh.
TEST_F(Meshes, TheBoundWindowReachesSixtyFourPixelsPastTheClip) {
    // Layer 0x1004: clip (0, 0, 320, 240), offset (160, 120).
    struct Case {
        std::array<int16_t, 3> bound;
        int noBounds;
        size_t packets;
    };
    flatView();
    // The scene coordinate that lands on a screen coordinate (the unit's
    // divide is not exact).
    FIGHTSTG_loadScreenMatrix(&IDENTITY_MATRIX);
    MATRIX at = ahead();
    FIGHTSTG_loadScreenMatrix(&at);
    // Tries the 16 scene values from want - 8 to want + 7 and returns the first that projects
    // exactly onto `want`, or -9999 when none does. RotTransPers packs the result with x in the
    // low half and y in the high half.
    auto onScreen = [](int axis, int32_t want) {
        for (int16_t v = (int16_t)(want - 8); v < want + 8; v++) {
            SVECTOR p = {0, 0, 0, 0};
            (axis ? p.vy : p.vx) = v;
            int32_t sxy, dq, flag;
            RotTransPers(&p, &sxy, &dq, &flag);
            if ((int16_t)(axis ? sxy >> 16 : sxy & 0xFFFF) == want) return v;
        }
        return (int16_t)-9999;
    };
    // Each pair is the last coordinate inside the window and the first one outside it.
    const int16_t r = onScreen(0, 224), r1 = onScreen(0, 225), l = onScreen(0, -224), l1 = onScreen(0, -225);
    const int16_t b = onScreen(1, 184), b1 = onScreen(1, 185), t = onScreen(1, -184), t1 = onScreen(1, -185);
    // The last case puts the bounds far outside at 3000 but sets noBoundsCheck, so its triangle is
    // still drawn.
    const Case cases[] = {
        {{r, 0, 0}, 0, 1}, {{r1, 0, 0}, 0, 0}, {{l, 0, 0}, 0, 1}, {{l1, 0, 0}, 0, 0},
        {{0, b, 0}, 0, 1}, {{0, b1, 0}, 0, 0}, {{0, t, 0}, 0, 1}, {{0, t1, 0}, 0, 0},
        {{3000, 3000, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        served->files[1500] = archive({boundMesh(c.bound)});
        // The same file number is served with new content for each case, so the cached copy has to
        // go first, or the next mesh could be built from the previous case's bytes.
        FILE_CACHE.free(1500);
        Mesh* m = meshAt(1500u << 16);
        m->noBoundsCheck = c.noBounds;
        EXPECT_EQ(draw(m, ahead()).size(), c.packets) << c.bound[0] << "," << c.bound[1];
    }
}

TEST_F(Meshes, DegenerateAndBackFacingTrianglesYieldNoPacket) {
    flatView();
    struct Case {
        std::vector<std::array<int16_t, 3>> verts;
        size_t packets;
    };
    // The first case is the control, a triangle that is drawn. The second has the same corners
    // with the last two swapped, which only reverses the winding.
    const Case cases[] = {
        {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 1},
        {{{0, 0, 0}, {0, 10, 0}, {10, 0, 0}}, 0},  // back-facing
        {{{0, 0, 0}, {0, 0, 0}, {0, 10, 0}}, 0},   // two points on one pixel
        {{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 0},  // no area
    };
    for (const Case& c : cases) {
        // All bound points sit at the origin, inside the window, so only the triangle's own shape
        // can decide the packet count.
        std::vector<std::array<int16_t, 3>> bounds(9, {0, 0, 0});
        served->files[1500] = archive({archive({vecList(c.verts), vecList({}),
                                                bytesOf({0x80, 0x90, 0x00, 0, 1, 2, 0xFF}), {}, {}, vecList(bounds, false)})});
        FILE_CACHE.free(1500);
        EXPECT_EQ(draw(meshAt(1500u << 16), ahead()).size(), c.packets);
    }
}

TEST_F(Meshes, ColourModeTakesOnlyUnlitFlatPolygons) {
    flatView();
    // A zero light matrix takes the normals out of the sum, leaving the back colour as the whole
    // lit result: 10, 20, 30, which reads as 0x1E140A with red in the lowest byte.
    GsLIGHTWSMATRIX = MATRIX{};
    SetBackColor(10, 20, 30);
    Mesh* arm = meshAt(ARM_MESH_KEY);
    MATRIX at = ahead();
    for (int mode : {0, 1}) {
        arm->colorMode = mode;
        arm->color = CVECTOR{9, 8, 7, 0};
        const std::vector<OtPacket> packets = draw(arm, at);
        ASSERT_EQ(packets.size(), 2u);
        // The two polygons are told apart by code, so the test does not depend on which one comes
        // first in the table.
        const OtPacket* flat = packets[0].code == 0x24 ? &packets[0] : &packets[1];
        const OtPacket* shaded = packets[0].code == 0x24 ? &packets[1] : &packets[0];
        EXPECT_EQ(flat->code, 0x24u);
        EXPECT_EQ(flat->len, 7u);
        // Mode 1 replaces the polygon's colour with 9, 8, 7; mode 0 keeps the mesh's own 200, 100,
        // 50. The shaded quad below must come out the same in both passes.
        EXPECT_EQ(flat->words[0] & 0xFFFFFF, mode ? 0x070809u : 0x3264C8u);
        // The Gouraud quad: semi-transparent code, lit colours (the ambient alone).
        EXPECT_EQ(shaded->code, 0x3Eu);
        EXPECT_EQ(shaded->len, 12u);
        EXPECT_EQ(shaded->words[0] & 0xFFFFFF, 0x1E140Au);
    }
}

TEST_F(Meshes, WireframeFollowsTheQuadOrderAndClosesItWithALine) {
    flatView();
    Mesh* cube = meshAt(CUBE_MESH_KEY);
    MATRIX at = ahead();
    at.t[2] = 5000;
    const std::vector<OtPacket> packets = draw(cube, at, true);
    ASSERT_EQ(packets.size(), 12u);  // six faces, no culling
    // The mesh keeps its projected vertices as packed x and y words, the same form the line
    // packets use, so they compare directly.
    const int32_t* screen = cube->screen;
    for (size_t i = 0; i < packets.size(); i += 2) {
        // Faces are drawn in stream order; each packet goes to the head of entry 0.
        const OtPacket& line4 = packets[packets.size() - 1 - i];
        // Linking at the head reverses the list, so it is read from the back: face 0 is packets 11
        // and 10, face 1 is packets 9 and 8.
        const OtPacket& line2 = packets[packets.size() - 2 - i];
        EXPECT_EQ(line4.entry, 0);
        EXPECT_EQ(line4.code, 0x4Cu);
        EXPECT_EQ(line4.len, 6u);
        EXPECT_EQ(line4.words[0] & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(line4.words[5], 0x55555555u);
        EXPECT_EQ(line2.code, 0x40u);
        EXPECT_EQ(line2.len, 3u);
        static const int FACES[6][4] = {{1, 3, 5, 7}, {4, 6, 0, 2}, {2, 3, 6, 7}, {4, 5, 0, 1}, {5, 4, 7, 6}, {0, 1, 2, 3}};
        const int* f = FACES[i / 2];
        // A face lists its corners in strip order, so the outline swaps the last two. Face {1, 3,
        // 5, 7} is drawn 1, 3, 7, 5, and the separate two-point line closes it from 5 back to 1.
        const int order[4] = {0, 1, 3, 2};
        for (int k = 0; k < 4; k++) EXPECT_EQ(line4.words[1 + k], (uint32_t)screen[f[order[k]]]);
        EXPECT_EQ(line2.words[1], (uint32_t)screen[f[2]]);
        EXPECT_EQ(line2.words[2], (uint32_t)screen[f[0]]);
    }
}

// Models and the test share `control` by pointer: the test writes the wanted motion there, and the
// model writes back motionDone, idleMotion and motion. As a fixture member it outlives the models,
// which TearDown kills.
class Models_ : public ModelEnv {
  protected:
    Model* make(int32_t hasIdle = 1) {
        control = ModelControl{};
        control.layers[0] = ModelLayer{1, FIGHTER_LAYER, 0};
        Model* m = keep(FIGHTSTG_createModel(MODEL_KEY, MOTION_KEY, Vec2{640, 0}, &control, hasIdle));
        // This run only loads the files, so the motion a test sets afterwards starts with its next
        // run.
        run(&m->task);  // loads
        return m;
    }
    ModelControl control;
};

TEST_F(Models_, ARunThenTheEndShowsEachFrameOnceThenIsDone) {
    Model* m = make();
    ASSERT_EQ(m->boneCount, 3);
    EXPECT_EQ(m->task.state, TASK_RUNNING);
    control.motion = 2;
    std::vector<int32_t> frames;
    for (int i = 0; i < 3; i++) {
        run(&m->task);
        frames.push_back(m->frame);
    }
    // The third run meets the end of the motion: it holds frame 12 and reports the motion as done
    // in both the model and the control.
    EXPECT_EQ(frames, (std::vector<int32_t>{11, 12, 12}));
    EXPECT_EQ(m->keyframeCount, 4);
    EXPECT_EQ(m->motionDone, 1);
    EXPECT_EQ(control.motionDone, 1);
    EXPECT_EQ(control.idleMotion, 1);  // motion 2 became the idle motion
}

TEST_F(Models_, ABlendTableHoldsWeightsTargetAndSource) {
    Model* m = make();
    m->setMotion(m, 3, 1);
    ASSERT_EQ(m->keyframeCount, 7);
    // Two plain frames, three blend steps, the target frame 20 and the end code. The steps weigh
    // 1024, 2048 and 3072 out of 4096, so they go a quarter, a half and three quarters of the way
    // from frame 5 to frame 20.
    const uint16_t want[7] = {4, 5, 0x8000 | 1024, 0x8000 | 2048, 0x8000 | 3072, 20, 0xFFFF};
    for (int i = 0; i < 7; i++) EXPECT_EQ(m->keyframes[i], want[i]) << i;
    for (int i = 2; i < 5; i++) {
        EXPECT_EQ(m->blendTargets[i], 20);
        EXPECT_EQ(m->blendSources[i], 5);
    }
    // Restarting only with restart 1.
    m->keyframe = 4;
    m->setMotion(m, 3, 0);
    EXPECT_EQ(m->keyframe, 4);
}

TEST_F(Models_, DoubleSpeedStillReachesTheEndCode) {
    Model* m = make();
    // Motion 3 has seven entries with the end code at index 6, as the blend table test shows. At
    // two frames per run the model must still stop on that entry, and within four runs.
    FIGHTSTG_battle.frames = 2;
    control.motion = 3;
    for (int i = 0; i < 4 && !m->motionDone; i++) run(&m->task);
    EXPECT_EQ(m->motionDone, 1);
    EXPECT_EQ(m->keyframe, 6);
}

TEST_F(Models_, ABlendToIdleGoesBackToTheIdleMotion) {
    Model* m = make();
    control.motion = 4;
    for (int i = 0; i < 6; i++) run(&m->task);
    // The model itself puts the idle motion back into the control, replacing the 4 written by the
    // test.
    EXPECT_EQ(control.motion, 1);
    EXPECT_EQ(m->motion, 1);
}

TEST_F(Models_, KeysInterpolateOnTheGeometryUnit) {
    Model* m = make();
    // Position and rotation have keys of their own: at frame 5 the position is halfway through a
    // 10-frame span, 100 x 5 / 10 = 50, while the rotation is a quarter of the way through a
    // 20-frame one.
    FIGHTSTG_poseBone(m, 2, 5);  // positions (0) at 0 and (100) at 10
    EXPECT_EQ(m->bones[2].pos.vx, 50);
    EXPECT_EQ(m->bones[2].rot.vy, 256);  // 1024 x 5 / 20
    FIGHTSTG_poseBone(m, 2, 10);
    EXPECT_EQ(m->bones[2].pos.vx, 100);
    FIGHTSTG_poseBone(m, 2, 90);  // past the last key: held there
    EXPECT_EQ(m->bones[2].pos.vx, 200);
}

TEST_F(Models_, TheScaleRuleHidesSmallAndNegativeScales) {
    Model* m = make();
    struct Case {
        SVECTOR scale;
        int visible;
    };
    // The cases sit around 48: 49 on one axis shows the bone, while 48 on one axis, or 16 on all
    // three, hides it. One negative axis hides it even beside two full scales of 4096.
    const Case cases[] = {{{16, 16, 16, 0}, 0}, {{49, 0, 0, 0}, 1}, {{0, 0, 0, 0}, 0}, {{4096, -1, 4096, 0}, 0}, {{48, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        m->bones[1].scale = c.scale;
        FIGHTSTG_placeBones(m);
        EXPECT_EQ(m->bones[1].visible, c.visible) << c.scale.vx;
    }
}

TEST_F(Models_, VisibleBonesQueueTheirMeshesOnEnabledLayers) {
    const GsRVIEW2 view = {2500, -2000, -6000, 0, 0, 0, 0, nullptr};
    GsSetRefView2(&view);
    GsSetProjection(300);
    Model* m = make();
    run(&m->task);
    Layer* l = GFX.funcs.getLayer(FIGHTER_LAYER);
    EXPECT_EQ(l->callbackCount, 3);  // the head and two meshes
    // Callback 0 is the head, so the first mesh is callback 1. The matrix looked up from it must
    // be the mesh's own, not a copy.
    EXPECT_EQ(FIGHTSTG_meshMatrixOf(l->callbacks[1].func, l->callbacks[1].arg), &((Mesh*)m->task.children[2])->matrix);
    EXPECT_FALSE(drawLayer(FIGHTER_LAYER).empty());
    control.layers[0].enabled = 0;
    run(&m->task);
    // With the layer from make() disabled, the run queues no mesh and just the head remains.
    EXPECT_EQ(l->callbackCount, 1);
}

// Children 0 to 3 hold the live models, and 4 to 7 hold replaced ones until the next run ends
// them. Ids 0 to 2 and 16 to 17 name fighters on the two sides.
TEST_F(Models_, SlotsAddRemoveAndRename) {
    Models* slots = keep((Models*)FIGHTSTG_createModels());
    run(&slots->task);
    slots->add(slots, 0, 100, 1);
    slots->add(slots, 16, 200, 1);
    slots->add(slots, 1, 101, 0);
    slots->add(slots, 17, 201, 1);
    slots->add(slots, 2, 102, 1);  // a fifth: nothing
    EXPECT_EQ(slots->getFighter(slots, 2), 0);
    // The id is already taken, so the old model moves from child 0 to child 4 and the new one
    // fills child 0 at once. Both exist until the next run.
    slots->add(slots, 0, 103, 1);  // the old model 0 goes first
    EXPECT_EQ(slots->getFighter(slots, 0), 103);
    EXPECT_NE(slots->task.children[4], nullptr);  // ends on the next run
    EXPECT_NE(slots->task.children[0], nullptr);
    // Id 1 becomes id 0, so looking up 0 now finds creature 101 instead of 103, and id 1 finds
    // nothing.
    slots->setId(slots, 1, 0);
    EXPECT_EQ(slots->getFighter(slots, 0), 101);
    EXPECT_EQ(slots->getFighter(slots, 1), 0);
    ModelControl* c = slots->get(slots, 0);
    ASSERT_NE(c, nullptr);
    // Creature 101 was added with 0 as the last argument, and its layer setting follows it through
    // the rename.
    EXPECT_EQ(c->layers[0].enabled, 0);
    EXPECT_EQ(c->layers[0].layerId, FIGHTER_LAYER);
    slots->face(slots, 0);  // creature 101: distance 301, height 41
    EXPECT_EQ(c->pos.y, -41);
    // The two sides stand at opposite signs of z, and the half turn, 2048 of 4096, makes this one
    // face the other.
    EXPECT_EQ(c->pos.z, -(301 + 5120));
    EXPECT_EQ(c->rot.y, 2048);
    slots->face(slots, 16);
    EXPECT_EQ(slots->get(slots, 16)->pos.z, 500 + 5120);
    run(&slots->task);  // the removed models end
    for (int s = 4; s < 8; s++) EXPECT_EQ(slots->task.children[s], nullptr);
}

// The owner is a bare struct that never runs as a task. The face reads it through the pointer on
// every update, so a test changes the face's behaviour by writing owner.motion.
class Faces : public ModelEnv {
  protected:
    Model owner = {};
    Face* make() {
        owner.texPos = Vec2{832, 0};
        owner.motion = 1;
        return keep(FIGHTSTG_createFace(&owner, 100));
    }
    // Code 0x80 is a copy inside video memory, so the count tells how many parts were redrawn.
    int32_t moves() {
        int32_t n = 0;
        for (const OtPacket& p : otPackets(GFX.funcs.getLayer(FACE_LAYER))) n += p.code == 0x80 ? 1 : 0;
        return n;
    }
    // Clearing first makes the count cover this one update.
    int32_t frame(Face* f) {
        GFX.funcs.getLayer(FACE_LAYER)->clearOt(GFX.funcs.getLayer(FACE_LAYER));
        run(&f->task);
        return moves();
    }
};

TEST_F(Faces, EyesBlinkFourFramesEachAfterTheTimerFallsBelowFourteen) {
    ScriptedRandom random({0, 0});
    Face* f = make();
    ASSERT_EQ(f->partCount, 16);
    run(&f->task);  // state 0
    std::vector<int32_t> eyes;
    for (int i = 0; i < 65; i++) {
        run(&f->task);
        eyes.push_back(f->parts[0].frame);
    }
    // Frame 0 arms the timer at 60; open while it is 14 or more.
    std::vector<int32_t> want(47, 0);
    for (int e : {1, 2, 1})
        for (int k = 0; k < 4; k++) want.push_back(e);
    while (want.size() < eyes.size()) want.push_back(0);
    EXPECT_EQ(eyes, want);
    // One draw arms the timer at frame 0 and the other arms it again once it has run out, inside
    // the 65 frames.
    EXPECT_EQ(random.draws(), 2);
}

TEST_F(Faces, OnlyChangedPartsAreCopied) {
    ScriptedRandom random({0});
    Face* f = make();
    run(&f->task);
    EXPECT_EQ(frame(f), 0);  // time 1: every part still shows frame 0
    for (int i = 2; i < 6; i++) EXPECT_EQ(frame(f), 0);
    // Of the 16 parts, 14 cycle together. The other two are the eyes, which wait for their own
    // timer.
    EXPECT_EQ(frame(f), 14);  // time 6: the cycling parts move to frame 1
    owner.motion = 5;         // a damage motion closes the eyes
    // Just the two eyes change here, jumping straight to the closed frame without the half-closed
    // step.
    EXPECT_EQ(frame(f), 2);
    EXPECT_EQ(f->parts[0].frame, 2);
}

TEST_F(Faces, AFaceWithoutPartsEndsAtOnce) {
    Model none = {};
    none.texPos = Vec2{1020, 0};  // every part lies outside video memory
    // Not passed to keep(), because this face ends itself and must not be killed again in
    // TearDown.
    Face* f = FIGHTSTG_createFace(&none, 100);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->partCount, 0);
    EXPECT_EQ(run(&f->task), &f->task);  // ends itself on its first update
    EXPECT_EQ(f->task.state, TASK_DESTROY);
    EXPECT_EQ(run(&f->task), nullptr);
    EXPECT_EQ(FIGHTSTG_createFace(&none, 0), nullptr);
}

// Apart from the setup there is nothing to compare: the test passes by reaching its end. The fixed
// seed makes every run repeat the same damage, and QZK_MODEL_FUZZ_RUNS changes the number of
// rounds.
TEST_F(Models_, MutatedArchivesDrawWithoutAFault) {
    const GsRVIEW2 view = {2500, -2000, -6000, 0, 0, 0, 0, nullptr};
    GsSetRefView2(&view);
    GsSetProjection(300);
    std::mt19937 rng(40);
    const int runs = getenv("QZK_MODEL_FUZZ_RUNS") ? atoi(getenv("QZK_MODEL_FUZZ_RUNS")) : 10000;
    for (int i = 0; i < runs; i++) {
        // Fresh copies each round, so damage does not build up from one round to the next.
        std::vector<uint8_t> bytes = model, moves = motions;
        const int flips = 1 + (int)(rng() % 8);
        for (int k = 0; k < flips; k++) bytes[rng() % bytes.size()] = (uint8_t)rng();
        if (i % 3 == 0) moves[rng() % moves.size()] = (uint8_t)rng();
        // The cut can leave any length from 0 to one byte short of the full file, so an empty
        // archive is possible too.
        if (i % 5 == 0) bytes.resize(rng() % bytes.size());
        served->files[MODEL_FILE] = bytes;
        served->files[MOTION_FILE] = moves;
        FILE_CACHE.free(MODEL_FILE);
        FILE_CACHE.free(MOTION_FILE);
        Model* m = make();
        if (!m) continue;
        control.motion = 1 + (int)(rng() % 4);
        for (int f = 0; f < 3; f++) {
            run(&m->task);
            drawLayer(FIGHTER_LAYER);
            // Set after drawing, so it takes effect on the next frame: the first two frames are
            // solid and the third is wireframe.
            control.layers[0].wireframe = f & 1;
        }
        m->task.setState(&m->task, TASK_DESTROY);
        // Ends the model now and drops it from the kept tasks. Otherwise thousands of models would
        // pile up until TearDown.
        run(&m->task);
    }
}

}  // namespace
}  // namespace qzktest
