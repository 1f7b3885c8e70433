/*
 * Exercises the glTF reader of the bake: loadGltf() reads a .gltf or .glb with its buffers and
 * images, accessor() turns one accessor into doubles, and gltfKeyPass() works out the content hash
 * without building the document. The first tests take models made by a Python script and compare
 * them with the validator, Python's decoding and separately computed hashes. The later ones write
 * small models into a Folder and check exact failure texts, glb chunks, data URIs and the fallback
 * to the original's export. A load that succeeds is reported there as "ok", so success and refusal
 * compare as text.
 */
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/child_deadline.h"
#include "fixtures/disc_builder.h"
#include "pc/shim/model_bake_tools.h"
#include "pc/pfs.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

namespace {

using bake_test::Bake;
using bake_test::atFile;
using bake_test::failureOf;
using codec_test::Bytes;

// Nine files, and the validator test counts nine lines of output, so a new form changes that
// number too.
const char* const kForms[] = {"cube.gltf", "cube_data.gltf", "cube.glb",           "strip.gltf",  "strip_data.gltf",
                              "strip.glb", "textured.gltf",  "textured_data.gltf", "textured.glb"};

// The generated models, made once per test program in its own temporary folder.
const std::string& models() {
    // The models are built by the first test that calls this, so a run of tests that need none of
    // them does not start the script.
    static const std::string dir = discScratch("model_gltf");
    static bool made = false;
    if (!made) {
        // Set before the script runs: if the script fails, that is reported once and not tried
        // again by each later call.
        made = true;
        std::filesystem::create_directories(dir);
        std::string out;
        // ADD_FAILURE, because a fatal assertion needs a function that returns void.
        if (codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/make_gltf.py " + dir, &out))
            ADD_FAILURE() << out;
    }
    return dir;
}

TEST(ModelBakeGltf, TheGeneratedModelsPassTheKhronosValidator) {
    std::string out;
    // A probe first: without the package the test is skipped rather than failed.
    if (codec_test::run("node -e \"require('gltf-validator')\"", &out) != 0)
        GTEST_SKIP() << "the gltf-validator package is not installed (./dev test installs it)";
    std::string cmd = "node " QZK_SOURCE_DIR "/tests/fixtures/model/validate_gltf.js";
    // Single quotes keep the shell from splitting the paths.
    for (const char* f : kForms) cmd += " '" + models() + "/" + f + "'";
    EXPECT_EQ(codec_test::run(cmd, &out), 0) << out;
    // One line per file is expected, so a validator run that left files out is noticed.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9) << out;
}

// Every accessor of every form equals python3's struct decoding of the same bytes.
TEST(ModelBakeGltf, AccessorsEqualAnIndependentDecoding) {
    for (const char* f : kForms) {
        // The script prints one line per accessor in index order, so the loop below takes line a
        // for accessor a.
        std::string want;
        ASSERT_EQ(codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/decode_accessors.py '" +
                                      models() + "/" + f + "'",
                                  &want),
                  0)
            << want;
        std::istringstream lines(want);
        Bake k;
        std::string dir = models();
        ASSERT_EQ(k.run([&](bake::Bk* b) {
            bake::Gltf* g = bake::loadGltf(b, dir.c_str(), f);
            // A failed ASSERT in the lambda only leaves the lambda, so run() can still give 0; the
            // assertion itself marks the test as failed.
            ASSERT_TRUE(g->accessors);
            for (int a = 0; a < g->accessors->n; a++) {
                std::string line;
                std::getline(lines, line);
                std::istringstream words(line);
                int n, nc;
                const double* v = bake::accessor(b, g, a, &n, &nc);
                // v is one flat run of n * nc values: two VEC3 give six.
                for (int i = 0; i < n * nc; i++) {
                    std::string w;
                    words >> w;
                    // Exact equality is meant: both sides must reach the same double, with no
                    // tolerance for a rounding difference.
                    ASSERT_EQ(v[i], std::strtod(w.c_str(), nullptr)) << f << " accessor " << a << " value " << i;
                }
                // Words left over would mean that accessor() returned fewer values than the file
                // holds; the loop above would not see that.
                std::string extra;
                EXPECT_FALSE(words >> extra) << f << " accessor " << a;
            }
        }),
                  0)
            << k.err();
    }
}

TEST(ModelBakeGltf, NormalisedExtremesAndEmptyAccessors) {
    Bake k;
    std::string dir = models();
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        // The numbers 4, 6 and the last one depend on the order in which the generator script
        // writes the accessors of cube.glb.
        bake::Gltf* g = bake::loadGltf(b, dir.c_str(), "cube.glb");
        int n, nc;
        const double* sb = bake::accessor(b, g, 4, &n, &nc);  // normalised signed bytes -128, 127
        // -128 / 127 would be about -1.008, so the result is clamped to -1; 127 / 127 is exactly
        // 1.
        EXPECT_EQ(sb[0], -1.0);
        EXPECT_EQ(sb[1], 1.0);
        const double* ub = bake::accessor(b, g, 6, &n, &nc);  // normalised unsigned bytes 255, 0
        EXPECT_EQ(ub[0], 1.0);
        EXPECT_EQ(ub[1], 0.0);
        const double* z = bake::accessor(b, g, g->accessors->n - 1, &n, &nc);  // no bufferView
        EXPECT_EQ(n, 2);
        EXPECT_EQ(nc, 3);
        // An accessor with no bufferView is all zeros, as glTF defines it, yet keeps its count and
        // type: 2 VEC3 are 6 values.
        for (int i = 0; i < 6; i++) EXPECT_EQ(z[i], 0.0);
    }),
              0)
        << k.err();
}

