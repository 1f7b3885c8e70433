/*
 * Checks how the model baker evaluates glTF animation samplers and how it turns motion slot
 * entries from JSON into specs. One table of samplers is compared with the output of a Python
 * script and with its own stored key values; two quaternion pairs are checked halfway against
 * results worked out by hand. The spec tests run makeSpec inside a bake that gives either success
 * or an error text, so accepted entries and refusals can both be compared as strings.
 */
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_tools.h"
#include "qzk_test_paths.h"

namespace {

using bake_test::Bake;

// Owns the key times and values that a bake::Sampler points to. vals holds nc numbers per key, or
// 3 * nc for a cubic one: in-tangent, value, out-tangent. interp goes to the script and interpCode
// to the evaluator, so the two must agree.
struct TestSampler {
    const char* interp;
    int interpCode, nc, isQuat;
    std::vector<double> times, vals;
};

// Covers two keys at one time (0.5), quaternion neighbours of opposite sign, and a sampler with
// one key. The cubic rows have 3 keys, so they need 3 * 3 * 3 = 27 and 3 * 3 * 4 = 36 numbers.
std::vector<TestSampler> samplers() {
    const double h = std::sqrt(0.5);
    return {
        {"LINEAR", bake::INTERP_LINEAR, 3, 0, {0, 0.5, 0.5, 2}, {0, 1, 2, 4, -1, 0, 5, 5, 5, 1, 1, 1}},
        {"STEP", bake::INTERP_STEP, 3, 0, {0.25, 1, 1.5}, {1, 1, 1, 2, 2, 2, 0.5, 0.5, 0.5}},
        {"LINEAR", bake::INTERP_LINEAR, 4, 1, {0, 1, 2, 3}, {0, 0, 0, 1, 0, 0, h, h, 0, 0, -h, -h, 0, 0.0001, 0, -1}},
        {"CUBICSPLINE", bake::INTERP_CUBIC, 3, 0, {0, 1, 3}, {1, 0, 0, 0, 0, 0, 2, 1, 0, -1, 2, 0, 1, 1,
                                                              1, 0, 3, 0, 4, 0, 1, 1, 1, 1,  0, 0, 0}},
        {"CUBICSPLINE", bake::INTERP_CUBIC, 4, 1, {0, 0.5, 1.25}, {0,   0, 0, 0, 0, 0, 0,  1, 0, 0.3, 0, 0,
                                                                   0,   0, 0, 0, 0, 0, h,  h, 0, 1,   0, 0,
                                                                   0.2, 0, 0, 0, 0, 0, -1, 0, 0, 0,   0, 0}},
        {"LINEAR", bake::INTERP_LINEAR, 3, 0, {0.7}, {3, 2, 1}},
    };
}

// The result borrows the vectors of s, so s must outlive it and not be resized.
bake::Sampler view(const TestSampler& s) {
    return bake::Sampler{int(s.times.size()), s.nc, s.interpCode, s.times.data(), s.vals.data()};
}

std::vector<double> at(const TestSampler& s, double t) {
    bake::Sampler sm = view(s);
    std::vector<double> out(size_t(s.nc));
    bake::evalSampler(out.data(), &sm, t, s.isQuat);
    return out;
}

// Each sampler becomes one input line: interp, nc and isQuat, then times, values and query times,
// parted by bars. The script answers with a line per sampler and nc numbers per query in the same
// order, so the results are matched by position.
TEST(ModelBakeMotion, SamplersEqualAPythonTranscriptionOfTheGltfFormulas) {
    std::string py = codec_test::pythonWith("math");
    if (py.empty()) GTEST_SKIP() << "python3 not found";
    codec_test::TempDir dir;
    std::ostringstream in;
    // 17 significant digits carry a double through text unchanged. With the default of 6,
    // sqrt(0.5) would arrive as 0.707107, about 2e-7 off and far beyond the 1e-12 allowed below.
    in.precision(17);
    std::vector<std::vector<double>> queries;
    for (const TestSampler& s : samplers()) {
        in << s.interp << " " << s.nc << " " << s.isQuat << " |";
        for (double t : s.times) in << " " << t;
        in << " |";
        for (double v : s.vals) in << " " << v;
        in << " |";
        std::vector<double> q;
        // Reaches 0.1 past both ends, so times outside the keys are compared too. The single key
        // at 0.7 is queried from 0.6 to 0.8.
        double lo = s.times.front() - 0.1, hi = s.times.back() + 0.1;
        for (int i = 0; i < 1000; i++) q.push_back(lo + (hi - lo) * i / 999);
        for (double t : s.times) q.push_back(t);  // exactly at the keys
        for (double t : q) in << " " << t;
        in << "\n";
        queries.push_back(q);
    }
    codec_test::writeFile(dir.file("in.txt"), in.str());
    std::string out;
    ASSERT_EQ(
        codec_test::run(py + " " QZK_SOURCE_DIR "/tests/fixtures/model/samplers.py < " + dir.file("in.txt"), &out), 0)
        << out;
    std::istringstream lines(out);
    std::vector<TestSampler> all = samplers();
    for (size_t i = 0; i < all.size(); i++) {
        std::string line;
        std::getline(lines, line);
        std::istringstream words(line);
        for (double t : queries[i]) {
            std::vector<double> got = at(all[i], t);
            for (int c = 0; c < all[i].nc; c++) {
                std::string w;
                words >> w;
                ASSERT_NEAR(got[size_t(c)], std::strtod(w.c_str(), nullptr), 1e-12) << i << " t=" << t << " c=" << c;
            }
        }
    }
}

// The quaternion key (0, 0.0001, 0, -1) is slightly longer than 1, so normalising it on the way
// out would fail the exact comparison.
TEST(ModelBakeMotion, KeyTimesGiveTheKeyValueExactly) {
    for (const TestSampler& s : samplers()) {
        bool cubic = s.interpCode == bake::INTERP_CUBIC;
        for (size_t k = 0; k < s.times.size(); k++) {
            // Of two keys at one time the later one holds from there on.
            size_t key = k;
            while (key + 1 < s.times.size() && s.times[key + 1] == s.times[k]) key++;
            // In the first sampler k = 1 moves on to key 2, as both lie at 0.5, so 5, 5, 5 is
            // wanted and not 4, -1, 0.
            std::vector<double> got = at(s, s.times[k]);
            // A cubic key's value is the middle one of its three groups: key 1 with nc = 3 starts
            // at (3 * 1 + 1) * 3 = 12. A linear or step key 1 starts at 3.
            for (int c = 0; c < s.nc; c++)
                EXPECT_EQ(got[size_t(c)], s.vals[(cubic ? 3 * key + 1 : key) * size_t(s.nc) + size_t(c)])
                    << s.interp << " key " << k;
        }
    }
}

// q and -q are the same rotation, but their plain average is zero. One sign has to be turned
// before blending, and then halfway is the first key itself.
TEST(ModelBakeMotion, OppositeSignsHalfwayGiveTheRotation) {
    const double h = std::sqrt(0.5);
    TestSampler s{"LINEAR", bake::INTERP_LINEAR, 4, 1, {0, 1}, {0, 0, h, h, 0, 0, -h, -h}};
    std::vector<double> got = at(s, 0.5);
    EXPECT_NEAR(got[2], h, 1e-15);
    EXPECT_NEAR(got[3], h, 1e-15);
    s.vals = {0, 0, 0, 1, 0, 1, 0, 0};  // far apart: the slerp branch
    // The dot product is 0, so both slerp weights are sin(45°) / sin(90°) = sqrt(0.5), which puts
    // h in y and w.
    got = at(s, 0.5);
    EXPECT_NEAR(got[1], h, 1e-15);
    EXPECT_NEAR(got[3], h, 1e-15);
}

std::vector<std::string> names(int n, const char* fmt) {
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) {
        char b[64];
        snprintf(b, sizeof b, fmt, i);
        v.push_back(b);
    }
    return v;
}

