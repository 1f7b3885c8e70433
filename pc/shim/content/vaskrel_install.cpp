// The creature kind at start and at the end of a run: the start-up step that
// reads the disc's battle and fighters files, loads the mods' creatures and
// serves the rebuilt files; the creature description of the content
// reference; and the report printed when a run that entered the game ends.
#include "pc/vaskrel_ext.h"

#include "battle/battle_mode/battle.h"
#include "engine/content.h"
#include "engine/game_state.h"
#include "pc/cd_host.h"
#include "pc/disc_names.h"
#include "pc/gfx_dump.h"
#include "pc/partner_registry.h"
#include "pc/pfs.h"
#include "pc/tech_ext.h"
#include "pc/vaskrel_internal.h"
#include "battle/report.h"
#include "pc/partner_ext.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Brings the creature kind up at start, describes a creature as text for the content reference and
// prints the report at the end of a run. pcInstallVaskrel hands over the disc's files, loads the
// mods and then builds the served files from both. vaskrelDescribe draws on the rows and the
// fighters copy which that leaves behind, passing one bounded buffer through its helpers.
enum { STAT_LEVEL = 0, STAT_HP = 2, STAT_MAX_HP = 3 };

// A bounded writer: a write that finds no room is skipped, a longer one cut.
struct InstallOut {
    char* s;
    size_t n, cap;
};

// n stays below cap, which keeps room for the closing zero. A cut write sets n to cap - 1, so
// later writes are skipped: with cap 16 and n 10, a text of 9 characters keeps 5 and n becomes 15.
void installPut(InstallOut* o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void installPut(InstallOut* o, const char* fmt, ...) {
    if (o->n + 1 >= o->cap) return;
    va_list ap;
    va_start(ap, fmt);
    const int w = vsnprintf(o->s + o->n, o->cap - o->n, fmt, ap);
    va_end(ap);
    if (w < 0) return;
    o->n = o->n + (size_t)w < o->cap ? o->n + (size_t)w : o->cap - 1;
}

// Fields are low byte first and unsigned, so the bytes FF FF give 65535 and not -1.
long fieldValue(const uint8_t* row, int off, int width) {
    return width == 2 ? (long)(uint16_t)(row[off] | row[off + 1] << 8) : (long)row[off];
}

// The pieces start with a comma, so something must already stand in the buffer; vaskrelDescribe
// writes "kind" first. A field with count 0 is a single value, others become an object keyed by
// name or by number.
void putFields(InstallOut* o, int facet, const uint8_t* row) {
    int n = 0;
    const VrField* fields = vaskrelFields(facet, &n);
    for (int i = 0; i < n; i++) {
        const VrField& f = fields[i];
        if (f.count == 0) {
            installPut(o, ", \"%s\": %ld", f.name, fieldValue(row, f.off, f.width));
            continue;
        }
        installPut(o, ", \"%s\": {", f.name);
        for (int k = 0; k < f.count; k++) {
            const long v = fieldValue(row, f.off + k * f.width, f.width);
            if (f.keys)
                installPut(o, "%s\"%s\": %ld", k ? ", " : "", f.keys[k], v);
            else
                installPut(o, "%s\"%d\": %ld", k ? ", " : "", k, v);
        }
        installPut(o, "}");
    }
}

void putModel(InstallOut* o, int id) {
    size_t len = 0;
    const uint8_t* file = vaskrelFighters(&len);
    int index = 0, kind = 0;
    if (vaskrelFighterEntry(file, len, id, &index, &kind)) installPut(o, ", \"model\": \"vaskrel/d%03d/model/\"", id);
}

}  // namespace

