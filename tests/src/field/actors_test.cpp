// The stage's walkers in the running main loop over served files: the player
// under pad words walks into a wall and is drawn where the screenshot shows
// it; followers, actions, talks and the camera on the same stage; the map
// objects' cycles and searches.
#include "field/field_actors.h"

#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "field/field_data.h"
#include "field/field_harness.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/stage.h"
#include "fixtures/disc_builder.h"
#include "fixtures/field/field_run.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"
#include "fixtures/served_files.h"
#include "fixtures/text/text_box_scene.h"
#include "pc/shim/codec_tools.h"
#include "pc/gfx_host.h"
#include "pc/mod_characters.h"
#include "pc/partner_registry.h"
#include "pc/pfs.h"
#include "pc/pad_pipeline.h"
#include "pc/screenshot.h"
#include "pc/stage_mods.h"
#include "psyx.h"

#include "qzk_test_paths.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const FieldTalk kTalks36[] = {{nullptr, nullptr, 77}};
const FieldActorEntry kEntry36 = {nullptr, kTalks36, 36, 4, 0, 0, 0};
const FieldActorEntry kEntry113 = {nullptr, nullptr, 113, 5, 0, 0, 0};

// Stage 780 with its own files, a player animation and a walled level.
class FieldWalk : public ::testing::Test {
  protected:
    qzktest::ServedFiles files;
    int32_t entries[FIELD_ACTOR_KINDS] = {};
    uint8_t widths[FIELD_ACTOR_WIDTHS] = {};
    StageTile objects[1] = {};
    FieldImages images = {};
    FieldActorEntry* actors[1] = {nullptr};
    uint8_t events[8] = {};
    int32_t savedNtsc = 1;
    int32_t savedFieldMode = 0;
    int32_t savedLanguage = 0;  // these runs play in language 1

    void SetUp() override {
        savedNtsc = NTSC_MODE;
        savedFieldMode = GAME.lastFieldMode;  // a new game keeps it
        TASK_REGISTRY.funcs.clear();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        GAME.funcs.newGame();
        savedLanguage = LANGUAGE;
        LANGUAGE = 1;
        uint32_t seed = 7;
        for (int32_t f : {352, 452, 800, 646, 176 + 1}) files.set(f, qzktest::noise(4 * 2048, seed++));
        // The stage text: string 77 is what character 36's talk says.
        std::vector<std::vector<uint8_t>> strings(78, std::vector<uint8_t>{'.'});
        files.set(246 + 1, stringTable(strings));
        // The files' names are fixed: they go in a folder of this process's own.
        const std::string dir = discScratch("actor_files/");
        std::filesystem::create_directories(dir);
        ASSERT_EQ("",
                  commandOutput("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/actor_files.py " + dir));
        files.set(391, codec_test::readFile(dir + "f391.bin"));
        files.set(453, codec_test::readFile(dir + "f453.bin"));
        entries[2] = (391 << 16) | 112;
        widths[113] = widths[36] = widths[351] = 32;
        images.actors[0] = ActorImage{640, 0, 640, 0, 0, 0, 0, 480};
        const FieldStageRow* known = stageKnownRow(780);
        ASSERT_NE(nullptr, known);
        FieldStageRow row = *known;
        row.lists[FL_OBJECTS] = FieldBlob{objects, sizeof objects};
        row.lists[FL_IMAGES] = FieldBlob{&images, sizeof images};
        row.lists[FL_ACTORS] = FieldBlob{actors, sizeof actors};
        row.lists[FL_EVENTS] = FieldBlob{events, sizeof events};
        FieldData data = {};
        data.stages = &row;
        data.stageCount = 1;
        data.fileEntries = entries;
        data.actorWidths = widths;
        char why[200];
        ASSERT_EQ(0, fieldDataInstall(&data, why, sizeof why)) << why;
        PAD.init(0, 0);
    }
    void TearDown() override {
        padPipelineReset();
        PAD.shutdown();
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        ROOT_TASK = nullptr;
        fieldDataClear();
        GAME.funcs.newGame();
        NTSC_MODE = savedNtsc;
        GAME.lastFieldMode = savedFieldMode;
        LANGUAGE = savedLanguage;
    }
    // The buttons held on port 0 from the next frame on, written into the
    // kit's pad buffer each frame as the pad reports them; with a language
    // other than 0 the game reads the report's face buttons rotated, so its
    // confirm is the report's cross and its fly button the triangle.
    void pad(uint16_t game) {
        uint16_t report = game & ~(PAD_CIRCLE | PAD_CROSS);
        if (game & PAD_CIRCLE) report |= PAD_CROSS;
        if (game & PAD_CROSS) report |= PAD_TRIANGLE;
        padHeldBit = report;
    }
    void frames(int n) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; i++) pcGameMainFrame();
        testing::internal::GetCapturedStdout();
    }
    Task* field() { return TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1); }
    // Enters the stage and runs it until the player is free to move.
    Actor* enter() {
        pad(0);
        frames(1);
        // Where a new game puts the player on its first stage.
        GAME.fieldPos[0] = 455 << 8;
        GAME.fieldPos[1] = 300 << 8;
        GAME.funcs.requestMode(0x02D7, 0);
        for (int i = 0; i < 400 && !(field() && field()->state == TASK_RUNNING && !FIELDSTG_state.frozen); i++)
            frames(1);
        Actor* p = FIELDSTG_findPlayer();
        if (p) frames(2);
        return p;
    }
    Layer* map() { return GFX.funcs.getLayer(FIELD_LAYER_MAP); }
    Actor* character(int32_t id, int32_t x, int32_t y, const FieldActorEntry* entry, int slot) {
        Actor* a = FIELDSTG_createActor(id, ACTOR_CHARACTER, 4, entry);
        a->pos = Vec2{x << 8, y << 8};
        field()->children[FIELD_CHILD_NPCS + slot] = &a->task;
        return a;
    }
};

