// The model source registry over a content mod: names baked once into
// virtual files, the cache folder's files (a miss, a hit, damaged or forged
// files baked again, a pipe or a folder in a file's place said), remembered
// failures, and the motion slots fighters need.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/child_deadline.h"
#include "fixtures/mods_fixture.h"
#include "pc/shim/model_bake_sources.h"
#include "pc/crash_report.h"
#include "pc/file_limits.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"

namespace {

using bake_test::sources;
namespace fs = std::filesystem;

class ModelRegistry : public ::testing::Test {
protected:
    codec_test::TempDir tmp;
    std::string mod, cache;
    void SetUp() override {
        mod = modsFixtureAdd(tmp.file("mods"), "kit", "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
        for (const char* key : {"hero", "d001", "d01", "dx01"}) addSource(key, "basic");
        cache = tmp.file("cache");
        setenv("QZK_CACHE_DIR", cache.c_str(), 1);
        portPathsReset();
        ASSERT_EQ(modsFixtureInit(tmp.file("mods"), {"kit"}), 1);
        pfsInit(nullptr, 2382);  // no disc: virtual files from 2382 on
        modelsReset();
    }
    void TearDown() override {
        modelsReset();
        pfsClearVirtualFiles();
        pfsShutdown();
        modsFixtureReset();
        unsetenv("QZK_CACHE_DIR");
        portPathsReset();
    }
    void addSource(const std::string& key, const std::string& from) {
        fs::create_directories(mod + "/vaskrel/" + key);
        fs::copy(sources() + "/" + from, mod + "/vaskrel/" + key + "/model", fs::copy_options::recursive);
    }
    // modelsFile's answer and the lines it logged.
    int fileOf(const std::string& name, std::string* log) {
        testing::internal::CaptureStderr();
        int f = modelsFile(name.c_str());
        *log = testing::internal::GetCapturedStderr();
        return f;
    }
    std::vector<fs::path> cacheFiles() {
        std::vector<fs::path> out;
        if (fs::is_directory(cache + "/models"))
            for (const auto& e : fs::directory_iterator(cache + "/models")) out.push_back(e.path());
        return out;
    }
    codec_test::Bytes virtualFile(int f) {
        int32_t len = 0;
        int src = 0;
        const uint8_t* p = pfsResolve(f, &len, 0, &src);
        return p ? codec_test::Bytes(p, p + len) : codec_test::Bytes();
    }
};

const std::regex kBaked(
    "\\[models\\] kit:hero: baked 2 bones, 4 polygons, 2 motions in 1 clips, 1 palettes, [0-9]+ bytes in [0-9.]+ ms "
    "\\(virtual file 2382\\)\n");

// The log of a bake of kit:hero, whose mod is in folder mod: the warning of
// its model.json, led by that file, then what was baked.
bool bakedLog(const std::string& log, const std::string& mod) {
    const std::string warning = "[models] " + mod +
                                "/vaskrel/hero/model/model.json model \"kit:hero\" warning: motion slots [2, 3, 4, 10, "
                                "11, 12, 14] are not mapped: fighters need [0, 1, 2, 3, 4, 10, 11, 12, 14] (the effect "
                                "scripts of the donor play them; see \"fill\")\n";
    return log.compare(0, warning.size(), warning) == 0 && std::regex_match(log.substr(warning.size()), kBaked);
}
const std::regex kCached("\\[models\\] kit:hero: [0-9]+ bytes from the cache in [0-9.]+ ms \\(virtual file 2383\\)\n");

TEST_F(ModelRegistry, AMissBakesAndWritesTheCacheAndAHitReadsIt) {
    std::string log;
    ASSERT_EQ(fileOf("kit:hero", &log), 2382) << log;
    EXPECT_TRUE(bakedLog(log, mod)) << log;
    auto files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex("[0-9a-f]{16}\\.bin")));
    uint64_t slots = 0;
    ASSERT_EQ(modelsSlots("kit:hero", &slots), 1);
    EXPECT_EQ(slots, 3u);
    // The cache file: "QZKM", version 1, the length, the archive, its FNV-1a 32.
    codec_test::Bytes f = codec_test::readFile(files[0].string()), baked = virtualFile(2382);
    ASSERT_EQ(f.size(), baked.size() + 16);
    EXPECT_EQ(codec_test::Bytes(f.begin() + 12, f.end() - 4), baked);
    std::string out;
    ASSERT_EQ(codec_test::run("/usr/bin/python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); h=0x811C9DC5\n"
                              "for b in d[12:-4]: h=((h^b)*16777619)&0xFFFFFFFF\n"
                              "print(d[:4]==b'QZKM', struct.unpack_from('<II',d,4)==(1,len(d)-16), "
                              "struct.unpack_from('<I',d,len(d)-4)[0]==h)\" " +
                                  files[0].string(),
                              &out),
              0)
        << out;
    EXPECT_EQ(out, "True True True\n");
    modelsReset();
    ASSERT_EQ(fileOf("kit:hero", &log), 2383) << log;
    EXPECT_TRUE(std::regex_match(log, kCached)) << log;
    EXPECT_EQ(virtualFile(2383), baked);
}

