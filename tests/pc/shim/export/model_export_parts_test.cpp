// The model export's parts on small hand-made inputs: its own zlib's exact
// bytes, the number format in any locale, motion expansion and key sampling,
// the motion table's limits, the atlas, the mesh's vertex splitting and index
// width, hidden bones, and the animations' channels.
#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pc/shim/model_bake_tools.h"
#include "pc/checksum.h"
#include "pc/ext_json.h"
#include "pc/model_export_internal.h"
#include "pc/png_read.h"
#include "shared/be_bytes.h"

namespace {

using bake_test::Bake;
using codec_test::Bytes;
using namespace mexp;

// Runs the export's own compressor inside a bake and copies the result out. The Buf is declared
// outside the run and does not free itself, so bufFree must follow the copy.
Bytes zlibOf(const Bytes& src) {
    Bake k;
    ::Buf out{};
    EXPECT_EQ(k.run([&](Bk* b) { zlibCompress(b, &out, src.data(), src.size()); }), 0);
    Bytes r(out.p, out.p + out.n);
    bufFree(&out);
    return r;
}

// Fixes the compressor's exact output, not just that it inflates. For empty input, 03 00 is one
// final block with fixed codes holding only the end-of-block code (3 header bits, 7 zero bits,
// padding), and the last four bytes are the Adler-32 of nothing, 1.
TEST(ModelExportZlib, FixedCodeBytes) {
    EXPECT_EQ(zlibOf({}), Bytes({0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // One literal 'a', then lengths 258 and 41 at distance 1.
    const Bytes run(300, 'a');
    // The lengths add up to the input: 1 literal + 258 + 41 = 300. 258 is deflate's longest match,
    // so the run needs two. Length 41 is written as the code for base 35 with 6 in its three extra
    // bits.
    Bytes want = {0x78, 0x01, 0x4B, 0x1C, 0x05, 0x44, 0x03, 0x00};
    const uint32_t ad = adler32Of(run.data(), run.size());
    // zlib stores the Adler-32 with its highest byte first, hence the shifts from 24 down to 0.
    for (int s = 24; s >= 0; s -= 8) want.push_back(uint8_t(ad >> s));
    EXPECT_EQ(zlibOf(run), want);
}

// Checks the compressor against an independent decoder. Each input i is written as i.raw and i.z,
// and Python inflates one and compares it with the other; zlib.decompress checks the Adler-32 as
// well. A failed assert names the input and gives a nonzero exit code.
TEST(ModelExportZlib, RandomInputsInflateWithPython) {
    codec_test::TempDir dir;
    std::string list;
    uint32_t seed = 7;
    // The sizes run from one byte to well past deflate's 32768-byte window. The repeats made below
    // copy from 32994 to 33000 bytes back, further than a deflate distance can express, so the
    // compressor must not emit them as direct matches.
    const size_t sizes[] = {1, 2, 3, 100, 5000, 70000, 200000};
    for (size_t i = 0; i < sizeof sizes / sizeof *sizes; i++) {
        Bytes src = codec_test::noise(sizes[i], seed++);
        // Half of them with long repeats, which reach back across the window.
        if (i % 2)
            for (size_t j = 40000; j < src.size(); j++) src[j] = src[j - 33000 + (j % 7)];
        codec_test::writeFile(dir.file(std::to_string(i) + ".raw"), src);
        codec_test::writeFile(dir.file(std::to_string(i) + ".z"), zlibOf(src));
        list += " " + std::to_string(i);
    }
    std::string out;
    EXPECT_EQ(codec_test::run("cd " + dir.path +
                                  " && /usr/bin/python3 -c \"import sys,zlib\nfor n in sys.argv[1:]:\n"
                                  "  assert zlib.decompress(open(n+'.z','rb').read())==open(n+'.raw','rb').read(), n\" " +
                                  list,
                              &out),
              0)
        << out;
}

// The text has the fewest digits that read back to the same double, and has a decimal point or an
// exponent. Exponents start at 1e16 and below 0.0001, as in Python's repr. JSON has no NaN or
// infinity, so both become 0.0, while negative zero keeps its sign.
TEST(ModelExportNumbers, OneFormatInEveryLocale) {
    const struct {
        double v;
        const char* s;
    } cases[] = {{1000.0, "1000.0"}, {0.25, "0.25"},   {1e16, "1e+16"},     {0.0001, "0.0001"}, {1e-05, "1e-05"},
                 {-0.0, "-0.0"},     {0.0, "0.0"},     {NAN, "0.0"},        {INFINITY, "0.0"},  {1.5, "1.5"},
                 {1.0, "1.0"},       {1e20, "1e+20"},  {2.5e-7, "2.5e-07"}, {0.001, "0.001"},   {-123.456, "-123.456"},
                 {0.1, "0.1"},       {1e15, "1000000000000000.0"}, {0.30000000000000004, "0.30000000000000004"}};
    const char* locales[] = {"C", "de_DE.UTF-8"};
    for (const char* loc : locales) {
        // German writes a decimal comma, which would break the JSON if the formatter followed the
        // locale. A missing locale fails the test instead of passing unnoticed, and the loop goes
        // on to the next one.
        if (!setlocale(LC_ALL, loc)) {
            ADD_FAILURE() << loc << " is not installed (./dev test installs it)";
            continue;
        }
        for (const auto& c : cases) {
            char t[40];
            fmtDouble(c.v, t, sizeof t);
            EXPECT_STREQ(t, c.s) << loc;
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    setlocale(LC_ALL, "C");
}

// Steps holds only a count and a bare pointer, so the vectors are kept in a static list that
// outlives the call. When the outer list grows, the inner vectors are moved and their buffers stay
// where they are, so Steps handed out earlier remain valid.
Steps stepsOf(std::vector<Step> s) {
    static std::vector<std::vector<Step>> keep;
    keep.push_back(s);
    return Steps{int(keep.back().size()), keep.back().data()};
}

// Writes a motion's expansion as text, so that a case can be compared as one string. A played
// sample is its frame number; a blend is "bSOURCE>TARGET@WEIGHT", with "~" after the b when hasSrc
// is not set. If the expansion fails, the failure text is returned instead.
std::string expand(std::vector<Step> s, int idle = 3) {
    Bake k;
    std::string out;
    const Steps st = stepsOf(s);
    int rc = k.run([&](Bk* b) {
        int n = 0, loop = 0, ends = 0;
        const Sample* smp = expandMotion(b, &st, idle, &n, &loop, &ends);
        for (int i = 0; i < n; i++) {
            char t[64];
            if (smp[i].blend)
                snprintf(t, sizeof t, "b%s%d>%d@%d ", smp[i].hasSrc ? "" : "~", smp[i].src, smp[i].to, smp[i].w);
            else
                snprintf(t, sizeof t, "%d ", smp[i].frame);
            out += t;
        }
        out += "loop " + std::to_string(loop) + " ends " + std::to_string(ends);
    });
    return rc == 0 ? out : k.err();
}

// A step's four numbers are its first sample, its count of samples, its frame and its endFrame. A
// frame of -32768 loops to the sample in endFrame and -1 ends the motion; loop -100000 means no
// loop. A blend of n samples has weights 4096 * i / (n + 1): three samples give 1024, 2048 and
// 3072, one gives 2048.
TEST(ModelExportMotions, ExpansionOfSteps) {
    const Step end{STEP_END, 0, 0, 0};
    const struct {
        std::vector<Step> s;
        const char* want;
    } cases[] = {
        // Play, then loop to sample 12.
        {{{0, 2, 5, 6}, {2, 0, -32768, 12}, end}, "5 6 loop 12 ends 0"},
        // A first step that ends, or loops: no samples.
        {{{0, 0, -1, 0}, end}, "loop -100000 ends 1"},
        {{{0, 0, -32768, 4}, end}, "loop 4 ends 0"},
        // A control step at another frame is one sample, and the end.
        {{{0, 0, 9, 0}, {1, 3, 1, 3}, end}, "9 loop -100000 ends 0"},
        // One frame at frame 0 has endFrame 0: a blend toward the next step's frame.
        {{{0, 1, 0, 0}, {STEP_END, 0, 7, 0}}, "b~0>7@2048 loop -100000 ends 0"},
        // Blend in (from the terminator's endFrame, no source), play, blend to idle, end.
        {{{0, 3, 0, 0}, {3, 2, 10, 11}, {5, 1, 0, 0}, {6, 0, -1, 0}, {STEP_END, 0, 0, 44}},
         "b~44>10@1024 b~44>10@2048 b~44>10@3072 10 11 b11>3@2048 loop -100000 ends 1"},
        // Negative counts add nothing.
        {{{0, -4, 2, 5}, {0, -2, 0, 0}, end}, "loop -100000 ends 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.s), c.want);
    // Nine steps of 30000 samples make 270000, just over the limit of 262144; eight would make
    // 240000 and fit.
    std::vector<Step> big = {{0, 30000, 1, 30000}};
    for (int i = 0; i < 8; i++) big.push_back({1, 30000, 1, 30000});
    big.push_back(end);
    EXPECT_EQ(expand(big), "a motion with more than 262144 samples");
}

// Samples before the first key or after the last hold that key's values. The fourth number of a
// key is its frame, and only the first two of the three keys belong to k.
TEST(ModelExportMotions, KeysOutsideAndBetween) {
    Key ks[3] = {{0, 0, 0, 10}, {100, -100, 7, 20}, {100, -100, 7, 20}};
    Keys k{ks, 2};
    Bake bk;
    std::vector<std::vector<int64_t>> got;
    EXPECT_EQ(bk.run([&](Bk* b) {
        for (int f : {-5, 10, 13, 20, 99}) {
            int64_t v[3];
            sampleKeys(b, &k, f, v);
            got.push_back({v[0], v[1], v[2]});
        }
    }),
              0);
    // Frame 13 is 3/10 of the way from 10 to 20. The values agree with a 12-bit fraction, 3 * 4096
    // / 10 = 1228: 100 * 1228 / 4096 is 29.98, rounded down to 29, and -29.98 goes down to -30.
    // Rounding to nearest would give 30.
    const std::vector<std::vector<int64_t>> want = {{0, 0, 0}, {0, 0, 0}, {29, -30, 2}, {100, -100, 7}, {100, -100, 7}};
    EXPECT_EQ(got, want);
    Keys none{ks, 0}, same{ks + 1, 2};
    int64_t v[3];
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { sampleKeys(b, &none, 0, v); }), "a bone without keys");
    // Two keys at one frame have no time between them to divide by. Frame 0 comes before both, and
    // in the next case frame 6 comes after the last, so each sample is held from an end key.
    Key twice[2] = {{0, 0, 0, 5}, {1, 1, 1, 5}};
    Keys tw{twice, 2};
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { sampleKeys(b, &tw, 0, v); }), "ok");
    Key clash[3] = {{0, 0, 0, 0}, {1, 1, 1, 5}, {2, 2, 2, 5}};
    Keys cl{clash, 3};
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { sampleKeys(b, &cl, 6, v); }), "ok");
    (void)same;
}

TEST(ModelExportMotions, TableLimits) {
    // The first word of the table is the offset of the first steps and so also gives the table's
    // size, at four bytes a slot. A zero there means a table with no motions.
    uint8_t zero[8] = {};
    Motions mo;
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) {
        parseMotions(b, Sp{zero, 8}, 0, &mo);
        EXPECT_EQ(mo.n, 0);
    }),
              "ok");
    // 0x0404 is 1028 bytes, or 257 slots of four bytes. The count is refused before any slot is
    // read, as the data here is only 8 bytes long.
    uint8_t many[8] = {0x04, 0x04, 0, 0};
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { parseMotions(b, Sp{many, 8}, 0, &mo); }), "257 motion slots");
    // A slot whose steps run off the end without a terminator.
    uint8_t cut[16] = {8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    // The first word, 8, makes two slots, the second of them empty. Slot 0's one step fills bytes
    // 8 to 15, so looking for the next step reaches 0x10, the end of the data.
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { parseMotions(b, Sp{cut, 16}, 0, &mo); }), "the data ends at 0x10");
}

