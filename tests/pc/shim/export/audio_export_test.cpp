// The sound bank export: a bank built by a python script (a VAB header, two
// SEP packages and a damaged one, a body of three samples) exported and read
// back with soxi, midicsv, python's RIFF reading and mido; the requests, the
// second run, edited files, a bank that cannot be read, and the banks the
// disc's bank table offers.
#include "pc/audio_export.h"

#include "pc/shim/codec_tools.h"
#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "pc/cd_host.h"
#include "engine/sound.h"
#include "pc/audio_mod_install.h"
#include "pc/disc_exports.h"
#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using codec_test::Bytes;
using codec_test::TempDir;

const std::string kScript = std::string(QZK_SOURCE_DIR) + "/tests/pc/shim/audio_export_reference.py";

// What serveFile hands out: head as file 100, body as file 101. headFails makes the head
// unreadable and leaves its bytes in place, so a test can switch the failure off again.
struct Served {
    Bytes head, body;
    bool headFails = false;
};
Served gServed;

// Every bank made here points at the same two files, so banks differ in id and name alone. The
// third of the three packages is the damaged one, which the log calls package 2 because it counts
// from 0.
AudioExportBank bankOf(int32_t id, const char* name) {
    AudioExportBank b = {};
    b.id = id;
    snprintf(b.name, sizeof b.name, "%s", name);
    b.headFile = 100;
    b.bodyFile = 101;
    b.sepCount = 3;
    b.seps[0] = 1;
    b.seps[1] = 2;
    b.seps[2] = 3;
    return b;
}

// Three banks, the middle one without a name. Requests for "all" queue two, so a bank with an
// empty name is passed over. An index outside 0 to 2 returns 0, which ends the listing.
int listBanks(void*, int i, AudioExportBank* out) {
    const AudioExportBank banks[] = {bankOf(3, "BGM001"), bankOf(5, ""), bankOf(4, "COMMON")};
    if (i < 0 || i >= 3) return 0;
    *out = banks[i];
    return 1;
}

// Succeeds if the path fits: snprintf returns the length it needed, so a result of cap or more
// means it was cut. File 100 becomes AAA/SOUND/F100.BIN, the name expected in the read error
// below.
int nameFile(void*, int32_t file, char* path, int cap) {
    return snprintf(path, size_t(cap), "AAA/SOUND/F%d.BIN", int(file)) < cap;
}

// Returns a fresh malloc copy, so gServed stays intact whatever becomes of the caller's buffer.
int serveFile(void*, int32_t file, uint8_t** bytes, int32_t* len) {
    // With headFails set, file 100 falls through to the second test, matches nothing there and
    // ends as null. File 101 is served either way.
    const Bytes* b = file == 100 && !gServed.headFails ? &gServed.head : file == 101 ? &gServed.body : nullptr;
    if (!b) return 0;
    *bytes = static_cast<uint8_t*>(malloc(b->size()));
    memcpy(*bytes, b->data(), b->size());
    *len = int32_t(b->size());
    return 1;
}