TEST_F(FieldWalk, ThePadWalksThePlayerIntoTheWallAndTheScreenShowsIt) {
    struct Case {
        int32_t ntsc, speed;
    } cases[] = {{1, 1024}, {0, 1228}};
    ASSERT_EQ(1, PsyX_Initialise("field walk test", 320, 240, 0));
    SetDispMask(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntsc);
        NTSC_MODE = c.ntsc;
        Actor* p = enter();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.speed, p->speed);
        EXPECT_EQ(455, p->tile.x);
        EXPECT_EQ(300, p->tile.y);
        pad(PAD_DOWN);
        frames(2);
        frames(200);
        // The wall starts at y 384: the probes below the feet (8 px) hold the
        // player in front of it, each blocked one pushing back speed / 4.
        EXPECT_EQ(0, p->dir);
        EXPECT_EQ(3, p->task.substate);
        const int32_t y = p->pos.y;
        EXPECT_GE(p->tile.y, 370);
        EXPECT_LT(p->tile.y + 8, 384);
        frames(1);
        EXPECT_LE(std::abs(p->pos.y - y), 3 * c.speed / 4);
        Vec2 scroll;
        map()->getScroll(map(), &scroll);
        EXPECT_EQ(p->tile.x - 160, scroll.x);
        EXPECT_EQ(p->tile.y - 140, scroll.y);
        pad(0);
        frames(2);
        EXPECT_EQ(4, p->task.substate);
        // Direction 0 unmirrored, then direction 6 showing direction 2's frame mirrored.
        const std::string shot0 = testing::TempDir() + "walk0_" + std::to_string(getpid()) + ".png",
                          shot6 = testing::TempDir() + "walk6_" + std::to_string(getpid()) + ".png";
        pcSaveShot(shot0.c_str(), 320, 240);
        pad(PAD_RIGHT);
        frames(3);
        pad(0);
        frames(3);
        EXPECT_EQ(6, p->dir);
        pcSaveShot(shot6.c_str(), 320, 240);
        const std::string py = codec_test::pythonWith("PIL");
        if (py.empty()) GTEST_SKIP() << "python3 with Pillow not found";
        const std::string check =
            py + " -c \"import sys; from PIL import Image\n"
            "for f in sys.argv[1:]:\n"
            "  im = Image.open(f).convert('RGB')\n"
            "  print(*[im.getpixel(p) for p in ((155, 128), (164, 128), (167, 128), (170, 128))])\" ";
        const std::string got = commandOutput(check + shot0 + " " + shot6);
        std::remove(shot0.c_str());
        std::remove(shot6.c_str());
        // 5-bit colours read back widened: 31 is 255.
        EXPECT_EQ("(255, 0, 0) (0, 0, 255) (0, 0, 255) (0, 0, 0)\n"
                  "(255, 0, 255) (0, 255, 255) (0, 0, 0) (0, 0, 0)\n",
                  got);
        TearDown();
        SetUp();
    }
}

