// The recipe screen: its found lines and complete marks against a separate
// python model, and the screen in the running lab.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/text_window.h"
#include "fixtures/menus/lab_scene.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include "lab_states.h"

using qzktest::Drawn;
using qzktest::LabScene;
using qzktest::setPartner;

namespace {

// Drops the line's first two characters and reads integers until the first thing that is not one.
// A line of exactly two characters gives an empty vector and a shorter one makes substr throw,
// while the callers index the result without a size check.
std::vector<int32_t> numbers(const std::string& line) {
    std::istringstream in(line.substr(2));
    std::vector<int32_t> v;
    for (int32_t n; in >> n;) v.push_back(n);
    return v;
}

TEST(LabRecipeLines, FoundLinesAndCompleteRowsFollowASeparateModel) {
    // The process id in the name keeps test processes that run side by side from writing the same
    // model file.
    const std::string path = testing::TempDir() + "recipe_model_" + std::to_string(getpid()) + ".txt";
    const std::string cmd =
        "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/menus/vaskrel_lab/recipe_model.py " + path + " 51 400";
    // A model that fails to run ends the test here, before its output is read.
    ASSERT_EQ(0, system(cmd.c_str()));
    std::ifstream in(path);
    auto s = std::make_unique<LabRecipeScreen>();
    std::string line;
    int cases = 0, completeRows = 0;
    while (std::getline(in, line)) {
        std::vector<int32_t> owned = numbers(line);
        *s = LabRecipeScreen{};
        // The first number is the table and the rest are owned ids, so a line holding 0 386 259
        // means table 0 and ownedCount 2. These fields go in before findRecipeLines, which works
        // from them.
        s->table = owned[0];
        s->ownedCount = (int32_t)owned.size() - 1;
        std::copy(owned.begin() + 1, owned.end(), s->owned);
        STGVKLAB_findRecipeLines(s.get());
        // Each case line is followed by one line per row, in row order. The ASSERT stops on a
        // short file, since going on would read the next case out of step.
        for (int r = 0; r < LAB_RECIPE_ROWS; r++) {
            ASSERT_TRUE(std::getline(in, line));
            // A row line holds the id count, the complete flag and then the 20 found ids, 22
            // numbers in all; the vector comparison below also fails on a wrong length.
            std::vector<int32_t> want = numbers(line);
            EXPECT_EQ(want[0], STGVKLAB_countRowIds(s.get(), r)) << "case " << cases << " row " << r;
            EXPECT_EQ(want[1], s->complete[r]) << "case " << cases << " row " << r;
            // Sums the model's flags, so the last check can tell that at least one case had a
            // complete row to compare.
            completeRows += want[1];
            std::vector<int32_t> got(&s->found[r][0][0], &s->found[r][0][0] + 20);
            EXPECT_EQ(std::vector<int32_t>(want.begin() + 2, want.end()), got) << "case " << cases << " row " << r;
        }
        cases++;
    }
    // Reached only if no ASSERT returned earlier; after such a failure the model file stays in the
    // temp directory.
    unlink(path.c_str());
    // Matches the 400 passed to the model, so an empty or shortened file cannot pass.
    EXPECT_EQ(400, cases);
    EXPECT_GT(completeRows, 0);
}

// A partner past the eight has no table: every row is empty, none complete,
// whatever it owns; lines past a row's four are no lines.
TEST(LabRecipeLines, NoTableBeyondTheEightAndNoLineBeyondARow) {
    auto s = std::make_unique<LabRecipeScreen>();
    for (int32_t table : {8, 40, -1}) {
        *s = LabRecipeScreen{};
        s->table = table;
        // Both ids lead lines of table 0, so a lookup that fell back to that table would find
        // something here.
        s->owned[0] = 386;
        s->owned[1] = 259;
        s->ownedCount = 2;
        STGVKLAB_findRecipeLines(s.get());
        for (int r = 0; r < LAB_RECIPE_ROWS; r++) {
            EXPECT_EQ(-1, s->found[r][0][0]);
            EXPECT_EQ(0, s->complete[r]);
            EXPECT_EQ(0, STGVKLAB_countRowIds(s.get(), r));
        }
    }
    *s = LabRecipeScreen{};
    s->table = 0;
    s->owned[0] = 259;  // leads table 0's line 4: row 1, line 0
    s->ownedCount = 1;
    EXPECT_EQ(1, STGVKLAB_hasRecipeId(s.get(), 1, 0));
    EXPECT_EQ(0, STGVKLAB_hasRecipeId(s.get(), 0, 4));
    EXPECT_EQ(0, STGVKLAB_hasRecipeId(s.get(), 0, 5));
    EXPECT_EQ(0, STGVKLAB_countRowIds(s.get(), 4));
}

// Substates of the recipe screen's task: in the first it takes input on a row, in the second the
// name box is up.
enum { ROW_CHOICE = 2, NAME_SHOWN = 4 };

class LabRecipes : public ::testing::Test {
  protected:
    void SetUp() override { scene.begin(); }
    void TearDown() override { scene.end(); }
    // `record` may still be missing (null) while the screens open.
    template <class Record>
    bool running(Record* record, int32_t substate) {
        return record && record->task.state == TASK_RUNNING && record->task.substate == substate;
    }
    // The cast holds only while the recipe screen is the open one; window() also reads through the
    // result, so it needs that screen to exist.
    LabRecipeScreen* screen() { return (LabRecipeScreen*)scene.screen(); }
    Task* window(int slot) { return screen()->task.children[slot]; }
    // Called before toRecipes, so that the ids are already owned when the screen opens.
    void owns(int32_t partner, std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) GAME.funcs.addPartnerEntry(partner, id);
    }
    // Goes to the third menu option and then takes the first party member, which is why the tests
    // put their partner in party[0]. Each press waits for the state that reads it.
    void toRecipes() {
        ASSERT_TRUE(scene.until([&] { return running(scene.menu(), MENU_OPTION_CHOICE); }));
        scene.press(LAB_DOWN);
        scene.press(LAB_DOWN);
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return running(scene.menu(), MENU_MEMBER_CHOICE); }));
        scene.press(LAB_CONFIRM);
        waitRows();
    }
    void waitRows() { ASSERT_TRUE(scene.until([&] { return running(screen(), ROW_CHOICE); })); }
    // Needs an exact match of sheet, frame and position. The result points into scene.drawn, so it
    // is good only until that list changes.
    const Drawn* find(int32_t sheet, int32_t frame, int32_t x, int32_t y) {
        for (const Drawn& d : scene.drawn)
            if (d.sheet == sheet && d.frame == frame && d.x == x && d.y == y) return &d;
        return nullptr;
    }
    bool drew(int32_t sheet, int32_t frame, int32_t x, int32_t y) { return find(sheet, frame, x, y) != nullptr; }
    // The lab sheet's palettes start at y 256.
    int32_t paletteRow(int32_t sheet, int32_t frame, int32_t x, int32_t y) {
        const Drawn* d = find(sheet, frame, x, y);
        // A clutRow of 258 gives palette 2. A sprite that was not drawn gives -1, so a missing box
        // cannot pass for palette 0.
        return d ? d->clutRow - 256 : -1;
    }
    // A negative frame counts every frame of the sheet.
    int32_t count(int32_t sheet, int32_t frame) {
        return (int32_t)std::count_if(scene.drawn.begin(), scene.drawn.end(),
                                      [&](const Drawn& d) { return d.sheet == sheet && (frame < 0 || d.frame == frame); });
    }
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }
    LabScene scene;
};

