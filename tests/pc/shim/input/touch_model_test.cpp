// The touch model: layout, hit tests, fingers and stick, visibility, the
// router, the options screen's touch handler and the picture tap.
#include "pc/touch_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Every event carries 800 by 600, the same size that Pad hands to tpLayoutBuild, so its positions
// need no rescaling.
TrEvent ev(int kind, int64_t finger, float x, float y) { return TrEvent{kind, finger, x, y, 800, 600}; }

// Starts each test from a fresh state laid out for an 800 by 600 window, with a 600 by 600 picture
// at x 100. That leaves a bar of 100 on each side.
struct Pad : ::testing::Test {
    TpState s;
    void SetUp() override {
        tpInit(&s);
        TpLayout l;
        tpLayoutBuild(&l, 800, 600, 100, 0, 600, 600, 100);
        tpSetLayout(&s, &l);
    }
    // Looks a button up by its bit. An absent bit gives the first button, so a wrong bit shows up
    // as a wrong position. The reference points into s.layout and follows any later change of it.
    const TpButton& button(int bit) {
        for (int i = 0; i < s.layout.count; i++)
            if (s.layout.buttons[i].bit == bit) return s.layout.buttons[i];
        return s.layout.buttons[0];
    }
};

TEST_F(Pad, LayoutSitsInTheBarsBesideThePicture) {
    // The unit is 12% of the height, here 72. That makes the stick radius 115.2 and puts L2 at x
    // 100.8.
    float u = 0.12f * 600;
    EXPECT_FLOAT_EQ(s.layout.unit, u);
    EXPECT_FLOAT_EQ(s.layout.stickR, 1.6f * u);
    EXPECT_FLOAT_EQ(s.layout.zoneX, 360);
    // Bars of 100: too narrow for the shoulders' 2.4u, so the edges serve.
    EXPECT_FLOAT_EQ(button(TP_L2).x, 1.4f * u);
    EXPECT_FLOAT_EQ(button(TP_R1).x, 800 - 1.4f * u);
    EXPECT_FLOAT_EQ(button(TP_SELECT).y, 600 - 0.82f * u);
    // Bars of 400 have room for 2.4u, which is 172.8, so the shoulders move to the bars' middles.
    // The right bar runs from 1200 to 1600, so its middle is 1400 and button 9 sits at 1490.
    TpLayout wide;
    tpLayoutBuild(&wide, 1600, 600, 400, 0, 800, 600, 100);
    EXPECT_FLOAT_EQ(wide.buttons[0].x, 200) << "the left bar's middle";
    EXPECT_FLOAT_EQ(wide.buttons[9].x, 1400 + 1.25f * u);
    // A size of 10 is raised to 50, which halves the unit from 72 to 36.
    TpLayout tiny;
    tpLayoutBuild(&tiny, 800, 600, 0, 0, 800, 600, 10);
    EXPECT_FLOAT_EQ(tiny.unit, 0.5f * 0.12f * 600) << "size clamped to 50%";
}

TEST_F(Pad, HitCircleIsOneAndAThirdTimesTheDrawnRadius) {
    // c.w is the drawn diameter, so r is 1.35 times the drawn radius. tpHitButton returns an index
    // into the layout's buttons, which is why the bit is read through it.
    const TpButton& c = button(TP_CROSS);
    float r = 1.35f * c.w / 2;
    EXPECT_EQ(s.layout.buttons[tpHitButton(&s.layout, c.x + r * 0.999f, c.y)].bit, TP_CROSS);
    // The two offsets together lie about 1.05r from the centre. The -1 also shows that no
    // neighbouring button takes the point.
    EXPECT_EQ(tpHitButton(&s.layout, c.x + r * 1.01f, c.y + r * 0.3f), -1);
    const TpButton& sel = button(TP_SELECT);
    // The point is 0.29 units, about 21 pixels, above the top edge of the drawn box.
    EXPECT_EQ(s.layout.buttons[tpHitButton(&s.layout, sel.x, sel.y - sel.h / 2 - 0.29f * s.layout.unit)].bit,
              TP_SELECT)
        << "boxes are padded";
    EXPECT_EQ(tpInStickZone(&s.layout, 50, 300), 1);
    EXPECT_EQ(tpInStickZone(&s.layout, 500, 300), 0);
}

