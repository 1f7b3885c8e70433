// The program itself, run as a child process: exit codes, messages, the
// user folder tree and the crash report.
#include "fixtures/disc_tables.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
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
    // needle, the child is killed once its standard output holds it (or when the
    // hang guard gives up), for runs that would go on playing.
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
            // A guard against a hung run, wide enough for sanitized runs on a busy
            // machine (single runs took over 190 s there) and inside the 900 s timeout.
            for (int waited = 0; waited < 600000; waited += 20) {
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

std::string command(const std::string& cmd) { return commandOutput(cmd); }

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
        // Each flag names itself, with the program's name a modder types.
        {"validation of all without a disc", {"--validate-mods"}, 2,
         "^boot: --validate-mods needs the disc image: qzk <disc>.bin\\|.cue --validate-mods, or a disc the game "
         "remembers\n$"},
        {"validation of one without a disc", {"--validate-mod", "kit"}, 2,
         "^boot: --validate-mod needs the disc image: qzk <disc>.bin\\|.cue --validate-mod <name\\|path>, or a "
         "disc the game remembers\n$"},
        // A disc named but not there: the system's reason, once.
        {"validation over a disc that is not there", {"nowhere/d.cue", "--validate-mod", "kit"}, 2,
         "^boot: --validate-mod cannot use the disc image: nowhere/d.cue: [^\n]+ \\(No such file or directory\\)\n$"},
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
        {"--export-all", "d.bin"}, {"--wait-pid", "999999999", "d.bin"}, {"d.bin"},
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
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err))
        << err;

    RunResult r = run(QZK_EXE, {"--validate-mods", img.bin});
    EXPECT_EQ(r.code, 0) << r.err;
    // The tables this disc of noise lacks cannot be patched: notes, not errors.
    EXPECT_EQ(r.out,
              "validating 0 mods\nnot tied to a mod\n"
              "  note    [tables] table \"battle_loot\" not registered: an empty or incomplete descriptor\n"
              "  note    [tables] table \"battle_rewards\" not registered: an empty or incomplete descriptor\n"
              "  note    [tables] table \"evolutions\" not registered: an empty or incomplete descriptor\n"
              "summary: 0 mods, 0 with errors, 0 errors, 0 warnings, 0 skipped\n");

    r = run(QZK_EXE, {"--export-all", img.bin, "--list-mods"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("no mods in ", 0), 0u) << "a mod tool wins over --export-all: " << r.out;

    // The fixture disc's sound bank files hold no banks: the audio export fails them.
    r = run(QZK_EXE, {img.bin, "--export-all"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("export-all: Audio 71/71, 71 failed\nexport-all: Done, 71 failed\n"), std::string::npos)
        << r.out << r.err;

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

// Only a headless driver asked for by name runs without a window; any other
// run whose window does not open says so and fails.
TEST_F(BootRun, AWindowThatDoesNotOpenEndsTheRun) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err))
        << err;
    const std::map<std::string, std::string> envs[] = {
        {{"SDL_VIDEODRIVER", "nosuchdriver"}},
        {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
    };
    for (const auto& env : envs) {
        SCOPED_TRACE(env.size() == 1 ? "a driver that does not exist" : "no display");
        RunResult r = run(QZK_EXE, {img.bin, "5"}, env, "\x01 bounded wait, never printed");
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("boot: PsyX_Initialise did not open a window (no display or no OpenGL context)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("running headless"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("boot: the game's own main()"), std::string::npos) << r.out;
    }
}

// With no disc, no display and no dialog tool, the player's start cannot
// ask: what its box would say reaches the terminal, not only the start log.
TEST_F(BootRun, APlayerStartThatCannotAskSaysWhyOnTheTerminal) {
    fs::create_directories(tmp + "/no-tools");
    RunResult r = run(QZK_EXE, {},
                      {{"PATH", tmp + "/no-tools"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QZK_PICK_DISC", ""}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Orvandel: No file picker is available on this system (install zenity or kdialog), or start "
                         "the game with the image path: qzk <disc.bin>\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("disc: no file dialog tool found"), std::string::npos) << "log lines stay in the start log";
    bool logged = false;
    for (const auto& e : fs::directory_iterator(tmp + "/user/logs"))
        logged = logged || slurp(e.path()).find("disc: no file dialog tool found\n") != std::string::npos;
    EXPECT_TRUE(logged);
}

// What is wrong with a disc named on the command line is said at open, in
// the picker's words, naming the file at fault.
TEST_F(BootRun, DiscErrorsOnTheCommandLineSayWhatIsWrong) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err))
        << err;
    // The same image cooked to 2048-byte sectors, and its first 10 MB alone.
    {
        std::ifstream in(img.bin, std::ios::binary);
        std::ofstream iso(tmp + "/cooked.iso", std::ios::binary), cut(tmp + "/cut.bin", std::ios::binary);
        std::vector<char> raw(2352);
        for (size_t n = 0, at = 0; in.read(raw.data(), 2352) && n < 5000; n++, at += 2352) {
            iso.write(raw.data() + 24, 2048);
            if (at < 10u << 20) cut.write(raw.data(), (std::streamsize)std::min<size_t>(2352, (10u << 20) - at));
        }
    }
    std::ofstream(tmp + "/lost.cue") << "FILE \"lost.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    std::ofstream(tmp + "/open.cue") << "REM\r\nFILE \"disc.bin BINARY\r\n  TRACK 01 MODE2/2352\r\n";
    std::ofstream(tmp + "/topipe.cue") << "FILE \"pipe.bin\" BINARY\n  TRACK 01 MODE2/2352\n";
    // A sheet whose image is a link out of its folder.
    fs::create_directories(tmp + "/sheets");
    fs::create_symlink("../disc.bin", tmp + "/sheets/disc.bin");
    std::ofstream(tmp + "/sheets/disc.cue") << "REM made elsewhere\nFILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n";
    // A named pipe with no writer: opening it for reading would wait for good.
    ASSERT_EQ(mkfifo((tmp + "/pipe.bin").c_str(), 0644), 0);
    fs::create_directories(tmp + "/folder");
    const std::string volume = std::to_string(img.sectors);
    struct {
        std::string path, err;
    } cases[] = {
        {tmp + "/cooked.iso", "disc: " + tmp + "/cooked.iso: This image is not in the format the game needs "
                                               "(2352-byte sectors, such as a .bin with its .cue)."},
        {tmp + "/folder", "disc: " + tmp + "/folder: The file could not be opened. Check that it exists and that "
                                           "you can read it. (Is a directory)\n"},
        {tmp + "/lost.cue", "disc: " + tmp + "/lost.bin (named by " + tmp + "/lost.cue): The file could not be "
                                             "opened. Check that it exists and that you can read it. (No such file "
                                             "or directory)\n"},
        {tmp + "/open.cue", "disc: " + tmp + "/open.cue: That cue sheet cannot be used: line 2: the quote that opens "
                                             "the file name is never closed.\n"},
        {tmp + "/pipe.bin", "disc: " + tmp + "/pipe.bin: The file could not be opened. Check that it exists and "
                                             "that you can read it. (Is a named pipe, not a file)\n"},
        {tmp + "/topipe.cue", "disc: " + tmp + "/pipe.bin (named by " + tmp + "/topipe.cue): The file could not be "
                                               "opened. Check that it exists and that you can read it. (Is a named "
                                               "pipe, not a file)\n"},
        {tmp + "/sheets/disc.cue", "disc: " + tmp + "/sheets/disc.cue: That cue sheet cannot be used: line 2: the "
                                                    "file name leads through a link outside the cue sheet's folder; "
                                                    "put the image itself beside the sheet.\n"},
        {tmp + "/cut.bin", "host cd: " + tmp + "/cut.bin is shorter than its volume: the image has 10485760 bytes "
                                               "(4458 sectors of 2352 bytes), its volume " + volume + " sectors (" +
                               std::to_string((long long)img.sectors * 2352) + " bytes); the copy is cut short\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RunResult r = run(QZK_EXE, {c.path, "5"}, {}, "\x01 bounded wait, never printed");
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ISO 9660"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not a PlayStation disc image"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(tmp + "/user/cache/disc-tables.bin")) << "nothing is written for a disc that fails";
    }
}


// The eye of every automated run: a frame count and a screenshot path make a
// headless run end by itself with the picture written.
TEST_F(BootRun, FrameCountedRunEndsWithItsScreenshot) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err))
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

