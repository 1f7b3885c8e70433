/*
 * Checks, byte by byte, what the baker's encoders write: RLEN streams, archives, meshes, key lists
 * and the texture entry. The RLEN and small archive tests give literal input and compare exact
 * bytes or offsets. The larger tests build a whole fighter archive with Fighter::write and walk
 * into it with modelSubEntry, so a wrong offset in an outer table also fails the checks on what
 * lies inside. The game's rlenDecode and a python3 script read the output back as a second opinion
 * on the format.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "battle/battle_mode/model.h"
#include "engine/file.h"
#include "pc/shim/model_bake_tools.h"
#include "qzk_test_paths.h"
#include "shared/le_bytes.h"

namespace {

using bake_test::Bake;
using codec_test::Bytes;

// Copies the bytes into a vector of their own, so the result no longer refers to o.p.
Bytes bytesOf(const bake::Buf& o) { return Bytes(o.p, o.p + o.n); }

// The check is EXPECT_EQ because gtest's ASSERT_ macros cannot be used in a function that returns
// a value. If the run stops before the assignment, the result is empty.
Bytes rlenOf(const Bytes& data) {
    Bytes out;
    Bake k;
    EXPECT_EQ(k.run([&](bake::Bk* b) {
        bake::Buf o{};
        bake::rlenEncode(b, &o, data.data(), data.size());
        out = bytesOf(o);
    }),
              0);
    return out;
}

TEST(ModelBakeWrite, RlenPacksRunsOfThreeOrMore) {
    const Bytes head = {'R', 'L', 'E', 'N'};
    // Builds the expected stream: the four letters, the unpacked size as four little-endian bytes,
    // then the operations, which therefore start at offset 8. An operation byte with its top bit
    // set repeats the next byte (0x83 is 0x80 + 3, a run of 3), one without it counts the literal
    // bytes that follow, and 0 ends the stream.
    auto packed = [&](uint32_t n, Bytes ops) {
        Bytes b = head;
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(n >> (8 * i)));
        b.insert(b.end(), ops.begin(), ops.end());
        return b;
    };
    // A run of 2 stays inside a literal stretch.
    EXPECT_EQ(rlenOf({1, 7, 7, 2}), packed(4, {4, 1, 7, 7, 2, 0}));
    // 130 equal bytes: a run of 127 and a run of 3.
    EXPECT_EQ(rlenOf(Bytes(130, 9)), packed(130, {0xFF, 9, 0x83, 9, 0}));
    // 129: a run of 127, then a literal stretch of the remaining 2.
    EXPECT_EQ(rlenOf(Bytes(129, 9)), packed(129, {0xFF, 9, 2, 9, 9, 0}));
    // A literal stretch ends where three equal bytes begin.
    EXPECT_EQ(rlenOf({1, 2, 3, 3, 3}), packed(5, {2, 1, 2, 0x83, 3, 0}));
    EXPECT_EQ(rlenOf({}), packed(0, {0}));
    // Literal stretches hold at most 127 bytes.
    Bytes ramp(300);
    // Neighbouring bytes differ by 7 modulo 256, so no run can form and the 300 bytes split into
    // literal stretches of 127, 127 and 46. Each full stretch takes 128 bytes with its count,
    // which puts the counts at 8, 8 + 128 and 8 + 256.
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = uint8_t(i * 7);
    Bytes r = rlenOf(ramp);
    EXPECT_EQ(r[8], 127);
    EXPECT_EQ(r[8 + 128], 127);
    EXPECT_EQ(r[8 + 256], 300 - 254);
}

// The game's own RLEN decoder unpacks whatever the packer writes.
TEST(ModelBakeWrite, TheGamesDecoderUnpacksThePacker) {
    uint32_t seed = 1;
    for (int round = 0; round < 200; round++) {
        // Sizes go from 0, in round 0, up to 1480, in round 40. The fixed seed gives the same data
        // on every run.
        Bytes data(size_t(round * 37 % 1500));
        for (auto& v : data) {
            seed = seed * 1664525u + 1013904223u;
            v = uint8_t((seed >> 24) % (round % 5 + 1));  // few values: many runs
        }
        Bytes p = rlenOf(data);
        // One spare byte, so the decoder's result must be the size of the data and not simply the
        // room it was given.
        Bytes back(data.size() + 1);
        ASSERT_EQ(rlenDecode(p.data(), p.size(), back.data(), back.size()), int64_t(data.size())) << round;
        back.resize(data.size());
        ASSERT_EQ(back, data) << round;
    }
}

TEST(ModelBakeWrite, ArchivesPadTablesAndEntriesToEight) {
    Bake k;
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        const uint8_t thirteen[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        // The third field tells an absent entry from an empty one: the second entry gets offset 0,
        // while the third has no bytes but still gets a real offset.
        bake::Entry e[4] = {{thirteen, 13, 1}, {nullptr, 0, 0}, {thirteen, 0, 1}, {thirteen, 2, 1}};
        bake::Buf o{};
        bake::archive(b, &o, e, 4);
        Bytes a = bytesOf(o);
        // Four offsets take 16 bytes, 13 bytes pad to 16, the empty entry adds nothing and the
        // last 2 bytes pad to 8.
        ASSERT_EQ(a.size(), 16u + 16 + 8);
        EXPECT_EQ(leU32(&a[0]), 16u);
        EXPECT_EQ(leU32(&a[4]), 0u);    // absent
        EXPECT_EQ(leU32(&a[8]), 32u);   // 13 bytes and 3 of padding before it
        EXPECT_EQ(leU32(&a[12]), 32u);  // an entry of 0 bytes still has its place
        EXPECT_EQ(Bytes(a.begin() + 29, a.begin() + 32), Bytes(3, 0));
        EXPECT_EQ(a[33], 2);
    }),
              0);
}

// A small fixed fighter whose expected bytes can be worked out by hand. Its vertices span x
// -10..20, y 0..40 and z -5..7, and the bounds checks depend on these numbers.
struct Fighter {
    std::vector<bake::V3s> verts = {{-10, 0, 5}, {20, 40, -5}, {0, 30, 7}, {3, 3, 3}};
    std::vector<bake::V3s> nrms = {{0, 4096, 0}, {4096, 0, 0}};
    std::vector<bake::OutPoly> polys;
    std::vector<uint16_t> rows = std::vector<uint16_t>(256 * 64);
    std::vector<bake::Key> keys = {{0, 0, 0, 0},     {0, 0, 0, 30000},      {5, 6, 7, 0},
                                   {5, 6, 7, 30000}, {4096, 4096, 4096, 0}, {4096, 4096, 4096, 30000}};
    Fighter() {
        for (int i = 0; i < 3; i++) {
            bake::OutPoly p{};
            p.idx[0] = 0, p.idx[1] = uint8_t(1 + i % 2), p.idx[2] = 3;
            p.nrm[0] = 0, p.nrm[1] = 1, p.nrm[2] = 1;
            p.uv[0][0] = uint8_t(i), p.uv[2][1] = 200;
            // The first two polygons share a palette and the third has another, so the command
            // stream must change texture exactly once after its start.
            p.clutX = i < 2 ? 16 : 32, p.clutY = i < 2 ? 240 : 241;
            polys.push_back(p);
        }
        // Each value fills 300 texels. Up to step 15 both bytes of a texel are equal, which gives
        // long byte runs; step 16 is 0x11110, cut to 0x1110, whose bytes alternate and must be
        // packed as literals.
        for (size_t i = 0; i < rows.size(); i++) rows[i] = uint16_t(i / 300 * 0x1111);
    }
    // The archive of `bones` bones besides the root: bone 1 has the mesh, the
    // others none; motion slots 0 and 1 filled.
    Bytes write(int bones) {
        Bytes out;
        Bake k;
        EXPECT_EQ(k.run([&](bake::Bk* b) {
            // The root counts in nb but has no entries of its own. Entries 0, 1 and 2 are motions,
            // header and texture, and bone i has its mesh at 2i + 1 and its keys at 2i + 2, so the
            // last index is 2nb.
            int nb = bones + 1, n = 2 * nb + 1;
            std::vector<bake::Buf> bufs(static_cast<size_t>(n));
            std::vector<bake::Entry> e(static_cast<size_t>(n));
            bake::Buf steps{};
            const int16_t motion[] = {0, 30, 10, 39, 30, 0, -32768, 0, 0x7FFF, 0, 0, 0};
            for (int16_t v : motion) bake::b16(b, &steps, v);
            bake::Entry slots[62] = {};
            // The entry copies the pointer and size as they are now, so steps must be complete
            // before this line.
            slots[0] = slots[1] = bake::Entry{steps.p, steps.n, 1};
            bake::archive(b, &bufs[0], slots, 62);
            bake::b32(b, &bufs[1], 2);
            bake::b32(b, &bufs[1], uint32_t(nb - 1));
            // Three words for each bone: the number of the bone before it, then the archive
            // indices of its mesh and keys. Bone 1 gives 0, 3, 4.
            for (int i = 1; i < nb; i++) {
                bake::b32(b, &bufs[1], uint32_t(i - 1));
                bake::b32(b, &bufs[1], uint32_t(2 * i + 1));
                bake::b32(b, &bufs[1], uint32_t(2 * i + 2));
            }
            bake::bpad(b, &bufs[1], 8);
            bake::encodeTextureArchive(b, &bufs[2], rows.data());
            bake::Track t[3] = {{2, keys.data()}, {2, keys.data() + 2}, {2, keys.data() + 4}};
            for (int i = 1; i < nb; i++) {
                if (i == 1)
                    bake::encodeMesh(b, &bufs[size_t(2 * i + 1)], verts.data(), int(verts.size()), nrms.data(),
                                     int(nrms.size()), polys.data(), int(polys.size()));
                else
                    bake::encodeMesh(b, &bufs[size_t(2 * i + 1)], nullptr, 0, nullptr, 0, nullptr, 0);
                bake::encodeKeys(b, &bufs[size_t(2 * i + 2)], t);
            }
            // Taken only after all the buffers are filled, since a later write would leave a stale
            // size, and perhaps a stale pointer, in the entry.
            for (int i = 0; i < n; i++) e[size_t(i)] = bake::Entry{bufs[size_t(i)].p, bufs[size_t(i)].n, 1};
            bake::Buf o{};
            bake::archive(b, &o, e.data(), n);
            out = bytesOf(o);
        }),
                  0);
        return out;
    }
};

TEST(ModelBakeWrite, AOneBoneFighterHasFiveEntries) {
    Bytes a = Fighter().write(1);
    ASSERT_EQ(leU32(&a[0]), 24u);  // five offsets and the table's padding
    ModelBytes whole{a.data(), a.size()};
    ModelBytes header = modelSubEntry(whole, 1);
    ASSERT_TRUE(header.data);
    const uint32_t want[6] = {2, 1, 0, 3, 4, 0};
    EXPECT_EQ(memcmp(header.data, want, sizeof want), 0);  // and four bytes of padding
    ModelBytes tex = modelSubEntry(whole, 2);
    // The texture entry is itself an archive of one entry: a 4-byte offset of 8, four bytes of
    // padding, then the RLEN stream.
    const uint8_t prefix[12] = {8, 0, 0, 0, 0, 0, 0, 0, 'R', 'L', 'E', 'N'};
    ASSERT_TRUE(tex.data);
    EXPECT_EQ(memcmp(tex.data, prefix, 12), 0);
    // The texture unpacks, with the game's decoder, to the 16-bit TIM of the page.
    ModelBytes block = modelSubEntry(tex, 0);
    // 20 bytes of TIM header and 256 * 64 texels of 2 bytes, 32768. The block length in the
    // header, 32780, counts the texels and the block's own 12 bytes.
    std::vector<uint8_t> tim(32788);
    ASSERT_EQ(rlenDecode(block.data, block.size, tim.data(), tim.size()), 32788);
    const uint32_t timHead[5] = {0x10, 2, 32780, 0, 64 | 256u << 16};
    EXPECT_EQ(memcmp(tim.data(), timHead, sizeof timHead), 0);
    Fighter f;
    EXPECT_EQ(memcmp(tim.data() + 20, f.rows.data(), 32768), 0);
    // The motion table: slots 0 and 1, 60 empty offsets.
    ModelBytes motions = modelSubEntry(whole, 0);
    ASSERT_TRUE(motions.data);
    // 62 offsets of 4 bytes make 248, already a multiple of 8, so the first motion follows the
    // table directly.
    EXPECT_EQ(leU32(&Bytes(motions.data, motions.data + 256)[0]), 248u);
    for (int s = 2; s < 62; s++) EXPECT_EQ(leU32(&Bytes(motions.data, motions.data + 248)[size_t(4 * s)]), 0u) << s;
}

TEST(ModelBakeWrite, MeshesHoldVerticesBoundsNormalsAndCommands) {
    Bytes a = Fighter().write(2);
    ModelBytes whole{a.data(), a.size()};
    ModelBytes mesh = modelSubEntry(whole, 3);
    ASSERT_TRUE(mesh.data);
    Bytes m(mesh.data, mesh.data + mesh.size);
    EXPECT_EQ(leU32(&m[0]), 24u);
    // After the 24-byte header come 6 bytes, four vertices of 6 bytes and 2 of padding, so the
    // bounds start at 56.
    EXPECT_EQ(leU32(&m[20]), 24u + 6 + 24 + 2);  // bounds after the vertices padded to 4
    size_t bounds = leU32(&m[20]);
    // Nine vectors: the centre and eight corners. They start 6 bytes in and take 6 bytes each, so
    // corner k is at bounds + 6 + 6k.
    EXPECT_EQ(leS16(&m[bounds]), 9);
    // Centre floor((mn + mx) / 2): x (-10 + 20) / 2, y 40 / 2, z (-5 + 7) / 2; then
    // the corners (mx, mx, mx), (mn, mx, mx) ... (mn, mn, mn).
    EXPECT_EQ(leS16(&m[bounds + 6]), 5);
    EXPECT_EQ(leS16(&m[bounds + 8]), 20);
    EXPECT_EQ(leS16(&m[bounds + 10]), 1);
    EXPECT_EQ(leS16(&m[bounds + 12]), 20);
    EXPECT_EQ(leS16(&m[bounds + 16]), 7);
    EXPECT_EQ(leS16(&m[bounds + 18]), -10);
    EXPECT_EQ(leS16(&m[bounds + 20]), 40);
    EXPECT_EQ(leS16(&m[bounds + 24]), 20);  // the third corner: (mx, mn, mx)
    EXPECT_EQ(leS16(&m[bounds + 26]), 0);
    EXPECT_EQ(leS16(&m[bounds + 54]), -10);  // corner 8: the minimum everywhere
    EXPECT_EQ(leS16(&m[bounds + 56]), 0);
    EXPECT_EQ(leS16(&m[bounds + 58]), -5);
    size_t cmds = leU32(&m[8]);
    // Seven opening bytes, then a 7-byte texture command that carries clutX 16 and clutY 240.
    const uint8_t start[14] = {0xD1, 0x80, 0x91, 0xC1, 0xE0, 0xA0, 0xB0, 1, 0, 0, 0, 16, 240, 0};
    EXPECT_EQ(memcmp(&m[cmds], start, sizeof start), 0);
    // A polygon command is 13 bytes: a 0, three vertex indices, three normal indices and three UV
    // pairs. Here the UVs are (1, 0), (0, 0) and (0, 200).
    const uint8_t second[13] = {0, 0, 2, 3, 0, 1, 1, 1, 0, 0, 0, 0, 200};
    EXPECT_EQ(memcmp(&m[cmds + 14 + 13], second, 13), 0);  // no texture command: same palette
    const uint8_t third[7] = {1, 0, 0, 0, 32, 241, 0};
    EXPECT_EQ(memcmp(&m[cmds + 14 + 26], third, 7), 0);
    EXPECT_EQ(m[cmds + 14 + 26 + 7 + 13], 0xFF);
    // A bone without polygons: empty vectors, zero bounds and the end byte alone.
    ModelBytes empty = modelSubEntry(whole, 5);
    // 101 bytes reach just past the end byte. The empty vertex list is 6 bytes padded to 8, so the
    // bounds are at 32; their 60 bytes lead to 92, and the empty normals, again 8, to 100.
    Bytes z(empty.data, empty.data + 101);
    EXPECT_EQ(leU32(&z[20]), 32u);
    EXPECT_EQ(z[32], 9);
    EXPECT_EQ(Bytes(z.begin() + 33, z.begin() + 92), Bytes(59, 0));
    EXPECT_EQ(leU32(&z[4]), 92u);
    EXPECT_EQ(leU32(&z[8]), 100u);
    EXPECT_EQ(z[100], 0xFF);
    // Key lists: offsets 16, 32, 48, 64, then the keys.
    ModelBytes keys = modelSubEntry(whole, 4);
    Bytes kb(keys.data, keys.data + 64);
    // Two keys of 8 bytes fill 16 bytes for each of the three tracks, and the fourth offset marks
    // where the last track ends. A key's fourth number sits 6 bytes into it.
    EXPECT_EQ(leU32(&kb[0]), 16u);
    EXPECT_EQ(leU32(&kb[12]), 64u);
    EXPECT_EQ(kb[16 + 6], 0);
    EXPECT_EQ(kb[16 + 8 + 6], 30000 & 255);
}

TEST(ModelBakeWrite, AnIndependentReaderAcceptsTheArchive) {
    std::string py = codec_test::pythonWith("struct");
    if (py.empty()) GTEST_SKIP() << "python3 not found";
    codec_test::TempDir dir;
    for (int bones : {1, 3}) {
        codec_test::writeFile(dir.file("f.bin"), Fighter().write(bones));
        std::string out;
        EXPECT_EQ(codec_test::run(py + " " QZK_SOURCE_DIR "/tests/fixtures/model/check_archive.py " + dir.file("f.bin"),
                                  &out),
                  0)
            << out;
        // The reader's bone count includes the root. The polygon count stays 3 because bone 1
        // alone has a mesh, however many bones are written.
        EXPECT_EQ(out, "ok bones=" + std::to_string(bones + 1) + " polys=3 slots=2\n");
    }
}

TEST(ModelBakeWrite, BuffersGrowFrom256) {
    Bake k;
    ASSERT_EQ(k.run([&](bake::Bk* b) {
        bake::Buf o{};
        bake::b8(b, &o, 1);
        EXPECT_EQ(o.cap, 256u);
        bake::Buf big{};
        bake::bgrow(b, &big, 1000);
        // Capacity doubles from 256 until the request fits: 1000 needs 1024, and the 301 bytes
        // written to o need 512.
        EXPECT_EQ(big.cap, 1024u);
        for (int i = 0; i < 300; i++) bake::b8(b, &o, i);
        EXPECT_EQ(o.cap, 512u);
        // Index 300 holds the loop's last value, because the first byte was written before the
        // loop. b8 keeps the low eight bits, so 299 is stored as 43.
        EXPECT_EQ(o.p[300], 299 & 255);
    }),
              0);
}

}  // namespace
