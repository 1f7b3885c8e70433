/*
 * Checks the WAV reader, writer, mono resampler and mono stream by handing them files and sample
 * arrays whose right answer is known beforehand. The chunk builders make byte strings, wavRiff
 * joins them behind a RIFF WAVE header, and the tests write the result to a temporary directory so
 * that the code under test reads a real file. Since the builders can state a size other than the
 * real one, or cut a chunk short, the same helpers serve both accepted and refused files. Buffers
 * returned by wavLoad, wavBuild and wavResampleMono belong to the caller and are released with
 * free. Where sox, soxi or sndfile-info is installed, it gives a second opinion on the same files.
 */
#include "pc/wav.h"

#include "pc/shim/codec_tools.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

using codec_test::Bytes;

// A chunk of the data's size, or of the size it claims.
Bytes wavChunk(const char* id, const Bytes& data, int64_t claimed = -1) {
    Bytes c(id, id + 4);
    // The claim is 64 bits wide so that 0xFFFFFFFF arrives as 4294967295 and not as -1, which
    // stands for "use the real size".
    leAdd32(&c, claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed));
    c.insert(c.end(), data.begin(), data.end());
    // Padding follows the real length, not the claimed one: one byte of data gets a stored size of
    // 1 and one zero after it. The next chunk therefore starts at an even offset even when the
    // size lies.
    if (data.size() & 1) c.push_back(0);
    return c;
}

// Builds a fmt chunk whose body is cut or zero-filled to the given size, so 14 or 15 gives a
// damaged chunk. The extension is written from 40 bytes up only. At 39 the bytes past the first 16
// are zeros, which is why the 39-byte case expects the refusal to name format 65534 itself and not
// the sub-format.
Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16, uint16_t sub = 1) {
    Bytes f;
    leAdd16(&f, tag);
    leAdd16(&f, channels);
    leAdd32(&f, rate);
    leAdd32(&f, rate * channels * bits / 8);
    leAdd16(&f, uint16_t(channels * bits / 8));
    leAdd16(&f, bits);
    if (size >= 40) {
        // 22 is the count of bytes that follow it: 2 for the valid bits, 4 for the channel mask
        // and 16 for the sub-format. With the 18 before them that makes 40.
        leAdd16(&f, 22);
        leAdd16(&f, bits);
        leAdd32(&f, 0);
        // The sub-format opens with the real format tag, 1 for PCM or 3 for float, and the 14
        // fixed bytes fill up the rest of its 16.
        leAdd16(&f, sub);
        static const uint8_t rest[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.insert(f.end(), rest, rest + 14);
    }
    f.resize(size);
    return wavChunk("fmt ", f);
}

// A mono 8000 Hz fmt chunk's 16 bytes.
Bytes fmtBody() {
    const Bytes chunk = fmt(1, 1, 8000, 16);
    // Drops the 8 bytes of id and size, so that a test can wrap the same valid body in a chunk
    // with a false size.
    return Bytes(chunk.begin() + 8, chunk.end());
}

// Lays out a smpl chunk: the root note at byte 12, the loop count at 28, and one loop record from
// byte 36 with its start at 44 and its end at 48. The record is written even for a loop count of
// 0, so that case shows the count is obeyed. A size of 36 keeps the header alone, 59 leaves the
// record one byte short, and 35 cuts into the header.
Bytes smpl(uint32_t root, uint32_t loops, uint32_t start, uint32_t end, size_t size = 60) {
    Bytes s(12, 0);
    leAdd32(&s, root);
    // Fills bytes 16 to 27 with zeros, which puts the loop count at its place, byte 28.
    s.resize(28, 0);
    leAdd32(&s, loops);
    leAdd32(&s, 0);
    leAdd32(&s, 0);
    leAdd32(&s, 0);
    leAdd32(&s, start);
    leAdd32(&s, end);
    s.resize(size, 0);
    return wavChunk("smpl", s);
}

// Makes a ramp of n values, -7000, -6000, -5000 and so on, wrapping at 16 bits. n counts values
// and not frames: samples(10) is 10 mono frames or 5 stereo ones. The chunk walk test computes the
// same formula again to check what was loaded, so the two must change together.
Bytes samples(uint32_t n) {
    Bytes d;
    for (uint32_t i = 0; i < n; i++) leAdd16(&d, uint16_t(int16_t(i * 1000 - 7000)));
    return d;
}

Bytes wavRiff(std::initializer_list<Bytes> chunks) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    // The RIFF size counts what follows its own 8 bytes and is taken from the bytes really
    // present, whatever the chunks claim. The first chunk starts at byte 12, which the expected
    // messages rely on.
    uint32_t n = uint32_t(b.size() - 8);
    memcpy(&b[4], &n, 4);
    return b;
}

