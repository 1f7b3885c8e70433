/*
 * Tables of command-line and environment text go through the start-up parsers, and the results are
 * compared with fixed values. The parsers answer bad input in two ways. Frame counts, art regions
 * and the window size fall back to a usable value and return, while a faulty capture list ends the
 * process with exit code 2 and a message on standard error, so its cases run as death tests. A
 * capture list passes two stages: parsing checks its form, and validation then checks the indices
 * against the frame budget.
 */
#include "pc/boot.h"

#include "fixtures/death_style.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Only digits at the very start count, so a sign or a leading space gives 0, where atoi would skip
// the space. Leading zeros do not mean octal: "000042" is 42, not 34. One past INT32_MAX,
// 2147483648, stays at INT32_MAX instead of wrapping to a negative count.
TEST(BootArgs, ParseFramesReadsLeadingNumeralsAndSaturates) {
    struct {
        const char* text;
        int32_t want;
    } cases[] = {
        {"300", 300},         {"0", 0},
        {"12abc", 12},        {"abc", 0},
        {"", 0},              {nullptr, 0},
        {"-5", 0},            {" 7", 0},
        {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX}, {"000042", 42},
    };
    for (auto& c : cases) EXPECT_EQ(parseFrames(c.text), c.want) << (c.text ? c.text : "(null)");
}

// The list keeps the order it was written in, so "5,1,3" is not sorted. Eight entries are the most
// that fit, and "08" is 8, which an octal reading could not give.
TEST(BootArgs, CaptureListsThatParse) {
    struct {
        const char* text;
        std::vector<int32_t> want;
    } cases[] = {
        {"0", {0}},
        {"5,1,3", {5, 1, 3}},
        {"2147483647", {INT32_MAX}},
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"007,08", {7, 8}},
    };
    for (auto& c : cases) {
        int32_t out[BOOT_CAPTURE_MAX];
        int n = parseCaptureList(c.text, out, BOOT_CAPTURE_MAX);
        // Only the first n slots are compared; the rest of out is uninitialised.
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.want) << c.text;
    }
}

// The label becomes the end of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct Misuse {
    const char* label;
    const char* text;
    const char* message;  // regular expression of standard error
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const Misuse& m, std::ostream* os) { *os << m.label; }

class CaptureListMisuse : public ::testing::TestWithParam<Misuse> {};

TEST_P(CaptureListMisuse, ExitsWithCode2AndItsMessage) {
    qzktest::ThreadsafeDeaths deaths;
    const Misuse& m = GetParam();
    int32_t out[BOOT_CAPTURE_MAX];
    // The call runs in a child process, so its exit does not end the test program. A parser that
    // returned instead of exiting would fail the case.
    EXPECT_EXIT(parseCaptureList(m.text, out, BOOT_CAPTURE_MAX), ::testing::ExitedWithCode(2), m.message);
}

// Each message quotes the list from the fault onwards, not from its start: "1,-2" is reported at
// -2 and "1,,2" at ,2. The parentheses are escaped because the messages are regular expressions,
// and ^ with \n$ makes the message everything the child may print.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureListMisuse,
    ::testing::Values(
        Misuse{"empty", "", "^boot: capture list is empty\n$"},
        Misuse{"letter", "a1", "^boot: malformed capture list at a1 \\(expected digits\\)\n$"},
        Misuse{"sign", "1,-2", "^boot: malformed capture list at -2 \\(expected digits\\)\n$"},
        Misuse{"leading_comma", ",1", "^boot: malformed capture list at ,1 \\(expected digits\\)\n$"},
        Misuse{"overflow", "1,2147483648,3", "^boot: capture index overflows INT_MAX at 2147483648,3\n$"},
        Misuse{"overflow_digits", "99999999999", "^boot: capture index overflows INT_MAX at 99999999999\n$"},
        Misuse{"ninth", "1,2,3,4,5,6,7,8,9", "^boot: capture list has more than 8 entries\n$"},
        Misuse{"repeated_comma", "1,,2", "^boot: malformed capture list at ,2 \\(repeated ','\\)\n$"},
        Misuse{"trailing_comma", "1,2,", "^boot: malformed capture list at end \\(trailing ','\\)\n$"},
        Misuse{"other_separator", "1;2", "^boot: malformed capture list at ;2 \\(expected ','\\)\n$"},
        Misuse{"space", "1, 2", "^boot: malformed capture list at  2 \\(expected digits\\)\n$"}),
    [](const auto& info) { return std::string(info.param.label); });

