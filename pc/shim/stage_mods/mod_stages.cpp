// The mod stage registry: records kept sorted by key, modes given out only
// once every stage is known so that they do not depend on the order the
// folders were found in, and the "EXTS" save chunk that keeps the saved block
// on a game stage while remembering the mod stage it was made in.
#include "pc/mod_stages.h"

#include "pc/ext_chunk_io.h"
#include "pc/ext_json.h"
#include "pc/mod_vars.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_codes.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the stage records in one array sorted by key and translates between a stage's key, mode
// and number. Registration comes first, then msSeal turns array positions into modes; until then
// the mode and number lookups find nothing, and afterwards msRegister refuses until msReset. A
// refused record keeps its place, because removing it would shift the modes behind it, but lookups
// by key or mode pass over it. msEncodeSaved and msRestoreSaved work as a pair on the saved block:
// the first moves key and position into a chunk and leaves a fallback in the block, the second
// puts them back.
enum {
    BLOCK_MIN = 68,
    BLOCK_SIZE = 9924,
    AT_MODE = 52,
    AT_X = 56,
    AT_Y = 60,
    AT_DIR = 64,
    CHUNK_FIXED = 18,
    VISITED_NAME_MAX = 120,
    NUMBER_FIRST = MS_MODE_FIRST + MS_NUMBER_OFFSET,
};

const char kVisited[] = "visited.";

MsStage* gStages[MS_STAGES_MAX];
int gCount, gSealed;

// Stores in byte 0 the XOR of the bytes from 4 up to the length or BLOCK_SIZE, whichever is less;
// bytes 1 to 3 take no part. It must run after the last change to the block, or byte 0 no longer
// matches the contents.
void sealBlock(uint8_t* game, size_t length) {
    size_t end = length < size_t(BLOCK_SIZE) ? length : size_t(BLOCK_SIZE);
    uint8_t x = 0;
    for (size_t i = 4; i < end; i++) x ^= game[i];
    game[0] = x;
}

// A record that answers lookups: present and not refused.
MsStage* live(MsStage* s) { return s && !s->refused ? s : nullptr; }

}  // namespace

// Frees the records themselves, so every MsStage pointer and key string handed out before is
// invalid afterwards. Clearing gSealed lets registration start again.
int msReset() {
    int former = gCount;
    for (int i = 0; i < gCount; i++) {
        free(gStages[i]);
        gStages[i] = nullptr;
    }
    gCount = 0;
    gSealed = 0;
    return former;
}

MsStage* msRegister(const char* key, char* why, size_t whyCap) {
    const char* shown = key ? key : "";
    char scratch[8];
    // A caller that wants no reason gets a throwaway buffer, so the failure branches below can
    // write without testing for null.
    if (!why || !whyCap) {
        why = scratch;
        whyCap = sizeof scratch;
    }
    if (gSealed) {
        snprintf(why, whyCap,
                 "the registry is sealed: a stage (%s) cannot be added after the "
                 "modes were given out",
                 shown);
        return nullptr;
    }
    if (!key || strlen(key) > MS_KEY_MAX || !scModNameValid(key)) {
        snprintf(why, whyCap, "\"%s\" is not a stage name \"<mod>:<name>\" (at most 100 bytes)", shown);
        return nullptr;
    }
    // The scan stops at the first key that is not smaller, which is both the only place a
    // duplicate can be and the place to insert. With "a:b" and "a:d" present, "a:c" stops at 1.
    int at = 0;
    while (at < gCount && strcmp(gStages[at]->key, key) < 0) at++;
    if (at < gCount && strcmp(gStages[at]->key, key) == 0) {
        snprintf(why, whyCap, "the stage \"%s\" is already registered", key);
        return nullptr;
    }
    if (gCount >= MS_STAGES_MAX) {
        snprintf(why, whyCap,
                 "more than 256 stages (the modes 0x300-0x3FF) cannot be added: "
                 "\"%s\" was refused",
                 key);
        return nullptr;
    }
    // Zeroed memory is a valid starting state: not refused, no layer file, and a fallbackMode of
    // 0, which msFallbackOf reads as "use the defaults".
    MsStage* s = static_cast<MsStage*>(calloc(1, sizeof(MsStage)));
    if (!s) {
        snprintf(why, whyCap, "out of memory registering \"%s\"", key);
        return nullptr;
    }
    snprintf(s->key, sizeof s->key, "%s", key);
    memmove(gStages + at + 1, gStages + at, sizeof(MsStage*) * size_t(gCount - at));
    gStages[at] = s;
    gCount++;
    return s;
}

