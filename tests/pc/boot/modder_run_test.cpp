// A modder's view of the program: one mod folder with every kind of content a
// mod can add, checked with the program's own --validate-mod and
// --validate-mods and loaded by a headless start over a fixture disc. The
// clean mod is "ok" (exit 0) and the start refuses nothing of it; a copy with
// each file broken gets one line per file (exit 1) while the rest still loads.
#include "fixtures/battle/battle_fixture.h"
#include "fixtures/content_tables.h"
#include "fixtures/child_deadline.h"
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/partner_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"
#include "fixtures/text_layer_fixture.h"
#include "pc/file_limits.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

const std::vector<FixRgba> kPal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {200, 40, 40, 255}, {40, 200, 40, 255}};

// A mono 8000 Hz WAV file of four samples (52 bytes) whose fmt and data
// chunks claim the sizes given.
std::string wavClaiming(uint32_t fmtSize, uint32_t dataSize) {
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    leAdd32(&w, 44);
    for (char c : std::string("WAVEfmt ")) w.push_back((uint8_t)c);
    leAdd32(&w, fmtSize);
    for (uint32_t v : {1u, 1u}) leAdd16(&w, (uint16_t)v);
    leAdd32(&w, 8000);
    leAdd32(&w, 16000);
    for (uint32_t v : {2u, 16u}) leAdd16(&w, (uint16_t)v);
    for (char c : std::string("data")) w.push_back((uint8_t)c);
    leAdd32(&w, dataSize);
    w.resize(w.size() + 8, 0x10);
    return std::string(w.begin(), w.end());
}

class ModderRun : public ::testing::Test {
  protected:
    std::string tmp, mods;
    DiscImage img;
    SynthTables tables = synthTables(9);
    SynthContent content = synthContent(9);
    std::string discRel;  // a file of the fixture disc, as a mod names it under files/
    int form = 0;         // a partner form of the content tables

    // The start disc with the item, technique and creature tables in a file
    // of their own, a picture file of two 8x2 4-bit images for the images/
    // layer, the stage the mods patch, a stage text file and the sound bank
    // SE01.
    DiscSpec disc() {
        DiscSpec spec = synthStartDisc(tables);
        synthSoundBankFolder(&spec, 1, "SE01");
        spec.files.push_back(discFile("AAA/DAT/CONTENT.BIN", synthContentFile(content)));
        const std::vector<uint16_t> pal = {0, 0x7FFF, 0x001F, 0x03E0};
        spec.files.push_back(discFile("AAA/DAT/SCREEN/TLOGO01.BIN",
                                      imgFixTable({imgFixTim(0, 2, 2, {0x3210}, pal, 16, 1),
                                                   imgFixTim(0, 2, 2, {0x0123}, pal, 16, 1)})));
        spec.files.push_back(discFile("AAA/DAT/FIELD/STAGE/S200MASK.BIN", imgFixTable({})));
        // The English text file of stage number 204 (TALK01), which the
        // guide's new stage names as its "textFile": its own lines take the
        // mod's named lines after them.
        tlStageTextOnDisc(&spec, 204, {{0x10, 0x21, 0x30}, {0x10, 0x21, 0x31}});
        return spec;
    }

    void SetUp() override {
        tmp = discTempDir("modder_run");
        mods = tmp + "/user/mods";
        form = content.vaskrel[0] | content.vaskrel[1] << 8;
        std::string err;
        ASSERT_TRUE(discBuild(disc(), tmp + "/disc", &img, &err)) << err;
        size_t f = 0;
        while (tables.sectors[f] == 0) f++;
        char rel[64];
        snprintf(rel, sizeof rel, "d%zu/f%04zu.bin", f / 500, f);
        discRel = rel;
    }
    void TearDown() override { discRemoveTree(tmp); }

    std::string m0(const std::string& name) const { return mods + "/" + name; }
    void put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    void tool(const std::string& cmd) {
        std::filesystem::create_directories(tmp);
        ASSERT_EQ(system((cmd + " >" + tmp + "/tool.log 2>&1").c_str()), 0) << cmd << "\n"
                                                                            << fileText(tmp + "/tool.log");
    }

    // Mod `name` with one clean file of every kind; its partner's key is
    // <name>pal, so that the art of two such mods is not shared.
    void everyKind(const std::string& name) {
        const std::string pal = m0(name) + "/partners/" + name + "pal";
        const std::string m = m0(name);
        modsFixtureAdd(mods, name,
                                             "{\"format\": \"mod-v1\", \"version\": \"1.0.0\", \"kind\": \"content\", "
                                             "\"author\": \"tests\", \"description\": \"every kind\"}");
        put(m + "/content/items.json",
            "{\"format\": \"items-v1\", \"new\": {\"gem\": {\"base\": 5, \"name\": {\"eng\": \"Gem\"}}}}");
        put(m + "/content/techs.json",
            "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"base\": 3, \"name\": {\"eng\": \"Zap\"}}}}");
        put(m + "/content/teams.json",
            "{\"format\": \"teams-v1\", \"new\": {\"dawn\": {\"name\": {\"eng\": \"Dawn\"}, \"partners\": [\"" + name + ":" +
                name + "pal\", \"qzk:partner/3\", \"qzk:partner/1\"]}}}");
        put(m + "/content/encounters.json",
            "{\"format\": \"encounters-v1\", \"encounters\": {\"7\": {\"1\": {\"enemy\": 0}}}}");
        put(pal + "/partner.json",
            "{\"format\": \"partners-partner-v1\", \"base\": 2, \"title\": {\"eng\": \"Quellit\"}, "
            "\"description\": {\"eng\": \"Calm\"}, \"firstForm\": \"qzk:vaskrel/" + std::to_string(form) + "\"}");
        put(pal + "/portrait.png",
            fixIndexedPngOf(64, 32, kPal, [](int x, int y) { return 1 + (x / 8 + y / 8) % 3; }));
        put(pal + "/icon.png", fixIndexedPngOf(44, 28, kPal, [](int x, int) { return 1 + x % 3; }));
        put(pal + "/field/000.png", fixIndexedPngOf(16, 24, kPal, [](int x, int y) { return (x + y) % 4; }));
        put(pal + "/field/sprite.json",
            "{\"format\": \"sprites-sprite-v1\", \"frames\": [{\"id\": 0, \"image\": \"000.png\"}], "
            "\"animations\": [{\"id\": 1, \"steps\": [{\"frame\": 0, \"time\": 4, \"x\": -8, \"y\": -24}]}], "
            "\"sets\": [{\"id\": 2, \"animations\": [1]}]}");
        char changed[16];
        snprintf(changed, sizeof changed, "d%03d", form);
        put(m + "/vaskrel/" + changed + "/vaskrel.json",
            "{\"format\": \"vaskrel-vaskrel-v1\", \"partner\": {\"hp\": 91, \"stats\": {\"strength\": 7}}}");
        // A new card takes its values from a disc card and its face from
        // face.png.
        put(m + "/cards/gem/card.json",
            "{\"format\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"Gem\"}, \"ap\": 12}");
        put(m + "/cards/gem/face.png", fixIndexedPngOf(32, 32, kPal, [](int x, int y) { return (x / 4 + y / 4) % 4; }));
        put(m + "/images/screen/tlogo01/00.png", fixIndexedPngOf(8, 2, kPal, [](int x, int y) { return (x + y) % 4; }));
        put(m + "/tables/money_required.json",
            "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amount\": 2750}}}");
        put(m + "/sprites/q123abcd/000.png", fixIndexedPngOf(16, 16, kPal, [](int x, int) { return x % 4; }));
        put(m + "/sprites/q123abcd/sprite.json",
            "{\"format\": \"sprites-sprite-v1\", \"frames\": [{\"id\": 0, \"image\": \"000.png\"}], "
            "\"animations\": [{\"id\": 1, \"steps\": [{\"frame\": 0, \"time\": 4, \"x\": -8, \"y\": -16}]}], "
            "\"sets\": [{\"id\": 2, \"animations\": [1]}]}");
        put(m + "/text/eng/stages.json", "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hello there{fin}\"}}");
        put(m + "/stages/s200/stage.json",
            "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 0, \"talks\": [{\"text\": \"" +
                name + ":hi\"}]}]}}");
        put(m + "/files/" + discRel, std::string("modded bytes"));
        std::filesystem::create_directories(m + "/audio/SE01");
        tool("sox -n -r 44100 -c 1 -b 16 '" + m + "/audio/SE01/vag_001.wav' synth 0.05 sine 440");
        std::filesystem::create_directories(m + "/video");
        tool("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15 -frames:v 3 -c:v mjpeg -q:v 5 -an '" + m +
             "/video/MOVIEOPN.avi'");
    }
    // The lines of a log that refuse something of mod `name`.
    std::string refusals(const std::string& log, const std::string& name) {
        std::string found;
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(at, end - at);
            at = end + 1;
            if (line.find(mods + "/" + name) == std::string::npos && line.find(name + ":") == std::string::npos &&
                line.find("mods/" + name) == std::string::npos)
                continue;
            for (const char* word : {" rejected", " refused", " dropped", " skipped", " ignored", "cannot ", " invalid",
                                     " not registered", " failed"})
                if (line.find(word) != std::string::npos) {
                    found += line + "\n";
                    break;
                }
        }
        return found;
    }
    // The file of mod folder modDir that a start's refusal names: a sprite
    // by its folder, any other file by itself.
    static std::string refusedAs(const std::string& modDir, const std::string& file) {
        return file.find("/sprite.json") != std::string::npos ? modDir + "/" + file.substr(0, file.size() - 12)
                                                               : modDir + "/" + file;
    }
    // The report of the clean mod "kit" beside a broken one: only its sprite's
    // warning and its patch of a character this disc's stage 200 lacks, and "ok". A copy that loads after kit changes the same things,
    // which kit's report says as well, with the copy as the winner.
    static void expectKitOk(const std::string& out) {
        const size_t at = out.find("mod kit (1.0.0, content)\n");
        ASSERT_NE(at, std::string::npos) << out;
        std::string kit;
        for (size_t p = at; p < out.size();) {
            const size_t end = out.find('\n', p);
            const std::string line = out.substr(p, end - p + 1);
            p = end == std::string::npos ? out.size() : end + 1;
            if (p - line.size() > at && line.rfind("  ", 0) != 0) break;
            if (line.find(" too, which loads later and wins\n") == std::string::npos &&
                line.find(" more things are changed by both this mod and mods/") == std::string::npos)
                kit += line;
        }
        EXPECT_EQ(kit, "mod kit (1.0.0, content)\n"
                       "  warning sprites/q123abcd is read as a new sprite: the disc has no original sprite with "
                       "that name (an original's folder is its disc name, e.g. p001play)\n"
                       "  warning stages/s200/stage.json: stage 200 actor 0 skipped: the stage's list has no actor here at this story "
                       "progress (it has none)\n"
                       "  ok (with warnings)\n")
            << out;
    }
    // The disc the guide's examples change: creature 3 becomes the first
    // partner form of the disc's creature table and creature 100 the second
    // (a row that had one takes the row's creature it replaces instead), and
    // the fighters file is one whose first partner fighter is creature 100,
    // the base of the guide's creature with a model of its own.
    void guideDisc() {
        const int forms[2] = {3, 100};
        for (size_t k = 0; k < 2; k++) {
            uint8_t* row = &content.vaskrel[k * 88];
            for (size_t r = k + 1; r < 55; r++)
                if ((content.vaskrel[r * 88] | content.vaskrel[r * 88 + 1] << 8) == forms[k]) {
                    content.vaskrel[r * 88] = row[0];
                    content.vaskrel[r * 88 + 1] = row[1];
                }
            row[0] = (uint8_t)forms[k];
            row[1] = (uint8_t)(forms[k] >> 8);
        }
        DiscSpec spec = disc();
        bool put = false;
        for (DiscEntry& e : spec.files)
            if (e.path == "AAA/D0/F0460.BIN") {
                e.data = qzktest::battleFile(QZK_SOURCE_DIR, "fighters460.bin");
                e.zeroSize = 0;
                e.sparse = false;
                put = !e.data.empty() && e.data.size() <= (size_t)tables.counts[460] * 2048;
            }
        ASSERT_TRUE(put) << "the fighters file";
        std::string err;
        ASSERT_TRUE(discBuild(spec, tmp + "/guide", &img, &err)) << err;
    }
    ProgramRun validate(const std::vector<std::string>& tool) {
        std::vector<std::string> args = {img.cue};
        args.insert(args.end(), tool.begin(), tool.end());
        return runProgram(tmp, "", args);
    }
};

