// Text windows over the fixture font: typing pace and sounds, the scroll
// rule, waits and pauses and their spent marks, inserts, the player's name,
// numbers, alignment, scaling, pages and the refused indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/text_window.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/text/font_fixture.h"
#include "fixtures/text/text_box_scene.h"
#include "pc/gfx_host.h"
#include "letter_codes.h"

namespace {

// Byte 2 opens a control code and the byte after it picks the operation, so a line break takes two
// bytes of a text: 2, NL.
enum : uint8_t { NL = 1 };
const int LAYER = 0x5000;
const int X = 40, Y = 100;

// One glyph read back from the layer's packets: its text code, or -1 when no glyph of the style
// matches, and the corner of its sprite on the screen, glyph offset included.
struct Drawn {
    int code;
    int x, y;
    bool operator==(const Drawn& o) const { return code == o.code && x == o.x && y == o.y; }
};

// Each test gets a fresh window in style 1 at (X, Y). The window's first frame only starts it and
// draws nothing, so many tests run one frame before they look at the glyphs.
class TextWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(installFontFixture(), 0);
        layer = packetTestLayer(LAYER);
        ASSERT_NE(layer, nullptr);
        w = createTextWindow(LAYER, 1, X, Y);
        ASSERT_NE(w, nullptr);
        testInputBegin(&calls);
        // GAME outlives a test, so a name left by one test would show up in the next one's
        // inserts.
        memset(GAME.name, 0, sizeof GAME.name);
    }
    void TearDown() override {
        testInputEnd();
        // A test that destroys the window itself must set w to null, or the task would be killed
        // twice here.
        if (w) TASK_REGISTRY.funcs.kill(&w->task);
        packetTestTearDown();
    }
    // One frame of the window; the glyphs it drew, in text order.
    std::vector<Drawn> frame() {
        // The old frame is closed before the task runs, not after, so the new packets stay in the
        // layer when this returns and a test can still inspect the chain or call drawn() again.
        packetTestEndFrame(layer);
        hostRunTaskOnce(&w->task);
        return drawn();
    }
    std::vector<Drawn> drawn() {
        std::vector<Drawn> out;
        for (const Packet& p : packetsWithCode(packetChain(layer, 0), 0x64)) {
            // The chain holds the last glyph first, so inserting each at the front restores text
            // order. Only sprites are collected; a scaled window draws quads, which have to be
            // read from the chain directly.
            SPRT s;
            memcpy(&s, p.tag, sizeof s);
            out.insert(out.begin(), Drawn{codeAt(s.u0, s.v0), s.x0, s.y0});
        }
        return out;
    }
    // Finds a code from its texture position: row i of the style's table belongs to code i + 4.
    // The page is not compared, so the glyphs a test draws need a u, v pair of their own within
    // the style.
    static int codeAt(int u, int v) {
        const TextStyle& st = FONT.styles[1];
        for (int i = 0; i < FONT_GLYPH_ROWS; i++)
            if (st.glyphs[i].page != FONT_PAGE_EMPTY && st.glyphs[i].u == u && st.glyphs[i].v == v) return i + 4;
        return -1;
    }
    static std::vector<int> codes(const std::vector<Drawn>& d) {
        std::vector<int> out;
        for (const Drawn& g : d) out.push_back(g.code);
        return out;
    }
    // Where glyph `code` lands with its pen at (penX, line).
    static Drawn at(int code, int penX, int line) {
        const Glyph& g = FONT.styles[1].glyphs[code - 4];
        return Drawn{code, X + penX + g.dx, Y + line * FONT.styles[1].lineHeight + g.dy};
    }
    static int advance(int code) {
        const Glyph& g = FONT.styles[1].glyphs[code - 4];
        return g.dx + g.advance;
    }
    void setText(std::vector<uint8_t> bytes) {
        bytes.push_back(0);
        // The member keeps the bytes after the call. The window marks spent codes in its own copy,
        // so source stays as written and can be stored again to get unspent codes.
        source = bytes;
        w->setSubString(w, source.data(), -1, 0);
    }
    int sounds() const {
        int n = 0;
        // rfind with position 0 can match only at the start, which makes it a prefix test; the
        // sound's number follows the name in the recorded call.
        for (const std::string& c : calls) n += c.rfind("playSound", 0) == 0;
        return n;
    }
    Layer* layer = nullptr;
    TextWindow* w = nullptr;
    std::vector<std::string> calls;
    std::vector<uint8_t> source;
};