// A field that runs past the data's end stops the export at that field,
// whatever its width, and one that fits to the last byte is read.
TEST(ModelExportRead, FieldsEndWithTheData) {
    // Fields are little-endian: four bytes from offset 2 are 03 04 05 06, read as 0x06050403.
    // Offset 2 is the last at which a 32-bit field fits in six bytes, and offset 4 the last for a
    // 16-bit one.
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { EXPECT_EQ(spanU32(b, Sp{six, 6}, 2), 0x06050403u); }), "ok");
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { spanU32(b, Sp{six, 6}, 3); }), "the data ends at 0x3");
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { EXPECT_EQ(spanS16(b, Sp{six, 6}, 4), 0x0605); }), "ok");
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { spanS16(b, Sp{six, 6}, 5); }), "the data ends at 0x5");
    // Adding the field's four bytes to this offset wraps round to 2, which would look in range.
    // The bounds check must therefore hold without relying on that sum.
    EXPECT_EQ(bake_test::failureOf([&](Bk* b) { spanU32(b, Sp{six, 6}, SIZE_MAX - 1); }), "the data ends at 0xfffffffffffffffe");
}

// A model of nb bones at rest (keys held at frame 0), with empty meshes.
struct Maker {
    // What the model points to is allocated through this bake, so a Maker is used only inside the
    // run that supplied it.
    Bk* b;
    Model m{};
    Maker(Bk* bk, int nb) : b(bk) {
        m.nb = nb;
        m.b = static_cast<Bone*>(bake::aalloc(b, sizeof(Bone) * size_t(nb)));
        m.vw = 64;
        m.vram = static_cast<uint16_t*>(bake::aalloc(b, 2 * 64 * VRAM_ROWS));
        // Bone 0 is the root and gets no keys. Paths 0, 1 and 2 are translation, rotation and
        // scale, with 4096 standing for a scale of 1. Bone i rests at y -10 * i, so the bones can
        // be told apart in the bind matrices.
        for (int i = 1; i < nb; i++) {
            keys(i, 0, {{0, -10 * i, 0, 0}});
            keys(i, 1, {{0, 0, 0, 0}});
            keys(i, 2, {{4096, 4096, 4096, 0}});
        }
    }
    // Replaces the bone's whole key list for that path, so a call from a test's fill overrides the
    // rest key set by the constructor. The keys are copied, and the argument need not outlive the
    // call.
    void keys(int bone, int path, std::vector<Key> k) {
        Keys& ks = m.b[bone].key[path];
        ks.n = int(k.size());
        ks.p = static_cast<Key*>(bake::aalloc(b, sizeof(Key) * k.size()));
        memcpy(ks.p, k.data(), sizeof(Key) * k.size());
    }
    // Sets the bone's positions and gives it a single normal along z, 4096 long, for its triangles
    // to share.
    void verts(int bone, std::vector<std::array<int, 3>> v) {
        Mesh& me = m.b[bone].mesh;
        me.nv = int(v.size());
        me.verts = static_cast<int(*)[3]>(bake::aalloc(b, sizeof(int[3]) * v.size()));
        memcpy(me.verts, v.data(), sizeof(int[3]) * v.size());
        me.nn = 1;
        me.norms = static_cast<int(*)[3]>(bake::aalloc(b, sizeof(int[3])));
        me.norms[0][2] = 4096;
    }
    // Appends a triangle and returns a reference to it, through which the caller sets colour,
    // texture coordinates, page and palette.
    Poly& tri(int bone, int a, int c, int d) {
        Poly* p = static_cast<Poly*>(bake::vpush(b, &m.b[bone].mesh.polys, sizeof(Poly)));
        p->k = 3, p->idx[0] = a, p->idx[1] = c, p->idx[2] = d, p->hasN = 1;
        return *p;
    }
};

