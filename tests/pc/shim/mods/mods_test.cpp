// The mod registry over real mods folders: manifest checks, load order,
// requirements, cycles, limits, the report and the log.
#include "pc/mods.h"
#include "pc/file_limits.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

// Wraps members, a piece of JSON written without a leading comma, into a whole mod.json text that
// starts with the accepted format. With empty members no comma is added, so the result {"format":
// "mod-v1"} stays valid JSON.
std::string manifest(const std::string& members) {
    return "{\"format\": \"mod-v1\"" + (members.empty() ? std::string() : ", " + members) + "}";
}

// Each test gets a mods folder of its own, but the registry behind modsInit is shared by the whole
// process, so TearDown resets it. A test adds mod folders, calls init, then reads the outcome
// through active, row and lines, which all describe the latest run.
class ModsRegistry : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root;
    // What the last init wrote to stderr. Each init replaces it, so lines() has to be asked before
    // the next run.
    std::string log;

    // The folder is made even for tests that add nothing, because a mods folder that is absent
    // gives a different log from an empty one.
    void SetUp() override { root = dir.file("mods"); std::filesystem::create_directories(root); }
    void TearDown() override { modsFixtureReset(); }

    // The json is the whole text of mod.json, not just its members. Tests that leave it out count
    // on getting a mod that loads.
    void add(const std::string& name, const std::string& json = "") { modsFixtureAdd(root, name, json); }
    // Runs modsInit with stderr captured, keeps the text in log and returns the number of active
    // mods. A null order means no order was given. GoogleTest allows one stderr capture at a time,
    // so this must not be called while a test holds its own.
    int init(const char* order) {
        ::testing::internal::CaptureStderr();
        int n = modsInit(root.c_str(), order);
        log = ::testing::internal::GetCapturedStderr();
        return n;
    }
    // The names by load index, so comparing the result with a list checks the order as well as the
    // set.
    std::vector<std::string> active() const {
        std::vector<std::string> v;
        for (int i = 0; i < modsCount(); i++) v.push_back(modsNameOf(i));
        return v;
    }
    // Finds the report row of a mod by the text of its name, whether it was loaded or not. Returns
    // null when no row has that name, so a test that can't be sure of the row asserts on it before
    // reading it.
    const ModsReport* row(const std::string& name) const {
        for (int i = 0; i < modsReportCount(); i++)
            if (name == modsReportAt(i)->name) return modsReportAt(i);
        return nullptr;
    }
    // Counts the places where needle occurs in log, not whole lines; a needle ending in a newline
    // also pins the end of its line. An empty needle would match at every position and give
    // log.size() + 1, so callers must not pass one.
    int lines(const std::string& needle) const {
        int n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) n++;
        return n;
    }
};

// One expected report row. The reason is looked for as a part of the real one, so "" accepts any
// reason and a short piece such as "turned off" is enough.
struct RowWant {
    const char* name;
    int status;
    const char* reason;
};

// One run of the table: the mods to install, the order line, and what must come out. The rows need
// not name every mod, while active must be the complete load order.
struct OrderCase {
    const char* label;
    std::vector<std::pair<const char*, std::string>> mods;  // name, members of mod.json
    // Null when settings give no order, which makes the load alphabetical.
    const char* order;
    std::vector<std::string> active;
    std::vector<RowWant> rows;
    // Each must occur exactly once in the log; the word ROOT in it stands for the test's mods
    // folder.
    std::vector<const char*> logLines;
};

