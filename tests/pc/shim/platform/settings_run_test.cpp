// The settings file in the program itself, run headless over a fixture disc:
// a file the game cannot read is said once and kept whole through every
// path that saves settings (the start, an option, the language, a binding,
// the options screen's quit); the lines the reader cannot place stay where
// they are through a binding and a restart, and a change the file will not
// keep is told in the window at once.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/notice_reader.h"
#include "fixtures/own_device.h"
#include "fixtures/program_run.h"
#include "pc/frame_notice.h"
#include "pc/settings.h"
#include "pc/settings_notice.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

struct SavingRun {
    const char* what;
    const char* script;
    const char* optionsScript;
    const char* saved;  // a line the run writes into a file it can read
};

// A fresh temporary folder with an empty user folder and a fixture disc.
void makeStart(const char* tag, std::string* tmp, DiscImage* img) {
    *tmp = discTempDir(tag);
    ASSERT_EQ(system(("mkdir -p '" + *tmp + "/user'").c_str()), 0);
    std::string err;
    ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), *tmp + "/disc", img, &err)) << err;
}

TEST(SettingsRun, AFileTooLargeToReadIsSaidOnceAndKeptWholeThroughEveryRun) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_run", &tmp, &img));
    const std::string user = tmp + "/user", path = user + "/settings.ini";

    const std::string binding = "[controls.keyboard]\ncross = B\n";
    const std::string big = binding + "; " + std::string(5 << 20, 'c') + "\n";
    const std::string said = "[settings] " + path +
                             " is larger than 4194304 bytes: none of it is read; it is left as it is, and this run "
                             "uses the defaults and saves no setting\n";
    const SavingRun runs[] = {
        {"the start and the end of the frames", "", "", "\n[video]\n"},
        {"the language", "mode:A00,optlang:1", "", "\ngame = francais\n"},
        {"a key bound", "mode:A00,controls:0kw", "k:N", "\ndpad_up = N\n"},
        {"the log level, then Quit", "mode:A00,options:6.2", "r,u,c,c", "\nlog = mods\n"},
    };
    for (const SavingRun& run : runs) {
        SCOPED_TRACE(run.what);
        const std::string env = std::string("QZK_OPTIONS_SCRIPT='") + run.optionsScript + "'";
        const std::vector<std::string> args = {img.cue, "600", "", "0", run.script};

        std::ofstream(path, std::ios::trunc) << binding;
        ProgramRun r = runProgram(tmp, env, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("[settings]"), std::string::npos) << r.err;
        EXPECT_NE(fileText(path).find(run.saved), std::string::npos) << fileText(path);

        std::ofstream(path, std::ios::trunc) << big;
        r = runProgram(tmp, env, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(count(r.err, said), 1u) << r.err;
        EXPECT_EQ(count(r.err, "[settings]"), 1u) << r.err;
        EXPECT_EQ(r.err.find("controls: loaded"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("controls: could not write"), std::string::npos) << r.err;
        if (run.script[0]) {
            EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(fileText(path) == big) << "settings.ini changed: " << fileText(path).size() << " bytes";
        EXPECT_TRUE(fileText(path + ".tmp").empty());
    }
    discRemoveTree(tmp);
}

size_t lineCount(const std::string& text) { return count(text, "\n"); }

// A settings.ini of 10,000 faulty lines gives a start of a few more lines
// than a file without them, not one line each.
TEST(SettingsRun, AFileOfFaultyLinesGivesAFewLinesAtStart) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_faults_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    const std::string good = "[controls.keyboard]\ncross = B\n";
    std::string faulty = good;
    for (int i = 0; i < 10000; i++) faulty += "turbo" + std::to_string(i) + " = A\n";

    std::ofstream(path, std::ios::trunc) << good;
    ProgramRun clean = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(clean.code, 0) << clean.err;
    std::ofstream(path, std::ios::trunc) << faulty;
    ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(r.err, "controls: " + path + " line "), size_t(INPUT_CFG_SHOWN_FAULTS)) << r.err;
    EXPECT_EQ(count(r.err, "controls: " + path + " line 3: unknown button: turbo0 = A\n"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "controls: ... and " + std::to_string(10000 - INPUT_CFG_SHOWN_FAULTS) +
                               " more faulty lines in " + path + "\n"),
              1u)
        << r.err;
    EXPECT_LE(lineCount(r.err), lineCount(clean.err) + INPUT_CFG_SHOWN_FAULTS + 1) << r.err;
    EXPECT_NE(r.err.find("controls: loaded " + path + "\n"), std::string::npos) << r.err;
    discRemoveTree(tmp);
}

