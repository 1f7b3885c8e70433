// Asset layers over real mods folders: priority, case-insensitive lookups,
// paths that would leave a mod's folder, the data layer and hot reload.
#include "pc/mods.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

class AssetLayers : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root;
    void SetUp() override { root = dir.file("mods"); }
    void TearDown() override {
        modsFixtureReset();
        assetSetData(nullptr);
        modsSetHotReload(-1);
    }
    std::string put(const std::string& mod, const std::string& rel) {
        std::string path = root + "/" + mod + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, mod);
        return path;
    }
};

TEST_F(AssetLayers, TheLastModInLoadOrderWins) {
    modsFixtureAdd(root, "a");
    modsFixtureAdd(root, "b");
    put("a", "files/AAA/DAT/X.BIN");
    std::string bx = put("b", "files/AAA/DAT/X.BIN");
    modsFixtureInit(root, {"a", "b"});
    char path[1200];
    AssetLayer from;
    ASSERT_EQ(assetResolve("files", "AAA/DAT/X.BIN", path, sizeof path, &from), 1);
    EXPECT_EQ(path, bx);
    EXPECT_STREQ(from.label, "mods/b");
    EXPECT_EQ(from.mod, 1);
    // Each mod by number, in load order.
    ASSERT_EQ(assetModFile(0, "files", "AAA/DAT/X.BIN", path, sizeof path), 1);
    EXPECT_EQ(path, root + "/a/files/AAA/DAT/X.BIN");
    EXPECT_EQ(assetModFile(2, "files", "AAA/DAT/X.BIN", path, sizeof path), 0);
    EXPECT_EQ(assetModFile(-1, "files", "AAA/DAT/X.BIN", path, sizeof path), 0);

    modsFixtureInit(root, {"a"});
    ASSERT_EQ(assetResolve("files", "AAA/DAT/X.BIN", path, sizeof path, nullptr), 1);
    EXPECT_EQ(path, root + "/a/files/AAA/DAT/X.BIN");
}

TEST_F(AssetLayers, EveryComponentMatchesWithoutCase) {
    modsFixtureAdd(root, "m");
    std::string file = put("m", "Files/Aaa/dat/foo.bin");
    modsFixtureInit(root, {"m"});
    char path[1200];
    ASSERT_EQ(assetModFile(0, "files", "AAA/DAT/FOO.BIN", path, sizeof path), 1);
    EXPECT_EQ(path, file);
    ASSERT_EQ(assetModDir(0, "FILES", "aaa", path, sizeof path), 1);
    EXPECT_EQ(path, root + "/m/Files/Aaa");
    // A topic's own folder, as the log names it, however it is written.
    for (const char* topic : {"Files", "FILES"}) {
        ASSERT_EQ(assetModDir(0, topic, "", path, sizeof path), 1);
        EXPECT_EQ(path, root + "/m/Files");
    }
    // A folder is not a file and a file is not a folder.
    EXPECT_EQ(assetModFile(0, "files", "AAA", path, sizeof path), 0);
    EXPECT_EQ(assetModDir(0, "files", "AAA/DAT/FOO.BIN", path, sizeof path), 0);
    // A result that does not fit the caller's buffer is not found.
    EXPECT_EQ(assetModFile(0, "files", "AAA/DAT/FOO.BIN", path, file.size()), 0);
    EXPECT_EQ(assetModFile(0, "files", "AAA/DAT/FOO.BIN", path, file.size() + 1), 1);
    // A relative text of 600 bytes or more is not looked up.
    EXPECT_EQ(assetModFile(0, "files", std::string(600, 'a').c_str(), path, sizeof path), 0);
}

TEST_F(AssetLayers, PathsNeverLeaveTheModFolder) {
    modsFixtureAdd(root, "m");
    modsFixtureAdd(root, "n");
    put("n", "files/secret.bin");
    put("m", "files/ok.bin");
    writeFile(dir.file("outside.bin"), std::string("x"));
    modsFixtureInit(root, {"m"});
    char path[1200];
    for (const char* rel : {"../n/files/secret.bin", "x/../../n/files/secret.bin", "..\\n\\files\\secret.bin",
                            "/etc/passwd", "\\etc\\passwd"})
        EXPECT_EQ(assetModFile(0, "files", rel, path, sizeof path), 0) << rel;
    EXPECT_EQ(assetModFile(0, "..", "n/files/secret.bin", path, sizeof path), 0);
    EXPECT_EQ(assetModFile(0, nullptr, "../../outside.bin", path, sizeof path), 0);
    EXPECT_EQ(assetModFile(0, "/tmp", "x", path, sizeof path), 0);
    EXPECT_EQ(assetModFile(0, "files", "./ok.bin", path, sizeof path), 1);
    EXPECT_EQ(assetModFile(0, "files", "..ok.bin", path, sizeof path), 0);  // a name, just absent
}

// The text rule that readers of mod, export and model paths share: a ".."
// component or a start at the root leaves, whichever slash separates; two dots
// inside a name do not.
TEST_F(AssetLayers, ARelativeTextStaysInsideWithoutDotDotOrRoot) {
    struct Case {
        const char* rel;
        int stays;
    };
    const Case cases[] = {{"..", 0},      {"../a", 0},    {"a/../..", 0}, {"a/..", 0},  {"a/../", 0},   {"a\\..", 0},
                          {"..\\a", 0},   {"/etc", 0},    {"\\etc", 0},   {"/", 0},     {"", 1},        {"a/", 1},
                          {"a//b", 1},    {"./a", 1},     {"a..b", 1},    {"..a", 1},   {"a/b..", 1},   {"...", 1}};
    for (const Case& c : cases) EXPECT_EQ(assetRelStaysInside(c.rel), c.stays) << c.rel;
    EXPECT_EQ(assetRelStaysInside(nullptr), 1);
}

