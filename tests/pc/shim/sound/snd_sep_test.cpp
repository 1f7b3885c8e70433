/*
 * Checks the sequence engine from its tick arithmetic, through the parsing of score bytes into
 * events, to the playing of those events. The playing tests build scores with fixture helpers,
 * open them as a package, start a play on one record and drive it by calling the tick by hand.
 * What the engine asks of the voices lands in a recorder, so notes, volumes and releases can be
 * compared exactly. Packages, plays, tick rate and master volume are global state, which the
 * fixture sets before each test and clears afterwards. The last test swaps the recorder for the
 * real voice layer and ticks from a second thread.
 */
#include "pc/snd_sep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fixtures/sound/sound_fixtures.h"
#include "pc/snd_voice.h"

namespace {

// One key-on as the engine asked for it, with the left and right volumes already worked out from
// velocity, pan, play and master volume.
struct On {
    int prog, note, l, r;
};

// A sink that records what the engine asks of the voices.
struct Recorder {
    std::vector<On> ons;
    std::vector<int> offs;
    std::vector<int> bends;
    int nextVoice = 0;
};

// Answers each key-on with one new voice number, counting up from 0 without reuse. An entry in the
// list of key-offs therefore names exactly one earlier note: voice 0 is the first note keyed,
// voice 1 the second.
int recKeyOn(void* ctx, int, int prog, int note, int l, int r, int* voices) {
    Recorder* rec = static_cast<Recorder*>(ctx);
    rec->ons.push_back({prog, note, l, r});
    voices[0] = rec->nextVoice++;
    return 1;
}
void recKeyOff(void* ctx, int voice) { static_cast<Recorder*>(ctx)->offs.push_back(voice); }
void recBend(void* ctx, int, int msb) { static_cast<Recorder*>(ctx)->bends.push_back(msb); }
const SndEvSink kRecSink = {recKeyOn, recKeyOff, recBend};

FxRecord record(const FxScore& s, uint16_t res = 480) {
    FxRecord r;
    r.res = res;
    r.score = s.bytes;
    return r;
}

// The meta event that ends a score; it takes its delta time from the ev call that adds it.
const std::initializer_list<uint8_t> kEnd = {0xFF, 0x2F};

// A record whose body (one note a tick at 60 Hz) loops `count` times by its data.
FxRecord loopRecord(uint8_t count) {
    FxScore s;
    // Controller 99 marks the loop: value 20 starts it and value 30 ends it. The pair {6, count}
    // has no status byte and relies on the 0xB0 before it, so it must directly follow a controller
    // event. The body lasts 16 score ticks, which is one engine tick at the default tempo and 60
    // Hz.
    s.ev(0, {0xB0, 99, 20}).ev(0, {6, count}).ev(0, {0x90, 60, 127}).ev(16, {0x80, 60, 0}).ev(0, {0xB0, 99, 30});
    s.ev(0, kEnd);
    return record(s);
}

class SndSepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sndSepInit();
        sndSepSetSink(&kRecSink, &rec);
        sndSetTickHz(60);
        sndSetMasterVol(127, 127);
    }
    // Runs even when a failed ASSERT leaves a test early, so no package or play leaks into the
    // next one. The packages are closed while the recorder is still installed; the sink is dropped
    // afterwards because it points at rec, which dies with the fixture.
    void TearDown() override {
        for (int id = 1; id <= SND_SEP_SLOTS; id++) sndSepClose(id);
        sndSepSetSink(nullptr, nullptr);
        sndSepSetMusicQuery(nullptr);
    }
    // Keeps the package bytes in data for the rest of the test and returns the package id, counted
    // from 1, or -1 when the engine refuses it.
    int open(const std::vector<FxRecord>& recs, int vab = 1) {
        data.push_back(fxSep(recs));
        return sndSepOpenBounded(data.back().data(), data.back().size(), vab);
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++) sndSepTbyT();
    }
    bool playing() {
        for (const SndPlay& p : sndPlays)
            if (p.playing) return true;
        return false;
    }
    Recorder rec;
    std::vector<SndBytes> data;
};