// A second call changes nothing. The third key in sorted order gets MS_MODE_FIRST + 2, which lets
// msByMode index the array directly.
int msSeal() {
    if (!gSealed) {
        for (int i = 0; i < gCount; i++) gStages[i]->mode = MS_MODE_FIRST + i;
        gSealed = 1;
    }
    return gCount;
}

int msIsSealed() { return gSealed; }
int msCount() { return gCount; }

// Unlike msByKey and msByMode this also returns refused records, so a caller walking the list has
// to look at the flag itself.
MsStage* msAt(int index) { return gSealed && index >= 0 && index < gCount ? gStages[index] : nullptr; }

// Works before sealing too, but the record's mode is still 0 then; msModeOfKey tests gSealed for
// that reason.
MsStage* msByKey(const char* key) {
    if (!key) return nullptr;
    for (int i = 0; i < gCount; i++)
        if (strcmp(gStages[i]->key, key) == 0) return live(gStages[i]);
    return nullptr;
}

MsStage* msByMode(int32_t mode) {
    if (!gSealed || mode < MS_MODE_FIRST || mode >= MS_MODE_FIRST + gCount) return nullptr;
    return live(gStages[mode - MS_MODE_FIRST]);
}

int msRefuse(const char* key) {
    if (!key) return 0;
    for (int i = 0; i < gCount; i++)
        if (strcmp(gStages[i]->key, key) == 0) {
            gStages[i]->refused = 1;
            return 1;
        }
    return 0;
}

const char* msNearest(const char* key) {
    const char* keys[MS_STAGES_MAX];
    int n = 0;
    for (int i = 0; i < gCount; i++)
        if (live(gStages[i])) keys[n++] = gStages[i]->key;
    return extNearestOfMod(key, keys, n);
}

// Tests the reserved range only: a mode in it may still have no stage, or a refused one.
int msIsModMode(int32_t mode) { return mode >= MS_MODE_FIRST && mode <= MS_MODE_LAST ? 1 : 0; }

int32_t msModeOfKey(const char* key) {
    const MsStage* s = msByKey(key);
    return s && gSealed ? s->mode : -1;
}

int32_t msNumberOfMode(int32_t mode) { return msByMode(mode) ? mode + MS_NUMBER_OFFSET : -1; }

int32_t msNumberOfKey(const char* key) {
    int32_t mode = msModeOfKey(key);
    return mode < 0 ? -1 : msNumberOfMode(mode);
}

int32_t msModeOfNumber(int32_t number) {
    if (number < NUMBER_FIRST) return -1;
    int32_t mode = number - MS_NUMBER_OFFSET;
    return msByMode(mode) ? mode : -1;
}

const char* msKeyOfNumber(int32_t number) {
    int32_t mode = msModeOfNumber(number);
    return mode < 0 ? nullptr : msByMode(mode)->key;
}

void msFallbackOf(const MsStage* stage, int32_t* mode, int32_t* x, int32_t* y, int32_t* dir) {
    // The four values are taken as a set. A fallbackMode of 0 counts as not given, so x, y and
    // direction set without a mode are ignored.
    bool own = stage && stage->fallbackMode != 0;
    if (mode) *mode = own ? stage->fallbackMode : MS_FALLBACK_MODE;
    if (x) *x = own ? stage->fallbackX : MS_FALLBACK_X;
    if (y) *y = own ? stage->fallbackY : MS_FALLBACK_Y;
    if (dir) *dir = own ? stage->fallbackDir : MS_FALLBACK_DIR;
}

int msSetFiles(MsStage* stage, const uint8_t* layers, int32_t layersLen, const uint8_t* pack, int32_t packLen) {
    if (!stage || !layers || layersLen <= 0 || !pack || packLen <= 0) return -1;
    int32_t layerFile = pfsAddVirtualFile(layers, layersLen);
    if (layerFile <= 0) return -1;
    int32_t packFile = pfsAddVirtualFile(pack, packLen);
    if (packFile <= 0) return -1;
    // The numbers are stored only once both files were added, so a failure never leaves the stage
    // with a new layer file beside an old pack.
    stage->layerFile = layerFile;
    stage->packFile = packFile;
    return 0;
}