// A damaged file (a flipped byte, a wrong checksum) and a forged one (a valid
// checksum over a broken archive) are misses: the source is baked again and
// the file rewritten, with no temporary file left.
TEST_F(ModelRegistry, DamagedOrForgedCacheFilesAreBakedAgain) {
    std::string log;
    ASSERT_EQ(fileOf("kit:hero", &log), 2382) << log;
    const std::string path = cacheFiles().at(0).string();
    const codec_test::Bytes good = codec_test::readFile(path);
    const std::string forge =
        "/usr/bin/python3 -c \"import struct,sys; p=sys.argv[1]; d=bytearray(open(p,'rb').read()); a=d[12:-4]\n"
        "struct.pack_into('<I', a, 4, 0xFFFF0)\n"
        "h=0x811C9DC5\n"
        "for b in a: h=((h^b)*16777619)&0xFFFFFFFF\n"
        "open(p,'wb').write(bytes(d[:12])+bytes(a)+struct.pack('<I',h))\" " + path;
    for (int damage = 0; damage < 3; damage++) {
        codec_test::Bytes bad = good;
        if (damage == 0) bad[40] ^= 0x10;
        if (damage == 1) bad.back() ^= 1;
        codec_test::writeFile(path, bad);
        std::string out;
        if (damage == 2) {
            ASSERT_EQ(codec_test::run(forge, &out), 0) << out;
        }
        modelsReset();
        int file = fileOf("kit:hero", &log);
        EXPECT_GT(file, 2382) << damage;
        EXPECT_NE(log.find("kit:hero: baked 2 bones"), std::string::npos) << damage << log;
        EXPECT_EQ(codec_test::readFile(path), good) << damage;
        EXPECT_EQ(cacheFiles().size(), 1u) << damage;  // no ".tmp" left beside it
    }
}

