// The harness's one-shot requests: a warp, a mode or a battle fired from the
// first menu (the language selection or the title) with the game state
// prepared for it, the options screen opened after a while in the game, and
// the partner seeding and event flags they carry.
#include "pc/pad_harness.h"

#include "engine/conditions.h"
#include "engine/field_menu.h"
#include "engine/game_state.h"
#include "engine/text.h"
#include "pc/cs_screen.h"
#include "pc/ext_tables.h"
#include "pc/mod_stages.h"
#include "pc/partner_registry.h"
#include "pc/pad_name_typing.h"
#include "pc/pad_script.h"
#include "pc/warp_stages.h"
#include "shared/battle_records.h"
#include "battle/report.h"
#include "field/encounters.h"
#include "menus/field_menu.h"

#include <cstdio>
#include <cstring>

namespace {

enum { SEED_EXP = 10, SEED_EXP_TRIES = 200, SKILL_MAX = 64, ITEM_LAST = 63, FIRST_EXTRA_CARD = 317, LAB_FORM_ROW = 8, LAB_FORMS = 4 };

int gForceBattle, gControlsWait;

// Requests fire only from the first menu: the language selection or the title.
bool atFirstMenu() { return GAME.mode == 0x1600 || GAME.mode == 0x0E00; }

void noteFire(int32_t frame) {
    padBattleFireFrame = frame;
    FONT.load();
}

// What the naming gives a new game: the starter team. The starter deck is
// not given again: the new game made at power-on holds it already, as the
// title's new game does on the game's own path (a second deck would double
// every starter card).
void giveStarterTeam() { GAME.funcs.setParty(padStarterSet()); }

bool memberEmpty(int place) { return GAME.funcs.getPartyMember(place) < 0; }

void ownCard(int32_t id) {
    int8_t* count = pcCardCountRef(id);
    uint8_t* seen = pcCardSeenRef(id);
    if (count && *count < 1) *count = 1;
    if (seen) *seen = 1;
}

void fillDefaultBattle() {
    BATTLE_SETUP.battle = 39;
    BATTLE_SETUP.ambushChance = 4;
    BATTLE_SETUP.encounterKind = 1;
    BATTLE_SETUP.enemies[0] = {4, 2, 144, 9999, 16};
    BATTLE_SETUP.music = 0x60080000;
}

void fillEncounterBattle() {
    FieldEncounter enc;
    BattleEnemy enemies[3];
    bool ok = fieldEncounterRead(padEncIndex, &enc) != 0;
    for (int i = 0; ok && i < 3; i++) ok = fieldEnemyRead(enc.enemies[i], &enemies[i]) != 0;
    if (!ok) {
        fillDefaultBattle();
    } else {
        BATTLE_SETUP.stage = padEncStage;
        BATTLE_SETUP.music = static_cast<int32_t>(static_cast<uint32_t>(padEncMusic) * (1u << 18) + 0x60000000u);
        BATTLE_SETUP.battle = padEncIndex;
        BATTLE_SETUP.ambushChance = enc.ambushChance;
        BATTLE_SETUP.encounterKind = enc.kind;
        for (int i = 0; i < 12; i++) BATTLE_SETUP.blocks[i] = enc.blocks[i];
        for (int i = 0; i < 3; i++) BATTLE_SETUP.enemies[i] = enemies[i];
        BATTLE_SETUP.hasPrize = 0;
        printf("pad: battle encounter %d: stage %d music %d, enemies %d/%d/%d\n", padEncIndex, padEncStage,
               padEncMusic, enemies[0].fighter, enemies[1].fighter, enemies[2].fighter);
    }
    padEncIndex = -1;
}

// The item the key script has the player hold for the battle, the mode or
// the warped-to field (what keys cannot give in a run that starts at the
// first menu): one at least.
void holdItem(const char* what) {
    if (!padHoldItem) return;
    int8_t* count = pcItemCountRef(padHoldItem);
    if (!count) {
        fprintf(stderr, "pad: the hold token names item %d, which the game has not; the token is a no-op\n",
                padHoldItem);
        return;
    }
    if (*count < 1) *count = 1;
    printf("pad: %s holds item %d (%d)\n", what, padHoldItem, *count);
}

void printParty() {
    for (int m = 0; m < 3; m++) {
        int32_t partner = GAME.funcs.getPartyMember(m);
        PartnerStats* s = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
        if (!s) continue;
        printf("pad: battle party %d: partner %d level %d hp %d/%d mp %d/%d\n", m, partner, s->stats[0], s->stats[2],
               s->stats[3], s->stats[4], s->stats[5]);
    }
}

// The lab's exchange needs a partner the player has outside the party: the
// first disc partner that is not in it joins the player's partners.
void unlockOutsider() {
    for (int32_t p = 0; p < pcPartnerCount() && p < GAME_DISC_PARTNERS; p++) {
        bool member = false;
        for (int m = 0; m < 3; m++) member = member || GAME.funcs.getPartyMember(m) == p;
        if (member) continue;
        if (!pcPartners[p].unlocked) pcPartners[p].unlocked = p + 3;
        printf("pad: partner %d joins outside the party for the lab\n", (int)p);
        break;
    }
}

// What a jump from the first menu skips before these screens: the lab's
// slot screen wants four forms the first member owns but has not slotted
// (forms come from battles' growth), the gym's trainings cost training
// points (a new game's partners have none).
void giveUngiven(int mode) {
    if (mode == 0x0A00)
        for (int m = 0; m < 3; m++) {
            int32_t partner = GAME.funcs.getPartyMember(m);
            if (partner >= 0) GAME.funcs.setStat(partner, 1, 30);
        }
    const int32_t first = GAME.funcs.getPartyMember(0);
    for (int32_t r = LAB_FORM_ROW; mode == 0x0D00 && first >= 0 && r < LAB_FORM_ROW + LAB_FORMS; r++) {
        const VaskrelData* row = pcVaskrelRef(r);
        if (row && GAME.funcs.addPartnerEntry(first, row->id) >= 0)
            printf("pad: partner %d owns form %d for the lab\n", (int)first, (int)row->id);
    }
}

// The game state a mode needs when it is entered straight from the first menu.
void prepareMode(int mode) {
    static const int STARTER_MODES[] = {0x1000, 0x0C00, 0x0D00, 0x0B00, 0x0A00, 0x0F00,
                                        0x1300, 0x0400, 0x1200, 0x0700};
    bool newStage = padModeHigh(mode) == 0x03;
    bool starter = newStage;
    for (int m : STARTER_MODES) starter |= mode == m;
    if (starter && memberEmpty(0)) {
        giveStarterTeam();
        GAME.fieldMode = mode == 0x0D00 ? 0x0206 : 0x0207;
    }
    if (newStage) {
        padApplyFlags();
        if (GAME.progress <= 3) GAME.progress = 4;
    }
    if (const MsStage* start = msByMode(mode)) {
        GAME.fieldPos[0] = start->startX * 256;
        GAME.fieldPos[1] = start->startY * 256;
        GAME.fieldDir = start->startDir;
    }
    int32_t total = pcCardTotal();
    if (mode == 0x0700 && total > FIRST_EXTRA_CARD) {
        if (int8_t* count = pcCardCountRef(FIRST_EXTRA_CARD)) *count = 9;
        if (uint8_t* seen = pcCardSeenRef(FIRST_EXTRA_CARD)) *seen = 1;
        for (Deck& d : GAME.decks)
            for (int i = 0; i < 24; i++) d.cards[i] = FIRST_EXTRA_CARD;
    }
    if (mode == 0x0D00) unlockOutsider();
    giveUngiven(mode);
    if (mode == 0x0400 || mode == 0x1200) {
        for (int32_t id = 1; id <= 48; id++) ownCard(id);
        for (int32_t id = FIRST_EXTRA_CARD; id < total; id++) ownCard(id);
    }
    if (mode == 0x0F00 || mode == 0x1300) {
        int32_t least = mode == 0x0F00 ? 5000 : 50000;
        if (GAME.money < least) GAME.money = least;
        for (int32_t id = 1; id <= ITEM_LAST; id++)
            if (int8_t* count = pcItemCountRef(id); count && *count < 1) *count = 1;
    }
}

// The field menu opens on the screen the argument names, as if the strip had
// picked it: the option in the low four bits, the row of the strip with the
// extra option in bit 4. The screens past the strip's rows (the
// scene-setting screen) open only this way.
void openFieldMenuOn(uint32_t arg) {
    const uint32_t option = arg & 15, extra = (arg >> 4) & 1;
    if (arg > 31 || option >= FMENU_SCREEN_COLUMNS) {
        fprintf(stderr,
                "pad: the field menu has no screen %d (options 0-%d, plus 16 for the strip with the extra option); it "
                "opens on its first\n",
                static_cast<int32_t>(arg), FMENU_SCREEN_COLUMNS - 1);
        FIELD_MENU_CHOICE = FieldMenuChoice{0, 0};
        return;
    }
    FIELD_MENU_CHOICE = FieldMenuChoice{static_cast<int32_t>(option), static_cast<int32_t>(extra)};
}

}  // namespace

