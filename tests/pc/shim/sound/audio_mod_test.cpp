/*
 * Drives the audio mod code from outside: WAV and JSON files are written into temporary mod
 * folders, a sample or a song is asked for, and the returned blocks, the frames handed to an
 * output and the lines logged to stderr are compared with worked values. Songs go to a recording
 * sink whose room the test sets, so a test decides how far a track is fed at its start and at the
 * next pump. Samples come back as allocated blocks that the test frees. The module's state is
 * global, so the fixtures install their callbacks, limits and folders before a test and take them
 * out again after it. Later parts cover samples kept on disk between starts, the buffers given to
 * a PCM backend, and the real OpenAL sink.
 */
#include "pc/audio_mod.h"
#include "pc/audio_mod_internal.h"
#include "pc/crash_report.h"
#include "pc/plog.h"
#include "pc/vag.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/media_files.h"
#include "fixtures/mods_fixture.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

// A sample's value is its own index, so a value found in the output tells which place of the
// recording it came from. It wraps at 30000 to stay inside int16_t; for example index 30001 holds
// 1.
std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = int16_t(i % 30000);
    return v;
}

// A sink that records what it is given and has room for a fixed number of steps.
struct FakeSink {
    // The gain starts at -1, which no test sets, so a gain that was never passed on shows up.
    int opened = 0, closed = 0, channels = 0, rate = 0, gain = -1, paused = 0;
    // Room is counted in steps of AM_TRACK_FRAMES. The large default means a test that does not
    // care never runs out; the others set it before a start or a pump to limit what is queued.
    int roomSteps = 1 << 20;
    int drained = 0;  // when set, nothing stays queued
    // Interleaved samples, appended in the order they were queued over the sink's whole life.
    // Tests clear it or replace the sink to begin a fresh record.
    std::vector<int16_t> got;
    int queuedFrames = 0;
};

// Hands out the same id for every track, and the other functions ignore the id, so all tracks of a
// test write into one record.
int fsOpen(void* c, int ch, int rate) {
    auto* s = static_cast<FakeSink*>(c);
    s->opened++;
    s->channels = ch;
    s->rate = rate;
    return 2;
}
// Answers in frames, not steps, and gives 0 once the steps are used up, which is what stops the
// feeding.
int fsRoom(void* c, int) {
    auto* s = static_cast<FakeSink*>(c);
    return s->roomSteps > 0 ? s->roomSteps * AM_TRACK_FRAMES : 0;
}
// The count is in frames, so the samples copied are frames times channels. A short last piece uses
// up a whole step of room just as a full one does.
void fsQueue(void* c, int, const int16_t* pcm, int frames) {
    auto* s = static_cast<FakeSink*>(c);
    s->got.insert(s->got.end(), pcm, pcm + size_t(frames) * s->channels);
    s->roomSteps--;
    s->queuedFrames += frames;
}
// Nothing is ever played here, so the count only grows until a test sets drained. That lets a test
// hold a finished song in the state where its last frames are still sounding.
int fsQueued(void* c, int) {
    auto* s = static_cast<FakeSink*>(c);
    return s->drained ? 0 : s->queuedFrames;
}
void fsGain(void* c, int, int g) { static_cast<FakeSink*>(c)->gain = g; }
void fsPause(void* c, int, int on) { static_cast<FakeSink*>(c)->paused = on; }
void fsClose(void* c, int) { static_cast<FakeSink*>(c)->closed++; }
// The functions stand in the order of the members of AudioModSink; several share a signature, so a
// swapped pair would still compile.
const AudioModSink kFakeSink = {fsOpen, fsRoom, fsQueue, fsQueued, fsGain, fsPause, fsClose};

// Only slot 1 has a bank. For other slots it returns 0 and leaves the name untouched, which the
// tests see as an empty bank name.
int bankName(void*, int slot, char* name, size_t cap) {
    if (slot != 1) return 0;
    snprintf(name, cap, "SE01");
    return 1;
}

// Gives each test its own mod tree and a recording sink. The mods are listed in the order mod() is
// called, and a later one wins over an earlier one.
class AudioModTest : public ::testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> mods;
    FakeSink sink;

    void SetUp() override {
        AudioModIo io{bankName, nullptr};
        audioModSetup(&io);
        audioModSetSink(&kFakeSink, &sink);
        // With a limit of 0 songs are held in memory; the streaming tests set a small limit, such
        // as 100 or 16, to have them read from the file.
        audioModSetMemLimit(0);
        // Tests read the log as part of the result, so the audio lines must be switched on down to
        // the lowest level.
        plogSetSettings(PLOG_TRACE, "audio");
    }
    // The sink is a member of this fixture, so the module has to let go of the pointer before the
    // fixture is destroyed.
    void TearDown() override {
        audioModSetup(nullptr);
        audioModSetSink(nullptr, nullptr);
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // A mod folder (created in load order) holding files under audio/.
    std::string mod(const std::string& name) {
        std::string root = modsFixtureAdd(dir.file("mods"), name);
        // The bank folder is made here so that put() can write straight into it.
        std::filesystem::create_directories(root + "/audio/SE01");
        mods.push_back(name);
        // The whole list is passed again on each call, so mods made earlier stay loaded and keep
        // their place in the order.
        modsFixtureInit(dir.file("mods"), mods);
        return root;
    }
    // Writing a name a second time replaces the file, which some tests use to change a recording
    // while a song is playing.
    void put(const std::string& root, const std::string& rel, const std::vector<uint8_t>& bytes) {
        writeFile(root + "/audio/SE01/" + rel, bytes);
    }
    void put(const std::string& root, const std::string& rel, const std::string& text) {
        writeFile(root + "/audio/SE01/" + rel, text);
    }
};