// The document of a model built by fill, parsed; "" and the failure otherwise.
struct Doc {
    // Doc owns the parsed JSON and its destructor frees it. The pointers from at, acc and data
    // point into js and bin, so they last no longer than the Doc.
    ExtJson js{};
    Bytes bin, png;
    std::string err;
    int anims = 0, tris = 0, variants = 0;
    uint8_t used[SLOTS_MAX] = {};
    ~Doc() { extJsonFree(&js); }
    const ExtJson* at(const char* k) const { return extJsonGet(&js, k); }
    const ExtJson* acc(int i) const { return &at("accessors")->v[i]; }
    // The key must be present, as the result of extJsonGet is used without a check. For an
    // optional key, call extJsonGet and compare with null, as data does for byteOffset.
    int num(const ExtJson* o, const char* k) const { return int(extJsonGet(o, k)->num); }
    // Follows accessor to bufferView to the binary buffer and adds both offsets; an accessor
    // without byteOffset starts at 0. The result is read as float, so it suits positions, texture
    // coordinates, matrices and rotations but not indices.
    const float* data(int a) const {
        const ExtJson* ac = acc(a);
        const ExtJson* v = &at("bufferViews")->v[num(ac, "bufferView")];
        const ExtJson* off = extJsonGet(ac, "byteOffset");
        return reinterpret_cast<const float*>(bin.data() + num(v, "byteOffset") + (off ? int(off->num) : 0));
    }
};

