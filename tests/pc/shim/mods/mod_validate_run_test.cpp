// The program's --validate-mod(s) over a fixture disc, as a modder runs it:
// a stage folder names what the disc cannot take (its patch still plays),
// links out of a mod's folder are named and read through by nothing, every
// misnamed picture and sound is named, and a JSON file nested too deep says
// so.
#include "fixtures/content_tables.h"
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "fixtures/program_run.h"
#include "fixtures/text_layer_fixture.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "field/stage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<FixRgba> kPal = {{0, 0, 0, 0}, {0, 0, 0, 255}, {200, 40, 40, 255}, {40, 200, 40, 255}};

class ModValidateRun : public ::testing::Test {
  protected:
    std::string tmp, mods, discRel, discRel2;
    DiscImage img;
    SynthContent content = synthContent(9);
    int form = 0;  // a partner form of the content tables

    // The start disc with a picture file of two 8x2 4-bit pictures, the map
    // objects and tiles of stage 201 but of no other stage, the sound bank
    // SE01, the stage text file 204 (TALK01) and the content tables.
    void SetUp() override {
        tmp = discTempDir("mod_validate_run");
        mods = tmp + "/user/mods";
        form = content.vaskrel[0] | content.vaskrel[1] << 8;
        SynthTables tables = synthTables(9);
        DiscSpec spec = synthStartDisc(tables);
        spec.files.push_back(discFile("AAA/DAT/CONTENT.BIN", synthContentFile(content)));
        synthSoundBankFolder(&spec, 1, "SE01");
        tlStageTextOnDisc(&spec, 204, {{0x10, 0x21, 0x30}});
        spec.files.push_back(imgFixLogoFile());
        spec.files.push_back(discFile("AAA/DAT/FIELD/STAGE/S201MASK.BIN", imgFixTable({})));
        spec.files.push_back(discFile("AAA/DAT/Z_STAGE/S201PACK.BIN", std::vector<uint8_t>(2048, 0)));
        std::string err;
        ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
        // Two files of the disc, as a mod names them under files/.
        size_t f = 0;
        for (std::string* rel : {&discRel, &discRel2}) {
            while (tables.sectors[f] == 0) f++;
            char name[64];
            snprintf(name, sizeof name, "d%zu/f%04zu.bin", f / 500, f);
            *rel = name;
            f++;
        }
    }
    void TearDown() override { discRemoveTree(tmp); }

    std::string mod(const std::string& name, const std::string& json = "") {
        return modsFixtureAdd(mods, name, json.empty() ? R"({"format": "mod-v1", "version": "1.0.0"})" : json);
    }
    static void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        put(path, std::string(bytes.begin(), bytes.end()));
    }
    static void link(const std::string& target, const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        fs::create_symlink(target, path);
    }
    ProgramRun validate(const std::vector<std::string>& tool) {
        std::vector<std::string> args = {img.cue};
        args.insert(args.end(), tool.begin(), tool.end());
        return runProgram(tmp, "", args);
    }
};

// Stage 200 is in the game but the disc has neither its map objects nor its
// tiles: the folder's objects and tiles are named, its patch is not, and a
// start on the stage applies the patch. Stage 201's objects and tiles go into
// files the disc has.
TEST_F(ModValidateRun, AStageFolderNamesWhatTheDiscLacksAndItsPatchPlays) {
    const std::string m = mod("harbor");
    put(m + "/stages/s200/stage.json",
        R"({"format": "stage-patch-v1", "events": {"add": [{"key": "bell", "script": [["end"]]}]}})");
    put(m + "/stages/s200/objects/f000p00.png", fixIndexedPngOf(8, 8, kPal, [](int x, int) { return x % 4; }));
    fs::create_directories(m + "/stages/s200/tiles");
    fs::create_directories(m + "/stages/s201/objects");
    fs::create_directories(m + "/stages/s201/tiles");
    put(m + "/stages/s202/stage.json", R"({"format": "stage-patch-v1"})");
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "validating 1 mod\n"
              "mod harbor (1.0.0, assets)\n"
              "  warning stages/s200/objects ignored: the disc has no map objects of stage 200 "
              "(AAA/DAT/FIELD/STAGE/S200MASK.BIN)\n"
              "  warning stages/s200/tiles ignored: the disc has no map tiles of stage 200 (no S200 pack in "
              "AAA/DAT/Z_STAGE)\n"
              "  ok (with warnings)\n"
              "summary: 1 mod, 0 with errors, 0 errors, 2 warnings, 0 skipped\n")
        << r.err;

    r = runProgram(tmp, "QZK_LOG=mods QZK_LOG_CHANNELS=stages", {img.cue, "1200", "", "0", "warp:200,reach:200"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("end: reached mode 0x200 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[stages] WSTAG200: slots 0 patched, 0 added, 0 removed; events 0 patched, 1 added;"),
              std::string::npos)
        << r.err;
}