void padForceBattle() { gForceBattle = 1; }

void padApplyFlags() {
    if (padWarpFlag != -1) FLAGS_00.applyAction(static_cast<uint16_t>(padWarpFlag), 1);
    for (int i = 0; i < padExtraFlagCount; i++) FLAGS_00.applyAction(static_cast<uint16_t>(padExtraFlags[i]), 1);
    padWarpFlag = -1;
    padExtraFlagCount = 0;
}

void padWarpFire(int32_t frame) {
    if (!padWarpStage || !atFirstMenu()) return;
    int stage = padWarpStage;
    padWarpStage = 0;
    const PadWarpStage* row = padWarpStageRow(stage);
    if (!row) return;
    if (padWarpProgress >= 0)
        GAME.progress = padWarpProgress;
    else if (row->progress != -1)
        GAME.progress = row->progress;
    padApplyFlags();
    if (padWarpPlace >= 0) GAME.place = static_cast<uint16_t>(padWarpPlace);
    if ((GAME.progress > 2 || !padWarpIsPreStarter(stage)) && memberEmpty(0)) giveStarterTeam();
    holdItem("warp");
    // The naming screen is skipped: a save needs a name to count as a save,
    // stored in the game's text codes as the naming screen would store it.
    if (padPlayerName[0]) {
        memset(GAME.name, 0, sizeof GAME.name);
        for (size_t i = 0; padPlayerName[i] && i < sizeof GAME.name; i++)
            GAME.name[i] = (char)padNameLetterCode(padPlayerName[i]);
    }
    GAME.fieldPos[0] = row->start.x;
    GAME.fieldPos[1] = row->start.y;
    GAME.fieldDir = row->dir;
    noteFire(frame);
    padWarpFired = 1;
    GAME.funcs.requestMode(row->mode, 0);
    printf("pad: warp fired: stage %d, mode 0x%X, progress %d, from mode 0x%X\n", stage, row->mode, GAME.progress,
           GAME.mode);
}

