/*
 * Checks the lab mode's data tables and party packing by direct calls, then runs the whole lab
 * under a scripted scene. The LabRun tests set up partners and the party, let frames run until a
 * task reaches a given substate, press pad buttons, and compare the windows, drawn sprites, sounds
 * and GAME state with fixed values. Partners and replaced files must be in place before the first
 * wait, because the lab reads them as it starts. GAME is shared by all the tests, so each one sets
 * the places it relies on. Window texts are the fixture's short names, such as t27 for entry 27 of
 * the lab's text, which ties an expectation to an entry number.
 */
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/mode.h"
#include "engine/pad.h"
#include "engine/text_window.h"
#include "fixtures/menus/lab_scene.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/images_fixture.h"
#include "libgpu.h"
#include "pc/state_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include "lab_states.h"

using qzktest::Drawn;
using qzktest::LabScene;
using qzktest::setPartner;

namespace {

// Substates the tests wait for.
enum { PARTY_CHOICE = 4 };

// The result 0 does not tell a missing creature from a found one, since sprite 0 is also in use in
// the entry table. The nonzero cases are the ones that prove the lookup reaches a row.
TEST(LabTables, FormIconsByCreatureId) {
    struct Case {
        int32_t id, sprite;
    } cases[] = {{0, 0}, {1, 0}, {999, 0}, {366, 0}, {383, 2}, {31, 6}, {5, 34}, {394, 48}, {392, 51}};
    for (const Case& c : cases) EXPECT_EQ(c.sprite, STGVKLAB_getItemSprite(c.id)) << c.id;
    EXPECT_EQ(0, STGVKLAB_getItemB(999));
}

TEST(LabTables, EveryStatedPropertyHolds) {
    std::set<int32_t> sprites, ids;
    int rows = 0;
    // The table ends at the first row whose id is 0. That row is not counted, so LAB_ENTRY_ROWS
    // has to leave it out too.
    for (const LabEntry* e = STGVKLAB_entries; e->id; e++, rows++) {
        sprites.insert(e->sprite);
        ids.insert(e->id);
    }
    EXPECT_EQ(LAB_ENTRY_ROWS, rows);
    // With 52 different values, a lowest of 0 and a highest of 51, each sprite number from 0 to 51
    // must occur at least once. A gap would need a value outside that range to keep the count.
    EXPECT_EQ(52u, sprites.size());
    EXPECT_EQ(0, *sprites.begin());
    EXPECT_EQ(51, *sprites.rbegin());
    for (int t = 0; t < LAB_RECIPE_TABLES; t++) {
        // The first LAB_RECIPE_TABLES rows of the entry table run in step with tableItems, so
        // reordering one without the other fails here.
        EXPECT_EQ(STGVKLAB_entries[t].id, STGVKLAB_tableItems[t]);
        for (int l = 0; l < LAB_RECIPE_LINES; l++) {
            const LabRecipe& line = STGVKLAB_recipes[t][l];
            int named = 0;
            for (int16_t id : line.ids)
                if (id) {
                    named++;
                    // An id of 0 is an unused place in the line and is skipped. Any other id has
                    // to be one the entry table lists, which is why the ids were collected in the
                    // first loop.
                    EXPECT_TRUE(ids.count(id)) << "table " << t << " names " << id;
                }
            // The needed count is stored apart from the ids and must agree with them: a line with
            // two nonzero ids has to say 2.
            EXPECT_EQ(line.needed, named) << "table " << t << " line " << l;
        }
    }
    // This compares where the two tables lie, not what they hold: the recipes must be the ones
    // inside STGVKLAB_data and not a copy.
    EXPECT_EQ(STGVKLAB_recipes[5], STGVKLAB_data.recipes[5]);
    EXPECT_EQ(61440, STGVKLAB_kit.primBufferSize);
    EXPECT_EQ(6, STGVKLAB_kit.faderDepth);
    EXPECT_EQ(0, STGVKLAB_kit.scrollBarDepth);
}

// Packing moves the partners to the front in their old order and leaves -1 behind them, so {2, -1,
// 5} becomes {2, 5, -1} with a count of 2.
TEST(LabParty, CompactionKeepsOrderAndCounts) {
    struct Case {
        int32_t before[3], after[3], count;
    } cases[] = {
        {{-1, 4, -1}, {4, -1, -1}, 1},
        {{2, -1, 5}, {2, 5, -1}, 2},
        {{-1, -1, 7}, {7, -1, -1}, 1},
        {{1, 2, 3}, {1, 2, 3}, 3},
        {{-1, -1, -1}, {-1, -1, -1}, 0},
    };
    // One Lab serves all the cases, so packing has to set partyCount afresh. If it added to the
    // old count, the third case would see 3 instead of 1.
    Lab lab = {};
    for (const Case& c : cases) {
        std::copy(c.before, c.before + 3, GAME.party);
        STGVKLAB_packParty(&lab);
        EXPECT_EQ(c.count, lab.partyCount);
        for (int i = 0; i < 3; i++) EXPECT_EQ(c.after[i], GAME.party[i]) << c.before[0] << c.before[1] << c.before[2];
    }
}

class LabRun : public ::testing::Test {
  protected:
    void SetUp() override { scene.begin(); }
    void TearDown() override { scene.end(); }
    // -1 marks an empty place, while 0 is a real partner number. Call this before the first wait,
    // as the lab packs the party when it starts.
    void party(int32_t a, int32_t b, int32_t c) {
        GAME.party[0] = a;
        GAME.party[1] = b;
        GAME.party[2] = c;
    }
    // Answers false while there is no menu, so it can be polled before the menu is created and
    // while it is being replaced.
    bool menuAt(int32_t substate) {
        LabMenu* m = scene.menu();
        return m && m->task.state == TASK_RUNNING && m->task.substate == substate;
    }
    // Moves down from the current choice to the service wanted, so the service must not lie above
    // that choice. From choice 0, service 1 takes one press. A failed ASSERT returns from this
    // helper alone, and the calling test goes on.
    void toMemberPage(int32_t service) {
        ASSERT_TRUE(scene.until([&] { return menuAt(MENU_OPTION_CHOICE); }));
        for (int i = scene.menu()->choice; i < service; i++) scene.press(LAB_DOWN);
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return menuAt(MENU_MEMBER_CHOICE); }));
    }
    // The menu must exist when this is called, so wait with menuAt first. The window belongs to
    // the menu's task and should be fetched again after the menu changes.
    Task* menuWindow(int slot) { return scene.menu()->task.children[slot]; }
    // The cast checks nothing: it holds only when the screen up is the one service 0 opens.
    // Service 1 opens a different screen, whose substate is read through the plain Task.
    LabPartyScreen* partyScreen() { return (LabPartyScreen*)scene.screen(); }
    bool partyAt(int32_t substate) {
        LabPartyScreen* s = partyScreen();
        return s && s->task.state == TASK_RUNNING && s->task.substate == substate;
    }
    // Counts over all the sounds recorded so far. A test that has already caused the same sound
    // takes the count beforehand and compares the difference.
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }
    bool drew(int32_t sheet, int32_t frame, int32_t x, int32_t y) {
        for (const Drawn& d : scene.drawn)
            if (d.sheet == sheet && d.frame == frame && d.x == x && d.y == y) return true;
        return false;
    }
    LabScene scene;
};