// The content hash takes the model file, then each buffer's bytes, then each
// image's bytes; for data URIs the decoded bytes.
TEST(ModelBakeGltf, TheContentHashFollowsTheReadingOrder) {
    std::string dir = models();
    for (const char* f : {"textured.gltf", "textured_data.gltf", "textured.glb"}) {
        Bake k;
        // A start value other than zero shows that loadGltf() goes on from the hash it is given
        // instead of starting anew.
        k.b.hash = 12345;
        ASSERT_EQ(k.run([&](bake::Bk* b) { bake::loadGltf(b, dir.c_str(), f); }), 0) << k.err();
        Bytes file = codec_test::readFile(dir + "/" + f);
        uint64_t want = pfsFnv1a(12345, file.data(), file.size());
        // A glb carries buffer and image inside itself, so hashing the file has already covered
        // them. For textured_data.gltf the separate files serve as the expected bytes, because its
        // data URIs decode to the same content.
        if (strcmp(f, "textured.glb") != 0) {
            Bytes bin = codec_test::readFile(dir + "/textured.bin");
            Bytes png = codec_test::readFile(dir + "/tex ture.png");
            want = pfsFnv1a(want, bin.data(), bin.size());
            want = pfsFnv1a(want, png.data(), png.size());
        }
        EXPECT_EQ(k.b.hash, want) << f;
    }
}

// A temporary folder with the model under test. Its two checks return the failure message, or "ok"
// when nothing fails.
struct Folder {
    codec_test::TempDir dir;
    void put(const std::string& name, const std::string& text) { codec_test::writeFile(dir.file(name), text); }
    std::string loadFails(const char* name = "m.gltf") {
        std::string d = dir.path;
        return failureOf([&](bake::Bk* b) { bake::loadGltf(b, d.c_str(), name); });
    }
    // Loads m.gltf and resolves accessor 0.
    std::string accessorFails() {
        std::string d = dir.path;
        return failureOf([&](bake::Bk* b) {
            int n, nc;
            bake::accessor(b, bake::loadGltf(b, d.c_str(), "m.gltf"), 0, &n, &nc);
        });
    }
};

// Builds a glTF with one buffer. uri goes into the JSON as it stands, so a backslash must come
// already escaped for JSON. rest follows the buffers list and so has to begin with a comma. The
// default byteLength of 8 fits "AAAAAAAAAAA=", whose eleven digits hold 66 bits, 8 whole bytes.
std::string withBuffer(const std::string& uri, const std::string& rest = "", int byteLength = 8) {
    return R"({"asset": {"version": "2.0"}, "buffers": [{"uri": ")" + uri + R"(", "byteLength": )" +
           std::to_string(byteLength) + "}]" + rest + "}";
}

