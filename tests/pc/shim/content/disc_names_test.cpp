// The disc's English name lists over a fixture disc: entries by id, the
// shared name buffer, the mod names of added items, the content reference
// files read back by python's json, and the exit dump's switch.
#include "pc/disc_names.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/env_scope.h"
#include "fixtures/program_run.h"
#include "fixtures/text_layer_fixture.h"
#include "pc/cd_host.h"
#include "pc/content.h"
#include "pc/disc_exports.h"
#include "pc/ext_tables.h"
#include "pc/pfs.h"
#include "pc/table_mods.h"
#include "pc/text_codec.h"
#include "pc/text_numbering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Encodes "prefix 0", "prefix 1" and so on up to count - 1 and packs them into one language file,
// so the number at the end of a name is its id. The encoder hands over a heap buffer, which is
// copied into bodies before it is freed. A failed encode is reported with EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::vector<uint8_t> langFile(const char* prefix, int count) {
    std::vector<std::vector<uint8_t>> bodies;
    for (int i = 0; i < count; i++) {
        const std::string text = std::string(prefix) + " " + std::to_string(i);
        uint8_t* b = nullptr;
        size_t n = 0;
        char err[64];
        EXPECT_EQ(tcEncode(text.c_str(), &b, &n, err, sizeof err), 0) << err;
        bodies.emplace_back(b, b + n);
        free(b);
    }
    return tlLangFile(bodies);
}

// The fixture's item list ends at id 402, so 403 is the first id that only a mod can name.
const char* modItem(int32_t id) { return id == 403 ? "m:sword" : nullptr; }

// Points the engine's global file table and CD reader at a small disc built in a temporary
// directory. Both are process-wide state, so TearDown has to undo what SetUp did or later tests
// would look up sectors of a deleted image.
class DiscNames : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;

    void SetUp() override {
        dir = discTempDir("disc_names");
        DiscSpec spec;
        // Items get ids 0 to 402 and techniques 0 to 4. The card file is 100 bytes of pattern,
        // present on the disc but not a name list.
        spec.files = {discFile("AAA/DAT/COUNTRY/ENG/ITMNAM.BIN", langFile("Item", 403)),
                      discFile("AAA/DAT/COUNTRY/ENG/SKLNAM.BIN", langFile("Tech", 5)),
                      discFile("AAA/DAT/COUNTRY/ENG/CARDNM.BIN", discPattern(100, 3))};
        std::string err;
        ASSERT_TRUE(discBuild(spec, dir + "/cd", &img, &err)) << err;
        // Files left at sector 0 with count 0 stand for files that this disc does not have.
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        for (const char* base : {"ITMNAM", "SKLNAM", "CARDNM"}) {
            const DiscPlaced& p = img.placed[std::string("AAA/DAT/COUNTRY/ENG/") + base + ".BIN"];
            const int file = tdIndexOf(0, tdFileFromBase(base));
            sectors[(size_t)file] = (int32_t)p.lba;
            counts[(size_t)file] = (uint16_t)p.sectors;
        }
        fileTableSetData(sectors.data(), counts.data());
        ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
        // The capture only keeps the start-up messages out of the test output; the text is
        // dropped.
        testing::internal::CaptureStderr();
        pcCdTextInit(nullptr, nullptr);
        testing::internal::GetCapturedStderr();
        // Comes after the table and the reader are set, so that the first lookup of a test starts
        // from this disc.
        pcDiscNamesReset();
    }
    void TearDown() override {
        pcDiscNamesReset();
        pfsShutdown();
        pfsSetLayers(nullptr, nullptr);
        // The reader is closed before its image is deleted, and the file table goes back to all
        // zeros.
        pcCdReaderClose();
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        fileTableSetData(sectors.data(), counts.data());
        discRemoveTree(dir);
    }
};

// Checks both ends of the id range: 402 is the last item on the disc, 403 and -1 lie outside it.
// Outside the lists the answer is a null pointer, so callers must test for that before they use a
// name.
TEST_F(DiscNames, ListsGiveEntriesByIdAndShareOneBuffer) {
    EXPECT_STREQ(pcRefItemName(0), "Item 0");
    EXPECT_STREQ(pcViewItemName(402), "Item 402");
    EXPECT_EQ(pcRefItemName(403), nullptr);
    EXPECT_EQ(pcRefItemName(-1), nullptr);
    EXPECT_EQ(pcViewItemName(403), nullptr);  // no mod names it
    // With the hook set, an id past the disc's list gets the mod's name. The hooks are global, so
    // they are cleared right after the check.
    pcExtStateSetNameHooks(modItem, nullptr);
    EXPECT_STREQ(pcViewItemName(403), "m:sword");
    pcExtStateSetNameHooks(nullptr, nullptr);
    // The pointer is kept across the next lookup on purpose. The item lookup overwrites the text
    // it points to, so a caller that needs two names at once must copy the first.
    const char* first = pcRefTechName(4);
    EXPECT_STREQ(first, "Tech 4");
    EXPECT_STREQ(pcRefItemName(7), "Item 7");
    EXPECT_STREQ(first, "Item 7");  // the buffer is shared
    EXPECT_EQ(pcRefTechName(5), nullptr);
    // A file that does not parse and a file that is not on the disc name nothing.
    EXPECT_EQ(pcRefCardName(1), nullptr);
    EXPECT_EQ(pcRefInnName(0), nullptr);
    EXPECT_EQ(pcRefTrainingName(0), nullptr);
    // DN_LIST_COUNT is one past the last list and -1 is below the first, so both ends of the list
    // check are covered.
    EXPECT_EQ(pcDiscName(DN_LIST_COUNT, 0), nullptr);
    EXPECT_EQ(pcDiscName(-1, 0), nullptr);
}

