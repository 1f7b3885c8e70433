// The raw export in the program itself: a start over a fixture disc copies
// the raw files into data/raw, every copy the same bytes xorriso extracts
// from the image, and the next start rewrites nothing; a start killed while
// it copies is finished by the next.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"
#include "fixtures/wait_for.h"
#include "pc/manifest.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(RawExportProgram, StartCopiesWhatXorrisoExtracts) {
    const std::string tmp = discTempDir("raw_export_run");
    SynthTables t = synthTables(5);
    DiscSpec spec = synthStartDisc(t);
    spec.files.push_back(discFile("AAA/DAT/FIELD/STAGE/S233TMPK.BIN", discPattern(5000, 11)));
    spec.files.push_back(discFile("AAA/PRO/WSTAG123.PRO", discPattern(3000, 12)));
    spec.files.push_back(discFile("AAA/DAT/COUNTRY/ENG/XXX.BIN", discPattern(300, 13)));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;

    ProgramRun r = runProgram(tmp, "", {"--export-all", img.cue});
    const std::string raw = tmp + "/user/data/raw";
    EXPECT_NE(r.err.find("[raw] Done: 3 kinds (0 up to date) in " + tmp + "/user/data/raw"), std::string::npos)
        << r.err;

    // xorriso reads the image's user bytes on its own.
    std::string out;
    // Runs of empty sectors stay holes, as in the image.
    const std::string toIso =
        "/usr/bin/python3 -c \"import sys\n"
        "src=open(sys.argv[1],'rb'); dst=open(sys.argv[2],'wb'); n=2352*512\n"
        "while True:\n"
        " b=src.read(n)\n"
        " if not b: break\n"
        " if b.count(0)==len(b): dst.seek(len(b)//2352*2048,1); continue\n"
        " dst.write(b''.join(b[i+24:i+2072] for i in range(0,len(b),2352)))\n"
        "dst.truncate(); dst.close()\" '" +
        img.bin + "' '" + tmp + "/disc.iso'";
    ASSERT_TRUE(discRun({"/bin/sh", "-c", toIso}, &out)) << out;
    ASSERT_TRUE(discRun({"xorriso", "-osirrox", "on", "-indev", tmp + "/disc.iso", "-extract", "/AAA", tmp + "/x"},
                        &out))
        << out;
    std::map<std::string, std::vector<uint8_t>> want;
    for (auto& [rel, bytes] : discTreeFiles(tmp + "/x")) {
        std::string low = rel;
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return (char)tolower(c); });
        if (low.rfind("dat/country/eng/", 0) != 0) want[low] = bytes;
    }
    auto got = discTreeFiles(raw);
    for (const char* notes : {"README.txt", "raw.json", "manifest.json"}) EXPECT_EQ(got.erase(notes), 1u) << notes;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_GT(got.size(), 2000u);
    for (auto& [rel, bytes] : want) {
        auto it = got.find(rel);
        ASSERT_NE(it, got.end()) << rel;
        EXPECT_TRUE(it->second == bytes) << rel;
    }

    struct stat before, after;
    ASSERT_EQ(stat((raw + "/pro/wstag123.pro").c_str(), &before), 0);
    r = runProgram(tmp, "", {"--export-all", img.cue});
    EXPECT_NE(r.err.find("[raw] Done: 3 kinds (3 up to date)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 0 written, "), std::string::npos) << r.err;
    ASSERT_EQ(stat((raw + "/pro/wstag123.pro").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // "off" in the settings stops it.
    r = runProgram(tmp, "", {"--export-all", img.cue},
                   "printf '[data]\\nexport_raw = off\\n' > '" + tmp + "/user/settings.ini'; ");
    EXPECT_EQ(r.err.find("[raw]"), std::string::npos) << r.err;
    discRemoveTree(tmp);
}

// Lines of text that begin with what.
size_t linesFrom(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, what.size(), what) == 0) n++;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return n;
}