// The recording has 5000 frames at 22050 Hz with a loop over frames 1000 to 1999, both included.
// At 44100 Hz the loop runs from 2000 up to 4000, and the frames after it are dropped because a
// looping sample never reaches them, so 4000 remain.
TEST_F(AudioModTest, SampleLoopScalesToTheOutputRateAndCutsAfterTheLoop) {
    std::string m = mod("m1");
    put(m, "vag_003.wav", wavBytes(1, 22050, ramp(5000), 1000, 1999));
    audioModBankOpened(1);
    ASSERT_STREQ(audioModBankOf(1), "SE01");
    EXPECT_STREQ(audioModBankOf(0), "");
    EXPECT_STREQ(audioModBankOf(3), "");

    AudioModVag vag{};
    ASSERT_EQ(audioModVagReplacement("SE01", 3, &vag), 1);
    EXPECT_EQ(vag.frames, 4000u);
    EXPECT_EQ(vag.loops, 1);
    // The block holding frame 2000 starts the loop; the last ends and repeats.
    size_t blocks = vag.size / 16;
    // A block is 16 bytes for 28 samples, so 4000 frames need 143 blocks; the integer division
    // gives 142 as a lower bound.
    ASSERT_GE(blocks, 4000u / 28);
    for (size_t b = 0; b < blocks; b++) {
        // The second byte of a block holds its flags. A loop can start only at a block, so frame
        // 2000 falls to block 71, whose first frame is 1988.
        uint8_t flags = vag.adpcm[b * 16 + 1];
        EXPECT_EQ((flags & VAG_LOOP_START) != 0, b == 2000 / 28) << b;
    }
    EXPECT_EQ(vag.adpcm[(blocks - 1) * 16 + 1] & 3, 3);
    // The caller owns the blocks and releases them with free().
    free(vag.adpcm);

    // Without a loop the whole file plays once, resampled.
    put(m, "vag_004.wav", wavBytes(2, 11025, ramp(2000)));
    ASSERT_EQ(audioModVagReplacement("SE01", 4, &vag), 1);
    EXPECT_EQ(vag.loops, 0);
    // The ramp's 2000 values are 1000 stereo frames, and going from 11025 to 44100 Hz makes four
    // of each. The tolerance of 4 is one source frame at the output rate.
    EXPECT_NEAR(double(vag.frames), 4000.0, 4.0);
    free(vag.adpcm);
}

// A sample's number must be written with three digits, so vag_7.wav is not found for sample 7
// while vag_008.wav is found for sample 8.
TEST_F(AudioModTest, SampleNamesAndOutOfRangeNumbers) {
    std::string m = mod("m1");
    put(m, "vag_7.wav", wavBytes(1, 44100, ramp(100)));
    put(m, "vag_008.wav", wavBytes(1, 44100, ramp(100)));
    AudioModVag vag{};
    EXPECT_EQ(audioModVagReplacement("SE01", 7, &vag), 0);
    ASSERT_EQ(audioModVagReplacement("SE01", 8, &vag), 1);
    free(vag.adpcm);
    // Numbers 0 and 256 lie outside the range of samples, and neither an empty bank name nor one
    // with a path in it gives a replacement.
    EXPECT_EQ(audioModVagReplacement("SE01", 0, &vag), 0);
    EXPECT_EQ(audioModVagReplacement("SE01", 256, &vag), 0);
    EXPECT_EQ(audioModVagReplacement("", 8, &vag), 0);
    EXPECT_EQ(audioModVagReplacement("../SE01", 8, &vag), 0);
    audioModSetup(nullptr);
    // The file is still there, but without the callbacks the module gives no replacement at all.
    EXPECT_EQ(audioModVagReplacement("SE01", 8, &vag), 0);
}

// For sample 1 the later mod's file is no wave file, so the search falls back to the earlier mod
// and its 280 frames. For sample 2 both files are good and the later mod's 560 frames win.
TEST_F(AudioModTest, LaterModWinsAndAnUnusableFileIsReportedOnce) {
    std::string early = mod("early"), late = mod("late");
    put(early, "vag_001.wav", wavBytes(1, 44100, ramp(280)));
    put(late, "vag_001.wav", std::string("not a wave file"));
    put(late, "vag_002.wav", wavBytes(1, 44100, ramp(560)));
    put(early, "vag_002.wav", wavBytes(1, 44100, ramp(280)));
    AudioModVag vag{};
    testing::internal::CaptureStderr();
    ASSERT_EQ(audioModVagReplacement("SE01", 1, &vag), 1);
    EXPECT_EQ(vag.frames, 280u);
    free(vag.adpcm);
    // Asked for again to see that the rejected file is not reported a second time.
    ASSERT_EQ(audioModVagReplacement("SE01", 1, &vag), 1);
    free(vag.adpcm);
    ASSERT_EQ(audioModVagReplacement("SE01", 2, &vag), 1);
    EXPECT_EQ(vag.frames, 560u);
    free(vag.adpcm);
    std::string log = testing::internal::GetCapturedStderr();
    size_t at = log.find("late: audio/SE01/vag_001.wav rejected: ");
    ASSERT_NE(at, std::string::npos) << log;
    // The word "rejected" starts 29 characters into the text found above, so searching from 30
    // skips that one and finds only a second report.
    EXPECT_EQ(log.find("rejected", at + 30), std::string::npos) << log;
    EXPECT_NE(log.find("early: audio/SE01/vag_001.wav replaces the sample (44100 Hz mono, 280 frames at 44100 Hz"),
              std::string::npos)
        << log;
}