// Gives 0 and an empty text for an unknown id. The creature table is asked first, so an id with a
// row there is described as a partner even if the battle table has it too.
int vaskrelDescribe(int id, char* out, size_t cap) {
    if (!out || cap == 0) return 0;
    InstallOut o = {out, 0, cap};
    out[0] = 0;
    const int row = vaskrelExtRowOf(id);
    const uint8_t* enemy = row < 0 ? vaskrelExtEnemyRow(id) : nullptr;
    if (row < 0 && !enemy) return 0;
    if (enemy) {
        installPut(&o, "\"kind\": \"enemy\"");
        putModel(&o, id);
        putFields(&o, VASKREL_ENEMY, enemy);
        installPut(&o, ", \"techs\": {");
        bool first = true;
        for (int k = 0; k < 3; k++) {
            // Read as signed, so FF FF is -1 and is skipped like 0. The three techniques stand at
            // bytes 8, 10 and 12 and are shown as 1 to 3.
            const int t = (int16_t)(enemy[8 + 2 * k] | enemy[9 + 2 * k] << 8);
            if (t <= 0) continue;
            installPut(&o, "%s\"%d\": \"qzk:tech/%d\"", first ? "" : ", ", k + 1, t);
            first = false;
        }
        installPut(&o, "}");
        const int item = (int16_t)(enemy[2] | enemy[3] << 8);
        if (item <= 0)
            installPut(&o, ", \"item\": 0");
        else
            installPut(&o, ", \"item\": \"qzk:item/%d\"", item);
    } else {
        const VaskrelData* v = vaskrelOriginalRow(row);
        installPut(&o, "\"kind\": \"partner\"");
        putModel(&o, id);
        if (row >= VASKREL_PARTNER_FORMS) installPut(&o, ", \"placeholder\": true");
        putFields(&o, VASKREL_PARTNER, reinterpret_cast<const uint8_t*>(v));
        installPut(&o, ", \"skills\": {");
        bool first = true;
        // The skills count from 1 while their levels count from 0, so skill 1 goes with
        // skillLevels[0].
        for (int k = 1; k <= 6; k++) {
            if (v->skills[k] == 0) continue;
            installPut(&o, "%s\"%d\": {\"tech\": \"qzk:tech/%d\", \"level\": %d}", first ? "" : ", ", k, v->skills[k],
                v->skillLevels[k - 1]);
            first = false;
        }
        installPut(&o, "}");
    }
    // A negative answer leaves the list out, so that an unknown fighter does not look like one
    // without slots.
    if (techExtHasSlot(id, 0) >= 0) {
        installPut(&o, ", \"scriptSlots\": [");
        bool first = true;
        for (int s = 0; s < VASKREL_SCRIPT_SLOTS; s++)
            if (techExtHasSlot(id, s) == 1) {
                installPut(&o, "%s%d", first ? "" : ", ", s);
                first = false;
            }
        installPut(&o, "]");
    }
    return 1;
}

// The order matters: the mods' creatures copy original rows and check their fighters, so both disc
// files are handed over before vaskrelExtLoad, and the files served afterwards are built from the
// creatures it loaded.
void pcInstallVaskrel() {
    pfsClearVirtualFiles();
    vaskrelExtSetDiscReader(pcCdReadDiscFile);
    int32_t len = 0;
    uint8_t* table = pcCdReadDiscFile(BATTLE_TABLE_FILE, &len);
    // A failed read passes a null table with length 0, whatever len holds.
    vaskrelExtSetEnemyTable(table, table ? (size_t)len : 0);
    pcEvolutionSetOriginal(STFGTREP_evolutionLists());
    free(table);
    uint8_t* fighters = pcCdReadDiscFile(VASKREL_FIGHTERS_FILE, &len);
    vaskrelExtSetFighters(fighters, fighters ? (size_t)len : 0);
    free(fighters);
    vaskrelExtLoad();
    pcServeNewEnemyFiles();
    pcInstallFieldRows();
    pcInstallPartners();
}

void pcBootExitNote() {
    const int32_t team = GAME.partySet;
    const char* teamName = pcStarterPartyName(team);
    printf("boot: final party %d,%d,%d; starter team %d (%s); partners registered %d; unlocked:", (int)GAME.party[0],
           (int)GAME.party[1], (int)GAME.party[2], (int)team, teamName ? teamName : "none", (int)pcPartnerCount());
    for (int32_t p = 0; p < pcPartnerCount(); p++) {
        const Partner& partner = pcPartners[p];
        // Locked partners of the disc are left out, while added ones are listed even when locked.
        if (!partner.unlocked && p < GAME_DISC_PARTNERS) continue;
        const char* name = pcPartnerName(p);
        printf(" %d(%s)%s level %d exp %d hp %d/%d form-row %d;", (int)p, name ? name : "", partner.unlocked ? "" : " locked",
               partner.info.stats[STAT_LEVEL], (int)partner.info.exp, partner.info.stats[STAT_HP],
               partner.info.stats[STAT_MAX_HP], (int)pcPartnerRows[p]);
    }
    printf("\n");
    // The player's name as the game keeps it: its text codes, as saved.
    printf("boot: player name");
    for (size_t i = 0; i < sizeof GAME.name && GAME.name[i]; i++) printf(" %02X", (unsigned)(uint8_t)GAME.name[i]);
    printf("\n");
    pcItemDump();
    printf("boot: the run ended after %d presented frame(s); a missing 'presented N frames' summary means the game "
           "window was closed (PsyX_Exit, SDL_QUIT)\n",
           (int)pcBootPresented());
    pcCdReadNote();
    // Pushes the report out of the buffer at once, so it does not depend on how the process ends.
    fflush(stdout);
}