// The slot entry table: each row the slot, its JSON value, and the expected motion or message.
TEST(ModelBakeMotion, SlotEntriesBecomeSpecs) {
    // "hit" stands at 1 and at 3. The first case wants 3, so the later duplicate wins.
    std::vector<std::string> anims = {"idle", "hit", "walk", "hit"};
    // Defaults depend on the slot: the cases for 0 and 1 loop and blend in over 0 frames, those
    // for 3 and 5 do not loop and blend in over 10. An explicit "loop" leaves blendIn alone.
    // Fractions of a frame are dropped towards zero, 4.9 to 4 and -2.7 to -2. With two faults in
    // one entry, a wrong animation or speed is reported before a wrong "end".
    struct Case {
        int slot;
        const char* json;
        const char* want;  // "anim loop hold blendIn blendOut loopStart speed" or the message
    } cases[] = {
        {3, R"("hit")", "3 0 0 10 10 0 1"},
        {1, R"("idle")", "0 1 0 0 10 0 1"},
        {0, R"({"animation": "walk"})", "2 1 0 0 10 0 1"},
        // A speed above 0; a value of another kind is refused with the value,
        // not baked at the speed of 1.
        {5, R"({"animation": "walk", "speed": 0})", "motion slot 5: \"speed\" 0 is not a number above 0"},
        {5, R"({"animation": "walk", "speed": -1})", "motion slot 5: \"speed\" -1 is not a number above 0"},
        {5, R"({"animation": "walk", "speed": 1e-9})", "2 0 0 10 10 0 1e-09"},
        {5, R"({"animation": "walk", "speed": "fast"})", "motion slot 5: \"speed\" \"fast\" is not a number above 0"},
        {5, R"({"animation": "walk", "speed": 2.5})", "2 0 0 10 10 0 2.5"},
        // "loop" is true or false; a text, a list or a number, 0 and 1 too,
        // is no answer.
        {5, R"({"animation": "walk", "loop": "yes"})", "motion slot 5: \"loop\" \"yes\" is not true or false"},
        {5, R"({"animation": "walk", "loop": ""})", "motion slot 5: \"loop\" \"\" is not true or false"},
        {0, R"({"animation": "walk", "loop": 0})", "motion slot 0: \"loop\" 0 is not true or false"},
        {5, R"({"animation": "walk", "loop": 1})", "motion slot 5: \"loop\" 1 is not true or false"},
        {5, R"({"animation": "walk", "loop": 2})", "motion slot 5: \"loop\" 2 is not true or false"},
        {0, R"({"animation": "walk", "loop": false})", "2 0 0 0 10 0 1"},
        {5, R"({"animation": "walk", "loop": true})", "2 1 0 10 10 0 1"},
        {5, R"({"animation": "walk", "loop": null})", "2 0 0 10 10 0 1"},
        {5, R"({"animation": "walk", "loop": [1]})", "motion slot 5: \"loop\" [...] is not true or false"},
        {5, R"({"animation": "walk", "loop": {}})", "motion slot 5: \"loop\" {...} is not true or false"},
        {5, R"({"animation": "walk", "blendIn": 4.9, "blendOut": -2.7, "loopStart": 3})", "2 0 0 4 -2 3 1"},
        {5, R"({"animation": "walk", "loopStart": "3"})",
         "motion slot 5: \"loopStart\" \"3\" is not a number of frames from -2147483648 to 2147483647"},
        {5, R"({"animation": "walk", "blendIn": 2147483647, "blendOut": -2147483648})", "2 0 0 2147483647 -2147483648 0 1"},
        {5, R"({"animation": "walk", "blendIn": 2147483648})",
         "motion slot 5: \"blendIn\" 2147483648 is not a number of frames from -2147483648 to 2147483647"},
        {5, R"({"animation": "walk", "blendOut": -2147483649})",
         "motion slot 5: \"blendOut\" -2147483649 is not a number of frames from -2147483648 to 2147483647"},
        {5, R"({"animation": "walk", "blendIn": 1e10})",
         "motion slot 5: \"blendIn\" 10000000000 is not a number of frames from -2147483648 to 2147483647"},
        {5, R"({"animation": "walk", "loopStart": -1e300})",
         "motion slot 5: \"loopStart\" -1e+300 is not a number of frames from -2147483648 to 2147483647"},
        {5, R"({"animation": "walk", "end": "hold"})", "2 0 1 10 10 0 1"},
        {5, R"({"animation": "walk", "end": "idle"})", "2 0 0 10 10 0 1"},
        {5, R"({"animation": "walk", "end": "stop"})", "motion slot 5: \"end\" is \"idle\" or \"hold\", not \"stop\""},
        {5, R"({"animation": "walk", "end": 1})", "motion slot 5: \"end\" is \"idle\" or \"hold\", not 1"},
        {5, R"({"animation": "run", "end": "stop"})",
         "motion slot 5: the glTF has no animation \"run\" (it has: idle, hit, walk, hit)"},
        {5, R"({"animation": "walk", "speed": 0, "end": "stop"})", "motion slot 5: \"speed\" 0 is not a number above 0"},
        {7, R"(3)", "motion slot 7: expected an animation name or {\"animation\": ...}"},
        {7, R"({"anim": "walk"})", "motion slot 7: expected an animation name or {\"animation\": ...}"},
        {7, R"({"animation": 2})", "motion slot 7: expected an animation name or {\"animation\": ...}"},
        {7, R"({"animation": "walk", "blend": 2})", "motion slot 7: unknown key \"blend\" (did you mean \"blendIn\"?)"},
    };
    for (const Case& c : cases) {
        // An entry may be a bare string or number, so it is wrapped as member v of an object and
        // fetched back from there.
        std::string text = std::string(R"({"v": )") + c.json + "}";
        ExtJson doc{};
        ASSERT_EQ(extJsonParse(text.data(), text.size(), &doc), 0) << text;
        // The AnimList points into ptrs, and ptrs into anims, so both must stay unchanged until
        // makeSpec is done.
        std::vector<const char*> ptrs;
        for (const std::string& s : anims) ptrs.push_back(s.c_str());
        bake::AnimList al{int(ptrs.size()), ptrs.data()};
        bake::Spec sp{};
        Bake k;
        std::string got;
        // run gives 0 if the callback reached its end; otherwise err() holds the refusal. Both
        // outcomes land in got, so one table column serves them.
        if (k.run([&](bake::Bk* b) { bake::makeSpec(b, &sp, c.slot, extJsonGet(&doc, "v"), &al); }) == 0) {
            std::ostringstream o;
            EXPECT_EQ(sp.used, 1);
            o << sp.anim << " " << sp.loop << " " << sp.hold << " " << sp.blendIn << " " << sp.blendOut << " "
              << sp.loopStart << " " << sp.speed;
            got = o.str();
        } else {
            got = k.err();
        }
        EXPECT_EQ(got, c.want) << c.json;
        extJsonFree(&doc);
    }
}

