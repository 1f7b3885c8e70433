// The battle message box run frame by frame over a packet layer 4101, served
// sheets and text files whose entries name themselves, and a scripted pressed
// word on pad 0: the pages of every message type, the list message's filters,
// follow-up pages, the reveal and arrow timing, confirm and `finish`, and
// values or names that reach past what they index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "fixtures/text/font_fixture.h"
#include "pc/ext_tables.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/message_reader.h"
#include "src/battle/normal_battle/normal_battle_env.h"

namespace {

using namespace qzktest;

uint16_t pressedWord = 0;
std::vector<int32_t> sounds;
uint16_t pressed(int32_t pad) { return pad == 0 ? pressedWord : 0; }
int16_t noteSound(int32_t code) {
    sounds.push_back(code);
    return 0;
}

struct Played {
    std::vector<std::string> pages;
    int confirms = 0;
    bool closed = false;
};

class MessageBoxTest : public NormalBattleEnv {
  protected:
    void SetUp() override {
        NormalBattleEnv::SetUp();
        ASSERT_EQ(installFontFixture(), 0);
        layer = packetTestLayer(BATTLE_MENU_LAYER);
        ASSERT_NE(layer, nullptr);
        GFX.time = 1000;
        savedPressed = PAD.getPressed;
        savedPlay = SOUND.playSound;
        PAD.getPressed = pressed;
        SOUND.playSound = noteSound;
        pressedWord = 0;
        sounds.clear();
        // Ava, Bo and Cy fight on the player's side (Ava active), enemies
        // 60, 61 and 62 (names 78:33-35) on the other (60 active).
        const char* names[3] = {"Ava", "Bo", "Cy"};
        for (int m = 0; m < 3; m++) {
            partner(m, m, 10, 80, 80, {20, 20, 30, 20, 50});
            snprintf(pcPartners[m].info.name, sizeof pcPartners[m].info.name, "%s", names[m]);
            BattleFighter& f = FIGHTSTG_battle.state.fighters[0][m];
            f.id = (int16_t)(100 + m);
            f.hp = f.maxHp = 80;
        }
        for (int e = 0; e < 3; e++) enemy(e, 60 + e, 10, 90, 16);
    }
    void TearDown() override {
        if (box) TASK_REGISTRY.funcs.kill(box);
        PAD.getPressed = savedPressed;
        SOUND.playSound = savedPlay;
        packetTestTearDown();
        NormalBattleEnv::TearDown();
    }

    BattleMessageBox* open(int32_t type, int32_t d0 = 0, int32_t d1 = 0, int32_t d2 = 0) {
        if (box) TASK_REGISTRY.funcs.kill(box);
        box = FIGHTSTG_createMessage();
        const int32_t values[3] = {d0, d1, d2};
        if (box) FIGHTSTG_showMessage(box, type, values);
        return (BattleMessageBox*)box;
    }
    // One frame: the clock one unit on, a fresh ordering table, the box run.
    void frame() {
        packetTestEndFrame(layer);
        GFX.time++;
        if (box) box = hostRunTaskOnce(box);
    }
    // Runs an opened box to its end, confirming each page as it waits.
    Played playOut() {
        Played p;
        MessageReader reader;
        for (int i = 0; i < 200 && box; i++) {
            pressedWord = box->substate == MESSAGE_WAIT_CONFIRM ? MENU_PAD_CONFIRM : 0;
            p.confirms += pressedWord != 0;
            frame();
            if (box) reader.watch(box);
        }
        pressedWord = 0;
        p.pages = reader.pages;
        p.closed = box == nullptr;
        return p;
    }
    Played play(int32_t type, int32_t d0 = 0, int32_t d1 = 0, int32_t d2 = 0) {
        open(type, d0, d1, d2);
        return playOut();
    }
    bool lineVisible(int i) const {
        const TextWindow* w = box ? (const TextWindow*)box->children[i] : nullptr;
        return w && w->visible;
    }

