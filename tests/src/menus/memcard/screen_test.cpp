// The memory-card screen run in the program's main loop over served disc
// files and the card emulation's save folder, driven by the pad: loading,
// saving, creating the save file, the questions and the error messages.
#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text_window.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/memcard/memcard_env.h"
#include "fixtures/menus/lab_scene.h"
#include "menus/memcard.h"
#include "fixtures/png_fixture.h"
#include "libgpu.h"
#include "pc/partner_art.h"
#include "pc/partner_registry.h"
#include "pc/spr_bank.h"
#include "qzk_test_paths.h"

using qzktest::LabScene;

namespace {

enum : uint16_t {
    UP = 1u << 4,
    RIGHT = 1u << 5,
    DOWN = 1u << 6,
    LEFT = 1u << 7,
    CONFIRM = 1u << 13,
    CANCEL = 1u << 14,
};

class CardRun : public ::testing::Test {
  protected:
    void SetUp() override {
        memcpy(&saved, &GAME, sizeof saved);
        MEMCARD_FUNCS.init();
    }
    void TearDown() override {
        scene.end();
        STGMCARD_installPrevModes(nullptr, 0, nullptr, 0);
        memcpy(&GAME, &saved, sizeof saved);
        pcPartnersImport();
        MEMCARD_FUNCS.init();
    }
    // Enters the memory-card mode `mode` with `arg` from mode `from`.
    void open(int32_t mode, int32_t arg, int32_t from = 0x1000) {
        scene.begin(mode, arg);
        GAME.mode = from;  // the mode the screen is entered from
        PAD.resetButtonMap(0);
        auto& f = scene.served->files;
        f[STGMCARD_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        f[STGMCARD_ARROW_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_SYSTEM)});
        f[STGMCARD_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        f[STGMCARD_TEXT_BASE + LANGUAGE] = qzktest::namedTable('t', 45);
        f[STGMCARD_AREA_TEXT_BASE + LANGUAGE] = qzktest::namedTable('a', 25);
        f[STGMCARD_PLACE_TEXT_BASE + LANGUAGE] = qzktest::namedTable('p', 70);
    }
    MemCardScreen* screen() {
        if ((GAME.mode & 0xFF00) != 0x0C00 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (MemCardScreen*)s->children[0] : nullptr;
    }
    MemCardSaves* saves() { return screen() ? (MemCardSaves*)screen()->task.children[SCREEN_CHILD_SAVES] : nullptr; }
    Task* window(int32_t slot) { return saves() ? saves()->task.children[slot] : nullptr; }
    std::string shown(int32_t slot) { return LabScene::shown(window(slot)); }
    MemCardInfo* info() { return (MemCardInfo*)window(SAVES_WIN_INFO); }
    std::string detail(int32_t row) { return info() ? LabScene::shown(info()->task.children[row]) : ""; }
    bool at(int32_t substate) { return saves() && saves()->task.state == TASK_RUNNING && saves()->task.substate == substate; }
    void reach(int32_t substate, int limit = 400) {
        ASSERT_TRUE(scene.until([&] { return at(substate); }, limit)) << "substate " << (saves() ? saves()->task.substate : -1);
    }
    // The slot menu waits on `slot` for the next move.
    bool choosingSlot(int32_t slot) {
        return scene.until([&] {
            MemCardMenu* m = (MemCardMenu*)window(SAVES_WIN_MENU);
            return at(33) && m && m->task.substate == MENU_CHOOSING && STGMCARD_funcs.slot == slot;
        }, 30);
    }
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }

