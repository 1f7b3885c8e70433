// The one walk of a mod's folders: over trees with links back to a folder
// that holds them, to a folder read already, to one only a link leads to,
// out of the mod, and many links at every level, each folder's entries are
// read once, the links not followed are kept (the first named, with how
// many more), and the log says them once a start.
#include "pc/mod_walk.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using codec_test::TempDir;
using codec_test::writeFile;

// What a walk met: each entry's path from the walk's folder, and for each
// folder (by identity) the paths its entries were met under.
struct Met {
    std::vector<std::string> rels;
    std::map<std::pair<dev_t, ino_t>, std::set<std::string>> readAs;
    int stopAfter = 0;
};

int record(void* ctx, const ModWalkEntry& e) {
    Met* m = (Met*)ctx;
    m->rels.push_back(e.rel + (e.dir ? "/" : ""));
    struct stat st;
    const std::string parent = e.path.substr(0, e.path.rfind('/'));
    if (stat(parent.c_str(), &st) == 0) m->readAs[{st.st_dev, st.st_ino}].insert(parent);
    if (m->stopAfter && (int)m->rels.size() >= m->stopAfter) return MW_STOP;
    return e.dir ? MW_ENTER : MW_PASS;
}

// The cases' builders make their trees through it.
class ModWalkTree : public ::testing::Test {
  public:
    TempDir dir;
    std::string mod;
    void SetUp() override {
        mod = dir.file("mods/m");
        fs::create_directories(mod);
        modWalkForget();
    }
    void TearDown() override { modWalkForget(); }
    void file(const std::string& rel) {
        fs::create_directories(fs::path(mod + "/" + rel).parent_path());
        writeFile(mod + "/" + rel, "x");
    }
    void link(const std::string& rel, const std::string& to) {
        fs::create_directories(fs::path(mod + "/" + rel).parent_path());
        fs::create_directory_symlink(to, mod + "/" + rel);
    }
    ModWalk walk(Met* met, int depth, const std::string& under = "images") {
        ModWalk w = {mod.c_str(), nullptr, depth, 0, record, met, {}};
        modWalkRun(&w, mod + "/" + under);
        return w;
    }
};

// Each folder's entries are met under one path only.
void expectEachFolderOnce(const Met& m) {
    for (const auto& f : m.readAs) EXPECT_EQ(f.second.size(), 1u) << *f.second.begin() << " and " << *f.second.rbegin();
}

