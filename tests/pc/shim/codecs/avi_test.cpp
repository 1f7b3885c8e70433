/*
 * Tests the AVI writer and reader against each other, against ffmpeg and ffprobe, and against
 * files assembled byte by byte. The writer half makes small movies through the aviOpen, aviAdd and
 * aviClose sequence, then checks the result at fixed byte offsets, so a change to the header
 * layout means changing those numbers too. The reader half opens files through Opened and compares
 * pictures and samples with what went in. Its hand-made files are nested from small builders, from
 * chunk and list up to basic, which can lie about sizes to imitate damaged files. The ffmpeg and
 * ffprobe programs must be on the path for the tests that call them.
 */
#include "pc/avi.h"
#include "pc/jpeg.h"

#include "pc/shim/codec_tools.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

namespace {

using codec_test::Bytes;

// A field of the written file, or a value no field holds when the file is too
// short for it: a short file fails the check rather than being read past.
uint32_t fileField32(const Bytes& b, size_t off) { return off + 4 <= b.size() ? leU32(&b[off]) : 0xDEADBEEF; }
// A tag too close to the end of the file comes back as an empty string, which differs from any
// four-letter tag, so the check fails without reading past the buffer.
std::string tagAt(const Bytes& b, size_t off) { return off + 4 <= b.size() ? std::string(b.begin() + long(off), b.begin() + long(off + 4)) : ""; }

using codec_test::append;

// A small real JPEG frame; `extra` trailing bytes change its size (and parity).
Bytes jpegFrame(int i, int extra = 0) {
    // The size has to agree with the 32 by 24 that params() declares, because HeaderLayout and the
    // ffprobe test check those numbers.
    const int w = 32, h = 24;
    Bytes px(size_t(w) * h * 3);
    // Both the step and the start value depend on i, so frames with different numbers hold
    // different pixels and a mix-up of pictures shows.
    for (size_t k = 0; k < px.size(); k++) px[k] = uint8_t(k * (i + 3) + i * 40);
    Bytes out(jpegMaxSize(w, h));
    // The buffer starts at the largest size the encoder may need and shrinks to the length it
    // reports.
    out.resize(jpegEncodeRgb24(px.data(), w, h, 80, out.data(), out.size()));
    // The extra bytes go after the encoded data, so the picture itself is unchanged while its
    // chunk grows. One extra byte turns an even size odd, or the reverse.
    out.insert(out.end(), size_t(extra), 0x5A);
    return out;
}

// Builds a ramp that wraps within the 16-bit range. With seed 1 the first samples are 131 - 32768
// = -32637 and 1108 - 32768 = -31660, so a lost, swapped or shifted sample changes the comparison.
std::vector<int16_t> tone(size_t samples, int seed) {
    std::vector<int16_t> s(samples);
    for (size_t i = 0; i < samples; i++) s[i] = int16_t((int(i) * 977 + seed * 131) % 65536 - 32768);
    return s;
}

// The values follow the field order of AviParams: width, height, frame rate, channels, sample
// rate, aspect width, aspect height. The defaults describe a silent movie with no aspect.
AviParams params(int fps = 15, int channels = 0, int rate = 0, int aw = 0, int ah = 0) { return {32, 24, fps, channels, rate, aw, ah}; }

// ---- writer ----

TEST(AviWrite, RefusesBadParameters) {
    codec_test::TempDir tmp;
    std::string path = tmp.file("a.avi");
    struct Case {
        const char* name;
        AviParams p;
        bool ok;
    } cases[] = {
        {"fps 0", params(0), false},
        {"fps 1001", params(1001), false},
        {"fps 1", params(1), true},
        {"fps 1000", params(1000), true},
        {"width 0", {0, 24, 15, 0, 0, 0, 0}, false},
        {"height -1", {32, -1, 15, 0, 0, 0, 0}, false},
        {"three channels", params(15, 3, 44100), false},
        {"sound without a rate", params(15, 1, 0), false},
        {"negative channels", params(15, -1, 44100), false},
    };
    // All cases share one path, so an accepted case must leave no file behind: after "fps 1000"
    // the refused "width 0" case expects the path to be absent. aviAbort sees to that, and it
    // takes the null of a refused open as well.
    for (const Case& c : cases) {
        AviWriter* w = aviOpen(path.c_str(), &c.p);
        EXPECT_EQ(w != nullptr, c.ok) << c.name;
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.ok) << c.name;
        aviAbort(w);
    }
    AviParams p = params();
    EXPECT_EQ(aviOpen(nullptr, &p), nullptr);
    EXPECT_EQ(aviOpen(path.c_str(), nullptr), nullptr);
    // The parent folders do not exist, so the parameters are good and only creating the file can
    // fail.
    EXPECT_EQ(aviOpen(tmp.file("no/such/dir.avi").c_str(), &p), nullptr);
    aviAbort(nullptr);
}

// A finished movie read back into memory, with the offset at which its first chunk is expected.
struct Written {
    Bytes file;
    size_t header;  // H: where the chunks begin
};

// Two pictures (the first of odd size) and, with sound, one block of sound between them.
Written writeMovie(const codec_test::TempDir& tmp, const AviParams& p, const Bytes& a, const Bytes& b, const std::vector<int16_t>& pcm) {
    // Each call reuses the same file name, so the bytes are read back before returning. If the
    // writer cannot be opened the result is empty with header 0, and the caller's check of the
    // header size then stops the test.
    std::string path = tmp.file("m.avi");
    AviWriter* w = aviOpen(path.c_str(), &p);
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    EXPECT_EQ(aviAddVideo(w, a.data(), a.size()), 0);
    if (p.channels) {
        // pcm counts single samples while the writer takes frames, one sample for each channel:
        // 300 samples are 300 mono frames or 150 stereo frames.
        EXPECT_EQ(aviAddAudio(w, pcm.data(), uint32_t(pcm.size() / size_t(p.channels))), 0);
    }
    EXPECT_EQ(aviAddVideo(w, b.data(), b.size()), 0);
    EXPECT_EQ(aviClose(w), 0);
    Bytes f = codec_test::readFile(path);
    // The plain header takes 224 bytes. A usable aspect adds a 76-byte chunk (8 of chunk header
    // and 68 of data), and sound adds a 100-byte stream list (8 and 92). Both together give 400.
    return {f, 224 + (p.aspectW > 0 && p.aspectH > 0 ? 76u : 0u) + (p.channels ? 100u : 0u)};
}

