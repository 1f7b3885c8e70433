// Whole bakes of python3-written sources, read back by the independent
// python3 reader: skeleton, game space, motions, meshes and their limits.
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_sources.h"
#include "pc/shim/model_bake_tools.h"
#include "pc/crash_report.h"
#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

using bake_test::Baked;
using bake_test::atFile;
using bake_test::bakeInto;
using bake_test::pythonCheck;
using bake_test::sources;
namespace fs = std::filesystem;

struct Case {
    const char* source;
    const char* meta;     // a model.json replacing the source's, or null
    const char* result;   // the reader's first line, or the bake's failure ("@: " for the glTF)
    const char* note;     // a note the bake gives ("@: " for the glTF), or null
    const char* detail;   // a line of the reader's detail, or null
};

std::string detailOf(const Baked& k) {
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("a.bin"), k.bytes());
    std::string out;
    codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/check_archive.py " + dir.file("a.bin") +
                        " --detail",
                    &out);
    return out;
}

std::string allNotes(const Baked& k) {
    std::string all;
    for (const auto& n : k.notes) all += n.second + "\n";
    return all;
}

const char* const kIdle = "\"format\": \"model-src-v1\", \"name\": \"c\", \"gltf\": \"model.gltf\", \"scale\": 1000";

std::string meta(const std::string& members) { return std::string("{") + kIdle + ", " + members + "}"; }

void runCases(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const Case& c = cases[i];
        codec_test::TempDir dir;
        std::filesystem::copy(sources() + "/" + c.source, dir.path, std::filesystem::copy_options::recursive);
        if (c.meta) codec_test::writeFile(dir.file("model.json"), std::string(c.meta));
        Baked k;
        bakeInto(&k, dir.path);
        std::string what = std::string(c.source) + (c.meta ? std::string(" ") + c.meta : "");
        const std::string gltf = dir.file("model.gltf");
        if (k.rc != 0) {
            EXPECT_EQ(k.err, atFile(c.result, gltf)) << what;
            continue;
        }
        std::string detail = detailOf(k);
        EXPECT_EQ(detail.substr(0, detail.find('\n') + 1), std::string(c.result) + "\n") << what << "\n" << detail;
        if (c.note) {
            EXPECT_TRUE(k.noted(atFile(c.note, gltf))) << what << "\n" << allNotes(k);
        }
        if (c.detail) {
            EXPECT_NE(detail.find(std::string(c.detail) + "\n"), std::string::npos) << what << "\n" << detail;
        }
    }
}

// A key the format does not have is refused with the one it is nearest,
// at every level the source has keys: a key typed wrong would leave what it
// meant to set at its default.
TEST(ModelBakeBody, AnUnknownKeyIsRefusedWithTheNearestOne) {
    const std::string idle = "\"motions\": {\"0\": \"idle\", \"1\": \"idle\"}";
    const std::string docs[][2] = {
        {meta("\"scael\": 2, " + idle), "unknown key \"scael\" (did you mean \"scale\"?)"},
        {meta("\"motoins\": {\"0\": \"idle\", \"1\": \"idle\"}"), "unknown key \"motoins\" (did you mean \"motions\"?)"},
        {meta("\"tempalte\": 12, " + idle), "unknown key \"tempalte\" (did you mean \"template\"?)"},
        {meta("\"bogus\": 1, " + idle), "unknown key \"bogus\""},
        {meta("\"info\": {\"heigth\": 5}, " + idle), "\"info\": unknown key \"heigth\" (did you mean \"height\"?)"},
        {meta("\"tolerance\": {\"rotaton\": 5}, " + idle),
         "\"tolerance\": unknown key \"rotaton\" (did you mean \"rotation\"?)"},
        {meta("\"motions\": {\"0\": \"idle\", \"1\": {\"animation\": \"idle\", \"sped\": 2}}"),
         "motion slot 1: unknown key \"sped\" (did you mean \"speed\"?)"},
        {meta("\"fill\": {\"animation\": \"idle\", \"ned\": \"hold\"}, " + idle),
         "motion slot 2: unknown key \"ned\" (did you mean \"end\"?)"},
    };
    for (const auto& [text, why] : docs) {
        codec_test::TempDir dir;
        std::filesystem::copy(sources() + "/basic", dir.path, std::filesystem::copy_options::recursive);
        codec_test::writeFile(dir.file("model.json"), text);
        Baked k;
        bakeInto(&k, dir.path);
        EXPECT_EQ(k.rc, -1) << text;
        EXPECT_EQ(k.err, why) << text;
        // What the creature install asks first reads the same keys.
        if (why.rfind("unknown", 0) == 0 || why.rfind("\"info\"", 0) == 0) {
            ModelSrcInfo info{};
            char err[320] = "";
            EXPECT_EQ(modelSourceInfo(dir.path.c_str(), "model.json", &info, err, sizeof err), -1) << text;
            EXPECT_EQ(std::string(err), why) << text;
        }
    }
    // Every key of the format is taken.
    codec_test::TempDir dir;
    std::filesystem::copy(sources() + "/basic", dir.path, std::filesystem::copy_options::recursive);
    codec_test::writeFile(dir.file("model.json"),
                          meta("\"template\": 12, \"effects\": 12, \"info\": {\"distance\": 1, \"height\": 2}, "
                               "\"yaw\": 0, \"tolerance\": {\"position\": 1, \"rotation\": 4, \"scale\": 16}, "
                               "\"normals\": \"smooth\", \"doubleSided\": \"duplicate\", \"fill\": \"idle\", "
                               "\"motions\": {\"0\": \"idle\", \"1\": {\"animation\": \"idle\", \"speed\": 1, "
                               "\"loop\": true, \"blendIn\": 0, \"blendOut\": 10, \"loopStart\": 0, \"end\": \"idle\"}}"));
    Baked k;
    bakeInto(&k, dir.path);
    EXPECT_EQ(k.rc, 0) << k.err;
}