// Something that is not a file where a model's cache file goes, a pipe or a
// folder at its name or a folder at the ".tmp" it is written through, is said
// with its path and what it is; the model is baked all the same and the thing
// left as it was. A pipe at the ".tmp" is no one's file: it is said, removed,
// and the cache file written. An old file there is replaced without a word.
// Each bake runs in a child with a deadline: a plain open of a pipe for
// writing waits for good.
TEST_F(ModelRegistry, APipeOrAFolderWhereACacheFileGoesIsSaidByName) {
    std::string log;
    ASSERT_EQ(fileOf("kit:hero", &log), 2382) << log;
    const std::string path = cacheFiles().at(0).string(), tmp = path + ".tmp";
    const codec_test::Bytes good = codec_test::readFile(path);
    const struct {
        const char* name;
        std::string at;
        mode_t type;
        const char* said;  // what the thing is said to be; none for a file
        bool removed;      // a temporary name's pipe is removed and the file kept
    } cases[] = {
        {"a pipe at its name", path, S_IFIFO, "Is a named pipe, not a file", false},
        {"a folder at its name", path, S_IFDIR, "Is a directory", false},
        {"a pipe at its .tmp", tmp, S_IFIFO, "Is a named pipe, not a file", true},
        {"a folder at its .tmp", tmp, S_IFDIR, "Is a directory", false},
        {"an old file at its name", path, S_IFREG, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        fs::remove_all(tmp);
        if (c.type == S_IFIFO) {
            ASSERT_EQ(mkfifo(c.at.c_str(), 0600), 0);
        }
        if (c.type == S_IFDIR) {
            ASSERT_TRUE(fs::create_directory(c.at));
        }
        if (c.type == S_IFREG) codec_test::writeFile(c.at, std::string("old"));
        const std::string got = withinDeadline(
            [&] {
                modelsReset();
                std::string said;
                const int file = fileOf("kit:hero", &said);
                return (file > 0 ? "baked\n" : "not baked\n") + said;
            },
            120);
        EXPECT_EQ(got.rfind("baked\n", 0), 0u) << got;
        EXPECT_NE(got.find("kit:hero: baked 2 bones"), std::string::npos) << got;
        if (c.removed) {
            EXPECT_NE(got.find("[files] " + c.at + ": " + c.said +
                               "; it stood at this temporary file's name and is removed\n"),
                      std::string::npos)
                << got;
            EXPECT_EQ(got.find("cannot keep baked models"), std::string::npos) << got;
            EXPECT_FALSE(fs::exists(c.at)) << "the pipe is left";
            EXPECT_EQ(codec_test::readFile(path), good);
            continue;
        }
        const std::string line = c.said ? "[models] cannot keep baked models: cannot write " + c.at + ": " + c.said + "\n"
                                        : "";
        EXPECT_EQ(got.find("cannot keep baked models") != std::string::npos, c.said != nullptr) << got;
        if (c.said) {
            EXPECT_NE(got.find(line), std::string::npos) << got;
        }
        struct stat st;
        ASSERT_EQ(stat(c.at.c_str(), &st), 0) << "what was there is gone";
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        if (c.type == S_IFREG) {
            EXPECT_EQ(codec_test::readFile(path), good);
        }
        EXPECT_EQ(fs::exists(c.at == tmp ? path : tmp), false) << "nothing is left beside it";
    }
}

// A file kept by another build of the program is not taken: the source is
// baked again and kept beside it, and the build that kept the first still
// takes its own.
TEST_F(ModelRegistry, AFileKeptByAnotherBuildIsBakedAgain) {
    struct OwnBuildAfter {
        ~OwnBuildAfter() { programBuildHashStandIn(nullptr); }
    } own;
    const uint64_t older = programBuildHash() ^ 0x9E3779B97F4A7C15ull;
    std::string log;
    programBuildHashStandIn(&older);
    ASSERT_EQ(fileOf("kit:hero", &log), 2382) << log;
    EXPECT_TRUE(bakedLog(log, mod)) << log;
    programBuildHashStandIn(nullptr);
    modelsReset();
    ASSERT_EQ(fileOf("kit:hero", &log), 2383) << log;
    EXPECT_NE(log.find("kit:hero: baked 2 bones"), std::string::npos) << log;
    EXPECT_EQ(cacheFiles().size(), 2u);
    programBuildHashStandIn(&older);
    modelsReset();
    ASSERT_EQ(fileOf("kit:hero", &log), 2384) << log;
    EXPECT_NE(log.find("kit:hero: "), std::string::npos) << log;
    EXPECT_NE(log.find(" bytes from the cache in "), std::string::npos) << log;
}

TEST_F(ModelRegistry, NamesAndRememberedFailures) {
    std::string log;
    // d + three numerals names an exported original: never a mod's source.
    EXPECT_EQ(modelsHas("kit:d001"), 0);
    EXPECT_EQ(modelsHas("kit:d01"), 1);
    EXPECT_EQ(modelsHas("kit:dx01"), 1);
    EXPECT_EQ(modelsHas("kit:Hero"), 0);
    EXPECT_EQ(modelsHas(":hero"), 0);
    EXPECT_EQ(modelsHas("other:hero"), 0);
    EXPECT_EQ(fileOf("kit:d001", &log), -1);
    EXPECT_EQ(log,
              "[models] kit:d001 rejected: no model source of that name "
              "(mods/<mod>/vaskrel/<key>/model/model.json)\n");
    EXPECT_EQ(fileOf("kit:d001", &log), -1);
    EXPECT_EQ(log, "");  // remembered
    uint64_t slots = 7;
    EXPECT_EQ(modelsSlots("kit:d001", &slots), 0);
    // A failing bake is logged once, led by its file, and not tried again
    // until the reset.
    const std::string d01 = mod + "/vaskrel/d01/model/model.json";
    codec_test::writeFile(d01, std::string("{\"format\": \"other\"}"));
    EXPECT_EQ(fileOf("kit:d01", &log), -1);
    EXPECT_EQ(log, "[models] " + d01 + " model \"kit:d01\" rejected: \"format\" must be \"model-src-v1\"\n");
    EXPECT_EQ(fileOf("kit:d01", &log), -1);
    EXPECT_EQ(log, "");
    modelsReset();
    EXPECT_EQ(fileOf("kit:d01", &log), -1);
    EXPECT_EQ(log, "[models] " + d01 + " model \"kit:d01\" rejected: \"format\" must be \"model-src-v1\"\n");
    EXPECT_GT(fileOf("kit:dx01", &log), 0) << log;
    // A model.json that is no object says so; one nested too deep says that.
    const std::pair<std::string, std::string> docs[] = {
        {"[1]", "not a JSON object"},
        {"{\"format\": \"model-src-v1\", \"x\": " + std::string(30, '[') + std::string(30, ']') + "}",
         "nested more than 24 levels deep at line 1, column 57"},
    };
    for (const auto& [text, why] : docs) {
        codec_test::writeFile(mod + "/vaskrel/d01/model/model.json", text);
        modelsReset();
        EXPECT_EQ(fileOf("kit:d01", &log), -1);
        EXPECT_EQ(log, "[models] " + d01 + " model \"kit:d01\" rejected: " + why + "\n");
    }
    // 64 names fill the registry; the 65th is refused and not registered.
    modelsReset();
    testing::internal::CaptureStderr();
    for (int i = 0; i < MODEL_SOURCES_MAX; i++) modelsFile(("kit:n" + std::to_string(i)).c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileOf("kit:hero", &log), -1);
    EXPECT_EQ(log, "[models] kit:hero rejected: too many model sources (64)\n");
    EXPECT_EQ(fileOf("kit:hero", &log), -1);
    EXPECT_EQ(log, "[models] kit:hero rejected: too many model sources (64)\n");
}

// The text of file path with its first "from" put as "to" (false when the
// text has no "from").
bool replaceIn(const std::string& path, const std::string& from, const std::string& to) {
    const codec_test::Bytes b = codec_test::readFile(path);
    std::string text(b.begin(), b.end());
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    codec_test::writeFile(path, text.replace(at, from.size(), to));
    return true;
}

// A PNG whose header asks for interlacing, which the baker does not read.
codec_test::Bytes interlacedPng() {
    codec_test::Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const codec_test::Bytes& c : {codec_test::pngIhdr(2, 2, 8, 0, 1), codec_test::pngChunk("IEND", {})})
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// A .glb of one BIN chunk, and no JSON chunk to read the model from.
codec_test::Bytes glbWithoutJson() {
    codec_test::Bytes out = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 24, 0, 0, 0};  // version 2, 24 bytes long
    out.insert(out.end(), {4, 0, 0, 0, 'B', 'I', 'N', 0, 1, 2, 3, 4});      // a chunk of 4 bytes
    return out;
}

