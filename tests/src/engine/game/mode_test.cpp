#include "engine/mode.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/system.h"
#include "battle/normal_battle/setup.h"
#include "cardgame/album.h"
#include "cardgame/card_shop.h"
#include "cardgame/deck_editor.h"
#include "menus/gym.h"
#include "menus/item_shop.h"
#include "menus/partner_name.h"
#include "pc/tim_loader.h"
#include "pc/state_scope.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "battle/battle_test/battle_test.h"

#include "menus/country_select.h"
#include "menus/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

void frame() { pcGameMainFrame(); }

std::string frameOutput() {
    testing::internal::CaptureStdout();
    frame();
    return testing::internal::GetCapturedStdout();
}

// Requests a mode between two frames, as an overlay task would during one,
// and runs the frames until the new mode has started.
void switchTo(int32_t mode) {
    GAME.funcs.requestMode(mode, 0);
    for (int i = 0; i < 3; i++) frame();
}

std::string escapeRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

class ModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TASK_REGISTRY.funcs.clear();
        // A field left by an earlier test keeps layers in the mode's memory.
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        GAME.funcs.newGame();
    }
};

TEST_F(ModeTest, RequestInFrameNStartsTheModeInFrameNPlusThree) {
    EXPECT_EQ("boot: mode 0x1600 (country select)\n", frameOutput());
    EXPECT_EQ(0x1600, GAME.funcs.getPrevMode());
    std::vector<void*> own;
    for (int i = 0; i < 4; i++) own.push_back(HEAP.alloc(64, HEAP_TAG_MODE));  // the old mode's own memory
    GAME.funcs.requestMode(0x0401, 5);                         // during frame N
    EXPECT_EQ("", frameOutput());                                // N + 1: the mode task sees it
    EXPECT_NE(nullptr, ROOT_TASK);
    EXPECT_EQ("", frameOutput());  // N + 2: the tree is destroyed
    EXPECT_EQ(nullptr, ROOT_TASK);
    EXPECT_EQ(0x1600, GAME.funcs.getMode());  // committed only between modes
    EXPECT_EQ("boot: mode 0x401 (STCRDDEK (deck editor))\n", frameOutput());  // N + 3
    ASSERT_TRUE(ROOT_TASK && ROOT_TASK->children && ROOT_TASK->children[0]);
    Task* scene = ROOT_TASK->children[0];
    EXPECT_EQ(STCRDDEK_updateScene, scene->update);
    EXPECT_EQ(TASK_RUNNING, scene->state);  // the new overlay ran in the same frame
    EXPECT_EQ(5, GAME.funcs.getModeArg());
    EXPECT_EQ(0x1600, GAME.funcs.getPrevMode());
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b))
        for (void* p : own) EXPECT_NE(p, pcHeapBlockData(b)) << "the old mode's memory is freed";
}

TEST_F(ModeTest, EveryVisitStartsFromTheStartupData) {
    frame();
    switchTo(0x0A00);
    STGTRAIN_intensityCosts[0] = 99;
    STITSHOP_funcs.count = 7;
    switchTo(0x0F00);
    EXPECT_EQ(0, STITSHOP_funcs.count);
    switchTo(0x0A02);
    EXPECT_EQ(1, STGTRAIN_intensityCosts[0]);
}

TEST_F(ModeTest, FieldCarriesItsStartBetweenItsTwoModes) {
    // Map level 2 is one no stage stores and no entry clears: it shows
    // whether the field's data was restored.
    struct Step {
        int32_t mode;
        Vec2 start;  // written before the change
        int32_t dir;
        Vec2 startAfter;
        int32_t dirAfter;
        int32_t levelAfter;
    } steps[] = {
        {0x0301, {5, 6}, 7, {0, 0}, 0, 0},    // from the language selection: start-up values
        {0x0205, {8, 9}, 1, {8, 9}, 1, 0},    // 3 -> 2 carries the start
        {0x0210, {3, 4}, 2, {3, 4}, 2, 99},   // same mode number: nothing restored
        {0x0302, {5, 5}, 5, {5, 5}, 5, 0},    // 2 -> 3 carries too
        {0x0600, {6, 6}, 6, {6, 6}, 6, 99},   // battle: field data left as it was
        {0x0200, {7, 7}, 7, {0, 0}, 0, 0},    // from a battle: start-up values, then the field's place
    };
    frame();
    testing::internal::CaptureStdout();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        FIELDSTG_state.defaultStart = s.start;
        FIELDSTG_state.defaultStartDir = s.dir;
        FIELDSTG_map.files[2] = 99;
        switchTo(s.mode);
        EXPECT_EQ(s.startAfter.x, FIELDSTG_state.defaultStart.x);
        EXPECT_EQ(s.startAfter.y, FIELDSTG_state.defaultStart.y);
        EXPECT_EQ(s.dirAfter, FIELDSTG_state.defaultStartDir);
        EXPECT_EQ(s.levelAfter, FIELDSTG_map.files[2]);
    }
    testing::internal::GetCapturedStdout();
}