// Both spellings of record 5 exist, with different lengths, so the frames that arrive tell which
// file was taken. The loop comes from the JSON file that shares the padded name.
TEST_F(AudioModTest, PaddedSongNameWinsAndLoopsFromTheJson) {
    std::string m = mod("m1");
    put(m, "seq_0_5.wav", wavBytes(1, 32000, ramp(100)));
    put(m, "seq_0_05.wav", wavBytes(1, 32000, ramp(5000)));
    // The text also holds an escaped quote, a tab, a null and line breaks, which the reader has to
    // pass over to reach the two loop keys.
    put(m, "seq_0_05.json", std::string(" {\"title\": \"x\\\"y\", \"loopStart\": 100,\n\t\"loopEnd\": 199, \"n\": null}\r\n"));
    // The start itself fills the room there is, so two steps are queued before any pump.
    sink.roomSteps = 2;
    int h = audioModTrackStart("SE01", 0, 5, 0, 1, 700);
    ASSERT_GT(h, 0);
    EXPECT_EQ(sink.rate, 32000);
    EXPECT_EQ(sink.channels, 1);
    ASSERT_EQ(sink.got.size(), 2u * AM_TRACK_FRAMES);
    EXPECT_EQ(sink.gain, 700);
    for (size_t i = 0; i < sink.got.size(); i++) {
        // The end frame belongs to the loop. Frames 0 to 199 play straight through, then 100 to
        // 199 repeat: place 200 holds 100, place 299 holds 199 and place 300 holds 100 again.
        size_t want = i < 200 ? i : 100 + (i - 200) % 100;
        ASSERT_EQ(sink.got[i], int16_t(want)) << i;
    }
    EXPECT_EQ(audioModTrackActive(h), 1);
    // Levels are capped at 1000, so 2000 reaches the sink as 1000.
    audioModTrackLevel(h, 2000);
    EXPECT_EQ(sink.gain, 1000);
    audioModTrackPause(h, 1);
    EXPECT_EQ(sink.paused, 1);
    // There is room again, but a paused track must not be fed, so the pump adds nothing.
    sink.roomSteps = 5;
    audioModPump();
    EXPECT_EQ(sink.got.size(), 2u * AM_TRACK_FRAMES);
    audioModTrackStop(h);
    EXPECT_EQ(audioModTrackActive(h), 0);
    EXPECT_EQ(sink.closed, 1);
}

// One JSON text, the length of the WAV it belongs to, and the answer expected. The start and end
// are compared only when the text is accepted; the reason is compared in full, and is empty for an
// accepted text.
struct JsonCase {
    const char* text;
    uint32_t frames;
    int ok;
    uint32_t start, end;
    const char* why;
};

TEST(AudioModJson, LoopMembersAndFaults) {
    // An end past the WAV is cut to its last frame, 99999999 becoming 49999 of 50000, but a start
    // past it is refused: 50 is outside 50 frames because they count from 0. A start of 10.5 is
    // refused though the message prints it as 10. Columns count from 1 and leave out a byte order
    // mark, so the missing colon is at column 6 with or without one. Bad values are refused even
    // under keys that are not used.
    const JsonCase cases[] = {
        {"{\"loopStart\":100,\"loopEnd\":99999999}", 50000, 1, 100, 49999, ""},
        {"{\"loopEnd\": 9, \"loopStart\": 0, \"a\": true, \"b\": false, \"c\": -1.5e3}", 10, 1, 0, 9, ""},
        {"{\"loopStart\":10.5,\"loopEnd\":20}", 50, 0, 0, 0, "loop 10..20 is not inside the 50 frames of the WAV"},
        {"{\"loopStart\":30,\"loopEnd\":20}", 50, 0, 0, 0, "loop 30..20 is not inside the 50 frames of the WAV"},
        {"{\"loopStart\":50,\"loopEnd\":60}", 50, 0, 0, 0, "loop 50..60 is not inside the 50 frames of the WAV"},
        {"{\"loopStart\":-1,\"loopEnd\":20}", 50, 0, 0, 0, "loop -1..20 is not inside the 50 frames of the WAV"},
        {"{}", 50, 0, 0, 0, "needs \"loopStart\" and \"loopEnd\""},
        {"{\"loopStart\":1}", 50, 0, 0, 0, "needs \"loopStart\" and \"loopEnd\""},
        // A missing key that stands there typed wrong is named; other keys are passed over.
        {"{\"loopStart\":1,\"loopEdn\":\"20\"}", 50, 0, 0, 0,
         "needs \"loopStart\" and \"loopEnd\"; unknown key \"loopEdn\" (did you mean \"loopEnd\"?)"},
        {"{\"loopstart\":1,\"loopEnd\":20}", 50, 0, 0, 0,
         "needs \"loopStart\" and \"loopEnd\"; unknown key \"loopstart\" (did you mean \"loopStart\"?)"},
        {"{\"loopStart\":1,\"loopEnd\":20,\"loopEdn\":3,\"notes\":\"x\"}", 50, 1, 1, 20, ""},
        {"[1]", 50, 0, 0, 0, "not a JSON object"},
        // Syntax faults in the words and places of every mod reader.
        {"", 50, 0, 0, 0, "expected '{' at line 1, column 1"},
        {"\xEF\xBB\xBF{\"loopStart\":1,\"loopEnd\":20}", 50, 1, 1, 20, ""},
        {"\xEF\xBB\xBF{\"a\" 2}", 50, 0, 0, 0, "expected ':' at line 1, column 6"},
        {"{\"a\":\"open", 50, 0, 0, 0, "the string that opens at line 1, column 6 is not closed before the end of the file"},
        {"{\"loopStart\":1,\n\"a\":\"open,\n\"loopEnd\":20}", 50, 0, 0, 0,
         "the string that opens at line 2, column 5 is not closed on its line"},
        {"{1:2}", 50, 0, 0, 0, "expected a key in quotes at line 1, column 2"},
        {"{\"a\" 2}", 50, 0, 0, 0, "expected ':' at line 1, column 6"},
        {"{\"loopStart\":1\n \"loopEnd\":20}", 50, 0, 0, 0, "expected ',' or '}' at line 2, column 2"},
        {"{\"a\":1} x", 50, 0, 0, 0, "text after the object at line 1, column 9"},
        {"{\"a\":1,}", 50, 0, 0, 0, "expected a key in quotes at line 1, column 8"},
        {"{\"loopStart\":12abc,\"loopEnd\":20}", 50, 0, 0, 0, "bad value of \"loopStart\" at line 1, column 14"},
        {"{\"x\":1234567890123456789012345678901234567890}", 50, 0, 0, 0, "bad value of \"x\" at line 1, column 6"},
        {"{\"x\":{}}", 50, 0, 0, 0, "bad value of \"x\" at line 1, column 6"},
        {"{\"abcdefghijabcdefghijabcdefghijabcdefghijabcdefgh\":1}", 50, 0, 0, 0, "bad key at line 1, column 2"},
        {"{\"abc", 50, 0, 0, 0, "the string that opens at line 1, column 2 is not closed before the end of the file"},
        // A key given twice would let the last one win in silence.
        {"{\"loopStart\":1,\"loopEnd\":20,\"loopStart\":5}", 50, 0, 0, 0,
         "the key \"loopStart\" is given twice at line 1, column 29"},
        {"{\"loopStart\":1,\n\"x\":1,\n\"x\":2,\"loopEnd\":20}", 50, 0, 0, 0,
         "the key \"x\" is given twice at line 3, column 1"},
        {"{\"loopStart\":1e309,\"loopEnd\":20}", 50, 0, 0, 0, "bad value of \"loopStart\" at line 1, column 14"},
    };
    for (const JsonCase& c : cases) {
        uint32_t s = 0, e = 0;
        char why[200] = "";
        int ok = amJsonLoop(c.text, strlen(c.text), c.frames, &s, &e, why, sizeof why);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_STREQ(why, c.why) << c.text;
        if (ok) {
            EXPECT_EQ(s, c.start) << c.text;
            EXPECT_EQ(e, c.end) << c.text;
        }
    }
}

