// Finding the item, technique and creature tables on a disc: synthetic tables
// among random bytes are found wherever they lie and installed; a changed
// value is refused with its reason, two copies as ambiguous; the cache skips
// the search and a moved table is searched again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <unistd.h>

#include "fixtures/content_tables.h"
#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "battle/normal_battle/turn_loop.h"
#include "pc/cd_host.h"
#include "pc/content_find.h"
#include "pc/data_report.h"
#include "pc/ext_tables.h"
#include "pc/pfs.h"
#include "pc/plog.h"

namespace {

// The order matters: a position here is also the index into Layout::files and the number held in
// Layout::fileOf, and entry 0 is the file that open() has SYSTEM.CNF name.
const char* const kFiles[] = {"SLES_084.17", "AAA/DAT/A.BIN", "AAA/DAT/B.BIN", "AAA/DAT/OVL/C.BIN"};
enum { FILE_COUNT_HERE = 4, FILE_BYTES = 120000 };

// Four files of random bytes, and where each table went.
struct Layout {
    std::vector<uint8_t> files[FILE_COUNT_HERE];
    // The lists share the one slot 3, so at[3] is where list 0 starts. The later lists follow at
    // random gaps that are not recorded, and listAt() finds them again.
    int fileOf[4];  // items (with records), techs, vaskrel, lists
    size_t at[4];
};

// Each table into a random file at a random place after what is there.
Layout layOut(const SynthContent& c, uint32_t seed, bool withTables = true) {
    // The result depends on the seed and the table sizes, not on the table bytes. Two contents of
    // equal sizes laid out with one seed therefore put their tables at the same places, which lets
    // a test compare a spoiled table with a good one.
    std::mt19937 rng(seed);
    Layout l;
    size_t cursor[FILE_COUNT_HERE];
    for (int f = 0; f < FILE_COUNT_HERE; f++) {
        l.files[f] = discPattern(FILE_BYTES, seed * 7 + (uint32_t)f);
        cursor[f] = 0;
    }
    // Reserves size bytes in file f and returns their start, a multiple of 4. With the cursor at 0
    // and a draw of 5, 0 + 16 + 5 = 21 rounds down to 20. The cursor then moves past the table and
    // 4 spare bytes, so tables that share a file do not overlap.
    auto take = [&](int f, size_t size) {
        const size_t at = (cursor[f] + 16 + rng() % 4000) & ~(size_t)3;
        cursor[f] = at + size + 4;
        return at;
    };
    // Without tables, fileOf and at stay unset, so a caller that passes false may read nothing but
    // files.
    if (!withTables) return l;
    for (int t = 0; t < 4; t++) l.fileOf[t] = (int)(rng() % FILE_COUNT_HERE);
    l.at[0] = take(l.fileOf[0], c.items.size());
    // The records go into the same file as the item rows, after them, because the rows point at
    // them. Their place is not kept in the Layout.
    const size_t recordsAt = take(l.fileOf[0], c.records.size());
    synthPlaceItems(c, &l.files[l.fileOf[0]], l.at[0], recordsAt, 0x80010000u - 0x800u);
    // The extra 2 puts the techniques at 2 mod 4, and the spare bytes that take() leaves absorb
    // the shift. The changed-description test relies on this: a search at multiples of 4 has to
    // miss them.
    l.at[1] = take(l.fileOf[1], c.techs.size()) + 2;
    synthPut(&l.files[l.fileOf[1]], l.at[1], c.techs);
    l.at[2] = take(l.fileOf[2], c.vaskrel.size());
    synthPut(&l.files[l.fileOf[2]], l.at[2], c.vaskrel);
    // One block of 1000 bytes is reserved for all five lists. The gap after a list is 0 to 14
    // bytes and even, so two lists may also touch.
    l.at[3] = take(l.fileOf[3], 1000);
    size_t at = l.at[3];
    for (int i = 0; i < 5; i++) {
        synthPut(&l.files[l.fileOf[3]], at, c.lists[i]);
        at += c.lists[i].size() + 2 * (rng() % 8);
    }
    for (auto& f : l.files) f.resize(std::max<size_t>(f.size(), FILE_BYTES));
    return l;
}

// Where a list lies in its file (laid out at a random gap after the one before).
size_t listAt(const std::vector<uint8_t>& file, const std::vector<uint8_t>& list) {
    // Gives the first match, or the file's size when the list is not there, since std::search then
    // returns the end.
    return (size_t)(std::search(file.begin(), file.end(), list.begin(), list.end()) - file.begin());
}

// The code under test installs into global arrays, so the fixture saves those rows before a test
// and puts them back after it. The disc folder and the good content are made once for the suite; a
// test that spoils content works on its own copy.
class ContentFindTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = discTempDir("content-find");
        content = synthContent(11);
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        memcpy(savedItems, ITEMS, sizeof ITEMS);
        memcpy(savedTechs, TECHS_CARD, sizeof TECHS_CARD);
        memcpy(savedVaskrel, VASKREL_DATA_CARD, sizeof VASKREL_DATA_CARD);
        memcpy(savedLists, ITEM_LISTS, sizeof ITEM_LISTS);
    }
    void TearDown() override {
        // Tests that have already closed their disc come through here again, so close() has to
        // bear being called with nothing open. The name finds the member below, not the POSIX
        // close().
        close();
        dataReportReset();
        memcpy(ITEMS, savedItems, sizeof ITEMS);
        memcpy(TECHS_CARD, savedTechs, sizeof TECHS_CARD);
        memcpy(VASKREL_DATA_CARD, savedVaskrel, sizeof VASKREL_DATA_CARD);
        memcpy(ITEM_LISTS, savedLists, sizeof ITEM_LISTS);
    }
    // Builds a disc image from the layout and opens it as the current disc. The reader has to come
    // first because pfsDiscOpen() takes the disc the reader holds, and the && leaves the file
    // system alone if the reader fails. A failed build is reported here and gives false, so
    // callers wrap the call in ASSERT_TRUE.
    bool open(const Layout& l, const std::string& name) {
        DiscSpec spec;
        std::string cnf = discSystemCnf(kFiles[0]);
        spec.files.push_back(discFile("SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())));
        for (int f = 0; f < FILE_COUNT_HERE; f++) spec.files.push_back(discFile(kFiles[f], l.files[f]));
        DiscImage img;
        std::string err;
        if (!discBuild(spec, dir + "/" + name, &img, &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        return pcCdReaderOpen(img.bin.c_str()) == 0 && pfsDiscOpen(pcCdDisc()) == 0;
    }
    void close() {
        // The reverse of open(): the file system goes down before the reader whose disc it was
        // given.
        pfsShutdown();
        pcCdReaderClose();
    }
    static const DfTable* table(int which) { return cfTable(which); }
    // SetUp copies by the size of the global arrays, so these four must have the same dimensions
    // as the globals they save.
    ItemInfo savedItems[ITEM_ROWS];
    TechData savedTechs[TECH_ROWS];
    VaskrelData savedVaskrel[VASKREL_ROWS];
    int16_t savedLists[ITEM_LIST_COUNT][ITEM_LIST_MAX + 1];
    static std::string dir;
    static SynthContent content;
};
std::string ContentFindTest::dir;
SynthContent ContentFindTest::content;

// Techniques, creatures and equipment records are compared byte for byte. Item rows are compared
// by field, because a disc row is 12 bytes with a 4-byte record pointer at its start, while an
// installed row holds a pointer of this program.
void expectInstalled(const SynthContent& c) {
    EXPECT_EQ(memcmp(TECHS_CARD, c.techs.data(), sizeof TECHS_CARD), 0);
    EXPECT_EQ(memcmp(VASKREL_DATA_CARD, c.vaskrel.data(), sizeof VASKREL_DATA_CARD), 0);
    EXPECT_EQ(memcmp(WEAPON_DATA, &c.records[synthRecordOf(WEAPON_FIRST_ID)], sizeof WEAPON_DATA), 0);
    EXPECT_EQ(memcmp(ARMOR_DATA, &c.records[synthRecordOf(ARMOR_FIRST_ID)], sizeof ARMOR_DATA), 0);
    EXPECT_EQ(memcmp(ACCESSORY_DATA, &c.records[synthRecordOf(ACCESSORY_FIRST_ID)], sizeof ACCESSORY_DATA), 0);
    for (int id = 1; id <= ITEM_ROWS; id++) {
        EXPECT_EQ(ITEMS[id - 1].kind, c.items[(size_t)(id - 1) * 12 + 8]) << id;
        // Ids count from 1 and rows from 0. The price is the little-endian pair at bytes 4 and 5
        // of the row, and the shift binds before the |, so bytes 0x2C 0x01 give 300.
        EXPECT_EQ(ITEMS[id - 1].price, c.items[(size_t)(id - 1) * 12 + 4] | c.items[(size_t)(id - 1) * 12 + 5] << 8);
    }
    // Index 42 is item 43, the heal item whose record the finder knows: kind 1, amount 500. The
    // null check is an ASSERT because the next lines read through the pointer.
    const ItemEffect* heal = (const ItemEffect*)ITEMS[42].data;
    ASSERT_NE(heal, nullptr);
    EXPECT_EQ(heal->kind, 1);
    EXPECT_EQ(heal->amount, 500);
    // Compares addresses, not contents: the weapon's row has to point into the installed
    // WEAPON_DATA array itself.
    EXPECT_EQ(ITEMS[WEAPON_FIRST_ID - 1].data, &WEAPON_DATA[0]);
    for (int l = 0; l < ITEM_LIST_COUNT; l++)
        EXPECT_EQ(memcmp(ITEM_LISTS[l], c.lists[l].data(), c.lists[l].size()), 0) << l;
}

TEST_F(ContentFindTest, FoundInAnyFileAtAnyPlaceAndInstalled) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Layout l = layOut(content, seed);
        ASSERT_TRUE(open(l, "found" + std::to_string(seed)));
        EXPECT_EQ(pcGameContentInit(nullptr), CF_COUNT) << seed;
        expectInstalled(content);
        // The disc is closed before the next seed's image is opened. With no cache folder given,
        // every seed goes through a real search.
        close();
    }
}

// An item's effect record set to a kind and an amount.
void spoilEffect(SynthContent& c, int id, uint8_t kind, uint16_t amount) {
    // The amount is stored low byte first: 501 is 0x01F5, so byte 2 becomes 0xF5 and byte 3
    // becomes 1. Byte 0 of the record is left as it was.
    uint8_t* r = &c.records[synthRecordOf(id)];
    r[1] = kind;
    r[2] = (uint8_t)amount;
    r[3] = (uint8_t)(amount >> 8);
}

// Creature row r's skill slot (1-6) set to a technique, the level it is
// gained at and the level it is learned for good at (slots 1-5).
void setSkill(SynthContent& c, int r, int slot, uint16_t tech, uint8_t gained, uint8_t learned) {
    // Rows are 88 bytes. Slot 1 has its technique at bytes 30-31, its gained level at 49 and its
    // learned level at 55; slot 6 has 40-41 and 54. Slot 6 has no learned level, and without the
    // check it would write byte 60, past the five that exist. A slot of 0 would overwrite slot 6's
    // gained level at byte 54.
    uint8_t* p = &c.vaskrel[(size_t)r * 88];
    p[28 + slot * 2] = (uint8_t)tech;
    p[29 + slot * 2] = (uint8_t)(tech >> 8);
    p[48 + slot] = gained;
    if (slot < 6) p[54 + slot] = learned;
}

// A name entry no creature row has.
int unusedName(const SynthContent& c) {
    // Starts at 1 because a partner of 0 means the creature has no pair. Byte 85 of a row is its
    // name entry. All 55 rows count, the placeholder rows too, since a placeholder's name is
    // accepted as a partner. With 55 rows at most 55 values are taken, so one is found by 56 and
    // the final 0 is not reached.
    for (int v = 1; v < 256; v++) {
        bool used = false;
        for (int r = 0; r < 55; r++) used = used || c.vaskrel[(size_t)r * 88 + 85] == v;
        if (!used) return v;
    }
    return 0;
}

TEST_F(ContentFindTest, AChangedValueIsNotFoundAndTheReasonNamed) {
    // In the reasons, "row" counts from 0 and "item" is an id from 1: writing items[100 * 12 + 8]
    // is reported as item 101, while items[360 * 12 + 9] is reported as row 360.
    struct Case {
        const char* what;
        int table;
        std::function<void(SynthContent&)> spoil;
        const char* reason;  // null: the scan names no nearest place
    };
    // Offsets are row * row size + byte: 18 bytes for a technique, 88 for a creature, 12 for an
    // item. The placeholder case clears just the low byte of a 16-bit id: 469 is 0x01D5, which
    // leaves 0x0100, hence "256, not 469". The heal case turns 500 (0x01F4) into 499 (0x01F3).
    // Byte 58 of creature row 3 is the learned level of slot 4. A repeated id is blamed on the
    // later row.
    const Case cases[] = {
        {"technique cost", CF_TECHS, [](SynthContent& c) { c.techs[185 * 18] = 121; }, "row 185 byte 0 is 121, not 120"},
        {"technique power", CF_TECHS, [](SynthContent& c) { c.techs[183 * 18 + 12] = 9; }, "row 183 byte 12 is 9, not 8"},
        {"technique icon", CF_TECHS, [](SynthContent& c) { c.techs[10 * 18 + 4] = 7; }, "technique row 10 has icon 7"},
        {"whole-party kind", CF_TECHS, [](SynthContent& c) { c.techs[187 * 18 + 5] = 3; }, "technique row 187 has kind 3"},
        {"hit count", CF_TECHS, [](SynthContent& c) { c.techs[442 * 18 + 17] = 5; }, "technique row 442 hits 5 times"},
        {"placeholder id", CF_VASKREL, [](SynthContent& c) { c.vaskrel[53 * 88] = 0; }, "row 53 byte 0 is 256, not 469"},
        {"repeated id", CF_VASKREL, [](SynthContent& c) { memcpy(&c.vaskrel[88], &c.vaskrel[0], 2); }, "creature row 1 has id"},
        {"stat growth", CF_VASKREL, [](SynthContent& c) { c.vaskrel[7 * 88 + 67] = 5; }, "creature row 7 grows a stat"},
        {"resistance growth", CF_VASKREL, [](SynthContent& c) { c.vaskrel[9 * 88 + 79] = 6; },
         "creature row 9 grows a resistance by more than 5"},
        {"skill level past 99", CF_VASKREL, [](SynthContent& c) { c.vaskrel[3 * 88 + 58] = 100; },
         "creature row 3 learns past level 99"},
        {"skill gained at level 0", CF_VASKREL, [](SynthContent& c) { setSkill(c, 4, 1, 17, 0, 30); },
         "creature row 4 gains skill 1 at level 0"},
        {"skill learned at level 0", CF_VASKREL, [](SynthContent& c) { setSkill(c, 6, 5, 17, 40, 0); },
         "creature row 6 learns skill 5 for good at level 0"},
        {"pair partner", CF_VASKREL, [](SynthContent& c) { c.vaskrel[12 * 88 + 61] = (uint8_t)unusedName(c); },
         "creature row 12 pairs with"},
        {"pack type", CF_ITEMS, [](SynthContent& c) { c.items[360 * 12 + 9] = 27; }, "row 360 byte 9 is 27, not 28"},
        {"weapon kind", CF_ITEMS, [](SynthContent& c) { c.items[100 * 12 + 8] = 4; }, "item 101 has kind 4"},
        {"heal amount", CF_ITEMS, [](SynthContent& c) { c.records[synthRecordOf(43) + 2] = 0xF3; },
         "the item records do not lie where the rows point"},
        {"stat item of amount 0", CF_ITEMS, [](SynthContent& c) { spoilEffect(c, 50, 5, 0); },
         "the item records do not lie where the rows point"},
        {"stat item amount", CF_ITEMS, [](SynthContent& c) { spoilEffect(c, 51, 16, 20); },
         "the item records do not lie where the rows point"},
        {"HP item amount", CF_ITEMS, [](SynthContent& c) { spoilEffect(c, 52, 1, 501); },
         "the item records do not lie where the rows point"},
        {"TP item amount", CF_ITEMS, [](SynthContent& c) { spoilEffect(c, 53, 17, 4); },
         "the item records do not lie where the rows point"},
        {"weapon bonus", CF_ITEMS, [](SynthContent& c) { c.records[synthRecordOf(150) + 12] = 15; },
         "the item records do not lie where the rows point"},
        {"accessory kind", CF_ITEMS, [](SynthContent& c) { c.records[synthRecordOf(300) + 2] = 7; },
         "the item records do not lie where the rows point"},
    };
    for (const Case& k : cases) {
        SynthContent bad = content;
        k.spoil(bad);
        Layout l = layOut(bad, 5);
        // fileOf is indexed with the CF_ number itself, so CF_TECHS and CF_VASKREL must equal the
        // techniques' and creatures' positions in Layout, 1 and 2. dfScan() reads these bytes
        // directly; no disc is opened in this test.
        const std::vector<uint8_t>& file = l.files[l.fileOf[k.table == CF_ITEMS ? 0 : k.table]];
        std::string nearest;
        EXPECT_TRUE(dfScan(table(k.table), file.data(), file.size(), &nearest).empty()) << k.what;
        EXPECT_NE(nearest.find(k.reason), std::string::npos) << k.what << ": " << nearest;
        // The counterpart: the same seed puts the unspoiled tables at the same places, and there
        // the scan finds exactly one. The miss above therefore comes from the spoiled value and
        // not from the layout.
        Layout good = layOut(content, 5);
        const std::vector<uint8_t>& gfile = good.files[good.fileOf[k.table == CF_ITEMS ? 0 : k.table]];
        EXPECT_EQ(dfScan(table(k.table), gfile.data(), gfile.size(), nullptr).size(), 1u) << k.what;
    }
}

// Values at the edges of what the game's rows may hold are found.
TEST_F(ContentFindTest, CreatureRowsAtTheEdgesAreFound) {
    struct Case {
        const char* what;
        std::function<void(SynthContent&)> change;
    };
    // These mirror the refusals above. Level 0 is accepted when the slot's technique is 0 but
    // refused with technique 17, and 99 is the last level where 100 is refused. In the last case
    // the chained assignment gives row 53 the name 250 first and then makes row 10 point at it, so
    // the partner exists.
    const Case cases[] = {
        {"resistance growths 0 and 5",
         [](SynthContent& c) {
             c.vaskrel[2 * 88 + 73] = 0;
             // Byte 79 holds the highest growth allowed; the test above writes 6 to the same byte
             // of another row and is refused.
             c.vaskrel[2 * 88 + 79] = 5;
         }},
        {"levels 0 of an empty skill slot", [](SynthContent& c) { setSkill(c, 5, 2, 0, 0, 0); }},
        {"levels 0 of an empty sixth slot", [](SynthContent& c) { setSkill(c, 5, 6, 0, 0, 0); }},
        {"levels 1 and 99", [](SynthContent& c) { setSkill(c, 8, 3, 200, 1, 99); }},
        {"no pair partner", [](SynthContent& c) { c.vaskrel[10 * 88 + 61] = 0; }},
        {"a placeholder row's name as pair partner",
         [](SynthContent& c) { c.vaskrel[10 * 88 + 61] = c.vaskrel[53 * 88 + 85] = 250; }},
    };
    for (const Case& k : cases) {
        SynthContent edge = content;
        k.change(edge);
        Layout l = layOut(edge, 5);
        const std::vector<uint8_t>& file = l.files[l.fileOf[CF_VASKREL]];
        std::string nearest;
        EXPECT_EQ(dfScan(table(CF_VASKREL), file.data(), file.size(), &nearest).size(), 1u) << k.what << ": " << nearest;
    }
}

// A usable item may have no record: the table is found, and that item has
// no data. The heal item's record is known, so without it nothing is found.
TEST_F(ContentFindTest, AUsableItemWithoutARecordIsFound) {
    Layout l = layOut(content, 16);
    std::vector<uint8_t>& file = l.files[l.fileOf[0]];
    // The first four bytes of an item row tell where its record lies, and zeros mean it has none.
    // Item 60 is row 59, so bytes 708 to 711 of the table are cleared.
    const auto dropRecord = [&](int id) { memset(&file[l.at[0] + (size_t)(id - 1) * 12], 0, 4); };
    dropRecord(60);
    dropRecord(91);  // a card pack
    ASSERT_TRUE(open(l, "no-record"));
    EXPECT_EQ(pcGameContentInit(nullptr), CF_COUNT);
    EXPECT_EQ(ITEMS[59].kind, 2);
    EXPECT_EQ(ITEMS[59].data, nullptr);
    EXPECT_EQ(ITEMS[90].data, nullptr);
    // The neighbour still gets its own record: an item without one does not shift the records of
    // the items after it.
    EXPECT_EQ(memcmp(ITEMS[60].data, &content.records[synthRecordOf(61)], 4), 0);
    expectInstalled(content);
    close();

    // The disc is closed by now. This changes the bytes in memory, which dfScan() below reads
    // directly.
    dropRecord(43);
    std::string nearest;
    EXPECT_TRUE(dfScan(table(CF_ITEMS), file.data(), file.size(), &nearest).empty());
    EXPECT_NE(nearest.find("the item records do not lie where the rows point"), std::string::npos) << nearest;
}

TEST_F(ContentFindTest, AListWithAnItemOfAnotherKindIsNotFound) {
    // The unspoiled lists are found first with the same seed, so the failure below can come from
    // nothing but the swap.
    Layout l = layOut(content, 6);
    ASSERT_TRUE(open(l, "lists"));
    ASSERT_EQ(pcGameContentInit(nullptr), CF_COUNT);
    close();
    SynthContent bad = content;
    // An entry is two bytes, so these two swaps exchange the first entries of lists 2 and 3.
    // Lengths, closing zeros and places stay as they were; just the kind of one item in either
    // list is wrong, and both lists are refused.
    std::swap(bad.lists[2][0], bad.lists[3][0]);
    std::swap(bad.lists[2][1], bad.lists[3][1]);
    Layout b = layOut(bad, 6);
    ASSERT_TRUE(open(b, "lists-bad"));
    // Clears what the first run reported, so the missing names below belong to the second run
    // alone.
    dataReportReset();
    EXPECT_EQ(pcGameContentInit(nullptr), CF_COUNT - 2);
    EXPECT_EQ(dataReportMissing(), "ITEM_LISTS.2, ITEM_LISTS.3");
    // Found by shape alone, a list refused names where it came nearest (its
    // own place: every entry a new item, the first of another kind) and the
    // property that failed there.
    const size_t at = listAt(b.files[b.fileOf[3]], bad.lists[2]);
    char want[200];
    snprintf(want, sizeof want,
             "ITEM_LISTS.2: no place in any file has its shape; nearest place %s+0x%zx: entry 0 (%d) is not of kind 3",
             kFiles[b.fileOf[3]], at, bad.lists[2][0] | bad.lists[2][1] << 8);
    const std::string lines = dataReportLines(DATA_MISSING);
    EXPECT_NE(lines.find(want), std::string::npos) << lines;
}

// One table refused: the others are installed as found, what the refused one
// tells is not looked for, and its own rows stay as they were.
TEST_F(ContentFindTest, WhatWasFoundIsInstalledWhenATableIsMissing) {
    struct Case {
        const char* what;
        std::function<void(SynthContent&)> spoil;
        const char* missing;
    };
    // The spoiled list is replaced by random bytes of the same length, which keeps the layout.
    // Spoiling the items loses six tables, because the lists are told by the item table and go
    // missing with it.
    const Case cases[] = {
        {"an item list", [](SynthContent& c) { c.lists[1] = discPattern(c.lists[1].size(), 3); }, "ITEM_LISTS.1"},
        {"the techniques", [](SynthContent& c) { c.techs[185 * 18] = 121; }, "TECHS_CARD"},
        {"the items", [](SynthContent& c) { c.items[360 * 12 + 9] = 27; },
         "ITEMS, ITEM_LISTS.0, ITEM_LISTS.1, ITEM_LISTS.2, ITEM_LISTS.3, ITEM_LISTS.4"},
    };
    for (const Case& k : cases) {
        SynthContent bad = content;
        k.spoil(bad);
        TearDown();  // the rows as they were before the test
        ASSERT_TRUE(open(layOut(bad, 14), "partial"));
        // The names are parted by commas, so the number missing is the commas plus one: the items
        // case has five commas and six names.
        const int missing = (int)std::count(k.missing, k.missing + strlen(k.missing), ',') + 1;
        EXPECT_EQ(pcGameContentInit(nullptr), CF_COUNT - missing) << k.what;
        EXPECT_EQ(dataReportMissing(), k.missing) << k.what;
        const bool items = dataReportState("ITEMS") == DATA_FOUND, techs = dataReportState("TECHS_CARD") == DATA_FOUND;
        // A refused table is compared with the rows saved in SetUp, a found one with the disc's
        // content. The creature table is spoiled in none of the cases, so below it is checked
        // against the disc alone.
        EXPECT_EQ(memcmp(TECHS_CARD, techs ? content.techs.data() : (const uint8_t*)savedTechs, sizeof TECHS_CARD), 0)
            << k.what;
        EXPECT_EQ(memcmp(VASKREL_DATA_CARD, content.vaskrel.data(), sizeof VASKREL_DATA_CARD), 0) << k.what;
        // Row 359 is the one before the spoiled row 360, so its byte is the same in the good and
        // the spoiled content.
        EXPECT_EQ(ITEMS[359].type, items ? content.items[359 * 12 + 9] : savedItems[359].type) << k.what;
        for (int l = 0; l < ITEM_LIST_COUNT; l++) {
            const bool found = dataReportState(("ITEM_LISTS." + std::to_string(l)).c_str()) == DATA_FOUND;
            // A found list is compared over its own length, a missing one over the whole saved
            // row.
            EXPECT_EQ(memcmp(ITEM_LISTS[l], found ? (const void*)content.lists[l].data() : (const void*)savedLists[l],
                             found ? content.lists[l].size() : sizeof savedLists[l]),
                      0)
                << k.what << " list " << l;
        }
        const std::string lines = dataReportLines(DATA_MISSING);
        if (!items) {
            EXPECT_NE(lines.find("ITEM_LISTS.0: told by the item table, which is missing"), std::string::npos);
        }
        close();
    }
}

TEST_F(ContentFindTest, TwoCopiesAreRefusedWithBothPlaces) {
    Layout l = layOut(content, 7);
    const int other = (l.fileOf[1] + 1) % FILE_COUNT_HERE;
    // 64000 is 0xfa00, the offset expected in the message below. The copy goes into the next file,
    // wrapping from the last to the first, so the two places differ by file name as well.
    synthPut(&l.files[other], 64000, content.techs);
    ASSERT_TRUE(open(l, "twice"));
    const DfTable* techs = table(CF_TECHS);
    DfFind f;
    dfSearch(&techs, 1, nullptr, &f);
    EXPECT_EQ(f.state, DF_AMBIGUOUS);
    EXPECT_NE(f.why.find(std::string(kFiles[l.fileOf[1]]) + "+0x"), std::string::npos) << f.why;
    EXPECT_NE(f.why.find(std::string(kFiles[other]) + "+0xfa00"), std::string::npos) << f.why;
    // The log lines checked below are written for the "data" channel, so it has to be on before
    // the install runs; it is turned off again once stderr is captured.
    plogSetSettings(PLOG_MODS, "data");
    dataReportReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameContentInit(nullptr), CF_COUNT - 1);
    const std::string err = testing::internal::GetCapturedStderr();
    plogSetSettings(PLOG_OFF, "");
    EXPECT_EQ(dataReportMissing(), "TECHS_CARD");
    EXPECT_NE(err.find("[data] TECHS_CARD: missing: two places, none taken: "), std::string::npos) << err;
    EXPECT_NE(err.find("[data] ITEMS: found: "), std::string::npos) << err;
    EXPECT_EQ(TECHS_CARD[183].mp, savedTechs[183].mp);
}

