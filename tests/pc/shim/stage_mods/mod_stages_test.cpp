// The mod stage registry: modes by key order, refusals that keep their
// place, the lookups, the visited marks, and the "EXTS" save chunk on its own
// and through the save slots.
#include "pc/mod_stages.h"

#include "pc/shim/codec_tools.h"
#include "engine/game_state.h"
#include "engine/memcard.h"
#include "fixtures/memcard/memcard_env.h"
#include "pc/libmcrd.h"
#include "pc/memcard_host.h"
#include "pc/mod_vars.h"
#include "pc/save_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using codec_test::Bytes;

// The stage registry and the extended variables outlive a test, so the fixture clears both
// afterwards. Without that, a sealed registry would refuse the next test's stages, and a visited
// mark would spoil a test that expects 0 at first.
class ModStages : public ::testing::Test {
  protected:
    void TearDown() override {
        msReset();
        pcExtVarsReset();
    }
    // Registers a stage that the test needs to be accepted. The failure is an EXPECT because the
    // method returns a value, so a refused key gives the caller null. The reason buffer is read
    // just in that case, which is why it may start unset.
    MsStage* reg(const char* key) {
        char why[256];
        MsStage* s = msRegister(key, why, sizeof why);
        EXPECT_TRUE(s) << why;
        return s;
    }
    // Registers a key that must be refused and hands back the reason, so a test can compare the
    // wording. The buffer starts as an empty string because it is returned even when the
    // expectation fails.
    std::string refusal(const char* key) {
        char why[256] = "";
        EXPECT_EQ(nullptr, msRegister(key, why, sizeof why));
        return why;
    }
};

// A saved game block standing on `mode` at pixel (x, y) facing dir.
Bytes blockAt(int32_t mode, int32_t x, int32_t y, int32_t dir) {
    // Positions are stored with 8 fraction bits: pixel 300 becomes 300 * 256 = 76800. The block is
    // sealed after the fields are written, since its checksum covers them; sealing earlier would
    // leave byte 0 out of step with the contents.
    Bytes b = memcard_test::gameBlock(3, "CAVE");
    GameState* g = reinterpret_cast<GameState*>(b.data());
    g->fieldMode = mode;
    g->fieldPos[0] = x << 8;
    g->fieldPos[1] = y << 8;
    g->fieldDir = dir;
    gameSealBlock(b.data());
    return b;
}

TEST_F(ModStages, ModesFollowKeyOrderAndRefusalsKeepTheirPlace) {
    // The keys go in with the last one first, so modes given out by order of registration would
    // fail the checks below.
    for (const char* k : {"b:z", "a:x", "a:y"}) reg(k);
    EXPECT_EQ(nullptr,
              msAt(0));  // nothing answers by index or mode before sealing
    EXPECT_EQ(nullptr, msByMode(0x300));
    EXPECT_EQ(3, msSeal());
    // Sealing again gives the same count and moves nothing.
    EXPECT_EQ(3, msSeal());
    EXPECT_STREQ("a:x", msAt(0)->key);
    EXPECT_EQ(0x300, msModeOfKey("a:x"));
    EXPECT_EQ(0x301, msModeOfKey("a:y"));
    EXPECT_EQ(0x302, msModeOfKey("b:z"));
    // The modes are places in the sorted key list, so a late key could push the ones after it to
    // other modes. Hence a sealed registry takes no more stages, even one like this that would
    // sort last.
    EXPECT_EQ(
        "the registry is sealed: a stage (c:w) cannot be added after the "
        "modes were given out",
        refusal("c:w"));

    // Mode and stage number share one index: 0x300 + i and 0xF000 + i. Mode 0x301 is index 1, so
    // its number is 0xF001. With three stages the valid numbers end at 0xF002, and the neighbours
    // on both sides give -1.
    EXPECT_EQ(0xF001, msNumberOfMode(0x301));
    EXPECT_EQ(0x301, msModeOfNumber(0xF001));
    EXPECT_EQ(-1, msModeOfNumber(0xEFFF));
    EXPECT_EQ(-1, msModeOfNumber(0xF003));
    EXPECT_STREQ("b:z", msKeyOfNumber(0xF002));
    EXPECT_EQ(0xF002, msNumberOfKey("b:z"));

    // A refused stage is hidden from the lookups by mode, key and number, but keeps its index and
    // still counts. If it were taken out of the list, "a:y" would slide from 0x301 to 0x300. An
    // unknown key refuses nothing and returns 0.
    EXPECT_EQ(1, msRefuse("a:x"));
    EXPECT_EQ(0, msRefuse("a:q"));
    EXPECT_EQ(nullptr, msByMode(0x300));
    EXPECT_EQ(nullptr, msByKey("a:x"));
    EXPECT_EQ(-1, msNumberOfMode(0x300));
    EXPECT_EQ(-1, msModeOfKey("a:x"));
    EXPECT_EQ(nullptr, msKeyOfNumber(0xF000));
    EXPECT_STREQ("a:x", msAt(0)->key);  // the index still lists it
    EXPECT_EQ(0x301, msModeOfKey("a:y"));
    EXPECT_EQ(3, msCount());
    // This tests the range alone, not whether a stage stands there: 0x3FF passes although three
    // stages are registered.
    EXPECT_EQ(1, msIsModMode(0x3FF));
    EXPECT_EQ(0, msIsModMode(0x400));
    EXPECT_EQ(0, msIsModMode(0x2FF));
    // The reset returns how many stages it dropped, the refused one included, and opens the
    // registry again.
    EXPECT_EQ(3, msReset());
    EXPECT_EQ(0, msIsSealed());
}