// Two directions held together walk on both axes at once; held against each
// other (or three at a time) they walk down, as no direction at all would
// stand. A straight step is the whole speed across or half of it down the
// screen (the ground is seen at a slant); a diagonal is 2896/4096 of each,
// the same ground covered. The slow walk of scripted walks takes a quarter
// of the speed the same ways.
TEST_F(FieldWalk, HeldDirectionsWalkOnBothAxesAndOpposedOnesWalkDown) {
    struct Case {
        const char* label;
        uint16_t held;
        int32_t dir, sx, sy;
        bool slow;
    } cases[] = {
        {"up+right", PAD_UP | PAD_RIGHT, 5, 1, -1, false},
        {"up+left", PAD_UP | PAD_LEFT, 3, -1, -1, false},
        {"down+right", PAD_DOWN | PAD_RIGHT, 7, 1, 1, false},
        {"down+left", PAD_DOWN | PAD_LEFT, 1, -1, 1, false},
        {"up", PAD_UP, 4, 0, -1, false},
        {"right", PAD_RIGHT, 6, 1, 0, false},
        {"down", PAD_DOWN, 0, 0, 1, false},
        {"left", PAD_LEFT, 2, -1, 0, false},
        {"up+down", PAD_UP | PAD_DOWN, 0, 0, 1, false},
        {"left+right", PAD_LEFT | PAD_RIGHT, 0, 0, 1, false},
        {"up+left+right", PAD_UP | PAD_LEFT | PAD_RIGHT, 0, 0, 1, false},
        {"all four", PAD_UP | PAD_DOWN | PAD_LEFT | PAD_RIGHT, 0, 0, 1, false},
        {"slow right", PAD_RIGHT, 6, 1, 0, true},
        {"slow up+left", PAD_UP | PAD_LEFT, 3, -1, -1, true},
    };
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    ASSERT_GT(p->speed, 0);
    enum { FRAMES = 8 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // From the open ground in the middle of the level, well clear of the wall.
        p->pos = Vec2{400 << 8, 300 << 8};
        p->walks = c.slow;
        pad(c.held);
        frames(3);  // the pad word arrives and the move starts
        ASSERT_EQ(c.slow ? 2 : 3, p->task.substate);
        EXPECT_EQ(c.dir, p->dir);
        const Vec2 from = p->pos;
        frames(FRAMES);
        const int32_t speed = c.slow ? p->speed >> 2 : p->speed;
        const bool diagonal = c.sx != 0 && c.sy != 0;
        EXPECT_EQ(FRAMES * c.sx * (diagonal ? speed * 2896 / 4096 : speed), p->pos.x - from.x);
        EXPECT_EQ(FRAMES * c.sy * (diagonal ? speed * 1448 / 4096 : speed / 2), p->pos.y - from.y);
        pad(0);
        frames(3);
        EXPECT_NE(c.slow ? 2 : 3, p->task.substate);
    }
    p->walks = 0;
}

// While a menu is open, the field is busy or a battle is starting, the pad
// moves neither the walker nor the flyer.
TEST_F(FieldWalk, TheHeldPadMovesNobodyWhileTheFieldIsHalted) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    struct Halt {
        const char* label;
        int32_t FieldState::*flag;
    } halts[] = {{"menu open", &FieldState::menuOpen},
                 {"busy", &FieldState::busy},
                 {"battle starting", &FieldState::battleStarting}};
    for (bool flying : {false, true})
        for (const Halt& h : halts) {
            SCOPED_TRACE(std::string(flying ? "flying, " : "on foot, ") + h.label);
            int32_t FieldState::*halt = h.flag;
            p->flying = flying;
            p->z = flying ? FLIGHT_GROUND : 0;
            p->control = flying ? FIELDSTG_controlFlight : FIELDSTG_controlPlayer;
            p->pos = Vec2{400 << 8, 300 << 8};
            const int32_t dir = p->dir;
            FIELDSTG_state.*halt = 1;
            pad(PAD_RIGHT | PAD_DOWN | (flying ? PAD_FLY : 0));
            frames(20);
            EXPECT_EQ(400 << 8, p->pos.x);
            EXPECT_EQ(300 << 8, p->pos.y);
            EXPECT_EQ(dir, p->dir);
            EXPECT_NE(3, p->task.substate);
            EXPECT_NE(75, p->task.substate);
            pad(0);
            FIELDSTG_state.*halt = 0;
            frames(2);
        }
    p->flying = 0;
    p->z = 0;
    FIELDSTG_restorePlayerControl(p);
}