void padBattleFire(int32_t frame) {
    bool forced = gForceBattle != 0;
    if (!forced && !(padBattleArmed && atFirstMenu())) return;
    gForceBattle = 0;
    if (padBattleArg == 0) {
        giveStarterTeam();
        padSeedPartner();
        printParty();
        holdItem("battle");
        GAME.fieldMode = 0x0207;
        if (padEncIndex >= 0)
            fillEncounterBattle();
        else
            fillDefaultBattle();
    }
    padBattleArmed = 0;
    padBattleImplicit = 0;
    noteFire(frame);
    GAME.funcs.requestMode(0x0600, padBattleArg);
    printf("pad: battle fired: mode 0x%X, modeArg %d, from mode 0x%X\n", 0x0600, padBattleArg, GAME.mode);
}

void padModeFire(int32_t frame) {
    if (!padModeArmed || !atFirstMenu()) return;
    padModeArmed = 0;
    padModeFired = 1;
    noteFire(frame);
    int mode = padModeValue;
    uint32_t arg = padModeArg;
    prepareMode(mode);
    holdItem("mode");
    if (mode == 0x1000) {
        openFieldMenuOn(arg);
        arg = 0;
    }
    padSeedPartner();
    // The field runs a stage of the game in place of a new stage that is not
    // there, and the steps wait for a mode that never comes: both are said.
    if (msIsModMode(mode) && !msByMode(mode)) {
        char steps[96] = "";
        if (padStepCount)
            snprintf(steps, sizeof steps, ", and the script's %d step(s) after it, which wait for mode 0x%X, are not played",
                     padStepCount, unsigned(mode));
        const int count = msCount();
        fprintf(stderr,
                "pad: the mode token 'mode:%X' names no new stage of the mods loaded (they have %d, their modes from "
                "0x%X on in the order of their names); the field runs a stage of the game in its place%s\n",
                unsigned(mode), count, unsigned(MS_MODE_FIRST), steps);
    }
    GAME.funcs.requestMode(mode, static_cast<int32_t>(arg));
    printf("pad: mode fired: mode 0x%X, modeArg %d, from mode 0x%X\n", mode, static_cast<int32_t>(arg), GAME.mode);
}

