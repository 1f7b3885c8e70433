// The table-patch engine over a synthetic table: the apply rules against an
// independent python3 model, the reader's refusals with their exact texts,
// list edits, row checks, staged and file-backed tables and reference files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/table_mods.h"
#include "qzk_test_paths.h"

namespace {

using codec_test::readFile;
using codec_test::writeFile;

// The members sit in order of offset, so the field descriptors below can name them with offsetof.
// items points outside the row, which is why a patched list can be put in place by changing the
// pointer alone.
struct SynRow {
    int32_t id;
    int16_t s;
    uint8_t flags;  // the high nibble is a field
    uint8_t pad;
    uint16_t* items;  // ends with 0
};
// Twelve rows from key 10 give the keys 10 to 21, so key 15 is gRows[5]. Patches name keys while
// the checks index gRows, so take 10 off when reading one against the other.
enum { ROWS = 12, KEY_BASE = 10, LIST_MAX = 6 };

SynRow gRows[ROWS];
// The extra slot keeps room for the closing 0 when a list holds its full six items.
uint16_t gItems[ROWS][LIST_MAX + 1];

int gIdChecks = 0;
// Refuses 13 alone. That number lies inside the ranges of the fields it is attached to, so a
// refusal of 13 can come from this check and not from the range.
int idOk(int64_t id) { return ++gIdChecks, id != 13; }

// Tests pick these entries by index and shorten the list through nfields, so the order matters:
// nfields = 1 must leave just "s". The range of "s" is much narrower than its type, so a clamped
// result can be told from one that wrapped. "hi" is given in field units, so 15 under the mask
// 0xF0 is stored as 0xF0, not as 0x0F.
const TmField kFields[] = {
    {"s", TM_S16, offsetof(SynRow, s), -500, 500, "A signed value.", 0, 0, nullptr, nullptr, 0},
    {"hi", TM_U8, offsetof(SynRow, flags), 0, 15, "The high nibble.", 0, 0, nullptr, nullptr, 0xF0},
    {"items", TM_U16, offsetof(SynRow, items), 1, 50, "A list.", LIST_MAX, TM_NO_COUNT, nullptr, nullptr, 0},
};

// A row check returns the text of the refusal, or null to accept. 499 is within the range of "s",
// so a patch that sets it gets through the reader and is stopped here, when the whole row is
// looked at.
const char* checkRow(const void* row) {
    return ((const SynRow*)row)->s == 499 ? "499 is refused by the row check" : nullptr;
}

// Returned by value so that a test can spoil or extend its own copy. Many tests hand reg a
// temporary made here, which is gone before apply runs, while the rows and kFields it points to
// have static storage and stay.
TmTable table(const char* name = "syn") {
    TmTable t{};
    t.name = name;
    t.base = gRows;
    t.stride = sizeof(SynRow);
    t.rows = ROWS;
    t.keyBase = KEY_BASE;
    t.keyNote = "Row number + 10.";
    t.whenNote = "At once.";
    t.fields = kFields;
    t.nfields = 3;
    t.rowCheck = checkRow;
    return t;
}

// One seed gives the same rows each time, which lets a test rebuild its starting point after an
// apply has changed them. "s" stays within -200 to 200, so doubling it reaches at most 400 and is
// not clamped. The items are 1 to 50, never the 0 that would end a list early, and clearing gItems
// first guarantees the closing 0. Pointing items at gItems again also undoes an earlier apply that
// moved a list elsewhere.
void fillRows(uint32_t seed) {
    std::mt19937 g(seed);
    memset(gItems, 0, sizeof gItems);
    for (int r = 0; r < ROWS; r++) {
        gRows[r] = SynRow{r, (int16_t)((int)(g() % 401) - 200), (uint8_t)(g() & 0xFF), 0, gItems[r]};
        const int n = 1 + (int)(g() % 4);
        for (int k = 0; k < n; k++) gItems[r][k] = (uint16_t)(1 + g() % 50);
    }
}

// Gives each test two installed mods, "a" and then "b", in a folder of its own, and fresh rows. A
// test writes its patches, registers a table, which is when the files are read and refusals
// logged, and then applies. Patch files stay on disk until TearDown, so a loop that calls tmInit
// again must also rewrite the files it wants changed.
class TableMods : public ::testing::Test {
protected:
    // The process id keeps parallel runs apart, and the removal clears what a crashed run with the
    // same id may have left. The mod folders are made before the fixture is told to use them.
    void SetUp() override {
        root = "/tmp/qzk-tables-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        for (const char* m : {"a", "b"}) modsFixtureAdd(root + "/mods", m);
        modsFixtureInit(root + "/mods", {"a", "b"});
        fillRows(1);
        tmInit(nullptr);
    }
    // The engine lets go of its tables before the mods are reset and the files removed.
    void TearDown() override {
        tmClear();
        modsFixtureReset();
        std::filesystem::remove_all(root);
    }
    // Call it before reg: a patch written after registration is not part of what that registration
    // read. The text goes in as given, so a test can write broken JSON.
    void patch(const char* mod, const std::string& text, const char* name = "syn") {
        const std::string dir = root + "/mods/" + mod + "/tables";
        std::filesystem::create_directories(dir);
        writeFile(dir + "/" + name + ".json", text);
    }
    // Must build the same path that patch writes to, since the expected log lines are put together
    // from it.
    std::string path(const char* mod, const char* name = "syn") { return root + "/mods/" + mod + "/tables/" + name + ".json"; }
    // Registers the table and returns what was logged.
    std::string reg(const TmTable& t) {
        testing::internal::CaptureStderr();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. Tests of a
        // refused registration call tmRegister themselves, as this helper expects success.
        EXPECT_EQ(0, tmRegister(&t));
        return testing::internal::GetCapturedStderr();
    }
    // The count that comes back through changed is what tmApply returned: the rows that ended up
    // changed, so a row put back by its check is not counted.
    std::string apply(const char* name = "syn", int* changed = nullptr) {
        testing::internal::CaptureStderr();
        const int n = tmApply(name);
        if (changed) *changed = n;
        return testing::internal::GetCapturedStderr();
    }
    std::string root;
};

// A null list and an empty one both give "[]".
std::string listText(const uint16_t* items) {
    std::string s = "[";
    for (int k = 0; items && items[k]; k++) s += (k ? ", " : "") + std::to_string(items[k]);
    return s + "]";
}

// The text is used twice: as the model's input, and compared character by character with the
// model's output. Key order and spacing therefore have to match what the model prints. "hi" is
// written as the field's value, so flags 0x5A gives 5.
std::string rowsJson() {
    std::string s = "[";
    for (int r = 0; r < ROWS; r++)
        s += std::string(r ? ", " : "") + "{\"hi\": " + std::to_string(gRows[r].flags >> 4) +
             ", \"items\": " + listText(gRows[r].items) + ", \"s\": " + std::to_string(gRows[r].s) + "}";
    return s + "]";
}

// A random patch of valid operations; the same file for the model.
std::string randomPatch(std::mt19937& g) {
    // Draws a plain number within the field's range or one of the three operations. Plain numbers
    // have to fit, since the reader refuses one that does not, while operations may take the
    // result out of range so that clamping is compared too. Multipliers run from 0.0 to 6.9, and
    // the ".5" on additions makes results that need rounding.
    auto single = [&](bool hi) -> std::string {
        switch (g() % 4) {
            case 0: return std::to_string(hi ? (int)(g() % 16) : (int)(g() % 1001) - 500);
            case 1: return "\"*" + std::to_string((int)(g() % 7)) + "." + std::to_string((int)(g() % 10)) + "\"";
            case 2: return "\"+" + std::to_string((int)(g() % 300)) + ".5\"";
            default: return "\"-" + std::to_string((int)(g() % 300)) + "\"";
        }
    };
    // Draws a whole list of one to six items, an add, or a remove with an add. A whole list always
    // fits, but an add may not: four original items and four new ones make eight, past the six
    // allowed, so the refusal at apply time is compared with the model as well.
    auto list = [&]() {
        auto vals = [&](int n) {
            std::string s = "[";
            for (int k = 0; k < n; k++) s += (k ? ", " : "") + std::to_string(1 + (int)(g() % 50));
            return s + "]";
        };
        switch (g() % 3) {
            case 0: return vals(1 + (int)(g() % LIST_MAX));
            case 1: return "{\"add\": " + vals(1 + (int)(g() % 4)) + "}";
            default: return "{\"remove\": " + vals(1 + (int)(g() % 3)) + ", \"add\": " + vals(1 + (int)(g() % 2)) + "}";
        }
    };
    std::string rows;
    // -1 stands for the "*" entry, as no real key is negative.
    std::vector<int> keys = {-1};
    for (int r = 0; r < ROWS; r++)
        if (g() % 3 == 0) keys.push_back(KEY_BASE + r);
    // The shuffle puts "*" before, between or after the named rows, so a result that depended on
    // their order in the file would show up. The order std::shuffle gives may differ between
    // standard libraries, which does no harm because the engine and the model get the same text.
    std::shuffle(keys.begin(), keys.end(), g);
    for (int key : keys) {
        // Leaves "*" out about half the time, so patches with named rows alone are covered too.
        if (key == -1 && g() % 2) continue;
        std::string fields;
        // Each field is there or not by its own draw, so a row may come out as an empty object,
        // which is still a valid row.
        if (g() % 2) fields += "\"s\": " + single(false);
        if (g() % 2) fields += std::string(fields.empty() ? "" : ", ") + "\"hi\": " + single(true);
        if (g() % 2) fields += std::string(fields.empty() ? "" : ", ") + "\"items\": " + list();
        rows += std::string(rows.empty() ? "" : ",\n") + "\"" + (key < 0 ? std::string("*") : std::to_string(key)) +
                "\": {" + fields + "}";
    }
    return "{\"format\": \"syn-v1\", \"rows\": {" + rows + "}}";
}

// Runs in two stages. Forty rounds go through the engine first, adding one line of resulting rows
// each to want, while the same inputs are gathered in specs. The model then gets them in a single
// python3 run, and the two outputs are compared line by line.
TEST_F(TableMods, ApplyRulesMatchAnIndependentModel) {
    const std::string py = codec_test::pythonWith("json");
    if (py.empty()) GTEST_SKIP() << "no python3";
    std::mt19937 g(2024);
    std::string specs, want;
    std::vector<std::string> files;
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        // Drops the table of the round before; without this the second round would be refused for
        // using a registered name.
        tmInit(nullptr);
        fillRows(100 + (uint32_t)round);
        // Taken before the apply, because the model must start from the unpatched rows.
        const std::string orig = rowsJson();
        const std::string pa = randomPatch(g), pb = randomPatch(g);
        patch("a", pa);
        patch("b", pb);
        TmTable t = table();
        // The model is told ranges and list limits but nothing of a row check, so a row that
        // happened to reach 499 would differ.
        t.rowCheck = nullptr;
        const std::string log = reg(t);
        // Both files must have been read whole. If one were refused, the engine would apply one
        // patch where the model applies two.
        ASSERT_EQ(2, tmPatchCount("syn")) << log << pa << pb;
        apply();
        want += rowsJson() + "\n";
        files.push_back(pa + "\n" + pb);
        // The key base and the limits are written out by hand here and must be kept in step with
        // KEY_BASE, LIST_MAX and kFields.
        specs += std::string(round ? ",\n" : "") +
                 "{\"keyBase\": 10, \"fields\": {\"s\": {\"min\": -500, \"max\": 500, \"listMax\": 0}, "
                 "\"hi\": {\"min\": 0, \"max\": 15, \"listMax\": 0}, \"items\": {\"min\": 1, \"max\": 50, "
                 "\"listMax\": 6}}, \"rows\": " + orig + ", \"patches\": [" + pa + ", " + pb + "]}";
        // The low nibble beside the bit field is never touched.
        fillRows(100 + (uint32_t)round);
        // The low halves are noted after the rows are refilled and before the second apply, so
        // they are the values as they were without a patch. 0x0F is the part of the byte that the
        // mask 0xF0 leaves out.
        uint8_t low[ROWS];
        for (int r = 0; r < ROWS; r++) low[r] = gRows[r].flags & 0x0F;
        apply();
        for (int r = 0; r < ROWS; r++) EXPECT_EQ(low[r], gRows[r].flags & 0x0F);
    }
    const std::string input = root + "/model.json";
    writeFile(input, "[" + specs + "]");
    std::string out;
    ASSERT_EQ(0, codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/table_mods_model.py < " + input, &out)) << out;
    // at walks the model's output and wat the engine's, one newline at a time, so line n of both
    // belongs to round n. EXPECT lets the rounds after a mismatch be compared as well, with both
    // patches of the round printed.
    size_t at = 0, wat = 0;
    for (size_t round = 0; round < files.size(); round++) {
        const size_t end = out.find('\n', at), wend = want.find('\n', wat);
        EXPECT_EQ(out.substr(at, end - at), want.substr(wat, wend - wat)) << round << "\n" << files[round];
        at = end + 1;
        wat = wend + 1;
    }
}

TEST_F(TableMods, LaterModsWinAndOperationsCompound) {
    // Row 10 starts at 5. Mod a doubles it through "*" to 10 and mod b doubles that to 20. The
    // value is set before registration so that it counts as the original.
    gRows[0].s = 5;
    // Row 15 falls under both "*" and its own entry in this patch. It ends at 100, not at 200 or
    // at twice its old value, so the named entry takes the place of "*" for that field.
    patch("a", R"({"format": "syn-v1", "rows": {"*": {"s": "*2"}, "15": {"s": 100}, "12": {"s": 7}}})");
    patch("b", R"({"format": "syn-v1", "rows": {"10": {"s": "*2"}, "12": {"s": 9}, "13": {"s": "+5000"},
        "14": {"s": "-5000"}}})");
    reg(table());
    // Row 11 is named by neither patch, so it shows "*" alone: one doubling, within range because
    // the starting value is at most 200 either way.
    const int16_t s1 = gRows[1].s;
    int changed = 0;
    const std::string log = apply("syn", &changed);
    EXPECT_EQ(20, gRows[0].s) << "two mods that each double give four times";
    EXPECT_EQ(s1 * 2, gRows[1].s);
    EXPECT_EQ(9, gRows[2].s) << "the later mod's set wins";
    EXPECT_EQ(500, gRows[3].s) << "clamped to max";
    EXPECT_EQ(-500, gRows[4].s) << "clamped to min";
    EXPECT_EQ(100, gRows[5].s) << "a named row wins over the same patch's \"*\"";
    // The mods stand in load order. The text is matched up to the bracket, which leaves the row
    // count out of this check.
    EXPECT_NE(std::string::npos, log.find("[tables] syn patched by mods/a, mods/b (")) << log;
    EXPECT_EQ("", apply()) << "the patched-by line once per run";
    EXPECT_EQ(20, gRows[0].s) << "every apply starts from the original rows";
}