// Every other table twice, the second copy in the next file: refused, both
// places named, the tables it does not touch installed.
TEST_F(ContentFindTest, EachTableTwiceIsRefusedWithBothPlaces) {
    enum { COPY = 100000 };
    struct Case {
        const char* name;
        int table;  // Layout's: items, techs, vaskrel, lists
        void (*put)(std::vector<uint8_t>* file, const SynthContent& c);
    };
    const Case cases[] = {
        {"ITEMS", 0,
         [](std::vector<uint8_t>* f, const SynthContent& c) {
             // Sizes the file to hold the rows, the 16-byte gap and the records behind them,
             // whatever those come to, with 48 bytes left over. It has to happen before the
             // placing.
             f->resize(COPY + c.items.size() + c.records.size() + 64);
             synthPlaceItems(c, f, COPY, COPY + c.items.size() + 16, 0x80020000u);
         }},
        {"VASKREL_DATA_CARD", 2, [](std::vector<uint8_t>* f, const SynthContent& c) { synthPut(f, COPY, c.vaskrel); }},
        {"ITEM_LISTS.1", 3, [](std::vector<uint8_t>* f, const SynthContent& c) { synthPut(f, COPY, c.lists[1]); }},
    };
    for (const Case& k : cases) {
        Layout l = layOut(content, 8);
        const int other = (l.fileOf[k.table] + 1) % FILE_COUNT_HERE;
        k.put(&l.files[other], content);
        ASSERT_TRUE(open(l, std::string("twice-") + k.name));
        dataReportReset();
        // The count depends on the case: items refused twice take the five lists with them, while
        // a creature table or a single list leaves the others in place.
        EXPECT_LT(pcGameContentInit(nullptr), CF_COUNT) << k.name;
        // Layout records the start of list 0 only, so list 1 is looked up in its own file. The
        // copy lies in another file and cannot be taken for it.
        const size_t at = k.table == 0 ? l.at[0] : k.table == 2 ? l.at[2] : listAt(l.files[l.fileOf[3]], content.lists[1]);
        EXPECT_TRUE(finderTwoPlaces(dataReportLines(DATA_MISSING), k.name, kFiles[l.fileOf[k.table]], at, kFiles[other],
                                    COPY));
        EXPECT_EQ(dataReportState("TECHS_CARD"), DATA_FOUND) << k.name;
        close();
    }
}