// A cue sheet as common tools write it (a UTF-8 byte-order mark, CRLF line
// ends, keywords in lower case) plays like any other.
TEST_F(BootRun, ACueSheetAsCommonToolsWriteItPlays) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err)) << err;
    std::ofstream(tmp + "/marked.cue") << "\xEF\xBB\xBF" "file \"disc.bin\" binary\r\n  track 01 mode2/2352\r\n"
                                          "    index 01 00:00:00\r\n";
    RunResult r = run(QZK_EXE, {tmp + "/marked.cue", "12"}, {}, "\x01 bounded wait, never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot: the game's own main(), 320x240 window, 12 frames\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("disc: "), std::string::npos) << r.err;
}

// Every capture asked for is written: a frame the game draws nothing in (the
// frame a mode change leaves empty) is captured as the screen holds it.
TEST_F(BootRun, EveryCaptureAskedForIsWrittenAlsoOfAFrameWithoutDrawing) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err)) << err;
    const std::string shot = tmp + "/s.png";
    RunResult r = run(QZK_EXE, {img.bin, "20", shot, "0", "", "1,2,3,4,5,10"}, {}, "\x01 bounded wait, never printed");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (int frame : {1, 2, 3, 4, 5, 10}) {
        const std::string path = tmp + "/s_f" + std::to_string(frame) + ".png";
        EXPECT_NE(r.out.find("screenshot: " + path + "\n"), std::string::npos) << path << "\n" << r.out;
        EXPECT_EQ(command("pngcheck -q " + path + " >/dev/null 2>&1 && echo ok"), "ok\n") << path;
    }
    // Frame 2 draws nothing: the screen still shows frame 1's picture.
    EXPECT_EQ(slurp(tmp + "/s_f2.png"), slurp(tmp + "/s_f1.png"));
}