// The flyer turns one step every eighth frame towards the side held, right
// before left when both are.
TEST_F(FieldWalk, TheFlyerTurnsOneStepEveryEighthFrameTowardsTheSideHeld) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    p->flying = 1;
    p->z = FLIGHT_GROUND;
    p->control = FIELDSTG_controlFlight;
    struct Case {
        const char* label;
        uint16_t held;
        int32_t turn;
    } cases[] = {{"right", PAD_RIGHT, 1}, {"left", PAD_LEFT, -1}, {"both", PAD_LEFT | PAD_RIGHT, 1}, {"none", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pad(c.held);
        frames(1);  // the pad word arrives
        const int32_t from = p->dir;
        frames(40);
        EXPECT_EQ((from + 5 * c.turn + 8) & 7, p->dir);
    }
    pad(0);
    p->flying = 0;
    p->z = 0;
    FIELDSTG_restorePlayerControl(p);
}

// The key-script harness reads the player's place in pixels and the field's
// four flags, and nothing before the field runs.
TEST_F(FieldWalk, TheHarnessReadsThePlayersPlaceAndTheFieldsFlags) {
    int32_t x = -1, y = -1, flags[4] = {9, 9, 9, 9};
    EXPECT_EQ(0, fieldPlayerPos(&x, &y));
    EXPECT_EQ(0, fieldHarnessFlags(flags));
    EXPECT_EQ(0, flags[0] | flags[1] | flags[2] | flags[3]);
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    p->pos = Vec2{(400 << 8) + 255, 310 << 8};
    ASSERT_EQ(1, fieldPlayerPos(&x, &y));
    EXPECT_EQ(400, x);
    EXPECT_EQ(310, y);
    FIELDSTG_state.busy = 1;
    FIELDSTG_state.battleStarting = 1;
    EXPECT_EQ(1, fieldHarnessFlags(flags));
    EXPECT_EQ(0, flags[0]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(1, flags[2]);
    EXPECT_EQ(1, flags[3]);
    FIELDSTG_state.busy = FIELDSTG_state.battleStarting = 0;
}

TEST_F(FieldWalk, FollowersTrailTheLeaderDrainOnAHaltAndComeBack) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    Actor* f[3];
    const int32_t kinds[3] = {ACTOR_FOLLOWER1, ACTOR_FOLLOWER2, ACTOR_FOLLOWER3};
    for (int i = 0; i < 3; i++) {
        f[i] = FIELDSTG_createActor(3 + i, kinds[i], i + 1, nullptr);
        field()->children[FIELD_CHILD_ACTORS + 1 + i] = &f[i]->task;
    }
    frames(1);
    // Standing writes nothing.
    frames(5);
    for (Actor* a : f) EXPECT_EQ(0, a->trail->head);
    pad(PAD_LEFT);
    frames(1);  // the pad word reaches the game at the end of the frame
    int32_t appeared[3] = {0, 0, 0};
    std::vector<Vec2> path;
    for (int step = 1; step <= 30; step++) {
        path.push_back(p->pos);
        frames(1);
        for (int i = 0; i < 3; i++)
            if (!appeared[i] && f[i]->pos.x != 0) appeared[i] = step;
    }
    EXPECT_EQ(10, appeared[0]);
    EXPECT_EQ(19, appeared[1]);
    EXPECT_EQ(28, appeared[2]);
    // Each replays the leader's own path (not a jump to it).
    EXPECT_EQ(path[30 - 9].x, f[0]->pos.x);
    EXPECT_EQ(3, f[0]->task.substate);
    pad(0);
    frames(3);
    EXPECT_NE(3, f[0]->task.substate);
    FIELDSTG_haltPartners();
    frames(40);
    for (Actor* a : f) {
        EXPECT_EQ(nullptr, a->control);
        EXPECT_EQ(0, a->pos.x);
    }
    FIELDSTG_resumePartners();
    pad(PAD_UP);
    frames(12);
    EXPECT_NE(0, f[0]->pos.x);
    EXPECT_EQ(0, f[2]->pos.x);
}

