/*
 * Checks how the port finds its folders and files from the environment, and how it joins, creates,
 * tests and searches paths on a real file system. The fixture gives a test its own temporary
 * folder and an environment without the folder variables; tables then write "@" for that folder,
 * which at() expands both in inputs and in expected results. The base folder is remembered by the
 * code under test once worked out, so a new QZK_USER_DIR, XDG_DATA_HOME or HOME counts after
 * portPathsReset, while a variable for a single kind of folder is read again at the next call.
 * Read-only folders are tried in a child process with its own mounts, which hands its findings
 * back as text.
 */
#include "pc/port_paths.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/child_deadline.h"

namespace fs = std::filesystem;

namespace {

// HOME and the XDG variables are here too because the base folder falls back on them; left set,
// they would let a test resolve paths in the real home folder.
const char* const kEnv[] = {"QZK_USER_DIR",   "QZK_SETTINGS",        "QZK_SAVES_DIR", "QZK_IMPORT_DIR",
                            "QZK_MODS_DIR",   "QZK_DATA_DIR",        "QZK_LOGS_DIR",  "QZK_SCREENSHOTS_DIR",
                            "QZK_CACHE_DIR",  "QZK_L10N_DIR",        "QZK_MEMCARD",   "QZK_EMU_DIRS",
                            "HOME",           "XDG_DATA_HOME",       "XDG_CONFIG_HOME"};

// Every case runs in a fresh temporary folder with the folder variables
// cleared; the ones it names are set with "@" standing for that folder.
class PortPaths : public ::testing::Test {
  protected:
    std::string tmp;
    // Holds just the variables that were set before the test, so TearDown leaves the others unset
    // instead of setting them to empty.
    std::vector<std::pair<std::string, std::string>> saved;

    void SetUp() override {
        for (const char* v : kEnv) {
            // The value is copied into a string before unsetenv, after which the pointer from
            // getenv may no longer be valid.
            if (const char* old = getenv(v)) saved.emplace_back(v, old);
            unsetenv(v);
        }
        char templ[] = "/tmp/qzk_paths_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = templ;
        // Drops a base remembered from an earlier test, which would otherwise point into a folder
        // that has been removed.
        portPathsReset();
    }
    void TearDown() override {
        // Clears everything before restoring, so a variable that the test set and the shell did
        // not have does not leak into the next test.
        for (const char* v : kEnv) unsetenv(v);
        for (auto& kv : saved) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        portPathsReset();
        fs::remove_all(tmp);
    }
    std::string at(const std::string& s) const {
        std::string r;
        // Replaces every "@", wherever it stands: "@/one:@/two" becomes two full paths.
        for (char c : s) r += c == '@' ? tmp : std::string(1, c);
        return r;
    }
    void env(const char* name, const std::string& value) { setenv(name, at(value).c_str(), 1); }
    // Makes the parent folders first, because opening an ofstream does not create them and a
    // failed open would go unnoticed here.
    void touch(const std::string& rel) {
        fs::create_directories(fs::path(tmp + "/" + rel).parent_path());
        std::ofstream(tmp + "/" + rel) << "x";
    }
};

struct PathKindCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    int kind;
    // The expected return value of portPath; want is compared just when this is 1.
    int ok;
    const char* want;  // "@" is the case's temporary folder
};