// A value of the wrong kind is refused with the key, the value and what the
// key takes, by the bake and by what the creature install asks first: a
// "scale" of "1000" would bake at scale 1, "normals": "soft" with the glTF's
// own normals. A scale and a height are above 0, a tolerance 0 or more.
TEST(ModelBakeBody, AValueOfTheWrongKindIsRefusedWithTheValue) {
    // A document of the four keys a bake needs, with `member` in place of the
    // one of its key or after them.
    const auto doc = [](const std::string& member) {
        std::string text = "{";
        bool put = false;
        for (const std::string& m : {std::string("\"format\": \"model-src-v1\""), std::string("\"name\": \"c\""),
                                     std::string("\"gltf\": \"model.gltf\""),
                                     std::string("\"motions\": {\"0\": \"idle\", \"1\": \"idle\"}")}) {
            const bool same = m.substr(0, m.find(':')) == member.substr(0, member.find(':'));
            text += (text.size() > 1 ? ", " : "") + (same ? member : m);
            put = put || same;
        }
        return text + (put ? "" : ", " + member) + "}";
    };
    const struct {
        std::string members;  // one member of model.json
        const char* why;      // "" when it bakes
    } cases[] = {
        {"\"scale\": \"1000\"", "\"scale\" \"1000\" is not a number above 0: the game units one glTF unit makes"},
        {"\"scale\": 0", "\"scale\" 0 is not a number above 0: the game units one glTF unit makes"},
        {"\"scale\": -1000", "\"scale\" -1000 is not a number above 0: the game units one glTF unit makes"},
        {"\"scale\": 0.5", ""},
        {"\"fitHeight\": 0", "\"fitHeight\" 0 is not a number above 0: the model's height in game units"},
        {"\"fitHeight\": [2000]", "\"fitHeight\" [...] is not a number above 0: the model's height in game units"},
        {"\"fitHeight\": 1", ""},
        {"\"yaw\": \"abc\"", "\"yaw\" \"abc\" is not a number: a turn in degrees"},
        {"\"yaw\": true", "\"yaw\" true is not a number: a turn in degrees"},
        {"\"yaw\": -90", ""},
        {"\"normals\": \"soft\"", "\"normals\" \"soft\" is not \"smooth\" or \"flat\""},
        {"\"normals\": 1", "\"normals\" 1 is not \"smooth\" or \"flat\""},
        {"\"normals\": \"flat\"", ""},
        {"\"doubleSided\": true", "\"doubleSided\" true is not \"duplicate\""},
        {"\"template\": true", "\"template\" true is not a creature: \"qzk:vaskrel/<id>\" or its number"},
        {"\"template\": \"vaskrel/12\"", "\"template\" \"vaskrel/12\" is not a creature: \"qzk:vaskrel/<id>\" or its number"},
        {"\"template\": \"qzk:vaskrel/12\"", ""},
        {"\"effects\": 100000", ""},
        {"\"effects\": 100001", "\"effects\" 100001 is not a creature: \"qzk:vaskrel/<id>\" or its number"},
        {"\"effects\": {}", "\"effects\" {...} is not a creature: \"qzk:vaskrel/<id>\" or its number"},
        {"\"info\": 5", "\"info\" 5 is not an object {\"distance\", \"height\"}"},
        {"\"tolerance\": 4", "\"tolerance\" 4 is not an object {\"position\", \"rotation\", \"scale\"}"},
        {"\"tolerance\": {\"rotation\": \"4\"}", "\"tolerance.rotation\" \"4\" is not a number of 0 or more"},
        {"\"tolerance\": {\"scale\": -1}", "\"tolerance.scale\" -1 is not a number of 0 or more"},
        {"\"tolerance\": {\"position\": 0}", ""},
        {"\"fill\": 3", "\"fill\" 3 is not an animation name or {\"animation\": ...}"},
        {"\"name\": 5", "\"name\" 5 is not a text of letters, digits, - and _"},
        {"\"gltf\": null", "\"gltf\" false or null is not a text: the path of the .gltf or .glb file"},
    };
    for (const auto& c : cases) {
        const std::string text = doc(c.members);
        codec_test::TempDir dir;
        std::filesystem::copy(sources() + "/basic", dir.path, std::filesystem::copy_options::recursive);
        codec_test::writeFile(dir.file("model.json"), text);
        Baked k;
        bakeInto(&k, dir.path);
        EXPECT_EQ(k.rc, *c.why ? -1 : 0) << text << "\n" << k.err;
        if (*c.why) {
            EXPECT_EQ(k.err, c.why) << text;
        }
        // The tolerance's members are read by the bake alone.
        if (c.members.rfind("\"tolerance\": {", 0) == 0) continue;
        ModelSrcInfo info{};
        char err[320] = "";
        EXPECT_EQ(modelSourceInfo(dir.path.c_str(), "model.json", &info, err, sizeof err), *c.why ? -1 : 0) << text;
        EXPECT_EQ(std::string(err), c.why) << text;
    }
}

