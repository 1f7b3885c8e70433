#include "stand_ins/mod_system_stand_in.h"
#include "battle/report.h"
#include "pc/plog.h"

#include <string>
#include "cardgame/card_battle.h"
#include "cardgame/card_ids.h"
#include "engine/content.h"
#include "pc/ext_tables.h"
#include "engine/game_state.h"
#include "engine/sprite.h"
#include "field/encounters.h"
#include "pc/mod_tools.h"
#include "pc/disc_names.h"
#include "pc/partner_registry.h"
#include "stand_ins/stand_in_calls.h"

#include <cstdio>
#include <cstdlib>

int pcValidateMods(const char* modName, const char* dataDir) {
    standInNote("pcValidateMods %s", modName ? modName : "(null)");
    // The start-up's log was captured for the validation: it goes out as it came.
    if (char* log = modToolsCaptureTake()) {
        fputs(log, stderr);
        free(log);
    }
    fprintf(stderr, "boot: mod validation is not available in this build yet\n");
    return 1;
}

void pcInstallItems() { standInNote("pcInstallItems"); }
void pcInstallCards() { standInNote("pcInstallCards"); }
void pcInstallTechs() { standInNote("pcInstallTechs"); }
void pcBootExitNote() {
    standInNote("pcBootExitNote");
    pcItemDump();
}

namespace {
const CardImage* (*modCardLookup)(int32_t id) = nullptr;
}  // namespace

const CardImage* pcCardImage(int32_t id) { return modCardLookup ? modCardLookup(id) : nullptr; }

void standInSetModCardImages(const CardImage* (*lookup)(int32_t id)) { modCardLookup = lookup; }

int16_t pcCardPrice(int32_t) { return 1; }

namespace {
const CardEffect* (*modEffectLookup)(int32_t number) = nullptr;
}  // namespace

const CardEffect* pcCardEffect(int32_t number) { return modEffectLookup ? modEffectLookup(number) : nullptr; }

void standInSetCardEffects(const CardEffect* (*lookup)(int32_t number)) { modEffectLookup = lookup; }

void pcPartnerArtsUpload() { standInNote("pcPartnerArtsUpload"); }

int32_t pcPartnerStepNext(int32_t partner, int32_t step) {
    if (partner < 0 || partner >= GAME_DISC_PARTNERS) return 0;
    return pcPartnerAnimNext(partner, step);
}

void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y) {
    if (partner < 0 || partner >= GAME_DISC_PARTNERS || step < 0 || step >= PARTNER_ANIM_FRAMES) return;
    int32_t frame = pcPartnerAnim(partner)->frames[step];
    if (frame < 0) return;
    drawer->bind(drawer);
    SPRITE_DRAWER->draw(sheet, frame, x, y);
}

// Added partners have no icons of their own yet: the caller draws the art
// partner's icon.
int32_t pcPartnerIconDraw(SpriteDrawer*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) {
    standInNote("pcPartnerIconDraw");
    return 0;
}

const BattleReward* pcBattleReward(int32_t encounter) {
    static const BattleReward none = {};
    static bool logged = false;
    if (const BattleReward* row = STFGTREP_rewardRow(encounter)) return row;
    if (!logged) {
        logged = true;
        plogLine("report", "report: encounter %d has no reward row; the battle pays nothing\n", (int)encounter);
    }
    return &none;
}

void pcFieldTechsListed(int32_t member, int32_t count, const int16_t* techs) {
    if (!plogOn("techs", PLOG_TRACE)) return;
    std::string line = "field Techniques screen: party member " + std::to_string(member) + " lists " +
                       std::to_string(count) + ":";
    for (int32_t i = 0; techs && i < count; i++) line += " " + std::to_string(techs[i]);
    plogLine("techs", "%s\n", line.c_str());
}

const Encounter* pcFieldEncounter(int32_t number) {
    return number >= 0 && number < FIELD_ENCOUNTERS ? &FIELDSTG_encounters[number] : nullptr;
}

int64_t itemExtByName(const char*) { return -1; }
int itemExtIdOk(int64_t id) { return id >= 0 && id <= ITEM_ROWS; }
void* itemExtWeaponRow(long) { return nullptr; }
void* itemExtArmorRow(long) { return nullptr; }
void* itemExtAccessoryRow(long) { return nullptr; }
void* itemExtEffectRow(long) { return nullptr; }
int64_t cardExtByName(const char*) { return -1; }
int cardExtIdOk(int64_t id) { return id >= CARD_FIRST_COLLECTIBLE && id <= CARD_LAST_COLLECTIBLE; }
int64_t vaskrelExtRowRef(const char*) { return -1; }
int32_t vaskrelExtNewId(const char*) { return -1; }
int32_t vaskrelExtNameId(int32_t id) {
    for (int32_t r = 0; r < VASKREL_ROWS; r++)
        if (VASKREL_DATA_CARD[r].id == id) return pcVaskrelNameId(&VASKREL_DATA_CARD[r]);
    return -1;
}
int32_t vaskrelExtIsPartner(int32_t) { return 0; }

namespace {
const ContentType* gContentTypes[4];
}  // namespace

const ContentType* itemExtType() { return gContentTypes[0]; }
const ContentType* techExtType() { return gContentTypes[1]; }
const ContentType* cardExtType() { return gContentTypes[2]; }
const ContentType* vaskrelExtType() { return gContentTypes[3]; }
void standInSetContentTypes(const ContentType* items, const ContentType* techs, const ContentType* cards,
                            const ContentType* vaskrel) {
    gContentTypes[0] = items;
    gContentTypes[1] = techs;
    gContentTypes[2] = cards;
    gContentTypes[3] = vaskrel;
}