// A kind's own variable beats the base, and the base comes from QZK_USER_DIR, else XDG_DATA_HOME,
// else HOME with .local/share. Folder overrides lose their trailing slashes and backslashes down
// to a single character, so "///" becomes "/"; the settings override is a file path and is kept as
// written.
TEST_F(PortPaths, ResolvesEachKindFromTheEnvironment) {
    const PathKindCase cases[] = {
        {"user dir without slash", {{"QZK_USER_DIR", "@/u"}}, PP_LOGS, 1, "@/u/logs"},
        {"user dir with slash", {{"QZK_USER_DIR", "@/u/"}}, PP_SAVES, 1, "@/u/saves/default"},
        {"user dir with backslash", {{"QZK_USER_DIR", "@/u\\"}}, PP_DATA, 1, "@/u\\data"},
        {"settings default is a file", {{"QZK_USER_DIR", "@/u"}}, PP_SETTINGS, 1, "@/u/settings.ini"},
        {"screenshots default", {{"QZK_USER_DIR", "@/u"}}, PP_SCREENSHOTS, 1, "@/u/screenshots"},
        {"cache default", {{"QZK_USER_DIR", "@/u"}}, PP_CACHE, 1, "@/u/cache"},
        {"override drops trailing slashes", {{"QZK_USER_DIR", "@/u"}, {"QZK_SAVES_DIR", "@/s//"}}, PP_SAVES, 1, "@/s"},
        {"override drops backslashes", {{"QZK_MODS_DIR", "@/m\\/\\"}}, PP_MODS, 1, "@/m"},
        {"settings override keeps its slash", {{"QZK_SETTINGS", "@/conf/"}}, PP_SETTINGS, 1, "@/conf/"},
        {"root override keeps its first character", {{"QZK_LOGS_DIR", "///"}}, PP_LOGS, 1, "/"},
        {"override without a base", {{"QZK_CACHE_DIR", "@/c"}}, PP_CACHE, 1, "@/c"},
        {"empty override falls back to base", {{"QZK_USER_DIR", "@/u"}, {"QZK_DATA_DIR", ""}}, PP_DATA, 1, "@/u/data"},
        {"preference folder", {{"XDG_DATA_HOME", "@/xdg"}}, PP_IMPORT, 1, "@/xdg/qzkport/qzk/import"},
        {"empty user dir counts as unset", {{"QZK_USER_DIR", ""}, {"HOME", "@/h"}}, PP_MODS, 1,
         "@/h/.local/share/qzkport/qzk/mods"},
        // The XDG rules take an empty or relative XDG_DATA_HOME as unset: the
        // user folder is never made at the root or in the working folder.
        {"empty XDG_DATA_HOME counts as unset", {{"XDG_DATA_HOME", ""}, {"HOME", "@/h"}}, PP_DATA, 1,
         "@/h/.local/share/qzkport/qzk/data"},
        {"relative XDG_DATA_HOME counts as unset", {{"XDG_DATA_HOME", "rel"}, {"HOME", "@/h"}}, PP_LOGS, 1,
         "@/h/.local/share/qzkport/qzk/logs"},
        {"empty XDG_DATA_HOME without a home", {{"XDG_DATA_HOME", ""}}, PP_LOGS, 0, ""},
        {"no base at all", {}, PP_LOGS, 0, ""},
        {"no base for settings", {}, PP_SETTINGS, 0, ""},
        {"kind out of range", {{"QZK_USER_DIR", "@/u"}}, PP_DIR_COUNT, 0, ""},
        {"negative kind", {{"QZK_USER_DIR", "@/u"}}, -1, 0, ""},
    };
    for (const PathKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the variables of the row before have to go first. The
        // reset below follows the new settings so that the base is worked out from them.
        for (const char* v : kEnv) unsetenv(v);
        for (auto& kv : c.env) env(kv.first, kv.second);
        portPathsReset();
        // The filler makes a call that reports success without writing anything fail the
        // comparison.
        char out[PORT_PATH_MAX] = "junk";
        EXPECT_EQ(portPath(c.kind, out, sizeof out), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(out), at(c.want));
        }
    }
}