TEST_F(TextWindowTest, ADelayOfSixTypesOneStepEverySevenFramesWithASoundEachNewLinesIncluded) {
    w->setLines(w, 3);
    setText({A, B, 2, NL, C});
    w->setTypeDelay(w, 6);
    w->setTypeSound(w, 0x40021);
    std::vector<int> stepFrames;
    std::vector<size_t> glyphsAtStep;
    for (int f = 1; f <= 40 && !w->isFinished(w); f++) {
        int before = sounds();
        std::vector<Drawn> d = frame();
        // A step is recognised by its sound, not by a new glyph, because a new line and the end of
        // the text are steps that draw nothing.
        if (sounds() != before) stepFrames.push_back(f), glyphsAtStep.push_back(d.size());
    }
    // The first frame only starts the window; steps then come every 7 frames.
    // The last step reaches the end of the text.
    EXPECT_EQ(stepFrames, (std::vector<int>{8, 15, 22, 29, 36}));
    // The steps are A, B, the new line, C and the end, so the count stands still at the third and
    // the fifth.
    EXPECT_EQ(glyphsAtStep, (std::vector<size_t>{1, 2, 2, 3, 3}));
    EXPECT_TRUE(w->isFinished(w));
    EXPECT_EQ(calls.back(), "playSound 0x40021");
    for (int f = 0; f < 20; f++) frame();
    EXPECT_EQ(sounds(), 5);  // a finished window types no more
}

TEST_F(TextWindowTest, TheFourthLineScrollsAThreeLineWindowWhenItBeginsToType) {
    w->setLines(w, 3);
    setText({A, 2, NL, B, 2, NL, C, 2, NL, D});
    w->setTypeDelay(w, 1);
    std::vector<Drawn> lastWithA, firstWithD;
    for (int f = 0; f < 60 && firstWithD.empty(); f++) {
        std::vector<Drawn> d = frame();
        // Four glyphs at once would mean that D was typed before the window had scrolled.
        ASSERT_LE(d.size(), 3u);
        std::vector<int> c = codes(d);
        if (!c.empty() && c[0] == A) lastWithA = d;
        if (!c.empty() && c.back() == D) firstWithD = d;
    }
    EXPECT_EQ(lastWithA, (std::vector<Drawn>{at(A, 0, 0), at(B, 0, 1), at(C, 0, 2)}));
    EXPECT_EQ(firstWithD, (std::vector<Drawn>{at(B, 0, 0), at(C, 0, 1), at(D, 0, 2)}));
}

TEST_F(TextWindowTest, AOneLineWindowShowsTwoLinesBeforeItScrolls) {
    setText({A, 2, NL, B, 2, NL, C});
    EXPECT_EQ(frame(), std::vector<Drawn>{});  // the first frame starts the window
    EXPECT_EQ(frame(), (std::vector<Drawn>{at(A, 0, 0), at(B, 0, 1)}));
    EXPECT_EQ(frame(), (std::vector<Drawn>{at(B, 0, 0), at(C, 0, 1)}));
}

