/*
 * Bakes four generated source folders and compares the Python reader's one-line summary of each
 * archive with the expected counts of bones, polygons and slots. A failed bake ends the test with
 * the baker's message, before its archive is read.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "model_bake_sources.h"

namespace {

using bake_test::Baked;
using bake_test::bakeInto;
using bake_test::pythonCheck;
using bake_test::sources;

TEST(ModelBakeBody, EveryCaseReadsBackInThePythonReader) {
    struct Case {
        const char* name;
        const char* summary;
    } cases[] = {
        {"basic", "ok bones=2 polys=4 slots=2\n"},
        {"strip", "ok bones=3 polys=4 slots=3\n"},
        {"bones41", "ok bones=42 polys=82 slots=2\n"},
        {"big_mesh", "ok bones=3 polys=100 slots=2\n"},
    };
    for (const Case& c : cases) {
        Baked k;
        bakeInto(&k, sources() + "/" + c.name);
        ASSERT_EQ(k.rc, 0) << c.name << ": " << k.err;
        EXPECT_EQ(pythonCheck(k.bytes()), c.summary) << c.name;
    }
}

}  // namespace