TEST(ModelBakeGltf, RefusalsNameTheFault) {
    // Names are checked after their percent escapes are decoded, so %2E%2E counts as "..". %00 is
    // refused and shown as written: decoded, it would end the C string early and name another
    // file.
    const std::string inside = "a path inside the model's folder (no \"..\", no drive)";
    // Faults come up at two stages. loadGltf() finds those in the JSON, the uris and the
    // byteLength; those in the values of bufferViews and accessors appear only when accessor()
    // resolves one.
    struct Case {
        std::string gltf;
        // The "@" stands for the path of m.gltf, put in by atFile(). "out of memory" has none,
        // because that message names no file.
        std::string want;
        // Ranges are worked out on an 8-byte buffer. A view at offset 4 with length 8 ends at 12,
        // past it. A view at 1 with length 5, read from offset 2 for two 16-bit values, needs 2 +
        // 4 = 6 of its 5 bytes: refused, though 1 + 6 = 7 would still lie in the buffer.
        bool viaAccessor;
    } cases[] = {
        {withBuffer("../x.bin"), "@: buffers[0] \"../x.bin\": " + inside, false},
        {withBuffer("C:x"), "@: buffers[0] \"C:x\": " + inside, false},
        {withBuffer("a\\\\b.bin"), "@: buffers[0] \"a\\b.bin\": " + inside, false},
        {withBuffer("%2E%2E/x.bin"), "@: buffers[0] \"../x.bin\": " + inside, false},
        {withBuffer("/etc/passwd"), "@: buffers[0] \"/etc/passwd\": " + inside, false},
        {withBuffer("a.bin%00.png"), "@: buffers[0] \"a.bin%00.png\": " + inside, false},
        {withBuffer("missing.bin"), "@: buffers[0] \"missing.bin\": no such file", false},
        {withBuffer("empty.bin"), "@: buffers[0] \"empty.bin\" is empty", false},
        {withBuffer("big.bin"),
         "@: buffers[0] \"big.bin\" refused: 67108865 bytes, more than the 64 MB (67108864 bytes) a model's file may "
         "hold",
         false},
        {withBuffer("sub"), "@: buffers[0] \"sub\" refused: Is a directory", false},
        {withBuffer("data:application/octet-stream;base64"), "@: buffers[0]: a data URI has no data", false},
        {withBuffer("data:,AAAA\\tAAAA"), "@: buffers[0]: a data URI is not valid base64", false},
        {R"({"asset": {"version": "1.0"}})", "@: only glTF 2.0 is supported", false},
        {R"({"nodes": {}})", "@: \"nodes\" is not a list", false},
        {R"({"buffers": {}, "nodes": 3})", "@: \"nodes\" is not a list", false},
        {R"({"buffers": [{"uri": null}]})", "@: a buffer has a bad uri", false},
        {R"([1, 2])", "@: not a JSON object", false},
        {R"({"a": )", "@: expected a value at line 1, column 7", false},
        {"{\"a\": " + std::string(30, '[') + std::string(30, ']') + "}",
         "@: nested more than 24 levels deep at line 1, column 31", false},
        {R"({"buffers": [], "nodes": [], "buffers": []})",
         "@: the key \"buffers\" is given twice at line 1, column 30", false},
        {R"({"accessors": [{"count": 1, "type": "SCALAR", "count": 2}]})",
         "@: the key \"count\" is given twice at line 1, column 47", false},
        {R"({"asset": {"version": "2.0", "minVersion": 1e400}})",
         "@: the number 1e400 is out of range at line 1, column 44", false},
        {withBuffer(
             "data:,AAAAAAAAAAA=",
             R"(, "accessors": [{"bufferView": 0, "componentType": 5126, "count": 1, "type": "SCALAR", "sparse": {}}])"),
         "@: sparse accessors are not supported (export without sparse storage)", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteOffset": 4, "byteLength": 8}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}])"),
         "@: bufferView 0 runs past the end of its buffer", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteOffset": 4}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}])"),
         "@: accessor 0 reads past the end of its buffer", true},
        // An accessor stays inside its view, though the buffer goes on.
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteLength": 4}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}])"),
         "@: accessor 0 reads past the end of bufferView 0", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteOffset": 1, "byteLength": 5}],
            "accessors": [{"bufferView": 0, "byteOffset": 2, "componentType": 5123, "count": 2, "type": "SCALAR"}])"),
         "@: accessor 0 reads past the end of bufferView 0", true},
        // A buffer is the first byteLength bytes of its data, never more.
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}])", 4),
         "@: accessor 0 reads past the end of its buffer", true},
        {withBuffer("data:,AAAAAAAAAAA=", "", 9),
         "@: buffer 0 has a byteLength of 9 bytes, more than the 8 its data holds", false},
        {withBuffer("data:,AAAAAAAAAAA=", "", -1), "@: buffer 0 has a bad byteLength", false},
        {R"({"buffers": [{"uri": "data:,AAAAAAAAAAA=", "byteLength": 7.5}]})", "@: buffer 0 has a bad byteLength",
         false},
        {R"({"buffers": [{"uri": "data:,AAAAAAAAAAA=", "byteLength": "8"}]})", "@: buffer 0 has a bad byteLength",
         false},
        {withBuffer("cube.bin", "", 1000000000),
         "@: buffer 0 has a byteLength of 1000000000 bytes, more than the 1752 its data holds", false},
        {R"({"buffers": [{"uri": "cube.bin", "byteLength": 1e18}]})",
         "@: buffer 0 has a byteLength of 1000000000000000000 bytes, more than the 1752 its data holds", false},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteOffset": 1e15}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 1, "type": "SCALAR"}])"),
         "@: bufferView 0 has a bad byteOffset", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteOffset": -4}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 1, "type": "SCALAR"}])"),
         "@: bufferView 0 has a bad byteOffset", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0}],
            "accessors": [{"bufferView": 0, "byteOffset": 0.5, "componentType": 5126, "count": 1, "type": "SCALAR"}])"),
         "@: accessor 0 has a bad byteOffset", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteStride": 2}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}])"),
         "@: bufferView 0 has a bad byteStride", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 0, "byteStride": 4000000000}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR"}])"),
         "@: accessor 0 reads past the end of its buffer", true},
        {withBuffer("data:,AAAAAAAAAAA=", R"(, "bufferViews": [{"buffer": 1}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 1, "type": "SCALAR"}])"),
         "@: a bufferView names a buffer that does not exist", true},
        {withBuffer("data:,AAAAAAAAAAA=",
                    R"(, "accessors": [{"bufferView": 2, "componentType": 5126, "count": 1, "type": "SCALAR"}])"),
         "@: bufferView 2 does not exist", true},
        {withBuffer("data:,AAAAAAAAAAA=",
                    R"(, "accessors": [{"bufferView": 0.5, "componentType": 5126, "count": 1, "type": "SCALAR"}])"),
         "@: bufferView is not an index", true},
        {R"({"accessors": [{"componentType": 5126, "count": 1}]})", "@: accessor 0 has no type", true},
        {R"({"accessors": [{"componentType": 5126, "count": 1, "type": "MAT5"}]})",
         "@: accessor 0 has an unknown type", true},
        {R"({"accessors": [{"componentType": 5126, "count": 4000001, "type": "SCALAR"}]})",
         "@: accessor 0 has a bad count", true},
        {R"({"accessors": [{"componentType": 5126, "count": -1, "type": "SCALAR"}]})",
         "@: accessor 0 has a bad count", true},
        {R"({"accessors": [{"componentType": 5124, "count": 1, "type": "SCALAR"}]})",
         "@: accessor 0 has an unknown componentType", true},
        {R"({"accessors": [{"componentType": 5126.5, "count": 1, "type": "SCALAR"}]})",
         "@: accessor 0 has an unknown componentType", true},
        {R"({"accessors": []})", "@: accessor 0 does not exist", true},
        // 4,000,000 MAT4 zeros would take 512 MiB.
        {R"({"accessors": [{"componentType": 5126, "count": 4000000, "type": "MAT4"}]})", "out of memory", true},
        // A buffer of a .gltf without "uri" is empty.
        {R"({"buffers": [{}], "bufferViews": [{"buffer": 0}],
            "accessors": [{"bufferView": 0, "componentType": 5121, "count": 1, "type": "SCALAR"}]})",
         "@: accessor 0 reads past the end of its buffer", true},
        {R"({"buffers": [{"byteLength": 4}]})", "@: buffer 0 has a byteLength of 4 bytes, more than the 0 its data "
         "holds", false},
    };
    Folder f;
    f.put("empty.bin", "");
    // The size of 1752 appears in the expected messages about a byteLength that is too large, so
    // the two change together.
    f.put("cube.bin", std::string(1752, '\x01'));
    std::filesystem::create_directory(f.dir.file("sub"));
    {
        std::ofstream big(f.dir.file("big.bin"), std::ios::binary);
        // Seeking past the end and writing one byte gives a size of 67108865 without writing 64
        // MiB of data. The block closes the stream, so the size is on disk before the loads below.
        big.seekp(std::streamoff(64) << 20);
        big.put('x');  // 64 MiB + 1
    }
    // m.gltf is rewritten for each case, so the path in the messages stays the same.
    for (const Case& c : cases) {
        f.put("m.gltf", c.gltf);
        EXPECT_EQ(c.viaAccessor ? f.accessorFails() : f.loadFails(), atFile(c.want, f.dir.file("m.gltf"))) << c.gltf;
    }
    // Faults in opening the glTF itself begin with the name as it was asked for, without the
    // folder's path.
    EXPECT_EQ(f.loadFails("nothere.gltf"), "glTF file \"nothere.gltf\": no such file");
    EXPECT_EQ(f.loadFails("empty.bin"), "glTF file \"empty.bin\" is empty");
    EXPECT_EQ(f.loadFails("../m.gltf"), "glTF file \"../m.gltf\": " + inside);
    // Links are followed only while they stay in the model's folder; two dots
    // inside a name are no step out of it.
    codec_test::TempDir elsewhere;
    codec_test::writeFile(elsewhere.file("x.bin"), std::string(8, '\x02'));
    // The target exists and holds 8 bytes, the byteLength asked for, so the load would succeed if
    // the link were followed.
    std::filesystem::create_symlink(elsewhere.file("x.bin"), f.dir.file("out.bin"));
    // Here the file's own name is no link; the folder on the way to it is.
    std::filesystem::create_directory_symlink(elsewhere.path, f.dir.file("outdir"));
    // Ends at cube.bin in the same folder, so it is followed. Its 1752 bytes are more than the
    // byteLength of 8, which is no fault: only the first 8 count.
    std::filesystem::create_symlink(f.dir.file("cube.bin"), f.dir.file("in.bin"));
    f.put("a..b.bin", std::string(8, '\x03'));
    const std::string leaves = " refused: a link that leads outside the model's folder (" + f.dir.path + ")";
    const struct {
        const char* uri;
        std::string want;
    } links[] = {
        {"out.bin", f.dir.file("m.gltf") + ": buffers[0] \"out.bin\"" + leaves},
        {"outdir/x.bin", f.dir.file("m.gltf") + ": buffers[0] \"outdir/x.bin\"" + leaves},
        {"in.bin", "ok"},
        {"a..b.bin", "ok"},
    };
    for (const auto& c : links) {
        f.put("m.gltf", withBuffer(c.uri));
        EXPECT_EQ(f.loadFails(), c.want) << c.uri;
    }
    // The glTF itself likewise, by where its link ends, not the way it goes.
    codec_test::writeFile(elsewhere.file("o.gltf"), withBuffer("a..b.bin"));
    // The linked text is a sound model and a..b.bin exists in this folder, so only the place where
    // the link ends can cause the refusal.
    std::filesystem::create_symlink(elsewhere.file("o.gltf"), f.dir.file("out.gltf"));
    EXPECT_EQ(f.loadFails("out.gltf"), "glTF file \"out.gltf\"" + leaves);
    std::filesystem::create_symlink(f.dir.file("m.gltf"), elsewhere.file("m.gltf"));
    // Two steps: back.gltf leads to the other folder's m.gltf, and that one to this folder's
    // m.gltf, which still holds the last text of the loop above.
    std::filesystem::create_symlink(elsewhere.file("m.gltf"), f.dir.file("back.gltf"));
    EXPECT_EQ(f.loadFails("back.gltf"), "ok");
    // 64 MiB exactly is read.
    std::filesystem::resize_file(f.dir.file("big.bin"), std::uintmax_t(64) << 20);
    // Without its one extra byte big.bin holds 67108864 bytes: the limit itself is allowed.
    f.put("m.gltf", withBuffer("big.bin"));
    EXPECT_EQ(f.loadFails(), "ok");
}