// The party starts as {-1, 4, -1}, so the lab must pack it to {4, -1, -1} by the time its task
// runs. partyCount then tells the filled places, 1, and partySize the places there are, 3.
TEST_F(LabRun, StartsCompactsSlidesItsBackdropAndFadesBackToTheField) {
    setPartner(4, true);
    party(-1, 4, -1);
    ASSERT_TRUE(scene.until([&] { return scene.lab() && scene.lab()->task.state == TASK_RUNNING; }));
    EXPECT_EQ(4, GAME.party[0]);
    EXPECT_EQ(-1, GAME.party[1]);
    EXPECT_EQ(1, scene.lab()->partyCount);
    EXPECT_EQ(3, scene.lab()->partySize);
    std::vector<int32_t> offsets;
    for (int k = 0; k < 196; k++) {
        scene.frame();
        // -1 stays if no backdrop was drawn in this frame, which no expected offset can equal. The
        // backdrop slides along the diagonal, so x == y picks it out and one number describes its
        // position.
        int32_t seen = -1;
        for (const Drawn& d : scene.drawn)
            if (d.depth == 7 && d.sheet == qzktest::SHEET_LAB && d.frame == LAB_BACKDROP_FRAME && d.x == d.y) seen = d.x;
        offsets.push_back(seen);
    }
    // The offset grows by one every two frames and wraps at 96. Frames 1 and 2 give 1, frame 3
    // gives 2, frame 190 gives 191 / 2 = 95, and frame 191 gives 96 % 96 = 0. The 196 frames reach
    // just past that wrap.
    for (int k = 0; k < 196; k++) EXPECT_EQ(k == 0 ? 0 : ((k + 1) / 2) % 96, offsets[k]) << "frame " << k;
    EXPECT_EQ(95, offsets[190]);
    EXPECT_EQ(0, offsets[191]);

    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_OPTION_CHOICE); }));
    scene.press(LAB_CANCEL);
    EXPECT_EQ(1u, soundCount(MENU_SOUND_CANCEL));
    // askedArg starts at -2 so that a request never seen pending cannot pass for the expected
    // argument 0.
    int32_t darkest = 0, framesToField = 0, askedArg = -2;
    // The limit of 60 frames ends the loop if the lab never leaves its mode, and the mode check
    // below then fails instead of the test hanging.
    while (GAME.mode == 0x0D00 && framesToField < 60) {
        // Depth 6 is the kit's faderDepth, which the table test pins. The strongest red seen must
        // reach 255, so the fade has to complete before the mode changes, and the lower bound of
        // 30 frames keeps it from being cut short.
        for (const Drawn& d : scene.drawn)
            if (d.depth == 6 && d.code == 0x2A) darkest = std::max(darkest, d.r);
        scene.frame();
        // The field takes the argument over as it starts, so it is read
        // while the request is still pending.
        if (GAME.funcs.isModeChangePending()) askedArg = GAME.funcs.getModeArg();
        framesToField++;
    }
    EXPECT_EQ(0x0205, GAME.mode);
    EXPECT_EQ(0, askedArg);
    EXPECT_EQ(255, darkest);
    EXPECT_GE(framesToField, 30);
}

