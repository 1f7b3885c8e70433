// The model export over python3-written fighters: every document the
// Khronos validator passes, the atlas a PNG that pngcheck, Pillow and zlib
// read, the model source's exact text and the manifest; a baked fighter
// exported, baked again from its export and exported once more; the job's
// requests, skips, re-exports and kept edits.
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "fixtures/export_disc.h"
#include "pc/shim/model_bake_sources.h"
#include "pc/shim/model_export_tools.h"
#include "pc/export_jobs.h"
#include "pc/ext_json.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

namespace {

using codec_test::Bytes;
using mexp_test::Disc;

// Log text as the "models" channel writes it: each line tagged.
std::string tagged(const std::string& lines) {
    // The text must be empty or end in a newline. For "a\nb\n" the loop takes [0, 2) and then [2,
    // 4). With no closing newline, find gives npos, end + 1 wraps to 0 and the loop starts over
    // from the beginning.
    std::string out;
    size_t at = 0;
    while (at < lines.size()) {
        const size_t end = lines.find('\n', at);
        out += "[models] " + lines.substr(at, end - at + 1);
        at = end + 1;
    }
    return out;
}

// The length comes from the caller, so the bytes need no terminator and a zero among them doesn't
// cut the string short.
std::string text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// One build's result, with the buffers it owns: the destructor hands them to modelExportFree
// whether the build succeeded or not. Pass it on by pointer or reference, because a copy would
// free the same pointers a second time. rc starts at -1, so a build that did not run doesn't look
// like a success.
struct Built {
    ModelExportOut o{};
    int rc = -1;
    char err[256] = "";
    ~Built() { modelExportFree(&o); }
};

// The 0.001 turns game units into metres. It comes back inverted in the model source as "scale":
// 1000, and the round trip below has to use the same value.
void buildInto(Built* b, Disc* d, int fid) {
    ModelExportIo io = d->io();
    b->rc = modelExportBuild(&io, fid, 0.001, &b->o, b->err, sizeof b->err);
}

// The names are fixed by the content: model.json refers to "model.gltf", and the validator is
// given only the path of the .gltf, so the files it refers to must lie beside it.
void writeOut(const Built& b, const std::string& dir) {
    codec_test::writeFile(dir + "/model.gltf", b.o.gltf, b.o.gltfLen);
    codec_test::writeFile(dir + "/model.bin", b.o.bin, b.o.binLen);
    codec_test::writeFile(dir + "/model.png", b.o.png, b.o.pngLen);
    codec_test::writeFile(dir + "/model.json", b.o.json, b.o.jsonLen);
}

TEST(ModelExportBuild, FixturesGiveValidDocuments) {
    Disc d;
    for (int fid : {301, 12}) {
        Built b;
        buildInto(&b, &d, fid);
        ASSERT_EQ(b.rc, 0) << fid << ": " << b.err;
        // A folder for each pass, so the second fighter's document can't be checked against files
        // left by the first.
        codec_test::TempDir dir;
        writeOut(b, dir.path);
        // Comes after the assertion on rc, so a failed build of the first fighter is reported even
        // without the validator. The skip leaves the whole test, not just this pass.
        if (!mexp_test::haveValidator()) GTEST_SKIP() << "the gltf-validator package is not installed";
        std::string out;
        EXPECT_EQ(mexp_test::validate(dir.file("model.gltf"), &out), 0) << out;
        // The exit code alone is not relied on: the report itself must also state zero errors.
        EXPECT_NE(out.find(" errors 0 "), std::string::npos) << out;
    }
}

TEST(ModelExportBuild, TheAtlasIsAPngThatOthersRead) {
    Disc d;
    Built b;
    buildInto(&b, &d, 301);
    ASSERT_EQ(b.rc, 0) << b.err;
    codec_test::TempDir dir;
    writeOut(b, dir.path);
    std::string out;
    // pngcheck is optional and its check is left out where it isn't installed; the python check
    // below always runs and needs Pillow.
    if (codec_test::haveTool("pngcheck")) {
        EXPECT_EQ(codec_test::run("pngcheck " + dir.file("model.png"), &out), 0) << out;
    }
    // Pillow's size and mode, and python3's zlib over the IDAT: the Adler-32 is
    // checked by decompress itself; the rows are filter 0 and RGBA.
    const std::string py = R"(
import struct, sys, zlib
from PIL import Image
p = sys.argv[1]
im = Image.open(p)
d = open(p, 'rb').read()
at, idat = 8, b''
while at < len(d):
    n = struct.unpack('>I', d[at:at + 4])[0]
    if d[at + 4:at + 8] == b'IDAT': idat += d[at + 8:at + 8 + n]
    at += 12 + n
raw = zlib.decompress(idat)
w, h = im.size
assert len(raw) == h * (w * 4 + 1) and all(raw[y * (w * 4 + 1)] == 0 for y in range(h))
assert im.convert('RGBA').tobytes() == b''.join(raw[y * (w * 4 + 1) + 1:(y + 1) * (w * 4 + 1)] for y in range(h))
print(im.size, im.mode)
)";
    // Written to a file because the script holds both kinds of quotes and many lines, which would
    // need escaping on a shell command line.
    codec_test::writeFile(dir.file("check.py"), py);
    EXPECT_EQ(codec_test::run("/usr/bin/python3 " + dir.file("check.py") + " " + dir.file("model.png"), &out), 0) << out;
    // At this size a row is 1 filter byte plus 1024 * 4 bytes of RGBA, 4097 in all, so the script
    // expects 256 * 4097 = 1048832 bytes after decompression.
    EXPECT_EQ(out, "(1024, 256) RGBA\n");
}

