// Talk boxes: speakers, the layout of each type, opening and closing with the
// zoom outlines, the arrow, the wide and flipped variants, and the pixels of
// an open box against the fixture font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/text_boxes.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/text/font_fixture.h"
#include "fixtures/text/text_box_scene.h"
#include "pc/text_settings.h"
#include "letter_codes.h"

namespace {

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }
// The parentheses matter: with braces this would be a vector of two elements, n and the code.
std::vector<uint8_t> repeat(uint8_t code, int n) { return std::vector<uint8_t>((size_t)n, code); }
// The first vector is taken by value, so it can be extended and returned without touching the
// caller's.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Holds one box at a time. A test that makes several in a loop kills each one and sets box to null
// before the next create, which keeps TearDown from killing it a second time. The window pointers
// come from the box's child slots and are good only while the box lives.
class TalkBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scene.begin());
        // The player's name is global state that some tests write, so it is cleared before each
        // test.
        memset(GAME.name, 0, sizeof GAME.name);
    }
    void TearDown() override {
        if (box) TASK_REGISTRY.funcs.kill(box);
        scene.end();
    }
    TalkBox* talk() { return (TalkBox*)box; }
    TextWindow* window(int slot) { return (TextWindow*)box->children[slot]; }
    std::vector<uint8_t> textOf(int slot) {
        const TextBuffer& t = window(slot)->text[0];
        // Copies by the stored length and not up to a zero byte; a window without text gives an
        // empty vector.
        return t.data ? std::vector<uint8_t>(t.data, t.data + t.len) : std::vector<uint8_t>{};
    }
    void create(const std::vector<uint8_t>& words, int x, int y, uint32_t type, bool wide = false) {
        table = stringTable({words});
        // Both creators get the same arguments, so a wide and a plain box differ only in the
        // function that makes them.
        box = wide ? pcCreateTalkBox(SCENE_LAYER, (int16_t)x, (int16_t)y, table.data(), 0, type)
                   : createTalkBox(SCENE_LAYER, (int16_t)x, (int16_t)y, table.data(), 0, type);
        ASSERT_NE(box, nullptr);
    }
    // Frames until the box is open; the frame count.
    int open() {
        // Stops when the box is running, when it has gone, or after 100 frames. Callers that go on
        // to use the box therefore assert that it is not null.
        int f = 0;
        while (box && box->state != TASK_RUNNING && f < 100) box = scene.frame(box), f++;
        return f;
    }
    int sounds(const char* which) const {
        int n = 0;
        // Counts exact matches of the whole call text, so the sound number must be given in full.
        for (const std::string& c : scene.calls) n += c == which;
        return n;
    }
    TextBoxScene scene;
    Task* box = nullptr;
    std::vector<uint8_t> table;
};

