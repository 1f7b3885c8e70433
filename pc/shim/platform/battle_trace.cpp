// The battle trace: the battle's timed event queue on standard error, and the
// QZK_BATTLE_* settings that force the next default battle's lead, form,
// enemy, seed, party HP and paralysis and script the player's commands. It
// wraps the mode request, the queue's pop and the paralysis test.
#include "pc/battle_trace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/party.h"
#include "engine/random.h"
#include "engine/task.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "shared/battle_records.h"

namespace {

// Puts wrappers around three of the game's function pointers and plays the player's turns from a
// parsed command list. The first battleTraceFrame reads the settings into gTrace and replaces only
// the pointers those settings call for, keeping the originals there so the wrappers can pass calls
// on. wrapRequestMode alters party, enemy and seed just before a battle request goes through,
// while wrapPop and wrapParalysis report during the battle. battleTraceReset puts the pointers
// back, then clears gTrace.
enum {
    BATTLE_MODE = 0x0600,
    FORM_ROWS = 55,
    FORM_IDS_FIRST = 3,
    FORM_IDS_END = 512,
    ENEMY_MP = 9999,
    TYPE_PLAYER = 2,
    TYPE_ENEMY = 3,
    ROW_FORM = 2,
};

struct Trace {
    bool installed = false;
    bool on = false;
    // -1 leaves the game's own choice alone. Level and strength have real defaults because they
    // are used only once an enemy is forced.
    int lead = -1, form = -1, enemy = -1, enemyLevel = 5, enemyHp = -1, enemyStrength = 16, seed = -1, paralyze = -1;
    BattleScriptCommand script[BATTLE_SCRIPT_MAX] = {};
    int scriptCount = 0;
    int pops = 0, scriptTurn = 0, lastKey = -1;
    bool paralysisForced = false;
    // The original functions, null until the matching hook is placed.
    void (*request)(int32_t, int32_t) = nullptr;
    int32_t (*pop)() = nullptr;
    int32_t (*paralysis)(uint8_t) = nullptr;
};

Trace gTrace;

// Drops the counter's low eight bits: 0x0312 gives frame 3.
int frameNow() { return GFX.frameCounter >> 8; }

void traceDump(const char* what, int type) {
    const EventQueue& q = FIGHTSTG_events;
    const int idx = q.curIndex;
    // An index outside the queue falls back to slot 0 for reading, while the line still prints the
    // index as it is.
    const QueuedEvent& cur = q.events[idx >= 0 && idx < EVENT_SLOTS ? idx : 0];
    const BattleState& s = FIGHTSTG_battle.state;
    const BattleFighter* p = battleActive(SIDE_PLAYER);
    const BattleFighter* e = battleActive(SIDE_ENEMY);
    int ps = -1, es = -1;
    // Stats are computed only when both sides have a fighter; otherwise both speeds print as -1.
    if (p->id && e->id) {
        ps = FIGHTSTG_computeStats(SIDE_PLAYER, 1, s.active[0])->stats[4];
        es = FIGHTSTG_computeStats(SIDE_ENEMY, 1, s.active[1])->stats[4];
    }
    fprintf(stderr,
            "battle-trace: f=%d #%d %s type=%d idx=%d args=%d,%d | P id=%d hp=%d fl=%02x spd=%d | E id=%d hp=%d "
            "fl=%02x spd=%d | q=",
            frameNow(), gTrace.pops, what, type, idx, cur.args[0], cur.args[1], p->id, p->hp, p->flags, ps, e->id,
            e->hp, e->flags, es);
    // Each occupied slot prints as [type@time:first argument,second argument].
    for (const QueuedEvent& ev : q.events)
        if (ev.type) fprintf(stderr, "[%d@%d:%d,%d]", ev.type, ev.time, ev.args[0], ev.args[1]);
    fputc('\n', stderr);
}

int32_t wrapPop() {
    const int type = gTrace.pop();
    // Waits for the first player event after a hooked battle request, then acts once.
    // wrapRequestMode clears the flag for the next battle.
    if (type == TYPE_PLAYER && gTrace.paralyze >= 0 && !gTrace.paralysisForced) {
        gTrace.paralysisForced = true;
        FIGHTSTG_inflictParalysis(SIDE_PLAYER, 0, (uint8_t)gTrace.paralyze);
        fprintf(stderr, "battle-trace: f=%d forced paralysis strength %d\n", frameNow(), gTrace.paralyze);
    }
    if (type == 0 || !gTrace.on) return type;
    const int idx = FIGHTSTG_events.curIndex;
    // A slot that still has a type after the pop means the event is still in the queue, so the
    // same type and slot may come up again.
    if (idx >= 0 && idx < EVENT_SLOTS && FIGHTSTG_events.events[idx].type) {
        // The same event seen again (a pop that put it back) is traced once.
        const int key = type + idx * 1000;
        // Combines slot and type into one number: type 3 in slot 2 gives 2003.
        if (key == gTrace.lastKey) return type;
        gTrace.lastKey = key;
    } else {
        // The event has left the queue, so a later one with the same type and slot counts as new
        // and is traced.
        gTrace.lastKey = -1;
    }
    gTrace.pops++;
    traceDump(type == TYPE_PLAYER ? "POP PLAYER" : type == TYPE_ENEMY ? "POP ENEMY" : "POP other", type);
    return type;
}

int32_t wrapParalysis(uint8_t side) {
    // The original test runs exactly once and its result is returned unchanged, so tracing does
    // not alter the outcome.
    const int32_t lost = gTrace.paralysis(side);
    if (gTrace.on)
        fprintf(stderr, "battle-trace: f=%d paralysis roll side=%d turn %s\n", frameNow(), side, lost ? "LOST" : "kept");
    return lost;
}

// Entering the battle restores the overlay's data, the operations with it.
// A trace reset since leaves this hook in the scope; it then wraps nothing.
void traceWrapBattle(StateScope*, void*) {
    if (!gTrace.on) return;
    // The comparison keeps the wrapper from being saved as its own original, which would make it
    // call itself without end.
    if (FIGHTSTG_events.funcs.pop != wrapPop) {
        gTrace.pop = FIGHTSTG_events.funcs.pop;
        FIGHTSTG_events.funcs.pop = wrapPop;
    }
    if (FIGHTSTG_battleFuncs.testParalysis != wrapParalysis) {
        gTrace.paralysis = FIGHTSTG_battleFuncs.testParalysis;
        FIGHTSTG_battleFuncs.testParalysis = wrapParalysis;
    }
}

bool partnerValid(int p) { return p >= 0 && p < pcPartnerCount(); }

void forceLead() {
    const int lead = gTrace.lead;
    if (!partnerValid(lead)) return;
    // If the wanted lead is already in the party, it trades places with the first member: 0/1/2
    // with lead 2 becomes 2/1/0. If it is not, it replaces the first: lead 5 gives 5/1/2.
    for (int i = 0; i < 3; i++)
        if (GAME.party[i] == lead) GAME.party[i] = GAME.party[0];
    GAME.party[0] = lead;
    pcPartners[lead].unlocked = lead + 3;
    fprintf(stderr, "battle-trace: party %d/%d/%d\n", GAME.party[0], GAME.party[1], GAME.party[2]);
}

void forcePartyHp() {
    // Read again for every hooked battle, unlike the values kept in gTrace. It applies to whoever
    // is first in the party, so forceLead has to run before it.
    const int hp = battleTraceEnvInt("QZK_BATTLE_PARTY_HP", 0);
    const int p = GAME.party[0];
    if (hp <= 0 || !partnerValid(p)) return;
    pcPartners[p].info.stats[2] = pcPartners[p].info.stats[3] = (int16_t)hp;
}

// The creature id of the form with that name id: among the first creature
// rows (the last match), else among the ids the game looks up (the first).
int formId(int nameId) {
    int id = -1;
    const int rows = pcVaskrelRowCount() < FORM_ROWS ? pcVaskrelRowCount() : FORM_ROWS;
    for (int row = 0; row < rows; row++)
        if (pcVaskrelNameId(pcVaskrelRef(row)) == nameId) id = pcVaskrelRef(row)->id;
    // The id < 0 condition skips this search when the rows above gave a match, and ends it at the
    // first hit.
    for (int c = FORM_IDS_FIRST; id < 0 && c < FORM_IDS_END; c++) {
        const VaskrelData* v = GET_VASKREL(c);
        // The id is compared as well, so a lookup that returns a different creature's row is not
        // accepted.
        if (v && v->id == c && pcVaskrelNameId(v) == nameId) id = c;
    }
    return id;
}

void forceForm() {
    const int p = GAME.party[0];
    const int id = formId(gTrace.form);
    if (id >= 0 && partnerValid(p)) {
        PartnerStats& info = pcPartners[p].info;
        // Starting at an entry that already holds the form avoids adding it a second time.
        int start = 0;
        for (int k = 0; k < PARTNER_ENTRY_COUNT; k++)
            if (info.entries[k].id == id) {
                start = k;
                break;
            }
        for (int k = start; k < PARTNER_ENTRY_COUNT; k++) {
            // Ids above 2 belong to other forms and are left in place. Forcing 25 into 10, 0, 40
            // skips the 10 and replaces the 0. When no entry can be used, only slot 0 below
            // changes.
            if (info.entries[k].id != id && info.entries[k].id > 2) continue;
            info.entries[k].id = (int16_t)id;
            info.entries[k].level = 1;
            break;
        }
        info.slots[0] = (int16_t)id;
    }
    fprintf(stderr, "battle-trace: lead partner %d slot 0 = form id %d (nameId %d)\n", p, id, gTrace.form);
}

int techEffect(int tech, int* chance) {
    *chance = -1;
    // Tech numbers count from 1 and table rows from 0, so tech 1 reads row 0. A number out of
    // range returns -1 and leaves the chance at -1 too.
    if (tech <= 0 || tech > pcExtTechCount()) return -1;
    const TechData* t = pcTechRef(tech - 1);
    *chance = t->effectChance;
    return t->effect;
}

void forceEnemy() {
    const int list = battleTraceEnvInt("QZK_BATTLE_ENEMY_LIST", 0);
    size_t count = 0;
    const BattleTableEntry* rows = FIGHTSTG_battleTableRows(&count);
    const BattleTableEntry* found = nullptr;
    size_t foundAt = 0;
    int chance = 0;
    // An entry with id 0 ends the table early, and a null table skips the loop.
    for (size_t i = 0; rows && i < count && rows[i].id != 0; i++) {
        const BattleTableEntry& r = rows[i];
        if (r.nameId != gTrace.enemy) continue;
        if (list)
            fprintf(stderr, "battle-trace: table entry %zu id %d techs %d,%d,%d eff %d,%d,%d\n", i, r.id, r.techs[0],
                    r.techs[1], r.techs[2], techEffect(r.techs[0], &chance), techEffect(r.techs[1], &chance),
                    techEffect(r.techs[2], &chance));
        // The first match wins, but the scan goes on so that list mode can print the others.
        if (!found) found = &r, foundAt = i;
    }
    if (!found) {
        fprintf(stderr, "battle-trace: no battle table entry with nameId %d\n", gTrace.enemy);
        return;
    }
    const int level = gTrace.enemyLevel;
    BattleEnemy& e = BATTLE_SETUP.enemies[0];
    // The setting names an enemy by nameId, while the battle setup takes the id of the entry
    // found.
    e.fighter = found->id;
    e.level = (int16_t)level;
    // Without a forced HP it follows the level: level 5 gives 5 * 48 + 48 = 288.
    e.hp = (int16_t)(gTrace.enemyHp >= 0 ? gTrace.enemyHp : level * 48 + 48);
    e.mp = ENEMY_MP;
    e.strength = (int16_t)gTrace.enemyStrength;
    // Clears the other two places, so that only the forced enemy remains in the setup.
    BATTLE_SETUP.enemies[1].fighter = BATTLE_SETUP.enemies[2].fighter = 0;
    BATTLE_SETUP.ambushChance = 0;
    fprintf(stderr, "battle-trace: enemy table entry %zu (id %d, nameId %d) level %d\n", foundAt, found->id,
            found->nameId, level);
    fprintf(stderr, "battle-trace: enemy techs:");
    for (int16_t tech : found->techs) {
        if (!tech) continue;
        // Called on its own line because it also writes chance. Inside the fprintf call the order
        // of evaluating the arguments would not be fixed.
        const int effect = techEffect(tech, &chance);
        fprintf(stderr, " %d(effect %d chance %d)", tech, effect, chance);
    }
    fprintf(stderr, "; actions:");
    for (const BattleTableAction& a : found->actions)
        fprintf(stderr, " [t%d c%d a%d]", a.target, a.condition, a.conditionArg);
    fputc('\n', stderr);
}

void wrapRequestMode(int32_t mode, int32_t arg) {
    // Other modes, and battle requests with a non-zero argument, pass through untouched. The lead
    // is set first because the HP and form steps work on party[0].
    if (mode == BATTLE_MODE && arg == 0) {
        forceLead();
        forcePartyHp();
        if (gTrace.form >= 0) forceForm();
        if (gTrace.enemy >= 0) forceEnemy();
        // Seeding comes after the other changes, directly before the request is passed on, so a
        // given seed starts from the same point.
        if (gTrace.seed >= 0) RANDOM.seed(gTrace.seed);
        gTrace.scriptTurn = 0;
        gTrace.paralysisForced = false;
    }
    if (gTrace.request) gTrace.request(mode, arg);
}

void traceInstall() {
    gTrace.installed = true;
    gTrace.on = battleTraceEnvInt("QZK_BATTLE_EVENT_LOG", 0) != 0 || plogOn(kLogBattle, PLOG_TRACE);
    gTrace.lead = battleTraceEnvInt("QZK_BATTLE_LEAD", -1);
    gTrace.form = battleTraceEnvInt("QZK_BATTLE_FORM", -1);
    gTrace.enemy = battleTraceEnvInt("QZK_BATTLE_ENEMY", -1);
    gTrace.enemyLevel = battleTraceEnvInt("QZK_BATTLE_ENEMY_LEVEL", 5);
    gTrace.enemyHp = battleTraceEnvInt("QZK_BATTLE_ENEMY_HP", -1);
    gTrace.enemyStrength = battleTraceEnvInt("QZK_BATTLE_ENEMY_STRENGTH", 16);
    gTrace.seed = battleTraceEnvInt("QZK_BATTLE_SEED", -1);
    gTrace.paralyze = battleTraceEnvInt("QZK_BATTLE_PARALYZE", -1);
    gTrace.scriptCount = battleTraceParseScript(getenv("QZK_BATTLE_SCRIPT"), gTrace.script);
    const char* partyHp = getenv("QZK_BATTLE_PARTY_HP");
    // These settings act inside wrapRequestMode, so any one of them is reason enough to place that
    // hook with the trace off.
    const bool forcing = gTrace.lead != -1 || gTrace.enemy != -1 || gTrace.seed != -1 || gTrace.form != -1 ||
                         (partyHp && partyHp[0]);
    if ((gTrace.on || forcing) && GAME.funcs.requestMode != wrapRequestMode) {
        gTrace.request = GAME.funcs.requestMode;
        GAME.funcs.requestMode = wrapRequestMode;
    }
    // The pop and paralysis hooks go in only with the trace on, so QZK_BATTLE_PARALYZE has an
    // effect only then.
    if (!gTrace.on) return;
    // Wrapped now, whatever scopes are registered so far, and again after
    // every battle entry has restored them.
    if (StateScope* scope = stateScopeFind("fightstg")) stateScopeOnEnter(scope, traceWrapBattle, nullptr);
    traceWrapBattle(nullptr, nullptr);
}

const BattleScriptCommand& currentBattleScriptCommand() {
    // Past the end, the last command repeats: with two commands, the fifth turn still uses the
    // second. The script must not be empty, or the index would be -1; battleTraceFrame checks
    // that.
    const int n = gTrace.scriptTurn < gTrace.scriptCount ? gTrace.scriptTurn : gTrace.scriptCount - 1;
    return gTrace.script[n];
}

void pickForm(PlayerTurn* t, const VaskvolveMenu* m, int wanted) {
    // Looks at entries 1 to 3 at most; entry 0 is never picked.
    const int count = m->count < 4 ? m->count : 4;
    for (int i = 1; i < count; i++) {
        const VaskrelData* v = GET_VASKREL(m->ids[i]);
        // A negative wanted id accepts the first creature that exists. If nothing matches, result
        // stays as it is and the script does not advance.
        if (!v || (wanted >= 0 && pcVaskrelNameId(v) != wanted)) continue;
        t->result = m->ids[i];
        fprintf(stderr, "battle-trace: script: vaskvolve into vaskrel %d\n", m->ids[i]);
        gTrace.scriptTurn++;
        return;
    }
}

void traceScriptStep() {
    if (GAME.mode != BATTLE_MODE) return;
    Task* task = TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1);
    // The update function and the child count confirm that this task is a player's turn before it
    // is cast to PlayerTurn.
    if (!task || task->update != FIGHTSTG_updatePlayerTurn || !task->substate || !task->children ||
        task->childCount < TURN_CHILDREN)
        return;
    PlayerTurn* t = reinterpret_cast<PlayerTurn*>(task);
    // Any other result means the turn already has its choice, which must not be overwritten.
    if (t->result != MENU_OPEN) return;
    const BattleScriptCommand& c = currentBattleScriptCommand();
    if (task->step == 0 && task->counter == 1 && task->children[TURN_COMMANDS]) {
        t->result = c.form ? ROW_FORM : 0;
        fprintf(stderr, "battle-trace: f=%d script: player turn %d command %s\n", frameNow(), gTrace.scriptTurn + 1,
                c.form ? "VASKVOLVE" : "ATTACK");
        // An attack is complete here. A form command has only picked the menu row, so pickForm
        // advances the script once a form is chosen.
        if (!c.form) gTrace.scriptTurn++;
        return;
    }
    Task* menu = task->children[TURN_MENU];
    // The second half of a form command. The menu's update function is compared first, because the
    // cast is valid for that menu only.
    if (task->step == 1 && task->counter == 1 && c.form && menu && menu->update == FIGHTSTG_updateVaskvolveMenu)
        pickForm(t, reinterpret_cast<VaskvolveMenu*>(menu), c.nameId);
}

}  // namespace

