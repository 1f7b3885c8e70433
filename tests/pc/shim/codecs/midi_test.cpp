/*
 * Checks the MIDI writer from two sides: byte for byte against hand-built tracks, and by letting
 * an outside reader decode a ten-track song. A test creates a MidiFile, adds tracks, appends
 * events in rising tick order and calls finish, which turns the writer's heap buffer into a Bytes
 * value. midiFree still has to follow, since finishing does not release the MidiFile. Events are
 * given at absolute ticks, but the track stores deltas from the previous event, so the expected
 * arrays are worked out in deltas.
 */
#include "pc/midi_write.h"

#include "pc/shim/codec_tools.h"
#include "shared/be_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codec_test::Bytes;

// The buffer from midiFinish belongs to the caller and is released with free once copied. Starting
// from null and 0 makes the copy empty if the call fails without setting them.
Bytes finish(MidiFile* m, uint32_t endTick) {
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(midiFinish(m, endTick, &out, &len), 0);
    Bytes b(out, out + len);
    free(out);
    return b;
}

// The bytes of track `t` (after its 8-byte header).
Bytes trackBytes(const Bytes& f, int t) {
    // The MThd chunk takes 14 bytes, 8 of header and 6 of data. Each round then skips one track, 8
    // bytes plus the length stored at offset 4, until t has counted down to zero, so t must be a
    // track that the file holds.
    size_t pos = 14;
    for (;;) {
        uint32_t len = beU32(&f[pos + 4]);
        if (t-- == 0) return Bytes(f.begin() + long(pos) + 8, f.begin() + long(pos + 8 + len));
        pos += 8 + len;
    }
}

TEST(Midi, HeaderAndEndOfTrack) {
    // 480 is 3 * 128 + 96, which a variable-length number writes as 0x83 0x60, the high bit
    // marking that another byte follows. End tick 0 needs the single byte 0.
    for (auto [endTick, track] : {std::pair<uint32_t, Bytes>{0, {0, 0xFF, 0x2F, 0}}, {480, {0x83, 0x60, 0xFF, 0x2F, 0}}}) {
        MidiFile* m = midiCreate(96);
        ASSERT_EQ(midiNewTrack(m), 0);
        Bytes f = finish(m, endTick);
        // After the header size 6 come format 1, one track and division 96. Both tracks are
        // shorter than 256 bytes, so their length fits in the last of its four bytes.
        Bytes want = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
        want.insert(want.end(), track.begin(), track.end());
        EXPECT_EQ(f, want) << endTick;
        midiFree(m);
    }
}

TEST(Midi, EventsDeltasAndRefusals) {
    MidiFile* m = midiCreate(480);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(midiNewTrack(m), 0);
    EXPECT_EQ(midiChannelEvent(m, 0, 0, 0xC5, 10, 999), 0);   // program change: no second data byte
    EXPECT_EQ(midiChannelEvent(m, 0, 0, 0x90, 60, 100), 0);   // same tick: delta 0
    // The delta of 200 is 1 * 128 + 72, stored as 0x81 0x48.
    EXPECT_EQ(midiChannelEvent(m, 0, 200, 0x80, 60, 0), 0);
    EXPECT_EQ(midiChannelEvent(m, 0, 199, 0x90, 61, 1), -1);  // earlier than the last event
    EXPECT_EQ(midiMeta(m, 0, 200, 0x06, nullptr, 0), 0);      // empty marker
    // A delta has at most four groups of seven bits, so 0x0FFFFFFF is the largest. One more is
    // refused, and the refusal must leave the last tick at 200 for the next call to succeed with
    // exactly that maximum.
    EXPECT_EQ(midiChannelEvent(m, 0, 200 + 0x10000000u, 0x90, 1, 1), -1);
    EXPECT_EQ(midiChannelEvent(m, 0, 200 + 0x0FFFFFFFu, 0xE0, 0, 64), 0);
    struct Bad {
        const char* name;
        int status, d1, d2;
    };
    // The tick equals that of the last accepted event, so time cannot be the cause of these
    // refusals, only the status or data value.
    for (Bad b : {Bad{"status 0x7F", 0x7F, 1, 1}, Bad{"status 0xF0", 0xF0, 1, 1}, Bad{"d1 128", 0x90, 128, 1},
                  Bad{"d1 -1", 0xC0, -1, 0}, Bad{"d2 128", 0xB0, 7, 128}, Bad{"d2 -1", 0xA0, 7, -1}})
        EXPECT_EQ(midiChannelEvent(m, 0, 0x0FFFFFFFu + 200, b.status, b.d1, b.d2), -1) << b.name;
    uint8_t d = 1;
    EXPECT_EQ(midiChannelEvent(m, 1, 0x0FFFFFFFu + 200, 0x90, 1, 1), -1);
    EXPECT_EQ(midiChannelEvent(m, -1, 0x0FFFFFFFu + 200, 0x90, 1, 1), -1);
    EXPECT_EQ(midiChannelEvent(nullptr, 0, 0, 0x90, 1, 1), -1);
    EXPECT_EQ(midiMeta(m, 0, 0x0FFFFFFFu + 200, 128, &d, 1), -1);
    EXPECT_EQ(midiMeta(m, 0, 0x0FFFFFFFu + 200, 1, nullptr, 1), -1);
    // The length is one past the four-byte maximum. It has to be refused before the data is read,
    // because d is a single byte.
    EXPECT_EQ(midiMeta(m, 0, 0x0FFFFFFFu + 200, 1, &d, 0x10000000u), -1);
    EXPECT_EQ(midiTempo(m, 0, 0x0FFFFFFFu + 200, 0), -1);
    // 16777216 is 2^24, the first tempo that does not fit in the three bytes of a tempo event.
    EXPECT_EQ(midiTempo(m, 0, 0x0FFFFFFFu + 200, 16777216), -1);
    EXPECT_EQ(midiTimeSignature(m, 0, 0x0FFFFFFFu + 200, 0, 2), -1);
    EXPECT_EQ(midiTimeSignature(m, 0, 0x0FFFFFFFu + 200, 256, 2), -1);
    EXPECT_EQ(midiTimeSignature(m, 0, 0x0FFFFFFFu + 200, 4, 8), -1);
    Bytes want = {0, 0xC5, 10, 0, 0x90, 60, 100, 0x81, 0x48, 0x80, 60, 0, 0, 0xFF, 0x06, 0,
                  0xFF, 0xFF, 0xFF, 0x7F, 0xE0, 0, 64, 0, 0xFF, 0x2F, 0};
    // End tick 0 lies before the last event, and the end-of-track mark then follows that event
    // with delta 0. The refused calls must have left no bytes behind.
    EXPECT_EQ(trackBytes(finish(m, 0), 0), want);
    midiFree(m);

    EXPECT_EQ(midiCreate(0), nullptr);
    // The division has 15 usable bits, as the top bit of that field selects another time format.
    EXPECT_EQ(midiCreate(32768), nullptr);
    EXPECT_EQ(midiNewTrack(nullptr), -1);
    midiFree(nullptr);
    MidiFile* empty = midiCreate(1);
    uint8_t* out = nullptr;
    size_t len = 0;
    EXPECT_EQ(midiFinish(empty, 0, &out, &len), -1);
    EXPECT_EQ(out, nullptr);
    midiFree(empty);
}