TEST_F(TextWindowTest, AButtonWaitHoldsUntilItsButtonAndIsThenSpentInTheText) {
    struct Case {
        uint8_t arg;
        int button, other;
    } cases[] = {{0, 13, 14}, {1, 12, 13}, {2, 13, 12}, {3, 14, 13}, {4, 15, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        setText({A, 2, 2, c.arg, B});
        frame();
        EXPECT_EQ(codes(frame()), std::vector<int>{A});
        EXPECT_TRUE(w->isWaitingForButton(w));
        testPadPress(1u << c.other);
        EXPECT_EQ(codes(frame()), std::vector<int>{A});
        testPadPress(1u << c.button);
        EXPECT_EQ(codes(frame()), (std::vector<int>{A, B}));
        testPadPress(0);
        EXPECT_FALSE(w->isWaitingForButton(w));
        // Index 3 is the wait's argument, after A and the two bytes of the code. With the mark in
        // its place, later passes run on to B without stopping.
        EXPECT_EQ(w->text[0].data[3], TEXT_WAIT_SPENT);
        EXPECT_EQ(codes(frame()), (std::vector<int>{A, B}));
        // Storing the text again brings a fresh wait.
        w->setSubString(w, source.data(), -1, 0);
        // A window that is already running needs no starting frame: text stored now is drawn in
        // the very next one.
        EXPECT_EQ(codes(frame()), std::vector<int>{A});
        EXPECT_TRUE(w->isWaitingForButton(w));
        testPadPress(1u << c.button);
        frame();
        testPadPress(0);
    }
}

TEST_F(TextWindowTest, APauseHoldsForItsArgumentPlusOneFramesThenIsSpent) {
    setText({A, 2, 6, 0x1E, B});
    w->setTypeDelay(w, 1);
    int held = 0, frames = 0;
    while (!w->isFinished(w) && frames < 200) {
        frame();
        frames++;
        // The task's state is read after each frame. The argument 0x1E is 30, so the pause is seen
        // for 30 + 1 = 31 frames.
        held += w->task.state == TASK_LEAVING;
    }
    EXPECT_EQ(held, 31);
    EXPECT_FALSE(w->isWaitingForButton(w));
    EXPECT_EQ(w->text[0].data[3], TEXT_PAUSE_SPENT);
}

TEST_F(TextWindowTest, InsertedSubTextsTakeOneStepPerCharacterOnlyWhileTyping) {
    const uint8_t sub[] = {4, 5, 6, 7, 8, 0};
    for (int delay : {1, 0}) {
        SCOPED_TRACE(delay);
        // A new window for each round makes both begin with the empty starting frame, which is the
        // 0 at the head of each list.
        TASK_REGISTRY.funcs.kill(&w->task);
        w = createTextWindow(LAYER, 1, X, Y);
        setText({A, 2, 5, 1, B});
        w->setSubString(w, sub, -1, 1);
        w->setTypeDelay(w, delay);
        std::vector<size_t> counts;
        for (int f = 0; f < 24 && !w->isFinished(w); f++) {
            size_t n = frame().size();
            // Only changes are noted, so the frames between two typing steps leave no repeats in
            // the list.
            if (counts.empty() || counts.back() != n) counts.push_back(n);
        }
        EXPECT_EQ(codes(drawn()), (std::vector<int>{A, 4, 5, 6, 7, 8, B}));
        // A, five inserted characters and B make seven glyphs: one more per step while typing, all
        // seven in one pass without a delay.
        if (delay) EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        else EXPECT_EQ(counts, (std::vector<size_t>{0, 7}));
    }
}

TEST_F(TextWindowTest, ThePlayersNameIsCopiedIntoItsSubTextAndDrawnAtTheInsert) {
    const char name[] = {A, B, C, 0};
    memcpy(GAME.name, name, sizeof name);
    // Operation 8 copies the name into the text its argument names, here 2, and operation 5
    // inserts that text. The copy must come first in the text for the insert to find the name.
    setText({2, 8, 2, 2, 5, 2, D});
    frame();
    EXPECT_EQ(codes(frame()), (std::vector<int>{A, B, C, D}));
    EXPECT_EQ(w->text[0].data[2], TEXT_NAME_SPENT);
    EXPECT_EQ(w->text[2].sjis, 0);

    // The operation fills the sub-texts its codes name, none outside 1-5.
    setText({2, 8, 3, D, 2, 8, 0, 2, 8, 9});
    w->insertPlayerName(w);
    ASSERT_NE(w->text[3].data, nullptr);
    EXPECT_STREQ((const char*)w->text[3].data, name);
    EXPECT_EQ(w->text[3].sjis, 0);
    // The main text keeps its ten bytes: the name code with argument 0 must not overwrite text 0,
    // the very text being read.
    EXPECT_EQ(w->text[0].len, 10);
    EXPECT_EQ(w->text[0].sjis, 0);
}

TEST_F(TextWindowTest, CodesNamingTextsOutsideOneToFiveCountAsSpent) {
    setText({A, 2, 5, 0, 2, 5, 7, 2, 8, 0, 2, 8, 200, B});
    frame();
    EXPECT_EQ(codes(frame()), (std::vector<int>{A, B}));
    // Index 9 is the argument of the first name code; unlike a name that was copied, it gets no
    // spent mark.
    EXPECT_EQ(w->text[0].data[9], 0);  // a refused name code is left as it is
    w->setSubString(w, "\x05", -1, 6);
    // Index 6 is refused and the main text stays. Its 14 bytes include zeros that are arguments of
    // codes, and these do not end the text when its length is taken.
    EXPECT_EQ(w->text[0].len, 14);
}

TEST_F(TextWindowTest, NumbersBecomeNumeralCodes) {
    struct Case {
        int32_t value;
        std::vector<uint8_t> want;
    } cases[] = {{1205, {5, 6, 4, 9}}, {-3, {4}}, {0, {4}}, {7, {11}}, {2147483647, {6, 5, 8, 11, 8, 12, 7, 10, 8, 11}}};
    for (const Case& c : cases) {
        w->setNumber(w, 2, c.value);
        EXPECT_EQ(std::vector<uint8_t>(w->text[2].data, w->text[2].data + w->text[2].len), c.want);
        EXPECT_EQ(w->text[2].sjis, 0);
    }
    // A refused call here puts a two-byte message into the main text, and its length tells which
    // one: 50 for this index, 54 for setSubText on text 0, 34 for a null main text.
    w->setNumber(w, 6, 5);
    EXPECT_EQ(w->text[0].len, 50);
    EXPECT_EQ(w->text[0].sjis, 1);
    w->setSubText(w, (const uint8_t*)"\x82\x60", 0);
    EXPECT_EQ(w->text[0].len, 54);
    w->setText(w, nullptr);
    EXPECT_EQ(w->text[0].len, 34);
    EXPECT_EQ(w->text[0].data[0], 0x82);
}

TEST_F(TextWindowTest, RightAlignmentEndsTheFirstLineAtXAndStartsLaterLinesThere) {
    setText({A, B, 2, NL, C});
    w->setLines(w, 3);
    w->setRightAlign(w, 1);
    int width = advance(A) + advance(B);
    // The width is known before any frame has run, so the text has to be stored before this check.
    // It covers the first line only; C on the second line does not count.
    EXPECT_EQ(w->alignWidth, width);
    frame();
    EXPECT_EQ(frame(), (std::vector<Drawn>{at(A, -width, 0), at(B, -width + advance(A), 0), at(C, 0, 1)}));
    w->setRightAlign(w, 0);
    EXPECT_EQ(frame().front(), at(A, 0, 0));
}

TEST_F(TextWindowTest, FixedSpacingStepsEachGlyphAndLineByTheSetAmounts) {
    setText({A, B, 2, NL, C});
    w->setLines(w, 3);
    w->setSpacing(w, 10, 20);
    frame();
    const Glyph& g = FONT.styles[1].glyphs[A - 4];
    std::vector<Drawn> d = frame();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[1].x - d[0].x, 10);
    // A's offset is used for C too, so this line relies on both glyphs having the same dx.
    EXPECT_EQ(d[2].x, X + g.dx);
    EXPECT_EQ(d[2].y - d[0].y, 20);
    // Zeros bring back each glyph's own advance and the style's line height.
    w->setSpacing(w, 0, 0);
    EXPECT_EQ(frame(), (std::vector<Drawn>{at(A, 0, 0), at(B, advance(A), 0), at(C, 0, 1)}));
}