// A mod partner follows with the field sprite its mod brings: the sprite
// archive built at start-up is a file of the port, the follower is that
// sprite's character, and its frame lands in image memory at the place the
// port's band gave it, with its own palette.
TEST_F(FieldWalk, AModPartnerFollowsWithItsOwnSprite) {
    codec_test::TempDir dir;
    const std::string sprite = dir.path + "/mods/m/partners/fox/field";
    std::filesystem::create_directories(sprite);
    const std::vector<FixRgba> pal = {{0, 0, 0, 0}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    auto index = [](int x, int y) { return (x / 2 + y) % 4; };
    codec_test::writeFile(sprite + "/walk.png", fixIndexedPngOf(16, 24, pal, index));
    codec_test::writeFile(sprite + "/sprite.json",
                          std::string("{\"format\": \"sprites-sprite-v1\", \"frames\": [{\"id\": 0, \"image\": \"walk.png\"}], "
                                      "\"animations\": [{\"id\": 1, \"steps\": [{\"frame\": 0, \"time\": 4, \"x\": -8, \"y\": -24}]}], "
                                      "\"sets\": [{\"id\": 2, \"animations\": [1, 1, 1, 1, 1]}]}"));
    modsFixtureAdd(dir.path + "/mods", "m");
    modsFixtureInit(dir.path + "/mods", {"m"});
    const bool ownFiles = pfsVirtualBase() <= 0;
    if (ownFiles) pfsInit(nullptr, FILE_COUNT);  // room for the port's own files, without a disc
    const int32_t fox = pcPartnerRegister("m:fox", 0);
    pcPartnerSetSprite(fox, "partner:fox");
    int32_t (*fieldEntry)(int32_t) = FIELDSTG_state.getFileEntry, (*fieldWidth)(int32_t) = FIELDSTG_state.getActorWidth;
    SmHost host = {};
    host.spriteAdd = pcSpriteAdd;
    host.spritesDone = pcSpritesDone;
    testing::internal::CaptureStderr();
    smLoad(&host);
    const std::string loaded = testing::internal::GetCapturedStderr();
    int32_t len = 0;
    const uint8_t* archive = pfsResolve(pcModSpriteFile(), &len, 0, nullptr);
    ASSERT_NE(nullptr, archive) << loaded;
    files.set(pcModSpriteFile(), std::vector<uint8_t>(archive, archive + len));

    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    testing::internal::CaptureStderr();
    const int32_t character = pcPartnerFollowerCharacter(fox);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(SM_CHAR_FIRST, character);
    Actor* f = FIELDSTG_createActor(character, ACTOR_FOLLOWER1, 1, nullptr);
    ASSERT_NE(nullptr, f);
    field()->children[FIELD_CHILD_ACTORS + 1] = &f->task;
    const ActorImage* own = pcFollowerImage(character);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(own, f->image);
    EXPECT_EQ(pcModSpriteFile(), f->animFile >> 16);
    frames(8);
    EXPECT_EQ(16, f->frameWidth);
    EXPECT_EQ(24, f->frameHeight);
    // Image memory holds the frame's 4-bit indices and its palette: every
    // pixel shows the PNG's colour (5 bits a channel, 31 read as 255).
    std::vector<uint16_t> texels(4 * 24), clut(16);
    RECT r = {own->imageX, own->imageY, 4, 24}, c = {own->clutX, own->clutY, 16, 1};
    StoreImage(&r, texels.data());
    StoreImage(&c, clut.data());
    DrawSync(0);
    int wrong = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 16; x++) {
            const uint16_t colour = clut[(texels[(size_t)y * 4 + x / 4] >> (4 * (x % 4))) & 15];
            const FixRgba want = pal[(size_t)index(x, y)];
            const FixRgba got = {(uint8_t)((colour & 31) * 255 / 31), (uint8_t)((colour >> 5 & 31) * 255 / 31),
                                 (uint8_t)((colour >> 10 & 31) * 255 / 31), (uint8_t)(colour ? 255 : 0)};
            wrong += got != want;
        }
    EXPECT_EQ(0, wrong);
    smUnload();
    modsFixtureReset();
    pcPartnersUnregister();
    testing::internal::CaptureStderr();
    pcSpritesDone();
    testing::internal::GetCapturedStderr();
    if (ownFiles) pfsShutdown();
    FIELDSTG_state.getFileEntry = fieldEntry;
    FIELDSTG_state.getActorWidth = fieldWidth;
}