    // A card holding the save file with `slot` saved from the game state.
    void cardWithSave(int slot, int32_t fieldMode, int32_t money, const char* name) {
        memcard_test::cardSetHeader();
        memcard_test::cardList();
        memcard_test::cardCreateFile();
        GameState g;
        memcpy(&g, &GAME, sizeof g);
        g.fieldMode = fieldMode;
        g.money = money;
        memset(g.name, 0, sizeof g.name);
        memcpy(g.name, name, strlen(name));
        memcard_test::Bytes image(STGMCARD_IMAGE_BUFFER, 0);
        memcpy(image.data(), &g, GAME_SAVED_SIZE);
        image[2] = STGMCARD_VERSION;
        gameSealBlock(image.data());
        memcard_test::Bytes info = memcard_test::infoBlock(slot, name);
        ASSERT_EQ(1, memcard_test::cardSave(slot, image, info));
    }
    // The whole save file as the card holds it, decoded by an independent reader.
    std::string cardReport() {
        std::vector<uint8_t> card(30720, 0);  // the data; the last 2048 bytes are unused
        // The screen's per-frame card test may be under way: let it end first.
        memcard_test::poll([] { return MEMCARD_FUNCS.check(0); });
        uint8_t* at = card.data();
        EXPECT_EQ(1, memcard_test::poll([&] { return MEMCARD_FUNCS.read(0, at, 30720, 0); }, 100000));
        std::string dump = env.root + "/card-" + std::to_string(getpid()) + ".bin";
        memcard_test::writeBytes(dump, card);
        return memcard_test::runCommand("python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/check_card.py " + dump +
                                        " 2>&1");
    }

    memcard_test::MemcardEnv env;
    LabScene scene;
    GameState saved;
};

TEST_F(CardRun, LoadsTheChosenSlotAndGoesToItsField) {
    cardWithSave(1, 0x273, 4321, "ALMA");
    open(0x0C00, 0);
    GAME.money = 5;
    reach(2);
    EXPECT_EQ("t14", shown(SAVES_WIN_TITLE));
    EXPECT_EQ("t15", shown(SAVES_WIN_STATUS));
    EXPECT_EQ("t29", shown(SAVES_WIN_PROMPT));
    scene.press(CONFIRM);
    reach(33, 600);
    // The cursor starts on the slot saved last; its summary is shown.
    EXPECT_EQ(1, STGMCARD_funcs.slot);
    EXPECT_EQ("t16", shown(SAVES_WIN_PROMPT));
    EXPECT_EQ("ALMA", detail(0));
    // An empty slot says so and returns to the choice.
    scene.press(LEFT);
    ASSERT_TRUE(choosingSlot(0));
    EXPECT_EQ("t32", detail(0));  // the empty slot's table text (Japanese)
    scene.press(CONFIRM);
    reach(501);
    EXPECT_EQ("t24", shown(SAVES_WIN_PROMPT));
    scene.press(CONFIRM);
    reach(33);
    scene.press(RIGHT);
    ASSERT_TRUE(choosingSlot(1));
    scene.press(CONFIRM);
    reach(502, 1500);
    EXPECT_EQ("t18", shown(SAVES_WIN_PROMPT));
    EXPECT_EQ(4321, GAME.money);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x0C00; }, 200));
    EXPECT_EQ(0x273, GAME.mode);
}

TEST_F(CardRun, SavingCreatesTheFileThenWritesSlotTwo) {
    open(0x0C03, -1, 0x1000);
    memset(GAME.name, 0, sizeof GAME.name);
    memcpy(GAME.name, "BERT", 4);
    GAME.money = 777;
    reach(2);
    EXPECT_EQ("t1", shown(SAVES_WIN_TITLE));
    EXPECT_EQ("t2", shown(SAVES_WIN_STATUS));
    scene.press(CONFIRM);
    // No save file on the card: its message, then the create question.
    reach(101, 600);
    EXPECT_EQ("t12", shown(SAVES_WIN_MESSAGE));
    EXPECT_EQ("t26", shown(SAVES_WIN_PROMPT));
    EXPECT_EQ("t22", shown(SAVES_WIN_YES));
    scene.press(CONFIRM);
    reach(33, 800);
    for (int k = 0; k < 3; k++) EXPECT_EQ(0, saves()->file.saves[k].name[0]);
    std::string fresh = cardReport();
    EXPECT_NE(std::string::npos, fresh.find("title=SC type=0x13 blocks=4\n")) << fresh;
    EXPECT_NE(std::string::npos, fresh.find("info@512=QZVK version 4 last 0 checksum ok\n")) << fresh;
    scene.press(RIGHT);
    ASSERT_TRUE(choosingSlot(1));
    scene.press(RIGHT);
    ASSERT_TRUE(choosingSlot(2));
    scene.press(CONFIRM);
    reach(501, 1500);
    EXPECT_EQ("t9", shown(SAVES_WIN_PROMPT));
    EXPECT_EQ("BERT", detail(0));
    EXPECT_EQ("777", detail(5));

    std::string out = cardReport();
    EXPECT_NE(std::string::npos, out.find("info@512=QZVK version 4 last 2 checksum ok\n")) << out;
    EXPECT_NE(std::string::npos, out.find("summary2=BERT area 0 place 45 money 777\n")) << out;
    EXPECT_NE(std::string::npos, out.find("summary0=- ")) << out;
    EXPECT_NE(std::string::npos, out.find("slot0@768=empty\n")) << out;
    EXPECT_NE(std::string::npos, out.find("slot1@10752=empty\n")) << out;
    EXPECT_NE(std::string::npos, out.find("slot2@20736=BERT version 4 checksum ok\n")) << out;

    // Saving over the slot asks first; the second answer writes nothing.
    scene.press(CONFIRM);
    reach(33);
    GAME.money = 1;
    scene.press(CONFIRM);
    reach(40);
    EXPECT_EQ("t7", shown(SAVES_WIN_PROMPT));
    scene.press(DOWN);
    scene.press(CONFIRM);
    reach(33);
    EXPECT_NE(std::string::npos, cardReport().find("money 777\n"));

    // Cancel twice leaves for the mode that asked for the save.
    scene.press(CANCEL);
    reach(2);
    scene.press(CANCEL);
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x0C03; }, 200));
    EXPECT_EQ(0x1000, GAME.mode);
}

