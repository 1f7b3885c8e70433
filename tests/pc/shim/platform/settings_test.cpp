#include "pc/bindings.h"
#include "pc/frame_notice.h"
#include "pc/plog.h"
#include "pc/settings.h"
#include "pc/settings_notice.h"

#include "fixtures/disc_builder.h"
#include "fixtures/own_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "qzk_test_paths.h"

namespace {

std::vector<std::string> messages;
void collect(const char* m) { messages.push_back(m); }

std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!discReadFile(path, &bytes)) return "";
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(discWriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
}

class Settings : public ::testing::Test {
  protected:
    std::string dir, path;
    InputCfg defaults;
    void SetUp() override {
        dir = discTempDir("settings");
        path = dir + "/settings.ini";
        setenv("QZK_SETTINGS", path.c_str(), 1);
        inputCfgResetState();
        inputCfgDefaults(&defaults);
        inputCfgApply(&defaults);
        messages.clear();
    }
    void TearDown() override {
        inputCfgBindingsShutdown();
        inputCfgApply(&defaults);
        inputCfgResetState();
        plogSetSettings(0, "");
        unsetenv("QZK_SETTINGS");
        discRemoveTree(dir);
    }
    std::string render(const InputCfg& cfg) {
        std::vector<char> buf(1 << 16);
        int n = inputCfgFormat(&cfg, buf.data(), static_cast<int>(buf.size()));
        return n < 0 ? std::string("<failed>") : std::string(buf.data(), static_cast<size_t>(n));
    }
};

TEST_F(Settings, DefaultFileMatchesTheGoldenCopy) {
    std::string golden = readText(QZK_SOURCE_DIR "/tests/pc/shim/settings_default.ini");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(render(defaults), golden);
}

TEST_F(Settings, ParseFormatParseReachesAFixedPoint) {
    const char* text =
        "[Controls.Keyboard]\ncross = Space\ncircle = NONE\nstart = Keypad Enter\n"
        "[controller]\ncross = b\nl1 = -lefty\naxis_left_x = -leftx\naxis_left_y = NONE\n"
        "[debug]\nlog = trace\nchannels = tables, files\n"
        "[mods]\norder = alpha, beta gamma\ndisabled = delta\n"
        "[data]\nexport_images = off\n"
        "[disc]\npath = /discs/my game.cue\n";
    InputCfg cfg = defaults;
    EXPECT_EQ(inputCfgParse(text, &cfg, collect), 0);
    std::string once = render(cfg);
    InputCfg again = defaults;
    inputCfgResetState();
    EXPECT_EQ(inputCfgParse(once.c_str(), &again, collect), 0);
    EXPECT_EQ(render(again), once);
    EXPECT_EQ(again.kb.kc_cross, 44);
    EXPECT_EQ(again.kb.kc_circle, 0);
    EXPECT_EQ(again.pad.gc_cross, 1);
    EXPECT_EQ(again.pad.gc_l1, 0xC001);
    EXPECT_EQ(again.pad.gc_axis_left_x, 0xC000);
    EXPECT_EQ(again.pad.gc_axis_left_y, -1);
    EXPECT_EQ(inputCfgLogLevel(), PLOG_TRACE);
    EXPECT_STREQ(inputCfgLogChannels(), "tables, files");
    EXPECT_STREQ(inputCfgDisc(), "/discs/my game.cue");
    EXPECT_TRUE(messages.empty());
}

TEST_F(Settings, RenderedFileReadsInPythonConfigparser) {
    writeText(path, render(defaults));
    std::string script = dir + "/read.py";
    writeText(script,
              "import configparser, sys\n"
              "c = configparser.ConfigParser(strict=False, comment_prefixes=(';', '#'))\n"
              "c.read(sys.argv[1])\n"
              "assert c['controls.keyboard']['cross'] == 'C', c['controls.keyboard']['cross']\n"
              "assert c['controls.controller']['axis_left_y'] == 'lefty'\n"
              "assert c['debug']['log'] == 'off'\n");
    EXPECT_TRUE(discRun({"python3", script, path}));
}

struct BadLine {
    const char* text;
    const char* message;
};

TEST_F(Settings, BadLinesAreReportedWithTheirNumberAndIgnored) {
    const BadLine cases[] = {
        {"[keyboard\ncross = A", "line 1: malformed section: [keyboard"},
        {"[keyboard\ncross = A", "line 2: entry outside a known section: cross = A"},
        {"[nowhere]", "line 1: unknown section: [nowhere]"},
        {"[keyboard]\ncross A", "line 2: no '=': cross A"},
        {"cross = A", "line 1: entry outside a known section: cross = A"},
        {"[keyboard]\nturbo = A", "line 2: unknown button: turbo = A"},
        {"[keyboard]\naxis_left_x = A", "line 2: button not available on this device: axis_left_x = A"},
        {"[keyboard]\ncross = Nope", "line 2: unknown name: cross = Nope"},
        {"[controller]\naxis_left_x = a", "line 2: a stick needs an axis: axis_left_x = a"},
        {"[controller]\ncross = leftstickk", "line 2: unknown name: cross = leftstickk"},
        {"[debug]\nlog = 1", "line 2: not off, mods or trace: log = 1"},
        {"[debug]\nmod_log = trace", "line 2: not on or off: mod_log = trace"},
        {"[debug]\nlevel = off", "line 2: unknown key: level = off"},
        {"[disc]\nimage = x", "line 2: unknown key: image = x"},
        {"[mods]\nfirst = x", "line 2: unknown key: first = x"},
        {"[data]\nimport_x = on", "line 2: unknown key: import_x = on"},
        {"[debug]\n\n; note\n# note\nlog = loud", "line 5: not off, mods or trace: log = loud"},
        {"[debug]\nlog = \x1b[2J\x07\x7f\tx", "line 2: not off, mods or trace: log = \\x1b[2J\\x07\\x7f\\x09x"},
    };
    for (const BadLine& c : cases) {
        messages.clear();
        InputCfg cfg = defaults;
        EXPECT_GE(inputCfgParse(c.text, &cfg, collect), 1) << c.text;
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end()) << c.text;
        EXPECT_EQ(cfg.kb.kc_cross, defaults.kb.kc_cross);
        EXPECT_EQ(cfg.pad.gc_axis_left_x, defaults.pad.gc_axis_left_x);
        EXPECT_EQ(inputCfgLogLevel(), PLOG_OFF);
    }
}