TEST_F(ContentFindTest, TheCacheSkipsTheSearchAndAMovedTableIsSearchedAgain) {
    const std::string cache = dir + "/cache/" + std::to_string(getpid());
    Layout l = layOut(content, 8);
    ASSERT_TRUE(open(l, "cached"));
    // dfScannedFiles() is a running count, so the test compares it before and after a call: a rise
    // means files were searched, no change means the cache answered.
    int scanned = dfScannedFiles();
    ASSERT_EQ(pcGameContentInit(cache.c_str()), CF_COUNT);
    EXPECT_GT(dfScannedFiles(), scanned);
    close();
    // Wipes the rows the first run installed. Otherwise expectInstalled() could pass on what was
    // left in memory without the cached place being read.
    memset(TECHS_CARD, 0, sizeof TECHS_CARD);
    ASSERT_TRUE(open(l, "cached"));
    scanned = dfScannedFiles();
    ASSERT_EQ(pcGameContentInit(cache.c_str()), CF_COUNT);
    EXPECT_EQ(dfScannedFiles(), scanned);
    expectInstalled(content);
    close();

    // The same files, the same sizes, the techniques two bytes further on.
    Layout moved = l;
    std::vector<uint8_t>& f = moved.files[l.fileOf[1]];
    std::vector<uint8_t> noise = discPattern(content.techs.size(), 99);
    // The noise has to go first. The old and new places overlap in all but two bytes, so writing
    // it second would destroy the table just moved. The shifted table still fits, because take()
    // left 4 spare bytes and the first placing used 2 of them.
    synthPut(&f, l.at[1], noise);
    synthPut(&f, l.at[1] + 2, content.techs);
    ASSERT_TRUE(open(moved, "moved"));
    scanned = dfScannedFiles();
    ASSERT_EQ(pcGameContentInit(cache.c_str()), CF_COUNT);
    EXPECT_GT(dfScannedFiles(), scanned);
    expectInstalled(content);
}