// A game keeps a value an operation takes past its field's range to the
// range without a word, on every apply; a validation says each such row with
// what the game keeps. A result at the range's edge, or an outside row within
// it, is not said.
TEST_F(TableMods, AValidationSaysWhatTheRangeCuts) {
    // Each start value is chosen for its result: 100 + 5000 and -100 - 5000 pass the two ends, 10
    // * 2 stays inside, 1 * 1000 passes the top, and 400 + 100 lands exactly on 500, which is not
    // cut.
    gRows[3].s = 100, gRows[4].s = -100, gRows[5].s = 10, gRows[6].s = 1, gRows[7].s = 400;
    patch("a", R"({"format": "syn-v1", "rows": {"13": {"s": "+5000"}, "14": {"s": "-5000"}, "15": {"s": "*2"},
        "16": {"s": "*1000"}, "17": {"s": "+100"}}})");
    reg(table());
    // This first apply also uses up the line that is said once per run, so the log taken while
    // validating holds nothing but the range messages.
    EXPECT_EQ("[tables] syn patched by mods/a (5 rows)\n", apply());
    // The setting outlasts the apply, so it is switched off again at once; the last check of this
    // test relies on that.
    tmSetValidating(1);
    const std::string log = apply();
    tmSetValidating(0);
    const std::string row = "[tables] " + path("a") + " row ";
    EXPECT_EQ(log, row + "13 field \"s\": \"+5000\" makes 5100, which is outside -500 to 500; the game keeps 500 and the "
                         "rest is ignored\n" +
                   row + "14 field \"s\": \"-5000\" makes -5100, which is outside -500 to 500; the game keeps -500 and "
                         "the rest is ignored\n" +
                   row + "16 field \"s\": \"*1000\" makes 1000, which is outside -500 to 500; the game keeps 500 and the "
                         "rest is ignored\n");
    EXPECT_EQ(500, gRows[3].s);
    EXPECT_EQ(-500, gRows[4].s);
    EXPECT_EQ(20, gRows[5].s);
    EXPECT_EQ(500, gRows[6].s);
    EXPECT_EQ(500, gRows[7].s);
    EXPECT_EQ("", apply()) << "back in a game, nothing is said";
}

