// The training sprite's packets: plain sprites in runs with one page packet
// per page, transformed quads against a python3 float model, nothing at
// scale 0, and the animation clock.
#include "menus/gym.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx.h"
#include "engine/heap.h"
#include "libgpu.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

namespace {

enum { DEPTH = 3 };

struct PartSpec {
    uint8_t u, v, x, y;
    uint16_t clut, tpage, w, h;
};

// A bank with two sprite definitions after an 8-byte header, then two
// animations: one of one frame, one of two.
struct Bank {
    std::vector<uint8_t> bytes;
    size_t anim1 = 0, anim2 = 0;
    Bank() {
        const PartSpec def0[3] = {{0, 0, 0, 0, 2 << 6, 0, 16, 8},
                                  {16, 0, 16, 0, 0x8000 | 1 << 6, 0, 8, 8},
                                  {0, 8, 0, 8, 0, 1 | 1 << 7, 24, 8}};
        bytes.assign(8, 0);
        leSet16(&bytes[2], 0x1234);
        leSet16(&bytes[4], 2);
        auto def = [&](const PartSpec* parts, int32_t n) {
            size_t at = bytes.size();
            bytes.resize(at + 4 + 20 * n);
            leSet32(&bytes[at], (uint32_t)n);
            for (int32_t i = 0; i < n; i++) {
                uint8_t* p = &bytes[at + 4 + 20 * i];
                p[0] = parts[i].u, p[1] = parts[i].v, p[2] = parts[i].x, p[3] = parts[i].y;
                leSet16(p + 4, parts[i].clut);
                leSet16(p + 6, parts[i].tpage);
                leSet16(p + 8, parts[i].w);
                leSet16(p + 10, parts[i].h);
            }
        };
        def(def0, 3);
        def(def0, 1);
        auto anim = [&](std::vector<std::vector<int16_t>> frames) {
            size_t at = bytes.size();
            bytes.resize(at + 4 + 8 * frames.size());
            leSet16(&bytes[at + 2], (uint32_t)frames.size());
            for (size_t f = 0; f < frames.size(); f++) {
                leSet16(&bytes[at + 4 + 8 * f], frames[f][0]);
                bytes[at + 6 + 8 * f] = (uint8_t)frames[f][1];
                leSet16(&bytes[at + 8 + 8 * f], frames[f][2]);
                leSet16(&bytes[at + 10 + 8 * f], frames[f][3]);
            }
            return at;
        };
        anim1 = anim({{0, 5, 10, 20}});
        anim2 = anim({{1, 3, 0, 0}, {0, 3, 10, 20}});
    }
};

struct Packet {
    uint8_t code;
    std::vector<uint8_t> raw;
};

class GymSprite : public testing::Test {
  protected:
    void SetUp() override {
        savedTime = GFX.time;
        GFX.time = 100;  // far enough from 0 for a fresh animation to advance
        GFX.funcs.reset();
        GFX.funcs.allocPrimBuffers(81920);
        RECT screen = {0, 0, 320, 240};
        layer = GFX.funcs.createLayer(&screen, 3, MENU_LAYER);
        ASSERT_NE(nullptr, layer);
        sprite = STGTRAIN_createSprite();
        ASSERT_NE(nullptr, sprite);
        sprite->end = bank.bytes.data() + bank.bytes.size();
        sprite->setBank(sprite, bank.bytes.data(), 8);
        sprite->setPos(sprite, 100, 50);
        sprite->setImagePos(sprite, 768, 0);
        sprite->setClutPos(sprite, 704, 0);
        sprite->setLayer(sprite, MENU_LAYER, DEPTH);
        update();  // its first update starts the clock
    }
    void TearDown() override {
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        GFX.time = savedTime;
    }
    void update() { STGTRAIN_updateSprite(&sprite->task, nullptr); }
    std::vector<Packet> packets() {
        std::vector<Packet> out;
        const P_TAG* p = layer->getOtEntry(layer, DEPTH);
        for (int n = 0; n < 1000; n++) {
            uintptr_t next = p->addr;
            if (next == 0 || next == TERMPRIM_ADDR) break;
            p = (const P_TAG*)next;
            if (p->len == 0) break;
            const uint8_t* w = (const uint8_t*)p + sizeof(P_TAG);
            out.push_back({w[3], std::vector<uint8_t>((const uint8_t*)p, w + 4 * p->len)});
        }
        return out;
    }
    int32_t savedTime = 0;
    Bank bank;
    Layer* layer = nullptr;
    TrainSprite* sprite = nullptr;
};

TEST_F(GymSprite, PlainSpritesRunByPageAndOneFrameEndsAtOnce) {
    sprite->setAnim(sprite, bank.bytes.data() + bank.anim1);
    EXPECT_EQ(2, sprite->spriteCount);
    EXPECT_EQ(0x1234, sprite->unk84);
    update();
    EXPECT_EQ(1, sprite->getFlags(sprite));  // a one-frame animation ends at its first update
    const std::vector<Packet> drawn = packets();
    ASSERT_EQ(5u, drawn.size());
    const uint8_t codes[5] = {0xE1, 0x64, 0x66, 0xE1, 0x64};  // page, part 0, part 1 (semi), page, part 2
    for (int i = 0; i < 5; i++) EXPECT_EQ(codes[i], drawn[i].code) << i;
    SPRT s;
    memcpy(&s, drawn[1].raw.data(), sizeof s);
    EXPECT_EQ(110, s.x0);  // sprite 100 + frame 10 + part 0
    EXPECT_EQ(70, s.y0);
    EXPECT_EQ(16, s.w);
    EXPECT_EQ(getClut(704, 2), s.clut);
    memcpy(&s, drawn[4].raw.data(), sizeof s);
    EXPECT_EQ(getClut(704 + 16, 0), s.clut);  // the part's page moves its CLUT column too
    uint32_t page;
    memcpy(&page, drawn[3].raw.data() + sizeof(P_TAG), 4);
    EXPECT_EQ((uint32_t)getTPage(1, 0, 768 + 64, 0), page & 0x1FF);
}

TEST_F(GymSprite, ScaledQuadsFollowAFloatModelAndScaleZeroDrawsNothing) {
    sprite->setAnim(sprite, bank.bytes.data() + bank.anim1);
    sprite->setPivot(sprite, 120, 80);
    sprite->setScale(sprite, 2048, 3072, 4096);
    sprite->setRotation(sprite, 0, 0, 300);
    update();
    const std::vector<Packet> drawn = packets();
    ASSERT_EQ(3u, drawn.size());
    std::ostringstream cmd;
    cmd << "python3 " << QZK_SOURCE_DIR << "/tests/fixtures/gym/quad_model.py 120 80 2048 3072 300"
        << " 110 70 16 8 126 70 8 8 110 78 24 8";
    FILE* p = popen(cmd.str().c_str(), "r");
    ASSERT_NE(nullptr, p);
    for (int part = 0; part < 3; part++) {
        double want[8] = {};
        ASSERT_EQ(8, fscanf(p, "%lf %lf %lf %lf %lf %lf %lf %lf", &want[0], &want[1], &want[2], &want[3], &want[4],
                            &want[5], &want[6], &want[7]));
        ASSERT_EQ(0x2C, drawn[part].code & 0xFC);
        POLY_FT4 q;
        memcpy(&q, drawn[part].raw.data(), sizeof q);
        const short got[8] = {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3};
        for (int k = 0; k < 8; k++) EXPECT_NEAR(want[k], got[k], 1.0) << "part " << part << " value " << k;
    }
    pclose(p);

    // Back to 4096 the rotation is dropped and plain sprites return.
    sprite->setScale(sprite, 4096, 4096, 4096);
    update();
    EXPECT_EQ(0, sprite->transformed);
    sprite->setScale(sprite, 0, 0, 4096);
    const size_t before = packets().size();
    update();
    EXPECT_EQ(before, packets().size());
}

TEST_F(GymSprite, FramesAdvanceByTheClockAndPausingHolds) {
    sprite->setAnim(sprite, bank.bytes.data() + bank.anim2);
    update();  // the first update after setAnim advances at once
    EXPECT_EQ(1, sprite->frame);
    EXPECT_EQ(1, sprite->getFlags(sprite));
    sprite->setAnim(sprite, bank.bytes.data() + bank.anim2);
    update();
    EXPECT_EQ(1, sprite->frame);
    update();  // held on the last frame
    EXPECT_EQ(1, sprite->frame);
    sprite->setAnim(sprite, bank.bytes.data() + bank.anim2);
    sprite->setPaused(sprite, 1);
    update();
    EXPECT_EQ(0, sprite->frame);
    EXPECT_EQ(0, sprite->getFlags(sprite));
    // A sprite over an absent or refused set plays nothing and counts as done.
    TrainSprite* empty = STGTRAIN_createSprite();
    EXPECT_EQ(1, empty->getFlags(empty));
    // Walks stop at the end of the memory: a definition past it draws nothing.
    sprite->end = bank.bytes.data() + 8 + 4 + 20;
    sprite->setPaused(sprite, 0);
    update();
}

}  // namespace