    Task* box = nullptr;
    Layer* layer = nullptr;
    uint16_t (*savedPressed)(int32_t) = nullptr;
    int16_t (*savedPlay)(int32_t) = nullptr;
};

TEST_F(MessageBoxTest, EveryTypeBuildsItsPages) {
    struct Case {
        int32_t type, d0, d1, d2;
        std::vector<std::string> pages;
    } cases[] = {
        {1, 5, 0, 0, {"127:5"}},
        {2, 66, 16, 0, {"127:22[78:33] / 127:66"}},
        {3, 0, 30, 0, {"127:22[Ava] / 127:9[162:30]"}},
        {4, 16, 250, 0, {"127:22[78:33] / 127:11[250]"}},
        {5, 0, 31, 0, {"127:22[Ava] / 127:10[162:31]"}},
        {6, 16, 0, 0, {"127:22[78:33] / 127:37"}},
        {7, 41, 16, 1, {"127:22[78:34] / 127:41"}},
        {8, 0, 12, 0, {"127:22[Ava] / 127:34[12]"}},
        {9, 0, 6, 0, {"127:24[Ava][Bo][Cy] / 127:46"}},
        {10, 16, 1, 250, {"127:22[78:34] / 127:39", "127:22[78:34] / 127:34[250]"}},
        {12, 0, 40, 0, {"127:22[Ava] / 127:55[78:40]"}},
        {13, 33, 0, 0, {"127:78 / 127:79[78:33]"}},
        {14, 0, 17, 0, {"127:22[Ava] / 127:9[106:17]"}},
        {15, 16, 2, 64, {"127:22[78:35] / 127:85[64]"}},
        {16, 0, 3, 25, {"127:22[Ava] / 127:35[3][25][75]"}},
        {17, 17, 0, 0, {"127:38 / 127:9[106:17]"}},
        {18, 0, 9, 1, {"127:22[Ava] / 127:143[9]"}},
        {18, 0, 9, 0, {"127:22[Ava] / 127:34[9]"}},
        {19, 16, 2, 0, {"127:22[78:33] / 127:75"}},
        {20, 0, 40, 0, {"127:22[Ava] / 127:11[40]", "127:22[78:33] / 127:34[40]"}},
        {20, 16, 40, 0, {"127:22[78:33] / 127:11[40]", "127:22[Ava] / 127:34[40]"}},
        {22, 30, 0, 0, {"127:140 / 127:9[162:30]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.d0 << " " << c.d1 << " " << c.d2);
        sounds.clear();
        const Played p = play(c.type, c.d0, c.d1, c.d2);
        EXPECT_EQ(p.pages, c.pages);
        // Each page took one confirm, each with its sound, and the last closed the box.
        EXPECT_TRUE(p.closed);
        EXPECT_EQ(p.confirms, (int)c.pages.size());
        EXPECT_EQ(sounds, std::vector<int32_t>(c.pages.size(), MENU_SOUND_CONFIRM));
    }
}

TEST_F(MessageBoxTest, FollowUpsAreQueuedBehindTheFirstPage) {
    BattleMessageBox* b = open(10, 16, 1, 250);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<int32_t>(b->queue, b->queue + 6), (std::vector<int32_t>{0, 11, 16, 1, 250, 0}));
    EXPECT_EQ(b->next, 0);
    EXPECT_EQ(playOut().pages.size(), 2u);

    b = open(20, 0, 40);
    EXPECT_EQ(std::vector<int32_t>(b->queue, b->queue + 5), (std::vector<int32_t>{0, 21, 16, 40, 0}));
    playOut();

    // A type outside 1-22 keeps the page it had.
    b = open(1, 5);
    for (int32_t type : {0, 23, -4}) {
        const int32_t values[3] = {66, 16, 0};
        FIGHTSTG_showMessage(box, type, values);
        EXPECT_EQ(messagePage(b), "127:5");
        EXPECT_EQ(b->count, 1);
    }
    EXPECT_EQ(playOut().pages, std::vector<std::string>{"127:5"});
}

TEST_F(MessageBoxTest, ListMessageByFilter) {
    // Ava wounded and paralysed, Bo at full HP and poisoned, Cy wounded.
    BattleFighter* p = FIGHTSTG_battle.state.fighters[0];
    p[0].hp = 50;
    p[0].flags = STATUS_PARALYSIS;
    p[1].flags = STATUS_POISON;
    p[2].hp = 10;
    // Enemy 61 knocked out and confused; enemy 62's slot empty.
    BattleFighter* e = FIGHTSTG_battle.state.fighters[1];
    e[1].hp = 0;
    e[1].flags = STATUS_CONFUSION;
    e[2].id = 0;
    struct Case {
        int32_t side, filter;
        std::string page;
    } cases[] = {
        {0, 0, "127:23[Ava][Cy] / 127:34[7]"},
        {0, 1, "127:22[Bo] / 127:40"},
        {0, 2, "127:22[Ava] / 127:41"},
        {0, 3, "127:47"},
        {0, 4, "127:23[Ava][Bo] / 127:44"},
        {0, 5, "127:47"},
        {0, 6, "127:24[Ava][Bo][Cy] / 127:46"},
        {0, 7, "127:24[Ava][Bo][Cy] / 127:48"},
        {0, 8, "127:24[Ava][Bo][Cy] / 127:49"},
        {0, 9, "127:24[Ava][Bo][Cy] / 127:50"},
        {0, 12, "127:23[Ava][Cy] / 127:34[7]"},  // above 9: the wounded
        {16, 5, "127:22[78:34] / 127:45"},
        {16, 3, "127:47"},  // the confused enemy is down
        {16, 6, "127:23[78:33][78:34] / 127:46"},
        {16, 0, "127:47"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " filter " << c.filter);
        EXPECT_EQ(play(9, c.side, c.filter, 7).pages, std::vector<std::string>{c.page});
    }
    BattleMessageBox* b = open(9, 0, 0, 7);
    EXPECT_EQ(b->foundCount, 2);
    EXPECT_EQ(b->found[0], 0);
    EXPECT_EQ(b->found[1], 2);
    EXPECT_EQ(b->count, 2);
}

// Line 0 at once, line 1 more than 3 units later, the arrow more than 3
// units after that; the frame every frame from the box's second; confirm is
// ignored until the arrow. Each reveal step takes its own frame, so with one
// unit a frame the wait of 4 units shows as 5 between one line and the next.
TEST_F(MessageBoxTest, LinesRevealThreeUnitsApartAndConfirmWaitsForTheArrow) {
    for (int32_t type : {2, 1}) {
        SCOPED_TRACE(type);
        open(type, 66, 16);
        struct Seen {
            int32_t time;
            bool line0, line1, arrow, frame;
            int clutRow;
        };
        std::vector<Seen> seen;
        for (int i = 0; i < 14 && box; i++) {
            // Confirm held through the reveal does nothing.
            pressedWord = box->substate == MESSAGE_REVEAL || box->substate == MESSAGE_REVEAL_WAIT ? MENU_PAD_CONFIRM : 0;
            frame();
            const std::vector<DrawnFrame> drawn = drawnFrames(layer, 1);
            Seen s = {GFX.time, lineVisible(0), lineVisible(1), false, hasFrame(drawn, 0, 49, 11, 188), -1};
            for (const DrawnFrame& f : drawn)
                if (f.icons == 1 && f.frame == 10 && f.x == 291 && f.y == 208) s.arrow = true, s.clutRow = f.clutRow;
            seen.push_back(s);
        }
        pressedWord = 0;
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(sounds.empty());
        int32_t at0 = -1, at1 = -1, atArrow = -1;
        EXPECT_FALSE(seen[0].frame);  // the first run only starts the box
        for (size_t i = 1; i < seen.size(); i++) EXPECT_TRUE(seen[i].frame) << seen[i].time;
        for (const Seen& s : seen) {
            if (s.line0 && at0 < 0) at0 = s.time;
            if (s.line1 && at1 < 0) at1 = s.time;
            if (s.arrow && atArrow < 0) atArrow = s.time;
        }
        ASSERT_GE(at0, 0);
        if (type == 2) {
            EXPECT_EQ(at1 - at0, 5);
            EXPECT_EQ(atArrow - at1, 5);
        } else {
            EXPECT_EQ(at1, -1);
            EXPECT_EQ(atArrow - at0, 5);
        }
        // The arrow's colour row steps every fourth unit through five rows.
        std::vector<int> rows;
        for (int i = 0; i < 24; i++) {
            frame();
            for (const DrawnFrame& f : drawnFrames(layer, 1))
                if (f.icons == 1 && f.frame == 10) rows.push_back(f.clutRow);
        }
        ASSERT_EQ(rows.size(), 24u);
        std::vector<int> changes;
        for (size_t i = 1; i < rows.size(); i++)
            if (rows[i] != rows[i - 1]) changes.push_back((int)i);
        ASSERT_GE(changes.size(), 5u);
        for (size_t i = 1; i < changes.size(); i++) EXPECT_EQ(changes[i] - changes[i - 1], 4);
        EXPECT_EQ(rows[changes[0]], rows[changes[0] + 20]);  // five rows, then round again
        EXPECT_NE(rows[changes[0]], rows[changes[0] + 16]);
        // Now the confirm: its sound, and the box ends.
        pressedWord = MENU_PAD_CONFIRM;
        frame();
        pressedWord = 0;
        EXPECT_EQ(sounds, std::vector<int32_t>{MENU_SOUND_CONFIRM});
        EXPECT_EQ(box->state, TASK_DESTROY);
        frame();
        EXPECT_EQ(box, nullptr);
        sounds.clear();
    }
}

TEST_F(MessageBoxTest, FinishClosesAfterTwentyUnitsOrAtAConfirm) {
    // Told to finish while line 0 is shown and line 1 waits.
    open(2, 66, 16);
    while (box && !lineVisible(0)) frame();
    frame();
    ASSERT_EQ(box->substate, MESSAGE_REVEAL_WAIT);
    FIGHTSTG_finishMessage(box);
    const int32_t at = GFX.time;
    EXPECT_EQ(box->step, at);
    int lived = 0;
    while (box && lived < 60) {
        frame();
        EXPECT_FALSE(box && lineVisible(1));  // the lines stay where they were
        EXPECT_TRUE(drawnFrames(layer, 1).size() == 1u || !box);  // the frame, no arrow
        if (box && box->state == TASK_DESTROY) break;
        lived++;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GFX.time - at, 21);
    frame();
    EXPECT_EQ(box, nullptr);

    // At the arrow, finish takes the arrow away and a confirm closes at once, silently.
    open(1, 5);
    for (int i = 0; i < 10; i++) frame();
    ASSERT_EQ(box->substate, MESSAGE_WAIT_CONFIRM);
    FIGHTSTG_finishMessage(box);
    EXPECT_EQ(((BattleMessageBox*)box)->showArrow, 0);
    frame();
    pressedWord = MENU_PAD_CONFIRM;
    frame();
    pressedWord = 0;
    EXPECT_EQ(box->state, TASK_DESTROY);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(MessageBoxTest, ValuesAndNamesNeverReadPastWhatTheyIndex) {
    // A partner name that fills its field with no end, followed by more bytes.
    memset(pcPartners[0].info.name, 'N', sizeof pcPartners[0].info.name);
    pcPartners[0].info.exp = 0x4E4E4E4E;
    EXPECT_EQ(play(2, 66, 0).pages,
              std::vector<std::string>{"127:22[" + std::string(sizeof pcPartners[0].info.name, 'N') + "] / 127:66"});

    // Entries and names the text files do not hold, and slots outside a side.
    EXPECT_EQ(play(1, 5000).pages, std::vector<std::string>{""});
    EXPECT_EQ(play(1, -3).pages, std::vector<std::string>{""});
    EXPECT_EQ(play(7, 41, 16, 3).pages, std::vector<std::string>{"127:22 / 127:41"});
    EXPECT_EQ(play(7, 41, 0, -1).pages, std::vector<std::string>{"127:22 / 127:41"});
    EXPECT_EQ(play(13, -9).pages, std::vector<std::string>{"127:78 / 127:79"});
    EXPECT_EQ(play(19, 16, 100000).pages, std::vector<std::string>{"127:22[78:33] / "});
    // An enemy whose record the table lacks has no name.
    FIGHTSTG_battle.state.fighters[1][0].id = 999;
    EXPECT_EQ(play(6, 16).pages, std::vector<std::string>{"127:22 / 127:37"});
    FIGHTSTG_battle.state.fighters[1][0].id = 60;
    // Hits times damage past 32 bits stops at the largest number.
    EXPECT_EQ(play(16, 0, 100000, 100000).pages,
              std::vector<std::string>{"127:22[" + std::string(24, 'N') + "] / 127:35[100000][100000][2147483647]"});

    // A follow-up read near the queue's end: the cells past it read 0 (side
    // 16, slot 0, number 0), not the fields behind the queue.
    BattleMessageBox* b = open(1, 5);
    b->next = 7;
    b->queue[8] = 16;
    FIGHTSTG_showMessage(box, 11, nullptr);
    EXPECT_EQ(messagePage(b), "127:22[78:33] / 127:34[0]");
    EXPECT_EQ(b->next, 10);
    const Played p = playOut();
    EXPECT_EQ(p.confirms, 1);
    EXPECT_TRUE(p.closed);

    // A box that could not be made takes its calls quietly.
    FIGHTSTG_showMessage(nullptr, 2, nullptr);
    FIGHTSTG_finishMessage(nullptr);
}

}  // namespace