TEST_F(ModsRegistry, LoadOrderTable) {
    // Put before a JSON list it forms a whole member: req + "["a"]" gives "requires": ["a"].
    const std::string req = "\"requires\": ";
    const std::vector<OrderCase> cases = {
        {"alphabetical",
         {{"b", ""}, {"a", ""}, {"c", ""}},
         nullptr,
         {"a", "b", "c"},
         {{"a", MODS_ENABLED, ""}},
         {"[mods] 3 active in ROOT (alphabetical order): a b c\n"}},
        {"settings order c, a",
         {{"a", ""}, {"b", ""}, {"c", ""}},
         "c, a",
         {"c", "a"},
         {{"b", MODS_OFF, "not in the [mods] order of settings.ini"}},
         {"(settings.ini order): c a\n"}},
        {"-b alone",
         {{"a", ""}, {"b", ""}, {"c", ""}},
         " -b \r\n",
         {"a", "c"},
         {{"b", MODS_DISABLED, "turned off in the [mods] disabled line of settings.ini"}},
         {"(alphabetical order): a c\n"}},
        {"a, -a", {{"a", ""}, {"b", ""}}, "a, -a", {}, {{"a", MODS_DISABLED, "turned off"}}, {}},
        {"a, a, x",
         {{"a", ""}},
         "a,, a, x",
         {"a"},
         {{"x", MODS_MISSING, "listed in the [mods] order but not installed"}},
         {"[mods] the order in settings.ini lists \"x\": not installed or not valid, skipped\n"}},
        {"requires reorders", {{"a", ""}, {"b", req + "[\"a\"]"}}, "b, a", {"a", "b"}, {}, {}},
        // Once a is placed the scan starts again from the first: b, which
        // waited for a, comes before c.
        {"a placement restarts the scan",
         {{"a", ""}, {"b", req + "[\"a\"]"}, {"c", ""}},
         "b, a, c",
         {"a", "b", "c"},
         {},
         {"(settings.ini order): a b c\n"}},
        {"version too low and the chained disable",
         {{"a", "\"version\": \"1.9.9\""}, {"b", req + "[\" a >= 2.0 \"]"}, {"c", req + "[\"b\"]"}},
         nullptr,
         {"a"},
         {{"b", MODS_DISABLED, "requires a>=2.0, found 1.9.9"}, {"c", MODS_DISABLED, "requires b, which is disabled"}},
         {"[mods] b disabled: requires a>=2.0, found 1.9.9\n", "[mods] c disabled: requires b, which is disabled\n"}},
        {"requirement not installed",
         {{"a", req + "[\"zz=1\"]"}},
         nullptr,
         {},
         {{"a", MODS_DISABLED, "requires zz=1, not installed or not active"}},
         {}},
        {"requirement installed but off",
         {{"a", req + "[\"b\"]"}, {"b", ""}},
         "a",
         {},
         {{"a", MODS_DISABLED, "requires b, not installed or not active"}},
         {}},
        {"two-mod cycle",
         {{"a", req + "[\"b\"]"}, {"b", req + "[\"a\"]"}, {"c", ""}},
         nullptr,
         {"c"},
         {{"a", MODS_DISABLED, "in a dependency cycle"}, {"b", MODS_DISABLED, "in a dependency cycle"}},
         {"[mods] dependency cycle, disabled: a b\n"}},
        {"self cycle",
         {{"a", req + "[\"a\"]"}},
         nullptr,
         {},
         {{"a", MODS_DISABLED, "in a dependency cycle"}},
         {"[mods] dependency cycle, disabled: a\n"}},
        {"port >=3",
         {{"a", "\"port\": \">=3\""}, {"b", "\"port\": \">=0.4\""}},
         nullptr,
         {"b"},
         {{"a", MODS_DISABLED, "needs port >=3, this is 2.0.0"}},
         {"[mods] a disabled: needs port >=3, this is 2.0.0\n"}},
        {"suffix compares equal",
         {{"a", "\"version\": \"1.2.0-beta\""}, {"b", req + "[\"a=1.2\", \"a<=1.2.0\"]"}},
         nullptr,
         {"a", "b"},
         {},
         {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one fixture, so mods left by the case before would load in this one too.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        for (const auto& m : c.mods) add(m.first, manifest(m.second));
        EXPECT_EQ(init(c.order), int(c.active.size()));
        EXPECT_EQ(active(), c.active);
        // Positions count from 1 while load indexes count from 0: the mod at index 0 has position
        // 1.
        for (int i = 0; i < modsCount(); i++) EXPECT_EQ(row(modsNameOf(i))->position, i + 1);
        for (const RowWant& w : c.rows) {
            const ModsReport* r = row(w.name);
            ASSERT_NE(r, nullptr) << w.name;
            EXPECT_EQ(r->status, w.status) << w.name;
            EXPECT_NE(std::string(r->reason).find(w.reason), std::string::npos) << w.name << ": " << r->reason;
            // Position 0 marks a mod that was not loaded, whatever the cause: off, disabled or
            // missing.
            if (w.status != MODS_ENABLED) {
                EXPECT_EQ(r->position, 0);
            }
        }
        for (const char* l : c.logLines) {
            std::string want = l;
            // The temporary folder's path is known only at run time, so the table can't hold it.
            // Just the first ROOT is replaced, which does for lines that name the folder once.
            size_t at = want.find("ROOT");
            if (at != std::string::npos) want.replace(at, 4, root);
            EXPECT_EQ(lines(want), 1) << want << "\n" << log;
        }
        // The report is sorted by name and not by load order. The strict comparison also proves
        // that no name has two rows, as when an order lists the same mod twice. The texts are
        // compared as strings, since comparing char pointers would compare addresses.
        for (int i = 1; i < modsReportCount(); i++)
            EXPECT_LT(std::string(modsReportAt(i - 1)->name), std::string(modsReportAt(i)->name));
    }
}

// Each case is a single mod whose mod.json has one fault. It must not load, yet it keeps a row
// that says why, and the log repeats that reason after the folder's path.
TEST_F(ModsRegistry, ManifestChecksRejectWithTheirReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Lines and columns in the reasons count from 1. In {"format": "mod-v1", "a": null} the brace
    // is column 1, the key "a" opens at column 22 and null starts at column 27. A leading UTF-8
    // byte order mark is passed over, so the case that has one fails on its version instead.
    const std::vector<Case> cases = {
        {"{}", "mod.json has no \"format\""},
        {"{\"format\": 1}", "mod.json has no \"format\""},
        {"{\"format\": \"mod-v2\"}", "mod.json: unknown format \"mod-v2\" (this port reads mod-v1)"},
        {"{\"format\": \"mod-v1\",\n \"format\": \"mod-v1\"}",
         "mod.json: the key \"format\" is given twice at line 2, column 2"},
        {"{\"format\": \"mod-v1\", \"a\": null}", "mod.json: expected a value at line 1, column 27"},
        {"\xEF\xBB\xBF{\"format\": \"mod-v1\", \"version\": \"1.2.3.4\"}",
         "mod.json: bad \"version\" \"1.2.3.4\" (digits and dots, like 1.2.0)"},
        {"{\"format\": \"mod-v1\", \"version\": \"1.\"}", "bad \"version\" \"1.\""},
        {"{\"format\": \"mod-v1\", \"version\": \"v1\"}", "bad \"version\" \"v1\""},
        {"{\"format\": \"mod-v1\", \"version\": \".1\"}", "bad \"version\" \".1\""},
        {"{\"format\": \"mod-v1\", \"version\": \"\"}", "bad \"version\" \"\""},
        // One past each limit is said to be too large or too long.
        {"{\"format\": \"mod-v1\", \"version\": \"100000001\"}",
         "mod.json: bad \"version\" \"100000001\" (too large: each number is 100000000 at most; digits and dots, like "
         "1.2.0)"},
        {"{\"format\": \"mod-v1\", \"version\": \"1.12345678901\"}",
         "mod.json: bad \"version\" \"1.12345678901\" (too large: each number is 100000000 at most; digits and dots, "
         "like 1.2.0)"},
        {"{\"format\": \"mod-v1\", \"version\": \"1.2.3-abcdefghijklmnopqr\"}",  // 24 characters
         "mod.json: bad \"version\" \"1.2.3-abcdefghijklmnopqr\" (too long: 23 characters at most; digits and dots, "
         "like 1.2.0)"},
        // A value that is not a text is shown as written, and said to need quotes.
        {"{\"format\": \"mod-v1\", \"version\": 1}",
         "mod.json: bad \"version\" 1 (a text in quotes: digits and dots, like 1.2.0)"},
        {"{\"format\": \"mod-v1\", \"version\": 1.25}", "bad \"version\" 1.25 (a text in quotes"},
        {"{\"format\": \"mod-v1\", \"version\": [1, 2]}", "bad \"version\" [...] (a text in quotes"},
        {"{\"format\": \"mod-v1\", \"kind\": true}", "mod.json: unknown kind true (a text in quotes: assets or content)"},
        {"{\"format\": \"mod-v1\", \"port\": {\"min\": 1}}",
         "mod.json: bad \"port\" requirement {...} (a text in quotes: like >=0.4)"},
        {"{\"format\": \"mod-v1\", \"kind\": \"Content\"}", "mod.json: unknown kind \"Content\" (assets or content)"},
        {"{\"format\": \"mod-v1\", \"port\": \" >=1\"}", "mod.json: bad \"port\" requirement \" >=1\" (like >=0.4)"},
        {"{\"format\": \"mod-v1\", \"port\": \"1.0\"}", "bad \"port\" requirement \"1.0\""},
        {"{\"format\": \"mod-v1\", \"requires\": \"a\"}", "mod.json: \"requires\" must be a list of strings"},
        {"{\"format\": \"mod-v1\", \"requires\": [1, 2]}", "mod.json: \"requires\" must be a list of strings"},
        {"{\"format\": \"mod-v1\", \"requires\": [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\"]}",
         "mod.json: 9 \"requires\" entries, more than 8"},
        {"{\"format\": \"mod-v1\", \"requires\": [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"]}",
         "mod.json: 11 \"requires\" entries, more than 8"},
        {"{\"format\": \"mod-v1\", \"requires\": [\"a b\"]}",
         "mod.json: bad \"requires\" entry \"a b\" (like name or name>=1.2)"},
        {"{\"format\": \"mod-v1\", \"requires\": [\"a>=\"]}", "bad \"requires\" entry \"a>=\""},
        {"not json", "mod.json: the document: expected '{' at line 1, column 1"},
        {"{\"format\": \"mod-v1\",\n \"name\": \"n\"\n \"version\": \"1.0\"}", "mod.json: expected ',' or '}' at line 3, column 2"},
        {"{\"format\": \"mod-v1\", \"name\": \"n,\n \"version\": \"1.0\"}",
         "mod.json: the string that opens at line 1, column 30 is not closed on its line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::filesystem::remove_all(root);
        // The text goes in as it stands, not through manifest(), since many cases are faulty in
        // the format key or in the JSON itself.
        add("m", c.json);
        EXPECT_EQ(init(nullptr), 0);
        ASSERT_EQ(modsReportCount(), 1);
        const ModsReport* r = modsReportAt(0);
        EXPECT_EQ(r->status, MODS_REJECTED);
        EXPECT_NE(std::string(r->reason).find(c.reason), std::string::npos) << r->reason;
        // A rejected mod shows the default version and kind, even where the text held a usable
        // value: the cases with "version": "1.0" after a syntax fault also report "0".
        EXPECT_STREQ(r->version, "0");
        EXPECT_STREQ(r->kind, "assets");
        EXPECT_EQ(r->dir, root + "/m");
        // The needle starts with the folder's path and ends with the newline, so the log has to
        // carry the complete reason, not only the part the table names.
        EXPECT_EQ(lines(root + "/m rejected: " + r->reason + "\n"), 1) << log;
    }
    // The accepted forms beside them.
    std::filesystem::remove_all(root);
    // One manifest with many accepted forms together: a byte order mark, a suffix with its own
    // dot, an empty requires list, an exact port and an unknown key. The "name" member does not
    // rename the mod, which is still known by its folder's name, ok.
    add("ok", "\xEF\xBB\xBF{\"format\": \"mod-v1\", \"version\": \"1.2.3-beta.4\", \"kind\": \"content\", "
              "\"requires\": [], \"port\": \"==2.0.0\", \"name\": \"ignored\", \"extra\": {\"x\": [1]}}");
    add("none");  // no mod.json written below
    // The fixture has written a mod.json by now, so it is taken away to leave a folder without
    // one.
    std::filesystem::remove(root + "/none/mod.json");
    add("pipe");  // a named pipe is not read, so it cannot stall the start
    // mkfifo fails when the path already exists, so the fixture's file has to go first.
    std::filesystem::remove(root + "/pipe/mod.json");
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. If the registry came to open it that way, this test would hang rather than fail.
    ASSERT_EQ(mkfifo((root + "/pipe/mod.json").c_str(), 0600), 0);
    EXPECT_EQ(init(nullptr), 1);
    EXPECT_STREQ(modsNameOf(0), "ok");
    EXPECT_STREQ(modsVersionOf(0), "1.2.3-beta.4");
    EXPECT_STREQ(modsKindOf(0), "content");
    EXPECT_EQ(modsDirOf(0), root + "/ok");
    EXPECT_STREQ(row("none")->reason, "no readable mod.json");
    EXPECT_STREQ(row("pipe")->reason, "no readable mod.json");
}

// The manifest's limits are where they say: a version of 23 characters and
// numbers of 100000000, and eight requirements, are taken.
TEST_F(ModsRegistry, ManifestsAtTheirLimitsAreTaken) {
    const std::string eight = "[\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\"]";
    // All eight have to be installed, because m is active only when each mod it requires is.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) add(name);
    // The version is 23 characters: 6 for "1.2.3-" and 17 letters. One letter more makes the
    // 24-character version that the rejection table refuses as too long.
    add("m", manifest("\"version\": \"1.2.3-abcdefghijklmnopq\", \"requires\": " + eight));
    add("n", manifest("\"version\": \"100000000.100000000\""));
    // The eight required mods with m and n make ten.
    EXPECT_EQ(init(nullptr), 10) << log;
    ASSERT_NE(row("m"), nullptr);
    EXPECT_EQ(row("m")->status, MODS_ENABLED) << row("m")->reason;
    EXPECT_STREQ(row("m")->version, "1.2.3-abcdefghijklmnopq");
    ASSERT_NE(row("n"), nullptr);
    EXPECT_EQ(row("n")->status, MODS_ENABLED) << row("n")->reason;
}

// A name past 63 bytes is no mod name: its folder is rejected under a name
// cut and marked, which no other folder can have.
TEST_F(ModsRegistry, SkipsDotFoldersAndPlainFilesAndRejectsLongNames) {
    add(".hidden");
    add(std::string(64, 'x'));
    add(std::string(63, 'y'));
    writeFile(root + "/plain.txt", std::string("x"));
    EXPECT_EQ(init(nullptr), 1);
    // Only the two long names have rows. The dot folder and the plain file are passed over without
    // a row, so they are not counted as rejected.
    EXPECT_EQ(modsReportCount(), 2);
    EXPECT_EQ(std::string(modsNameOf(0)), std::string(63, 'y'));
    // 60 letters and three dots make 63 bytes, the longest name a mod may have.
    const ModsReport* cut = row(std::string(60, 'x') + "...");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->status, MODS_REJECTED);
}