std::string gExits;
void noteExit(StateScope* scope, void*) { gExits += std::string(stateScopeName(scope)) + " "; }

TEST_F(ModeTest, BattleRestoresItsSubScopesAndLeavesDeepestFirst) {
    pcRegisterStateScopes();
    StateScope* battle = stateScopeFind("fightstg");
    StateScope* menus = stateScopeFind("wfightmn");
    ASSERT_NE(nullptr, battle);
    ASSERT_NE(nullptr, menus);
    EXPECT_EQ(battle, menus->parent);
    EXPECT_EQ(battle, stateScopeFind("wfightts")->parent);
    EXPECT_EQ(0, stateScopeCheckRanges());  // every overlay's data in a section of its own
    stateScopeOnExit(battle, noteExit, nullptr);
    stateScopeOnExit(menus, noteExit, nullptr);
    WFIGHTMN_timLoader.imageX = 5;
    WFIGHTTS_speedMode = 3;
    switchTo(0x0600);
    EXPECT_EQ(0, WFIGHTMN_timLoader.imageX);
    EXPECT_EQ(0, WFIGHTTS_speedMode);
    OVERLAY_LOADER.loadSubOverlay(520);
    EXPECT_EQ(1, stateScopeIsActive(menus));
    gExits.clear();
    switchTo(0x1400);
    EXPECT_EQ("wfightmn fightstg ", gExits);
    // Registration happens once: a second call adds no scope.
    pcRegisterStateScopes();
    EXPECT_EQ(battle, stateScopeFind("fightstg"));
}

int gStageA[3] = {1, 2, 3};
int gStageB[2] = {4, 5};
Task* initA(void*) { return nullptr; }
Task* initB(void*) { return nullptr; }
Task* initC(void*) { return nullptr; }

TEST_F(ModeTest, StagesBindTheirFilesToSharedScopesUnderTheField) {
    pcRegisterStateScopes();
    StateScope* field = stateScopeFind("fieldstg");
    const StateScopeRange ranges[] = {
        {"wstag900", initA, gStageA, gStageA + 3},
        {"wstag901", nullptr, gStageB, gStageB + 2},  // no key: never matches
        {"wstag902", initB, gStageB, gStageB + 2},
        {nullptr, nullptr, nullptr, nullptr},
    };
    const StageEntry table[] = {
        {0x270, 1900, initA}, {0x271, 1901, initB}, {0x272, 1902, initA},
        {0x273, 1903, initC}, {0, 0, nullptr},      {0x275, 1905, initA},
    };
    pcBindStageTable(field, table, ranges);
    StateScope* a = stateScopeFind("wstag900");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(field, a->parent);
    EXPECT_EQ(nullptr, stateScopeFind("wstag901"));
    struct Load {
        int32_t file;
        int stageA;  // gStageA[0] after the load
        int stageB;
    } loads[] = {{1900, 1, 44}, {1902, 1, 44}, {1901, 11, 4}, {1903, 11, 44}, {1905, 11, 44}};
    for (const Load& l : loads) {
        SCOPED_TRACE(l.file);
        gStageA[0] = 11;
        gStageB[0] = 44;
        OVERLAY_LOADER.loadSubOverlay(l.file);
        EXPECT_EQ(l.stageA, gStageA[0]);
        EXPECT_EQ(l.stageB, gStageB[0]);
    }
}

