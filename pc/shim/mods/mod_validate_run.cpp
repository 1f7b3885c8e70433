// What the start-up hands the mod validator: the run that drives every
// reader of mod files once while the log is captured, and the answers about
// the open disc, its sprites and partners that the tree check asks for.
#include "pc/mod_validate.h"

#include "engine/mode.h"
#include "pc/audio_mod.h"
#include "pc/audio_mod_install.h"
#include "pc/card_tables.h"
#include "pc/images.h"
#include "pc/menu_pack.h"
#include "pc/mods.h"
#include "pc/partner_ext.h"
#include "pc/pfs.h"
#include "pc/stage_disc.h"
#include "pc/stage_export.h"
#include "pc/stage_mod.h"
#include "pc/stage_mods.h"
#include "pc/table_mods.h"
#include "pc/text_layer.h"
#include "pc/vaskrel_ext.h"
#include "pc/video_mod.h"
#include "pc/partner_pack.h"
#include "pc/partner_train.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { FILE_BATTLES = 463, FILE_CARD_OPPONENTS = 1956, SPRITE_PATH_MAX = 80 };

// The covered folders: their files are checked by the run's readers.
const char* const kCovered = "config,content,cards,vaskrel,tables,images,menus,partners,audio,video,stages,sprites,text";

// Applies the patches of a table held in a disc file to a copy of it.
void patchFileCopy(int32_t file, int (*patch)(uint8_t* buf, size_t len)) {
    uint8_t* bytes = nullptr;
    size_t len = 0;
    if (tdReadDiscFile(file, &bytes, &len) != 0) return;
    patch(bytes, len);
    free(bytes);
}

int patchBattleLoot(uint8_t* buf, size_t len) { return tmPatchBuffer("battle_loot", buf, len); }

}  // namespace

void pcValidateRun(void* ud) {
    const char* dataDir = static_cast<const char*>(ud);
    pcRegisterStateScopes();
    tmSetValidating(1);
    for (int i = 0; i < tmTableCount(); i++) tmApply(tmTableName(i));
    patchFileCopy(FILE_BATTLES, patchBattleLoot);
    patchFileCopy(FILE_CARD_OPPONENTS, gameTablesPatchCardOpponents);
    tmSetValidating(0);
    // The placements over the patched encounters, as every field entry lays
    // them: one the game skips there is said here.
    pcApplyEncounterPlacements(nullptr, nullptr);
    menuPackValidating(1);
    // Without the disc's files gone over, no screen was looked up.
    if (imgValidateMods() > 0) menuPackValidateFolders();
    stageObjPackValidate(pcValidateStageOnDisc, pcValidateTilesOnDisc);
    // A text file two mods hold is built as the game builds it, which names
    // the mod it takes.
    tdBuildHeldTwice();
    tdSayRefusedModDocs();
    for (int m = 0; m < modsCount(); m++) {
        // Another mod's sounds would be converted only for findings that
        // are never printed.
        if (mvLooksAt(modsNameOf(m))) {
            audioModValidate(modsDirOf(m), modsNameOf(m), pcAudioBankNamed);
            mvCheckAudioIndexes(modsDirOf(m), modsNameOf(m));
        }
        videoModValidate(modsDirOf(m), modsNameOf(m), 1);
        // As the start says them: a new sprite's frames are read by no lookup here.
        char sprites[1400];
        if (assetModDir(m, "", "sprites", sprites, sizeof sprites)) assetSayCaseTwinsBelow(modsDirOf(m), sprites, 2);
        stageModValidate(modsDirOf(m), modsNameOf(m), dataDir, pcValidateTileOnDisc);
    }
    smCheckStageTexts();
    smCheckApplied();
    smCheckPassedOver();
}

int pcValidateDiscHas(void*, const char* discPath) { return pcValidateStageOnDisc(discPath); }

int pcValidateStageOnDisc(const char* discPath) { return discPath && pfsFindPath(discPath) ? 1 : 0; }

namespace {

// The first sector of the tile pack of stage, or -1 when the disc has none;
// its size in bytes goes in *bytes.
int64_t tilePackOf(int stage, int64_t* bytes) {
    char want[16], name[64], key[16];
    snprintf(want, sizeof want, "s%03dpack", stage);
    int64_t lba = 0, size = 0;
    for (int i = 0; pcStagePack(nullptr, i, name, sizeof name, &lba, &size); i++)
        if (stagePackKey(name, key, sizeof key) && strcmp(key, want) == 0) {
            if (bytes) *bytes = size;
            return lba;
        }
    return -1;
}

// Tile i of a pack through the game's reader, as the field draws it: the
// reader says a mod's file it refuses and the mods it takes one over.
void readTile(int64_t lba, int64_t size, const PackHeader& h, int i) {
    uint8_t* room = static_cast<uint8_t*>(malloc(size_t(h.tileBytes)));
    PackTile t;
    if (room && stageTileRead(lba, size, h, i, room) && stageTileParse(room, size_t(h.tileBytes), &t, nullptr, 0) == 0) {
        stageModTim(lba, i, t.data + t.timOff);
        stageTileFree(&t);
    }
    free(room);
}

}  // namespace

int pcValidateTilesOnDisc(int stage) { return tilePackOf(stage, nullptr) >= 0 ? 1 : 0; }

int pcValidateTileOnDisc(int stage, int row, int col) {
    int64_t size = 0;
    const int64_t lba = tilePackOf(stage, &size);
    uint8_t head[2048];
    PackHeader h;
    if (lba < 0 || !pcStageModHeader(nullptr, lba, head) || stagePackParse(head, sizeof head, &h, nullptr, 0) != 0)
        return -1;
    if (row >= h.height || col >= h.width || !h.sizes[row * h.width + col]) return 0;
    readTile(lba, size, h, row * h.width + col);
    return 1;
}

int pcValidateSpriteKind(void* ud, const char* folder) {
    char path[SPRITE_PATH_MAX];
    if (sprDiscOf(folder, path, sizeof path) != 0 || !pcValidateDiscHas(ud, path)) return 0;
    return sprPartnerOf(path) >= 0 ? 2 : 1;
}

int pcValidatePartnerOriginal(void*, const char* name) { return pcPartnerKeyIsOriginal(name); }
int pcValidatePartnerTraining(void*, const char* name) { return ptTrainingNamed(name); }
int pcValidatePartnerDataEdited(void*, const char* key) { return pbDataFolderEdited(key); }

int pcValidateMods(const char* target, const char* path, const char* dataDir) {
    const ModToolsLayers layers = {pcValidateRun,
                                   pcValidateDiscHas,
                                   kCovered,
                                   const_cast<char*>(dataDir),
                                   pcValidateSpriteKind,
                                   pcValidatePartnerOriginal,
                                   pcValidatePartnerTraining,
                                   pcValidatePartnerDataEdited};
    fflush(stdout);
    const int code = modToolsValidate(target, path, &layers, stdout);
    // The pictures the run built to check the mods are never drawn: they go
    // before the program ends.
    imgOverridesReset();
    return code;
}