// A stage name typed wrong is weighed against the standing stages of its
// own mod only, by the part after the colon: another mod's stage, a
// refused one, a name without a mod or a key too far is no guess.
TEST_F(ModStages, ANameTypedWrongIsNearestToAStandingStageOfItsOwnMod) {
    // Two keys are traps: "dock:peir" has exactly the name typed below, and "harbor2" begins like
    // "harbor". A match that ignored the mod, or compared just its beginning, would choose them.
    for (const char* k : {"harbor:pier", "harbor:pit", "harbor2:peer", "dock:peir", "harbor:x"}) reg(k);
    msSeal();
    const struct {
        const char *name, *want;
    } cases[] = {
        {"harbor:peir", "harbor:pier"}, {"harbor:pir", "harbor:pier"},  // a tie: the first in key order
        {"harbor:peer", "harbor:pier"}, {"dock:pier", "dock:peir"},      {"harbor:y", "harbor:x"},
        {"harbor:", nullptr},           {"peir", nullptr},               {"inn:pier", nullptr},
        {"harbor:lighthouse", nullptr},
    };
    // In the tie, "pir" is one letter away from both "pier" and "pit", and "pier" sorts first.
    // EXPECT_STREQ takes two null pointers as equal, so the rows without a guess need no branch of
    // their own.
    for (const auto& c : cases) EXPECT_STREQ(msNearest(c.name), c.want) << c.name;
    msRefuse("harbor:pier");
    EXPECT_STREQ(msNearest("harbor:peir"), "harbor:pit");
    msRefuse("harbor:pit");
    // "harbor:x" still stands, but it is too far from "peir" to be offered.
    EXPECT_STREQ(msNearest("harbor:peir"), nullptr);
}