// The lab's sprites (archive entry 0) go to (640, 256), where its sheet draws
// from, not to the display at (0, 0); the form icons (entry 2) to (320, 256).
TEST_F(LabRun, ItsPicturesLandWhereItsSheetsDrawFrom) {
    const uint16_t sprites = 0x1234, icons = 0x4321;
    // Entry 1 is four zero bytes that only hold its place, so that the icons come out as entry 2.
    // Each picture is filled with a single pixel value, which shows which of the two landed where.
    scene.served->files[LAB_ARCHIVE_FILE] = qzktest::entryFile(
        {imgFixTable({imgFixTim(2, 4, 2, {sprites})}), std::vector<uint8_t>(4, 0), imgFixTable({imgFixTim(2, 4, 2, {icons})})});
    ASSERT_TRUE(scene.until([&] { return scene.lab() && scene.lab()->task.state == TASK_RUNNING; }));
    // Reads back 4 by 2 pixels of 16 bits, the 8 values that px holds. The expected vectors are
    // therefore eight copies of one value.
    auto at = [](int16_t x, int16_t y) {
        uint16_t px[8] = {};
        RECT r = {x, y, 4, 2};
        StoreImage(&r, px);
        return std::vector<uint16_t>(px, px + 8);
    };
    EXPECT_EQ(std::vector<uint16_t>(8, sprites), at(640, 256));
    EXPECT_EQ(std::vector<uint16_t>(8, icons), at(320, 256));
}

// The lab's tables live in its overlay's data: a table patch can reach them,
// and every entry to the lab starts from the tables as the program began.
TEST_F(LabRun, EveryEntryRestoresTheTablesAPatchChanged) {
    pcRegisterStateScopes();
    EXPECT_EQ(0, stateScopeCheckRanges());
    stateScopeModeEntered(0x0100);  // out of the lab, whatever an earlier test left
    // These are copies taken by value before the tables are changed below. A pointer or reference
    // would follow the change and make the comparisons meaningless.
    const LabEntry entry = STGVKLAB_entries[0];
    const int16_t item = STGVKLAB_tableItems[1];
    const LabWindowPos pos = STGVKLAB_layout[2];
    const int32_t stat = STGVKLAB_pageStats[4];
    const LabRecipe recipe = STGVKLAB_recipes[7][0];
    const LabScreenCreate screen = STGVKLAB_screens[0];
    STGVKLAB_entries[0].sprite = 33;
    STGVKLAB_tableItems[1] = 999;
    STGVKLAB_layout[2].x = 7;
    STGVKLAB_menuStats[0] = 5;
    STGVKLAB_pageStats[4] = 1;
    STGVKLAB_recipes[7][0].needed = 1;
    STGVKLAB_screens[0] = nullptr;
    // The tables must be back by the time the lab's task runs. A restore that waited until the lab
    // was left would fail here, with the patched values still in place.
    ASSERT_TRUE(scene.until([&] { return scene.lab() && scene.lab()->task.state == TASK_RUNNING; }));
    EXPECT_EQ(entry.sprite, STGVKLAB_entries[0].sprite);
    EXPECT_EQ(item, STGVKLAB_tableItems[1]);
    EXPECT_EQ(pos.x, STGVKLAB_layout[2].x);
    EXPECT_EQ(0, STGVKLAB_menuStats[0]);
    EXPECT_EQ(stat, STGVKLAB_pageStats[4]);
    EXPECT_EQ(recipe.needed, STGVKLAB_recipes[7][0].needed);
    EXPECT_EQ(screen, STGVKLAB_screens[0]);
    EXPECT_EQ(2, STGVKLAB_getItemSprite(383));
}