TEST_F(FieldWalk, ActionsRunTheirSubstates) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    // A climb of 24 pixels: 24 frames of climbing up, then the top.
    p->climbUp(p, 4, p->tile.x, p->tile.y, 24);
    frames(2);
    EXPECT_EQ(64, p->task.substate);
    pad(PAD_UP);
    int climbing = 0;
    for (int i = 0; i < 40 && p->task.substate != 69; i++) {
        const int32_t h = p->climbHeight;
        frames(1);
        if (p->climbHeight > h) climbing++;
    }
    EXPECT_EQ(24, climbing);
    pad(0);
    frames(3);
    EXPECT_EQ(1, p->task.substate);
    EXPECT_EQ(0, FIELDSTG_state.acting);
    // A drop of 40 pixels falls 3 a frame, falling set 23 then 24 past 24 pixels.
    Vec2 at = p->tile;
    p->dropDown(p, 0, &at, 40);
    for (int i = 0; i < 10 && p->task.step != 2; i++) frames(1);
    std::vector<std::pair<int32_t, int32_t>> fall;
    for (int i = 0; i < 14 && p->task.step == 2; i++) {
        frames(1);
        fall.push_back({(p->wallHeight - p->climbHeight) >> 8, p->animSet});
    }
    ASSERT_GE(fall.size(), 9u);
    for (size_t i = 0; i + 1 < fall.size() && fall[i + 1].first < 40; i++) {
        EXPECT_EQ(3, fall[i + 1].first - fall[i].first);
        EXPECT_EQ(fall[i].first > 24 ? 24 : 23, fall[i].second) << fall[i].first;
    }
    frames(3);
    EXPECT_EQ(1, p->task.substate);
    EXPECT_EQ(0, p->climbHeight);
    // A slide ends 30 frames after it is stopped.
    p->startSlide(p, 2);
    frames(3);
    p->stopSlide(p);
    int sliding = 0;
    while (p->task.substate == 80 && sliding < 60) {
        frames(1);
        sliding++;
    }
    EXPECT_EQ(30, sliding);
    // A scripted walk ends within a pixel of its goal and snaps to it.
    const int32_t gx = p->tile.x + 21, gy = p->tile.y - 9;
    p->setGoal(p, gx, gy, 3);
    p->startWalk(p);
    for (int i = 0; i < 400 && p->walking; i++) frames(1);
    EXPECT_EQ(0, p->walking);
    EXPECT_EQ(gx << 8, p->pos.x);
    EXPECT_EQ(gy << 8, p->pos.y);
    EXPECT_EQ(3, p->dir);
}

TEST_F(FieldWalk, ConfirmTalksToTheCharacterInFrontOrItsAnswerer) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    p->dir = 0;
    Actor* stand = character(113, p->tile.x, p->tile.y + 16, &kEntry113, 0);
    Actor* answer = character(36, p->tile.x + 100, p->tile.y, &kEntry36, 1);
    frames(2);
    pad(PAD_CONFIRM);
    frames(1);
    pad(0);
    frames(1);
    // 36 has no frames: the player speaks.
    const Speech* speech = reinterpret_cast<Speech*>(answer->task.children[ACTOR_CHILD_SPEECH]);
    ASSERT_NE(nullptr, speech);
    EXPECT_EQ(p, speech->actor);
    EXPECT_EQ(77, speech->entry);
    EXPECT_EQ(0, speech->isMessage);
    // The box closes on the confirm press, and the talk ends.
    for (int i = 0; i < 120 && answer->task.children[ACTOR_CHILD_SPEECH]; i++) {
        pad(i % 2 ? PAD_CONFIRM : 0);
        frames(1);
    }
    pad(0);
    EXPECT_EQ(nullptr, answer->task.children[ACTOR_CHILD_SPEECH]);
    EXPECT_EQ(0, stand->task.substate);
    frames(2);
    EXPECT_EQ(1, answer->task.substate);
    EXPECT_EQ(FIELDSTG_controlPlayer, p->control);
    EXPECT_EQ(0, FIELDSTG_state.acting);
    // A stand-in whose answerer is not on the stage starts nothing.
    answer->task.setState(&answer->task, TASK_DESTROY);
    frames(2);
    Vec2 front;
    p->getFacingTile(p, &front);
    EXPECT_EQ(0, FIELDSTG_talkToActorAt(p, &front));
    // Character 351 is used, once; it goes 20 frames later, its action applied.
    stand->task.setState(&stand->task, TASK_DESTROY);
    frames(1);
    Actor* used = character(351, p->tile.x, p->tile.y + 16, nullptr, 2);
    frames(2);
    EXPECT_EQ(1, FIELDSTG_talkToActorAt(p, &front));
    EXPECT_EQ(0, FIELDSTG_talkToActorAt(p, &front));
    EXPECT_EQ(77, p->task.substate);
    frames(25);
    EXPECT_EQ(nullptr, TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, 351, -1));
    EXPECT_EQ(1, FLAGS_00.checkCondition(9, 1));
    (void)used;
}