TEST_F(ModStages, RegistrationRefusals) {
    reg("m:cave");
    const std::string longKey = "m:" + std::string(99, 'a');  // 101 bytes
    const std::string fullKey = "m:" + std::string(98, 'a');  // 100 bytes
    // The long key has 2 + 99 = 101 bytes, one over the limit, while the key of exactly 100 is
    // registered after the loop. A null key is reported as an empty name, and a capital letter is
    // refused like a missing colon.
    const struct {
        const char* key;
        std::string why;
    } cases[] = {
        {nullptr, "\"\" is not a stage name \"<mod>:<name>\" (at most 100 bytes)"},
        {longKey.c_str(), "\"" + longKey + "\" is not a stage name \"<mod>:<name>\" (at most 100 bytes)"},
        {"nocolon", "\"nocolon\" is not a stage name \"<mod>:<name>\" (at most 100 bytes)"},
        {"m:Cave", "\"m:Cave\" is not a stage name \"<mod>:<name>\" (at most 100 bytes)"},
        {"m:cave", "the stage \"m:cave\" is already registered"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.why, refusal(c.key)) << (c.key ? c.key : "(null)");
    reg(fullKey.c_str());
    // "m:cave", the 100-byte key and the 254 names made here fill the 256 places. Adding 1000
    // keeps the numbers four digits wide, so text order equals number order and "m:s1255" sorts
    // last, at index 255 and mode 0x3FF.
    for (int i = 2; i < 256; i++) reg(("m:s" + std::to_string(1000 + i)).c_str());
    EXPECT_EQ(256, msCount());
    EXPECT_EQ(
        "more than 256 stages (the modes 0x300-0x3FF) cannot be added: "
        "\"z:last\" was refused",
        refusal("z:last"));
    EXPECT_EQ(256, msSeal());
    EXPECT_EQ(0x3FF, msModeOfKey("m:s1255"));
}

TEST_F(ModStages, FallbacksFilesAndVisitedMarks) {
    MsStage* own = reg("m:own");
    MsStage* plain = reg("m:plain");
    own->fallbackMode = 0x230;
    own->fallbackX = 12;
    own->fallbackY = 34;
    own->fallbackDir = 5;
    msSeal();
    int32_t mode, x, y, dir;
    // A stage without a fallback of its own and no stage at all get the same default place. The
    // cast gives both list elements one type, without which the loop would not compile.
    for (const MsStage* s : {plain, static_cast<MsStage*>(nullptr)}) {
        msFallbackOf(s, &mode, &x, &y, &dir);
        EXPECT_EQ(541, mode);
        EXPECT_EQ(900, x);
        EXPECT_EQ(1000, y);
        EXPECT_EQ(0, dir);
    }
    msFallbackOf(own, &mode, &x, &y, &dir);
    EXPECT_EQ(0x230, mode);
    EXPECT_EQ(5, dir);

    EXPECT_EQ(0, msLayerRef(own, 3));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // An empty or null layer is turned down before anything is kept, so layerFile stays 0.
    EXPECT_EQ(-1, msSetFiles(own, bytes, 0, bytes, 4));
    EXPECT_EQ(-1, msSetFiles(own, nullptr, 4, bytes, 4));
    EXPECT_EQ(0, own->layerFile);

    char name[64];
    // The name puts "visited." after the colon, giving 18 characters here, so 19 bytes are needed
    // with the terminator.
    ASSERT_EQ(1, msVisitedName("mymod:cave", name, sizeof name));
    EXPECT_STREQ("mymod:visited.cave", name);
    EXPECT_EQ(0, msVisitedName("mymod:cave", name,
                               18));  // one byte short of the terminator
    EXPECT_EQ(0, msVisitedName("mymod", name, sizeof name));
    // The made name has a limit of its own, apart from the buffer: 112 + 8 = 120 characters pass,
    // and 121 are refused although 160 bytes are on offer.
    const std::string key112 = "m:" + std::string(110, 'k'), key113 = key112 + "k";
    char big[160];
    EXPECT_EQ(1, msVisitedName(key112.c_str(), big, sizeof big));
    EXPECT_EQ(0, msVisitedName(key113.c_str(), big, sizeof big));

    EXPECT_EQ(0, msVisited("m:own"));
    // A mark is set by mode but stored as an extended variable under the stage's key, so it does
    // not depend on which mode the stage gets. Mode 0x310 has no stage and marks nothing.
    EXPECT_EQ(1, msMarkVisited(own->mode));
    EXPECT_EQ(1, msVisited("m:own"));
    EXPECT_EQ(1, pcExtVarGet("m:visited.own"));
    EXPECT_EQ(0, msMarkVisited(0x310));
}

TEST_F(ModStages, TheSaveChunkOfACaveDecodedByPython) {
    MsStage* cave = reg("m:cave");
    msSeal();
    Bytes game = blockAt(cave->mode, 300, 200, 2);
    // The size is 4 bytes of version, 2 of key length, 6 for "m:cave" and 12 for x, y and facing:
    // 24. A missing or too small buffer gets this size back and nothing is done.
    EXPECT_EQ(24u, msEncodeSaved(game.data(), GAME_SAVED_SIZE, nullptr, 0));
    uint8_t small[23];
    EXPECT_EQ(24u, msEncodeSaved(game.data(), GAME_SAVED_SIZE, small, sizeof small));
    EXPECT_EQ(cave->mode, reinterpret_cast<GameState*>(game.data())->fieldMode);  // asking for the size changes nothing
    uint8_t chunk[24];
    // With enough room the call also rewrites the block: it moves to the fallback stage and is
    // sealed again. The files for the script are therefore written after this call.
    ASSERT_EQ(24u, msEncodeSaved(game.data(), GAME_SAVED_SIZE, chunk, sizeof chunk));

    const std::string py = codec_test::pythonWith("struct");
    if (py.empty()) GTEST_SKIP() << "no python3";
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("exts.bin"), chunk, sizeof chunk);
    codec_test::writeFile(dir.file("game.bin"), game.data(), GAME_SAVED_SIZE);
    // The script reads the chunk and the block by fixed little-endian offsets, independently of
    // the C++ structures. It expects the stage's own place in the chunk, and 541 at 900 * 256 =
    // 230400 and 1000 * 256 = 256000 in the block, with a matching checksum.
    const std::string script =
        "import struct,sys,functools\n"
        "c=open(sys.argv[1],'rb').read(); g=open(sys.argv[2],'rb').read()\n"
        "v,n=struct.unpack_from('<IH',c,0); k=c[6:6+n].decode(); "
        "x,y,d=struct.unpack_from('<III',c,6+n)\n"
        "m,gx,gy,gd=struct.unpack_from('<iiii',g,52)\n"
        "ok=g[0]==functools.reduce(lambda a,b:a^b,g[4:9924],0)\n"
        "print(len(c),v,n,k,x,y,d,m,gx,gy,gd,ok)\n";
    codec_test::writeFile(dir.file("check.py"), script);
    std::string out;
    ASSERT_EQ(0, codec_test::run(
                     py + " " + dir.file("check.py") + " " + dir.file("exts.bin") + " " + dir.file("game.bin"), &out))
        << out;
    EXPECT_EQ("24 1 6 m:cave 76800 51200 2 541 230400 256000 0 True\n", out);

    // Back with the stage installed: mode, place and facing return, resealed.
    ASSERT_EQ(1, msRestoreSaved(game.data(), GAME_SAVED_SIZE, chunk, sizeof chunk));
    const GameState* g = reinterpret_cast<const GameState*>(game.data());
    EXPECT_EQ(cave->mode, g->fieldMode);
    EXPECT_EQ(76800, g->fieldPos[0]);
    EXPECT_EQ(51200, g->fieldPos[1]);
    EXPECT_EQ(2, g->fieldDir);
    EXPECT_EQ(game[0], gameBlockChecksum(game.data()));
}