TEST_F(CardRun, SecondPortDetailsAndADamagedImage) {
    memcard_test::cardSetHeader();
    memcard_test::cardList();
    memcard_test::cardCreateFile();
    // Slot 0: an image of version 3 under a summary of 0:05:07 and a party
    // of partner 2 at level 12 and an empty place.
    memcard_test::Bytes image(STGMCARD_IMAGE_BUFFER, 0);
    memcpy(image.data(), &GAME, GAME_SAVED_SIZE);
    image[2] = 3;
    uint8_t x = 0;
    for (int i = 4; i < GAME_SAVED_SIZE; i++) x ^= image[(size_t)i];
    image[0] = x;
    memcard_test::Bytes info = memcard_test::infoBlock(0, "OLD");
    MemCardSave summary;
    memcpy(&summary, info.data() + 8, sizeof summary);
    summary.time.minutes = 5;
    summary.time.seconds = 7;
    summary.partners[0] = 2 + 3;
    summary.levels[0] = 12;
    summary.partners[1] = 0;
    summary.area = 3;
    summary.place = 44;
    memcpy(info.data() + 8, &summary, sizeof summary);
    x = 0;
    for (int i = 4; i < 212; i++) x ^= info[(size_t)i];
    info[0] = x;
    ASSERT_EQ(1, memcard_test::cardSave(0, image, info));

    open(0x0C00, 0);
    GAME.money = 31;
    reach(2);
    // The second port has no card: text 10, then back to the port choice.
    scene.press(DOWN);
    EXPECT_EQ(1, saves()->port);
    scene.press(CONFIRM);
    reach(101, 600);
    EXPECT_EQ("t10", shown(SAVES_WIN_MESSAGE));
    scene.press(CONFIRM);
    reach(2, 100);
    scene.press(UP);
    scene.press(CONFIRM);
    reach(33, 600);
    EXPECT_EQ("OLD", detail(0));
    EXPECT_EQ("a3", detail(1));
    EXPECT_EQ("p44", detail(2));
    EXPECT_EQ("0", detail(12));
    EXPECT_EQ("5", detail(13));
    EXPECT_EQ("7", detail(14));
    EXPECT_EQ("0", detail(17));  // leading zeros of the minutes and seconds
    EXPECT_EQ("0", detail(18));
    EXPECT_EQ("12", detail(9));
    EXPECT_EQ("t35", detail(10));  // no partner in the second place
    // The slot strip shows the first partner's icon in slot 0.
    scene.frame();
    bool icon = false;
    for (const qzktest::Drawn& d : scene.drawn)
        if (d.sheet == qzktest::SHEET_LAB && d.frame == STGMCARD_partnerIcons[2] && d.x == STGMCARD_slotIconX[0] && d.y == 35)
            icon = true;
    EXPECT_TRUE(icon);
    // Loading the version-3 image is refused and leaves the game alone.
    scene.press(CONFIRM);
    reach(101, 1500);
    EXPECT_EQ("t38", shown(SAVES_WIN_MESSAGE));
    EXPECT_EQ(31, GAME.money);
    scene.press(CONFIRM);
    reach(2, 100);
    // Cancel while loading goes back to the title.
    scene.press(CANCEL);
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x0C00; }, 200));
    EXPECT_EQ(0x0E00, GAME.mode);
}