// One file and what reading it must give. With an error text set, the fields after it are not
// looked at; without one, those left out are expected to be 0.
struct InfoCase {
    const char* name;
    Bytes file;
    const char* err;  // null: accepted
    int channels = 0, rate = 0;
    uint32_t frames = 0;
    int hasSmpl = 0, hasLoop = 0;
    uint32_t loopStart = 0, loopEnd = 0;
    uint64_t dataMissing = 0;  // what a cut data chunk's size claims past the end
};

TEST(WavRead, ChunkWalkRefusalsAndLoops) {
    // The headers take 12 + 24 + 8 = 44 bytes and the samples 20. With 2 cut off, 18 bytes or 9
    // mono frames remain, and the claim of 1000 leaves 982 missing.
    Bytes cut = wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10), 1000)});
    cut.resize(cut.size() - 2);  // the chunk claims 1000 bytes, 18 are there
    // Loop ends are inclusive: with 10 frames, an end of 99 becomes 9, and a loop from 9 to 9 is
    // one frame long. A loop that is dropped still leaves hasSmpl at 1. The offsets in the
    // messages follow from the builders: a fmt chunk at byte 12 that claims 18 bytes leads to 12 +
    // 8 + 18 = 38, while the data chunk really starts at 36. The file lengths are sums too, such
    // as 12 + 24 + 16 + 16 = 68 with an 8-byte LIST and 4 samples.
    const InfoCase cases[] = {
        {"plain mono", wavRiff({fmt(1, 1, 22050, 16), wavChunk("data", samples(10))}), nullptr, 1, 22050, 10, 0, 0, 0,
         0},
        {"stereo, data before fmt, odd chunk padded",
         wavRiff({wavChunk("LIST", {'x'}), wavChunk("data", samples(10)), fmt(1, 2, 48000, 16)}), nullptr, 2, 48000, 5,
         0, 0, 0, 0},
        {"extensible PCM", wavRiff({fmt(0xFFFE, 2, 44100, 16, 40, 1), wavChunk("data", samples(8))}), nullptr, 2, 44100,
         4, 0, 0, 0, 0},
        {"data claims more than the file holds", cut, nullptr, 1, 8000, 9, 0, 0, 0, 0, 982},
        {"smpl loop inside", wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(60, 1, 2, 7)}), nullptr,
         1, 8000, 10, 1, 1, 2, 7},
        {"smpl loop end cut to the last frame",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(60, 1, 3, 99)}), nullptr, 1, 8000, 10, 1, 1,
         3, 9},
        {"smpl loop end before start dropped",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(60, 1, 5, 4)}), nullptr, 1, 8000, 10, 1, 0,
         0, 0},
        {"smpl loop start past the data dropped",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(60, 1, 10, 12)}), nullptr, 1, 8000, 10, 1, 0,
         0, 0},
        {"smpl of 36 bytes has no loop",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(61, 1, 2, 7, 36)}), nullptr, 1, 8000, 10, 1,
         0, 0, 0},
        {"smpl with loop count 0", wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(61, 0, 2, 7)}),
         nullptr, 1, 8000, 10, 1, 0, 0, 0},
        {"smpl under 36 bytes ignored",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(61, 1, 2, 7, 35)}), nullptr, 1, 8000, 10, 0,
         0, 0, 0},
        // The edges of what is taken.
        {"rate 1000", wavRiff({fmt(1, 1, 1000, 16), wavChunk("data", samples(4))}), nullptr, 1, 1000, 4, 0, 0, 0, 0},
        {"rate 384000", wavRiff({fmt(1, 2, 384000, 16), wavChunk("data", samples(4))}), nullptr, 2, 384000, 2, 0, 0, 0,
         0},
        {"one stereo frame", wavRiff({fmt(1, 2, 8000, 16), wavChunk("data", samples(2))}), nullptr, 2, 8000, 1, 0, 0, 0,
         0},
        {"smpl loop of one frame, the last",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(60, 1, 9, 9)}), nullptr, 1, 8000, 10, 1, 1, 9,
         9},
        {"smpl of 59 bytes has no loop",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(10)), smpl(61, 1, 2, 7, 59)}), nullptr, 1, 8000, 10, 1,
         0, 0, 0},
        {"huge chunk size ends the walk",
         wavRiff(
             {fmt(1, 1, 8000, 16), wavChunk("data", samples(4)), wavChunk("junk", {}, 0x80000000u), smpl(60, 1, 0, 1)}),
         nullptr, 1, 8000, 4, 0, 0, 0, 0},
        {"too short", Bytes{'R', 'I', 'F', 'F', 0, 0}, "not a WAV file (no RIFF WAVE header)"},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WAV file (no RIFF WAVE header)"},
        {"not WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAV file (no RIFF WAVE header)"},
        {"no fmt", wavRiff({wavChunk("data", samples(4))}), "no fmt chunk"},
        {"fmt of 14 bytes", wavRiff({fmt(1, 1, 8000, 16, 14), wavChunk("data", samples(4))}), "damaged fmt chunk"},
        {"fmt of 15 bytes", wavRiff({fmt(1, 1, 8000, 16, 15), wavChunk("data", samples(4))}), "damaged fmt chunk"},
        {"extensible fmt of 39 bytes has no sub-format", wavRiff({fmt(0xFFFE, 1, 8000, 16, 39, 1), wavChunk("data", samples(4))}),
         "not 16-bit PCM (format 65534, 16 bits)"},
        {"fmt cut by the end of the file", wavRiff({wavChunk("fmt ", Bytes(10, 0), 16)}), "damaged fmt chunk"},
        {"8-bit PCM", wavRiff({fmt(1, 1, 8000, 8), wavChunk("data", samples(4))}), "not 16-bit PCM (format 1, 8 bits)"},
        {"float", wavRiff({fmt(3, 1, 8000, 32), wavChunk("data", samples(4))}), "not 16-bit PCM (format 3, 32 bits)"},
        {"extensible float", wavRiff({fmt(0xFFFE, 1, 8000, 32, 40, 3), wavChunk("data", samples(4))}),
         "not 16-bit PCM (format 3, 32 bits)"},
        {"no channels", wavRiff({fmt(1, 0, 8000, 16), wavChunk("data", samples(4))}), "no channels (0)"},
        {"three channels", wavRiff({fmt(1, 3, 8000, 16), wavChunk("data", samples(6))}), "more than 2 channels (3)"},
        {"rate 999", wavRiff({fmt(1, 1, 999, 16), wavChunk("data", samples(4))}),
         "sample rate 999 Hz out of range (1000..384000)"},
        {"rate 384001", wavRiff({fmt(1, 1, 384001, 16), wavChunk("data", samples(4))}),
         "sample rate 384001 Hz out of range (1000..384000)"},
        {"no data", wavRiff({fmt(1, 1, 8000, 16)}), "no data chunk"},
        {"an odd chunk name is still a chunk", wavRiff({wavChunk("~ !}", {}), wavChunk("data", samples(4))}),
         "no fmt chunk"},
        // A needed chunk not found past a size that lies: the lie is named.
        {"data of a stream's unknown size", wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(4), 0xFFFFFFFF)}),
         "the data chunk's size (4294967295) runs past the file's end (52 bytes)"},
        {"data of a size past 2^31", wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(4), 0x80000000u)}),
         "the data chunk's size (2147483648) runs past the file's end (52 bytes)"},
        {"fmt claims more than the file", wavRiff({wavChunk("fmt ", fmtBody(), 100000), wavChunk("data", samples(10))}),
         "the fmt chunk's size (100000) runs past the file's end (64 bytes)"},
        {"fmt claims two bytes more than it has", wavRiff({wavChunk("fmt ", fmtBody(), 18), wavChunk("data", samples(10))}),
         "the fmt chunk's size (18) leads to byte 38, where no chunk starts"},
        {"a LIST before the data claims more than the file",
         wavRiff({fmt(1, 1, 8000, 16), wavChunk("LIST", Bytes(8, 'x'), 5000), wavChunk("data", samples(4))}),
         "the LIST chunk's size (5000) runs past the file's end (68 bytes)"},
        {"a LIST before the fmt claims more than the file",
         wavRiff({wavChunk("LIST", Bytes(8, 'x'), 5000), fmt(1, 1, 8000, 16), wavChunk("data", samples(4))}),
         "the LIST chunk's size (5000) runs past the file's end (68 bytes)"},
        {"no chunk after the header", wavRiff({Bytes(4, 0), fmt(1, 1, 8000, 16), wavChunk("data", samples(4))}),
         "no chunk starts after the RIFF WAVE header (byte 12)"},
        // Past the chunks it needs, the walk's end says nothing.
        {"a lie after the data", wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(4)), wavChunk("LIST", {}, 99)}),
         nullptr, 1, 8000, 4, 0, 0, 0, 0},
        {"data shorter than a frame", wavRiff({fmt(1, 2, 8000, 16), wavChunk("data", samples(1))}), "no samples"},
    };
    codec_test::TempDir dir;
    for (const InfoCase& c : cases) {
        std::string path = dir.file("t.wav");
        codec_test::writeFile(path, c.file);
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        WavInfo info;
        // Filled with a pattern so that a field the reader leaves unset shows up as a wrong value
        // and does not pass as 0 by luck.
        memset(&info, 0x77, sizeof info);
        // Starts with text in it because success must also clear the message; an accepted file is
        // checked for an empty one.
        char err[128] = "stale";
        int rc = wavInfoRead(f, &info, err, sizeof err);
        fclose(f);
        if (c.err) {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_STREQ(err, c.err) << c.name;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.name << ": " << err;
        EXPECT_STREQ(err, "") << c.name;
        EXPECT_EQ(info.dataMissing, c.dataMissing) << c.name;
        EXPECT_EQ(info.channels, c.channels) << c.name;
        EXPECT_EQ(info.rate, c.rate) << c.name;
        EXPECT_EQ(info.frames, c.frames) << c.name;
        EXPECT_EQ(info.hasSmpl, c.hasSmpl) << c.name;
        EXPECT_EQ(info.hasLoop, c.hasLoop) << c.name;
        if (c.hasSmpl) {
            // The smpl cases use only 60 and 61 as root notes, so a new case with another note
            // needs this line widened.
            EXPECT_TRUE(info.rootNote == 60 || info.rootNote == 61) << c.name;
        }
        if (c.hasLoop) {
            EXPECT_EQ(info.loopStart, c.loopStart) << c.name;
            EXPECT_EQ(info.loopEnd, c.loopEnd) << c.name;
        }
        // wavLoad reads the same frames, the cut data chunk included.
        WavInfo again;
        // Loads by path, apart from the handle above, into a second WavInfo. The frame count that
        // wavInfoRead must give then bounds the comparison.
        int16_t* pcm = wavLoad(path.c_str(), &again, err, sizeof err);
        ASSERT_NE(pcm, nullptr) << c.name << ": " << err;
        // The ramp runs over interleaved values, so one index serves mono and stereo alike.
        for (uint32_t i = 0; i < c.frames * uint32_t(c.channels); i++) ASSERT_EQ(pcm[i], int16_t(i * 1000 - 7000)) << c.name;
        free(pcm);
    }
}