// Editors save the file with a UTF-8 byte-order mark, and with CR LF or CR
// line ends: each form reads as the plain file does, its faults said on the
// same lines.
TEST_F(Settings, AMarkAndEveryLineEndReadAsThePlainFile) {
    const char* const lines[] = {"[controls.keyboard]", "cross = Q", "turbo = A", "", "[debug]", "log = trace"};
    const char mark[] = "\xef\xbb\xbf";
    const struct {
        const char* what;
        const char* mark;
        const char* ends[3];  // taken in turn
    } forms[] = {
        {"LF", "", {"\n", "\n", "\n"}},
        {"CR LF", "", {"\r\n", "\r\n", "\r\n"}},
        {"CR", "", {"\r", "\r", "\r"}},
        {"LF, CR LF and CR mixed", "", {"\n", "\r\n", "\r"}},
        {"a mark and LF", mark, {"\n", "\n", "\n"}},
        {"a mark and CR LF", mark, {"\r\n", "\r\n", "\r\n"}},
        {"a mark and CR", mark, {"\r", "\r", "\r"}},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        std::string text = f.mark;
        for (size_t i = 0; i < std::size(lines); i++) text += std::string(lines[i]) + f.ends[i % 3];
        inputCfgResetState();
        messages.clear();
        InputCfg cfg = defaults;
        EXPECT_EQ(inputCfgParse(text.c_str(), &cfg, collect), 1);
        EXPECT_EQ(messages, std::vector<std::string>{"line 3: unknown button: turbo = A"});
        EXPECT_EQ(cfg.kb.kc_cross, 20) << "Q";
        EXPECT_EQ(inputCfgLogLevel(), PLOG_TRACE);
    }
}

// However many lines are wrong, the hook hears the first few and then how
// many more there were, so a file of faults does not fill the log.
TEST_F(Settings, AFileOfFaultsIsToldAsAFewLinesAndACount) {
    struct Faults {
        int lines;
        int heard;  // the lines heard one by one
        int more;   // the count in the last message, 0: no such message
    };
    const Faults cases[] = {{1, 1, 0}, {INPUT_CFG_SHOWN_FAULTS, INPUT_CFG_SHOWN_FAULTS, 0},
                            {INPUT_CFG_SHOWN_FAULTS + 1, INPUT_CFG_SHOWN_FAULTS, 1},
                            {10000, INPUT_CFG_SHOWN_FAULTS, 10000 - INPUT_CFG_SHOWN_FAULTS}};
    for (const Faults& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string text = "[keyboard]\ncross = Space\n";
        for (int i = 0; i < c.lines; i++) text += "turbo" + std::to_string(i) + " = A\n";
        writeText(path, text);
        messages.clear();
        InputCfg cfg = defaults;
        EXPECT_EQ(inputCfgLoadFile(path.c_str(), &cfg, collect), 0);
        EXPECT_EQ(cfg.kb.kc_cross, 44) << "the good line is read";
        ASSERT_EQ(messages.size(), size_t(c.heard + (c.more ? 1 : 0)));
        for (int i = 0; i < c.heard; i++)
            EXPECT_EQ(messages[size_t(i)],
                      path + " line " + std::to_string(i + 3) + ": unknown button: turbo" + std::to_string(i) + " = A");
        if (c.more) {
            EXPECT_EQ(messages.back(), "... and " + std::to_string(c.more) + " more faulty lines in " + path);
        }
        messages.clear();
        EXPECT_EQ(inputCfgParse(text.c_str(), &cfg, collect), c.lines) << "the parse counts them all";
        EXPECT_EQ(messages.size(), size_t(c.heard));
    }
}

std::string shown(const std::string& line, size_t limit) {
    char out[INPUT_CFG_SHOWN_ROOM];
    inputCfgShowText(line.data(), line.size(), limit, out, sizeof out);
    return out;
}