TEST(ModelExportBuild, TheModelSourceIsExactAndPythonReadsIt) {
    Disc d;
    Built b;
    buildInto(&b, &d, 301);
    ASSERT_EQ(b.rc, 0) << b.err;
    // Compared as a whole, so key order, indentation and the final newline are all fixed here.
    // Slot 2 has no motion: its key is left out and slot 3 keeps its own number instead of moving
    // up.
    const std::string want =
        "{\n  \"format\": \"model-src-v1\",\n  \"name\": \"fighter_301\",\n  \"gltf\": \"model.gltf\",\n"
        "  \"scale\": 1000,\n  \"effects\": \"qzk:vaskrel/301\",\n  \"template\": \"qzk:vaskrel/301\",\n"
        "  \"info\": {\n    \"distance\": 900,\n    \"height\": 1200\n  },\n  \"motions\": {\n"
        "    \"0\": \"motion_00\",\n    \"1\": \"motion_01\",\n    \"3\": \"motion_03\"\n  }\n}\n";
    EXPECT_EQ(text(b.o.json, b.o.jsonLen), want);
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("model.json"), b.o.json, b.o.jsonLen);
    std::string out;
    EXPECT_EQ(codec_test::run("/usr/bin/python3 -c \"import json,sys; print(json.load(open(sys.argv[1]))['motions'])\" " +
                                  dir.file("model.json"),
                              &out),
              0);
    // Python prints a dict in the order its keys were read, so this also checks the order of the
    // slots.
    EXPECT_EQ(out, "{'0': 'motion_00', '1': 'motion_01', '3': 'motion_03'}\n");
    EXPECT_EQ(b.o.bones, 4);
    // One animation for each entry of "motions" above: slots 0, 1 and 3.
    EXPECT_EQ(b.o.anims, 3);
    // Fighter 12 has no motion of slot 1 and more: its object holds slot 0.
    Built e;
    // This fighter also covers a negative distance, and a "motions" object with a single entry,
    // which must have no trailing comma.
    buildInto(&e, &d, 12);
    ASSERT_EQ(e.rc, 0) << e.err;
    EXPECT_NE(text(e.o.json, e.o.jsonLen).find("\"info\": {\n    \"distance\": -300,\n    \"height\": 800\n  },\n"
                                               "  \"motions\": {\n    \"0\": \"motion_00\"\n  }\n}\n"),
              std::string::npos);
}