// Each kind of fault and warning of a model's documents, planted in the small
// box model: its line in the game's log is led by the file it is in (the
// glTF, or the model.json), and a fault of a file the glTF names says that
// file too, so the modder knows which one to open.
TEST_F(ModelRegistry, EveryFaultAndWarningOfAModelNamesItsFile) {
    using Plant = bool (*)(const std::string& dir);
    const std::string inside = "a path inside the model's folder (no \"..\", no drive)";
    const struct {
        const char* from;  // the box with its files beside it, or with all in data URIs
        Plant plant;       // the fault, in the model's folder (false when it could not be put)
        const char* file;  // the file the line is led by
        const char* said;  // "rejected" or "warning"
        std::string text;
    } cases[] = {
        // The files the glTF names: its buffer and its texture.
        {"basic_files", [](const std::string& d) { return fs::remove(d + "/model.bin"); }, "model.gltf", "rejected",
         "buffers[0] \"model.bin\": no such file"},
        {"basic_files",
         [](const std::string& d) { return fs::remove(d + "/model.bin") && fs::create_directory(d + "/model.bin"); },
         "model.gltf", "rejected", "buffers[0] \"model.bin\" refused: Is a directory"},
        {"basic_files",
         [](const std::string& d) {
             return fs::remove(d + "/model.bin") && (codec_test::writeFile(d + "/model.bin", std::string()), true);
         },
         "model.gltf", "rejected", "buffers[0] \"model.bin\" is empty"},
        // A file past a model file's limit is refused by its size, unread.
        {"basic_files",
         [](const std::string& d) { return fs::resize_file(d + "/model.bin", FILE_MODEL_MAX + 1ull), true; },
         "model.gltf", "rejected",
         "buffers[0] \"model.bin\" refused: 67108865 bytes, more than the 64 MB (67108864 bytes) a model's file may "
         "hold"},
        {"basic", [](const std::string& d) { return fs::resize_file(d + "/model.json", 1ull << 30), true; },
         "model.json", "rejected",
         "file \"model.json\" refused: 1073741824 bytes, more than the 64 MB (67108864 bytes) a model's file may "
         "hold"},
        {"basic_files",
         [](const std::string& d) { return replaceIn(d + "/model.gltf", "\"model.bin\"", "\"../model.bin\""); },
         "model.gltf", "rejected", "buffers[0] \"../model.bin\": " + inside},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "octet-stream;base64,", "octet-stream;base64,*");
         },
         "model.gltf", "rejected", "buffers[0]: a data URI is not valid base64"},
        {"basic_files", [](const std::string& d) { return fs::remove(d + "/image0.png"); }, "model.gltf", "rejected",
         "images[0] \"image0.png\": no such file"},
        {"basic_files",
         [](const std::string& d) { return codec_test::writeFile(d + "/image0.png", std::string("GIF89a")), true; },
         "model.gltf", "rejected", "images[0] \"image0.png\": the texture is not a PNG (convert it to PNG)"},
        {"basic_files",
         [](const std::string& d) { return codec_test::writeFile(d + "/image0.png", interlacedPng()), true; },
         "model.gltf", "rejected",
         "images[0] \"image0.png\": interlaced PNG is not supported (save it without interlacing)"},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "image/png;base64,", "image/png;base64,AAAA");
         },
         "model.gltf", "rejected", "images[0]: the texture is not a PNG (convert it to PNG)"},
        // The glTF's own faults.
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"version\": \"2.0\"", "\"version\": \"1.0\"");
         },
         "model.gltf", "rejected", "only glTF 2.0 is supported"},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"accessors\": [{", "\"accessors\": [{\"sparse\": {}, ");
         },
         "model.gltf", "rejected", "sparse accessors are not supported (export without sparse storage)"},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"attributes\"", "\"mode\": 1, \"attributes\"");
         },
         "model.gltf", "rejected", "mesh primitive 0: only triangle lists (mode 4) are supported"},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"attributes\"", "\"mode\": 4.5, \"attributes\"");
         },
         "model.gltf", "rejected", "\"mode\" 4.5 is not a whole number from -2147483647 to 2147483647"},
        {"basic",
         [](const std::string& d) { return replaceIn(d + "/model.gltf", "\"asset\"", "\"asset\": 1, \"asset\""); },
         "model.gltf", "rejected", "the key \"asset\" is given twice at line 1, column 14"},
        {"basic",
         [](const std::string& d) {
             codec_test::writeFile(d + "/model.glb", glbWithoutJson());
             return replaceIn(d + "/model.json", "\"model.gltf\"", "\"model.glb\"");
         },
         "model.glb", "rejected", "a glb without a JSON chunk"},
        // The model.json's faults, also of the glTF it names.
        {"basic", [](const std::string& d) { return replaceIn(d + "/model.json", "\"model.gltf\"", "\"none.gltf\""); },
         "model.json", "rejected", "glTF file \"none.gltf\": no such file"},
        {"basic", [](const std::string& d) { return replaceIn(d + "/model.json", "\"scale\"", "\"scael\""); },
         "model.json", "rejected", "unknown key \"scael\" (did you mean \"scale\"?)"},
        {"basic", [](const std::string& d) { return replaceIn(d + "/model.json", "\"name\": \"basic\", ", ""); },
         "model.json", "rejected", "\"name\" is required: letters, digits, - and _"},
        {"basic",
         [](const std::string& d) { return replaceIn(d + "/model.json", "\"name\": \"basic\"", "\"name\": \"a b\""); },
         "model.json", "rejected", "\"name\" \"a b\" is not letters, digits, - and _"},
        {"basic",
         [](const std::string& d) { return replaceIn(d + "/model.json", "\"1\": \"idle\"", "\"1\": \"walk\""); },
         "model.json", "rejected", "motion slot 1: the glTF has no animation \"walk\" (it has: idle)"},
        // Warnings: of what the glTF holds, and of what the model.json leaves out.
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"attributes\": {", "\"attributes\": {\"COLOR_0\": 0, ");
         },
         "model.gltf", "warning", "vertex colours (COLOR_0) are ignored: the game lights textures only"},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"baseColorTexture\": {\"index\": 0}",
                              "\"baseColorTexture\": {\"index\": 0, \"extensions\": {\"KHR_texture_transform\": {}}}");
         },
         "model.gltf", "warning", "KHR_texture_transform is ignored (bake the UV offset/scale in Blender)"},
        {"basic",
         [](const std::string& d) {
             return replaceIn(d + "/model.gltf", "\"baseColorTexture\": {\"index\": 0}",
                              "\"baseColorFactor\": [1, 1, 1, 1]");
         },
         "model.gltf", "warning", "material skin has no texture: it becomes a flat colour patch"},
        {"basic", [](const std::string&) { return true; }, "model.json", "warning",
         "motion slots [2, 3, 4, 10, 11, 12, 14] are not mapped: fighters need [0, 1, 2, 3, 4, 10, 11, 12, 14] (the "
         "effect scripts of the donor play them; see \"fill\")"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string key = "m" + std::to_string(n++), name = "kit:" + key;
        SCOPED_TRACE(c.text);
        addSource(key, c.from);
        const std::string dir = mod + "/vaskrel/" + key + "/model";
        ASSERT_TRUE(c.plant(dir));
        std::string log;
        const int file = fileOf(name, &log);
        const std::string line =
            "[models] " + dir + "/" + c.file + " model \"" + name + "\" " + c.said + ": " + c.text + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        if (!strcmp(c.said, "rejected")) {
            EXPECT_EQ(file, -1);
            EXPECT_EQ(log, line);  // the one line
        } else {
            EXPECT_GT(file, 0) << log;
        }
    }
}

