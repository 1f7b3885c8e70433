// The content registry over stub kinds and real mods folders: ids in name
// order, limits, bases and references, per-entry refusals, the reference file.
#include "pc/content.h"

#include "pc/mods.h"
#include "pc/plog.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

// The record the stub kinds keep for each entry: copyBase fills base and field fills power, so a
// test can see which of the two ran.
struct Rec {
    int base;
    int power;
};

// What publish answers; a test sets 0 to make the last step of a load fail.
int gPublishAnswer = 1;
int gPublished = 0;
// The hooks last handed over by the registry. Tests compare them with the stubs to see that a
// loaded set is connected, and with null to see that an unloaded one is not.
const char* (*gNameHook)(int) = nullptr;
int (*gCountHook)() = nullptr;
// The one set under test. nameOf, idOf, count and text take no set of their own and answer from
// this one, so only one kind can be loaded at a time.
ContentSet gSet;

// Base 401 stands for a disc record the disc could not give.
int copyBase(int base, void* rec, char* why, size_t cap) {
    // On failure the reason goes into why, and the registry prints it after the file and the
    // entry's name as the rest of the "rejected:" line.
    if (base == 401) {
        snprintf(why, cap, "\"base\" item 401 is unavailable");
        return 0;
    }
    static_cast<Rec*>(rec)->base = base;
    return 1;
}
// Returns 0 for a name that is not this kind's, which makes the registry report an unknown field.
// It returns 1 for a name it knows even when the value is refused, since it has then logged its
// own line; returning 0 there would add a second, wrong one.
int field(ContentEntry* e, const char* name, const ExtJson* v) {
    if (strcmp(name, "power") != 0) return 0;
    if (v->t != EXT_NUMBER || !extWhole(v->num, 0, 99)) {
        plogLine("items", "%s item \"%s\" field \"power\" rejected: 0..99\n", e->path, e->name);
        return 1;
    }
    static_cast<Rec*>(e->rec)->power = (int)v->num;
    return 1;
}
// Attaches the set before giving its answer, so an answer of 0 reaches the registry when the set
// is already attached and has to be undone.
int publish(ContentSet* s) {
    gPublished++;
    contentAttach(s);
    return gPublishAnswer;
}
const char* nameOf(int id) { return contentNameOf(&gSet, id); }
int idOf(const char* name) { return contentIdOf(&gSet, name); }
int count() { return contentCount(&gSet); }
const char* text(int index, const char* lang, int which) { return contentText(&gSet, index, lang, which); }
// Only the name lookup is kept, as one hook of the pair is enough to show that they were set or
// cleared.
void setNameHooks(const char* (*n)(int), int (*)(const char*)) { gNameHook = n; }
void setTextHook(int (*c)(), const char* (*)(int, const char*, int)) { gCountHook = c; }
// Matches any key that begins with c and a figure, such as c12. For the key "c" alone, name[1] is
// the terminating null and does not match.
int reserved(const char* name) { return name[0] == 'c' && name[1] >= '0' && name[1] <= '9'; }
// Writes bare JSON members without braces, for the registry to place inside an entry, and must
// escape its own quotes: q is the text a"b. An odd id answers 0, which keeps the card out of the
// reference file.
int describeEven(int id, char* out, size_t cap) {
    if (id % 2) return 0;
    snprintf(out, cap, "\"even\": true, \"q\": \"a\\\"b\"");
    return 1;
}
// Only id 2 has a name, and it holds a tab and quotes, which the reference file has to escape to
// remain valid JSON.
const char* engName(int id) { return id == 2 ? "Tab\there \"quoted\"" : nullptr; }
// Lists the member names that field accepts; the registry compares a mistyped key with them to
// offer a "did you mean".
int fieldNames(const ContentEntry*, const char** out, int cap) {
    static const char* const kNames[] = {"power"};
    return contentNames(kNames, 1, out, cap);
}