// The point in front of the player reaches a character when it lies in the
// character's box: half its width to either side and half that up or down,
// the edges included.
TEST_F(FieldWalk, ThePointInFrontReachesACharacterUpToItsBoxsEdges) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    Actor* c = character(36, p->tile.x, p->tile.y + 40, &kEntry36, 0);
    frames(2);
    const int32_t hw = c->halfWidth;
    ASSERT_EQ(16, hw);  // a width of 32
    struct Case {
        int32_t dx, dy;
        bool reached;
    } cases[] = {{hw, 0, true},       {hw + 1, 0, false},     {-hw, 0, true},       {-hw - 1, 0, false},
                 {0, hw / 2, true},   {0, hw / 2 + 1, false}, {0, -hw / 2, true},   {0, -hw / 2 - 1, false},
                 {hw, hw / 2, true},  {-hw, -hw / 2, true},   {hw + 1, hw / 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.dx) + "," + std::to_string(k.dy));
        const Vec2 at = {c->tile.x + k.dx, c->tile.y + k.dy};
        EXPECT_EQ(k.reached ? c : nullptr, FIELDSTG_findActorAt(&at));
    }
}

// Run into a straight wall below, the probes under the feet push the player
// back a quarter of the speed each, one after another, each testing where the
// last left the player: the step down (half the speed) is undone exactly and
// the player comes to rest flush against the wall, the feet's probe (8 pixels
// down) on the last free row, and stays there without a jitter.
TEST_F(FieldWalk, ProbesThatFindTheWallPushBackAQuarterOfTheSpeedEach) {
    NTSC_MODE = 1;
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(1024, p->speed);
    pad(PAD_DOWN);
    frames(150);  // from y 300 to the wall at 384
    ASSERT_EQ(3, p->task.substate);
    const int32_t x = p->pos.x;
    for (int i = 0; i < 40; i++) {
        frames(1);
        EXPECT_EQ((383 - 8) << 8, p->pos.y) << i;
        EXPECT_EQ(x, p->pos.x) << i;
    }
    pad(0);
}

TEST_F(FieldWalk, TheFlyerSinksToTheGroundAndRisesToTheCeiling) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    p->flying = 1;
    p->z = 0x3000;
    p->control = FIELDSTG_controlFlight;
    pad(PAD_CROSS);
    frames(200);
    EXPECT_EQ(75, p->task.substate);
    EXPECT_EQ(FLIGHT_GROUND, p->z);
    pad(0);
    frames(400);
    EXPECT_EQ(76, p->task.substate);
    EXPECT_EQ(FLIGHT_CEILING, p->z);
}

