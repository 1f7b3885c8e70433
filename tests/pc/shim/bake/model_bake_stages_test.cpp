// The body baker's stages one at a time over python3-written sources:
// polygons and materials, the texture page and its palettes, and game angles.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_sources.h"
#include "pc/shim/model_bake_tools.h"

namespace {

using bake_test::Bake;
using bake_test::sources;

// The build record of a source with every node its own bone (node n is bone n + 1).
struct Stage {
    Bake k;
    bake::Build bd{};
    std::vector<std::pair<int, std::string>> notes;
    std::string gltf;  // what "@: " in a note the test looks for stands for
    static void take(void* ud, int warning, const char* msg) {
        static_cast<Stage*>(ud)->notes.emplace_back(warning, msg);
    }
    explicit Stage(const std::string& name) {
        k.b.log = take;
        k.b.ud = this;
        std::string dir = sources() + "/" + name;
        gltf = dir + "/model.gltf";
        EXPECT_EQ(k.run([&](bake::Bk* b) {
            bd.b = b;
            bake::Bytes mj = bake::readFile(b, dir.c_str(), "model.json", "model.json");
            ExtJson* doc = static_cast<ExtJson*>(bake::aalloc(b, sizeof(ExtJson)));
            bake::keepJson(b, doc);
            ASSERT_EQ(extJsonParse(mj.p, mj.n, doc), 0);
            bd.meta = doc;
            bd.g = bake::loadGltf(b, dir.c_str(), "model.gltf");
            bd.sc = bake::makeScene(b, bd.g);
            bake::Vec prims{};
            bake::readPrimitives(b, bd.g, bd.sc, &prims);
            bd.prims = static_cast<bake::Prim*>(prims.p);
            bd.nprims = prims.n;
            bd.nodeBone = static_cast<int*>(bake::aalloc(b, sizeof(int) * size_t(bd.sc->nn + 1)));
            for (int n = 0; n < bd.sc->nn; n++) bd.nodeBone[n] = n + 1;
            bd.nskins = bd.g->skins ? bd.g->skins->n : 0;
            bd.skins = static_cast<bake::Skin*>(bake::aalloc(b, sizeof(bake::Skin) * size_t(bd.nskins + 1)));
            for (int s = 0; s < bd.nskins; s++) {
                const ExtJson* j = extJsonGet(&bd.g->skins->v[s], "joints");
                bake::Skin& sk = bd.skins[s];
                sk.nj = j->n;
                sk.joints = static_cast<int*>(bake::aalloc(b, sizeof(int) * size_t(j->n)));
                sk.ibm = static_cast<double*>(bake::aalloc(b, sizeof(double) * 16 * size_t(j->n)));
                for (int i = 0; i < j->n; i++) {
                    sk.joints[i] = int(j->v[i].num);
                    for (int d = 0; d < 4; d++) sk.ibm[16 * i + 5 * d] = 1;
                }
            }
        }),
                  0)
            << k.err();
    }
    bake::Poly* polys() { return static_cast<bake::Poly*>(bd.polys.p); }
    bake::MatKey* mats() { return static_cast<bake::MatKey*>(bd.mats.p); }
    int run(void (*f)(bake::Build*)) {
        return k.run([&](bake::Bk*) { f(&bd); });
    }
    bool noted(const std::string& text) const {
        for (const auto& n : notes)
            if (n.second == bake_test::atFile(text, gltf)) return true;
        return false;
    }
    std::string allNotes() const {
        std::string all;
        for (const auto& n : notes) all += n.second + "\n";
        return all;
    }
};

void polygonsOf(bake::Build* bd) { bake::polygons(bd, bd->prims, bd->nprims); }

void textureOf(bake::Build* bd) {
    polygonsOf(bd);
    std::vector<int> ids(size_t(bd->polys.n));
    for (int i = 0; i < bd->polys.n; i++) ids[size_t(i)] = i;
    static uint16_t rows[256 * 64];
    static bake::TexStats st;
    bake::buildTexture(bd, ids.data(), int(ids.size()), rows, &st);
}

TEST(ModelBakeMaterials, KeysRoundFactorsAndShareEqualMaterials) {
    Stage s("materials");
    ASSERT_EQ(s.run(polygonsOf), 0) << s.k.err();
    ASSERT_EQ(s.bd.mats.n, 2);  // a and b share a key: only the name and doubleSided differ
    EXPECT_EQ(s.mats()[0].img, -1);
    EXPECT_DOUBLE_EQ(s.mats()[0].fac[0], 0.123);
    EXPECT_DOUBLE_EQ(s.mats()[0].fac[1], 0.001);
    EXPECT_EQ(s.mats()[1].img, 0);
    // "duplicate" doubles the double-sided quad: 2 + 4 + 2 polygons, the back
    // faces right after their fronts, corners 0, 2, 1 and normals negated.
    ASSERT_EQ(s.bd.polys.n, 8);
    const bake::Poly* p = s.polys();
    EXPECT_EQ(p[3].mat, p[2].mat);
    for (int c = 0; c < 3; c++) {
        const int from[3] = {0, 2, 1};
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(p[3].c[c].pos[a], p[2].c[from[c]].pos[a]);
            EXPECT_EQ(p[3].c[c].nrm[a], -p[2].c[from[c]].nrm[a]);
        }
    }
    EXPECT_FALSE(s.noted("@: a material is double sided: the game draws one side only (set \"doubleSided\": "
                         "\"duplicate\" to add the back faces)"));
    EXPECT_TRUE(s.noted("@: material a has no texture: it becomes a flat colour patch"));
    EXPECT_TRUE(s.noted("@: material b has no texture: it becomes a flat colour patch"));
}