TEST(ModelBakeBody, SkeletonGameSpaceAndLimits) {
    const std::string yaw = meta("\"yaw\": 180, \"motions\": {\"0\": \"idle\", \"1\": \"idle\"}");
    const std::string both = meta("\"fitHeight\": 1, \"motions\": {\"0\": \"idle\", \"1\": \"idle\"}");
    const Case cases[] = {
        {"basic", nullptr, "ok bones=2 polys=4 slots=2", nullptr, nullptr},
        // The mesh node's own translation is the bone's rest position (glTF y up, the game's y down).
        {"basic", nullptr, "ok bones=2 polys=4 slots=2", nullptr, "bone 1 rest: 0 -1000 0 / 0 0 0 / 4096 4096 4096"},
        {"basic", yaw.c_str(), "ok bones=2 polys=4 slots=2", nullptr, "bone 1 rest: 0 -1000 0 / 0 2048 0 / 4096 4096 4096"},
        {"strip", nullptr, "ok bones=3 polys=4 slots=3",
         "motion slots [2, 3, 4, 10, 11, 12] are not mapped: fighters need [0, 1, 2, 3, 4, 10, 11, 12, 14] (the effect "
         "scripts of the donor play them; see \"fill\")",
         nullptr},
        {"fold001", nullptr, "ok bones=2 polys=2 slots=2", nullptr, "bone 1 rest: 0 -10 0 / 0 0 0 / 4096 4096 4096"},
        {"fold112", nullptr,
         "@: the nodes above the skeleton have a non-uniform scale or a shear: apply the scale in Blender (Ctrl+A) and "
         "re-export",
         nullptr, nullptr},
        {"collapse", nullptr, "ok bones=2 polys=2 slots=2", "skeleton: 1 bones without polygons were dropped", nullptr},
        {"kept", nullptr, "ok bones=3 polys=2 slots=2", nullptr, nullptr},
        {"tall", nullptr,
         "@: vertex = -40000 does not fit the game's 16 bit values (lower \"scale\"/\"fitHeight\" or move the root)",
         nullptr, nullptr},
        {"basic", both.c_str(),
         "use \"scale\" or \"fitHeight\", not both", nullptr, nullptr},
        {"bones41", nullptr, "ok bones=42 polys=82 slots=2",
         "@: 42 bones: the 100 callbacks of the battle layer are shared by every fighter on screen", nullptr},
        {"bones91", nullptr, "@: 92 bones: the battle layer has 100 callbacks for all fighters on screen (limit 90)",
         nullptr, nullptr},
        // 300 distinct vertices: an extra bone after the original ones; two palettes sorted into two texture commands.
        {"big_mesh", nullptr, "ok bones=3 polys=100 slots=2",
         "1 extra child bones carry the polygons of bones with more than 256 vertices or normals",
         "mesh 1: 85 polygons, 2 texture commands"},
        // Black is written 0x0421 in its CLUT.
        {"basic", nullptr, "ok bones=2 polys=4 slots=2", nullptr, nullptr},
    };
    runCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ModelBakeBody, MotionsClipsAndSteps) {
    const std::string m = "\"motions\": {\"0\": \"idle\", \"1\": \"idle\"";
    const std::string speed = meta("\"motions\": {\"0\": \"idle\", \"1\": {\"animation\": \"idle\", \"speed\": 2}}");
    const std::string slot5 = meta(m + ", \"5\": {\"animation\": \"hit\", \"blendIn\": 0, \"blendOut\": 0, \"loop\": false}}");
    const std::string still = meta(m + ", \"2\": \"still\"}");
    const std::string copy = meta(m + ", \"2\": 1}");
    const std::string later = meta(m + ", \"2\": 3, \"3\": \"hit\"}");
    const std::string undefined = meta(m + ", \"2\": 7}");
    const std::string chained = meta(m + ", \"2\": 3, \"3\": 1}");
    const std::string chainedOut = meta(m + ", \"2\": 3, \"3\": 7}");
    const std::string loop = meta(m + ", \"5\": 6, \"6\": 5}");
    const std::string self = meta(m + ", \"5\": 5}");
    const std::string past = meta(m + ", \"5\": 62}");
    const std::string longer = meta(m + ", \"2\": \"long\"}");
    const std::string none = std::string("{") + kIdle + "}";
    const std::string outside = meta(m + ", \"62\": \"hit\"}");
    const std::string noIdle = meta("\"motions\": {\"1\": \"idle\"}");
    const Case cases[] = {
        // Slots 0 and 1 share one clip; its 61st frame repeats the first and is dropped.
        {"clips", nullptr, "ok bones=2 polys=2 slots=2", nullptr, "slot 0: 0 60 10 69; 60 0 -32768 0"},
        {"clips", nullptr, "ok bones=2 polys=2 slots=2", nullptr, "slot 1: 0 60 10 69; 60 0 -32768 0"},
        {"clips", speed.c_str(), "ok bones=2 polys=2 slots=2", nullptr, "slot 1: 0 30 72 101; 30 0 -32768 0"},
        {"clips", slot5.c_str(), "ok bones=2 polys=2 slots=3", nullptr, "slot 5: 0 16 72 87; 16 0 -1 0"},
        {"clips", still.c_str(), "ok bones=2 polys=2 slots=3", nullptr, "slot 2: 0 10 0 0; 10 1 72 72; 11 10 0 0; 21 0 -1 0"},
        {"clips", copy.c_str(), "ok bones=2 polys=2 slots=3", nullptr, "slot 2: 0 60 10 69; 60 0 -32768 0"},
        {"clips", later.c_str(), "ok bones=2 polys=2 slots=4", nullptr, "slot 2: 0 10 0 0; 10 16 72 87; 26 10 0 0; 36 0 -1 0"},
        {"clips", undefined.c_str(), "motion slot 2 copies slot 7, which is not defined", nullptr, nullptr},
        // A copy of a copy, named before it, ends at the clip of the slot it leads to.
        {"clips", chained.c_str(), "ok bones=2 polys=2 slots=4", nullptr, "slot 2: 0 60 10 69; 60 0 -32768 0"},
        {"clips", chainedOut.c_str(), "motion slot 3 copies slot 7, which is not defined", nullptr, nullptr},
        {"clips", loop.c_str(),
         "motion slot 5 copies slot 6, and the copies go round in a loop: give one of them an animation", nullptr,
         nullptr},
        {"clips", self.c_str(),
         "motion slot 5 copies slot 5, and the copies go round in a loop: give one of them an animation", nullptr,
         nullptr},
        {"clips", past.c_str(), "motion slot 5 copies slot 62, which is outside 0..61", nullptr, nullptr},
        {"clips", longer.c_str(), "ok bones=2 polys=2 slots=3", nullptr, "slot 2: 0 10 0 0; 10 61 72 132; 71 10 0 0; 81 0 -1 0"},
        {"clips", none.c_str(), "\"motions\" is required (slot -> animation) or name the animations motion_NN", nullptr,
         nullptr},
        {"clips", outside.c_str(), "motion slot 62 is outside 0..61", nullptr, nullptr},
        {"clips", noIdle.c_str(), "motion slot 0 (idle) is required: map an animation to it", nullptr, nullptr},
        {"strip", nullptr, "ok bones=3 polys=4 slots=3", nullptr, nullptr},
    };
    runCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ModelBakeBody, BlackIsWrittenAs0421) {
    Baked k;
    bakeInto(&k, sources() + "/basic");
    ASSERT_EQ(k.rc, 0) << k.err;
    std::string d = detailOf(k);
    size_t at = d.find("clut 0: ");
    ASSERT_NE(at, std::string::npos) << d;
    std::string row = d.substr(at, d.find('\n', at) - at);
    EXPECT_NE(row.find("0421"), std::string::npos) << row;
}