// A named pipe or a folder where the glTF or its buffer should be is refused
// at once, by what it is; never waited on (each load runs in a child with a
// deadline, as a plain open of the pipe would wait for good). A link out of
// the model's folder (to a device, to another file) is not followed.
TEST(ModelBakeGltf, WhatIsNotAFileIsRefusedAtOnce) {
    Folder f;
    // The pipes have no writer, so opening one for reading in the usual way would block.
    ASSERT_EQ(mkfifo(f.dir.file("pipe.gltf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(f.dir.file("pipe.bin").c_str(), 0600), 0);
    std::filesystem::create_directory(f.dir.file("folder.gltf"));
    // A device that yields zeros without end. The expected message is about where the link leads,
    // not about the kind of its target.
    std::filesystem::create_symlink("/dev/zero", f.dir.file("zero.gltf"));
    std::filesystem::create_symlink("/dev/zero", f.dir.file("zero.bin"));
    Folder other;
    // An ordinary file of 8 bytes, fit as a buffer in all but its place.
    other.put("cube.bin", std::string(8, '\x01'));
    std::filesystem::create_symlink(other.dir.file("cube.bin"), f.dir.file("away.bin"));
    const std::string out = "refused: a link that leads outside the model's folder (" + f.dir.path + ")";
    const std::string gltf = f.dir.file("m.gltf");
    const struct {
        const char* name;
        std::string gltf;  // m.gltf's text when the model is m.gltf
        std::string want;
    } cases[] = {
        {"pipe.gltf", "", "glTF file \"pipe.gltf\" refused: Is a named pipe, not a file"},
        {"folder.gltf", "", "glTF file \"folder.gltf\" refused: Is a directory"},
        {"zero.gltf", "", "glTF file \"zero.gltf\" " + out},
        {"m.gltf", withBuffer("pipe.bin"), gltf + ": buffers[0] \"pipe.bin\" refused: Is a named pipe, not a file"},
        {"m.gltf", withBuffer("zero.bin"), gltf + ": buffers[0] \"zero.bin\" " + out},
        {"m.gltf", withBuffer("away.bin"), gltf + ": buffers[0] \"away.bin\" " + out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + c.gltf);
        // An empty text means that the named file itself is the case; m.gltf is then left alone.
        if (!c.gltf.empty()) f.put("m.gltf", c.gltf);
        EXPECT_EQ(withinDeadline([&] { return f.loadFails(c.name); }, 60), c.want);
    }
}

TEST(ModelBakeGltf, DataUrisSkipLineBreaksSpacesAndPadding) {
    Folder f;
    std::string d = f.dir.path;
    // "AAECAwQF" holds 0..5; "-_" and "+/" are the same two values.
    f.put("m.gltf", withBuffer("data:text/plain,AA\\nEC\\n A==wQF-_+/",
                               R"(, "bufferViews": [{"buffer": 0}],
        "accessors": [{"bufferView": 0, "componentType": 5121, "count": 6, "type": "SCALAR"}])", 9));
    Bake k;
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Gltf* g = bake::loadGltf(b, d.c_str(), "m.gltf");
        // Checked first and fatally, so that memcmp() below does not compare past a shorter
        // buffer.
        ASSERT_EQ(g->bufs[0].n, 9u);
        // Without the line breaks, the space and the "==" in the middle, twelve digits remain:
        // AAECAwQF-_+/. Twelve times 6 bits are 9 bytes, so padding does not end the data. The
        // last four digits have the values 62, 63, 62, 63, which pack to FB FF BF.
        const uint8_t want[9] = {0, 1, 2, 3, 4, 5, 0xFB, 0xFF, 0xBF};
        EXPECT_EQ(memcmp(g->bufs[0].p, want, 9), 0);
    }),
              0)
        << k.err();
}

TEST(ModelBakeGltf, PercentEscapesNameTheFile) {
    Folder f;
    std::string d = f.dir.path;
    f.put("a b%.bin", "\x01\x02");
    // %20 becomes a space and %25 a percent sign, so the name matches "a b%.bin" on disk.
    f.put("m.gltf", withBuffer("a%20b%25.bin", "", 2));
    Bake k;
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Gltf* g = bake::loadGltf(b, d.c_str(), "m.gltf");
        ASSERT_EQ(g->bufs[0].n, 2u);
        EXPECT_EQ(g->bufs[0].p[1], 2);
        // The file has only two bytes; the reader keeps a zero byte after them, outside the length
        // n.
        EXPECT_EQ(g->bufs[0].p[2], 0);  // the spare zero byte
    }),
              0)
        << k.err();
    f.put("m.gltf", withBuffer("a%2"));  // a cut escape is copied as it stands
    EXPECT_EQ(f.loadFails(), f.dir.file("m.gltf") + ": buffers[0] \"a%2\": no such file");
}