// The lab's own way out ends in mode 0x0205 after a fade of 30 frames or more. A mode requested
// from elsewhere has to start within three frames, with its own argument, and must not be replaced
// by 0x0205.
TEST_F(LabRun, AModeAskedForWhileInTheLabIsTheOneThatStarts) {
    setPartner(4, true);
    party(4, -1, -1);
    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_OPTION_CHOICE); }));
    GAME.funcs.requestMode(0x0F00, 3);
    for (int i = 0; i < 3 && GAME.mode == 0x0D00; i++) scene.frame();
    EXPECT_EQ(0x0F00, GAME.mode);
    EXPECT_EQ(3, GAME.modeArg);
}

// The fixture derives a partner's stats from its number: partner 4 shows 14, 104 and 204, and
// partner 2 shows 12 in the first window. A wrong partner or a wrong stat therefore shows at once.
TEST_F(LabRun, OptionAndMemberPagesFollowThePad) {
    setPartner(4, true);
    party(4, -1, -1);
    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_OPTION_CHOICE); }));
    EXPECT_EQ("t1", LabScene::shown(menuWindow(LAB_MENU_TITLE)));
    EXPECT_EQ("t3", LabScene::shown(menuWindow(LAB_MENU_OPTIONS + 1)));
    size_t before = scene.sounds.size();
    scene.press(LAB_UP);  // at option 0: silent
    EXPECT_EQ(before, scene.sounds.size());
    EXPECT_EQ(0, scene.menu()->choice);
    scene.press(LAB_DOWN);
    EXPECT_EQ(1, scene.menu()->choice);
    EXPECT_EQ(1u, soundCount(MENU_SOUND_CURSOR));
    scene.press(LAB_UP);
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(1u, soundCount(MENU_SOUND_ANSWER));
    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_MEMBER_CHOICE); }));
    // Service 0 offers all three places, filled or not, since an empty one can be given a partner.
    // Service 1 below counts 1 for the same party.
    EXPECT_EQ(3, scene.menu()->memberCount);
    EXPECT_EQ("P4", LabScene::shown(menuWindow(LAB_MENU_NAME)));
    EXPECT_EQ("14", LabScene::shown(menuWindow(LAB_MENU_STAT_VALUES)));
    EXPECT_EQ("104", LabScene::shown(menuWindow(LAB_MENU_STAT_VALUES + 1)));
    EXPECT_EQ("204", LabScene::shown(menuWindow(LAB_MENU_STAT_VALUES + 2)));
    EXPECT_EQ("t24", LabScene::shown(menuWindow(LAB_MENU_TITLE)));
    EXPECT_EQ("t20", LabScene::shown(menuWindow(LAB_MENU_HINT)));
    EXPECT_EQ(0, LabScene::palette(menuWindow(LAB_MENU_HINT)));

    scene.press(LAB_LEFT);  // from place 0 round to the empty place 2
    EXPECT_EQ(2, scene.lab()->member);
    EXPECT_EQ(1u, soundCount(MENU_SOUND_MOVE));
    EXPECT_EQ("t27", LabScene::shown(menuWindow(LAB_MENU_NAME)));
    EXPECT_EQ("t28", LabScene::shown(menuWindow(LAB_MENU_STAT_VALUES)));
    for (int i = 1; i < 5; i++) EXPECT_EQ("t18", LabScene::shown(menuWindow(LAB_MENU_STAT_VALUES + i)));
    // Palette 7 goes with a hint that does not apply here: the place has no partner, so
    // LAB_ENTRIES does nothing.
    EXPECT_EQ(7, LabScene::palette(menuWindow(LAB_MENU_HINT)));
    before = scene.sounds.size();
    scene.press(LAB_ENTRIES);  // an empty place has no entries to show
    EXPECT_EQ(before, scene.sounds.size());
    EXPECT_TRUE(menuAt(MENU_MEMBER_CHOICE));

    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_OPTION_CHOICE); }));
    EXPECT_EQ(0, scene.menu()->choice);

    // The slot service cycles the filled places only: one here.
    toMemberPage(1);
    EXPECT_EQ(1, scene.menu()->memberCount);
    size_t moves = soundCount(MENU_SOUND_MOVE);
    scene.press(LAB_LEFT);
    scene.press(LAB_RIGHT);
    // The last visit left the member at the empty place 2. Service 1 has just place 0 to offer, so
    // the member has to be 0 again, and left and right neither move it nor sound.
    EXPECT_EQ(0, scene.lab()->member);
    EXPECT_EQ(moves, soundCount(MENU_SOUND_MOVE));
    EXPECT_EQ("", LabScene::shown(menuWindow(LAB_MENU_HINT)));
    // Its screen opens on its option page; cancel there brings the page back.
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return scene.screen() && scene.screen()->state == TASK_RUNNING && scene.screen()->substate == 2; }));
    EXPECT_EQ(1, scene.menu()->picked);
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && menuAt(MENU_MEMBER_CHOICE); }));
    EXPECT_EQ(0, scene.lab()->member);
    EXPECT_EQ("P4", LabScene::shown(menuWindow(LAB_MENU_NAME)));
}