// Covers a missing file, the size limit of a load, and reads of part of a file through
// wavReadFrames.
TEST(WavRead, LoadFailuresAndFrameWindows) {
    char err[64] = "";
    WavInfo info;
    EXPECT_EQ(wavLoad("/nonexistent/x.wav", &info, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "cannot open the file");

    codec_test::TempDir dir;
    // Two bytes past the 512 MiB a load takes (a sparse file): refused before
    // anything is read.
    std::string path = dir.file("huge.wav");
    // 536870914 bytes of 16-bit mono are 268435457 frames, the number the message must name.
    codec_test::writeFile(path, wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", {}, 536870914)}));
    // Extends the file to the length its data chunk claims. Without this the chunk would count as
    // cut, with hardly any frames in it, and the limit would not be reached.
    ASSERT_EQ(truncate(path.c_str(), 44 + 536870914), 0);
    EXPECT_EQ(wavLoad(path.c_str(), &info, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "too long (268435457 frames)");

    path = dir.file("long.wav");
    // 5000 stereo frames: more than one 4096-byte read.
    Bytes d;
    for (int i = 0; i < 10000; i++) leAdd16(&d, uint16_t(int16_t(i * 3 - 15000)));
    codec_test::writeFile(path, wavRiff({fmt(1, 2, 32000, 16), wavChunk("data", d)}));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // A null error buffer of size 0 is allowed for callers that do not want the text.
    ASSERT_EQ(wavInfoRead(f, &info, nullptr, 0), 0);
    EXPECT_EQ(info.frames, 5000u);
    std::vector<int16_t> out(20000, 0x5555);
    // The first frame, the number of frames asked for, and the number that must come back.
    struct Window {
        uint32_t first, n, got;
    };
    // The windows share one open file and do not follow on from each other, so each read has to
    // find its own place: the second starts at 1234 after the first has gone to the end. Of 100
    // frames asked for at 4990 only 10 exist, and a start at or past frame 5000 gives 0.
    for (Window w : {Window{0, 5000, 5000}, Window{1234, 3000, 3000}, Window{4990, 100, 10}, Window{5000, 1, 0},
                     Window{7000, 5, 0}}) {
        EXPECT_EQ(wavReadFrames(f, &info, w.first, out.data(), w.n), w.got) << w.first;
        // Stereo frame w.first begins at value w.first * 2. The ramp ends at 9999 * 3 - 15000 =
        // 14997, so it never wraps and each value marks one position.
        for (uint32_t i = 0; i < w.got * 2; i++) ASSERT_EQ(out[i], int16_t((w.first * 2 + i) * 3 - 15000)) << w.first;
    }
    fclose(f);
}

// Compares a plain file byte by byte, then checks the smpl chunk by offset, then the inputs
// wavBuild must refuse.
TEST(WavWrite, LayoutAndRefusals) {
    int16_t pcm[3] = {1, -2, 32767};
    size_t len = 0;
    uint8_t* f = wavBuild(pcm, 3, 44100, nullptr, &len);
    ASSERT_NE(f, nullptr);
    // The RIFF size is 36 bytes of headers plus 6 of samples, 42. The byte rate is 44100 * 2 =
    // 88200, or 0x15888, stored low byte first.
    const uint8_t plain[] = {'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                             1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a',
                             6, 0, 0, 0, 1, 0, 0xFE, 0xFF, 0xFF, 0x7F};
    // Must stop the test on a mismatch, since the memcmp below reads len bytes from both sides.
    ASSERT_EQ(len, sizeof plain);
    EXPECT_EQ(0, memcmp(f, plain, len));
    free(f);

    WavSmpl noLoop = {60, 0x80000000u, 0, 0, 0};
    f = wavBuild(pcm, 3, 22050, &noLoop, &len);
    ASSERT_NE(f, nullptr);
    // 44 bytes of plain headers, 8 of chunk header and 36 of smpl body without a loop record make
    // 88; the samples add 6.
    EXPECT_EQ(len, 88u + 6);
    // The smpl chunk comes after the samples, at 44 + 6 = 50. Its size is then at 54 and its body
    // starts at 58, the base of the offsets below.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f) + 50, 4), "smpl");
    EXPECT_EQ(leU32(f + 54), 36u);
    // The sample period in nanoseconds, rounded down: 1000000000 / 22050 gives 45351.
    EXPECT_EQ(leU32(f + 58 + 8), 1000000000u / 22050);
    EXPECT_EQ(leU32(f + 58 + 12), 60u);
    EXPECT_EQ(leU32(f + 58 + 16), 0x80000000u);
    EXPECT_EQ(leU32(f + 58 + 28), 0u);
    free(f);

    // A null sample pointer is fine as long as the frame count is 0, and the result is the 44
    // header bytes alone. With a count of 1 it is refused below.
    EXPECT_NE(f = wavBuild(nullptr, 0, 8000, nullptr, &len), nullptr);
    EXPECT_EQ(len, 44u);
    free(f);
    EXPECT_EQ(wavBuild(pcm, 3, 0, nullptr, &len), nullptr);
    EXPECT_EQ(wavBuild(nullptr, 1, 8000, nullptr, &len), nullptr);
    // The array holds 3 samples, so this count has to be refused before any sample is read.
    EXPECT_EQ(wavBuild(pcm, 0x20000001u, 8000, nullptr, &len), nullptr);
    EXPECT_EQ(wavBuild(pcm, 3, 8000, nullptr, nullptr), nullptr);
}

// A looped sample written by us: our reader, soxi and sndfile-info agree on
// rate, channels, length and the loop.
TEST(WavWrite, ReadBackByUsSoxAndSndfile) {
    std::vector<int16_t> pcm(4410);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t((i * 37) % 20000 - 10000);
    // Root note 72, no pitch fraction, one loop, from frame 1000 to frame 4000.
    WavSmpl s = {72, 0, 1, 1000, 4000};
    size_t len = 0;
    uint8_t* f = wavBuild(pcm.data(), uint32_t(pcm.size()), 22050, &s, &len);
    ASSERT_NE(f, nullptr);
    // The loop record adds 24 bytes to the 88 of a file without one, and the 4410 samples take
    // 8820.
    EXPECT_EQ(len, 88u + 24 + 2 * pcm.size());
    codec_test::TempDir dir;
    std::string path = dir.file("loop.wav");
    codec_test::writeFile(path, f, len);
    free(f);

    WavInfo info;
    char err[64] = "";
    int16_t* back = wavLoad(path.c_str(), &info, err, sizeof err);
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(std::vector<int16_t>(back, back + pcm.size()), pcm);
    free(back);
    EXPECT_EQ(info.rate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 4410u);
    EXPECT_EQ(info.rootNote, 72u);
    EXPECT_EQ(info.hasLoop, 1);
    EXPECT_EQ(info.loopStart, 1000u);
    EXPECT_EQ(info.loopEnd, 4000u);

    std::string out;
    // A missing tool only leaves out its own checks; the read back by our own reader above has
    // been made by then.
    if (codec_test::haveTool("soxi")) {
        ASSERT_EQ(codec_test::run("soxi -r " + path, &out), 0) << out;
        EXPECT_EQ(out, "22050\n");
        ASSERT_EQ(codec_test::run("soxi -c " + path, &out), 0) << out;
        EXPECT_EQ(out, "1\n");
        ASSERT_EQ(codec_test::run("soxi -s " + path, &out), 0) << out;
        EXPECT_EQ(out, "4410\n");
    }
    if (codec_test::haveTool("sndfile-info")) {
        ASSERT_EQ(codec_test::run("sndfile-info " + path, &out), 0) << out;
        EXPECT_NE(out.find("Sample Rate : 22050"), std::string::npos) << out;
        EXPECT_NE(out.find("Channels    : 1"), std::string::npos) << out;
        EXPECT_NE(out.find("Frames      : 4410"), std::string::npos) << out;
        // 36 bytes of header and one loop record of 24.
        EXPECT_NE(out.find("smpl : 60"), std::string::npos) << out;
        EXPECT_NE(out.find("Midi Note    : 72"), std::string::npos) << out;
        EXPECT_NE(out.find("Loop Count   : 1"), std::string::npos) << out;
        EXPECT_NE(out.find("Start :  1000  End :  4000"), std::string::npos) << out;
    }
}

// Stereo from sox: read by us with the rate, channels and length soxi reports.
TEST(WavRead, ReadsSoxStereo) {
    if (!codec_test::haveTool("sox")) GTEST_SKIP() << "sox not found";
    codec_test::TempDir dir;
    std::string path = dir.file("st.wav"), out;
    // A quarter of a second at 32000 Hz is 8000 frames, with one sine for each channel.
    ASSERT_EQ(codec_test::run("sox -n -r 32000 -c 2 -b 16 " + path + " synth 0.25 sine 300 sine 500", &out), 0) << out;
    WavInfo info;
    char err[64] = "";
    int16_t* pcm = wavLoad(path.c_str(), &info, err, sizeof err);
    ASSERT_NE(pcm, nullptr) << err;
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 32000);
    EXPECT_EQ(info.frames, 8000u);
    int peak = 0;
    for (uint32_t i = 0; i < info.frames * 2; i++) peak = std::max(peak, abs(int(pcm[i])));
    // The samples are not known exactly, so a high peak stands as proof that the signal was read
    // and not silence.
    EXPECT_GT(peak, 20000);
    free(pcm);
}

// Files whose sizes lie, as sox sees them: a data chunk running past the
// file's end (sox reads to a premature end), and chunks past which sox finds
// no data chunk either. Ours names the size at fault.
TEST(WavRead, LyingSizesAsSoxSeesThem) {
    if (!codec_test::haveTool("sox")) GTEST_SKIP() << "sox not found";
    const struct {
        Bytes file;
        const char* ours;
        // A piece of the message sox prints, not the whole of it.
        const char* sox;
    } cases[] = {
        {wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", samples(4), 0xFFFFFFFF)}),
         "the data chunk's size (4294967295) runs past the file's end (52 bytes)", "Premature EOF"},
        {wavRiff({wavChunk("fmt ", fmtBody(), 100000), wavChunk("data", samples(10))}),
         "the fmt chunk's size (100000) runs past the file's end (64 bytes)", "Could not find data chunk"},
        {wavRiff({wavChunk("fmt ", fmtBody(), 18), wavChunk("data", samples(10))}),
         "the fmt chunk's size (18) leads to byte 38, where no chunk starts", "Could not find data chunk"},
        {wavRiff({fmt(1, 1, 8000, 16), wavChunk("LIST", Bytes(8, 'x'), 5000), wavChunk("data", samples(4))}),
         "the LIST chunk's size (5000) runs past the file's end (68 bytes)", "Could not find data chunk"},
    };
    codec_test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("lie.wav");
        codec_test::writeFile(path, c.file);
        WavInfo info;
        char err[128] = "";
        EXPECT_EQ(wavLoad(path.c_str(), &info, err, sizeof err), nullptr) << c.ours;
        EXPECT_STREQ(err, c.ours);
        std::string out;
        // The exit status is left unchecked, as the comparison is about what sox says and not
        // whether it gives up.
        codec_test::run("sox " + path + " -n", &out);
        EXPECT_NE(out.find(c.sox), std::string::npos) << c.ours << "\n" << out;
    }
}

// A chunk over 2^31 - 1 bytes ends the walk even where the file holds it (a
// sparse file of 2 GiB and more): the refusal says so, not that it runs past
// the end. One of 2^31 - 1 bytes is walked over to the data chunk behind it.
TEST(WavRead, AChunkTooLargeToFollowInAFileThatHoldsIt) {
    codec_test::TempDir dir;
    const std::string path = dir.file("large.wav");
    // The largest size the walk follows and the first it does not. The odd 2^31 - 1 needs a pad
    // byte, so both put the data chunk at the same offset, 44 + 2^31 = 2147483692.
    for (uint32_t list : {0x7FFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(list);
        // Writes just the headers, with a LIST size that has nothing behind it yet.
        codec_test::writeFile(path, wavRiff({fmt(1, 1, 8000, 16), wavChunk("LIST", {}, list)}));
        const Bytes data = wavChunk("data", samples(4));
        // Opened for update, because "wb" would throw away the headers just written.
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // The RIFF header, the fmt chunk, the LIST header, the claimed LIST body and its pad byte.
        // The sum does not fit in a signed 32-bit offset, so it is held in 64 bits and passed to
        // fseeko.
        const uint64_t behind = 12 + 24 + 8 + uint64_t(list) + (list & 1);
        ASSERT_EQ(fseeko(f, off_t(behind), SEEK_SET), 0);
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
        // C requires a flush or a seek between writing to a stream and reading from it, and
        // wavInfoRead reads through this same handle.
        ASSERT_EQ(fflush(f), 0);
        WavInfo info;
        char err[128] = "";
        const int rc = wavInfoRead(f, &info, err, sizeof err);
        fclose(f);
        if (list == 0x7FFFFFFFu) {
            EXPECT_EQ(rc, 0) << err;
            EXPECT_EQ(info.frames, 4u);
            // dataOfs points at the samples, past the 8 bytes of the data chunk's id and size.
            EXPECT_EQ(info.dataOfs, behind + 8);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_STREQ(err, "the LIST chunk's size (2147483648) is over 2147483647 bytes");
        }
    }
}

// Input is interleaved, so its frame count is the number of values over the channels; output is
// mono.
struct ResampleCase {
    const char* name;
    std::vector<int16_t> in;
    int channels, from, to;
    std::vector<int16_t> out;
};

TEST(WavResample, MonoRatesAndRounding) {
    // Going down, each output is the mean of the input it covers, weighted by overlap. By 1.5, the
    // first is (0 + 90 / 2) / 1.5 = 30 and the second (90 / 2 + 30) / 1.5 = 50. Only frames that
    // exist are weighed, so {10, 20} by 3 gives 30 / 2 = 15. Going up, values are interpolated and
    // the last frame is held, hence the second 100. Halves round away from zero: the mean of 100
    // and 201 is 150.5 and becomes 151, and -0.5 becomes -1.
    const ResampleCase cases[] = {
        {"halve 3 frames", {100, 201, 50}, 1, 44100, 22050, {151, 50}},
        {"1 frame up to 44100", {-300}, 1, 8000, 44100, {-300, -300, -300, -300, -300, -300}},
        {"equal rates, stereo mean rounded away from zero", {-1, 0, 1, 0, 3, 4, -32768, -32767}, 2, 8000, 8000,
         {-1, 1, 4, -32768}},
        {"double: linear between frames", {0, 100}, 1, 1000, 2000, {0, 50, 100, 100}},
        {"down by 1.5: overlap weights", {0, 90, 30, 60}, 1, 3000, 2000, {30, 50, 60}},
        {"down by 3 past the end repeats", {10, 20}, 1, 3000, 1000, {15}},
    };
    for (const ResampleCase& c : cases) {
        uint32_t n = 0;
        int16_t* out = wavResampleMono(c.in.data(), uint32_t(c.in.size() / size_t(c.channels)), c.channels, c.from, c.to, &n);
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(std::vector<int16_t>(out, out + n), c.out) << c.name;
        free(out);
    }
    int16_t one[2] = {1, 2};
    uint32_t n = 0;
    // Refused with a null result: no input, no frames, 3 channels, a rate of 0 or below on either
    // side, and nowhere to store the count.
    EXPECT_EQ(wavResampleMono(nullptr, 1, 1, 8000, 8000, &n), nullptr);
    EXPECT_EQ(wavResampleMono(one, 0, 1, 8000, 8000, &n), nullptr);
    EXPECT_EQ(wavResampleMono(one, 1, 3, 8000, 8000, &n), nullptr);
    EXPECT_EQ(wavResampleMono(one, 1, 1, 0, 8000, &n), nullptr);
    EXPECT_EQ(wavResampleMono(one, 1, 1, 8000, -1, &n), nullptr);
    EXPECT_EQ(wavResampleMono(one, 1, 1, 8000, 8000, nullptr), nullptr);
    EXPECT_EQ(wavResampleMono(one, 2, 1, 1, 300000000, &n), nullptr);  // 6e8 frames
}

// A stream makes the frames a load and a resampling make, whatever the rates
// and channels, over files longer than the window it reads at a time; it
// refuses what a load refuses with the same reason; and a file that falls
// short while it is read is said to be cut.
TEST(WavMonoStream, TheFramesOfALoadAndAResampling) {
    // Covers rates below, at and above the 44100 Hz target in mono and stereo, and also files of
    // just 1 and 3 frames.
    struct Case {
        int channels, rate;
        uint32_t frames;
    } cases[] = {
        {1, 44100, 40000}, {2, 44100, 1},     {2, 22050, 20000}, {1, 8000, 17000},
        {2, 96000, 50000}, {2, 384000, 40000}, {1, 1000, 3},
    };
    codec_test::TempDir dir;
    const std::string path = dir.file("a.wav");
    for (const Case& c : cases) {
        Bytes d;
        // The noise is seeded from the frame count in wrapping unsigned arithmetic, so a failing
        // case gives the same samples on each run.
        uint32_t x = c.frames * 2654435761u;
        for (uint32_t i = 0; i < c.frames * uint32_t(c.channels); i++) {
            x = x * 1664525u + 1013904223u;
            // A sawtooth with noise from 0 to 1023 on top. The sum can reach 31910 + 1023 = 32933
            // and wrap at 16 bits, which does no harm because both paths read the same stored
            // bytes.
            leAdd16(&d, uint16_t(int16_t(int(i % 700) * 90 - 31000 + int(x >> 22))));
        }
        codec_test::writeFile(path, wavRiff({fmt(1, uint16_t(c.channels), uint32_t(c.rate), 16), wavChunk("data", d)}));
        WavInfo info;
        int16_t* pcm = wavLoad(path.c_str(), &info, nullptr, 0);
        ASSERT_NE(pcm, nullptr) << c.rate;
        uint32_t n = 0;
        // The reference: the whole file loaded, then resampled in one go. The stream has to match
        // it sample for sample, so a change to the rounding or weights of one must be made in the
        // other.
        int16_t* want = wavResampleMono(pcm, info.frames, info.channels, info.rate, 44100, &n);
        free(pcm);
        ASSERT_NE(want, nullptr) << c.rate;
        WavMonoStream s;
        ASSERT_EQ(wavMonoOpen(path.c_str(), 44100, &s, nullptr, 0), 0) << c.rate;
        EXPECT_EQ(s.info.frames, c.frames);
        // s.frames counts output frames at 44100 Hz, while s.info.frames above counts those in the
        // file. This must hold before the loop below, which draws exactly n samples.
        ASSERT_EQ(s.frames, n) << c.rate;
        std::vector<int16_t> got(n);
        for (int16_t& v : got) v = wavMonoNext(&s);
        EXPECT_EQ(got, std::vector<int16_t>(want, want + n)) << c.channels << " channels at " << c.rate;
        EXPECT_EQ(s.cut, 0);
        wavMonoClose(&s);
        free(want);
    }

    char err[64] = "";
    WavMonoStream s;
    EXPECT_EQ(wavMonoOpen("/nonexistent/x.wav", 44100, &s, err, sizeof err), -1);
    EXPECT_STREQ(err, "cannot open the file");
    // The same sparse file as in the load test, two bytes over the limit, and it must be refused
    // in the same words.
    codec_test::writeFile(path, wavRiff({fmt(1, 1, 8000, 16), wavChunk("data", {}, 536870914)}));
    ASSERT_EQ(truncate(path.c_str(), 44 + 536870914), 0);
    EXPECT_EQ(wavMonoOpen(path.c_str(), 44100, &s, err, sizeof err), -1);
    EXPECT_STREQ(err, "too long (268435457 frames)");

    codec_test::writeFile(path, wavRiff({fmt(1, 1, 44100, 16), wavChunk("data", samples(40000))}));
    ASSERT_EQ(wavMonoOpen(path.c_str(), 44100, &s, err, sizeof err), 0);
    // Halves the file under the open stream, leaving 20000 of 40000 frames. The size was right
    // when the stream was opened, so only the reading itself can notice the loss.
    ASSERT_EQ(truncate(path.c_str(), 44 + 2 * 20000), 0);
    // At equal rates one output frame needs one input frame, so 40000 calls run well past the cut.
    // The calls must still return; the loss is reported through s.cut and not by the sample.
    for (uint32_t i = 0; i < 40000; i++) wavMonoNext(&s);
    EXPECT_EQ(s.cut, 1);
    wavMonoClose(&s);
}

}  // namespace