TEST_F(PortPaths, TooLongUserDirLeavesNoBase) {
    // This is 1022 characters with the leading slash, one more than is accepted. The 1021
    // characters tried next give a base of 1022 with its closing slash, yet adding "logs" makes
    // 1026, so the base exists while the folder inside it does not fit.
    env("QZK_USER_DIR", "/" + std::string(1021, 'a'));
    char out[PORT_PATH_MAX];
    EXPECT_EQ(portPath(PP_LOGS, out, sizeof out), 0);
    EXPECT_EQ(portPathsBase(), nullptr);
    portPathsReset();
    env("QZK_USER_DIR", "/" + std::string(1020, 'a'));
    EXPECT_STREQ(portPathsBase(), ("/" + std::string(1020, 'a') + "/").c_str());
    EXPECT_EQ(portPath(PP_LOGS, out, sizeof out), 0);  // base + "logs" is past 1023
}

TEST_F(PortPaths, BaseIsKeptButKindsFollowTheEnvironment) {
    env("QZK_USER_DIR", "@/first");
    char out[PORT_PATH_MAX];
    ASSERT_EQ(portPath(PP_DATA, out, sizeof out), 1);
    // Without a reset this change has no effect: the base stays "@/first". The QZK_DATA_DIR set
    // further down does take effect at once, since it is looked up when the kind is resolved.
    env("QZK_USER_DIR", "@/second");
    ASSERT_EQ(portPath(PP_DATA, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), at("@/first/data"));
    env("QZK_DATA_DIR", "@/moved");
    ASSERT_EQ(portPath(PP_DATA, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), at("@/moved"));
    EXPECT_EQ(portPathsIsPortable(), 0);
    EXPECT_NE(portPathsExeDir(), nullptr);
}

TEST_F(PortPaths, OutputsThatDoNotFitFail) {
    // A fixed path instead of "@", so that the lengths are known: "/u/logs" with its terminator
    // fills the 8 bytes exactly, while "/u/saves/default" needs 17. Nothing is created, so the
    // folder need not exist.
    env("QZK_USER_DIR", "/u");
    char small[8] = "junk";
    EXPECT_EQ(portPath(PP_LOGS, small, sizeof small), 1);  // "/u/logs" is 7 characters
    EXPECT_STREQ(small, "/u/logs");
    EXPECT_EQ(portPath(PP_SAVES, small, sizeof small), 0);
    EXPECT_EQ(portPathIn(PP_LOGS, "restart-trace.txt", small, sizeof small), 0);
    char out[PORT_PATH_MAX];
    ASSERT_EQ(portPathIn(PP_LOGS, "restart-trace.txt", out, sizeof out), 1);
    EXPECT_STREQ(out, "/u/logs/restart-trace.txt");
}

TEST(PortJoin, JoinsWithOneSeparator) {
    struct {
        const char* dir;
        const char* leaf;
        // The capacity told to portJoin, which may be less than the 16 bytes really there.
        // "abc/def" needs 8 with its terminator and fits in 8; "abc/defg" needs 9 and is refused.
        size_t cap;
        int ok;
        const char* want;
    } cases[] = {
        {"", "leaf", 16, 1, "leaf"},       {nullptr, "leaf", 16, 1, "leaf"}, {"a", "b", 16, 1, "a/b"},
        {"a/", "b", 16, 1, "a/b"},         {"a\\", "b", 16, 1, "a\\b"},     {"/", "b", 16, 1, "/b"},
        {"abc", "def", 8, 1, "abc/def"},   {"abc", "defg", 8, 0, ""},       {"a", "", 16, 1, "a/"},
    };
    // A null or empty folder gives the bare leaf, with no slash that would move it to the root. A
    // backslash at the end counts as a separator, so none is added after it.
    for (auto& c : cases) {
        char out[16] = "junk";
        EXPECT_EQ(portJoin(out, c.cap, c.dir, c.leaf), c.ok) << (c.dir ? c.dir : "(null)") << " + " << c.leaf;
        if (c.ok) {
            EXPECT_STREQ(out, c.want);
        }
    }
}

