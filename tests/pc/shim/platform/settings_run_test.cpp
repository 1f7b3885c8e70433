// The settings file in the program itself, run headless over a fixture disc:
// a file the game cannot read is said once and kept whole through every
// path that saves settings (the start, an option, the language, a binding,
// the options screen's quit).
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/own_device.h"
#include "fixtures/program_run.h"
#include "pc/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
    EXPECT_EQ(count(r.err, "controls: line "), size_t(INPUT_CFG_SHOWN_FAULTS)) << r.err;
    EXPECT_EQ(count(r.err, "controls: line 3: unknown button: turbo0 = A\n"), 1u) << r.err;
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
    // A clean start says a language's line of its own.
    EXPECT_EQ(count(r.err, "controls: line ") + count(r.err, "settings: [") - count(clean.err, "settings: ["),
              size_t(INPUT_CFG_SHOWN_FAULTS))
        << r.err;
    for (const char* line : {"controls: line 9: unknown button: turbo0 = A\n",
                             "controls: line 11: unknown button: turbo2 = A\n",
                             "settings: [Video] fullscreen: expected on or off: maybe\n",
                             "settings: [audio] junk_a: unknown setting, ignored\n"})
        EXPECT_EQ(count(r.err, line), 1u) << line << r.err;
    EXPECT_EQ(count(r.err, "more faulty lines"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "controls: ... and " + std::to_string(total - INPUT_CFG_SHOWN_FAULTS) +
                               " more faulty lines in " + path + "\n"),
              1u)
        << r.err;
    EXPECT_LE(lineCount(r.err), lineCount(clean.err) + INPUT_CFG_SHOWN_FAULTS + 1) << r.err;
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

// A line that may have opened a section the player's values are in keeps
// the whole file as it is through the start and an options change, said
// once with the line's number.
TEST(SettingsRun, ALineThatLosesItsSectionLeavesTheFileAsItIs) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_lost_run", &tmp, &img));
    const std::string path = tmp + "/user/settings.ini";
    const struct {
        const char* what;
        const char* text;
        const char* line;
    } cases[] = {
        {"a header without its bracket", "; my keys\n[controls.keyboard\ncross = Q\n",
         "line 2 cannot be read (malformed section)"},
        {"a misspelt header", "; my keys\n[controls.keybaord]\ncross = Q\n",
         "line 2 cannot be read (unknown section)"},
    };
    // The log level set in the options, then Quit: a save.
    const std::string env = "QZK_OPTIONS_SCRIPT='r,u,c,c'";
    const std::vector<std::string> args = {img.cue, "600", "", "0", "mode:A00,options:6.2"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::trunc) << c.text;
        ProgramRun r = runProgram(tmp, env, args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string said = "[settings] " + path + " " + c.line +
                                 ": the rest is read; the file is left as it is, and this run saves no setting\n";
        EXPECT_EQ(count(r.err, said), 1u) << r.err;
        EXPECT_EQ(count(r.err, "[settings]"), 1u) << r.err;
        EXPECT_NE(r.err.find("controls: loaded " + path + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("could not write"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("pad: options menu opened"), std::string::npos) << r.out;
        EXPECT_EQ(fileText(path), c.text);
        EXPECT_TRUE(fileText(path + ".tmp").empty());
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
    EXPECT_EQ(commandOutput("find '" + user + "' '" + tmp + "/dotfiles' -maxdepth 1 -name '*.tmp'"), "");

    ASSERT_EQ(unlink(target.c_str()), 0);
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

// A copy that a write of the settings cut off by a kill left beside the file
// (where the player's link leads, when settings.ini is one) is removed at the
// next start, said once; the file is read as it was, and nothing is left.
TEST(SettingsRun, ACopyLeftByACutOffWriteIsRemovedAtTheNextStart) {
    std::string tmp;
    DiscImage img;
    ASSERT_NO_FATAL_FAILURE(makeStart("settings_left_run", &tmp, &img));
    const std::string user = tmp + "/user", path = user + "/settings.ini";
    ASSERT_EQ(system(("mkdir -p '" + tmp + "/dotfiles'").c_str()), 0);
    const struct {
        const char* what;
        std::string file;  // where the settings are: settings.ini, or where its link leads
    } cases[] = {{"the file", path}, {"a linked file", tmp + "/dotfiles/qzk.ini"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        if (c.file != path) ASSERT_EQ(symlink("../dotfiles/qzk.ini", path.c_str()), 0);
        std::ofstream(c.file, std::ios::trunc) << "[debug]\nlog = mods\n";
        std::ofstream(c.file + ".tmp", std::ios::trunc) << "[debug]\nlog = tr";
        ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::string said = "[settings] removed " + c.file + ".tmp, left unfinished by a write that a kill or a "
                                 "crash cut off; " + path + " is as before that write\n";
        EXPECT_EQ(count(r.err, said), 1u) << r.err;
        EXPECT_EQ(count(r.err, c.file + ".tmp"), 1u) << r.err;
        EXPECT_NE(r.err.find("controls: loaded " + path + "\n"), std::string::npos) << r.err;
        EXPECT_NE(fileText(c.file).find("\nlog = mods\n"), std::string::npos) << fileText(c.file);
        struct stat st;
        EXPECT_NE(lstat((c.file + ".tmp").c_str(), &st), 0) << "the copy is left";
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
