// The program itself, run as a child process: exit codes, messages, the
// user folder tree and the crash report.
#include "fixtures/disc_tables.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "qzk_test_paths.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int code = -1;    // exit code, or -1 when killed
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class BootRun : public ::testing::Test {
  protected:
    std::string tmp;

    void SetUp() override {
        char templ[] = "/tmp/qzk_boot_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        tmp = templ;
    }
    void TearDown() override { fs::remove_all(tmp); }

    // Runs exe with args; the user folder is the case's temporary folder
    // unless env says otherwise (an empty value unsets a variable). With a
    // needle, the child is killed once its standard output holds it (or after
    // 20 s), for runs that would go on playing.
    RunResult run(const std::string& exe, const std::vector<std::string>& args,
                  std::map<std::string, std::string> env = {}, const std::string& needle = "") {
        if (!env.count("QZK_USER_DIR")) env["QZK_USER_DIR"] = tmp + "/user";
        std::string outPath = tmp + "/stdout", errPath = tmp + "/stderr";
        fs::remove(outPath);
        fs::remove(errPath);
        pid_t pid = fork();
        if (pid == 0) {
            for (auto& kv : env) {
                if (kv.second.empty())
                    unsetenv(kv.first.c_str());
                else
                    setenv(kv.first.c_str(), kv.second.c_str(), 1);
            }
            if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(126);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        if (!needle.empty()) {
            for (int waited = 0; waited < 20000; waited += 20) {
                if (waitpid(pid, &status, WNOHANG) == pid) break;
                if (slurp(outPath).find(needle) != std::string::npos) {
                    kill(pid, SIGKILL);
                    break;
                }
                usleep(20 * 1000);
            }
            kill(pid, SIGKILL);
        }
        waitpid(pid, &status, 0);
        RunResult r;
        if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.out = slurp(outPath);
        r.err = slurp(errPath);
        return r;
    }
};

std::string command(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

struct BadLine {
    const char* label;
    std::vector<std::string> args;
    int code;
    const char* err;  // regular expression searched in standard error
};

TEST_F(BootRun, MisusedCommandLinesExitWithTheirMessages) {
    const BadLine cases[] = {
        {"eight positionals", {"d.bin", "1", "s.png", "0", "k", "1", "r", "extra"}, 2,
         "^usage: \\S+qzk <disc.bin> \\[frames\\]"},
        {"unknown crash kind", {"--crash-test=oops", "d.bin"}, 2,
         "^boot: --crash-test=oops is not one of segv, abort, fpe, bus, ill\n$"},
        {"capture list without screenshot", {"d.bin", "300", "", "0", "k", "1"}, 2,
         "^boot: capture list given without a screenshot path\n$"},
        {"zero twice", {"d.bin", "300", "s.png", "0", "k", "0,0"}, 2, "^boot: duplicate capture index 0\n$"},
        {"repeated comma", {"d.bin", "300", "s.png", "0", "k", "1,,2"}, 2,
         "^boot: malformed capture list at ,2 \\(repeated ','\\)\n$"},
        {"trailing comma", {"d.bin", "300", "s.png", "0", "k", "1,"}, 2,
         "^boot: malformed capture list at end \\(trailing ','\\)\n$"},
        {"out of run with the default budget", {"d.bin", "0", "s.png", "0", "k", "300"}, 2,
         "valid indices are 0..299\\)\n$"},
        {"letter budget keeps 300", {"d.bin", "abc", "s.png", "0", "k", "299,300"}, 2,
         "^boot: capture index 300 is out of run \\(frames budget is 300,"},
        {"huge budget saturates", {"d.bin", "99999999999", "s.png", "0", "k", "2147483646,2147483647"}, 2,
         "^boot: capture index 2147483647 is out of run \\(frames budget is 2147483647, valid indices are "
         "0..2147483646\\)\n$"},
        {"mod tool value missing", {"--validate-mod"}, 2,
         "^boot: --validate-mod needs a value \\(flags: --list-mods, --new-mod <name> \\[--kind <kind>\\], "
         "--validate-mod <name\\|path>, --validate-mods\\)\n$"},
        {"kind without new-mod", {"--list-mods", "--kind", "items"}, 2,
         "^boot: --kind only goes with --new-mod \\(flags:"},
        {"validation without a disc", {"--validate-mods"}, 2,
         "^boot: --validate-mod needs the disc image: boot <disc>.bin\\|.cue --validate-mod <name\\|path>, or a "
         "disc the game remembers\n$"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.label);
        RunResult r = run(QZK_EXE, c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(BootRun, RoutedOptionsNeverSucceedSilently) {
    // The tools and the disc layer behind these options report what stops
    // them; none of them may end with code 0.
    const std::vector<std::vector<std::string>> lines = {
        {"--list-mods"}, {"--new-mod", "fresh"}, {"--export-all", "d.bin"}, {"--wait-pid", "999999999", "d.bin"},
        {"d.bin"},
    };
    for (const auto& args : lines) {
        RunResult r = run(QZK_EXE, args);
        std::string label = args.empty() ? "(none)" : args[0];
        EXPECT_NE(r.code, 0) << label;
        EXPECT_EQ(r.signal, 0) << label;
        EXPECT_FALSE(r.err.empty()) << label;
        EXPECT_EQ(r.err.find("usage:"), std::string::npos) << label << ": the option reached the positionals";
    }
}

TEST_F(BootRun, CreatesTheUserFolderTreeBeforeAToolRuns) {
    RunResult r = run(QZK_EXE, {"--list-mods"}, {{"QZK_LOGS_DIR", tmp + "/elsewhere/logs/"}});
    for (const char* d : {"user/saves/default", "user/import", "user/mods", "user/data", "elsewhere/logs"})
        EXPECT_TRUE(fs::is_directory(tmp + "/" + d)) << d;
    EXPECT_FALSE(fs::exists(tmp + "/user/logs"));
    EXPECT_FALSE(fs::exists(tmp + "/user/screenshots"));
    EXPECT_FALSE(fs::exists(tmp + "/user/cache"));
}

TEST_F(BootRun, PortableMarkerPutsTheUserFolderBesideTheProgram) {
    fs::create_directories(tmp + "/app");
    fs::copy_file(QZK_EXE, tmp + "/app/qzk");
    fs::permissions(tmp + "/app/qzk", fs::perms::owner_all);
    std::ofstream(tmp + "/app/portable.txt") << "";
    std::map<std::string, std::string> env = {{"QZK_USER_DIR", ""}, {"HOME", tmp + "/home"}, {"XDG_DATA_HOME", ""}};
    run(tmp + "/app/qzk", {"--list-mods"}, env);
    EXPECT_TRUE(fs::is_directory(tmp + "/app/saves/default"));
    EXPECT_TRUE(fs::is_directory(tmp + "/app/logs"));
    EXPECT_FALSE(fs::exists(tmp + "/home/.local/share/qzkport"));

    fs::remove(tmp + "/app/portable.txt");
    run(tmp + "/app/qzk", {"--list-mods"}, env);
    EXPECT_TRUE(fs::is_directory(tmp + "/home/.local/share/qzkport/qzk/mods"));
}

struct CrashCase {
    const char* arg;
    int sig;
    const char* name;
};

TEST_F(BootRun, CrashReportNamesBuildIdsAndResolvableOffsets) {
    const CrashCase cases[] = {
        {"--crash-test=abort", 6, "SIGABRT"},
        {"--crash-test=segv", 11, "SIGSEGV"},
        {"--crash-test", 11, "SIGSEGV"},
    };
    std::smatch m;
    const std::string notes = command(std::string("readelf -n ") + QZK_EXE);
    ASSERT_TRUE(std::regex_search(notes, m, std::regex("Build ID: ([0-9a-f]+)")));
    const std::string buildId = m[1];

    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.arg);
        RunResult r = run(QZK_EXE, {c.arg, "d.bin"});
        EXPECT_EQ(r.signal, c.sig);
        std::string head = std::string("\nboot: fatal signal ") + std::to_string(c.sig) + " (" + c.name + ") code ";
        ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        if (c.sig == 11) {
            EXPECT_NE(r.err.find(" fault addr 0x0000000000000000 tid "), std::string::npos);
        }
        EXPECT_TRUE(std::regex_search(r.err, std::regex("\nboot: pc [0-9a-f]{16}( \\S+\\+0x[0-9a-f]+)? sp [0-9a-f]{16}\n")));
        EXPECT_NE(r.err.find("\nboot: module exe build-id " + buildId + "\n"), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.size() > 20 && r.err.compare(r.err.size() - 20, 20, "boot: end of report\n") == 0);

        // Frames are numbered from 00 in order, two figures at least.
        std::regex frame("^  #([0-9]{2,}) pc [0-9a-f]{16}(?: (\\S+)\\+0x([0-9a-f]+))?$");
        std::istringstream lines(r.err);
        std::string line;
        int expect = 0;
        std::vector<std::string> exeOffsets;
        while (std::getline(lines, line)) {
            if (line.rfind("  #", 0) != 0) continue;
            ASSERT_TRUE(std::regex_match(line, m, frame)) << line;
            EXPECT_EQ(std::stoi(m[1]), expect++);
            if (m[2] == "exe") exeOffsets.push_back(m[3]);
        }
        EXPECT_GE(expect, 3);
        ASSERT_FALSE(exeOffsets.empty());
        std::string cmd = std::string("addr2line -f -C -e ") + QZK_EXE;
        for (const std::string& off : exeOffsets) cmd += " 0x" + off;
        std::string names = command(cmd);
        EXPECT_NE(names.find("faultReportCrash"), std::string::npos) << names;
        EXPECT_NE(names.find("bootMain"), std::string::npos) << names;
    }
}

TEST_F(BootRun, WithADiscStartUpRunsToTheToolsAndTheWindow) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthTableDisc(tables, synthExe(tables, 40000, 100, 20000, 30001)), tmp + "/disc", &img, &err))
        << err;

    RunResult r = run(QZK_EXE, {"--validate-mods", img.bin});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("validation"), std::string::npos) << r.err;

    r = run(QZK_EXE, {"--export-all", img.bin, "--list-mods"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("--list-mods"), std::string::npos) << "a mod tool wins over --export-all: " << r.err;

    r = run(QZK_EXE, {img.bin, "--export-all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("export-all: "), std::string::npos) << r.err;

    r = run(QZK_EXE, {"--export-all", img.bin}, {{"QZK_USER_DIR", ""}, {"HOME", ""}, {"XDG_DATA_HOME", ""}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("boot: --export-all has no data folder"), std::string::npos) << r.err;

    // A normal run opens the window and enters the game; it is stopped once
    // it says so.
    struct {
        std::vector<std::string> args;
        const char* window;
        const char* out;
        const char* err;
    } runs[] = {
        {{img.bin}, nullptr, "boot: the game's own main(), 320x240 window, 300 frames\n", nullptr},
        {{img.bin, "0"}, "640x480", "boot: the game's own main(), 640x480 window, 300 frames\n", nullptr},
        {{img.bin, "25"}, "640x480x", "boot: the game's own main(), 320x240 window, 25 frames\n",
         "boot: ignoring QZK_WINDOW=640x480x (expected WIDTHxHEIGHT, for example 640x480)\n"},
        {{img.bin, "40", tmp + "/shot.png", "5", "", "3,1"}, nullptr,
         "boot: the game's own main(), 320x240 window, 40 frames\nboot: capture goes to %/shot.png\n"
         "boot: T30 multi-capture of 2 frame(s)\n",
         nullptr},
        {{img.bin, "40", tmp + "/shot.png", "5", "", "3", "1,2,3,4;"}, nullptr, "boot: capture goes to", nullptr},
        {{img.bin, "40", tmp + "/shot.png", "5", "", "3", "oops"}, nullptr, "boot: capture goes to",
         "boot: malformed art regions oops, using the defaults\n"},
    };
    for (auto& c : runs) {
        std::string want = c.out;
        for (size_t at; (at = want.find('%')) != std::string::npos;) want.replace(at, 1, tmp);
        std::map<std::string, std::string> env = {{"QZK_WINDOW", c.window ? c.window : ""}};
        r = run(QZK_EXE, c.args, env, want);
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        EXPECT_NE(r.out.find(want), std::string::npos) << r.out << r.err;
        if (c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("boot: "), std::string::npos) << r.err;
        }
    }
}

}  // namespace

// The eye of every automated run: a frame count and a screenshot path make a
// headless run end by itself with the picture written.
TEST_F(BootRun, FrameCountedRunEndsWithItsScreenshot) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthTableDisc(tables, synthExe(tables, 40000, 100, 20000, 30001)), tmp + "/disc", &img, &err))
        << err;
    std::string shot = tmp + "/end.png";
    RunResult r = run(QZK_EXE, {img.bin, "12", shot}, {}, "\x01 bounded wait, never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::string png = slurp(shot);
    ASSERT_GT(png.size(), 8u) << r.out << r.err;
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(command("pngcheck -q " + shot + " >/dev/null 2>&1 && echo ok"), "ok\n");
}