// A cached answer holds for the description it was found by: a changed
// description searches again, and so does a cached miss of another build.
TEST_F(ContentFindTest, AChangedDescriptionIsSearchedForAgain) {
    const std::string cache = dir + "/described/" + std::to_string(getpid());
    ASSERT_TRUE(open(layOut(content, 13), "described"));
    const DfTable* real = table(CF_TECHS);
    struct Case {
        const char* what;
        std::function<void(DfTable&, std::vector<DfTell>&)> change;
    };
    const Case cases[] = {
        {"a telling value", [](DfTable&, std::vector<DfTell>& tells) { tells[2].value = 121; }},
        {"the places tried", [](DfTable& t, std::vector<DfTell>&) { t.align = 4; }},  // the rows lie at 2 mod 4
        {"the file it is pinned to", [](DfTable& t, std::vector<DfTell>&) { t.inFile = 5; }},
        {"the row count", [](DfTable& t, std::vector<DfTell>&) { t.rowCount = 900000; }},
    };
    for (const Case& k : cases) {
        // Copying a DfTable copies its pointer to the tells, so they get a vector of their own;
        // changing them in place would alter the real description. The pointer is set after the
        // change, and the vector has to outlive the searches below.
        DfTable changed = *real;
        std::vector<DfTell> tells(real->tells, real->tells + real->tellCount);
        k.change(changed, tells);
        changed.tells = tells.data();
        const DfTable* old = &changed;
        DfFind f;
        dfSearch(&old, 1, cache.c_str(), &f);
        // From the second case on, the cache already holds the find made with the real
        // description, so a miss here also shows that this find was not handed to a changed one.
        EXPECT_EQ(f.state, DF_MISSING) << k.what;
        int scanned = dfScannedFiles();
        dfSearch(&old, 1, cache.c_str(), &f);
        EXPECT_TRUE(f.cached) << k.what << ": the same description takes its cached miss";
        EXPECT_EQ(dfScannedFiles(), scanned) << k.what;
        // The real description is asked with the same cache folder, where the last answer is a
        // miss. It has to search and find, and the search after it takes the new answer from the
        // cache.
        dfSearch(&real, 1, cache.c_str(), &f);
        EXPECT_EQ(f.state, DF_FOUND) << k.what;
        EXPECT_FALSE(f.cached) << k.what;
        EXPECT_GT(dfScannedFiles(), scanned) << k.what;
        dfSearch(&real, 1, cache.c_str(), &f);
        EXPECT_TRUE(f.cached && f.state == DF_FOUND) << k.what;
    }

    // A miss cached by another build of the program: its checks may differ.
    const DfTable* withTells = table(CF_VASKREL);
    DfTable changed = *withTells;
    changed.align = 64;
    const DfTable* old = &changed;
    DfFind f;
    dfSearch(&old, 1, cache.c_str(), &f);
    ASSERT_EQ(f.state, DF_MISSING);
    const std::string file = cache + "/find-VASKREL_DATA_CARD.bin";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(discReadFile(file, &bytes));
    // The length is pinned because the next lines write at fixed offsets: the build's hash is
    // bytes 396 to 403 and the sum the last 8 of 412. A changed cache format stops the test here.
    ASSERT_EQ(bytes.size(), 24u + 372 + 8 + 8);  // head, payload with the build at its end, sum
    bytes[24 + 372] ^= 1;  // the build's hash in the payload
    // The sum is made anew over the first 404 bytes and stored low byte first. Without that the
    // file would be refused for a wrong sum, and the test would say nothing about the build's
    // hash.
    const uint64_t sum = pfsFnv1a(PFS_FNV_BASIS, bytes.data(), bytes.size() - 8);
    for (int b = 0; b < 8; b++) bytes[bytes.size() - 8 + (size_t)b] = (uint8_t)(sum >> (8 * b));
    ASSERT_TRUE(discWriteFile(file, bytes));
    const int scanned = dfScannedFiles();
    dfSearch(&old, 1, cache.c_str(), &f);
    EXPECT_FALSE(f.cached);
    EXPECT_GT(dfScannedFiles(), scanned);
}