// The line of text from what on, empty when what is not there.
std::string lineFrom(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

// The number that follows what in text, -1 when what is not there.
long numberAfter(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    return at == std::string::npos ? -1 : strtol(text.c_str() + at + what.size(), nullptr, 10);
}

// Where the exports cannot write (a file where each export's folder should
// be: every write fails, as on a full disk), each export says its first few
// failures, the system's reason once, and then how many more there were.
TEST(RawExportProgram, ExportsThatCannotWriteSayAFewFilesAndACount) {
    const std::string tmp = discTempDir("raw_export_fail_run");
    SynthTables t = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(t), tmp + "/disc", &img, &err)) << err;
    const std::string data = tmp + "/user/data";
    for (const char* folder : {"raw", "cards", "sprites"}) ASSERT_TRUE(discWriteFile(data + "/" + folder, {'x'}));
    ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
    EXPECT_EQ(r.code, 0) << r.err;

    const std::string folderOf = "[raw] cannot create the folder of " + data + "/raw/";
    EXPECT_EQ(linesFrom(r.err, folderOf), size_t(EXP_FAULTS_SHOWN)) << r.err;
    const std::string first = lineFrom(r.err, folderOf);
    EXPECT_EQ(first.substr(std::min(first.rfind(": "), first.size())), ": Not a directory") << "the first says why";
    EXPECT_EQ(linesFrom(r.err, "[raw] "), size_t(EXP_FAULTS_SHOWN) + 3) << "the notes, the count and Done";
    // Every file of the export failed: those named and those counted.
    const long more = numberAfter(r.err, "[raw] ... and ");
    EXPECT_NE(r.err.find("[raw] ... and " + std::to_string(more) + " more files could not be written\n"),
              std::string::npos)
        << r.err;
    EXPECT_GT(more, 2000);
    EXPECT_EQ(more + EXP_FAULTS_SHOWN, numberAfter(lineFrom(r.err, "[raw] Done: "), "new beside edited, ")) << r.err;
    for (const char* tag : {"[cards] ", "[sprites] "})
        EXPECT_EQ(linesFrom(r.err, std::string(tag) + "cannot write " + data), 1u) << tag << r.err;
    size_t reasons = 0;
    for (size_t at = r.err.find(": Not a directory\n"); at != std::string::npos;
         at = r.err.find(": Not a directory\n", at + 1))
        reasons++;
    EXPECT_EQ(reasons, 3u) << "once for each export";
    EXPECT_LT(linesFrom(r.err, ""), 100u);
    discRemoveTree(tmp);
}