// The plain kind, with its entries in one file for each mod, which the other kinds copy and alter.
// Original ids are 1..402 and mod ids start at 403; with at most 32365 entries the last is 403 +
// 32365 - 1 = 32767, the largest signed 16-bit number.
const ContentType kItem = {
    .kind = "item", .noun = "item", .plural = "items", .channel = "items", .origMin = 1, .origMax = 402,
    .firstExtId = 403, .maxExt = 32365, .limitNote = nullptr, .recSize = sizeof(Rec), .copyBase = copyBase,
    .field = field, .freeRec = nullptr, .publish = publish, .nameOf = nameOf, .idOf = idOf, .count = count,
    .text = text, .setNameHooks = setNameHooks, .setTextHook = setTextHook, .refNote = "power: 0..99",
    .describe = nullptr, .accept = nullptr, .baseOptional = 0, .folder = nullptr, .recordFile = nullptr,
    .recordFormat = nullptr, .reservedKey = nullptr, .fieldNames = fieldNames,
};

// The kind with one folder for each entry, holding a card.json of its own. Ids run from 317 to 317
// + 707 - 1 = 1023, and 315 and 316 belong to neither the originals nor the mods.
ContentType makeCard() {
    ContentType t = kItem;
    t.kind = "card";
    t.noun = "card";
    t.plural = "cards";
    t.channel = "cards";
    t.origMax = 314;
    t.firstExtId = 317;
    t.maxExt = 707;
    t.limitNote = "%d cards declared, only %d fit; the rest (alphabetical) are dropped\n";
    t.folder = "cards";
    t.recordFile = "card.json";
    t.recordFormat = "cards-card-v1";
    t.reservedKey = reserved;
    // Without a note on the fields, the reference file's notes have just "about" and "names"; the
    // items' file has "fields" as well.
    t.refNote = nullptr;
    t.describe = describeEven;
    return t;
}
const ContentType kCard = makeCard();

// The kind that may go without a base. Its original ids start at 0, so 0 cannot mean "no base" and
// -1 is used for that. Its noun differs from its kind, which shows in the messages which of the
// two is printed.
ContentType makeTeam() {
    ContentType t = kItem;
    t.kind = "team";
    t.noun = "starter team";
    t.plural = "teams";
    t.channel = "teams";
    t.origMin = 0;
    t.origMax = 2;
    t.firstExtId = 3;
    t.maxExt = 250;
    t.baseOptional = 1;
    return t;
}
const ContentType kTeam = makeTeam();

// The noun and plural remain those of items, yet the entries load from content/techs.json, so
// neither of them decides the file's name.
ContentType makeTech() {
    ContentType t = kItem;
    t.kind = "tech";
    t.channel = "techs";
    t.origMax = 443;
    t.firstExtId = 444;
    return t;
}
const ContentType kTech = makeTech();

// Each test writes mods under root with mod(), items() and card(), calls load() for one kind, then
// examines gSet and the captured log. The set, the hooks and the publish counters are globals, so
// they are put back around each test.
class ContentRegistry : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root;
    std::string log;

    void SetUp() override {
        root = dir.file("mods");
        gPublishAnswer = 1;
        gPublished = 0;
    }
    void TearDown() override {
        // The unload needs the set's type and entries, so it comes before the set is cleared; the
        // other way round the entries could no longer be reached.
        contentUnload(&gSet);
        gSet = ContentSet{};
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    std::string mod(const std::string& name, const std::string& kind = "content") {
        return modsFixtureAdd(root, name, "{\"format\": \"mod-v1\", \"kind\": \"" + kind + "\"}");
    }
    // Writes the mod's whole file for a channel, so a second call for the same channel replaces
    // the first. The channel gives both the file's name and the "format" inside it.
    void items(const std::string& name, const std::string& members, const std::string& channel = "items") {
        std::filesystem::create_directories(root + "/" + name + "/content");
        writeFile(root + "/" + name + "/content/" + channel + ".json",
                  "{\"format\": \"" + channel + "-v1\", \"new\": {" + members + "}}");
    }
    // Takes the whole document and not just its members, so a test can leave out or misspell the
    // format, or write something that is not JSON.
    void card(const std::string& modName, const std::string& key, const std::string& body) {
        std::string d = root + "/" + modName + "/cards/" + key;
        std::filesystem::create_directories(d);
        writeFile(d + "/card.json", body);
    }
    // May be called several times in a test: the previous set is unloaded first, and log then
    // holds the lines of the latest load only.
    int load(const ContentType* t, const std::vector<std::string>& order) {
        contentUnload(&gSet);
        gSet = ContentSet{t, nullptr, 0};
        modsFixtureInit(root, order);
        ::testing::internal::CaptureStderr();
        int n = contentLoad(&gSet);
        log = ::testing::internal::GetCapturedStderr();
        return n;
    }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
};