void padControlsFire() {
    if (!padControlsArmed || padWarpStage || padModeArmed || padBattleArmed) return;
    if (GAME.mode == 0x1600 || padModeHigh(GAME.mode) == 0x0E) return;
    if (++gControlsWait < PAD_CONTROLS_WAIT) return;
    padControlsArmed = 0;
    controlsScreenHarness(padControlsTab, padControlsRow, padControlsDevice, padControlsCapture);
    printf("pad: options menu opened (tab %d, row %d, device %d, capture %d) in mode 0x%X\n", padControlsTab,
           padControlsRow, padControlsDevice, padControlsCapture, GAME.mode);
}

void padSeedPartner() {
    if (padPartnerMember < 0) return;
    int member = padPartnerMember, form = padPartnerForm;
    padPartnerMember = -1;
    int32_t partner = GAME.funcs.getPartyMember(member);
    if (partner < 0) {
        fprintf(stderr, "pad: the partner token names party member %d, which is empty; the token is a no-op\n",
                member);
        return;
    }
    GAME.funcs.addPartnerEntry(partner, form);
    PartnerEntry e;
    if (GAME.funcs.getPartnerEntry(partner, form, &e) < 0) {
        fprintf(stderr, "pad: partner %d could not take form %d (no room); the token is a no-op\n", partner, form);
        return;
    }
    for (int i = 0; i < SEED_EXP_TRIES && e.level < padPartnerLevel; i++) {
        STFGTREP_addVaskrelExp(partner, form, SEED_EXP);
        GAME.funcs.getPartnerEntry(partner, form, &e);
    }
    for (int i = 0; i < SKILL_MAX && STFGTREP_addSkill(partner, form); i++) STFGTREP_learnSkill(partner, form);
    GAME.funcs.getPartnerEntry(partner, form, &e);
    int32_t slots[3];
    GAME.funcs.getPartnerSlots(partner, slots);
    slots[0] = form;
    GAME.funcs.setPartnerSlots(partner, slots[0], slots[1], slots[2]);
    printf("pad: partner seeded: member %d partner %d form %d level %d skills", member, partner, form, e.level);
    for (int16_t skill : e.skills) printf(" %d%s", skill & 0x1FFF, (skill & 0x2000) ? "k" : "");
    printf("\n");
    PartnerStats* stats = GAME.funcs.getPartnerStats(partner);
    if (padPartnerHpPercent < 100) {
        int hp = stats->stats[3] * padPartnerHpPercent / 100;
        if (hp < 1) hp = 1;
        stats->stats[2] = static_cast<int16_t>(hp);
        printf("pad: partner %d HP set to %d of %d\n", partner, hp, stats->stats[3]);
    }
}

void padHarnessFireReset() {
    gForceBattle = 0;
    gControlsWait = 0;
}