// Links out of the mod's folder, of every kind a reader meets: each is one
// error naming the entry, and nothing behind it is listed or read (the
// pictures and files behind them would give findings of their own). Links
// that stay inside are followed as the game follows them; one back to a
// folder above is not walked again, and named as the loop it is; a hidden
// one is never read and not named.
TEST_F(ModValidateRun, LinksOutOfTheModAreRefusedAndNothingIsReadThroughThem) {
    const std::string out = tmp + "/outside", m = mod("harbor");
    put(out + "/etc/a.bin", "a");
    put(out + "/etc/sub/b.bin", "b");
    put(out + "/etc/x.wav", "not a wav");
    put(out + "/etc/notes/n.txt", "n");
    put(out + "/etc/tiles/00_00.png", "not a png");
    put(out + "/etc/s201/tiles/00_00.png", "not a png");
    put(out + "/img/screen/tlogo01/01.png", fixIndexedPngOf(9, 9, kPal, [](int, int) { return 1; }));
    put(out + "/secret.png", fixIndexedPngOf(9, 9, kPal, [](int, int) { return 1; }));
    put(out + "/secret.bin", "secret");
    link(out + "/etc", m + "/files/dat");
    link(out + "/secret.bin", m + "/files/" + discRel);
    put(m + "/images/screen/tlogo01/00.png", fixIndexedPngOf(8, 2, kPal, [](int x, int y) { return (x + y) % 4; }));
    link(out + "/secret.png", m + "/images/screen/tlogo01/01.png");
    link(out + "/etc", m + "/audio/SE01");
    link(out + "/secret.bin", m + "/video/MOVIEOPN.avi");
    link(out + "/etc", m + "/stages/s200");
    link(out + "/secret.bin", m + "/stages/s201/tiles/00_00.png");
    link(out + "/etc", m + "/.cache");
    // Inside: another disc file's replacement kept in a hidden folder, and a
    // link back to the folder above.
    put(m + "/.store/bytes", "modded bytes");
    link("../../.store/bytes", m + "/files/" + discRel2);
    link("..", m + "/files/" + fs::path(discRel2).parent_path().string() + "/loop");
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 1) << r.err;
    auto refusedBy = [](const std::string& name) {
        return " refused: a link that leads outside mod " + name + "'s folder\n";
    };
    const std::string refused = refusedBy("harbor");
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod harbor (1.0.0, assets)\n"
                     "  error   audio/SE01" + refused +
                     "  error   files/" + discRel + refused +
                     "  error   files/dat" + refused +
                     "  error   images/screen/tlogo01/01.png" + refused +
                     "  error   stages/s200" + refused +
                     "  error   stages/s201/tiles/00_00.png" + refused +
                     "  error   video/MOVIEOPN.avi" + refused +
                     "  warning files/" + fs::path(discRel2).parent_path().string() +
                     "/loop is not followed: it leads to files, a folder that holds it (a loop)\n"
                     "summary: 1 mod, 1 with errors, 7 errors, 1 warning, 0 skipped\n")
        << r.err;

    // Whole folders of each reader.
    const std::string whole = mod("whole"), top = mod("top");
    link(out + "/etc", whole + "/audio");
    link(out + "/etc", whole + "/video");
    link(out + "/img", whole + "/images");
    link(out + "/etc/tiles", whole + "/stages/s201/tiles");
    link(out + "/etc", top + "/stages");
    r = validate({"--validate-mod", "whole"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod whole (1.0.0, assets)\n"
                     "  error   audio" + refusedBy("whole") +
                     "  error   images" + refusedBy("whole") +
                     "  error   stages/s201/tiles" + refusedBy("whole") +
                     "  error   video" + refusedBy("whole") +
                     "summary: 1 mod, 1 with errors, 4 errors, 0 warnings, 0 skipped\n")
        << r.err;
    r = validate({"--validate-mod", "top"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod top (1.0.0, assets)\n"
                     "  error   stages" + refusedBy("top") +
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n")
        << r.err;

    // The start refuses the picture once, and never reads it.
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string line = "[files] " + m + "/images/screen/tlogo01/01.png refused: a link that leads outside mod "
                             "harbor's folder (" + m + ")\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
    EXPECT_EQ(r.err.find("9x9"), std::string::npos) << r.err;
}

// A start lists nothing behind a link out of a mod: not the disc files' folder
// that a lookup without regard to case would list, nor a stage folder whose
// document is named in another case, nor a stage's map objects. Each link is
// refused once in the log, naming the mod and the entry. strace records every
// call that opens a file or a folder: a listing opens its folder first.
TEST_F(ModValidateRun, AStartListsNothingBehindALinkOutOfAMod) {
    const std::string out = tmp + "/outside", m = mod("harbor");
    put(out + "/disc/f0001.bin", "x");
    put(out + "/stage/Stage.json", R"({"format": "stage-patch-v1"})");
    put(out + "/stage/objects/f000p00.png", fixIndexedPngOf(8, 8, kPal, [](int x, int) { return x % 4; }));
    put(out + "/objects/f000p00.png", fixIndexedPngOf(8, 8, kPal, [](int x, int) { return x % 4; }));
    const std::vector<std::string> links = {m + "/files/d0", m + "/stages/s200", m + "/stages/s201/objects"};
    link(out + "/disc", links[0]);
    link(out + "/stage", links[1]);
    link(out + "/objects", links[2]);
    // The leak check cannot run under a tracer.
    ProgramRun r = runProgram(tmp, "QZK_LOG=mods ASAN_OPTIONS=detect_leaks=0", {img.cue, "10"},
                              "strace -f -qq --seccomp-bpf -e trace='/^(open|openat|openat2)$' -o " + tmp +
                                  "/calls env ");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string calls = fileText(tmp + "/calls");
    ASSERT_NE(calls.find("\"" + m + "/files\""), std::string::npos) << "strace gave no record";
    std::string through;
    for (size_t at = 0; at < calls.size();) {
        const size_t end = std::min(calls.find('\n', at), calls.size());
        const std::string line = calls.substr(at, end - at);
        at = end + 1;
        bool bad = line.find(out) != std::string::npos;
        for (const std::string& l : links)
            bad = bad || line.find(l + "/") != std::string::npos ||
                  (line.find("\"" + l + "\"") != std::string::npos && line.find("O_DIRECTORY") != std::string::npos);
        if (bad) through += line + "\n";
    }
    EXPECT_EQ(through, "");
    for (const std::string& l : links) {
        const std::string said = "[files] " + l + " refused: a link that leads outside mod harbor's folder (" + m + ")\n";
        EXPECT_NE(r.err.find(said), std::string::npos) << said << r.err;
        EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << said;
    }
}

// A sprite, a partner's field sprite or a mod.json behind a link out of its
// mod is never read: a start names the entry once and goes on as when it is
// missing (the sprite is not registered, the mod whose mod.json it is is
// rejected), and strace finds nothing behind the link opened. Each case is a
// mod of its own; the outside pictures are 16x24, the mod's own 16x16, so a
// registered sprite's frame size tells which picture was read. Links that
// stay inside the mod are followed.
TEST_F(ModValidateRun, ASpriteAPartnersFieldSpriteOrModJsonBehindALinkIsNeverRead) {
    const std::string out = tmp + "/outside";
    const std::string spriteJson =
        R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "000.png"}], )"
        R"("animations": [{"id": 1, "steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}], )"
        R"("sets": [{"id": 2, "animations": [1]}]})";
    const std::vector<uint8_t> own = fixIndexedPngOf(16, 16, kPal, [](int x, int) { return x % 4; });
    const std::vector<uint8_t> tall = fixIndexedPngOf(16, 24, kPal, [](int, int y) { return y % 4; });
    put(out + "/tall.png", tall);
    put(out + "/sprite/000.png", tall);
    put(out + "/sprite/sprite.json", spriteJson);
    put(out + "/mod.json", R"({"format": "mod-v1", "version": "9.9.9"})");
    // The calls that open path, or a file in it.
    auto opened = [](const std::string& calls, const std::string& path) {
        std::string found;
        for (size_t at = 0; at < calls.size();) {
            const size_t end = std::min(calls.find('\n', at), calls.size());
            const std::string line = calls.substr(at, end - at);
            at = end + 1;
            if (line.find("\"" + path + "\"") != std::string::npos || line.find("\"" + path + "/") != std::string::npos)
                found += line + "\n";
        }
        return found;
    };
    // A mod's sprite folder with `linked` (a file in it, or the folder
    // itself) a link to target.
    auto sprite = [&](const std::string& folder, const std::string& linked, const std::string& target) {
        if (linked != folder) {
            put(folder + "/sprite.json", spriteJson);
            put(folder + "/000.png", own);
            fs::remove(linked);
        }
        link(target, linked);
    };
    const struct {
        std::string mod, label;  // the sprite's label ("" for a mod.json case)
        std::string place;       // the linked entry, in the mod
        std::string target;      // where its link leads
        std::string refused;     // the entry the start refuses ("" when nothing is)
    } cases[] = {
        {"frame", "frame:keeper", "sprites/keeper/000.png", out + "/tall.png", "sprites/keeper/000.png"},
        {"folder", "folder:keeper", "sprites/keeper", out + "/sprite", "sprites/keeper"},
        {"pframe", "partner:quell", "partners/quell/field/000.png", out + "/tall.png", "partners/quell/field/000.png"},
        {"pfolder", "partner:quill", "partners/quill/field", out + "/sprite", "partners/quill/field/sprite.json"},
        {"json", "", "mod.json", out + "/mod.json", "mod.json"},
        // Inside: the frame kept in another folder of the mod, and the mod's
        // mod.json too (the sprite is there only when the mod is read).
        {"inner", "inner:keeper", "sprites/keeper/000.png", "../../art/tall.png", ""},
        {"inpal", "partner:quoll", "partners/quoll/field/000.png", "../../../art/tall.png", ""},
    };
    for (const auto& c : cases) {
        // A partner's field sprite is its partner's, a content mod's.
        const bool partner = c.label.rfind("partner:", 0) == 0;
        const std::string m = mod(c.mod, partner ? R"({"format": "mod-v1", "kind": "content"})" : ""),
                          place = m + "/" + c.place;
        if (partner)
            put(m + "/partners/" + c.label.substr(8) + "/partner.json",
                R"({"format": "partners-partner-v1", "base": 2, "title": {"eng": "P"}, "firstForm": "qzk:vaskrel/)" +
                    std::to_string(form) + "\"}");
        put(m + "/art/tall.png", tall);
        if (c.refused.empty()) {
            fs::rename(m + "/mod.json", m + "/art/mod.json");
            link("art/mod.json", m + "/mod.json");
        }
        if (c.label.empty()) {
            fs::remove(place);
            link(c.target, place);
            continue;
        }
        // The sprite's folder: sprites/<name> or partners/<key>/field.
        const size_t field = c.place.find("/field");
        const std::string folder =
            m + "/" + c.place.substr(0, field != std::string::npos ? field + 6 : c.place.find('/', 8));
        sprite(folder, place, c.target);
    }
    // The leak check cannot run under a tracer.
    ProgramRun r = runProgram(tmp, "QZK_LOG=mods ASAN_OPTIONS=detect_leaks=0", {img.cue, "10"},
                              "strace -f -qq --seccomp-bpf -e trace='/^(open|openat|openat2)$' -o " + tmp +
                                  "/calls env ");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string calls = fileText(tmp + "/calls");
    ASSERT_NE(calls.find(mods + "/inner/sprites/keeper/sprite.json"), std::string::npos) << "strace gave no record";
    for (const auto& c : cases) {
        const std::string m = mods + "/" + c.mod, leaves = "a link that leads outside mod " + c.mod + "'s folder (" + m + ")\n";
        const std::string said = c.label.empty() ? "[mods] " + m + " rejected: mod.json refused: " + leaves
                                                 : "[files] " + m + "/" + c.refused + " refused: " + leaves;
        const size_t at = c.label.empty() ? std::string::npos : r.err.find("sprite " + c.label + " is character ");
        if (c.refused.empty()) {
            EXPECT_EQ(r.err.find(m + "/" + c.place + " refused"), std::string::npos) << c.mod << "\n" << r.err;
            ASSERT_NE(at, std::string::npos) << c.mod << "\n" << r.err;
            EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find("(frames up to 16x24)"), std::string::npos)
                << r.err;
        } else {
            EXPECT_NE(r.err.find(said), std::string::npos) << said << r.err;
            EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << "said once: " << said;
            EXPECT_EQ(at, std::string::npos) << c.mod << "\n" << r.err;
            // strace names a file by the path it was opened with: the link's.
            EXPECT_EQ(opened(calls, m + "/" + c.place), "") << c.mod;
        }
    }

    // The validator names the mod.json and reads nothing behind it either.
    r = runProgram(tmp, "ASAN_OPTIONS=detect_leaks=0", {img.cue, "--validate-mod", "json"},
                   "strace -f -qq --seccomp-bpf -e trace='/^(open|openat|openat2)$' -o " + tmp + "/calls env ");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod json\n"
                     "  error   mod.json refused: a link that leads outside mod json's folder\n"
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n")
        << r.err;
    EXPECT_EQ(opened(fileText(tmp + "/calls"), mods + "/json/mod.json"), "");
}