TEST_F(Pad, StickDirectionsInEightSectors) {
    // Screen y grows downwards, so the sine is negated to let angles count anticlockwise from the
    // right. A throw of 50 on a radius of 100 is well past the dead zone of 0.3.
    auto dirs = [](float deg) {
        float a = deg * 3.14159265f / 180;
        return tpStickDirs(50 * cosf(a), -50 * sinf(a), 100, 0.3f);
    };
    // Each sector spans 45 degrees centred on its direction, so right ends at 22.5: 30 degrees is
    // already a diagonal and 20 is not. Likewise 200 is only 20 past left.
    EXPECT_EQ(dirs(30), TP_RIGHT | TP_UP);
    EXPECT_EQ(dirs(20), TP_RIGHT);
    EXPECT_EQ(dirs(90), TP_UP);
    EXPECT_EQ(dirs(200), TP_LEFT);
    EXPECT_EQ(tpStickDirs(20, 0, 100, 0.3f), 0) << "inside the dead zone";
    // A radius of zero must give no direction, whatever the offset.
    EXPECT_EQ(tpStickDirs(50, 0, 0, 0.3f), 0);
}

TEST_F(Pad, TheStickFollowsADragPastItsRimAndASecondThumbIsRefused) {
    float x0 = 100, y0 = 300, r = s.layout.stickR;
    ASSERT_EQ(tpHandle(&s, &(const TrEvent&)ev(TR_DOWN, 1, x0, y0)), 1);
    // The second finger lands in the same zone but is not claimed while finger 1 holds the stick.
    EXPECT_EQ(tpHandle(&s, &(const TrEvent&)ev(TR_DOWN, 2, x0 + 5, y0 + 5)), 0);
    // The drag ends near x 403, beyond the zoneX of 360, so a finger that already holds the stick
    // is followed outside the zone.
    TrEvent move = ev(TR_MOTION, 1, x0 + 3 * r * cosf(0.5f), y0 - 3 * r * sinf(0.5f));
    tpHandle(&s, &move);
    float ox, oy, kx, ky;
    ASSERT_EQ(tpStickPose(&s, &ox, &oy, &kx, &ky), 1);
    // The origin is pulled along behind the finger and stays one radius away, while the knob sits
    // under the finger.
    EXPECT_NEAR(std::hypot(move.x - ox, move.y - oy), r, 0.01f);
    EXPECT_NEAR(kx, move.x, 0.01f);
    EXPECT_EQ(tpMask(&s), TP_RIGHT | TP_UP) << "28.6 degrees";
    // The release is matched by finger, so its position of 0, 0 has no effect on the result.
    tpHandle(&s, &(const TrEvent&)ev(TR_UP, 1, 0, 0));
    EXPECT_EQ(tpStickPose(&s, &ox, &oy, &kx, &ky), 0);
    EXPECT_EQ(tpMask(&s), 0);
}

TEST_F(Pad, TenFingersOnButtonsAndTheEleventhIsNotClaimed) {
    const TpButton& t = button(TP_TRIANGLE);
    // Several fingers may hold one button: each is claimed, yet the mask carries the bit just
    // once.
    for (int f = 0; f < 10; f++) ASSERT_EQ(tpHandle(&s, &(const TrEvent&)ev(TR_DOWN, f, t.x, t.y)), 1);
    EXPECT_EQ(tpHandle(&s, &(const TrEvent&)ev(TR_DOWN, 10, t.x, t.y)), 0);
    EXPECT_EQ(tpMask(&s), TP_TRIANGLE);
    // A finger that slides off every button presses nothing.
    for (int f = 0; f < 10; f++) tpHandle(&s, &(const TrEvent&)ev(TR_MOTION, f, 500, 100));
    EXPECT_EQ(tpMask(&s), 0);
    tpReleaseAll(&s);
    EXPECT_EQ(tpHandle(&s, &(const TrEvent&)ev(TR_MOTION, 3, 1, 1)), 1) << "unknown fingers are consumed";
}

TEST(TouchVis, AutoHidesOnPadUseAndShowsOnTouch) {
    TpVis v;
    // Mode 2 is the automatic one, started here with no controller. An event of 1 stands for pad
    // use and 0 for touch.
    tpVisInit(&v, 2, 0);
    EXPECT_EQ(tpVisShown(&v), 1);
    tpVisEvent(&v, 1);
    EXPECT_EQ(tpVisShown(&v), 0);
    tpVisEvent(&v, 0);
    EXPECT_EQ(tpVisShown(&v), 1);
    tpVisPads(&v, 1);
    EXPECT_EQ(tpVisShown(&v), 0) << "a new controller";
    tpVisPads(&v, 0);
    EXPECT_EQ(tpVisShown(&v), 1);
    // A mode out of range falls back to 0, in which touches are not taken at all. Mode 1 keeps the
    // controls shown even after pad use.
    tpVisSetMode(&v, 5);
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(tpVisTakesTouch(&v), 0);
    tpVisSetMode(&v, 1);
    tpVisEvent(&v, 1);
    EXPECT_EQ(tpVisShown(&v), 1);
}