// The battle rewrites technique row 439 for its last enemy: the rewrite
// stays in the installed rows of that run; the cache keeps only the place,
// so the next start reads the disc's row again.
TEST_F(ContentFindTest, TheBattlesRewriteOfRow439StaysOutOfTheCache) {
    const std::string cache = dir + "/row439/" + std::to_string(getpid());
    Layout l = layOut(content, 15);
    ASSERT_TRUE(open(l, "row439"));
    ASSERT_EQ(pcGameContentInit(cache.c_str()), CF_COUNT);
    std::vector<uint8_t> cached, after;
    ASSERT_TRUE(discReadFile(cache + "/find-TECHS_CARD.bin", &cached));
    // A disc row and a TechData have the same bytes, so the row can be compared directly at index
    // times size.
    const uint8_t* disc = &content.techs[(size_t)LAST_ENEMY_TECH_ROW * sizeof(TechData)];
    ASSERT_EQ(memcmp(&TECHS_CARD[LAST_ENEMY_TECH_ROW], disc, sizeof(TechData)), 0);
    // What the battle does as its last enemy comes in.
    *pcTechRef(LAST_ENEMY_TECH_ROW) = *pcTechRef(LAST_ENEMY_TECH_SOURCE);
    // The XOR with a value other than 0 makes the power differ from the source row's. The ASSERT
    // below confirms that the installed row no longer matches the disc, without which the second
    // start would prove nothing.
    pcTechRef(LAST_ENEMY_TECH_ROW)->power ^= 0x5A5A;
    ASSERT_NE(memcmp(&TECHS_CARD[LAST_ENEMY_TECH_ROW], disc, sizeof(TechData)), 0);
    close();

    ASSERT_TRUE(open(l, "row439"));
    const int scanned = dfScannedFiles();
    ASSERT_EQ(pcGameContentInit(cache.c_str()), CF_COUNT);
    // No file was searched, so the disc's row came back by way of the cached place. The cache file
    // is also unchanged byte for byte at the end.
    EXPECT_EQ(dfScannedFiles(), scanned);
    EXPECT_EQ(memcmp(&TECHS_CARD[LAST_ENEMY_TECH_ROW], disc, sizeof(TechData)), 0);
    ASSERT_TRUE(discReadFile(cache + "/find-TECHS_CARD.bin", &after));
    EXPECT_EQ(after, cached);
}