TEST_F(TableMods, HalfAwayFromZeroAndRangeEdges) {
    // Halves of 3 and -3 are 1.5 and -1.5, which must become 2 and -2. Rounding halves upwards
    // would give -1 for the second, so the negative row is the one that tells the two rules apart.
    gRows[0].s = 3;
    gRows[1].s = -3;
    // The "id" entry reads the same two bytes as "s", but unsigned and from 0 to 1023. The first
    // table leaves it out through nfields = 1; here it serves as the pattern for withId.
    TmField f[2] = {kFields[0], {"id", TM_U16, offsetof(SynRow, s), 0, 1023, "An id.", 0, 0, nullptr, nullptr, 0}};
    f[0].max = 1023;
    // These are copies, so setting idOk on them leaves f and kFields as they were. Both a single
    // value and a list get the id check.
    TmField withId[2] = {f[1], kFields[2]};
    withId[0].idOk = idOk;
    withId[1].idOk = idOk;
    TmTable t = table();
    t.fields = f;
    t.nfields = 1;
    // Row 14's patch is refused, so this 9 must still be there after the apply.
    gRows[4].s = 9;
    patch("a", R"({"format": "syn-v1", "rows": {"10": {"s": "*0.5"}, "11": {"s": "*0.5"}, "12": {"s": 1023},
        "13": {"s": 1023.6}, "14": {"s": 1022.5}, "05": {"s": 1}, "-1": {"s": 1}}})");
    std::string log = reg(t);
    const std::string p = path("a");
    // 1023.6 is nearest to 1024, past the end, and is said as outside the range. 1023.4, in the
    // second table, is nearest to 1023 and is said as not whole. The expected texts thus fix which
    // of the two reasons is given for a fraction just above the maximum.
    EXPECT_NE(std::string::npos, log.find(p + " row \"13\" field \"s\" rejected: 1023.6 is outside -500 to 1023\n")) << log;
    // Only an operation's result is rounded: a value given with a fraction
    // is a mistake, refused rather than rounded.
    EXPECT_NE(std::string::npos, log.find(p + " row \"14\" field \"s\" rejected: 1022.5 is not a whole number\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find(p + " row \"05\" rejected: no row with that key\n")) << log;
    EXPECT_NE(std::string::npos, log.find(p + " row \"-1\" rejected: no row with that key\n")) << log;
    apply();
    EXPECT_EQ(2, gRows[0].s);
    EXPECT_EQ(-2, gRows[1].s);
    EXPECT_EQ(1023, gRows[2].s);
    EXPECT_EQ(9, gRows[4].s);

    // Starts again with a second table over the same rows. Its name picks another patch file,
    // ids.json, so the syn.json written above plays no part.
    tmInit(nullptr);
    TmTable u = table("ids");
    u.fields = withId;
    u.nfields = 2;
    patch("a", R"({"format": "ids-v1", "rows": {"10": {"id": 1023.4}, "11": {"id": 13, "items": {"remove": [13]}},
        "12": {"id": 12}, "13": {"id": 10000000}}})", "ids");
    log = reg(u);
    // An id neither the game nor a mod has is said with the id, whole
    // numbers written whole.
    const std::string q = path("a", "ids");
    EXPECT_NE(std::string::npos,
              log.find(q + " row \"10\" field \"id\" rejected: 1023.4 is not a whole number\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find(q + " row \"11\" field \"id\" rejected: 13 is not an id of the game or of an installed mod\n"))
        << log;
    // Values to remove go through the id check as well, not just values to add or set.
    EXPECT_NE(std::string::npos, log.find(q + " row \"11\" field \"items\" rejected: \"remove\": 13 is not an id of the "
                                              "game or of an installed mod\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find(q + " row \"13\" field \"id\" rejected: 10000000 is outside 0 to 1023\n")) << log;
    apply("ids");
    // The refusals beside it are per row and field: row 12 of the same file still takes its value,
    // as idOk accepts 12.
    EXPECT_EQ(12, gRows[2].s);
}