TEST_F(ModWalkTree, EachFolderIsReadOnceAndTheLinksNotFollowedAreNamed) {
    const struct {
        const char* name;
        void (*make)(ModWalkTree* t);
        std::vector<std::string> met;
        const char* said;  // modWalkRepeats from the mod's folder
    } cases[] = {
        {"eight links back to the folder that holds them",
         [](ModWalkTree* t) {
             t->file("images/screen/tlogo01/00.png");
             for (int i = 1; i <= 8; i++) t->link("images/l" + std::to_string(i), ".");
         },
         {"screen/", "screen/tlogo01/", "screen/tlogo01/00.png"},
         "images/l1 is not followed: it leads to images, a folder that holds it (a loop) (and 7 more links to "
         "folders already read)"},
        {"a link deep down back to the top",
         [](ModWalkTree* t) {
             t->file("images/a/b/00.png");
             t->link("images/a/b/up", "../..");
         },
         {"a/", "a/b/", "a/b/00.png"},
         "images/a/b/up is not followed: it leads to images, a folder that holds it (a loop)"},
        {"a link to a folder read under its own name, met before it",
         [](ModWalkTree* t) {
             t->file("images/b/00.png");
             t->link("images/a", "b");
         },
         {"b/", "b/00.png"},
         "images/a is not followed: it leads to images/b, a folder already read"},
        {"a folder only a link leads to is read under the link's name",
         [](ModWalkTree* t) {
             t->file("shared/x/00.png");
             t->link("images/screen", "../shared");
         },
         {"screen/", "screen/x/", "screen/x/00.png"},
         ""},
        {"a link out of the mod is passed over",
         [](ModWalkTree* t) {
             t->file("images/00.png");
             fs::create_directories(t->dir.file("outside"));
             t->link("images/out", t->dir.file("outside"));
         },
         {"00.png"},
         ""},
        {"four links at each of three levels, none of them a loop",
         [](ModWalkTree* t) {
             t->file("images/d1/d2/d3/00.png");
             for (const char* at : {"images", "images/d1", "images/d1/d2"}) {
                 const std::string next = std::string(at) == "images" ? "d1" : std::string(at) == "images/d1" ? "d2" : "d3";
                 for (int i = 1; i <= 4; i++) t->link(std::string(at) + "/k" + std::to_string(i), next);
             }
         },
         {"d1/", "d1/d2/", "d1/d2/d3/", "d1/d2/d3/00.png"},
         "images/d1/d2/k1 is not followed: it leads to images/d1/d2/d3, a folder already read (and 11 more links "
         "to folders already read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mod);
        fs::create_directories(mod);
        c.make(this);
        Met met;
        const ModWalk w = walk(&met, 8);
        EXPECT_EQ(met.rels, c.met);
        expectEachFolderOnce(met);
        EXPECT_EQ(modWalkRepeats(w, mod + "/"), c.said);
    }
}

// Entries deeper than the walk's depth are not met, at its edge and one past
// it; a visit that ends the walk ends it.
TEST_F(ModWalkTree, TheDepthAndAStopEndTheWalk) {
    file("images/a/b/c/00.png");
    for (int depth = 1; depth <= 5; depth++) {
        Met met;
        walk(&met, depth);
        const std::vector<std::string> all = {"a/", "a/b/", "a/b/c/", "a/b/c/00.png"};
        EXPECT_EQ(met.rels, std::vector<std::string>(all.begin(), all.begin() + std::min(depth, 4))) << depth;
    }
    Met met;
    met.stopAfter = 2;
    link("images/z", ".");
    const ModWalk w = walk(&met, 8);
    EXPECT_EQ(met.rels, (std::vector<std::string>{"a/", "a/b/"}));
    EXPECT_TRUE(w.repeats.empty());
}

// A listing of one level (a mod's stages/ or sprites/) holds each folder
// once: a link to the listed folder, or to a folder listed already (under
// its own name or an earlier link's), is no entry and is named; a link to a
// folder only it leads to, to a file, or out of the mod stays an entry.
TEST_F(ModWalkTree, AListingOfOneLevelHoldsEachFolderOnce) {
    const struct {
        const char* name;
        void (*make)(ModWalkTree* t);
        std::vector<std::pair<std::string, bool>> listed;
        const char* said;
    } cases[] = {
        {"eight links back to the listed folder",
         [](ModWalkTree* t) {
             t->file("stages/pier/stage.json");
             for (int i = 1; i <= 8; i++) t->link("stages/l" + std::to_string(i), ".");
         },
         {{"pier", true}},
         "stages/l1 is not followed: it leads to stages, a folder that holds it (a loop) (and 7 more links to folders "
         "already read)"},
        {"a link to a folder listed under its own name, and two to one outside",
         [](ModWalkTree* t) {
             t->file("stages/pier/stage.json");
             t->file("shared/dock/stage.json");
             t->link("stages/a", "pier");
             t->link("stages/b", "../shared/dock");
             t->link("stages/c", "../shared/dock");
         },
         {{"b", true}, {"pier", true}},
         "stages/a is not followed: it leads to stages/pier, a folder already read (and 1 more link to folders "
         "already read)"},
        {"a file, a link to a file, a broken link and a link out of the mod",
         [](ModWalkTree* t) {
             t->file("stages/notes.txt");
             fs::create_symlink("notes.txt", t->mod + "/stages/same.txt");
             fs::create_symlink("nothing", t->mod + "/stages/gone");
             fs::create_directories(t->dir.file("outside"));
             t->link("stages/out", t->dir.file("outside"));
         },
         {{"gone", false}, {"notes.txt", false}, {"out", true}, {"same.txt", false}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mod);
        fs::create_directories(mod);
        c.make(this);
        ModWalk w = {};
        EXPECT_EQ(modWalkList(&w, mod + "/stages"), c.listed);
        EXPECT_EQ(modWalkRepeats(w, mod + "/"), c.said);
    }
}

// The log says a walk's links not followed once a start, however many walks
// meet them, and again after a new start.
TEST_F(ModWalkTree, TheLogSaysALoopOnceAStart) {
    file("images/screen/tlogo01/00.png");
    for (int i = 1; i <= 8; i++) link("images/l" + std::to_string(i), ".");
    const std::string line = mod + "/images/l1 is not followed: it leads to " + mod +
                             "/images, a folder that holds it (a loop) (and 7 more links to folders already read)\n";
    for (int start = 0; start < 2; start++) {
        modWalkForget();
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 3; i++) {
            Met met;
            modWalkSay("mods", walk(&met, 6));
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "[mods] " + line) << start;
    }
}

}  // namespace