// The router takes plain function pointers and the handlers ignore their context, so the calls are
// logged in a global. Tests must clear it before they compare.
std::vector<std::pair<int, int>> gSeen;  // handler, kind
// Each pair of arguments makes a separate function: H marks its entries in gSeen, and Claim is its
// answer to the router.
template <int H, int Claim>
int handler(void*, const TrEvent* e) {
    gSeen.push_back({H, e->kind});
    return Claim;
}

TEST(TouchRouter, OwnersGetTheirFingersAndALostUpIsCancelled) {
    TrRouter r;
    trInit(&r);
    gSeen.clear();
    EXPECT_EQ(trAdd(&r, handler<0, 0>, nullptr), 0);
    EXPECT_EQ(trAdd(&r, handler<1, 1>, nullptr), 1);
    EXPECT_EQ(trAdd(&r, nullptr, nullptr), -1);
    // A motion without an earlier press reaches no handler, so it leaves no entry in the list
    // compared below.
    EXPECT_EQ(trFeed(&r, &(const TrEvent&)ev(TR_MOTION, 7, 0, 0)), 0) << "not owned";
    EXPECT_EQ(trFeed(&r, &(const TrEvent&)ev(TR_DOWN, 7, 0, 0)), 1);
    EXPECT_EQ(trOwned(&r), 1);
    // Finger 7 goes down again with no up between. Its owner, handler 1, first gets a cancel, then
    // the press is offered afresh from handler 0 on.
    EXPECT_EQ(trFeed(&r, &(const TrEvent&)ev(TR_DOWN, 7, 0, 0)), 1);
    EXPECT_EQ(trOwned(&r), 1);
    EXPECT_EQ(gSeen, (std::vector<std::pair<int, int>>{{0, TR_DOWN}, {1, TR_DOWN}, {1, TR_CANCEL}, {0, TR_DOWN},
                                                        {1, TR_DOWN}}));
    gSeen.clear();
    // With finger 7 still held, 21 fingers have gone down, but the router owns 16 at most.
    for (int f = 100; f < 120; f++) trFeed(&r, &(const TrEvent&)ev(TR_DOWN, f, 0, 0));
    EXPECT_EQ(trOwned(&r), 16);
    trReleaseAll(&r);
    EXPECT_EQ(trOwned(&r), 0);
}

// Records what the touch handler sends as triples of kind and two values. Both callbacks are
// lambdas without captures, so they reach the fixture through the context pointer.
struct Menu : ::testing::Test {
    TmState m;
    std::vector<std::vector<int>> sunk;
    bool refuse = false;
    void SetUp() override {
        tmnuInit(
            &m, [](void* c, int k, int a, int b) { static_cast<Menu*>(c)->sunk.push_back({k, a, b}); }, this,
            [](void* c, float, float) { return static_cast<Menu*>(c)->refuse ? 1 : 0; }, this);
        TmLayout l = {};
        l.frameW = 320;
        l.frameH = 240;
        l.panelX = 16;
        l.panelY = 2;
        l.panelW = 288;
        l.panelH = 236;
        l.tabY = 3;
        l.tabH = 17;
        l.tabCount = 2;
        // The tabs cover x 40 to 90 and 100 to 150, which leaves the gap that TapsByZone taps at
        // 95.
        l.tabs[0] = {0, 40, 50};
        l.tabs[1] = {1, 100, 50};
        l.rowX = 26;
        l.rowW = 268;
        l.valueX = 146;
        l.barX = 156;
        l.barW = 96;
        l.rowStep = 12;
        l.rowCount = 2;
        l.rows[0] = {0, 27, 12, 0};
        l.rows[1] = {1, 39, 12, 1};
        tmnuSetLayout(&m, &l);
        tmnuSetView(&m, 0, 0, 640, 480);  // the frame doubled
    }
    // Takes frame positions and doubles them to match the view. A jitter adds a motion and shifts
    // the lift by that many frame pixels.
    void tap(float fx, float fy, float jitter = 0) {
        tmnuHandle(&m, &(const TrEvent&)ev(TR_DOWN, 1, 2 * fx, 2 * fy));
        if (jitter) tmnuHandle(&m, &(const TrEvent&)ev(TR_MOTION, 1, 2 * (fx + jitter), 2 * fy));
        tmnuHandle(&m, &(const TrEvent&)ev(TR_UP, 1, 2 * (fx + jitter), 2 * fy));
    }
};