// A link leaves a layer's folder by where it really leads: to the folder
// itself or inside it, it stays; to a folder whose name only begins with the
// mod's, or anywhere else, it leaves, and a lookup through it is refused and
// said once. A link to nothing leaves nothing.
TEST_F(AssetLayers, LinksLeaveTheFolderByWhereTheyLead) {
    const std::string a = modsFixtureAdd(root, "a");
    modsFixtureAdd(root, "ab");
    put("ab", "files/y.bin");
    put("a", "files/in.bin");
    writeFile(dir.file("outside.bin"), std::string("x"));
    namespace fs = std::filesystem;
    fs::create_symlink("../../ab/files/y.bin", a + "/files/sibling.bin");
    fs::create_symlink(dir.file("outside.bin"), a + "/files/out.bin");
    fs::create_symlink("in.bin", a + "/files/alias.bin");
    fs::create_symlink("..", a + "/files/top");
    fs::create_symlink("nowhere.bin", a + "/files/gone.bin");
    modsFixtureInit(root, {"a"});
    struct Case {
        const char* rel;
        int leaves;
    };
    const Case cases[] = {{"files/sibling.bin", 1}, {"files/out.bin", 1},  {"files/alias.bin", 0},
                          {"files/top", 0},         {"files/top/files/in.bin", 0}, {"files/gone.bin", 0}};
    for (const Case& c : cases) {
        char why[1400] = "";
        EXPECT_EQ(assetFileLeaves((a + "/" + c.rel).c_str(), why, sizeof why), c.leaves) << c.rel;
        EXPECT_EQ(why, std::string(c.leaves ? "a link that leads outside mod a's folder (" + a + ")" : "")) << c.rel;
    }
    EXPECT_EQ(assetFileLeaves(dir.file("outside.bin").c_str(), nullptr, 0), 0);  // in no layer's folder
    EXPECT_EQ(assetPathLeaves(a.c_str(), "x", (a + "/files/out.bin").c_str(), nullptr, 0), 1);
    EXPECT_EQ(assetPathLeaves((a + "/files").c_str(), "x", (a + "/files/top").c_str(), nullptr, 0), 1);

    char path[1200];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(assetModFile(0, "files", "sibling.bin", path, sizeof path), 0);
    EXPECT_EQ(assetModFile(0, "files", "SIBLING.BIN", path, sizeof path), 0);
    EXPECT_EQ(assetModFile(0, "files", "top/files/in.bin", path, sizeof path), 1);
    EXPECT_EQ(assetModFile(0, "files", "alias.bin", path, sizeof path), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[files] " + a + "/files/sibling.bin refused: a link that leads outside mod a's folder (" + a + ")\n");
}

TEST_F(AssetLayers, TheDataFolderIsTheLastLayer) {
    char path[1200];
    AssetLayer layer;
    modsFixtureAdd(root, "a");
    modsFixtureAdd(root, "b");
    modsFixtureInit(root, {"a", "b"});
    EXPECT_EQ(assetLayerCount(), 2);
    EXPECT_EQ(assetDataDir(), nullptr);
    for (int i = 0; assetLayerAt(i, &layer); i++) EXPECT_STRNE(layer.label, "data");
    ASSERT_EQ(assetLayerAt(0, &layer), 1);
    EXPECT_STREQ(layer.label, "mods/b");
    EXPECT_EQ(layer.root, root + "/b");

    std::string data = dir.file("data");
    writeFile((std::filesystem::create_directories(data + "/images"), data + "/images/p.png"), std::string("d"));
    assetSetData(data.c_str());
    EXPECT_STREQ(assetDataDir(), data.c_str());
    EXPECT_EQ(assetLayerCount(), 3);
    ASSERT_EQ(assetLayerAt(2, &layer), 1);
    EXPECT_STREQ(layer.label, "data");
    EXPECT_EQ(layer.mod, -1);
    EXPECT_EQ(assetLayerAt(3, &layer), 0);
    EXPECT_EQ(assetLayerAt(-1, &layer), 0);
    put("a", "images/P.PNG");
    AssetLayer from;
    ASSERT_EQ(assetResolve("images", "p.png", path, sizeof path, &from), 1);
    EXPECT_STREQ(from.label, "mods/a");
    std::filesystem::remove(root + "/a/images/P.PNG");
    ASSERT_EQ(assetResolve("images", "p.png", path, sizeof path, &from), 1);
    EXPECT_STREQ(from.label, "data");
    EXPECT_EQ(path, data + "/images/p.png");

    modsFixtureReset();
    EXPECT_EQ(assetLayerCount(), 1);
    ASSERT_EQ(assetLayerAt(0, &layer), 1);
    EXPECT_EQ(layer.mod, -1);
}

TEST_F(AssetLayers, HotReloadIsReadOnce) {
    struct Case {
        const char* value;
        int want;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"00", 0}, Case{"1", 1}, Case{"yes", 1}}) {
        if (c.value)
            setenv("QZK_MODS_HOTRELOAD", c.value, 1);
        else
            unsetenv("QZK_MODS_HOTRELOAD");
        modsSetHotReload(-1);
        EXPECT_EQ(modsHotReload(), c.want) << (c.value ? c.value : "(unset)");
        setenv("QZK_MODS_HOTRELOAD", c.want ? "0" : "1", 1);
        EXPECT_EQ(modsHotReload(), c.want);  // kept for the rest of the process
    }
    unsetenv("QZK_MODS_HOTRELOAD");
    modsSetHotReload(1);
    EXPECT_EQ(modsHotReload(), 1);
    modsSetHotReload(0);
    EXPECT_EQ(modsHotReload(), 0);
}

}  // namespace