// Assembles a glb: a 12-byte header of magic, version 2 and total length, then for each chunk its
// size, its type and its data. Chunks are not padded to four bytes, so the tests also show that
// the reader gets by without padding. A lengthField that is not negative replaces the true total.
Bytes glb(std::initializer_list<std::pair<uint32_t, std::string>> chunks, int64_t lengthField = -1) {
    Bytes body;
    for (const auto& c : chunks) {
        leAdd32(&body, uint32_t(c.second.size()));
        leAdd32(&body, c.first);
        body.insert(body.end(), c.second.begin(), c.second.end());
    }
    Bytes out = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
    // With a single chunk of 17 bytes the true total is 12 + 8 + 17 = 37.
    uint32_t total = lengthField < 0 ? uint32_t(12 + body.size()) : uint32_t(lengthField);
    leAdd32(&out, total);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The chunk types are ASCII read as little-endian numbers: the bytes 4A 53 4F 4E spell JSON, and
// 42 49 4E 00 are BIN with a zero byte.
constexpr uint32_t kJson = 0x4E4F534A, kBin = 0x004E4942;

// The same bytes as a std::string, which may hold zero bytes, so that a glb fits into a table of
// model texts.
std::string glbText(std::initializer_list<std::pair<uint32_t, std::string>> chunks) {
    Bytes b = glb(chunks);
    return std::string(b.begin(), b.end());
}

TEST(ModelBakeGltf, GlbChunksAreCutToWhatIsThere) {
    Folder f;
    std::string d = f.dir.path;
    const std::string js = R"({"buffers": [{}]})";
    // Writes the bytes as m.glb, loads them and returns what buffer 0 holds, or "fail: " and the
    // message. The copy into got is made inside the run, so nothing of g is needed afterwards.
    auto binOf = [&](const Bytes& file) {
        codec_test::writeFile(f.dir.file("m.glb"), file);
        std::string got;
        Bake k;
        if (k.run([&](bake::Bk* b) {
                bake::Gltf* g = bake::loadGltf(b, d.c_str(), "m.glb");
                got.assign(reinterpret_cast<const char*>(g->bufs[0].p), g->bufs[0].n);
            }) != 0)
            return "fail: " + k.err();
        return got;
    };
    // The buffer has neither uri nor byteLength: in a glb its data is the BIN chunk, here taken
    // whole.
    EXPECT_EQ(binOf(glb({{kJson, js}, {kBin, "abc"}})), "abc");
    // A length field beyond the file reads to the file's end.
    EXPECT_EQ(binOf(glb({{kJson, js}, {kBin, "abc"}}, 1000000)), "abc");
    // A length field that ends inside the BIN chunk cuts it.
    Bytes whole = glb({{kJson, js}, {kBin, "abcdef"}});
    // A total two bytes short of the true one ends the file inside "abcdef", after "abcd".
    EXPECT_EQ(binOf(glb({{kJson, js}, {kBin, "abcdef"}}, int64_t(whole.size()) - 2)), "abcd");
    // Two JSON chunks: the second is used; unknown chunks are skipped.
    EXPECT_EQ(binOf(glb({{kJson, "{]"}, {0x12345678, "zz"}, {kJson, js}, {kBin, "xyz"}})), "xyz");
    // A JSON chunk whose length overruns is cut to the data present.
    Bytes over = glb({{kJson, js}});
    // Bytes 12 to 15 are the first chunk's size, so 17 becomes 65535. The text is cut to the 17
    // bytes present and still parses; with no BIN chunk after it the buffer is empty.
    over[12] = 0xFF, over[13] = 0xFF;
    EXPECT_EQ(binOf(over), "");
    EXPECT_EQ(binOf(glb({{kBin, "abcdefghijkl"}})), "fail: " + f.dir.file("m.glb") + ": a glb without a JSON chunk");
    // A total of 19 leaves 7 bytes after the header, one short of a chunk's 8-byte head, so no
    // chunk is found.
    EXPECT_EQ(binOf(glb({{kJson, js}}, 19)), "fail: " + f.dir.file("m.glb") + ": a glb without a JSON chunk");
    Bytes shortGlb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 12, 0, 0, 0};
    // Twelve bytes are a full header and thus count as a glb, though one without chunks.
    EXPECT_EQ(binOf(shortGlb), "fail: " + f.dir.file("m.glb") + ": a glb without a JSON chunk");
    // Eleven bytes that begin with "glTF" are JSON text, and not valid: no object begins there.
    Bytes eleven = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 12, 0, 0};
    EXPECT_EQ(binOf(eleven), "fail: " + f.dir.file("m.glb") + ": expected '{' at line 1, column 1");
}