// A save whose first partner is one a mod added shows that partner's own
// icon in the slot strip: the screen's load puts the icon and its palette in
// texture memory (wiped here before the screen opens), and the strip's
// sprite samples exactly that place in place of the disc icon it is based on.
TEST_F(CardRun, AModPartnersIconIsUploadedAndDrawnInTheSlotStrip) {
    const int32_t added = pcPartnerRegister("m:quellit", 7);
    ASSERT_EQ(8, added);
    pcPartnerSetIconBase(added, 2);
    const std::vector<FixRgba> pal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {248, 0, 0, 255}, {0, 248, 0, 255}, {0, 0, 248, 255}};
    auto index = [](int x, int y) { return (x / 4 + y / 7) % 5; };
    const std::vector<uint8_t> png = fixIndexedPngOf(PA_ICON_W, PA_ICON_H, pal, index);
    const std::string file = env.root + "/icon-" + std::to_string(getpid()) + ".png";
    memcard_test::writeBytes(file, png);
    pcPartnerArtsReset();
    ASSERT_EQ(0, pcPartnerIconLoad(added, file.c_str(), "m:quellit"));
    // The icon's place: the first the sprite texture allocator hands out.
    SprVram vram;
    sprVramReset(&vram);
    SprSlot slot;
    ASSERT_EQ(0, sprVramAlloc(&vram, PA_ICON_W, PA_ICON_H, &slot));
    const int rowHw = (PA_ICON_W + 3) / 4;
    std::vector<uint16_t> zeros((size_t)rowHw * PA_ICON_H, 0);
    RECT image = {(short)slot.imageX, (short)slot.imageY, (short)rowHw, (short)PA_ICON_H};
    LoadImage(&image, zeros.data());
    RECT clut = {(short)slot.clutX, (short)slot.clutY, 16, 1};
    LoadImage(&clut, zeros.data());
    DrawSync(0);

    memcard_test::cardSetHeader();
    memcard_test::cardList();
    memcard_test::cardCreateFile();
    memcard_test::Bytes image0(STGMCARD_IMAGE_BUFFER, 0);
    memcpy(image0.data(), &GAME, GAME_SAVED_SIZE);
    image0[2] = STGMCARD_VERSION;
    gameSealBlock(image0.data());
    memcard_test::Bytes info = memcard_test::infoBlock(0, "MOD");
    MemCardSave summary;
    memcpy(&summary, info.data() + 8, sizeof summary);
    summary.partners[0] = (uint8_t)(added + 3);
    summary.levels[0] = 4;
    memcpy(info.data() + 8, &summary, sizeof summary);
    uint8_t x = 0;
    for (int i = 4; i < 212; i++) x ^= info[(size_t)i];
    info[0] = x;
    ASSERT_EQ(1, memcard_test::cardSave(0, image0, info));

    open(0x0C00, 0);
    reach(2);
    scene.press(CONFIRM);
    reach(33, 600);
    scene.frame();

    // Texture memory: the palette as 15-bit colours (transparent 0, black
    // 0x8000) and four 4-bit texels to a halfword, the leftmost lowest.
    std::vector<uint16_t> got(16);
    GR_ReadVRAM(got.data(), slot.clutX, slot.clutY, 16, 1);
    const uint16_t want[5] = {0x0000, 0x8000, 0x001F, 0x03E0, 0x7C00};
    for (int i = 0; i < 5; i++) EXPECT_EQ(want[i], got[(size_t)i]) << "palette entry " << i;
    std::vector<uint16_t> texels((size_t)rowHw * PA_ICON_H);
    GR_ReadVRAM(texels.data(), slot.imageX, slot.imageY, rowHw, PA_ICON_H);
    int wrong = 0;
    for (int y = 0; y < PA_ICON_H; y++)
        for (int xx = 0; xx < PA_ICON_W; xx++)
            wrong += ((texels[(size_t)(y * rowHw + xx / 4)] >> (4 * (xx % 4))) & 15) != index(xx, y);
    EXPECT_EQ(0, wrong);

    // The strip draws the added partner's icon, not the disc icon of its base.
    bool own = false, disc = false;
    for (const qzktest::Drawn& d : scene.drawn) {
        if (d.y < 30 || d.y > 40) continue;
        own |= d.w == PA_ICON_W && d.h == PA_ICON_H && d.u == slot.u && d.v == slot.v;
        disc |= d.sheet == qzktest::SHEET_LAB && d.frame == STGMCARD_partnerIcons[2];
    }
    EXPECT_TRUE(own);
    EXPECT_FALSE(disc);
    pcPartnerArtsReset();
    pcPartnersUnregister();
}