// Every kind of field takes its smallest and largest value as given and
// refuses one past either end, naming the value and the range: a value one
// past is a modder's mistake, never one to clamp in silence.
TEST_F(TableMods, EachFieldTakesItsEdgesAndRefusesOnePast) {
    // One member for each way of storing a number that is tested here, with a nibble that shares
    // its byte with bits outside the field.
    struct EdgeRow {
        uint16_t price;
        int16_t s;
        uint8_t bits;  // the high nibble is a field
        uint8_t byte;
        uint32_t word;
    };
    static EdgeRow rows[1];
    // For price and word the range is the whole of the type, so a value one past it would wrap if
    // it were stored. "byte" starts at 1, which shows that 0 is refused by the minimum and not by
    // the type.
    static const TmField fields[] = {
        {"price", TM_U16, offsetof(EdgeRow, price), 0, 65535, "A price.", 0, 0, nullptr, nullptr, 0},
        {"s", TM_S16, offsetof(EdgeRow, s), -500, 500, "A signed value.", 0, 0, nullptr, nullptr, 0},
        {"hi", TM_U8, offsetof(EdgeRow, bits), 0, 15, "The high nibble.", 0, 0, nullptr, nullptr, 0xF0},
        {"byte", TM_U8, offsetof(EdgeRow, byte), 1, 255, "A byte from 1.", 0, 0, nullptr, nullptr, 0},
        {"word", TM_U32, offsetof(EdgeRow, word), 0, 4294967295LL, "A word.", 0, 0, nullptr, nullptr, 0},
    };
    // Each field gets four values: one below its minimum, the minimum, the maximum and one above.
    // The value is a long long because 4294967296 does not fit in 32 bits.
    struct Case {
        const char* field;
        long long value;
        bool taken;
    } cases[] = {
        {"price", -1, false},    {"price", 0, true},  {"price", 65535, true},   {"price", 65536, false},
        {"s", -501, false},      {"s", -500, true},   {"s", 500, true},         {"s", 501, false},
        {"hi", -1, false},       {"hi", 0, true},     {"hi", 15, true},         {"hi", 16, false},
        {"byte", 0, false},      {"byte", 1, true},   {"byte", 255, true},      {"byte", 256, false},
        {"word", -1, false},     {"word", 0, true},   {"word", 4294967295LL, true}, {"word", 4294967296LL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        tmInit(nullptr);
        // 77 lies inside the ranges of the four plain fields and is none of the values tried, so a
        // row left alone can be told from a written one. 0x70 does the same for the nibble, which
        // reads as 7.
        rows[0] = EdgeRow{77, 77, 0x70, 77, 77};
        TmTable t{};
        t.name = "edge";
        t.base = rows;
        t.stride = sizeof(EdgeRow);
        t.rows = 1;
        t.keyBase = 0;
        t.keyNote = "The row.";
        t.whenNote = "At once.";
        t.fields = fields;
        t.nfields = 5;
        patch("a", "{\"format\": \"edge-v1\", \"rows\": {\"0\": {\"" + std::string(c.field) + "\": " +
                       std::to_string(c.value) + "}}}",
              "edge");
        // Finds the descriptor so that the expected message takes its range from the same place as
        // the engine. The assertion catches a case whose name matches no field.
        const TmField* f = nullptr;
        for (const TmField& each : fields)
            if (std::string(each.name) == c.field) f = &each;
        ASSERT_NE(nullptr, f);
        // Both logs are joined, since a refusal comes at registration. A value that is taken may
        // still log the patched-by line, so the check below looks for "rejected" and does not ask
        // for silence.
        std::string said = reg(t);
        said += apply("edge");
        const EdgeRow& r = rows[0];
        // Reads back the member the field describes, told by its offset; what is left is the
        // nibble, which has to be shifted down before it compares with the value given.
        const long long now = f->off == offsetof(EdgeRow, price) ? r.price
                              : f->off == offsetof(EdgeRow, s)   ? r.s
                              : f->off == offsetof(EdgeRow, byte) ? r.byte
                              : f->off == offsetof(EdgeRow, word) ? (long long)r.word
                                                                  : r.bits >> 4;
        if (c.taken) {
            EXPECT_EQ(now, c.value) << said;
            EXPECT_EQ(std::string::npos, said.find("rejected")) << said;
        } else {
            EXPECT_EQ(now, f->off == offsetof(EdgeRow, bits) ? 7 : 77) << "a refused value leaves the row as it was";
            EXPECT_NE(std::string::npos, said.find(path("a", "edge") + " row \"0\" field \"" + c.field + "\" rejected: " +
                                                   std::to_string(c.value) + " is outside " + std::to_string(f->min) +
                                                   " to " + std::to_string(f->max) + "\n"))
                << said;
        }
    }
}

// A row's fields given again after any number of others refuse the file, as
// in every reader: the names compared in turn and those found by hash alike.
TEST_F(TableMods, AKeyGivenAgainIsRefusedAfterAnyNumberOfRows) {
    // Tries each file length from 1 to 12 rows with each of its keys repeated, 78 files in all.
    // For n = 2 and again = 0 the keys are 10, 11, 10.
    for (int n = 1; n <= ROWS; n++) {
        std::string rowsText;
        for (int i = 0; i < n; i++) rowsText += "\"" + std::to_string(KEY_BASE + i) + "\": {\"s\": 1}, ";
        for (int again = 0; again < n; again++) {
            SCOPED_TRACE(std::to_string(n) + " rows, then row " + std::to_string(KEY_BASE + again) + " again");
            tmInit(nullptr);
            patch("a", "{\"format\": \"syn-v1\", \"rows\": {" + rowsText + "\"" + std::to_string(KEY_BASE + again) +
                           "\": {\"s\": 2}}}");
            const std::string said = reg(table());
            EXPECT_NE(std::string::npos,
                      said.find("rejected: the key \"" + std::to_string(KEY_BASE + again) + "\" is given twice"))
                << said;
            // The repeat refuses the file as a whole, so the good rows before it do not count
            // either.
            EXPECT_EQ(0, tmPatchCount("syn"));
        }
    }
}

TEST_F(TableMods, ListEdits) {
    uint16_t* const before = gRows[0].items;
    // Set before registration, so these are the originals: [4, 5] for row 10 and [7] for row 11.
    // Adding 5 and 6 to the first gives [4, 5, 6], and removing 7 from the second would leave
    // nothing.
    gItems[0][0] = 4, gItems[0][1] = 5, gItems[0][2] = 0;
    gItems[1][0] = 7, gItems[1][1] = 0;
    patch("a", R"({"format": "syn-v1", "rows": {
        "10": {"items": {"add": [5, 6]}},
        "11": {"items": {"remove": [7]}},
        "12": {"items": {"add": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26]}},
        "13": {"items": [1, 2, 3, 4, 5, 6]}}})");
    std::string log = reg(table());
    // Twenty-six values cannot fit whatever the row holds, so this is refused on reading. The add
    // of a single item further down depends on the row's length and can be refused only when
    // applied.
    EXPECT_NE(std::string::npos, log.find("row \"12\" field \"items\" rejected: \"add\": more than the list can hold (more than 6 items)")) << log;
    gItems[3][0] = 9, gItems[3][1] = 0;
    // Row 13's original holds 1 item; add 5 values past the list through "*".
    log = apply();
    EXPECT_EQ("[4, 5, 6]", listText(gRows[0].items)) << "an added value already there stays once";
    EXPECT_NE(before, gRows[0].items) << "the patched list lives in the engine's buffer";
    // A refused edit leaves the original list. A list may not become empty, in the same way that
    // the reader refuses "[]".
    EXPECT_EQ("[7]", listText(gRows[1].items));
    EXPECT_NE(std::string::npos, log.find("[tables] syn row 11 field \"items\" remove rejected: no items left\n")) << log;
    // A whole list replaces what the row held, and six items, exactly the limit, are accepted.
    EXPECT_EQ("[1, 2, 3, 4, 5, 6]", listText(gRows[3].items));

    tmInit(nullptr);
    // Refilling also points the rows back at gItems, which row 10 had left for the engine's
    // buffer.
    fillRows(3);
    // Row 12 gets a full list of six with its closing 0 in the seventh slot, so adding 40 makes
    // seven and must leave the list as it was.
    for (int k = 0; k < 6; k++) gItems[2][k] = (uint16_t)(k + 1);
    gItems[2][6] = 0;
    patch("a", R"({"format": "syn-v1", "rows": {"12": {"items": {"add": [40]}}}})");
    reg(table());
    log = apply();
    EXPECT_NE(std::string::npos, log.find("[tables] syn row 12 field \"items\" add rejected: more than 6 items (7)\n")) << log;
    EXPECT_EQ("[1, 2, 3, 4, 5, 6]", listText(gRows[2].items));
}