// Returns def only for an unset or empty variable; text that is not a number gives 0. Base 0
// accepts prefixes, so "0x10" is 16 and "010" is 8. Values beyond int are held at its limits.
int battleTraceEnvInt(const char* name, int def) {
    const char* v = getenv(name);
    if (!v || !v[0]) return def;
    errno = 0;
    long long n = strtoll(v, nullptr, 0);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return (int)n;
}

// Splits the text at commas: "a,d:12,d" gives an attack, a change to the form with name id 12, and
// a change to any form. Only a leading 'd' marks a form, so an empty item between commas is an
// attack too. Items beyond BATTLE_SCRIPT_MAX are ignored.
int battleTraceParseScript(const char* text, BattleScriptCommand* out) {
    int n = 0;
    for (const char* p = text; p && *p && n < BATTLE_SCRIPT_MAX;) {
        const char* end = strchr(p, ',');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        BattleScriptCommand c = {len > 0 && p[0] == 'd', -1};
        // Searches within this item only, so a colon belonging to a later command is not picked
        // up.
        const char* colon = len > 1 ? (const char*)memchr(p + 1, ':', len - 1) : nullptr;
        if (c.form && colon) {
            char num[32] = {};
            // The number's length: "d:12" has length 4, less the 2 characters through the colon,
            // which leaves 2. Copying it into a zeroed buffer ends the number with the item, and
            // longer text is cut at 31 characters.
            const size_t k = len - (size_t)(colon + 1 - p);
            memcpy(num, colon + 1, k < sizeof num - 1 ? k : sizeof num - 1);
            long long id = strtoll(num, nullptr, 0);
            c.nameId = id > INT_MAX ? INT_MAX : id < INT_MIN ? INT_MIN : (int)id;
        }
        out[n++] = c;
        if (!end) break;
        p = end + 1;
    }
    return n;
}

// Read once installed, at the first frame: no battle comes before it.
int battleTraceScripted() { return gTrace.installed && gTrace.scriptCount > 0; }

void battleTraceFrame() {
    // After battleTraceReset this is true again, so the next frame reads the settings afresh.
    if (!gTrace.installed) traceInstall();
    if (gTrace.scriptCount > 0) traceScriptStep();
}

void battleTraceReset() {
    // Each pointer is put back only while it still holds this file's wrapper, so a hook placed
    // over it later is not overwritten.
    if (GAME.funcs.requestMode == wrapRequestMode) GAME.funcs.requestMode = gTrace.request;
    if (FIGHTSTG_events.funcs.pop == wrapPop) FIGHTSTG_events.funcs.pop = gTrace.pop;
    if (FIGHTSTG_battleFuncs.testParalysis == wrapParalysis) FIGHTSTG_battleFuncs.testParalysis = gTrace.paralysis;
    // Has to come last, because the originals restored above are stored in gTrace.
    gTrace = Trace{};
}