// A new partner's field sprite is registered with its partner: one whose
// partner.json is refused, or that has none, registers no sprite, and the
// start says nothing of it.
TEST_F(ModValidateRun, ARefusedPartnerRegistersNoFieldSprite) {
    const std::string m = mod("pals", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    const std::string spriteJson =
        R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "000.png"}], )"
        R"("animations": [{"id": 1, "steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}], )"
        R"("sets": [{"id": 2, "animations": [1]}]})";
    const struct {
        const char* key;
        std::string firstForm;  // "": no partner.json
        bool drawn;
    } cases[] = {
        {"kept", "qzk:vaskrel/" + std::to_string(form), true},
        {"noform", "qzk:vaskrel/1", false},  // not a partner form: the partner is refused
        {"bare", "", false},
    };
    for (const auto& c : cases) {
        const std::string d = m + "/partners/" + c.key;
        put(d + "/field/sprite.json", spriteJson);
        put(d + "/field/000.png", fixIndexedPngOf(16, 16, kPal, [](int x, int) { return x % 4; }));
        if (!c.firstForm.empty())
            put(d + "/partner.json", R"({"format": "partners-partner-v1", "base": 2, "title": {"eng": "P"}, )"
                                     R"("firstForm": ")" + c.firstForm + "\"}");
    }
    ProgramRun r = runProgram(tmp, "QZK_LOG=mods QZK_LOG_CHANNELS=stages", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(m + "/partners/noform/partner.json partner \"pals:noform\" rejected"), std::string::npos)
        << r.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The sprite's label is the name stage patches place it by.
        const std::string label = std::string("sprite partner:") + c.key;
        EXPECT_EQ(r.err.find("[stages] " + label + " is character ") != std::string::npos, c.drawn) << r.err;
        EXPECT_EQ(r.err.find(label), r.err.rfind(label)) << r.err;
        if (!c.drawn) {
            EXPECT_EQ(r.err.find(label), std::string::npos) << r.err;
        }
    }
}