TEST_F(Menu, TapsByZone) {
    tap(60, 10);
    tap(20, 10);
    tap(200, 10);
    tap(95, 10);
    tap(60, 30);
    // Row 1 has its last field set and answers 2 at x 160 and 3 at x 220, either side of the bar's
    // middle at 204. Row 0 answers 1 at x 200.
    tap(160, 42);
    tap(220, 42);
    tap(200, 30);
    tap(5, 100);
    EXPECT_EQ(sunk, (std::vector<std::vector<int>>{{TM_TAB, 0, 0},
                                                   {TM_BESIDE_TABS, -1, 0},
                                                   {TM_BESIDE_TABS, 1, 0},
                                                   {TM_ROW, 0, 0},
                                                   {TM_ROW, 1, 2},
                                                   {TM_ROW, 1, 3},
                                                   {TM_ROW, 0, 1},
                                                   {TM_OUTSIDE, 0, 0}}))
        << "the gap between tabs gives nothing";
}

TEST_F(Menu, FivePixelsOfJitterIsATapSevenADragThatScrolls) {
    tap(60, 30, 5);
    EXPECT_EQ(sunk.size(), 1u);
    sunk.clear();
    tap(60, 30, 7);
    EXPECT_TRUE(sunk.empty());
    tmnuHandle(&m, &(const TrEvent&)ev(TR_DOWN, 2, 120, 200));
    // These positions are window pixels: 62 up is 31 in the frame, which holds two whole row steps
    // of 12, hence two scrolls. The lift adds neither a scroll nor a tap.
    tmnuHandle(&m, &(const TrEvent&)ev(TR_MOTION, 2, 120, 200 - 2 * 31));
    tmnuHandle(&m, &(const TrEvent&)ev(TR_UP, 2, 120, 140));
    EXPECT_EQ(sunk, (std::vector<std::vector<int>>{{TM_SCROLL, 1, 0}, {TM_SCROLL, 1, 0}}));
}

TEST_F(Menu, CaptureCancelsAndTheGuardRefuses) {
    // During capture a press anywhere means cancel. It is sent once, and the lift adds nothing.
    tmnuSetCapture(&m, 1);
    EXPECT_EQ(tmnuHandle(&m, &(const TrEvent&)ev(TR_DOWN, 1, 100, 100)), 1);
    tmnuHandle(&m, &(const TrEvent&)ev(TR_UP, 1, 100, 100));
    EXPECT_EQ(sunk, (std::vector<std::vector<int>>{{TM_CANCEL, 0, 0}}));
    tmnuSetCapture(&m, 0);
    refuse = true;
    EXPECT_EQ(tmnuHandle(&m, &(const TrEvent&)ev(TR_DOWN, 1, 100, 100)), 0);
    // The guard is opened again so that the last 0 can come only from the missing layout.
    refuse = false;
    tmnuSetLayout(&m, nullptr);
    EXPECT_EQ(tmnuHandle(&m, &(const TrEvent&)ev(TR_DOWN, 1, 100, 100)), 0);
}

TEST(PictureTap, OneTapPerPage) {
    TtState t;
    ttInit(&t);
    ttSetView(&t, 10, 10, 100, 100);
    // The second argument is what a tap would do (0 nothing, 1 finish the typing, 2 answer) and
    // the third is the page.
    ttArm(&t, 2, 5);
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 1, 5, 50)), 0) << "outside the picture";
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 1, 50, 50)), 1);
    // Taking the tap clears it, so one press is reported once.
    EXPECT_EQ(ttTake(&t), 1);
    EXPECT_EQ(ttTake(&t), 0);
    ttArm(&t, 2, 5);
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 2, 50, 50)), 0) << "the same page again";
    ttArm(&t, 2, 6);
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 3, 50, 50)), 1) << "the next page";
    // A tap that finishes the typing does not use up its page, so page 7 can still be answered
    // afterwards.
    ttArm(&t, 1, 7);
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 4, 50, 50)), 1) << "finishing the typing";
    ttArm(&t, 2, 7);
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 5, 50, 50)), 1) << "then answering the same page";
    ttArm(&t, 0, 0);
    EXPECT_EQ(ttHandle(&t, &(const TrEvent&)ev(TR_DOWN, 6, 50, 50)), 0);
}

}  // namespace
