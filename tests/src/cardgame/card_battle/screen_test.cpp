// The card battle screen in the running program: operations started from the
// match's frames, the sprites, panels, fader and numbers read back from the
// packets of layer 256 and the screen's records after each frame.
#include "cardgame/card_battle.h"

#include "card_battle_run.h"
#include "engine/card_drawer.h"
#include "engine/text_window.h"
#include "fixtures/added_cards.h"
#include "fixtures/disc_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include "qzk_test_paths.h"

namespace {

using qzktest::Drawn;

// Fixture for the screen's tests: a test gives script() a callback that starts operations on the
// match's screen, then run() advances frames while onDraw and onFrame record the drawn packets and
// the screen's fields for the checks.
class CardScreenRun : public qzktest::CardBattleRun {
  protected:
    // Starts at -1 because script() increments before calling the step, so the first match frame
    // after an install is frame 0.
    int32_t matchFrame = -1;

    // `step` runs at the start of every match frame, before the screen's
    // update; `after` once the frame is done.
    void script(std::function<void(int32_t frame, CardScreen* s)> step) {
        // Counting restarts with each install, so a test that loops over cases gets its "f == 0"
        // set-up again for each case.
        matchFrame = -1;
        // The step is captured by value because the callback runs during later run() calls, after
        // script() has returned. What a test's own lambda holds by reference must still live
        // through those calls.
        runAnswer = [this, step](CardBattle*, CardBattleItems* it) -> int32_t {
            step(++matchFrame, it->screen);
            return 0;
        };
    }

    // Keeps the quads of one depth whose position matches exactly, in the order drawnAt gives
    // them. A sprite drawn even one pixel away is left out.
    std::vector<Drawn> at(Layer* layer, int32_t depth, int32_t x, int32_t y) {
        std::vector<Drawn> out;
        for (const Drawn& d : qzktest::drawnAt(layer, depth))
            if (d.x == x && d.y == y) out.push_back(d);
        return out;
    }
};

int32_t countOf(const std::vector<int32_t>& v, int32_t x) { return (int32_t)std::count(v.begin(), v.end(), x); }

// A fade from 128 to 0 in 10 steps is run with and without the kill flag. The shades come from the
// drawn quads, and the first packets are also decoded by a separate script.
TEST_F(CardScreenRun, TheFaderStepsItsColourAndEndsWhenKilled) {
    enterMatch();
    for (int kill : {1, 0}) {
        SCOPED_TRACE(kill);
        script([&](int32_t f, CardScreen*) {
            if (f != 0) return;
            CardFader* fader = CARDGAME_replaceFader(items(), 1);
            fader->setColor(fader, 128, 128, 128);
            fader->start(fader, 0, 0, 0, 10, kill);
        });
        std::vector<int32_t> shades;
        std::vector<uint32_t> modes;
        std::vector<std::vector<uint32_t>> words;
        onDraw = [&](Layer* l) {
            for (const qzktest::FlatQuad& q : qzktest::flatQuadsAt(l, 0)) {
                shades.push_back(q.r);
                modes.push_back(q.modeWord);
            }
            if (words.empty()) words = qzktest::packetWordsAt(l, 0);
        };
        run(14);
        // 128 loses 12.8 a step and is cut to a whole number: 115.2 gives 115, 89.6 gives 89, and
        // the ninth step's 12.8 gives 12.
        std::vector<int32_t> want = {115, 102, 89, 76, 64, 51, 38, 25, 12};
        // With the kill flag the tenth quad repeats 12 and no more follow. Without it the tenth
        // reaches 0.
        want.push_back(kill ? 12 : 0);
        if (!kill) want.insert(want.end(), {0, 0, 0});  // idle, still drawn, until killed
        EXPECT_EQ(want, shades);
        // A GPU draw mode word: the low bits give texture page 5, 0x20 selects blend mode 1 and
        // 0x200 turns dithering on, the same three values the decoder prints below.
        for (uint32_t m : modes) EXPECT_EQ(0xE1000205u + 0x20u, m);
        EXPECT_EQ(kill ? nullptr : items()->fader, items()->fader);
        // An independent decoder reads the packets of the first frame.
        std::string path = discScratch("card_fader_packets.txt");
        {
            // The stream lives in its own block so that it is flushed and closed before the
            // decoder opens the file. Each packet is one line of hexadecimal words.
            std::ofstream out(path);
            for (const auto& p : words) {
                for (uint32_t w : p) out << std::hex << w << ' ';
                out << '\n';
            }
        }
        std::string cmd = "python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_battle/decode_fader.py " + path;
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        char line[256] = {};
        std::string decoded;
        while (fgets(line, sizeof line, pipe)) decoded += line;
        // pclose waits for the decoder to end, so the scratch file is removed only after it has
        // been read.
        pclose(pipe);
        std::remove(path.c_str());
        // The shade is the first step's 115. The quad is 320 wide and runs from y -15 to 245.
        EXPECT_EQ("mode blend=1 dither=1 page=5\nquad semi rgb=115,115,115 (0,-15) (320,-15) (0,245) (320,245)\n",
                  decoded);
    }
}

TEST_F(CardScreenRun, ANewFaderEndsTheOneItReplaces) {
    enterMatch();
    script([&](int32_t f, CardScreen*) {
        // A new fader comes on frames 0, 4, 8 and so on. Each fade lasts 50 steps with no kill
        // flag, so none is finished when the next one takes its place.
        if (f % 4) return;
        CardFader* fader = CARDGAME_replaceFader(items(), 2);
        fader->setColor(fader, 10, 10, 10);
        fader->start(fader, 20, 20, 20, 50, 0);
    });
    // The first fader is already in place when the blocks are counted, so the count before and the
    // count after both include one live fader.
    run(3);
    int blocks = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) blocks += pcHeapBlockTag(b) == HEAP_TAG_MODE;
    size_t most = 0;
    // Keeps the highest number of fader quads seen in one frame. Two would mean that a replaced
    // fader was still drawn beside its successor.
    onDraw = [&](Layer* l) { most = std::max(most, qzktest::flatQuadsAt(l, 0).size()); };
    run(20);
    int after = 0;
    for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) after += pcHeapBlockTag(b) == HEAP_TAG_MODE;
    EXPECT_EQ(blocks, after);  // each replaced fader is freed
    EXPECT_EQ(1u, most);
}