// What the build refuses, with the message that reaches the log.
TEST(ModelExportBuild, FailuresNameTheFault) {
    Disc d;
    struct Case {
        int fid;
        const char* err;
    } cases[] = {
        {999, "no fighter 999"},
        // Only the root: glTF has no valid mesh (nor animation) for it.
        {7, "the model has no polygons, which a glTF mesh needs"},
        {8, "a bone without keys"},
        {9, "the data ends at 0x1b0"},
        {10, "bone 2 has the parent 2"},
    };
    for (const Case& c : cases) {
        Built b;
        buildInto(&b, &d, c.fid);
        // -1 stands for data that was read but can't be exported; a failed read has its own code,
        // EXP_UNREAD, checked further down.
        EXPECT_EQ(b.rc, -1);
        EXPECT_STREQ(b.err, c.err);
        // A failed build hands out no document, even where the fault lies deep in the model's
        // data.
        EXPECT_EQ(b.o.gltf, nullptr);
    }
    // A file the disc cannot give is named by the disc's name for it where
    // the reader has one, else by its number.
    Disc none;
    // File 460 is the fighters file, which the build needs to find any fighter; the empty entry
    // makes its read fail.
    none.swap[460] = Bytes();
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        ModelExportIo io = none.io();
        // The first pass leaves io as the fixture gives it, which yields the message with the
        // number; the second adds the callback and must yield the path.
        if (named)
            io.name = [](void*, int32_t num, char* path, int cap) {
                // snprintf returns the length the whole path needs, so a result of cap or more
                // means it was cut off, and the callback reports 0. The 16 characters of
                // "AAA/DAT/F460.BIN" need a cap of at least 17.
                return snprintf(path, size_t(cap), "AAA/DAT/F%d.BIN", int(num)) < cap ? 1 : 0;
            };
        Built b;
        b.rc = modelExportBuild(&io, 301, 0.001, &b.o, b.err, sizeof b.err);
        EXPECT_EQ(b.rc, EXP_UNREAD);
        EXPECT_STREQ(b.err, named ? "cannot read AAA/DAT/F460.BIN from the disc" : "cannot read file 460 from the disc");
        EXPECT_EQ(b.o.gltf, nullptr);
    }
}

