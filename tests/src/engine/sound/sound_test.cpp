#include "engine/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/file.h"
#include "fixtures/sound/sound_fixtures.h"
#include "libetc.h"
#include "pc/snd_lib.h"
#include "pc/snd_sep.h"
#include "pc/snd_voice.h"

namespace {

// Files served by a stand-in cache: each is "loading" for one look after its
// request, so a bank load takes a state a frame.
std::map<int32_t, SndBytes> files;
std::set<int32_t> pending;
std::vector<int32_t> freed;

SndBytes archive(const std::vector<SndBytes>& members) {
    size_t at = members.size() * 4;
    SndBytes out(at, 0);
    for (size_t i = 0; i < members.size(); i++) {
        uint32_t ofs = uint32_t(out.size());
        memcpy(&out[i * 4], &ofs, 4);
        out.insert(out.end(), members[i].begin(), members[i].end());
    }
    out.resize((out.size() + 2047) / 2048 * 2048, 0);
    return out;
}

SndBytes package(int note) {
    FxScore s;
    s.ev(0, {0xB0, 99, 20}).ev(0, {6, 0}).ev(0, {0x90, uint8_t(note), 127}).ev(16, {0x80, uint8_t(note), 0});
    s.ev(0, {0xB0, 99, 30}).ev(0, {0xFF, 0x2F});
    FxRecord r;
    r.score = s.bytes;
    return fxSep({r, r});
}

// Installs bank `id` with its head and body where the bank table puts them;
// the header may claim a sample larger than the one-sector body file holds,
// or the body file may be made long enough for any claim.
void installBank(int id, size_t headPad = 0, int claimedSample = 64, size_t bodyFileBytes = 2048) {
    const SoundFiles& f = *SOUND_BANK_FILES[id];
    FxVab v;
    v.vagSizes = {claimedSample};
    SndBytes vh = fxVabHeader(v);
    std::vector<SndBytes> members;
    if (id == 71) {
        members = {package(40), vh};
    } else {
        members = {vh, package(50)};
        if (id == 1) members.push_back(package(51));
    }
    SndBytes head = archive(members);
    head.resize(head.size() + headPad, 0);
    files[f.headFile] = head;
    SndBytes body = fxBody({64}, {true});
    SndBytes bodyFile(bodyFileBytes, 0);
    bodyFile[0] = 4;  // one member, right after its offset
    std::copy(body.begin(), body.end(), bodyFile.begin() + 4);
    files[f.bodyFile] = bodyFile;
}

FileCache realCache;
FileTableFuncs realTable;

int32_t code(int bank, int pkg, int rec, bool music = false) {
    return int32_t((music ? uint32_t(SOUND_MUSIC) : 0u) | uint32_t(bank) << 18 | uint32_t(pkg) << 8 | uint32_t(rec));
}
int32_t effect(int bank, int prog, int tone, int note) {
    return int32_t(SOUND_EFFECT | uint32_t(bank) << 18 | uint32_t(prog) << 11 | uint32_t(tone) << 7 | uint32_t(note));
}

SndPlay* playOf(int sepId, int rec) {
    for (SndPlay& p : sndPlays)
        if (p.playing && p.sep == &sndSeps[sepId - 1] && p.rec == rec) return &p;
    return nullptr;
}

class Sound : public ::testing::Test {
  protected:
    void SetUp() override {
        fxHeadlessAudio();
        files.clear();
        pending.clear();
        freed.clear();
        for (int id : {1, 2, 3, 4, 71}) installBank(id);
        realCache = FILE_CACHE;
        realTable = FILE_TABLE;
        FILE_CACHE.request = [](int32_t f) { pending.insert(f); };
        FILE_CACHE.isLoading = [](int32_t f) { return pending.erase(f) ? 1 : 0; };
        FILE_CACHE.load = [](int32_t f) { return files.count(f) ? files[f].data() : nullptr; };
        FILE_CACHE.free = [](int32_t f) { freed.push_back(f); };
        FILE_CACHE.update = [] {};
        FILE_CACHE.getEntry = [](uint32_t key) -> uint8_t* {
            SndBytes& b = files[int32_t(key >> 16)];
            uint32_t ofs;
            memcpy(&ofs, b.data() + (key & 0xFFFF) * 4, 4);
            return b.data() + ofs;
        };
        FILE_TABLE.getSectorCount = [](int32_t f) {
            return files.count(f) ? int32_t((files[f].size() + 2047) / 2048) : 0;
        };
        SOUND.init();
        VSyncCallback(nullptr);  // the tests tick the sequences themselves
    }
    // The start-up runs once in the game; here every test starts it again, so
    // each test closes what its banks opened.
    void TearDown() override {
        fxSoundBanksEmpty();
        FILE_CACHE = realCache;
        FILE_TABLE = realTable;
    }
    static void finishLoad() {
        for (int i = 0; i < 10 && SOUND.isLoading(); i++) SOUND.updateLoading();
    }
};

TEST_F(Sound, InitLeavesBankOneResidentInSlotZero) {
    const SoundBank& b = SOUND.banks[0];
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.vabId, 1);
    EXPECT_EQ(b.numSeqs, 2);
    EXPECT_GT(b.seqs[0], 0);
    EXPECT_GT(b.seqs[1], 0);
    EXPECT_EQ(b.spuAddr, 0x1010);
    EXPECT_EQ(SOUND.isLoading(), 0);
    EXPECT_EQ(sndTickHz(), 60);
    // Its body went where the slot says, its files left the cache.
    EXPECT_EQ(sndVabs[0].spuAddr, 0x1010UL);
    EXPECT_EQ(sndVabs[0].bodyLoaded, 1);
    EXPECT_EQ(freed, (std::vector<int32_t>{371, 384}));
}