// Positions are in 1/256 pixel: 2560 is 10 pixels, covered in 5 steps of 512. At 2 elapsed frames
// the steps are 1024, and the third stops at 2560 instead of going on to 3072.
TEST_F(CardScreenRun, MovesAndSlidesStepInSubPixelsByTheElapsedFrames) {
    enterMatch();
    struct Case {
        int32_t elapsed;
        bool slide;
        std::vector<int32_t> xs;
    } cases[] = {
        {1, false, {512, 1024, 1536, 2048, 2560}},
        {1, true, {512, 1024, 1536, 2048, 2560}},
        {2, false, {1024, 2048, 2560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed * 10 + c.slide);
        elapsedPerFrame = c.elapsed;
        script([&](int32_t f, CardScreen* s) {
            if (f != 0) return;
            s->addSprite(s, 0, 0, 40 << 8);
            if (c.slide) s->startSlide(s, 0, 5, 2560, 40 << 8);
            else s->startMove(s, 0, 5, 2560, 40 << 8);
        });
        std::vector<int32_t> xs;
        onFrame = [&] {
            // Records one arrival at 2560 and then stops, provided the sprite is back in state 1
            // on the next frame. If it were not, a second 2560 would be recorded and the
            // comparison would fail.
            if (screen()->sprites[0].state == 1 && !xs.empty() && xs.back() == 2560) return;
            xs.push_back(screen()->sprites[0].x);
        };
        sounds.clear();
        run((int)c.xs.size() + 3);
        EXPECT_EQ(c.xs, xs);
        // A move plays each of these two sounds once, while a slide covers the same path silently.
        EXPECT_EQ(c.slide ? 0 : 1, countOf(sounds, (int32_t)0x800460BD));
        EXPECT_EQ(c.slide ? 0 : 1, countOf(sounds, (int32_t)0x8004603C));
        EXPECT_EQ(1, screen()->sprites[0].state);
    }
}

TEST_F(CardScreenRun, AFlightLiftsArrivesWithItsSignalAndReturnsInTwoAndAHalfTimes) {
    enterMatch();
    script([&](int32_t f, CardScreen* s) {
        if (f != 0) return;
        s->addSprite(s, 3, 100 << 8, 150 << 8);
        s->startFly(s, 3, 8, 100 << 8, 50 << 8);
    });
    std::vector<int32_t> lift, flags;
    std::vector<int32_t> states;
    onFrame = [&] {
        const CardSprite& c = screen()->sprites[3];
        if (lift.size() < 16) lift.push_back(c.scaleX);
        flags.push_back(screen()->spriteFlags);
        states.push_back(c.state);
    };
    // 16 frames of lift, 8 of flight, 20 of return and 2 at rest. Index 16 + 7 in the recorded
    // lists is therefore the flight's last frame.
    run(16 + 8 + 20 + 2);
    EXPECT_EQ(4288, lift[0]);
    EXPECT_EQ(7168, lift[15]);
    // The scale starts from the normal 4096 and grows by 192 a frame: 4288 after the first, 4096 +
    // 16 * 192 = 7168 after the sixteenth.
    for (int i = 1; i < 15; i++) EXPECT_EQ(lift[i - 1] + 192, lift[i]);
    // Arrival on the eighth frame of the flight proper.
    EXPECT_EQ(2, flags[16 + 7] & 2);
    EXPECT_EQ(2, states[16 + 7]);
    // Bit 2 of the sprite flags is up for the arrival frame alone, so code waiting for it has to
    // look on that very frame.
    for (size_t i = 0; i < flags.size(); i++) EXPECT_EQ(i == 16 + 7 ? 2 : 0, flags[i] & 2) << i;
    const CardSprite& c = screen()->sprites[3];
    EXPECT_EQ(1, c.state);
    EXPECT_EQ(100 << 8, c.x);
    EXPECT_EQ(150 << 8, c.y);
    EXPECT_EQ(4096, c.scaleX);
    // The return: 8 * 2 + 4 = 20 frames.
    EXPECT_EQ(2, states[16 + 7 + 19]);
    // The return takes indices 24 to 43, and on the last of these the sprite is already back in
    // state 1.
    EXPECT_EQ(1, states[16 + 7 + 20]);
}

TEST_F(CardScreenRun, AFlipIsEdgeOnOnItsSeventhFrameAndShowsTheBackAfter) {
    enterMatch();
    script([&](int32_t f, CardScreen* s) {
        if (f != 0) return;
        s->cards[7] = 10;
        s->addSprite(s, 5, 200 << 8, 30 << 8);
        s->setSpriteCard(s, 5, 7);
        s->startFlip(s, 5);
    });
    std::vector<std::vector<int32_t>> frames;  // frame-sheet sprites drawn at the card
    onDraw = [&](Layer* l) {
        std::vector<int32_t> seen;
        for (const Drawn& d : qzktest::drawnAt(l, 1))
            if (d.sheet == 'F' && d.y == 30 && d.x >= 195 && d.x <= 225) seen.push_back(d.frame);
        frames.push_back(seen);
    };
    run(14);
    // Card number 11: colour 1 + 11 % 6 = 6, frame 5.
    EXPECT_EQ(std::vector<int32_t>{5}, frames[0]);
    // Index 6 is the seventh frame, when the card has no width to draw. Before it comes the colour
    // frame, after it frame 16, the back.
    EXPECT_TRUE(frames[6].empty());
    EXPECT_EQ(std::vector<int32_t>{16}, frames[7]);
    EXPECT_EQ(std::vector<int32_t>{16}, frames[13]);
    EXPECT_EQ(2, screen()->sprites[5].visible);
    EXPECT_EQ(1, screen()->sprites[5].state);
}

TEST_F(CardScreenRun, AJitterTakesOneRandomDrawPerFrameAndShakesChangeOnlyX) {
    enterMatch();
    // These are static because RANDOM.next is a plain function pointer, and only a lambda without
    // captures converts to one.
    static int draws;
    static int32_t (*realNext)();
    realNext = RANDOM.next;
    RANDOM.next = [] {
        draws++;
        return realNext();
    };
    script([&](int32_t f, CardScreen* s) {
        if (f != 0) return;
        s->addSprite(s, 8, 60 << 8, 60 << 8);
        s->addSprite(s, 9, 120 << 8, 60 << 8);
        s->startJitter(s, 8);
        s->startShake(s, 9);
    });
    draws = 0;
    std::vector<int32_t> shakeY;
    onFrame = [&] { shakeY.push_back(screen()->sprites[9].y); };
    run(20);
    // The real generator is put back before the checks, since RANDOM is global and would otherwise
    // keep the counting one after this test.
    RANDOM.next = realNext;
    // Of 32 draws in 20 frames, 20 belong to the main loop. The other 12 are the jitter's, one for
    // each of its frames, so the shake takes none.
    EXPECT_EQ(12, draws - 20);  // the main loop draws one number a frame itself
    for (int32_t y : shakeY) EXPECT_EQ(60 << 8, y);
    EXPECT_EQ(1, screen()->sprites[8].state);
    EXPECT_EQ(60 << 8, screen()->sprites[8].x);
    EXPECT_EQ(0, screen()->sprites[8].effect);
}

TEST_F(CardScreenRun, SpritesDrawInTwoPassesMovingCardsInFront) {
    enterMatch();
    script([&](int32_t f, CardScreen* s) {
        if (f != 0) return;
        for (int i = 0; i < 3; i++) {
            s->cards[i] = (int16_t)(i * 2 + 1);  // numbers 2, 4, 6: colours 3, 5, 1
            s->addSprite(s, i, (10 + 50 * i) << 8, 120 << 8);
            s->setSpriteCard(s, i, i);
        }
        s->sprites[0].moving = 1;
        s->sprites[0].highlight = 1;
    });
    std::vector<Drawn> drawn;
    onDraw = [&](Layer* l) {
        if (drawn.empty()) drawn = qzktest::drawnAt(l, 1);
    };
    run(1);
    // Submitted first, the moving sprite 0 is drawn last, in front; before
    // it the resting ones, the lower index over the higher.
    std::vector<int32_t> order;
    // Frames 0 to 5 of the sheet are the six colour frames, so this leaves one entry per card and
    // skips whatever else is drawn from that sheet.
    for (const Drawn& d : drawn)
        if (d.sheet == 'F' && d.frame < 6 && d.y == 120) order.push_back(d.x);
    EXPECT_EQ((std::vector<int32_t>{60, 110, 10}), order);
    // Each picture comes from its image slot, inside the frame at (4, 2).
    std::vector<int32_t> pictures;
    for (const Drawn& d : drawn)
        if (d.sheet == 'C') {
            pictures.push_back(d.frame);
            EXPECT_EQ(122, d.y);
        }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0}), pictures);
}