// A mod.json of exactly the limit is read; one byte more is refused by its size.
TEST_F(ModsRegistry, OversizedManifestIsRefusedUnread) {
    std::string fits = "{\"format\": \"mod-v1\"}";
    // Trailing spaces are valid JSON, so the padding changes only the size. The object is 20
    // bytes, so 1048556 spaces bring it to 1048576.
    fits += std::string(FILE_MOD_JSON_MAX - fits.size(), ' ');
    add("fits", fits);
    // One space more gives the 1048577 bytes that the reason quotes.
    add("big", fits + " ");
    EXPECT_EQ(init(nullptr), 1);
    EXPECT_EQ(row("fits")->status, MODS_ENABLED);
    EXPECT_EQ(std::string(row("big")->reason),
              "mod.json: 1048577 bytes, more than the 1 MB (1048576 bytes) a mod.json may hold");
}

TEST_F(ModsRegistry, AtMost256ModsAndTheRestRejected) {
    for (int i = 0; i < 257; i++) {
        char name[16];
        // Three digits with leading zeros keep alphabetical order the same as numeric order, from
        // m000 to m256.
        snprintf(name, sizeof name, "m%03d", i);
        add(name);
    }
    EXPECT_EQ(init(nullptr), 256);
    // The report has room for more rows than there can be active mods, so the mod that did not fit
    // is still explained.
    ASSERT_EQ(modsReportCount(), 257);
    int rejected = 0;
    for (int i = 0; i < modsReportCount(); i++) {
        const ModsReport* r = modsReportAt(i);
        if (r->status != MODS_REJECTED) continue;
        rejected++;
        EXPECT_STREQ(r->reason, "more than the most mods one run holds");
        // The log words this differently from the row's reason, so the two are checked apart.
        EXPECT_EQ(lines(std::string(r->dir) + " rejected: more than 256 mods\n"), 1);
    }
    EXPECT_EQ(rejected, 1);
}