TEST_F(CardRun, AFullCardRefusesToCreateTheFile) {
    open(0x0C00 | 5, -1);
    reach(2);
    scene.press(CONFIRM);
    reach(100, 600);
    EXPECT_EQ(5, saves()->result);
    // Other games' files fill 12 of the card's 15 blocks.
    MEMCARD.fileCount = 3;
    for (int i = 0; i < 3; i++) MEMCARD.files[i].size = 4 * 8192;
    reach(101, 10);
    EXPECT_EQ(7, saves()->result);
    EXPECT_EQ("t13", shown(SAVES_WIN_MESSAGE));
    TextWindow* w = (TextWindow*)window(SAVES_WIN_MESSAGE);
    ASSERT_NE(nullptr, w->text[1].data);
    EXPECT_EQ(8, w->text[1].data[0]);  // the number 4 in the game's digits
    EXPECT_EQ("", shown(SAVES_WIN_YES));  // no question
    scene.press(CONFIRM);
    reach(2, 100);
}

// Saves the host's disk refuses, tried one after the other from the same
// screen: a folder where the slot's temporary copy is written, then a file
// where the saves folder goes (the folder moved aside). Each time, once the
// write has been tried, the screen shows the card's fault for a failed write
// and a confirm goes back to the port choice, from which the player may try
// again or leave for the mode that asked for the save. The log says each try
// once, with the system's reason; the files saved before stay as they were.
TEST_F(CardRun, ASaveTheDiskRefusesIsShownAndThePlayerLeaves) {
    cardWithSave(0, 0x273, 100, "ALMA");
    cardWithSave(0, 0x273, 200, "ALMA");  // the first is kept as ".bak"
    const std::string tmp = env.slot(0) + ".tmp", kept = env.root + "/kept";
    const std::vector<std::string> files = {"card.qzkcard", "card.qzkcard.bak", "slot0.qzksave", "slot0.qzksave.bak"};
    std::vector<memcard_test::Bytes> before;
    for (const std::string& f : files) {
        ASSERT_TRUE(memcard_test::exists(env.saves + "/" + f)) << f;
        before.push_back(memcard_test::readBytes(env.saves + "/" + f));
    }
    struct Try {
        const char* blocker;
        const char* reason;
    } tries[] = {{"a folder where the temporary copy goes", "Is a directory"},
                 {"a file where the saves folder goes", "Not a directory"}};
    ASSERT_TRUE(std::filesystem::create_directory(tmp));
    open(0x0C03, -1, 0x1000);
    memset(GAME.name, 0, sizeof GAME.name);
    memcpy(GAME.name, "BERT", 4);
    for (const Try& t : tries) {
        SCOPED_TRACE(t.blocker);
        if (&t == &tries[1]) {
            std::filesystem::remove(tmp);
            std::filesystem::rename(env.saves, kept);
            memcard_test::writeBytes(env.saves, {1});
        }
        reach(2, 600);
        testing::internal::CaptureStderr();
        scene.press(CONFIRM);
        reach(33, 600);
        EXPECT_STREQ("ALMA", saves()->file.saves[0].name) << "the card's summary is the old save's";
        ASSERT_EQ(0, STGMCARD_funcs.slot);
        scene.press(CONFIRM);
        reach(40);
        scene.press(CONFIRM);  // yes, over the old save
        reach(101, 1500);
        EXPECT_EQ(2, saves()->result);
        EXPECT_EQ("t27", shown(SAVES_WIN_MESSAGE));
        EXPECT_EQ("t40", shown(SAVES_WIN_STATUS));
        EXPECT_EQ("", shown(SAVES_WIN_YES));  // no question: a confirm goes on
        EXPECT_EQ(1, saves()->prompting);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("cannot write"), err.rfind("cannot write")) << "said once\n" << err;
        EXPECT_NE(err.find("[saves] cannot write " + tmp + ": " + t.reason + "\n"), std::string::npos) << err;
        scene.press(CONFIRM);
    }
    reach(2, 100);
    scene.press(CANCEL);
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x0C03; }, 200));
    EXPECT_EQ(0x1000, GAME.mode);
    for (size_t i = 0; i < files.size(); i++) EXPECT_EQ(before[i], memcard_test::readBytes(kept + "/" + files[i])) << files[i];
}