// With a budget of frames, the valid indices run from 0 to frames - 1, so 300 is already out of a
// run of 300.
struct Invalid {
    const char* label;
    std::vector<int32_t> indices;
    int32_t frames;
    const char* message;
};

void PrintTo(const Invalid& m, std::ostream* os) { *os << m.label; }

class CaptureListInvalid : public ::testing::TestWithParam<Invalid> {};

TEST_P(CaptureListInvalid, ExitsWithCode2AtTheFirstFault) {
    qzktest::ThreadsafeDeaths deaths;
    const Invalid& m = GetParam();
    EXPECT_EXIT(validateCaptureList(m.indices.data(), static_cast<int>(m.indices.size()), m.frames),
                ::testing::ExitedWithCode(2), m.message);
}

// The earliest faulty entry decides the message. In {7, 7, 500} the second 7 comes before the 500,
// so the duplicate is reported; in {400, 400} the first 400 is out of the run before there is a
// second one to compare.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureListInvalid,
    ::testing::Values(
        Invalid{"zero_twice", {0, 0}, 300, "^boot: duplicate capture index 0\n$"},
        Invalid{"out_of_run", {300}, 300,
                "^boot: capture index 300 is out of run \\(frames budget is 300, valid indices are 0..299\\)\n$"},
        Invalid{"negative", {4, -1}, 300, "^boot: capture index -1 is negative\n$"},
        Invalid{"first_fault_wins", {7, 7, 500}, 300, "^boot: duplicate capture index 7\n$"},
        Invalid{"range_before_duplicate", {400, 400}, 300, "^boot: capture index 400 is out of run"}),
    [](const auto& info) { return std::string(info.param.label); });

// These calls run in the test process itself, so a wrongly refused list would end the whole
// program with code 2 instead of failing one test. 299 is the last valid index of a budget of 300.
TEST(BootArgs, ValidCaptureListsPass) {
    const int32_t a[] = {0, 299, 5};
    validateCaptureList(a, 3, 300);
    const int32_t b[] = {100000};
    validateCaptureList(b, 1, 0);  // without a budget any index is in the run
    SUCCEED();
}

// Reading stops at the first malformed group and keeps the regions before it, so "1,2,3,4;5,6,7"
// gives one region and "1,2,3,4x" none. Numbers follow C's prefixes (0x10 is 16, 010 is 8) and
// come out as signed 16-bit values, so 65535 is -1. A ninth region is dropped silently, where a
// ninth capture index is an error.
TEST(BootArgs, ArtRegions) {
    struct {
        const char* text;
        std::vector<PcArtRegion> want;
    } cases[] = {
        {"640,0,64,256", {{640, 0, 64, 256}}},
        {"1,2,3,4;5,6,7,8", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"1,2,3,4;", {{1, 2, 3, 4}}},
        {"0x10,010,-1,4", {{16, 8, -1, 4}}},
        {"65535,32768,0,0", {{-1, -32768, 0, 0}}},
        {"1,2,3,4;5,6,7", {{1, 2, 3, 4}}},
        {"1,2,3,4x", {}},
        {"1,2,3", {}},
        {"x", {}},
        {"", {}},
        {"1,2,3,4;;5,6,7,8", {{1, 2, 3, 4}}},
        {"1,1,1,1;2,2,2,2;3,3,3,3;4,4,4,4;5,5,5,5;6,6,6,6;7,7,7,7;8,8,8,8;9,9,9,9",
         {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7},
          {8, 8, 8, 8}}},
    };
    for (auto& c : cases) {
        PcArtRegion out[BOOT_ART_REGION_MAX];
        int n = parseArtRegions(c.text, out, BOOT_ART_REGION_MAX);
        // This must be an ASSERT: the loop below indexes c.want up to n and would run past its end
        // if the counts differed.
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(out[i].x, c.want[i].x) << c.text;
            EXPECT_EQ(out[i].y, c.want[i].y) << c.text;
            EXPECT_EQ(out[i].w, c.want[i].w) << c.text;
            EXPECT_EQ(out[i].h, c.want[i].h) << c.text;
        }
    }
    PcArtRegion two[2];
    // The limit is the caller's argument and not the constant: three regions into an array of two
    // give 2.
    EXPECT_EQ(parseArtRegions("1,1,1,1;2,2,2,2;3,3,3,3", two, 2), 2);
}