// Builds a three-bone model, lets fill change it, exports it at a scale of 0.001 and copies the
// results into d. Check d.err before using the rest: on a failure the run stops early, and js and
// the buffers may be unfilled.
template <class F>
void document(Doc* d, F fill, std::vector<std::vector<Step>> slots = {}) {
    Bake k;
    ::Buf png{};
    const int rc = k.run([&](Bk* b) {
        Maker mk(b, 3);
        fill(mk);
        // The extra element keeps the allocation from being zero bytes when a test gives no
        // motions.
        Motions mo{int(slots.size()), static_cast<Steps*>(bake::aalloc(b, sizeof(Steps) * (slots.size() + 1)))};
        // An empty vector leaves its slot untouched, as a slot without steps.
        for (size_t i = 0; i < slots.size(); i++)
            if (!slots[i].empty()) mo.slot[i] = stepsOf(slots[i]);
        Gb g{};
        GltfOut o{};
        buildGltf(b, &mk.m, &mo, "t", "model", 0.001, &g, &o);
        // Takes the PNG over from the output and clears the field, leaving one owner. Since png
        // lives outside the run, it is freed below even if the run stops after this point.
        png = o.png;
        o.png = ::Buf{};
        EXPECT_EQ(extJsonParse(o.json.data(), o.json.size(), &d->js), 0);
        d->bin.assign(g.bin.p, g.bin.p + g.bin.n);
        d->png.assign(png.p, png.p + png.n);
        d->anims = o.anims, d->tris = o.tris, d->variants = o.variants;
        memcpy(d->used, o.used, SLOTS_MAX);
    });
    bufFree(&png);
    if (rc) d->err = k.err();
}

// Counts the vertices a primitive has after splitting, which can be more than the positions given
// to verts.
int positionCount(const Doc& d, int prim = 0) {
    const ExtJson* p = &extJsonGet(&d.at("meshes")->v[0], "primitives")->v[prim];
    return d.num(d.acc(d.num(extJsonGet(p, "attributes"), "POSITION")), "count");
}