TEST(ModelBakeMotion, TheUnknownNameMessageListsWhatFits) {
    auto message = [](const std::vector<std::string>& list) {
        std::vector<const char*> ptrs;
        for (const std::string& s : list) ptrs.push_back(s.c_str());
        bake::AnimList al{int(ptrs.size()), ptrs.data()};
        ExtJson v{};
        v.t = EXT_STRING;
        v.str = const_cast<char*>("nothere");
        bake::Spec sp{};
        return bake_test::failureOf([&](bake::Bk* b) { bake::makeSpec(b, &sp, 2, &v, &al); });
    };
    std::string thirty = message(names(30, "anim_%05d"));
    std::string listed = thirty.substr(thirty.find("it has: ") + 8);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), ','), 12) << thirty;  // 13 names
    // The bracket right behind anim_00012 shows that the list stops at a whole name, with no hint
    // of the 17 left out.
    EXPECT_NE(listed.find("anim_00012)"), std::string::npos) << thirty;
    EXPECT_EQ(message({}), "motion slot 2: the glTF has no animation \"nothere\" (it has: none)");
    // A single name of 60 characters is shown as its first 40, with no mark at the cut.
    std::string longName(60, 'n');
    EXPECT_EQ(message({longName}),
              "motion slot 2: the glTF has no animation \"nothere\" (it has: " + std::string(40, 'n') + ")");
}

}  // namespace