// The whole text must be WIDTHxHEIGHT with a small x and both sizes from 1 to 4096. One bad half
// discards both, so "640x4097" gives 320x240 and not 640x240. Unset and empty mean the default
// without a warning.
TEST(BootArgs, WindowSizeFromTheEnvironment) {
    struct {
        const char* value;  // null: unset
        int32_t w, h;
        bool warned;
    } cases[] = {
        {nullptr, 320, 240, false},  {"", 320, 240, false},      {"640x480", 640, 480, false},
        {"4096x4096", 4096, 4096, false}, {"1x1", 1, 1, false},  {"640x480p", 320, 240, true},
        {"5000x480", 320, 240, true}, {"640x4097", 320, 240, true}, {"0x480", 320, 240, true},
        {"640X480", 320, 240, true}, {"640x", 320, 240, true},   {"x480", 320, 240, true},
        {"-640x480", 320, 240, true}, {"99999999999x1", 320, 240, true},
    };
    for (auto& c : cases) {
        if (c.value)
            setenv("QZK_WINDOW", c.value, 1);
        else
            unsetenv("QZK_WINDOW");
        // Starting from 0 shows that the default is really written, since 0 is no expected size.
        int32_t w = 0, h = 0;
        ::testing::internal::CaptureStderr();
        pcWindowSize(&w, &h);
        std::string err = ::testing::internal::GetCapturedStderr();
        const char* label = c.value ? c.value : "(unset)";
        EXPECT_EQ(w, c.w) << label;
        EXPECT_EQ(h, c.h) << label;
        // c.value is null only in the unset case, which expects no warning, so null is never added
        // to the string.
        std::string want = c.warned ? std::string("boot: ignoring QZK_WINDOW=") + c.value +
                                          " (expected WIDTHxHEIGHT, for example 640x480)\n"
                                    : "";
        EXPECT_EQ(err, want) << label;
    }
    // The environment belongs to the process, so the last case's value would otherwise reach later
    // tests.
    unsetenv("QZK_WINDOW");
}

TEST(BootArgs, UsageTextIsExact) {
    ::testing::internal::CaptureStderr();
    bootPrintUsage("qzk");
    std::string got = ::testing::internal::GetCapturedStderr();
    // The text is compared whole, so a change to the usage must be made here too. The last two
    // literals join into one printed line.
    const char* want =
        "usage: qzk <disc.bin> [frames] [screenshot.png] [art-frame] [keys] [capture-list] [art-regions]\n"
        "      <frames>: the number of presented frames; 0 keeps the default 300\n"
        "      <keys>: the scripted pad's tokens: key names,\n"
        "              barriers ('wait', 'field', ...), 'battle@<frame>:<keys>',\n"
        "              which fires the real battle (the bare 'battle' token's\n"
        "              lane) and presses <keys> -- a key name each,\n"
        "              ','-separated with an optional hold-frame count after\n"
        "              one -- <frame> frames after the fire,\n"
        "              'warp:<stage>[,<progress>]', which jumps the first frame\n"
        "              straight into a field stage (no menu play)\n"
        "      <capture-list> (T30): comma-separated zero-based frame indices, one PNG per index\n"
        "      <art-regions>: \"x,y,w,h;...\" halfword VRAM rects for the art dump; default is the country-select "
        "layout\n";
    EXPECT_EQ(got, want);
}

// Four regions are set and the remaining slots must be all zero, so a fifth default added to the
// table fails here.
TEST(BootArgs, DefaultArtRegions) {
    const PcArtRegion want[4] = {{640, 0, 64, 256}, {0, 496, 256, 1}, {320, 0, 64, 256}, {384, 256, 64, 384}};
    for (int i = 0; i < BOOT_ART_REGION_MAX; i++) {
        PcArtRegion w = i < 4 ? want[i] : PcArtRegion{0, 0, 0, 0};
        EXPECT_EQ(DEFAULT_ART_REGIONS[i].x, w.x);
        EXPECT_EQ(DEFAULT_ART_REGIONS[i].y, w.y);
        EXPECT_EQ(DEFAULT_ART_REGIONS[i].w, w.w);
        EXPECT_EQ(DEFAULT_ART_REGIONS[i].h, w.h);
    }
}

}  // namespace