// Every whole-file refusal and every row or field line, with the exact text;
// a whole-file refusal is placed by the line and column the reader stopped at.
TEST_F(TableMods, TheReaderRefusesWithExactTexts) {
    struct Case {
        const char* file;
        const char* said;  // after the path
        // True where the whole file is refused, so no patch is counted; false where one row or
        // field is dropped and the file still counts as a patch. The first kind gives a line and
        // column where the reader stopped at a place, counted from 1: in the first case the brace
        // is column 1, the key fills 2 to 9, and the value opens at 12.
        bool whole;
    } cases[] = {
        {R"({"format": "syn-v2"})", " rejected: unknown format \"syn-v2\" (expected \"syn-v1\") at line 1, column 12\n", true},
        {R"({"rows": {}})", " rejected: no \"format\" (expected \"syn-v1\")\n", true},
        // A "format" or "rows" typed wrong is named where it stands, with the key it is nearest to.
        {R"({"fromat": "syn-v1", "rows": {}})", " rejected: unknown key \"fromat\" (did you mean \"format\"?) at line 1, column 2\n", true},
        {R"({"format": "syn-v1", "rwos": {"10": {"s": 1}}})", " rejected: unknown key \"rwos\" (did you mean \"rows\"?) at line 1, column 22\n", true},
        // A key given twice, in any object of the file, refuses it at the second.
        {R"({"format": "syn-v1", "rows": {}, "rows": {}})", " rejected: the key \"rows\" is given twice at line 1, column 34\n", true},
        {R"({"format": "syn-v1", "format": "syn-v1"})", " rejected: the key \"format\" is given twice at line 1, column 22\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {}, "10": {}}})", " rejected: the key \"10\" is given twice at line 1, column 41\n", true},
        {R"({"format": "syn-v1", "rows": {"*": {}, "*": {}}})", " rejected: the key \"*\" is given twice at line 1, column 40\n", true},
        {R"({"format": "syn-v1", "rows": {"zz": {}, "zz": {}}})", " rejected: the key \"zz\" is given twice at line 1, column 41\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {"s": 1, "s": 2}}})", " rejected: the key \"s\" is given twice at line 1, column 46\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {"q": 1, "q": 2}}})", " rejected: the key \"q\" is given twice at line 1, column 46\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {"items": {"add": [1], "add": [2]}}}})", " rejected: the key \"add\" is given twice at line 1, column 60\n", true},
        {R"({"format": "syn-v1", "notes": {"a": 1, "a": 2}})", " rejected: the key \"a\" is given twice at line 1, column 40\n", true},
        {"{\"format\": \"syn-v1\",\n \"x\": [{\"a\": {}},\n {\"a\": {\"b\": 1,\n  \"b\": 1}}]}", " rejected: the key \"b\" is given twice at line 4, column 3\n", true},
        {R"({"format": "syn-v1"} x)", " rejected: text after the object at line 1, column 22\n", true},
        {R"(["format"])", " rejected: the document: expected '{' at line 1, column 1\n", true},
        {R"({"format": "syn-v1", "rows": []})", " rejected: \"rows\": expected '{' at line 1, column 30\n", true},
        {R"({format: 1})", " rejected: expected a key in quotes at line 1, column 2\n", true},
        {R"({"format": "syn-v1", "x": "a\qb"})", " rejected: bad escape in a string at line 1, column 31\n", true},
        {R"({"format": "syn-v1", "x": "\u12)", " rejected: bad \\u escape at line 1, column 30\n", true},
        {"{\"format\": \"syn-v1\", \"x\": \"a\tb\"}", " rejected: control character in a string at line 1, column 29\n", true},
        {R"({"format": "syn-v1", "x": "abc)", " rejected: the string that opens at line 1, column 27 is not closed before the end of the file\n", true},
        {"{\"format\": \"syn-v1\",\n \"x\": \"abc,\n \"rows\": {}}", " rejected: the string that opens at line 2, column 7 is not closed on its line\n", true},
        {"{\"format\": \"syn-v1\",\n \"rows\": {}\n \"x\": 1}", " rejected: expected ',' or '}' at line 3, column 2\n", true},
        {R"({"format": "syn-v1", "x": [[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]})", " rejected: nested more than 17 levels deep at line 1, column 44\n", true},
        {R"({"format": "syn-v1", "x": )", " rejected: expected a value at line 1, column 27\n", true},
        {R"({"format": "syn-v1", "x": 1.2.3})", " rejected: bad number at line 1, column 27\n", true},
        {R"({"format": "syn-v1", "x": +1})", " rejected: expected a number at line 1, column 27\n", true},
        {R"({"format": "syn-v1", "rows": {"zz": {}}})", " row \"zz\" rejected: no row with that key\n", false},
        {R"({"format": "syn-v1", "rows": {"10": 5}})", " row \"10\" rejected: not an object of fields\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"q": 5}}})", " row \"10\" field \"q\" rejected: unknown field (did you mean \"s\"?)\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"s": "x"}}})", " row \"10\" field \"s\" rejected: a text value must be an operation (\"*k\", \"+k\" or \"-k\"), not \"x\"\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"s": "lots"}}})", " row \"10\" field \"s\" rejected: a text value must be an operation (\"*k\", \"+k\" or \"-k\"), not \"lots\"\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"s": "*"}}})", " row \"10\" field \"s\" rejected: the operation \"*\" has no valid number\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"s": "+1e16"}}})", " row \"10\" field \"s\" rejected: the operation \"+1e16\" has no valid number\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"s": 501}}})", " row \"10\" field \"s\" rejected: 501 is outside -500 to 500\n", false},
        // A byte-order mark, which editors on Windows write, is skipped and counts in no column.
        {"\xEF\xBB\xBF{\"format\": \"syn-v1\", \"rows\": {\"10\": {\"s\": 501}}}", " row \"10\" field \"s\" rejected: 501 is outside -500 to 500\n", false},
        {"\xEF\xBB\xBF{\"format\" 1}", " rejected: expected ':' at line 1, column 11\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {"s": 275.5}}})", " row \"10\" field \"s\" rejected: 275.5 is not a whole number\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"s": 1e309}}})", " rejected: the number 1e309 is out of range at line 1, column 43\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {"s": -1e309}}})", " rejected: the number -1e309 is out of range at line 1, column 43\n", true},
        {R"({"format": "syn-v1", "rows": {"10": {"s": true}}})", " row \"10\" field \"s\" rejected: not a number or an operation\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": 3}}})", " row \"10\" field \"items\" rejected: a list field takes a list, or {\"add\": [...], \"remove\": [...]}\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": []}}})", " row \"10\" field \"items\" rejected: an empty list\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": [1.5]}}})", " row \"10\" field \"items\" rejected: 1.5 is not a whole number (a list holds whole numbers)\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": [51]}}})", " row \"10\" field \"items\" rejected: 51 is outside 1 to 50\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": ["a"]}}})", " row \"10\" field \"items\" rejected: a list holds numbers\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": [1,2,3,4,5,6,7]}}})", " row \"10\" field \"items\" rejected: more than the list can hold (more than 6 items)\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": {}}}})", " row \"10\" field \"items\" rejected: nothing to add or remove\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": {"add": [0]}}}})", " row \"10\" field \"items\" rejected: \"add\": 0 is outside 1 to 50\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": {"remove": 3}}}})", " row \"10\" field \"items\" rejected: \"remove\" must be a list\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": {"put": [3]}}}})", " row \"10\" field \"items\" rejected: unknown key \"put\" (use \"add\" and \"remove\")\n", false},
        // A field or key typed wrong is named with the one it is nearest to.
        {R"({"format": "syn-v1", "rows": {"10": {"itmes": [3]}}})", " row \"10\" field \"itmes\" rejected: unknown field (did you mean \"items\"?)\n", false},
        {R"({"format": "syn-v1", "rows": {"10": {"items": {"remvoe": [3]}}}})", " row \"10\" field \"items\" rejected: unknown key \"remvoe\" (did you mean \"remove\"?)\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tmInit(nullptr);
        fillRows(1);
        patch("a", c.file);
        const std::string log = reg(table());
        // The whole log is compared, so a second message about the same mistake would fail too.
        EXPECT_EQ("[tables] " + path("a") + c.said, log);
        EXPECT_EQ(c.whole ? 0 : 1, tmPatchCount("syn"));
    }
    // Keys of the reference file, and keys near none of "format" and
    // "rows", are passed over: only those two are needed.
    tmInit(nullptr);
    fillRows(1);
    patch("a", R"({"format": "syn-v1", "note": 1, "label": {}, "rowz": 2, "rows": {"10": {"s": 1}}})");
    EXPECT_EQ("", reg(table()));
    EXPECT_EQ(1, tmPatchCount("syn"));
    // A value 17 levels deep (the number in 16 lists in the top object) is
    // read; one a level deeper is refused above.
    tmInit(nullptr);
    patch("a", "{\"format\": \"syn-v1\", \"x\": " + std::string(16, '[') + "1" + std::string(16, ']') + "}");
    EXPECT_EQ("", reg(table()));
    EXPECT_EQ(1, tmPatchCount("syn"));
    // A refused file changes nothing; a second, good mod still applies.
    tmInit(nullptr);
    // The row in mod a's file is valid by itself. It must still not apply, because the text after
    // the object refuses the file.
    patch("a", R"({"format": "syn-v1", "rows": {"10": {"s": 7}}} trailing)");
    patch("b", R"({"format": "syn-v1", "rows": {"11": {"s": 8}}})");
    const int16_t s0 = gRows[0].s;
    reg(table());
    apply();
    EXPECT_EQ(s0, gRows[0].s);
    EXPECT_EQ(8, gRows[1].s);
    char who[64];
    // The count and the names cover the mods whose file was read, so mod a is missing although it
    // has a file for the table.
    EXPECT_EQ(1, tmWho("syn", who, sizeof who));
    EXPECT_STREQ("mods/b", who);
}

