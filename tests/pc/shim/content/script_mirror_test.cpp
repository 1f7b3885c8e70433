// Technique scripts: their length with every refusal, the mirrored cases
// of each command, and many generated scripts against an independent python model.
#include "pc/script_mirror.h"

#include "pc/shim/codec_tools.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Packs each word as two bytes, low byte first, and keeps just its low 16 bits, so -1 becomes FF
// FF. Tests can therefore write parameters as signed numbers.
std::vector<uint8_t> bytes(const std::vector<int>& words) {
    std::vector<uint8_t> b;
    for (int w : words) {
        b.push_back((uint8_t)(w & 0xFF));
        b.push_back((uint8_t)((w >> 8) & 0xFF));
    }
    return b;
}

// Reads `len` bytes back as signed words, so FF FF returns as -1 while 255 stays 255. An odd last
// byte is dropped, and `len` must not exceed the vector's size.
std::vector<int> words(const std::vector<uint8_t>& b, int len) {
    std::vector<int> w;
    for (int i = 0; i + 1 < len; i += 2) w.push_back((int16_t)(b[i] | b[i + 1] << 8));
    return w;
}

// The length is counted in bytes with the closing command included: {11, 30, 0} is three words, so
// 6. A refusal returns -1 and names the word it stopped at, and a success must leave the reason
// empty.
TEST(ScriptLength, CommandsAndEveryRefusal) {
    struct Case {
        std::vector<int> script;
        int length;
        const char* why;
    } cases[] = {
        {{11, 30}, -1, "the script ends at word 2 without a closing command (0 or 255)"},
        {{11, 30, 0}, 6, ""},
        {{}, -1, "the script ends at word 0 without a closing command (0 or 255)"},
        {{255}, 2, ""},
        {{1, 5, 8, 9, 7, 1, 2, 10, 3, 4, 0}, 22, ""},
        {{2, 5, 1, 4, 9, 0}, 12, ""},  // model 5 with word 3 of 4 takes 5 words
        {{2, 5, 1, 3, 0}, 10, ""},
        {{2, 3, 0, 0, 0, 0}, -1, "model command 3 at word 0: the script ends inside it (it needs 7 words)"},
        {{2, 10, 0, 0}, -1, "model command 10 at word 0 is not one the game has"},
        {{3, 1, 0, 0}, 8, ""},
        {{3, 2, 0, 0, 0, 0, 0}, 14, ""},
        {{4, 1, 5, 0}, 8, ""},
        {{4, 2, -1, 0}, 8, ""},
        {{4, 2, 3, 0, 0, 0}, 12, ""},
        {{5, 0, 1, 2}, -1, "camera command at word 0: the script ends inside it (it needs 17 words)"},
        {{5, 0, 0, 2, 0}, 10, ""},
        {{6, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 20, ""},
        {{11, 3, 12, 0}, -1, "command 12 at word 2 is not one the game has"},
        {{11}, -1, "wait command at word 0: the script ends inside it (it needs 2 words)"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = bytes(c.script);
        char why[160] = "";
        EXPECT_EQ(scriptLength(b.data(), b.size(), why, sizeof why), c.length) << c.why;
        EXPECT_STREQ(why, c.why);
    }
    // An odd last byte is no word.
    std::vector<uint8_t> b = bytes({11, 3, 0});
    // The cut leaves five bytes, which hold the words 11 and 3 but not the whole closing 0. The
    // null buffer of size 0 shows that a caller may go without the reason.
    EXPECT_EQ(scriptLength(b.data(), b.size() - 1, nullptr, 0), -1);
}

ScriptPlace place(int h, int d) { return ScriptPlace{h, d}; }

// Side 1 is the enemy side and 0 the partner's. `out` and `why` are overwritten by each call, and
// a refusal leaves `out` empty, so a test can't read words of an earlier conversion.
int convert(const std::vector<int>& script, int fromEnemy, int toEnemy, std::vector<int>* out, std::string* why,
            ScriptPlace from = {0, 0}, ScriptPlace to = {0, 0}) {
    std::vector<uint8_t> in = bytes(script), o(in.size() + 2);
    char reason[200] = "";
    int n = scriptConvert(in.data(), in.size(), fromEnemy, from, toEnemy, to, o.data(), o.size(), reason, sizeof reason);
    *out = n > 0 ? words(o, n) : std::vector<int>{};
    *why = reason;
    return n;
}

TEST(ScriptConvert, CamerasAnglesAndEqualSides) {
    std::vector<int> out;
    std::string why;
    ASSERT_EQ(convert({5, 0, 0, 2, 0}, 1, 0, &out, &why), 10) << why;
    EXPECT_EQ(out, (std::vector<int>{5, 0, 0, 6, 0}));
    EXPECT_EQ(convert({11, 1, 5, 0, 0, 4, 0}, 1, 0, &out, &why), -1);
    EXPECT_EQ(why, "camera 4 at word 2 has no counterpart on the other side (a partner's top view)");
    // A view of its own makes the camera command 17 words long; the closing 0 is the 18th. With
    // the script complete, the length check passes and the refusal can only come from mode 1 in
    // word 2.
    std::vector<int> view(17, 0);
    view[0] = 5;
    view[2] = 1;
    view.push_back(0);
    EXPECT_EQ(convert(view, 0, 1, &out, &why), -1);
    EXPECT_EQ(why, "camera command at word 0: a camera with a view of its own (mode 1) cannot be mirrored");
    // The mirrored angle is 2048 minus the old one, brought back by a full turn of 4096 when it
    // leaves the range: -1024 gives 3072, which becomes -1024 again.
    for (auto [angle, want] : std::vector<std::pair<int, int>>{{0, 2048}, {512, 1536}, {1024, 1024}, {-1024, -1024}}) {
        ASSERT_EQ(convert({2, 4, 1, 0, angle, 7, 0, 0}, 1, 0, &out, &why), 16) << why;
        EXPECT_EQ(out, (std::vector<int>{2, 4, 4, 0, want, -7, 0, 0})) << angle;
    }
    const std::vector<int> script = {2, 4, 1, 0, 512, 7, 0, 5, 0, 0, 2, 255};
    for (int side : {0, 1}) {
        ASSERT_EQ(convert(script, side, side, &out, &why), 24);
        EXPECT_EQ(out, script);
    }
    std::vector<uint8_t> in = bytes(script), small(10);
    char reason[80] = "";
    EXPECT_EQ(scriptConvert(in.data(), in.size(), 1, {}, 0, {}, small.data(), small.size(), reason, sizeof reason), -1);
    EXPECT_STREQ(reason, "no room for the converted script (24 bytes)");
    // The move adds the difference of the two places, 10 here, to the position: 32767 + 10 =
    // 32777, past the largest signed 16-bit value.
    EXPECT_EQ(convert({2, 3, 0, 0, 32767, 0, 0, 0}, 1, 0, &out, &why, place(0, 0), place(10, 0)), -1);
    EXPECT_EQ(why, "model command 3 at word 0: a position of 32777 does not fit 16 bits once it is moved");
}

TEST(ScriptConvert, PartnerToEnemyToPartnerGivesBackTheScript) {
    const std::vector<int> script = {2, 3, 0, 0, 40, -300, 0,   2, 3, 2, 0, 5, 90, 0,    2, 4, 6, 0, 700, 12, 0,
                                     3, 2, 0, 0, 15, -80,    3, 2, 0, 0, 5, 60,  6, 2,   0, 0, 9, 30, 0, -400, 3,
                                     6, 2, 0, 0, 9, -30, 0, 100, 3, 5, 0, 0, 1, 5, 0, 0, 7, 0};
    const ScriptPlace partner = place(20, 900), enemy = place(-15, 1400);
    std::vector<int> there, back;
    std::string why;
    ASSERT_GT(convert(script, 0, 1, &there, &why, partner, enemy), 0) << why;
    // Without this check a conversion that changed nothing would pass the round trip too.
    EXPECT_NE(there, script);
    ASSERT_GT(convert(there, 1, 0, &back, &why, enemy, partner), 0) << why;
    EXPECT_EQ(back, script);
}

// Many scripts of every command, with values near the edges, against the
// python model: the same result word for word, or a refusal from both.
TEST(ScriptConvert, GeneratedScriptsMatchThePythonModel) {
    const std::string py = codec_test::pythonWith("sys");
    if (py.empty()) GTEST_SKIP() << "no python3";
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so each run tests the same scripts. Its
    // lowest bits repeat with short periods, hence the shift by 8 before the remainder. Results
    // are 0..n-1, and n must not be 0.
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto value = [&]() -> int {
        static const int edges[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 0x7FFF, -32768, 32767, 2048, -2048, 2047, 4096};
        return next(3) ? edges[next(sizeof edges / sizeof edges[0])] : (int)next(4000) - 2000;
    };
    std::string input;
    std::vector<std::vector<int>> scripts;
    std::vector<std::vector<int>> places;
    for (int k = 0; k < 600; k++) {
        std::vector<int> w;
        const int commands = 1 + (int)next(6);
        for (int c = 0; c < commands; c++) {
            static const int cmds[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 2, 3, 6, 5};
            const int cmd = cmds[next(sizeof cmds / sizeof cmds[0])];
            w.push_back(cmd);
            const int extra = (int)next(10);
            // Between 2 and 11 parameters follow, whatever the command needs, so scripts can run
            // short or have leftovers read as commands. The first is kept small, 0..10 for command
            // 2 and 0..2 otherwise, so that valid forms turn up.
            for (int i = 0; i < extra + 2; i++) w.push_back(i == 0 && cmd == 2 ? (int)next(11) : i == 0 ? (int)next(3) : value());
        }
        if (next(8)) w.push_back(next(2) ? 0 : 255);
        const int fe = (int)next(2), te = next(4) ? 1 - fe : fe;
        // Entries in braces are evaluated left to right, so the draws keep their order. That order
        // is from side, to side, from place, to place, both in the input line and in the call to
        // `convert` below.
        std::vector<int> p = {fe, te, (int)next(200) - 100, (int)next(3000), (int)next(200) - 100, (int)next(3000)};
        for (int v : p) input += std::to_string(v) + " ";
        for (int v : w) input += std::to_string(v) + " ";
        input += "\n";
        scripts.push_back(w);
        places.push_back(p);
    }
    codec_test::TempDir tmp;
    codec_test::writeFile(tmp.file("in.txt"), input);
    std::string out;
    ASSERT_EQ(codec_test::run(py + " " + QZK_SOURCE_DIR + "/tests/pc/shim/script_mirror_reference.py < " + tmp.file("in.txt"), &out), 0) << out;
    size_t at = 0;
    int converted = 0;
    for (size_t k = 0; k < scripts.size(); k++) {
        const size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::vector<int>& p = places[k];
        std::vector<int> got;
        std::string why;
        const int n = convert(scripts[k], p[0], p[1], &got, &why, place(p[2], p[3]), place(p[4], p[5]));
        std::string mine = n < 0 ? "fail" : "ok";
        // The model's words are compared as unsigned 16-bit numbers, so -1 has to be written as
        // 65535. A refusal has no words and leaves "fail" alone.
        for (int v : got) mine += " " + std::to_string(v & 0xFFFF);
        EXPECT_EQ(mine, line) << "script " << k << ": " << why;
        converted += n > 0;
    }
    EXPECT_GT(converted, 40);  // the cases reach beyond refusals
}

}  // namespace