TEST_F(TextWindowTest, BlendAndPalettePickTheSpriteCodePageRateAndColourTable) {
    setText({A});
    struct Case {
        uint8_t blend, palette;
        uint8_t code;
        uint32_t rate;
    } cases[] = {{255, 0, 0x64, 1}, {255, 3, 0x64, 1}, {0, 0, 0x66, 0}, {2, 1, 0x66, 2}};
    // Blend 255 means opaque, sprite code 0x64; other values select the semi-transparent 0x66 and
    // become the blend rate in bits 5 and 6 of the page word.
    frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.blend) << "/" << int(c.palette));
        w->setBlend(w, c.blend);
        w->setPalette(w, c.palette);
        frame();
        std::vector<Packet> chain = packetChain(layer, 0);
        ASSERT_EQ(chain.size(), 3u);  // the pass's last page, the glyph's page, the glyph
        EXPECT_EQ(chain[2].code, c.code);
        EXPECT_EQ((chain[1].word0 >> 5) & 3, c.rate);
        EXPECT_EQ(chain[0].word0, chain[1].word0);
        const Glyph& g = FONT.styles[1].glyphs[A - 4];
        // The low four bits count texture pages of 64 pixels across, so x 320 is page 5 and the
        // glyph's own page is added to it.
        EXPECT_EQ(chain[1].word0 & 0xF, (uint32_t)(320 + 64 * g.page) / 64);
        SPRT s;
        memcpy(&s, chain[2].tag, sizeof s);
        // A colour table's place packs its row above bit 6 and its x in units of 16. Each palette
        // is one row further down: palette 3 is row 235.
        EXPECT_EQ(s.clut, (232 + c.palette) << 6 | (320 + FONT_CLUT_X) >> 4);
    }
}