// Fills the four parts of an export. Each is a malloc() block of exactly its length, with no zero
// byte at the end, so whoever reads it must go by the lengths.
ModelExportOut fakeExport() {
    ModelExportOut o{};
    auto dup = [](const std::string& s, size_t* n) {
        *n = s.size();
        uint8_t* p = static_cast<uint8_t*>(malloc(s.size()));
        memcpy(p, s.data(), s.size());
        return p;
    };
    o.gltf = dup(withBuffer("model.bin"), &o.gltfLen);
    o.bin = dup("ORIGINALBIN", &o.binLen);
    o.png = dup("PNG", &o.pngLen);
    o.json = dup("{}", &o.jsonLen);
    return o;
}

int buildFake(void* ud, int, ModelExportOut* out, char*, size_t) {
    // ud is the test's counter: it shows how often the original was asked for.
    ++*static_cast<int*>(ud);
    *out = fakeExport();
    return 0;
}

TEST(ModelBakeGltf, MissingOriginalFilesFallBackToTheExportAndAreNotHashed) {
    Folder f;
    std::string d = f.dir.path;
    // 11 is the length of "ORIGINALBIN", so the fallback data satisfies the byteLength. model.bin
    // itself is not put into the folder.
    std::string own = withBuffer("model.bin", "", 11);
    f.put("m.gltf", own);
    int builds = 0;
    Bake k;
    k.b.fromId = 383;
    k.b.orig = ModelOriginals{buildFake, &builds};
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Gltf* g = bake::loadGltf(b, d.c_str(), "m.gltf");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(g->bufs[0].p), g->bufs[0].n), "ORIGINALBIN");
        EXPECT_EQ(b->fellBack, 1);
        // The model file itself falls back too, fetched once.
        bake::loadGltf(b, d.c_str(), "model.gltf");
    }),
              0)
        << k.err();
    // One build serves both the missing model.bin and the missing model.gltf.
    EXPECT_EQ(builds, 1);
    // Starting from 0, only the text of m.gltf is hashed: neither the fallback buffer nor the
    // fallback model.gltf adds a byte.
    EXPECT_EQ(k.b.hash, pfsFnv1a(0, own.data(), own.size()));
    // A dry run reads nothing of the original.
    Bake dry;
    dry.b.fromId = 383;
    // In a dry run the missing buffer stays empty, and a byteLength of 11 against 0 bytes is then
    // no failure.
    dry.b.dry = 1;
    dry.b.orig = ModelOriginals{buildFake, &builds};
    ASSERT_EQ(dry.run([&](bake::Bk* b) { EXPECT_EQ(bake::loadGltf(b, d.c_str(), "m.gltf")->bufs[0].n, 0u); }), 0);
    EXPECT_EQ(builds, 1);
    // Only the three exported names fall back; without fromId nothing does.
    f.put("m.gltf", withBuffer("other.bin"));
    Bake k3;
    // fromId and the source are both set, so it is the name other.bin alone that rules out the
    // fallback.
    k3.b.fromId = 383;
    k3.b.orig = ModelOriginals{buildFake, &builds};
    EXPECT_EQ(k3.run([&](bake::Bk* b) { bake::loadGltf(b, d.c_str(), "m.gltf"); }), -1);
    EXPECT_EQ(k3.err(), f.dir.file("m.gltf") + ": buffers[0] \"other.bin\": no such file");
    f.put("m.gltf", own);
    // The same model as at first, but loadFails() sets no fromId, so the missing model.bin is now
    // a failure.
    EXPECT_EQ(f.loadFails(), f.dir.file("m.gltf") + ": buffers[0] \"model.bin\": no such file");
}