TEST_F(ModStages, NoChunkIsDueOffAModStageAndDamagedChunksLeaveTheBlock) {
    MsStage* cave = reg("m:cave");
    reg("m:gone");
    msSeal();
    msRefuse("m:gone");
    // These are a stage of the game, a refused mod stage, and a mode in the mod range that no
    // stage holds.
    for (int32_t mode : {541, 0x301, 0x302}) {
        Bytes game = blockAt(mode, 1, 2, 3);
        EXPECT_EQ(0u, msEncodeSaved(game.data(), GAME_SAVED_SIZE, nullptr, 0)) << mode;
    }
    // The facing is the last field needed: mode, x, y and facing take bytes 52 to 67, so a block
    // of 67 bytes cuts it off.
    Bytes shortBlock = blockAt(cave->mode, 1, 2, 3);
    EXPECT_EQ(0u, msEncodeSaved(shortBlock.data(), 67, nullptr, 0));

    Bytes game = blockAt(cave->mode, 300, 200, 2);
    uint8_t good[24];
    ASSERT_EQ(24u, msEncodeSaved(game.data(), GAME_SAVED_SIZE, good, sizeof good));
    // The encoding has just moved the block to its fallback. This copy shows that the failed
    // restores below change no byte.
    const Bytes fallback = game;
    auto with = [&](size_t at, uint8_t v) {
        Bytes c(good, good + sizeof good);
        c[at] = v;
        return c;
    };
    // A chunk has 18 bytes besides its key, so 17 cannot hold even the fixed fields. A key length
    // of 7 would need 25 bytes of the 24 there are. Damage gives -1, unlike an absent chunk or a
    // missing stage, which give 0.
    const struct {
        const char* what;
        Bytes chunk;
        size_t blockLen;
    } damaged[] = {
        {"17 bytes", Bytes(good, good + 17), GAME_SAVED_SIZE},
        {"key length 0", with(4, 0), GAME_SAVED_SIZE},
        {"key length 101", with(4, 101), GAME_SAVED_SIZE},
        {"key past the end", with(4, 7), GAME_SAVED_SIZE},
        {"version 2", with(0, 2), GAME_SAVED_SIZE},
        {"one byte short", Bytes(good, good + 23), GAME_SAVED_SIZE},
        {"block of 67 bytes", Bytes(good, good + 24), 67},
    };
    for (const auto& d : damaged) {
        EXPECT_EQ(-1, msRestoreSaved(game.data(), d.blockLen, d.chunk.data(), d.chunk.size())) << d.what;
        EXPECT_EQ(fallback, game) << d.what;
    }
    EXPECT_EQ(0, msRestoreSaved(game.data(), GAME_SAVED_SIZE, nullptr, 0));
    EXPECT_EQ(0, msRestoreSaved(game.data(), GAME_SAVED_SIZE, good, 0));

    // A key with a NUL inside, or of a stage no longer here, is not installed.
    for (const char* key : {"m:cave\0x", "m:gone\0\0"}) {
        Bytes c(good, good + sizeof good);
        // Eight bytes are copied by count, as the keys contain NULs. With length 8 and 18 + 8 = 26
        // bytes the chunk is well formed, so it is the key lookup that fails. Compared as a C
        // string, the first key would wrongly match "m:cave".
        memcpy(c.data() + 6, key, 8);
        c[4] = 8;
        c.resize(26, 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, msRestoreSaved(game.data(), GAME_SAVED_SIZE, c.data(), c.size()));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("which is not installed"));
        EXPECT_EQ(fallback, game);
    }
}