const char kSword[] = "\"sword\": {\"base\": 5, \"name\": {\"eng\": \"Sword\"}}";

// The three names sort as alpha:sword, zeta:axe, zeta:sword and so get 403, 404 and 405, whichever
// mod is loaded first. Two mods may use the same key, since the mod's name is part of the entry's.
TEST_F(ContentRegistry, IdsFollowTheNamesNotTheLoadOrder) {
    mod("zeta");
    mod("alpha");
    mod("art", "assets");  // not a content mod: never read
    items("zeta", std::string(kSword) + ", \"axe\": {\"base\": 6, \"name\": {\"eng\": \"Axe\"}}");
    items("alpha", kSword);
    items("art", kSword);
    for (const auto& order : {std::vector<std::string>{"zeta", "alpha", "art"}, {"art", "alpha", "zeta"}}) {
        ASSERT_EQ(load(&kItem, order), 3) << log;
        EXPECT_EQ(contentIdOf(&gSet, "alpha:sword"), 403);
        EXPECT_EQ(contentIdOf(&gSet, "zeta:axe"), 404);
        EXPECT_EQ(contentIdOf(&gSet, "zeta:sword"), 405);
        EXPECT_EQ(contentIdOf(&gSet, "art:sword"), -1);
        EXPECT_STREQ(contentNameOf(&gSet, 404), "zeta:axe");
        // The id before the first entry and the id after the last one have no name here, although
        // 402 is an original item.
        EXPECT_EQ(contentNameOf(&gSet, 402), nullptr);
        EXPECT_EQ(contentNameOf(&gSet, 406), nullptr);
        // contentRec takes a position counted from 0 and not an id: position 1 is id 404, the axe,
        // whose base is 6. Position 3 is past the end.
        EXPECT_EQ(static_cast<Rec*>(contentRec(&gSet, 1))->base, 6);
        EXPECT_EQ(contentRec(&gSet, 3), nullptr);
        EXPECT_EQ(gNameHook, nameOf);
        EXPECT_EQ(gCountHook, count);
    }
    EXPECT_EQ(log, "");  // the id lines only at the mods level
    plogSetSettings(PLOG_MODS, "items");
    load(&kItem, {"zeta", "alpha"});
    EXPECT_TRUE(logged("[items] item alpha:sword = id 403 (based on 5)\n")) << log;
}