// A patch of a stage of the game that names a text is said when the stage's
// text file, as its setup row gives it, cannot take the text: the game would
// show its talk with entry 0. Stage 200's row gives the disc's TALK01 (file
// 204), which takes it; stage 201's gives file 211, which the disc does not
// hold; stage 780 runs by the row the game knows it by, whose file the disc
// does not hold either; stage 202 has no row, and its text file is known only
// as it runs. A start says the same of the stage it warps to.
TEST_F(ModValidateRun, APatchNamingATextTheStagesTextFileCannotTakeIsSaid) {
    const std::string field = tmp + "/user/data/field";
    std::string row201 = stageRowFor(*stageCatalog(201), 1);
    row201.replace(row201.find(" 204 "), 5, " 211 ");
    put(field + "/stage_rows.txt", stageRowFor(*stageCatalog(200), 0) + row201);
    const std::string m = mod("harbor");
    put(m + "/text/eng/stages.json", R"({"format": "stage-text-v1", "texts": {"hi": "Hello{fin}"}})");
    put(m + "/sprites/keeper/000.png", fixIndexedPngOf(16, 16, kPal, [](int x, int) { return x % 4; }));
    put(m + "/sprites/keeper/sprite.json",
        R"({"format": "sprites-sprite-v1", "frames": [{"id": 0, "image": "000.png"}], "animations": [{"id": 1, )"
        R"("steps": [{"frame": 0, "time": 4, "x": -8, "y": -16}]}], "sets": [{"id": 2, "animations": [1]}]})");
    for (const char* stage : {"s200", "s201", "s202", "s780"})
        put(m + "/stages/" + stage + "/stage.json",
            R"({"format": "stage-patch-v1", "actors": {"add": [{"key": "keeper", "sprite": "harbor:keeper", "x": 40, )"
            R"("y": 40, "talks": [{"text": "harbor:hi"}]}]}})");
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod harbor (1.0.0, assets)\n"
                     "  error   stages/s201/stage.json: the named text \"harbor:hi\" cannot be shown: the text file 211 "
                     "(TALK02) of stage 201 cannot be extended on this disc (the talks say entry 0 of it)\n"
                     "  error   stages/s780/stage.json: the named text \"harbor:hi\" cannot be shown: the text file 246 "
                     "(TALK07) of stage 780 cannot be extended on this disc (the talks say entry 0 of it)\n"
                     "summary: 1 mod, 1 with errors, 2 errors, 0 warnings, 0 skipped\n")
        << r.err;

    const std::string entry0 = "the named text \"harbor:hi\" has no entry (the stage has no text file the port can "
                               "extend): its talk says entry 0\n";
    // Stage 201 runs in mode 0x270.
    for (const auto& [stage, mode] : {std::make_pair("200", "200"), std::make_pair("201", "270")}) {
        SCOPED_TRACE(stage);
        r = runProgram(tmp, "QZK_LOG=mods QZK_LOG_CHANNELS=stages,data",
                       {img.cue, "1200", "", "0", std::string("warp:") + stage + ",reach:" + mode});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("end: reached mode 0x") + mode), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("/user/data/field/stage_rows.txt gives 2 rows; "), std::string::npos) << r.err;
        const bool shown = std::string(stage) == "200";
        EXPECT_EQ(r.err.find("[stages] stage " + std::string(stage) + ": " + entry0) == std::string::npos, shown)
            << r.err;
        EXPECT_EQ(r.err.find("1 in the list now; named texts resolved\n") != std::string::npos, shown) << r.err;
    }
}