// Faulty lines spread over the sections of the file, the options rows' and
// the controls' alike (keys no row takes, a value a row refuses, lines the
// reader refuses), are told as the first few of the whole file and one
// count, however many each section holds.
TEST(SettingsRun, FaultyLinesOfEverySectionShareOneLimitAndOneCount) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_sections_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    const std::string good = "[controls.keyboard]\ncross = B\n";
    std::ofstream(path, std::ios::trunc) << good;
    ProgramRun clean = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(clean.code, 0) << clean.err;

    // Lines the reader refuses, a value a row refuses and keys no row
    // takes: the reader's are found first, the rows' when they register,
    // the keys' at the first frame.
    std::string faulty = "[audio]\njunk_a = 1\njunk_b = 2\njunk_c = 3\n[video]\nfullscreen = maybe\n" + good;
    for (int i = 0; i < 3; i++) faulty += "turbo" + std::to_string(i) + " = A\n";
    for (const char* section : {"audio", "video", "display", "enhancements"}) {
        faulty += "[" + std::string(section) + "]\n";
        for (int i = 0; i < 12; i++) faulty += "junk" + std::to_string(i) + " = 1\n";
    }
    const int total = 3 + 1 + 3 + 12 * 4;
    std::ofstream(path, std::ios::trunc) << faulty;
    ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(r.err, "controls: " + path + " line ") + count(r.err, "settings: " + path + " line "),
              size_t(INPUT_CFG_SHOWN_FAULTS))
        << r.err;
    for (const std::string& line : {"controls: " + path + " line 9: unknown button: turbo0 = A\n",
                                    "controls: " + path + " line 11: unknown button: turbo2 = A\n",
                                    "settings: " + path + " line 6: [Video] fullscreen: expected on or off: maybe\n",
                                    "settings: " + path + " line 2: [audio] junk_a: unknown setting, ignored\n"})
        EXPECT_EQ(count(r.err, line), 1u) << line << r.err;
    EXPECT_EQ(count(r.err, "more faulty lines"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "controls: ... and " + std::to_string(total - INPUT_CFG_SHOWN_FAULTS) +
                               " more faulty lines in " + path + "\n"),
              1u)
        << r.err;
    EXPECT_LE(lineCount(r.err), lineCount(clean.err) + INPUT_CFG_SHOWN_FAULTS + 1) << r.err;
    discRemoveTree(tmp);
}

// Each fault of the file is said once at a start, with the file and the
// line: an unknown section, a value a row refuses, keys nothing takes.
TEST(SettingsRun, EachFaultIsSaidOnceWithTheFileAndItsLine) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_once_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    std::ofstream(path, std::ios::trunc)
        << "[controls.keyboard]\ncross = B\nturbo = A\n[video]\nfullscreen = maybe\nscanline = on\n[mysection]\n";
    ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    const struct {
        const char* fault;  // said on one line only
        std::string line;
    } faults[] = {
        {"[mysection]", "[settings] " + path + " line 7 cannot be read (unknown section: [mysection]): the rest is "
                        "read; the lines that cannot be read are kept in the file as they are\n"},
        {"maybe", "settings: " + path + " line 5: [Video] fullscreen: expected on or off: maybe\n"},
        {"turbo", "controls: " + path + " line 3: unknown button: turbo = A\n"},
        {"scanline", "settings: " + path + " line 6: [video] scanline: unknown setting, ignored\n"},
    };
    for (const auto& f : faults) {
        EXPECT_EQ(count(r.err, f.fault), 1u) << f.fault << "\n" << r.err;
        EXPECT_EQ(count(r.err, f.line), 1u) << f.line << r.err;
    }
    discRemoveTree(tmp);
}