TEST_F(TableMods, RowChecksRestoreTheOriginalRow) {
    const int16_t s2 = gRows[2].s;
    // Both values of "s" are within the field's range, so just the row check can tell them apart.
    // Row 13 shows that refusing one row does not hold back its neighbour in the same patch.
    patch("a", R"({"format": "syn-v1", "rows": {"12": {"s": 499, "hi": 3}, "13": {"s": 498}}})");
    reg(table());
    int changed = 0;
    const std::string log = apply("syn", &changed);
    EXPECT_NE(std::string::npos, log.find("/mods/a/tables/syn.json row 12 rejected: 499 is refused by the row check\n")) << log;
    EXPECT_EQ(s2, gRows[2].s);
    EXPECT_EQ(498, gRows[3].s);
    // Row 12 was put back and is not counted; row 13 is the one change.
    EXPECT_EQ(1, changed);
}

// A mod's own rows (keyed "<mod>:<name>", kept outside the table) go
// through the row check as the game's rows do, once every patch is on: a
// refused one is said with the file of the last patch that names it and goes
// back to what it held before the patches, and its owner is told. A name the
// table has no row for is refused as a key of no row.
TEST_F(TableMods, AModsOwnRowsPassTheRowCheckAsTheGamesRowsDo) {
    // Static because the lambdas below are handed over as plain function pointers and so cannot
    // capture; they can still reach static variables. The same goes for rejected.
    static SynRow own[2];
    static std::vector<long> rejected;
    TmTable t = table();
    // Turns a mod's name into a key well above the table's own 10 to 21, or -1 for a name nobody
    // defines. "a:axe" gets key 102 although extRow has no row for it, so the two different
    // refusals, no such name and no such row, can both be reached.
    t.keyByName = [](const char* name) -> int64_t {
        return strcmp(name, "a:gem") == 0 ? 100 : strcmp(name, "a:orb") == 0 ? 101 : strcmp(name, "a:axe") == 0 ? 102 : -1;
    };
    t.extRow = [](long key) -> void* { return key == 100 || key == 101 ? &own[key - 100] : nullptr; };
    t.extRejected = [](long key) { rejected.push_back(key); };
    struct Case {
        const char* a;  // mod a's rows, then mod b's
        const char* b;
        int16_t gem, orb;      // what the rows hold after the apply
        const char* said;      // the line, after the mods folder; "" for none
        std::vector<long> told;  // the rows the owner is told of
        bool wins = false;       // b sets a field a changed: said with the winner
    } cases[] = {
        {R"("a:gem": {"s": 498})", "", 498, 20, "", {}},
        {R"("a:gem": {"s": 499, "hi": 3})", "", 10, 20, "a/tables/syn.json row \"a:gem\" rejected: 499 is refused by the row check\n", {100}},
        // Each patch alone passes; together they make 499, said with the last one's file.
        {R"("a:gem": {"s": 498}, "a:orb": {"s": 5})", R"("a:gem": {"s": "+1"})", 10, 5,
         "b/tables/syn.json row \"a:gem\" rejected: 499 is refused by the row check\n", {100}},
        {R"("a:gem": {"s": 499})", R"("a:gem": {"s": 3})", 3, 20, "", {}, true},
        {R"("a:axe": {"s": 1})", "", 10, 20, "a/tables/syn.json row \"a:axe\" rejected: no row with that key\n", {}},
        {R"("a:nothing": {"s": 1})", "", 10, 20, "a/tables/syn.json row \"a:nothing\" rejected: no installed mod defines that name\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " then " + c.b);
        tmInit(nullptr);
        // Restored before each registration so that 10, 20 and 0x50 are the originals. In the case
        // that sets "hi" to 3 the flags would become 0x30, and finding 0x50 afterwards shows that
        // the refused row was put back whole and not just in "s".
        own[0] = SynRow{100, 10, 0x50, 0, nullptr};
        own[1] = SynRow{101, 20, 0, 0, nullptr};
        rejected.clear();
        patch("a", std::string(R"({"format": "syn-v1", "rows": {)") + c.a + "}}");
        // Both files are written for each case, since the last case's text would otherwise still
        // be there. An empty c.b makes a valid patch with no rows.
        patch("b", std::string(R"({"format": "syn-v1", "rows": {)") + c.b + "}}");
        std::string log = reg(t);
        log += apply();
        EXPECT_EQ(c.gem, own[0].s);
        EXPECT_EQ(c.orb, own[1].s);
        EXPECT_EQ(0x50, own[0].flags) << "a refused row gets back every field";
        EXPECT_EQ(c.told, rejected);
        const std::string said = (c.wins ? "[mods] tables/syn.json row \"a:gem\" \"s\": mods/b wins over mods/a (the "
                                           "later in the load order)\n"
                                         : "") +
                                 (c.said[0] ? "[tables] " + root + "/mods/" + c.said : "");
        // Cuts the log where the patched-by line starts, which leaves the refusals and the winner
        // line. Where that line is missing, find gives npos and the whole log is compared.
        EXPECT_EQ(said, log.substr(0, log.find("[tables] syn patched")));
        // A second apply starts again from the rows as they were and ends the same.
        rejected.clear();
        // The list of rejected rows was cleared just before, so the owner has to be told again on
        // this apply and not just on the first.
        log = apply();
        EXPECT_EQ(c.gem, own[0].s);
        EXPECT_EQ(c.orb, own[1].s);
        EXPECT_EQ(c.told, rejected);
    }
}

TEST_F(TableMods, RegistrationRefusals) {
    TmTable t = table();
    reg(t);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, tmRegister(&t));
    EXPECT_EQ("[tables] table \"syn\" not registered: a table with that name is already registered\n",
              testing::internal::GetCapturedStderr());
    struct Case {
        const char* why;
        // Gets the table and its private field copies and breaks one thing. 40000 is past what a
        // signed 16-bit value holds, offset 30 is beyond the row, mask 0xA0 has a gap between its
        // bits, and 16 needs five bits where the mask has four. A 4-byte key at offset 22 would
        // end at 26, also beyond the row.
        void (*spoil)(TmTable&, TmField*);
    } cases[] = {
        {"an empty or incomplete descriptor", [](TmTable& t, TmField*) { t.stride = 0; }},
        {"a field does not fit the row or its range does not fit its type", [](TmTable&, TmField* f) { f[0].max = 40000; }},
        {"a field does not fit the row or its range does not fit its type", [](TmTable&, TmField* f) { f[0].off = 30; }},
        {"a bit field's mask or range does not fit its type", [](TmTable&, TmField* f) { f[1].mask = 0xA0; }},
        {"a bit field's mask or range does not fit its type", [](TmTable&, TmField* f) { f[1].max = 16; }},
        {"the key does not fit the row", [](TmTable& t, TmField*) { t.keyFromRow = 1, t.keyOff = 22, t.keyType = TM_S32; }},
        {"a list field is not valid (file-backed table, no base, min below 1 or the count or pointer outside the row)",
         [](TmTable&, TmField* f) { f[2].min = 0; }},
        {"an original list is longer than its listMax", [](TmTable&, TmField* f) { f[2].listMax = 1; }},
    };
    for (const Case& c : cases) {
        // Forgets the table registered before, so that a refusal comes from the spoiled part and
        // not from a name already in use.
        tmInit(nullptr);
        fillRows(1);
        // Gives row 10 at least four items whatever the random fill drew, so the case that lowers
        // listMax to 1 is sure to find a list that is too long.
        for (int k = 0; k < 4; k++) gItems[0][k] = 1;
        // Fresh copies for each case, as kFields is shared with the other tests.
        TmField f[3] = {kFields[0], kFields[1], kFields[2]};
        TmTable u = table();
        u.fields = f;
        c.spoil(u, f);
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, tmRegister(&u)) << c.why;
        EXPECT_EQ(std::string("[tables] table \"syn\" not registered: ") + c.why + "\n", testing::internal::GetCapturedStderr());
        // A refused table leaves nothing registered behind it.
        EXPECT_EQ(0, tmTableCount());
    }
}

