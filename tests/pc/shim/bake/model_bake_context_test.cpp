/*
 * Checks the helpers that a bake leans on: notes, strict integers, path checks, floor division,
 * the arena, the failure exit, the fetch of the original, sorting and small matrix work. Most
 * tests set fields of k.b first, then hand a lambda to run(), which gives 0 or -1 and leaves the
 * message in err(). failureOf() does the same in one step and returns the message. Expected values
 * are worked by hand or come from the standard library or python3.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_tools.h"

namespace {

using bake_test::Bake;
using bake_test::failureOf;

struct Notes {
    std::vector<std::pair<int, std::string>> got;
    // A plain function pointer carries no state, so ud brings the Notes back. The text is copied
    // into a std::string, so msg need not outlive the call.
    static void take(void* ud, int warning, const char* msg) {
        static_cast<Notes*>(ud)->got.emplace_back(warning, msg);
    }
};

TEST(ModelBakeContext, WarningsArePassedOncePerTextAndBake) {
    Notes notes;
    Bake k;
    k.b.log = Notes::take;
    k.b.ud = &notes;
    ASSERT_EQ(k.run([](bake::Bk* b) {
        for (int r = 0; r < 3; r++) {
            bake::note(b, 1, "material %s has no texture", "None");
            bake::note(b, 1, "material %s has no texture", "skin");
            // The second argument decides: with 1 a text is passed on once, with 0 each time.
            // Three rounds thus give two warnings and three informations. What counts is the
            // finished text, as both warnings share one format.
            bake::note(b, 0, "information %d", 1);
        }
    }),
              0);
    std::vector<std::pair<int, std::string>> want = {{1, "material None has no texture"},
                                                     {1, "material skin has no texture"},
                                                     {0, "information 1"},
                                                     {0, "information 1"},
                                                     {0, "information 1"}};
    EXPECT_EQ(notes.got, want);
}

TEST(ModelBakeContext, Only128DistinctWarningsAreRemembered) {
    Notes notes;
    Bake k;
    k.b.log = Notes::take;
    k.b.ud = &notes;
    ASSERT_EQ(k.run([](bake::Bk* b) {
        for (int i = 0; i < 129; i++) bake::note(b, 1, "warning %d", i);
        bake::note(b, 1, "warning %d", 0);    // remembered: dropped
        bake::note(b, 1, "warning %d", 127);  // the 128th: dropped
        bake::note(b, 1, "warning %d", 128);  // the 129th: passed on again
    }),
              0);
    // 129 first sightings, then 0 and 127 dropped and 128 passed on again: 129 + 1 = 130.
    ASSERT_EQ(notes.got.size(), 130u);
    EXPECT_EQ(notes.got.back().second, "warning 128");
    // A note longer than 399 characters is cut.
    Bake k2;
    // Both bakes append to the same notes, so back() is the one this run adds.
    k2.b.log = Notes::take;
    k2.b.ud = &notes;
    std::string big(500, 'x');
    ASSERT_EQ(k2.run([&](bake::Bk* b) { bake::note(b, 1, "%s", big.c_str()); }), 0);
    EXPECT_EQ(notes.got.back().second.size(), 399u);
}

TEST(ModelBakeContext, JintTakesWholeNumbersOnly) {
    ExtJson doc{};
    const char* text = R"({"a": 3, "b": -2147483647, "c": 2147483647, "d": 2147483648, "e": 1.5, "f": "3",
                           "g": true, "h": -2147483648, "i": 1e300})";
    ASSERT_EQ(extJsonParse(text, strlen(text), &doc), 0);
    // want is the number as text, or the whole failure message. A missing key and a null object
    // both give the fallback -7, while a present value that does not fit is a failure. -2147483648
    // would fit an int but is refused too: the range is symmetric.
    struct Case {
        const ExtJson* obj;
        const char* key;
        std::string want;
    } cases[] = {
        {&doc, "a", "3"},
        {&doc, "b", "-2147483647"},
        {&doc, "c", "2147483647"},
        {&doc, "zz", "-7"},
        {nullptr, "a", "-7"},
        {&doc, "d", "glTF: \"d\" 2147483648 is not a whole number from -2147483647 to 2147483647"},
        {&doc, "e", "glTF: \"e\" 1.5 is not a whole number from -2147483647 to 2147483647"},
        {&doc, "f", "glTF: \"f\" \"3\" is not a whole number from -2147483647 to 2147483647"},
        {&doc, "g", "glTF: \"g\" true is not a whole number from -2147483647 to 2147483647"},
        {&doc, "h", "glTF: \"h\" -2147483648 is not a whole number from -2147483647 to 2147483647"},
        {&doc, "i", "glTF: \"i\" 1e+300 is not a whole number from -2147483647 to 2147483647"},
    };
    for (const Case& c : cases) {
        Bake k;
        int got = 0;
        int rc = k.run([&](bake::Bk* b) { got = bake::jint(b, c.obj, c.key, -7); });
        EXPECT_EQ(rc == 0 ? std::to_string(got) : k.err(), c.want) << c.key;
    }
    extJsonFree(&doc);
}

TEST(ModelBakeContext, RelOkKeepsPathsInsideTheFolder) {
    // Two dots count only as a whole path part: "a/.." is refused, "a..b" and "..a/b" pass. The
    // paths with a colon, a backslash or a leading slash are refused, and so is the empty one.
    struct Case {
        const char* path;
        int ok;
    } cases[] = {{"model.bin", 1}, {"tex/a b.png", 1}, {"a.b.c", 1}, {"", 0},    {"/etc/passwd", 0}, {"\\x.bin", 0},
                 {"../x.bin", 0},  {"a/../b", 0},      {"a..b", 1},  {"C:x", 0}, {"a\\b", 0},        {"x:", 0},
                 {"..", 0},        {"a/..", 0},        {"..a/b", 1}, {"./a", 1}};
    for (const Case& c : cases) EXPECT_EQ(bake::relOk(c.path), c.ok) << c.path;
    EXPECT_EQ(bake::relOk(nullptr), 0);
}

TEST(ModelBakeContext, PyFloorDivEqualsPythonsFloorDivision) {
    std::string py = codec_test::pythonWith("math");
    if (py.empty()) GTEST_SKIP() << "python3 not found";
    // Mixed signs, signed zeros and values near a step, where truncation would differ. -7 // 2 is
    // -4, not -3; -1e-300 // 3 is -1; 5.3 // 0.1 is 52, as the double 0.1 lies slightly above a
    // tenth.
    const double pairs[][2] = {{7, 2},     {-7, 2},     {7, -2},    {-7, -2},      {6, 3},
                               {-6, 3},    {0, 5},      {-0.0, 5},  {0, -5},       {1, -3},
                               {-1, 3},    {7.5, 0.5},  {-7.25, 2}, {1e-300, 3},   {-1e-300, 3},
                               {5.3, 0.1}, {-5.3, 0.1}, {1e17, 3},  {-4096, 4096}, {4095.999, 4096}};
    std::ostringstream args;
    // 17 significant digits carry a double through text unchanged.
    args.precision(17);
    for (const auto& p : pairs) args << " " << p[0] << " " << p[1];
    std::string out;
    ASSERT_EQ(codec_test::run(py +
                                  " -c 'import sys\nv=[float(x) for x in sys.argv[1:]]\n"
                                  "print(\" \".join(repr(v[i]//v[i+1]) for i in range(0,len(v),2)))'" +
                                  args.str(),
                              &out),
              0)
        << out;
    std::istringstream in(out);
    for (const auto& p : pairs) {
        std::string word;
        in >> word;
        double want = std::strtod(word.c_str(), nullptr);
        double got = bake::pyFloorDiv(p[0], p[1]);
        EXPECT_EQ(got, want) << p[0] << " // " << p[1];
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is compared by itself: -0.0 // 5 must
        // stay -0.0.
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << p[0] << " // " << p[1];
    }
}

TEST(ModelBakeContext, ArenaMemoryIsZeroedAndCapped) {
    Bake k;
    ASSERT_EQ(k.run([](bake::Bk* b) {
        for (int round = 0; round < 3; round++) {
            // A size of zero still yields a usable block, tested as 16 bytes.
            size_t sizes[] = {0, 1, 15, 17, 4096, size_t(3) << 20};
            for (size_t n : sizes) {
                uint8_t* p = static_cast<uint8_t*>(bake::aalloc(b, n));
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
                for (size_t i = 0; i < (n ? n : 16); i++) ASSERT_EQ(p[i], 0) << n;
                // Leaves the block dirty, so a later allocation that got used memory back without
                // clearing would show 0xAB.
                memset(p, 0xAB, n ? n : 16);
            }
        }
    }),
              0);
    EXPECT_EQ(failureOf([](bake::Bk* b) { bake::aalloc(b, bake::ARENA_CAP + 1); }), "out of memory");
    // Many blocks that together pass the cap.
    EXPECT_EQ(failureOf([](bake::Bk* b) {
                  for (int i = 0; i < 1000; i++) bake::aalloc(b, size_t(64) << 20);
              }),
              "out of memory");
}

TEST(ModelBakeContext, TheFailureExitRunsDestructorsAndReleasesEverything) {
    int destroyed = 0;
    // Counts its own destruction: fail() must leave the lambda by unwinding the stack, as a plain
    // jump would skip this destructor and the vector's.
    struct Guard {
        int* n;
        ~Guard() { ++*n; }
    };
    Bake k;
    int rc = k.run([&](bake::Bk* b) {
        Guard g{&destroyed};
        std::vector<int> v(100, 1);
        bake::aalloc(b, 1000);
        bake::fail(b, "glTF: %s %d does not exist", "accessor", 7);
    });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(k.err(), "glTF: accessor 7 does not exist");
    // Once a mod's glTF is read, its faults name that file.
    EXPECT_EQ(failureOf([&](bake::Bk* b) {
                  // The leading "glTF: " of the message gives way to this path once gltfPath is
                  // filled.
                  snprintf(b->gltfPath, sizeof b->gltfPath, "%s", "mods/m/vaskrel/k/model/model.gltf");
                  bake::fail(b, "glTF: %s %d does not exist", "accessor", 7);
              }),
              "mods/m/vaskrel/k/model/model.gltf: accessor 7 does not exist");
    // A message is cut at 319 characters.
    std::string big(400, 'y');
    EXPECT_EQ(failureOf([&](bake::Bk* b) { bake::fail(b, "%s", big.c_str()); }).size(), 319u);
}

TEST(ModelBakeContext, TheOriginalIsFetchedOncePerBakeAndItsFailureNamed) {
    struct Builder {
        int calls = 0;
        int rc = 0;
        // Plays the source of originals: it counts its calls through ud and, when rc is set,
        // writes its reason to err and returns -1.
        static int build(void* ud, int id, ModelExportOut* out, char* err, size_t cap) {
            Builder* me = static_cast<Builder*>(ud);
            me->calls++;
            if (me->rc) {
                snprintf(err, cap, "no fighter %d", id);
                return -1;
            }
            out->gltf = static_cast<uint8_t*>(malloc(1));
            out->gltfLen = 1;
            return 0;
        }
    } ok, bad;
    bad.rc = 1;
    Bake k;
    k.b.orig = ModelOriginals{Builder::build, &ok};
    k.b.fromId = 383;
    ASSERT_EQ(k.run([](bake::Bk* b) {
        bake::loadOriginal(b);
        bake::loadOriginal(b);
    }),
              0);
    // The second loadOriginal() makes do with the first one's result and does not call build
    // again.
    EXPECT_EQ(ok.calls, 1);
    Bake k2;
    k2.b.orig = ModelOriginals{Builder::build, &bad};
    k2.b.fromId = 12;
    EXPECT_EQ(k2.run([](bake::Bk* b) { bake::loadOriginal(b); }), -1);
    // fromId goes to build as id and also into the prefix before build's own text.
    EXPECT_EQ(k2.err(), "\"from\": qzk:model/12: no fighter 12");
}

TEST(ModelBakeContext, TheMergeSortIsStable) {
    struct Item {
        int key, order;
    };
    std::mt19937 rng(7);
    for (size_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        std::vector<Item> items(n);
        // Five keys among up to 1000 items give many ties, and order records each item's place at
        // the start. cmpInt is handed whole Items, so key has to stay the first member.
        for (size_t i = 0; i < n; i++) items[i] = Item{int(rng() % 5), int(i)};
        std::vector<Item> want = items;
        std::stable_sort(want.begin(), want.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        Bake k;
        ASSERT_EQ(k.run([&](bake::Bk* b) { bake::msortStable(b, items.data(), n, sizeof(Item), bake::cmpInt); }), 0);
        for (size_t i = 0; i < n; i++) EXPECT_EQ(items[i].order, want[i].order) << n << " " << i;
    }
    // One item above 2^28 must be refused before the sort reads the items: x is a single int, and
    // a read at that count would run far past it.
    EXPECT_EQ(failureOf([](bake::Bk* b) {
                  int x = 0;
                  bake::msortStable(b, &x, (size_t(1) << 28) + 1, sizeof x, bake::cmpInt);
              }),
              "too many items to sort");
}

TEST(ModelBakeContext, MatricesAndColours) {
    const double h = std::sqrt(0.5);
    const double qz[4] = {0, 0, h, h};  // a quarter turn about z
    double r[9];
    // Quaternions are x, y, z, w. The matrix is stored row by row, so a turn of x onto y puts -1
    // in slot 1 and 1 in slot 3.
    bake::quatMatrix(r, qz);
    const double want[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_NEAR(r[i], want[i], 1e-15) << i;
    EXPECT_NEAR(bake::det3(r), 1, 1e-15);
    bake::Rest rest{{1, 2, 3}, {0, 0, h, h}, {2, 1, 1}};
    bake::Aff a = bake::localMatrix(&rest);
    double v[3] = {1, 0, 0}, out[3];
    bake::matvec3(out, a.m, v);
    EXPECT_NEAR(out[0], 0, 1e-15);
    EXPECT_NEAR(out[1], 2, 1e-15);  // x scaled by 2, then turned onto y
    // a.m scales (1, 2, 3) to (2, 2, 3) and turns it to (-2, 2, 3); adding a's own translation
    // gives (-1, 4, 6).
    bake::Aff c = bake::compose(&a, &a);
    EXPECT_NEAR(c.t[0], 1 - 2, 1e-15);  // a.m * (1, 2, 3) + (1, 2, 3)
    EXPECT_NEAR(c.t[1], 2 + 2, 1e-15);
    // Stored column by column, unlike the 3x3 matrices: slots 12 to 14 are the translation, so (1,
    // 0, 0) goes to (6, -1, 2). A null matrix counts as the identity.
    const double ibm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -1, 2, 1};
    bake::toLocal(out, ibm, v);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 2);
    bake::toLocal(out, nullptr, v);
    EXPECT_EQ(out[0], 1);
    // Squared differences of three 5-bit channels, weighted 2, 3 and 1 from the lowest bits up.
    // All bits against none is 31 * 31 = 961 per channel; channels 1, 2, 3 against 0 give 2 * 1, 3
    // * 4 and 1 * 9.
    EXPECT_EQ(bake::dist15(0, 0x7FFF), 2 * 961 + 3 * 961 + 961);
    EXPECT_EQ(bake::dist15(1 | 2 << 5 | 3 << 10, 0), 2 + 12 + 9);
}

}  // namespace