// A file saved with a UTF-8 byte-order mark or with CR LF or CR line ends
// keeps the player's binding through a start that writes the file (the
// options add their sections to it).
TEST(SettingsRun, AMarkOrAnyLineEndKeepsThePlayersBindingThroughAStart) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_ends_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    const struct {
        const char* what;
        const char* mark;
        const char* end;
    } forms[] = {
        {"a mark and LF", "\xef\xbb\xbf", "\n"},
        {"CR", "", "\r"},
        {"CR LF", "", "\r\n"},
        {"a mark and CR LF", "\xef\xbb\xbf", "\r\n"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        std::ofstream(path, std::ios::trunc | std::ios::binary)
            << f.mark << "[controls.keyboard]" << f.end << "cross = Q" << f.end;
        ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("controls: line "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[settings]"), std::string::npos) << r.err;
        const std::string text = fileText(path);
        EXPECT_NE(text.find("\n[video]\n"), std::string::npos) << "written at the start: " << text;
        EXPECT_NE(text.find("\ncross = Q\n"), std::string::npos) << text;
    }
    discRemoveTree(tmp);
}

// The number of the first line of text that begins with what.
int lineOf(const std::string& text, const std::string& what) {
    const size_t start = text.compare(0, what.size(), what) == 0 ? 0 : text.find("\n" + what) + 1;
    return static_cast<int>(count(text.substr(0, start), "\n")) + 1;
}

// The value the first keyboard section of a file gives cross.
std::string keyboardCross(const std::string& text) {
    const size_t section = text.find("\n[controls.keyboard]\n");
    const size_t line = section == std::string::npos ? section : text.find("\ncross = ", section);
    return line == std::string::npos ? "(none)" : text.substr(line + 9, text.find('\n', line + 1) - line - 9);
}

// A player's file that a start wrote, with a line the reader cannot place
// (a section of a later version, a header mistyped, a line without '=', a
// line too long, an entry before any header): cross bound to another key on
// the options screen is kept, and so is every line the reader cannot place,
// as written, after the section it followed; a restart keeps both and says
// the line once.
TEST(SettingsRun, ALineThatLosesItsSectionStaysInPlaceAndABindingIsKeptThroughARestart) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_lost_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    ProgramRun first = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string written = fileText(path);
    const size_t pad = written.find("\n[controls.controller]\n"), channels = written.find("\nchannels = \n");
    ASSERT_NE(pad, std::string::npos) << written;
    ASSERT_NE(channels, std::string::npos) << written;
    const std::string longLine = "channels = " + std::string(300, 'c');
    const struct {
        const char* what;
        std::string text;   // the file the player leaves
        std::string line;   // the first line that cannot be read, as the file has it
        const char* why;
        std::string shown;  // that line as the log shows it
        std::string place;  // the lines kept with what stands around them in the file written
    } cases[] = {
        {"a section of a later version", written + "[future_section]\nsomething = 1\n", "[future_section]",
         "unknown section", "[future_section]", "\nchannels = \n\n[future_section]\nsomething = 1\n"},
        {"a header without its bracket, with its lines",
         written.substr(0, pad) + "\n[controls.keyboard\ncross = Z\n" + written.substr(pad), "[controls.keyboard\n",
         "malformed section", "[controls.keyboard", "\nstart = Return\n\n[controls.keyboard\ncross = Z\n\n[controls.controller]\n"},
        {"a header of no section, with its lines",
         written.substr(0, pad) + "\n[controls.keybaord]\ncross = Z\n" + written.substr(pad), "[controls.keybaord]",
         "unknown section", "[controls.keybaord]", "\nstart = Return\n\n[controls.keybaord]\ncross = Z\n\n[controls.controller]\n"},
        {"a line without '='", written.substr(0, pad) + "\nturbo Z" + written.substr(pad), "turbo Z", "no '='", "turbo Z",
         "\nstart = Return\nturbo Z\n\n[controls.controller]\n"},
        {"a line too long", written.substr(0, channels) + "\n" + longLine + written.substr(channels), longLine,
         "line too long", "channels = " + std::string(29, 'c') + "... (311 bytes)", "\nchannels = \n" + longLine + "\n"},
        {"an entry before any header", "square = Z\n" + written, "square = Z", "entry outside a known section", "square = Z",
         "Only the buttons the game reads are listed.\nsquare = Z\n\n[controls.keyboard]\n"},
    };
    // Cross bound to B on the options screen, after the first start.
    const std::string env = "QZK_OPTIONS_SCRIPT='k:B'";
    const std::vector<std::string> bind = {img.cue, "600", "", "0", "mode:A00,controls:4kw"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::trunc) << c.text;
        const std::string said = "[settings] " + path + " line " + std::to_string(lineOf(c.text, c.line)) +
                                 " cannot be read (" + c.why + ": " + c.shown +
                                 "): the rest is read; the lines that cannot be read are kept in the file as they are\n";
        ProgramRun r = runProgram(tmp, env, bind);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
        EXPECT_EQ(count(r.err, said), 1u) << r.err;
        EXPECT_EQ(count(r.err, "[settings]"), 1u) << r.err;
        const std::string bound = fileText(path);
        EXPECT_EQ(keyboardCross(bound), "B") << bound;
        EXPECT_EQ(count(bound, c.place), 1u) << bound;

        ProgramRun restart = runProgram(tmp, "", {img.cue, "10"});
        ASSERT_EQ(restart.code, 0) << restart.err;
        EXPECT_NE(restart.err.find("controls: loaded " + path + "\n"), std::string::npos) << restart.err;
        EXPECT_EQ(count(restart.err, "[settings]"), 1u) << restart.err;
        EXPECT_TRUE(fileText(path) == bound) << fileText(path);
        EXPECT_TRUE(fileText(path + ".tmp").empty());
    }
    discRemoveTree(tmp);
}

