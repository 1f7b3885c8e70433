// What the boot answers and does for stage mods at run time: whether a stage
// exists and which game mode reaches it, the encounter rows mods may name,
// the port actions of talks and events (money, progress, warp, sound, field
// battle, event), and the developer preset of mod variables.
#include "pc/stage_mod_boot.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/field_data.h"
#include "field/stage.h"
#include "pc/card_ext.h"
#include "pc/event_tables.h"
#include "pc/field_ext.h"
#include "pc/field_patch_tables.h"
#include "pc/item_ext.h"
#include "pc/mod_stages.h"
#include "pc/mod_vars.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_data.h"
#include "pc/stage_lookups.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_mods.h"
#include "pc/stage_patch_hook.h"
#include "field/field_actors.h"
#include "pc/stage_install.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stage numbers from NEW_STAGE_FIRST up are looked up among the mod stages alone when a warp mode
// is wanted. VAR_NAME_MAX leaves out the closing null.
enum { NEW_STAGE_FIRST = 0xF000, VAR_NAME_MAX = 120, PROBE_ROUNDS_MAX = 10000 };
// Indexed by the sound action's first argument and used only for its trace line, so the order must
// follow the sound numbers.
const char* const kSoundNames[12] = {"select",       "cancel",   "cursor",   "menu-open",  "menu-close", "menu-move",
                                     "menu-confirm", "count",    "recovery", "teleport",   "win-jingle", "inn-jingle"};

bool trace() { return plogOn(kLogStages, PLOG_TRACE); }

const SdSetup* setupOf(int number) {
    // The table ends at the row with a null name, so that row can never be found.
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->number == number) return s;
    return nullptr;
}

// The parameter names fit a warp. A battle puts its encounter row in mode, the fight stage in arg
// and the music in x; an event puts its number in mode.
void post(int32_t kind, int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir) {
    const SmRequest r = {kind, mode, arg, x, y, dir};
    smPostRequest(&r);
}

// Decimal numerals from p, saturating at the int range; *end after them.
int32_t parseSaturating(const char* p, const char** end) {
    // Only a minus sign is accepted. Without digits the value is 0, and *end stands where they
    // were expected.
    const bool minus = *p == '-';
    if (minus) p++;
    int64_t v = 0;
    // Once v has passed the int range it stops growing, but the digits are still consumed, so *end
    // lands behind the whole number. -2147483648 comes out exact.
    for (; *p >= '0' && *p <= '9'; p++)
        if (v <= (int64_t)INT_MAX + 1) v = v * 10 + (*p - '0');
    if (end) *end = p;
    if (minus) v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int32_t)v;
}

}  // namespace

// Existing asks less than being reachable: a table row whose start belongs to no mode counts here,
// while pcStageWarpMode gives 0 for it.
int pcStageExists(int number) { return msModeOfNumber(number) >= 0 || setupOf(number) ? 1 : 0; }

// Zero means that no mode reaches the stage, and the warp action then posts nothing.
int pcStageWarpMode(int number) {
    if (number >= NEW_STAGE_FIRST) {
        const int32_t mode = msModeOfNumber(number);
        return mode > 0 ? mode : 0;
    }
    const SdSetup* row = setupOf(number);
    if (!row) return 0;
    // A throwaway record, filled only to learn the modes. The first one is copied out before the
    // record is freed.
    SdStage scratch = {};
    pcStageModes(row->start, &scratch);
    const int mode = scratch.nmodes ? scratch.modes[0] : 0;
    sdStageFree(&scratch);
    return mode;
}

int pcStageModeOf(int number) { return pcStageWarpMode(number); }

int pcStageTextFile(int number) {
    // The hub's row is no module's: it sets its own text file.
    const SdSetup* setup = setupOf(number);
    if (!setup || !setup->start) return -1;
    // Installed field data goes before the built-in knowledge of the stage; -1 is left when
    // neither has a row.
    const FieldStageData* data = fieldDataStage(number);
    const FieldStageRow* row = data ? &data->row : stageKnownRow(number);
    return row ? row->textBase : -1;
}

// Kinds are matched exactly, case included; an unknown kind or a null argument gives -1.
int pcStageEnvResolve(void*, const char* kind, const char* name) {
    if (!kind || !name) return -1;
    if (strcmp(kind, "item") == 0) return itemExtIdOf(name);
    if (strcmp(kind, "card") == 0) return cardExtIdOf(name);
    if (strcmp(kind, "special") == 0) return gameSpecialIdOf(name);
    return -1;
}

// Row 0 is no encounter, and the mods' rows follow the game's own: with 100 game rows and 2 added
// ones, 1 to 101 are valid.
int pcEncounterOk(int row) { return row > 0 && row < gameTablesEncounterCount() + fieldExtCount() ? 1 : 0; }

int pcEncounterByName(const char* name) { return fieldExtNumberOf(name); }

const char* pcEncounterName(int row) { return fieldExtNameOf(row); }

