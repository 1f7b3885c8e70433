// A patched stage installed in the field's own table forms: talks ended by
// a zeroed talk, absent versus empty code lists, two condition pairs per
// slot, slot areas up to 64, grown battle sets, hidden spots after the map
// objects, and the double buffers across three installations in a row.
#include "pc/stage_install.h"

#include "engine/conditions.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "pc/stage_catches.h"
#include "pc/stage_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class StageInstall : public ::testing::Test {
  protected:
    FieldState saved;
    SdStage s = {};
    void SetUp() override { saved = FIELDSTG_state; }
    void TearDown() override {
        sdStageFree(&s);
        pcSlotAreasClear();
        FIELDSTG_state = saved;
    }
    static void codes(SdList* l, std::vector<uint16_t> w) {
        w.push_back(0xFFFF);
        sdListFromCodes(l, w.data(), 64);
    }
};

TEST_F(StageInstall, ActorsTalksAndCodeLists) {
    SdActor* a = sdStageAddActor(&s);  // talks all with conditions, absent conditions
    a->character = 7;
    a->image = 3;
    a->x = -5;
    a->dir = 2;
    for (int i = 0; i < 2; i++) {
        SdTalk* t = sdActorAddTalk(a);
        t->entry = 10 + i;
        codes(&t->cond, {0x0101, uint16_t(i)});
    }
    SdActor* b = sdStageAddActor(&s);  // last talk without conditions, empty conditions
    codes(&b->cond, {});
    SdTalk* t = sdActorAddTalk(b);
    t->entry = 30;
    codes(&t->actions, {0x8005, 1});
    sdStageAddActor(&s);  // no talks
    ASSERT_EQ(1, pcActorsInstall(&s));
    FieldActorEntry** list = FIELDSTG_state.actors;
    ASSERT_EQ(pcActorBufNow()->list, list);
    ASSERT_NE(nullptr, list[0]);
    EXPECT_EQ(nullptr, list[3]);
    const FieldActorEntry* e = list[0];
    EXPECT_EQ(nullptr, e->conditions);
    EXPECT_EQ(7, e->id);
    EXPECT_EQ(3, e->image);
    EXPECT_EQ(-5, e->x);
    EXPECT_EQ(2, e->dir);
    ASSERT_NE(nullptr, e->talks);
    EXPECT_EQ(10, e->talks[0].entry);
    EXPECT_EQ(1, e->talks[1].conditions[0].value);
    EXPECT_EQ(0xFFFF, e->talks[1].conditions[1].code);
    // The zeroed talk that ends the first actor's list.
    EXPECT_EQ(nullptr, e->talks[2].conditions);
    EXPECT_EQ(nullptr, e->talks[2].actions);
    EXPECT_EQ(0, e->talks[2].entry);
    const FieldActorEntry* f = list[1];
    ASSERT_NE(nullptr, f->conditions);
    EXPECT_EQ(0xFFFF, f->conditions[0].code);  // a lone end word
    EXPECT_EQ(f->talks, e->talks + 3);          // no zeroed talk after an unconditional last one
    EXPECT_EQ(nullptr, f->talks[0].conditions);
    EXPECT_EQ(0x8005, f->talks[0].actions[0].code);
    EXPECT_EQ(30, f->talks[0].entry);
    EXPECT_EQ(nullptr, list[2]->talks);
}

TEST_F(StageInstall, SlotsKeepTwoPairsAndAtMost64Areas) {
    for (int i = 0; i < 70; i++) {
        SdSlot* slot = sdStageAddSlot(&s);
        slot->type = 8;
        slot->arg = 0x12345;  // cut to 16 bits
        slot->hasArea = 1;
        slot->ax = i;
        slot->aw = 1;
        slot->ah = 1;
        slot->facing = -1;
    }
    codes(&s.slots[0].cond, {1, 2, 3, 4, 5, 6});
    PcStageBuf* b = pcStageBufSpare();
    ASSERT_EQ(1, pcSlotsInstall(&s, b));
    const StageSlot* rows = b->slots;
    const uint16_t three[4] = {1, 2, 3, 4}, none[4] = {0xFFFF, 0, 0xFFFF, 0};
    EXPECT_EQ(0, memcmp(three, rows[0].conditions, sizeof three));
    EXPECT_EQ(0, memcmp(none, rows[1].conditions, sizeof none));
    EXPECT_EQ(0x2345, rows[0].arg);
    EXPECT_EQ(0, rows[70].type);
    EXPECT_EQ(64, pcSlotAreaCount());
    int32_t index = -1, facing = 0;
    EXPECT_EQ(1, pcSlotAreaAt(63, 0, &index, &facing));
    EXPECT_EQ(63, index);
    EXPECT_EQ(0, pcSlotAreaAt(64, 0, &index, &facing));
    pcStageBufSwap();
}