TEST_F(Sound, BankLoadsAStateAFrame) {
    SOUND.loadBank(2);
    int frames = 0;
    while (SOUND.isLoading()) {
        EXPECT_EQ(findSoundBank(2), 1);  // found while loading
        EXPECT_EQ(SOUND.banks[1].vabId == -1, frames < 2) << frames;
        SOUND.updateLoading();
        frames++;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(SOUND.banks[1].vabId, 2);
    EXPECT_EQ(SOUND.banks[1].numSeqs, 1);
}

TEST_F(Sound, SlotChoiceReplacesTheSlotNotUsedLast) {
    struct Step {
        int load;      // bank to load, or 0
        int32_t play;  // code to play first, or 0
        int slot;      // slot expected to hold the bank loaded
    } steps[] = {
        {2, 0, 1}, {3, 0, 2}, {2, 0, 1},          // already held: nothing changes
        {4, code(3, 0, 0), 1},                    // slot 2 used last: slot 1 goes
        {2, code(4, 0, 0), 2},                    // slot 1 used last: slot 2 goes
        {1, 0, 1},                                // slot 0 is not consulted: a second copy
    };
    for (const Step& s : steps) {
        if (s.play) SOUND.playSound(s.play);
        int before = SOUND.lastSlot;
        SOUND.loadBank(s.load);
        finishLoad();
        EXPECT_EQ(SOUND.banks[s.slot].id, s.load) << "bank " << s.load;
        if (&s == &steps[2]) {
            EXPECT_EQ(SOUND.lastSlot, before);
        }
    }
    EXPECT_EQ(SOUND.banks[1].vabId, 2);
}

TEST_F(Sound, EffectsSequencesAndMusic) {
    int16_t voice = SOUND.playSound(effect(1, 0, 0, 60));
    EXPECT_GE(voice, 0);
    EXPECT_TRUE(sndEnvVoiceLive(voice));
    SOUND.keyOff(effect(1, 0, 0, 60), voice);
    EXPECT_EQ(SOUND.playSound(code(1, 0, 0)), -1);
    EXPECT_NE(playOf(SOUND.banks[0].seqs[0], 0), nullptr);
    EXPECT_EQ(SOUND.playSound(code(1, 1, 1)), -1);  // the second package of bank 1
    EXPECT_NE(playOf(SOUND.banks[0].seqs[1], 1), nullptr);

    int32_t music = code(1, 0, 1, true);
    EXPECT_EQ(SOUND.playSound(music), -1);
    EXPECT_EQ(SOUND.music.load(), music);
    EXPECT_EQ(soundIsMusic(SOUND.banks[0].seqs[0], 1), 1);
    EXPECT_EQ(soundIsMusic(SOUND.banks[0].seqs[0], 0), 0);
    for (int i = 0; i < 5; i++) sndSepTbyT();
    SndPlay* p = playOf(SOUND.banks[0].seqs[0], 1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->music);
    unsigned long pos = p->pos256;
    EXPECT_EQ(SOUND.playSound(music), 0);  // the same music keeps playing
    EXPECT_EQ(p->pos256, pos);
    int32_t next = code(1, 1, 0, true);
    SOUND.playSound(next);
    EXPECT_EQ(playOf(SOUND.banks[0].seqs[0], 1), nullptr);  // the old music stopped
    EXPECT_EQ(SOUND.music.load(), next);
    SOUND.fadeOut(next);
    EXPECT_EQ(SOUND.music.load(), 0);
    SOUND.playSound(music);
    SOUND.stopAll();
    EXPECT_EQ(SOUND.music.load(), 0);
    for (const SndPlay& q : sndPlays) EXPECT_FALSE(q.playing && q.rec == 1 && q.sep == &sndSeps[0]);
    EXPECT_EQ(SOUND.keyOn(0, 0, 60) >= 0, true);
    EXPECT_EQ(SOUND.keyOn(3, 0, 60), -1);
}

TEST_F(Sound, CodesOutsideTheBanksPlayNothing) {
    SOUND.loadBank(2);
    finishLoad();
    struct Case {
        int32_t code;
        int16_t result;
    } cases[] = {
        {code(0, 0, 0), 0},        // bank 0: never loaded
        {code(100, 0, 0), 0},      // beyond the table
        {effect(5, 0, 0, 60), 0},  // not resident
        {code(2, 1, 0), -1},       // bank 2 has one package
        {code(2, 200, 0), -1},
        {code(2, 0, 40), -1},      // no such record
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SOUND.playSound(c.code), c.result) << std::hex << c.code;
        SOUND.stopSound(c.code);
        SOUND.fadeOut(c.code);
    }
    for (const SndPlay& p : sndPlays) EXPECT_FALSE(p.playing);
    SOUND.loadBankInto(1, 72);
    SOUND.loadBankInto(3, 2);
    SOUND.loadBank(0);
    EXPECT_EQ(SOUND.isLoading(), 0);
}