// The header of the section that holds the first line of text that is
// line, or "(none)".
std::string sectionHolding(const std::string& text, const std::string& line) {
    const size_t at = text.find("\n" + line + "\n");
    const size_t header = at == std::string::npos ? at : text.rfind("\n[", at);
    return header == std::string::npos ? "(none)" : text.substr(header + 1, text.find('\n', header + 1) - header - 1);
}

// A player's file that a start wrote, with keys mistyped in a section the
// program knows (the controls', the options' own), a value no row takes, a
// key set twice: cross bound to another key on the options screen is kept,
// and so is every line the program cannot use, as written, in its section;
// the value that cannot be read and the line read before the value in force
// stay just before the program's line of their key, as comments. Each line is
// said once in the run, and again once at a restart (but those now comments),
// which leaves the file as it is.
TEST(SettingsRun, ALineTheProgramCannotUseStaysInItsSectionThroughABindingAndARestart) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_unused_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    ProgramRun first = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    std::string text = fileText(path);
    const struct {
        const char* section;  // the header the lines go under, as the program writes it
        const char* after;    // the line they follow, or "" for the header
        const char* lines;
    } added[] = {
        {"[controls.keyboard]", "", "cross = Z\n"},
        {"[controls.keyboard]", "start = Return", "sqaure = Q\nturbo = A\n"},
        {"[video]", "", "scanline = on\nfullscreen = maybe\n"},
        {"[display]", "", "show_fsp = on\n"},
    };
    for (const auto& a : added) {
        const size_t header = text.find(std::string("\n") + a.section + "\n");
        ASSERT_NE(header, std::string::npos) << a.section << "\n" << text;
        const size_t line = a.after[0] ? text.find(std::string("\n") + a.after + "\n", header) : header;
        ASSERT_NE(line, std::string::npos) << a.after << "\n" << text;
        text.insert(text.find('\n', line + 1) + 1, a.lines);
    }
    ASSERT_EQ(count(text, "\nfullscreen = "), 2u) << "the start writes fullscreen\n" << text;
    std::ofstream(path, std::ios::trunc) << text;
    auto at = [&](const char* line) { return path + " line " + std::to_string(lineOf(text, line)); };
    const std::string said[] = {
        "controls: " + at("sqaure = Q") + ": unknown button: sqaure = Q\n",
        "controls: " + at("turbo = A") + ": unknown button: turbo = A\n",
        "settings: " + at("scanline = on") + ": [video] scanline: unknown setting, ignored\n",
        "settings: " + at("fullscreen = maybe") + ": [Video] fullscreen: expected on or off: maybe\n",
        "settings: " + at("show_fsp = on") + ": [display] show_fsp: unknown setting, ignored\n",
    };
    const struct {
        const char* line;
        const char* section;
    } kept[] = {{"sqaure = Q", "[controls.keyboard]"},
                {"turbo = A", "[controls.keyboard]"},
                {"scanline = on", "[video]"},
                {"; fullscreen = maybe   (not read: the game cannot use this value)", "[video]"},
                {"show_fsp = on", "[display]"},
                {"; cross = Z   (not read: a later line sets cross)", "[controls.keyboard]"}};

    ProgramRun r = runProgram(tmp, "QZK_OPTIONS_SCRIPT='k:B'", {img.cue, "600", "", "0", "mode:A00,controls:4kw"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("[settings]"), std::string::npos) << r.err;
    for (const std::string& line : said) EXPECT_EQ(count(r.err, line), 1u) << line << r.err;
    const std::string bound = fileText(path);
    // No key twice in a section: the line read before and the value that
    // cannot be read stay as comments saying why.
    EXPECT_NE(bound.find("\n; cross = Z   (not read: a later line sets cross)\ncross = B\n"), std::string::npos)
        << bound;
    EXPECT_EQ(count(bound, "\ncross = "), 2u) << "one in each device's section\n" << bound;
    EXPECT_EQ(count(bound, "\nfullscreen = "), 1u) << bound;
    EXPECT_NE(bound.find("\n; fullscreen = maybe   (not read: the game cannot use this value)\nfullscreen = off\n"),
              std::string::npos)
        << bound;
    for (const auto& k : kept) {
        EXPECT_EQ(count(bound, std::string("\n") + k.line + "\n"), 1u) << k.line << "\n" << bound;
        EXPECT_EQ(sectionHolding(bound, k.line), k.section) << k.line << "\n" << bound;
    }

    ProgramRun restart = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(restart.code, 0) << restart.err;
    EXPECT_NE(restart.err.find("controls: loaded " + path + "\n"), std::string::npos) << restart.err;
    EXPECT_EQ(restart.err.find("[settings]"), std::string::npos) << restart.err;
    EXPECT_EQ(count(restart.err, ": unknown button: sqaure = Q\n"), 1u) << restart.err;
    // Kept as a comment, the value that cannot be read is not read again.
    EXPECT_EQ(count(restart.err, "fullscreen: expected on or off"), 0u) << restart.err;
    EXPECT_TRUE(fileText(path) == bound) << fileText(path);
    discRemoveTree(tmp);
}