TEST_F(CardScreenRun, PanelsSlideInTwentyUpdatesAndShiftOutwardsWithTheDisplayShift) {
    for (int shift : {1, 0}) {
        SCOPED_TRACE(shift);
        reset();
        // The shift is set between the reset and the new match, so the whole match runs with it.
        SHIFT_PAL_SCREEN = shift;
        enterMatch();
        script([&](int32_t f, CardScreen* s) {
            if (f == 0) s->openPanels(s);
        });
        std::vector<int32_t> ys;
        std::vector<int32_t> framesY;  // where the player's panel frame is drawn
        onFrame = [&] { ys.push_back(screen()->panels[0].y); };
        onDraw = [&](Layer* l) {
            for (const Drawn& d : qzktest::drawnAt(l, 1))
                if (d.sheet == 'F' && d.frame == 14 && d.x == 0) framesY.push_back(d.y);
        };
        run(21);
        std::vector<int32_t> want;
        // The panel rises 5 a step, from 236 on the first update to 141 on the twentieth. The
        // extra entry after the loop checks that it then stays there.
        for (int i = 1; i <= 20; i++) want.push_back(141 + 100 * (20 - i) / 20);
        want.push_back(141);
        EXPECT_EQ(want, ys);
        // The panel's record is the same in both cases. The 12 lines are added when drawing, so
        // the first frame is drawn at 248 with the shift and at 236 without.
        EXPECT_EQ(236 + 12 * shift, framesY[0]);
        EXPECT_EQ(141 + 12 * shift, framesY.back());
        EXPECT_EQ(2, screen()->panels[0].state);
        EXPECT_EQ(0, screen()->panels[1].y);
        EXPECT_EQ(288, screen()->panels[1].boxX);
    }
}