// The candidates are the available partners not yet in the party, here 2 and 5, followed by -1 for
// the empty choice. Picking that for place 1 turns {4, 0, 6} into {4, -1, 6}, which is packed to
// {4, 6, -1}.
TEST_F(LabRun, ExchangingAPlaceForTheEmptyChoiceCompactsTheParty) {
    // Sets all eight partners, so the list of candidates does not depend on what was available
    // before.
    for (int p : {0, 2, 4, 5, 6}) setPartner(p, true);
    for (int p : {1, 3, 7}) setPartner(p, false);
    party(4, 0, 6);
    toMemberPage(0);
    scene.press(LAB_RIGHT);
    EXPECT_EQ("P0", LabScene::shown(menuWindow(LAB_MENU_NAME)));
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return partyAt(PARTY_CHOICE); }));
    LabPartyScreen* s = partyScreen();
    ASSERT_EQ(3, s->count);
    EXPECT_EQ(2, s->partners[0]);
    EXPECT_EQ(5, s->partners[1]);
    EXPECT_EQ(-1, s->partners[2]);
    EXPECT_EQ(PANEL_LEVEL_MAX, scene.menu()->panels[3].level);  // the place's portrait stays under the screen
    Task** w = s->task.children;
    EXPECT_EQ("t29", LabScene::shown(w[LAB_PARTY_TITLE]));
    EXPECT_EQ("P2", LabScene::shown(w[LAB_PARTY_NAME]));
    EXPECT_EQ("12", LabScene::shown(w[LAB_PARTY_VALUES]));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 49, 184, 182));  // browsing arrows
    scene.press(LAB_RIGHT);
    EXPECT_EQ("P5", LabScene::shown(w[LAB_PARTY_NAME]));
    scene.press(LAB_RIGHT);
    EXPECT_EQ("t27", LabScene::shown(w[LAB_PARTY_NAME]));
    EXPECT_EQ("t28", LabScene::shown(w[LAB_PARTY_VALUES]));
    size_t confirms = soundCount(MENU_SOUND_CONFIRM);
    scene.press(LAB_ENTRIES);  // nothing to look at on the empty choice
    EXPECT_EQ(confirms, soundCount(MENU_SOUND_CONFIRM));
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && menuAt(MENU_MEMBER_CHOICE); }));
    EXPECT_EQ(4, GAME.party[0]);
    EXPECT_EQ(6, GAME.party[1]);
    EXPECT_EQ(-1, GAME.party[2]);
    EXPECT_EQ(2, scene.lab()->partyCount);
    // The member stays at place 1, but packing has moved partner 6 there, so the page must be
    // refreshed to show P6 and not the partner removed.
    EXPECT_EQ(1, scene.lab()->member);
    EXPECT_EQ("P6", LabScene::shown(menuWindow(LAB_MENU_NAME)));
    EXPECT_EQ(PANEL_LEVEL_MAX, scene.menu()->panels[3].level);
}

TEST_F(LabRun, PortraitsStepThroughTheGamesAnimationEveryTwelveTicks) {
    setPartner(4, true);
    party(4, -1, -1);
    toMemberPage(0);
    std::vector<int32_t> shownFrames;
    for (int i = 0; i < 80; i++) {
        scene.frame();
        int32_t f = -1;
        for (const Drawn& d : scene.drawn)
            if (d.sheet == qzktest::SHEET_LAB && d.x == 165 && d.y == 129) f = d.frame;
        shownFrames.push_back(f);
    }
    const std::vector<int32_t> loop = {25, 26, 27, 28, 27, 26};  // partner 4's portrait animation
    std::vector<int32_t> runs;
    std::vector<int32_t> sequence;
    // Turns one frame number per tick into a list of runs: sequence holds the pictures in order
    // and runs how many ticks each stayed.
    for (size_t i = 0; i < shownFrames.size(); i++) {
        ASSERT_NE(-1, shownFrames[i]) << i;
        if (i == 0 || shownFrames[i] != shownFrames[i - 1]) {
            sequence.push_back(shownFrames[i]);
            runs.push_back(1);
        } else {
            runs.back()++;
        }
    }
    ASSERT_GE(sequence.size(), 5u);
    // The first and last runs are left out because the 80 frames may begin or end in the middle of
    // a picture.
    for (size_t i = 1; i + 1 < runs.size(); i++) EXPECT_EQ(12, runs[i]) << i;
    size_t at = std::find(loop.begin(), loop.end(), sequence[0]) - loop.begin();
    ASSERT_LT(at, loop.size());
    for (size_t i = 0; i < sequence.size(); i++) EXPECT_EQ(loop[(at + i) % loop.size()], sequence[i]) << i;
}