// The key's pass without the document hashes exactly what the reader hashes,
// or gives up (nothing hashed, nothing failed) and leaves the key to the
// reader: names it would have to decode, a "uri" that is not a text, broken
// documents and files the reader refuses.
TEST(ModelBakeGltf, TheKeyPassWithoutTheDocumentHashesWhatTheReaderHashes) {
    Folder f;
    std::string d = f.dir.path;
    // The files differ in content and length, so a wrong, missing or misplaced one shows in the
    // hash.
    f.put("a.bin", "AAAA");
    f.put("b.bin", "BBBBB");
    f.put("decoy.bin", "DDDDDD");
    f.put("i.png", "IIIIIII");
    f.put("empty.bin", "");
    // A glb whose image is a separate file: the pass has to find the JSON chunk inside it, and
    // i.png is hashed after the whole glb.
    const std::string gl = glbText({{kJson, R"({"images": [{"uri": "i.png"}], "buffers": [{}]})"}, {kBin, "xyz"}});
    struct Case {
        std::string gltf;
        // True when gltfKeyPass() finishes the hash by itself, false when it must give up. Giving
        // up is no verdict on the model: a lone "buffers" key written with an escape is false
        // here, yet the reader loads it.
        bool quick;
        const char* reader;  // "ok" or the reader's failure
    } cases[] = {
        {R"({"buffers": [{"uri": "a.bin"}], "images": [{"uri": "i.png"}]})", true, "ok"},
        // Buffers before images, whatever the text's order.
        {R"({"images": [{"uri": "i.png"}], "buffers": [{"uri": "a.bin"}, {"uri": "b.bin"}]})", true, "ok"},
        // Names in other places, in strings and in longer keys are not files of the model.
        {R"({"extensions": {"buffers": [{"uri": "decoy.bin"}]}, "extras": "\"buffers\": [{\"uri\": \"decoy.bin\"}]",
            "buffersX": [{"uri": "decoy.bin"}], "asset": {"version": "2.0", "x": [1, -2.5e3, true, null, [{}]]},
            "buffers": [{"extras": {"uri": "decoy.bin", "list": ["]", "}"]}, "name": "q\"uri\"", "uri": "a.bin"}]})",
         true, "ok"},
        // A repeated member is the reader's refusal.
        {R"({"buffers": [{"uri": "a.bin", "uri": "decoy.bin"}]})", false,
         "@: the key \"uri\" is given twice at line 1, column 31"},
        {R"({"buffers": [{"uri": "a.bin"}], "images": [], "buffers": [{"uri": "decoy.bin"}]})", false,
         "@: the key \"buffers\" is given twice at line 1, column 47"},
        {R"({"images": [], "images": [{"uri": "i.png"}]})", false,
         "@: the key \"images\" is given twice at line 1, column 16"},
        // Elements without a name, images whose "uri" is not a text.
        {R"({"buffers": [7, {"name": "none"}, {"uri": "a.bin"}], "images": [null, {"uri": 3}, {"uri": "i.png"}]})",
         true, "ok"},
        {" \r\n\t{ \"buffers\" :\n[ { \"uri\" : \"b.bin\" } ] , \"images\":[]}\n ", true, "ok"},
        {R"({"buffers": [{"uri": "data:application/octet-stream;base64,QUJD"}], "images": [{"uri": "a%2ebin"}]})",
         true, "ok"},
        {R"({})", true, "ok"},
        {gl, true, "ok"},
        // Given up: escapes in a name the pass needs (the reader decodes the
        // key below to "buffers", and so refuses it as given twice).
        {R"({"buff\u0065rs": [{"uri": "a.bin"}], "buffers": [{"uri": "b.bin"}]})", false,
         "@: the key \"buffers\" is given twice at line 1, column 38"},
        {R"({"buff\u0065rs": [{"uri": "a.bin"}]})", false, "ok"},
        {R"({"buffers": [{"uri": "a\u002ebin"}]})", false, "ok"},
        {R"({"buffers": [{"u\u0072i": "b.bin", "uri": "a.bin"}]})", false,
         "@: the key \"uri\" is given twice at line 1, column 36"},
        {R"({"buffers": [{"uri": 5}]})", false, "@: a buffer has a bad uri"},
        {R"({"buffers": "a.bin"})", false, "@: \"buffers\" is not a list"},
        {R"({"buffers": [{"uri": "a.bin"},]})", false, "@: expected a value at line 1, column 31"},
        {R"({"buffers": [{"uri": "a.bin"}]} {})", false, "@: text after the object at line 1, column 33"},
        {R"({"buffers": [{"uri": "a.bin"})", false, "@: expected ',' or ']' at line 1, column 30"},
        {R"({"images": [{"uri": "missing.png"}]})", false, "@: images[0] \"missing.png\": no such file"},
        {R"({"buffers": [{"uri": "empty.bin"}]})", false, "@: buffers[0] \"empty.bin\" is empty"},
        {R"({"buffers": [{"uri": "../a.bin"}]})", false,
         "@: buffers[0] \"../a.bin\": a path inside the model's folder (no \"..\", no drive)"},
        {R"({"buffers": [{"uri": "data:,%%"}]})", false, "@: buffers[0]: a data URI is not valid base64"},
        {glbText({{kBin, "abcdefghijkl"}}), false, "@: a glb without a JSON chunk"},
    };
    for (const auto& c : cases) {
        f.put("m.gltf", c.gltf);
        Bake quick, reader;
        // Both begin from the same value. It also serves as a mark: a pass that gives up must
        // leave it as it was.
        quick.b.hash = reader.b.hash = 12345;
        // Called outside run(), so there is nothing around it to take a failure: it has to answer
        // 0 instead of failing.
        int done = bake::gltfKeyPass(&quick.b, d.c_str(), "m.gltf");
        int rc = reader.run([&](bake::Bk* b) { bake::loadGltf(b, d.c_str(), "m.gltf"); });
        std::string got = rc == 0 ? std::string("ok") : reader.err();
        // The reader's own result is checked in each case as well, so the hashes are not compared
        // on a false assumption about the model.
        EXPECT_EQ(got, atFile(c.reader, f.dir.file("m.gltf"))) << c.gltf;
        EXPECT_EQ(done, c.quick ? 1 : 0) << c.gltf;
        EXPECT_EQ(quick.err(), "") << c.gltf;
        // This holds even where the fault comes late: with missing.png the model file itself can
        // be read, but none of it may stay in the hash.
        EXPECT_EQ(quick.b.hash, c.quick ? reader.b.hash : 12345u) << c.gltf;
    }
    // A "from" source's dry pass: a missing exported name adds nothing and
    // fetches nothing of the original.
    f.put("m.gltf", R"({"buffers": [{"uri": "model.bin"}], "images": [{"uri": "i.png"}]})");
    int builds = 0;
    Bake quick, reader;
    for (Bake* k : {&quick, &reader}) {
        // Both bakes get the same settings, since the hashes need to agree only for equal
        // settings.
        k->b.fromId = 383, k->b.dry = 1, k->b.hash = 12345;
        k->b.orig = ModelOriginals{buildFake, &builds};
    }
    // 1 although model.bin is absent: with fromId and dry set, a missing exported name is passed
    // over and is no reason to give up.
    EXPECT_EQ(bake::gltfKeyPass(&quick.b, d.c_str(), "m.gltf"), 1);
    ASSERT_EQ(reader.run([&](bake::Bk* b) { bake::loadGltf(b, d.c_str(), "m.gltf"); }), 0) << reader.err();
    EXPECT_EQ(quick.b.hash, reader.b.hash);
    EXPECT_EQ(builds, 0);
}

}  // namespace