TEST_F(ContentFindTest, APackedFileIsSearchedUnpacked) {
    Layout l = layOut(content, 10);
    std::vector<uint8_t>& f = l.files[l.fileOf[1]];
    std::vector<uint8_t> packed(rlenEncodeBound(f.size()));
    // The buffer starts at the encoder's upper bound and is cut to the length it returns; the
    // ASSERT below catches a length of 0.
    packed.resize(rlenEncode(f.data(), f.size(), packed.data(), packed.size()));
    ASSERT_GT(packed.size(), 0u);
    f = packed;
    ASSERT_TRUE(open(l, "packed"));
    const DfTable* techs = table(CF_TECHS);
    DfFind found;
    dfSearch(&techs, 1, nullptr, &found);
    EXPECT_EQ(found.state, DF_FOUND);
    EXPECT_TRUE(found.unpacked);
    // The place is an offset into the unpacked bytes, so it equals the one chosen before packing.
    EXPECT_EQ(found.at, l.at[1]);
    EXPECT_EQ(found.file, kFiles[l.fileOf[1]]);
}

TEST_F(ContentFindTest, ADiscOfRandomBytesMissesEveryTableAndGoesOn) {
    Layout l = layOut(content, 9, false);
    ASSERT_TRUE(open(l, "random"));
    dataReportReset();
    EXPECT_EQ(pcGameContentInit(nullptr), 0);
    // Position 0 means the text begins with these names, so their order is checked too.
    EXPECT_EQ(0u, dataReportMissing().find("ITEMS, TECHS_CARD, VASKREL_DATA_CARD, ITEM_LISTS.0"))
        << dataReportMissing();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, dataReportSummary());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("data: missing from the disc and the data folder: ITEMS, TECHS_CARD")) << err;
    dataReportReset();
    EXPECT_EQ(memcmp(TECHS_CARD, savedTechs, sizeof TECHS_CARD), 0);
}

}  // namespace