class AudioExport : public ::testing::Test {
protected:
    TempDir dir;
    std::string py;
    void SetUp() override {
        py = codec_test::pythonWith("mido");
        // A skip here leaves out the test body, but TearDown still runs, so it has to cope with a
        // setup that never happened.
        if (py.empty()) GTEST_SKIP() << "python3 with mido is missing";
        std::string out;
        // The script's build mode writes head.bin and body.bin into the temporary folder, where
        // the next line picks them up.
        ASSERT_EQ(0, codec_test::run(py + " " + kScript + " build " + dir.path, &out)) << out;
        gServed = Served{codec_test::readFile(dir.file("head.bin")), codec_test::readFile(dir.file("body.bin"))};
        expDiscOverride("00112233aabbccdd");
        const AudioExportIo io = {listBanks, serveFile, nullptr, nameFile};
        audioExportSetup(dir.file("data").c_str(), &io);
    }
    // The export is shut down and its callbacks are dropped before gServed is emptied, because
    // serveFile reads from it. The disc override is cleared so that it does not reach later tests.
    void TearDown() override {
        audioExportShutdown();
        audioExportSetup(nullptr, nullptr);
        expDiscOverride(nullptr);
        gServed = Served{};
    }
    std::string bank(const char* rel) const { return dir.file("data/audio/") + rel; }
    // Runs an export and returns what it wrote to stderr. The return value of audioExportRun goes
    // to queued if the caller passes a pointer.
    std::string runLog(const char* spec, int* queued = nullptr) {
        testing::internal::CaptureStderr();
        const int n = audioExportRun(spec);
        if (queued) *queued = n;
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(AudioExport, BankFilesReadBackWithIndependentTools) {
    const std::string log = runLog("BGM001");
    // A package that does not parse costs just its own sequences. The bank still counts as done,
    // with 0 failed.
    EXPECT_NE(log.find("[audio] BGM001: SEP package 2 does not parse, skipped\n"), std::string::npos) << log;
    // The three sequences are two from package 0 and one from package 1, matching the seq_0_00,
    // seq_0_01 and seq_1_00 files read below.
    EXPECT_NE(log.find("[audio] BGM001: 3 samples, 2 programs, 3 sequences, "), std::string::npos) << log;
    EXPECT_NE(log.find("[audio] Done: 1 banks in " + dir.file("data") + "/audio, 0 failed\n"), std::string::npos);
    AudioExportStats st;
    audioExportTotals(&st);
    EXPECT_EQ(3, st.vags);
    EXPECT_EQ(1, st.loopingVags);
    EXPECT_EQ(3, st.tones);
    EXPECT_EQ(2, st.packages);
    EXPECT_EQ(2, st.loopingSequences);

    std::string out;
    // The script's check mode compares the exported folder with what its build mode made, and
    // prints ok if they agree.
    ASSERT_EQ(0, codec_test::run(py + " " + kScript + " check " + dir.path + " " + bank("BGM001"), &out)) << out;
    EXPECT_EQ("ok\n", out);
    if (codec_test::haveTool("soxi"))
        for (const char* f : {"vag_001.wav", "vag_002.wav", "vag_003.wav"}) {
            std::string all;
            // Each option prints one line: channels, sample rate, then bits. Joined, they must
            // read 1, 44100 and 16.
            for (const char* opt : {"-c", "-r", "-b"}) {
                ASSERT_EQ(0, codec_test::run(std::string("soxi ") + opt + " " + bank("BGM001/") + f, &out)) << out;
                all += out;
            }
            EXPECT_EQ("1\n44100\n16\n", all) << f;
        }
    // Sample files are numbered from 1, so three samples end at vag_003.
    EXPECT_FALSE(std::filesystem::exists(bank("BGM001/vag_004.wav")));
    if (codec_test::haveTool("midicsv"))
        for (const char* f : {"seq_0_00.mid", "seq_0_01.mid", "seq_1_00.mid"}) {
            ASSERT_EQ(0, codec_test::run("midicsv " + bank("BGM001/") + f, &out)) << out;
            EXPECT_NE(out.find("Header, 1, "), std::string::npos) << out;
            EXPECT_NE(out.find("End_of_file"), std::string::npos) << out;
        }
    EXPECT_FALSE(std::filesystem::exists(bank("COMMON")));
}

TEST_F(AudioExport, RequestsNameBanksOnceWithoutCase) {
    // Commas and spaces both separate names, letter case is ignored, and a bank named twice, or by
    // name and by "all", is queued once. "allbanks" shows that "all" must be a whole word. An
    // empty request returns -1 without a message.
    const struct {
        const char* spec;
        int queued;
        const char* log;
    } cases[] = {
        {"bgm001,BGM001 common", 2, ""},
        {"  all, BGM001", 2, ""},
        {"allbanks", -1,
         "[audio] export_audio: \"allbanks\" is not a bank (use all or names like BGM001 separated by commas)\n"},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.queued, audioExportRequest(c.spec)) << c.spec;
        EXPECT_EQ(c.log, testing::internal::GetCapturedStderr()) << c.spec;
    }
    int done = 0, failed = 0, total = 0;
    // The loop above already requested these banks and never pumped. The total of 2 further down
    // shows that repeated requests do not add up.
    ASSERT_EQ(2, audioExportRequest("bgm001,BGM001 common"));
    // One call with this argument finishes both banks, as the counts that follow show.
    audioExportPump(100000);
    audioExportCounts(&done, &failed, &total);
    EXPECT_EQ(2, done);
    EXPECT_EQ(2, total);
    EXPECT_TRUE(std::filesystem::exists(bank("BGM001/bank.json")));
    EXPECT_TRUE(std::filesystem::exists(bank("COMMON/sequences.json")));
}

TEST_F(AudioExport, SecondRunIsIdleAndEditedFilesAreKept) {
    runLog("all");
    struct stat before;
    ASSERT_EQ(0, stat(bank("BGM001/vag_001.wav").c_str(), &before));
    const std::string again = runLog("all");
    // Compared whole, not searched: an idle run prints no line for a bank, yet still counts both
    // as done.
    EXPECT_EQ("[audio] Done: 2 banks in " + dir.file("data") + "/audio, 0 failed\n", again);
    struct stat after;
    ASSERT_EQ(0, stat(bank("BGM001/vag_001.wav").c_str(), &after));
    // A new inode would reveal a file replaced by a fresh one, a new modification time one
    // rewritten in place. Together they show the sample was left alone.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    codec_test::writeFile(bank("BGM001/vag_001.wav"), std::string("edited"));
    // With bank.json in place the bank would be taken as exported and skipped. Removing it forces
    // the rewrite that meets the edited sample.
    std::filesystem::remove(bank("BGM001/bank.json"));
    const std::string log = runLog("BGM001");
    EXPECT_NE(log.find("BGM001/vag_001.wav was edited, kept; the new version is BGM001/vag_001.wav.new"),
              std::string::npos)
        << log;
    // The edit survives byte for byte, and the disc's version goes beside it as .new.
    EXPECT_EQ(codec_test::readFile(bank("BGM001/vag_001.wav")), Bytes({'e', 'd', 'i', 't', 'e', 'd'}));
    EXPECT_TRUE(std::filesystem::exists(bank("BGM001/vag_001.wav.new")));
    EXPECT_TRUE(std::filesystem::exists(bank("BGM001/bank.json")));
}

TEST_F(AudioExport, AnUnreadableBankFailsAndIsTriedAgain) {
    gServed.headFails = true;
    std::string log = runLog("COMMON");
    EXPECT_NE(log.find("[audio] cannot read AAA/SOUND/F100.BIN from the disc\n"), std::string::npos) << log;
    // The read error is the one message for this failure. A damaged header, further down, does get
    // a "not exported" line.
    EXPECT_EQ(log.find("not exported"), std::string::npos) << log;
    EXPECT_NE(log.find("Done: 0 banks in " + dir.file("data") + "/audio, 1 failed\n"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(bank("COMMON"))) << "a failed bank leaves no empty folder";
    // Reads the manifest anew on each call, since it is asked once after the failed run and once
    // after the good one.
    const auto recorded = [&] {
        const Bytes man = codec_test::readFile(bank("manifest.json"));
        return std::string(man.begin(), man.end()).find("\"COMMON\": ") != std::string::npos;
    };
    EXPECT_FALSE(recorded()) << "nothing unread is recorded as exported";
    // Nothing else is reset: the same request must now succeed, so the earlier failure may not be
    // remembered as a result.
    gServed.headFails = false;
    log = runLog("COMMON");
    EXPECT_NE(log.find("Done: 1 banks in " + dir.file("data") + "/audio, 0 failed\n"), std::string::npos) << log;
    EXPECT_TRUE(recorded());

    // A damaged header: the entry is too short to hold a VAB header.
    Bytes head = gServed.head;
    head.resize(16 + 100);
    gServed.head = head;
    // Makes the bank due again, otherwise the run would skip it and never look at the damaged
    // header.
    std::filesystem::remove(bank("COMMON/bank.json"));
    log = runLog("COMMON");
    EXPECT_NE(log.find("COMMON not exported: COMMON: no VAB header in the head file\n"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(bank("COMMON/vag_001.wav"))) << "the files of the earlier export stay";
}

TEST(AudioVagDecode, EndFlagsGiveTheLoopAndTheEnd) {
    // Builds one 16-byte ADPCM block per flag: byte 0 holds shift and filter, byte 1 the flag, and
    // the other 14 bytes hold 28 four-bit samples. In the flag, 1 ends the sample, 2 makes that
    // end a loop and 4 marks the loop start.
    auto blocks = [](std::initializer_list<uint8_t> flags) {
        Bytes b;
        for (uint8_t f : flags) {
            Bytes blk(16, 0x11);
            blk[0] = 0x0C;
            blk[1] = f;
            b.insert(b.end(), blk.begin(), blk.end());
        }
        return b;
    };
    // Frames are 28 per block up to and including the end block. Flags 0, 4, 0, 3, 0 stop at the
    // fourth block: 4 * 28 = 112 frames, with a loop from 28, where the second block starts, to
    // 111, the last frame. ends is 2 for a loop, 1 for a plain stop and 0 if no end flag was met.
    const struct {
        Bytes data;
        uint32_t frames;
        int ends;
        uint32_t loopStart, loopEnd;
    } cases[] = {
        {blocks({0, 4, 0, 3, 0}), 112, 2, 28, 111},
        {blocks({0, 0, 3}), 84, 2, 0, 83},   // a loop without a start flag runs from 0
        {blocks({0, 4, 0, 4, 3}), 140, 2, 28, 139},  // the first start flag counts
        {blocks({0, 0, 7}), 84, 2, 56, 83},  // a loop of the end block alone
        {blocks({4, 1, 0}), 56, 1, 0, 0},    // a stop reports no loop
        {blocks({0, 0}), 56, 0, 0, 0},       // no end flag: everything
        {Bytes(15, 0), 0, 0, 0, 0},          // no whole block
    };
    for (const auto& c : cases) {
        // Room for the longest case, five blocks or 140 frames. The decoded samples themselves are
        // not compared, just the length and the loop.
        int16_t pcm[5 * 28];
        AudioVagInfo info;
        EXPECT_EQ(c.frames, audioVagDecode(c.data.data(), c.data.size(), pcm, &info));
        EXPECT_EQ(c.ends, info.ends);
        EXPECT_EQ(c.loopStart, info.loopStart);
        EXPECT_EQ(c.loopEnd, info.loopEnd);
    }
}

TEST(AudioExportBanks, TheBankTableGivesEveryBankNamedAsTheAudioMods) {
    int count = 0;
    // The loop normally ends at the first index pcAudioBank refuses. The bound of 80 keeps it
    // finite, and the count after it checks where it stopped.
    for (int i = 0; i < 80; i++) {
        AudioExportBank b;
        if (!pcAudioBank(nullptr, i, &b)) break;
        count++;
        // pcAudioBank counts from 0 and the table from 1, so index 0 is bank 1. Table entry 0 is
        // never offered, hence SOUND_BANKS - 1 below.
        const SoundFiles& f = *SOUND_BANK_FILES[i + 1];
        EXPECT_EQ(i + 1, b.id);
        EXPECT_EQ(f.headFile, b.headFile);
        EXPECT_EQ(f.vhIndex & 0xFFFF, b.vhIndex);
        EXPECT_EQ(f.bodyEntry & 0xFFFF, b.bodyIndex);
        int seps = 0;
        while (f.seps[seps]) seps++;
        // The table's package list ends with a zero. A list longer than AUDIO_SEPS_MAX is cut to
        // that many.
        EXPECT_EQ(seps < AUDIO_SEPS_MAX ? seps : AUDIO_SEPS_MAX, b.sepCount);
        char name[AUDIO_BANK_NAME] = "";
        // A bank has a name only if both its head and its body file have one on the disc.
        // Otherwise the expected name stays empty.
        if (pfsName(f.headFile) && pfsName(f.bodyFile)) {
            ASSERT_EQ(1, pcAudioBankName(b.id, name, sizeof name));
        }
        EXPECT_STREQ(name, b.name);
    }
    EXPECT_EQ(SOUND_BANKS - 1, count);
    AudioExportBank b;
    EXPECT_EQ(0, pcAudioBank(nullptr, -1, &b));
}

// Bank 1's head and body files lie where the disc below puts them.
int locateBank1(void*, int32_t file, int32_t* sector, int32_t* count) {
    const SoundFiles& f = *SOUND_BANK_FILES[1];
    if (file != f.headFile && file != f.bodyFile) return 0;
    *sector = file == f.headFile ? 300 : 400;
    *count = 1;
    return 1;
}

// Through the disc access: the bank is named after its head file's folder,
// its files are read from the image, and a bank the disc lacks is left out.
TEST(AudioExportBanks, TheDiscsBankExportsThroughTheDiscAccess) {
    const std::string py = codec_test::pythonWith("mido");
    if (py.empty()) GTEST_SKIP() << "python3 with mido is missing";
    TempDir tmp;
    ASSERT_EQ(0, codec_test::run(py + " " + kScript + " build " + tmp.path));
    // The table's entries for bank 1 name the archive entries of the files
    // built here: the header first, then the packages.
    const SoundFiles& f = *SOUND_BANK_FILES[1];
    // Preconditions on the real table: bank 1 must use entry 0 of both files, because that is
    // where the script puts the header and the body.
    ASSERT_EQ(0, f.vhIndex & 0xFFFF);
    ASSERT_EQ(0, f.bodyEntry & 0xFFFF);
    DiscSpec spec;
    // The start sectors 300 and 400 must agree with what locateBank1 answers.
    spec.files.push_back(discFile("AAA/SND/WOLFBANK/HEAD.BIN", codec_test::readFile(tmp.file("head.bin")), 300));
    spec.files.push_back(discFile("AAA/SND/WOLFBANK/BODY.BIN", codec_test::readFile(tmp.file("body.bin")), 400));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp.file("disc"), &img, &err)) << err;
    ASSERT_EQ(0, pcCdReaderOpen(img.bin.c_str()));
    // A copy, so that replacing locate leaves the reader's own disc unchanged. It stays in scope
    // until pfsDiscClose at the end of the test.
    TdDisc disc = *pcCdDisc();
    disc.locate = locateBank1;
    pfsDiscClose();
    ASSERT_EQ(0, pfsInit(&disc, FILE_COUNT));

    AudioExportBank b;
    ASSERT_EQ(1, pcAudioBank(nullptr, 0, &b));
    EXPECT_STREQ("WOLFBANK", b.name);
    // Bank 2 is still listed, but locateBank1 does not know its files, so its name is empty. That
    // is what keeps it out of the "all" run below.
    ASSERT_EQ(1, pcAudioBank(nullptr, 1, &b));
    EXPECT_STREQ("", b.name);
    uint8_t* bytes = nullptr;
    int32_t len = 0;
    ASSERT_EQ(1, pcAudioFile(nullptr, f.headFile, &bytes, &len));
    EXPECT_EQ(codec_test::readFile(tmp.file("head.bin")), Bytes(bytes, bytes + len));
    free(bytes);
    EXPECT_EQ(0, pcAudioFile(nullptr, SOUND_BANK_FILES[2]->headFile, &bytes, &len));

    // From here the exporter uses the real disc access in place of the fixture's callbacks.
    pcSetupAudio(tmp.file("data").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, audioExportRun("all"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[audio] Done: 1 banks in " + tmp.file("data") + "/audio, 0 failed\n"), std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::exists(tmp.file("data/audio/WOLFBANK/vag_001.wav")));
    // The exporter lets go of its setup before the index it reads through is closed.
    audioExportSetup(nullptr, nullptr);
    pfsDiscClose();
}

}  // namespace