TEST_F(FieldWalk, TheCameraPansSnapsClampsAndShakes) {
    Actor* p = enter();
    ASSERT_NE(nullptr, p);
    Vec2 before, after;
    map()->getScroll(map(), &before);
    FIELDSTG_pointCamera(0, p->tile.x + 100, p->tile.y + 100);
    std::vector<int32_t> moves;
    for (int i = 0; i < 4; i++) {
        frames(1);
        map()->getScroll(map(), &after);
        moves.push_back(after.x - before.x);
        EXPECT_EQ(after.x - before.x, after.y - before.y);
        before = after;
    }
    EXPECT_EQ((std::vector<int32_t>{25, 18, 14, 10}), moves);
    // A change on one axis only ends the pan: the camera jumps.
    Camera* c = FIELDSTG_pointCamera(1, 500, p->tile.y + 100);
    ASSERT_NE(nullptr, c);
    frames(1);
    FIELDSTG_pointCamera(0, 600, p->tile.y + 100);
    frames(1);
    map()->getScroll(map(), &after);
    EXPECT_EQ(600 - 160, after.x);
    FIELDSTG_pointCamera(1, 10, 10);
    frames(1);
    map()->getScroll(map(), &after);
    EXPECT_EQ(0, after.x);
    EXPECT_EQ(0, after.y);
    c->hasBounds = 1;
    c->bounds = Vec2{768, 512};
    FIELDSTG_pointCamera(1, 760, 500);
    frames(1);
    map()->getScroll(map(), &after);
    EXPECT_EQ(768 - 320, after.x);
    EXPECT_EQ(512 - 240, after.y);
    // A map smaller than the screen stands in its middle, on each axis alone,
    // wherever the camera looks.
    const struct {
        Vec2 bounds, spot, scroll;
    } small[] = {
        {{128, 128}, {100, 100}, {-96, -56}},
        {{128, 128}, {0, 0}, {-96, -56}},
        {{768, 128}, {760, 100}, {768 - 320, -56}},
        {{300, 512}, {10, 500}, {-10, 512 - 240}},
        {{320, 240}, {300, 200}, {0, 0}},
    };
    for (const auto& m : small) {
        c->bounds = m.bounds;
        FIELDSTG_pointCamera(1, m.spot.x, m.spot.y);
        frames(1);
        map()->getScroll(map(), &after);
        EXPECT_EQ(m.scroll.x, after.x) << m.bounds.x << "x" << m.bounds.y;
        EXPECT_EQ(m.scroll.y, after.y) << m.bounds.x << "x" << m.bounds.y;
    }
    c->bounds = Vec2{768, 512};
    FIELDSTG_pointCamera(1, 400, 300);
    FIELDSTG_shakeCamera(1);
    std::vector<std::pair<int32_t, int32_t>> shakes;
    for (int i = 0; i < 5; i++) {
        frames(1);
        map()->getScroll(map(), &after);
        shakes.push_back({after.x - 240, after.y - 160});
    }
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{-1, 1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}}), shakes);
    EXPECT_NE(-1, c->voice);
    FIELDSTG_shakeCamera(0);
    frames(1);
    EXPECT_EQ(-1, c->voice);
}

TEST(MapObjects, CyclesRunEveryDelayPlusOneFrames) {
    StageTile t = {};
    t.cycle = 3;
    t.cycleFirst = t.clutRow = 2;
    t.cycleLast = 4;
    std::vector<int> rows;
    for (int i = 0; i < 9; i++) {
        FIELDSTG_cycleMapObject(&t);
        rows.push_back(t.clutRow);
    }
    EXPECT_EQ((std::vector<int>{3, 4, 3, 2, 3, 4, 3, 2, 3}), rows);
    StageTile f = {};
    f.cycle = 1;
    f.cycleFirst = 5;
    f.frame = 5;
    f.cycleLast = 6;
    f.cycleDelay = 2;
    std::vector<int> seen;
    for (int i = 0; i < 7; i++) {
        FIELDSTG_cycleMapObject(&f);
        seen.push_back(f.frame);
    }
    EXPECT_EQ((std::vector<int>{6, 6, 6, 5, 5, 5, 6}), seen);
}

TEST(MapObjects, SearchesListEveryMatchThenStayAtTheEnd) {
    StageTile list[6] = {};
    const uint8_t ids[5] = {7, 3, 7, 7, 2};
    for (int i = 0; i < 5; i++) {
        list[i].anim = ids[i];
        list[i].margin = 8;
        list[i].y = 10;
    }
    StageTile* saved = FIELDSTG_state.objects;
    FIELDSTG_state.objects = list;
    std::vector<StageTile*> found;
    for (StageTile* t = FIELDSTG_findObject(7); t; t = FIELDSTG_findNextObject()) found.push_back(t);
    EXPECT_EQ((std::vector<StageTile*>{&list[0], &list[2], &list[3]}), found);
    EXPECT_EQ(nullptr, FIELDSTG_findNextObject());
    EXPECT_EQ(&list[5], FIELDSTG_objectCursor);
    FIELDSTG_state.objects = saved;
}

}  // namespace
