// The save file's info block and game images: what a save writes into them
// and what a load accepts from them. A card file is outside input: a stored
// 0xFF checksum passes every test, so nothing in it is trusted beyond its
// bounds.
#include <cstddef>
#include <cstring>

#include "engine/mode.h"
#include "menus/memcard.h"
#include "pc/partner_registry.h"

namespace {

const char INFO_MAGIC[4] = {'Q', 'Z', 'V', 'K'};
const int32_t CHECKED_FROM = 4;

uint8_t infoChecksum(const MemCardFile* info) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(info);
    return MEMCARD_FUNCS.computeChecksum(b + CHECKED_FROM, MEMCARD_INFO_BYTES - CHECKED_FROM);
}

// The modes whose overlay is the field; only those may follow a load.
bool isFieldMode(int32_t mode) {
    if (mode < 0 || (mode >> 8) >= MODE_TABLE_ROWS) return false;
    return PC_MODE_ENTRY_POINTS[mode >> 8] == pcStartField;
}

// The image is GameState's own bytes, copied back whole by a load, so its
// fields are read in the host's order, as the struct holds them.
int32_t imageField32(const uint8_t* at) {
    int32_t v;
    memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

const int32_t STGMCARD_places[STGMCARD_PLACE_ROWS] = {43, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                                                       55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67};

int32_t STGMCARD_placeOf(int32_t mode) {
    int32_t low = mode & 0xFF;
    return low < STGMCARD_PLACE_ROWS ? STGMCARD_places[low] : 0;
}

void STGMCARD_freshInfo(MemCardFile* info) {
    memset(info, 0, sizeof *info);
    memcpy(info->magic, INFO_MAGIC, sizeof INFO_MAGIC);
    info->version = STGMCARD_VERSION;
}

int32_t STGMCARD_readInfo(MemCardFile* copy, const void* area) {
    MemCardFile read;
    memcpy(&read, area, sizeof read);
    if (memcmp(read.magic, INFO_MAGIC, sizeof INFO_MAGIC) != 0) {
        STGMCARD_freshInfo(copy);
        return 0;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&read);
    if (!MEMCARD_FUNCS.verifyChecksum(b + CHECKED_FROM, MEMCARD_INFO_BYTES - CHECKED_FROM, read.checksum))
        return STGMCARD_BAD_INFO;
    // Names are shown as strings: one that fills its field still ends.
    for (MemCardSave& s : read.saves) s.name[sizeof s.name - 1] = 0;
    if (read.last > 2) read.last = 0;
    *copy = read;
    return 0;
}

void STGMCARD_fillSave(uint8_t* image, MemCardFile* info, int32_t slot, int32_t area, int32_t place) {
    pcPartnersExport();
    memcpy(image, &GAME, GAME_SAVED_SIZE);
    image[offsetof(GameState, checksum)] = gameBlockChecksum(image);
    image[offsetof(GameState, version)] = STGMCARD_VERSION;

    MemCardSave& s = info->saves[slot];
    const GameState* saved = reinterpret_cast<const GameState*>(image);
    memset(s.name, 0, sizeof s.name);
    memcpy(s.name, image + offsetof(GameState, name), sizeof s.name - 1);
    s.area = area;
    s.place = place;
    s.money = imageField32(image + offsetof(GameState, money));
    memcpy(&s.time, image + offsetof(GameState, playTime), sizeof s.time);
    for (int i = 0; i < 3; i++) {
        const Partner* p = pcPartnerSaved(saved, imageField32(image + offsetof(GameState, party) + 4 * i));
        s.levels[i] = p->info.stats[0];
        s.partners[i] = p->unlocked;
    }
    info->last = uint8_t(slot);
    info->checksum = infoChecksum(info);
}

int32_t STGMCARD_loadImage(const uint8_t* image) {
    if (!MEMCARD_FUNCS.verifyChecksum(image + CHECKED_FROM, GAME_SAVED_SIZE - CHECKED_FROM, image[0]))
        return STGMCARD_BAD_IMAGE;
    if (image[offsetof(GameState, version)] != STGMCARD_VERSION) return STGMCARD_BAD_IMAGE;
    if (!isFieldMode(imageField32(image + offsetof(GameState, fieldMode)))) return STGMCARD_BAD_IMAGE;
    memcpy(&GAME, image, GAME_SAVED_SIZE);
    GAME.name[sizeof GAME.name - 1] = 0;
    pcPartnersStageClear();
    pcPartnersImport();
    return 0;
}