class ModStageSaves : public ModStages {
  protected:
    memcard_test::MemcardEnv env;
    void SetUp() override { MEMCARD_FUNCS.init(); }
    // Saves the block in slot 0 and reads it back after a restart, with or
    // without the mod.
    Bytes saveAndReload(const Bytes& game, bool modStays) {
        memcard_test::cardSetHeader();
        memcard_test::cardList();
        memcard_test::cardCreateFile();
        EXPECT_EQ(1, memcard_test::cardSave(0, game, memcard_test::infoBlock(0, "CAVE")));
        // An empty registry is sealed again, so the reload runs as in a start where modes were
        // given out but this mod is gone.
        if (!modStays) {
            msReset();
            msSeal();
        }
        // A fresh start reads the slot from its file.
        hostMemcardReset();
        MemCardInit(1);
        MemCardStart();
        // The filler 0xEE is not zero, so bytes the read leaves alone would show up in the
        // comparisons. The read's outcome comes from the sync below, after which the buffer may be
        // judged.
        Bytes back(9984, 0xEE);  // the card moves whole 128-byte pieces
        MemCardReadFile(0, "BISLPS-08853QZVK-JPN", back.data(), 768, int32_t(back.size()));
        int32_t cmd = -1, result = -1;
        EXPECT_EQ(1, MemCardSync(0, &cmd, &result));
        EXPECT_EQ(0, result);
        return back;
    }
};

TEST_F(ModStageSaves, ASlotSavedOnAModStageReturnsToIt) {
    MsStage* cave = reg("m:cave");
    msSeal();
    const Bytes game = blockAt(cave->mode, 300, 200, 2);
    Bytes back = saveAndReload(game, true);
    // The whole saved range must match, checksum included, so the trip out to the fallback and
    // back leaves no trace.
    EXPECT_EQ(0, memcmp(back.data(), game.data(), GAME_SAVED_SIZE));

    SaveFile f;
    ASSERT_EQ(SAVE_OK, saveFileRead(env.slot(0).c_str(), &f));
    const SaveSection* exts = saveFileFind(&f, "EXTS");
    const SaveSection* saved = saveFileFind(&f, "GAME");
    ASSERT_TRUE(exts && saved);
    EXPECT_EQ(24u, exts->size);
    int32_t mode = 0;  // the file names a game stage
    // The field is copied out because the section's data is plain bytes with no promise of
    // alignment.
    memcpy(&mode, saved->data + offsetof(GameState, fieldMode), sizeof mode);
    EXPECT_EQ(541, mode);
    saveFileFree(&f);
}

TEST_F(ModStageSaves, WithoutTheModASlotStaysAtTheFallback) {
    MsStage* cave = reg("m:cave");
    msSeal();
    const Bytes game = blockAt(cave->mode, 300, 200, 2);
    testing::internal::CaptureStderr();
    Bytes back = saveAndReload(game, false);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("[saves] the save was made in the stage \"m:cave\", which is "
                                                          "not installed: the game continues at "
                                                          "the stage it fell back to\n"));
    // The block keeps the fallback written at the save and its checksum still holds, so the game
    // can continue without the mod.
    const GameState* g = reinterpret_cast<const GameState*>(back.data());
    EXPECT_EQ(541, g->fieldMode);
    EXPECT_EQ(900 << 8, g->fieldPos[0]);
    EXPECT_EQ(1000 << 8, g->fieldPos[1]);
    EXPECT_EQ(0, g->fieldDir);
    EXPECT_EQ(back[0], gameBlockChecksum(back.data()));
}

}  // namespace