// A table whose rows are not one array: staged through rowAt and written back.
SynRow gLoose[3];
// Hands the rows out in reverse, so row 0 is gLoose[2]. Code that walked gLoose in memory order
// would patch the wrong rows and be caught. Outside 0 to 2 it returns null.
void* looseAt(int r) { return r >= 0 && r < 3 ? &gLoose[2 - r] : nullptr; }
// Entry r is the key of row r as looseAt counts them, so key 100 belongs to gLoose[2] and key 300
// to gLoose[0].
const long kLooseKeys[] = {100, 200, 300};

TEST_F(TableMods, StagedTablesAreWrittenBack) {
    gLoose[0] = {0, 1, 0, 0, nullptr};
    gLoose[1] = {0, 2, 0, 0, nullptr};
    gLoose[2] = {0, 3, 0, 0, nullptr};
    TmTable t = table("loose");
    t.base = nullptr;
    t.rows = 3;
    // A table with its own key list must leave keyBase at 0: the copy at the end of this test
    // differs in its name and a keyBase of 4, and is refused.
    t.keyBase = 0;
    // Keeps just "s". A list field is not valid in a table without a base, and these rows have no
    // lists.
    t.nfields = 1;
    t.keys = kLooseKeys;
    t.rowAt = looseAt;
    patch("a", R"({"format": "loose-v1", "rows": {"100": {"s": 50}, "300": {"s": "+10"}}})", "loose");
    reg(t);
    apply("loose");
    // Key 100 is gLoose[2], set from 3 to 50. Key 300 is gLoose[0], which goes from 1 to 11, and
    // the row between them is named by no patch.
    EXPECT_EQ(50, gLoose[2].s);
    EXPECT_EQ(2, gLoose[1].s);
    EXPECT_EQ(11, gLoose[0].s);
    // Looked up by key and not by row number. It still gives the 3 from before the patch, after
    // the live row has become 50.
    const SynRow* o = (const SynRow*)tmOriginalRow("loose", 100);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(3, o->s);
    TmTable bad = t;
    bad.name = "loose2";
    bad.keyBase = 4;
    EXPECT_EQ(-1, tmRegister(&bad));
}