// The menu export answers its setting on a disc without menu screens: a word
// that names no screen of the disc is said.
TEST_F(BootRun, TheMenuExportSaysAWordThatNamesNoScreenOnADiscWithoutMenus) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err)) << err;
    const std::string ini = "[data]\nexport_menus = stmcrd, all\n";
    fs::create_directories(tmp + "/user");
    std::ofstream(tmp + "/user/settings.ini") << ini;
    RunResult r = run(QZK_EXE, {img.bin, "1"}, {}, "\x01 bounded wait, never printed");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("export_menus: \"stmcrd\" is not a screen of the disc (use all, or names like stmcrd "
                         "separated by commas)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("export_menus: \"all\""), std::string::npos) << r.err;
}

// A screenshot or capture that cannot be written fails the run: a line names
// the path and the reason, no "screenshot:" line claims it, and the exit
// status is 1; the frames still run to the budget.
TEST_F(BootRun, AScreenshotThatCannotBeWrittenFailsTheRun) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err)) << err;
    const std::string folder = tmp + "/no/such/folder";
    RunResult r = run(QZK_EXE, {img.bin, "12", folder + "/end.png", "0", "", "5"}, {}, "\x01 bounded wait, never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("presented 12 frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("screenshot: "), std::string::npos) << r.out;
    for (const char* file : {"/end_f5.png", "/end.png"})
        EXPECT_NE(r.err.find("cannot write " + folder + file + ": No such file or directory\n"), std::string::npos)
            << file << "\n"
            << r.err;
    EXPECT_FALSE(fs::exists(tmp + "/no"));

    // The same run into a folder that exists writes both and exits 0.
    fs::create_directories(folder);
    r = run(QZK_EXE, {img.bin, "12", folder + "/end.png", "0", "", "5"}, {}, "\x01 bounded wait, never printed");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("screenshot: " + folder + "/end_f5.png\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("screenshot: " + folder + "/end.png\n"), std::string::npos) << r.out;
    EXPECT_EQ(command("pngcheck -q " + folder + "/end_f5.png >/dev/null 2>&1 && echo ok"), "ok\n");
}