// Ten entries, of which only b5 is good. The others cover both ends of the range, numbers with a
// sign, a tail or a fraction, another kind's name, no base at all, an entry that is not an object,
// and a base that copyBase cannot give.
TEST_F(ContentRegistry, BasesAndReferences) {
    mod("m");
    const std::string path = root + "/m/content/items.json";
    items("m", "\"b0\": {\"base\": 0, \"name\": {\"eng\": \"x\"}}, \"b403\": {\"base\": 403, \"name\": {\"eng\": \"x\"}},"
               "\"b5\": {\"base\": \"qzk:item/5\", \"name\": {\"eng\": \"x\"}},"
               "\"plus\": {\"base\": \"qzk:item/+5\", \"name\": {\"eng\": \"x\"}},"
               "\"tail\": {\"base\": \"qzk:item/5a\", \"name\": {\"eng\": \"x\"}},"
               "\"other\": {\"base\": \"qzk:card/5\", \"name\": {\"eng\": \"x\"}},"
               "\"half\": {\"base\": 2.5, \"name\": {\"eng\": \"x\"}}, \"none\": {\"name\": {\"eng\": \"x\"}},"
               "\"flat\": 7, \"gone\": {\"base\": 401, \"name\": {\"eng\": \"x\"}}");
    ASSERT_EQ(load(&kItem, {"m"}), 1) << log;
    EXPECT_EQ(gSet.n, 1) << "the refused bases are not taken";
    EXPECT_EQ(gSet.e[0].baseId, 5);
    EXPECT_STREQ(gSet.e[0].name, "m:b5");
    // Each with the base given, when it gives one.
    for (const auto& [k, given] : std::vector<std::pair<const char*, const char*>>{
             {"b0", ", not 0"},
             {"b403", ", not 403"},
             {"plus", ", not \"qzk:item/+5\""},
             {"tail", ", not \"qzk:item/5a\""},
             {"other", ", not \"qzk:card/5\""},
             {"half", ", not 2.5"},
             {"none", ""},
             {"flat", ""}})
        EXPECT_TRUE(logged("[items] " + path + " item \"m:" + k +
                           "\" rejected: \"base\" must be an original item id (1..402)" + given + "\n"))
            << k << "\n"
            << log;
    // A base the kind cannot copy: the line names the file and the entry.
    EXPECT_TRUE(logged("[items] " + path + " item \"m:gone\" rejected: \"base\" item 401 is unavailable\n")) << log;

    // An optional base: none gives -1, a wrong one is still refused.
    items("m", "\"free\": {\"name\": {\"eng\": \"x\"}}, \"seven\": {\"base\": 7, \"name\": {\"eng\": \"x\"}}", "teams");
    // An optional base may be left out but not be wrong: "seven" is dropped, not loaded without
    // its base.
    ASSERT_EQ(load(&kTeam, {"m"}), 1) << log;
    EXPECT_EQ(gSet.e[0].baseId, -1);
    EXPECT_TRUE(logged("\"m:seven\" rejected: \"base\" must be an original starter team id (0..2), not 7\n")) << log;

    // Here the number must also lie in the kind's own range, so 402 passes and 0 does not. A space
    // before the figures is refused, and so is a number too long for an int.
    EXPECT_EQ(contentOriginalId(&kItem, "qzk:item/402"), 402);
    EXPECT_EQ(contentOriginalId(&kItem, "qzk:item/0"), -1);
    EXPECT_EQ(contentOriginalId(&kItem, "qzk:item/ 5"), -1);
    EXPECT_EQ(contentOriginalId(&kItem, "qzk:item/99999999999999999999"), -1);
    EXPECT_EQ(contentOriginalId(&kItem, nullptr), -1);
    // contentNamedId is given a kind's name and no range, so the only upper limit is that of an
    // int: 2147483647 passes and one more gives -1.
    EXPECT_EQ(contentNamedId("card", "qzk:card/2147483647"), 2147483647);
    EXPECT_EQ(contentNamedId("card", "qzk:card/2147483648"), -1);
    EXPECT_EQ(contentNamedId("card", "qzk:card/-1"), -1);
    EXPECT_EQ(contentNamedId("card", "qzk:card/"), -1);
    // The opposite direction, from an id to the name that contentOriginalId reads.
    char name[32];
    contentOriginalName(&kItem, 12, name, sizeof name);
    EXPECT_STREQ(name, "qzk:item/12");
}

// One lookup serves both sorts of name: an original's gives its own number, with no entry needed
// for it, and a mod's gives the id it received in this load. A name of another kind gives -1 even
// though its number would fit.
TEST_F(ContentRegistry, ResolveTechniques) {
    mod("m");
    items("m", "\"bolt\": {\"base\": 3, \"name\": {\"eng\": \"Bolt\"}}", "techs");
    ASSERT_EQ(load(&kTech, {"m"}), 1) << log;
    EXPECT_EQ(contentResolve(&gSet, "qzk:tech/12"), 12);
    EXPECT_EQ(contentResolve(&gSet, "m:bolt"), 444);
    EXPECT_EQ(contentResolve(&gSet, "m:none"), -1);
    EXPECT_EQ(contentResolve(&gSet, "qzk:item/12"), -1);
    EXPECT_EQ(contentResolve(&gSet, nullptr), -1);
}