// Two triangles form a square and share two of its four positions. Alike at those corners they
// give 4 vertices; with another colour or another variant nothing is shared and they give 3 + 3 =
// 6.
TEST(ModelExportMesh, CornersSplitByColourAndVariant) {
    for (int differ = 0; differ < 2; differ++) {
        Doc flat, tex;
        document(&flat, [&](Maker& m) {
            m.verts(1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
            m.tri(1, 0, 1, 2).color[0] = 10;
            m.tri(1, 0, 2, 3).color[0] = differ ? 20 : 10;
        });
        ASSERT_EQ(flat.err, "");
        EXPECT_EQ(positionCount(flat), differ ? 6 : 4);
        document(&tex, [&](Maker& m) {
            m.verts(1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
            Poly& a = m.tri(1, 0, 1, 2);
            Poly& c = m.tri(1, 0, 2, 3);
            a.hasUV = c.hasUV = 1;
            a.u[0] = c.u[0] = 5, a.v[0] = c.v[0] = 6;
            a.cy = 240, c.cy = differ ? 241 : 240;
            // Position 2 is corner 2 of the first triangle but corner 1 of the second, so the same
            // u goes to different corner numbers. Without this the shared position would split
            // even when the palettes match.
            a.u[2] = c.u[1] = 9;
        });
        ASSERT_EQ(tex.err, "");
        EXPECT_EQ(positionCount(tex), differ ? 6 : 4);
        EXPECT_EQ(tex.variants, differ ? 2 : 1);
        EXPECT_EQ(tex.tris, 2);
    }
}

// The RGBA rows of the atlas as written: the IDAT data inflated, each row's
// filter byte (0, the writer's only filter) taken off. Empty when it does not read.
std::vector<uint8_t> atlasPixels(const Bytes& png, int* w, int* h) {
    Bytes z;
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, so the next one is 12 + len further on. The CRC is not compared here.
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t len = beU32(&png[at]);
        if (at + 12 + len > png.size()) return {};
        if (!memcmp(&png[at + 4], "IHDR", 4)) *w = int(beU32(&png[at + 8])), *h = int(beU32(&png[at + 12]));
        // A PNG may spread one zlib stream over several IDAT chunks, so their data is joined
        // before inflating.
        if (!memcmp(&png[at + 4], "IDAT", 4)) z.insert(z.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + len));
        at += 12 + len;
    }
    const size_t row = size_t(*w) * 4 + 1;
    Bytes raw(row * size_t(*h));
    size_t got = 0;
    // The stream has a 2-byte zlib header, skipped here because pngInflate takes the raw deflate
    // data, and a 4-byte checksum at its end, hence the minimum of 6. The inflated size must match
    // the image's rows exactly.
    if (z.size() < 6 || pngInflate(z.data() + 2, z.size() - 2, raw.data(), raw.size(), &got) != 0 || got != raw.size())
        return {};
    std::vector<uint8_t> px;
    for (int y = 0; y < *h; y++) {
        if (raw[size_t(y) * row] != 0) return {};
        px.insert(px.end(), raw.begin() + long(size_t(y) * row + 1), raw.begin() + long(size_t(y + 1) * row));
    }
    return px;
}