// The names of the order that no mod answers: the first few each said, the
// rest counted on one line; a name listed twice, or turned off, is none of them.
TEST_F(ModsRegistry, AbsentNamesOfTheOrderAreSaidAFewThenCounted) {
    add("here");
    // Builds an order with exactly n different absent names. ghost0 is written before the loop and
    // again inside it, and off is turned off once and then listed n times. For n = 1 the text is
    // "here, ghost0, -off, ghost0, off", of which only ghost0 may be reported.
    auto names = [](int n) {
        std::string s = "here, ghost0, -off";
        for (int i = 0; i < n; i++) s += ", ghost" + std::to_string(i) + ", off";
        return s;
    };
    const struct {
        int absent;
        const char* counted;  // the closing line, "" for none
    } cases[] = {
        {1, ""},
        {MODS_ORDER_SHOWN, ""},
        {MODS_ORDER_SHOWN + 1, "[mods] ... and 1 more names of the [mods] order: not installed or not valid, skipped\n"},
        {10000, "[mods] ... and 9997 more names of the [mods] order: not installed or not valid, skipped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.absent);
        EXPECT_EQ(init(names(c.absent).c_str()), 1);
        // The needle stops after ghost, without a number or closing quote, so it counts the lines
        // of all ghosts together. Their number grows with the absent names up to MODS_ORDER_SHOWN
        // and then stays there.
        EXPECT_EQ(lines("[mods] the order in settings.ini lists \"ghost"), std::min(c.absent, (int)MODS_ORDER_SHOWN)) << log;
        EXPECT_EQ(lines("[mods] the order in settings.ini lists \"ghost0\": not installed or not valid, skipped\n"), 1) << log;
        EXPECT_EQ(lines("more names of the [mods] order"), c.counted[0] ? 1 : 0) << log;
        // The empty text has to be skipped here, since lines("") would count every position of the
        // log.
        if (c.counted[0]) {
            EXPECT_EQ(lines(c.counted), 1) << log;
        }
        EXPECT_EQ(lines("\"off\""), 0) << log;
        // Every absent name keeps its row in the report, as far as it has room.
        const ModsReport* last = row("ghost" + std::to_string(std::min(c.absent, MODS_REPORT_MAX - 2) - 1));
        // Ghosts count from 0, so with four absent names the row asked for is ghost3. For a long
        // order the index is capped two below MODS_REPORT_MAX, which leaves room for rows of other
        // names.
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->status, MODS_MISSING);
    }
}

