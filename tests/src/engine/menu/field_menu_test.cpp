// The field-menu strip over a running field stage, driven by pad words: the
// options with and without the extra item, the greyed option late in the
// game, the empty party page, the cancel that only closes and the pick that
// fades out through six pictures into the field menu.
#include "engine/field_menu.h"

#include "fixtures/field/field_run.h"
#include "fixtures/menus/lab_scene.h"
#include "pc/ext_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qzktest::FieldRun;
using qzktest::LabScene;

enum : int32_t { MENU_BUTTON = 0x0008, LATE_STAGE = 0x02D7 };

class StripRun : public FieldRun {
  protected:
    void SetUp() override {
        FieldRun::SetUp();
        files.set(176 + 1, qzktest::namedTable('m', 40));
        scriptPad();
    }
    void TearDown() override {
        *pcItemCountRef(FIELD_MENU_EXTRA_ITEM) = 0;
        FieldRun::TearDown();
    }
    // Enters the stage and opens the strip; runs until it waits for a choice.
    FieldMenu* open(int32_t mode) {
        framesUntil("boot: mode", 1);
        GAME.progress = 10;
        GAME.money = 4321;
        GAME.party[0] = 0;
        GAME.party[1] = GAME.party[2] = -1;
        qzktest::setPartner(0, true);
        GAME.funcs.requestMode(mode, 0);
        framesUntil("boot: mode", 4);
        for (int i = 0; i < 300 && (!field() || field()->state != TASK_RUNNING); i++) frames(1);
        if (!field()) return nullptr;
        press(MENU_BUTTON);
        FieldMenu* m = strip();
        for (int i = 0; i < 100 && m && !(m->task.state == TASK_RUNNING && m->task.substate == 3); i++) frames(1);
        return m;
    }
    FieldMenu* strip() {
        Task* t = field() ? field()->children[FIELD_CHILD_MENU] : nullptr;
        return t && t->update == updateFieldMenu ? reinterpret_cast<FieldMenu*>(t) : nullptr;
    }
    FieldMenuWindows* windows() { return reinterpret_cast<FieldMenuWindows*>(strip()->task.children); }
};

TEST_F(StripRun, FiveOptionsAnEmptyPageAndACancelThatOnlyCloses) {
    FieldMenu* m = open(0x0210);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(5, m->count);
    EXPECT_EQ(0, FIELD_MENU_CHOICE.extra);
    EXPECT_EQ(1, m->option2Enabled);
    FieldMenuWindows* w = windows();
    for (int i = 0; i < 5; i++) EXPECT_EQ("m" + std::to_string(6 + i), LabScene::shown(&w->options[i]->task));
    EXPECT_EQ(nullptr, w->options[5]);
    EXPECT_EQ("m19", LabScene::shown(&w->title->task));
    EXPECT_EQ("m5", LabScene::shown(&w->moneyLabel->task));
    // Page 1 has nobody: string 12 and the placeholders 13 and 14.
    EXPECT_EQ("m12", LabScene::shown(&w->pages[1].name->task));
    EXPECT_EQ("m13", LabScene::shown(&w->pages[1].values[0]->task));
    for (int i = 1; i < 5; i++) EXPECT_EQ("m14", LabScene::shown(&w->pages[2].values[i]->task));
    EXPECT_EQ("m1", LabScene::shown(&w->pages[0].labels[0]->task));
    pressLogical(6);
    EXPECT_EQ(1, m->cursor);
    pressLogical(14);
    int frames_ = 0;
    for (; frames_ < 100 && strip(); frames_++) frames(1);
    EXPECT_EQ(nullptr, strip());
    EXPECT_LT(frames_, 40) << "no fade";
    EXPECT_FALSE(GAME.funcs.isModeChangePending());
    frames(1);
    EXPECT_EQ(0, FIELDSTG_state.menuOpen);
}

TEST_F(StripRun, LateStagesGreyOptionTwoAndAPickFadesIntoTheMenu) {
    *pcItemCountRef(FIELD_MENU_EXTRA_ITEM) = 1;
    FieldMenu* m = open(LATE_STAGE);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(6, m->count);
    EXPECT_EQ(1, FIELD_MENU_CHOICE.extra);
    EXPECT_EQ(0, m->option2Enabled);
    FieldMenuWindows* w = windows();
    EXPECT_EQ("m11", LabScene::shown(&w->options[5]->task));
    EXPECT_EQ(7, LabScene::palette(&w->options[2]->task));
    // Confirming the greyed option keeps the strip open.
    pressLogical(6);
    pressLogical(6);
    ASSERT_EQ(2, m->cursor);
    pressLogical(13);
    frames(2);
    EXPECT_EQ(3, m->task.substate);
    EXPECT_EQ(TASK_RUNNING, m->task.state);
    pressLogical(4);
    pressLogical(13);
    for (int i = 0; i < 100 && m->task.state == TASK_RUNNING; i++) frames(1);
    ASSERT_EQ(TASK_LEAVING, m->task.state);
    // Six pictures of 8 steps of two frames each take 96 frames; the request
    // comes with the next step.
    std::vector<int> perPicture(8, 0);
    int fade = 0;
    for (; fade < 200 && !GAME.funcs.isModeChangePending(); fade++) {
        perPicture[m->task.substate]++;
        frames(1);
    }
    EXPECT_EQ(98, fade);
    EXPECT_EQ((std::vector<int>{16, 16, 16, 16, 16, 16, 2, 0}), perPicture);
    EXPECT_EQ(FIELD_MENU_MODE, GAME.nextMode);
    EXPECT_EQ(1, FIELD_MENU_CHOICE.option);
}

TEST(FieldZone, ModesAndTheFieldMenu) {
    const int32_t saved = GAME.mode, savedField = GAME.fieldMode;
    const struct {
        int32_t mode, fieldMode, zone;
    } cases[] = {{0x210, 0, 0}, {623, 0, 0}, {624, 0, 1}, {726, 0, 1}, {727, 0, -1}, {FIELD_MENU_MODE, 0x2D7, -1},
                 {FIELD_MENU_MODE, 0x270, 1}};
    for (const auto& c : cases) {
        GAME.mode = c.mode;
        GAME.fieldMode = c.fieldMode;
        EXPECT_EQ(c.zone, getFieldZone()) << c.mode;
    }
    GAME.mode = saved;
    GAME.fieldMode = savedField;
}

}  // namespace