TEST_F(StageInstall, BattleSetsGrowPastFourAreas) {
    s.battles.present = 1;
    s.battles.place = 9;
    s.battles.serial = 3;
    s.battles.nareas = 6;
    for (int a = 0; a < 6; a++) {
        s.battles.areas[a].rate = a;
        s.battles.areas[a].b[7] = SdAreaBattle{100 + a, 2, 3};
    }
    PcStageBuf* b = pcStageBufSpare();
    ASSERT_EQ(1, pcBattlesInstall(&s, b));
    EXPECT_EQ(3, b->battles->serial);
    EXPECT_EQ(9, b->battles->id);
    BattleList* const* lists = b->battles->battles;
    for (int a = 0; a < 6; a++) {
        ASSERT_EQ(&b->lists[a], lists[a]) << a;
        EXPECT_EQ(a, lists[a]->count);
        EXPECT_EQ(100 + a, lists[a]->battles[7]->encounter);
    }
    pcStageBufSwap();
}

TEST_F(StageInstall, HiddenSpotsFollowTheMapObjects) {
    StageTile own[11] = {};
    for (int i = 0; i < 10; i++) {
        own[i].margin = 8;
        own[i].y = (int16_t)(i + 1);
    }
    FIELDSTG_state.objects = own;
    s.nspots = 0;
    for (int i = 0; i < 2; i++) {
        SdSpot spot = {40 + i, 50 + i};
        s.spots = static_cast<SdSpot*>(realloc(s.spots, sizeof(SdSpot) * (size_t)(i + 1)));
        s.spots[s.nspots++] = spot;
    }
    PcStageBuf* b = pcStageBufSpare();
    ASSERT_EQ(1, pcSpotsInstall(&s, b));
    EXPECT_EQ(12, FIELDSTG_objectCount(b->objects));
    EXPECT_EQ(0, memcmp(own, b->objects, sizeof(StageTile) * 10));
    const StageTile& spot = b->objects[11];
    EXPECT_EQ(1, spot.visible);
    EXPECT_EQ(255, spot.anim);
    EXPECT_EQ(100, spot.margin);
    EXPECT_EQ(4, spot.depth);
    EXPECT_EQ(56, spot.frame);
    EXPECT_EQ(41, spot.x);
    EXPECT_EQ(51, spot.y);
    EXPECT_EQ(51, spot.sortY);
    const StageTile zero = {};
    EXPECT_EQ(0, memcmp(&zero, &b->objects[12], sizeof zero));
    pcStageBufSwap();
}

// Added events have no native functions; the stage's own keep theirs by
// position; scripts are copied and texts packed.
Task* nativeStart() { return nullptr; }
void nativeEnd() {}

TEST_F(StageInstall, EventsKeepTheirNativeFunctionsByPosition) {
    FieldEvent own[3] = {{4, nullptr, 0, nativeStart, nativeEnd}, {6, nullptr, 0, nullptr, nativeEnd}, {-1, 0, 0, 0, 0}};
    FIELDSTG_state.events = own;
    for (int id : {4, 6, 30000}) sdStageAddEvent(&s)->id = id;
    s.events[2].isNew = 1;
    const uint16_t script[] = {0};
    sdEventSetScript(&s.events[2], script);
    s.events[1].hasText = 1;
    s.events[1].textFile = 300;
    s.events[1].textEntry = 0x1FFFF;
    PcStageBuf* b = pcStageBufSpare();
    ASSERT_EQ(1, pcEventsInstall(&s, b));
    const FieldEvent* e = b->events;
    EXPECT_EQ(nativeStart, e[0].start);
    EXPECT_EQ(nativeEnd, e[0].end);
    EXPECT_EQ(nullptr, e[1].start);
    EXPECT_EQ(nativeEnd, e[1].end);
    EXPECT_EQ(300 * 65536 + 0xFFFF, e[1].text);
    EXPECT_EQ(nullptr, e[2].start);
    ASSERT_NE(nullptr, e[2].script);
    EXPECT_EQ(0, e[2].script[0]);
    EXPECT_EQ(-1, e[3].id);
    pcStageBufSwap();
}

// Each installation builds into the buffer no field pointer holds: the
// tables of the one before stay readable while the next is built, and the
// third frees only the first's (ASan checks every read).
TEST_F(StageInstall, ThreeInstallationsInARow) {
    const FieldActorEntry* lists[3];
    const StageSlot* slots[3];
    for (int round = 0; round < 3; round++) {
        sdStageFree(&s);
        SdActor* a = sdStageAddActor(&s);
        a->character = 50 + round;
        sdActorAddTalk(a)->entry = round;
        SdSlot* slot = sdStageAddSlot(&s);
        slot->type = 1 + round;
        ASSERT_EQ(1, pcActorsInstall(&s));
        PcStageBuf* b = pcStageBufSpare();
        ASSERT_EQ(1, pcSlotsInstall(&s, b));
        FIELDSTG_state.slots = b->slots;
        pcStageBufSwap();
        lists[round] = FIELDSTG_state.actors[0];
        slots[round] = FIELDSTG_state.slots;
        if (round > 0) {
            EXPECT_EQ(50 + round - 1, lists[round - 1]->id);
            EXPECT_EQ(round - 1, lists[round - 1]->talks[0].entry);
            EXPECT_EQ(round, slots[round - 1]->type);
        }
        EXPECT_EQ(50 + round, FIELDSTG_state.actors[0]->id);
        EXPECT_EQ(1 + round, FIELDSTG_state.slots[0].type);
    }
    EXPECT_NE(lists[0], lists[1]);
}

}  // namespace