TEST_F(ModelRegistry, InfoOfASource) {
    codec_test::writeFile(mod + "/vaskrel/hero/model/model.json",
                          std::string("{\"format\": \"model-src-v1\", \"template\": \"qzk:vaskrel/12\", \"effects\": 40, "
                                      "\"info\": {\"distance\": -300}}"));
    ModelSrcInfo info{};
    ASSERT_EQ(modelsInfo("kit:hero", &info), 1);
    EXPECT_EQ(info.templateId, 12);
    EXPECT_EQ(info.effectsId, 40);
    EXPECT_EQ(info.distance, -300);
    EXPECT_EQ(info.height, INT_MIN);
    EXPECT_EQ(modelsInfo("kit:nothing", &info), 0);
    // The info row holds 16 bits: a value outside them is refused, named.
    const struct {
        const char* value;
        int taken;  // INT_MIN: refused
    } values[] = {{"-32768", -32768}, {"-32769", INT_MIN}, {"32767", 32767}, {"32768", INT_MIN},
                  {"40000", INT_MIN}, {"-40000", INT_MIN}, {"1.5", INT_MIN}};
    for (const auto& v : values) {
        for (const char* key : {"distance", "height"}) {
            SCOPED_TRACE(std::string(key) + " " + v.value);
            codec_test::writeFile(mod + "/vaskrel/hero/model/model.json",
                                  std::string("{\"format\": \"model-src-v1\", \"info\": {\"") + key + "\": " + v.value +
                                      "}}");
            info = ModelSrcInfo{};
            modelsReset();  // a refusal is remembered until then
            testing::internal::CaptureStderr();
            const int ok = modelsInfo("kit:hero", &info);
            const std::string log = testing::internal::GetCapturedStderr();
            if (v.taken == INT_MIN) {
                EXPECT_EQ(ok, 0);
                EXPECT_EQ(log, "[models] " + mod + "/vaskrel/hero/model/model.json model \"kit:hero\" rejected: \"info." +
                                   key + "\" " + v.value + " is not a whole number from -32768 to 32767\n");
            } else {
                EXPECT_EQ(ok, 1) << log;
                EXPECT_EQ(key[0] == 'd' ? info.distance : info.height, v.taken);
            }
        }
    }
    // "from" without the originals: the disc message, logged.
    codec_test::writeFile(mod + "/vaskrel/hero/model/model.json", std::string("{\"from\": \"qzk:model/383\"}"));
    modelsReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelsInfo("kit:hero", &info), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[models] " + mod + "/vaskrel/hero/model/model.json model \"kit:hero\" rejected: \"from\": the original "
              "models need the disc, which is not available\n");
}