// Key-script tokens whose value the harness cannot use are said and skipped:
// no battle or mode fires, and the language choice of "optlang:99" neither
// changes the game's language nor reaches settings.ini.
TEST_F(BootRun, KeyScriptValuesThatCannotBeUsedAreSaidAndSkipped) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err)) << err;
    RunResult plain = run(QZK_EXE, {img.bin, "400"}, {}, "\x01 never printed");
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    const std::string settings = slurp(tmp + "/user/settings.ini");
    ASSERT_NE(settings.find("\n[language]\n"), std::string::npos) << settings;

    const std::string script = "battle:-3,battle:abc,mode:zz,until:zzzz,flag:ZZZZ,optlang:99";
    RunResult r = run(QZK_EXE, {img.bin, "400", "", "0", script}, {}, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    for (const char* token : {"battle:-3", "battle:abc", "mode:zz", "until:zzzz", "flag:ZZZZ"}) {
        const std::string name(token, strcspn(token, ":"));
        EXPECT_NE(r.err.find("pad: the " + name + " token '" + token + "' is not "), std::string::npos) << token << "\n"
                                                                                                    << r.err;
    }
    // A number past its range is the part named.
    EXPECT_NE(r.err.find("pad: the number '99' of the optlang token 'optlang:99' is outside <language choice 0-"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("pad: the script '" + script + "' names no key\n"), std::string::npos) << r.err;
    for (const char* line : {"pad: battle fired", "pad: mode fired", "pad: options menu opened", "end: reached"})
        EXPECT_EQ(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("presented 400 frames"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(tmp + "/user/settings.ini"), settings);
}

// The start-up extraction of the disc's pictures in the running program: the
// images tree on the first start, nothing on the second (not even the
// manifest), and an edited picture kept with the disc's version written
// beside it.
TEST_F(BootRun, StartUpExtractsThePicturesIntoTheDataFolderOnce) {
    SynthTables tables = synthTables(5);
    DiscSpec spec = synthStartDisc(tables);
    const std::vector<uint16_t> pal = {0, 0x7FFF, 0x001F, 0x03E0};
    spec.files.push_back(discFile("AAA/DAT/SCREEN/TLOGO01.BIN",
                                  imgFixTable({imgFixTim(0, 2, 2, {0x3210}, pal, 16, 1),
                                               imgFixTim(0, 2, 2, {0x0123}, pal, 16, 1)})));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
    const std::string images = tmp + "/user/data/images/";
    const std::vector<std::string> args = {img.bin, "12", tmp + "/end.png"};
    const char* wait = "\x01 bounded wait, never printed";

    RunResult r = run(QZK_EXE, args, {}, wait);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[images] extracted 4 files (0 kept, 0 new beside edited, 0 failed) from 2 images"),
              std::string::npos)
        << r.err;
    for (const char* f : {"manifest.json", "screen/tlogo01/00.png", "screen/tlogo01/00.json", "screen/tlogo01/01.png"})
        EXPECT_TRUE(fs::exists(images + f)) << f;
    EXPECT_EQ(command("pngcheck -q " + images + "screen/tlogo01/00.png >/dev/null 2>&1 && echo ok"), "ok\n");

    // A start that finds the tree current leaves the manifest as it is (no
    // new file renamed over it).
    struct stat before {};
    ASSERT_EQ(stat((images + "manifest.json").c_str(), &before), 0);
    r = run(QZK_EXE, args, {}, wait);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[images] data folder " + tmp + "/user/data/images is current (same run), 4 files"),
              std::string::npos)
        << r.err;
    struct stat after {};
    ASSERT_EQ(stat((images + "manifest.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the manifest was written again";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

    // An edited picture stays and the disc's version goes beside it once the
    // tree has to be written again.
    const std::string edited = slurp(images + "screen/tlogo01/01.png");
    std::ofstream(images + "screen/tlogo01/00.png", std::ios::binary) << edited;
    fs::remove(images + "screen/tlogo01/00.json");
    r = run(QZK_EXE, args, {}, wait);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[images] extracted 1 files (2 kept, 1 new beside edited, 0 failed)"), std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(images + "screen/tlogo01/00.png"), edited);
    EXPECT_TRUE(fs::exists(images + "screen/tlogo01/00.png.new"));
    EXPECT_TRUE(fs::exists(images + "screen/tlogo01/00.json"));
}

// The mod tools run before any disc or window and end with their own codes.
TEST_F(BootRun, ModToolsExitWithTheirCodesAndTranscripts) {
    const std::string mods = tmp + "/user/mods";
    RunResult r = run(QZK_EXE, {"--list-mods"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "no mods in " + mods + "\nmake one with: --new-mod <name>\n");
    EXPECT_EQ(r.err, "");

    r = run(QZK_EXE, {"--new-mod", "fresh", "--kind", "content"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("created " + mods + "/fresh\n", 0), 0u) << r.out;
    EXPECT_TRUE(fs::is_directory(mods + "/fresh/tables"));
    r = run(QZK_EXE, {"--kind", "text", "--new-mod", "b"});
    EXPECT_EQ(r.code, 0) << r.err;
    r = run(QZK_EXE, {"--new-mod", "fresh"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "new-mod: " + mods + "/fresh already exists; nothing was touched\n");
    EXPECT_EQ(r.out, "");
    r = run(QZK_EXE, {"--new-mod", "--list-mods"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "boot: --new-mod needs a value (flags: --list-mods, --new-mod <name> [--kind <kind>], "
                     "--validate-mod <name|path>, --validate-mods)\n");

    std::ofstream(tmp + "/user/settings.ini") << "[mods]\norder = b, ghost\ndisabled = fresh\n";
    fs::create_directories(mods + "/.git");
    r = run(QZK_EXE, {"--list-mods"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");  // the registry's log lines are dropped
    EXPECT_EQ(r.out, "3 mods in " + mods + ", 1 enabled\n"
                     "pos  name                         version   kind     state\n"
                     "1    b                            1.0.0     assets   enabled\n"
                     "-    fresh                        1.0.0     content  disabled: turned off in the [mods] disabled "
                     "line of settings.ini\n"
                     "-    ghost                        -         -        missing: listed in the [mods] order but not "
                     "installed\n");
}

// While a validation run captures the log, a crash report still reaches the
// real standard error.
TEST_F(BootRun, ACrashDuringTheLogCaptureIsStillReported) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err))
        << err;
    RunResult r = run(QZK_EXE, {img.bin, "--validate-mods", "--crash-test=segv"});
    EXPECT_EQ(r.signal, 11);
    EXPECT_NE(r.err.find("boot: fatal signal 11 (SIGSEGV)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("boot: end of report\n"), std::string::npos) << r.err;
}

// A fixture disc whose files hold random bytes (all but the largest, left
// empty), where the synthetic tables place them.
DiscImage randomFileDisc(const std::string& base) {
    SynthTables tables = synthTables(5);
    DiscSpec spec = synthStartDisc(tables);
    synthFillSmallFiles(&spec, 64 * 2048, 11);
    DiscImage img;
    std::string err;
    EXPECT_TRUE(discBuild(spec, base, &img, &err)) << err;
    return img;
}

// A warp from the first menu enters the stage's field mode on any disc: the
// field runs over files it cannot make sense of until the frame budget.
TEST_F(BootRun, KeyScriptWarpEntersTheFieldOnADiscOfRandomBytes) {
    DiscImage img = randomFileDisc(tmp + "/disc");
    std::string shot = tmp + "/warp.png";
    RunResult r = run(QZK_EXE, {img.cue, "900", shot, "0", "warp:780"}, {}, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pad: warp fired: stage 780, mode 0x2D7, progress "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("boot: mode 0x2D7 (FIELDSTG (the field))\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("presented 900 frames"), std::string::npos) << r.out;
    EXPECT_EQ(command("pngcheck -q " + shot + " >/dev/null 2>&1 && echo ok"), "ok\n");
}

// With a reach rule the run ends as soon as the player stands on the stage.
TEST_F(BootRun, KeyScriptReachEndsTheRunWithThePlayerOnTheWarpedStage) {
    DiscImage img = randomFileDisc(tmp + "/disc");
    std::string shot = tmp + "/reach.png";
    RunResult r = run(QZK_EXE, {img.cue, "1200", shot, "0", "warp:780,reach:2D7"}, {}, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot: mode 0x2D7 (FIELDSTG (the field))\n"), std::string::npos) << r.out;
    const size_t end = r.out.find("end: reached mode 0x2D7 -> end of run\n");
    ASSERT_NE(end, std::string::npos) << r.out;
    EXPECT_GT(end, r.out.find("boot: mode 0x2D7")) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("presented (\\d+) frames"))) << r.out;
    EXPECT_LT(std::stoi(m[1]), 1200);
    EXPECT_EQ(command("pngcheck -q " + shot + " >/dev/null 2>&1 && echo ok"), "ok\n");
}

// The warped stage's story runs on its first frame by the progress the warp
// set: at 27 stage 780 keeps its command task in slot 1, starts event 742
// in slot 0 (not installed on this disc, so it ends at once) and makes its
// effect set in slot 2; at 0 the chain's first rule runs instead and no
// effect set is made.
TEST_F(BootRun, KeyScriptWarpRunsTheStagesStoryByTheWarpedProgress) {
    DiscImage img = randomFileDisc(tmp + "/disc");
    const std::map<std::string, std::string> trace = {{"QZK_LOG", "trace"}, {"QZK_LOG_CHANNELS", "field"}};
    RunResult r = run(QZK_EXE, {img.cue, "1200", "", "0", "warp:780,27,reach:2D7"}, trace, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pad: warp fired: stage 780, mode 0x2D7, progress 27"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("end: reached mode 0x2D7 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_EQ("", firstLineOutOfOrder(r.err, {
        "[field] field: story rule 0: task 801 with 0 child slots into slot 1\n",
        "[field] field: story rule 3: event 742 into slot 0, not installed\n",
        "[field] field: story rule 3: task 0 with 7 child slots into slot 2\n",
    })) << r.err;
    EXPECT_EQ(r.err.find("field: story rule 1:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("field: story slot"), std::string::npos) << r.err;

    r = run(QZK_EXE, {img.cue, "1200", "", "0", "warp:780,0,reach:2D7"}, trace, "\x01 never printed");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("end: reached mode 0x2D7 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("[field] field: story rule 1: event 0 into slot 0, not installed\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("field: story rule 3:"), std::string::npos) << r.err;
}

// A mod's patch of stage 780 is in force when the warp enters it: the actor
// patch past the stage's (empty) list is skipped with its line, the added
// event, slot with its area and two hidden spots are installed, both summary
// lines are logged, and the field runs on until the player stands on it.
TEST_F(BootRun, KeyScriptWarpAppliesAModsPatchOfTheStage) {
    DiscImage img = randomFileDisc(tmp + "/disc");
    const std::string mod = modsFixtureAdd(tmp + "/user/mods", "patcher");
    fs::create_directories(mod + "/stages/s780");
    std::ofstream(mod + "/stages/s780/stage.json")
        << "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 0, \"x\": 5}]}, "
           "\"events\": {\"add\": [{\"key\": \"bell\", \"script\": [[\"end\"]]}]}, "
           "\"slots\": {\"add\": [{\"key\": \"door\", \"event\": \"patcher:bell\", "
           "\"area\": {\"x\": 440, \"y\": 280, \"w\": 32, \"h\": 32}}]}, "
           "\"hiddenSpots\": {\"add\": [{\"x\": 100, \"y\": 120}, {\"x\": 140, \"y\": 160}]}}";
    std::ofstream(tmp + "/user/settings.ini") << "[mods]\norder = patcher\n";
    const std::map<std::string, std::string> log = {{"QZK_LOG", "mods"}, {"QZK_LOG_CHANNELS", "stages"}};
    RunResult r = run(QZK_EXE, {img.cue, "1200", "", "0", "warp:780,reach:2D7"}, log, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("end: reached mode 0x2D7 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_EQ("", firstLineOutOfOrder(r.err, {
        "[stages] 1 stage patch file(s) kept\n",
        "[stages] patcher: stages/s780/stage.json: stage 780 actor 0 skipped: the stage's list has no actor here at this story progress (it has none)\n",
        "[stages] WSTAG780: 0 character(s) patched, 0 added, 0 removed, 1 skipped, 0 conflict(s); 0 in the list now\n",
        "[stages] WSTAG780: slots 0 patched, 1 added, 0 removed; events 0 patched, 1 added; battles 0 patched, 0 "
        "area(s) added; fishing 0 set, hidden spots 2 added, 0 prize list(s)\n",
    })) << r.err;
}

// The hub stage, asked for by mode, runs over random file bytes until the
// player stands on it.
TEST_F(BootRun, KeyScriptReachesTheHubOnADiscOfRandomBytes) {
    DiscImage img = randomFileDisc(tmp + "/disc");
    std::string shot = tmp + "/hub.png";
    RunResult r = run(QZK_EXE, {img.cue, "2000", shot, "0", "mode:210,reach:210"}, {}, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot: mode 0x210 (FIELDSTG (the field))\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("end: reached mode 0x210 -> end of run\n"), std::string::npos) << r.out;
    EXPECT_EQ(command("pngcheck -q " + shot + " >/dev/null 2>&1 && echo ok"), "ok\n");
}

// A key script drives a headless run: a mode fired from the first menu and
// a reach rule end it early, with its screenshot; script faults only print.
TEST_F(BootRun, KeyScriptEndsTheRunWhenItReachesItsMode) {
    SynthTables tables = synthTables(5);
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(tables), tmp + "/disc", &img, &err))
        << err;
    std::string shot = tmp + "/reach.png";
    RunResult r = run(QZK_EXE, {img.bin, "3000", shot, "0", "mode:A00,reach:A00"}, {}, "\x01 never printed");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pad: mode fired: mode 0xA00, modeArg 0, from mode 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("end: reached mode 0xA00 -> end of run\n"), std::string::npos) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("presented (\\d+) frames"))) << r.out;
    EXPECT_LT(std::stoi(m[1]), 3000);
    EXPECT_EQ(command("pngcheck -q " + shot + " >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_NE(r.out.find("boot: mode 0xA00 (STGTRAIN (gym))\n"), std::string::npos) << r.out;
    // The gym's table reference gives modders the rows the gym reads.
    const std::string gym = slurp(tmp + "/user/data/tables/gym_trainings.json");
    EXPECT_NE(gym.find("the gym reads the row of the game mode's argument, 1-13, and the disc fills rows 0-13."),
              std::string::npos)
        << gym;

    // The item shop's mode line names it.
    r = run(QZK_EXE, {img.bin, "3000", "", "0", "mode:F00,reach:F00"}, {}, "\x01 never printed");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot: mode 0xF00 (STITSHOP (item shop))\n"), std::string::npos) << r.out;

    // Faults of the script print their lines and leave the exit code alone;
    // an empty screenshot path is no screenshot.
    r = run(QZK_EXE, {img.bin, "12", "", "0", "Cross,warp:2000"}, {}, "\x01 never printed");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("pad: unknown scripted key 'Cross'\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pad: unknown warp stage 2000 in 'warp:2000'; the map holds 293 stages"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("pad: the script 'Cross,warp:2000' names no key\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pcSaveShot"), std::string::npos) << r.err;
}

// A disc whose files for the given screens hold random bytes: the listed
// files, and each text base in all seven languages.
static DiscSpec randomScreenFiles(std::vector<int32_t> files, std::initializer_list<int32_t> texts) {
    SynthTables tables = synthTables(5);
    DiscSpec spec = synthStartDisc(tables);
    for (int32_t base : texts)
        for (int32_t language = 0; language < 7; language++) files.push_back(base + language);
    for (DiscEntry& e : spec.files) {
        int32_t f = -1;
        if (sscanf(e.path.c_str(), "AAA/D%*d/F%d.BIN", &f) != 1) continue;
        if (std::find(files.begin(), files.end(), f) == files.end() || e.zeroSize == 0) continue;
        e.data = discPattern(std::min<size_t>(e.zeroSize, 65536), (uint32_t)f);
        e.data.resize(e.zeroSize, 0);
        e.sparse = false;
    }
    return spec;
}

// The memory-card and naming screens, asked for by the key script, each run
// 900 frames on a disc whose files for them hold random bytes, and print
// their mode lines.
TEST_F(BootRun, FrontEndScreensRunOnFilesOfRandomBytes) {
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(randomScreenFiles({669, 670, 646, 650, 651, 2215, 708, 1904, 1905}, {120, 169, 148, 141, 134, 78}),
                          tmp + "/disc", &img, &err))
        << err;
    const struct {
        const char* mode;
        const char* line;
    } cases[] = {
        {"C00", "boot: mode 0xC00 (STGMCARD (memory card: load/save))\n"},
        {"500", "boot: mode 0x500 (STPLNMET (player name entry))\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        RunResult r = run(QZK_EXE, {img.bin, "900", "", "0", std::string("mode:") + c.mode}, {}, "\x01 never printed");
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("pad: mode fired: mode 0x") + c.mode), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("presented 900 frames"), std::string::npos) << r.out;
    }
}

// The card shop and the deck editor, asked for by the key script with a
// shop number, each run 900 frames on a disc whose files for them hold
// random bytes.
TEST_F(BootRun, CardShopAndDeckEditorRunOnFilesOfRandomBytes) {
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(randomScreenFiles({1598, 1602, 2038, 2039, 2040, 2041, 2042, 1904, 1905, 646},
                                            {50, 22, 29, 148, 106, 134}),
                          tmp + "/disc", &img, &err))
        << err;
    for (const char* mode : {"1300,49", "400,55"}) {
        SCOPED_TRACE(mode);
        RunResult r = run(QZK_EXE, {img.bin, "900", "", "0", std::string("mode:") + mode}, {}, "\x01 never printed");
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        std::string number(mode);
        std::string fired = "pad: mode fired: mode 0x" + number.substr(0, number.find(',')) + ", modeArg " +
                            number.substr(number.find(',') + 1) + ", from mode 0x";
        EXPECT_NE(r.out.find(fired), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("presented 900 frames"), std::string::npos) << r.out;
        const char* entered = number[0] == '1' ? "boot: mode 0x1300 (STCRDSHP (card shop))\n"
                                               : "boot: mode 0x400 (STCRDDEK (deck editor))\n";
        EXPECT_NE(r.out.find(entered), std::string::npos) << r.out;
    }
}

// The lab, the partner naming and the card album, asked for by the key
// script, each run 900 frames on a disc whose files for them hold random
// bytes, and print their mode lines.
TEST_F(BootRun, LabNamingAndAlbumRunOnFilesOfRandomBytes) {
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(randomScreenFiles({709, 710, 646, 648, 649, 1905, 1541, 1542, 2038, 2039, 2040, 2041, 2042},
                                            {57, 78, 71, 162, 155, 64, 134, 22, 29, 36}),
                          tmp + "/disc", &img, &err))
        << err;
    const struct {
        const char* mode;
        const char* line;
    } cases[] = {
        {"D00", "boot: mode 0xD00 (STGVKLAB (Vaskrel Lab))\n"},
        {"B00", "boot: mode 0xB00 (STVKNAME (partner name entry))\n"},
        {"1200", "boot: mode 0x1200 (STCRDABM (card album))\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        RunResult r = run(QZK_EXE, {img.bin, "900", "", "0", std::string("mode:") + c.mode}, {}, "\x01 never printed");
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        const size_t fired = r.out.find(std::string("pad: mode fired: mode 0x") + c.mode + ", modeArg 0, from mode 0x");
        EXPECT_NE(fired, std::string::npos) << r.out;
        const size_t entered = r.out.find(c.line);
        ASSERT_NE(entered, std::string::npos) << r.out;
        EXPECT_GT(entered, fired) << r.out;
        EXPECT_NE(r.out.find("presented 900 frames"), std::string::npos) << r.out;
    }
}

// The stage timing probe and the battle forcing in a headless run: the first
// frame's line and the start mode's line, then the forcing lines at a battle
// fire; and the forced endings of a battle and of a duel.
TEST_F(BootRun, StageTimingBattleForcingAndForcedEndingsInHeadlessRuns) {
    DiscImage img = randomFileDisc(tmp + "/disc");
    RunResult r = run(QZK_EXE, {img.cue, "30", "", "0"}, {{"QZK_STAGE_TIMING", "1"}}, "\x01 never printed");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("\\[stage\\] t=[0-9.]+ f=-?[0-9]+ first frame, [0-9]+ ms after the "
                                                    "process started\n")))
        << r.err;
    EXPECT_NE(r.err.find(" mode 0x1600 (next 0x"), std::string::npos) << r.err;

    r = run(QZK_EXE, {img.cue, "400", "", "0", "battle"},
            {{"QZK_BATTLE_LEAD", "1"}, {"QZK_BATTLE_FORM", "0x21"}, {"QZK_BATTLE_ENEMY", "33"}}, "\x01 never printed");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pad: battle fired: mode 0x600"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("battle-trace: party 1/-?[0-9]+/-?[0-9]+\n"))) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("battle-trace: lead partner 1 slot 0 = form id -?[0-9]+ \\(nameId 33\\)\n")))
        << r.err;
    EXPECT_NE(r.err.find("battle-trace: no battle table entry with nameId 33\n"), std::string::npos) << r.err;

    r = run(QZK_EXE, {img.cue, "600", "", "0", "battle,battleplay:win"}, {}, "battleplay ");
    EXPECT_NE(r.out.find(": the battle ends as a win, on to the results scene\n"), std::string::npos) << r.out << r.err;

    r = run(QZK_EXE, {img.cue, "600", "", "0", "cardauto:5,cardplay:w"}, {}, "the duel ends");
    EXPECT_NE(r.out.find(": the duel ends (player won): pendingFlag10 1, back to mode 0x"), std::string::npos)
        << r.out << r.err;
}

}  // namespace