TEST_F(Sound, BankSeventyOneHasItsHeaderSecond) {
    SOUND.loadBank(71);
    finishLoad();
    EXPECT_EQ(SOUND.banks[1].vabId, 2);
    EXPECT_EQ(SOUND.banks[1].numSeqs, 1);
    EXPECT_GT(SOUND.banks[1].seqs[0], 0);
}

TEST_F(Sound, OversizedHeadsAndShortBodiesAreRefused) {
    struct Case {
        size_t headPad;
        int claimedSample;
    } cases[] = {{SOUND_HEAD_SIZE, 64}, {0, 2048}};
    for (const Case& c : cases) {
        installBank(3, c.headPad, c.claimedSample);
        SOUND.loadBankInto(1, 3);
        finishLoad();
        EXPECT_EQ(SOUND.isLoading(), 0);
        EXPECT_EQ(SOUND.banks[1].vabId, -1) << c.headPad << " " << c.claimedSample;
        EXPECT_EQ(SOUND.banks[1].numSeqs, 0);
        EXPECT_EQ(SOUND.playSound(effect(3, 0, 0, 60)), -1);
        EXPECT_EQ(SOUND.playSound(code(3, 0, 0)), -1);
    }
    installBank(3);
    SOUND.loadBankInto(1, 3);
    finishLoad();
    EXPECT_EQ(SOUND.banks[1].vabId, 2);
}

// Slot 1's sound memory ends where slot 2's begins (100352 bytes), slot 2's
// at the end of sound memory (121840 bytes).
TEST_F(Sound, ABodyLargerThanItsSlotsSoundMemoryIsRefused) {
    struct Case {
        int slot, claimedSample;
        short vabId;
    } cases[] = {{1, 100352, 2}, {1, 100360, -1}, {2, 100360, 3}, {2, 121840, 3}, {2, 121848, -1}};
    for (const Case& c : cases) {
        installBank(3, 0, c.claimedSample, 124 * 1024);
        SOUND.loadBankInto(c.slot, 3);
        finishLoad();
        EXPECT_EQ(SOUND.isLoading(), 0);
        EXPECT_EQ(SOUND.banks[c.slot].vabId, c.vabId) << c.slot << " " << c.claimedSample;
        EXPECT_EQ(SOUND.banks[c.slot].numSeqs, c.vabId == -1 ? 0 : 1);
    }
}

TEST_F(Sound, ALoadTakenOverLeavesNoHalfLoadedSlot) {
    SOUND.loadBankInto(1, 2);
    SOUND.updateLoading();
    SOUND.updateLoading();  // head done, body pending: the VAB is open
    EXPECT_EQ(SOUND.banks[1].vabId, 2);
    SOUND.loadBankInto(2, 3);
    EXPECT_EQ(SOUND.banks[1].id, 0);
    EXPECT_EQ(SOUND.banks[1].vabId, -1);
    finishLoad();
    EXPECT_EQ(SOUND.banks[2].vabId, 3);
    EXPECT_EQ(findSoundBank(2), -1);
}

}  // namespace