// Sound folders the game never looks up, and paths below files/ longer than
// any of the disc, are each named with the reason; nothing in them is read.
// A bank's folder is matched without regard to case, as the game matches it:
// its sound, which is not one, is read and refused.
TEST_F(ModValidateRun, SoundFoldersAndFilesTheGameNeverLooksUpAreNamed) {
    const std::string m = mod("harbor"), b24(24, 'b');
    for (const std::string& bank : {std::string("se01"), std::string("SE02"), b24})
        put(m + "/audio/" + bank + "/vag_001.wav", "not a sound");
    put(m + "/audio/SE02/vag_1.wav", "x");
    put(m + "/audio/vag_002.wav", "x");
    const std::string file = "d0/" + std::string(200, 'a') + "/" + std::string(196, 'b'),
                      folder = "d0/" + std::string(250, 'c') + "/" + std::string(150, 'd');
    put(m + "/files/" + file, "x");
    put(m + "/files/" + file.substr(0, file.size() - 1), "x");
    put(m + "/files/" + folder + "/f0001.bin", "x");
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string head = "validating 1 mod\nmod harbor (1.0.0, assets)\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
    std::string disc = "AAA/";
    for (char ch : file.substr(0, file.size() - 1)) disc.push_back((char)toupper((unsigned char)ch));
    const std::string lines[] = {
        "  error   audio/se01/vag_001.wav rejected: not a WAV file (no RIFF WAVE header)\n",
        "  error   files/" + file.substr(0, file.size() - 1) + " rejected: no such file on the disc (looked for " + disc + ")\n",
        "  error   files/" + file + " rejected: no such file on the disc (its path has 400 characters, more than any of the disc)\n",
        "  error   files/" + folder + "/ rejected: no such folder on the disc (its path has 404 characters, more than any of "
        "the disc)\n",
        "  warning audio/SE02/ ignored: the disc has no sound bank called SE02 (the folders of data/audio/ are the "
        "banks' names)\n",
        "  warning audio/" + b24 + "/ ignored: a sound bank's folder name has at most 23 characters\n",
        "  warning audio/vag_002.wav ignored: the sounds are read in their bank's folder, audio/<BANK>/vag_NNN.wav and "
        "audio/<BANK>/seq_<package>_<record>.wav\n",
    };
    size_t said = head.size();
    for (const std::string& line : lines) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        said += line.size();
    }
    const std::string summary = "summary: 1 mod, 1 with errors, 4 errors, 3 warnings, 0 skipped\n";
    EXPECT_EQ(r.out.size(), said + summary.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary) << r.out;
}