TEST_F(ContentRegistry, EntryRefusals) {
    // The key of 35 letters used with this mod is within the 48 allowed, but with the mod's 60
    // letters and the colon the full name would be 96 characters, and the entry is refused.
    std::string longName(60, 'l');
    mod("m");
    mod(longName);
    const std::string path = root + "/m/content/items.json";
    items("m", "\"Upper\": {\"base\": 1, \"name\": {\"eng\": \"x\"}},"
               "\"noeng\": {\"base\": 1, \"name\": {\"fra\": \"x\"}},"
               "\"fields\": {\"base\": 1, \"name\": {\"eng\": \"F\"}, \"description\": {\"spa\": \"D\"},"
               "             \"power\": 500, \"colour\": 1},"
               // Keys typed wrong: a field of the kind's, one of the registry's, and a "base"
               // the entry lacks (whose other keys are then never read).
               "\"typos\": {\"base\": 1, \"name\": {\"eng\": \"T\"}, \"pwoer\": 5, \"descripton\": {}, \"nmae\": 1},"
               "\"nobase\": {\"bsae\": 1, \"name\": {\"eng\": \"N\"}, \"pwoer\": 5},"
               "\"noname\": {\"base\": 1, \"nmae\": {\"eng\": \"N\"}}");
    items(longName, "\"" + std::string(35, 'k') + "\": {\"base\": 1, \"name\": {\"eng\": \"x\"}}");
    // The two are "fields" and "typos": an unknown or refused member costs only itself, while a
    // bad key, a missing base or a missing English name costs the entry.
    ASSERT_EQ(load(&kItem, {"m", longName}), 2) << log;
    // An entry with a bad key is named by the key alone, without the mod's name before it.
    EXPECT_TRUE(logged("[items] " + path +
                       " item \"Upper\" rejected: the key is 1-48 characters of a-z, 0-9, - and _\n"));
    EXPECT_TRUE(logged(" item \"" + std::string(35, 'k') + "\" rejected: the key is 1-48 characters"));
    EXPECT_TRUE(logged("[items] " + path + " item \"m:noeng\" rejected: it needs a name in \"eng\"\n"));
    EXPECT_TRUE(logged("[items] " + path + " item \"m:fields\" field \"colour\" rejected: unknown field\n"));
    EXPECT_TRUE(logged("field \"power\" rejected: 0..99\n"));
    for (const std::string line : {
             " item \"m:typos\" field \"pwoer\" rejected: unknown field (did you mean \"power\"?)\n",
             " item \"m:typos\" field \"descripton\" rejected: unknown field (did you mean \"description\"?)\n",
             " item \"m:typos\" field \"nmae\" rejected: unknown field (did you mean \"name\"?)\n",
             " item \"m:nobase\" rejected: \"base\" must be an original item id (1..402); unknown key \"bsae\" (did you "
             "mean \"base\"?)\n",
             " item \"m:noname\" field \"nmae\" rejected: unknown field (did you mean \"name\"?)\n",
             " item \"m:noname\" rejected: it needs a name in \"eng\"\n",
         })
        EXPECT_TRUE(logged("[items] " + path + line)) << line << log;
    // The entry is given up at its missing base, so its other mistyped key, "pwoer", must not
    // produce a line.
    EXPECT_FALSE(logged("m:nobase\" field")) << log;
    // contentText and contentRec take positions, so the first id, 403, is subtracted. A missing
    // entry would give -1 - 403 = -404, which the next check stops before it is used as an index.
    int f = contentIdOf(&gSet, "m:fields") - 403;
    ASSERT_GE(f, 0);
    EXPECT_EQ(static_cast<Rec*>(contentRec(&gSet, f))->power, 0);  // the refused member left the record as it was
    // A language the entry lacks falls back to English.
    EXPECT_STREQ(contentText(&gSet, f, "fra", 0), "F");
    // es-419 finds the text given for "spa". The next check asks for the same description in
    // English, where nothing was given, and gets an empty string, not the Spanish text.
    EXPECT_STREQ(contentText(&gSet, f, "es-419", 1), "D");
    EXPECT_STREQ(contentText(&gSet, f, "eng", 1), "");
    // An unknown text number and a position past the end both give an empty string and not null,
    // so the result can be used as a string directly.
    EXPECT_STREQ(contentText(&gSet, f, "eng", 2), "");
    EXPECT_STREQ(contentText(&gSet, 99, "eng", 0), "");
}