TEST(ModeTable, NamesAndEntryPoints) {
    struct Row {
        int32_t mode;
        const char* name;
        TaskUpdate root;  // an overlay that is built: its root's update
    } rows[] = {
        {0x0210, "FIELDSTG (the field)", nullptr},
        {0x0300, "FIELDSTG (a stage of a mod)", nullptr},
        {0x0305, "FIELDSTG (a stage of a mod)", nullptr},
        {0x0400, "STCRDDEK (deck editor)", STCRDDEK_updateScene},
        {0x0E02, "STQZTITL (title screen / opening movies)", STQZTITL_tickScreen},
        {0x1000, "STSTATUS (field menu screens)", nullptr},
        {0x1300, "STCRDSHP (card shop)", STCRDSHP_updateScene},
        {0x1400, "STFGTREP (battle report)", nullptr},
        {0x1600, "country select", CNTY_SEL_tickScreen},
        {0x10200, "unknown", nullptr},  // bits above 15 take no part in the lookup
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_STREQ(r.name, pcModeName(r.mode));
        Task* root = pcModeEntryPoint(r.mode);
        ASSERT_NE(nullptr, root);
        if (r.root) {
            EXPECT_EQ(r.root, root->update);
            TASK_REGISTRY.funcs.kill(root);
            continue;
        }
        TASK_REGISTRY.funcs.run(root);
        // The field's root made the field task; a menu's scene root its screen.
        EXPECT_EQ(TASK_RUNNING, root->state);
        ASSERT_NE(nullptr, root->children[0]);
        if ((r.mode & 0xFF00) < 0x0400) {
            EXPECT_EQ(TASK_ID_FIELD, root->children[0]->id);
        }
        TASK_REGISTRY.funcs.kill(root);
    }
    // The memory-card, naming and gym screens run in their own tests.
    EXPECT_STREQ("STGMCARD (memory card: load/save)", pcModeName(0x0C01));
    EXPECT_STREQ("STPLNMET (player name entry)", pcModeName(0x0500));
    EXPECT_STREQ("STGTRAIN (gym)", pcModeName(0x0A00));
    EXPECT_STREQ("CARDGAME (card game)", pcModeName(0x0703));
    EXPECT_STREQ("STITSHOP (item shop)", pcModeName(0x0F00));
}

TEST(ModeTable, PartnerNamingAndAlbumStartMenuScenes) {
    EXPECT_STREQ("STVKNAME (partner name entry)", pcModeName(0x0B00));
    EXPECT_STREQ("STCRDABM (card album)", pcModeName(0x1200));
    const struct {
        int32_t mode;
        TaskUpdate scene;
    } rows[] = {{0x0B00, STVKNAME_updateScene}, {0x1200, STCRDABM_updateScene}};
    for (const auto& r : rows) {
        Task* root = pcModeEntryPoint(r.mode);
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(r.scene, root->update) << r.mode;
        TASK_REGISTRY.funcs.kill(root);
    }
}

// The modes listed as compiled in are every mode with an entry point, each
// under its own name; the list is what the stop for any other mode says.
TEST(ModeTableDeathTest, ModesWithoutEntryEndTheProgramNamingEveryModeThatRuns) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    pcListModesCompiledIn(out);
    fclose(out);
    const std::string list(text, size);
    free(text);
    std::vector<int32_t> listed;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.rfind("      0x", 0), 0u) << line;
        size_t at = 6;
        const size_t first = listed.size();
        while (line.compare(at, 2, "0x") == 0) {
            size_t used = 0;
            listed.push_back((int32_t)std::stoul(line.substr(at + 2), &used, 16));
            at += 2 + used;
            if (line.compare(at, 2, ", ") == 0) at += 2;
        }
        ASSERT_EQ(line[at], ' ') << line;
        const std::string name = line.substr(at + 1);
        ASSERT_LT(first, listed.size()) << line;
        EXPECT_STREQ(pcModeName(listed[first]), name.c_str()) << line;
        EXPECT_NE(name, "unknown") << line;
    }
    // The modes whose overlays run: all but 0x000, 0x100, 0x800, 0x900, 0x1100 and 0x1500.
    const std::vector<int32_t> running = {0x200, 0x300, 0x400, 0x500, 0x600,  0x700,  0xA00,  0xB00,
                                          0xC00, 0xD00, 0xE00, 0xF00, 0x1000, 0x1200, 0x1300, 0x1400, 0x1600};
    std::vector<int32_t> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, running) << list;
    EXPECT_NE(list.find("      0x200, 0x300 FIELDSTG (the field)\n"), std::string::npos) << list;
    for (int32_t mode : running) EXPECT_NE(PC_MODE_ENTRY_POINTS[mode >> 8], nullptr) << mode;

    for (int32_t mode : {0x0000, 0x0100, 0x0800, 0x0900, 0x1100, 0x1500, 0x1700, 0xFF00}) {
        char first[128];
        snprintf(first, sizeof first,
                 "boot: mode 0x%X has no entry point in this host build; the modes compiled in so far are:\n", mode);
        EXPECT_EXIT(pcModeEntryPoint(mode), testing::ExitedWithCode(1), "^" + escapeRegex(first + list) + "$") << mode;
    }
    // The same through the mode task.
    EXPECT_EXIT(
        {
            GAME.funcs.newGame();
            frame();
            switchTo(0x1501);
        },
        testing::ExitedWithCode(1), "boot: mode 0x1501 has no entry point");
}

}  // namespace