// A named pipe in the place of slot 1's file: the screen shows the slot
// empty, the card's start having said the pipe once, by its name and what
// it is; a save into the slot fails as a save the disk refuses (the card's
// fault for a failed write, then back to the port choice), said once; the
// pipe, the other slot's save and the card file stay as they were.
TEST_F(CardRun, APipeInPlaceOfASlotReadsEmptyAndASaveIntoItFails) {
    cardWithSave(0, 0x273, 100, "ALMA");
    const std::string pipe = env.slot(1), cardFile = env.saves + "/card.qzkcard";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    const memcard_test::Bytes slot0 = memcard_test::readBytes(env.slot(0)), card = memcard_test::readBytes(cardFile);
    hostMemcardReset();  // the next start finds the pipe
    MEMCARD_FUNCS.init();
    testing::internal::CaptureStderr();
    open(0x0C03, -1, 0x1000);
    memset(GAME.name, 0, sizeof GAME.name);
    memcpy(GAME.name, "BERT", 4);
    reach(2, 600);
    scene.press(CONFIRM);
    reach(33, 600);
    EXPECT_STREQ("ALMA", saves()->file.saves[0].name);
    EXPECT_EQ(0, saves()->file.saves[1].name[0]) << "the slot reads as empty";
    scene.press(RIGHT);
    ASSERT_TRUE(choosingSlot(1));
    scene.press(CONFIRM);
    reach(101, 1500);
    EXPECT_EQ(2, saves()->result);
    EXPECT_EQ("t27", shown(SAVES_WIN_MESSAGE));
    EXPECT_EQ("t40", shown(SAVES_WIN_STATUS));
    EXPECT_EQ("", shown(SAVES_WIN_YES));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string kind = ": Is a named pipe, not a file";
    for (const std::string& line : {"[saves] " + pipe + kind + "; it is read as missing, and no save replaces it\n",
                                    "[saves] cannot write " + pipe + kind + "\n"}) {
        const size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << line << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said once: " << line << err;
    }
    EXPECT_EQ(err.find("cannot write"), err.rfind("cannot write")) << err;
    scene.press(CONFIRM);
    reach(2, 100);
    struct stat st;
    EXPECT_TRUE(stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe stays";
    EXPECT_EQ(slot0, memcard_test::readBytes(env.slot(0)));
    EXPECT_EQ(card, memcard_test::readBytes(cardFile));
}

// Files of random bytes in place of the screen's own, and the pad pressed
// in a fixed cycle for 900 frames: the screen neither crashes nor reads
// past what it was given.
TEST_F(CardRun, RandomFilesAndButtonsFor900Frames) {
    open(0x0C03, -1);
    uint32_t seed = 11;
    const int32_t files[] = {STGMCARD_SHEET_FILE, STGMCARD_ARCHIVE_FILE, STGMCARD_ARROW_FILE, STGMCARD_TEXT_BASE + LANGUAGE, STGMCARD_AREA_TEXT_BASE + LANGUAGE, STGMCARD_PLACE_TEXT_BASE + LANGUAGE};
    for (int32_t file : files) {
        std::mt19937 rng(seed++);
        std::vector<uint8_t> bytes(4 * 2048);
        for (uint8_t& b : bytes) b = (uint8_t)rng();
        scene.served->files[file] = bytes;
    }
    const uint16_t cycle[] = {CONFIRM, 0, RIGHT, DOWN, 0, CONFIRM, LEFT, UP, CANCEL, 0, 0, CONFIRM, 1u << 3};
    for (int i = 0; i < 900; i++) scene.frame(cycle[i % 13]);
    SUCCEED();
}

}  // namespace