TEST(AviWrite, HeaderLayout) {
    codec_test::TempDir tmp;
    Bytes a = jpegFrame(1), b = jpegFrame(2);
    // Forces the first picture to an odd size whatever the encoder produced, because the padding
    // checks below need one.
    if (a.size() % 2 == 0) a.push_back(0x5A);
    std::vector<int16_t> pcm = tone(300, 1);
    struct Case {
        const char* name;
        AviParams p;
        size_t header;
    } cases[] = {
        {"video only", params(15), 224},
        {"aspect 4:3", params(25, 0, 0, 4, 3), 300},
        {"aspect height 0", params(25, 0, 0, 4, 0), 224},
        {"stereo sound", params(15, 2, 37800), 324},
        {"sound and aspect", params(15, 1, 22050, 20, 13), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AviParams& p = c.p;
        Written m = writeMovie(tmp, p, a, b, pcm);
        const Bytes& f = m.file;
        size_t H = c.header;
        ASSERT_EQ(m.header, H);
        bool aspect = p.aspectW > 0 && p.aspectH > 0;
        EXPECT_EQ(tagAt(f, 0), "RIFF");
        EXPECT_EQ(fileField32(f, 4), f.size() - 8);
        EXPECT_EQ(tagAt(f, 8), "AVI ");
        // The header list's size field is at 16 and its contents start at 20. They end where the
        // movie list begins, at H - 12, which leaves H - 32 bytes, or 192 for the plain header.
        EXPECT_EQ(fileField32(f, 16), H - 32);
        // Adding half the divisor rounds to the nearest microsecond: at 15 frames per second,
        // 1000007 / 15 gives 66667.
        EXPECT_EQ(fileField32(f, 32), uint32_t((1000000 + p.fps / 2) / p.fps));
        // The data rate is the whole file spread over the playing time. Two pictures last 2 / fps
        // seconds, hence the size times fps divided by 2.
        EXPECT_EQ(fileField32(f, 36), uint32_t(double(p.fps) * double(f.size()) / 2));
        // These are the standard AVI flags for "has an index" (0x10) and "interleaved" (0x100).
        EXPECT_EQ(fileField32(f, 44), 0x110u);
        EXPECT_EQ(fileField32(f, 48), 2u);
        EXPECT_EQ(fileField32(f, 56), p.channels ? 2u : 1u);
        // 300 samples of two bytes each, whatever the number of channels.
        uint32_t audioBytes = p.channels ? 600 : 0;
        // The suggested buffer size must hold the largest single chunk, be it a picture or the
        // block of sound.
        EXPECT_EQ(fileField32(f, 60), std::max<uint32_t>(uint32_t(std::max(a.size(), b.size())), audioBytes));
        EXPECT_EQ(fileField32(f, 64), 32u);
        EXPECT_EQ(fileField32(f, 68), 24u);
        // The video stream list holds its type tag (4), the stream header (8 + 56) and the format
        // (8 + 40), which makes 116. The aspect chunk sits inside the same list and adds its 76.
        EXPECT_EQ(fileField32(f, 92), aspect ? 192u : 116u);
        EXPECT_EQ(tagAt(f, 108), "vids");
        EXPECT_EQ(tagAt(f, 112), "MJPG");
        EXPECT_EQ(fileField32(f, 128), 1u);
        EXPECT_EQ(fileField32(f, 132), uint32_t(p.fps));
        EXPECT_EQ(fileField32(f, 140), 2u);
        EXPECT_EQ(fileField32(f, 148), 0xFFFFFFFFu);
        // The right and bottom edges of the stream's frame rectangle are two 16-bit fields, read
        // here as one value with the right edge in the low half.
        EXPECT_EQ(fileField32(f, 160), 32u | 24u << 16);
        EXPECT_EQ(tagAt(f, 164), "strf");
        EXPECT_EQ(fileField32(f, 172), 40u);
        EXPECT_EQ(tagAt(f, 188), "MJPG");
        EXPECT_EQ(fileField32(f, 192), 32u * 24 * 3);
        // Where the video stream list ends without an aspect chunk: 88 + 8 + 116. The sound stream
        // list, if there is one, starts at this offset.
        size_t next = 212;
        if (aspect) {
            EXPECT_EQ(tagAt(f, 212), "vprp");
            EXPECT_EQ(fileField32(f, 216), 68u);
            EXPECT_EQ(fileField32(f, 228), uint32_t(p.fps));
            // The aspect is packed with the width in the high half, so 4:3 is stored as
            // 0x00040003.
            EXPECT_EQ(fileField32(f, 240), uint32_t(p.aspectW) << 16 | uint32_t(p.aspectH));
            EXPECT_EQ(fileField32(f, 252), 1u);
            next = 288;
        }
        if (p.channels) {
            // Bytes in one frame of 16-bit sound: 2 for mono, 4 for stereo.
            uint32_t align = 2 * uint32_t(p.channels);
            EXPECT_EQ(tagAt(f, next), "LIST");
            EXPECT_EQ(fileField32(f, next + 4), 92u);
            EXPECT_EQ(tagAt(f, next + 20), "auds");
            EXPECT_EQ(fileField32(f, next + 40), align);
            // Rate over scale must come out as the sample rate. Both are multiplied by the frame
            // size, so stereo 37800 Hz is stored as 151200 over 4.
            EXPECT_EQ(fileField32(f, next + 44), uint32_t(p.sampleRate) * align);
            EXPECT_EQ(fileField32(f, next + 52), 300u / uint32_t(p.channels));
            EXPECT_EQ(fileField32(f, next + 64), align);
            EXPECT_EQ(tagAt(f, next + 76), "strf");
            EXPECT_EQ(fileField32(f, next + 84), 1u | uint32_t(p.channels) << 16);
            EXPECT_EQ(fileField32(f, next + 88), uint32_t(p.sampleRate));
            EXPECT_EQ(fileField32(f, next + 96), align | 16u << 16);
        }
        // The last 12 bytes of the header are the opening of the movie list: LIST, its size and
        // the movi tag. The first chunk follows at H.
        EXPECT_EQ(tagAt(f, H - 12), "LIST");
        EXPECT_EQ(tagAt(f, H - 4), "movi");
        // Chunks: the odd first picture is padded; the index keeps its size.
        size_t pos = H;
        // The expected chunks must stand in the order in which writeMovie adds them: picture,
        // sound if any, picture.
        std::vector<std::pair<std::string, size_t>> chunks = {{"00dc", a.size()}};
        if (p.channels) chunks.push_back({"01wb", 600});
        chunks.push_back({"00dc", b.size()});
        std::vector<size_t> offs;
        for (auto& [tag, size] : chunks) {
            EXPECT_EQ(tagAt(f, pos), tag);
            EXPECT_EQ(fileField32(f, pos + 4), size);
            if (size & 1) {
                EXPECT_EQ(f[pos + 8 + size], 0);
            }
            // Index offsets are counted from the movi tag at H - 4 and not from the start of the
            // file, so the first chunk has offset 4.
            offs.push_back(pos - (H - 4));
            // The pad byte moves the next chunk to an even offset but is not part of the recorded
            // size: an odd size of 701 takes 8 + 701 + 1 = 710 bytes.
            pos += 8 + size + (size & 1);
        }
        EXPECT_EQ(fileField32(f, H - 8), pos - (H - 4));
        EXPECT_EQ(tagAt(f, pos), "idx1");
        EXPECT_EQ(fileField32(f, pos + 4), 16 * chunks.size());
        EXPECT_EQ(offs[0], 4u);
        for (size_t i = 0; i < chunks.size(); i++) {
            // An index entry is 16 bytes: tag, flags, offset and size. The key frame flag 0x10 is
            // expected on sound entries as well as pictures.
            size_t e = pos + 8 + 16 * i;
            EXPECT_EQ(tagAt(f, e), chunks[i].first);
            EXPECT_EQ(fileField32(f, e + 4), 0x10u);
            EXPECT_EQ(fileField32(f, e + 8), offs[i]);
            EXPECT_EQ(fileField32(f, e + 12), chunks[i].second);
        }
        // The index must be the last thing in the file, with nothing after its final entry.
        EXPECT_EQ(pos + 8 + 16 * chunks.size(), f.size());
    }
}

TEST(AviWrite, MicrosecondsPerFrame) {
    codec_test::TempDir tmp;
    struct Case {
        int fps;
        // 6 frames per second tells rounding from truncation: the exact value is 166666.67,
        // expected as 166667. At 3 the exact 333333.33 rounds down.
        uint32_t us;
    } cases[] = {{3, 333333}, {6, 166667}, {15, 66667}, {25, 40000}, {1000, 1000}, {1, 1000000}};
    for (const Case& c : cases) {
        AviParams p = params(c.fps);
        AviWriter* w = aviOpen(tmp.file("f.avi").c_str(), &p);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(aviClose(w), 0);
        EXPECT_EQ(fileField32(codec_test::readFile(tmp.file("f.avi")), 32), c.us) << c.fps;
    }
}

TEST(AviWrite, EmptyMovieIsValid) {
    codec_test::TempDir tmp;
    AviParams p = params(15, 2, 44100);
    AviWriter* w = aviOpen(tmp.file("e.avi").c_str(), &p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(aviClose(w), 0);
    Bytes f = codec_test::readFile(tmp.file("e.avi"));
    // The header with stereo sound (324) is followed directly by an index chunk that has no
    // entries, just its 8-byte header.
    ASSERT_EQ(f.size(), 324u + 8);
    EXPECT_EQ(fileField32(f, 4), f.size() - 8);
    // With no pictures there is no playing time to divide by, so the data rate must be plain zero.
    EXPECT_EQ(fileField32(f, 36), 0u);
    EXPECT_EQ(fileField32(f, 48), 0u);
    // An empty movie list still has size 4, since the size counts the movi tag.
    EXPECT_EQ(fileField32(f, 324 - 8), 4u);
    EXPECT_EQ(tagAt(f, 324), "idx1");
    EXPECT_EQ(fileField32(f, 328), 0u);
}

TEST(AviWrite, CountersAndRefusals) {
    codec_test::TempDir tmp;
    Bytes jpg = jpegFrame(0);
    std::vector<int16_t> pcm = tone(100, 2);
    AviParams silent = params();
    AviWriter* w = aviOpen(tmp.file("c.avi").c_str(), &silent);
    ASSERT_NE(w, nullptr);
    // The header counts towards the file size as soon as the writer is open, before any chunk is
    // added.
    EXPECT_EQ(aviBytes(w), 224u);
    // Sound on a silent writer, null or empty pictures: refused, not failed.
    EXPECT_EQ(aviAddAudio(w, pcm.data(), 100), -1);
    EXPECT_EQ(aviAddVideo(w, nullptr, 10), -1);
    EXPECT_EQ(aviAddVideo(w, jpg.data(), 0), -1);
    // This succeeds after three refusals, which is what separates a refused call from a failed
    // writer. SizeLimitFailsTheWriter shows the other kind.
    EXPECT_EQ(aviAddVideo(w, jpg.data(), jpg.size()), 0);
    EXPECT_EQ(aviVideoFrames(w), 1u);
    EXPECT_EQ(aviBytes(w), 224 + 8 + jpg.size() + (jpg.size() & 1));
    EXPECT_EQ(aviClose(w), 0);

    AviParams mono = params(15, 1, 8000);
    w = aviOpen(tmp.file("s.avi").c_str(), &mono);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(aviAddAudio(w, nullptr, 10), -1);
    EXPECT_EQ(aviAddAudio(w, pcm.data(), 0), -1);
    EXPECT_EQ(aviAddAudio(w, pcm.data(), 100), 0);
    EXPECT_EQ(aviAddAudio(w, pcm.data(), 33), 0);
    // Frames add up over calls: 100 + 33. The two refused calls before them count for nothing.
    EXPECT_EQ(aviAudioFrames(w), 133u);
    EXPECT_EQ(aviClose(w), 0);
    // The counters accept a null writer and report zero, while closing one reports failure.
    EXPECT_EQ(aviVideoFrames(nullptr), 0u);
    EXPECT_EQ(aviAudioFrames(nullptr), 0u);
    EXPECT_EQ(aviBytes(nullptr), 0u);
    EXPECT_EQ(aviClose(nullptr), -1);
}

TEST(AviWrite, SizeLimitFailsTheWriter) {
    codec_test::TempDir tmp;
    Bytes jpg = jpegFrame(0, 1);
    AviParams p = params();
    std::string path = tmp.file("big.avi");
    AviWriter* w = aviOpen(path.c_str(), &p);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(aviAddVideo(w, jpg.data(), jpg.size()), 0);
    ASSERT_EQ(aviAddVideo(w, jpg.data(), jpg.size()), 0);
    uint64_t pos = aviBytes(w);
    // The largest even size allowed with two index entries and the reserve;
    // one more byte is refused before anything is read or written.
    uint64_t allowed = 2000000000 - pos - 2 * 16 - 4120;
    // The length passed is far beyond what jpg really holds, so this call depends on the writer
    // checking the size before it touches the data.
    EXPECT_EQ(aviAddVideo(w, jpg.data(), size_t(allowed + 1)), -1);
    EXPECT_EQ(aviBytes(w), pos);
    EXPECT_EQ(aviAddVideo(w, jpg.data(), jpg.size()), -1) << "a failed writer stays failed";
    EXPECT_EQ(aviVideoFrames(w), 2u);
    // Once a write has failed, close must report it, even though the two pictures accepted earlier
    // are in the file.
    EXPECT_EQ(aviClose(w), -1);
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "close keeps the incomplete file";

    w = aviOpen(path.c_str(), &p);
    ASSERT_NE(w, nullptr);
    // A single picture of 2^31 bytes exceeds the limit on a fresh writer too, and its length does
    // not fit a signed 32-bit number.
    EXPECT_EQ(aviAddVideo(w, jpg.data(), size_t(2147483648u)), -1);
    EXPECT_EQ(aviAddVideo(w, jpg.data(), jpg.size()), -1);
    aviAbort(w);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "abort deletes the file";
}

// Returns what ffprobe prints, error messages included, and ignores its exit status. When the tool
// fails or is absent, the searches in the callers find nothing and show this text.
std::string probe(const std::string& args, const std::string& path) {
    std::string out;
    codec_test::run("ffprobe -v error " + args + " -of default=noprint_wrappers=1 " + path, &out);
    return out;
}

// A stereo 37800 Hz movie at 15 frames per second with a 20:13 aspect, as the
// movie exporter writes them: pictures of odd and even sizes, each followed
// by a block of sound of its own length.
struct Movie {
    std::vector<Bytes> frames;
    // The samples of all blocks joined in order, left and right interleaved.
    std::vector<int16_t> sound;
};

Movie writeStereoMovie(const std::string& path, int count) {
    Movie m;
    AviParams p = params(15, 2, 37800, 20, 13);
    AviWriter* w = aviOpen(path.c_str(), &p);
    EXPECT_NE(w, nullptr);
    if (!w) return m;
    for (int i = 0; i < count; i++) {
        // Every second picture gets one trailing byte, so that the sizes vary in parity beyond
        // what the encoder gives.
        m.frames.push_back(jpegFrame(i, i % 2));
        EXPECT_EQ(aviAddVideo(w, m.frames.back().data(), m.frames.back().size()), 0);
        // Block i holds 100 + 37 * i frames, that is 100, 137, 174 and so on. Unequal blocks
        // expose a reader that works out positions from a fixed block length.
        std::vector<int16_t> pcm = tone(size_t(2 * (100 + 37 * i)), i);
        EXPECT_EQ(aviAddAudio(w, pcm.data(), uint32_t(pcm.size() / 2)), 0);
        m.sound.insert(m.sound.end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(aviClose(w), 0);
    return m;
}

// ffprobe decodes every frame of our files and agrees on the streams.
TEST(AviWrite, FfprobeAgrees) {
    codec_test::TempDir tmp;
    std::string path = tmp.file("p.avi");
    Movie m = writeStereoMovie(path, 7);
    std::string v = probe("-count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames,r_frame_rate", path);
    EXPECT_NE(v.find("codec_name=mjpeg"), std::string::npos) << v;
    EXPECT_NE(v.find("width=32"), std::string::npos) << v;
    EXPECT_NE(v.find("height=24"), std::string::npos) << v;
    EXPECT_NE(v.find("r_frame_rate=15/1"), std::string::npos) << v;
    EXPECT_NE(v.find("nb_read_frames=7"), std::string::npos) << v;
    std::string a = probe("-count_frames -select_streams a:0 -show_entries stream=codec_name,channels,sample_rate", path);
    EXPECT_NE(a.find("codec_name=pcm_s16le"), std::string::npos) << a;
    EXPECT_NE(a.find("channels=2"), std::string::npos) << a;
    EXPECT_NE(a.find("sample_rate=37800"), std::string::npos) << a;
    // Every sample comes back.
    ASSERT_EQ(codec_test::run("ffmpeg -v error -y -i " + path + " -map 0:a -c copy -f s16le " + tmp.file("a.raw")), 0);
    Bytes raw = codec_test::readFile(tmp.file("a.raw"));
    // The sizes must agree before the byte comparison, which would otherwise read past the shorter
    // buffer. Comparing raw bytes with samples in memory relies on a little-endian host.
    ASSERT_EQ(raw.size(), m.sound.size() * 2);
    EXPECT_EQ(memcmp(raw.data(), m.sound.data(), raw.size()), 0);
}

// ---- reader ----

struct Opened {
    AviReader* r = nullptr;
    AviInfo info{};
    std::string err;
    // The reader belongs to this object and is closed with it, also when an ASSERT leaves the test
    // early. Pass it by reference, as openAvi does: a copy would close the same reader twice.
    // After a refused open, r is null here.
    ~Opened() { aviReadClose(r); }
};

void openAvi(Opened& o, const std::string& path) {
    // The text starts out stale so that a successful open has to clear it, which ReadsBackOurMovie
    // checks.
    char err[160] = "stale";
    o.r = aviReadOpen(path.c_str(), &o.info, err, sizeof err);
    o.err = err;
}

std::vector<Bytes> allFrames(AviReader* r) {
    std::vector<Bytes> v;
    for (int i = 0; i < aviReadInfo(r)->videoFrames; i++) {
        // A size of -1 is raised to 0 so that it cannot become a huge allocation. Pictures of size
        // 0 are valid and give an empty entry.
        Bytes b(size_t(std::max(0L, aviReadVideoSize(r, i))));
        EXPECT_EQ(aviReadVideo(r, i, b.data(), b.size()), long(b.size()));
        v.push_back(b);
    }
    return v;
}

std::vector<int16_t> allAudio(AviReader* r) {
    const AviInfo* in = aviReadInfo(r);
    // The buffer needs one sample per channel for each frame. Channels is 0 in a silent movie, and
    // the product then stays 0.
    std::vector<int16_t> pcm(size_t(in->audioFrames) * size_t(std::max(1, in->channels)));
    if (!pcm.empty()) {
        EXPECT_EQ(aviReadAudio(r, 0, int(in->audioFrames), pcm.data()), in->audioFrames);
    }
    return pcm;
}

TEST(AviRead, ReadsBackOurMovie) {
    codec_test::TempDir tmp;
    std::string path = tmp.file("r.avi");
    Movie m = writeStereoMovie(path, 5);
    const std::vector<Bytes>& frames = m.frames;
    const std::vector<int16_t>& sound = m.sound;

    Bytes whole = codec_test::readFile(path);
    // Five pictures and five blocks of sound make ten index entries, so the index begins 8 + 160 =
    // 168 bytes before the end.
    size_t idx1 = whole.size() - 8 - 16 * 10;
    ASSERT_EQ(tagAt(whole, idx1), "idx1");
    // As a writer that never finished leaves it: no index, sizes 0 and 4.
    Bytes unfinished(whole.begin(), whole.begin() + long(idx1));
    memset(&unfinished[4], 0, 4);
    // The header is 400 bytes here, 224 + 76 for the aspect + 100 for sound, which puts the movie
    // list's size at 392. A size of 4 says the list is empty, though the chunks follow it.
    unfinished[400 - 8] = 4;
    unfinished[400 - 7] = unfinished[400 - 6] = unfinished[400 - 5] = 0;
    codec_test::writeFile(tmp.file("u.avi"), unfinished);

    // Both files must read the same, so the reader has to find the chunks by walking through them
    // up to the end of the file when the index and sizes are of no use.
    for (const char* name : {"r.avi", "u.avi"}) {
        SCOPED_TRACE(name);
        Opened o;
        openAvi(o, tmp.file(name));
        ASSERT_NE(o.r, nullptr) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.info.width, 32);
        EXPECT_EQ(o.info.height, 24);
        EXPECT_EQ(o.info.rate, 15u);
        EXPECT_EQ(o.info.scale, 1u);
        EXPECT_EQ(o.info.videoFrames, 5);
        EXPECT_EQ(o.info.hasAudio, 1);
        EXPECT_EQ(o.info.channels, 2);
        EXPECT_EQ(o.info.sampleRate, 37800);
        EXPECT_EQ(o.info.audioFrames, int64_t(sound.size() / 2));
        EXPECT_EQ(allFrames(o.r), frames);
        EXPECT_EQ(allAudio(o.r), sound);
    }
}

// Files that ffmpeg made: the reader returns exactly the packets that
// `ffmpeg -c copy` takes out of them.
TEST(AviRead, MatchesFfmpegStreamCopy) {
    codec_test::TempDir tmp;
    struct Case {
        const char* name;
        const char* args;
        int channels, rate;
    } cases[] = {
        {"stereo 44100", "-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2", 2, 44100},
        {"mono 22050", "-f lavfi -i sine=frequency=300:sample_rate=22050 -ac 1", 1, 22050},
        {"no sound", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string avi = tmp.file("ff.avi"), v = tmp.file("v.bin"), a = tmp.file("a.raw");
        ASSERT_EQ(codec_test::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=12 " + std::string(c.args) +
                                  " -t 1.5 -c:v mjpeg -q:v 3 " + (c.channels ? "-c:a pcm_s16le " : "") + avi),
                  0);
        ASSERT_EQ(codec_test::run("ffmpeg -v error -y -i " + avi + " -map 0:v -c copy -f rawvideo " + v), 0);
        std::string frames = probe("-count_packets -select_streams v:0 -show_entries stream=nb_read_packets", avi);
        Opened o;
        openAvi(o, avi);
        ASSERT_NE(o.r, nullptr) << o.err;
        EXPECT_EQ(o.info.width, 64);
        EXPECT_EQ(o.info.height, 48);
        // Only the quotient is compared, because the same frame rate can be stored as different
        // pairs of rate and scale.
        EXPECT_EQ(double(o.info.rate) / o.info.scale, 12.0);
        EXPECT_NE(frames.find("nb_read_packets=" + std::to_string(o.info.videoFrames)), std::string::npos) << frames;
        Bytes joined;
        bool odd = false;
        for (const Bytes& f : allFrames(o.r)) {
            // The stream copy is the packets one after another without boundaries, so the pictures
            // are joined before comparing.
            append(joined, f);
            odd |= f.size() % 2;
        }
        EXPECT_EQ(joined, codec_test::readFile(v));
        // Guards the test itself: without an odd-sized picture, the skipping of pad bytes would go
        // untested.
        EXPECT_TRUE(odd) << "the fixture no longer has a padded picture";
        EXPECT_EQ(o.info.hasAudio, c.channels ? 1 : 0);
        EXPECT_EQ(o.info.channels, c.channels);
        EXPECT_EQ(o.info.sampleRate, c.rate);
        if (c.channels) {
            ASSERT_EQ(codec_test::run("ffmpeg -v error -y -i " + avi + " -map 0:a -c copy -f s16le " + a), 0);
            Bytes raw = codec_test::readFile(a);
            std::vector<int16_t> pcm = allAudio(o.r);
            ASSERT_EQ(pcm.size() * 2, raw.size());
            EXPECT_EQ(memcmp(pcm.data(), raw.data(), raw.size()), 0);
        }
    }
}

// ---- hand-made files for the reader ----

Bytes chunk(const char* id, const Bytes& data, int64_t claimed = -1) {
    Bytes c(id, id + 4);
    // claimed replaces the real size in the header only; the data and its padding stay as they
    // are. This is how the damaged and cut files below are made.
    leAdd32(&c, claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed));
    append(c, data);
    if (data.size() & 1) c.push_back(0);
    return c;
}

Bytes list(const char* type, std::initializer_list<Bytes> items, int64_t claimed = -1) {
    // The type tag is part of the list's contents, so a list without items has size 4.
    Bytes body(type, type + 4);
    for (const Bytes& i : items) append(body, i);
    return chunk("LIST", body, claimed);
}

Bytes avih(uint32_t usPerFrame) {
    Bytes b;
    leAdd32(&b, usPerFrame);
    b.resize(56, 0);
    return chunk("avih", b);
}

Bytes strh(const char* type, uint32_t scale, uint32_t rate) {
    Bytes b(type, type + 4);
    // Scale and rate stand at offsets 20 and 24 of the stream header. The fields between the type
    // and them stay zero, as do those after.
    b.resize(20, 0);
    leAdd32(&b, scale);
    leAdd32(&b, rate);
    b.resize(56, 0);
    return chunk("strh", b);
}

Bytes bih(int32_t w, int32_t h, const char* codec) {
    Bytes b;
    leAdd32(&b, 40);
    leAdd32(&b, uint32_t(w));
    // A negative height, which marks a picture stored top row first, goes in as its two's
    // complement bits.
    leAdd32(&b, uint32_t(h));
    leAdd16(&b, 1);
    leAdd16(&b, 24);
    b.insert(b.end(), codec, codec + 4);
    b.resize(40, 0);
    return chunk("strf", b);
}

Bytes wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes b;
    leAdd16(&b, tag);
    leAdd16(&b, channels);
    leAdd32(&b, rate);
    // For mono 16-bit sound at 8000 Hz this gives 8000 * 1 * 16 / 8 = 16000 bytes per second.
    leAdd32(&b, rate * channels * bits / 8);
    leAdd16(&b, uint16_t(channels * bits / 8));
    leAdd16(&b, bits);
    return chunk("strf", b);
}

Bytes videoStream(const char* codec = "MJPG", uint32_t scale = 1, uint32_t rate = 25, int32_t h = 24) {
    return list("strl", {strh("vids", scale, rate), bih(32, h, codec)});
}
Bytes audioStream(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16) {
    // The stream header keeps 16000 over 2, which is 8000 Hz, whatever rate is asked for.
    // SoundRates expects the rate asked for, so the reader has to take it from the format chunk.
    return list("strl", {strh("auds", 2, 16000), wave(tag, channels, rate, bits)});
}

Bytes riff(std::initializer_list<Bytes> items) {
    // The size in the RIFF header is left at 0, so each accepted file built this way also shows
    // that the reader does not depend on it.
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    for (const Bytes& i : items) append(b, i);
    return b;
}

const Bytes kPic = {0xFF, 0xD8, 1, 2, 3};  // odd: padded
// Four mono samples: 1, 2, 3 and -1.
const Bytes kSound = {1, 0, 2, 0, 3, 0, 0xFF, 0xFF};

Bytes hdrl(std::initializer_list<Bytes> streams, uint32_t us = 40000) {
    // The list is built once with just the main header, stripped of its 8-byte chunk header,
    // extended with the streams and wrapped again. That way the final size covers the streams too.
    Bytes b = list("hdrl", {avih(us)});
    Bytes body(b.begin() + 8, b.end());
    for (const Bytes& s : streams) append(body, s);
    return chunk("LIST", body);
}

Bytes movi(std::initializer_list<Bytes> items, int64_t claimed = -1) { return list("movi", items, claimed); }

Bytes basic(std::initializer_list<Bytes> streams, std::initializer_list<Bytes> chunks) { return riff({hdrl(streams), movi(chunks)}); }

TEST(AviRead, RefusalsNameTheProblem) {
    codec_test::TempDir tmp;
    // The smallest file the reader accepts: one video stream and one picture. Several cases below
    // are this file cut short or altered in one place.
    Bytes good = basic({videoStream()}, {chunk("00dc", kPic)});
    // Twenty bytes keep the RIFF header and the first LIST with its size but lose the list's type
    // tag, so no header list can be recognised.
    Bytes tooShort(good.begin(), good.begin() + 20);
    Bytes hdrlBeyond = riff({movi({chunk("00dc", kPic)}), list("hdrl", {avih(40000)}, 5000)});
    Bytes wave = good;
    memcpy(&wave[8], "WAVE", 4);
    struct Case {
        const char* name;
        Bytes file;
        const char* msg;
    } cases[] = {
        {"eight bytes", Bytes(good.begin(), good.begin() + 8), "not an AVI file (no RIFF AVI header)"},
        {"a WAVE form", wave, "not an AVI file (no RIFF AVI header)"},
        {"20 bytes", tooShort, "no AVI header list"},
        {"only a movie list", riff({movi({chunk("00dc", kPic)})}), "no AVI header list"},
        {"no movie list", riff({hdrl({videoStream()})}), "no movie data in the AVI"},
        {"movie list nested", riff({hdrl({videoStream()}), list("JUNK", {movi({chunk("00dc", kPic)})})}), "no movie data in the AVI"},
        {"header list past the end", hdrlBeyond, "damaged AVI header list"},
        {"header list size 2", riff({movi({chunk("00dc", kPic)}), list("hdrl", {}, 2)}), "damaged AVI header list"},
        {"sound only", basic({audioStream()}, {chunk("00wb", kSound)}), "the AVI has no video stream"},
        {"short video format", riff({hdrl({list("strl", {strh("vids", 1, 25), chunk("strf", Bytes(39, 0))})}), movi({})}),
         "the AVI has no video stream"},
        {"H.264", basic({videoStream("H264")}, {chunk("00dc", kPic)}), "video codec 'H264' is not MJPEG (encode with -c:v mjpeg)"},
        {"8-bit sound", basic({videoStream(), audioStream(1, 1, 8000, 8)}, {chunk("00dc", kPic)}),
         "audio is not 16-bit PCM (format 1, 8 bits; encode with -c:a pcm_s16le)"},
        {"float sound", basic({videoStream(), audioStream(3, 2, 48000, 32)}, {chunk("00dc", kPic)}),
         "audio is not 16-bit PCM (format 3, 32 bits; encode with -c:a pcm_s16le)"},
        {"three channels", basic({videoStream(), audioStream(1, 3)}, {chunk("00dc", kPic)}), "audio must be mono or stereo"},
        {"192001 Hz", basic({videoStream(), audioStream(1, 2, 192001)}, {chunk("00dc", kPic)}), "audio sample rate out of range"},
        {"999 Hz", basic({videoStream(), audioStream(1, 2, 999)}, {chunk("00dc", kPic)}), "audio sample rate out of range"},
        {"no frame rate", riff({hdrl({videoStream("MJPG", 0, 0)}, 0), movi({chunk("00dc", kPic)})}), "the AVI has no frame rate"},
        {"no pictures", basic({videoStream()}, {chunk("01dc", kPic), chunk("00wb", kSound)}), "the AVI has no video frames"},
        {"empty movie list", basic({videoStream()}, {}), "the AVI has no video frames"},
    };
    // Many cases sit just outside a limit: a 39-byte video format where 40 are needed, a list size
    // of 2 that cannot hold its type tag, and sample rates of 999 and 192001. The exact text is
    // compared, so rewording a message in the reader means changing it here.
    for (const Case& c : cases) {
        codec_test::writeFile(tmp.file("x.avi"), c.file);
        Opened o;
        openAvi(o, tmp.file("x.avi"));
        EXPECT_EQ(o.r, nullptr) << c.name;
        EXPECT_EQ(o.err, c.msg) << c.name;
    }
    Opened missing;
    openAvi(missing, tmp.file("missing.avi"));
    EXPECT_EQ(missing.err, "cannot open the file");
    char err[64] = "stale";
    EXPECT_EQ(aviReadOpen(nullptr, nullptr, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "no path");
    // A caller that wants no message may pass a null buffer of size 0.
    EXPECT_EQ(aviReadOpen(nullptr, nullptr, nullptr, 0), nullptr);
}

// Sparse files: the size test comes before anything is read.
TEST(AviRead, TwoGigabyteLimit) {
    codec_test::TempDir tmp;
    struct Case {
        off_t size;
        const char* msg;
    } cases[] = {{2147483646, "not an AVI file (no RIFF AVI header)"}, {2147483647, "file larger than 2 GB"}, {off_t(3) << 30, "file larger than 2 GB"}};
    for (const Case& c : cases) {
        std::string path = tmp.file("big.avi");
        // Empties the file left by the previous case; truncate then extends it with zeros, without
        // writing gigabytes. The zeros hold no RIFF tag, so the file one byte below the limit gets
        // past the size check and is refused for its header.
        codec_test::writeFile(path, Bytes{});
        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        Opened o;
        openAvi(o, path);
        EXPECT_EQ(o.r, nullptr);
        EXPECT_EQ(o.err, c.msg) << c.size;
    }
}

TEST(AviRead, AcceptedLayouts) {
    codec_test::TempDir tmp;
    Bytes pic2 = {0xFF, 0xD8, 9, 9};
    // The movie list claims more than the file holds; its last chunk is cut.
    Bytes truncatedTail = riff({hdrl({videoStream()}), movi({chunk("00dc", kPic)}, 9999)});
    // The chunk header promises 100 bytes but three follow. The picture is expected with just
    // those three, not dropped.
    append(truncatedTail, Bytes{'0', '0', 'd', 'c', 100, 0, 0, 0, 7, 7, 7});
    Bytes tailAtEnd = riff({hdrl({videoStream()}), movi({chunk("00dc", kPic)}, 9999)});
    // Here the file ends right after the chunk header. It still counts as a picture, with no
    // bytes.
    append(tailAtEnd, Bytes{'0', '0', 'd', 'b', 100, 0, 0, 0});
    struct Case {
        const char* name;
        Bytes file;
        std::vector<Bytes> frames;
        // The pair is expected as stored and not reduced. When the stream header has none, it
        // comes from the main header's microseconds per frame: 1000000 over 40000, which is 25 per
        // second.
        uint32_t rate, scale;
        // Expected without its sign: the case that stores -24 must report 24.
        int height;
    } cases[] = {
        {"db and dc, other streams skipped",
         basic({videoStream(), audioStream()}, {chunk("00db", kPic), chunk("02dc", pic2), chunk("01wb", kSound), chunk("00dc", pic2), chunk("ix00", pic2)}),
         {kPic, pic2}, 25, 1, 24},
        {"movie list first", riff({movi({chunk("00dc", kPic)}), hdrl({videoStream()})}), {kPic}, 25, 1, 24},
        {"rec lists", basic({videoStream()}, {list("rec ", {chunk("00dc", kPic), list("rec ", {chunk("00dc", pic2)})}), chunk("00dc", kPic)}),
         {kPic, pic2, kPic}, 25, 1, 24},
        {"other lists skipped", basic({videoStream()}, {list("JUNK", {chunk("00dc", pic2)}), chunk("00dc", kPic)}), {kPic}, 25, 1, 24},
        {"rate from the main header", riff({hdrl({videoStream("MJPG", 0, 0)}, 40000), movi({chunk("00dc", kPic)})}), {kPic}, 1000000, 40000, 24},
        {"upside-down height", basic({videoStream("AVI1", 1, 25, -24)}, {chunk("00dc", kPic)}), {kPic}, 25, 1, 24},
        {"second video stream ignored", basic({videoStream("jpeg", 1001, 30000), videoStream("H264", 1, 50)}, {chunk("00dc", kPic), chunk("01dc", pic2)}),
         {kPic}, 30000, 1001, 24},
        {"chunk cut by the end of the file", truncatedTail, {kPic, {7, 7, 7}}, 25, 1, 24},
        {"chunk header at the end", tailAtEnd, {kPic, {}}, 25, 1, 24},
        {"movie list larger than the file", riff({hdrl({videoStream()}), movi({chunk("00dc", kPic)}, 9999)}), {kPic}, 25, 1, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        codec_test::writeFile(tmp.file("ok.avi"), c.file);
        Opened o;
        openAvi(o, tmp.file("ok.avi"));
        ASSERT_NE(o.r, nullptr) << o.err;
        EXPECT_EQ(allFrames(o.r), c.frames);
        EXPECT_EQ(o.info.rate, c.rate);
        EXPECT_EQ(o.info.scale, c.scale);
        EXPECT_EQ(o.info.height, c.height);
    }
}

TEST(AviRead, SoundRates) {
    codec_test::TempDir tmp;
    // The two ends of the accepted range and a common rate between them; RefusalsNameTheProblem
    // tests the values just outside. The format tag 0xFFFE, the extensible form, must be taken as
    // PCM when the samples are 16-bit.
    for (uint32_t rate : {1000u, 44100u, 192000u}) {
        codec_test::writeFile(tmp.file("s.avi"), basic({videoStream(), audioStream(0xFFFE, 2, rate)}, {chunk("00dc", kPic)}));
        Opened o;
        openAvi(o, tmp.file("s.avi"));
        ASSERT_NE(o.r, nullptr) << rate << ": " << o.err;
        EXPECT_EQ(o.info.sampleRate, int(rate));
        EXPECT_EQ(o.info.hasAudio, 1);
        // No sound chunks are in the file, yet hasAudio is set: it tells that a sound stream is
        // declared, not that it has samples.
        EXPECT_EQ(o.info.audioFrames, 0);
    }
}

TEST(AviRead, PicturesAndSoundByPosition) {
    codec_test::TempDir tmp;
    // Mono sound in chunks of 3, 0, 5 and 1 frames (values 1-9), pictures between.
    auto samples = [](std::initializer_list<int> v) {
        Bytes b;
        for (int s : v) leAdd16(&b, uint32_t(s));
        return b;
    };
    Bytes file = basic({videoStream(), audioStream()},
                       {chunk("01wb", samples({1, 2, 3})), chunk("00dc", kPic), chunk("01wb", {}), chunk("01wb", samples({4, 5, 6, 7, 8})),
                        chunk("00dc", {}), chunk("01wb", samples({-9}))});
    codec_test::writeFile(tmp.file("p.avi"), file);
    Opened o;
    openAvi(o, tmp.file("p.avi"));
    ASSERT_NE(o.r, nullptr) << o.err;
    EXPECT_EQ(o.info.audioFrames, 9);
    EXPECT_EQ(o.info.videoFrames, 2);

    struct Case {
        int64_t start;
        int frames;
        // Starting at 2 for 3 frames takes the last sample of the first chunk, passes over the
        // empty one and takes two from the next: 3, 4, 5. A request beyond the end is cut, so 100
        // frames from 4 yield five. A start outside the sound, or a count of zero or less, yields
        // none.
        std::vector<int16_t> want;
    } cases[] = {
        {0, 9, {1, 2, 3, 4, 5, 6, 7, 8, -9}}, {2, 3, {3, 4, 5}}, {4, 100, {5, 6, 7, 8, -9}}, {8, 1, {-9}},
        {9, 5, {}}, {100, 1, {}}, {-1, 3, {}}, {0, 0, {}}, {1, -2, {}},
    };
    for (const Case& c : cases) {
        // One spare element keeps the pointer valid for empty requests, and the filler 77 would
        // show up in the comparison if the reader reported samples it had not written.
        std::vector<int16_t> out(size_t(std::max(c.frames, 0)) + 1, 77);
        int got = aviReadAudio(o.r, c.start, c.frames, out.data());
        out.resize(size_t(std::max(got, 0)));
        EXPECT_EQ(out, c.want) << c.start << "+" << c.frames;
    }
    // Frame after frame, in order, as a player reads it.
    std::vector<int16_t> seq;
    // Runs one step past the nine frames, so the last call must not return 1.
    for (int64_t i = 0; i < 10; i++) {
        int16_t s = 0;
        if (aviReadAudio(o.r, i, 1, &s) == 1) seq.push_back(s);
    }
    EXPECT_EQ(seq, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, -9}));
    EXPECT_EQ(aviReadAudio(o.r, 0, 1, nullptr), 0);

    uint8_t buf[8];
    EXPECT_EQ(aviReadVideoSize(o.r, 0), 5);
    // An empty picture has size 0, while an index outside the movie gives -1. Callers need the
    // difference, because both kinds hold no data.
    EXPECT_EQ(aviReadVideoSize(o.r, 1), 0);
    EXPECT_EQ(aviReadVideoSize(o.r, 2), -1);
    EXPECT_EQ(aviReadVideoSize(o.r, -1), -1);
    EXPECT_EQ(aviReadVideoSize(nullptr, 0), -1);
    EXPECT_EQ(aviReadVideo(o.r, 0, buf, 4), -1) << "buffer too small";
    EXPECT_EQ(aviReadVideo(o.r, 0, buf, 5), 5);
    EXPECT_EQ(Bytes(buf, buf + 5), kPic);
    // A null buffer is accepted here because the picture has no bytes to copy.
    EXPECT_EQ(aviReadVideo(o.r, 1, nullptr, 0), 0);
    EXPECT_EQ(aviReadVideo(o.r, 2, buf, 8), -1);
    EXPECT_EQ(aviReadInfo(nullptr), nullptr);
    EXPECT_EQ(aviReadInfo(o.r)->videoFrames, 2);

    // Without a sound stream there is nothing to read.
    codec_test::writeFile(tmp.file("q.avi"), basic({videoStream()}, {chunk("00dc", kPic), chunk("01wb", kSound)}));
    Opened quiet;
    openAvi(quiet, tmp.file("q.avi"));
    ASSERT_NE(quiet.r, nullptr);
    int16_t s[4];
    // The file does hold a sound chunk, but the header declares no sound stream, so the chunk is
    // ignored.
    EXPECT_EQ(quiet.info.hasAudio, 0);
    EXPECT_EQ(quiet.info.channels, 0);
    EXPECT_EQ(aviReadAudio(quiet.r, 0, 4, s), 0);
}

}  // namespace