TEST(ModelBakeMaterials, FlatNormalsOnSharedAndSplitCorners) {
    Stage s("cubes");
    ASSERT_EQ(s.run(polygonsOf), 0) << s.k.err();
    ASSERT_EQ(s.bd.polys.n, 24);
    const bake::Poly* p = s.polys();
    // Split corners: every polygon's corners carry its own face normal.
    for (int i = 12; i < 24; i++)
        for (int c = 0; c < 3; c++)
            for (int a = 0; a < 3; a++) EXPECT_EQ(p[i].c[c].nrm[a], p[i].c[0].nrm[a]) << i;
    // Shared corners: a corner keeps the face normal of the last triangle using it,
    // so some triangle of the 8-corner box has corners of different normals.
    int mixed = 0;
    for (int i = 0; i < 12; i++)
        for (int c = 1; c < 3; c++) mixed += memcmp(p[i].c[c].nrm, p[i].c[0].nrm, sizeof p[i].c[0].nrm) != 0;
    EXPECT_GT(mixed, 0);
    // Corner 0 of the box (-0.5, 0, -0.5) is last used by the z = -0.5 face: (0, 0, -1).
    EXPECT_EQ(p[0].c[0].nrm[0], 0);
    EXPECT_EQ(p[0].c[0].nrm[1], 0);
    EXPECT_EQ(p[0].c[0].nrm[2], -1);
}