// Two bakes give the same bytes, and so does the baker built without
// optimisation, run as a program of its own.
TEST(ModelBakeBody, BakesAreDeterministic) {
    codec_test::TempDir out;
    for (const char* name : {"basic", "strip", "big_mesh", "clips", "colours17", "islands65", "cubes_smooth"}) {
        Baked a, b;
        bakeInto(&a, sources() + "/" + name);
        bakeInto(&b, sources() + "/" + name);
        ASSERT_EQ(a.rc, 0) << name << ": " << a.err;
        ASSERT_EQ(a.bytes(), b.bytes()) << name;
        std::string log;
        ASSERT_EQ(codec_test::run(std::string("'" QZK_MODEL_BAKE_O0 "' '") + sources() + "/" + name + "' '" +
                                      out.file(name) + "'",
                                  &log),
                  0)
            << name << ": " << log;
        EXPECT_EQ(codec_test::readFile(out.file(name)), a.bytes()) << name;
    }
}

}  // namespace

namespace {

// The original fighter: the basic source's files as the model export gives them.
int basicOriginal(void*, int id, ModelExportOut* out, char* err, size_t cap) {
    if (id != 383) {
        snprintf(err, cap, "no fighter %d", id);
        return -1;
    }
    auto dup = [](const codec_test::Bytes& b, uint8_t** p, size_t* n) {
        *p = static_cast<uint8_t*>(malloc(b.size() + 1));
        memcpy(*p, b.data(), b.size());
        *n = b.size();
    };
    dup(codec_test::readFile(sources() + "/basic/model.gltf"), &out->gltf, &out->gltfLen);
    dup(codec_test::readFile(sources() + "/basic/model.json"), &out->json, &out->jsonLen);
    dup(codec_test::Bytes{0}, &out->bin, &out->binLen);
    dup(codec_test::Bytes{0}, &out->png, &out->pngLen);
    return 0;
}

TEST(ModelBakeFrom, AFromSourceBakesTheOriginalWithItsOwnChanges) {
    const ModelOriginals orig{basicOriginal, nullptr};
    Baked plain;
    bakeInto(&plain, sources() + "/basic");
    ASSERT_EQ(plain.rc, 0) << plain.err;
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("model.json"), std::string("{\"from\": \"qzk:model/383\"}"));
    Baked a;
    bakeInto(&a, dir.path, nullptr, &orig);
    ASSERT_EQ(a.rc, 0) << a.err;
    EXPECT_EQ(a.bytes(), plain.bytes());
    // A file of the folder's own enters the key; the original's never do.
    codec_test::writeFile(dir.file("model.png"), std::string("x"));
    Baked b;
    bakeInto(&b, dir.path, nullptr, &orig);
    ASSERT_EQ(b.rc, 0) << b.err;
    EXPECT_NE(a.m.key, b.m.key);
    fs::remove(dir.file("model.png"));
    // "motions" merge one level: slot 2 is added to the original's 0 and 1.
    codec_test::writeFile(dir.file("model.json"),
                          std::string("{\"format\": \"model-src-v1\", \"from\": \"qzk:model/383\", \"motions\": {\"2\": "
                                      "\"idle\"}}"));
    Baked c;
    bakeInto(&c, dir.path, nullptr, &orig);
    ASSERT_EQ(c.rc, 0) << c.err;
    EXPECT_EQ(c.m.slots, 3);
    Baked none;
    bakeInto(&none, dir.path);
    EXPECT_EQ(none.err, "\"from\": the original models need the disc, which is not available");
    const char* const bad[][2] = {
        {"{\"from\": 383}", "\"from\" must be a text like \"qzk:model/383\""},
        {"{\"from\": \"qzk:model/383x\"}", "\"from\" must be \"qzk:model/<fighter id>\", not \"qzk:model/383x\""},
        {"{\"from\": \"qzk:model/100001\"}", "\"from\" must be \"qzk:model/<fighter id>\", not \"qzk:model/100001\""},
        {"{\"from\": \"qzk:model/7\"}", "\"from\": qzk:model/7: no fighter 7"},
    };
    for (const auto& c2 : bad) {
        codec_test::writeFile(dir.file("model.json"), std::string(c2[0]));
        Baked k;
        bakeInto(&k, dir.path, nullptr, &orig);
        EXPECT_EQ(k.err, c2[1]) << c2[0];
    }
}