// A step is the score ticks per engine tick in 1/256 units: 480 x 1000000 x 256 / (500000 x 60) =
// 4096, or 16 whole ticks. At 50 Hz the same sum gives 4915.2, rounded down. A zero tempo or rate
// yields 0 instead of a division by zero.
TEST(SndSepRate, StepsAndTickRates) {
    struct Step {
        unsigned res;
        unsigned long tempo;
        int hz;
        unsigned long step;
    } steps[] = {
        {480, 500000, 60, 4096}, {480, 500000, 50, 4915}, {1920, 1, 60, 8192000000UL}  /* past 32 bits */,
        {480, 0, 60, 0},         {480, 500000, 0, 0},
    };
    for (const Step& s : steps) EXPECT_EQ(sndSepStep256(s.res, s.tempo, s.hz), s.step) << s.res << " " << s.tempo;
    struct Mode {
        long mode;
        int hz;
    } modes[] = {{4096, 60}, {4146, 50}, {0, 60}, {1, 50}, {2, 120}, {3, 240}, {4, 60}, {5, 60}, {0x1000 | 30, 30}};
    // With 0x1000 set, the low bits are the rate itself: 4146 is 0x1000 + 50. Low bits of zero
    // fall back to 60.
    for (const Mode& m : modes) EXPECT_EQ(sndTickHzFromMode(m.mode), m.hz) << m.mode;
    sndSetTickHz(50);
    EXPECT_EQ(sndEnvTickSamples(), 882);
    // A negative rate is ignored, so the 50 set before it stays.
    sndSetTickHz(-3);
    EXPECT_EQ(sndTickHz(), 50);
    sndSetTickHz(60);
    EXPECT_EQ(sndEnvTickSamples(), 735);
}

TEST(SndSepParse, ChainsRecordsAndRefusesScoresPastTheData) {
    FxScore one;
    one.ev(0, {0x90, 60, 100}).ev(10, kEnd);
    SndSep sep = {};
    SndBytes ok = fxSep({record(one), record(one, 200), record(one)});
    ASSERT_EQ(sndParseSep(ok.data(), ok.size(), &sep), 0);
    EXPECT_EQ(sep.recCount, 1);  // the chain stops at the resolution of 200
    sndSepFree(&sep);

    FxRecord past = record(one);
    // The record declares one byte more than its score holds.
    past.lengthOverride = uint32_t(one.bytes.size() + 1);
    SndBytes bad = fxSep({past});
    EXPECT_EQ(sndParseSep(bad.data(), bad.size(), &sep), -1);
    FxRecord huge = record(one);
    huge.lengthOverride = 0xE001;
    bad = fxSep({huge});
    // Padded beyond the declared 0xE001 bytes, so the refusal comes from a limit on the length and
    // not from the data running out.
    bad.resize(0xE100, 0);
    EXPECT_EQ(sndParseSep(bad.data(), bad.size(), &sep), -1);
    bad = fxSep({record(FxScore{})});
    EXPECT_EQ(sndParseSep(bad.data(), bad.size(), &sep), -1);  // no record with events
    bad = ok;
    bad[1] = 'X';
    EXPECT_EQ(sndParseSep(bad.data(), bad.size(), &sep), -1);
    EXPECT_EQ(sndParseSep(ok.data(), 5, &sep), -1);
}

