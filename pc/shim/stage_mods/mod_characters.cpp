// The mod sprite archive: every mod sprite folder added to one shared bank
// at start-up and served as one virtual file, so mod characters can name
// entries of it (a folder named after a disc sprite archive replaces that
// archive through the image layer instead and is no new character); the
// field's file entries and widths widened to mod characters; and the
// largest frame of any character, measured once.
#include "pc/mod_characters.h"

#include "field/field_data.h"
#include "field/field_mode.h"
#include "pc/cd_host.h"
#include "pc/images.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/spr_bank.h"
#include "pc/stage_mods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { GAME_CHARACTERS = 406, MEASURED = 2048, UNMEASURED_SIDE = 64 };

// Lives from the first pcSpriteAdd that needs it until pcSpritesDone frees it.
SprBank* sBank;
int32_t sFile = -1;
// What the wrappers fall back on for characters without a mod sprite; pcInstallCharWrappers
// replaces these with the functions it finds in place.
int32_t (*sFieldEntry)(int32_t) = FIELDSTG_getFileEntry;
int32_t (*sFieldWidth)(int32_t) = FIELDSTG_getActorWidth;
uint16_t sFrame[MEASURED][2];  // 0: not measured yet

// 1 when the folder's last name names a sprite archive on the disc.
bool discArchive(const char* dir) {
    // Only the last part of the path counts, so "mods/a/b" is looked up as "b".
    const char* slash = strrchr(dir, '/');
    char path[80];
    return sprDiscOf(slash ? slash + 1 : dir, path, sizeof path) == 0 && pfsNumberOf(path) >= 0;
}

}  // namespace

// Returns 0 when the folder was added, 1 when it stands for a disc archive and nothing is added,
// and -1 with a reason in why. out is written only for 0, so the caller must look at the result
// first.
int pcSpriteAdd(const char* dir, const char* label, SmSprite* out, char* why, size_t cap) {
    (void)label;
    if (discArchive(dir)) return 1;
    if (!sBank && !(sBank = sprBankNew())) {
        snprintf(why, cap, "out of memory");
        return -1;
    }
    SprInfo info = {};
    if (sprBankAddDir(sBank, dir, &info, why, cap) < 0) return -1;
    if (info.opaque > 0) {
        char more[64] = "";
        // One such frame is named in the message, so 3 opaque frames read as "2 more".
        if (info.opaque > 1) snprintf(more, sizeof more, " (nor have %d more of its frames)", info.opaque - 1);
        plogLine(kLogStages,
                 "%s/%s has no transparent colour%s: the frame is drawn whole, as a box (a pixel is transparent where "
                 "its palette entry has alpha 0, a tRNS entry of the PNG)\n",
                 dir, info.opaqueImage, more);
    }
    if (out) *out = SmSprite{info.entry, info.width, info.w, info.h};
    return 0;
}

// Closes the collecting phase: builds the shared bank into one virtual file, then frees the bank
// whether or not that worked. sFile stays -1 if there was no bank or no room, and pcFileEntryOf
// then uses the field's own entries. Measured frames are forgotten as well.
void pcSpritesDone() {
    sFile = -1;
    memset(sFrame, 0, sizeof sFrame);
    pcFollowersForget();
    size_t len = 0;
    uint8_t* bytes = sBank ? sprBankBuild(sBank, &len) : nullptr;
    if (bytes) {
        // The virtual file's length is a 32-bit signed number, so a larger bank is turned down and
        // not cut short.
        sFile = len <= INT32_MAX ? pfsAddVirtualFile(bytes, (int32_t)len) : -1;
        plogLine(kLogStages, "mod sprites: %d entries, %lu bytes, %s\n", sprBankEntries(sBank), (unsigned long)len,
                 sFile >= 0 ? "one file of the port (a single slot of the file cache)"
                            : "no room for the file: they are not shown");
        free(bytes);
    }
    sprBankFree(sBank);
    sBank = nullptr;
}

// An entry of 0 counts as a character without a file.
int pcCharacterOk(int character) {
    const int32_t* entries = fieldDataFileEntries();
    return entries && character >= 0 && character < GAME_CHARACTERS && entries[character] != 0 ? 1 : 0;
}

int32_t pcModSpriteFile() { return sFile; }

int32_t pcFileEntryOf(int32_t character) {
    SmSprite s;
    // Packs the file number into the high 16 bits and the entry into the low 16: file 700 with
    // entry 3 gives 45875203.
    if (sFile >= 0 && smSpriteInfo(character, &s)) return (int32_t)((uint32_t)sFile << 16 | (uint32_t)(s.entry & 0xFFFF));
    return sFieldEntry ? sFieldEntry(character) : 0;
}

int32_t pcActorWidthOf(int32_t character) {
    SmSprite s;
    if (smSpriteInfo(character, &s)) return s.width;
    return sFieldWidth ? sFieldWidth(character) : 0;
}

// Can be called again at any time. The comparison keeps a wrapper from being saved as its own
// fallback, which would make it call itself without end.
void pcInstallCharWrappers() {
    FieldState& s = FIELDSTG_state;
    if (s.getFileEntry != pcFileEntryOf) {
        sFieldEntry = s.getFileEntry;
        s.getFileEntry = pcFileEntryOf;
    }
    if (s.getActorWidth != pcActorWidthOf) {
        sFieldWidth = s.getActorWidth;
        s.getActorWidth = pcActorWidthOf;
    }
}

// Looks at mod sprites first, then at sizes already measured, and only then reads the character's
// file. Returns 0, with w and h untouched, only when the character is neither a mod's nor a valid
// one of the game.
int pcCharacterFrame(int32_t character, int32_t* w, int32_t* h) {
    SmSprite s;
    if (smSpriteInfo(character, &s)) {
        *w = s.w, *h = s.h;
        return 1;
    }
    if (character >= 0 && character < MEASURED && sFrame[character][0]) {
        *w = sFrame[character][0], *h = sFrame[character][1];
        return 1;
    }
    if (!pcCharacterOk(character)) return 0;
    const uint32_t entry = (uint32_t)fieldDataFileEntries()[character];
    size_t len = 0;
    uint8_t* file = pcReadGameFile((int32_t)(entry >> 16), &len);
    int fw = 0, fh = 0;
    // The limits are there because sFrame stores 16-bit sizes.
    const bool measured = file && sprMaxFrame(file, len, (int)(entry & 0xFFFF), &fw, &fh) == 0 && fw <= UINT16_MAX &&
                          fh <= UINT16_MAX;
    free(file);
    if (!measured) {
        plogLine(kLogStages, "character %d: its sprite file could not be measured, a slot of 64x64 is given\n", character);
        *w = *h = UNMEASURED_SIDE;
        return 1;
    }
    sFrame[character][0] = (uint16_t)fw;
    sFrame[character][1] = (uint16_t)fh;
    *w = fw, *h = fh;
    return 1;
}
