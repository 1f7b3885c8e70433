// Layer slots, layer operations, draw callbacks and the word-wide ordering
// table mirror.
#include "engine/gfx.h"
#include "engine/heap.h"
#include "pc/gfx_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the global layer table through its function pointers and checks the slots, the per-layer
// settings, the callback lists and the drawing order of packets. Layers sit in slots without gaps,
// so the tests compare the ids in slot order after each create, destroy or move. Callbacks and
// packets are linked lists, which the helpers walk from the head or from the deepest table entry.
// The table is shared by the tests, so the fixture empties it after each one.
const RECT SCREEN = {0, 0, 320, 240};

class Layers : public ::testing::Test {
  protected:
    void TearDown() override {
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
    }
    std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        // Stops at the first empty slot, so a gap left by a destroy or a move shows up as a list
        // that is too short.
        for (int i = 0; i < GFX_LAYER_SLOTS && GFX.layers[i]; i++) out.push_back(GFX.layerIds[i]);
        return out;
    }
};

TEST_F(Layers, SlotsFillInOrderAndCloseTheirGaps) {
    for (int32_t id : {0x1000, 0x1001, 0x1002, 0x1004}) ASSERT_NE(GFX.funcs.createLayer(&SCREEN, 3, id), nullptr);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0x1000, 0x1001, 0x1002, 0x1004}));
    EXPECT_EQ(GFX.funcs.destroyLayer(0x1001), 1);
    EXPECT_EQ(GFX.funcs.destroyLayer(0x1001), 0);
    EXPECT_EQ(ids(), (std::vector<int32_t>{0x1000, 0x1002, 0x1004}));
    EXPECT_EQ(GFX.layers[3], nullptr);
    // The layer with id 0x1004 moved from slot 3 to slot 2, and a lookup by id must follow it
    // there.
    EXPECT_EQ(GFX.funcs.getLayer(0x1004), GFX.layers[2]);
    EXPECT_EQ(GFX.funcs.getLayer(0x1001), nullptr);
}

// The table length is 1 << shift and the shift may be 1 to 12, so the largest table has 4096
// entries. The two refused calls must not use up a slot: the big layer and ids 2 to
// GFX_LAYER_SLOTS then fill every one, and the next creation fails for want of a slot.
TEST_F(Layers, CreationIsRefusedWithoutASlotOrWithAShiftOutsideTheTable) {
    EXPECT_EQ(GFX.funcs.createLayer(&SCREEN, 0, 1), nullptr);
    EXPECT_EQ(GFX.funcs.createLayer(&SCREEN, 13, 1), nullptr);
    Layer* big = GFX.funcs.createLayer(&SCREEN, 12, 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->otLen, 4096);
    for (int32_t id = 2; id <= GFX_LAYER_SLOTS; id++) ASSERT_NE(GFX.funcs.createLayer(&SCREEN, 1, id), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GFX.funcs.createLayer(&SCREEN, 1, 0x77), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: no free layer slot for id 0x77\n");
}

TEST_F(Layers, ResetFreesAllThirtyLayersIdZeroIncluded) {
    ASSERT_NE(GFX.funcs.createLayer(&SCREEN, 2, 0), nullptr);
    for (int32_t id = 1; id < GFX_LAYER_SLOTS; id++) ASSERT_NE(GFX.funcs.createLayer(&SCREEN, 2, id), nullptr);
    EXPECT_EQ(GFX.funcs.destroyLayer(0), 0);  // id 0 cannot be found by id
    GFX.funcs.reset();
    for (Layer* l : GFX.layers) EXPECT_EQ(l, nullptr);
    int modeBlocks = 0;
    // Adds 1 for each block with the mode tag; reset has to return the layers' memory as well as
    // empty the slots.
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) modeBlocks += pcHeapBlockTag(b) == HEAP_TAG_MODE;
    EXPECT_EQ(modeBlocks, 0);
}

// The layer `id` goes to the slot `target` held before the move, plus `delta`, clamped to the used
// slots. With 1, 2, 3, 4 in slots 0 to 3, moving 1 to target 3 with delta 0 puts it in slot 2,
// which gives 2, 3, 1, 4.
struct MoveCase {
    const char* label;
    int32_t id, target, delta;
    std::vector<int32_t> want;
};