// A rejected loop file must not cost the song itself. The first song is asked to loop and wraps
// the whole file; the second is not and plays through once.
TEST_F(AudioModTest, BadJsonCostsOnlyItsLoop) {
    std::string m = mod("m1");
    put(m, "seq_1_2.wav", wavBytes(1, 44100, ramp(3000)));
    put(m, "seq_1_2.json", std::string("{\"loopStart\":10.5,\"loopEnd\":20}"));
    put(m, "seq_1_3.wav", wavBytes(1, 44100, ramp(3000)));
    // The 600 blanks are refused for their length, before their content matters.
    put(m, "seq_1_3.json", std::string(600, ' '));
    testing::internal::CaptureStderr();
    // Looping for ever without a usable loop: the whole file.
    sink.roomSteps = 1;
    // The third number is 1 here and 0 in the next start, and it decides what happens without a
    // usable loop: repeat the whole file, or end.
    int h = audioModTrackStart("SE01", 1, 2, 1, 0, 1000);
    ASSERT_GT(h, 0);
    ASSERT_EQ(sink.got.size(), size_t(AM_TRACK_FRAMES));
    // The song has 3000 frames, so place 2999 is its last frame and place 3000 is its first one
    // again.
    EXPECT_EQ(sink.got[3000], sink.got[0]);
    EXPECT_EQ(sink.got[2999], 2999);
    audioModTrackStop(h);
    sink.got.clear();
    sink.roomSteps = 3;
    h = audioModTrackStart("SE01", 1, 3, 0, 0, 1000);
    ASSERT_GT(h, 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("m1: audio/SE01/seq_1_2.json rejected: loop 10..20 is not inside the 3000 frames of the WAV"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("loops the whole file"), std::string::npos) << log;
    EXPECT_NE(log.find("m1: audio/SE01/seq_1_3.json rejected: too long"), std::string::npos) << log;
    EXPECT_NE(log.find("plays once"), std::string::npos) << log;
    // Played once: the whole song is queued in one partial step, and the
    // track frees itself once the output has drained.
    EXPECT_EQ(sink.got.size(), 3000u);
    // All frames have been handed over, but the sink still reports them as queued, so the track
    // has to stay alive until they have sounded.
    EXPECT_EQ(audioModTrackActive(h), 1);
    sink.drained = 1;
    audioModPump();
    EXPECT_EQ(audioModTrackActive(h), 0);
}

// The song takes 36000 bytes of samples. Over a limit of 100 bytes it is streamed; with a limit of
// 0 it is held in memory.
TEST_F(AudioModTest, LargeSongsStreamFromTheFile) {
    std::string m = mod("m1");
    std::vector<int16_t> pcm = ramp(2 * 9000);
    put(m, "seq_0_0.wav", wavBytes(2, 44100, pcm));
    for (size_t limit : {size_t(100), size_t(0)}) {
        audioModSetMemLimit(limit);
        // The sink is replaced in place, so the module's pointer to it stays good while the record
        // starts empty.
        sink = FakeSink();
        sink.roomSteps = 1;
        int h = audioModTrackStart("SE01", 0, 0, 0, 1, 1000);
        ASSERT_GT(h, 0);
        // Rewrite the recording after the start: a streamed song reads the new
        // frames, one held in memory keeps the old ones.
        std::vector<int16_t> other(pcm.size(), 7);
        put(m, "seq_0_0.wav", wavBytes(2, 44100, other));
        sink.roomSteps = 8;
        audioModPump();
        ASSERT_EQ(sink.got.size(), pcm.size());
        // The first step was queued before the file was rewritten, so the first sample is the old
        // one in both passes.
        EXPECT_EQ(sink.got[0], pcm[0]);
        // The last sample is read after the rewrite: 7 from the file when streaming, 17999 from
        // memory otherwise.
        EXPECT_EQ(sink.got.back(), limit == 100 ? 7 : pcm.back()) << limit;
        audioModTrackStop(h);
        // Puts the first recording back, since the next pass starts from it.
        put(m, "seq_0_0.wav", wavBytes(2, 44100, pcm));
    }
}

TEST_F(AudioModTest, AStreamedFileCutShortEndsTheSongThere) {
    std::string m = mod("m1");
    std::vector<uint8_t> bytes = wavBytes(1, 44100, ramp(20000));
    put(m, "seq_0_1.wav", bytes);
    // The song is 40000 bytes, far over 16, so it is read from the file while it plays.
    audioModSetMemLimit(16);
    sink.roomSteps = 1;
    int h = audioModTrackStart("SE01", 0, 1, 1, 1, 1000);
    ASSERT_GT(h, 0);
    // Keeps the 44 bytes of header and 10000 of the 20000 mono frames. The header still claims the
    // full length, so the reader finds the end only when the data runs out.
    bytes.resize(44 + 2 * 10000);
    put(m, "seq_0_1.wav", bytes);
    sink.roomSteps = 20;
    audioModPump();
    // Counts the step queued at the start as well: the song gives the frames the file still has,
    // without silence added for the rest.
    EXPECT_EQ(sink.got.size(), 10000u);
    sink.drained = 1;
    audioModPump();
    EXPECT_EQ(audioModTrackActive(h), 0);
}

TEST_F(AudioModTest, FourTracksAtMostAndNoOutputLeavesTheSequence) {
    std::string m = mod("m1");
    put(m, "seq_0_0.wav", wavBytes(1, 44100, ramp(100)));
    // With no room a track still starts and takes its place, but nothing is queued, so all four
    // stay active.
    sink.roomSteps = 0;
    int h[4];
    for (int& x : h) ASSERT_GT(x = audioModTrackStart("SE01", 0, 0, 0, 1, 500), 0);
    // A fifth start returns 0, the answer that leaves the game's own sequence to play.
    EXPECT_EQ(audioModTrackStart("SE01", 0, 0, 0, 1, 500), 0);
    EXPECT_EQ(audioModTrackStart("SE01", 0, 9, 0, 1, 500), 0);
    EXPECT_EQ(audioModTrackStart("SE01", -1, 0, 0, 1, 500), 0);
    audioModTrackStop(h[2]);
    int again = audioModTrackStart("SE01", 0, 0, 0, 1, 500);
    // The freed place is used again under a new, higher handle, so the old handle of the stopped
    // track cannot reach the new one.
    EXPECT_GT(again, h[3]);
    // This stops h[2] a second time, and handle 0 is tried below; both must be ignored.
    for (int x : h) audioModTrackStop(x);
    audioModTrackStop(again);
    audioModTrackStop(0);

    setenv("QZK_SND_MUTE", "1", 1);
    // With the test's sink taken out the module falls back on its own output, which is muted here,
    // so the start returns 0.
    audioModSetSink(nullptr, nullptr);
    EXPECT_EQ(audioModTrackStart("SE01", 0, 0, 0, 1, 500), 0);
    // The environment belongs to the whole process, and a later test needs the sound output.
    unsetenv("QZK_SND_MUTE");
}

// The two recordings counted are vag_007.wav and seq_0_1.wav. The song counts although its JSON is
// refused, the badly named sample and the text file are logged as ignored, and the hidden file is
// passed over in silence.
TEST_F(AudioModTest, ValidationCountsTheModsRecordings) {
    std::string m = mod("m1");
    put(m, "vag_007.wav", wavBytes(1, 44100, ramp(100)));
    put(m, "vag_7.wav", wavBytes(1, 44100, ramp(100)));
    put(m, "seq_0_1.wav", wavBytes(1, 44100, ramp(100)));
    put(m, "seq_0_1.json", std::string("{}"));
    put(m, "notes.txt", std::string("x"));
    put(m, ".hidden", std::string("x"));
    // Validation has to work without the game's callbacks, from the mod folder alone. No bank
    // check is passed here, so the folder names are not judged.
    audioModSetup(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(audioModValidate(m.c_str(), "m1", nullptr), 2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("m1: audio/SE01/vag_7.wav ignored: only vag_NNN.wav"), std::string::npos) << log;
    EXPECT_NE(log.find("m1: audio/SE01/notes.txt ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("m1: audio/SE01/seq_0_1.json rejected: needs"), std::string::npos) << log;
    EXPECT_EQ(log.find(".hidden"), std::string::npos) << log;
    // Checking the songs must not open an output.
    EXPECT_EQ(sink.opened, 0);
    EXPECT_EQ(audioModValidate(dir.file("none").c_str(), "none", nullptr), 0);
}

// A bank folder the game never looks up is named once, and nothing in it is
// tried: a name no bank has (matched without regard to case, as the lookups
// match it), one longer than a bank's name can be, whatever the disc says of
// it, and a sound outside any bank's folder.
TEST_F(AudioModTest, ValidationNamesTheBankFoldersTheGameNeverReads) {
    const std::string m = mod("m1"), b23(23, 'b'), b24(24, 'b');
    // Accepts the name of 24 letters too, so that folder can be refused only for its length and
    // not because the bank is unknown.
    auto bankNamed = [](const char* folder) {
        for (const char* k : {"SE01", "bbbbbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbbbbbb"})
            if (strcasecmp(k, folder) == 0) return 1;
        return 0;
    };
    // mod() made this folder; it is removed so that the lower-case spelling is the one found.
    std::filesystem::remove(m + "/audio/SE01");
    for (const std::string& bank : {std::string("se01"), std::string("SE02"), b23, b24}) {
        std::filesystem::create_directories(m + "/audio/" + bank);
        writeFile(m + "/audio/" + bank + "/vag_001.wav", wavBytes(1, 44100, ramp(100)));
    }
    writeFile(m + "/audio/vag_002.wav", wavBytes(1, 44100, ramp(100)));
    audioModSetup(nullptr);
    testing::internal::CaptureStderr();
    // The recordings in se01 and in the folder of 23 letters count. Those in SE02, in the folder
    // of 24 letters and directly under audio/ do not.
    EXPECT_EQ(audioModValidate(m.c_str(), "m1", bankNamed), 2);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string lines[] = {
        "[audio] m1: audio/SE02/ ignored: the disc has no sound bank called SE02 (the folders of data/audio/ are the "
        "banks' names)\n",
        "[audio] m1: audio/" + b24 + "/ ignored: a sound bank's folder name has at most 23 characters\n",
        "[audio] m1: audio/vag_002.wav ignored: the sounds are read in their bank's folder, "
        "audio/<BANK>/vag_NNN.wav and audio/<BANK>/seq_<package>_<record>.wav\n",
    };
    for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << log;
    size_t ignored = 0;
    // Moving one place on after each hit keeps the search from finding the same one for ever.
    for (size_t at = 0; (at = log.find(" ignored", at)) != std::string::npos; at++) ignored++;
    EXPECT_EQ(ignored, 3u) << log;
}

// A mod folder whose path leaves no room for "/audio": its audio is not read
// and the log says why, though the shortened path "<mod>/aud" would hold a
// recording.
TEST_F(AudioModTest, AModFolderPathTooLongToJoinIsSaidAndNotShortened) {
    // The path is built to 1019 characters. With "/audio" it would need 1025, and its first 1023,
    // all that a buffer of 1024 bytes can hold, would end in "/aud". That is why a recording is
    // placed there.
    std::string m = dir.file("long");
    while (m.size() < 1019) {
        // Folders of at most 200 letters, none left empty.
        size_t n = std::min<size_t>(201, 1019 - m.size());
        // The count includes the slash, so a remainder of 1 would leave a slash with no name. With
        // 202 characters to go, 201 would leave 1; taking 200 leaves 2, a slash and one letter.
        if (1019 - m.size() - n == 1) n--;
        m += "/" + std::string(n - 1, 'd');
    }
    ASSERT_EQ(1019u, m.size());
    std::filesystem::create_directories(m + "/aud/SE01");
    writeFile(m + "/aud/SE01/vag_007.wav", wavBytes(1, 44100, ramp(100)));
    audioModSetup(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(audioModValidate(m.c_str(), "m9", nullptr), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("m9: the mod's folder path is too long; its audio is not read"), std::string::npos) << log;
    std::filesystem::remove_all(dir.file("long"));
}

// ---- Kept conversions ----

// A kept file's inode and modification time: a file written again is
// replaced whole, so it has another.
std::string stampOf(const std::string& path) {
    struct stat st;
    // A missing file gives a word that no real stamp can equal, so the caller can tell it from a
    // file left alone.
    if (stat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// What a start gives for a sample: its bytes, frames and loop, and the lines said.
struct Taken {
    codec_test::Bytes adpcm;
    unsigned long frames = 0;
    // Neither 0 nor 1, so a start that gave no sample differs from one that did.
    int loops = -1;
    std::string log;
    // The log is compared too, because a kept sample has to say the same lines as a fresh
    // conversion.
    bool operator==(const Taken& o) const {
        return adpcm == o.adpcm && frames == o.frames && loops == o.loops && log == o.log;
    }
};

// Adds a folder for kept conversions to the audio fixture. start() plays the part of a new run of
// the program, and converted() gives the result to measure it against.
class AudioModKeep : public AudioModTest {
protected:
    std::string keep;
    void SetUp() override {
        AudioModTest::SetUp();
        // Neither this folder nor its parent is made here; keeping a sample has to create them.
        keep = dir.file("cache/audio");
        audioModKeepIn(keep.c_str());
    }
    void TearDown() override {
        audioModKeepIn(nullptr);
        // Brings back the real build hash, which would otherwise stay replaced for the tests that
        // follow.
        programBuildHashStandIn(nullptr);
        AudioModTest::TearDown();
    }
    // Sample 3 as a new start takes it (the lines said once per start are said again).
    Taken start() {
        AudioModIo io{bankName, nullptr};
        audioModSetup(&io);
        Taken t;
        AudioModVag vag{};
        testing::internal::CaptureStderr();
        const int got = audioModVagReplacement("SE01", 3, &vag);
        t.log = testing::internal::GetCapturedStderr();
        if (got == 1) {
            t.adpcm.assign(vag.adpcm, vag.adpcm + vag.size);
            t.frames = vag.frames;
            t.loops = vag.loops;
        }
        free(vag.adpcm);
        return t;
    }
    // What converting the WAV as it is now gives.
    Taken converted() {
        // Keeping is switched off for the conversion, so it neither reads nor replaces the kept
        // file, and the file's stamp can be compared afterwards.
        audioModKeepIn(nullptr);
        Taken t = start();
        audioModKeepIn(keep.c_str());
        return t;
    }
    std::vector<std::string> keptFiles() {
        std::vector<std::string> out;
        // Before the first sample is kept there is no folder, and going through a missing one
        // would throw.
        if (std::filesystem::is_directory(keep))
            for (const auto& e : std::filesystem::directory_iterator(keep)) out.push_back(e.path().string());
        return out;
    }
};

// A start takes the sample kept by the one before while the WAV's bytes and
// the program's build are those it was made from, whatever the WAV's time
// says; a changed WAV, another build, and a kept file that is damaged, cut
// or whose sum covers a sample the conversion never makes, convert the WAV
// again and keep it anew. What is taken is what converting gives, with the
// same lines (a loop, and a data chunk cut short, kept with it).
TEST_F(AudioModKeep, AKeptSampleIsTakenOnlyWhileItsWavAndTheBuildAreTheSame) {
    const std::string m = mod("m1");
    std::vector<uint8_t> wav = wavBytes(2, 22050, ramp(10000), 1000, 1999);  // 5000 frames
    // The data chunk comes last, so its size field is the four bytes before the 20000 bytes of
    // samples. It now claims 21000.
    leSet32(&wav[wav.size() - 20000 - 4], 20000 + 1000);  // the data chunk claims 1000 bytes it lacks
    put(m, "vag_003.wav", wav);
    const std::string wavPath = m + "/audio/SE01/vag_003.wav";
    const uint64_t other = programBuildHash() ^ 0x9E3779B97F4A7C15ull;
    auto kept = [&] { return keptFiles().empty() ? std::string() : keptFiles()[0]; };
    // Restores both times after the change, so the WAV's content is the one thing left that can
    // tell the two versions apart.
    auto sameTime = [&](const std::function<void()>& change) {
        struct stat st;
        ASSERT_EQ(stat(wavPath.c_str(), &st), 0);
        change();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, wavPath.c_str(), times, 0), 0);
    };
    // The last 9 bytes of a kept file are the final byte of its sample and the 8-byte sum. This
    // drops them and appends a sum worked out over the shortened rest, so the sum matches and only
    // the sample's length can give the damage away.
    const std::string forge =
        "/usr/bin/python3 -c \"import struct,sys; p=sys.argv[1]; d=open(p,'rb').read()[:-9]\n"
        "h=0xCBF29CE484222325\n"
        "for b in d: h=((h^b)*0x100000001B3)&0xFFFFFFFFFFFFFFFF\n"
        "open(p,'wb').write(d+struct.pack('<Q',h))\" ";
    // The steps build on one another and must run in this order. The last member says whether the
    // start has to take the kept file as it is or write it anew. Going back to this build converts
    // again, because the other build's result has replaced the earlier one.
    const struct {
        const char* what;
        std::function<void()> change;
        bool taken;
    } steps[] = {
        {"first start", [] {}, false},
        {"second start", [] {}, true},
        {"a sample of the WAV changed, its size and time kept",
         [&] {
             sameTime([&] {
                 // A stereo frame takes 4 bytes, so frame 100 begins 400 bytes into the samples.
                 wav[wav.size() - 20000 + 400] ^= 0x10;  // frame 100's left sample
                 put(m, "vag_003.wav", wav);
             });
         },
         false},
        {"the start after", [] {}, true},
        {"another build", [&] { programBuildHashStandIn(&other); }, false},
        {"another build again", [] {}, true},
        {"this build back", [] { programBuildHashStandIn(nullptr); }, false},
        {"a byte of the kept sample flipped",
         [&] {
             codec_test::Bytes b = codec_test::readFile(kept());
             b.at(b.size() / 2) ^= 1;
             codec_test::writeFile(kept(), b);
         },
         false},
        {"the kept file cut short", [&] { std::filesystem::resize_file(kept(), std::filesystem::file_size(kept()) - 1); },
         false},
        {"the kept file's sum over a sample with its last byte lost",
         [&] { ASSERT_EQ(codec_test::run(forge + kept()), 0); }, false},
        {"a start after it was kept again", [] {}, true},
    };
    for (const auto& step : steps) {
        step.change();
        // Worked out after the change, so it reflects the WAV and the build as the next start will
        // see them.
        const Taken want = converted();
        // The loop ends with frame 1999, so 2000 of the 5000 frames are used, and doubling the
        // rate gives 4000.
        ASSERT_EQ(want.frames, 4000u) << want.log;
        ASSERT_NE(want.log.find("m1: audio/SE01/vag_003.wav is cut short: its data chunk's size runs 1000 bytes"),
                  std::string::npos)
            << want.log;
        const std::string before = stampOf(kept());
        const Taken got = start();
        // An unchanged inode and time mean that the kept file was used and not written again. The
        // test for "none" covers the first start, when nothing is kept yet.
        EXPECT_EQ(before != "none" && stampOf(kept()) == before, step.taken) << step.what;
        EXPECT_TRUE(got == want) << step.what << "\n" << got.log << want.log;
        EXPECT_EQ(keptFiles().size(), 1u) << step.what;  // no ".tmp" left beside it
    }
}

// A folder where nothing can be kept is said once, and every sample is
// converted as if none were kept.
TEST_F(AudioModKeep, AFolderThatCannotBeWrittenIsSaidOnce) {
    std::filesystem::create_directories(std::filesystem::path(keep).parent_path());
    // A plain file takes the folder's place, so neither the folder nor anything in it can be
    // created.
    codec_test::writeFile(keep, std::string("a file where the folder should be"));
    const std::string m = mod("m1");
    put(m, "vag_003.wav", wavBytes(1, 44100, ramp(300)));
    const Taken want = converted();
    const Taken first = start(), second = start();
    EXPECT_EQ(first.adpcm, want.adpcm);
    EXPECT_EQ(second.adpcm, want.adpcm);
    const std::string said = "[audio] cannot keep converted sounds in " + keep;
    EXPECT_NE(first.log.find(said), std::string::npos) << first.log;
    EXPECT_EQ(first.log.find(said, first.log.find(said) + 1), std::string::npos) << first.log;
    // start() sets the module up afresh, which brings back other lines said once, but this one
    // must stay said for the whole run.
    EXPECT_EQ(second.log.find(said), std::string::npos) << second.log;
}

// ---- Outputs ----

struct FakePcm {
    uint32_t frames = 0;
    // Starts at -2 because -1 means no loop and 0 or more is a frame, so a missing upload cannot
    // pass for either.
    long loopStart = -2;
    int plays = 0, stops = 0;
};

// The fixed id 9 lets the tests see that the backend's buffer id is handed back unchanged.
int fpUpload(void* c, const int16_t*, uint32_t frames, long loopStart) {
    auto* f = static_cast<FakePcm*>(c);
    f->frames = frames;
    f->loopStart = loopStart;
    return 9;
}
void fpRelease(void*, int) {}
void fpPlay(void* c, int, int, int, int, int, int) { static_cast<FakePcm*>(c)->plays++; }
void fpVolume(void*, int, int, int) {}
void fpPitch(void*, int, int) {}
void fpStop(void* c, int) { static_cast<FakePcm*>(c)->stops++; }
const AudioModPcmBackend kFakePcm = {fpUpload, fpRelease, fpPlay, fpVolume, fpPitch, fpStop};

TEST(AudioModPcm, LoopStartFromTheBlockFlags) {
    FakePcm fp;
    audioModSetPcmBackend(&kFakePcm, &fp);
    std::vector<int16_t> pcm = ramp(28 * 10);
    size_t size = 0;
    // The loop is asked for at frame 115, inside block 4, so the mark goes on that block and the
    // loop starts at its first frame, 112.
    uint8_t* looped = vagEncode(pcm.data(), pcm.size(), 28 * 4 + 3, &size);
    ASSERT_TRUE(looped);
    EXPECT_EQ(audioModPcmBuffer(looped, size, 1), 9);
    EXPECT_EQ(fp.loopStart, 28 * 4);
    // The same blocks asked for without looping: the marks are ignored and the backend gets -1.
    EXPECT_EQ(audioModPcmBuffer(looped, size, 0), 9);
    EXPECT_EQ(fp.loopStart, -1);
    free(looped);
    uint8_t* once = vagEncode(pcm.data(), pcm.size(), -1, &size);
    EXPECT_EQ(audioModPcmBuffer(once, size, 1), 9);
    // No block marks a start here, so a looping buffer repeats from frame 0.
    EXPECT_EQ(fp.loopStart, 0);
    // Fifteen bytes are less than one block, so there is nothing to decode and no buffer is made.
    EXPECT_EQ(audioModPcmBuffer(once, 15, 1), 0);
    free(once);

    // Voice 32 is past the last voice, and 0 is no buffer, so neither call may reach the backend.
    audioModPcmPlay(32, 9, 0, 4096, 100, 100);
    audioModPcmPlay(3, 0, 0, 4096, 100, 100);
    EXPECT_EQ(fp.plays, 0);
    EXPECT_EQ(audioModPcmActive(32), 0);
    EXPECT_EQ(audioModPcmStop(3), 0);
    audioModPcmPlay(3, 9, 0, 4096, 100, 100);
    EXPECT_EQ(audioModPcmActive(3), 1);
    EXPECT_EQ(audioModPcmStop(3), 1);
    // Stopping tells whether the voice was playing, so the second call returns 0.
    EXPECT_EQ(audioModPcmStop(3), 0);
    audioModPcmPlay(4, 9, 0, 4096, 100, 100);
    // Installing a backend, even the same one, forgets which voices were playing.
    audioModSetPcmBackend(&kFakePcm, &fp);
    EXPECT_EQ(audioModPcmActive(4), 0);
    audioModSetPcmBackend(nullptr, nullptr);
}

// The loop starts at the first block marked as its start, unless a block
// with the end mark comes before it; a block with both starts the loop.
TEST(AudioModPcm, LoopStartAtTheEdgesOfTheMarks) {
    FakePcm fp;
    audioModSetPcmBackend(&kFakePcm, &fp);
    struct Case {
        const char* name;
        std::vector<uint8_t> flags;  // of each block
        int loops;
        // Blocks up to and including the first end mark, times 28. With flags 0, 1, 4 the third
        // block is never decoded, which gives 56 frames and leaves its start mark without effect.
        uint32_t frames;
        long loopStart;
    } cases[] = {
        {"start at block 1", {0, 4, 0, 3}, 1, 112, 28},
        {"the first of two starts", {0, 4, 4, 3}, 1, 112, 28},
        {"the end block marks the start itself", {0, 0, 7}, 1, 84, 56},
        {"the end comes before the start", {0, 1, 4}, 1, 56, 0},
        {"no start before the data ends", {0, 0, 0}, 1, 84, 0},
        {"not looping", {0, 4, 0, 3}, 0, 112, -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> adpcm;
        for (uint8_t f : c.flags) {
            std::vector<uint8_t> block(16, 0x21);
            block[0] = 0x1A;
            // Only the flags differ between the blocks; the sample data is the same filler and is
            // not checked.
            block[1] = f;
            adpcm.insert(adpcm.end(), block.begin(), block.end());
        }
        // Reset for each case, so a value left by the case before cannot pass.
        fp.loopStart = -2;
        EXPECT_EQ(audioModPcmBuffer(adpcm.data(), adpcm.size(), c.loops), 9);
        EXPECT_EQ(fp.frames, c.frames) << c.name;
        EXPECT_EQ(fp.loopStart, c.loopStart) << c.name;
    }
    audioModSetPcmBackend(nullptr, nullptr);
}

// The gain follows the sum of the two volumes, with full scale near 0x8000 and a cap at 1: twice
// 0x2000 gives 0.5, and twice 0x7FFF would give 2 and is cut to 1. The left side is negative x,
// equal volumes sit straight ahead, and negative volumes count as silence.
TEST(AudioModPcm, PanAndGainFromTheTwoVolumes) {
    struct Case {
        int l, r;
        float x, z, gain;
    } cases[] = {
        {0x3FFF, 0, -1.5f, -0.866f, 0.5f},
        {0, 0x3FFF, 1.5f, -0.866f, 0.5f},
        {0x2000, 0x2000, 0.0f, -1.0f, 0.5f},
        {0, 0, 0.0f, -1.0f, 0.0f},
        {-5, -5, 0.0f, -1.0f, 0.0f},
        {0x7FFF, 0x7FFF, 0.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        float x, z, g;
        audioModPcmPlace(c.l, c.r, &x, &z, &g);
        EXPECT_NEAR(x, c.x, 0.02) << c.l << " " << c.r;
        EXPECT_NEAR(z, c.z, 0.01) << c.l << " " << c.r;
        EXPECT_NEAR(g, c.gain, 0.01) << c.l << " " << c.r;
    }
}

TEST(AudioModSinkAl, EightBuffersThenNoRoom) {
    unsetenv("QZK_SND_MUTE");
    // Makes OpenAL Soft use its silent device, so no sound hardware is needed. It has to be set
    // before the sink opens a device.
    setenv("ALSOFT_DRIVERS", "null", 1);
    void* ctx;
    const AudioModSink* al = audioModSinkInUse(&ctx);
    int id = al->open(ctx, 2, 8000);
    if (id < 0) GTEST_SKIP() << "no sound device";
    EXPECT_EQ(al->room(ctx, id), 8 * AM_TRACK_FRAMES);
    std::vector<int16_t> pcm(2 * AM_TRACK_FRAMES, 100);
    // Paused so that no buffer finishes playing while the test counts them.
    al->pause(ctx, id, 1);
    // The ninth piece finds all eight buffers taken and is dropped; the queued count below stays
    // at eight steps.
    for (int i = 0; i < 9; i++) al->queue(ctx, id, pcm.data(), AM_TRACK_FRAMES);
    EXPECT_EQ(al->room(ctx, id), 0);
    EXPECT_EQ(al->queued(ctx, id), 8 * AM_TRACK_FRAMES);
    al->close(ctx, id);
    // A closed id reports no room, so nothing more would be fed to it.
    EXPECT_EQ(al->room(ctx, id), 0);
}

}  // namespace
