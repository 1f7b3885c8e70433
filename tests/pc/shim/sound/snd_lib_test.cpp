#include "pc/snd_lib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/death_style.h"
#include "fixtures/sound/sound_fixtures.h"
#include "fixtures/wait_for.h"
#include "kit_record.h"
#include "libetc.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"

namespace {

std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    for (int i = 0; kitRecordLine(i); i++) lines.push_back(kitRecordLine(i));
    return lines;
}

int countOf(const std::vector<std::string>& lines, const std::string& what) {
    int n = 0;
    for (const std::string& l : lines) n += l == what;
    return n;
}

// The sound starts once per process, so this is counted in a fresh one (the
// test program run again for this test alone): another test may have started
// it in this one.
TEST(SndLib, StartsEachModuleOnceAndInstallsTheSameHook) {
    fxHeadlessAudio();
    qzktest::ThreadsafeDeaths deaths;
    EXPECT_EXIT(
        {
            kitRecordStart();
            SsInit();
            char table[16];
            SsSetTableSize(table, 6, 16);
            SsStart2();
            std::vector<std::string> lines = recorded();
            kitRecordStop();
            VSyncCallback(nullptr);
            fprintf(stderr, "SpuInit %d, VSyncCallback(set) %d\n", countOf(lines, "SpuInit"),
                    countOf(lines, "VSyncCallback(set)"));
            fflush(stderr);
            _exit(0);
        },
        testing::ExitedWithCode(0), "SpuInit 1, VSyncCallback\\(set\\) 3\n");
}

TEST(SndLib, NeutralCallsAndRefusals) {
    EXPECT_EQ(SsVabTransCompleted(0), 1);
    EXPECT_EQ(SsVabTransCompleted(1), 1);
    for (short type : {0, 3, 9, -1}) EXPECT_EQ(SsUtSetReverbType(type), 0);
    EXPECT_EQ(SsUtKeyOff(24, 1, 0, 0, 60), 0);
    EXPECT_EQ(SsUtKeyOff(-1, 1, 0, 0, 60), 0);
    EXPECT_EQ(SsUtKeyOn(-1, 0, 0, 60, 0, 127, 127), -1);
    EXPECT_EQ(SsVabTransBody(nullptr, 1), -1);
    EXPECT_EQ(SsSepOpen(nullptr, 1, 16), -1);
    SsSetTickMode(4146);
    EXPECT_EQ(sndTickHz(), 50);
    SsSetTickMode(4096);
    EXPECT_EQ(sndTickHz(), 60);
}

// Once started, the vertical-blank thread ticks the plays while the main
// thread keys effects and changes plays.
TEST(SndLib, VerticalBlankHookPlaysSequencesOnItsOwnThread) {
    fxHeadlessAudio();
    SsInit();
    SsSetTickMode(4096);
    FxVab v;
    v.vagSizes = {64};
    SndBytes head = fxVabHeader(v);
    head.resize(SND_VAB_HEAD_MAX, 0);
    SndBytes body = fxBody({64}, {true});
    ASSERT_EQ(SsVabOpenHeadSticky(head.data(), 0, 0x1010), 1);
    ASSERT_EQ(SsVabTransBody(body.data(), 1), 1);
    FxScore s;
    s.ev(0, {0xB0, 99, 20}).ev(0, {6, 0}).ev(0, {0x90, 60, 127}).ev(16, {0x80, 60, 0}).ev(0, {0xB0, 99, 30});
    s.ev(0, {0xFF, 0x2F});
    FxRecord r;
    r.score = s.bytes;
    SndBytes sep = fxSep({r});
    sep.resize(SND_SEP_MAX_LEN, 0);  // the console call reads a head buffer's worth
    short id = SsSepOpen(sep.data(), 1, 16);
    ASSERT_EQ(id, 1);
    SsSepPlay(id, 0, 1, 1);
    bool sounded = false;
    // Half a second of effects and changes beside the ticks at least, and on
    // until a tick has sounded the music (a starved thread may take long).
    const auto busy = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    const auto deadline = std::chrono::steady_clock::now() + qzktest::kWaitDeadline;
    for (auto now = std::chrono::steady_clock::now(); now < busy || (!sounded && now < deadline);
         now = std::chrono::steady_clock::now()) {
        short fx = SsUtKeyOn(1, 0, 0, 72, 0, 127, 127);
        SsSepSetVol(id, 0, 100, 100);
        for (int voice = 0; voice < SND_VOICES; voice++) sounded |= sndVoiceIsMusic(voice) == 1;
        SsUtKeyOff(fx, 1, 0, 0, 72);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SsSepSetDecrescendo(id, 0, 128, 60);
    SsSepStop(id, 0);
    SsSepClose(id);
    SsUtAllKeyOff(0);
    VSyncCallback(nullptr);
    SsVabClose(1);
    EXPECT_TRUE(sounded);
}

}  // namespace