TEST_F(ContentRegistry, FileLevelRefusals) {
    // A null line means the file is accepted without a word.
    struct Case {
        const char* text;
        const char* line;  // after the path
    };
    // The outer object is level 1, so 24 brackets reach level 25, one too many. The first bracket
    // stands at column 31 and the last at column 54, and the line names the column after it.
    const std::string deep =
        "{\"format\": \"items-v1\", \"new\": " + std::string(24, '[') + "1" + std::string(24, ']') + "}";
    // The table keeps a pointer into deep, which therefore has to outlive it and stay unchanged.
    const std::vector<Case> cases = {
        {"{\"format\": \"items-v1\", \"new\": {}", " rejected: expected ',' or '}' at line 1, column 33\n"},
        {deep.c_str(), " rejected: nested more than 24 levels deep at line 1, column 55\n"},
        // A key given twice is no choice of the reader's: "new" given empty
        // before the real one would leave the mod without its items.
        {"{\"format\": \"items-v1\", \"new\": {},\n \"new\": {\"gem\": {\"base\": 5}}}",
         " rejected: the key \"new\" is given twice at line 2, column 2\n"},
        {"{\"format\": \"items-v1\", \"new\": {\"gem\": {\"base\": 5, \"name\": {\"eng\": \"G\", \"eng\": \"H\"}}}}",
         " rejected: the key \"eng\" is given twice at line 1, column 72\n"},
        {"{\"format\": \"items-v1\", \"new\": {\"gem\": {\"base\": 5, \"price\": 1e309}}}",
         " rejected: the number 1e309 is out of range at line 1, column 60\n"},
        {"{\"format\": \"items-v1\",\n \"new\": {\n  \"sword\": {\"name\": {\"eng\": \"S\"}}}\n  ]", " rejected: expected ',' or '}' at line 4, column 3\n"},
        {"{\"format\": \"items-v2\", \"new\": {}}", " rejected: \"format\" must be \"items-v1\"\n"},
        {"{\"format\": \"items-v1\", \"new\": []}", " rejected: \"new\" must be an object of items\n"},
        {"{\"format\": \"items-v1\"}", nullptr},
        // A byte-order mark, which editors on Windows write, is skipped.
        {"\xEF\xBB\xBF{\"format\": \"items-v1\"}", nullptr},
        {"{\"format\": \"items-v1,\n \"new\": {}}",
         " rejected: the string that opens at line 1, column 12 is not closed on its line\n"},
        // A "format" or "new" typed wrong is named; a key near neither is passed over.
        {"{\"fromat\": \"items-v1\", \"new\": {}}",
         " rejected: \"format\" must be \"items-v1\"; unknown key \"fromat\" (did you mean \"format\"?)\n"},
        {"{\"format\": \"items-v1\", \"nwe\": {\"gem\": {\"base\": 5}}}",
         " rejected: no \"new\"; unknown key \"nwe\" (did you mean \"new\"?)\n"},
        {"{\"format\": \"items-v1\", \"note\": 1, \"comment\": 2}", nullptr},
    };
    mod("m");
    std::filesystem::create_directories(root + "/m/content");
    for (const Case& c : cases) {
        writeFile(root + "/m/content/items.json", std::string(c.text));
        EXPECT_EQ(load(&kItem, {"m"}), 0);
        // The whole log is compared, so a second line, or any line for an accepted file, fails as
        // well.
        EXPECT_EQ(log, c.line ? "[items] " + root + "/m/content/items.json" + c.line : "") << c.text;
    }
    // None of these files yields an entry, and publish is not called for an empty set, whether its
    // file was refused or simply had nothing in it.
    EXPECT_EQ(gPublished, 0);
    // The file is found without regard to case.
    std::filesystem::remove(root + "/m/content/items.json");
    // Only the upper-case name is left in the folder, so the one entry must have come from it.
    writeFile(root + "/m/content/ITEMS.JSON", "{\"format\": \"items-v1\", \"new\": {" + std::string(kSword) + "}}");
    EXPECT_EQ(load(&kItem, {"m"}), 1);
}