TEST_F(Layers, MoveKeepsTheSlotsCompactAndClampsItsTarget) {
    const MoveCase cases[] = {
        {"before b lands after b", 1, 3, 0, {2, 3, 1, 4}},
        {"after b lands before b", 4, 2, 0, {1, 4, 2, 3}},
        {"negative clamps to slot 0", 3, 1, -5, {3, 1, 2, 4}},
        {"far past the end goes last", 1, 2, 40, {2, 3, 4, 1}},
        {"missing target does nothing", 1, 9, 0, {1, 2, 3, 4}},
        {"missing layer does nothing", 9, 1, 0, {1, 2, 3, 4}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (int32_t id = 1; id <= 4; id++) ASSERT_NE(GFX.funcs.createLayer(&SCREEN, 2, id), nullptr);
        GFX.funcs.moveLayer(c.id, c.target, c.delta);
        EXPECT_EQ(ids(), c.want);
        GFX.funcs.reset();
    }
}

TEST_F(Layers, ScrollViewRectBackgroundAndDepthMapping) {
    Layer* l = GFX.funcs.createLayer(&SCREEN, 8, 0x1000);
    ASSERT_NE(l, nullptr);
    Vec2 s;
    // Scroll has 8 fraction bits and whole pixels round down, so -1 reads back as -1 while 255
    // reads as 0.
    l->setScroll(l, -1, 255);
    l->getScroll(l, &s);
    EXPECT_EQ(s.x, -1);
    EXPECT_EQ(s.y, 0);
    l->setScroll(l, 10 << 8, 20 << 8);
    l->addScroll(l, 1 << 8, -(5 << 8));
    l->setClipPos(l, 4, 6);
    l->setClipSize(l, 100, 50);
    l->setOffset(l, 2, 3);
    Rect16 r;
    l->getViewRect(l, &r);
    // Clip position plus whole scroll minus offset: the scroll is now 10 + 1 = 11 across and 20 -
    // 5 = 15 down.
    EXPECT_EQ(r.x, 4 + 11 - 2);
    EXPECT_EQ(r.y, 6 + 15 - 3);
    EXPECT_EQ(r.w, 100);
    EXPECT_EQ(r.h, 50);

    // The background is switched on by any non-zero colour component; black turns it off.
    const std::pair<std::vector<int32_t>, int> colours[] = {{{0, 0, 0}, 0}, {{0, 0, 1}, 1}, {{9, 0, 0}, 1}};
    for (const auto& c : colours) {
        l->setBgColor(l, c.first[0], c.first[1], c.first[2]);
        EXPECT_EQ(l->env.isbg, c.second);
    }

    // With shift 8 a 16-bit depth loses its low 8 bits: 0xFFFF reaches entry 255 and 0x0100 entry
    // 1. getOtEntry takes the entry's index directly.
    EXPECT_EQ(l->getOtEntryZ(l, 0xFFFF), &l->ot[0][255]);
    EXPECT_EQ(l->getOtEntryZ(l, 0x0100), &l->ot[0][1]);
    EXPECT_EQ(l->getOtEntry(l, 7), &l->ot[0][7]);
    EXPECT_EQ(l->getOtEntry(l, 9999), &l->ot[0][255]);  // never past the table
    EXPECT_EQ(l->getOtEntryZ(l, -1), &l->ot[0][0]);
    EXPECT_EQ(l->getOtShift(l), 8);
}

std::vector<std::pair<int32_t, int32_t>> runOrder;

// The callback is not told its priority, so the second number is just 0 and a run is recognised by
// its param.
void recordRun(void*, Layer*, int32_t param) { runOrder.push_back({param, 0}); }

std::vector<std::pair<int32_t, int32_t>> listed(const Layer* l) {
    std::vector<std::pair<int32_t, int32_t>> out;
    // Element 0 is the head of the list and holds no callback, so an array of n elements has room
    // for n - 1 callbacks.
    for (const HostDrawCallback* c = l->callbacks[0].next; c; c = c->next) out.push_back({c->priority, c->param});
    return out;
}

TEST_F(Layers, SortedCallbacksRunInDescendingPriorityFirstAddedFirst) {
    Layer* l = GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    l->allocCallbacks(l, 8);
    const int32_t prio[] = {7, 9, 9, 3, 2147483647, 9, 1};
    for (int32_t i = 0; i < 7; i++) l->addSortedCallback(l, recordRun, nullptr, prio[i], i);
    const std::vector<std::pair<int32_t, int32_t>> want = {{2147483647, 4}, {9, 1}, {9, 2}, {9, 5},
                                                           {7, 0},          {3, 3}, {1, 6}};
    EXPECT_EQ(listed(l), want);
    // Seven callbacks and the head fill all 8 elements, so this add is dropped and the count stays
    // put.
    l->addSortedCallback(l, recordRun, nullptr, 5, 7);  // the array is full
    EXPECT_EQ(l->callbackCount, 8);
    runOrder.clear();
    l->runCallbacks(l);
    ASSERT_EQ(runOrder.size(), 7u);
    EXPECT_EQ(runOrder[0].first, 4);
    EXPECT_EQ(runOrder[6].first, 6);
    // Only the head is left after a run.
    EXPECT_EQ(l->callbackCount, 1);
    EXPECT_EQ(l->callbacks[0].next, nullptr);
    runOrder.clear();
    l->runCallbacks(l);
    EXPECT_TRUE(runOrder.empty());  // callbacks live for one frame
}

TEST_F(Layers, PlainAndSortedAddsMixWithoutCuttingTheList) {
    Layer* l = GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    l->allocCallbacks(l, 8);
    l->addSortedCallback(l, recordRun, nullptr, 9, 0);
    l->addSortedCallback(l, recordRun, nullptr, 1, 1);
    // Priority 5 is linked between 9 and 1, so the newest array element is no longer the end of
    // the list. The plain add that follows must go behind priority 1; linked behind the newest
    // element, it would cut that one off.
    l->addSortedCallback(l, recordRun, nullptr, 5, 2);  // element 2 is not the tail of the list
    l->addCallback(l, recordRun, nullptr);              // param 0 as every plain entry
    // The plain entry is the fourth one added and so sits in element 4; the new param tells it
    // apart from the first callback, which also has 0.
    l->callbacks[4].param = 3;
    l->addSortedCallback(l, recordRun, nullptr, 4, 4);
    const std::vector<std::pair<int32_t, int32_t>> want = {{9, 0}, {5, 2}, {4, 4}, {1, 1}, {0, 3}};
    EXPECT_EQ(listed(l), want);

    Layer* plain = GFX.funcs.createLayer(&SCREEN, 2, 0x1001);
    plain->allocCallbacks(plain, 3);
    for (int i = 0; i < 4; i++) plain->addCallback(plain, recordRun, nullptr);
    EXPECT_EQ(plain->callbackCount, 3);
    EXPECT_EQ(listed(plain).size(), 2u);

    // This layer never had a callback array allocated: both adds must be ignored and the run must
    // do nothing.
    Layer* none = GFX.funcs.createLayer(&SCREEN, 2, 0x1002);
    none->addCallback(none, recordRun, nullptr);
    none->addSortedCallback(none, recordRun, nullptr, 1, 1);
    runOrder.clear();
    none->runCallbacks(none);
    EXPECT_TRUE(runOrder.empty());
}

struct OneWordPrim {
    P_TAG tag;
    uint32_t word;
};

// The chain from the table's last entry, as the kit draws it.
std::vector<const void*> drawChain(const Layer* l) {
    std::vector<const void*> out;
    const P_TAG* p = &l->ot[0][l->otLen - 1];
    // The limit of 64 ends the walk if a wrong link closes the chain into a loop.
    while (p->addr != TERMPRIM_ADDR && out.size() < 64) {
        p = (const P_TAG*)p->addr;
        // Table entries are tags of length 0 and only link onwards; packets have a length of their
        // own.
        if (p->len) out.push_back(p);
    }
    return out;
}

// The mirror is a second table of pointer-sized words for code that links packets the console's
// way. Merging moves its chains into the table that is drawn, ahead of what is already linked at
// the same depth. In entry 1, packets 2 and 1 therefore come before packet 0, and 2 before 1
// because each add goes to the front.
TEST_F(Layers, MirrorChainsGoInFrontOfKitLinksAndAreClearedWithTheTable) {
    GFX.funcs.allocPrimBuffers(0);
    Layer* l = GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    uintptr_t* words = (uintptr_t*)l->getOt(l);
    ASSERT_NE((void*)words, (void*)l->ot[0]);
    OneWordPrim* packets = (OneWordPrim*)GFX.funcs.getPrim();
    for (OneWordPrim* p = packets; p < packets + 4; p++) *p = OneWordPrim{{0, 1}, 0x01000000};
    GFX.funcs.setPrim(packets + 4);
    OneWordPrim outside = {{0, 1}, 0};
    addPrim(l->getOtEntry(l, 1), &packets[0]);  // kit-style link
    addPrim(&words[1], &packets[1]);            // console-style links, deepest last
    addPrim(&words[1], &packets[2]);
    addPrim(&words[3], &packets[3]);
    // Leaving this one out must not break the walk: the packets of entry 1 still have to be
    // reached.
    addPrim(&words[2], &outside);  // not in the packet buffer: left out
    hostOtMirrorMerge(l);
    const std::vector<const void*> want = {&packets[3], &packets[2], &packets[1], &packets[0]};
    EXPECT_EQ(drawChain(l), want);

    l->clearOt(l);
    EXPECT_TRUE(drawChain(l).empty());
    for (int d = 0; d < l->otLen; d++) {
        const P_TAG* stub = (const P_TAG*)words[d];
        const uintptr_t link = stub->addr;  // tags are packed: read, never bound by reference
        const u_int len = stub->len;
        EXPECT_EQ(len, 0u);
        // A cleared mirror entry points to an empty stub linked to the stub one entry below, and
        // entry 0 ends the chain.
        EXPECT_EQ(link, d ? words[d - 1] : TERMPRIM_ADDR);
    }
}

}  // namespace