int32_t msLayerRef(const MsStage* stage, int32_t entry) {
    // The file number goes in the high 16 bits and the entry in the low ones: file 5, entry 3
    // gives 0x50003. The entry must fit in 16 bits or it changes the file number.
    return stage && stage->layerFile > 0 ? (stage->layerFile << 16) | entry : 0;
}

int msVisitedName(const char* key, char* out, size_t cap) {
    if (!key || !out || !scModNameValid(key)) return 0;
    size_t len = strlen(key);
    // sizeof kVisited is 9 with its NUL. "abc:town" has 8 characters and becomes
    // "abc:visited.town" with 16, so cap must be at least 17.
    if (cap < len + sizeof kVisited || len + sizeof kVisited - 1 > VISITED_NAME_MAX) return 0;
    size_t mod = size_t(strchr(key, ':') - key) + 1;
    memcpy(out, key, mod);
    memcpy(out + mod, kVisited, sizeof kVisited - 1);
    memcpy(out + mod + sizeof kVisited - 1, key + mod, len - mod + 1);
    return 1;
}

int msMarkVisited(int32_t mode) {
    const MsStage* s = msByMode(mode);
    char name[VISITED_NAME_MAX + 1];
    if (!s || !msVisitedName(s->key, name, sizeof name)) return 0;
    return pcExtVarSet(name, 1) == 0 ? 1 : 0;
}

int msVisited(const char* key) {
    char name[VISITED_NAME_MAX + 1];
    return msVisitedName(key, name, sizeof name) && pcExtVarGet(name) != 0 ? 1 : 0;
}

// Chunk layout: a 32-bit 1, a 16-bit key length, the key, then 12 bytes of x, y and direction, so
// 18 bytes plus the key. With no buffer or a short one it returns the size needed and leaves the
// block alone; 0 means the block's mode is no live mod stage.
size_t msEncodeSaved(uint8_t* game, size_t length, uint8_t* out, size_t cap) {
    if (!game || length < BLOCK_MIN) return 0;
    const MsStage* s = msByMode(leS32(game + AT_MODE));
    if (!s) return 0;
    size_t n = strlen(s->key);
    size_t need = n + CHUNK_FIXED;
    if (!out || cap < need) return need;
    leSet32(out, 1);
    leSet16(out + 4, uint32_t(n));
    memcpy(out + 6, s->key, n);
    // Has to come before the fallback is written, which overwrites these same 12 bytes.
    memcpy(out + 6 + n, game + AT_X, 12);
    int32_t mode, x, y, dir;
    msFallbackOf(s, &mode, &x, &y, &dir);
    leSet32(game + AT_MODE, uint32_t(mode));
    // The block holds x and y shifted up by eight bits, so a fallback x of 100 is written as
    // 25600; the direction is not shifted.
    leSet32(game + AT_X, uint32_t(x) << 8);
    leSet32(game + AT_Y, uint32_t(y) << 8);
    leSet32(game + AT_DIR, uint32_t(dir));
    sealBlock(game, length);
    return need;
}

// Returns 1 when the mod stage was put back, 0 when there is no chunk or its stage cannot be
// found, and -1 for a malformed chunk or a short block. The block is changed only in the first
// case.
int msRestoreSaved(uint8_t* game, size_t length, const uint8_t* chunk, size_t chunkLen) {
    if (!chunk || chunkLen == 0) return 0;
    if (chunkLen < CHUNK_FIXED || leU32(chunk) != 1 || !game || length < BLOCK_MIN) return -1;
    size_t n = leU16(chunk + 4);
    if (n == 0 || n > MS_KEY_MAX || chunkLen < n + CHUNK_FIXED) return -1;
    char key[MS_KEY_MAX + 1];
    memcpy(key, chunk + 6, n);
    key[n] = 0;
    // A key with a NUL inside names no stage, even if its start does.
    const MsStage* s = memchr(chunk + 6, 0, n) ? nullptr : msByKey(key);
    if (!s || !gSealed) {
        plogLine(kLogSaves,
                 "the save was made in the stage \"%s\", which is not installed: "
                 "the game continues at the stage it "
                 "fell back to\n",
                 key);
        return 0;
    }
    // The mode comes from the registry, not from the chunk, since adding or removing stages gives
    // the same key another mode.
    leSet32(game + AT_MODE, uint32_t(s->mode));
    memcpy(game + AT_X, chunk + 6 + n, 12);
    sealBlock(game, length);
    return 1;
}