TEST_F(ContentRegistry, FolderKindsAndTheCardLimit) {
    mod("m");
    const std::string ok = "{\"format\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"T\"}, \"notes\": 1}";
    // The folder's name is the card's key; a "name" inside the document may not say otherwise.
    card("m", "named", "{\"format\": \"cards-card-v1\", \"name\": \"other\", \"base\": 1, \"title\": {\"eng\": \"T\"}}");
    card("m", "plain", ok);
    card("m", "fmt", "{\"format\": \"cards-v1\", \"base\": 1, \"title\": {\"eng\": \"T\"}}");
    // A description in English does not make up for the missing title.
    card("m", "notitle", "{\"format\": \"cards-card-v1\", \"base\": 1, \"description\": {\"eng\": \"D\"}}");
    // A folder's document names a "format" or "title" typed wrong, as a file of entries does.
    card("m", "fromat", "{\"fromat\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"T\"}}");
    card("m", "titel", "{\"format\": \"cards-card-v1\", \"base\": 1, \"titel\": {\"eng\": \"T\"}}");
    card("m", "c12", "not even JSON");  // reserved: an existing card's art folder
    card("m", ".git", "not JSON");
    std::filesystem::create_directories(root + "/m/cards/empty");
    // Only "plain" loads. The reserved folder, the hidden one and the one without a card.json are
    // passed over in silence, as the checks on the log below confirm.
    ASSERT_EQ(load(&kCard, {"m"}), 1) << log;
    EXPECT_STREQ(gSet.e[0].name, "m:plain");
    EXPECT_EQ(contentIdOf(&gSet, "m:plain"), 317);
    const std::string cards = root + "/m/cards/";
    EXPECT_TRUE(logged("[cards] " + cards + "named/card.json rejected: \"name\" must be \"named\", the folder's name\n"));
    EXPECT_TRUE(logged("[cards] " + cards + "fmt/card.json rejected: \"format\" must be \"cards-card-v1\"\n"));
    // Faults in the document as a whole name just the file; once the format is right, the line
    // names the card too.
    EXPECT_TRUE(logged("[cards] " + cards + "notitle/card.json card \"m:notitle\" rejected: it needs a title in \"eng\"\n"));
    EXPECT_TRUE(logged("[cards] " + cards +
                       "fromat/card.json rejected: \"format\" must be \"cards-card-v1\"; unknown key \"fromat\" (did you "
                       "mean \"format\"?)\n"))
        << log;
    EXPECT_TRUE(logged("[cards] " + cards +
                       "titel/card.json card \"m:titel\" field \"titel\" rejected: unknown field (did you mean \"title\"?)\n"))
        << log;
    EXPECT_FALSE(logged("c12"));
    EXPECT_FALSE(logged(".git"));
    EXPECT_FALSE(logged("empty"));

    // These 707 cards and "plain" make 708, one too many. The cards refused above do not count as
    // declared.
    for (int i = 0; i < 707; i++) {
        char key[16];
        // Three figures with leading zeros make the order by name the same as the order by number,
        // and "k" sorts before "plain", so "plain" is the one to go.
        snprintf(key, sizeof key, "k%03d", i);
        card("m", key, ok);
    }
    ASSERT_EQ(load(&kCard, {"m"}), 707);
    EXPECT_TRUE(logged("[cards] 708 cards declared, only 707 fit; the rest (alphabetical) are dropped\n")) << log;
    EXPECT_EQ(contentIdOf(&gSet, "m:k000"), 317);
    // The last place: 317 + 706 = 1023.
    EXPECT_EQ(contentIdOf(&gSet, "m:k706"), 1023);
    EXPECT_EQ(contentIdOf(&gSet, "m:plain"), -1);  // the alphabetically last are dropped
}