// The model exporter's whole engine files come from the disc as stored.
TEST_F(DiscNames, DiscFilesAreServedWhole) {
    const int file = tdIndexOf(0, tdFileFromBase("SKLNAM"));
    int32_t len = 0;
    const uint8_t* bytes = pcExportDiscFile(nullptr, file, &len);
    ASSERT_NE(bytes, nullptr);
    std::vector<uint8_t> want = langFile("Tech", 5);
    // The five short names fill less than one sector, yet the length is the full 2048 bytes of it.
    // That is why the comparison stops at want.size().
    ASSERT_EQ(len, 2048);
    EXPECT_EQ(memcmp(bytes, want.data(), want.size()), 0);
    // One past the last file index. len still holds 2048 from the call before, so the zero shows
    // that a refused call resets it.
    EXPECT_EQ(pcExportDiscFile(nullptr, FILE_COUNT, &len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(pcExportDiscFile(nullptr, 5, &len), nullptr);  // not on this disc
}

TEST_F(DiscNames, ContentReferencesAreWrittenPerKind) {
    const std::string data = dir + "/data";
    // The export takes its target from this directory and writes into its content folder, which
    // the script below lists.
    tmInit(data.c_str());
    testing::internal::CaptureStderr();
    pcExportContentReference();
    testing::internal::GetCapturedStderr();
    // json.load keeps the order of the keys, so printing the first entries also checks the order
    // in which they were written. v.get gives None for an entry without an English name instead of
    // failing.
    const std::string py = "/usr/bin/python3 -c \"import json,sys,os; d=sys.argv[1]; "
                           "print(sorted(os.listdir(d))); "
                           "i=json.load(open(d+'/items.json')); t=json.load(open(d+'/techs.json')); "
                           "print(i['format'], i['kind'], [(k, v.get('eng')) for k, v in list(i['entries'].items())[:3]]); "
                           "print(t['kind'], [(k, v.get('eng')) for k, v in list(t['entries'].items())[:6]])\" '" +
                           data + "/content'";
    std::string out;
    ASSERT_TRUE(discRun({"/bin/sh", "-c", py}, &out)) << out;
    // Entries start at id 1. The technique list ends at id 4, so techniques 5 and 6 still have
    // entries but no name. cards.json is written even though the card list does not parse.
    EXPECT_EQ(out,
              "['cards.json', 'items.json', 'manifest.json', 'techs.json', 'vaskrel.json']\n"
              "content-ref-v1 item [('qzk:item/1', 'Item 1'), ('qzk:item/2', 'Item 2'), ('qzk:item/3', 'Item 3')]\n"
              "tech [('qzk:tech/1', 'Tech 1'), ('qzk:tech/2', 'Tech 2'), ('qzk:tech/3', 'Tech 3'), ('qzk:tech/4', "
              "'Tech 4'), ('qzk:tech/5', None), ('qzk:tech/6', None)]\n");
    tmInit(nullptr);
}

TEST_F(DiscNames, TheDumpPrintsOnlyWhenAsked) {
    // This points into the live game state, so the old count is put back at the end. The count 2
    // for item 5 is what the dump must show as " 5=2 ".
    int8_t* count = pcItemCountRef(5);
    const int8_t was = *count;
    *count = 2;
    // Only "1" turns the dump on here; "0", "0x" and an empty value must all print nothing.
    for (const char* value : {"0", "0x", "", "1"}) {
        qzktest::EnvScope ask("QZK_ITEM_DUMP", value);
        testing::internal::CaptureStdout();
        pcItemDump();
        const std::string out = testing::internal::GetCapturedStdout();
        if (strcmp(value, "1") != 0) {
            EXPECT_EQ(out, "") << value;
            continue;
        }
        // rfind with position 0 can match only at the very start, so nothing may be printed before
        // the items line.
        EXPECT_EQ(out.rfind("[state] items:", 0), 0u) << out;
        EXPECT_NE(out.find(" 5=2 "), std::string::npos) << out;
        // The text spans the line break, which proves that the techs line comes directly after the
        // items line.
        EXPECT_NE(out.find(" kinds)\n[state] techs:"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] forms:"), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with("\n")) << out;
        EXPECT_NE(out.find("\n[state] entries:"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] stats:"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] slots:"), std::string::npos) << out;
        EXPECT_NE(out.find(" (creature ids)\n[state] names:"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] names:"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] money: " + std::to_string(GAME.money) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] cards:"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[state] decks: 0:"), std::string::npos) << out;
    }
    *count = was;
}

// The exit note of the running program prints the dump.
TEST(DiscNamesProgram, TheExitNotePrintsTheDump) {
    const std::string tmp = discTempDir("disc_names_run");
    SynthTables t = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(t), tmp + "/disc", &img, &err)) << err;
    for (const char* value : {"0", "1"}) {
        // The variable is set for the child process, so this covers the real exit path and not
        // just a direct call of pcItemDump.
        ProgramRun r = runProgram(tmp, std::string("QZK_ITEM_DUMP=") + value, {img.bin, "3"});
        const size_t at = r.out.find("[state] items:");
        if (value[0] == '0') {
            EXPECT_EQ(at, std::string::npos) << r.out;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << r.out << r.err;
        // The searches start at the items line, so the other sections must come after it.
        EXPECT_NE(r.out.find("\n[state] techs:", at), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n[state] forms:", at), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n[state] entries:", at), std::string::npos) << r.out;
    }
    discRemoveTree(tmp);
}

}  // namespace
