/*
 * Checks the voice layer: opening instrument banks, turning a note into pitch and volume, choosing
 * and stealing voices, and stepping their envelopes. A bank is built in memory, opened as a header
 * and then given its sample body; key-on calls allocate voices from it, and envelope ticks carry
 * them on until they end. Banks, voices, switches and user volumes are global, so the fixture
 * loads the same bank into id 1 before each of its tests and undoes the changes afterwards. Tests
 * outside the fixture use other bank ids or pure functions, and need no loaded samples.
 */
#include "pc/snd_voice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/sound/sound_fixtures.h"
#include "kit_record.h"
#include "pc/snd_sep.h"
#include "pc/snd_volume.h"

namespace {

// Sample 1: ten blocks ending without repeat; sample 2: four blocks looping.
const std::vector<int> kSizes = {160, 64};

// Three programs that differ in what the tests need. Program 0 has two tones of priority 5: tone 0
// with the fixture's default sample and range, and tone 1 on looping sample 2 for notes 50 to 70.
// Programs 1 and 2 have one tone each, at priorities 4 and 6, just below and just above program 0.
FxVab bank() {
    FxVab v;
    v.progs = 3;
    v.vagSizes = kSizes;
    FxTone t;
    t.prior = 5;
    v.tones = {t};
    t.tone = 1;
    t.vag = 2;
    t.min = 50;
    t.max = 70;
    v.tones.push_back(t);
    for (int prog : {1, 2}) {
        FxTone u;
        u.prog = prog;
        u.prior = prog == 1 ? 4 : 6;
        v.tones.push_back(u);
    }
    return v;
}

// Loads bank() for each test. Ids are the slot number plus one, so slot 0 answers as bank 1.
class SndVoice : public ::testing::Test {
  protected:
    void SetUp() override {
        fxHeadlessAudio();
        sndInit();
        // The first switch mutes the voices and the second turns envelopes off; both start off.
        sndVoiceSetSwitches(0, 0);
        sndSetTickHz(60);
        sndAllKeyOff(0);
        head = fxVabHeader(bank());
        // sndVabOpen is given no length, so the header is padded to the largest size it may read.
        head.resize(SND_VAB_HEAD_MAX, 0);
        body = fxBody(kSizes, {false, true});
        ASSERT_EQ(sndVabOpen(head.data(), 0, 0x1010), 1);
        ASSERT_EQ(sndVabTransBody(body.data(), 1), 1);
    }
    // Puts back the switches and user volumes too, as some tests change them and they would carry
    // over into whichever test runs next.
    void TearDown() override {
        sndAllKeyOff(0);
        sndVabClose(1);
        sndVoiceSetSwitches(0, 0);
        sndSetUserVolume(SND_VOL_MASTER, 100);
        sndSetUserVolume(SND_VOL_MUSIC, 100);
    }
    SndBytes head, body;
};

// Accepts 1 to 72 program blocks and 1 to 255 samples; each limit is tried on both sides.
TEST(SndVab, HeaderBoundsOnBlocksAndSamples) {
    struct Case {
        int progs, vags;
        bool opens;
    } cases[] = {{72, 1, true}, {73, 1, false}, {0, 1, false}, {1, 0, false}, {1, 255, true}, {1, 256, false}};
    for (const Case& c : cases) {
        FxVab v;
        v.progs = c.progs;
        v.vagSizes.assign(size_t(c.vags), 16);
        v.tones = {};
        SndBytes h = fxVabHeader(v);
        h.resize(std::max(h.size(), size_t(SND_VAB_HEAD_MAX)), 0);
        EXPECT_EQ(sndVabOpen(h.data(), 1, 0x49C10), c.opens ? 2 : -1) << c.progs << " blocks, " << c.vags;
        sndVabClose(2);
    }
    SndBytes h = fxVabHeader(FxVab{});
    h[0] = 'x';
    EXPECT_EQ(sndVabOpen(h.data(), 1, 0x49C10), -1);
    // Slots run from 0 to 2, so slot 3 is refused.
    EXPECT_EQ(sndVabOpen(fxVabHeader(FxVab{}).data(), 3, 0x49C10), -1);
    SndVab out;
    EXPECT_EQ(sndParseVab(fxVabHeader(FxVab{}).data(), 3103, &out), -1);  // one byte short of 3104
    EXPECT_EQ(sndParseVab(fxVabHeader(FxVab{}).data(), 3104, &out), 0);
}

// A header cut short by the buffer that holds it is refused, not over-read.
TEST(SndVab, BoundedOpenReadsNoFurtherThanItsLength) {
    FxVab v;
    v.progs = 4;
    SndBytes h = fxVabHeader(v);
    EXPECT_EQ(sndVabOpenBounded(h.data(), h.size() - 1, 2, 0x62410), -1);
    EXPECT_EQ(sndVabOpenBounded(h.data(), h.size(), 2, 0x62410), 3);
    sndVabClose(3);
}

// Offsets and ends are indexed by sample number, starting at 1. Sample 1 fills 160 bytes, so
// sample 2 starts at 160 and the total is 224. Ten blocks of 16 bytes decode to 28 samples each,
// which gives the end at 280; a looping sample has 0 there.
TEST_F(SndVoice, BodyMarksOneShotEndsAndLoops) {
    const SndVab& v = sndVabs[0];
    EXPECT_EQ(v.bodyBytes, 224UL);
    EXPECT_EQ(v.vagOfs[2], 160UL);
    EXPECT_EQ(v.vagEnd[1], 280UL);  // end mark in the tenth block
    EXPECT_EQ(v.vagLoops[1], 0);
    EXPECT_EQ(v.vagEnd[2], 0UL);
    EXPECT_EQ(v.vagLoops[2], 1);
    EXPECT_EQ(sndVabTransBody(body.data(), 2), -1);
    EXPECT_EQ(sndVabTransBody(nullptr, 1), -1);
}

// Note 60 is the tone's centre and plays at 4096. Each octave doubles or halves that, and fine
// counts 1/128 of a semitone, so 64 is a quarter tone up: 4096 x 2^(1/24) = 4216. Volumes are
// clamped to 0 to 127 and then squared: 64 gives (64 x 128)^2 / 16384 = 4096.
TEST_F(SndVoice, NotePitchVolumeAndPan) {
    struct Case {
        int note, fine, volL, volR;
        uint16_t pitch;
        int16_t outL, outR;
    } cases[] = {
        {60, 0, 127, 127, 4096, 16129, 16129},  // (127 x 128)^2 / 16384
        {72, 0, 127, 127, 8192, 16129, 16129}, {48, 0, 127, 127, 2048, 16129, 16129},
        {60, 64, 127, 127, 4216, 16129, 16129}, {0, 0, 127, 127, 128, 16129, 16129},
        {60, 0, 64, 64, 4096, 4096, 4096},       {60, 0, 200, 200, 4096, 16129, 16129},
        {60, 0, -50, -50, 4096, 0, 0},
    };
    for (const Case& c : cases) {
        SndNote n;
        ASSERT_EQ(sndNotePrepare(1, 0, 0, c.note, c.fine, c.volL, c.volR, &n), 0);
        EXPECT_EQ(n.pitch, c.pitch) << c.note << " " << c.fine;
        EXPECT_EQ(n.volL, c.outL) << c.volL;
        EXPECT_EQ(n.volR, c.outR) << c.volR;
        EXPECT_EQ(n.addr, 0x1010UL);
    }
    SndNote n;
    // In all 128 semitones below the centre, which would come to a pitch of about 2.5 without the
    // lower limit.
    EXPECT_EQ(sndNotePrepare(1, 0, 0, 60 - 127, -128, 127, 127, &n), 0);
    EXPECT_EQ(n.pitch, 64);  // floor
    struct Refusal {
        // Bank 0 is no valid id and bank 2 is not open; program 3 and tone 2 lie one past what the
        // bank holds, while 128, -1 and 16 are outside the tables altogether.
        int vab, prog, tone;
    } refusals[] = {{0, 0, 0}, {2, 0, 0}, {1, 128, 0}, {1, -1, 0}, {1, 0, 16}, {1, 3, 0}, {1, 0, 2}};
    for (const Refusal& r : refusals)
        EXPECT_EQ(sndNotePrepare(r.vab, r.prog, r.tone, 60, 0, 127, 127, &n), -1) << r.vab << r.prog << r.tone;
}

// The pan is applied before the volume is squared, so it counts twice. For tone pan 96 and program
// pan 32 the left is 16256 x 31 / 63 = 7998, and 7998^2 / 16384 = 3904; the right is 16256 x 32 /
// 64 = 8128, which gives 4032. A pan byte of 255 acts as full right.
TEST(SndVab, PansAreAppliedTwice) {
    struct Case {
        int tonePan, progPan;
        int16_t l, r;
    } cases[] = {{127, 64, 0, 16129}, {0, 64, 16129, 0}, {64, 127, 0, 16129}, {255, 64, 0, 16129}, {96, 32, 3904, 4032}};
    for (const Case& c : cases) {
        FxVab v;
        v.tones[0].pan = c.tonePan;
        v.progPan = c.progPan;
        SndBytes h = fxVabHeader(v);
        h.resize(SND_VAB_HEAD_MAX, 0);
        ASSERT_EQ(sndVabOpen(h.data(), 2, 0x62410), 3);
        SndNote n;
        ASSERT_EQ(sndNotePrepare(3, 0, 0, 60, 0, 127, 127, &n), 0);
        EXPECT_EQ(n.volL, c.l) << c.tonePan << "/" << c.progPan;
        EXPECT_EQ(n.volR, c.r) << c.tonePan << "/" << c.progPan;
        sndVabClose(3);
    }
}

TEST(SndVab, VolumeBytesAboveTheConsolesRangeAreFullVolume) {
    FxVab v;
    // The bank, program and tone volumes are all raised at once, so the result shows that each of
    // them is limited to 127.
    v.mvol = 0xFF;
    v.progVol = 0xFF;
    v.tones[0].vol = 0xFF;
    SndBytes h = fxVabHeader(v);
    h.resize(SND_VAB_HEAD_MAX, 0);
    ASSERT_EQ(sndVabOpen(h.data(), 2, 0x62410), 3);
    SndNote n;
    ASSERT_EQ(sndNotePrepare(3, 0, 0, 60, 0, 127, 127, &n), 0);
    EXPECT_EQ(n.volL, 16129);  // as with every volume at 127
    EXPECT_EQ(n.volR, 16129);
    sndVabClose(3);
}

// The sequence path keys every tone whose range holds the note, while an effect names its tone and
// gets a single voice. Note 60 matches both tones of program 0 and note 80 only tone 0, which
// makes three live voices.
TEST_F(SndVoice, SequenceNotesLayerTonesWhileAnEffectPlaysOne) {
    int tones[SND_TONES];
    EXPECT_EQ(sndPickTones(1, 0, 60, tones, SND_TONES), 2);
    EXPECT_EQ(sndPickTones(1, 0, 80, tones, SND_TONES), 1);
    EXPECT_EQ(sndPickTone(1, 0, 60), 0);
    int voices[SND_TONES];
    EXPECT_EQ(sndEngineSink.keyOn(nullptr, 1, 0, 60, 127, 127, voices), 2);
    EXPECT_EQ(sndEngineSink.keyOn(nullptr, 1, 0, 80, 127, 127, voices), 1);
    int live = 0;
    for (int v = 0; v < SND_VOICES; v++) live += sndEnvVoiceLive(v);
    EXPECT_EQ(live, 3);
    sndAllKeyOff(0);
    EXPECT_GE(sndKeyOn(1, 0, 1, 60, 0, 127, 127), 0);
    live = 0;
    for (int v = 0; v < SND_VOICES; v++) live += sndEnvVoiceLive(v);
    EXPECT_EQ(live, 1);
}

// Tone 1 of program 0 answers notes 50 to 70, both ends included, layered
// over tone 0, which answers every note: a note keys a voice for each.
TEST_F(SndVoice, AToneLayersOverItsWholeKeyRange) {
    const struct {
        int note, tones;
    } cases[] = {{0, 1}, {49, 1}, {50, 2}, {60, 2}, {70, 2}, {71, 1}, {127, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note);
        int tones[SND_TONES];
        EXPECT_EQ(sndPickTones(1, 0, c.note, tones, SND_TONES), c.tones);
        int voices[SND_TONES];
        EXPECT_EQ(sndEngineSink.keyOn(nullptr, 1, 0, c.note, 127, 127, voices), c.tones);
        int live = 0;
        for (int v = 0; v < SND_VOICES; v++) live += sndEnvVoiceLive(v);
        EXPECT_EQ(live, c.tones);
        // Frees the voices at once, without a release phase, so the next case counts from zero.
        sndAllKeyOff(0);
    }
}

// Program 0 keys at priority 5, program 1 at 4, program 2 at 6.
TEST_F(SndVoice, StealingByPriorityLevelThenAge) {
    struct Case {
        int prog;
        int quiet;  // a voice made quieter than the rest, or -1
        int want;   // voice taken, or -1
    } cases[] = {
        {1, 7, -1},  // priority 4 finds every voice busier
        {0, 7, 7},   // priority 5 takes the quietest of its own priority
        {2, 9, 9},   // priority 6 takes a priority-5 voice
        {0, -1, 0},  // equal levels: the one allocated longest ago
    };
    for (const Case& c : cases) {
        sndAllKeyOff(0);
        for (int i = 0; i < SND_VOICES; i++) ASSERT_EQ(sndKeyOn(1, 0, 0, 60, 0, 127, 127), i);
        // Set by hand because the voices were keyed alike with no tick in between, so their levels
        // are otherwise equal.
        if (c.quiet >= 0) sndVoiceInfo[c.quiet].env.level = 100;
        unsigned long before = sndVoiceSerial(c.want < 0 ? 0 : c.want);
        EXPECT_EQ(sndKeyOn(1, c.prog, 0, 60, 0, 127, 127), c.want) << "prog " << c.prog;
        if (c.want >= 0) {
            // The voice number alone would not show that the voice was allocated anew; its serial
            // changes when it is.
            EXPECT_NE(sndVoiceSerial(c.want), before);
        }
    }
}

// The envelope runs once per output sample: a tick equals that many steps.
TEST_F(SndVoice, EnvelopeStepsOncePerOutputSample) {
    FxVab v = bank();
    for (FxTone& t : v.tones) {
        t.adsr1 = uint16_t(10 << 10 | 0 << 8 | 4 << 4 | 7);  // linear attack, decay to 16384
        t.adsr2 = uint16_t(0x4000 | 14 << 8 | 1 << 6 | 0x20 | 12);
    }
    SndBytes h = fxVabHeader(v);
    h.resize(SND_VAB_HEAD_MAX, 0);
    ASSERT_EQ(sndVabOpen(h.data(), 0, 0x1010), 1);
    ASSERT_EQ(sndVabTransBody(body.data(), 1), 1);
    // Tone 1 loops, so the voice cannot end by its sample running out while the envelope is being
    // compared.
    int voice = sndKeyOn(1, 0, 1, 60, 0, 127, 127);
    ASSERT_GE(voice, 0);
    SndEnv model;
    sndEnvInit(&model, v.tones[1].adsr1, v.tones[1].adsr2);
    for (int i = 0; i < 735 / 2; i++) sndEnvStep(&model);  // the pre-roll of half a tick
    EXPECT_EQ(sndEnvVoiceLevel(voice), model.level);
    for (int tick = 0; tick < 12; tick++) {
        sndEnvTick();
        for (int i = 0; i < 735; i++) sndEnvStep(&model);
        ASSERT_EQ(sndEnvVoiceLevel(voice), model.level) << "tick " << tick;
        int l, r;
        ASSERT_EQ(sndVoiceOutVol(voice, &l, &r), 1);
        EXPECT_EQ(l, model.level * 16129 / 0x7FFF);
    }
    // Makes sure the comparison got past the attack: at 14 a sample that takes 2341 steps, and the
    // twelve ticks cover 8820.
    EXPECT_NE(model.phase, SND_ENV_ATTACK);
    sndKeyOff(voice);
    while (model.phase != SND_ENV_DONE) sndEnvStep(&model);
    // The limit on ticks turns a voice that does not die into a failed test instead of a hang.
    for (int tick = 0; tick < 200 && sndEnvVoiceLive(voice); tick++) sndEnvTick();
    EXPECT_EQ(sndEnvVoiceLive(voice), 0);
}

TEST(SndEnvelope, PhasesAndRates) {
    // Level and phase after the given number of steps. In the exponential attack 1756 steps of 14
    // reach 24584, just over 0x6000; from there a step of 14 comes every fourth sample, so four
    // more samples add 14 and give 24598.
    struct Case {
        uint16_t adsr1, adsr2;
        int steps;
        int level, phase;
    } cases[] = {
        {0x000F, 0, 1, 14336, SND_ENV_ATTACK},           // shift 0: 7 << 11 a sample
        {0x000F, 0, 3, 0x7FFF, SND_ENV_DECAY},           // clamped, then decay
        {0x000F, 0, 4, 16383, SND_ENV_SUSTAIN},          // exponential fall of 8 << 11, sustain at once
        {0x00FF, 0, 4, 0x7FFF, SND_ENV_DECAY},           // decay shift 15 waits 16 samples a step
        {uint16_t(12 << 10), 0, 4, 14, SND_ENV_ATTACK},     // shift 12: a step of 7 every 2 samples
        {uint16_t(10 << 10), 0, 2341, 0x7FFF, SND_ENV_DECAY},  // 14 a sample
        {uint16_t(0x8000 | 10 << 10), 0, 1756, 24584, SND_ENV_ATTACK},  // past 0x6000 ...
        {uint16_t(0x8000 | 10 << 10), 0, 1760, 24598, SND_ENV_ATTACK},  // ... a quarter of the rate
    };
    for (const Case& c : cases) {
        SndEnv e;
        sndEnvInit(&e, c.adsr1, c.adsr2);
        for (int i = 0; i < c.steps; i++) sndEnvStep(&e);
        EXPECT_EQ(e.level, c.level) << std::hex << c.adsr1 << std::dec << " after " << c.steps;
        EXPECT_EQ(e.phase, c.phase) << std::hex << c.adsr1;
    }
    // Linear release of shift 0 ends in two samples; a rising sustain holds.
    SndEnv e;
    sndEnvInit(&e, 0x000F, 0x0000);
    // Ten steps are enough for the level to peak, fall to 16383 and be lifted back to the top by
    // the rising sustain.
    for (int i = 0; i < 10; i++) sndEnvStep(&e);
    EXPECT_EQ(e.phase, SND_ENV_SUSTAIN);
    EXPECT_EQ(e.level, 0x7FFF);
    sndEnvKeyOff(&e);
    sndEnvStep(&e);
    sndEnvStep(&e);
    EXPECT_EQ(e.level, 0);
    EXPECT_EQ(e.phase, SND_ENV_DONE);
    EXPECT_STREQ(sndEnvPhaseName(SND_ENV_RELEASE), "release");
}

// Sample 1 holds 280 samples. At note 60 it is read one sample per output sample, so it is alive
// after 200 and over by 300. At note 72 it is read twice as fast and lasts 140, so it outlives the
// first 100 and not the second.
TEST_F(SndVoice, OneShotEndsByItsLengthEvenInSustain) {
    struct Case {
        int note;  // 60 plays at 4096, 72 at 8192
        int ticksAlive;
    } cases[] = {{60, 2}, {72, 1}};
    for (const Case& c : cases) {
        int voice = sndKeyOn(1, 0, 0, c.note, 0, 127, 127);
        ASSERT_GE(voice, 0);
        for (int t = 0; t < c.ticksAlive; t++) {
            sndEnvAdvance(100);
            EXPECT_EQ(sndEnvVoiceLive(voice), 1) << c.note << " " << t;
        }
        sndEnvAdvance(100);  // 280 output samples are passed
        EXPECT_EQ(sndEnvVoiceLive(voice), 0) << c.note;
    }
    int loop = sndKeyOn(1, 0, 1, 60, 0, 127, 127);
    // A full second, many times the length of the sample, shows that a looping voice is not ended
    // by length.
    sndEnvAdvance(44100);
    EXPECT_EQ(sndEnvVoiceLive(loop), 1);
}

// With envelopes on, a key-off starts the release and the voice stays live until a tick has run it
// down. With them off, the level is full from the start and there is nothing to fade, so the voice
// is freed in the call itself. Voice numbers out of range return 0.
TEST_F(SndVoice, KeyOffReleasesOrFreesAtOnceWithoutEnvelope) {
    int voice = sndKeyOn(1, 0, 1, 60, 0, 127, 127);
    sndKeyOff(voice);
    EXPECT_EQ(sndEnvVoiceLive(voice), 1);
    sndEnvTick();
    EXPECT_EQ(sndEnvVoiceLive(voice), 0);
    sndVoiceSetSwitches(0, 1);
    voice = sndKeyOn(1, 0, 1, 60, 0, 127, 127);
    EXPECT_EQ(sndEnvVoiceLevel(voice), 0x7FFF);
    sndKeyOff(voice);
    EXPECT_EQ(sndEnvVoiceLive(voice), 0);
    EXPECT_EQ(sndKeyOff(99), 0);
    EXPECT_EQ(sndKeyOff(-1), 0);
}

// Both voices play the same tone at the same volume and differ in their source alone, so any
// difference in output comes from the user volume. That volume is squared: 50 of 100 leaves 250 /
// 1000 of the level.
TEST_F(SndVoice, UserVolumesFollowTheVoiceSource) {
    int fx = sndKeyOnSrc(1, 0, 1, 60, 0, 127, 127, SND_SRC_UT);
    int music = sndKeyOnSrc(1, 0, 1, 60, 0, 127, 127, SND_SRC_SEP);
    sndEnvTick();
    sndSetUserVolume(SND_VOL_MUSIC, 50);
    int l, r;
    ASSERT_EQ(sndVoiceOutVol(music, &l, &r), 1);
    int full = sndEnvVoiceLevel(music) * 16129 / 0x7FFF;
    EXPECT_EQ(l, 250 * full / 1000);
    ASSERT_EQ(sndVoiceOutVol(fx, &l, &r), 1);
    EXPECT_EQ(l, full);
    EXPECT_EQ(sndVoiceIsMusic(music), 1);
    EXPECT_EQ(sndVoiceIsMusic(fx), 0);
    // Voice 23 was not keyed in this test, so it has no source, and its output volumes are set to
    // 0 rather than left at the values of the call before.
    EXPECT_EQ(sndVoiceIsMusic(23), -1);
    EXPECT_EQ(sndVoiceOutVol(23, &l, &r), 0);
    EXPECT_EQ(l + r, 0);
}

// Muting stops the calls to the kit, not the bookkeeping: the voice is still allocated, released
// and freed by the ticks.
TEST_F(SndVoice, MutedVoicesNeverReachTheKit) {
    sndVoiceSetSwitches(1, 0);
    kitRecordStart();
    int voice = sndKeyOn(1, 0, 1, 60, 0, 127, 127);
    sndVoiceBend(voice, 127);
    sndKeyOff(voice);
    for (int i = 0; i < 5; i++) sndEnvTick();
    std::vector<std::string> lines;
    for (int i = 0; kitRecordLine(i); i++) lines.push_back(kitRecordLine(i));
    kitRecordStop();
    EXPECT_GE(voice, 0);
    EXPECT_EQ(sndEnvVoiceLive(voice), 0);
    // The message is evaluated on failure alone, when there is at least one line to index.
    EXPECT_TRUE(lines.empty()) << lines[0];
}

// Up and down scale differently: 63 steps above the centre value 64, and 64 below it. Value 96
// gives 32 x 2 / 63 = 1.016 semitones, or note 61 and fine 2. A downward bend lands one fine step
// under the exact note: 32 is one semitone down from 60 but comes out as 58 and 127, not 59 and 0.
TEST(SndBend, BendValuesToNotesAndFine) {
    struct Case {
        int msb, up, down, note, outNote, outFine;
    } cases[] = {
        {127, 2, 2, 60, 62, 0}, {0, 2, 2, 60, 57, 127}, {64, 2, 2, 60, 60, 0},
        {96, 2, 2, 60, 61, 2},  {32, 2, 2, 60, 58, 127}, {65, 12, 12, 60, 60, 24},
    };
    for (const Case& c : cases) {
        int n, f;
        sndBendNote(c.msb, c.up, c.down, c.note, &n, &f);
        EXPECT_EQ(n, c.outNote) << c.msb;
        EXPECT_EQ(f, c.outFine) << c.msb;
    }
}

// sndBendPitch works out the value from the bank's tone, and sndVoiceBend must arrive at the same
// one for a voice already playing: 4096 x 2^(2/12) = 4597, rounded down.
TEST_F(SndVoice, BendChangesALiveVoicesPitch) {
    int voice = sndKeyOn(1, 0, 1, 60, 0, 127, 127);
    uint16_t p;
    ASSERT_EQ(sndBendPitch(1, 0, 1, 60, 127, &p), 0);
    EXPECT_EQ(p, 4597);  // two semitones up
    sndVoiceBend(voice, 127);
    EXPECT_EQ(sndVoiceInfo[voice].pitch, 4597);
    EXPECT_EQ(sndBendPitch(1, 0, 16, 60, 127, &p), -1);
}

}  // namespace