// Pictures, tiles and sounds whose names no reader reads are each named with
// the name it wants, a name beginning with "." among them when it ends in the
// kind the folder holds; the system's hidden files are passed over.
TEST_F(ModValidateRun, EveryMisnamedPictureAndSoundIsNamed) {
    const std::string m = mod("harbor");
    const std::vector<uint8_t> png = fixIndexedPngOf(8, 2, kPal, [](int x, int) { return x % 4; });
    for (const char* name : {"00.png", "01.PNG", "..00.png", "x00.png", "00_1.png", ".DS_Store"})
        put(m + "/images/screen/tlogo01/" + name, png);
    put(m + "/images/00.png", png);
    put(m + "/images/screen/notes.txt", "n");
    put(m + "/images/screen/tlogo01/01_02_03.png", png);  // a picture's name, of a picture the file lacks
    put(m + "/images/screen/nosuch/00.png", png);         // of a file the disc lacks
    for (const char* name : {"..00.wav", "x00.wav", "._vag_001", "loop.json"}) put(m + "/audio/SE01/" + name, "x");
    for (const char* name : {"..00.png", "00_0.png", ".hidden"}) put(m + "/stages/s201/tiles/" + name, png);
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string picture = " is ignored (a picture is images/<folder>/<file>/<nn>.png, e.g. "
                                "images/screen/tlogo01/00.png)\n";
    const std::string sound = " ignored: only vag_NNN.wav and seq_<package>_<record>.wav are read\n";
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod harbor (1.0.0, assets)\n"
                     "  warning images/00.png" + picture +
                     "  warning images/screen/nosuch/00.png is ignored: the disc has no picture file screen/nosuch "
                     "(data/images holds them by name)\n"
                     "  warning images/screen/notes.txt" + picture +
                     "  warning images/screen/tlogo01/..00.png" + picture +
                     "  warning images/screen/tlogo01/00_1.png" + picture +
                     "  warning images/screen/tlogo01/01_02_03.png is ignored: screen/tlogo01 has no picture 01_02_03 "
                     "(data/images/screen/tlogo01 holds its pictures)\n"
                     "  warning images/screen/tlogo01/x00.png" + picture +
                     "  warning audio/SE01/..00.wav" + sound +
                     "  warning audio/SE01/x00.wav" + sound +
                     "  warning stages/s201/tiles/..00.png ignored: a tile is <RR>_<CC>.png\n"
                     "  warning stages/s201/tiles/00_0.png ignored: a tile is <RR>_<CC>.png\n"
                     "  ok (with warnings)\n"
                     "summary: 1 mod, 0 with errors, 0 errors, 11 warnings, 0 skipped\n")
        << r.err;
}