// A fighter baked from a glTF source, exported, baked again from a source
// that names only the export ("from"), and exported once more.
TEST(ModelExportRoundTrip, AnExportBakesBackToTheSameFighter) {
    bake_test::Baked first;
    bake_test::bakeInto(&first, bake_test::sources() + "/strip");
    ASSERT_EQ(first.rc, 0) << first.err;
    Disc d;
    d.swap[600] = first.bytes();
    // A fighters file naming only fighter 383, in file 600.
    Bytes fs(16 + 8 + 196, 0);
    // Offsets of the three parts after the 16-byte header: the list of numbers at 16, the
    // fighter's 196-byte record at 24, and the last at 24 + 196 = 220, which is the end of the
    // file, so that part is empty.
    leSet32(&fs[4], 16), leSet32(&fs[8], 24), leSet32(&fs[12], 24 + 196);
    leSet16(&fs[16], 383);
    // The upper 16 bits hold the file number: 600 is 0x258, so the two words are 0x02580001 and
    // 0x02580000. The rest of the record stays zero.
    leSet32(&fs[24], 600u << 16 | 1), leSet32(&fs[28], 600u << 16 | 0);
    d.swap[460] = fs;
    Built one;
    buildInto(&one, &d, 383);
    ASSERT_EQ(one.rc, 0) << one.err;
    // An if and not a skip, since the round trip below doesn't depend on the validator.
    if (mexp_test::haveValidator()) {
        codec_test::TempDir out;
        writeOut(one, out.path);
        std::string report;
        EXPECT_EQ(mexp_test::validate(out.file("model.gltf"), &report), 0) << report;
    }

    codec_test::TempDir src;
    // The source has no glTF of its own, so the bake must get the model through the orig callback
    // below.
    codec_test::writeFile(src.file("model.json"), std::string("{\"from\": \"qzk:model/383\"}"));
    struct Orig {
        Disc* d;
    } o{&d};
    // Builds the export in memory from the same disc when the bake asks for it. The scale must
    // match buildInto's, or the second fighter would come out at another size. ud points at o, so
    // o and d must outlive the bakeInto call.
    ModelOriginals orig{[](void* ud, int id, ModelExportOut* out, char* err, size_t cap) {
                            ModelExportIo io = static_cast<Orig*>(ud)->d->io();
                            return modelExportBuild(&io, id, 0.001, out, err, cap);
                        },
                        &o};
    bake_test::Baked again;
    bake_test::bakeInto(&again, src.path, nullptr, &orig);
    ASSERT_EQ(again.rc, 0) << again.err;
    EXPECT_EQ(again.m.bones, first.m.bones);
    EXPECT_EQ(again.m.polys, first.m.polys);
    EXPECT_EQ(again.m.slots, first.m.slots);

    Disc d2;
    // The second disc shares the fighters file and differs only in file 600, so a difference
    // between the two exports can come only from the second bake.
    d2.swap = d.swap;
    d2.swap[600] = again.bytes();
    Built two;
    buildInto(&two, &d2, 383);
    ASSERT_EQ(two.rc, 0) << two.err;
    EXPECT_EQ(two.o.bones, one.o.bones);
    EXPECT_EQ(two.o.tris, one.o.tris);
    EXPECT_EQ(two.o.anims, one.o.anims);
    EXPECT_EQ(text(two.o.json, two.o.jsonLen), text(one.o.json, one.o.jsonLen));
    // The positions of both documents, sorted, within a game unit (a millimetre).
    auto positions = [](const Built& b) {
        // Follows each primitive from its POSITION accessor to the bufferView and on into
        // model.bin. It takes the view's byteOffset and steps 12 bytes per vertex, so it relies on
        // positions being packed floats that start where their view starts.
        ExtJson doc{};
        EXPECT_EQ(extJsonParse(b.o.gltf, b.o.gltfLen, &doc), 0);
        std::vector<std::array<float, 3>> all;
        const ExtJson* accs = extJsonGet(&doc, "accessors");
        const ExtJson* views = extJsonGet(&doc, "bufferViews");
        const ExtJson* prims = extJsonGet(&extJsonGet(&doc, "meshes")->v[0], "primitives");
        for (int p = 0; p < prims->n; p++) {
            const int a = int(extJsonGet(extJsonGet(&prims->v[p], "attributes"), "POSITION")->num);
            const int n = int(extJsonGet(&accs->v[a], "count")->num);
            const int view = int(extJsonGet(&accs->v[a], "bufferView")->num);
            const size_t off = size_t(extJsonGet(&views->v[view], "byteOffset")->num);
            for (int i = 0; i < n; i++) {
                std::array<float, 3> v;
                // Copied with memcpy because the offset into the byte buffer gives no promise of
                // float alignment.
                memcpy(v.data(), b.o.bin + off + 12 * size_t(i), 12);
                all.push_back(v);
            }
        }
        // accs, views and prims point into doc, so it can be freed only after the last primitive;
        // the positions are copies.
        extJsonFree(&doc);
        // Sorted by x, then y, then z, so that the comparison doesn't depend on the order in which
        // the two documents list their vertices.
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto p1 = positions(one), p2 = positions(two);
    // Must stop the test on a mismatch, because the loop below indexes p2 by the size of p1.
    ASSERT_EQ(p1.size(), p2.size());
    for (size_t i = 0; i < p1.size(); i++)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(p1[i][c], p2[i][c], 0.001) << i;
}

// ---- The job ----

class ModelExportJob : public mexp_test::Bound<Disc> {
protected:
    std::string file(int fid, const char* name) { return dir.path + "/vaskrel/d" + pad(fid) + "/model/" + name; }
    // Pads to at least three digits: 12 gives "012" and 301 stays "301".
    static std::string pad(int fid) {
        char t[16];
        snprintf(t, sizeof t, "%03d", fid);
        return t;
    }
    // Runs a whole request and returns what it logged. r receives modelExportRun's result, which
    // counts the fighters handled, including those that failed or were already current.
    std::string runLog(const char* spec, int* r = nullptr) {
        testing::internal::CaptureStderr();
        const int rc = modelExportRun(spec);
        if (r) *r = rc;
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ModelExportJob, RequestsNameFighters) {
    const std::string notANumber = " is not a fighter number (use all, or numbers like 52 or folder names like d052 "
                                   "separated by commas)\n";
    // count is the number of different fighters accepted, or -1 if there are none: "301,
    // 301,qzk:vaskrel/12" gives 2. A bad entry is logged but doesn't discard the good ones, so
    // "301,55" still gives 1. A folder name needs at least three digits, so "d12" is refused while
    // "d0301" means 301.
    struct Case {
        const char* spec;
        int count;
        std::string log;
    } cases[] = {
        {"all", 6, ""},
        {"  all,", 6, ""},
        {"allx", -1, "export_models: \"allx\"" + notANumber},
        {"301, 301,qzk:vaskrel/12", 2, ""},
        {"301 x 12", 1, "export_models: \"x 12\"" + notANumber},
        {"301,55", 1, "export_models: no fighter 55\n"},
        // A fighter by the name of the folder the export writes it to: the
        // lowest and highest of the fighters file (7 and 301), the numbers
        // just past them, and the same fighter by its number and its folder.
        {"d007,d301", 2, ""},
        {"d007, 7, d301, qzk:vaskrel/301", 2, ""},
        {"d006,d007", 1, "export_models: no fighter 6\n"},
        {"d302", -1, "export_models: no fighter 302\n"},
        {"d0301", 1, ""},
        {"d12", -1, "export_models: \"d12\"" + notANumber},
        {"d", -1, "export_models: \"d\"" + notANumber},
        {"dx301", -1, "export_models: \"dx301\"" + notANumber},
        {"D301", -1, "export_models: \"D301\"" + notANumber},
        {" ,\t, ", -1, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(modelExportRequest(c.spec), c.count) << c.spec;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), tagged(c.log)) << c.spec;
        int done = 0, failed = 0, total = 0;
        modelExportCounts(&done, &failed, &total);
        // No request here is pumped, yet the total matches the latest one alone: a new request
        // replaces the one before it, and a refused one leaves a total of 0.
        EXPECT_EQ(total, c.count > 0 ? c.count : 0) << c.spec;
    }
}

TEST_F(ModelExportJob, ExportsEveryFighterAndRecordsThemInTheManifest) {
    int r = 0;
    const std::string log = runLog("all", &r);
    // All six fighters of the disc count, though four of them fail, as the log's 2 models and 4
    // failed show.
    EXPECT_EQ(r, 6);
    EXPECT_EQ(log, tagged("fighter 7 not exported: the model has no polygons, which a glTF mesh needs\n"
                          "fighter 8 not exported: a bone without keys\n"
                          "fighter 9 not exported: the data ends at 0x1b0\n"
                          "fighter 10 not exported: bone 2 has the parent 2\n"
                          "Done: 2 models in " + dir.path + "/vaskrel, 4 failed\n"));
    for (int fid : {301, 12})
        for (const char* f : {"model.gltf", "model.bin", "model.png", "model.json"})
            EXPECT_TRUE(std::filesystem::exists(file(fid, f))) << fid << f;
    // A failed fighter leaves no folder behind, and below no name in the manifest either.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/vaskrel/d007"));
    Bytes man = codec_test::readFile(dir.path + "/vaskrel/manifest.json");
    TdManifest m{};
    char err[160];
    ASSERT_EQ(tdManifestParse(reinterpret_cast<const char*>(man.data()), man.size(), &m, err, sizeof err), 0) << err;
    EXPECT_STREQ(m.topic, "vaskrel");
    for (const char* key : {"d301", "d012"}) {
        for (const char* f : {"model.gltf", "model.bin", "model.png", "model.json"})
            EXPECT_NE(tdManifestFind(&m, (std::string(key) + "/model/" + f).c_str()), nullptr) << key << f;
        EXPECT_STREQ(tdKvFind(&m.exporter, key), "2");
    }
    EXPECT_STREQ(tdKvFind(&m.names, "d301"), "qzk:vaskrel/301");
    EXPECT_STREQ(tdKvFind(&m.names, "d012"), "qzk:vaskrel/12");
    EXPECT_EQ(tdKvFind(&m.names, "d007"), nullptr);
    // Two exported fighters with four files each.
    EXPECT_EQ(m.fileCount, 8);
    tdManifestFree(&m);
    char folder[32];
    modelExportFolder(12, folder, sizeof folder);
    EXPECT_STREQ(folder, "vaskrel/d012/model/");
}

TEST_F(ModelExportJob, CurrentFightersAreSkippedAndAMissingFileIsRedone) {
    runLog("301,12");
    disc.reads.clear();
    int r = 0;
    EXPECT_EQ(runLog("301,12", &r), tagged("Done: 2 models in " + dir.path + "/vaskrel, 0 failed\n"));
    EXPECT_EQ(r, 2);
    // Only the fighters file was read, to list the fighters.
    EXPECT_EQ(disc.reads.size(), 1u);
    // The size is checked first because looking up a missing key here could add an entry and
    // change the count.
    EXPECT_EQ(disc.reads[460], 1);
    EXPECT_EQ(modelExportBuilt(), 0);
    std::filesystem::remove(file(12, "model.png"));
    runLog("301,12");
    EXPECT_EQ(modelExportBuilt(), 1);
    EXPECT_TRUE(std::filesystem::exists(file(12, "model.png")));
    // The counts run from the clear above, so this one read belongs to the rebuild of fighter 12;
    // the run that found both fighters current did not touch the file.
    EXPECT_EQ(disc.reads[501], 1);
}

TEST_F(ModelExportJob, AForcedRunKeepsAnEditedFileBesideItsNewVersion) {
    runLog("12");
    codec_test::writeFile(file(12, "model.json"), std::string("{\"edited\": true}\n"));
    const Bytes gltf = codec_test::readFile(file(12, "model.gltf"));
    const auto when = std::filesystem::last_write_time(file(12, "model.gltf"));
    // Lets the clock move on, so that a rewrite of model.gltf would show as a different time in
    // the last check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The 1 forces the export of a fighter that is still current. The request is then pumped to
    // its end here, as modelExportRun takes no such flag.
    ASSERT_EQ(modelExportRequestEx("12", 1), 1);
    testing::internal::CaptureStderr();
    while (modelExportActive()) modelExportPump(100);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(modelExportBuilt(), 1);
    EXPECT_EQ(codec_test::readFile(file(12, "model.json")), Bytes({'{', '"', 'e', 'd', 'i', 't', 'e', 'd', '"', ':', ' ',
                                                                   't', 'r', 'u', 'e', '}', '\n'}));
    EXPECT_TRUE(std::filesystem::exists(file(12, "model.json.new")));
    EXPECT_EQ(codec_test::readFile(file(12, "model.gltf")), gltf);
    // Same bytes and same time: a file whose content has not changed is left alone, not written
    // again.
    EXPECT_EQ(std::filesystem::last_write_time(file(12, "model.gltf")), when);
}

TEST_F(ModelExportJob, OneFighterAtOnceAndTheOldLayout) {
    std::filesystem::create_directories(dir.path + "/models");
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelExportRequest("12"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              tagged(dir.path + "/models/ is the old layout of the models and is not read any more (they are in "
                                "vaskrel/d<nnn>/model/); you can delete it\n"));
    // A fresh capture, so the exact match below also shows that the notice about the old folder
    // isn't repeated and that exporting fighter 12 logs nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelExportOne(12), 0);
    EXPECT_EQ(modelExportOne(7), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              tagged("fighter 7 not exported: the model has no polygons, which a glTF mesh needs\n"));
    EXPECT_TRUE(std::filesystem::exists(file(12, "model.gltf")));
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/vaskrel/manifest.json"));
    // Without an export folder, even a fighter that exported a moment ago is refused.
    modelExportSetup(nullptr, &io);
    EXPECT_EQ(modelExportOne(12), -1);
}

// A finished export with a fighter's model.bin removed (the fighter is
// written again) and its model.png edited by the player: a run killed while
// it writes the disc's model.png beside the edited one (by the limit on the
// size of a file it may write: model.bin is under it, model.png over it) is
// finished by the next start, which leaves the tree of a run from that state
// never killed and does not call the fighter up to date.
TEST_F(ModelExportJob, ARestartAfterAKilledRewriteFinishesIt) {
    runLog("12");
    // b is the reference, run to its end undisturbed; a is the tree whose run gets killed.
    const std::string a = dir.path + "/a", b = dir.path + "/b";
    std::filesystem::create_directories(a);
    std::filesystem::rename(dir.path + "/vaskrel", a + "/vaskrel");
    const std::string model = "/vaskrel/d012/model/";
    const uintmax_t limit = 1000;
    // These sizes decide where the kill falls: model.bin and the manifest fit under the limit, so
    // the first write to cross it is that of the picture.
    ASSERT_LT(std::filesystem::file_size(a + model + "model.bin"), limit);
    ASSERT_LT(std::filesystem::file_size(a + "/vaskrel/manifest.json"), limit);
    ASSERT_GT(std::filesystem::file_size(a + model + "model.png"), limit);
    std::filesystem::remove(a + model + "model.bin");
    codec_test::writeFile(a + model + "model.png", std::string("edited"));
    // Copied only after the removal and the edit, so both trees start from the same state.
    std::filesystem::copy(a, b, std::filesystem::copy_options::recursive);

    modelExportSetup(b.c_str(), &io);
    runLog("12");
    ASSERT_TRUE(std::filesystem::exists(b + model + "model.png.new"));

    modelExportSetup(a.c_str(), &io);
    ASSERT_EQ(exportKilledRun([&] {
        // A write past this limit raises SIGXFSZ, which ends the process by default. The limit
        // must stay within the killed run, since the runs after it write a picture larger than
        // 1000 bytes. If setrlimit fails nothing is exported, and the assertion on the signal
        // fails.
        const rlimit small = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &small) == 0) modelExportRun("12");
    }), SIGXFSZ);
    ASSERT_TRUE(std::filesystem::exists(a + model + "model.bin"));  // written before the kill

    modelExportSetup(a.c_str(), &io);
    runLog("12");
    // All four files exist again by now, so their presence alone would make the fighter look
    // current; the restart must still see that the rewrite was not finished.
    EXPECT_EQ(modelExportBuilt(), 1);
    EXPECT_EQ(exportTreeDiff(a, b), std::vector<std::string>{});
    runLog("12");
    // Once finished, the fighter counts as current, although the edited picture still differs from
    // the disc's.
    EXPECT_EQ(modelExportBuilt(), 0);
}

}  // namespace
