// What the player wrote in settings.ini through the program's writes, in the
// program itself over a fixture disc: every kind of line they may add stays
// through an options change and a restart, in a file a strict reader takes
// whole; a hand edit saved while the game runs is kept at the next change,
// and where both set one key the player is told which stays, and a file
// saved then in a form the game cannot read is not written over; an edit
// saved during the write itself is kept; a write that would pass the size
// limit is refused and told once a run; a file of the player's
// beside a linked file's target is not taken for a write's leftover.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/notice_reader.h"
#include "fixtures/program_run.h"
#include "pc/frame_notice.h"
#include "pc/settings.h"
#include "pc/settings_notice.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A fresh folder with a fixture disc, and the settings.ini a first start
// wrote in its user folder, in *written.
void firstStart(const char* tag, std::string* tmp, DiscImage* img, std::string* written) {
    *tmp = discTempDir(tag);
    ASSERT_EQ(system(("mkdir -p '" + *tmp + "/user'").c_str()), 0);
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), *tmp + "/disc", img, &err)) << err;
    ProgramRun first = runProgram(*tmp, "", {img->cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    *written = fileText(*tmp + "/user/settings.ini");
}

// "read whole" when Python's configparser, which refuses a key twice in a
// section and a section twice, reads the file; else its error.
std::string strictRead(const std::string& path) {
    return commandOutput("python3 -c 'import configparser,sys\n"
                         "c = configparser.ConfigParser(interpolation=None)\n"
                         "c.read_file(open(sys.argv[1], encoding=\"utf-8\"))\n"
                         "print(\"read whole\")' '" +
                         path + "' 2>&1");
}

// The header of the section that holds the first line of text that is
// line, "(before any)" when none does.
std::string sectionOf(const std::string& text, const std::string& line) {
    const size_t at = text.find("\n" + line + "\n");
    if (at == std::string::npos) return "(not there)";
    const size_t header = text.rfind("\n[", at);
    return header == std::string::npos ? "(before any)"
                                       : text.substr(header + 1, text.find('\n', header + 1) - header - 1);
}

// Puts lines into text just before the line `before` of the section under
// header (the header itself, right after it when before is empty; at the
// very start when header is empty).
void insertLines(std::string* text, const std::string& header, const std::string& before, const std::string& lines) {
    if (header.empty()) {
        text->insert(0, lines);
        return;
    }
    const size_t h = text->find("\n" + header + "\n");
    ASSERT_NE(h, std::string::npos) << header << "\n" << *text;
    const size_t at = before.empty() ? h + header.size() + 2 : text->find("\n" + before + "\n", h) + 1;
    ASSERT_NE(at, std::string::npos + 1) << before << "\n" << *text;
    text->insert(at, lines);
}

// Cross bound to B on the options screen: a write.
const char kBindEnv[] = "QZK_OPTIONS_SCRIPT='k:B'";
const char kBindKeys[] = "mode:A00,controls:4kw";

// Each kind of line a player adds to the file a start wrote, where, and what
// of it the file holds after a write, in which section.
TEST(SettingsKeepRun, EveryKindOfLineThePlayerAddsStaysThroughAWriteAndARestart) {
    std::string tmp, text;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_lines", &tmp, &img, &text));
    const std::string path = tmp + "/user/settings.ini";
    const struct {
        const char* what;
        const char* header;  // the section the lines go in, "" for the file's start
        const char* before;  // the line they go before, "" for right after the header
        const char* lines;
        const char* kept;     // what the file holds after the write, once
        const char* section;  // the header above it
    } rows[] = {
        {"a comment at the top of the file", "", "", "; my dotfiles: qzk\n", "; my dotfiles: qzk", "(before any)"},
        {"a comment inside a known section", "[display]", "", "; my own note about the display\n",
         "; my own note about the display", "[display]"},
        {"a comment on a binding", "[controls.keyboard]", "cross = C", "; cross is my jump key\n",
         "; cross is my jump key\ncross = B", "[controls.keyboard]"},
        {"a comment after the last entry of an unknown section", "[debug]", "[debug]",
         "[future_section]\nsomething = 1\n; my note at its end\n\n",
         "[future_section]\nsomething = 1\n; my note at its end", "[future_section]"},
        {"a section holding only a comment", "[debug]", "[debug]", "[my_notes]\n; only a comment\n\n",
         "[my_notes]\n; only a comment", "[my_notes]"},
        {"a value the game cannot read", "[video]", "", "fullscreen = maybe\n",
         "; fullscreen = maybe   (not read: the game cannot use this value)\nfullscreen = off", "[video]"},
        {"a key set twice", "[debug]", "channels = ", "channels = files\n",
         "; channels = files   (not read: a later line sets channels)\nchannels = ", "[debug]"},
    };
    for (const auto& r : rows) ASSERT_NO_FATAL_FAILURE(insertLines(&text, r.header, r.before, r.lines));
    std::ofstream(path, std::ios::trunc) << text;

    ProgramRun bound = runProgram(tmp, kBindEnv, {img.cue, "600", "", "0", kBindKeys});
    ASSERT_EQ(bound.code, 0) << bound.out << bound.err;
    EXPECT_NE(bound.out.find("pad: options menu opened"), std::string::npos) << bound.out;
    const std::string written = fileText(path);
    ASSERT_NE(written, text) << "the binding is written";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(timesIn(written, std::string("\n") + r.kept + "\n"), 1u) << written;
        const std::string last = std::string(r.kept).substr(std::string(r.kept).rfind('\n') + 1);
        EXPECT_EQ(sectionOf(written, last), r.section) << written;
    }
    EXPECT_EQ(timesIn(written, "\nfullscreen = "), 1u) << written;
    EXPECT_EQ(strictRead(path), "read whole\n") << written;

    ProgramRun restart = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(restart.code, 0) << restart.err;
    EXPECT_NE(restart.err.find("controls: loaded " + path + "\n"), std::string::npos) << restart.err;
    EXPECT_TRUE(fileText(path) == written) << fileText(path);
    discRemoveTree(tmp);
}