// The loop marks and the count are taken out of the event list and kept in the record instead, so
// the ten wanted events contain no controller 99 or 6. Ticks are running sums of the deltas: 5,
// then 5 + 7 = 12, then 12 + 3 = 15.
TEST(SndSepParse, RunningStatusLoopMarksAndLoopCount) {
    FxScore s;
    s.ev(0, {0x81, 60, 0}).ev(0, {61, 0});            // note-offs under running status
    s.ev(0, {0x91, 62, 9}).ev(0, {63, 0}).ev(0, {64, 5});  // velocity 0 is an off
    s.ev(5, {0xB1, 99, 20}).ev(0, {6, 3});            // loop start, count 3
    s.ev(0, {7, 100}).ev(7, {0xC1, 9}).ev(0, {0xE1, 0, 70});
    s.ev(3, {0xB1, 99, 30}).ev(0, {0xFF, 0x51, 0x07, 0xA1, 0x20}).ev(0, kEnd);
    SndBytes d = fxSep({record(s)});
    SndSep sep = {};
    ASSERT_EQ(sndParseSep(d.data(), d.size(), &sep), 0);
    const SndSepRec& r = sep.recs[0];
    struct Want {
        uint8_t kind, ch, note, data;
        unsigned long tick;
    } want[] = {
        {SND_EV_NOTE_OFF, 1, 60, 0, 0}, {SND_EV_NOTE_OFF, 1, 61, 0, 0}, {SND_EV_NOTE_ON, 1, 62, 9, 0},
        {SND_EV_NOTE_OFF, 1, 63, 0, 0}, {SND_EV_NOTE_ON, 1, 64, 5, 0},  {SND_EV_CONTROL, 1, 7, 100, 5},
        {SND_EV_PROGRAM, 1, 0, 9, 12},  {SND_EV_BEND, 1, 0, 70, 12},    {SND_EV_TEMPO, 0, 0, 0, 15},
        {SND_EV_END, 0, 0, 0, 15},
    };
    ASSERT_EQ(r.count, std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        const SndEv& e = sep.evs[r.first + i];
        EXPECT_EQ(e.kind, want[i].kind) << i;
        EXPECT_EQ(e.ch, want[i].ch) << i;
        EXPECT_EQ(e.note, want[i].note) << i;
        EXPECT_EQ(e.data, want[i].data) << i;
        EXPECT_EQ(e.tick, want[i].tick) << i;
    }
    // The tempo bytes 07 A1 20 read as one big-endian number.
    EXPECT_EQ(sep.evs[r.first + 8].datum, 500000UL);
    // The loop body starts at the first event kept after the start mark, here the controller 7
    // event at index 5.
    EXPECT_EQ(r.loopBody, long(r.first + 5));
    EXPECT_EQ(r.loopStartTick, 5UL);
    EXPECT_EQ(r.loopEndTick, 15UL);
    EXPECT_EQ(r.loopCount, 3);
    sndSepFree(&sep);

    // A loop start without an end: no loop, and the pass ends at the last event.
    FxScore open;
    open.ev(0, {0xB0, 99, 20}).ev(4, {0x90, 60, 1}).ev(8, {0x80, 60, 0});
    d = fxSep({record(open)});
    ASSERT_EQ(sndParseSep(d.data(), d.size(), &sep), 0);
    EXPECT_EQ(sep.recs[0].loopBody, -1);
    EXPECT_EQ(sep.recs[0].loopEndTick, 12UL);
    sndSepFree(&sep);

    // A data byte before any status ends the score.
    FxScore orphan;
    orphan.ev(0, {0x90, 60, 1}).ev(0, kEnd);
    // Puts a delta of 0 and the lone data byte 60 in front of the first status. Parsing stops
    // there, no event is left, and a package without any usable record is refused.
    orphan.bytes.insert(orphan.bytes.begin(), {0, 60});
    d = fxSep({record(orphan)});
    EXPECT_EQ(sndParseSep(d.data(), d.size(), &sep), -1);
}

// 480 ticks a quarter note at 500000 us a quarter note and 60 Hz: 16 ticks a tick.
TEST_F(SndSepTest, PlaysAdvanceByTempoAndEndAfterTheirPass) {
    FxScore s;
    // The first tick reaches score tick 16 and keys note 60. The second reaches 32, passing note
    // 61 at 17, the note-off at 32 and the end.
    s.ev(16, {0x90, 60, 100}).ev(1, {0x90, 61, 100}).ev(15, {0x80, 60, 0}).ev(0, kEnd);
    int id = open({record(s)});
    ASSERT_EQ(id, 1);
    EXPECT_EQ(sndSepPlayStart(id, 0, 1, 1, 127, 127), 0);
    ticks(1);
    ASSERT_EQ(rec.ons.size(), 1u);
    EXPECT_EQ(rec.ons[0].note, 60);
    ticks(1);
    ASSERT_EQ(rec.ons.size(), 2u);
    EXPECT_EQ(rec.offs, (std::vector<int>{0, 1}));  // the note-off, then the end releases what is held
    EXPECT_FALSE(playing());
}

