// The area map in the program's main loop: the cursor's speeds, the map
// scrolling under it between the edges, the hover box and its name, the
// towns by story progress, and a stage without an area.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "fixtures/menus/field_menu_scene.h"
#include "menus/field_menu.h"

namespace {

using qzktest::FieldMenuScene;

int32_t gVisitedFlag;
int32_t visitedOnly(uint16_t code, uint16_t value) { return code == gVisitedFlag && value == 1 ? 1 : 0; }

class MapScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { savedCheck = FLAGS_00.checkCondition; }
    void TearDown() override {
        FLAGS_00.checkCondition = savedCheck;
        GAME.progress = 0;
        fm.end();
    }
    // The map over field stage `stage`, whose visited flag alone is set.
    StatusMapScreen* open(int32_t stage) {
        fm.begin(2, 0, 1);
        GAME.fieldMode = stage;
        gVisitedFlag = 0x2000 + (stage & 0xFF);
        FLAGS_00.checkCondition = visitedOnly;
        EXPECT_TRUE(fm.lab.until([&] { return map() && map()->ready; }));
        fm.lab.frame();
        return map();
    }
    StatusMapScreen* map() const { return (StatusMapScreen*)fm.screen(); }
    static std::string name(StatusMapScreen* s) { return qzktest::LabScene::shown(s->task.children[0]); }
    // Sprites of the last frame at `depth` from the sheet kind `sheet`.
    int count(int32_t depth, int32_t sheet) const {
        int n = 0;
        for (const qzktest::Drawn& d : fm.lab.drawn) n += d.depth == depth && d.sheet == sheet;
        return n;
    }

    FieldMenuScene fm;
    int32_t (*savedCheck)(uint16_t, uint16_t) = nullptr;
};

TEST_F(MapScreenTest, HeldDirectionSpeedsUpScrollsThenMovesToTheEdge) {
    StatusMapScreen* s = open(0x0205);  // area 19: spot (186, 119)
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(198, s->homeX);
    EXPECT_EQ(131, s->homeY);
    // The cursor starts on the home: at the centre, the map scrolled under it.
    EXPECT_EQ(160, s->cursorX);
    EXPECT_EQ(-38, s->scrollX);
    EXPECT_EQ(120, s->cursorY);
    EXPECT_EQ(-11, s->scrollY);
    std::vector<int32_t> speeds;
    std::vector<std::pair<int32_t, int32_t>> path;  // scroll, cursor
    fm.lab.frame(PAD_RIGHT);
    for (int f = 0; f < 60; f++) {
        fm.lab.frame(0, PAD_RIGHT);
        speeds.push_back(s->speedX);
        path.push_back({s->scrollX, s->cursorX});
    }
    EXPECT_EQ(2, speeds[0]);
    EXPECT_EQ(3, speeds[1]);
    EXPECT_EQ(4, speeds[2]);
    EXPECT_EQ(4, speeds.back());
    // The map scrolls (the cursor stays at 160) until -72; then the cursor
    // leaves the centre at 161 and stops at 298.
    size_t i = 0;
    for (; i < path.size() && path[i].first > -72; i++) EXPECT_EQ(160, path[i].second);
    ASSERT_LT(i, path.size());
    EXPECT_EQ(-72, path[i].first);
    EXPECT_EQ(161, path[i].second) << "the scroll passed -72 on this step";
    EXPECT_EQ(298, path.back().second);
    EXPECT_EQ(-72, path.back().first);
    fm.lab.frame(0, 0, PAD_RIGHT);
    fm.lab.frame();
    EXPECT_EQ(4, s->speedX) << "held without repeat keeps the speed";
    fm.lab.frame();
    EXPECT_EQ(0, s->speedX);
    // Back to the left edge: the centre, the scroll to 0, then 159 and 22.
    path.clear();
    fm.lab.frame(PAD_LEFT);
    for (int f = 0; f < 120; f++) {
        fm.lab.frame(0, PAD_LEFT);
        path.push_back({s->scrollX, s->cursorX});
    }
    i = 0;
    while (i < path.size() && path[i].second > 160) i++;
    for (; i < path.size() && path[i].second == 160; i++) EXPECT_LE(path[i].first, 0);
    ASSERT_LT(i, path.size());
    EXPECT_EQ(0, path[i - 1].first) << "the map scrolled back to its edge first";
    EXPECT_EQ(159, path[i].second);
    EXPECT_EQ(22, path.back().second);
    EXPECT_EQ(0, path.back().first);
}