// A two-track song read back by mido (or midicsv): division, tempo, time
// signature and every note at its absolute tick; tracks grow past their
// first buffers and the track array past eight entries.
TEST(Midi, ReadBackByMidoOrMidicsv) {
    MidiFile* m = midiCreate(384);
    for (int t = 0; t < 10; t++) ASSERT_EQ(midiNewTrack(m), t);
    ASSERT_EQ(midiTempo(m, 0, 0, 500000), 0);
    ASSERT_EQ(midiTimeSignature(m, 0, 0, 3, 2), 0);
    const uint8_t name[] = "verse";
    ASSERT_EQ(midiMeta(m, 0, 768, 0x06, name, 5), 0);
    // Note-on and note-off are 90 ticks apart and the next note-on comes 6 later, so the ticks
    // never go back. The last note-off is at 199 * 96 + 90 = 19194, before the end tick 30000.
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(midiChannelEvent(m, 1, uint32_t(i * 96), 0x91, 40 + i % 40, 90), 0);
        ASSERT_EQ(midiChannelEvent(m, 1, uint32_t(i * 96 + 90), 0x81, 40 + i % 40, 0), 0);
    }
    Bytes f = finish(m, 30000);
    midiFree(m);
    codec_test::TempDir dir;
    std::string path = dir.file("song.mid"), out;
    codec_test::writeFile(path, f);

    std::string py = codec_test::pythonWith("mido");
    bool midicsv = codec_test::haveTool("midicsv");
    if (py.empty() && !midicsv) GTEST_SKIP() << "neither mido nor midicsv found";
    if (!py.empty()) {
        const char* script = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print(f.type, f.ticks_per_beat, len(f.tracks))
for i, tr in enumerate(f.tracks):
    t = 0
    for msg in tr:
        t += msg.time
        if msg.type == 'set_tempo': print('tempo', t, msg.tempo)
        if msg.type == 'time_signature': print('sig', t, msg.numerator, msg.denominator)
        if msg.type == 'marker': print('marker', t, msg.text)
        if msg.type == 'note_on' and msg.note == 79: print('note', i, t, msg.channel, msg.velocity)
        if msg.type == 'end_of_track': print('end', i, t)
)";
        codec_test::writeFile(dir.file("read.py"), std::string(script));
        ASSERT_EQ(codec_test::run(py + " " + dir.file("read.py") + " " + path, &out), 0) << out;
        std::string want = "1 384 10\ntempo 0 500000\nsig 0 3 4\nmarker 768 verse\nend 0 30000\n";
        // The script prints just the notes with number 79, which come at i = 39, 79, 119, 159 and
        // 199, the first at tick 39 * 96 = 3744.
        for (int i = 0; i < 200; i++)
            if (40 + i % 40 == 79) want += "note 1 " + std::to_string(i * 96) + " 1 90\n";
        want += "end 1 30000\n";
        for (int t = 2; t < 10; t++) want += "end " + std::to_string(t) + " 30000\n";
        EXPECT_EQ(out, want);
    }
    if (midicsv) {
        ASSERT_EQ(codec_test::run("midicsv " + path, &out), 0) << out;
        EXPECT_NE(out.find("0, 0, Header, 1, 10, 384"), std::string::npos) << out;
        EXPECT_NE(out.find("1, 0, Tempo, 500000"), std::string::npos) << out;
        EXPECT_NE(out.find("1, 0, Time_signature, 3, 2, 24, 8"), std::string::npos) << out;
        EXPECT_NE(out.find("1, 768, Marker_t, \"verse\""), std::string::npos) << out;
        // midicsv counts tracks from 1, so the notes of track 1 appear under 2, while the channel
        // stays 1.
        EXPECT_NE(out.find("2, 3744, Note_on_c, 1, 79, 90"), std::string::npos) << out;
        EXPECT_NE(out.find("10, 30000, End_track"), std::string::npos) << out;
    }
}

}  // namespace
