/*
 * These tests check how a glTF's node graph becomes a scene and then a list of triangle
 * primitives. Each one writes a tiny m.gltf into a temporary folder and runs, in this order inside
 * one bake, loadGltf, makeScene and, where primitives matter, readPrimitives, as each step takes
 * what the one before it made. The checks then read the scene's per-node arrays (parent, reach,
 * rest, animated) and the primitives. The last two tests look at the messages instead: a refusal
 * comes back as the bake's error text, a warning through its log callback.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_tools.h"

namespace {

using bake_test::Bake;

// Nine little-endian floats: a triangle's corners (0,0,0) (1,0,0) (0,1,0).
const char* const kBuf = "data:,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";  // 36 bytes: 3 x VEC3

// One document with its bake and what came of it. load() fills g, sc and prims; when loadGltf
// refuses the file, sc is still null and prims empty, so a test asserts "ok" before it reads them.
struct Doc {
    codec_test::TempDir dir;
    Bake k;
    bake::Gltf* g = nullptr;
    bake::Scene* sc = nullptr;
    bake::Vec prims{};
    // Loads the document and builds the scene (and the primitives when asked);
    // "ok" or the failure.
    std::string load(const std::string& body, bool primitives = true) {
        // The wrapper supplies "buffers" and "bufferViews", so a body must not give those keys
        // again. It is spliced in after a comma and before the closing brace: a list of members
        // with no comma at either end. A body's bufferView 0 is the whole of kBuf.
        codec_test::writeFile(dir.file("m.gltf"), std::string("{\"buffers\": [{\"uri\": \"") + kBuf +
                                                      "\"}], \"bufferViews\": [{\"buffer\": 0}], " + body + "}");
        std::string d = dir.path;
        // A refusal in one of the three steps makes run() answer nonzero and skips the steps after
        // it; the text is then in err().
        if (k.run([&](bake::Bk* b) {
                g = bake::loadGltf(b, d.c_str(), "m.gltf");
                sc = bake::makeScene(b, g);
                if (primitives) bake::readPrimitives(b, g, sc, &prims);
            }) != 0)
            return k.err();
        return "ok";
    }
    // prims holds its elements untyped, so the cast must name the type that readPrimitives stores.
    // The index is not checked: assert prims.n first.
    const bake::Prim& prim(int i) const { return static_cast<const bake::Prim*>(prims.p)[i]; }
};

// Accessor 0 of most bodies: 3 vertices of 3 floats (5126 is glTF's FLOAT), 3 x 3 x 4 = 36 bytes,
// which is all of kBuf.
const std::string kPos = R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}])";
// No "indices", no "material" and no "mode": the vertices are taken in order as one triangle, and
// the defaults of the other fields show in the primitive.
const std::string kMesh = R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}])";

// Which nodes count is decided from the roots down: the scene's list when there is one, else the
// nodes that are no one's child. Only meshes on reached nodes give primitives.
TEST(ModelBakeScene, ParentsRootsAndReach) {
    {
        // Node 2 is listed by nodes 0 and 1: the later parent wins.
        Doc d;
        ASSERT_EQ(
            d.load(kPos + ", " + kMesh + R"(, "nodes": [{"children": [2]}, {"children": [2]}, {"mesh": 0}, {"mesh": 0}],
                          "scenes": [{"nodes": [1]}])"),
            "ok");
        EXPECT_EQ(d.sc->parent[2], 1);
        EXPECT_EQ(d.sc->parent[1], -1);
        // Node 0 is not in the scene's list, so it is not reached, though it too lists node 2 as a
        // child.
        EXPECT_EQ(d.sc->reach[0], 0);
        EXPECT_EQ(d.sc->reach[1], 1);
        EXPECT_EQ(d.sc->reach[2], 1);
        EXPECT_EQ(d.sc->reach[3], 0);  // not reached: no primitives
        // Nodes 2 and 3 both carry mesh 0, but only node 2 is reached, through node 1: one
        // primitive, not two.
        ASSERT_EQ(d.prims.n, 1);
        EXPECT_EQ(d.prim(0).node, 2);
    }
    {
        // Without scenes every parentless node is a root; a mesh of two nodes gives its primitives twice.
        Doc d;
        ASSERT_EQ(d.load(kPos + ", " + kMesh + R"(, "nodes": [{"mesh": 0}, {"children": [2]}, {"mesh": 0}])"), "ok");
        // Nodes 0 and 1 are the roots and node 2 is reached through node 1. The primitives come in
        // node order, each with the node that places it.
        ASSERT_EQ(d.prims.n, 2);
        EXPECT_EQ(d.prim(0).node, 0);
        EXPECT_EQ(d.prim(1).node, 2);
        // -1 stands for none, as 0 is a valid index of a skin or a material.
        EXPECT_EQ(d.prim(1).skin, -1);
        EXPECT_EQ(d.prim(1).mat, -1);
        EXPECT_EQ(d.prim(1).ntri, 1);
        // Positions lie flat, three to a vertex, so pos[3] is the x of the second corner, (1,0,0).
        EXPECT_EQ(d.prim(1).pos[3], 1.0);
    }
    {
        // "scene" picks the second scene.
        Doc d;
        ASSERT_EQ(d.load(kPos + ", " + kMesh + R"(, "nodes": [{"mesh": 0}, {"mesh": 0}], "scene": 1,
                          "scenes": [{"nodes": [0]}, {"nodes": [1]}])"),
                  "ok");
        // "scene" counts from 0: 1 is the entry whose root is node 1, so node 0's mesh is left
        // out.
        ASSERT_EQ(d.prims.n, 1);
        EXPECT_EQ(d.prim(0).node, 1);
    }
}

// A node's transform, given as a matrix or as parts, ends as translation, quaternion and scale.
// These documents have no mesh, so they are loaded without primitives; readPrimitives would refuse
// them for having no triangle meshes.
TEST(ModelBakeScene, RestTransforms) {
    Doc d;
    // Node 0: a matrix with the X axis mirrored, scaled by 2 and 3 and 4, turned
    // a quarter about Z, moved to (5, 6, 7). Node 1: TRS with an unnormalised rotation.
    ASSERT_EQ(d.load(R"("nodes": [{"matrix": [0, -2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1]},
                                   {"translation": [1, 2, 3], "rotation": [0, 0, 2, 0], "scale": [1, true, "x"]},
                                   {"animated": 1}],
                       "animations": [{"channels": [{"target": {"node": 2, "path": "scale"}},
                                                    {"target": {"node": 0, "path": "weights"}},
                                                    {"target": {"path": "rotation"}}]}])",
                     false),
              "ok");
    const bake::Rest& r = d.sc->rest[0];
    EXPECT_EQ(r.t[0], 5);
    EXPECT_EQ(r.t[2], 7);
    // glTF matrices are stored by columns: (0,-2,0), (-3,0,0) and (0,0,4), with lengths 2, 3 and
    // 4. Their determinant is -24, a mirror, which no quaternion can hold, so one scale must carry
    // the sign, and it is X.
    EXPECT_EQ(r.s[0], -2);
    EXPECT_EQ(r.s[1], 3);
    EXPECT_EQ(r.s[2], 4);
    // The rotation is proper and, with the scales, gives back the matrix.
    double m[9];
    bake::quatMatrix(m, r.q);
    EXPECT_NEAR(bake::det3(m), 1, 1e-12);
    // The matrix's columns again. With the sign in the scale, the turn's first column is (0,1,0),
    // and (0,1,0) x -2 gives back (0,-2,0). The tolerance is for the trip through the quaternion.
    const double cols[3][3] = {{0, -2, 0}, {-3, 0, 0}, {0, 0, 4}};
    for (int c = 0; c < 3; c++)
        for (int row = 0; row < 3; row++) EXPECT_NEAR(m[row * 3 + c] * r.s[c], cols[c][row], 1e-12) << c << row;
    const bake::Rest& t = d.sc->rest[1];
    // The rotation (0,0,2,0) has length 2 and is divided by it, which leaves z = 1.
    EXPECT_EQ(t.q[2], 1);
    EXPECT_EQ(t.s[1], 1);  // true reads as 1
    EXPECT_EQ(t.s[2], 0);  // a string as 0
    // A node without a transform gets the identity rotation; w is the last of the four.
    EXPECT_EQ(d.sc->rest[2].q[3], 1);
    // The channel on "scale" marks node 2. The third channel names no node and is passed over, not
    // refused.
    EXPECT_EQ(d.sc->animated[2], 1);
    EXPECT_EQ(d.sc->animated[0], 0);  // morph weights do not count
    // The world transform composes the ancestors topmost first.
    Doc w;
    ASSERT_EQ(
        w.load(
            R"("nodes": [{"translation": [1, 0, 0], "scale": [2, 2, 2], "children": [1]}, {"translation": [0, 1, 0]}])",
            false),
        "ok");
    bake::Aff a = bake::worldRest(w.sc, 1);
    // The child's (0,1,0) is first scaled by the parent's 2 to (0,2,0), then moved by (1,0,0),
    // which gives (1,2,0). Composed the other way round, y would be 1.
    EXPECT_EQ(a.t[0], 1);
    EXPECT_EQ(a.t[1], 2);
    EXPECT_EQ(a.m[0], 2);
}

// Accessor 1 names no bufferView, which glTF reads as zeros, and it serves as both joints and
// weights of set 0. Accessor 2 has 2 elements for 3 vertices: a set that was read would be refused
// for that, so the load passing shows set 2 is not looked at. The body brings its own buffers, so
// Doc::load cannot wrap it.
TEST(ModelBakeScene, SkinInfluences) {
    // JOINTS_0 / WEIGHTS_0 with a zero weight, JOINTS_1 / WEIGHTS_1, and a third set that is ignored.
    const std::string body = R"("buffers": [{"uri": "data:,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"},
            {"uri": "data:,AQIDBAUGBwg="}, {"uri": "data:,AAAAPwAAAAAAAAA/AACAPg=="}],
        "bufferViews": [{"buffer": 0}, {"buffer": 1}, {"buffer": 2}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                      {"componentType": 5121, "count": 3, "type": "VEC4"},
                      {"bufferView": 1, "componentType": 5121, "count": 2, "type": "VEC4"}],
        "nodes": [{"mesh": 0, "skin": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 1, "JOINTS_2": 2, "WEIGHTS_2": 2}}]}])";
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("m.gltf"), "{" + body + "}");
    Bake k;
    std::string dd = dir.path;
    bake::Vec prims{};
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Gltf* g = bake::loadGltf(b, dd.c_str(), "m.gltf");
        bake::readPrimitives(b, g, bake::makeScene(b, g), &prims);
    }),
              0)
        << k.err();
    const bake::Prim& p = static_cast<const bake::Prim*>(prims.p)[0];
    EXPECT_EQ(p.skin, 0);
    // The influence array is there even when no vertex keeps a weight, so the count of each vertex
    // tells, not the pointer.
    ASSERT_TRUE(p.infl);
    for (int v = 0; v < 3; v++) EXPECT_EQ(p.infl[v].n, 0) << v;  // zero weights are dropped; set 2 ignored
}

// Each weight must stay with the joint of the same slot once zero weights are dropped.
TEST(ModelBakeScene, WeightsAndJointsPairUp) {
    // Joints 1-4, 5-8 and 9-12 with weights (0.5, 0, 0.5, 0), (1, 0, 0, 0) and 0.25 each.
    Doc d;
    std::string body = R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
            {"bufferView": 1, "componentType": 5121, "count": 3, "type": "VEC4"},
            {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC4"}],
        "nodes": [{"mesh": 0, "skin": 4}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 1, "WEIGHTS_0": 2}}]}])";
    codec_test::writeFile(d.dir.file("j.bin"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    std::string w;
    const float wv[12] = {0.5f, 0, 0.5f, 0, 1, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f};
    // The floats are written as they lie in memory, 3 x 4 x 4 = 48 bytes. glTF data is
    // little-endian, so this needs a little-endian host.
    w.assign(reinterpret_cast<const char*>(wv), sizeof wv);
    codec_test::writeFile(d.dir.file("w.bin"), w);
    // Written by hand because load() provides only one buffer. The bake still fills d.prims, so
    // d.prim() works, but d.g and d.sc stay null here.
    codec_test::writeFile(
        d.dir.file("m.gltf"),
        std::string("{\"buffers\": [{\"uri\": \"") + kBuf +
            R"("}, {"uri": "j.bin"}, {"uri": "w.bin"}], "bufferViews": [{"buffer": 0}, {"buffer": 1}, {"buffer": 2}], )" +
            body + "}");
    std::string dd = d.dir.path;
    ASSERT_EQ(d.k.run([&](bake::Bk* b) {
        bake::Gltf* g = bake::loadGltf(b, dd.c_str(), "m.gltf");
        bake::readPrimitives(b, g, bake::makeScene(b, g), &d.prims);
    }),
              0)
        << d.k.err();
    const bake::Prim& p = d.prim(0);
    // The document has no "skins": the node's index is passed on as it stands and not looked up at
    // this stage.
    EXPECT_EQ(p.skin, 4);
    // Slots 0 and 2 of vertex 0 have weight, and the kept pairs close up: joint 3 moves from slot
    // 2 to place 1.
    ASSERT_EQ(p.infl[0].n, 2);
    EXPECT_EQ(p.infl[0].j[0], 1);
    EXPECT_EQ(p.infl[0].j[1], 3);
    ASSERT_EQ(p.infl[1].n, 1);
    EXPECT_EQ(p.infl[1].j[0], 5);
    EXPECT_EQ(p.infl[2].n, 4);
    EXPECT_EQ(p.infl[2].w[3], 0.25);
}

// One fault to a document. A value that cannot be an index (-1, 0.5, true, "a") is said to be "not
// an index", while a whole number past the end is said not to exist. Without "indices" the
// vertices themselves are counted, so 8 of them are "8 indices", 2 over a multiple of 3. Accessors
// without a bufferView serve where the fault needs no data.
TEST(ModelBakeScene, RefusalsNameTheFault) {
    const std::string pos = kPos;
    struct Case {
        std::string body;
        // The whole message, with "@" where the path of the glTF goes; that path is known only
        // once the case has its folder.
        std::string want;
    } cases[] = {
        {pos + R"(, "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "mode": 1}]}], "nodes": [{"mesh": 0}])",
         "@: mesh primitive 0: only triangle lists (mode 4) are supported"},
        {R"("accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "SCALAR"},
                          {"componentType": 5126, "count": 8, "type": "VEC3"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 1}}]}], "nodes": [{"mesh": 0}])",
         "@: a primitive has 8 indices (not a multiple of 3)"},
        {pos + R"(, "meshes": [{"primitives": []}], "nodes": [{"mesh": 0}], "scenes": [{"nodes": []}])",
         "@: the scene has no triangle meshes"},
        {pos + ", " + kMesh + R"(, "nodes": [{"mesh": 0}], "scenes": [{"nodes": []}])",
         "@: the scene has no triangle meshes"},
        {pos + ", " + kMesh + R"(, "nodes": [{"mesh": 0}], "scenes": [{"nodes": [3]}])",
         "@: the scene names a node that does not exist"},
        {pos + ", " + kMesh + R"(, "nodes": [{"mesh": 0}], "scenes": [{"nodes": [-1]}])",
         "@: a scene node is not an index"},
        {pos + ", " + kMesh + R"(, "nodes": [{"mesh": 0}], "scene": 2, "scenes": [{"nodes": [0]}])",
         "@: scene 2 does not exist"},
        {pos + ", " + kMesh + R"(, "nodes": [{"mesh": 1}])", "@: mesh 1 does not exist"},
        {pos + R"(, "meshes": [{}], "nodes": [{"mesh": 0}])", "@: a mesh has no primitives"},
        {pos + R"(, "meshes": [{"primitives": [{"attributes": {}}]}], "nodes": [{"mesh": 0}])",
         "@: a primitive has no POSITION"},
        {pos + R"(, "meshes": [{"primitives": [{"attributes": {"POSITION": 0.5}}]}], "nodes": [{"mesh": 0}])",
         "@: POSITION is not an index"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC2"}], )" + kMesh +
             R"(, "nodes": [{"mesh": 0}])",
         "@: POSITION is not a VEC3"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}, {"componentType": 5126, "count": 2, "type": "VEC3"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}}]}], "nodes": [{"mesh": 0}])",
         "@: NORMAL does not match POSITION"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 0}}]}], "nodes": [{"mesh": 0}])",
         "@: TEXCOORD_0 does not match POSITION"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}, {"componentType": 5125, "count": 3, "type": "VEC2"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}], "nodes": [{"mesh": 0}])",
         "@: indices are not SCALAR"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}, {"bufferView": 0, "byteOffset": 12, "componentType": 5121, "count": 6, "type": "SCALAR"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}], "nodes": [{"mesh": 0}])",
         "@: an index is outside the vertices"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 0}}]}], "nodes": [{"mesh": 0, "skin": 0}])",
         "@: JOINTS_0 without WEIGHTS_0"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 0, "WEIGHTS_0": 0}}]}], "nodes": [{"mesh": 0, "skin": 0}])",
         "@: JOINTS_0 / WEIGHTS_0 do not match POSITION"},
        {R"("accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 0, "WEIGHTS_0": 0}}]}], "nodes": [{"mesh": 0, "skin": "a"}])",
         "@: skin is not an index"},
        {pos + R"(, "nodes": [{"children": 1}])", "@: node 0 has bad children"},
        {pos + R"(, "nodes": [{"children": [1]}])", "@: node 0 has a child that does not exist"},
        {pos + R"(, "nodes": [{"children": [true]}])", "@: a child is not an index"},
        {pos + R"(, "nodes": [{"matrix": [1, 0, 0]}])", "@: node 0 has a bad matrix"},
        {pos + R"(, "nodes": [{}, {"translation": [1, 0]}])", "@: node 1 has a bad translation"},
        {pos + R"(, "nodes": [{"scale": 1}])", "@: node 0 has a bad scale"},
        {pos + R"(, "nodes": [{"rotation": [0, 0, 1]}])", "@: node 0 has a bad rotation"},
        {pos + R"(, "nodes": [{}], "animations": [{"channels": [{"target": {"node": 1, "path": "rotation"}}]}])",
         "@: an animation targets a node that does not exist"},
        {pos + R"(, "nodes": [{}], "animations": [{"channels": [{"target": {"node": -1, "path": "rotation"}}]}])",
         "@: an animation target is not an index"},
    };
    for (const Case& c : cases) {
        // A new Doc for each case, so nothing of a refused bake reaches the next one.
        Doc d;
        EXPECT_EQ(d.load(c.body), bake_test::atFile(c.want, d.dir.path + "/m.gltf")) << c.body;
    }
}

// Two primitives share both flaws, yet each warning is expected once: a repeat is not logged
// again.
TEST(ModelBakeScene, WarningsForColoursAndMissingTexcoords) {
    struct Notes {
        std::vector<std::string> got;
    } notes;
    Doc d;
    // The callback is a plain function pointer and can capture nothing, so it reaches the list
    // through ud. It has to be set before load(), and the text is copied into a string of the
    // list's own.
    d.k.b.log = [](void* ud, int, const char* msg) { static_cast<Notes*>(ud)->got.push_back(msg); };
    d.k.b.ud = &notes;
    ASSERT_EQ(d.load(kPos + R"(, "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 0}},
                                                             {"attributes": {"POSITION": 0, "COLOR_0": 0}}]}], "nodes": [{"mesh": 0}])"),
              "ok");
    // Each is about the glTF, and says so.
    const std::string gltf = d.dir.path + "/m.gltf: ";
    std::vector<std::string> want = {gltf + "vertex colours (COLOR_0) are ignored: the game lights textures only",
                                     gltf + "a primitive has no TEXCOORD_0: it gets one texel of its material colour"};
    // Comparing whole lists also fixes the count and the order: colours first, then the missing
    // texture coordinates.
    EXPECT_EQ(notes.got, want);
}

}  // namespace