// Smooth normals weld the corners by position: a corner's normal is the sum
// of the face normals of every triangle at that place, recomputed here from
// the polygons, so the 8-corner box and the 24-corner one get the same
// normals, none of them a face's own.
TEST(ModelBakeMaterials, SmoothNormalsWeldCornersByPosition) {
    Stage s("cubes_smooth");
    ASSERT_EQ(s.run(polygonsOf), 0) << s.k.err();
    ASSERT_EQ(s.bd.polys.n, 24);
    const bake::Poly* p = s.polys();
    auto sumAt = [&](int first, const double* pos, double out[3]) {
        out[0] = out[1] = out[2] = 0;
        for (int i = first; i < first + 12; i++) {
            bool touches = false;
            for (const bake::Corner& c : p[i].c) touches |= memcmp(c.pos, pos, sizeof c.pos) == 0;
            if (!touches) continue;
            const double* a = p[i].c[0].pos;
            const double* b = p[i].c[1].pos;
            const double* c = p[i].c[2].pos;
            const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            out[0] += e[1] * f[2] - e[2] * f[1];
            out[1] += e[2] * f[0] - e[0] * f[2];
            out[2] += e[0] * f[1] - e[1] * f[0];
        }
    };
    for (int box = 0; box < 2; box++)
        for (int i = 12 * box; i < 12 * box + 12; i++)
            for (const bake::Corner& c : p[i].c) {
                double want[3];
                sumAt(12 * box, c.pos, want);
                const double centre[3] = {0, 0.5, 0};
                double outward = 0;
                for (int a = 0; a < 3; a++) {
                    EXPECT_DOUBLE_EQ(c.nrm[a], want[a]) << "polygon " << i << " axis " << a;
                    EXPECT_NE(c.nrm[a], 0) << "polygon " << i << " axis " << a;
                    outward += c.nrm[a] * (c.pos[a] - centre[a]);
                }
                EXPECT_GT(outward, 0) << "polygon " << i;
            }
    // The split box's corners weld like the shared box's: equal normals at equal places.
    for (int i = 0; i < 12; i++)
        for (const bake::Corner& c : p[i].c)
            for (int j = 12; j < 24; j++)
                for (const bake::Corner& d : p[j].c)
                    if (memcmp(c.pos, d.pos, sizeof c.pos) == 0) {
                        EXPECT_EQ(memcmp(c.nrm, d.nrm, sizeof c.nrm), 0) << i;
                    }
}

TEST(ModelBakeMaterials, RigidSkinningFollowsTheHeavierNodeAndCountsSplitWeights) {
    Stage s("weights");
    ASSERT_EQ(s.run(polygonsOf), 0) << s.k.err();
    ASSERT_EQ(s.bd.polys.n, 2);
    EXPECT_EQ(s.polys()[0].bone, 3 + 1);  // 0.5 / 0.5 between nodes 3 and 7: the lower node
    EXPECT_EQ(s.polys()[1].bone, 1 + 1);
    // Split: the three 0.5/0.5 corners and the 0.99/0.01 one; not 0.9995/0.0005.
    EXPECT_TRUE(s.noted("@: 4 of 6 skinned vertices have split weights: each triangle follows its dominant bone "
                        "(rigid skin)"))
        << s.allNotes();
    // Each corner's dominant joint is the first of equal weights: no triangle spans bones.
    EXPECT_FALSE(s.noted("@: 1 triangles span bones: they follow the bone that weighs most (rigid skin)"));
}

// The page of a one-quad source (two polygons).
int pageOf(Stage* s, uint16_t* rows, bake::TexStats* st) {
    return s->k.run([&](bake::Bk*) {
        bake::polygons(&s->bd, s->bd.prims, s->bd.nprims);
        int ids[2] = {0, 1};
        bake::buildTexture(&s->bd, ids, 2, rows, st);
    });
}

struct TexCase {
    const char* name;
    int islands, palettes, merged, maxColors;
    const char* note;
};