// Each textured corner's coordinate is the centre of its texel, u and v, in
// the tile of its variant: variant i at column i mod 4 and row i div 4 of the
// atlas, or in one row when there are fewer than four. The texel there in
// the written atlas is the one the corner names.
TEST(ModelExportMesh, TextureCoordinatesAreTexelCentresInTheirTile) {
    // The counts cover one tile, a single row whose width of 768 is no power of two, an exactly
    // full row, and a last row partly filled: 6 variants need two rows and 9 need three.
    struct Case {
        int variants, w, h;
    } cases[] = {{1, 256, 256}, {3, 768, 256}, {4, 1024, 256}, {6, 1024, 512}, {9, 1024, 768}};
    // A 15-bit colour for every texel, different from its neighbours' and from
    // those a page (64 columns) away.
    auto colourAt = [](int row, int col) { return uint16_t(1 + (row * 131 + col * 7) % 0x7FFE); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.variants) + " variants");
        // The first two corners sit on the tile's outer texels, where an error of half a texel
        // would land in a neighbouring tile. The third moves with the variant: for i = 1 it is u
        // 48, v 187.
        auto cornersOf = [](int i) {
            return std::vector<std::array<int, 2>>{{0, 255}, {255, 0}, {(37 * i + 11) & 255, 200 - 13 * i}};
        };
        Doc d;
        document(&d, [&](Maker& m) {
            // The last page starts at column 64 * (variants - 1) and is 256 texels wide at 15
            // bits, so nine variants need 768 columns. The Maker's own 64 columns are too few, and
            // a larger buffer replaces them.
            m.m.vw = 64 * (c.variants - 1) + 256;
            m.m.vram = static_cast<uint16_t*>(bake::aalloc(m.b, 2 * size_t(m.m.vw) * VRAM_ROWS));
            // The colours run from 1 to 0x7FFE. None is 0, which the atlas makes transparent, so
            // an alpha of 255 can be expected at every corner.
            for (int row = 0; row < VRAM_ROWS; row++)
                for (int col = 0; col < m.m.vw; col++) m.m.vram[size_t(row) * size_t(m.m.vw) + size_t(col)] = colourAt(row, col);
            m.verts(1, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
            for (int i = 0; i < c.variants; i++) {
                Poly& p = m.tri(1, 0, 1, 2);
                p.hasUV = 1, p.mode = 2, p.page = i;  // 15-bit texels from column 64 i
                for (int k = 0; k < 3; k++) p.u[k] = cornersOf(i)[size_t(k)][0], p.v[k] = cornersOf(i)[size_t(k)][1];
            }
        });
        ASSERT_EQ(d.err, "");
        ASSERT_EQ(d.variants, c.variants);
        int w = 0, h = 0;
        const std::vector<uint8_t> atlas = atlasPixels(d.png, &w, &h);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        ASSERT_EQ(atlas.size(), size_t(w) * size_t(h) * 4);
        const ExtJson* prim = &extJsonGet(&d.at("meshes")->v[0], "primitives")->v[0];
        const int acc = d.num(extJsonGet(prim, "attributes"), "TEXCOORD_0");
        // The triangles share three positions but each has its own variant, so no vertex is
        // merged. Variant i's corners are then found at 3 * i to 3 * i + 2.
        ASSERT_EQ(d.num(d.acc(acc), "count"), 3 * c.variants);
        const float* uv = d.data(acc);
        const int cols = c.variants < 4 ? c.variants : 4;
        for (int i = 0; i < c.variants; i++)
            for (int k = 0; k < 3; k++) {
                const int u = cornersOf(i)[size_t(k)][0], v = cornersOf(i)[size_t(k)][1];
                SCOPED_TRACE("variant " + std::to_string(i) + " u " + std::to_string(u) + " v " + std::to_string(v));
                // With six variants, variant 5 is in column 1 and row 1, so its texel (0, 255) is
                // at x 256, y 511.
                const int x = i % cols * 256 + u, y = i / cols * 256 + v;
                const float s = uv[2 * (3 * i + k)], t = uv[2 * (3 * i + k) + 1];
                // A size of a power of two holds the centre exactly; another
                // holds the float nearest to it.
                auto centre = [](float got, int size, int texel) {
                    if ((size & (size - 1)) == 0) EXPECT_EQ(double(got) * size, texel + 0.5);
                    else EXPECT_EQ(got, float((texel + 0.5) / size));
                };
                centre(s, w, x);
                centre(t, h, y);
                // Goes back from the coordinate to the texel that contains it, as nearest sampling
                // would, and so tests the coordinates and the atlas together.
                const int px = int(std::floor(double(s) * w)), py = int(std::floor(double(t) * h));
                ASSERT_EQ(px, x);
                ASSERT_EQ(py, y);
                const uint16_t want = colourAt(v, 64 * i + u);
                const uint8_t* got = &atlas[4 * (size_t(py) * size_t(w) + size_t(px))];
                // Each 5-bit channel is widened by 255 / 31 with the fraction dropped, so 31 gives
                // 255 and 16 gives 131. Red is in the lowest bits.
                EXPECT_EQ(std::vector<int>(got, got + 4),
                          std::vector<int>({(want & 31) * 255 / 31, (want >> 5 & 31) * 255 / 31, (want >> 10 & 31) * 255 / 31, 255}));
            }
    }
    // Without a textured corner: no coordinates, and one tile of transparent black.
    Doc flat;
    document(&flat, [&](Maker& m) {
        m.verts(1, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
        m.tri(1, 0, 1, 2);
    });
    ASSERT_EQ(flat.err, "");
    EXPECT_EQ(flat.variants, 0);
    const ExtJson* prim = &extJsonGet(&flat.at("meshes")->v[0], "primitives")->v[0];
    EXPECT_EQ(extJsonGet(extJsonGet(prim, "attributes"), "TEXCOORD_0"), nullptr);
    int w = 0, h = 0;
    EXPECT_EQ(atlasPixels(flat.png, &w, &h), std::vector<uint8_t>(256 * 256 * 4, 0));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

// 21845 triangles with all corners different make 65535 vertices, whose highest index, 65534,
// still fits 16 bits. One more vertex brings index 65535, which glTF does not allow in 16-bit
// indices, as it is the primitive restart value.
TEST(ModelExportMesh, IndicesWidenPast65535Vertices) {
    for (int extra = 0; extra < 2; extra++) {
        Doc d;
        document(&d, [&](Maker& m) {
            m.verts(1, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
            for (int t = 0; t < 21845; t++) {
                Poly& p = m.tri(1, 0, 1, 2);
                p.hasUV = 1;
                // Gives corner number n = 3 * t + c its own texel, u = n mod 256 and v = n div
                // 256. The last, 65534, gets (254, 255), leaving (255, 255) free.
                for (int c = 0; c < 3; c++) p.u[c] = (3 * t + c) & 255, p.v[c] = (3 * t + c) >> 8;
            }
            if (extra) {
                Poly& p = m.tri(1, 0, 1, 2);
                p.hasUV = 1;
                // The first two corners repeat vertices 0 and 1 of the first triangle and merge
                // with them. Only (255, 255) is new, so the count rises by exactly one.
                p.u[0] = 0, p.v[0] = 0, p.u[1] = 1, p.v[1] = 0, p.u[2] = 255, p.v[2] = 255;
            }
        });
        ASSERT_EQ(d.err, "");
        EXPECT_EQ(positionCount(d), 65535 + extra);
        const ExtJson* p = &extJsonGet(&d.at("meshes")->v[0], "primitives")->v[0];
        // In glTF, 5123 is an unsigned 16-bit index and 5125 an unsigned 32-bit one.
        EXPECT_EQ(d.num(d.acc(d.num(p, "indices")), "componentType"), extra ? 5125 : 5123);
    }
}

TEST(ModelExportMesh, HiddenBonesAndSmallScales) {
    Doc d;
    document(&d, [&](Maker& m) {
        m.verts(1, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
        m.tri(1, 0, 1, 2);
        // 16 / 4096 on all three axes counts as hidden and is written as 0. Bone 2 is small on one
        // axis only, so its scale is kept as it is.
        m.keys(1, 2, {{16, 16, 16, 0}});
        m.keys(2, 2, {{4096, 10, 4096, 0}});
    });
    ASSERT_EQ(d.err, "");
    const ExtJson* nodes = d.at("nodes");
    auto scale = [&](int n) {
        const ExtJson* s = extJsonGet(&nodes->v[n], "scale");
        return std::vector<double>{s->v[0].num, s->v[1].num, s->v[2].num};
    };
    EXPECT_EQ(scale(1), std::vector<double>({0, 0, 0}));
    EXPECT_EQ(scale(2), std::vector<double>({1, 10 / 4096.0, 1}));
    // Both bind with a scale of 1: their inverse bind matrices are translations.
    const float* ibm = d.data(0);
    // Matrices are stored by column, so column c, row r is element 4 * c + r and element 13 is the
    // y translation. A hidden bone cannot bind at its own scale, because a scale of 0 has no
    // inverse.
    for (int bone = 1; bone < 3; bone++)
        for (int c = 0; c < 3; c++)
            for (int r = 0; r < 3; r++) EXPECT_EQ(ibm[16 * bone + 4 * c + r], c == r ? 1.0f : 0.0f) << bone;
    EXPECT_FLOAT_EQ(ibm[16 * 2 + 13], -0.02f);  // bone 2 at game y -20 is glTF y 0.02
}

// The four motions are a loop, a single sample, a blend to idle that ends, and one that ends at
// once. The last has no samples, so it yields no animation and its slot stays unused.
TEST(ModelExportAnimations, ChannelsLoopsEndsAndHemispheres) {
    Doc d;
    const Step end{STEP_END, 0, 0, 0};
    document(
        &d,
        [&](Maker& m) {
            m.verts(1, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
            m.tri(1, 0, 1, 2);
            // A full turn about z over 40 frames: the quaternion's sign must not jump.
            m.keys(1, 1, {{0, 0, 0, 0}, {0, 0, 4096, 40}});
        },
        {{{0, 30, 1, 30}, {30, 0, -32768, 12}, end},
         {{0, 1, 5, 5}, end},
         {{0, 2, 10, 11}, {2, 3, 0, 0}, {5, 0, -1, 0}, end},
         {{0, 0, -1, 0}, end}});
    ASSERT_EQ(d.err, "");
    EXPECT_EQ(d.anims, 3);
    EXPECT_EQ(std::vector<int>(d.used, d.used + 5), std::vector<int>({1, 1, 1, 0, 0}));
    const ExtJson* an = d.at("animations");
    ASSERT_EQ(an->n, 3);
    auto extra = [&](int a, const char* k) { return extJsonGet(extJsonGet(&an->v[a], "extras"), k); };
    EXPECT_EQ(extra(0, "loopStartFrame")->num, 12);
    EXPECT_EQ(extra(1, "loopStartFrame"), nullptr);
    EXPECT_EQ(extra(1, "frames")->num, 1);
    // The flag is a JSON true or false, which the parser gives as a literal with num 1 or 0.
    EXPECT_EQ(extra(2, "ends")->t, EXT_LITERAL);
    EXPECT_EQ(extra(2, "ends")->num, 1);
    EXPECT_EQ(extra(0, "ends")->num, 0);
    // The number in the name is the motion's slot, so it can differ from the animation's index
    // when an earlier slot is unused.
    EXPECT_STREQ(extJsonGet(&an->v[2], "name")->str, "motion_02");
    for (int a = 0; a < 3; a++) {
        const ExtJson* ch = extJsonGet(&an->v[a], "channels");
        const ExtJson* sm = extJsonGet(&an->v[a], "samplers");
        // Bones 1 and 2 each have translation, rotation and scale, making six channels. The root
        // has no keys and gets none.
        EXPECT_EQ(ch->n, 6);
        for (int k = 0; k < ch->n; k++) {
            const ExtJson* s = &sm->v[k];
            const int in = d.num(s, "input"), out = d.num(s, "output");
            const int node = d.num(extJsonGet(&ch->v[k], "target"), "node");
            // Everything but bone 1's rotation holds still: one key at 0. The
            // one-sample motion holds still whole.
            const bool turning = a != 1 && node == 1 && k == 1;
            // Motion 0 plays 30 samples; motion 2 plays frames 10 and 11 and then blends over
            // three more, making 5.
            const int n = a == 0 ? 30 : 5;
            EXPECT_EQ(d.num(d.acc(out), "count"), turning ? n : 1) << a << " " << k;
            EXPECT_EQ(d.num(d.acc(in), "count"), turning ? n : 1);
            // Samples are 1/60 second apart and start at 0, so 30 samples end at 29/60 and 5 end
            // at 4/60.
            EXPECT_DOUBLE_EQ(extJsonGet(d.acc(in), "max")->v[0].num, turning ? (n - 1) / 60.0 : 0.0) << a;
            if (turning) {
                const float* q = d.data(out);
                for (int i = 1; i < n; i++) {
                    float dot = 0;
                    // q and -q are the same rotation, but interpolating between opposite signs
                    // swings the long way round. A positive dot product shows that neighbouring
                    // keys are on the same side; here the turn also passes 180 degrees, at frame
                    // 20.
                    for (int c = 0; c < 4; c++) dot += q[4 * i + c] * q[4 * (i - 1) + c];
                    EXPECT_GT(dot, 0.0f) << i;
                }
            }
        }
    }
}

TEST(ModelExportAtlas, TilesColoursAndPagesPastTheRows) {
    Bake k;
    ASSERT_EQ(k.run([&](Bk* b) {
        Maker mk(b, 1);
        uint16_t* row240 = mk.m.vram + 240 * 64;
        row240[0] = 0x0000, row240[1] = 0x8000, row240[2] = 0x801F;
        // Even words are 0x0001 and odd ones 0x0F10. A 4-bit page reads each word from its low
        // digit, so the row starts with the indices 1, 0, 0, 0 and then 0, 1, 15, 0.
        for (int u = 0; u < 64; u++) mk.m.vram[u] = 0x1010 * (u % 2) + 0x0101 * (u % 2 == 0) - 0x0100;
        // A variant is page, mode, palette column, palette row and alpha code. The first three
        // differ only in alpha code, so they show the same texels at three opacities. Five
        // variants fill one row of four and start a second: 1024 by 512.
        Variant v[5] = {{0, 0, 0, 240, 0}, {0, 0, 0, 240, 1}, {0, 0, 0, 240, 2}, {3, 0, 1, 240, 0}, {3, 2, 0, 0, 1}};
        int w = 0, h = 0;
        const uint8_t* a = buildAtlas(b, &mk.m, v, 5, &w, &h);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 512);
        auto px = [&](int x, int y) {
            const uint8_t* p = a + 4 * (size_t(y) * 1024 + size_t(x));
            return std::vector<int>{p[0], p[1], p[2], p[3]};
        };
        // Row 0, u 0 holds index 1 (0x8000): opaque black, half or quarter by the alpha code.
        EXPECT_EQ(px(0, 0), std::vector<int>({0, 0, 0, 255}));
        EXPECT_EQ(px(256, 0), std::vector<int>({0, 0, 0, 128}));
        EXPECT_EQ(px(512, 0), std::vector<int>({0, 0, 0, 64}));
        // u 1 holds index 0 (0x0000): transparent whatever the alpha code.
        EXPECT_EQ(px(1, 0), std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(px(513, 0), std::vector<int>({0, 0, 0, 0}));
        // Page 3 lies past 64 columns: palette entry 0 (here 0x8000 from column 1) or transparent.
        EXPECT_EQ(px(768 + 77, 50), std::vector<int>({0, 0, 0, 255}));
        // Variant 4 has mode 2, which reads colours directly. A texel past the columns reads as 0
        // and has no palette to go through, so it is transparent, unlike the one above.
        EXPECT_EQ(px(77, 256 + 50), std::vector<int>({0, 0, 0, 0}));
        // Tiles 5 to 7 stay transparent black.
        for (int x : {256, 600, 1000}) EXPECT_EQ(px(x, 300), std::vector<int>({0, 0, 0, 0}));
    }),
              0)
        << k.err();
}

}  // namespace
