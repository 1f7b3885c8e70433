// Named stage texts of mods: the languages a line is shown in, the report of
// texts missing in a language, whole-document refusals, speaker references,
// one entry per text across stages, and the banners of new stages.
#include "pc/stage_mods.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/mod_stages.h"
#include "pc/partner_registry.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes small mod folders into a temporary directory, loads them with smLoad, and compares the
// log, the appended texts and the numbers given out with exact expectations. The fixture's texts
// and stage write the documents, load hands the mod folders to the mods fixture and returns what
// smLoad printed, and the fake host's callbacks decide which text files can grow and which sprites
// are accepted. The documents, the host's callbacks and any stage or partner registrations must be
// in place before load runs. That loaded state outlives a test, so TearDown clears it.
int gTextsChanged;
// Number of the first entry appended to text file k, or -1 when the file cannot be extended. File
// 3 therefore grows from entry 40, and file 4 serves as the one that cannot take lines.
int textsFirst(int k) { return k == 3 ? 40 : -1; }
// Counts the notifications, so a test can tell an append that added something from one that found
// its texts already there.
void textsChanged(int) { gTextsChanged++; }

class StageTexts : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    // Zeroed, so a callback a test does not set is null; tests fill in more of them before calling
    // load.
    SmHost host = {};
    // The counter is a global and would otherwise carry over from the test before.
    void SetUp() override {
        host.textFirst = textsFirst;
        host.textChanged = textsChanged;
        gTextsChanged = 0;
    }
    void TearDown() override {
        smUnload();
        msReset();
        pcPartnersUnregister();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // Puts members, raw JSON pairs, between the braces of "texts", so a test can write bad names
    // or values as they are. A second call for the same mod and language overwrites the document.
    // The path returned is the one the log names.
    std::string texts(const std::string& mod, const std::string& lang, const std::string& members) {
        const std::string d = dir.path + "/" + mod + "/text/" + lang;
        std::filesystem::create_directories(d);
        codec_test::writeFile(d + "/stages.json", "{\"format\": \"stage-text-v1\", \"texts\": {" + members + "}}");
        return d + "/stages.json";
    }
    // Here actors is the whole JSON value of "actors", braces included. The folder name carries
    // the stage's number: s008 is the stage that smTextsAppendStage is asked for as 8.
    void stage(const std::string& mod, const std::string& folder, const std::string& actors) {
        const std::string d = dir.path + "/" + mod + "/stages/" + folder;
        std::filesystem::create_directories(d);
        codec_test::writeFile(d + "/stage.json", "{\"format\": \"stage-patch-v1\", \"actors\": " + actors + "}");
    }
    // The capture starts after the mods fixture is set up, so the string holds what smLoad printed
    // and nothing from the setup. Calling it twice in one test needs smUnload and modsFixtureReset
    // in between, as the mods are added anew.
    std::string load(const std::vector<std::string>& order) {
        for (const std::string& m : order) modsFixtureAdd(dir.path, m);
        modsFixtureInit(dir.path, order);
        testing::internal::CaptureStderr();
        smLoad(&host);
        return testing::internal::GetCapturedStderr();
    }
};

// First free entries of the two banner files, by their k: 24 holds the areas and 26 the places.
// The bases differ so that a mixed-up file shows in the expected numbers.
int bannerFirst(int k) { return k == 24 ? 300 : k == 26 ? 500 : -1; }

// Refused records too, which msByKey does not give.
const MsStage* registered(const char* key) {
    for (int i = 0; i < msCount(); i++)
        if (strcmp(msAt(i)->key, key) == 0) return msAt(i);
    // Null when no record has the key; the caller asserts on it before reading the entries.
    return nullptr;
}