// The program started as a player starts it (no argument: the disc picked
// unattended, through QZK_PICK_DISC), ended as a closed window ends it once
// settings.ini holds `until`, or after a generous deadline; its exit code,
// or -1 when it did not exit by itself.
int playerStartUntil(const std::string& tmp, const std::string& disc, const std::string& until) {
    const std::string path = tmp + "/user/settings.ini";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QZK_USER_DIR", (tmp + "/user").c_str(), 1);
        setenv("QZK_PICK_DISC", disc.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        execl(QZK_EXE, QZK_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int status = 0;
    bool ended = false;
    while (!ended && fileText(path).find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The disc a player picks at a start is remembered in a settings.ini with a
// section of a later version: the disc's line is written and the section's
// lines stay as they were.
TEST(SettingsRun, APickedDiscIsKeptBesideALineThatLosesItsSection) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_pick_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    ProgramRun first = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string foreign = "[future_section]\nsomething = 1\n";
    std::ofstream(path, std::ios::app) << foreign;
    const std::string remembered = "\n[disc]\npath = " + img.cue + "\n";
    EXPECT_EQ(playerStartUntil(tmp, img.cue, remembered), 0);
    const std::string text = fileText(path);
    EXPECT_NE(text.find(remembered), std::string::npos) << text;
    EXPECT_EQ(count(text, "\n\n" + foreign), 1u) << text;
    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(tmp + "/user/logs")) log += fileText(e.path().string());
    EXPECT_EQ(count(log, "[settings] " + path + " line "), 1u) << log;
    discRemoveTree(tmp);
}

// A change the file will not keep, in the running program: a binding made
// on the options screen over a settings.ini the game cannot read (UTF-16,
// UTF-32), or one the system refuses to write (the file a read-only mount of
// its own, or a user folder not there yet whose parent is one, in a mount
// namespace of the run's), is told over the picture at once, with why, in the
// game's language; the log says why once, and the file stays as it was.
TEST(SettingsRun, AChangeTheFileWillNotKeepIsToldInTheWindowAtOnce) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_notice_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    ProgramRun first = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string written = fileText(path);
    const std::string unread = ": none of it is read; it is left as it is, and this run uses the defaults and saves no "
                               "setting\n";
    const std::string utf16 = "is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8";
    const std::string utf32 = "is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8";
    const std::string busy = "cannot be written (" + path + ": Device or resource busy)";
    const auto mounted = [](const std::string& what) {
        return "unshare -rm sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec env \"$@\"' '" + what + "' ";
    };
    const std::string again = ": the settings in force are not saved; the next change tries again\n";
    // A user folder that is not there yet, in a read-only folder; short
    // names, so that the notice leaves the options screen's frame visible.
    const std::string readOnly = tmp + "/ro", unmadeUser = readOnly + "/u";
    const std::string unmadePath = unmadeUser + "/settings.ini";
    const std::string unmade = "cannot be written (its folder cannot be made: Read-only file system)";
    ASSERT_EQ(mkdir(readOnly.c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string file;  // settings.ini, in the run's user folder
        std::string text;
        const char* lang;
        std::string before;  // shell words the run starts through
        std::string why;
        std::string said;  // the log's line
        bool spanish;
    } cases[] = {
        {"UTF-16 text", path, std::string("\xff\xfe[\0k\0]\0\n\0", 10), "C", "", utf16,
         "[settings] " + path + " " + utf16 + unread, false},
        {"UTF-32 text, big-endian, under a Spanish system", path, std::string("\0\0\xfe\xff\0\0\0[", 8),
         "es_ES.UTF-8", "", utf32, "[settings] " + path + " " + utf32 + unread, true},
        {"a write the system refuses", path, written, "C", mounted(path), busy,
         "[settings] " + path + " " + busy + again, false},
        {"a user folder that cannot be made", unmadePath, "", "C", mounted(readOnly), unmade,
         "[settings] " + unmadePath + " " + unmade + again, false},
    };
    const bool canMount = system("unshare -rm true >/dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty() && !canMount) {
            printf("case \"%s\" skipped: no mount namespace for a read-only file\n", c.what);
            continue;
        }
        if (c.file == path) std::ofstream(path, std::ios::trunc | std::ios::binary) << c.text;
        const std::string shot = tmp + "/shot.png";
        const std::string user = c.file.substr(0, c.file.rfind('/'));
        const std::string env = "QZK_USER_DIR='" + user + "' QZK_OPTIONS_SCRIPT='k:B' LC_ALL= LANGUAGE= LANG=" + c.lang;
        ProgramRun r = runProgram(tmp, env, {img.cue, "600", shot, "0", "mode:A00,controls:4kw", "300"}, c.before);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
        EXPECT_EQ(count(r.err, c.said), 1u) << r.err;
        EXPECT_EQ(count(r.err, "[settings]"), 1u) << r.err;
        const std::string want = settingsNoticeText(c.file.c_str(), c.why.c_str(), false, c.spanish);
        EXPECT_EQ(readNotice(noticePixels(tmp + "/shot_f300.png")), noticeJoined(frameNoticeLines(want.c_str())))
            << "said: " << want;
        EXPECT_TRUE(fileText(c.file) == c.text) << "settings.ini changed: " << fileText(c.file);
        EXPECT_TRUE(fileText(c.file + ".tmp").empty());
    }
    discRemoveTree(tmp);
}

// Dotfile managers link settings.ini from a folder of their own: an options
// change is written where the link leads and the link stays; a link to
// nothing is said once and left, and nothing is made where it leads.
TEST(SettingsRun, ALinkedFileIsWrittenThroughAndALinkToNothingIsLeft) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_link_run", &tmp, &img));
    const std::string user = tmp + "/user", path = user + "/settings.ini", target = tmp + "/dotfiles/qzk.ini";
    ASSERT_EQ(system(("mkdir -p '" + tmp + "/dotfiles'").c_str()), 0);
    const std::string link = "../dotfiles/qzk.ini";
    ASSERT_EQ(symlink(link.c_str(), path.c_str()), 0);
    // The log level set in the options, then Quit: a save.
    const std::string env = "QZK_OPTIONS_SCRIPT='r,u,c,c'";
    const std::vector<std::string> args = {img.cue, "600", "", "0", "mode:A00,options:6.2"};
    auto linkText = [&] {
        char to[256];
        const ssize_t n = readlink(path.c_str(), to, sizeof to);
        return n < 0 ? std::string("(not a link)") : std::string(to, static_cast<size_t>(n));
    };

    // A file of the player's named as the target with ".tmp" stays through
    // the write.
    const std::string mine = "; my own copy\n[mods]\norder = mine\n";
    std::ofstream(target + ".tmp", std::ios::trunc) << mine;
    std::ofstream(target, std::ios::trunc) << "[mods]\norder = linked\n";
    ProgramRun r = runProgram(tmp, env, args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("controls: loaded " + path + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[settings]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not write"), std::string::npos) << r.err;
    EXPECT_EQ(linkText(), link);
    const std::string written = fileText(target);
    EXPECT_NE(written.find("\nlog = mods\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\norder = linked\n"), std::string::npos) << written;
    EXPECT_EQ(commandOutput("find '" + user + "' '" + tmp + "/dotfiles' -maxdepth 1 -name '*.tmp'"), target + ".tmp\n");
    EXPECT_EQ(fileText(target + ".tmp"), mine);

    ASSERT_EQ(unlink(target.c_str()), 0);
    ASSERT_EQ(unlink((target + ".tmp").c_str()), 0);
    r = runProgram(tmp, env, args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string said = "[settings] " + path + " is a link to " + link +
                             ", which does not exist: none of it is read; it is left as it is, and this run uses "
                             "the defaults and saves no setting\n";
    EXPECT_EQ(count(r.err, said), 1u) << r.err;
    EXPECT_EQ(count(r.err, "[settings]"), 1u) << r.err;
    EXPECT_EQ(r.err.find("could not write"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
    EXPECT_EQ(linkText(), link);
    EXPECT_EQ(commandOutput("ls -A '" + tmp + "/dotfiles'"), "");
    discRemoveTree(tmp);
}

// What a start, then an options change, do with a file found at the name a
// write of the settings goes through: the user folder's settings.ini.tmp, or
// "<file>.qzk-write.tmp" beside a file elsewhere (where settings.ini links,
// inside the user folder or outside it, or the file QZK_SETTINGS names),
// where a "<file>.tmp" of the player's stays untouched. A copy cut short is
// removed; a whole one is taken when there is no file, removed when the same
// as the file, else kept as "<file>.kept"; one that is not the program's is
// kept as "<copy>.kept". Each is said once, and nothing else is left.
enum Where { IN_USER, LINKED_INSIDE, LINKED_OUTSIDE, NAMED_OUTSIDE };
enum Left { NO_COPY, COPY_CUT, COPY_WHOLE, COPY_SAME, COPY_PLAYERS, COPY_PLAYERS_LONG };
enum After { REMOVED, TAKEN, KEPT_BY_FILE, KEPT_BY_COPY };

TEST(SettingsRun, WhatAWriteOfTheSettingsFindsAtItsTemporaryNameSurvivesAsItMust) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_left_run", &tmp, &img));
    const std::string user = tmp + "/user", path = user + "/settings.ini";
    ProgramRun first = runProgram(tmp, "", {img.cue, "10"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string written = fileText(path);
    ASSERT_NE(written.find("\nlog = off\n"), std::string::npos) << written;
    const std::string fileWhole = written + "; from = file\n", copyWhole = written + "; from = copy\n";
    const std::string players = "; my own copy\n[debug]\nlog = trace\n";
    // Longer than the program's heading, and ending as a write does.
    std::string playersLong = players;
    while (playersLong.size() <= written.size()) playersLong += "; a note of my own on the settings above\n";
    const struct {
        const char* what;
        Where where;
        const char* file;  // the settings before the run; null for none
        Left left;
        After after;
    } rows[] = {
        {"a copy cut short beside a whole file", IN_USER, "whole", COPY_CUT, REMOVED},
        {"a whole copy that differs from the file", IN_USER, "whole", COPY_WHOLE, KEPT_BY_FILE},
        {"a whole copy the same as the file", IN_USER, "whole", COPY_SAME, REMOVED},
        {"a whole copy and no file", IN_USER, nullptr, COPY_WHOLE, TAKEN},
        {"a copy cut short and no file", IN_USER, nullptr, COPY_CUT, REMOVED},
        {"a whole copy beside a file cut short", IN_USER, "cut", COPY_WHOLE, KEPT_BY_FILE},
        {"the player's file at the name", IN_USER, "whole", COPY_PLAYERS, KEPT_BY_COPY},
        {"the player's long file at the name", IN_USER, "whole", COPY_PLAYERS_LONG, KEPT_BY_COPY},
        {"no copy", IN_USER, "whole", NO_COPY, REMOVED},
        {"a copy cut short where a link inside leads", LINKED_INSIDE, "whole", COPY_CUT, REMOVED},
        {"no copy where a link inside leads", LINKED_INSIDE, "whole", NO_COPY, REMOVED},
        {"a whole copy where a link outside leads", LINKED_OUTSIDE, "whole", COPY_WHOLE, KEPT_BY_FILE},
        {"a copy cut short where a link outside leads", LINKED_OUTSIDE, "whole", COPY_CUT, REMOVED},
        {"no file where QZK_SETTINGS names one outside", NAMED_OUTSIDE, nullptr, NO_COPY, REMOVED},
        {"a whole copy and no file QZK_SETTINGS names", NAMED_OUTSIDE, nullptr, COPY_WHOLE, TAKEN},
        {"a whole copy beside the file QZK_SETTINGS names", NAMED_OUTSIDE, "whole", COPY_WHOLE, KEPT_BY_FILE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string base = tmp + "/" + std::to_string(&row - rows), at = base + "/user";
        ASSERT_EQ(system(("mkdir -p '" + at + "' '" + base + "/dotfiles'").c_str()), 0);
        const std::string setting = at + "/settings.ini";
        const std::string file = row.where == IN_USER ? setting
                                 : row.where == LINKED_INSIDE ? at + "/real.ini"
                                                              : base + "/dotfiles/my.ini";
        if (row.where == LINKED_INSIDE) {
            ASSERT_EQ(symlink("real.ini", setting.c_str()), 0);
        }
        if (row.where == LINKED_OUTSIDE) {
            ASSERT_EQ(symlink("../dotfiles/my.ini", setting.c_str()), 0);
        }
        const std::string named = row.where == NAMED_OUTSIDE ? file : setting;
        const std::string copy = file + (row.where == IN_USER ? ".tmp" : ".qzk-write.tmp");
        if (row.file) {
            const std::string text = std::string(row.file) == "whole" ? fileWhole : fileWhole.substr(0, fileWhole.size() - 1);
            std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
        }
        const std::string copyText = row.left == COPY_CUT       ? copyWhole.substr(0, copyWhole.size() - 3)
                                     : row.left == COPY_WHOLE   ? copyWhole
                                     : row.left == COPY_SAME    ? fileWhole
                                     : row.left == COPY_PLAYERS ? players
                                     : row.left == COPY_PLAYERS_LONG ? playersLong
                                                                : "";
        if (row.left != NO_COPY) std::ofstream(copy, std::ios::trunc | std::ios::binary) << copyText;
        // Outside the user folder a file named as the settings with ".tmp"
        // is the player's.
        if (row.where != IN_USER) std::ofstream(file + ".tmp", std::ios::trunc) << players;

        // The log level set in the options, then Quit: a write.
        const std::string env = "QZK_USER_DIR='" + at + "' QZK_OPTIONS_SCRIPT='r,u,c,c'" +
                                (row.where == NAMED_OUTSIDE ? " QZK_SETTINGS='" + file + "'" : "");
        ProgramRun r = runProgram(tmp, env, {img.cue, "600", "", "0", "mode:A00,options:6.2"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string now = fileText(file);
        EXPECT_NE(now.find("\nlog = mods\n"), std::string::npos) << "the change is written\n" << now;
        const char* from = row.after == TAKEN ? "\n; from = copy\n" : row.file ? "\n; from = file" : nullptr;
        if (from) {
            EXPECT_NE(now.find(from), std::string::npos) << now;
        }
        const std::string kept = row.after == KEPT_BY_FILE ? file + ".kept" : copy + ".kept";
        if (row.after == KEPT_BY_FILE || row.after == KEPT_BY_COPY) {
            EXPECT_EQ(fileText(kept), copyText) << "the copy is kept";
        }
        const std::string other = row.where == IN_USER ? "" : file + ".tmp\n";
        const std::string left = row.after == KEPT_BY_FILE || row.after == KEPT_BY_COPY ? kept + "\n" : "";
        EXPECT_EQ(commandOutput("find '" + at + "' '" + base + "/dotfiles' -maxdepth 1 -name '*.tmp*' -o -maxdepth 1 "
                                "-name '*.kept*' | sort"),
                  other < left ? other + left : left + other);
        if (row.where != IN_USER) {
            EXPECT_EQ(fileText(file + ".tmp"), players) << "the player's file beside the settings";
        }
        const std::string start = "[settings] " + copy;
        const std::string said =
            row.left == NO_COPY ? ""
            : row.after == REMOVED && row.left == COPY_SAME
                ? "[settings] removed " + copy + ", left unfinished by a write that a kill or a crash cut off; it is "
                                                 "the same as " + named + ", which is kept\n"
            : row.after == REMOVED ? "[settings] removed " + copy + ", left unfinished by a write that a kill or a "
                                                                    "crash cut off; " + named + " is as before that write\n"
            : row.after == TAKEN ? start + ", whole settings that a kill or a crash kept from their place, is now " + file + "\n"
            : row.after == KEPT_BY_COPY ? start + " is not a file of settings this program wrote: it is kept as " + kept + "\n"
                                        : start + " holds whole settings that a kill or a crash kept from their place, "
                                                  "which differ from " + named + ": it is kept as " + kept + "\n";
        EXPECT_EQ(count(r.err, "[settings]"), said.empty() ? 0u : 1u) << r.err;
        if (!said.empty()) {
            EXPECT_EQ(count(r.err, said), 1u) << said << "\n" << r.err;
        }
    }
    discRemoveTree(tmp);
}

// A named pipe or a device in settings.ini's place, and a pipe as the
// controller mappings' file, are each said once by what they are, and the
// run goes on with the defaults and leaves them there (a reader that opened
// the pipe plainly would wait for good: the run's guard would end it). The
// device is one the test makes in its own folder.
TEST(SettingsRun, APipeOrADeviceInTheFilesPlaceIsSaidAndNeverWaitedOn) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_pipe_run", &tmp, &img));
    const std::string user = tmp + "/user", path = user + "/settings.ini", mappings = user + "/gamecontrollerdb.txt";
    ASSERT_EQ(mkfifo(mappings.c_str(), 0600), 0);
    const struct {
        const char* what;
        const char* is;
        bool pipe;  // else a link to a device
    } cases[] = {{"a pipe", "is a named pipe, not a file", true}, {"a device", "is a device, not a file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        const std::string cannot = c.pipe ? "" : makeOwnNullDevice(tmp + "/null");
        if (!cannot.empty()) {
            printf("case \"%s\" skipped: %s\n", c.what, cannot.c_str());
            continue;
        }
        ASSERT_EQ(c.pipe ? mkfifo(path.c_str(), 0600) : symlink("../null", path.c_str()), 0);
        ProgramRun r = runProgram(tmp, "", {img.cue, "30"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string said = "[settings] " + path + " " + c.is +
                                 ": none of it is read; it is left as it is, and this run uses the defaults and saves "
                                 "no setting\n";
        EXPECT_EQ(count(r.err, said), 1u) << r.err;
        EXPECT_EQ(count(r.err, "[settings]"), 1u) << r.err;
        EXPECT_EQ(count(r.err, "controls: " + mappings + " refused: Is a named pipe, not a file\n"), 1u) << r.err;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(c.pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "left as it is";
    }
    discRemoveTree(tmp);
}

}  // namespace