// The entry itself is good, so only the answer of 0 can empty the set. Both hooks must be null
// again; otherwise the program would go on asking about entries that are gone.
TEST_F(ContentRegistry, APublishThatFailsUnloadsTheSet) {
    mod("m");
    items("m", kSword);
    gPublishAnswer = 0;
    EXPECT_EQ(load(&kItem, {"m"}), 0);
    EXPECT_EQ(gPublished, 1);
    EXPECT_EQ(contentCount(&gSet), 0);
    EXPECT_EQ(gNameHook, nullptr);
    EXPECT_EQ(gCountHook, nullptr);
}

TEST_F(ContentRegistry, ReferenceTextReadsAsJson) {
    std::string py = codec_test::pythonWith("json");
    if (py.empty()) GTEST_SKIP() << "python3 is missing";
    const std::string script = R"(import json, sys
for p in sys.argv[1:]:
    d = json.load(open(p))
    e = d['entries']
    print(d['format'], d['kind'], len(e), sorted(d['notes']), d['notes']['about'][:40])
    for k in ('qzk:card/2', 'qzk:card/314', 'qzk:item/1', 'qzk:item/402'):
        if k in e: print(k, json.dumps(e[k], sort_keys=True))
)";
    ContentType none = kCard;
    // With nothing described, no card is listed, not even card 2, which has an English name.
    none.describe = [](int, char*, size_t) { return 0; };
    std::string args;
    const ContentType* kinds[] = {&kItem, &kCard, &none};
    for (int i = 0; i < 3; i++) {
        // The text is allocated for the caller, who frees it once it is copied to the file.
        char* text = contentReferenceText(kinds[i], engName);
        ASSERT_NE(text, nullptr);
        std::string path = dir.file("ref" + std::to_string(i) + ".json");
        writeFile(path, std::string(text));
        free(text);
        args += " " + path;
    }
    writeFile(dir.file("ref.py"), script);
    std::string out;
    ASSERT_EQ(codec_test::run(py + " " + dir.file("ref.py") + args, &out), 0) << out;
    // Items have no describe function, so all 402 are listed with whatever is known of them. Cards
    // list only what describeEven answers for, the even ids: 314 / 2 = 157. Card 2 shows that the
    // tab and the quotes survive being written and read back.
    EXPECT_EQ(out,
              "content-ref-v1 item 402 ['about', 'fields', 'names'] Reference copy of the original items, wr\n"
              "qzk:item/1 {\"id\": 1}\n"
              "qzk:item/402 {\"id\": 402}\n"
              "content-ref-v1 card 157 ['about', 'names'] Reference copy of the original cards, wr\n"
              "qzk:card/2 {\"eng\": \"Tab\\there \\\"quoted\\\"\", \"even\": true, \"id\": 2, \"q\": \"a\\\"b\"}\n"
              "qzk:card/314 {\"even\": true, \"id\": 314, \"q\": \"a\\\"b\"}\n"
              "content-ref-v1 card 0 ['about', 'names'] Reference copy of the original cards, wr\n");
    // The name function may be null. For a kind kept in folders, the note on where changes go
    // gives the path of the card's own file and its format.
    char* text = contentReferenceText(&kCard, nullptr);
    EXPECT_NE(std::string(text).find("Your changes go in a content mod, mods/<mod>/cards/<key>/card.json (format "
                                     "cards-card-v1).\""),
              std::string::npos);
    free(text);
}

}  // namespace