// A list's shape at the edges of the item ids: the first entry may be the
// last item and not one past it nor 0, an entry repeated is refused where it
// repeats, and a list runs to its closing 0. A refusal says how many
// entries held before the one that failed.
TEST(ContentListShape, EdgesOfTheItemIds) {
    const DfTable* t = cfTable(CF_LIST_FIRST);
    ASSERT_NE(t->shape, nullptr);
    // The table's rows include the closing 0, so n is the number of real entries and index n is
    // the end mark.
    const int n = (int)t->rowCount - 1;
    struct Case {
        const char* what;
        std::function<void(std::vector<int16_t>&)> edit;
        int result;
        const char* why;
    };
    // A result of 1 accepts the list. A bad entry at index i gives -(i + 1): -1 at entry 0, -n at
    // the last one. A missing end mark gives 0. ITEM_ROWS itself is a valid id because ids count
    // from 1.
    const Case cases[] = {
        {"first the last item", [](std::vector<int16_t>& v) { v[0] = ITEM_ROWS; }, 1, ""},
        {"first 0", [](std::vector<int16_t>& v) { v[0] = 0; }, -1, "entry 0 (0) is not a new item"},
        {"first past the last item",
         [](std::vector<int16_t>& v) { v[0] = ITEM_ROWS + 1; }, -1, "is not a new item"},
        {"first negative", [](std::vector<int16_t>& v) { v[0] = -1; }, -1, "entry 0 (-1) is not a new item"},
        {"the last entry repeats the first", [n](std::vector<int16_t>& v) { v[(size_t)n - 1] = v[0]; }, -n,
         "is not a new item"},
        {"no closing 0", [n](std::vector<int16_t>& v) { v[(size_t)n] = 7; }, 0, "the list does not end with 0"},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> list((size_t)n + 1, 0);
        // Entries 2, 3, 4 and so on are all different, so the edited entry is the one reason a
        // case can fail.
        for (int i = 0; i < n; i++) list[(size_t)i] = (int16_t)(i + 2);
        c.edit(list);
        std::vector<uint8_t> bytes(list.size() * 2);
        for (size_t i = 0; i < list.size(); i++) {
            bytes[i * 2] = (uint8_t)list[i];
            // The cast to uint16_t comes before the shift so that a negative entry gives its plain
            // high byte: -1 becomes 0xFF 0xFF.
            bytes[i * 2 + 1] = (uint8_t)((uint16_t)list[i] >> 8);
        }
        char why[200] = "";
        EXPECT_EQ(t->shape(t, bytes.data(), bytes.size(), 0, why, sizeof why), c.result) << c.what;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.what << ": " << why;
        // The result has to be the same when the caller wants no reason and passes no buffer.
        EXPECT_EQ(t->shape(t, bytes.data(), bytes.size(), 0, nullptr, 0), c.result) << c.what;
    }
}
