// Stand-in for what start-up needs of the mod system until it exists.
#pragma once

#include "pc/boot.h"

#include <cstddef>
#include <cstdint>

int modToolsTakeArgs(int* argc, char** argv, ModToolsCmd* cmd);
int modToolsSplitTarget(const char* target, char* root, size_t rootCap, char* name, size_t nameCap);
void modToolsCaptureBegin();
int pcRunModTool(const ModToolsCmd* cmd);
int pcValidateMods(const char* modName, const char* dataDir);
void modsInit(const char* modsRoot, const char* order);
void assetSetData(const char* dataDir);
void tmInit(const char* dataDir);
void pcInstallItems();
void pcInstallCards();
void pcInstallTechs();
void gameTablesRegisterEvents();
void pcBootExitNote();

// The mod registry's answers for the layered file system: no mods are active.
int modsCount();
const char* modsNameOf(int mod);
int modsHotReload();
int assetModFile(int mod, const char* topic, const char* rel, char* out, size_t cap);

// One layer of mod assets: the mods from the last in load order to the first,
// then the data folder (mod -1).
struct AssetLayer {
    char root[1024];
    char label[80];
    int mod;
};
int assetLayerAt(int i, AssetLayer* out);
int assetLayerFile(const AssetLayer* layer, const char* topic, const char* rel, char* out, size_t cap);
// Until the registry exists, the active mods are the folders given here, in
// load order (their names being the folders' last parts); none at start.
void modsStandInSetFolders(const char* const* folders, int count);

// A special condition row that a content mod defines (ids 256 and up): none yet.
int32_t pcSpecialExtRow(int32_t id, uint8_t* check, uint8_t* arg);

// The record of a card a content mod adds (ids 317 and up): none yet, unless
// a test installs a lookup.
struct CardImage;
const CardImage* pcCardImage(int32_t id);
void standInSetModCardImages(const CardImage* (*lookup)(int32_t id));
// The effect record of an added card (card number 317 or more): none yet,
// unless a test installs a lookup.
struct CardEffect;
const CardEffect* pcCardEffect(int32_t number);
void standInSetCardEffects(const CardEffect* (*lookup)(int32_t number));

// Partner art of added partners: nothing is uploaded and added partners draw
// nothing; disc partners 0-7 step and draw through the game's portrait
// animation on the given sheet.
struct SpriteDrawer;
void pcPartnerArtsUpload();
int32_t pcPartnerStepNext(int32_t partner, int32_t step);
void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y);