// Record numbers from 16 up carry on into the next package opened for the same bank. With a and b
// both on bank 1, record 20 of a is 16 + 4, the fifth record of b, which plays note 54. Record 21
// is past b's five records, 36 would need a third package, and bank 2 has no second one.
TEST_F(SndSepTest, RecordNumbersReachTheBanksLaterPackages) {
    FxScore s;
    s.ev(0, {0x90, 40, 100}).ev(100, kEnd);
    std::vector<FxRecord> five;
    for (int i = 0; i < 5; i++) {
        FxScore t;
        t.ev(0, {0x90, uint8_t(50 + i), 100}).ev(100, kEnd);
        five.push_back(record(t));
    }
    int a = open({record(s)}, 1);
    int other = open({record(s)}, 2);
    int b = open(five, 1);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(other, 2);
    ASSERT_EQ(b, 3);
    struct Case {
        int id, rec, result, note;
    } cases[] = {{a, 20, 0, 54}, {a, 16, 0, 50}, {a, 21, -1, 0}, {a, 36, -1, 0}, {a, -1, -1, 0}, {other, 16, -1, 0},
                 {9, 0, -1, 0}};
    for (const Case& c : cases) {
        rec.ons.clear();
        EXPECT_EQ(sndSepPlayStart(c.id, c.rec, 1, 1, 127, 127), c.result) << c.id << " " << c.rec;
        ticks(1);
        if (c.result >= 0) {
            ASSERT_EQ(rec.ons.size(), 1u);
            EXPECT_EQ(rec.ons[0].note, c.note);
            sndSepPlayStop(c.id, c.rec);
        }
    }
    // Also shows that a stop by the same large record number reached the play in the later
    // package.
    EXPECT_FALSE(playing());
}

// A data count of n plays the body n + 1 times in each pass, so count 3 gives 4 notes and count 1
// over two passes also gives 4. Counts 0 and 127 loop without end.
TEST_F(SndSepTest, LoopCountsInTheDataAndPasses) {
    struct Case {
        uint8_t dataCount;
        int passes;
        int ons;  // -1: still playing after 100 ticks
    } cases[] = {{3, 1, 4}, {1, 1, 2}, {1, 2, 4}, {127, 1, -1}, {0, 1, -1}};
    for (const Case& c : cases) {
        rec.ons.clear();
        int id = open({loopRecord(c.dataCount)});
        ASSERT_GT(id, 0);
        sndSepPlayStart(id, 0, 1, c.passes, 127, 127);
        ticks(100);
        if (c.ons < 0) {
            EXPECT_TRUE(playing()) << int(c.dataCount);
            EXPECT_GE(rec.ons.size(), 100u);
        } else {
            EXPECT_FALSE(playing()) << int(c.dataCount);
            EXPECT_EQ(int(rec.ons.size()), c.ons) << int(c.dataCount) << " x " << c.passes;
        }
        sndSepClose(id);
    }
}

TEST_F(SndSepTest, DecrescendoSilencesNewNotesButKeepsPlaying) {
    int id = open({loopRecord(127)});
    sndSepPlayStart(id, 0, 1, 1, 127, 127);
    sndSepPlayDecrescendo(id, 0, 128, 60);
    ticks(30);
    // Half-way through a 60-tick fade from 127 the volume should lie near 64; the wide bounds
    // leave room for how the steps are rounded.
    int half = rec.ons.back().l;
    EXPECT_GT(half, 40);
    EXPECT_LT(half, 90);
    ticks(30);
    // Faded notes are still keyed, at volume 0, so the play keeps its place in the score and a
    // later volume change is heard at once.
    EXPECT_EQ(rec.ons.back().l, 0);
    EXPECT_EQ(rec.ons.back().r, 0);
    EXPECT_TRUE(playing());
    sndSepPlaySetVol(id, 0, 100, 50);
    ticks(1);
    EXPECT_EQ(rec.ons.back().l, 100);
    EXPECT_EQ(rec.ons.back().r, 50);
    sndSepPlayDecrescendo(id, 0, 0, 60);  // at once
    ticks(1);
    EXPECT_EQ(rec.ons.back().l, 0);
}

// Away from the centre one side stays full and the other falls in proportion: pan 96 gives the
// left 127 x (127 - 96) / 63 = 62, rounded down. Master volumes outside 0 to 127 are clamped.
TEST_F(SndSepTest, NoteVolumesFollowChannelPanAndMaster) {
    struct Case {
        uint8_t pan;
        int master;
        int l, r;
    } cases[] = {{64, 127, 127, 127}, {127, 127, 0, 127}, {0, 127, 127, 0}, {96, 127, 62, 127}, {64, 200, 127, 127},
                 {64, -5, 0, 0}};
    for (const Case& c : cases) {
        FxScore s;
        s.ev(0, {0xB0, 10, c.pan}).ev(0, {0x90, 60, 127}).ev(100, kEnd);
        int id = open({record(s)});
        sndSetMasterVol(c.master, c.master);
        rec.ons.clear();
        sndSepPlayStart(id, 0, 1, 1, 127, 127);
        ticks(1);
        ASSERT_EQ(rec.ons.size(), 1u);
        EXPECT_EQ(rec.ons[0].l, c.l) << int(c.pan) << " " << c.master;
        EXPECT_EQ(rec.ons[0].r, c.r) << int(c.pan) << " " << c.master;
        sndSepClose(id);
    }
}