// Banner lines go to stage text files 169 (area) and 183 (place): a stage
// gets both entries or neither, and two stages naming the same line share it.
TEST_F(StageTexts, BannersOfNewStagesTakeTheirEntriesOnce) {
    // The hall has an area line but no place line, and "only-spa" below has no English one: the
    // two ways a banner can fail on its texts.
    texts("a", "eng", "\"cave-area\": \"Deep Cave\", \"cave-place\": \"Entrance\", \"hall-area\": \"Hall\"");
    texts("a", "spa", "\"cave-area\": \"Cueva\", \"only-spa\": \"Solo\"");
    // Expected entries: 300 and 500 for a banner that was given, 0 and 0 for one that was refused,
    // and -7 and -7 for a stage whose record the load must leave alone, because it names no banner
    // or was itself refused.
    struct Stage {
        const char* key;
        const char* area;
        const char* place;
        int32_t areaEntry, placeEntry;
    } stages[] = {
        {"a:cave", "a:cave-area", "a:cave-place", 300, 500}, {"a:cave2", "a:cave-area", "a:cave-place", 300, 500},
        {"a:hall", "a:hall-area", "a:nope", 0, 0},           {"a:spa", "a:only-spa", "a:cave-place", 0, 0},
        {"a:bare", "", "", -7, -7},                          {"a:gone", "a:cave-area", "a:cave-place", -7, -7},
    };
    msReset();
    char why[200] = "";
    for (const Stage& st : stages) {
        MsStage* m = msRegister(st.key, why, sizeof why);
        ASSERT_NE(nullptr, m) << why;
        snprintf(m->bannerArea, sizeof m->bannerArea, "%s", st.area);
        snprintf(m->bannerPlace, sizeof m->bannerPlace, "%s", st.place);
        // A value the load does not write, so that "set to 0" and "not touched" can be told apart
        // below.
        m->bannerAreaEntry = m->bannerPlaceEntry = -7;
    }
    msSeal();
    msRefuse("a:gone");
    // Replaces SetUp's textsFirst, which gives -1 for files 24 and 26; it has to happen before
    // load, since banners get their entries while loading.
    host.textFirst = bannerFirst;
    plogSetSettings(PLOG_TRACE, "stages");
    const std::string log = load({"a"});
    for (const Stage& st : stages) {
        SCOPED_TRACE(st.key);
        const MsStage* m = registered(st.key);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(st.areaEntry, m->bannerAreaEntry);
        EXPECT_EQ(st.placeEntry, m->bannerPlaceEntry);
    }
    for (const char* line : {
             "[stages] stage a:cave: banner area \"a:cave-area\" is entry 300 of file 24, place \"a:cave-place\" entry 500 "
             "of file 26\n",
             "[stages] stage a:cave2: banner area \"a:cave-area\" is entry 300 of file 24, place \"a:cave-place\" entry 500 "
             "of file 26\n",
             "[stages] stage a:hall: the banner's place text \"a:nope\" is not a line of any mod's text/eng/stages.json: no "
             "banner\n",
             "[stages] stage a:spa: the banner's area text \"a:only-spa\" is not a line of any mod's text/eng/stages.json: "
             "no banner\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << log;
    // A refused stage is passed over silently, though both its texts exist.
    EXPECT_EQ(std::string::npos, log.find("a:gone")) << log;
    // The hall's area line was appended before its place line failed.
    EXPECT_EQ(2, smTextCount(24));
    // "Entrance" is stored once for both caves. The spa stage names it too, but its area text had
    // already failed.
    EXPECT_EQ(1, smTextCount(26));
    EXPECT_STREQ("Cueva", smTextOf(24, 0, "es-419"));
    // The hall's line has no Spanish version, so the English one is shown. It stays at index 1,
    // which is entry 301, although the hall itself got no banner.
    EXPECT_STREQ("Hall", smTextOf(24, 1, "es-419"));
    EXPECT_STREQ("Entrance", smTextOf(26, 0, "eng"));

    // A host whose text files cannot grow gives no banner.
    host.textFirst = nullptr;
    // Only the stage documents are loaded again: the mods and the registered stages stay, so the
    // entries 300 and 500 from the first load must now be overwritten with 0.
    smUnload();
    testing::internal::CaptureStderr();
    smLoad(&host);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, again.find("[stages] stage a:cave: the banner's area text cannot be appended (the host "
                                            "has no text file the port can extend): no banner\n"))
        << again;
    EXPECT_EQ(0, msByKey("a:cave")->bannerAreaEntry);
    EXPECT_EQ(0, msByKey("a:cave")->bannerPlaceEntry);
}

TEST_F(StageTexts, LinesFallBackBySpanishThenEnglish) {
    texts("a", "eng", "\"hi\": \"Hello\", \"bye\": \"Bye\"");
    texts("a", "spa", "\"hi\": \"Hola\"");
    texts("a", "fra", "\"hi\": \"Salut\"");
    stage("a", "s008", "{\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}]}");
    const std::string log = load({"a"});
    // fra gave "hi" a line: "bye" is reported missing there, naming English.
    EXPECT_NE(std::string::npos,
              log.find("[stages] a/text/fra/stages.json: \"a:bye\" is missing here and skipped: the English line is shown instead\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("[stages] a/text/spa/stages.json: \"a:bye\" is missing here and skipped: the English line is shown instead\n"));
    EXPECT_EQ(std::string::npos, log.find("\"a:hi\" is missing")) << log;
    ASSERT_EQ(1, smPatchCount());
    // The result is the file's first appended entry, 40 from textsFirst. The stage names one text,
    // "a:hi", so "a:bye" is not appended and the count below is 1.
    EXPECT_EQ(40, smTextsAppendStage(&host, 8, 3));
    EXPECT_EQ(1, smTextCount(3));
    EXPECT_EQ(1, gTextsChanged);
    // The index counts from the first appended text, so 0 here is entry 40 of the file. Spanish
    // comes from the spa folder, and German, which has no document, falls back to English.
    EXPECT_STREQ("Hola", smTextOf(3, 0, "es-419"));
    EXPECT_STREQ("Hello", smTextOf(3, 0, "ger"));
    EXPECT_STREQ("Salut", smTextOf(3, 0, "fra"));
    // An index past the last appended text gives an empty string, and a file that nothing was
    // appended to counts 0.
    EXPECT_STREQ("", smTextOf(3, 1, "eng"));
    EXPECT_EQ(0, smTextCount(50));
}

TEST_F(StageTexts, ATextKeepsItsEntryAcrossStages) {
    texts("a", "eng", "\"one\": \"One\", \"two\": \"Two\"");
    stage("a", "s008", "{\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:two\"}]}]}");
    stage("a", "s015", "{\"add\": [{\"key\": \"k\", \"character\": 1, \"x\": 0, \"y\": 0, \"talks\": [{\"text\": \"a:one\"}, "
                       "{\"text\": \"a:two\"}]}]}");
    load({"a"});
    // Stage 15 goes first, so its talks fix the order: "a:one" gets index 0 and "a:two" index 1.
    // Stage 8 then finds "a:two" already in the file and must reuse index 1.
    smTextsAppendStage(&host, 15, 3);
    smTextsAppendStage(&host, 8, 3);
    smTextsAppendStage(&host, 15, 3);
    EXPECT_EQ(2, smTextCount(3));
    EXPECT_EQ(1, gTextsChanged);  // the second and third appended nothing
    EXPECT_EQ(0, smTextEntry(3, smTextFind("a:one", nullptr)));
    EXPECT_EQ(1, smTextEntry(3, smTextFind("a:two", nullptr)));
    EXPECT_EQ(-1, smTextsAppendStage(&host, 8, 4));  // a file that cannot be extended
}

TEST_F(StageTexts, OneFaultRefusesTheWholeDocument) {
    // Each document has one fault. The first also has a good line, "ok", which must go down with
    // it, as the count of 0 names checks.
    struct Case {
        const char* members;
        const char* reason;
    } const cases[] = {
        {"\"ok\": \"Fine\", \"empty\": \"\"", "\"empty\" must be a line of text that is not empty"},
        {"\"Bad\": \"x\"", "\"Bad\" is not a valid name (a-z, 0-9, _ - /)"},
        {"\"s\": \"{speaker-of:TALK04}Hi\"",
         "\"s\": {speaker-of:<FILE>:<entry>} is not well formed (for example {speaker-of:TALK04:19})"},
        {"\"s\": \"{speaker-of:NOPE:3}Hi\"", "\"s\": {speaker-of:NOPE:3}: NOPE is not one of the game's text files (TALK04, ...)"},
        {"\"s\": \"{speaker-of:TALK04:19}\"", "\"s\": {speaker-of:...} needs the line after it"},
    };
    for (const Case& c : cases) {
        const std::string path = texts("a", "eng", c.members);
        const std::string log = load({"a"});
        // Position 0, not merely found: the refusal must be the first thing logged.
        EXPECT_EQ(0, log.find("[stages] " + path + " rejected: " + c.reason + "\n")) << log;
        EXPECT_EQ(0, smTextNames()) << c.members;
        // Both are needed before the next round, which adds and loads mod "a" again from a
        // rewritten document.
        smUnload();
        modsFixtureReset();
    }
    // The well-formed counterpart of the cases above: a known file, an entry number and a line
    // after the reference load without a word.
    const std::string path = texts("a", "eng", "\"s\": \"{speaker-of:TALK04:19}Hi{fin}\"");
    EXPECT_EQ("", load({"a"}));
    EXPECT_EQ(1, smTextNames());
    // The document's own faults: each says what it is.
    const std::pair<std::string, std::string> docs[] = {
        {"{\"format\": \"stage-text-v2\"}", "\"format\" must be \"stage-text-v1\""},
        {"[\"format\"]", "not a JSON object"},
        {"{\"format\": \"stage-text-v1\", \"texts\": {\"x\": \"y\"}", "expected ',' or '}' at line 1, column 48"},
        {"{\"format\": \"stage-text-v1\",\n\"texts\": {\"x\": \"y}}\n}",
         "the string that opens at line 2, column 16 is not closed on its line"},
        {"{\"format\": \"stage-text-v1\",\n\"texts\": " + std::string(30, '[') + std::string(30, ']') + "}",
         "nested more than 24 levels deep at line 2, column 34"},
    };
    for (const auto& [text, reason] : docs) {
        codec_test::writeFile(path, text);
        smUnload();
        modsFixtureReset();
        // The whole log is compared, so one bad document may give one line and no follow-up
        // complaints.
        EXPECT_EQ("[stages] " + path + " rejected: " + reason + "\n", load({"a"}));
    }
}

TEST_F(StageTexts, ATextWithoutEnglishIsReportedAndRefusedByPatches) {
    texts("a", "spa", "\"hi\": \"Hola\"");
    const std::string d = dir.path + "/a/stages/s008";
    stage("a", "s008", "{\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}]}");
    const std::string log = load({"a"});
    // The line names the mod by its folder, as the validation gives a line to
    // the mod whose folder it names.
    EXPECT_NE(std::string::npos, log.find("[stages] " + dir.path + "/a/text: \"a:hi\" has no English text "
                                          "(text/eng/stages.json): a patch that names it is rejected\n"))
        << log;
    // The same gap is reported a second time, by the patch that names the text. "patch 0" is its
    // place in the list and "index 0" the character it patches.
    EXPECT_NE(std::string::npos,
              log.find(d + "/stage.json rejected: \"actors\" patch 0 (index 0) \"talks\" talk 0: the text \"a:hi\" has no English text (text/eng/stages.json): "
                           "the other languages fall back to it\n"))
        << log;
}

// An English document refused whole takes its lines with it: a text that
// another language gives, or that only the refused document gave, is said to
// lack English because of the refusal, not to be missing; another mod's text
// of the same key is not touched.
TEST_F(StageTexts, ATextOfARefusedEnglishDocumentSaysTheDocumentWasRefused) {
    // "Bad" is the single fault. It takes "hi", which Spanish also gives, and "yo", which no other
    // document gives, so both routes to the message are covered.
    const std::string eng = texts("a", "eng", "\"hi\": \"Hello{fin}\", \"yo\": \"Yo{fin}\", \"Bad\": \"x\"");
    texts("a", "spa", "\"hi\": \"Hola{fin}\"");
    texts("b", "eng", "\"hi\": \"Hi{fin}\"");
    stage("a", "s008", "{\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:hi\"}]}]}");
    stage("a", "s009", "{\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"a:yo\"}]}]}");
    stage("b", "s008", "{\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"b:hi\"}]}]}");
    const std::string log = load({"a", "b"});
    const std::string why = "the mod's text/eng/stages.json was refused whole (its own line says why)\n";
    for (const std::string& line : {
             "[stages] " + eng + " rejected: \"Bad\" is not a valid name (a-z, 0-9, _ - /)\n",
             "[stages] " + dir.path + "/a/text: \"a:hi\" has no English text (text/eng/stages.json was refused whole): a "
                                      "patch that names it is rejected\n",
             dir.path + "/a/stages/s008/stage.json rejected: \"actors\" patch 0 (index 0) \"talks\" talk 0: the text \"a:hi\" has no English text: " + why,
             dir.path + "/a/stages/s009/stage.json rejected: \"actors\" patch 0 (index 0) \"talks\" talk 0: the text \"a:yo\" has no English text: " + why,
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    // Mod b has its own English "hi", so neither its texts nor its patch may be mentioned.
    EXPECT_EQ(log.find("/b/"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not defined"), std::string::npos) << log;
}

}  // namespace

namespace {

// Labels in the order the host was asked, with those it turned down included; this is how the test
// sees the order of registration.
std::vector<std::string> gAdded;
int gDone;
// Stands in for the host's sprite loader with its three results: -1 with a reason in why, 1 when
// no new sprite comes of the folder, and 0 with out filled in. The first field follows the number
// of calls so far, so it differs from one sprite to the next; 32 and 48 are the frame size the log
// shows.
int spriteAdd(const char* dir, const char* label, SmSprite* out, char* why, size_t cap) {
    gAdded.push_back(label);
    if (std::string(label) == "a:broken") {
        snprintf(why, cap, "frame 0 is missing");
        return -1;
    }
    if (std::string(label) == "a:sprt") return 1;  // replaces a disc archive
    *out = SmSprite{(int32_t)gAdded.size(), 16, 32, 48};
    (void)dir;
    return 0;
}
void spritesDone() { gDone++; }

// A partner's field sprite is registered for a partner the content load
// registered with it; the folder of one it refused registers nothing.
TEST_F(StageTexts, SpritesAreNumberedByFolderNameThenPartners) {
    // Folder names are keys: 48 characters at most, no capitals or dots. A
    // folder without sprite.json is no new sprite (an original's frames, as
    // CHARA0's), whatever its name.
    const std::string longest(48, 'x'), tooLong(49, 'y');
    // Created out of order on purpose of the check: the registration must follow the names, not
    // the order of creation. The 48-character name is the longest allowed and the 49-character one
    // is just over.
    for (const std::string& f : {std::string("b"), std::string("a"), std::string("Cap"), std::string("a.b"), longest,
                                 tooLong, std::string("broken"), std::string("sprt"), std::string(".hidden"),
                                 std::string("CHARA0")})
        std::filesystem::create_directories(dir.path + "/a/sprites/" + f);
    // A badly named folder is reported when it holds a sprite.json; CHARA0 has none and is passed
    // over silently. The well-named folders get no sprite.json here and still reach spriteAdd.
    for (const std::string& f : {std::string("Cap"), std::string("a.b"), tooLong})
        codec_test::writeFile(dir.path + "/a/sprites/" + f + "/sprite.json", "{}");
    // Four field folders, but just "a:pal" is registered below. The partner of the same key in mod
    // b is a different one, so it must add nothing.
    for (const char* m : {"a", "b"})
        for (const char* key : {"pal", "gone"}) {
            const std::string field = dir.path + "/" + m + "/partners/" + key + "/field";
            std::filesystem::create_directories(field);
            codec_test::writeFile(field + "/sprite.json", "{}");
        }
    // Must come before load, which takes the sprite's label, "partner:pal", from this
    // registration.
    pcPartnerSetSprite(pcPartnerRegister("a:pal", 0), "partner:pal");
    gAdded.clear();
    gDone = 0;
    host.spriteAdd = spriteAdd;
    host.spritesDone = spritesDone;
    const std::string log = load({"a", "b"});
    // Character numbers start at 16384 and run without gaps: "a:broken" and "a:sprt" come between
    // "a:b" and the long name but use up none, so the long name gets 16386. Partners follow the
    // sprite folders.
    EXPECT_EQ(16384, smSpriteFind("a:a"));
    EXPECT_EQ(16385, smSpriteFind("a:b"));
    EXPECT_EQ(16386, smSpriteFind(("a:" + longest).c_str()));
    EXPECT_EQ(16387, smSpriteFind("partner:pal"));
    EXPECT_EQ(4, smSpriteCount());
    // Once for the whole load, not per mod or per sprite.
    EXPECT_EQ(1, gDone);
    EXPECT_EQ((std::vector<std::string>{"a:a", "a:b", "a:broken", "a:sprt", "a:" + longest, "partner:pal"}), gAdded);
    for (const std::string& skipped : {std::string("Cap"), std::string("a.b"), tooLong})
        EXPECT_NE(std::string::npos, log.find("[stages] a: the sprite folder \"" + skipped +
                                              "\" is skipped: its name must be 1 to 48 characters of a-z, 0-9, - and _\n"))
            << skipped << "\n"
            << log;
    EXPECT_NE(std::string::npos, log.find("/a/sprites/broken rejected: frame 0 is missing\n"));
    EXPECT_EQ(std::string::npos, log.find("CHARA0")) << log;
    EXPECT_NE(std::string::npos, log.find("[stages] sprite a:b is character 16385 (frames up to 32x48)\n"));
    SmSprite info = {};
    ASSERT_EQ(1, smSpriteInfo(16385, &info));
    EXPECT_EQ(16, info.width);
    EXPECT_STREQ("partner:pal", smSpriteName(16387));
    // One past the last of the four sprites.
    EXPECT_EQ(nullptr, smSpriteName(16388));
    EXPECT_EQ(-1, smSpriteFind("partner:gone"));
    // A field folder without a registered partner is not reported here either.
    EXPECT_EQ(log.find("gone"), std::string::npos) << log;
}

}  // namespace