// The cache hooks of a test: archives kept in memory by key.
struct Memo {
    std::map<uint64_t, codec_test::Bytes> files;
    static int get(void* ud, uint64_t key, uint8_t** out, size_t* len) {
        const auto& files = static_cast<Memo*>(ud)->files;
        auto it = files.find(key);
        if (it == files.end()) return 0;
        *out = static_cast<uint8_t*>(malloc(it->second.size()));
        memcpy(*out, it->second.data(), it->second.size());
        *len = it->second.size();
        return 1;
    }
    static void put(void* ud, uint64_t key, const uint8_t* blob, size_t len) {
        static_cast<Memo*>(ud)->files[key].assign(blob, blob + len);
    }
};

void flipFirstByte(const std::string& path) {
    codec_test::Bytes b = codec_test::readFile(path);
    b.at(0) ^= 1;
    codec_test::writeFile(path, b);
}

void appendLine(const std::string& path) {
    codec_test::Bytes b = codec_test::readFile(path);
    b.push_back('\n');
    codec_test::writeFile(path, b);
}

// A hit needs every file the source is made of unchanged (model.json, the
// model file, the files its buffers and images name); other files of the
// folder do not count. The key is the content key over the program's build
// and exactly those bytes whether the cache was asked with the key of the
// glTF's text alone or, where that is not to be had (a name written with an
// escape), the reader's.
TEST(ModelBakeCache, AHitNeedsEveryFileOfTheSourceUnchanged) {
    const ModelOriginals orig{basicOriginal, nullptr};
    for (bool from : {false, true}) {
        codec_test::TempDir dir;
        fs::copy(sources() + "/basic_files", dir.path, fs::copy_options::recursive);
        if (from) codec_test::writeFile(dir.file("model.json"), std::string("{\"from\": \"qzk:model/383\"}"));
        auto keyOf = [&] {
            uint64_t h = pfsFnv1a(PFS_FNV_BASIS, "bake1", 5);
            uint8_t build[8];
            leSet64(build, programBuildHash());
            h = pfsFnv1a(h, build, sizeof build);
            for (const char* name : {"model.json", "", "model.gltf", "model.bin", "image0.png"}) {
                if (!*name) {
                    if (from) h = pfsFnv1a(h, "from383/export2", 15);
                    continue;
                }
                codec_test::Bytes b = codec_test::readFile(dir.file(name));
                h = pfsFnv1a(h, b.data(), b.size());
            }
            return h;
        };
        const codec_test::Bytes gltf = codec_test::readFile(dir.file("model.gltf"));
        std::string escaped(gltf.begin(), gltf.end());
        escaped.replace(escaped.find("\"model.bin\""), 11, "\"model\\u002ebin\"");
        const codec_test::Bytes bin = codec_test::readFile(dir.file("model.bin"));
        struct Step {
            const char* what;
            std::function<void()> change;
            bool hit;
        } steps[] = {
            {"first bake", [] {}, false},
            {"same source", [] {}, true},
            {"another file beside it", [&] { codec_test::writeFile(dir.file("other.bin"), std::string("x")); }, true},
            {"buffer changed", [&] { flipFirstByte(dir.file("model.bin")); }, false},
            {"buffer as it was", [&] { codec_test::writeFile(dir.file("model.bin"), bin); }, true},
            {"image changed", [&] { appendLine(dir.file("image0.png")); }, false},
            {"model file changed", [&] { appendLine(dir.file("model.gltf")); }, false},
            {"model.json changed", [&] { appendLine(dir.file("model.json")); }, false},
            {"name with an escape", [&] { codec_test::writeFile(dir.file("model.gltf"), escaped); }, false},
            {"name with an escape again", [] {}, true},
            {"its buffer changed", [&] { flipFirstByte(dir.file("model.bin")); }, false},
            {"its buffer as it was", [&] { codec_test::writeFile(dir.file("model.bin"), bin); }, true},
        };
        Memo memo;
        const ModelCacheHooks hooks{Memo::get, Memo::put, &memo};
        codec_test::Bytes first;
        for (const auto& step : steps) {
            step.change();
            Baked k;
            bakeInto(&k, dir.path, &hooks, from ? &orig : nullptr);
            ASSERT_EQ(k.rc, 0) << step.what << ": " << k.err;
            EXPECT_EQ(k.m.cached, step.hit ? 1 : 0) << step.what << (from ? " (from)" : "");
            EXPECT_EQ(k.m.key, keyOf()) << step.what << (from ? " (from)" : "");
            if (first.empty()) first = k.bytes();
            EXPECT_EQ(k.bytes(), first) << step.what;
        }
    }
}