// With no other partner available and one place filled, even the empty choice is missing, as it
// would leave the party with nobody. The count is then 0, and confirm gives the cancel sound and
// stays on the page.
TEST_F(LabRun, ASolePartnerIsNeverExchangedForNobody) {
    setPartner(4, true);
    party(4, -1, -1);
    toMemberPage(0);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return partyAt(PARTY_CHOICE); }));
    EXPECT_EQ(0, partyScreen()->count);
    EXPECT_EQ(7, LabScene::palette(partyScreen()->task.children[LAB_PARTY_HINT]));
    size_t cancels = soundCount(MENU_SOUND_CANCEL);
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(cancels + 1, soundCount(MENU_SOUND_CANCEL));
    EXPECT_TRUE(partyAt(PARTY_CHOICE));
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && menuAt(MENU_MEMBER_CHOICE); }));
    EXPECT_EQ(4, GAME.party[0]);
    EXPECT_EQ(1, scene.lab()->partyCount);
}

// Partner 2 is the sole candidate. The empty choice is left out because partner 4 is alone in the
// party, so the count is 1 and there is nothing to browse to.
TEST_F(LabRun, OneCandidateOffersNoEmptyChoiceAndNoArrows) {
    setPartner(4, true);
    setPartner(2, true);
    party(4, -1, -1);
    toMemberPage(0);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return partyAt(PARTY_CHOICE); }));
    ASSERT_EQ(1, partyScreen()->count);
    EXPECT_EQ(2, partyScreen()->partners[0]);
    EXPECT_EQ(-1, partyScreen()->partners[1]);
    scene.press(LAB_LEFT);
    EXPECT_EQ(0, partyScreen()->pick);
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 49, 184, 182));
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 50, 256, 182));
    // An empty place never offers the empty choice.
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && menuAt(MENU_MEMBER_CHOICE); }));
    scene.press(LAB_RIGHT);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return partyAt(PARTY_CHOICE); }));
    // Place 1 is already empty, so choosing nobody would change nothing and the count stays 1.
    // Confirming puts partner 2 there and gives {4, 2, -1}.
    EXPECT_EQ(1, partyScreen()->count);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && menuAt(MENU_MEMBER_CHOICE); }));
    EXPECT_EQ(4, GAME.party[0]);
    EXPECT_EQ(2, GAME.party[1]);
    EXPECT_EQ(2, scene.lab()->partyCount);
}

// Partner 4 holds forms 100-105 (creature rows 0-5), 102 and 104 slotted,
// 104 its battle form.
void entryPartner(int32_t forms, bool slotted) {
    setPartner(4, true);
    Partner& p = pcPartners[4];
    for (int i = 0; i < forms; i++) {
        p.info.entries[i].id = (int16_t)(100 + i);
        p.info.entries[i].level = (int8_t)(20 + i);
    }
    // The top bits of a skill are flags and the rest is its number: 0x8000 | 5 is shown as s5 in
    // palette 3, and 0x4000 is shown in palette 4. A skill without either flag uses palette 0.
    p.info.entries[2].skills[0] = (int16_t)(0x8000 | 5);
    p.info.entries[2].skills[1] = 0x4000 | 6;
    p.info.entries[2].skills[2] = 7;
    // The slots hold form ids, not positions in entries, and 0 means an empty slot.
    p.info.slots[0] = slotted ? 102 : 0;
    p.info.slots[1] = slotted ? 104 : 0;
    p.battleVaskvolve = 104;
    // 995 is chosen close to the cap of 999, so that the form's bonus pushes the sum over it: 995
    // - 3 + 21 = 1013. The 3 is status[0] below.
    p.info.stats[6] = 995;
    p.info.stats[7] = 40;
    p.info.status[0] = 3;
    p.info.status[2] = 2;
}