TEST_F(CardScreenRun, PanelIconsAndStepWindowsTakeTheirRowByTheDisplayShift) {
    for (int shift : {0, 1}) {
        SCOPED_TRACE(shift);
        reset();
        SHIFT_PAL_SCREEN = shift;
        enterMatch();
        script([&](int32_t f, CardScreen* s) {
            if (f == 0) {
                s->openPanels(s);
                s->openPanelIcon(s, 1);
            }
        });
        // Starts zeroed, so an icon that is never drawn fails the x check. The last one drawn is
        // kept, and by then the 20 updates of the slide are over.
        Drawn icon{};
        onDraw = [&](Layer* l) {
            for (const Drawn& d : qzktest::drawnAt(l, 1))
                if (d.sheet == 'F' && d.frame == 67) icon = d;
        };
        run(25);
        EXPECT_EQ(124, icon.x);
        // The upper panel shifts up, away from the middle: 35 - 12 = 23.
        EXPECT_EQ(shift ? 23 : 35, icon.y);  // the panel at y 0, then the table's row
    }
}

TEST_F(CardScreenRun, HandOffsetsAndNumbers) {
    enterMatch();
    CardScreen* s = screen();
    for (int i = 0; i < 6; i++) EXPECT_EQ(i * 41 * 256, s->getHandOffset(s, 6, i));
    // Up to six cards lie 41 pixels (10496) apart. A seventh narrows the step to 8996, about 35
    // pixels.
    EXPECT_EQ(8996, s->getHandOffset(s, 7, 1));
    EXPECT_EQ(6 * 8996, s->getHandOffset(s, 7, 6));
    struct Case {
        int16_t value;
        uint8_t count, zeros;
        std::vector<std::pair<int32_t, int32_t>> figures;  // (x, figure) in drawing order
    } cases[] = {
        {5, 2, 0, {{107, 5}}},
        {10, 2, 0, {{107, 0}, {100, 1}}},
        {0, 2, 0, {{107, 0}}},
        {5, 2, 1, {{107, 5}, {100, 0}}},
        {105, 3, 0, {{114, 5}, {107, 0}, {100, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        script([&](int32_t f, CardScreen*) {
            if (f != 0) return;
            // The last digit's place is fixed by the digit count: 100 + 7 * (2 - 1) = 107 for two
            // digits, 114 for three. Without the zeros flag a 5 leaves the tens place empty, but
            // the value 0 still shows one figure.
            CardNumber n = {c.value, 100, 200, 4096, 4096, 0, 0, c.count, c.zeros, 5};
            CARDGAME_drawNumber(&n, 0);
        });
        std::vector<std::pair<int32_t, int32_t>> seen;
        onDraw = [&](Layer* l) {
            if (!seen.empty()) return;
            for (const Drawn& d : qzktest::drawnAt(l, 5))
                if (d.sheet == 'P') seen.push_back({d.x, d.frame - 20});
        };
        run(1);
        // Drawn from the units up; linked earlier means drawn later.
        std::reverse(seen.begin(), seen.end());
        EXPECT_EQ(c.figures, seen);
        // The callback refers to this case's list, which is gone when the loop body ends, so it
        // must be dropped here.
        onDraw = nullptr;
    }
}

TEST_F(CardScreenRun, CardImagesFillTheSlotsAndUploadEachPicture) {
    enterMatch();
    CardScreen* s = screen();
    int16_t player[40], opponent[40];
    for (int i = 0; i < 40; i++) {
        player[i] = (int16_t)i;
        opponent[i] = (int16_t)(100 + i);
    }
    // 40 slots for each deck, then 109 more (80 to 188) that the loader fills with ids of its own,
    // as 314, 315 and 60 are in neither deck.
    EXPECT_EQ(189, s->loadCardImages(s, battle()->cards, player, opponent));
    EXPECT_EQ(39, battle()->cards[39]);
    EXPECT_EQ(100, battle()->cards[40]);
    EXPECT_EQ(80, battle()->cards[80]);
    EXPECT_EQ(314, battle()->cards[87]);
    EXPECT_EQ(315, battle()->cards[88]);
    EXPECT_EQ(60, battle()->cards[89]);
    EXPECT_EQ(314, battle()->cards[188]);
    // Slot 88 (card number 316): texels at (320 + 16 * 11, 256 + 32 * 0), palette at (768, 344).
    uint16_t texel[1] = {}, clut[1] = {};
    RECT t = {320 + 16 * 11, 256, 1, 1}, c = {768, 256 + 88, 1, 1};
    StoreImage(&t, texel);
    StoreImage(&c, clut);
    // StoreImage only queues the copy from video memory, so the two values can't be read until
    // DrawSync has waited for it.
    DrawSync(0);
    // One 16-bit word holds two 8-bit texels, low byte first: 316 gives 0x3C and 317 gives 0x3D,
    // so 0x3D3C is expected.
    EXPECT_EQ((316 & 0xFF) | ((317 & 0xFF) << 8), texel[0]);
    EXPECT_EQ(316, clut[0]);
    // A record's fields reach the sprite: number 12 is of kind 16.
    s->addSprite(s, 4, 0, 0);
    s->setSpriteCard(s, 4, 11);
    EXPECT_EQ(1, s->sprites[4].isKind16);
    EXPECT_EQ(12 % 100, s->sprites[4].ap);
    EXPECT_EQ((12 * 7) % 100, s->sprites[4].hp);
    EXPECT_EQ(12 % 7, s->sprites[4].points);
    // The sprite keeps the colour counted from 0, while getCardColor below counts from 1.
    EXPECT_EQ(12 % 6, s->sprites[4].color);  // colour 1 + 12 % 6, minus 1
    EXPECT_EQ(1 + 12 % 6, s->getCardColor(s, 11));
}

// Gives an empty string for a missing window, a hidden one or one without text, so a case can
// expect "" for all three.
std::string shownText(TextWindow* w) {
    if (!w || !w->visible || !w->text[0].data) return "";
    return std::string((const char*)w->text[0].data, (size_t)w->text[0].len);
}

TEST_F(CardScreenRun, InfoWindowsShowTheCardUnderTheCursor) {
    enterMatch();
    CardScreen* s = screen();
    CardScreenItems* texts = reinterpret_cast<CardScreenItems*>(s->task.children);
    struct Case {
        const char* name;
        int16_t id;
        uint8_t visible;
        std::string name2, level, info, ap;  // windows 2, 3, 4 and the AP number
    } cases[] = {
        // Number 11: kind 11, level 5: its name, level text 41, its card text.
        {"option card", 10, 1, "N11", "B41", "C11", ""},
        // Number 12: kind 16: the AP and HP numbers (in the font's figure
        // codes) with entry 64.
        {"table card", 11, 1, "N12", "", "B64", "\x05\x06"},
        // Number 69 counts: its text, never its numbers, though of kind 16.
        {"counting card", 68, 1, "N69", "B39", "C69", ""},
        // The second back: only the hidden-card text.
        {"face down", 11, 3, "", "", "B42", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script([&](int32_t f, CardScreen* sc) {
            if (f == 0) {
                sc->cards[3] = c.id;
                sc->addSprite(sc, 0, 0, 0);
                sc->setSpriteCard(sc, 0, 3);
                sc->sprites[0].visible = c.visible;
                for (int w = 1; w <= 4; w++) sc->openWindow(sc, w, w == 1 ? 3 : w == 4 ? 2 : 1, 0, 130, 20 * w);
            }
            // The cursor is set and the info refreshed on every frame, not just the first, so the
            // windows get their text while they are opening too.
            battle()->effectStep.cursor = 0;
            CARDGAME_showCardInfo(battle(), sc, 0);
        });
        run(16);
        // The text windows are not in the order of the screen's windows: the name is at 4, the
        // level at 3 and the card text at 5.
        EXPECT_EQ(c.name2, shownText(texts->moreTexts[4]));
        EXPECT_EQ(c.level, shownText(texts->moreTexts[3]));
        EXPECT_EQ(c.info, shownText(texts->moreTexts[5]));
        EXPECT_EQ(c.ap, shownText(texts->texts[0]));
        // The windows are closed and given 8 frames, so the next case opens them afresh and can't
        // pass on text left from this one.
        for (int w = 1; w <= 4; w++) s->closeWindow(s, w);
        run(8);
    }
}

TEST_F(CardScreenRun, TheBackgroundStepsItsPaletteRowByElapsedFrames) {
    for (int elapsed : {1, 2}) {
        SCOPED_TRACE(elapsed);
        reset();
        enterMatch();
        elapsedPerFrame = elapsed;
        script([&](int32_t f, CardScreen* s) {
            if (f == 0) s->fadeState = 1;
        });
        std::vector<int32_t> rows;
        onDraw = [&](Layer* l) {
            for (const Drawn& d : qzktest::drawnAt(l, 2))
                if (d.sheet == 'P' && d.frame == 0) rows.push_back(d.clutRow);
        };
        run(50);
        // One step every 4 frames at 1 elapsed frame, every 2 at 2; never two in one frame.
        int32_t changes = 0;
        for (size_t i = 1; i < rows.size(); i++) {
            EXPECT_LE(rows[i] - rows[i - 1], 1);
            changes += rows[i] != rows[i - 1];
        }
        // 50 frames have room for more than 11 steps at either speed (11 take 44 frames at 1
        // elapsed, 22 at 2), so this also checks that the fade stops by itself.
        EXPECT_EQ(11, changes);
        EXPECT_EQ(2, screen()->fadeState);
        // The first step must show by index 5 at 1 elapsed frame and by index 3 at 2.
        EXPECT_EQ(rows[0] + 1, rows[4 / elapsed + 1]);
    }
}


TEST_F(CardScreenRun, ACardColourOutsideOneToSixPicksNoFrame) {
    addedCardsInstall(400);
    // Card number 400 is id 399, and colour 9 lies outside the six that have a frame.
    addedCard(400)->color = 9;
    enterMatch();
    script([&](int32_t f, CardScreen* s) {
        if (f != 0) return;
        s->cards[5] = 399;
        s->addSprite(s, 0, 50 << 8, 50 << 8);
        s->setSpriteCard(s, 0, 5);
    });
    std::vector<Drawn> drawn;
    onDraw = [&](Layer* l) {
        if (drawn.empty()) drawn = at(l, 1, 50, 50);
    };
    run(1);
    // This fixture has no TearDown of its own that removes added cards, so the test does it before
    // its checks.
    addedCardsClear();
    // -1 stands for no colour. Used as a frame number it would point before the sheet's first
    // frame, so nothing may be drawn from the frames below 70 at the card's place.
    EXPECT_EQ(-1, screen()->sprites[0].color);
    for (const Drawn& d : drawn) EXPECT_FALSE(d.sheet == 'F' && d.frame < 70) << d.frame;
}

}  // namespace