// The program started with args (under the command wrap, when given); as
// soon as the file `until` is there (a capture it makes at a frame) it is
// stopped while edit() runs, then goes on to its end.
ProgramRun runEditingAt(const std::string& tmp, const std::vector<std::string>& env,
                        const std::vector<std::string>& args, const std::string& until,
                        const std::function<void()>& edit, const std::vector<std::string>& wrap = {}) {
    ProgramRun r;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((tmp + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((tmp + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("QZK_USER_DIR", (tmp + "/user").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& w : wrap) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(const_cast<char*>(QZK_EXE));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    bool edited = false, ended = false;
    int status = 0;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        struct stat st;
        if (!edited && stat(until.c_str(), &st) == 0) {
            edited = true;
            kill(pid, SIGSTOP);
            waitpid(pid, &status, WUNTRACED);
            edit();
            kill(pid, SIGCONT);
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = fileText(tmp + "/out");
    r.err = fileText(tmp + "/err");
    if (!edited) r.out += "\n(the edit was never made)\n";
    return r;
}

// Lines the player changes in the file while the game runs, before an
// options change (the log level set to mods): each, after the write, as the
// file holds it then.
TEST(SettingsKeepRun, AHandEditSavedWhileTheGameRunsIsKeptAtTheNextChange) {
    std::string tmp, start;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_edit", &tmp, &img, &start));
    const std::string path = tmp + "/user/settings.ini";
    const struct {
        const char* what;
        const char* from;  // a line of the file a start wrote, "" to add at the end
        const char* to;    // what the player makes of it
        const char* kept;  // what the file holds after the write, once
    } rows[] = {
        {"an added section", "", "\n[my_section]\nmine = 1\n", "\n[my_section]\nmine = 1\n"},
        {"a changed binding", "\ncircle = V\n", "\ncircle = J\n", "\ncircle = J\n"},
        {"a changed binding of the controller", "\ncircle = b\n", "\ncircle = y\n", "\ncircle = y\n"},
        {"a comment added", "\nchannels = \n", "\n; my log note\nchannels = \n", "\n; my log note\nchannels = \n"},
        {"the key the options change sets", "\nlog = off\n", "\nlog = trace\n",
         "\n; log = trace   (not kept: the game set log = mods at that time)\nlog = mods\n"},
    };
    std::string edited = start;
    for (const auto& r : rows) {
        if (!r.from[0]) {
            edited += r.to;
            continue;
        }
        const size_t at = edited.find(r.from);
        ASSERT_NE(at, std::string::npos) << r.what << "\n" << edited;
        edited.replace(at, strlen(r.from), r.to);
    }
    // The log level set on the System tab, then Quit, 400 frames after the
    // menu opened: the edit is saved while the run is stopped at frame 300,
    // after the start and before the change.
    ProgramRun r = runEditingAt(tmp, {"QZK_OPTIONS_SCRIPT=w:400,r,u,c,c"},
                                {img.cue, "1000", tmp + "/shot.png", "0", "mode:A00,options:6.2", "300"},
                                tmp + "/shot_f300.png", [&] { std::ofstream(path, std::ios::trunc) << edited; });
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string written = fileText(path);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(timesIn(written, row.kept), 1u) << written;
    }
    EXPECT_EQ(timesIn(r.err, "[settings] " + path + " was changed while the game ran: the lines changed in it are kept\n"),
              1u)
        << r.err;
    EXPECT_EQ(timesIn(r.err, "[settings] " + path +
                                 " [debug] log: changed in the file (trace) while the game ran, then in the game "
                                 "(mods): mods is kept, and the file's line stays as a comment above it\n"),
              1u)
        << r.err;
    EXPECT_EQ(strictRead(path), "read whole\n") << written;

    ProgramRun restart = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(restart.code, 0) << restart.err;
    EXPECT_NE(restart.err.find("controls: loaded " + path + "\n"), std::string::npos) << restart.err;
    // The added section is one the game does not know: said once, and kept;
    // the line under it is said as one outside a known section.
    EXPECT_EQ(timesIn(restart.err, "[my_section]"), 1u) << restart.err;
    EXPECT_EQ(timesIn(restart.err, "controls: " + path + " line "), 1u) << restart.err;
    EXPECT_TRUE(fileText(path) == written) << fileText(path);
    discRemoveTree(tmp);
}

// A binding the player changes in the file while the game runs, then binds
// on the options screen: the clash names the section as the file does, and
// the player's value stays as a comment.
TEST(SettingsKeepRun, AClashOnABindingNamesItsSectionAsTheFileDoes) {
    std::string tmp, start;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_clash", &tmp, &img, &start));
    const std::string path = tmp + "/user/settings.ini";
    std::string edited = start;
    const size_t at = edited.find("\ncross = C\n");
    ASSERT_NE(at, std::string::npos) << edited;
    edited.replace(at, 11, "\ncross = X\n");
    ProgramRun r = runEditingAt(tmp, {"QZK_OPTIONS_SCRIPT=w:400,k:B"},
                                {img.cue, "1000", tmp + "/shot.png", "0", kBindKeys, "300"}, tmp + "/shot_f300.png",
                                [&] { std::ofstream(path, std::ios::trunc) << edited; });
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string written = fileText(path);
    EXPECT_EQ(timesIn(written, "\n; cross = X   (not kept: the game set cross = B at that time)\ncross = B\n"), 1u)
        << written;
    EXPECT_EQ(timesIn(r.err, "[settings] " + path +
                                 " [controls.keyboard] cross: changed in the file (X) while the game ran, then in the "
                                 "game (B): B is kept, and the file's line stays as a comment above it\n"),
              1u)
        << r.err;
    discRemoveTree(tmp);
}

// A hand edit saved while the write runs, after it read the file again and
// before its new file takes the file's place: the program, run under strace,
// is held at a call of the write (its fsync slowed, all its calls stopped
// while strace is) as soon as the write's temporary file is there, and the
// edit is saved then. The write takes it in its turn: the section added
// stays, and the options change is written.
TEST(SettingsKeepRun, AHandEditSavedDuringTheWriteIsKept) {
    std::string tmp, start;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_during", &tmp, &img, &start));
    const std::string path = tmp + "/user/settings.ini", mine = "\n[my_section]\nmine = 1\n";
    const auto edit = [&] {
        std::ofstream(path + ".mine", std::ios::trunc) << fileText(path) << mine;
        ASSERT_EQ(rename((path + ".mine").c_str(), path.c_str()), 0);
    };
    // The leak check cannot run under ptrace.
    const std::string asan = std::string("ASAN_OPTIONS=") + (getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
                             ":detect_leaks=0";
    ProgramRun r = runEditingAt(tmp, {"QZK_OPTIONS_SCRIPT=w:400,r,u,c,c", asan},
                                {img.cue, "1000", tmp + "/shot.png", "0", "mode:A00,options:6.2", "300"},
                                path + ".tmp", edit,
                                {"strace", "-f", "-qq", "-o", tmp + "/calls", "-e", "trace=fsync", "-e",
                                 "inject=fsync:delay_enter=1000000"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string written = fileText(path);
    EXPECT_EQ(timesIn(written, mine), 1u) << written;
    EXPECT_EQ(timesIn(written, "\nlog = mods\n"), 1u) << written;
    EXPECT_EQ(timesIn(r.err, "[settings] " + path + " was changed while the game ran: the lines changed in it are kept\n"),
              1u)
        << r.err;
    EXPECT_EQ(timesIn(r.err, "kept changing"), 0u) << r.err;
    EXPECT_EQ(strictRead(path), "read whole\n") << written;
    discRemoveTree(tmp);
}

// A file the player saves while the game runs in a form the game cannot
// read (UTF-16, as some editors save) is theirs: the next change does not
// write over it, and the log says why once.
TEST(SettingsKeepRun, AFileSavedWhileTheGameRunsThatItCannotReadIsLeftAsItIs) {
    std::string tmp, start;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_wide", &tmp, &img, &start));
    const std::string path = tmp + "/user/settings.ini";
    const std::string wide("\xff\xfe[\0d\0e\0b\0u\0g\0]\0\n\0", 16);
    ProgramRun r = runEditingAt(tmp, {"QZK_OPTIONS_SCRIPT=w:400,r,u,c,c"},
                                {img.cue, "1000", tmp + "/shot.png", "0", "mode:A00,options:6.2", "300"},
                                tmp + "/shot_f300.png",
                                [&] { std::ofstream(path, std::ios::trunc | std::ios::binary) << wide; });
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(fileText(path) == wide) << "settings.ini written over: " << fileText(path);
    EXPECT_EQ(timesIn(r.err, "[settings] " + path +
                                 " is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8: it is "
                                 "left as it is, and this run saves no setting\n"),
              1u)
        << r.err;
    EXPECT_EQ(timesIn(r.err, "[settings]"), 1u) << r.err;
    discRemoveTree(tmp);
}

// A file the player saves at the name the write goes through
// (settings.ini.tmp) while the game runs is not the write's own: the next
// change keeps it as settings.ini.tmp.kept, said once, and is written.
TEST(SettingsKeepRun, AFileSavedAtTheTemporaryNameWhileTheGameRunsIsKept) {
    std::string tmp, start;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_temp", &tmp, &img, &start));
    const std::string path = tmp + "/user/settings.ini", mine = "; my notes\n[debug]\nlog = trace\n";
    ProgramRun r = runEditingAt(tmp, {"QZK_OPTIONS_SCRIPT=w:400,r,u,c,c"},
                                {img.cue, "1000", tmp + "/shot.png", "0", "mode:A00,options:6.2", "300"},
                                tmp + "/shot_f300.png", [&] { std::ofstream(path + ".tmp", std::ios::trunc) << mine; });
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(fileText(path).find("\nlog = mods\n"), std::string::npos) << fileText(path);
    EXPECT_EQ(fileText(path + ".tmp.kept"), mine);
    struct stat st;
    EXPECT_NE(lstat((path + ".tmp").c_str(), &st), 0) << "the write's own is left";
    EXPECT_EQ(timesIn(r.err, "[settings] " + path + ".tmp is not a file of settings this program wrote: it is kept as " +
                                 path + ".tmp.kept\n"),
              1u)
        << r.err;
    EXPECT_EQ(timesIn(r.err, "[settings]"), 1u) << r.err;
    discRemoveTree(tmp);
}

// n bytes of the player's comment lines.
std::string commentBytes(size_t n) {
    std::string out;
    while (n > 0) {
        // No line shorter than "; \n", none longer than a line may be.
        const size_t line = n >= 200 ? 100 : n;
        out += "; " + std::string(line - 3, 'f') + "\n";
        n -= line;
    }
    return out;
}

// A binding made on the options screen: a file whose write would be exactly
// the size limit is written, and read at the next start; one a byte past it is refused: the file stays as it
// was, the log says why, and the window that the change lasts only until
// the game closes.
TEST(SettingsKeepRun, AWriteAtTheSizeLimitIsMadeAndOnePastItIsRefusedAndTold) {
    std::string tmp, start;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(firstStart("settings_keep_limit", &tmp, &img, &start));
    const std::string path = tmp + "/user/settings.ini", shot = tmp + "/shot.png";
    // Cross bound to Tab, a name longer than its default's: the write makes
    // the file two bytes longer than it finds it.
    const std::string env = "QZK_OPTIONS_SCRIPT='k:Tab'";
    const std::vector<std::string> args = {img.cue, "600", shot, "0", kBindKeys, "300"};
    // What a write adds to the player's lines, from one of a few.
    const size_t few = 1000;
    std::ofstream(path, std::ios::trunc) << start << commentBytes(few);
    ProgramRun measure = runProgram(tmp, env, args);
    ASSERT_EQ(measure.code, 0) << measure.err;
    ASSERT_NE(fileText(path).find("\ncross = Tab\n"), std::string::npos) << fileText(path);
    const size_t own = fileText(path).size() - few;

    const std::string why = "cannot be written (it would be 4194305 bytes, more than the 4194304 a start reads)";
    const struct {
        const char* what;
        size_t size;  // of the file the write would make
        bool written;
    } rows[] = {{"at the limit", INPUT_CFG_MAX_FILE, true}, {"a byte past it", INPUT_CFG_MAX_FILE + 1u, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string before = start + commentBytes(row.size - own);
        ASSERT_LE(before.size(), size_t(INPUT_CFG_MAX_FILE));
        std::ofstream(path, std::ios::trunc) << before;
        ProgramRun r = runProgram(tmp, env, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
        const std::string after = fileText(path);
        if (row.written) {
            EXPECT_EQ(after.size(), row.size);
            EXPECT_NE(after.find("\ncross = Tab\n"), std::string::npos);
            EXPECT_EQ(r.err.find("[settings]"), std::string::npos) << r.err;
            ProgramRun restart = runProgram(tmp, "", {img.cue, "10"});
            ASSERT_EQ(restart.code, 0) << restart.err;
            EXPECT_NE(restart.err.find("controls: loaded " + path + "\n"), std::string::npos) << restart.err;
        } else {
            EXPECT_TRUE(after == before) << "settings.ini changed: " << after.size() << " bytes";
            EXPECT_EQ(timesIn(r.err, "[settings] " + path + " " + why +
                                         ": the settings in force are not saved; the next change tries again\n"),
                      1u)
                << r.err;
            const std::string want = settingsNoticeText(path.c_str(), why.c_str(), false, false);
            EXPECT_EQ(readNotice(noticePixels(tmp + "/shot_f300.png")), noticeJoined(frameNoticeLines(want.c_str())))
                << "said: " << want;
        }
    }
    // Two changes in a run past the limit, each making the file a size of
    // its own (log = mods, then trace): the reason is told once.
    const std::string full = start + commentBytes(INPUT_CFG_MAX_FILE - start.size());
    std::ofstream(path, std::ios::trunc) << full;
    ProgramRun twice = runProgram(tmp, "QZK_OPTIONS_SCRIPT='r,r,u,c,c'", {img.cue, "600", "", "0", "mode:A00,options:6.2"});
    ASSERT_EQ(twice.code, 0) << twice.out << twice.err;
    EXPECT_TRUE(fileText(path) == full) << "settings.ini changed";
    EXPECT_EQ(timesIn(twice.err, "[settings] " + path + " cannot be written (it would be "), 1u) << twice.err;
    discRemoveTree(tmp);
}

}  // namespace