TEST_F(Settings, ALineIsShownWithoutRawControlBytesAndACutLineWithItsLength) {
    const struct {
        std::string line;
        const char* out;
    } cases[] = {
        {"plain = 1", "plain = 1"},
        {"\x1b[2J\x07\x7f\t", "\\x1b[2J\\x07\\x7f\\x09"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"configuraci\xc3\xb3n \xe2\x82\xac \xf0\x9f\x8e\xae", "configuraci\xc3\xb3n \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b" "31m"},          // U+009B, a terminal's CSI
        {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},       // the first and the last of them
        {"\xc2\xa0", "\xc2\xa0"},                      // U+00A0, the first character past them
        {"\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf \\xf0\\x80\\x80\\xaf"},  // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x8f\xbf\xbf \xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf \\xf4\\x90\\x80\\x80"},  // the last code point, one past
        {"\xc3", "\\xc3"},                                // a sequence the line ends in
        {std::string(60, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {std::string(61, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... (61 bytes)"},
        {std::string(59, 'a') + "\xc3\xb3", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\\xc3... (61 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(shown(c.line, 60), c.out);
    }
    // The room holds the longest showing: every byte escaped, then the length.
    std::string worst;
    for (int i = 0; i < 60; i++) worst += "\\x01";
    EXPECT_EQ(shown(std::string(100000, '\x01'), 60), worst + "... (100000 bytes)");

    // Through the reader: the line as the message shows it.
    InputCfg cfg = defaults;
    EXPECT_EQ(inputCfgParse("[debug]\nlog = \xff\x1b]0;title\x07\r\n", &cfg, collect), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"line 2: not off, mods or trace: log = \\xff\\x1b]0;title\\x07"});
}

// Python's own UTF-8 decoder reads every shown line, and none holds a control
// character, whatever bytes the line had: stray bytes and sequences of any
// code point, surrogates and the C1 controls included.
TEST_F(Settings, ShownLinesAreTextToPython) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    std::string all;
    for (int line = 0; line < 3000; line++) {
        std::string bytes;
        for (uint32_t n = next(40); n > 0; n--) {
            const uint32_t cp = next(4) == 0 ? next(256) : next(3) == 0 ? 0x80 + next(32) : next(0x140000);
            if (next(3) == 0) {
                bytes += static_cast<char>(cp);
            } else if (cp < 0x80) {
                bytes += static_cast<char>(cp);
            } else if (cp < 0x800) {
                bytes += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
            } else if (cp < 0x10000) {
                bytes += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
            } else {
                bytes += {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                          static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
            }
        }
        all += shown(bytes, 60) + "\n";
    }
    writeText(dir + "/shown.txt", all);
    std::string script = dir + "/check.py";
    writeText(script,
              "import sys, unicodedata\n"
              "lines = open(sys.argv[1], 'rb').read().decode('utf-8').split('\\n')\n"
              "bad = [l for l in lines if any(unicodedata.category(ch) == 'Cc' for ch in l)]\n"
              "assert len(lines) == 3001 and not bad, bad[:3]\n");
    std::string output;
    EXPECT_TRUE(discRun({"/usr/bin/python3", script, dir + "/shown.txt"}, &output)) << output;
}

TEST_F(Settings, SectionAndKeyNamesIgnoreCaseAndTheLastValueWins) {
    InputCfg cfg = defaults;
    EXPECT_EQ(inputCfgParse("  [ Controls.Keyboard ] trailing\n\tCROSS = a \r\ncross = Left Shift\n[KEYBOARD]\nsquare=c\n",
                            &cfg, collect),
              0);
    EXPECT_EQ(cfg.kb.kc_cross, 225);
    EXPECT_EQ(cfg.kb.kc_square, 6);
}

TEST_F(Settings, DebugWordsSetTheLevel) {
    const struct {
        const char* line;
        int level;
    } cases[] = {{"log = OFF", 0},    {"log = true", 1},  {"log = Trace", 2}, {"log = mods", 1},
                 {"mod_log = 1", 1},  {"mod_log = 0", 0}, {"mod_log = ON", 1}, {"mod_log = false", 0}};
    for (const auto& c : cases) {
        inputCfgSetLogLevel(c.level == 2 ? 0 : 2);
        InputCfg cfg = defaults;
        EXPECT_EQ(inputCfgParse((std::string("[debug]\n") + c.line).c_str(), &cfg, collect), 0) << c.line;
        EXPECT_EQ(inputCfgLogLevel(), c.level) << c.line;
    }
}

TEST_F(Settings, LongLinesAreReadOnlyInTheModsSection) {
    std::string names(300, 'm');
    InputCfg cfg = defaults;
    EXPECT_EQ(inputCfgParse(("[mods]\norder = " + names + "\n").c_str(), &cfg, collect), 0);
    EXPECT_EQ(std::string(inputCfgModsOrderText()), names);
    messages.clear();
    EXPECT_EQ(inputCfgParse(("[debug]\nchannels = " + names + "\n").c_str(), &cfg, collect), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "line 2: line too long: channels = " + std::string(29, 'm') + "... (311 bytes)");
    std::string line255 = "channels = " + std::string(244, 'c');
    EXPECT_EQ(inputCfgParse(("[debug]\n" + line255).c_str(), &cfg, collect), 0);
    EXPECT_EQ(inputCfgParse(("[debug]\n" + line255 + "c").c_str(), &cfg, collect), 1);
    // The mods section's own limit, at its last byte and one past it.
    const std::string order = "order = ";
    const std::string longest = order + std::string(INPUT_CFG_MAX_MODS_LINE - order.size(), 'n');
    EXPECT_EQ(inputCfgParse(("[mods]\n" + longest).c_str(), &cfg, collect), 0);
    EXPECT_EQ(strlen(inputCfgModsOrderText()), INPUT_CFG_MAX_MODS_LINE - order.size());
    messages.clear();
    EXPECT_EQ(inputCfgParse(("[mods]\n" + longest + "n").c_str(), &cfg, collect), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"line 2: line too long: order = " + std::string(32, 'n') +
                                                 "... (1048576 bytes)"});
}

TEST_F(Settings, FilesUpToFourMebibytesAreRead) {
    for (size_t extra : {0u, 1u}) {
        std::string text = "[debug]\nlog = trace\n";
        text += std::string(INPUT_CFG_MAX_FILE + extra - text.size(), '\n');
        writeText(path, text);
        inputCfgResetState();
        messages.clear();
        InputCfg cfg = defaults;
        testing::internal::CaptureStderr();
        EXPECT_EQ(inputCfgLoadFile(path.c_str(), &cfg, collect), extra ? -2 : 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(inputCfgLogLevel(), extra ? PLOG_OFF : PLOG_TRACE) << extra;
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(err, extra ? "[settings] " + path + " is larger than 4194304 bytes: none of it is read; it is left as it "
                               "is, and this run uses the defaults and saves no setting\n"
                             : "");
    }
    EXPECT_EQ(inputCfgLoadFile((dir + "/none.ini").c_str(), &defaults, collect), -1);
}

// What the player has in the file's place, and why the game cannot read it;
// a link's target text and the place it leads to, which nothing may create.
struct KeptFile {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* why;
    const char* leadsTo = nullptr;
    // A name in the test's folder where a device is made first, for a case
    // whose link leads to one: skipped where no device can be made.
    const char* device = nullptr;
};

// Every name below dir (links not followed), in order.
std::vector<std::string> namesBelow(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string linkText(const std::string& path) {
    char to[1024];
    const ssize_t n = readlink(path.c_str(), to, sizeof to);
    return n < 0 ? "" : std::string(to, static_cast<size_t>(n));
}

// Everything that reads and writes the file in a run: the reads before the
// window opens, the start, a save point after an options change, a bindings
// reset and a picked disc; the options' extension, when given, is installed
// just before the start, as the program does. Returns standard error.
std::string aRunsReadsAndWrites(const InputCfgExt* ext = nullptr) {
    testing::internal::CaptureStderr();
    char text[64];
    inputCfgReadDisc(text, sizeof text);
    free(inputCfgReadModsOrderAlloc());
    inputCfgRegisterExport("export_images", "; Images.\n");
    inputCfgReadExport("export_images", text, sizeof text);
    inputCfgRememberDisc("/picked.cue");
    if (ext) inputCfgSetExt(ext);
    inputCfgInit();
    inputCfgSetLogLevel(PLOG_TRACE);
    inputCapFrame();
    inputCfgReset(INPUT_DEV_ALL);
    inputCfgRequestSave();
    inputCapFrame();
    inputCfgWriteNow();
    plogSetSettings(0, "");
    return testing::internal::GetCapturedStderr();
}

TEST_F(Settings, AFileThatCannotBeReadIsSaidOnceAndNeverWritten) {
    const std::string binding = "[controls.keyboard]\ncross = B\n";
    const KeptFile cases[] = {
        {"a binding and a 5 MB comment",
         [&](const std::string& p) { writeText(p, binding + "; " + std::string(5 << 20, 'c') + "\n"); },
         "is larger than 4194304 bytes"},
        {"a zero byte past the binding", [&](const std::string& p) { writeText(p, binding + std::string("x\0y", 3)); },
         "is not a text file (byte 31 is zero)"},
        {"UTF-16 text, little-endian",
         [](const std::string& p) { writeText(p, std::string("\xff\xfe[\0k\0]\0\n\0", 10)); },
         "is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8"},
        {"UTF-16 text, big-endian",
         [](const std::string& p) { writeText(p, std::string("\xfe\xff\0[\0k\0]\0\n", 10)); },
         "is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8"},
        {"UTF-16 text of a mark and a zero byte, one byte short of a UTF-32 mark",
         [](const std::string& p) { writeText(p, std::string("\xff\xfe\0", 3)); },
         "is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8"},
        {"UTF-32 text, little-endian",
         [](const std::string& p) { writeText(p, std::string("\xff\xfe\0\0[\0\0\0k\0\0\0]\0\0\0\n\0\0\0", 20)); },
         "is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8"},
        {"UTF-32 text, big-endian",
         [](const std::string& p) { writeText(p, std::string("\0\0\xfe\xff\0\0\0[\0\0\0k\0\0\0]\0\0\0\n", 20)); },
         "is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8"},
        {"a UTF-32 mark alone", [](const std::string& p) { writeText(p, std::string("\xff\xfe\0\0", 4)); },
         "is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8"},
        {"three bytes of a big-endian UTF-32 mark",
         [](const std::string& p) { writeText(p, std::string("\0\0\xfe", 3)); }, "is not a text file (byte 0 is zero)"},
        {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, "is a directory"},
        {"a fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "is a named pipe, not a file"},
        {"a link to a device", [](const std::string& p) { ASSERT_EQ(symlink("null", p.c_str()), 0); },
         "is a device, not a file", nullptr, "null"},
        {"a link to a file that is not there",
         [](const std::string& p) { ASSERT_EQ(symlink("dotfiles/qzk.ini", p.c_str()), 0); },
         "is a link to dotfiles/qzk.ini, which does not exist", "dotfiles"},
        {"two links, the second to nothing",
         [this](const std::string& p) {
             ASSERT_EQ(symlink("hop.ini", p.c_str()), 0);
             ASSERT_EQ(symlink((dir + "/gone.ini").c_str(), (dir + "/hop.ini").c_str()), 0);
         },
         "is a link to hop.ini, which does not exist", "gone.ini"},
        {"links in a loop",
         [this](const std::string& p) {
             ASSERT_EQ(symlink("loop.ini", p.c_str()), 0);
             ASSERT_EQ(symlink("settings.ini", (dir + "/loop.ini").c_str()), 0);
         },
         "cannot be read (Too many levels of symbolic links)"},
    };
    for (const KeptFile& c : cases) {
        SCOPED_TRACE(c.what);
        inputCfgBindingsShutdown();
        inputCfgResetState();
        for (const char* leaf : {"settings.ini", "hop.ini", "loop.ini", "null"}) discRemoveTree(dir + "/" + leaf);
        if (c.device) {
            const std::string cannot = makeOwnNullDevice(dir + "/" + c.device);
            if (!cannot.empty()) {
                printf("case \"%s\" skipped: %s\n", c.what, cannot.c_str());
                continue;
            }
        }
        c.make(path);
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const std::string bytes = S_ISREG(before.st_mode) ? readText(path) : "";
        const std::string link = linkText(path);
        std::string err = aRunsReadsAndWrites();
        const std::string said = "[settings] " + path + " " + c.why +
                                 ": none of it is read; it is left as it is, and this run uses the defaults and saves "
                                 "no setting\n";
        EXPECT_EQ(err, said);
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(before.st_mode)) {
            EXPECT_TRUE(readText(path) == bytes) << "the file changed";
        }
        EXPECT_EQ(linkText(path), link);
        if (c.leadsTo) {
            EXPECT_NE(lstat((dir + "/" + c.leadsTo).c_str(), &after), 0) << "written where the link leads";
        }
        EXPECT_NE(stat((path + ".tmp").c_str(), &after), 0);
        InputCfg now;
        inputCfgCurrent(&now);
        EXPECT_EQ(now.kb.kc_cross, defaults.kb.kc_cross);
        EXPECT_EQ(frameNoticeFramesLeft(), SETTINGS_NOTICE_FRAMES) << "the bindings reset, told in the window";
        frameNoticeClear();
    }

    // The same run over a file it can read writes it at each of those points.
    inputCfgBindingsShutdown();
    inputCfgResetState();
    for (const char* leaf : {"settings.ini", "hop.ini", "loop.ini"}) discRemoveTree(dir + "/" + leaf);
    writeText(path, binding);
    std::string err = aRunsReadsAndWrites();
    EXPECT_EQ(err.find("[settings]"), std::string::npos) << err;
    EXPECT_NE(err.find("controls: loaded " + path + "\n"), std::string::npos) << err;
    const std::string text = readText(path);
    EXPECT_NE(text.find("\npath = /picked.cue\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nlog = trace\n"), std::string::npos) << text;
    EXPECT_EQ(frameNoticeFramesLeft(), 0);
}

// The disc the player picked, over a file the game cannot read: told in the
// window at the first save point after the start, not before; over a file
// it can read, written and not told.
TEST_F(Settings, APickedDiscTheFileWillNotKeepIsToldAtTheFirstSavePoint) {
    const struct {
        const char* what;
        std::string text;
        bool told;
    } cases[] = {
        {"UTF-16 text", std::string("\xff\xfe[\0k\0]\0\n\0", 10), true},
        {"a file it reads", "[debug]\nlog = off\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inputCfgBindingsShutdown();
        inputCfgResetState();
        frameNoticeClear();
        writeText(path, c.text);
        testing::internal::CaptureStderr();
        inputCfgRememberDisc("/picked.cue");
        inputCfgInit();
        EXPECT_EQ(frameNoticeFramesLeft(), 0);
        inputCapFrame();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(frameNoticeFramesLeft(), c.told ? SETTINGS_NOTICE_FRAMES : 0);
        EXPECT_EQ(readText(path).find("\npath = /picked.cue\n") != std::string::npos, !c.told) << readText(path);
    }
}

// Over a file the game cannot read, each way the player changes a setting
// is told in the window at the next save point; a write the program asks for
// itself is not.
TEST_F(Settings, EachChangeOfThePlayersTheFileWillNotKeepIsTold) {
    writeText(path, std::string("\xff\xfe[\0k\0]\0\n\0", 10));
    testing::internal::CaptureStderr();
    inputCfgInit();
    testing::internal::GetCapturedStderr();
    const struct {
        const char* what;
        std::function<void()> change;
        bool told;
    } cases[] = {
        {"a row's value", [] { inputCfgPlayerChange(); }, true},
        {"a key bound",
         [] {
             ASSERT_EQ(inputCapBegin(INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS), 0);
             SDL_Event e{};
             e.type = SDL_KEYDOWN;
             e.key.keysym.scancode = SDL_SCANCODE_B;
             ASSERT_EQ(inputCapEvent(&e), 1);
         },
         true},
        {"the bindings reset", [] { inputCfgReset(INPUT_DEV_ALL); }, true},
        {"the mods tab", [] { ASSERT_EQ(inputCfgSetMods("alpha", "beta"), 0); }, true},
        {"the log level set without a row", [] { inputCfgSetLogLevel(PLOG_MODS); }, false},
        {"a request of the program's", [] { inputCfgRequestSave(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frameNoticeClear();
        c.change();
        inputCapFrame();
        EXPECT_EQ(frameNoticeFramesLeft(), c.told ? SETTINGS_NOTICE_FRAMES : 0);
    }
    plogSetSettings(0, "");
}

// A write the system refuses, after a start that read the file: the log
// says why once (again only after a write went through, or for another
// reason), and each change of the player's is told in the window at the
// save point, with why. A folder that cannot be made says why, and is tried
// again at the next change, which keeps every change made; a folder that is
// gone is made again, without a word; a folder in the file's place is never
// written over.
TEST_F(Settings, AWriteTheSystemRefusesIsSaidOnceAndToldAtEachChange) {
    const std::string user = dir + "/user", file = user + "/settings.ini";
    const std::string unmade = "cannot be written (its folder cannot be made: Not a directory)";
    const std::string folder = "cannot be written (" + file + ": Is a directory)";
    const std::string again = ": the settings in force are not saved; the next change tries again\n";
    const std::string kept = ": it is left as it is, and this run saves no setting\n";
    const struct {
        const char* what;
        std::function<void()> refuse, allow;  // made before the change, and after the second
        std::string said;                      // the log's line, once; empty when the change is kept
        bool written;                          // the third change is written
    } cases[] = {
        {"a file in its folder's place",
         [&] {
             discRemoveTree(user);
             writeText(user, "not a folder");
         },
         [&] {
             ASSERT_EQ(unlink(user.c_str()), 0);
             ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
         },
         "[settings] " + file + " " + unmade + again, true},
        {"its folder gone", [&] { discRemoveTree(user); }, [] {}, "", true},
        {"a folder in its place",
         [&] {
             ASSERT_EQ(unlink(file.c_str()), 0);
             ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
         },
         [&] { ASSERT_EQ(rmdir(file.c_str()), 0); }, "[settings] " + file + " " + folder + kept, false},
    };
    const auto told = [](const std::string& said) { return said.empty() ? 0 : int(SETTINGS_NOTICE_FRAMES); };
    setenv("QZK_SETTINGS", file.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inputCfgBindingsShutdown();
        inputCfgResetState();
        frameNoticeClear();
        discRemoveTree(user);
        writeText(file, "[debug]\nlog = off\n");
        testing::internal::CaptureStderr();
        inputCfgInit();
        c.refuse();
        // A row's change, then the mods tab's.
        const std::function<void()> changes[] = {[] {
                                                     inputCfgSetLogLevel(PLOG_TRACE);
                                                     inputCfgPlayerChange();
                                                 },
                                                 [] { ASSERT_EQ(inputCfgSetMods("alpha", nullptr), 0); }};
        std::string said;
        for (const auto& change : changes) {
            change();
            inputCapFrame();
            said += testing::internal::GetCapturedStderr();
            EXPECT_EQ(frameNoticeFramesLeft(), told(c.said));
            frameNoticeClear();
            testing::internal::CaptureStderr();
        }
        c.allow();
        // A request of the program's own is not the player's: nothing told.
        inputCfgRequestSave();
        inputCapFrame();
        said += testing::internal::GetCapturedStderr();
        EXPECT_EQ(frameNoticeFramesLeft(), 0);
        EXPECT_EQ(said.find("[settings]"), c.said.empty() ? std::string::npos : said.find(c.said)) << said;
        EXPECT_EQ(said.find("[settings]"), said.rfind("[settings]")) << said;
        EXPECT_EQ(readText(file).find("\nlog = trace\n") != std::string::npos, c.written) << readText(file);
        EXPECT_EQ(readText(file).find("\norder = alpha\n") != std::string::npos, c.written) << readText(file);
        if (c.written) {
            // Refused again after a write went through: said again.
            c.refuse();
            testing::internal::CaptureStderr();
            inputCfgPlayerChange();
            inputCapFrame();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
            EXPECT_EQ(frameNoticeFramesLeft(), told(c.said));
        }
        plogSetSettings(0, "");
    }
}

// Dotfile managers link the file from a folder of their own: the settings
// go where the links lead, the links stay, and nothing else is made.
TEST_F(Settings, ALinkedFileIsWrittenWhereItLeadsAndStaysALink) {
    struct Linked {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // made in order: the link, its text
        std::string file;                                       // where the links lead
    };
    const Linked cases[] = {
        {"a relative link", {{"settings.ini", "dotfiles/qzk/settings.ini"}}, "dotfiles/qzk/settings.ini"},
        {"an absolute link", {{"settings.ini", dir + "/abs/settings.ini"}}, "abs/settings.ini"},
        {"a link to a link", {{"settings.ini", "hop.ini"}, {"hop.ini", "dotfiles/chained.ini"}}, "dotfiles/chained.ini"},
    };
    // A line only the file gives, read through the links and written back.
    const std::string before = "[mods]\norder = linked\n";
    for (const Linked& c : cases) {
        SCOPED_TRACE(c.what);
        inputCfgBindingsShutdown();
        inputCfgResetState();
        for (const char* leaf : {"settings.ini", "hop.ini", "dotfiles", "abs"}) discRemoveTree(dir + "/" + leaf);
        writeText(dir + "/" + c.file, before);
        for (const auto& [link, text] : c.links) ASSERT_EQ(symlink(text.c_str(), (dir + "/" + link).c_str()), 0);
        const std::vector<std::string> names = namesBelow(dir);

        std::string err = aRunsReadsAndWrites();
        EXPECT_NE(err.find("controls: loaded " + path + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("could not write"), std::string::npos) << err;
        EXPECT_EQ(err.find("[settings]"), std::string::npos) << err;
        for (const auto& [link, text] : c.links) EXPECT_EQ(linkText(dir + "/" + link), text) << link;
        const std::string written = readText(dir + "/" + c.file);
        EXPECT_NE(written.find("\nlog = trace\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\npath = /picked.cue\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\norder = linked\n"), std::string::npos) << written;
        EXPECT_EQ(namesBelow(dir), names) << "a file made beside the links or the target";
    }
}

TEST_F(Settings, ModsBlockHoldsOnlyTheLinesThatAreSet) {
    EXPECT_EQ(render(defaults).find("[mods]"), std::string::npos);
    ASSERT_EQ(inputCfgSetMods("a, b", nullptr), 0);
    std::string text = render(defaults);
    EXPECT_NE(text.find("[mods]\n; order: only the mods"), std::string::npos);
    EXPECT_NE(text.find("order = a, b\n"), std::string::npos);
    EXPECT_EQ(text.find("disabled"), std::string::npos);
    ASSERT_EQ(inputCfgSetMods("", "c"), 0);
    text = render(defaults);
    EXPECT_EQ(text.find("order ="), std::string::npos);
    EXPECT_NE(text.find("disabled = c\n"), std::string::npos);
}

TEST_F(Settings, ModsOrderTextJoinsOrderAndDisabledNames) {
    writeText(path, "[mods]\norder =  alpha ,beta,, gamma \r\ndisabled = beta, delta\n");
    char* text = inputCfgReadModsOrderAlloc();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "alpha, beta, gamma, -beta, -delta");
    free(text);
    char small[8];
    EXPECT_EQ(inputCfgModsText(small, sizeof small), 0);
    writeText(path, "[debug]\nlog = off\n");
    EXPECT_EQ(inputCfgReadModsOrderAlloc(), nullptr);
}

TEST_F(Settings, ExportTableHoldsSixteenKeysInAll) {
    inputCfgRegisterExport("export_images", "; Images.\n");
    std::string text = "[data]\nexport_tables = on\nexport_images = all\n";
    for (int i = 0; i < 14; i++) text += "export_k" + std::to_string(i) + " = v\n";
    text += "export_more = v\n";
    writeText(path, text);
    char value[64];
    ASSERT_EQ(inputCfgReadExport("export_images", value, sizeof value), 1);
    EXPECT_STREQ(value, "all");
    InputCfg cfg = defaults;
    messages.clear();
    EXPECT_EQ(inputCfgParse(text.c_str(), &cfg, collect), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "line 18: too many export keys: export_more = v");
    inputCfgRegisterExport("export_late", "; Late.\n");
    EXPECT_EQ(inputCfgReadExport("export_late", value, sizeof value), 0);
    // Registered rows come first, each after its note; the section header
    // once, above the first note so that the note stays in its section.
    std::string out = render(defaults);
    size_t images = out.find("\n[data]\n; Images.\nexport_images = all\n");
    size_t tables = out.find("\nexport_tables = on\n");
    ASSERT_NE(images, std::string::npos);
    ASSERT_NE(tables, std::string::npos);
    EXPECT_LT(images, tables);
    EXPECT_EQ(out.find("[data]", images + 2), std::string::npos);

    // A key of 31 characters fits a row; one of 32 has no room.
    inputCfgResetState();
    const std::string key31 = "export_" + std::string(24, 'x');
    EXPECT_EQ(inputCfgParse(("[data]\n" + key31 + " = v\n" + key31 + "x = v\n").c_str(), &cfg, collect), 1);
    inputCfgRegisterExport((key31 + "x").c_str(), "; Too long.\n");
    EXPECT_NE(render(defaults).find("\n" + key31 + " = v\n"), std::string::npos);
    // No row: the player's line stays as it is, once, and no note comes with it.
    const std::string rendered = render(defaults);
    EXPECT_EQ(rendered.find("; Too long."), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("\n" + key31 + "x = v\n"), std::string::npos) << rendered;
    EXPECT_EQ(rendered.find(key31 + "x"), rendered.rfind(key31 + "x")) << rendered;
}

TEST_F(Settings, SavingIsAtomicAndLeavesNoTemporaryFile) {
    writeText(path, "old");
    ASSERT_EQ(inputCfgSaveFile(path.c_str(), &defaults), 0);
    EXPECT_EQ(readText(path), render(defaults));
    struct stat st;
    EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0);

    // A folder in the way of the rename: the write fails, the old file stays.
    std::string blocked = dir + "/blocked.ini";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    writeText(blocked + "/x", "x");
    EXPECT_EQ(inputCfgSaveFile(blocked.c_str(), &defaults), -1);
    EXPECT_NE(stat((blocked + ".tmp").c_str(), &st), 0);
    // A folder not there is made; one whose place a file holds cannot be.
    EXPECT_EQ(inputCfgSaveFile((dir + "/missing/settings.ini").c_str(), &defaults), 0);
    EXPECT_EQ(readText(dir + "/missing/settings.ini"), render(defaults));
    writeText(dir + "/file", "x");
    EXPECT_EQ(inputCfgSaveFile((dir + "/file/settings.ini").c_str(), &defaults), -1);
    EXPECT_EQ(inputCfgSaveFile(std::string(1100, 'a').c_str(), &defaults), -1);
}

int bigFormat(char* buf, int cap) {
    std::string text = "\n[display]\n";
    for (int i = 0; i < 2000; i++) text += "row_" + std::to_string(i) + " = on\n";
    if (static_cast<int>(text.size()) >= cap) return -1;
    memcpy(buf, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}
int ownsDisplay(const char* s) { return strcmp(s, "display") == 0; }
const char* displayEntry(const char*, const char* key, const char*) {
    return strncmp(key, "row_", 4) == 0 ? nullptr : "unknown option";
}

TEST_F(Settings, LongExtensionSectionsStillSave) {
    const InputCfgExt ext = {bigFormat, ownsDisplay, displayEntry, nullptr};
    inputCfgSetExt(&ext);
    ASSERT_EQ(inputCfgSaveFile(path.c_str(), &defaults), 0);
    std::string text = readText(path);
    EXPECT_GT(text.size(), 16448u);
    EXPECT_NE(text.find("row_1999 = on\n\n[debug]"), std::string::npos);
    messages.clear();
    InputCfg cfg = defaults;
    EXPECT_EQ(inputCfgParse("[Display]\nrow_3 = off\nspeed = 2\n", &cfg, collect), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"line 3: unknown option: speed = 2"});
}

int smallFormat(char* buf, int cap) { return snprintf(buf, static_cast<size_t>(cap), "\n[display]\nrow_0 = on\n"); }

// A start that reads the file before the window opens, then a picked disc
// written at the start and a change of the player's at a save point, with
// the options' extension installed as the program does. Returns standard
// error.
std::string aStartAndAChange(const InputCfgExt* ext) {
    testing::internal::CaptureStderr();
    char text[64];
    inputCfgReadDisc(text, sizeof text);
    free(inputCfgReadModsOrderAlloc());
    inputCfgRememberDisc("/picked.cue");
    inputCfgSetExt(ext);
    inputCfgInit();
    inputCfgSetLogLevel(PLOG_TRACE);
    inputCfgPlayerChange();
    inputCapFrame();
    plogSetSettings(0, "");
    return testing::internal::GetCapturedStderr();
}

// The options' word at a write on an entry they took: a row_ key takes on
// or off only (a row registered after the read that refuses the value).
int displayTakes(const char*, const char* key, const char* value) {
    return strncmp(key, "row_", 4) == 0 && (strcmp(value, "on") == 0 || strcmp(value, "off") == 0);
}

// Every line the reader cannot use is written back as the player wrote it,
// where it stood, with the player's values and changes around it: a line
// that may have opened a section, or that stands where a header should, after
// the section it followed (a header that failed with every line under it),
// and the log names the first such line once; a key no one takes, after its
// section's last entry; a value that cannot be read, just before the
// program's line of its key, as a comment saying why. Of the lines of one
// key, the last read is the value in force, written as the program writes it;
// a line read before it stays just before that one as a comment, so no key
// stands twice, and one whose key the program writes no line for goes. The
// player's comments stay, those at a section's end too. The file written
// reads back to itself.
TEST_F(Settings, ALineTheReaderCannotUseIsWrittenBackInItsPlace) {
    const InputCfgExt ext = {smallFormat, ownsDisplay, displayEntry, displayTakes};
    const std::string binding = "[controls.keyboard]\ncross = B\n";
    // The last entries of the sections the lines are kept after, as written.
    const std::string afterTop = "; NONE leaves a button unbound. Only the buttons the game reads are listed.\n";
    const std::string afterKeys = "start = Return\n", beforePad = "\n[controls.controller]\n";
    const std::string afterDebug = "channels = \n", beforeDisc = "\n; The disc image";
    const std::string longHeader = "[" + std::string(300, 'f') + "]", longLine = "channels = " + std::string(300, 'c');
    const struct {
        const char* what;
        std::string text;
        std::string line;   // the first line said, "" when none
        std::string place;  // the kept lines with what stands around them in the file written
        const char* gone;   // a line of the file that is not written back, or null
    } cases[] = {
        {"a header without its bracket", binding + "[controls.controller\ncross = x\n",
         "line 3 cannot be read (malformed section: [controls.controller)",
         afterKeys + "\n[controls.controller\ncross = x\n" + beforePad, nullptr},
        {"a header of no section", binding + "[controls.controler]\ncross = x\n",
         "line 3 cannot be read (unknown section: [controls.controler])", afterKeys + "\n[controls.controler]\ncross = x\n" + beforePad,
         nullptr},
        {"a section of a later version, its comments within, blank lines and those after its last line",
         binding + "[debug]\n[future_section]\n; one\n\nsomething = 1\n  other = 2\n; trailing\n\n",
         "line 4 cannot be read (unknown section: [future_section])",
         afterDebug + "\n[future_section]\n; one\n\nsomething = 1\n  other = 2\n; trailing\n" + beforeDisc, nullptr},
        {"a header too long, and the lines under it, which are not the section's above", binding + longHeader + "\ncross = Z\n",
         "line 3 cannot be read (line too long: [" + std::string(39, 'f') + "... (302 bytes))", afterKeys + "\n" + longHeader + "\ncross = Z\n" + beforePad,
         nullptr},
        {"a line without '='", binding + "cross B\nsquare = Z\n", "line 3 cannot be read (no '=': cross B)",
         afterKeys + "cross B\n" + beforePad, nullptr},
        {"a line too long", binding + "[debug]\n" + longLine + "\n", "line 4 cannot be read (line too long: channels = " + std::string(29, 'c') + "... (311 bytes))",
         afterDebug + longLine + "\n" + beforeDisc, nullptr},
        {"an entry before any header", "cross = Q\n" + binding,
         "line 1 cannot be read (entry outside a known section: cross = Q)", afterTop + "cross = Q\n\n[controls.keyboard]\n",
         nullptr},
        {"a header without its bracket before any other", "[controls.keyboard\ncross = Q\n" + binding,
         "line 1 cannot be read (malformed section: [controls.keyboard)", afterTop + "\n[controls.keyboard\ncross = Q\n\n[controls.keyboard]\n",
         nullptr},
        {"a line of a section under another of its names", "[keyboard]\ncross = B\nturbo B\n",
         "line 3 cannot be read (no '=': turbo B)", afterKeys + "turbo B\n" + beforePad, nullptr},
        {"a line of an options section", binding + "[Display]\nrow_1 on\n", "line 4 cannot be read (no '=': row_1 on)",
         "\n[display]\nrow_0 = on\nrow_1 on\n\n[debug]\n", nullptr},
        {"a line of a section not written this time", "[mods]\nalpha\n" + binding, "line 2 cannot be read (no '=': alpha)",
         "\npath = /picked.cue\n\n[mods]\nalpha\n", nullptr},
        {"an unknown button", binding + "sqaure = Q\nturbo = A\n", "",
         afterKeys + "sqaure = Q\nturbo = A\n" + beforePad, nullptr},
        {"an unknown key name", binding + "square = Nope\n", "", "; Square: a key name or NONE.\n; square = Nope   (not read: unknown name)\nsquare = ",
         nullptr},
        {"a key the options refuse", binding + "[display]\nspeed = 2\n", "", "\nrow_0 = on\nspeed = 2\n\n[debug]\n",
         nullptr},
        {"a value the options refuse at the write", binding + "[display]\nrow_7 = maybe\n", "",
         "\nrow_0 = on\nrow_7 = maybe\n\n[debug]\n", nullptr},
        {"a key of a section not written this time", binding + "[disc]\npth = /typed.cue\n", "",
         "\npath = /picked.cue\npth = /typed.cue\n", nullptr},
        {"a value read before the one in force", "[controls.keyboard]\ncross = Z\ncross = B\n", "",
         "; Cross (confirm): a key name or NONE.\n; cross = Z   (not read: a later line sets cross)\ncross = B\n", nullptr},
        {"a value read before the one in force, in the options' section",
         binding + "[display]\nrow_0 = off\nrow_0 = on\n", "", "\n[display]\n; row_0 = off   (not read: a later line sets row_0)\nrow_0 = on\n\n[debug]\n",
         nullptr},
        {"a value read before the one in force, under the section's other name and another case",
         "[keyboard]\nCROSS = Z\n" + binding, "", "; Cross (confirm): a key name or NONE.\n; CROSS = Z   (not read: a later line sets cross)\ncross = B\n",
         nullptr},
        {"a value that cannot be read after the one in force", binding + "cross = Nope\n", "",
         "; Cross (confirm): a key name or NONE.\n; cross = Nope   (not read: unknown name)\ncross = B\n", nullptr},
        {"a value that cannot be read after the one in force, in the options' section",
         binding + "[display]\nrow_0 = on\nrow_0 = maybe\n", "", "\n[display]\n; row_0 = maybe   (not read: the game cannot use this value)\nrow_0 = on\n\n[debug]\n",
         nullptr},
        {"a value read before one the program writes no line for", binding + "[data]\nexport_x = on\nexport_x =\n",
         "", "", "export_x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inputCfgBindingsShutdown();
        inputCfgResetState();
        inputCfgApply(&defaults);
        frameNoticeClear();
        writeText(path, c.text);
        const std::string err = aStartAndAChange(&ext);
        EXPECT_NE(err.find("controls: loaded " + path + "\n"), std::string::npos) << err;
        const std::string said = "[settings] " + path + " " + c.line +
                                 ": the rest is read; the lines that cannot be read are kept in the file as they are\n";
        EXPECT_EQ(err.find("[settings]"), !c.line.empty() ? err.find(said) : std::string::npos) << err;
        EXPECT_EQ(err.find("[settings]"), err.rfind("[settings]")) << err;
        // Each faulty line is said once, whatever read it again.
        const std::string faulty = "controls: " + path + " line ";
        for (size_t at = err.find(faulty); at != std::string::npos; at = err.find(faulty, at + 1)) {
            const std::string line = err.substr(at, err.find('\n', at) - at + 1);
            EXPECT_EQ(err.find(line), err.rfind(line)) << err;
        }
        const std::string written = readText(path);
        EXPECT_NE(written.find("\n[controls.keyboard]\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\ncross = B\n; Circle"), std::string::npos) << "the player's binding\n" << written;
        EXPECT_NE(written.find("\nlog = trace\n"), std::string::npos) << "the change\n" << written;
        EXPECT_NE(written.find("\npath = /picked.cue\n"), std::string::npos) << "the disc picked\n" << written;
        if (!c.place.empty()) {
            EXPECT_NE(written.find(c.place), std::string::npos) << written;
            EXPECT_EQ(written.find(c.place), written.rfind(c.place)) << written;
        }
        if (c.gone) {
            EXPECT_EQ(written.find(c.gone), std::string::npos) << written;
        }
        EXPECT_EQ(frameNoticeFramesLeft(), 0) << "kept: nothing to tell";
        struct stat st;
        EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0);

        // What was written reads back to itself.
        inputCfgResetState();
        inputCfgSetExt(&ext);
        InputCfg cfg = defaults;
        testing::internal::CaptureStderr();
        EXPECT_EQ(inputCfgLoadFile(path.c_str(), &cfg, collect), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("[settings]") != std::string::npos, c.line[0] != 0);
        EXPECT_EQ(render(cfg), written);
        plogSetSettings(0, "");
    }
}

// A binding typed by hand for a button the options screen does not show is
// in force, so a write keeps it: on its own line after the shown buttons of
// its section, in the order of the buttons, reading back to the same code.
// At its default no line of it is written.
TEST_F(Settings, AHandSetBindingOfAButtonNotShownOutlivesAWrite) {
    const std::string afterKeys = "start = Return\n", beforePad = "\n[controls.controller]\n";
    const std::string afterPad = "axis_left_y = lefty\n", beforeDebug = "\n[debug]\n";
    const struct {
        const char* what;
        std::string text;
        int device, slot, code;  // the binding read back
        std::string place;       // the lines written, with what stands around them; "" for no line of the slot
    } cases[] = {
        {"l2 on the keyboard", "[controls.keyboard]\nl2 = Q\n", INPUT_DEV_KEYBOARD, INPUT_BTN_L2, 20,
         afterKeys + "l2 = Q\n" + beforePad},
        {"l2 on the controller", "[controls.controller]\nl2 = x\n", INPUT_DEV_PAD, INPUT_BTN_L2, 2,
         afterPad + "l2 = x\n" + beforeDebug},
        {"two buttons on the keyboard, one unbound, in the buttons' order",
         "[controls.keyboard]\nselect = NONE\nl2 = Q\n", INPUT_DEV_KEYBOARD, INPUT_BTN_SELECT, 0,
         afterKeys + "l2 = Q\nselect = NONE\n" + beforePad},
        {"a stick only the controller has", "[controls.controller]\naxis_right_y = -rightx\n", INPUT_DEV_PAD, 19,
         0xC002, afterPad + "axis_right_y = -rightx\n" + beforeDebug},
        {"l2 on the keyboard at its default", "[controls.keyboard]\nl2 = Left Ctrl\n", INPUT_DEV_KEYBOARD,
         INPUT_BTN_L2, 224, ""},
        {"l2 on the controller at its default", "[controls.controller]\nl2 = lefttrigger\n", INPUT_DEV_PAD,
         INPUT_BTN_L2, 0x4004, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inputCfgBindingsShutdown();
        inputCfgResetState();
        inputCfgApply(&defaults);
        writeText(path, c.text);
        const std::string err = aStartAndAChange(nullptr);
        EXPECT_NE(err.find("controls: loaded " + path + "\n"), std::string::npos) << err;
        const std::string written = readText(path);
        ASSERT_NE(written.find("\nlog = trace\n"), std::string::npos) << "the change\n" << written;
        if (c.place.empty()) {
            EXPECT_EQ(written.find(std::string("\n") + inputCfgSlotName(c.slot) + " = "), std::string::npos)
                << written;
        } else {
            EXPECT_NE(written.find(c.place), std::string::npos) << written;
            EXPECT_EQ(written.find(c.place), written.rfind(c.place)) << written;
        }

        inputCfgResetState();
        InputCfg cfg = defaults;
        EXPECT_EQ(inputCfgLoadFile(path.c_str(), &cfg, collect), 0);
        EXPECT_EQ(*inputCfgSlot(&cfg, c.device, c.slot), c.code);
        EXPECT_EQ(render(cfg), written);
        plogSetSettings(0, "");
    }
    EXPECT_TRUE(messages.empty());
}

// The disc the picker remembers, up to 1023 bytes, is written on a line the
// reader takes back whole; one byte more than the longest such line is too
// long.
TEST_F(Settings, TheLongestDiscPathIsReadBack) {
    const std::string longest = "/" + std::string(1022, 'd');
    inputCfgRememberDisc(longest.c_str());
    ASSERT_EQ(inputCfgSaveFile(path.c_str(), &defaults), 0);
    inputCfgResetState();
    char disc[1024];
    ASSERT_EQ(inputCfgReadDisc(disc, sizeof disc), 1);
    EXPECT_EQ(std::string(disc), longest);

    const std::string key = "path = ";
    const struct {
        std::string line;
        const char* message;  // "" when read
    } cases[] = {
        {key + longest, ""},
        {key + longest + "d", "line 2: path too long: "},
        {key + "/a" + std::string(INPUT_CFG_MAX_DISC_LINE - key.size() - 2, ' '), ""},
        {key + "/a" + std::string(INPUT_CFG_MAX_DISC_LINE - key.size() - 1, ' '), "line 2: line too long: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.size());
        inputCfgResetState();
        messages.clear();
        InputCfg cfg = defaults;
        EXPECT_EQ(inputCfgParse(("[disc]\n" + c.line + "\n").c_str(), &cfg, collect), c.message[0] ? 1 : 0);
        if (c.message[0]) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
            EXPECT_STREQ(inputCfgDisc(), "");
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_NE(inputCfgDisc()[0], 0);
        }
    }
}

// A file whose size is not what it holds when read (it changed while read,
// or the system tells no true size) is not read in part: the rest would be
// lost at the next write. The two system files are only read: the test
// makes no write of any kind.
TEST_F(Settings, AFileThatChangesWhileReadIsNotRead) {
    const struct {
        const char* file;
        off_t size;  // as the system tells it
        const char* why;
    } cases[] = {
        {"/proc/self/status", 0, "changed while it was read (0 bytes when opened, more when read)"},
        {"/sys/kernel/profiling", 4096, "changed while it was read (4096 bytes when opened, fewer when read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        struct stat st;
        if (stat(c.file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != c.size) {
            printf("case \"%s\" skipped: no file of %lld bytes told there on this machine\n", c.file,
                   static_cast<long long>(c.size));
            continue;
        }
        inputCfgResetState();
        messages.clear();
        InputCfg cfg = defaults;
        testing::internal::CaptureStderr();
        EXPECT_EQ(inputCfgLoadFile(c.file, &cfg, collect), -2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("[settings] ") + c.file + " " + c.why +
                      ": none of it is read; it is left as it is, and this run uses the defaults and saves no "
                      "setting\n");
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(Settings, StartWritesTheDefaultsOnceAndThenLoads) {
    inputCfgInit();
    EXPECT_EQ(readText(path), render(defaults));
    inputCfgBindingsShutdown();
    writeText(path, "[keyboard]\ncross = Space\nsquare = Nope\n");
    inputCfgResetState();
    testing::internal::CaptureStderr();
    inputCfgInit();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("controls: " + path + " line 3: unknown name: square = Nope\ncontrols: loaded " + path + "\n"),
              std::string::npos)
        << err;
    InputCfg now;
    inputCfgCurrent(&now);
    EXPECT_EQ(now.kb.kc_cross, 44);
    EXPECT_EQ(now.kb.kc_square, defaults.kb.kc_square);
    EXPECT_EQ(readText(path), "[keyboard]\ncross = Space\nsquare = Nope\n");  // read, not rewritten

    // A save request is written at the next save point, once.
    inputCfgRequestSave();
    inputCapFrame();
    EXPECT_NE(readText(path).find("cross = Space\n"), std::string::npos);
    writeText(path, "edited");
    inputCapFrame();
    EXPECT_EQ(readText(path), "edited");
}

TEST_F(Settings, APickedDiscSurvivesTheFileAndIsWrittenAtStart) {
    writeText(path, "[disc]\npath = /old.cue\n");
    char disc[1024];
    ASSERT_EQ(inputCfgReadDisc(disc, sizeof disc), 1);
    EXPECT_STREQ(disc, "/old.cue");
    inputCfgRememberDisc("/new.bin");
    inputCfgInit();
    EXPECT_STREQ(inputCfgDisc(), "/new.bin");
    EXPECT_NE(readText(path).find("[disc]\npath = /new.bin\n"), std::string::npos);
    EXPECT_EQ(inputCfgReadDisc(disc, sizeof disc), 0);
    EXPECT_STREQ(inputCfgDisc(), "/new.bin");
}

TEST_F(Settings, TakeFlagRemovesEveryCopy) {
    char a0[] = "qzk", a1[] = "--export-all", a2[] = "disc.bin", a3[] = "--export-all";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    int argc = 4;
    EXPECT_EQ(inputCfgTakeFlag(&argc, argv, "--export-all"), 1);
    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "disc.bin");
    EXPECT_EQ(argv[2], nullptr);
    EXPECT_EQ(inputCfgTakeFlag(&argc, argv, "--export-all"), 0);
    // A program started with no arguments at all has only the end marker.
    char* none[] = {nullptr};
    int zero = 0;
    EXPECT_EQ(inputCfgTakeFlag(&zero, none, "--export-all"), 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(none[0], nullptr);
}

}  // namespace