// A play can hold 64 voices. The 65th note is still keyed, but with no room to remember its voice
// it is let go straight away, as otherwise no later note-off could find it. The stop then releases
// the other 64.
TEST_F(SndSepTest, TheSixtyFifthHeldVoiceIsReleasedAtOnce) {
    FxScore s;
    for (int n = 0; n < 65; n++) s.ev(0, {0x90, uint8_t(n), 100});
    s.ev(1000, kEnd);
    int id = open({record(s)});
    sndSepPlayStart(id, 0, 1, 1, 127, 127);
    ticks(1);
    EXPECT_EQ(rec.ons.size(), 65u);
    EXPECT_EQ(rec.offs, std::vector<int>{64});
    sndSepPlayStop(id, 0);
    EXPECT_EQ(rec.offs.size(), 65u);
}

TEST_F(SndSepTest, MusicQueryAndPlaysLimit) {
    // Static because the query is a plain function pointer, which a lambda can become only without
    // captures.
    static int asked[2];
    sndSepSetMusicQuery([](int id, int r) {
        asked[0] = id;
        asked[1] = r;
        return r == 1 ? 1 : 0;
    });
    FxScore s;
    s.ev(0, {0x90, 60, 100}).ev(100, kEnd);
    int id = open({record(s), record(s)});
    sndSepPlayStart(id, 1, 1, 1, 127, 127);
    EXPECT_EQ(asked[0], id);
    EXPECT_EQ(asked[1], 1);
    bool music = false;
    for (const SndPlay& p : sndPlays) music |= p.playing && p.music;
    EXPECT_TRUE(music);
    std::vector<int> ids;
    std::vector<FxRecord> five(5, record(s));
    for (int i = 0; i < SND_SEP_SLOTS - 1; i++) ids.push_back(open(five));
    EXPECT_EQ(open({record(s)}), -1);  // all 8 packages open
    int started = 0;
    // Seven packages of five records make 35 starts. No tick runs here, so the first play still
    // holds one entry of the table and the rest fill up to SND_PLAYS.
    for (int pid : ids)
        for (int r = 0; r < 5; r++) started += sndSepPlayStart(pid, r, 1, 1, 127, 127) >= 0;
    EXPECT_EQ(started, SND_PLAYS - 1);
}

// The tick runs on its own thread while the main thread keys effects and
// starts and stops plays through the real voice layer: the sequence lock is
// always taken before the voice lock.
TEST_F(SndSepTest, TickThreadAgainstMainThreadCalls) {
    fxHeadlessAudio();
    sndInit();
    sndSepSetSink(nullptr, nullptr);
    FxVab v;
    v.vagSizes = {64};
    SndBytes head = fxVabHeader(v);
    head.resize(SND_VAB_HEAD_MAX, 0);
    SndBytes body = fxBody({64}, {true});
    ASSERT_EQ(sndVabOpen(head.data(), 0, 0x1010), 1);
    ASSERT_EQ(sndVabTransBody(body.data(), 1), 1);
    int id = open({loopRecord(127), loopRecord(127)});
    std::atomic<bool> stop{false};
    std::thread tick([&] {
        while (!stop) {
            sndSepTbyT();
            sndEnvTick();
        }
    });
    for (int i = 0; i < 300; i++) {
        sndSepPlayStart(id, i & 1, 1, 1, 127, 127);
        int voice = sndKeyOn(1, 0, 0, 60, 0, 127, 127);
        sndEnvVoiceLive(voice);
        sndSepPlaySetVol(id, i & 1, 100, 100);
        if (i % 7 == 0) sndSepPlayStop(id, 0);
        sndKeyOff(voice);
    }
    stop = true;
    // The thread must be gone before the bank is closed and the fixture is torn down, since its
    // ticks use both.
    tick.join();
    sndAllKeyOff(0);
    sndVabClose(1);
}

}  // namespace