TEST_F(TextWindowTest, VisibilityFollowsTheMainText) {
    w->setVisible(w, 1);
    EXPECT_FALSE(w->isVisible(w));
    const uint8_t sub[] = {4, 0};
    w->setSubString(w, sub, -1, 2);
    // Storing a sub-text shows the window even though no main text has been stored; an empty main
    // text then hides it, and setVisible cannot bring it back.
    EXPECT_TRUE(w->isVisible(w));
    setText({});
    EXPECT_FALSE(w->isVisible(w));
    w->setVisible(w, 1);
    EXPECT_FALSE(w->isVisible(w));
}

TEST_F(TextWindowTest, AScaledWindowDrawsQuadsTowardsItsPivot) {
    setText({A, B});
    // 4096 is full size, so this halves the width and leaves the height alone. Distances from the
    // pivot shrink with it: a glyph 20 pixels right of X lands 10 right of it.
    w->setScale(w, 2048, 4096);
    w->setPivot(w, X, Y);
    frame();
    frame();
    std::vector<Packet> chain = packetChain(layer, 0);
    std::vector<Packet> quads = packetsWithCode(chain, 0x2C);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_TRUE(packetsWithCode(chain, 0x64).empty());
    // A quad carries its texture page itself, so no page packets are needed between the glyphs.
    EXPECT_TRUE(packetsWithCode(chain, 0xE1).empty());
    POLY_FT4 q;
    memcpy(&q, quads[0].tag, sizeof q);  // the last glyph drawn is linked first
    Drawn b = at(B, advance(A), 0);
    const Glyph& g = FONT.styles[1].glyphs[B - 4];
    EXPECT_EQ(q.x0, X + (b.x - X) / 2);
    EXPECT_EQ(q.x1, X + (b.x + g.w - X) / 2);
    EXPECT_EQ(q.y0, b.y);
    EXPECT_EQ(q.y2, b.y + g.h);
    EXPECT_EQ(q.u1, g.u + g.w - 1);
    EXPECT_EQ(q.tpage, textWindowPage(w, g.page));
    // Back at full size the window draws sprites again.
    w->setScale(w, 4096, 4096);
    EXPECT_EQ(frame().size(), 2u);
    EXPECT_EQ(w->scaled, 0);
    w->setScale(w, 0, 0);
    EXPECT_TRUE(frame().empty());
}