// The name stands between two 2, 7 pairs and the words follow. Inside it, 2, 9 stands for the
// player's name. A 7 without the 2 before it is the digit 3 and must not end the name. A name of
// 40 letters is cut to 31, yet the words after its closing marker are still found.
TEST_F(TalkBoxTest, TheSpeakerMarkerSplitsNameFromWords) {
    const char player[] = {C, D, E, 0};
    // The size includes the closing 0, which ends the name.
    memcpy(GAME.name, player, sizeof player);
    struct Case {
        const char* label;
        std::vector<uint8_t> entry, name, words;
    } cases[] = {
        {"a named speaker", bytes({2, 7, A, B, 2, 7, C, D}), bytes({A, B}), bytes({C, D})},
        {"the player", bytes({2, 7, 2, 9, 2, 7, A}), bytes({C, D, E}), bytes({A})},
        {"a numeral 3 in the name", bytes({2, 7, A, 7, B, 2, 7, C}), bytes({A, 7, B}), bytes({C})},
        {"no speaker", bytes({C, D}), bytes({}), bytes({C, D})},
        {"a name cut to 31 bytes", join(join(bytes({2, 7}), repeat(A, 40)), bytes({2, 7, C})), repeat(A, 31), bytes({C})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        create(c.entry, 160, 120, 0);
        EXPECT_EQ(textOf(TALK_BOX_NAME), c.name);
        EXPECT_EQ(textOf(TALK_BOX_TEXT), c.words);
        EXPECT_EQ(window(TALK_BOX_TEXT)->text[0].sjis, 0);
        EXPECT_EQ(window(TALK_BOX_TEXT)->typeDelay, 6);
        EXPECT_EQ(window(TALK_BOX_TEXT)->lines, 3);
        EXPECT_EQ(window(TALK_BOX_NAME)->style, &FONT.styles[2]);
        // Both windows already have their text, but the words stay hidden until the box has
        // opened.
        EXPECT_FALSE(window(TALK_BOX_TEXT)->isVisible(window(TALK_BOX_TEXT)));
        TASK_REGISTRY.funcs.kill(box);
        box = nullptr;
    }
}

// The type chooses the side of the anchor. For types 0 and 2 the panel lies above it, from y 46 to
// 108; for types 1 and 3 below it, from 132 to 194. With types 0 and 1 the box also reaches left
// by its width: 160 - 95 = 65 is where the left cap starts.
TEST_F(TalkBoxTest, EachTypePlacesItsWindowsAndPiecesByItsLayoutRow) {
    struct Placed {
        int x, y;
    };
    struct Case {
        uint32_t type;
        Placed name, text, tail, left, right, panel;
        int tailFrame;
    } cases[] = {
        // Anchor (160, 120), width 95: types 0 and 1 extend left by the width.
        {0, {71, 49}, {71, 62}, {160, 104}, {65, 46}, {176, 46}, {81, 46}, 3},
        {1, {71, 135}, {71, 148}, {160, 120}, {65, 132}, {176, 132}, {81, 132}, 5},
        {2, {140, 49}, {140, 62}, {144, 104}, {134, 46}, {241, 46}, {150, 46}, 4},
        {3, {140, 135}, {140, 148}, {140, 120}, {134, 132}, {241, 132}, {150, 132}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        create(bytes({2, 7, A, 2, 7, B}), 160, 120, c.type);
        EXPECT_EQ(talk()->w, TALK_BOX_WIDTH_MIN);
        EXPECT_EQ(talk()->h, TALK_BOX_HEIGHT);
        EXPECT_EQ(window(TALK_BOX_NAME)->x, c.name.x);
        EXPECT_EQ(window(TALK_BOX_NAME)->y, c.name.y);
        EXPECT_EQ(window(TALK_BOX_TEXT)->x, c.text.x);
        EXPECT_EQ(window(TALK_BOX_TEXT)->y, c.text.y);
        open();
        ASSERT_NE(box, nullptr);
        std::vector<ScenePiece> p = scene.pieces();
        // Drawn first, under everything: the panel, then the right cap, the
        // left cap and the tail; the text comes last.
        ASSERT_GE(p.size(), 5u);
        // 0x2E is the semi-transparent form of the textured four-point polygon, so the packet can
        // be copied into a POLY_FT4 below.
        EXPECT_EQ(p[0].code, 0x2E);
        EXPECT_EQ(p[0].x, c.panel.x);
        EXPECT_EQ(p[0].y, c.panel.y);
        POLY_FT4 q;
        memcpy(&q, p[0].tag, sizeof q);
        // The panel is stretched to the box's width and height, while its texture columns stay 188
        // to 199 whatever the width.
        EXPECT_EQ(q.x3 - q.x0, 95);
        EXPECT_EQ(q.y3 - q.y0, 62);
        EXPECT_EQ(q.tpage, 69);
        EXPECT_EQ(q.clut, 11351);
        EXPECT_EQ(q.u0, 188);
        EXPECT_EQ(q.u3, 199);
        EXPECT_EQ(q.v3, 62);
        std::vector<ScenePiece> sheet;
        for (const ScenePiece& s : p)
            if (s.frameId >= 0) sheet.push_back(s);
        ASSERT_EQ(sheet.size(), 3u);
        EXPECT_EQ(sheet[0].frameId, 2);
        EXPECT_EQ((std::vector<int>{sheet[0].x, sheet[0].y}), (std::vector<int>{c.right.x, c.right.y}));
        EXPECT_EQ(sheet[1].frameId, 0);
        EXPECT_EQ((std::vector<int>{sheet[1].x, sheet[1].y}), (std::vector<int>{c.left.x, c.left.y}));
        EXPECT_EQ(sheet[2].frameId, c.tailFrame);
        EXPECT_EQ((std::vector<int>{sheet[2].x, sheet[2].y}), (std::vector<int>{c.tail.x, c.tail.y}));
        EXPECT_EQ(p.back().code, 0x64);  // the name's first glyph
        TASK_REGISTRY.funcs.kill(box);
        box = nullptr;
    }
}

TEST_F(TalkBoxTest, ZoomBoxesStartAtFramesZeroThreeAndEightAndTheBoxOpensWhenTheThirdHasGrown) {
    create(bytes({A}), 160, 120, 0);
    // Holds the frame on which each outline's child slot was first filled; -1 means not yet.
    std::vector<int> started(3, -1);
    int frames = 0, openedAt = -1;
    size_t mostLines = 0;
    while (box && openedAt < 0 && frames < 60) {
        box = scene.frame(box);
        frames++;
        for (int i = 0; i < 3; i++)
            if (started[i] < 0 && box->children[TALK_BOX_ZOOM + i]) started[i] = frames;
        if (box->state == TASK_RUNNING) openedAt = frames;
        // Code 0x40 is a single flat line, and an outline is made of four.
        std::vector<Packet> lines = packetsWithCode(packetChain(scene.layer, 0), 0x40);
        for (const Packet& l : lines) EXPECT_EQ(l.word0, 0x40FF0000u);  // blue
        if (lines.size() > mostLines) mostLines = lines.size();
    }
    // The first update only starts the opening; zoom frame 0 is frame 2.
    EXPECT_EQ(started, (std::vector<int>{2, 5, 10}));
    // The third outline appears at frame 10, takes 11 frames, and the box turns to running one
    // frame later, at 22.
    EXPECT_EQ(openedAt, 10 + 11 + 1);
    // Twelve lines are three outlines on screen together.
    EXPECT_EQ(mostLines, 12u);
    EXPECT_EQ(sounds("playSound 0x40019"), 1);
    EXPECT_TRUE(window(TALK_BOX_TEXT)->isVisible(window(TALK_BOX_TEXT)));
}

TEST_F(TalkBoxTest, AZoomOutlineJoinsItsCornersInOutlineOrder) {
    // Made on its own, without a talk box, so its size and zoom can be set directly.
    ZoomBox* z = createZoomBox(SCENE_LAYER, 160, 120, 95, 62, 0);
    ASSERT_NE(z, nullptr);
    Task* t = scene.frame(&z->task);
    z->zoom = 4096 - z->speed;
    z->speed = ZOOM_OPEN_SPEED;
    // One step short of 4096, the full size, so the next frame draws the outline exactly on the
    // box's final edges.
    z->zoom = 4096 - ZOOM_OPEN_SPEED;
    t = scene.frame(t);
    std::vector<Packet> lines = packetChain(scene.layer, 0);
    ASSERT_EQ(lines.size(), 4u);
    struct Seg {
        // The full outline runs from x 65 to 192: the panel's 95 plus 16 for the cap at either
        // end. From y 46 to 108 it is 62 high, like the box.
        int x0, y0, x1, y1;
    } want[4] = {{65, 46, 192, 46}, {192, 46, 192, 108}, {65, 108, 65, 46}, {192, 108, 65, 108}};
    for (int k = 0; k < 4; k++) {
        LINE_F2 l;
        memcpy(&l, lines[3 - k].tag, sizeof l);  // linked in corner order, drawn in reverse
        EXPECT_EQ((std::vector<int>{l.x0, l.y0, l.x1, l.y1}),
                  (std::vector<int>{want[k].x0, want[k].y0, want[k].x1, want[k].y1}));
    }
    // This task is never stored in box, so TearDown would not end it.
    TASK_REGISTRY.funcs.kill(t);
}

TEST_F(TalkBoxTest, CircleShowsThePageTheArrowBlinksAtAWaitAndTheEndClosesTheBox) {
    create(bytes({A, B, C, 2, 2, 0, D}), 160, 120, 0);
    open();
    TextWindow* text = window(TALK_BOX_TEXT);
    // The press shows the page at once, which brings the text to its wait without typing it out.
    testPadPress(1u << BOX_CONFIRM_BUTTON);
    box = scene.frame(box);
    testPadPress(0);
    box = scene.frame(box);
    EXPECT_TRUE(text->isWaitingForButton(text));
    std::vector<uint16_t> arrowRows;
    for (int f = 0; f < 30; f++) {
        box = scene.frame(box);
        for (const ScenePiece& p : scene.pieces())
            if (p.frameId == 7) {
                EXPECT_EQ(p.x, 176);
                EXPECT_EQ(p.y, 82);
                arrowRows.push_back((uint16_t)(p.clut >> 6));
            }
    }
    ASSERT_EQ(arrowRows.size(), 30u);
    // Rows 0 to 3 in turn, six frames each.
    std::vector<std::pair<uint16_t, int>> runs = {{arrowRows[0], 0}};
    for (uint16_t r : arrowRows) {
        if (r != runs.back().first) runs.push_back({r, 0});
        runs.back().second++;
    }
    ASSERT_GE(runs.size(), 5u);
    // The first and last runs are left out: sampling may begin or stop in the middle of one, so
    // their lengths can be under six.
    for (size_t i = 1; i + 1 < runs.size(); i++) {
        EXPECT_EQ(runs[i].first, (runs[i - 1].first + 1) % 4);
        EXPECT_EQ(runs[i].second, 6);
    }

    // A second press is needed to leave the wait; the rest of the text then runs out and the box
    // closes without another.
    testPadPress(1u << BOX_CONFIRM_BUTTON);
    box = scene.frame(box);
    testPadPress(0);
    int f = 0;
    while (box && f < 200) box = scene.frame(box), f++;
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(sounds("playSound 0x4001A"), 1);
}

TEST_F(TalkBoxTest, WidthAndClampRules) {
    // The width follows the text but is at least 95, and the limit is itself held between 139 and
    // 280: a limit of 100 still allows 139, and one of 500 allows only 280.
    struct Width {
        int32_t measured, max, want;
    } widths[] = {{30, 139, 95}, {94, 139, 95}, {95, 139, 95}, {200, 139, 139}, {200, 240, 200},
                  {200, 100, 139}, {300, 500, 280}, {250, 240, 240}};
    for (const Width& c : widths) EXPECT_EQ(tbwBoxWidth(c.measured, c.max), c.want) << c.measured << "/" << c.max;
    // A box of width 139 is left where it is, even at x 5. Wider ones are kept on screen by type.
    // Types 0 and 1 reach left from x, so x is at least w + 2 (150 with width 200 becomes 202) and
    // at most 286. Types 2 and 3 reach right, so x is at least 28 and at most 312 - w (150 with
    // width 200 becomes 112).
    struct Clamp {
        int32_t type, x, w, want;
    } clamps[] = {{0, 150, 200, 202}, {2, 150, 200, 112}, {0, 150, 139, 150}, {1, 10, 150, 152},
                  {3, 400, 150, 162}, {2, 10, 150, 28},   {0, 300, 150, 286}, {3, 5, 139, 5}};
    for (const Clamp& c : clamps) EXPECT_EQ(tbwClampX(c.type, c.x, c.w), c.want) << c.type << " " << c.x << " " << c.w;
}

TEST_F(TalkBoxTest, TheWideBoxTakesItsTextsWidthWithinTheConfiguredLimitAndStaysOnScreen) {
    // Forty letters of 5 pixels measure 200, which lies between the smallest and largest limits
    // tried, so some cases are cut by the limit and others take the text's own width.
    std::vector<uint8_t> words = repeat(E, 40);
    struct Case {
        int width;
        uint32_t type;
        int wantW, wantX;
    } cases[] = {{139, 0, 139, 150}, {240, 0, 200, 202}, {240, 2, 200, 112}, {160, 1, 160, 162}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " type " << c.type);
        tdSetTalkBoxWidth(c.width);
        setenv("QZK_TALK_BOX_LOG", "1", 1);
        tdTextSwitchesReset();
        // Only the creation is captured, and the whole output is compared with one line, so
        // anything else written there would fail the case.
        testing::internal::CaptureStderr();
        create(words, 150, 120, c.type, true);
        std::string log = testing::internal::GetCapturedStderr();
        unsetenv("QZK_TALK_BOX_LOG");
        tdTextSwitchesReset();
        ASSERT_EQ(measureText(&window(TALK_BOX_TEXT)->text[0], &FONT.styles[1], 0), 200);
        EXPECT_EQ(talk()->w, c.wantW);
        EXPECT_EQ(talk()->x, c.wantX);
        // Types 0 and 1 place their windows from x less the width, the others from x itself.
        int o = c.type < 2 ? c.wantW : 0;
        EXPECT_EQ(window(TALK_BOX_TEXT)->x, c.wantX + TALK_BOX_LAYOUTS[c.type].textX - o);
        char line[96];
        snprintf(line, sizeof line, "talkbox: type=%u x=%d y=120 w=%d h=62\n", c.type, c.wantX, c.wantW);
        EXPECT_EQ(log, line);
        // Moving the box keeps it on the screen.
        talk()->setPos(box, 1000, 90);
        // The same clamp applies on a move: 1000 stays for the 139 wide box, becomes 286 for a
        // wider one of type 0 or 1, and 312 - 200 = 112 for type 2.
        EXPECT_EQ(talk()->x, c.wantW < 140 ? 1000 : c.type < 2 ? 286 : 312 - c.wantW);
        TASK_REGISTRY.funcs.kill(box);
        box = nullptr;
    }
}

// Types 0 and 1 turn into 2 and 3 and move 22 to the left, from 160 to 138. Types 2 and 3 already
// reach right and stay as they are.
TEST_F(TalkBoxTest, TheFlipSwitchMovesBoxesToTheOtherSide) {
    setenv("QZK_TALK_BOX_FLIP", "1", 1);
    struct Case {
        uint32_t type, wantType;
        int wantX;
    } cases[] = {{1, 3, 138}, {0, 2, 138}, {2, 2, 160}, {3, 3, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        create(bytes({A}), 160, 100, c.type, true);
        EXPECT_EQ(talk()->type, (int32_t)c.wantType);
        EXPECT_EQ(talk()->x, c.wantX);
        EXPECT_EQ(talk()->y, 100);
        talk()->setPos(box, 170, 90);
        // A later move must apply the same shift again: 170 becomes 148 for a flipped box and
        // stays 170 for the others.
        EXPECT_EQ(talk()->x, c.wantX + 10);
        TASK_REGISTRY.funcs.kill(box);
        box = nullptr;
    }    unsetenv("QZK_TALK_BOX_FLIP");
}

TEST_F(TalkBoxTest, AnOpenBoxRendersItsTextAsTheFixtureFontDrawsIt) {
    const uint8_t player[] = {A, B, 0};
    memcpy(GAME.name, player, sizeof player);
    // The words mix three letters with the digits 0, 9 and 5, which are codes 4, 13 and 9.
    create(bytes({2, 7, 2, 9, 2, 7, C, D, E, 4, 13, 9}), 200, 140, 1);
    open();
    ASSERT_NE(box, nullptr);
    TextWindow* text = window(TALK_BOX_TEXT);
    testPadPress(1u << BOX_CONFIRM_BUTTON);
    box = scene.frame(box);
    testPadPress(0);
    box = scene.frame(box);

    // Video memory: the fixture font at (320, 0); palette rows of the name
    // (style 2) and the text (style 1), both with palette 2.
    FontLayout layout;
    std::vector<uint16_t> image;
    buildFontFixture(&layout, &image);
    RECT screen = {0, 0, 320, 240};
    ClearImage(&screen, 0, 0, 0);
    RECT fontRect = {320, 0, FONT_FIXTURE_WIDTH, FONT_FIXTURE_HEIGHT};
    LoadImage(&fontRect, image.data());
    // Two different colours, so a name drawn with the text's palette, or the reverse, would show
    // up as wrong pixels.
    const uint16_t nameColour = 0x03E0, textColour = 0x7C00;
    for (int row = 176; row < 240; row++) {
        uint16_t clut[16] = {};
        // Only colour 7 of the two text palettes is set. The GPU skips texels whose colour is 0,
        // so pieces drawn with the other rows written here, such as the panel with row 11351 >> 6
        // = 177, leave the screen black.
        clut[7] = row == 216 + 2 ? nameColour : row == 232 + 2 ? textColour : 0;
        RECT r = {368, (short)row, 16, 1};
        LoadImage(&r, clut);
    }
    DrawSync(0);
    PutDrawEnv(&scene.layer->env);
    // Drawing starts at the table's last entry, since the chain runs from the highest index down.
    DrawOTag(&scene.layer->ot[GFX.buffer][scene.layer->otLen - 1]);
    // The drawing must be complete before video memory is read back.
    DrawSync(0);
    std::vector<uint16_t> got((size_t)320 * 240);
    GR_ReadVRAM(got.data(), 0, 0, 320, 240);

    std::vector<uint16_t> want((size_t)320 * 240, 0);
    // Draws the expected picture straight from the fixture's image. Here style counts from 0, as
    // in the layout, while FONT.styles counts from 1, hence the + 1 for the advance.
    auto write = [&](const TextWindow* w, int style, const std::vector<uint8_t>& codes, uint16_t colour) {
        int pen = w->x;
        for (uint8_t code : codes) {
            const Glyph& g = layout.glyphs[style][code - 4];
            for (int r = 0; r < g.h; r++)
                for (int c = 0; c < g.w; c++) {
                    int tx = g.page * 256 + g.u + c, ty = g.v + r;
                    // A word holds four texels, the leftmost in the lowest bits: texel 5 is in
                    // word 1, shifted down by 4.
                    int texel = (image[(size_t)ty * FONT_FIXTURE_WIDTH + tx / 4] >> (tx % 4 * 4)) & 0xF;
                    int x = pen + g.dx + c, y = w->y + g.dy + r;
                    if (texel && x >= 0 && x < 320 && y >= 0 && y < 240) want[(size_t)y * 320 + x] = colour;
                }
            // Uses the advance of the installed table: the digit 0 of style 1 moves the pen by 1 +
            // 6 = 7.
            pen += g.dx + FONT.styles[style + 1].glyphs[code - 4].advance;
        }
    };
    write(window(TALK_BOX_NAME), 1, {A, B}, nameColour);
    write(text, 0, {C, D, E, 4, 13, 9}, textColour);
    int differing = 0;
    for (size_t i = 0; i < want.size(); i++) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0);
    int lit = 0;
    for (uint16_t p : want) lit += p != 0;
    // Two black pictures would also be equal, so the expected one must have a fair number of lit
    // pixels.
    EXPECT_GT(lit, 40);
}

}  // namespace