// The cache hooks of a test that also note each key asked for.
struct Asked {
    Memo memo;
    std::vector<uint64_t> keys;
    static int get(void* ud, uint64_t key, uint8_t** out, size_t* len) {
        Asked* a = static_cast<Asked*>(ud);
        a->keys.push_back(key);
        return Memo::get(&a->memo, key, out, len);
    }
};

// An archive that another build of the program kept is not asked for: this
// build bakes the source again and so checks it, and refuses what it now
// refuses (here 92 bones, which a build with a higher limit took and kept),
// while the build that kept the archive still takes it.
TEST(ModelBakeCache, AnArchiveKeptByAnotherBuildIsCheckedAgain) {
    struct OwnBuildAfter {
        ~OwnBuildAfter() { programBuildHashStandIn(nullptr); }
    } own;
    Baked donor;
    bakeInto(&donor, sources() + "/bones41");
    ASSERT_EQ(donor.rc, 0) << donor.err;
    Asked cache;
    const ModelCacheHooks hooks{Asked::get, nullptr, &cache};
    const uint64_t older = programBuildHash() ^ 0x9E3779B97F4A7C15ull;
    programBuildHashStandIn(&older);
    Baked first;
    bakeInto(&first, sources() + "/bones91", &hooks);
    ASSERT_EQ(first.rc, -1);
    ASSERT_EQ(cache.keys.size(), 1u);
    const uint64_t olderKey = cache.keys[0];
    cache.memo.files[olderKey] = donor.bytes();
    Baked kept;
    bakeInto(&kept, sources() + "/bones91", &hooks);
    ASSERT_EQ(kept.rc, 0) << kept.err;
    EXPECT_EQ(kept.m.cached, 1);
    programBuildHashStandIn(nullptr);
    cache.keys.clear();
    Baked now;
    bakeInto(&now, sources() + "/bones91", &hooks);
    EXPECT_EQ(now.rc, -1);
    EXPECT_EQ(now.err, sources() + "/bones91/model.gltf: 92 bones: the battle layer has 100 callbacks for all fighters "
                       "on screen (limit 90)");
    ASSERT_EQ(cache.keys.size(), 1u);
    EXPECT_NE(cache.keys[0], olderKey);
}

}  // namespace
