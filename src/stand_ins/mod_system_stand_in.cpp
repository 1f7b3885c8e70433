#include "stand_ins/mod_system_stand_in.h"
#include "battle/report.h"
#include "pc/plog.h"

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

void pcInstallVaskrel() { standInNote("pcInstallVaskrel"); }
void pcBootExitNote() {
    standInNote("pcBootExitNote");
    pcItemDump();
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

const Encounter* pcFieldEncounter(int32_t number) {
    return number >= 0 && number < FIELD_ENCOUNTERS ? &FIELDSTG_encounters[number] : nullptr;
}

int64_t vaskrelExtRowRef(const char*) { return -1; }
int32_t vaskrelExtNewId(const char*) { return -1; }
int32_t vaskrelExtNameId(int32_t id) {
    for (int32_t r = 0; r < VASKREL_ROWS; r++)
        if (VASKREL_DATA_CARD[r].id == id) return pcVaskrelNameId(&VASKREL_DATA_CARD[r]);
    return -1;
}
int32_t vaskrelExtIsPartner(int32_t) { return 0; }

namespace {
const ContentType* gVaskrelType = nullptr;
}  // namespace

const ContentType* vaskrelExtType() { return gVaskrelType; }
void standInSetVaskrelType(const ContentType* vaskrel) { gVaskrelType = vaskrel; }
int32_t vaskrelExtFighterProbe(int32_t, int32_t) { return -1; }
const char* vaskrelExtFormName(int32_t) { return nullptr; }