TEST_F(LabRecipes, RowsLinesMarkerAndNameBox) {
    setPartner(0, true);
    GAME.party[0] = 0;
    GAME.party[1] = GAME.party[2] = -1;
    // The first four ids belong to row 0 and the last two to row 1; rows past that stay without a
    // found line.
    owns(0, {386, 389, 392, 26, 260, 151});
    toRecipes();
    EXPECT_EQ(0, scene.menu()->panels[3].level);  // the menu's portrait cleared away
    TextWindow* title = (TextWindow*)window(LAB_RECIPE_TITLE);
    EXPECT_EQ("t39", LabScene::shown(&title->task));
    EXPECT_EQ("P0", std::string((const char*)title->text[1].data, title->text[1].len));
    EXPECT_EQ("1", LabScene::shown(window(LAB_RECIPE_ROW_NUMBER)));
    EXPECT_EQ("t40", LabScene::shown(window(LAB_RECIPE_ROW_LABEL)));
    EXPECT_EQ("", LabScene::shown(window(LAB_RECIPE_PREV)));
    EXPECT_EQ("t42", LabScene::shown(window(LAB_RECIPE_NEXT)));
    scene.frame();
    // Row 0: the line 386-389-392, then 26 alone at position 1, linked from
    // the left; the base form's icon; the marker on the first box.
    for (int j = 0; j < 3; j++) EXPECT_TRUE(drew(qzktest::SHEET_LAB, 63, 74 + 40 * j, 50)) << j;
    // A box sits at x 74 + 40 * position and y 50 + 46 * line, so 114, 96 is position 1 of the
    // second line.
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 63, 114, 96));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 64, 74, 96));
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 64, 154, 96));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 60, 61, 63));
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 60, 61, 109));
    // The base form's icon stands left of the boxes at x 20, while a found id's icon shares its
    // box's corner, as 389 does at position 1.
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, STGVKLAB_getItemSprite(383), 20, 50));
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, STGVKLAB_getItemSprite(389), 114, 50));
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, STGVKLAB_getItemSprite(26), 114, 96));
    EXPECT_EQ(0, paletteRow(qzktest::SHEET_LAB, 63, 74, 50));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 71, 74, 50));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 70, 272, 201));
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 69, 23, 201));
    // The second line's marker starts at its first box, position 1.
    scene.press(LAB_DOWN);
    EXPECT_EQ(1, screen()->slot);
    EXPECT_EQ(1, screen()->col);
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 71, 114, 96));
    // The next three presses have nowhere to go: 26 is alone on its line and no found line lies
    // below, so the count must not change.
    size_t moves = soundCount(MENU_SOUND_MOVE);
    scene.press(LAB_LEFT);
    scene.press(LAB_RIGHT);
    scene.press(LAB_DOWN);
    EXPECT_EQ(moves, soundCount(MENU_SOUND_MOVE));
    scene.press(LAB_UP);
    scene.press(LAB_RIGHT);
    scene.press(LAB_RIGHT);
    EXPECT_EQ(2, screen()->col);
    // Up lands on position 0 of the first line and two rights reach position 2, which makes three
    // moves. Had up kept position 1, the second right would have been silent.
    EXPECT_EQ(moves + 3, soundCount(MENU_SOUND_MOVE));

    // Row 1: 260 leads 260-19-_-230-151; the marker goes over to 151, whose
    // name and description the box shows.
    scene.press(LAB_R1);
    waitRows();
    EXPECT_EQ(1, screen()->row);
    EXPECT_EQ("2", LabScene::shown(window(LAB_RECIPE_ROW_NUMBER)));
    EXPECT_EQ("t41", LabScene::shown(window(LAB_RECIPE_PREV)));
    scene.frame();
    // The arrow may show on either of two frames in a row; the comma expression runs the second
    // frame only when the first check fails.
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 69, 23, 201) || (scene.frame(), drew(qzktest::SHEET_LAB, 69, 23, 201)));
    for (int j : {1, 2, 3}) EXPECT_TRUE(drew(qzktest::SHEET_LAB, 64, 74 + 40 * j, 50)) << j;
    EXPECT_EQ(0, screen()->col);
    scene.press(LAB_RIGHT);
    // Positions 1 to 3 are not owned, so one press goes from 0 straight to 4.
    EXPECT_EQ(4, screen()->col);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(screen(), NAME_SHOWN); }, 30));
    // Id 100 is creature row 0, so 151 reads as name 51.
    EXPECT_EQ("n51", LabScene::shown(window(LAB_RECIPE_NAME)));
    EXPECT_EQ("i51", LabScene::shown(window(LAB_RECIPE_DESC)));
    EXPECT_EQ(173, ((TextWindow*)window(LAB_RECIPE_NAME))->y);
    EXPECT_EQ(188, ((TextWindow*)window(LAB_RECIPE_DESC))->y);
    scene.frame();
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 66, 0, 168));
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, STGVKLAB_getItemSprite(151), 20, 175));
    scene.press(LAB_CONFIRM);
    waitRows();
    EXPECT_EQ("", LabScene::shown(window(LAB_RECIPE_NAME)));

    // Rows turn one at a time; row 3 has no found line: the empty box, no
    // marker, no next arrow.
    scene.press(LAB_R1);
    waitRows();
    scene.press(LAB_R1);
    waitRows();
    EXPECT_EQ("4", LabScene::shown(window(LAB_RECIPE_ROW_NUMBER)));
    EXPECT_EQ("", LabScene::shown(window(LAB_RECIPE_NEXT)));
    // Row 3 is the last. The substate is checked straight after the press, without a wait, to show
    // that no turn began.
    scene.press(LAB_R1);
    EXPECT_EQ(3, screen()->row);
    EXPECT_TRUE(running(screen(), ROW_CHOICE));
    scene.frame();
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 73, 74, 50));
    EXPECT_EQ(0, count(qzktest::SHEET_LAB, 71));
    EXPECT_EQ(0, count(qzktest::SHEET_LAB, 70));
    scene.press(LAB_CONFIRM);
    // The name box's panel stays at level 0 because there is no marked id to show.
    EXPECT_EQ(0, screen()->panels[1].level);

    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && running(scene.menu(), MENU_MEMBER_CHOICE); }));
    EXPECT_EQ("P0", LabScene::shown(scene.menu()->task.children[LAB_MENU_NAME]));
}