TEST_F(PortPaths, MkdirsCreatesChainsAndRefusesBadInput) {
    EXPECT_EQ(portMkdirs(nullptr), 0);
    EXPECT_EQ(portMkdirs(""), 0);
    // 1024 characters with the slash, refused for length. The next call shows that doubled and
    // trailing slashes are accepted and add no folders of their own.
    EXPECT_EQ(portMkdirs(("/" + std::string(1023, 'a')).c_str()), 0);
    EXPECT_EQ(portMkdirs(at("@/a/b//c/").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(tmp + "/a/b/c"));
    touch("file");
    // Cleared so that ENOTDIR below can come from this call alone and not from an earlier failure.
    errno = 0;
    EXPECT_EQ(portMkdirs(at("@/file").c_str()), 0);
    EXPECT_EQ(errno, ENOTDIR) << "a file in the folder's place";
    errno = 0;
    EXPECT_EQ(portMkdirs(at("@/file/sub").c_str()), 0);
    EXPECT_EQ(errno, ENOTDIR);

    EXPECT_EQ(portMkdirsFor(nullptr), 0);
    // A bare name and a file at the root have no folder to make, which counts as success. For
    // longer paths the folders above the last part are made, but not the file itself.
    EXPECT_EQ(portMkdirsFor("name-only.ini"), 1);
    EXPECT_EQ(portMkdirsFor("/at-root.ini"), 1);
    EXPECT_EQ(portMkdirsFor(at("@/x/y/settings.ini").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(tmp + "/x/y"));
    EXPECT_FALSE(fs::exists(tmp + "/x/y/settings.ini"));
    EXPECT_EQ(portMkdirsFor(at("@/file/z.ini").c_str()), 0);

    // Each test answers 0 for the other type as well as for a missing path, so 0 from one does not
    // imply 1 from the other.
    EXPECT_EQ(portIsDir(at("@/a").c_str()), 1);
    EXPECT_EQ(portIsFile(at("@/a").c_str()), 0);
    EXPECT_EQ(portIsFile(at("@/file").c_str()), 1);
    EXPECT_EQ(portIsDir(at("@/file").c_str()), 0);
    EXPECT_EQ(portIsDir(at("@/missing").c_str()), 0);
    EXPECT_EQ(portIsFile(nullptr), 0);
}

// What body says, run in a child of its own where the folder ro is mounted
// read-only (a mount namespace of the child's own, in a user namespace, so
// that the system refuses even the superuser: chmod would not), or why there
// is no such child.
std::string inReadOnly(const std::string& ro, const std::function<std::string()>& body) {
    return withinDeadline([&]() -> std::string {
        // Read before unshare: in the new user namespace, until the maps are written, getuid and
        // getgid give the overflow ids and not the real ones.
        const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no namespace";
        const auto put = [](const char* file, const std::string& text) {
            std::ofstream(file) << text;
        };
        // The kernel refuses a gid_map written by an unprivileged process until setgroups is
        // denied, so this has to come before it. The maps make the caller's own ids 0 inside the
        // namespace.
        put("/proc/self/setgroups", "deny");
        put("/proc/self/uid_map", "0 " + uid + " 1");
        put("/proc/self/gid_map", "0 " + gid + " 1");
        // The mounts are made private first so that nothing done here spreads to the parent's
        // namespace. The folder is then bound onto itself to become a mount of its own, and a
        // second call makes that mount read-only, because a plain bind ignores the read-only flag.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return "no namespace";
        return body();
    });
}

// A folder that cannot be made is said by why: the first folder on its way
// that the system will not make (a read-only file system, a file in the way,
// a name too long), not that the folders past it are missing.
TEST_F(PortPaths, AFolderThatCannotBeMadeIsSaidByWhyTheFirstOnItsWayCannotBe) {
    // Made while the folder can still be written; the child then sees it as a folder that exists
    // but takes no files.
    fs::create_directories(tmp + "/ro/made");
    touch("file");
    // The last row uses a name of 256 characters, one past the 255 that Linux file systems
    // commonly allow for a single name.
    const struct {
        std::string folder;  // "@" is the case's temporary folder
        const char* why;
        bool there;  // the folder is there, and no file can be made in it
    } cases[] = {
        {"@/ro/saves/default", "Read-only file system", false},
        {"@/ro/saves", "Read-only file system", false},
        {"@/ro/made/cache/find", "Read-only file system", false},
        {"@/ro/made", "Read-only file system", true},
        {"@/file/saves/default", "Not a directory", false},
        {"@/" + std::string(256, 'n') + "/saves", "File name too long", false},
    };
    // The results are collected as text and compared in the parent, because a failed expectation
    // inside the child would not be counted by this process.
    const std::string said = inReadOnly(tmp + "/ro", [&] {
        std::string out;
        for (const auto& c : cases) {
            const std::string folder = at(c.folder);
            char why[200] = "";
            const int writable = portDirWritable(folder.c_str(), why, sizeof why);
            errno = 0;
            const int made = portMkdirs(folder.c_str());
            // Saved at once, since building the string below may change errno.
            const int err = errno;
            out += c.folder.substr(0, 24) + ": " + std::to_string(writable) + " " + why + "; made " +
                   std::to_string(made) + (made ? "" : std::string(" ") + strerror(err)) + "\n";
        }
        return out;
    });
    if (said == "no namespace") GTEST_SKIP() << "no mount namespace for a read-only folder";
    // A row reads like "@/ro/saves: 0 Read-only file system; made 0 Read-only file system". For a
    // folder already there it ends in "made 1": portMkdirs succeeds on it, though portDirWritable
    // says 0.
    std::string want;
    for (const auto& c : cases)
        want += c.folder.substr(0, 24) + ": 0 " + c.why + "; made " + (c.there ? "1" : std::string("0 ") + c.why) + "\n";
    EXPECT_EQ(said, want);
    EXPECT_FALSE(fs::exists(tmp + "/ro/saves")) << "nothing was made";
}

// A write to the player's file goes where its links lead (relative ones
// from the link's own folder), or nowhere when they lead nowhere.
TEST_F(PortPaths, LinkTargetFollowsTheLinksToTheFile) {
    touch("dot/real.ini");
    // The link text is relative, so it has to be resolved from the folder of the link and not from
    // the working folder. chain.ini adds an absolute link on top of it, and inner.ini does the
    // same from inside dot, where "real.ini" means dot/real.ini.
    fs::create_symlink("dot/real.ini", tmp + "/rel.ini");
    fs::create_symlink(tmp + "/rel.ini", tmp + "/chain.ini");
    fs::create_symlink("dot/gone.ini", tmp + "/dangling.ini");
    fs::create_symlink("loop-b.ini", tmp + "/loop-a.ini");
    fs::create_symlink("loop-a.ini", tmp + "/loop-b.ini");
    fs::create_symlink("real.ini", tmp + "/dot/inner.ini");
    struct Case {
        const char* path;
        const char* want;  // the file written, or the reason
        int ok;
    };
    const Case cases[] = {
        {"@/dot/real.ini", "@/dot/real.ini", 1},
        {"@/not-yet.ini", "@/not-yet.ini", 1},
        {"@/rel.ini", "@/dot/real.ini", 1},
        {"@/chain.ini", "@/dot/real.ini", 1},
        {"@/dot/inner.ini", "@/dot/real.ini", 1},
        {"@/dangling.ini", "is a link to dot/gone.ini, which does not exist", 0},
        {"@/loop-a.ini", "is a link to loop-b.ini, whose links never end in a file (a loop)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The reason buffer is larger than a path because a reason may quote a link's text with
        // words around it.
        char out[PORT_PATH_MAX] = "", why[PORT_PATH_MAX + 96] = "";
        EXPECT_EQ(portLinkTarget(at(c.path).c_str(), out, sizeof out, why, sizeof why), c.ok);
        // On success the target is compared, otherwise the reason. A path that does not exist and
        // is not a link succeeds as itself, so a file can be created there; a link to a missing
        // file is refused.
        EXPECT_EQ(std::string(c.ok ? out : why), at(c.want));
        if (c.ok) {
            EXPECT_STREQ(why, "");
        }
    }
    // The link is good but its target is longer than the 7 characters that fit, so the call must
    // fail with a reason and not hand back a cut path.
    char small[8], why[64];
    EXPECT_EQ(portLinkTarget(at("@/rel.ini").c_str(), small, sizeof small, why, sizeof why), 0);
    EXPECT_EQ(std::string(why).rfind("leads to a path too long", 0), 0u) << why;
    EXPECT_FALSE(fs::exists(tmp + "/dot/gone.ini"));
}

TEST_F(PortPaths, EnsureTreeMakesTheFiveFoldersAndTheSettingsFolder) {
    env("QZK_USER_DIR", "@/u");
    // Puts the settings file outside the user folder, so its parent folders have to be made
    // separately from the tree under "@/u".
    env("QZK_SETTINGS", "@/conf/deep/settings.ini");
    portPathsEnsureTree();
    for (const char* d : {"conf/deep", "u/saves/default", "u/import", "u/mods", "u/data", "u/logs"})
        EXPECT_TRUE(fs::is_directory(tmp + "/" + d)) << d;
    EXPECT_FALSE(fs::exists(tmp + "/conf/deep/settings.ini"));
    // These two kinds resolve to paths under the base like the others but are not part of the tree
    // made here.
    EXPECT_FALSE(fs::exists(tmp + "/u/screenshots"));
    EXPECT_FALSE(fs::exists(tmp + "/u/cache"));
}

TEST_F(PortPaths, ResolveCIFindsNamesWithoutRegardToCase) {
    touch("Mods/Foo/Bar.TXT");
    fs::create_directories(tmp + "/Mods/Empty");
    // 300 characters, longer than a single file name may usually be; the search must report it as
    // not found.
    const std::string tooLong(300, 'x');
    struct {
        const char* root;
        const char* rel;
        int ok;
        const char* want;
    } cases[] = {
        {"@", "mods", 1, "@/Mods"},
        {"@", "Mods/Foo/Bar.TXT", 1, "@/Mods/Foo/Bar.TXT"},
        {"@", "mods/foo/bar.txt", 1, "@/Mods/Foo/Bar.TXT"},
        {"@/", "//MODS\\\\foo//BAR.txt", 1, "@/Mods/Foo/Bar.TXT"},
        {"@", "mods/empty", 1, "@/Mods/Empty"},
        {"@", "mods/foo/baz.txt", 0, ""},
        {"@", "nothing/bar.txt", 0, ""},
        {"@", tooLong.c_str(), 0, ""},
    };
    // Runs of slashes and backslashes act as one separator, and the result carries the spelling
    // found on disk: "//MODS\\foo//BAR.txt" gives "Mods/Foo/Bar.TXT". A missing part in the middle
    // fails just like a missing last one.
    for (auto& c : cases) {
        SCOPED_TRACE(c.rel);
        char out[PORT_PATH_MAX] = "junk";
        EXPECT_EQ(portPathsResolveCI(at(c.root).c_str(), c.rel, out, sizeof out), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(out), at(c.want));
        }
    }
    char small[4];
    EXPECT_EQ(portPathsResolveCI(tmp.c_str(), "mods", small, sizeof small), 0);
}

TEST_F(PortPaths, ImportCardsAreSortedAndCappedAtTheFirst64Read) {
    env("QZK_USER_DIR", "@/u");
    for (int i = 0; i < 70; i++) {
        char name[32];
        // Alternates "card00", "Card01", "card02" so that a case-sensitive sort, which puts
        // capitals first, would fail the order check below.
        snprintf(name, sizeof name, "u/import/%s%02d.mcd", i % 2 ? "Card" : "card", i);
        touch(name);
    }
    touch("u/import/readme.txt");
    touch("u/import/.mcd");
    fs::create_directories(tmp + "/u/import/folder.mcd");
    char out[100][PORT_PATH_MAX];
    int n = portPathsImportCards(out, 100);
    // The folder is one of the 71 candidates, so 63 or 64 files remain of the first 64 read.
    EXPECT_GE(n, 63);
    EXPECT_LE(n, 64);
    // Strictly less, so a card listed twice would fail here too.
    for (int i = 1; i < n; i++) EXPECT_LT(strcasecmp(out[i - 1], out[i]), 0) << out[i];
    for (int i = 0; i < n; i++) EXPECT_TRUE(fs::is_regular_file(out[i])) << out[i];
    EXPECT_EQ(portPathsImportCards(out, 3), 3);
    EXPECT_LT(strcasecmp(out[0], out[1]), 0);

    // A card named directly replaces the folder scan, and is listed even though no such file was
    // made.
    env("QZK_MEMCARD", "@/elsewhere/one.mcr");
    ASSERT_EQ(portPathsImportCards(out, 100), 1);
    EXPECT_EQ(std::string(out[0]), at("@/elsewhere/one.mcr"));
}

TEST_F(PortPaths, ImportMarkerSitsBesideTheCardOrInTheImportFolder) {
    struct {
        const char* memcard;
        const char* importDir;
        const char* want;
    } cases[] = {
        {"/a/b/card.mcd", nullptr, "/a/b/imported.txt"},
        {"/card.mcd", nullptr, "/imported.txt"},
        {"card.mcd", nullptr, "imported.txt"},
        {"", "/imp/", "/imp/imported.txt"},
        {nullptr, "/imp", "/imp/imported.txt"},
    };
    // A marker goes in the folder part of QZK_MEMCARD, so a bare "card.mcd" gives a bare
    // "imported.txt". An empty QZK_MEMCARD counts as unset and leaves the choice to the import
    // folder.
    for (auto& c : cases) {
        for (const char* v : kEnv) unsetenv(v);
        if (c.memcard) setenv("QZK_MEMCARD", c.memcard, 1);
        if (c.importDir) setenv("QZK_IMPORT_DIR", c.importDir, 1);
        char out[PORT_PATH_MAX];
        ASSERT_EQ(portPathsImportMarker(out, sizeof out), 1) << c.want;
        EXPECT_STREQ(out, c.want);
    }
}

TEST_F(PortPaths, EmulatorDirsFromTheVariableAreDistinctFolders) {
    fs::create_directories(tmp + "/one");
    fs::create_directories(tmp + "/two");
    touch("file");
    // Both ":" and ";" separate entries. Of the six, the repeat, the missing folder, the empty
    // entry and the plain file are dropped, which leaves two in the order written.
    env("QZK_EMU_DIRS", "@/one:@/one;@/missing;;@/file:@/two");
    char out[8][PORT_PATH_MAX];
    ASSERT_EQ(portPathsEmulatorDirs(out, 8), 2);
    EXPECT_EQ(std::string(out[0]), tmp + "/one");
    EXPECT_EQ(std::string(out[1]), tmp + "/two");
    EXPECT_EQ(portPathsEmulatorDirs(out, 1), 1);
}

TEST_F(PortPaths, EmulatorDirsDefaultOrder) {
    // Listed from last to first in the expected order, which is why the check below reads made[6 -
    // i]: the XDG_DATA_HOME folder comes out first and .epsxe last.
    const char* made[] = {
        "h/.epsxe/memcards",
        "h/.config/retroarch/saves",
        "h/.var/app/org.duckstation.DuckStation/data/duckstation/memcards",
        "h/.var/app/org.duckstation.DuckStation/config/duckstation/memcards",
        "h/.local/share/duckstation/memcards",
        "xdgc/duckstation/memcards",
        "xdgd/duckstation/memcards",
    };
    for (const char* d : made) fs::create_directories(tmp + "/" + d);
    env("HOME", "@/h");
    env("XDG_DATA_HOME", "@/xdgd");
    env("XDG_CONFIG_HOME", "@/xdgc");
    char out[16][PORT_PATH_MAX];
    int n = portPathsEmulatorDirs(out, 16);
    ASSERT_EQ(n, 7);
    for (int i = 0; i < n; i++) EXPECT_EQ(std::string(out[i]), tmp + "/" + made[6 - i]);

    // The same folder reached through XDG_DATA_HOME and HOME is listed once.
    env("XDG_DATA_HOME", "@/h/.local/share");
    // With the variable unset the xdgc folder is no longer looked at, and the one under
    // XDG_DATA_HOME now coincides with the one under HOME, so 7 becomes 5.
    unsetenv("XDG_CONFIG_HOME");
    n = portPathsEmulatorDirs(out, 16);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(out[0]), tmp + "/h/.local/share/duckstation/memcards");
    EXPECT_EQ(std::string(out[1]), tmp + "/h/.var/app/org.duckstation.DuckStation/config/duckstation/memcards");
}

TEST_F(PortPaths, L10nFolder) {
    char out[PORT_PATH_MAX];
    // The folder is not created, yet it is returned: a path given by the variable is not checked
    // for existence.
    env("QZK_L10N_DIR", "@/custom");
    ASSERT_EQ(portPathsL10n(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), tmp + "/custom");

    struct {
        // Which candidate to build: 0 is the variable's value or else a path relative to the
        // working folder, 1 lies beside the program, 2 lies in the user folder, and 3 is past the
        // end. Candidates 1 and 2 fail when their folder is empty or null.
        int i;
        const char* envValue;
        const char* exe;
        const char* user;
        int ok;
        const char* want;
    } cases[] = {
        {0, nullptr, "/e/", "/u/", 1, "localization/es-419"},
        {0, "/x", "/e/", "/u/", 1, "/x"},
        {1, nullptr, "/e/", "/u/", 1, "/e/localization/es-419"},
        {1, nullptr, "", "/u/", 0, ""},
        {2, nullptr, "/e/", "/u", 1, "/u/localization/es-419"},
        {2, "lat", "/e/", nullptr, 0, ""},
        {3, nullptr, "/e/", "/u/", 0, ""},
    };
    for (auto& c : cases) {
        char got[PORT_PATH_MAX] = "junk";
        EXPECT_EQ(portPathsL10nCandidate(c.i, c.envValue, c.exe, c.user, got, sizeof got), c.ok) << c.i << c.want;
        if (c.ok) {
            EXPECT_STREQ(got, c.want);
        }
    }
}

TEST(PortPathsChoose, PortableExeElsePreference) {
    struct {
        const char* exe;
        int portable;
        const char* pref;
        int ok;
        const char* want;
    } cases[] = {
        {"/e/", 1, "/p/", 1, "/e/"}, {"/e/", 0, "/p/", 1, "/p/"}, {"", 1, "/p/", 1, "/p/"},
        {"/e/", 0, "", 0, ""},       {nullptr, 1, nullptr, 0, ""},
    };
    // The program's folder wins when it is known and marked portable; otherwise the preference
    // folder is used if there is one. On failure the output must be emptied, since "junk" is
    // compared with "" as well.
    for (auto& c : cases) {
        char out[64] = "junk";
        EXPECT_EQ(portPathsChoosePrefDir(c.exe, c.portable, c.pref, out, sizeof out), c.ok);
        EXPECT_STREQ(out, c.want);
    }
    EXPECT_STREQ(portPathsEnvName(PP_SCREENSHOTS), "QZK_SCREENSHOTS_DIR");
    EXPECT_EQ(portPathsEnvName(8), nullptr);
}

}  // namespace