TEST(ModelBakeTexture, IslandsPalettesAndNotes) {
    const TexCase cases[] = {
        {"colours17", 1, 1, 0, 17, nullptr},
        {"colours16t", 1, 1, 0, 16, nullptr},
        {"islands65", 65, 64, 1, 1, "@: 1 palettes were merged to stay within 64 CLUTs"},
        {"clamped", 1, 1, 0, 1,
         "@: some UVs are outside 0..1 (tiling is not supported): they were clamped to the border"},
    };
    for (const TexCase& c : cases) {
        Stage s(c.name);
        ASSERT_EQ(s.run(polygonsOf), 0) << c.name << ": " << s.k.err();
        uint16_t rows[256 * 64];
        bake::TexStats st{};
        ASSERT_EQ(s.k.run([&](bake::Bk*) {
            std::vector<int> ids(size_t(s.bd.polys.n));
            for (int i = 0; i < s.bd.polys.n; i++) ids[size_t(i)] = i;
            bake::buildTexture(&s.bd, ids.data(), int(ids.size()), rows, &st);
        }),
                  0);
        EXPECT_EQ(st.islands, c.islands) << c.name;
        EXPECT_EQ(st.palettes, c.palettes) << c.name;
        EXPECT_EQ(st.merged, c.merged) << c.name;
        EXPECT_EQ(st.maxColors, c.maxColors) << c.name;
        if (c.note) {
            EXPECT_TRUE(s.noted(c.note)) << c.name << "\n" << s.allNotes();
        }
    }
}

TEST(ModelBakeTexture, SixtyFiveIslandsKeepGroupFiveInRow241) {
    Stage s("islands65");
    ASSERT_EQ(s.run(textureOf), 0) << s.k.err();
    int inRow241 = 0;
    for (int i = 0; i < s.bd.polys.n; i++) {
        const bake::Poly& p = s.polys()[i];
        EXPECT_TRUE(p.clutX % 16 == 0 && p.clutX < 64 && p.clutY >= 240 && p.clutY < 256);
        inRow241 += p.clutX == 16 && p.clutY == 241;
    }
    EXPECT_GT(inRow241, 0);  // group 5
}

TEST(ModelBakeTexture, SeventeenColoursGiveSixteenAndTransparencyTakesIndexZero) {
    for (const char* name : {"colours17", "colours16t"}) {
        Stage s(name);
        uint16_t rows[256 * 64];
        bake::TexStats st{};
        ASSERT_EQ(pageOf(&s, rows, &st), 0) << s.k.err();
        const uint16_t* clut = rows + 240 * 64;
        int used = 0;
        for (int e = 0; e < 16; e++) used += clut[e] != 0;
        bool transparent = !strcmp(name, "colours16t");
        EXPECT_EQ(used, transparent ? 15 : 16) << name;
        EXPECT_EQ(clut[0] == 0, transparent) << name;
        if (transparent) {
            EXPECT_EQ(rows[0] & 15, 0) << name;  // texel (0, 0) is the transparent colour
        }
    }
}

// The reported error equals python3's recomputation from the page and the source picture.
TEST(ModelBakeTexture, ReportedErrorMatchesAnIndependentRecomputation) {
    Stage s("colours17");
    uint16_t rows[256 * 64];
    bake::TexStats st{};
    ASSERT_EQ(pageOf(&s, rows, &st), 0) << s.k.err();
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("page.bin"), rows, sizeof rows);
    std::string out;
    ASSERT_EQ(codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/texture_error.py " +
                                  dir.file("page.bin") + " " + sources() + "/colours17/model.gltf",
                              &out),
              0)
        << out;
    EXPECT_NEAR(std::stod(out), st.rms, 1e-9) << out;
    EXPECT_GT(st.rms, 0);
}

TEST(ModelBakeAngles, YawHalfATurnAndNinetyDegreesAboutY) {
    const double yawed[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    double a[3];
    bake::rawAngles(a, yawed, nullptr);
    EXPECT_NEAR(a[0], 0, 1e-9);
    EXPECT_NEAR(a[1], 2048, 1e-9);
    EXPECT_NEAR(a[2], 0, 1e-9);
    const double quarter[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // |m[2][0]| = 1: one candidate, x = 0
    bake::rawAngles(a, quarter, nullptr);
    EXPECT_EQ(a[0], 0);
    EXPECT_NEAR(a[1], 1024, 1e-9);
    // Angles stay continuous: near a previous 4000, a quarter turn reads 5120, not 1024.
    const double prev[3] = {0, 4000, 0};
    bake::rawAngles(a, quarter, prev);
    EXPECT_NEAR(a[1], 5120, 1e-9);
}

}  // namespace