TEST_F(LabRun, EntryListShowsSlottedFormsFirstWithCappedStats) {
    entryPartner(6, true);
    party(4, -1, -1);
    toMemberPage(0);
    scene.press(LAB_ENTRIES);
    ASSERT_TRUE(scene.until([&] {
        LabMenu* m = scene.menu();
        Task* list = m ? m->task.children[LAB_MENU_PANEL] : nullptr;
        return list && list->state == TASK_RUNNING && list->substate == LIST_INPUT;
    }));
    LabEntryList* list = (LabEntryList*)scene.menu()->task.children[LAB_MENU_PANEL];
    ASSERT_EQ(6, list->count);
    // The slotted forms 102 and 104 come first in slot order, and the others follow in the order
    // the partner holds them.
    const int32_t order[6] = {102, 104, 100, 101, 103, 105};
    for (int i = 0; i < 6; i++) EXPECT_EQ(order[i], list->ids[i]);
    Task** w = list->task.children;
    EXPECT_EQ("t31", LabScene::shown(w[LAB_LIST_TITLE]));
    EXPECT_EQ("n2", LabScene::shown(w[LAB_LIST_OPTIONS]));
    EXPECT_EQ("n4", LabScene::shown(w[LAB_LIST_OPTIONS + 1]));
    EXPECT_EQ(0, LabScene::palette(w[LAB_LIST_OPTIONS]));
    // Form 104 is the battle form, and palette 1 sets it apart from 102, which is slotted as well
    // but uses palette 0.
    EXPECT_EQ(1, LabScene::palette(w[LAB_LIST_OPTIONS + 1]));
    EXPECT_EQ("22", LabScene::shown(w[LAB_LIST_VALUES + 13]));
    // Strength 995 - 3 lowered + the form's 21 is capped; defense 40 + 22.
    EXPECT_EQ("999", LabScene::shown(w[LAB_LIST_VALUES]));
    EXPECT_EQ("62", LabScene::shown(w[LAB_LIST_VALUES + 1]));
    const int32_t palettes[6] = {6, 0, 0, 0, 6, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(palettes[i], LabScene::palette(w[LAB_LIST_VALUES + i])) << i;
    EXPECT_EQ("20", LabScene::shown(w[LAB_LIST_VALUES + 6]));
    EXPECT_EQ("s5", LabScene::shown(w[LAB_LIST_SKILLS]));
    EXPECT_EQ(3, LabScene::palette(w[LAB_LIST_SKILLS]));
    EXPECT_EQ(4, LabScene::palette(w[LAB_LIST_SKILLS + 1]));
    EXPECT_EQ(0, LabScene::palette(w[LAB_LIST_SKILLS + 2]));
    EXPECT_EQ("", LabScene::shown(w[LAB_LIST_SKILLS + 3]));
    ASSERT_NE(nullptr, w[LAB_LIST_SCROLL_BAR]);
    bool down = false, up = false;
    // The arrows are gathered over 20 frames, so a single frame without one does not decide the
    // result. At the top of the list just the down arrow may appear.
    for (int i = 0; i < 20; i++) {
        scene.frame();
        down = down || drew(qzktest::SHEET_LAB, 53, 291, 85);
        up = up || drew(qzktest::SHEET_LAB, 52, 291, 45);
    }
    EXPECT_TRUE(down);
    EXPECT_FALSE(up);
    // Three rows fit on the page. Two presses take the cursor to row 2, and the third scrolls by
    // 1, so the selected form is ids[3], which is 101, or n1.
    for (int i = 0; i < 3; i++) scene.press(LAB_DOWN);
    EXPECT_EQ(1, list->scroll);
    EXPECT_EQ(2, list->cursor);
    EXPECT_EQ(1, ((ScrollBar*)w[LAB_LIST_SCROLL_BAR])->pos);
    EXPECT_EQ("n1", LabScene::shown(w[LAB_LIST_NAME]));  // ids[1 + 2]
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_MEMBER_CHOICE); }));
    EXPECT_EQ(nullptr, scene.menu()->task.children[LAB_MENU_PANEL]);
}

// Three forms fill the three visible rows exactly, so this is the largest list that needs neither
// bar nor arrows.
TEST_F(LabRun, ThreeFormsNeedNoScrollBar) {
    entryPartner(3, false);
    party(4, -1, -1);
    toMemberPage(0);
    scene.press(LAB_ENTRIES);
    LabEntryList* list = nullptr;
    ASSERT_TRUE(scene.until([&] {
        list = scene.menu() ? (LabEntryList*)scene.menu()->task.children[LAB_MENU_PANEL] : nullptr;
        return list && list->task.state == TASK_RUNNING && list->task.substate == LIST_INPUT;
    }));
    EXPECT_EQ(3, list->count);
    EXPECT_EQ(nullptr, list->task.children[LAB_LIST_SCROLL_BAR]);
    bool arrow = false;
    for (int i = 0; i < 20; i++) {
        scene.frame();
        arrow = arrow || drew(qzktest::SHEET_LAB, 53, 291, 85) || drew(qzktest::SHEET_LAB, 52, 291, 45);
    }
    EXPECT_FALSE(arrow);
}

}  // namespace

