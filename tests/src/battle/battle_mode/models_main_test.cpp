// A battle in the program's own main loop over served model, motion and stage
// files: the fighters and the stage are drawn as textured polygons into the
// battle's 3D layers, and the picture shows them.
#include <cstdio>
#include <unistd.h>

#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/stage.h"
#include "fixtures/death_style.h"
#include "fixtures/disc_builder.h"
#include "pc/gfx_dump.h"
#include "pc/screenshot.h"
#include "pc/shim/codec_tools.h"
#include "src/battle/battle_mode/main_loop_env.h"
#include "src/battle/battle_mode/model_env.h"

namespace qzktest {
namespace {

std::vector<OtPacket> fighterPackets, stagePackets;

// Runs on the flash layer, after the 3D layers' callbacks drew and before
// any table is drawn.
void spy(void*, Layer*, int32_t) {
    fighterPackets = otPackets(GFX.funcs.getLayer(FIGHTER_LAYER));
    stagePackets = otPackets(GFX.funcs.getLayer(STAGE_LAYER));
}

class ModelsMainLoop : public BattleMainLoop {
  protected:
    void SetUp() override {
        BattleMainLoop::SetUp();
        const std::vector<uint8_t> model = battleFile(QZK_SOURCE_DIR, "model.bin");
        const std::vector<uint8_t> motions = battleFile(QZK_SOURCE_DIR, "motions.bin");
        served->files[MODEL_FILE] = served->files[ENEMY_MODEL_FILE] = model;
        served->files[MOTION_FILE] = served->files[ENEMY_MOTION_FILE] = motions;
        served->files[STAGE_FILE] = battleFile(QZK_SOURCE_DIR, "stages459.bin");
        BATTLE_SETUP.enemies[0] = {200, 10, 80, 12, 16};
        BATTLE_SETUP.stage = 1;
    }
  public:
    void enter() {
        startMainLoop();
        partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
        GAME.party[1] = GAME.party[2] = -1;
        GAME.funcs.requestMode(0x0600, 0);
    }

  protected:
    void frame() {
        if (Layer* l = GFX.funcs.getLayer(FLASH_LAYER)) l->addCallback(l, spy, nullptr);
        pcGameMainFrame();
    }
};

size_t polygons(const std::vector<OtPacket>& packets) {
    size_t n = 0;
    for (const OtPacket& p : packets) n += (p.code & 0xE0) == 0x20 ? 1 : 0;
    return n;
}

TEST_F(ModelsMainLoop, TheFightersAndTheStageAreDrawn) {
    enter();
    auto placed = [] { return battleModels() && battleModels()->getFighter(battleModels(), SIDE_ENEMY) != 0; };
    for (int i = 0; i < 400 && !placed(); i++) frame();
    ASSERT_TRUE(placed());
    Models* slots = battleModels();
    const int32_t leader = slots->getFighter(slots, SIDE_PLAYER);
    EXPECT_TRUE(leader >= 100 && leader < 140) << leader;  // a partner of the fighters file
    EXPECT_EQ(slots->getFighter(slots, SIDE_ENEMY), 200);
    // The opening shots and the stage's fade in.
    size_t most = 0;
    for (int i = 0; i < 90; i++) {
        frame();
        most = std::max(most, polygons(fighterPackets));
    }
    EXPECT_GE(most, 4u);  // front faces of both cubes and arms
    EXPECT_GE(polygons(stagePackets), 1u);
    // The cubes' texture pages: one column past each slot's place (832, 896).
    for (const OtPacket& p : fighterPackets) {
        if (p.code != 0x2C) continue;
        const uint32_t column = p.words[4] >> 16 & 0xF;
        EXPECT_TRUE(column == 14 || column == 15) << column;
    }

    const std::string shot = testing::TempDir() + "battle_models_" + std::to_string(getpid()) + ".png";
    pcSaveShot(shot.c_str(), 320, 240);
    EXPECT_EQ(system(("pngcheck -q " + shot + " >/dev/null").c_str()), 0);
    const std::string py = codec_test::pythonWith("PIL");
    if (py.empty()) {
        std::remove(shot.c_str());
        GTEST_SKIP() << "python3 with Pillow not found";
    }
    // The background is the stage's colour (10, 20, 30); the models cover
    // part of the middle of the screen with brighter texels.
    std::string out;
    codec_test::run(py + " -c \"import sys; from PIL import Image\n"
                                                     "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                                     "assert im.size == (320, 240)\n"
                                                     "lit = sum(1 for x in range(0, 320, 4) for y in range(0, 240, 4) if sum(im.getpixel((x, y))) > 200)\n"
                                                     "print('lit' if lit > 20 else 'dark %d' % lit)\" " +
                                                     shot,
                    &out);
    std::remove(shot.c_str());
    EXPECT_EQ(out, "lit\n");
}

// In the child of a death test: the battle runs with the ordering-table
// dump armed for presented frame 300, standard output to `out`. The child
// made files of its own for the battle, which its _exit would leave.
[[noreturn]] void dumpRun(ModelsMainLoop* t, const std::string& out) {
    discRemoveNow();
    if (!freopen(out.c_str(), "w", stdout)) _exit(3);
    setenv("QZK_OT_DUMP", "300", 1);
    t->enter();
    for (int i = 0; i < 2000 && pcBootPresented() <= 301; i++) pcGameMainFrame();
    fflush(stdout);
    _exit(0);
}

TEST_F(ModelsMainLoop, TheOrderingTableDumpListsTheFightersAndTheStage) {
    qzktest::ThreadsafeDeaths deaths;
    // The child runs this test again: it finds the parent's file by the environment.
    const char* shared = getenv("QZK_BATTLE_OT_OUT");
    const std::string out = shared ? shared : testing::TempDir() + "battle_ot_" + std::to_string(getpid()) + ".txt";
    setenv("QZK_BATTLE_OT_OUT", out.c_str(), 1);
    EXPECT_EXIT(dumpRun(this, out), ::testing::ExitedWithCode(0), "");
    unsetenv("QZK_BATTLE_OT_OUT");
    std::string text;
    for (uint8_t c : codec_test::readFile(out)) text += (char)c;
    std::remove(out.c_str());
    EXPECT_NE(text.find("ot 300 layer 0x1004 prim"), std::string::npos) << "the fighters";
    EXPECT_NE(text.find(" FT4 0x2C"), std::string::npos);
    EXPECT_NE(text.find("ot 300 layer 0x1002 prim"), std::string::npos) << "the stage";
}

}  // namespace
}  // namespace qzktest