TEST_F(ModsRegistry, MissingFolderAndEmptyRoot) {
    std::string gone = dir.file("gone");
    ::testing::internal::CaptureStderr();
    // The order names mods but there is no folder to find them in, so the log says once that the
    // order is ignored.
    EXPECT_EQ(modsInit(gone.c_str(), "a"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[mods] " + gone + " does not exist; the [mods] order is ignored\n");
    ::testing::internal::CaptureStderr();
    // The same absent folder without an order is silent, as nothing the user asked for is lost. An
    // empty or null root is silent even with an order. One capture spans all three calls, so none
    // of them may write a line.
    EXPECT_EQ(modsInit(gone.c_str(), nullptr), 0);
    EXPECT_EQ(modsInit("", "a"), 0);
    EXPECT_EQ(modsInit(nullptr, "a"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(modsReportCount(), 0);
    // An empty mods folder has no closing line.
    EXPECT_EQ(init("a"), 0);
    EXPECT_EQ(lines("active in"), 0);
    // With no active mods even index 0 is out of range. Null is the answer past the end and for
    // negative indexes, which lets callers test the result instead of checking the count first.
    EXPECT_EQ(modsNameOf(0), nullptr);
    EXPECT_EQ(modsNameOf(-1), nullptr);
    EXPECT_EQ(modsReportAt(1), nullptr);
}

TEST_F(ModsRegistry, VersionCompare) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // Versions compare number by number, not as text, so 1.10 is above 1.9 and 2 is below 10.
    // Numbers that are absent count as 0, which makes an empty or null version equal to 0.0.0, and
    // a suffix has no weight.
    const std::vector<Case> cases = {
        {"1.2.0-beta", "1.2.0", 0}, {"1.2", "1.2.0", 0}, {"1.10", "1.9", 1}, {"", "0.0.0", 0}, {"2", "10", -1},
        {"1.2.x", "1.2", 0},  // parsing stops at the fault and keeps what it read
        {nullptr, "0", 0},    {"100000000", "99999999.9", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modsVersionCompare(c.a, c.b), c.want) << (c.a ? c.a : "(null)") << " vs " << c.b;
        // Swapping the arguments must turn the sign round. This also tries the null version as the
        // second argument.
        EXPECT_EQ(modsVersionCompare(c.b, c.a), -c.want);
    }
}

// Every operator of a requirement at its edge: the installed version just
// below, equal to (also written with fewer numbers or a suffix) and just
// above the one asked for, for a mod's requirement of another mod and for
// its requirement of the port (2.0.0).
TEST_F(ModsRegistry, EachRequirementOperatorHoldsExactlyOnItsSideOfTheEdge) {
    struct Op {
        const char* text;   // as written in mod.json
        const char* shown;  // as the reason shows it
        // Whether the requirement holds for an installed version on that side of the required one.
        bool below, equal, above;
    };
    // "==" is accepted as another spelling of "=", and reasons show it as "=".
    const Op ops[] = {
        {">", ">", false, false, true},  {">=", ">=", false, true, true}, {"<", "<", true, false, false},
        {"<=", "<=", true, true, false}, {"=", "=", false, true, false},  {"==", "=", false, true, false},
    };
    struct Pair {
        const char* installed;
        const char* required;
        int side;  // of the installed version: -1 below, 0 equal, 1 above
    };
    // Every side appears in several spellings. 1.1.99 against 1.2 and 2 against 1.99.99 show that
    // an earlier number decides before a later, larger one; 1 against 1.0.1 shows the absent
    // numbers filled with 0.
    const Pair pairs[] = {
        {"1.2", "1.2", 0},          {"1.2.0", "1.2", 0},     {"1.2.0-beta", "1.2", 0}, {"1.2", "1.2.0-beta", 0},
        {"1.2.1", "1.2", 1},        {"1.1.99", "1.2", -1},   {"2", "1.99.99", 1},      {"1", "1.0.1", -1},
        {"1.2.3", "1.2.3", 0},      {"1.2.4", "1.2.3", 1},   {"1.2.2", "1.2.3", -1},   {"1.10", "1.9", 1},
        {"1.2.3-rc.1", "1.2.3", 0}, {"0", "0.0.1", -1},
    };
    auto holds = [](const Op& op, int side) { return side < 0 ? op.below : side == 0 ? op.equal : op.above; };
    for (const Op& op : ops)
        for (const Pair& p : pairs) {
            const std::string req = std::string("a") + op.text + p.required;
            SCOPED_TRACE(std::string(p.installed) + " against " + req);
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root);
            add("a", manifest(std::string("\"version\": \"") + p.installed + "\""));
            add("b", manifest("\"requires\": [\"" + req + "\"]"));
            const bool want = holds(op, p.side);
            // The required mod a always loads, so the count is 2 when b loads beside it and 1 when
            // b is disabled.
            EXPECT_EQ(init(nullptr), want ? 2 : 1);
            const ModsReport* b = row("b");
            ASSERT_NE(b, nullptr);
            // Only the operator is put in its shown form; the version stays as written. With 1.2.1
            // installed and "a==1.2" required, the reason is "requires a=1.2, found 1.2.1".
            const std::string shown = std::string("a") + op.shown + p.required;
            if (want) {
                EXPECT_EQ(b->status, MODS_ENABLED);
                EXPECT_STREQ(b->reason, "");
                EXPECT_EQ(log.find("disabled"), std::string::npos) << log;
            } else {
                EXPECT_EQ(b->status, MODS_DISABLED);
                EXPECT_EQ(std::string(b->reason), "requires " + shown + ", found " + p.installed);
                EXPECT_EQ(lines("[mods] b disabled: requires " + shown + ", found " + p.installed + "\n"), 1) << log;
            }
        }
    // The port's own version, 2.0.0, against each operator.
    const Pair port[] = {{"2.0.0", "2", 0}, {"2.0.0", "2.0.0-beta", 0}, {"2.0.0", "2.0.1", -1}, {"2.0.0", "1.99.99", 1}};
    for (const Op& op : ops)
        for (const Pair& p : port) {
            // A port requirement names no mod, so it is just the operator and the version, such as
            // ">=2.0.1".
            const std::string req = std::string(op.text) + p.required;
            SCOPED_TRACE("port " + req);
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root);
            add("a", manifest("\"port\": \"" + req + "\""));
            const bool want = holds(op, p.side);
            // There is no other mod in the folder, so a port that does not match leaves none
            // active.
            EXPECT_EQ(init(nullptr), want ? 1 : 0);
            const ModsReport* a = row("a");
            ASSERT_NE(a, nullptr);
            const std::string shown = std::string(op.shown) + p.required;
            EXPECT_EQ(a->status, want ? MODS_ENABLED : MODS_DISABLED);
            EXPECT_EQ(std::string(a->reason), want ? "" : "needs port " + shown + ", this is 2.0.0");
        }
}

// As the validator loads them, every valid mod is active: those the order
// names first, in its order, then the others alphabetically, each marked as
// one the game leaves off; a requirement still places a mod after another.
TEST_F(ModsRegistry, AllOnLoadsTheOrderFirstAndMarksWhatTheGameLeavesOff) {
    const struct {
        const char* order;
        // Here active is in load order, but off is in alphabetical order, as the loop below
        // collects it. For "d, b", d waits for the b it requires, giving b, d, then the unnamed a
        // and c, which are the two marked. In "c, -a, a" the minus wins over the later listing, so
        // a is marked too.
        std::vector<std::string> active, off;
    } cases[] = {
        {nullptr, {"a", "b", "c", "d"}, {}},
        {"d, b", {"b", "d", "a", "c"}, {"a", "c"}},
        {"c, a, b, d", {"c", "a", "b", "d"}, {}},
        {"-b", {"a", "c", "b", "d"}, {"b"}},
        {"c, -a, a", {"c", "a", "b", "d"}, {"a", "b", "d"}},
        {"ghost, c", {"c", "a", "b", "d"}, {"a", "b", "d"}},
    };
    // The mods are added once for all cases, because the runs only read the folder and the order
    // alone changes.
    add("a");
    add("b");
    add("c");
    add("d", manifest("\"requires\": [\"b\"]"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order ? c.order : "(none)");
        ::testing::internal::CaptureStderr();
        // All four load whatever the order says, even one turned off with a minus. The log is
        // captured here by hand because init() runs the game's own load instead.
        EXPECT_EQ(modsInitAllOn(root.c_str(), c.order), 4);
        log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(active(), c.active);
        std::vector<std::string> off;
        for (const char* m : {"a", "b", "c", "d"})
            if (row(m)->offInGame) off.push_back(m);
        EXPECT_EQ(off, c.off);
        // The game's own load keeps to the order.
        init(c.order);
        // The rows now come from the second load, so this ties the mark to what the game does:
        // each mod marked as left off has no position there.
        for (const std::string& m : c.off) EXPECT_EQ(row(m)->position, 0) << m;
    }
}

// The first run leaves rows for both mods, a being off. After b's folder is deleted the second run
// must show a alone; a remaining row or name of b would mean that state was carried over between
// runs.
TEST_F(ModsRegistry, ASecondRunReplacesTheFirst) {
    add("a");
    add("b");
    EXPECT_EQ(init("b"), 1);
    std::filesystem::remove_all(root + "/b");
    EXPECT_EQ(init(nullptr), 1);
    EXPECT_EQ(active(), std::vector<std::string>{"a"});
    EXPECT_EQ(modsReportCount(), 1);
}

}  // namespace