// A file where the entries of cards/, vaskrel/ and partners/ are folders is
// no entry: the validator names an ordinary one as ignored and passes over
// a file a system's file browser leaves behind, and neither tool reads one
// as a folder. The card folder beside them is still read (its refusal is
// said), so the files cut the kind's load short nowhere.
TEST_F(ModValidateRun, AFileWhereAnEntryFolderGoesIsNoEntry) {
    const std::string m = mod("stray", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    const std::string card = " is ignored (a card is a folder: cards/<card>/card.json and face.png, e.g. "
                             "cards/c012/face.png)",
                      vaskrel = " is ignored (a Vaskrel is a folder: vaskrel/<key>/vaskrel.json and model/, e.g. "
                                "vaskrel/brambit/vaskrel.json)",
                      partner = " is ignored (a partner is a folder: partners/<key>/partner.json beside its art, or "
                                "an original's art in partners/tovrik/portrait.png)";
    const struct {
        std::string entry;  // a file of the mod
        std::string said;   // what the validator says after its path ("": nothing)
    } cases[] = {
        {"cards/Thumbs.db", ""},         {"cards/desktop.ini", ""},      {"cards/notes.txt", card},
        {"cards/c012", card},            {"vaskrel/Thumbs.db", ""},      {"vaskrel/ehthumbs.db", ""},
        {"vaskrel/d052", vaskrel},       {"vaskrel/shell", vaskrel},     {"partners/Thumbs.db", ""},
        {"partners/DESKTOP.INI", ""},    {"partners/quell", partner},
    };
    for (const auto& c : cases) put(m + "/" + c.entry, "x");
    put(m + "/cards/bad/card.json", R"({"format": "cards-card-v0"})");
    const std::string control = "cards/bad/card.json rejected: \"format\" must be \"cards-card-v1\"";
    ProgramRun r = validate({"--validate-mod", "stray"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const size_t at = r.out.find(" " + c.entry);
        if (c.said.empty()) {
            EXPECT_EQ(at, std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("\n  warning " + c.entry + c.said + "\n"), std::string::npos) << r.out;
        }
    }
    EXPECT_NE(r.out.find("\n  error   " + control), std::string::npos) << r.out;
    // Nothing read as a folder, so the control is the only error.
    EXPECT_NE(r.out.find("summary: 1 mod, 1 with errors, 1 error, 5 warnings, 0 skipped\n"), std::string::npos)
        << r.out;

    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& c : cases) EXPECT_EQ(r.err.find(m + "/" + c.entry), std::string::npos) << c.entry << "\n" << r.err;
    EXPECT_NE(r.err.find("[cards] " + m + "/" + control), std::string::npos) << r.err;
}

// A sprite frame whose palette has no transparent colour (an entry of alpha
// 0) is drawn as a box around the character: the validator warns of it by
// its file, once a sprite with the count of the sprite's other such frames,
// and a start's log says the same once. An entry of alpha 0 anywhere in the
// palette makes none; one of alpha 1 is drawn like any other colour.
TEST_F(ModValidateRun, ASpriteFrameWithoutATransparentColourIsWarnedOfByItsFile) {
    const std::string m = mod("harbor");
    const FixRgba black = {0, 0, 0, 255}, red = {200, 40, 40, 255}, green = {40, 200, 40, 255};
    const std::vector<FixRgba> opaque = {black, red, green, {9, 9, 9, 255}};
    const struct {
        const char* sprite;
        std::vector<std::vector<FixRgba>> frames;
        const char* said;
    } cases[] = {
        {"clear", {kPal}, ""},
        {"late", {{black, red, green, {9, 9, 9, 0}}}, ""},
        {"boxed", {opaque}, "sprites/boxed/000.png has no transparent colour"},
        {"faint", {{{0, 0, 0, 1}, red, green, {9, 9, 9, 254}}}, "sprites/faint/000.png has no transparent colour"},
        {"twice", {kPal, opaque, opaque}, "sprites/twice/001.png has no transparent colour (nor have 1 more of its frames)"},
    };
    const std::string why = ": the frame is drawn whole, as a box (a pixel is transparent where its palette entry has "
                            "alpha 0, a tRNS entry of the PNG)\n";
    std::string said;
    for (const auto& c : cases) {
        std::string frames, steps;
        for (size_t f = 0; f < c.frames.size(); f++) {
            char name[32];
            snprintf(name, sizeof name, "%03zu.png", f);
            const std::vector<uint8_t> png = fixIndexedPngOf(16, 16, c.frames[f], [](int x, int y) { return (x + y) % 4; });
            // The PNG holds a transparency entry where some colour's alpha is not 255.
            bool clear = false;
            for (const FixRgba& k : c.frames[f]) clear |= k[3] != 255;
            EXPECT_EQ(std::string(png.begin(), png.end()).find("tRNS") != std::string::npos, clear) << c.sprite;
            put(m + "/sprites/" + c.sprite + "/" + name, png);
            frames += (f ? ", " : "") + std::string("{\"id\": ") + std::to_string(f) + ", \"image\": \"" + name + "\"}";
            steps += (f ? ", " : "") + std::string("{\"frame\": ") + std::to_string(f) + ", \"time\": 4, \"x\": -8, \"y\": -16}";
        }
        put(m + "/sprites/" + c.sprite + "/sprite.json",
            "{\"format\": \"sprites-sprite-v1\", \"frames\": [" + frames + "], \"animations\": [{\"id\": 100, \"steps\": [" +
                steps + "]}], \"sets\": [{\"id\": 2, \"animations\": [100]}]}");
        if (c.said[0]) said += "  warning " + std::string(c.said) + why;
    }
    ProgramRun r = validate({"--validate-mod", "harbor"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod harbor (1.0.0, assets)\n" +
                         said +
                         "  ok (with warnings)\n"
                         "summary: 1 mod, 0 with errors, 0 errors, 3 warnings, 0 skipped\n")
        << r.err;

    r = runProgram(tmp, "QZK_LOG=mods QZK_LOG_CHANNELS=stages", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sprite);
        const std::string line = "[stages] " + m + "/" + c.said + why;
        EXPECT_EQ(r.err.find(m + "/sprites/" + c.sprite + "/") == std::string::npos, c.said[0] == 0) << r.err;
        if (!c.said[0]) continue;
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "said once";
    }
}

// A mod.json of 100,000 nested lists, a content file a level deeper than the
// reader takes, and every other JSON file of a mod nested too deep say so
// and where.
TEST_F(ModValidateRun, JsonNestedTooDeepSaysSo) {
    const std::string deep = mod("deep", "{\"format\": \"mod-v1\", \"x\": " + std::string(100000, '[') +
                                             std::string(100000, ']') + "}");
    const std::string m = mod("deeper", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    put(m + "/content/items.json",
        "{\"format\": \"items-v1\", \"new\": " + std::string(24, '[') + "1" + std::string(24, ']') + "}");
    // Each keeps its own line, though one's folder name begins the other's.
    ProgramRun r = validate({"--validate-mod", "deep"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod deep\n"
                     "  error   mod.json: arrays nested too deep (a list holds numbers or strings, not lists) at line 1, "
                     "column 28\n"
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n")
        << r.err;
    r = validate({"--validate-mod", "deeper"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod deeper (1.0.0, content)\n"
                     "  error   content/items.json rejected: nested more than 24 levels deep at line 1, column 55\n"
                     "summary: 1 mod, 1 with errors, 1 error, 0 warnings, 0 skipped\n")
        << r.err;
    r = runProgram(tmp, "QZK_LOG=mods", {img.cue, "10"});
    EXPECT_NE(r.err.find("[mods] " + deep + " rejected: mod.json: arrays nested too deep (a list holds numbers or strings, "
                         "not lists) at line 1, column 28\n"),
              std::string::npos)
        << r.err;

    // Every other reader of a mod's JSON files says it too, in the words of
    // its own lines.
    const std::string all = mod("layers", R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    auto tooDeep = [](const std::string& format) {
        return "{\"format\": \"" + format + "\",\n \"x\": " + std::string(30, '[') + std::string(30, ']') + "}";
    };
    put(all + "/stages/s200/stage.json", tooDeep("stage-patch-v1"));
    put(all + "/stages/cave/stage.json", tooDeep("stage-new-v1"));
    put(all + "/sprites/keeper/sprite.json", tooDeep("sprites-sprite-v1"));
    put(all + "/text/eng/stages.json", tooDeep("stage-text-v1"));
    put(all + "/tables/field_encounters.json", tooDeep("field_encounters-v1"));
    r = validate({"--validate-mod", "layers"});
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string place = " levels deep at line 2, column ";
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod layers (1.0.0, content)\n"
                     "  error   stages/cave/stage.json rejected: nested more than 24" + place + "31\n"
                     "  error   text/eng/stages.json rejected: nested more than 24" + place + "31\n"
                     "  error   sprites/keeper rejected: sprite.json: nested more than 24" + place + "31\n"
                     "  error   stages/s200/stage.json rejected: nested more than 24" + place + "31\n"
                     "  error   tables/field_encounters.json rejected: nested more than 17" + place + "24\n"
                     "summary: 1 mod, 1 with errors, 5 errors, 0 warnings, 0 skipped\n")
        << r.err;
}

// A syntax fault in any JSON document of a mod is said in one form, what the
// reader looked for and where, and a string not closed where it opens. Every
// document here begins with the byte-order mark editors on Windows write,
// which each reader skips (else each would say it expected '{' at line 1,
// column 1). A new stage's folder without its document says there is no
// such file.
TEST_F(ModValidateRun, ASyntaxFaultIsSaidWhereItIsByEveryReader) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string m =
        mod("faults", bom + R"({"format": "mod-v1", "version": "1.0.0", "kind": "content"})");
    auto comma = [&](const std::string& format) { return bom + "{\"format\": \"" + format + "\"\n \"x\": 1}"; };
    put(m + "/stages/s200/stage.json", comma("stage-patch-v1"));
    put(m + "/stages/cave/stage.json", comma("stage-new-v1"));
    put(m + "/sprites/keeper/sprite.json", comma("sprites-sprite-v1"));
    put(m + "/text/eng/stages.json", comma("stage-text-v1"));
    put(m + "/content/items.json", comma("items-v1"));
    put(m + "/tables/field_encounters.json", comma("field_encounters-v1"));
    put(m + "/text/eng/estalk00.json", bom + "{\"strings\": [{\"index\": 0,\n \"text\": \"a}]}\n");
    std::filesystem::create_directories(m + "/stages/pier");
    put(m + "/stages/pier/background.png", std::string("not read"));
    ProgramRun r = validate({"--validate-mod", "faults"});
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string at = " rejected: expected ',' or '}' at line 2, column 2\n";
    EXPECT_EQ(r.out, "validating 1 mod\n"
                     "mod faults (1.0.0, content)\n"
                     "  error   text/eng/estalk00.json rejected: JSON: the string that opens at line 2, column 10 is "
                     "not closed on its line\n"
                     "  error   content/items.json" + at +
                     "  error   stages/cave/stage.json" + at +
                     "  error   stages/pier/stage.json rejected: there is no such file (a new stage is described by "
                     "its stage.json)\n"
                     "  error   text/eng/stages.json" + at +
                     "  error   sprites/keeper rejected: sprite.json: expected ',' or '}' at line 2, column 2\n"
                     "  error   stages/s200/stage.json" + at +
                     "  error   tables/field_encounters.json" + at +
                     "summary: 1 mod, 1 with errors, 8 errors, 0 warnings, 0 skipped\n")
        << r.err;
}

}  // namespace