// A refused model.json is said once however many creatures use the source,
// whichever of its info (the creature's install) and its bake asks first,
// and again after the reset; each ask is still refused.
TEST_F(ModelRegistry, ARefusedSourceIsSaidOnce) {
    const std::string meta = mod + "/vaskrel/d01/model/model.json";
    codec_test::writeFile(meta, std::string("{\"format\": \"other\"}"));
    const std::string line = "[models] " + meta + " model \"kit:d01\" rejected: \"format\" must be \"model-src-v1\"\n";
    for (const char* asks : {"i", "ii", "iif", "fi", "fii"}) {
        SCOPED_TRACE(asks);
        modelsReset();
        testing::internal::CaptureStderr();
        for (const char* a = asks; *a; a++) {
            ModelSrcInfo info{};
            EXPECT_EQ(*a == 'i' ? modelsInfo("kit:d01", &info) : modelsFile("kit:d01"), *a == 'i' ? 0 : -1);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    }
}

TEST(ModelSlots, BlobSlotsAndNeeds) {
    codec_test::Bytes a(8 + 248, 0);
    a[0] = 8;
    a[8 + 0] = 1;
    a[8 + 4 * 14] = 9;
    a[8 + 4 * 61 + 3] = 1;
    EXPECT_EQ(modelBlobSlots(a.data(), a.size()), (1ull << 0) | (1ull << 14) | (1ull << 61));
    EXPECT_EQ(modelBlobSlots(a.data(), a.size() - 1), 0u);  // shorter than the table
    EXPECT_EQ(modelBlobSlots(nullptr, 300), 0u);
    EXPECT_EQ(modelBlobSlots(a.data(), 7), 0u);
    a[0] = 0;
    EXPECT_EQ(modelBlobSlots(a.data(), a.size()), 0u);  // no motion table
    const ModelSlotNeed* t = nullptr;
    ASSERT_EQ(modelSlotNeeds(1, &t), 12);
    EXPECT_EQ(t[11].slot, 32);
    EXPECT_STREQ(t[9].label, "attack");
    ASSERT_EQ(modelSlotNeeds(0, &t), 9);
    const int enemy[9] = {0, 1, 2, 3, 4, 10, 11, 12, 14};
    for (int i = 0; i < 9; i++) EXPECT_EQ(t[i].slot, enemy[i]);
}

}  // namespace