// The meaning of a depends on kind, and an unknown kind does nothing. Money, progress and sound
// take effect at once, whereas warp, battle and event only post a request.
void pcActRun(int kind, const int32_t a[4]) {
    switch (kind) {
        case SM_ACT_GIVE_MONEY: {
            // Added in 64 bits so that the sum cannot overflow before it is cut to MONEY_MAX.
            const int64_t m = (int64_t)GAME.money + a[0];
            GAME.money = (int32_t)(m > MONEY_MAX ? (int64_t)MONEY_MAX : m);
            if (trace()) plogLine(kLogStages, "action give-money %d: money is now %d\n", a[0], GAME.money);
            return;
        }
        case SM_ACT_TAKE_MONEY: {
            // Taking more than the player has leaves 0: 50 less 80 is stored as 0, not -30.
            const int64_t m = (int64_t)GAME.money - a[0];
            GAME.money = (int32_t)(m < 0 ? 0 : m);
            if (trace()) plogLine(kLogStages, "action take-money %d: money is now %d\n", a[0], GAME.money);
            return;
        }
        case SM_ACT_SET_PROGRESS:
            GAME.progress = a[0];
            if (trace()) plogLine(kLogStages, "action set-progress %d: progress is now %d\n", a[0], GAME.progress);
            return;
        case SM_ACT_WARP: {
            const int mode = pcStageWarpMode(a[0]);
            if (trace())
                plogLine(kLogStages, "action warp to stage %s (mode %d) at (%d, %d) dir %d\n", smStageLabel(a[0]).text,
                         mode, a[1], a[2], a[3]);
            // A stage without a mode is still traced, with mode 0, but the player stays where they
            // are.
            if (mode) post(SM_REQ_LEAVE, mode, -1, a[1], a[2], a[3]);
            return;
        }
        case SM_ACT_SOUND:
            // Has to come before the trace line, which indexes the twelve names with this value.
            if (a[0] < 0 || a[0] > 11) return;
            if (trace()) plogLine(kLogStages, "action sound %s\n", kSoundNames[a[0]]);
            playSound((int32_t)smActSound(a[0]));
            return;
        case SM_ACT_BATTLE:
            if (trace())
                plogLine(kLogStages, "action start-battle: encounter %d, fight stage %d, music %d\n", a[0], a[1], a[2]);
            // A row out of range drops the battle, though the trace line above has already named
            // it.
            if (pcEncounterOk(a[0])) post(SM_REQ_BATTLE, a[0], a[1], a[2], 0, 0);
            return;
        case SM_ACT_EVENT: {
            const char* name = smEventName(a[0]);
            if (trace()) plogLine(kLogStages, "action run-event %d%s%s\n", a[0], name ? " " : "", name ? name : "");
            post(SM_REQ_EVENT, a[0], 0, 0, 0, 0);
            return;
        }
    }
}

// Takes a list such as "a=1,b=-2". A name without '=' is set to 0, and a null value does nothing.
void pcModVarsApply(const char* value) {
    for (const char* p = value; p && *p;) {
        const size_t itemLen = strcspn(p, ",");
        // Steps over the comma, or stays on the closing null so that the loop ends.
        const char* next = p[itemLen] ? p + itemLen + 1 : p + itemLen;
        // Stopping at a comma as well keeps "a,b=2" from reading "a,b" as one name.
        const size_t nameLen = strcspn(p, "=,");
        char name[VAR_NAME_MAX + 1];
        const size_t taken = nameLen > VAR_NAME_MAX ? (size_t)VAR_NAME_MAX : nameLen;
        memcpy(name, p, taken);
        name[taken] = 0;
        int32_t v = 0;
        if (nameLen <= VAR_NAME_MAX && p[nameLen] == '=') v = parseSaturating(p + nameLen + 1, nullptr);
        // Empty names are passed over, and only a set that returns 0 is logged.
        if (name[0] && pcExtVarSet(name, v) == 0) plogLine(kLogStages, "QZK_MODVAR: %s = %d\n", name, v);
        p = next;
    }
}

namespace {
bool presetDone;
}  // namespace

// Applies the variable once; later calls leave alone what the game has since changed, until
// pcModVarsPresetRearm clears the flag.
void pcModVarsPreset() {
    if (presetDone) return;
    presetDone = true;
    pcModVarsApply(getenv("QZK_MODVAR"));
}

void pcModVarsPresetRearm() { presetDone = false; }

// Plays out talks without a player: "3:5" lets the character at index 3 speak five times, and "3"
// alone once.
void pcApplyTalkHook(const char* name, const PcActorBuf* b, int32_t n) {
    const char* value = getenv("QZK_STAGE_APPLY");
    if (!value || !*value) return;
    const char* p = value;
    // p is moved on to the first character after the index, where the optional ':' is looked for.
    const int32_t index = parseSaturating(p, &p);
    // A developer's typo must not hold the field for hours.
    int32_t rounds = *p == ':' ? parseSaturating(p + 1, nullptr) : 1;
    if (rounds > PROBE_ROUNDS_MAX) rounds = PROBE_ROUNDS_MAX;
    // Also covers a stage without a character list, so the list is not read below when it is null.
    if (index < 0 || index >= n || !b->list) {
        plogLine(kLogStages, "QZK_STAGE_APPLY: %s has no character %d (%d in the list)\n", name, index, n);
        return;
    }
    const FieldActorEntry* e = b->list[index];
    for (int32_t round = 1; round <= rounds; round++) {
        int32_t talk = -1;
        // Chosen anew each round, because the actions of the round before may have changed what
        // the choice depends on.
        const FieldTalk* t = pcTalkChosen(e, &talk);
        if (!t) {
            plogLine(kLogStages, "QZK_STAGE_APPLY: %s character %d has no talks\n", name, index);
            return;
        }
        // A talk may have no actions; its round is logged all the same.
        if (t->actions) applyActions(t->actions);
        plogLine(kLogStages, "QZK_STAGE_APPLY: round %d: %s character %d said talk %d (entry %d): money %d, progress %d\n",
                 round, name, index, talk, t->entry, GAME.money, GAME.progress);
    }
}