// The program started with --export-all over cue, user folder dir/user, and
// killed by SIGKILL once the file `when` exists: whether it was killed before
// it ended; its standard error in dir/err.
bool killedWhen(const std::string& dir, const std::string& cue, const std::string& when) {
    const std::string user = dir + "/user", err = dir + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QZK_USER_DIR", user.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        execl(QZK_EXE, QZK_EXE, "--export-all", cue.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (pid < 0) return false;
    int status = 0;
    bool ended = false;
    struct stat st;
    qzktest::waitFor(
        [&] { return stat(when.c_str(), &st) == 0 || (ended = waitpid(pid, &status, WNOHANG) == pid); },
        std::chrono::milliseconds(300000));
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// "[raw] Done: N kinds (M up to date)" of a log, empty when it has none.
std::string rawKindsLine(const std::string& log) {
    const std::string line = lineFrom(log, "[raw] Done: ");
    return line.substr(0, line.find(" in "));
}

// A finished export with the folder d2 removed and three copies edited by
// the player: a start killed once it has written the first, or the last, of
// d2's files (all its copies back, the edited ones after it not yet seen) is
// finished by the next start, which leaves the tree of a start from that
// state never killed (the edits kept, the disc's copies beside them) and no
// part of a copy, and says the same kinds are up to date. So does a first
// start killed the same way.
TEST(RawExportProgram, AStartKilledWhileItCopiesIsFinishedByTheNext) {
    const std::string tmp = discTempDir("raw_export_kill_run");
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), tmp + "/disc", &img, &err)) << err;
    // The other exports the start runs are off: the starts are shorter.
    std::string settings = "[data]\n";
    for (const char* other : {"videos", "audio", "models", "stages", "partners", "menus", "stage_objects", "cards",
                              "sprites"})
        settings += std::string("export_") + other + " = off\n";
    const std::string base = tmp + "/base";
    ASSERT_TRUE(discWriteFile(base + "/user/settings.ini", std::vector<uint8_t>(settings.begin(), settings.end())));
    const std::string fresh = tmp + "/fresh";
    std::filesystem::copy(base, fresh, std::filesystem::copy_options::recursive);
    ProgramRun r = runProgram(base, "", {"--export-all", img.cue});
    ASSERT_EQ(rawKindsLine(r.err), "[raw] Done: 1 kinds (0 up to date)") << r.err;

    const std::string raw = base + "/user/data/raw";
    std::vector<std::string> d2;
    std::string d1, d3, d4;
    for (const auto& [rel, bytes] : discTreeFiles(raw)) {
        if (rel.rfind("d2/", 0) == 0) d2.push_back(rel);
        if (rel.rfind("d1/", 0) == 0 && d1.empty()) d1 = rel;
        if (rel.rfind("d3/", 0) == 0) d3 = rel;
        if (rel.rfind("d4/", 0) == 0) d4 = rel;
    }
    ASSERT_GT(d2.size(), 100u);
    ASSERT_FALSE(d1.empty() || d3.empty() || d4.empty());
    const std::string state = tmp + "/state";
    std::filesystem::copy(base, state, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(state + "/user/data/raw/d2");
    for (const std::string& edited : {d1, d3, d4}) ASSERT_TRUE(discWriteFile(state + "/user/data/raw/" + edited, {'e'}));

    const struct {
        const char* what;
        std::string from, killWhen;
    } cases[] = {
        {"a rewrite killed at d2's first file", state, d2.front()},
        {"a rewrite killed at d2's last file", state, d2.back()},
        {"a first start killed at d2's middle file", fresh, d2[d2.size() / 2]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string clean = tmp + "/clean", killed = tmp + "/killed";
        for (const std::string& to : {clean, killed}) {
            std::filesystem::remove_all(to);
            std::filesystem::copy(c.from, to, std::filesystem::copy_options::recursive);
        }
        const std::string want = rawKindsLine(runProgram(clean, "", {"--export-all", img.cue}).err);
        ASSERT_TRUE(killedWhen(killed, img.cue, killed + "/user/data/raw/" + c.killWhen));
        // Killed past its raw export (on a slow machine), the kinds are done.
        const bool wasDone = fileText(killed + "/err").find("[raw] Done: ") != std::string::npos;
        const std::string again = rawKindsLine(runProgram(killed, "", {"--export-all", img.cue}).err);
        EXPECT_EQ(again, wasDone ? "[raw] Done: 1 kinds (1 up to date)" : want);
        const auto got = discTreeFiles(killed + "/user/data/raw"), wantTree = discTreeFiles(clean + "/user/data/raw");
        for (const auto& [rel, bytes] : got)
            EXPECT_TRUE(rel.size() < 5 || rel.compare(rel.size() - 5, 5, ".part") != 0) << rel;
        EXPECT_EQ(got.size(), wantTree.size());
        for (const auto& [rel, bytes] : wantTree) {
            const auto it = got.find(rel);
            EXPECT_TRUE(it != got.end() && it->second == bytes) << rel;
        }
    }
    EXPECT_EQ(discTreeFiles(tmp + "/clean/user/data/raw").count(d3 + ".new"), 0u) << "the last case is a first start";
    discRemoveTree(tmp);
}

}  // namespace