// A table held in a file: patched in the buffer as read, found by stored keys.
TEST_F(TableMods, FileBackedTablesArePatchedInTheBuffer) {
    std::vector<uint8_t> file(8 * 5);
    // Writes one 8-byte record: the key in bytes 0 and 1, the value in bytes 2 and 3. memcpy is
    // used because the vector holds plain bytes and not objects of the wider type.
    auto put = [&](std::vector<uint8_t>& b, int r, int16_t key, int16_t v) {
        memcpy(&b[(size_t)r * 8], &key, 2);
        memcpy(&b[(size_t)r * 8 + 2], &v, 2);
    };
    // Keys 1 to 4 hold 0, 10, 20 and 30.
    for (int r = 0; r < 4; r++) put(file, r, (int16_t)(r + 1), (int16_t)(10 * r));
    static const TmField fields[] = {{"v", TM_S16, 2, 0, 1000, "A value.", 0, 0, nullptr, nullptr, 0}};
    TmTable t{};
    t.name = "filed";
    t.stride = 8;
    // The key is read from the record itself. keyOff stays 0 from the initialiser, which is where
    // put writes it, and keyType has to match its two signed bytes.
    t.keyFromRow = 1;
    t.keyType = TM_S16;
    t.fields = fields;
    t.nfields = 1;
    t.rowCheck = [](const void* row) -> const char* {
        int16_t v;
        memcpy(&v, (const uint8_t*)row + 2, 2);
        return v == 999 ? "999 is refused" : nullptr;
    };
    // Row 2 is a plain set and row 4 an operation on what the record holds. 999 is within the
    // field's range, so row 3 is stopped by the row check.
    patch("a", R"({"format": "filed-v1", "rows": {"2": {"v": 77}, "3": {"v": 999}, "4": {"v": "+1"}}})", "filed");
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, tmRegisterFile(&t, file.data(), file.size()));
    testing::internal::GetCapturedStderr();
    // A table held in a file has no live rows to write to, so tmApply refuses it; its patches go
    // on through tmPatchBuffer.
    EXPECT_EQ(-1, tmApply("filed"));
    // The buffer as read holds the rows in another order.
    std::vector<uint8_t> read(8 * 4);
    put(read, 0, 4, 30);
    put(read, 1, 2, 10);
    put(read, 2, 3, 20);
    testing::internal::CaptureStderr();
    // Two records change: key 4 goes from 30 to 31 and key 2 from 10 to 77. Key 3 is put back to
    // 20 and not counted. The fourth record is left as zeros, and no patch names key 0.
    EXPECT_EQ(2, tmPatchBuffer("filed", read.data(), read.size()));
    const std::string log = testing::internal::GetCapturedStderr();
    int16_t v;
    memcpy(&v, &read[2], 2);
    EXPECT_EQ(31, v);
    memcpy(&v, &read[8 + 2], 2);
    EXPECT_EQ(77, v);
    memcpy(&v, &read[16 + 2], 2);
    EXPECT_EQ(20, v) << "restored: the record as read passes the check";
    EXPECT_NE(std::string::npos, log.find("/mods/a/tables/filed.json row 3 rejected: 999 is refused\n")) << log;
    reg(table());
    // The reverse of the refusal above: a table with live rows is not patched through a buffer. A
    // null buffer is refused for the right kind of table as well.
    EXPECT_EQ(-1, tmPatchBuffer("syn", read.data(), read.size()));
    EXPECT_EQ(-1, tmPatchBuffer("filed", nullptr, 0));
}

// The reference file: valid JSON, and fed back unchanged as a patch it changes nothing.
TEST_F(TableMods, ReferenceFilesParseAndChangeNothingAsAPatch) {
    const std::string data = root + "/data";
    // Given a folder, the engine writes its reference files under it when a table is registered.
    tmInit(data.c_str());
    TmTable t = table();
    // Labels the odd rows and leaves the buffer alone for the even ones. The quotes and the
    // newline in the text have to be escaped for the file to stay valid JSON. It gets the row
    // number, not the key, so key 11 is labelled with 1.
    t.rowLabel = [](int row, char* buf, size_t cap) {
        if (row % 2) snprintf(buf, cap, "row \"%d\"\n", row);
    };
    reg(t);
    const std::string ref = data + "/tables/syn.json";
    const codec_test::Bytes bytes = readFile(ref);
    ASSERT_FALSE(bytes.empty());
    const std::string py = codec_test::pythonWith("json");
    // Without python3 just this outside check of the JSON is left out; the rest of the test still
    // runs.
    if (!py.empty()) {
        std::string out;
        EXPECT_EQ(0, codec_test::run(py + " -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                                          "print(d[\"format\"], len(d[\"rows\"]), d[\"labels\"][\"11\"])' " + ref, &out))
            << out;
        // The label ends in a newline of its own and print adds another, hence the two at the end.
        EXPECT_EQ("syn-v1 12 row \"1\"\n\n", out);
    }
    EXPECT_TRUE(std::filesystem::exists(data + "/tables/manifest.json"));
    // The file goes in byte for byte, with its labels and other extra keys, which the reader has
    // to pass over without a word.
    patch("a", std::string(bytes.begin(), bytes.end()));
    tmInit(nullptr);
    const std::string log = reg(table());
    EXPECT_EQ("", log);
    ASSERT_EQ(1, tmPatchCount("syn"));
    // Starts at -1 so that the 0 expected below can come only from the apply.
    int changed = -1;
    apply("syn", &changed);
    EXPECT_EQ(0, changed);

    // An edited reference copy stays; the new text goes beside it.
    tmInit(data.c_str());
    writeFile(ref, std::string("{}\n"));
    // Other rows make the new reference text differ from the first, so there is something new to
    // write beside the edited file.
    fillRows(9);
    reg(table());
    const codec_test::Bytes kept = readFile(ref);
    EXPECT_EQ("{}\n", std::string(kept.begin(), kept.end()));
    EXPECT_TRUE(std::filesystem::exists(ref + ".new"));
}

}  // namespace