TEST_F(ModderRun, EveryKindIsValidAndLoadsWithoutARefusal) {
    everyKind("kit");
    ProgramRun r = validate({"--validate-mod", "kit"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // A sprite folder that names no disc sprite may be a misspelt original:
    // it is said, not as an error. The text/ folder holds only stages.json,
    // which is checked, so nothing is left unchecked. This disc's stage 200
    // has no characters at any story progress, so the game skips the talk
    // the patch gives its first: said as the game would say it.
    EXPECT_EQ(r.out,
              "validating 1 mod\nmod kit (1.0.0, content)\n"
              "  warning sprites/q123abcd is read as a new sprite: the disc has no original sprite with that name (an "
              "original's folder is its disc name, e.g. p001play)\n"
              "  warning stages/s200/stage.json: stage 200 actor 0 skipped: the stage's list has no actor here at this "
              "story progress (it has none)\n"
              "  ok (with warnings)\n"
              "summary: 1 mod, 0 with errors, 0 errors, 2 warnings, 0 skipped\n")
        << r.err;

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[mods] 1 active in " + mods), std::string::npos) << r.err;
    EXPECT_EQ(refusals(r.err, "kit"), "") << r.err;
    for (const char* line : {"[items] item kit:gem = id 403 (based on 5)\n", "[techs] tech kit:zap = id 444 (based on 3)\n",
                             "[tables] money_required patched by mods/kit (1 rows)\n",
                             "[cards] card kit:gem = id 317 (based on 1)\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
}

// A copy of the mod with every file broken: each gives its own finding in
// the report of --validate-mods (exit 1), the clean mod beside it stays "ok",
// and a start refuses each file with its line while the clean mod loads.
TEST_F(ModderRun, EachBrokenFileIsItsOwnFindingAndTheRestLoads) {
    everyKind("kit");
    everyKind("bad");
    const std::string m = mods + "/bad";
    char changed[16];
    snprintf(changed, sizeof changed, "d%03d", form);
    // A picture one column wider than the disc's, for the image that the
    // clean mod does not replace (a picture is read from the first layer
    // that has it, and kit's comes first).
    const std::vector<uint8_t> wide = fixIndexedPngOf(9, 2, kPal, [](int, int) { return 1; });
    // Each file broken, with the finding the report gives for it (the
    // partner's art and field sprite under a second, valid partner key, as
    // art of a refused partner is never read).
    const struct {
        std::string file, text, finding;
        bool atStart;  // the start refuses it too (sounds, movies and pictures are read when the game uses them)
    } broken[] = {
        {"mod.json", "{\"format\": \"mod-v1\", \"version\": \"1.0.0\", \"versoin\": \"2\", \"kind\": \"content\"}",
         "  warning mod.json key \"versoin\" is ignored (did you mean \"version\"?)\n", false},
        {"content/items.json", "{\"format\": \"items-v1\", \"new\": {\"gem\": {\"base\": 5, \"price\": 12.5}}}",
         "  error   content/items.json item \"bad:gem\" field \"price\" rejected: a whole number 0..65535, not 12.5\n", true},
        {"content/techs.json", "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"base\": 3, \"script\": 18}}}",
         "  error   content/techs.json tech \"bad:zap\" field \"script\" rejected: a whole number 0..17, not 18\n", true},
        {"content/teams.json",
         "{\"format\": \"teams-v1\", \"new\": {\"dawn\": {\"partners\": [\"qzk:partner/1\", \"qzk:partner/1\", "
         "\"qzk:partner/2\"]}}}",
         "  error   content/teams.json team \"bad:dawn\" field \"partners\" rejected: a partner twice\n", true},
        {"content/encounters.json", "{\"format\": \"encounters-v1\", \"encounters\": {\"335\": {}}}",
         "  error   content/encounters.json encounter \"335\" rejected: the encounter is 1..334\n", true},
        {"partners/other/partner.json", "{\"format\": \"partners-partner-v1\", \"base\": 2, \"firstForm\": 7}",
         "  error   partners/other/partner.json partner \"bad:other\" field \"firstForm\" rejected: a number is not "
         "read here; name the form \"qzk:vaskrel/7\"",
         true},
        {"partners/badpal/icon.png", "not a picture", "partners/badpal/icon.png", true},
        {"partners/badpal/field/sprite.json", "{\"format\": \"sprites-sprite-v1\", \"frames\": []}",
         "  error   partners/badpal/field rejected: \"frames\", \"animations\" and \"sets\" must be lists (at least "
         "one "
         "each)\n",
         true},
        {"vaskrel/" + std::string(changed) + "/vaskrel.json",
         "{\"format\": \"vaskrel-vaskrel-v1\", \"partner\": {\"hp\": -5}}",
         "  error   vaskrel/" + std::string(changed) + "/vaskrel.json vaskrel \"qzk:vaskrel/" + std::to_string(form) +
             "\" field \"hp\" rejected: a whole number 0..255, not -5\n",
         true},
        {"cards/gem/card.json",
         "{\"format\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"Gem\"}, \"ap\": 120}",
         "  error   cards/gem/card.json card \"bad:gem\" field \"ap\" rejected: a whole number 0..99, not 120\n", true},
        {"cards/gem/face.png", "not a picture",
         "  error   cards/gem/face.png card \"bad:gem\" art rejected: not a PNG file (the base's art is used)\n", true},
        {"images/screen/tlogo01/01.png", std::string(wide.begin(), wide.end()),
         "  error   images/screen/tlogo01/01.png rejected: size 9x2, the original is 8x2\n", false},
        {"tables/money_required.json", "{\"format\": \"money_required-v2\", \"rows\": {}}",
         "  error   tables/money_required.json rejected: unknown format \"money_required-v2\" (expected "
         "\"money_required-v1\") at line 1, column 12\n",
         true},
        // A syntax error is placed by its line and column.
        {"tables/item_prices.json", "{\"format\": \"item_prices-v1\",\n  \"rows\": {\"2\": {\"price\": 10,}}}",
         "  error   tables/item_prices.json rejected: expected a key in quotes at line 2, column 30\n", true},
        {"cards/junk/card.json", "{\"format\": \"cards-card-v1\",\n\n \"title\": {\"eng\" \"Junk\"}}",
         "  error   cards/junk/card.json rejected: expected ':' at line 3, column 18\n", true},
        // A new creature whose base the disc cannot give: named by its file
        // and entry.
        {"vaskrel/newt/vaskrel.json",
         "{\"format\": \"vaskrel-vaskrel-v1\", \"base\": " + std::to_string(form) + ", \"title\": {\"eng\": \"Newt\"}}",
         "  error   vaskrel/newt/vaskrel.json vaskrel \"bad:newt\" rejected: \"base\" qzk:vaskrel/" +
             std::to_string(form) + " has no fighter entry",
         true},
        {"sprites/q123abcd/sprite.json", "{\"format\": \"sprites-sprite-v1\"}",
         "  error   sprites/q123abcd rejected: \"frames\", \"animations\" and \"sets\" must be lists (at least one "
         "each)\n",
         true},
        {"stages/s200/stage.json", "{\"format\": \"stage-patch-v1\", \"actors\": 5}",
         "  error   stages/s200/stage.json rejected: \"actors\" must be an object with \"patch\", \"add\" and "
         "\"remove\"\n",
         true},
        {"files/dat/nope.bin", "x",
         "  error   files/dat/nope.bin rejected: no such file on the disc (looked for AAA/DAT/NOPE.BIN)\n", true},
        {"tables/foo.json", "{\"format\": \"foo-v1\", \"rows\": {}}",
         "  error   tables/foo.json rejected: there is no table called \"foo\"\n", true},
        // A new stage whose keeper names a line, without a text file to add
        // it to: the game would show the talk without its line.
        {"stages/cave/stage.json",
         "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 10, \"y\": 10}, \"actors\": {\"add\": [{\"key\": "
         "\"k\", \"sprite\": \"keeper\", \"x\": 20, \"y\": 20, \"talks\": [{\"text\": \"bad:hi\"}]}]}}",
         "  error   stages/cave/stage.json: the named text \"bad:hi\" cannot be shown: a new stage's named texts are "
         "added to its text file, and the stage gives no \"textFile\"",
         false},
        {"audio/SE01/vag_001.wav", "not a wave file",
         "  error   audio/SE01/vag_001.wav rejected: not a WAV file (no RIFF WAVE header)\n", false},
        // Sizes that lie are named, a sound's and a song's (a data chunk of
        // unknown size, as a writer into a pipe leaves it).
        {"audio/SE01/vag_002.wav", wavClaiming(16, 0xFFFFFFFF),
         "  error   audio/SE01/vag_002.wav rejected: the data chunk's size (4294967295) runs past the file's end (52 "
         "bytes)\n",
         false},
        // A file cut short plays what it holds, and the modder is told.
        {"audio/SE01/vag_003.wav", wavClaiming(16, 1008),
         "  warning audio/SE01/vag_003.wav is cut short: its data chunk's size runs 1000 bytes past the file's end, which "
         "are skipped (it plays the 4 frames it holds)\n",
         false},
        {"audio/SE01/seq_0_0.wav", wavClaiming(16, 1006),
         "  warning audio/SE01/seq_0_0.wav is cut short: its data chunk's size runs 998 bytes past the file's end, which "
         "are skipped (it plays the 4 frames it holds)\n",
         false},
        {"audio/SE01/seq_1_2.wav", wavClaiming(18, 8),
         "  error   audio/SE01/seq_1_2.wav rejected: the fmt chunk's size (18) leads to byte 38, where no chunk starts\n",
         false},
        {"video/MOVIEOPN.avi", "not a movie", "  error   video/MOVIEOPN.avi rejected: not an AVI file (no RIFF AVI header)\n",
         false},
        // A movie the disc does not have is named at start by the mod and the file.
        {"video/MOVIE99.avi", "not a movie", "  error   video/MOVIE99.avi rejected: no movie of the disc is called MOVIE99\n",
         false},
    };
    // The new stage's map and its keeper's sprite.
    for (const char* layer : {"background.png", "floor.png"})
        put(m + "/stages/cave/" + layer, fixIndexedPngOf(128, 128, kPal, [](int, int) { return 1; }));
    put(m + "/sprites/keeper/000.png", fixIndexedPngOf(16, 16, kPal, [](int x, int) { return x % 4; }));
    put(m + "/sprites/keeper/sprite.json", fileText(m + "/sprites/q123abcd/sprite.json"));
    for (const auto& b : broken) put(m + "/" + b.file, b.text);

    ProgramRun r = validate({"--validate-mods"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const size_t kit = r.out.find("mod kit (1.0.0, content)\n");
    ASSERT_NE(kit, std::string::npos) << r.out;
    const std::string badPart = r.out.substr(0, kit);
    for (const auto& b : broken) EXPECT_NE(badPart.find(b.finding), std::string::npos) << b.file << "\n" << r.out;
    expectKitOk(r.out);
    EXPECT_NE(r.out.find("summary: 2 mods, 1 with errors, "), std::string::npos) << r.out;

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string refused = refusals(r.err, "bad");
    for (const auto& b : broken) {
        if (b.atStart) {
            EXPECT_NE(refused.find(refusedAs(m, b.file)), std::string::npos) << b.file << "\n" << refused;
        }
    }
    EXPECT_NE(refused.find("[video] bad: video/MOVIE99.avi rejected: no movie of the disc is called MOVIE99\n"),
              std::string::npos)
        << refused;
    EXPECT_EQ(refusals(r.err, "kit"), "") << r.err;
    EXPECT_NE(r.err.find("[items] item kit:gem = id 403 (based on 5)\n"), std::string::npos) << r.err;
    // A broken file leaves the clean files beside it in its own mod working:
    // the partner whose art is broken and the card refused one field and its
    // face still register.
    for (const char* line : {"[partners] partner bad:badpal = id ", "[cards] card bad:gem = id "})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    EXPECT_NE(r.err.find("[tables] money_required patched by mods/kit (1 rows)\n"), std::string::npos) << r.err;
}

// A key given twice is refused in every JSON document a mod gives, where a
// reader would otherwise take the first or the last in silence: the report
// (exit 1) and the start name the file, the key and its line, and nothing
// of the document is taken. A mod.json with a key twice rejects its mod.
TEST_F(ModderRun, AKeyGivenTwiceIsRefusedInEveryDocumentWithItsLine) {
    everyKind("kit");
    everyKind("twice");
    const std::string m = m0("twice");
    const std::string twice = " is given twice at line 2, column 2\n";
    put(m + "/audio/SE01/seq_0_0.wav", fileText(m + "/audio/SE01/vag_001.wav"));
    const struct {
        std::string file, text, finding;
        bool atStart;  // the start reads it (a text file is read when the game shows it)
    } cases[] = {
        // An empty "new" before the real one: the mod would have no item.
        {"content/items.json",
         "{\"format\": \"items-v1\", \"new\": {},\n \"new\": {\"gem\": {\"base\": 5, \"name\": {\"eng\": \"Gem\"}}}}",
         "  error   content/items.json rejected: the key \"new\"" + twice, true},
        {"content/techs.json",
         "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"base\": 3, \"name\": {\"eng\": \"Zap\",\n "
         "\"eng\": \"Zip\"}}}}",
         "  error   content/techs.json rejected: the key \"eng\"" + twice, true},
        {"partners/twicepal/partner.json",
         "{\"format\": \"partners-partner-v1\", \"base\": 2, \"title\": {\"eng\": \"Q\"},\n \"base\": 3}",
         "  error   partners/twicepal/partner.json rejected: the key \"base\"" + twice, true},
        // The follower of a partner the start keeps (a refused one has none).
        {"partners/twicefol/field/sprite.json",
         "{\"format\": \"sprites-sprite-v1\",\n \"format\": \"sprite-v1\"}",
         "  error   partners/twicefol/field rejected: sprite.json: the key \"format\"" + twice, true},
        {"sprites/q123abcd/sprite.json", "{\"format\": \"sprites-sprite-v1\", \"frames\": [],\n \"frames\": []}",
         "  error   sprites/q123abcd rejected: sprite.json: the key \"frames\"" + twice, true},
        {"cards/gem/card.json",
         "{\"format\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"Gem\"},\n \"ap\": 1, \"ap\": 2}",
         "  error   cards/gem/card.json rejected: the key \"ap\" is given twice at line 2, column 11\n", true},
        {"tables/money_required.json",
         "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amount\": 2750},\n \"2\": {\"amount\": 1}}}",
         "  error   tables/money_required.json rejected: the key \"2\"" + twice, true},
        {"text/eng/stages.json", "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hello\"},\n \"texts\": {}}",
         "  error   text/eng/stages.json rejected: the key \"texts\"" + twice, true},
        {"stages/s200/stage.json", "{\"format\": \"stage-patch-v1\",\n \"format\": \"stage-patch-v1\"}",
         "  error   stages/s200/stage.json rejected: the key \"format\"" + twice, true},
        {"config/stage_banner.json", "{\"format\": \"stage_banner-v1\", \"hold_frames\": 60,\n \"hold_frames\": 90}",
         "  error   config/stage_banner.json rejected: the key \"hold_frames\"" + twice, true},
        {"audio/SE01/seq_0_0.json", "{\"loopStart\": 0, \"loopEnd\": 10,\n \"loopEnd\": 20}",
         "  error   audio/SE01/seq_0_0.json rejected: the key \"loopEnd\"" + twice, false},
        {"text/eng/estalk00.json", "{\"format\": \"text-v1\", \"strings\": [],\n \"strings\": []}",
         "  error   text/eng/estalk00.json rejected: JSON: the key \"strings\"" + twice, false},
    };
    for (const auto& c : cases) put(m + "/" + c.file, c.text);
    put(m + "/partners/twicefol/partner.json",
        "{\"format\": \"partners-partner-v1\", \"base\": 2, \"title\": {\"eng\": \"F\"}, \"firstForm\": "
        "\"qzk:vaskrel/" + std::to_string(form) + "\"}");
    // The mod whose mod.json gives a key twice is rejected whole.
    const std::string rejected = "mod.json: the key \"version\" is given twice at line 2, column 2";
    modsFixtureAdd(mods, "twicemod", "{\"format\": \"mod-v1\", \"version\": \"1.0.0\",\n \"version\": \"2.0.0\"}");

    ProgramRun r = validate({"--validate-mods"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const size_t own = r.out.find("mod twice (1.0.0, content)\n");
    ASSERT_NE(own, std::string::npos) << r.out;
    const std::string part = r.out.substr(own, r.out.find("\nmod ", own + 1) + 1 - own);
    for (const auto& c : cases) EXPECT_NE(part.find(c.finding), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find("mod twicemod\n  error   " + rejected + "\n"), std::string::npos) << r.out;
    expectKitOk(r.out);

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string refused = refusals(r.err, "twice");
    for (const auto& c : cases) {
        if (!c.atStart) continue;
        // The start's line names the file as the report does, and the key and its place.
        const size_t at = refused.find(refusedAs(m, c.file) + " rejected: ");
        ASSERT_NE(at, std::string::npos) << c.file << "\n" << refused;
        const std::string line = refused.substr(at, refused.find('\n', at) - at);
        const size_t key = c.finding.find("the key");
        EXPECT_NE(line.find(c.finding.substr(key, c.finding.size() - key - 1)), std::string::npos) << line;
    }
    EXPECT_NE(r.err.find(m0("twicemod") + " rejected: " + rejected), std::string::npos) << r.err;
    // Nothing of a refused document is taken: the clean mod's item is
    // there, the twice-given one's is not.
    EXPECT_NE(r.err.find("[items] item kit:gem = id 403 (based on 5)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("item twice:gem"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("money_required patched by mods/twice"), std::string::npos) << r.err;
    EXPECT_EQ(refusals(r.err, "kit"), "") << r.err;
}

// A key typed wrong is named with the key it is nearest to in every JSON
// document a mod gives, as in mod.json and the stage documents: an unknown
// key, and a required key that is missing while one that looks like it
// stands there. The report (exit 1) and the start name the file, the entry
// and the key; a key near no name is said without a guess.
TEST_F(ModderRun, AKeyTypedWrongIsNamedWithTheKeyItIsNearestTo) {
    everyKind("kit");
    everyKind("typo");
    const std::string m = m0("typo"), id = std::to_string(form);
    char changed[16];
    snprintf(changed, sizeof changed, "d%03d", form);
    const std::string vaskrel = "vaskrel/" + std::string(changed) + "/vaskrel.json";
    put(m + "/audio/SE01/seq_0_0.wav", fileText(m + "/audio/SE01/vag_001.wav"));
    const struct {
        std::string file, text, finding;  // text "": the file of the case above
        bool atStart;  // the start reads it (a song's loop and a text file are read when the game plays or shows them)
    } cases[] = {
        {"content/items.json",
         "{\"format\": \"items-v1\", \"new\": {\"gem\": {\"base\": 5, \"name\": {\"eng\": \"Gem\"}, \"prcie\": 3, "
         "\"glow\": 1}, \"vial\": {\"base\": 43, \"name\": {\"eng\": \"Vial\"}, \"effect\": {\"amuont\": 3}}}}",
         "content/items.json item \"typo:gem\" field \"prcie\" rejected: unknown field (did you mean \"price\"?)\n", true},
        // A key near no name is said without a guess.
        {"content/items.json", "", "content/items.json item \"typo:gem\" field \"glow\" rejected: unknown field\n", true},
        {"content/items.json", "",
         "content/items.json item \"typo:vial\" effect field \"amuont\" rejected: unknown (did you mean \"amount\"?)\n",
         true},
        {"content/techs.json",
         "{\"format\": \"techs-v1\", \"new\": {\"zap\": {\"bsae\": 3, \"name\": {\"eng\": \"Zap\"}}, \"zip\": {\"base\": 3, "
         "\"name\": {\"eng\": \"Zip\"}, \"learnedBy\": {\"" + id + "\": {\"slto\": 1, \"level\": 5}}}}}",
         "content/techs.json tech \"typo:zap\" rejected: \"base\" must be an original technique id (1..443); unknown "
         "key \"bsae\" (did you mean \"base\"?)\n",
         true},
        {"content/techs.json", "",
         "content/techs.json tech \"typo:zip\" learnedBy " + id +
             " rejected: it needs \"slot\" and \"level\"; unknown key \"slto\" (did you mean \"slot\"?)\n",
         true},
        {"content/teams.json", "{\"format\": \"teams-v1\", \"nwe\": {}}",
         "content/teams.json rejected: no \"new\"; unknown key \"nwe\" (did you mean \"new\"?)\n", true},
        {"content/encounters.json", "{\"format\": \"encounters-v1\", \"encounters\": {\"7\": {\"1\": {\"enemmy\": 0}}}}",
         "content/encounters.json encounter 7 slot 1 rejected: an object with \"enemy\" (and \"level\", \"hp\", \"mp\", "
         "\"strength\"); unknown key \"enemmy\" (did you mean \"enemy\"?)\n",
         true},
        {"partners/typopal/partner.json",
         "{\"format\": \"partners-partner-v1\", \"base\": 2, \"title\": {\"eng\": \"Q\"}, \"fristForm\": \"qzk:vaskrel/" + id +
             "\", \"equip\": {\"alow\": []}}",
         "partners/typopal/partner.json partner \"typo:typopal\" field \"fristForm\" rejected: unknown field (did you "
         "mean \"firstForm\"?)\n",
         true},
        {"partners/typopal/partner.json", "",
         "partners/typopal/partner.json partner \"typo:typopal\" equip key \"alow\" rejected: use like, allow or deny "
         "(did you mean \"allow\"?)\n",
         true},
        {"cards/gem/card.json", "{\"format\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"Gem\"}, \"colr\": 2}",
         "cards/gem/card.json card \"typo:gem\" field \"colr\" rejected: unknown field (did you mean \"color\"?)\n", true},
        {vaskrel, "{\"format\": \"vaskrel-vaskrel-v1\", \"partner\": {\"hpp\": 91, \"stats\": {\"strenght\": 7}}}",
         vaskrel + " vaskrel \"qzk:vaskrel/" + id + "\" field \"hpp\" rejected: unknown field (did you mean \"hp\"?)\n",
         true},
        {vaskrel, "",
         vaskrel + " vaskrel \"qzk:vaskrel/" + id +
             "\" field \"stats.strenght\" rejected: unknown key (did you mean \"strength\"?)\n",
         true},
        {"tables/money_required.json", "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amuont\": 2750}}}",
         "tables/money_required.json row \"2\" field \"amuont\" rejected: unknown field (did you mean \"amount\"?)\n",
         true},
        {"tables/item_prices.json", "{\"format\": \"item_prices-v1\", \"rwos\": {\"2\": {\"price\": 10}}}",
         "tables/item_prices.json rejected: unknown key \"rwos\" (did you mean \"rows\"?) at line 1, column 30\n", true},
        {"sprites/q123abcd/sprite.json",
         "{\"format\": \"sprites-sprite-v1\", \"frames\": [{\"id\": 0, \"imgae\": \"000.png\"}], \"animations\": [{\"id\": 1, "
         "\"steps\": [{\"frame\": 0, \"time\": 4, \"x\": -8, \"y\": -16}]}], \"sets\": [{\"id\": 2, \"animations\": [1]}]}",
         "sprites/q123abcd rejected: frame 0 needs an \"id\" and an \"image\" (the name of a .png file in the sprite's "
         "folder); unknown key \"imgae\" (did you mean \"image\"?)\n",
         true},
        {"config/stage_banner.json", "{\"format\": \"stage_banner-v1\", \"hold_frame\": 60}",
         "config/stage_banner.json key \"hold_frame\" rejected: unknown key (did you mean \"hold_frames\"?)\n", true},
        {"audio/SE01/seq_0_0.json", "{\"loopStrat\": 0, \"loopEnd\": 2}",
         "audio/SE01/seq_0_0.json rejected: needs \"loopStart\" and \"loopEnd\"; unknown key \"loopStrat\" (did you mean "
         "\"loopStart\"?)\n",
         false},
        {"text/eng/estalk00.json", "{\"format\": \"text-v1\", \"strnigs\": []}",
         "text/eng/estalk00.json rejected: JSON: missing \"strings\"; unknown key \"strnigs\" (did you mean "
         "\"strings\"?)\n",
         false},
    };
    for (const auto& c : cases)
        if (!c.text.empty()) put(m + "/" + c.file, c.text);
    // A mod.json without its "format", which stands there typed wrong, rejects its mod.
    const std::string rejected = "mod.json has no \"format\"; unknown key \"fromat\" (did you mean \"format\"?)";
    modsFixtureAdd(mods, "typomod", "{\"fromat\": \"mod-v1\", \"version\": \"1.0.0\"}");

    ProgramRun r = validate({"--validate-mods"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const size_t own = r.out.find("mod typo (1.0.0, content)\n");
    ASSERT_NE(own, std::string::npos) << r.out;
    const std::string part = r.out.substr(own, r.out.find("\nmod ", own + 1) + 1 - own);
    for (const auto& c : cases) EXPECT_NE(part.find("  error   " + c.finding), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find("mod typomod\n  error   " + rejected + "\n"), std::string::npos) << r.out;
    expectKitOk(r.out);

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string refused = refusals(r.err, "typo");
    // The start's line is the report's, below the mod's folder.
    for (const auto& c : cases) {
        if (!c.atStart) continue;
        EXPECT_NE(refused.find(m + "/" + c.finding), std::string::npos) << c.file << "\n" << refused;
    }
    EXPECT_NE(r.err.find(m0("typomod") + " rejected: " + rejected), std::string::npos) << r.err;
    EXPECT_EQ(refusals(r.err, "kit"), "") << r.err;
}

// An item effect at the edges of the game's rule, the same in the validator
// and in a start, for a new item's "effect" and for a row of the
// item_effects table: a stat boost (kind 3) of amount 0 and an amount of
// 20001 are refused with their file and entry, and a boost of 1, a heal of 0
// and a heal of 20000 are taken; for a new item, kind 0 (the status menu
// refuses the item) is taken and kind 18 refused with the range 0..17, the
// range of the table's kind. The disc's usable items are 43 on, and each of
// 43-47 has an effect record of its own (a row of the table).
TEST_F(ModderRun, AnItemEffectIsJudgedAtItsEdgesTheSameByTheValidatorAndTheGame) {
    const struct {
        const char* effect;
        bool taken;
    } cases[] = {
        {R"({"kind": 3, "amount": 0})", false}, {R"({"kind": 3, "amount": 1})", true},
        {R"({"kind": 1, "amount": 0})", true},  {R"({"kind": 1, "amount": 20000})", true},
        {R"({"kind": 1, "amount": 20001})", false}, {R"({"kind": 0, "amount": 0})", true},
        {R"({"kind": 18, "amount": 1})", false},
    };
    const size_t tableRows = 5;  // the cases also written as rows
    const std::string m = m0("fx");
    modsFixtureAdd(mods, "fx", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    std::string items, rows;
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++) {
        items += (i ? ", " : "") + std::string("\"e") + std::to_string(i) +
                 "\": {\"base\": 43, \"name\": {\"eng\": \"E\"}, \"effect\": " + cases[i].effect + "}";
        if (i < tableRows)
            rows += (i ? ", " : "") + std::string("\"") + std::to_string(43 + i) + "\": " + cases[i].effect;
    }
    put(m + "/content/items.json", "{\"format\": \"items-v1\", \"new\": {" + items + "}}");
    put(m + "/tables/item_effects.json", "{\"format\": \"item_effects-v1\", \"rows\": {" + rows + "}}");
    const std::string boost = "a stat boost (kind 2-16) needs an amount of 1 or more, the game picks a random number "
                              "up to it";
    // What each refused case is said as, below the mod's folder: the new
    // item's line, then the table row's.
    const std::vector<std::string> said[] = {
        {"content/items.json item \"fx:e0\" field \"effect\" rejected: " + boost + "; the base's effect is kept",
         "tables/item_effects.json row 43 rejected: " + boost},
        {},
        {},
        {},
        {"content/items.json item \"fx:e4\" effect field \"amount\" rejected: a whole number 0..20000, not 20001",
         "tables/item_effects.json row \"47\" field \"amount\" rejected: 20001 is outside 0 to 20000"},
        {},
        {"content/items.json item \"fx:e6\" effect field \"kind\" rejected: a whole number 0..17, not 18"},
    };
    ProgramRun v = validate({"--validate-mod", "fx"});
    ProgramRun g = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    int errors = 0;
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++) {
        SCOPED_TRACE(cases[i].effect);
        EXPECT_EQ(said[i].empty(), cases[i].taken);
        for (const std::string& line : said[i]) {
            EXPECT_NE(v.out.find("  error   " + line + "\n"), std::string::npos) << v.out;
            EXPECT_NE(g.err.find(m + "/" + line + "\n"), std::string::npos) << g.err;
            errors++;
        }
        // A case taken is said by neither.
        const std::string item = "\"fx:e" + std::to_string(i) + "\"", row = " row " + std::to_string(43 + i) + " ",
                          quoted = " row \"" + std::to_string(43 + i) + "\" ";
        for (const std::string& text : {v.out, g.err})
            EXPECT_EQ(text.find(item) == std::string::npos && text.find(row) == std::string::npos &&
                          text.find(quoted) == std::string::npos,
                      cases[i].taken)
                << text;
    }
    EXPECT_NE(v.out.find("summary: 1 mod, 1 with errors, " + std::to_string(errors) + " errors, 0 warnings, "),
              std::string::npos)
        << v.out;
    // Rows 44-46, and row 47 with its kind (its amount alone was refused).
    EXPECT_NE(g.err.find("[tables] item_effects patched by mods/fx (4 rows)\n"), std::string::npos) << g.err;
}

// A mod's own rows ("<mod>:<name>") in the tables whose rows a mod adds are
// judged by the row checks of the game's rows, in the validator and in a
// start alike: a stat boost of amount 0 for the mod's usable item, kind 7
// for its accessory and a special condition without a primitive are refused
// with their file and row, as the same values in a row of the game are; a
// row the table has not (the mod's weapon in the effects) is refused as a
// key of no row. What passes is said by neither.
TEST_F(ModderRun, AModsOwnRowsAreJudgedAsTheGamesRows) {
    const std::string m = m0("fx");
    modsFixtureAdd(mods, "fx", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    put(m + "/content/items.json",
        R"({"format": "items-v1", "new": {"vial": {"base": 43, "name": {"eng": "Vial"}},
            "tonic": {"base": 43, "name": {"eng": "Tonic"}}, "ring": {"base": 292, "name": {"eng": "Ring"}},
            "band": {"base": 293, "name": {"eng": "Band"}}, "sword": {"base": 92, "name": {"eng": "Sword"}}}})");
    const std::string boost = "a stat boost (kind 2-16) needs an amount of 1 or more, the game picks a random number "
                              "up to it";
    const struct {
        const char* table;
        const char* row;
        const char* fields;
        std::string why;  // "" when the row is taken
    } cases[] = {
        {"item_effects", "fx:vial", R"({"kind": 3, "amount": 0})", boost},
        {"item_effects", "fx:tonic", R"({"kind": 3, "amount": 1})", ""},
        {"item_effects", "fx:sword", R"({"amount": 5})", "no row with that key"},
        {"accessory_data", "fx:ring", R"({"kind": 7})", "kind 7 is a weapon kind, not an accessory's (6 or 8)"},
        {"accessory_data", "fx:band", R"({"kind": 8})", ""},
        {"special_conditions", "fx:bare", R"({"arg": 1})", "its primitive is not one of 0-5 (a new row must give one)"},
        {"special_conditions", "fx:rich", R"({"primitive": 2, "op": 0, "arg": 3})", ""},
    };
    std::map<std::string, std::string> files;
    for (const auto& c : cases)
        files[c.table] += std::string(files[c.table].empty() ? "" : ", ") + "\"" + c.row + "\": " + c.fields;
    for (const auto& f : files)
        put(m + "/tables/" + f.first + ".json",
            "{\"format\": \"" + f.first + "-v1\", \"rows\": {" + f.second + "}}");
    ProgramRun v = validate({"--validate-mod", "fx"});
    ProgramRun g = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    int errors = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string line =
            "tables/" + std::string(c.table) + ".json row \"" + c.row + "\" rejected: " + c.why + "\n";
        if (c.why.empty()) {
            for (const std::string& text : {v.out, g.err})
                for (const std::string& said : {"\"" + std::string(c.row) + "\" rejected", std::string(c.row) + " rejected"})
                    EXPECT_EQ(text.find(said), std::string::npos) << text;
            continue;
        }
        EXPECT_NE(v.out.find("  error   " + line), std::string::npos) << v.out;
        EXPECT_NE(g.err.find("[tables] " + m + "/" + line), std::string::npos) << g.err;
        errors++;
    }
    EXPECT_NE(v.out.find("summary: 1 mod, 1 with errors, " + std::to_string(errors) + " errors, 0 warnings, "),
              std::string::npos)
        << v.out;
}

// A mod file that is a link out of the mod's folder is never read: the
// report and the start name the mod's file, once; the rest of the mod loads.
TEST_F(ModderRun, ALinkOutOfTheModIsRefusedAndTheRestLoads) {
    everyKind("kit");
    const std::string outside = tmp + "/outside.json";
    put(outside, "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amount\": 1}}}");
    // A table the start reads, and a disc file the game reads only when it
    // asks for it: the start names both.
    for (const std::string& rel : {std::string("tables/money_required.json"), "files/" + discRel}) {
        std::filesystem::remove(m0("kit") + "/" + rel);
        std::filesystem::create_symlink(outside, m0("kit") + "/" + rel);
    }
    ProgramRun r = validate({"--validate-mod", "kit"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    ProgramRun g = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(g.code, 0) << g.out << g.err;
    for (const std::string& rel : {std::string("tables/money_required.json"), "files/" + discRel}) {
        SCOPED_TRACE(rel);
        EXPECT_NE(r.out.find("  error   " + rel + " refused: a link that leads outside mod kit's folder\n"),
                  std::string::npos)
            << r.out;
        const std::string line = "[files] " + m0("kit") + "/" + rel + " refused: a link that leads outside mod kit's folder";
        EXPECT_NE(g.err.find(line), std::string::npos) << g.err;
        EXPECT_EQ(g.err.find(line), g.err.rfind(line)) << "said once\n" << g.err;
    }
    EXPECT_EQ(g.err.find("money_required patched by mods/kit"), std::string::npos) << g.err;
    EXPECT_NE(g.err.find("[items] item kit:gem = id 403 (based on 5)\n"), std::string::npos) << g.err;
}

// A change of an original in a folder named in upper case (vaskrel/D060) is
// the change the game takes, as it takes vaskrel/d060: no tool calls it a
// new creature. Two mods changing one creature are said with the values in
// force, each field once.
TEST_F(ModderRun, AnOriginalsChangeInUpperCaseIsTakenAndSaidOnce) {
    everyKind("kit");
    modsFixtureAdd(mods, "up", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    char upper[16];
    snprintf(upper, sizeof upper, "D%03d", form);
    put(m0("up") + "/vaskrel/" + upper + "/vaskrel.json",
        R"({"format": "vaskrel-vaskrel-v1", "partner": {"hp": 50}})");
    ProgramRun r = validate({"--validate-mod", "up"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(upper), std::string::npos) << r.out;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(refusals(r.err, "up"), "") << r.err;
    const std::string changed = "[vaskrel] vaskrel qzk:vaskrel/" + std::to_string(form) + " (partner form, row ";
    const size_t at = r.err.find(changed);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(line.find(") changed: hp=50, stats.strength=7"), std::string::npos) << line;
    EXPECT_EQ(line.find("hp=91"), std::string::npos) << line;
    EXPECT_EQ(r.err.find(changed, at + 1), std::string::npos) << r.err;
}

// Two files of one mod whose names differ only in case are one file to the
// game, which reads the one named as it asks: both tools say so once.
TEST_F(ModderRun, TwoNamesThatDifferOnlyInCaseAreSaidOnce) {
    everyKind("kit");
    put(m0("kit") + "/tables/Money_Required.json",
        "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amount\": 1}}}");
    const std::string said = "tables/Money_Required.json and money_required.json differ only in case: "
                             "money_required.json is read and Money_Required.json is ignored, as the game reads the one "
                             "named as it asks, else the first in byte order (keep one; Windows and macOS cannot hold "
                             "both)\n";
    ProgramRun r = validate({"--validate-mod", "kit"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  warning " + said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no table called"), std::string::npos) << r.out;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string line = "[files] " + m0("kit") + "/" + said;
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "said once\n" << r.err;
    EXPECT_NE(r.err.find("[tables] money_required patched by mods/kit (1 rows)\n"), std::string::npos) << r.err;
}

// A new partner's follower is its own field sprite, whatever the other mods
// are called: "partner:<key>" names it in stage patches too, so a mod named
// "partner" with a sprite of the partner's key is skipped, and said.
TEST_F(ModderRun, AModNamedPartnerTakesNothingOfANewPartnersFollower) {
    everyKind("kit");
    modsFixtureAdd(mods, "partner");
    put(m0("partner") + "/sprites/kitpal/000.png", fixIndexedPngOf(16, 16, kPal, [](int x, int) { return x % 4; }));
    put(m0("partner") + "/sprites/kitpal/sprite.json", fileText(m0("kit") + "/sprites/q123abcd/sprite.json"));
    ProgramRun r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[stages] partner: sprite \"partner:kitpal\" skipped: that name is the field sprite of the new "
                         "partner kitpal\n"),
              std::string::npos)
        << r.err;
    // The one sprite of that name is the partner's own, from its folder.
    const size_t said = r.err.find("[stages] sprite partner:kitpal is character ");
    ASSERT_NE(said, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[stages] sprite partner:kitpal is character ", said + 1), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sprites/kitpal rejected"), std::string::npos) << r.err;
}

// A named pipe or a folder where a mod's file should be is refused at once:
// the report gives it as an error naming the file and what it is, the start
// says it once and loads the rest of the mod (a plain open of a pipe waits
// for good: the run's guard would end it).
TEST_F(ModderRun, APipeOrAFolderInAFilesPlaceIsAnErrorAndNeverWaitedOn) {
    everyKind("kit");
    const std::string m = m0("kit");
    const std::string pipe = "Is a named pipe, not a file", folder = "Is a directory";
    const struct {
        std::string file;
        bool pipe;            // else a folder
        std::string finding;  // the report's line, "" for "<file> refused: <what it is>"
        bool atStart;         // the start reads it (sounds, videos and disc files when the game asks)
    } cases[] = {
        {"content/techs.json", true, "", true},
        {"tables/money_required.json", true, "", true},
        {"cards/gem/face.png", true, "", true},
        {"config/stage_banner.json", true, "", true},
        {"sprites/q123abcd/sprite.json", true, "sprites/q123abcd rejected: sprite.json is refused: " + pipe, true},
        {"partners/kitpal/field/000.png", true,
         "partners/kitpal/field rejected: frame 0: partners/kitpal/field/000.png is refused: " + pipe, true},
        {"stages/s200/stage.json", true, "", true},
        {"text/eng/stages.json", true, "", true},
        {"audio/SE01/vag_001.wav", true, "", false},
        {"video/MOVIEOPN.avi", true, "video/MOVIEOPN.avi rejected: " + pipe, false},
        {"files/" + discRel, true, "", true},
        {"files/dat/screen/tlogo01.bin", false, "", true},
        {"partners/kitpal/portrait.png", false, "", true},
        {"content/encounters.json", false, "", true},
    };
    for (const auto& c : cases) {
        const std::string path = m + "/" + c.file;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::remove(path);
        if (c.pipe)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        else
            std::filesystem::create_directories(path);
    }
    ProgramRun r = validate({"--validate-mod", "kit"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    for (const auto& c : cases) {
        const std::string line =
            "  error   " + (c.finding.empty() ? c.file + " refused: " + (c.pipe ? pipe : folder) : c.finding) + "\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    EXPECT_NE(r.out.find("summary: 1 mod, 1 with errors, 14 errors, "), std::string::npos) << r.out;

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string refused = refusals(r.err, "kit");
    for (const auto& c : cases) {
        if (!c.atStart) continue;
        const std::string what = c.pipe ? pipe : folder;
        const std::string line = c.finding.empty() ? m + "/" + c.file + " refused: " + what
                                 : c.file.find("sprite.json") != std::string::npos
                                     ? refusedAs(m, c.file) + " rejected: sprite.json is refused: " + what
                                     : m + "/" + c.file + " is refused: " + what;
        const size_t at = refused.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << refused;
        EXPECT_EQ(at, refused.rfind(line)) << "said once: " << line;
    }
    // The rest of the mod loads.
    EXPECT_NE(r.err.find("[items] item kit:gem = id 403 (based on 5)\n"), std::string::npos) << r.err;
}

// A partner of the disc as the partner export writes it, copied into a mod
// under a folder name of its own (with "name" set to it, as the folder's
// name must be), is valid as it stands and is taken as a new partner: its
// first form is the creature the disc's partner starts as, and its icon and
// equipment are the disc partner's.
// A file of a mod past its kind's limit (one byte past it, or a sparse
// gigabyte) is refused by its size, unread: the report gives it as an error
// naming the file and its size, the start says it once in the same words,
// and the rest of the mod loads. A face of exactly the limit is taken.
// Neither run takes a gigabyte into memory: the peak of each, measured in a
// child of its own, stays under the size of one such file.
TEST_F(ModderRun, AFilePastItsKindsLimitIsRefusedBySizeUnread) {
    namespace fs = std::filesystem;
    everyKind("kit");
    const std::string m = m0("kit");
    const uint64_t giga = 1ull << 30;
    const std::string json = " bytes, more than the 32 MB (33554432 bytes) a JSON document may hold";
    const std::string picture = " bytes, more than the 64 MB (67108864 bytes) a picture may hold";
    const struct {
        std::string file;
        uint64_t size;
        std::string said;  // the start's line and, without the mod's folder ("@/"), the report's
        bool atStart;      // the start reads it (a text file when the game shows its text, a disc file when it asks)
    } cases[] = {
        {"content/techs.json", FILE_JSON_MAX + 1ull, "@/content/techs.json rejected: 33554433" + json, true},
        {"tables/money_required.json", giga, "@/tables/money_required.json rejected: 1073741824" + json, true},
        {"config/transitions.json", giga, "@/config/transitions.json rejected: 1073741824" + json, true},
        {"stages/s200/stage.json", giga, "@/stages/s200/stage.json rejected: 1073741824" + json, true},
        {"text/eng/stages.json", giga, "@/text/eng/stages.json rejected: 1073741824" + json, true},
        {"text/eng/esaskmap.json", giga, "@/text/eng/esaskmap.json rejected: 1073741824" + json, false},
        {"sprites/q123abcd/sprite.json", giga, "@/sprites/q123abcd rejected: sprite.json is refused: 1073741824" + json,
         true},
        {"partners/kitpal/field/000.png", FILE_PICTURE_MAX + 1ull,
         "@/partners/kitpal/field rejected: frame 0: @/partners/kitpal/field/000.png is refused: 67108865" + picture,
         true},
        {"cards/gem/face.png", FILE_CARD_FACE_MAX + 1ull,
         "@/cards/gem/face.png card \"kit:gem\" art rejected: 1048577 bytes, more than the 1 MB (1048576 bytes) a "
         "card's face may hold (the base's art is used)",
         true},
        {"files/" + discRel, FILE_DISC_FORM_MAX + 1ull,
         "@/files/" + discRel +
             " rejected: 67108865 bytes, more than the 64 MB (67108864 bytes) a file in the disc's form may hold",
         false},
    };
    const auto with = [](std::string said, const std::string& folder) {
        for (size_t at = said.find("@/"); at != std::string::npos; at = said.find("@/", at))
            said.replace(at, 2, folder);
        return said;
    };
    for (const auto& c : cases) {
        put(m + "/" + c.file, std::string());
        fs::resize_file(m + "/" + c.file, c.size);
    }
    // A face of exactly the limit.
    put(m + "/cards/fits/card.json", "{\"format\": \"cards-card-v1\", \"base\": 1, \"title\": {\"eng\": \"Fits\"}}");
    const std::vector<uint8_t> face =
        fixPngPaddedTo(fixIndexedPngOf(32, 32, kPal, [](int x, int y) { return (x + y) % 4; }), FILE_CARD_FACE_MAX);
    ASSERT_EQ(face.size(), (size_t)FILE_CARD_FACE_MAX);
    put(m + "/cards/fits/face.png", face);

    // Each run in a child of its own, which says its peak memory with what it said.
    const auto measured = [&](const std::vector<std::string>& args, const std::string& env, long* peakMb) {
        const std::string said = withinDeadline(
            [&] {
                const ProgramRun r = runProgram(tmp, env, args);
                struct rusage use;
                getrusage(RUSAGE_CHILDREN, &use);
                return std::to_string(use.ru_maxrss / 1024) + " " + std::to_string(r.code) + "\n" + r.out + "\f" + r.err;
            },
            600);
        ProgramRun r;
        const size_t space = said.find(' '), line = said.find('\n'), page = said.find('\f');
        if (space == std::string::npos || line == std::string::npos || page == std::string::npos) {
            r.err = said;
            return r;
        }
        *peakMb = atol(said.c_str());
        r.code = atoi(said.c_str() + space + 1);
        r.out = said.substr(line + 1, page - line - 1);
        r.err = said.substr(page + 1);
        return r;
    };
    long peak = 0;
    ProgramRun r = measured({img.cue, "--validate-mod", "kit"}, "", &peak);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_LT(peak, 1024) << "MB at the peak of the validation";
    for (const auto& c : cases) {
        const std::string line = "  error   " + with(c.said, "") + "\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        EXPECT_EQ(r.out.find(line), r.out.rfind(line)) << "said once: " << line;
    }
    EXPECT_EQ(r.out.find("cards/fits"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("summary: 1 mod, 1 with errors, " + std::to_string(std::size(cases)) + " errors, "),
              std::string::npos)
        << r.out;

    r = measured({img.cue, "10"}, "QZK_LOG=mods", &peak);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_LT(peak, 1024) << "MB at the peak of the start";
    const std::string refused = refusals(r.err, "kit");
    for (const auto& c : cases) {
        if (!c.atStart) continue;
        const std::string said = with(c.said, m + "/");
        const size_t at = r.err.find(said);
        EXPECT_NE(at, std::string::npos) << said << "\n" << refused;
        EXPECT_EQ(at, r.err.rfind(said)) << "said once: " << said;
    }
    EXPECT_EQ(refused.find("cards/fits"), std::string::npos) << refused;
    EXPECT_NE(r.err.find("[items] item kit:gem = id 403 (based on 5)\n"), std::string::npos) << r.err;
}

// A new stage whose stage.json, or one of whose pictures, is a sparse
// gigabyte is refused by that file's name and size, not as a file that
// could not be read.
TEST_F(ModderRun, ANewStagesFilesPastTheirLimitAreRefusedBySize) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(QZK_SOURCE_DIR) / "docs/modding";
    guideDisc();
    const struct {
        const char* file;
        const char* words;
    } cases[] = {
        {"stage.json", "1073741824 bytes, more than the 32 MB (33554432 bytes) a JSON document may hold"},
        {"floor.png", "1073741824 bytes, more than the 64 MB (67108864 bytes) a picture may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(mods);
        fs::create_directories(mods);
        // The new stage's mod and the one it requires.
        for (const char* name : {"harbor", "tonic"})
            fs::copy(docs / "examples" / name, mods + "/" + name, fs::copy_options::recursive);
        const std::string path = mods + "/harbor/stages/pier/" + c.file;
        fs::resize_file(path, 1ull << 30);
        ProgramRun r = validate({"--validate-mod", "harbor"});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        const std::string said = std::string("  error   stages/pier/") + c.file + " rejected: " + c.words + "\n";
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
        EXPECT_EQ(r.out.find("could not be read"), std::string::npos) << r.out;
        r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string line = "[stages] " + path + " rejected: " + c.words + "\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << refusals(r.err, "harbor");
        EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "said once";
    }
}

TEST_F(ModderRun, AnExportedPartnerCopiedIntoAModIsTheSamePartner) {
    namespace fs = std::filesystem;
    // Partner 3's first form: creature row 3, whose id is not 3, so that a
    // row written where an id is read names another creature.
    const int row = 3, id = content.vaskrel[row * 88] | content.vaskrel[row * 88 + 1] << 8;
    ASSERT_NE(id, row);
    DiscSpec spec = disc();
    for (const auto& [path, bytes] : peFixDiscFiles()) {
        // Clang before 16 cannot capture a structured binding in a lambda.
        const std::string& name = path;
        auto same = std::find_if(spec.files.begin(), spec.files.end(), [&](const DiscEntry& e) { return e.path == name; });
        if (same != spec.files.end()) spec.files.erase(same);
        spec.files.push_back(discFile(path, bytes));
    }
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/partners", &img, &err)) << err;
    put(tmp + "/user/settings.ini", std::string("[data]\nexport_partners = all\nexport_stages = off\nexport_raw = off\n"
                                                "export_menus = off\nexport_stage_objects = off\nexport_cards = off\n"
                                                "export_sprites = off\n"));
    ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const fs::path exported = tmp + "/user/data/partners/tamblin";
    ASSERT_TRUE(fs::is_directory(exported)) << r.err;
    std::string json = fileText((exported / "partner.json").string());
    ASSERT_NE(json.find("\"firstForm\": \"qzk:vaskrel/" + std::to_string(id) + "\",\n"), std::string::npos) << json
                                                                                                        << r.err;

    modsFixtureAdd(mods, "again",
                   "{\"format\": \"mod-v1\", \"version\": \"1.0.0\", \"kind\": \"content\", \"author\": \"tests\", "
                   "\"description\": \"an exported partner\"}");
    const fs::path copy = m0("again") + "/partners/tamblin2";
    fs::create_directories(copy.parent_path());
    fs::copy(exported, copy, fs::copy_options::recursive);
    const std::string name = "\"name\": \"tamblin\"";
    ASSERT_NE(json.find(name), std::string::npos) << json;
    json.replace(json.find(name), name.size(), "\"name\": \"tamblin2\"");
    put((copy / "partner.json").string(), json);

    r = validate({"--validate-mod", "again"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("  error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  ok"), std::string::npos) << r.out;

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(refusals(r.err, "again"), "") << r.err;
    const std::string taken = "[partners] partner again:tamblin2 = index 8, first form row " + std::to_string(row) +
                              ", art/equipment like partner 3\n";
    EXPECT_NE(r.err.find(taken), std::string::npos) << taken << r.err;
}

// A data folder that cannot be written is said once, with the system's
// reason, and nothing is exported to it; the game still starts.
TEST_F(ModderRun, AnUnwritableDataFolderIsSaidOnceAndTheExportsStop) {
    put(tmp + "/blocker", std::string("a file where the data folder's parent should be"));
    const std::string data = tmp + "/blocker/data";
    ProgramRun r = runProgram(tmp, "QZK_DATA_DIR=" + data, {img.cue, "10"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string line =
        "boot: the data folder " + data + " cannot be written (Not a directory): nothing is exported this run\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot create"), std::string::npos) << r.err;
}

// A data folder that is there but cannot be written (a read-only mount of
// it, in a mount namespace of the run's own): nothing is written to it, and
// the player's edited configuration there is still read.
TEST_F(ModderRun, AReadOnlyDataFolderIsStillRead) {
    namespace fs = std::filesystem;
    if (system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for a read-only folder";
    put(tmp + "/user/settings.ini", std::string("[data]\nexport_partners = off\nexport_stages = off\nexport_raw = off\n"
                                                "export_menus = off\nexport_stage_objects = off\nexport_cards = off\n"
                                                "export_sprites = off\n"));
    ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string data = tmp + "/user/data", banner = data + "/config/stage_banner.json";
    std::string text = fileText(banner);
    const std::string hold = "\"hold_frames\": 45";
    ASSERT_NE(text.find(hold), std::string::npos) << text;
    put(banner, text.replace(text.find(hold), hold.size(), "\"hold_frames\": 99"));
    std::map<std::string, fs::file_time_type> before;
    for (const auto& e : fs::recursive_directory_iterator(data)) before[e.path().string()] = e.last_write_time();

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"},
                   "unshare -rm sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec env \"$@\"' '" + data + "' ");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string line =
        "boot: the data folder " + data + " cannot be written (Read-only file system): nothing is exported this run\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
    EXPECT_NE(r.err.find("[config] stage_banner from default+data\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    std::map<std::string, fs::file_time_type> after;
    for (const auto& e : fs::recursive_directory_iterator(data)) after[e.path().string()] = e.last_write_time();
    EXPECT_TRUE(after == before) << "the data folder is left as it was";
}

// The example mods of the modding guide (docs/modding/examples), so that the
// guide cannot drift from the program: each file a guide shows under its
// path is that example's file, every text file of the examples is shown in
// both guides, and each example validates "ok" and loads without a refusal
// over a disc that holds what the examples change (creature 3 a partner
// form, the title logo's 8x2 pictures, the file the files/ example replaces,
// the text file the new stage's lines are added to).
TEST_F(ModderRun, TheGuidesExampleModsAreValidAndLoadWithoutARefusal) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(QZK_SOURCE_DIR) / "docs/modding";
    std::vector<std::string> names, textFiles;
    for (const auto& e : fs::directory_iterator(docs / "examples"))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"brighter", "harbor", "tonic"}));
    for (const auto& e : fs::recursive_directory_iterator(docs / "examples"))
        if (e.is_regular_file() && e.path().extension() == ".json")
            textFiles.push_back(fs::relative(e.path(), docs).string());

    for (const char* guide : {"README.md", "README.en.md"}) {
        SCOPED_TRACE(guide);
        const std::string text = fileText((docs / guide).string());
        ASSERT_FALSE(text.empty());
        for (const std::string& name : names) EXPECT_NE(text.find("(examples/" + name + ")"), std::string::npos) << name;
        // Fenced blocks whose opening line names a file: "```json examples/...".
        std::vector<std::string> shown;
        for (size_t at = text.find("```json examples/"); at != std::string::npos;
             at = text.find("```json examples/", at + 1)) {
            const size_t eol = text.find('\n', at);
            const size_t end = text.find("\n```\n", eol);
            ASSERT_NE(end, std::string::npos);
            const std::string rel = text.substr(at + 8, eol - at - 8);
            shown.push_back(rel);
            EXPECT_EQ(text.substr(eol + 1, end + 1 - (eol + 1)), fileText((docs / rel).string())) << rel;
        }
        for (const std::string& rel : textFiles)
            EXPECT_NE(std::find(shown.begin(), shown.end(), rel), shown.end()) << rel << " is not shown";
    }

    guideDisc();
    fs::create_directories(mods);
    fs::copy(docs / "examples", mods, fs::copy_options::recursive);

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ProgramRun r = validate({"--validate-mod", name});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("  error"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n  ok"), std::string::npos) << r.out;
    }
    ProgramRun r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[mods] 3 active in " + mods + " (alphabetical order): brighter tonic harbor\n"),
              std::string::npos)
        << r.err;
    for (const std::string& name : names) EXPECT_EQ(refusals(r.err, name), "") << r.err;
    for (const char* line : {"[items] item tonic:tonic = id 403 (based on 5)\n",
                             "[techs] tech tonic:surge = id 444 (based on 3)\n",
                             "[cards] card tonic:spark = id 317 (based on 1)\n", "[partners] partner tonic:quell = id ",
                             "[tables] money_required patched by mods/tonic (1 rows)\n",
                             "[models] tonic:mole: ", "[vaskrel] vaskrel \"tonic:mole\": own partner info row "})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    EXPECT_EQ(r.err.find(" model \"tonic:mole\" warning: motion slots"), std::string::npos) << "every slot filled"
                                                                                          << r.err;

    // The mole's model.json with a key typed wrong: the validator names its
    // file and the nearest key, as both guides show it, and exits 1; the
    // start refuses the model with the same words.
    const std::string meta = mods + "/tonic/vaskrel/mole/model/model.json";
    const std::string good = fileText(meta);
    std::string text = good;
    text.replace(text.find("\"scale\""), 7, "\"scael\"");
    put(meta, text);
    const std::string finding =
        "vaskrel/mole/model/model.json model \"tonic:mole\" rejected: unknown key \"scael\" (did you mean \"scale\"?)";
    for (const char* guide : {"README.md", "README.en.md"})
        EXPECT_NE(fileText((docs / guide).string()).find("`" + finding + "`"), std::string::npos) << guide;
    ProgramRun typo = validate({"--validate-mod", "tonic"});
    EXPECT_EQ(typo.code, 1) << typo.out << typo.err;
    EXPECT_NE(typo.out.find("\n  error   " + finding + "\n"), std::string::npos) << typo.out;
    EXPECT_NE(typo.out.find("summary: 1 mod, 1 with errors, 1 error, "), std::string::npos) << typo.out;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    EXPECT_NE(r.err.find("[models] " + mods + "/tonic/" + finding + "\n"), std::string::npos) << r.err;

    // Values of the model.json the game cannot take: the validator says each
    // with the value, as the start does.
    const struct {
        std::string from, to;  // the edit of the good model.json
        std::string finding;   // the report's line and the start's
    } faults[] = {
        {"\"scale\"", "\"info\": {\"height\": 32768}, \"scale\"",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"info.height\" 32768 is not a whole number "
         "from -32768 to 32767"},
        {"\"scale\"", "\"info\": {\"distance\": -32769}, \"scale\"",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"info.distance\" -32769 is not a whole "
         "number from -32768 to 32767"},
        {"\"scale\"", "\"template\": \"qzk:vaskrel/9999\", \"scale\"",
         "warning vaskrel/mole/vaskrel.json vaskrel \"tonic:mole\" model \"tonic:mole\": its \"template\" "
         "qzk:vaskrel/9999 is not an original partner form, so the base's fighter gives the battle its place and "
         "camera (the model is drawn all the same)"},
        {"\"name\": \"mole\"", "\"name\": \"a b\"",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"name\" \"a b\" is not letters, digits, "
         "- and _"},
        // Values of the wrong kind, which the bake would pass over, and the
        // scale's edge.
        {"\"scale\": 1000", "\"scale\": \"1000\"",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"scale\" \"1000\" is not a number above 0: "
         "the game units one glTF unit makes"},
        {"\"scale\": 1000", "\"scale\": 0",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"scale\" 0 is not a number above 0: the "
         "game units one glTF unit makes"},
        {"\"scale\"", "\"yaw\": \"abc\", \"scale\"",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"yaw\" \"abc\" is not a number: a turn in "
         "degrees"},
        {"\"scale\"", "\"normals\": \"soft\", \"scale\"",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: \"normals\" \"soft\" is not \"smooth\" or "
         "\"flat\""},
        // A motion's "loop" is true or false, a number no answer; its "end" is named.
        {"\"1\": \"idle\"", "\"1\": {\"animation\": \"idle\", \"loop\": 1}",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: motion slot 1: \"loop\" 1 is not true or "
         "false"},
        {"\"1\": \"idle\"", "\"1\": {\"animation\": \"idle\", \"end\": \"stop\"}",
         "error   vaskrel/mole/model/model.json model \"tonic:mole\" rejected: motion slot 1: \"end\" is \"idle\" or "
         "\"hold\", not \"stop\""},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.finding);
        text = good;
        ASSERT_NE(text.find(f.from), std::string::npos);
        text.replace(text.find(f.from), f.from.size(), f.to);
        put(meta, text);
        ProgramRun v = validate({"--validate-mod", "tonic"});
        EXPECT_EQ(v.code, f.finding[0] == 'e' ? 1 : 0) << v.out << v.err;
        EXPECT_NE(v.out.find("\n  " + f.finding + "\n"), std::string::npos) << v.out;
        r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
        const std::string said = f.finding.substr(f.finding.find(' ', 0) + 1);
        EXPECT_NE(r.err.find(mods + "/tonic/" + said.substr(said.find_first_not_of(' ')) + "\n"), std::string::npos)
            << r.err;
    }

    // A named pipe or a folder in model.json's place: refused by what it is,
    // never taken for a model folder without one.
    for (const bool pipe : {true, false}) {
        fs::remove(meta);
        if (pipe)
            ASSERT_EQ(mkfifo(meta.c_str(), 0600), 0);
        else
            fs::create_directories(meta);
        const std::string what = pipe ? "Is a named pipe, not a file" : "Is a directory";
        ProgramRun v = validate({"--validate-mod", "tonic"});
        EXPECT_EQ(v.code, 1) << v.out << v.err;
        EXPECT_NE(v.out.find("\n  error   vaskrel/mole/model/model.json refused: " + what + "\n"), std::string::npos)
            << v.out;
        EXPECT_EQ(v.out.find("has no model.json"), std::string::npos) << v.out;
        r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
        EXPECT_NE(r.err.find("[models] " + meta + " refused: " + what + "\n"), std::string::npos) << r.err;
        fs::remove(meta);
    }

    // Its picture not a PNG instead: the validator names the glTF and the
    // picture it names, and the start refuses the model with the same words.
    put(meta, good);
    put(mods + "/tonic/vaskrel/mole/model/model.png", "GIF89a");
    const std::string texture = "vaskrel/mole/model/model.gltf model \"tonic:mole\" rejected: images[0] \"model.png\": "
                                "the texture is not a PNG (convert it to PNG)";
    ProgramRun picture = validate({"--validate-mod", "tonic"});
    EXPECT_EQ(picture.code, 1) << picture.out << picture.err;
    EXPECT_NE(picture.out.find("\n  error   " + texture + "\n"), std::string::npos) << picture.out;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    EXPECT_NE(r.err.find("[models] " + mods + "/tonic/" + texture + "\n"), std::string::npos) << r.err;

    // A value past its range, as both guides show it: the range and the
    // value given, in the validator and in the start's log.
    const std::string items = mods + "/tonic/content/items.json";
    text = fileText(items);
    ASSERT_NE(text.find("\"price\": 120,"), std::string::npos);
    text.replace(text.find("\"price\": 120,"), 13, "\"price\": 70000,");
    put(items, text);
    const std::string price = "field \"price\" rejected: a whole number 0..65535, not 70000";
    for (const char* guide : {"README.md", "README.en.md"})
        EXPECT_NE(fileText((docs / guide).string()).find("`" + price + "`"), std::string::npos) << guide;
    const std::string priced = "content/items.json item \"tonic:tonic\" " + price + "\n";
    ProgramRun past = validate({"--validate-mod", "tonic"});
    EXPECT_EQ(past.code, 1) << past.out << past.err;
    EXPECT_NE(past.out.find("\n  error   " + priced), std::string::npos) << past.out;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    EXPECT_NE(r.err.find("[items] " + mods + "/tonic/" + priced), std::string::npos) << r.err;
}

// The commands of the guide's "commands" section (its lines "    qzk ..."),
// the same in both languages, each run as the guide shows it over the
// guide's examples copied into the mods folder: a new mod of each kind the
// guide names, with the folders it says; the validation of one mod and of
// all, with the disc named, with the disc the game remembers, and with none
// (which checks nothing, as the guide says); the list; every export.
TEST_F(ModderRun, TheGuidesCommandsRunAsItShowsThem) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(QZK_SOURCE_DIR) / "docs/modding";
    auto commands = [&](const char* guide) {
        std::vector<std::string> found;
        const std::string text = fileText((docs / guide).string());
        for (size_t at = text.find("\n    qzk "); at != std::string::npos; at = text.find("\n    qzk ", at + 1))
            found.push_back(text.substr(at + 5, text.find('\n', at + 1) - at - 5));
        return found;
    };
    const std::vector<std::string> shown = {"qzk --new-mod <name> [--kind <kinds>]",
                                            "qzk <disc.bin> --validate-mod <name>", "qzk <disc.bin> --validate-mods",
                                            "qzk --list-mods", "qzk <disc.bin> --export-all",
                                            "qzk <disc.bin> 900 pier.png 0 \"mode:300,field,still,reach:300\""};
    EXPECT_EQ(commands("README.en.md"), shown);
    EXPECT_EQ(commands("README.md"),
              (std::vector<std::string>{"qzk --new-mod <nombre> [--kind <tipos>]",
                                        "qzk <disco.bin> --validate-mod <nombre>", "qzk <disco.bin> --validate-mods",
                                        "qzk --list-mods", "qzk <disco.bin> --export-all",
                                        "qzk <disco.bin> 900 pier.png 0 \"mode:300,field,still,reach:300\""}));
    guideDisc();
    fs::create_directories(mods);
    fs::copy(docs / "examples", mods, fs::copy_options::recursive);
    // The guide's words, placeholders filled in and the shell's quotes taken
    // off, in the environment env.
    auto run = [&](std::string line, const std::string& name, const std::string& kinds, const std::string& env = "") {
        line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"<disc.bin>", img.cue},
                 {"<name>", name},
                 {" [--kind <kinds>]", kinds.empty() ? "" : " --kind " + kinds}})
            if (line.find(from) != std::string::npos) line.replace(line.find(from), from.size(), to);
        std::vector<std::string> args;
        for (size_t at = 4; at <= line.size();) {
            const size_t end = std::min(line.find(' ', at), line.size());
            args.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        return runProgram(tmp, env, args);
    };

    const struct {
        const char* name;
        const char* kinds;
        std::vector<std::string> folders;
    } made[] = {
        {"fresh", "", {"audio", "config", "files", "images", "tables", "text", "video"}},
        {"stuff", "content", {"content", "tables"}},
        {"pics", "text,images", {"images", "text"}},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.name);
        ProgramRun r = run(shown[0], m.name, m.kinds);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("created " + m0(m.name) + "\n"), 0u) << r.out;
        std::vector<std::string> folders;
        for (const auto& e : fs::directory_iterator(m0(m.name)))
            if (e.is_directory()) folders.push_back(e.path().filename().string());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, m.folders);
        for (const char* file : {"mod.json", "README.txt"})
            EXPECT_TRUE(fs::is_regular_file(m0(m.name) + "/" + file)) << file;
    }
    // The README.txt a new mod gets is in Spanish whatever the game's
    // language, and both guides say so where they show the command.
    put(tmp + "/user/settings.ini", "[language]\ngame = english\n");
    ProgramRun english = run(shown[0], "inenglish", "");
    EXPECT_EQ(english.code, 0) << english.out << english.err;
    EXPECT_EQ(fileText(m0("inenglish") + "/README.txt").find("Mod del port de"), 0u);
    fs::remove_all(m0("inenglish"));
    fs::remove(tmp + "/user/settings.ini");
    for (const auto& [guide, said] : {std::pair{"README.en.md", "a `README.txt` (a short\nguide to a mod's parts, "
                                                                "written in Spanish whatever the game's language;"},
                                      std::pair{"README.md", "un\n`README.txt` (una guía breve de las partes de un "
                                                             "mod, escrita en español sea\ncual sea el idioma del "
                                                             "juego;"}}) {
        const std::string text = fileText((docs / guide).string());
        EXPECT_LT(text.find(said), text.find("\n    qzk <")) << guide;
    }

    for (const char* name : {"brighter", "harbor", "tonic", "fresh"}) {
        SCOPED_TRACE(name);
        ProgramRun r = run(shown[1], name, "");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("validating 1 mod\nmod " + std::string(name) + " ("), 0u) << r.out;
        EXPECT_NE(r.out.find("\n  ok"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("  error"), std::string::npos) << r.out;
    }
    ProgramRun all = run(shown[2], "", "");
    EXPECT_EQ(all.code, 0) << all.out << all.err;
    EXPECT_NE(all.out.find("summary: 6 mods, 0 with errors, 0 errors, "), std::string::npos) << all.out;
    // A mod by the path of a folder kept elsewhere, as the guide says, by an
    // absolute path, with a trailing slash and relative to the working
    // folder: it is found there and checked alone, with the mods beside it
    // loaded (harbor requires tonic); a path to no mod checks nothing.
    // Harbor is out of the mods folder meanwhile.
    fs::create_directories(tmp + "/work/tonic");
    fs::copy(docs / "examples/tonic", tmp + "/work/tonic", fs::copy_options::recursive);
    fs::rename(m0("harbor"), tmp + "/work/harbor");
    for (const std::string& path : {tmp + "/work/harbor", tmp + "/work/harbor/", std::string("../work/harbor")}) {
        SCOPED_TRACE(path);
        ProgramRun byPath = runProgram(tmp, "", {img.cue, "--validate-mod", path}, "cd '" + tmp + "/user' && ");
        EXPECT_EQ(byPath.code, 0) << byPath.out << byPath.err;
        EXPECT_EQ(byPath.out.find("validating 1 mod\nmod harbor ("), 0u) << byPath.out;
        EXPECT_NE(byPath.out.find("\n  ok"), std::string::npos) << byPath.out;
        EXPECT_NE(byPath.out.find("summary: 1 mod, 0 with errors, 0 errors, "), std::string::npos) << byPath.out;
    }
    // A path to no mod is told by the folder it names, as written, even when
    // a mod of that name is installed (tonic is, and a quoted ~ stays a ~).
    const struct {
        std::string path, folder;
    } noMods[] = {
        {tmp + "/work/nosuchmod", tmp + "/work/nosuchmod"},
        {"~/work/tonic/", "~/work/tonic"},
        {"../work/nosuchmod//", "../work/nosuchmod"},
        {tmp + "/elsewhere/harbor", tmp + "/elsewhere/harbor"},
    };
    for (const auto& [guide, path] : {std::pair{"README.en.md", "<path>"}, std::pair{"README.md", "<ruta>"}})
        EXPECT_NE(fileText((docs / guide).string())
                      .find("`validate: there is no mod in the folder \"" + std::string(path) +
                            "\" (a path is read as it is written)`"),
                  std::string::npos)
            << guide;
    for (const auto& n : noMods) {
        SCOPED_TRACE(n.path);
        ProgramRun noMod = runProgram(tmp, "", {img.cue, "--validate-mod", n.path}, "cd '" + tmp + "/user' && ");
        EXPECT_EQ(noMod.code, 2) << noMod.out << noMod.err;
        EXPECT_EQ(noMod.out, "validate: there is no mod in the folder \"" + n.folder +
                                 "\" (a path is read as it is written)\n");
    }
    fs::rename(tmp + "/work/harbor", m0("harbor"));
    for (const char* guide : {"README.en.md", "README.md"})
        EXPECT_NE(fileText((docs / guide).string()).find("`--validate-mod` "), std::string::npos) << guide;

    // Without the disc in the command: the one the game remembers, then none,
    // which each flag says by its own name.
    for (const char* flag : {"--validate-mod", "--validate-mods"})
        for (const char* guide : {"README.en.md", "README.md"})
            EXPECT_NE(fileText((docs / guide).string())
                          .find("`boot: " + std::string(flag) + " needs the disc image: ...`"),
                      std::string::npos)
                << guide << " " << flag;
    put(tmp + "/user/settings.ini", "[disc]\npath = " + img.bin + "\n");
    for (const std::string& shownLine : {shown[1], shown[2]}) {
        const std::string flag = shownLine.substr(shownLine.find("--"), shownLine.find(' ', shownLine.find("--")) -
                                                                             shownLine.find("--"));
        const std::string line = "boot: " + flag + " needs the disc image: ";
        std::string bare = shownLine;
        bare.replace(bare.find(" <disc.bin>"), 11, "");
        SCOPED_TRACE(bare);
        ProgramRun remembered = run(bare, "harbor", "");
        EXPECT_EQ(remembered.code, 0) << remembered.out << remembered.err;
        EXPECT_NE(remembered.out.find("\n  ok"), std::string::npos) << remembered.out;
        fs::remove(tmp + "/user/settings.ini");
        ProgramRun none = run(bare, "harbor", "");
        EXPECT_EQ(none.code, 2) << none.out << none.err;
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.err.find(line), 0u) << none.err;
        put(tmp + "/user/settings.ini", "[disc]\npath = " + img.bin + "\n");
    }
    fs::remove(tmp + "/user/settings.ini");

    // A name that is no mod checks nothing, with the line and the status the
    // guide gives; so does the flag without a name.
    const struct {
        const char *guide, *name, *status;
    } said[] = {{"README.en.md", "<name>", "and exits with status 2"}, {"README.md", "<nombre>", "y termina con el código 2"}};
    for (const auto& g : said)
        EXPECT_NE(fileText((docs / g.guide).string())
                      .find("`validate: no mod called \"" + std::string(g.name) +
                            "\" (--list-mods shows what is installed)`\n" + g.status),
                  std::string::npos)
            << g.guide;
    ProgramRun unknown = run(shown[1], "nosuchmod", "");
    EXPECT_EQ(unknown.code, 2) << unknown.out << unknown.err;
    EXPECT_EQ(unknown.out, "validate: no mod called \"nosuchmod\" (--list-mods shows what is installed)\n");
    ProgramRun nameless = run(shown[1].substr(0, shown[1].find(" <name>")), "", "");
    EXPECT_EQ(nameless.code, 2) << nameless.out << nameless.err;

    ProgramRun list = run(shown[3], "", "");
    EXPECT_EQ(list.code, 0) << list.out << list.err;
    for (const char* name : {"brighter", "fresh", "harbor", "pics", "stuff", "tonic"})
        EXPECT_NE(list.out.find(std::string(name) + " "), std::string::npos) << name << "\n" << list.out;
    EXPECT_NE(list.out.find("6 mods in " + mods + ", 6 enabled\n"), std::string::npos) << list.out;

    // The jump to the example's new stage: the pier, the one new stage of
    // the mods, is mode 0x300, as the start's log says with the guide's
    // QZK_LOG=mods, and the run ends on it.
    std::string jump = shown[5];
    jump.replace(jump.find("pier.png"), 8, tmp + "/pier.png");
    for (const char* guide : {"README.en.md", "README.md"})
        EXPECT_NE(fileText((docs / guide).string()).find("`QZK_LOG=mods`"), std::string::npos) << guide;
    ProgramRun pier = run(jump, "", "", "QZK_LOG=mods");
    EXPECT_EQ(pier.code, 0) << pier.out.substr(0, 4000) << pier.err.substr(0, 4000);
    EXPECT_NE(pier.err.find("[stages] new stage harbor:pier: mode 0x300, "), std::string::npos)
        << pier.err.substr(0, 4000);
    EXPECT_NE(pier.out.find("end: reached mode 0x300 -> end of run\n"), std::string::npos) << pier.out.substr(0, 4000);
    EXPECT_EQ(pier.err.find("names no new stage"), std::string::npos) << pier.err.substr(0, 4000);
    EXPECT_TRUE(fs::is_regular_file(tmp + "/pier.png"));

    // The disc holds no sound bank, and its fighters' model files hold no
    // models: the exports end with the count of those that failed (71 banks
    // and 91 fighters), each named in the log, and the exit status 1.
    ProgramRun exported = run(shown[4], "", "");
    EXPECT_EQ(exported.code, 1) << exported.out.substr(0, 4000) << exported.err.substr(0, 4000);
    EXPECT_NE(exported.out.find("export-all: Done, 162 failed"), std::string::npos) << exported.out.substr(0, 4000);
    EXPECT_NE(exported.err.find("[audio] D0 not exported: "), std::string::npos) << exported.err.substr(0, 4000);
    EXPECT_NE(exported.err.find("[models] fighter 100 not exported: "), std::string::npos)
        << exported.err.substr(0, 4000);
    EXPECT_TRUE(fs::is_regular_file(tmp + "/user/data/stages/s200/stage.json"));
}

// A folder of the mods folder whose name is no mod name is rejected at the
// mod, once, with the character that breaks the rule, and none of its parts
// is refused on its own; the rule's edges (63 and 64 characters, the last
// characters allowed) hold. A mod unpacked a folder too deep is told where
// its mod.json is, and one whose mod.json differs in case is told so.
// --list-mods keeps its columns with a name that is not
// ASCII.
TEST_F(ModderRun, AFolderWhoseNameIsNoModNameIsSaidAtTheModWithTheRule) {
    const std::string rule = "a mod's name is 1 to 63 characters of a-z, A-Z, 0-9, \".\", \"_\" and \"-\"; rename the "
                             "folder";
    const std::string longest(63, 'n'), tooLong(64, 'n');
    const struct {
        std::string folder;  // where mod.json lies, under mods/
        std::string name;    // the mod's row
        std::string why;     // "" for a mod that loads
        std::string file = "mod.json";  // the manifest's name as the mod writes it
    } cases[] = {
        {"My Mod", "My Mod", "the folder's name is not a mod name: it holds a space, and " + rule},
        {"muelle-\xc3\xb1", "muelle-\xc3\xb1", "the folder's name is not a mod name: it holds \"\xc3\xb1\", and " + rule},
        {"semi;colon", "semi;colon", "the folder's name is not a mod name: it holds \";\", and " + rule},
        {"Az09._-", "Az09._-", ""},
        {longest, longest, ""},
        {tooLong, tooLong.substr(0, 60) + "...", "the folder's name is 64 bytes long: " + rule},
        {"seaside-1.0/oops", "seaside-1.0",
         "no readable mod.json (there is one in oops/mod.json, a folder too deep: move what oops holds up into "
         "seaside-1.0)"},
        {"twice/a/b", "twice",
         "no readable mod.json (there is one in a/b/mod.json, a folder too deep: move what a/b holds up into twice)"},
        {"thrice/a/b/c", "thrice", "no readable mod.json"},
        // A manifest a case-blind system would read, named by the letters it has.
        {"shout", "shout", "no readable mod.json (there is MOD.JSON, whose name differs only in case: rename it mod.json)",
         "MOD.JSON"},
        {"title", "title", "no readable mod.json (there is Mod.json, whose name differs only in case: rename it mod.json)",
         "Mod.json"},
        {"spelt", "spelt", "no readable mod.json", "mods.json"},
    };
    for (const auto& c : cases) {
        put(m0(c.folder) + "/" + c.file, std::string(R"({"format": "mod-v1"})"));
        // A part that needs the mod's name, which is said of the mod alone.
        put(m0(c.folder) + "/text/eng/stages.json",
            std::string(R"({"format": "stage-text-v1", "texts": {"hi": "Hi.{fin}"}})"));
    }
    ProgramRun list = runProgram(tmp, "", {"--list-mods"});
    ASSERT_EQ(list.code, 0) << list.err;
    ProgramRun v = validate({"--validate-mods"});
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    ProgramRun g = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(g.err.find("is not a valid name"), std::string::npos) << g.err;
    EXPECT_EQ(v.out.find("is not a valid name"), std::string::npos) << v.out;
    // The columns after the name start where the header's do, counted in
    // characters on the screen.
    auto columnOf = [](const std::string& line, const std::string& word) {
        const size_t at = line.find(word);
        int shown = 0;
        for (size_t i = 0; i < at && at != std::string::npos; i++) shown += (line[i] & 0xc0) != 0x80;
        return at == std::string::npos ? -1 : shown;
    };
    const size_t head = list.out.find("pos  name");
    ASSERT_NE(head, std::string::npos) << list.out;
    const std::string header = list.out.substr(head, list.out.find('\n', head) - head);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string lead = "-    " + c.name + " ";
        const std::string enabled = "    " + c.name + " ";
        size_t at = list.out.find(c.why.empty() ? enabled : lead);
        ASSERT_NE(at, std::string::npos) << list.out;
        at = list.out.rfind('\n', at) + 1;
        const std::string row = list.out.substr(at, list.out.find('\n', at) - at);
        EXPECT_EQ(columnOf(row, c.why.empty() ? " 0  " : " -  ") + 1, columnOf(header, "version")) << row << "\n"
                                                                                                  << header;
        if (c.why.empty()) {
            EXPECT_NE(row.find(" enabled"), std::string::npos) << row;
            EXPECT_NE(v.out.find("mod " + c.name + " (0, assets)\n  ok\n"), std::string::npos) << v.out;
            continue;
        }
        EXPECT_NE(row.find("rejected: " + c.why), std::string::npos) << row;
        // Once at the mod, as its only finding.
        EXPECT_NE(v.out.find("mod " + c.name + "\n  error   " + c.why + "\n"), std::string::npos) << v.out;
        EXPECT_NE(g.err.find(" rejected: " + c.why + "\n"), std::string::npos) << g.err;
    }
}

// Two mods that change one thing: the later in the load order wins, and
// both the validator (at the mod whose change is lost) and the start's log
// say which, for a table field, an encounter slot, a config key, a sample,
// a picture, a stage's actor and a creature; a change by "+k" builds on the
// other and is no override. Where three mods change one thing, each that lost
// is told the last. Many things of one pair are said in a few lines and a
// count.
TEST_F(ModderRun, TwoModsThatChangeOneThingAreSaidWithTheModThatWins) {
    for (const char* name : {"c", "d", "e"})
        modsFixtureAdd(mods, name, R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    // Actor "a:k" is a's, drawn with the guide's sprite; c and d patch its
    // place, e only its x. Encounter 8 slot 2 and the banner's raise are set
    // by c, d and e.
    std::filesystem::create_directories(m0("a"));
    std::filesystem::copy(std::filesystem::path(QZK_SOURCE_DIR) / "docs/modding/examples/harbor/sprites",
                          m0("a") + "/sprites", std::filesystem::copy_options::recursive);
    const std::string patch = R"({"format": "stage-patch-v1", "actors": {"patch": [{"key": "a:k", )";
    put(m0("a") + "/stages/s780/stage.json",
        std::string(R"({"format": "stage-patch-v1", "actors": {"add": [{"key": "k", "sprite": "keeper", "x": 1, )"
                    R"("y": 1}]}})"));
    put(m0("c") + "/stages/s780/stage.json", patch + R"("x": 2, "y": 2}]}})");
    put(m0("d") + "/stages/s780/stage.json", patch + R"("x": 3, "y": 3}]}})");
    put(m0("e") + "/stages/s780/stage.json", patch + R"("x": 4}]}})");
    for (const char* name : {"c", "d", "e"}) {
        put(m0(name) + "/content/encounters.json",
            std::string(R"({"format": "encounters-v1", "encounters": {"8": {"2": {"enemy": 0}}}})"));
        put(m0(name) + "/config/stage_banner.json", std::string(R"({"format": "stage_banner-v1", "raise_px": 9})"));
    }
    // A creature: c sets its hp and strength, d its strength and mp; the hp
    // and mp are one mod's each.
    char creature[16];
    snprintf(creature, sizeof creature, "d%03d", form);
    const std::string changes = "/vaskrel/" + std::string(creature) + "/vaskrel.json";
    put(m0("c") + changes, std::string(R"({"format": "vaskrel-vaskrel-v1", "partner": {"hp": 91, )"
                                       R"("stats": {"strength": 7}}})"));
    put(m0("d") + changes, std::string(R"({"format": "vaskrel-vaskrel-v1", "partner": {"mp": 3, )"
                                       R"("stats": {"strength": 8}}})"));
    const struct {
        std::string what;
        std::vector<std::string> losers;  // none: one mod sets it
        std::string winner;
    } kept[] = {
        {"stages/s780/stage.json actor \"a:k\" \"y\"", {"c"}, "d"},
        {"stages/s780/stage.json actor \"a:k\" \"x\"", {"c", "d"}, "e"},
        {"content/encounters.json encounter 8 slot 2", {"c", "d"}, "e"},
        {"config/stage_banner.json \"raise_px\"", {"c", "d"}, "e"},
        {"vaskrel" + changes.substr(8) + " \"partner\" \"stats\"", {"c"}, "d"},
        {"vaskrel" + changes.substr(8) + " \"partner\" \"hp\"", {}, ""},
    };
    for (const char* name : {"a", "b"}) {
        const std::string m = m0(name);
        modsFixtureAdd(mods, name, R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
        put(m + "/content/encounters.json",
            std::string(R"({"format": "encounters-v1", "encounters": {"7": {"1": {"enemy": 0}}}})"));
        put(m + "/config/stage_banner.json", std::string(R"({"format": "stage_banner-v1", "hold_frames": 90})"));
        put(m + "/images/screen/tlogo01/00.png",
            fixIndexedPngOf(8, 2, kPal, [](int x, int y) { return (x + y) % 4; }));
        std::filesystem::create_directories(m + "/audio/SE01");
        tool("sox -n -r 22050 -c 2 -b 16 '" + m + "/audio/SE01/vag_001.wav' synth 0.05 sine 440");
        put(m + "/files/" + discRel, std::string(name));
        put(m + "/text/eng/estalk01.json", std::string(R"({"file": "ESTALK01.BIN", "format": "text-v1", "strings": []})"));
    }
    // b sets the amount of rows 0-8 whole and adds to row 9: a gives them
    // all. With the five files and values above, the pair changes 14 things
    // (the text documents list none of the file's entries, so the game
    // takes neither).
    std::string rowsA, rowsB;
    for (int r = 0; r <= 9; r++) {
        rowsA += (r > 0 ? ", " : "") + std::string("\"") + std::to_string(r) + "\": {\"amount\": 100}";
        rowsB += (r > 0 ? ", " : "") + std::string("\"") + std::to_string(r) + "\": {\"amount\": " +
                 (r == 9 ? "\"+5\"" : "200") + "}";
    }
    put(m0("a") + "/tables/money_required.json", "{\"format\": \"money_required-v1\", \"rows\": {" + rowsA + "}}");
    put(m0("b") + "/tables/money_required.json", "{\"format\": \"money_required-v1\", \"rows\": {" + rowsB + "}}");

    ProgramRun v = validate({"--validate-mods"});
    // The empty text files are the only errors (below).
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    const std::string lost = " is changed by mods/b too, which loads later and wins\n";
    for (const std::string& what : std::vector<std::string>{"content/encounters.json encounter 7 slot 1",
                                   "config/stage_banner.json \"hold_frames\"", "audio/SE01/vag_001.wav",
                                   "images/screen/tlogo01/00.png", "files/" + discRel}) {
        SCOPED_TRACE(what);
        EXPECT_NE(v.out.find("  warning " + what + lost), std::string::npos) << v.out;
    }
    // Nine table fields: the first five of the pair's things in byte order
    // and a count of the other nine, at a alone; b only wins.
    int tableLines = 0;
    for (int r = 0; r <= 9; r++)
        tableLines += v.out.find("tables/money_required.json row " + std::to_string(r) + " \"amount\"" + lost) !=
                      std::string::npos;
    EXPECT_EQ(v.out.find("row 9 \"amount\""), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("  warning 9 more things are changed by both this mod and mods/b: mods/b wins\n"),
              std::string::npos)
        << v.out;
    EXPECT_EQ(tableLines, 0) << v.out;
    // Both mods' text file is refused by the game, so neither wins: each is said refused.
    EXPECT_EQ(v.out.find("text/eng/estalk01.json is changed"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("  error   text/eng/estalk01.json rejected: entry count 0 differs from the disc's 2\n"),
              std::string::npos)
        << v.out;
    const size_t atB = v.out.find("mod b ("), atC = v.out.find("mod c (");
    ASSERT_NE(atB, std::string::npos) << v.out;
    ASSERT_NE(atC, std::string::npos) << v.out;
    EXPECT_EQ(v.out.substr(atB, atC - atB).find("mods/a"), std::string::npos) << v.out;
    // The stage's visit says its actor's fields on the ledger, as the start
    // says the rest.
    ProgramRun g = runProgram(tmp, "", {img.cue, "1200", "", "0", "warp:780,reach:2D7"});
    ASSERT_EQ(g.code, 0) << g.err;
    EXPECT_NE(g.out.find("end: reached mode 0x2D7 -> end of run\n"), std::string::npos) << g.out;
    for (const auto& c : kept) {
        SCOPED_TRACE(c.what);
        for (const std::string& loser : c.losers) {
            const size_t at = v.out.find("mod " + loser + " (");
            const size_t end = v.out.find("\nmod ", at + 1);
            ASSERT_NE(at, std::string::npos) << v.out;
            const std::string found = v.out.substr(at, end == std::string::npos ? end : end - at);
            EXPECT_NE(found.find("  warning " + c.what + " is changed by mods/" + c.winner +
                                 " too, which loads later and wins\n"),
                      std::string::npos)
                << v.out;
            // Said once, at the mod that lost, with the mod that wins at last.
            EXPECT_EQ(found.find(c.what + " is changed by mods/", found.find(c.what) + 1), std::string::npos)
                << v.out;
            const std::string line = "[mods] " + c.what + ": mods/" + c.winner + " wins over mods/" + loser +
                                     " (the later in the load order)\n";
            const size_t said = g.err.find(line);
            EXPECT_NE(said, std::string::npos) << g.err;
            EXPECT_EQ(g.err.find(line, said + 1), std::string::npos) << g.err;
        }
        size_t lines = 0;
        for (size_t at = g.err.find("[mods] " + c.what + ": "); at != std::string::npos;
             at = g.err.find("[mods] " + c.what + ": ", at + 1))
            lines++;
        EXPECT_EQ(lines, c.losers.size()) << g.err;
        if (c.losers.empty()) {
            EXPECT_EQ(v.out.find(c.what), std::string::npos) << v.out;
        }
    }
    EXPECT_EQ(g.err.find("overrides the value"), std::string::npos) << g.err;

    // The start's log: the first three things of the pair, then one line
    // with the count of the rest, which with the three makes the
    // validator's 14 but the picture, which the game has not read by then.
    // The files whose reader needs no disc file are said as the mods load,
    // before any other reader says what it takes: the sample, then the disc
    // file, then the config's key, and the table's rows are among those
    // counted. The pairs of c, d and e change three things or fewer: they
    // have no count.
    size_t said = 0;
    for (size_t at = g.err.find(": mods/b wins over mods/a (the later in the load order)\n"); at != std::string::npos;
         at = g.err.find(": mods/b wins over mods/a (the later in the load order)\n", at + 1))
        said++;
    EXPECT_EQ(said, 4u) << g.err;  // three things and the count
    const std::string more = "[mods] and 10 more things: mods/b wins over mods/a (the later in the load order)\n";
    const std::string file = "[mods] files/" + discRel + ": mods/b wins over mods/a (the later in the load order)\n";
    EXPECT_NE(g.err.find(more), std::string::npos) << g.err;
    EXPECT_EQ(g.err.find(" more thing"), g.err.rfind(" more thing")) << g.err;
    EXPECT_EQ(firstLineOutOfOrder(g.err, {"[mods] audio/SE01/vag_001.wav: mods/b wins over mods/a (the later in the load "
                                          "order)\n",
                                          file.c_str(),
                                          "[mods] config/stage_banner.json \"hold_frames\": mods/b wins over mods/a (the "
                                          "later in the load order)\n",
                                          more.c_str()}),
              "")
        << g.err;
    EXPECT_EQ(g.err.find("[mods] images/screen/tlogo01/00.png: mods/b"), std::string::npos) << g.err;
    EXPECT_EQ(g.err.find("[mods] tables/money_required.json row 1 \"amount\": mods/b wins over mods/a"),
              std::string::npos)
        << g.err;
}

// A row or a value that names an entry its mod defines but that was refused
// says so, not that no mod defines it; a name no mod defines is said as
// before. The value at fault and the base are named in the messages of an
// encounter slot, of an item's effect and of a value of the wrong kind in
// each content document; a line without {fin} is a warning,
// its first three names and a count in one line ("..." only past three).
TEST_F(ModderRun, AMessageNamesTheValueAtFaultAndARefusedEntry) {
    const std::string m = m0("fx");
    modsFixtureAdd(mods, "fx", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    put(m + "/content/items.json",
        R"({"format": "items-v1", "new": {"bad": {"base": 999, "name": {"eng": "Bad"}},
            "plain": {"base": 5, "name": {"eng": "Plain"}, "effect": {"amount": 1}},
            "odd": {"base": 43, "name": {"eng": "Odd"}, "effect": [1]},
            "utf": {"base": 5, "name": {"eng": "G)" "\xff" R"(m", "spa": "Gema"}}}})");
    put(m + "/tables/shop_stock.json",
        std::string(R"({"format": "shop_stock-v1", "rows": {"0": {"items": {"add": ["fx:ghost"]}}}})"));
    put(m + "/tables/item_effects.json",
        std::string(R"({"format": "item_effects-v1", "rows": {"fx:bad": {"amount": 5}, "fx:none": {"amount": 5}}})"));
    put(m + "/content/encounters.json",
        std::string(R"({"format": "encounters-v1", "encounters": {"7": {"1": {"enemy": "fx:nobody"}, "2": {"enemy": 5.5}}}})"));
    put(m + "/text/eng/stages.json",
        std::string(R"({"format": "stage-text-v1", "texts": {"a": "A", "b": "B{fin}", "c": "C", "d": "D", "e": "E"}})"));
    put(m + "/text/spa/stages.json",
        std::string(R"({"format": "stage-text-v1", "texts": {"a": "A", "b": "B{fin}", "c": "C{fin}", "d": "D{fin}", "e": "E{fin}"}})"));
    put(m + "/text/fra/stages.json",
        std::string(R"({"format": "stage-text-v1", "texts": {"a": "A", "b": "B{fin}", "c": "C", "d": "D", "e": "E{fin}"}})"));
    // A value of the wrong kind in each content document, and a change of
    // an original in a folder of too few figures.
    const std::string formText = std::to_string(form);
    char changed[16];
    snprintf(changed, sizeof changed, "d%03d", form);
    put(m + "/cards/list/card.json",
        std::string(R"({"format": "cards-card-v1", "base": 1, "title": {"eng": "L"}, "effect": [1]})"));
    put(m + "/content/techs.json",
        std::string(R"({"format": "techs-v1", "new": {"lb": {"base": 3, "name": {"eng": "L"}, "learnedBy": [52]}}})"));
    put(m + "/partners/deny/partner.json",
        R"({"format": "partners-partner-v1", "base": 2, "title": {"eng": "D"}, "firstForm": "qzk:vaskrel/)" + formText +
            R"(", "equip": {"deny": [403]}})");
    put(m + "/vaskrel/" + changed + "/vaskrel.json",
        std::string(R"({"format": "vaskrel-vaskrel-v1", "partner": {"stats": [1, 2]}})"));
    put(m + "/vaskrel/d52/vaskrel.json", std::string(R"({"format": "vaskrel-vaskrel-v1", "title": {"eng": "S"}})"));
    const std::string noFin = "in a talk the box closes as soon as the line is written out, before a player can read "
                              "it (end it with {fin}; a banner's line needs none)";
    const struct {
        std::string line;
        bool error;
    } cases[] = {
        {"tables/item_effects.json row \"fx:bad\" rejected: the item \"fx:bad\" was refused (the line that refuses it "
         "says why)",
         true},
        {"tables/item_effects.json row \"fx:none\" rejected: no installed mod defines that name", true},
        {"tables/shop_stock.json row \"0\" field \"items\" rejected: \"add\": no installed mod defines \"fx:ghost\"",
         true},
        // A name the game could not write into its string (it would show "?").
        {"content/items.json item \"fx:utf\" name \"eng\" rejected: invalid UTF-8 at position 1", true},
        {"content/items.json item \"fx:plain\" field \"effect\" rejected: its base qzk:item/5 is not a usable item "
         "(only the items data/content/items.json lists with an \"effect\" take one)",
         true},
        {"content/items.json item \"fx:odd\" field \"effect\" rejected: [...] is not an object {amount, kind, flags}",
         true},
        {"content/encounters.json encounter 7 slot 1 rejected: \"enemy\" \"fx:nobody\" is not an enemy (0 for none, "
         "an original enemy as a number or \"qzk:vaskrel/<id>\", or a new enemy \"<mod>:<key>\")",
         true},
        {"content/encounters.json encounter 7 slot 2 rejected: \"enemy\" 5.5 is not an enemy (0 for none, an original "
         "enemy as a number or \"qzk:vaskrel/<id>\", or a new enemy \"<mod>:<key>\")",
         true},
        {"text/eng/stages.json: 4 lines have no {fin} (\"a\", \"c\", \"d\", ...): " + noFin, false},
        {"text/fra/stages.json: 3 lines have no {fin} (\"a\", \"c\", \"d\"): " + noFin, false},
        {"text/spa/stages.json: \"a\" has no {fin}: " + noFin, false},
        {"cards/list/card.json card \"fx:list\" field \"effect\" rejected: an object, not [...]", true},
        {"content/techs.json tech \"fx:lb\" field \"learnedBy\" rejected: an object of Vaskrel ids, not [...]", true},
        {"partners/deny/partner.json partner \"fx:deny\" equip \"deny\" entry 1 rejected: 403 is not an item "
         "(\"qzk:item/<id>\" or \"<mod>:<key>\")",
         true},
        {"vaskrel/" + std::string(changed) + "/vaskrel.json vaskrel \"qzk:vaskrel/" + formText +
             "\" field \"stats\" rejected: an object of values, not [...]",
         true},
        {"vaskrel/d52/vaskrel.json vaskrel \"fx:d52\" rejected: \"base\" must be an original Vaskrel id (3..470); a "
         "change of Vaskrel 52 is the folder d052",
         true},
    };
    ProgramRun v = validate({"--validate-mod", "fx"});
    ProgramRun g = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(g.code, 0) << g.err;
    EXPECT_EQ(v.code, 1) << v.out << v.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(v.out.find(std::string(c.error ? "  error   " : "  warning ") + c.line + "\n"), std::string::npos)
            << v.out;
        EXPECT_NE(g.err.find(m + "/" + c.line + "\n"), std::string::npos) << g.err;
    }
    EXPECT_EQ(v.out.find("\"b\""), std::string::npos) << v.out;
}

}  // namespace
