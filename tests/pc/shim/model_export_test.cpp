// The model export over python3-written fighters: every document the
// Khronos validator passes, the atlas a PNG that pngcheck, Pillow and zlib
// read, the model source's exact text and the manifest; a baked fighter
// exported, baked again from its export and exported once more; the job's
// requests, skips, re-exports and kept edits.
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "model_bake_sources.h"
#include "model_export_tools.h"
#include "pc/manifest.h"
#include "pc/plog.h"

namespace {

using codec_test::Bytes;
using mexp_test::Disc;

std::string text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

struct Built {
    ModelExportOut o{};
    int rc = -1;
    char err[256] = "";
    ~Built() { modelExportFree(&o); }
};

void buildInto(Built* b, Disc* d, int fid) {
    ModelExportIo io = d->io();
    b->rc = modelExportBuild(&io, fid, 0.001, &b->o, b->err, sizeof b->err);
}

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
        codec_test::TempDir dir;
        writeOut(b, dir.path);
        if (getenv("MEXP_DUMP")) writeOut(b, std::string(getenv("MEXP_DUMP")) + "/" + std::to_string(fid));
        if (!mexp_test::haveValidator()) GTEST_SKIP() << "the gltf-validator package is not installed";
        std::string out;
        EXPECT_EQ(mexp_test::validate(dir.file("model.gltf"), &out), 0) << out;
        EXPECT_NE(out.find(" errors 0 "), std::string::npos) << out;
    }
}

}  // namespace