TEST_F(LabRecipes, CompleteRowsAndACompleteTableChangeTheBoxColour) {
    setPartner(0, true);
    GAME.party[0] = 0;
    GAME.party[1] = GAME.party[2] = -1;
    // Row 0 alone complete: its boxes take palette row 1, the rest stays 0.
    for (int j = 0; j < 4; j++)
        for (int16_t id : STGVKLAB_recipes[0][j].ids)
            if (id) GAME.funcs.addPartnerEntry(0, id);
    toRecipes();
    scene.frame();
    EXPECT_EQ(1, paletteRow(qzktest::SHEET_LAB, 63, 74, 50));
    EXPECT_EQ(0, paletteRow(qzktest::SHEET_LAB, 61, 20, 50));
    // A new scene drops what the first half set up, so the partner and party are filled in again
    // below.
    scene.end();

    // Every line owned: every box, link and frame takes palette row 2.
    scene.begin();
    setPartner(0, true);
    GAME.party[0] = 0;
    GAME.party[1] = GAME.party[2] = -1;
    for (const LabRecipe& line : STGVKLAB_recipes[0])
        for (int16_t id : line.ids)
            if (id) GAME.funcs.addPartnerEntry(0, id);
    toRecipes();
    for (int r = 0; r < LAB_RECIPE_ROWS; r++) EXPECT_EQ(1, screen()->complete[r]);
    scene.frame();
    // Row 0 is complete here as well, yet its boxes show 2 and not 1: a complete table goes before
    // a complete row.
    EXPECT_EQ(2, paletteRow(qzktest::SHEET_LAB, 63, 74, 50));
    EXPECT_EQ(2, paletteRow(qzktest::SHEET_LAB, 64, 74, 142));  // the line 0, 26, 267
    EXPECT_EQ(2, paletteRow(qzktest::SHEET_LAB, 61, 20, 50));
    EXPECT_EQ(2, paletteRow(qzktest::SHEET_LAB, 60, 61, 63));
}

// A partner past the eight (a mod's) has no recipe table: empty rows, no
// base icon, no marker, and nothing to confirm.
TEST_F(LabRecipes, APartnerPastTheEightSeesEmptyRows) {
    // The screen takes the partner number as its table number, so 8 is the first one without
    // recipes.
    GAME.party[0] = 8;
    GAME.party[1] = GAME.party[2] = -1;
    toRecipes();
    EXPECT_EQ(8, screen()->table);
    scene.frame();
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 73, 74, 50));
    EXPECT_EQ(0, count(qzktest::SHEET_ICON, -1));
    EXPECT_EQ(0, count(qzktest::SHEET_LAB, 71));
    scene.press(LAB_DOWN);
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(0, screen()->panels[1].level);
    // Rows still turn without a table, and the next one shows the same empty box.
    scene.press(LAB_R1);
    waitRows();
    scene.frame();
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 73, 74, 50));
}

}  // namespace