TEST_F(MapScreenTest, HoverBoxSnapsTheCursorAndNamesTheArea) {
    StatusMapScreen* s = open(0x0205);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, s->visited[19]);
    EXPECT_EQ(0, s->visited[20]);
    EXPECT_TRUE(s->hovering) << "the home lies on a visited spot";
    EXPECT_EQ(20, s->spot);
    EXPECT_EQ("a20", name(s));
    const qzktest::Drawn* snapped = fm.sprite(qzktest::SHEET_LAB, 56 + STSTATUS_cursorFrames[s->cursorFrame]);
    ASSERT_NE(nullptr, snapped);
    EXPECT_EQ(186 - 38 + 12, snapped->x);
    EXPECT_EQ(119 - 11 + 16 + 12, snapped->y);
    EXPECT_EQ(5, snapped->depth);
    // The box: map x from spot x + 7 to x + 18 (here the map x is the
    // cursor's plus 38).
    const struct {
        int32_t mapX;
        bool hover;
    } cases[] = {{186 + 6, false}, {186 + 7, true}, {186 + 18, true}, {186 + 19, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapX);
        s->cursorX = c.mapX + s->scrollX;
        fm.lab.sounds.clear();
        fm.lab.frame();
        EXPECT_EQ(c.hover, s->hovering != 0);
        if (!c.hover) {
            EXPECT_EQ("", name(s));
        }
    }
    // Starting a hover in the upper half puts the name at the bottom.
    s->cursorX = 186 + 10 + s->scrollX;
    s->cursorY = 119 + 10 + s->scrollY;
    fm.lab.frame();
    EXPECT_TRUE(fm.soundPlayed(MENU_SOUND_CONFIRM));
    EXPECT_EQ(185, ((TextWindow*)s->task.children[0])->y);
    const qzktest::Drawn* box = fm.sprite(qzktest::SHEET_LAB, 59);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(180, box->y);
}

TEST_F(MapScreenTest, TownsFollowTheStoryAndTheHalf) {
    const struct {
        int32_t stage, progress;
        int towns;
    } cases[] = {{0x0205, 0, 6}, {0x0205, 27, 17}, {0x0270, 14, 0}, {0x0270, 27, 17}, {0x0270, 30, 22}, {0x02D7, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage << " " << c.progress);
        ASSERT_NE(nullptr, open(c.stage));
        GAME.progress = c.progress;
        fm.lab.frame();  // the column is taken on one frame and used on the next
        fm.lab.frame();
        EXPECT_EQ(c.towns, count(6, qzktest::SHEET_SYSTEM));
        fm.end();
    }
}

TEST_F(MapScreenTest, AStageWithoutAnAreaHasNoHomeMarker) {
    StatusMapScreen* s = open(0x02D7);  // area 127, game half -1
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(-1, s->gameHalf);
    EXPECT_EQ(1 + LANGUAGE, s->textFile) << "the second half's names";
    EXPECT_EQ(FMENU_MAP_SHEETS_SECOND * 65536 + 2, s->archive2);
    EXPECT_EQ(MAP_NO_HOME, s->homeX);
    EXPECT_EQ(160, s->cursorX);
    EXPECT_EQ(120, s->cursorY);
    EXPECT_EQ(0, s->scrollX);
    for (const qzktest::Drawn& d : fm.lab.drawn)
        EXPECT_FALSE(d.depth == MAP_DEPTH - 2 && d.sheet == qzktest::SHEET_LAB) << "no marker: " << d.frame;
    ASSERT_NE(nullptr, fm.sprite(qzktest::SHEET_LAB, 50 + STSTATUS_cursorFrames[s->cursorFrame]));
    fm.lab.frame(PAD_CROSS);
    fm.lab.frame();
    EXPECT_EQ(TASK_DESTROY, fm.screen()->state) << "cancel ends the map at once";
    EXPECT_TRUE(fm.soundPlayed(MENU_SOUND_CANCEL));
    fm.lab.frame();
    EXPECT_EQ(nullptr, fm.screen());
}

}  // namespace
