// The audio mods name a bank after the disc folder of its head file.
#include "pc/audio_mod_install.h"

#include "engine/file.h"
#include "engine/sound.h"
#include "fixtures/disc_builder.h"
#include "pc/audio_mod.h"
#include "pc/cd_host.h"
#include "pc/pfs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint32_t kHeadSectors[] = {30, 40, 50, 60, 70};

// The head files of banks 1 to 5 lie where the disc below puts them.
int locateHeads(void* ctx, int32_t file, int32_t* sector, int32_t* count) {
    for (int b = 0; b < 5; b++)
        if (file == SOUND_BANK_FILES[b + 1]->headFile) {
            *sector = (int32_t)kHeadSectors[b];
            *count = 1;
            return 1;
        }
    return 0;
}

TEST(AudioModInstall, BanksAreNamedAfterTheirHeadFilesFolder) {
    std::string dir = discTempDir("audio_mod_install");
    DiscSpec spec;
    spec.files.push_back(discFile("SND/WOLFBANK/HEAD.VH", std::vector<uint8_t>(100, 1), kHeadSectors[0]));
    spec.files.push_back(discFile("SND/A_FOLDER_NAME_OF_24_CHAR/HEAD.VH", std::vector<uint8_t>(100, 2), kHeadSectors[1]));
    spec.files.push_back(discFile("HEAD.VH", std::vector<uint8_t>(100, 3), kHeadSectors[2]));
    spec.files.push_back(discFile("SND/FOLDER_NAME_OF_23_CHARS/HEAD.VH", std::vector<uint8_t>(100, 4), kHeadSectors[3]));
    spec.files.push_back(discFile("SND/A.B/HEAD.VH", std::vector<uint8_t>(100, 5), kHeadSectors[4]));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/disc", &img, &err)) << err;
    ASSERT_EQ(pcCdReaderOpen(img.bin.c_str()), 0);
    TdDisc disc = *pcCdDisc();
    disc.locate = locateHeads;
    ASSERT_EQ(pfsInit(&disc, FILE_COUNT), 0);

    struct Case {
        int slot;
        int32_t bank;
        size_t cap;
        int ok;
        const char* name;
    } cases[] = {
        {0, 1, 24, 1, "WOLFBANK"},
        {1, 2, 24, 1, "BANK02"},  // a folder name longer than 23 characters
        {2, 3, 24, 1, "BANK03"},  // no folder at all
        {2, 0x2A, 24, 1, "BANK2A"},
        {1, 4, 24, 1, "FOLDER_NAME_OF_23_CHARS"},
        {1, 5, 24, 1, "BANK05"},  // a folder name that is not a plain word
        {0, 1, 8, 0, ""},  // does not fit
        {0, 1, 9, 1, "WOLFBANK"},
        {1, 0, 24, 0, ""},   // an empty slot
        {1, 72, 24, 0, ""},  // no table row
        {3, 1, 24, 0, ""},
        {-1, 1, 24, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " bank " << c.bank << " cap " << c.cap);
        for (SoundBank& b : SOUND.banks) b.id = 0;
        if (c.slot >= 0 && c.slot < SOUND_SLOTS) SOUND.banks[c.slot].id = c.bank;
        char name[32] = "";
        EXPECT_EQ(pcAudioModSlotBank(nullptr, c.slot, name, c.cap), c.ok);
        if (c.ok) {
            EXPECT_STREQ(name, c.name);
        }
    }

    // Installed, the audio mods take the name when the bank opens.
    for (SoundBank& b : SOUND.banks) b.id = 0;
    SOUND.banks[2].id = 1;
    pcInstallAudioMod();
    audioModBankOpened(2);
    EXPECT_STREQ(audioModBankOf(2), "WOLFBANK");

    SOUND.banks[2].id = 0;
    audioModSetup(nullptr);
    pfsShutdown();
    pcCdReaderClose();
    discRemoveTree(dir);
}

}  // namespace
