// The model source registry over a content mod: names baked once into
// virtual files, the cache folder's files (a miss, a hit, damaged or forged
// files baked again), remembered failures, and the motion slots fighters need.
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/mods_fixture.h"
#include "pc/shim/model_bake_sources.h"
#include "pc/crash_report.h"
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
    "\\[models\\] kit:hero: warning: motion slots \\[2, 3, 4, 10, 11, 12, 14\\] are not mapped: fighters need "
    "\\[0, 1, 2, 3, 4, 10, 11, 12, 14\\] \\(the effect scripts of the donor play them; see \"fill\"\\)\n"
    "\\[models\\] kit:hero: baked 2 bones, 4 polygons, 2 motions in 1 clips, 1 palettes, [0-9]+ bytes in [0-9.]+ ms "
    "\\(virtual file 2382\\)\n");
const std::regex kCached("\\[models\\] kit:hero: [0-9]+ bytes from the cache in [0-9.]+ ms \\(virtual file 2383\\)\n");

TEST_F(ModelRegistry, AMissBakesAndWritesTheCacheAndAHitReadsIt) {
    std::string log;
    ASSERT_EQ(fileOf("kit:hero", &log), 2382) << log;
    EXPECT_TRUE(std::regex_match(log, kBaked)) << log;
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
    EXPECT_TRUE(std::regex_match(log, kBaked)) << log;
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

TEST_F(ModelRegistry, InfoOfASource) {
    codec_test::writeFile(mod + "/vaskrel/hero/model/model.json",
                          std::string("{\"format\": \"model-src-v1\", \"template\": \"qzk:vaskrel/12\", \"effects\": 40, "
                                      "\"info\": {\"distance\": -300, \"height\": 40000}}"));
    ModelSrcInfo info{};
    ASSERT_EQ(modelsInfo("kit:hero", &info), 1);
    EXPECT_EQ(info.templateId, 12);
    EXPECT_EQ(info.effectsId, 40);
    EXPECT_EQ(info.distance, -300);
    EXPECT_EQ(info.height, INT_MIN);
    EXPECT_EQ(modelsInfo("kit:nothing", &info), 0);
    // "from" without the originals: the disc message, logged.
    codec_test::writeFile(mod + "/vaskrel/hero/model/model.json", std::string("{\"from\": \"qzk:model/383\"}"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelsInfo("kit:hero", &info), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[models] " + mod + "/vaskrel/hero/model/model.json model \"kit:hero\" rejected: \"from\": the original "
              "models need the disc, which is not available\n");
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