TEST_F(TextWindowTest, APageBreakStartsTheNextPageAtItsFirstCharacter) {
    setText({A, B, 2, 3, 2, 4, 0, 0, 0, C, D});
    frame();
    EXPECT_EQ(codes(frame()), (std::vector<int>{A, B}));
    // The page break ends at index 3 and operation 4 takes three argument bytes, indexes 6 to 8,
    // so the page's first character is C at 9. The zeros among them do not end the text.
    EXPECT_EQ(w->start, 9);
    EXPECT_EQ(frame(), (std::vector<Drawn>{at(C, 0, 0), at(D, advance(C), 0)}));
    // A page break just before the end finishes the window.
    setText({A, 2, 3});
    EXPECT_EQ(codes(frame()), std::vector<int>{A});
    EXPECT_EQ(w->start, 2);
    for (int f = 0; f < 3; f++) {
        EXPECT_TRUE(frame().empty());
        EXPECT_TRUE(w->isFinished(w));
    }
}

// Storing a sub-text mid-pass (the name, or the message of an empty insert)
// must not send a window that shows whole pages back to its first page.
TEST_F(TextWindowTest, SubTextsStoredOnALaterPageKeepThatPage) {
    const char name[] = {A, B, 0};
    memcpy(GAME.name, name, sizeof name);
    // The second page starts at index 4 with the name code. Its first pass copies the name and
    // later passes only insert it, so three frames cover both cases.
    setText({C, D, 2, 3, 2, 8, 2, 2, 5, 2, E});
    frame();
    EXPECT_EQ(codes(frame()), (std::vector<int>{C, D}));
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(codes(frame()), (std::vector<int>{A, B, E})) << "frame " << f;
        EXPECT_EQ(w->start, 4);
    }
    // A new main text starts from its beginning.
    setText({D, E});
    EXPECT_EQ(codes(frame()), (std::vector<int>{D, E}));
}

// Inserts repeat a sub-text without using up the count, so one pass may
// write far more packets than the head room the buffer keeps: the pass must
// come back for room and the frame is then dropped, never written past.
TEST_F(TextWindowTest, APassLongerThanTheHeadRoomDropsTheFrameInsteadOfOverrunning) {
    std::vector<uint8_t> sub(30000, A);
    sub.push_back(0);
    w->setSubString(w, sub.data(), -1, 1);
    setText({2, 5, 1, 2, 5, 1, 2, 5, 1, B});
    frame();
    packetTestEndFrame(layer);
    // The steps of frame() are done by hand because the write position has to be moved after the
    // old frame ends and before the task runs. It is put right at the limit, with only the head
    // room left for 90000 inserted glyphs.
    GFX.prim = GFX.primBufs[0] + GFX.primBufSize - GFX_PRIM_HEADROOM;
    hostRunTaskOnce(&w->task);
    EXPECT_EQ(hostPrimOverflowed(), 1);
    EXPECT_LE(GFX.prim, GFX.primBufs[0] + GFX.primBufSize - GFX_PRIM_HEADROOM);
    hostPrimFrameEnd();
}

TEST_F(TextWindowTest, ShowPageRevealsTheRestOfTheTypingPageUpToAWait) {
    w->setLines(w, 3);
    const uint8_t sub[] = {4, 5, 6, 0};
    setText({A, 2, 5, 1, B, 2, NL, C, 2, 2, 0, D});
    w->setSubString(w, sub, -1, 1);
    w->setTypeDelay(w, 8);
    frame();
    frame();
    w->showPage(w);
    // The wait's argument is at index 10, so 11 bytes of the main text are shown, and the insert
    // adds its 3 characters. D, at index 11, stays hidden behind the wait.
    EXPECT_EQ(w->visibleEnd, 11 + 3);
    EXPECT_EQ(codes(frame()), (std::vector<int>{A, 4, 5, 6, B, C}));
    EXPECT_TRUE(w->isWaitingForButton(w));
}

TEST_F(TextWindowTest, CodesPastTheTableEndTheText) {
    setText({A, 2, 10, B});
    frame();
    EXPECT_EQ(codes(frame()), std::vector<int>{A});
    EXPECT_TRUE(w->isFinished(w));
}

TEST_F(TextWindowTest, DestroyingTheWindowReturnsItsTexts) {
    setText({A});
    w->setNumber(w, 3, 12);
    int before = 0, after = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) before++;
    TASK_REGISTRY.funcs.kill(&w->task);
    // TearDown skips a null window; this one is already gone.
    w = nullptr;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) after++;
    EXPECT_EQ(before - after, 3);  // two texts and the record
}

}  // namespace