namespace {

// A partner without forms still opens its list, which then shows t27 in the first row and no
// details, unlike the empty choice, where the button does nothing. Closing it must bring back the
// same pick, the lower row and the menu's portrait.
TEST_F(LabRun, ACandidatesEmptyEntryListAndTheWayBack) {
    setPartner(4, true);
    setPartner(2, true);  // no form entries at all
    setPartner(5, true);
    party(4, -1, -1);
    toMemberPage(0);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return partyAt(PARTY_CHOICE); }));
    scene.press(LAB_RIGHT);
    EXPECT_EQ(1, partyScreen()->pick);
    scene.press(LAB_LEFT);
    EXPECT_EQ(0, partyScreen()->pick);
    // The page's row adds 122 to the window's height on the screen: row 1 puts the name at 145,
    // and row 0, used while the list is open, at 23.
    EXPECT_EQ(23 + 122, ((TextWindow*)partyScreen()->task.children[LAB_PARTY_NAME])->y);
    scene.press(LAB_ENTRIES);
    LabEntryList* list = nullptr;
    ASSERT_TRUE(scene.until([&] {
        list = partyScreen() ? (LabEntryList*)partyScreen()->task.children[LAB_PARTY_PANEL] : nullptr;
        return list && list->task.state == TASK_RUNNING && list->task.substate == LIST_INPUT;
    }));
    // Runs one more frame with the list already taking input, so the sprites checked below come
    // from its settled page.
    scene.frame();
    EXPECT_EQ(0, list->count);
    Task** w = list->task.children;
    EXPECT_EQ("t30", LabScene::shown(w[LAB_LIST_TITLE]));
    EXPECT_EQ("t27", LabScene::shown(w[LAB_LIST_OPTIONS]));
    EXPECT_EQ("", LabScene::shown(w[LAB_LIST_OPTIONS + 1]));
    EXPECT_EQ("", LabScene::shown(w[LAB_LIST_NAME]));
    EXPECT_EQ("", LabScene::shown(w[LAB_LIST_VALUES]));
    EXPECT_EQ(nullptr, w[LAB_LIST_SCROLL_BAR]);
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 42, 84, 100));  // no details panel
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 34, 146, 42));
    // The candidate's stats moved to the top left, the menu's portrait gone.
    EXPECT_EQ(0, partyScreen()->pageRow);
    EXPECT_EQ("P2", LabScene::shown(partyScreen()->task.children[LAB_PARTY_NAME]));
    EXPECT_EQ(23, ((TextWindow*)partyScreen()->task.children[LAB_PARTY_NAME])->y);
    EXPECT_EQ(0, scene.menu()->panels[3].level);
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return partyAt(PARTY_CHOICE); }));
    EXPECT_EQ(0, partyScreen()->pick);
    EXPECT_EQ(1, partyScreen()->pageRow);
    EXPECT_EQ(23 + 122, ((TextWindow*)partyScreen()->task.children[LAB_PARTY_NAME])->y);
    EXPECT_EQ("P2", LabScene::shown(partyScreen()->task.children[LAB_PARTY_NAME]));
    EXPECT_EQ(PANEL_LEVEL_MAX, scene.menu()->panels[3].level);
    EXPECT_EQ(TASK_RUNNING, scene.menu()->task.state);
}


// A replaced text file may point a string anywhere: only strings that lie
// whole inside the file are shown, and the rest of the lab runs on.
TEST_F(LabRun, ATextEntryPointingOutsideItsFileShowsNothing) {
    std::vector<uint8_t> text = qzktest::namedTable('t', 50);
    // The file starts with four bytes, then one 32-bit offset per entry, so the offset of entry 2
    // lies at byte 12.
    auto point = [&](int32_t entry, uint32_t at) { memcpy(&text[4 + 4 * (size_t)entry], &at, 4); };
    point(1, 0x10000);     // far past the file's last sector
    point(2, 0xFFFFFFF0);  // wraps if added carelessly
    scene.served->files[LAB_TEXT_BASE + LANGUAGE] = text;
    scene.served->files.erase(LAB_SKILL_INFO_TEXT_BASE + LANGUAGE);  // no file at all
    setPartner(4, true);
    party(4, -1, -1);
    ASSERT_TRUE(scene.until([&] { return menuAt(MENU_OPTION_CHOICE); }));
    Task* slots[5] = {};
    // The five cases are a good entry, the two bad offsets, a file that is not there, and id 50,
    // one past the last of the 50 entries. The good one shows that the changed file is still read,
    // so the blanks come from the single entries.
    const int32_t base[5] = {LAB_TEXT_BASE, LAB_TEXT_BASE, LAB_TEXT_BASE, LAB_SKILL_INFO_TEXT_BASE, LAB_TEXT_BASE};
    const int32_t id[5] = {0, 1, 2, 0, 50};
    const char* expected[5] = {"t0", "", "", "", ""};
    for (int i = 0; i < 5; i++) {
        TextWindow* w = labWindow(&slots[i], 3, 10, 10 + 14 * i);
        ASSERT_NE(nullptr, w);
        labSetString(w, base[i], id[i]);
        EXPECT_EQ(expected[i], LabScene::shown(slots[i])) << i;
    }
    // Leaving as usual proves that the bad strings stopped nothing: the menu still takes the pad
    // and the lab still reaches the field.
    scene.press(LAB_CANCEL);
    EXPECT_TRUE(scene.until([&] { return GAME.mode == 0x0205; }));
}

}  // namespace
