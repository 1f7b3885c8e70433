// The event tables handed to the table-patch engine, and the special
// conditions that mods add under "<mod>:<name>" names (ids from 0x100), which
// the game's condition code reads through pcSpecialExtRow.
#include "pc/event_tables.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/conditions.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/table_groups.h"

namespace {

// A condition added by a mod. The name buffer holds the 120 characters validName allows plus the
// ending zero; refused is set through specialExtRejected when the table engine turns something of
// the row down.
struct ModSpecial {
    SpecialCondition row;
    char name[121];
    bool refused;
};
// The position is the id: entry i is condition MOD_SPECIAL_FIRST + i. Entries are appended and
// cleared together at registration, so ids follow the order in which names first appear.
ModSpecial gMods[MOD_SPECIAL_MAX];
int gModCount = 0;
// Both hooks may be null until the setters at the end are called, and their users test for that.
int32_t (*gPartnerCount)() = nullptr;
int32_t (*gPartnerFind)(const char*) = nullptr;

// Indexed by the high four bits of a check byte, so the order must match the cases of
// gameSpecialProblem.
const char* const kPrimitives[] = {"item set", "partner", "money", "progress range", "flag count", "actor icon"};

// Without a hook the count is the eight partners of the disc.
int32_t partnerCount() { return gPartnerCount ? gPartnerCount() : 8; }

// "<mod>:<name>": a mod part of letters, figures, ".", "_" and "-"; a name
// part of lower-case letters, figures, "_", "-" and "/".
bool validName(const char* s) {
    const size_t n = strlen(s);
    const char* colon = strchr(s, ':');
    // Refuses a name that is too long for ModSpecial, has no colon, has two, or has nothing on one
    // side of it. "my.mod:gate/1" passes; "my.mod:Gate" fails below for its capital. The casts to
    // uint8_t matter because the ctype tests are undefined for negative characters.
    if (n > 120 || !colon || colon == s || strchr(colon + 1, ':') || !colon[1]) return false;
    for (const char* p = s; p < colon; p++)
        if (!isalnum((uint8_t)*p) && *p != '.' && *p != '_' && *p != '-') return false;
    for (const char* p = colon + 1; *p; p++)
        if (!(islower((uint8_t)*p) || isdigit((uint8_t)*p) || *p == '_' || *p == '-' || *p == '/')) return false;
    return true;
}

// A lookup that also creates: an unknown but valid name takes the next free entry and its id,
// while a name seen before returns the same id, so several patches can fill one row. A bad name or
// a full array gives -1.
int64_t specialExtByName(const char* name) {
    for (int i = 0; i < gModCount; i++)
        if (strcmp(gMods[i].name, name) == 0) return MOD_SPECIAL_FIRST + i;
    if (!validName(name) || gModCount >= MOD_SPECIAL_MAX) return -1;
    ModSpecial& m = gMods[gModCount];
    snprintf(m.name, sizeof m.name, "%s", name);
    // Without a primitive and an op the row fails its check.
    m.row = {0, 255, 0};
    m.refused = false;
    return MOD_SPECIAL_FIRST + gModCount++;
}

// The pointer leads into the static array, so it stays good while further names are added. A key
// outside the entries in use gives null.
void* specialExtRow(long key) {
    const long i = key - MOD_SPECIAL_FIRST;
    return i >= 0 && i < gModCount ? &gMods[i].row : nullptr;
}

// The mark stays until the next registration clears the array; usable then turns the condition
// down even if its final values would pass the check.
void specialExtRejected(long key) {
    const long i = key - MOD_SPECIAL_FIRST;
    if (i >= 0 && i < gModCount) gMods[i].refused = true;
}

// Without the finder no partner name is known, and -1 says so.
int64_t specialArgByName(const char* name) { return gPartnerFind ? gPartnerFind(name) : -1; }

const char* specialRowCheck(const void* row) {
    const SpecialCondition* r = (const SpecialCondition*)row;
    return gameSpecialProblem(r->check, r->arg);
}

void specialLabel(int row, char* buf, size_t cap) {
    const SpecialCondition& r = SPECIAL_CONDITIONS[row];
    const int primitive = r.check >> 4;
    // Keeps the index inside the six names; a row with a higher primitive leaves the buffer
    // untouched. A check of 0x14 reads "partner, op 4" and the arg.
    if (primitive <= 5) snprintf(buf, cap, "%s, op %d, arg %d", kPrimitives[primitive], r.check & 0x0F, r.arg);
}

// Counts the rows before the ending id 255, so the end mark itself cannot be patched. The bound
// stops the walk if no end mark is found.
int specialRows() {
    int n = 0;
    while (n < SPECIAL_CONDITION_ROWS && SPECIAL_CONDITIONS[n].id != 255) n++;
    return n;
}

// The first two fields share the check byte through the masks 0xF0 and 0x0F: primitive 1 with op 3
// is stored as 0x13. Their limits are those of the shifted-down value, not of the whole byte.
const TmField kSpecialFields[] = {
    {"primitive", TM_U8, offsetof(SpecialCondition, check), 0, 5,
     "What the row asks or does: 0 an item set, 1 a partner, 2 money, 3 a story progress range, 4 a flag count, 5 the "
     "actor icon.",
     0, 0, nullptr, nullptr, 0xF0},
    {"op", TM_U8, offsetof(SpecialCondition, check), 0, 15,
     "Which test or action of the primitive. Item set: 0 or 1, the two sets of the European version. Partner: 0 the "
     "party set is arg, 1 partner arg is unlocked, 2 partner arg is in the party, 3 unlock partner arg (an action), 4 "
     "partner arg is unlocked at level 45, 5 the party's levels reach arg x 15 + 30, 6 partner arg is locked, 7 every "
     "unlocked partner is level 45, 8 heal the party (an action), 9 all eight are unlocked. Money: 0 has "
     "money_required[arg], 1 give money_gains[arg], 2 take money_losses[arg]. Progress range: the op is not read. Flag "
     "count: 0 counts the flags of group 0x1C by mode arg (0 any is set, 1 two or more are clear, 2 exactly one is "
     "clear), 1 tests that four flags of group 0x10 are all set. Actor icon: the op is not read.",
     0, 0, nullptr, nullptr, 0x0F},
    {"arg", TM_U8, offsetof(SpecialCondition, arg), 0, 255,
     "The index or number the op reads: a partner, an index of money_required, money_gains or money_losses, a "
     "progress_ranges row, a mode. A partner op also takes the partner's name (\"<mod>:<key>\" for a partner a mod "
     "adds, \"qzk:partner/<n>\" for a disc partner), which stays right when mods are added or removed.",
     0, 0, specialArgByName, nullptr, 0},
};

const char kEventWhen[] = "Set once at start; read each time a talk's or an event's code tests or runs a row.";

TmTable flat(const char* name, void* base, size_t stride, int rows, const char* keyNote, const TmField* fields,
             int nfields) {
    return tmTableOf(name, base, stride, rows, keyNote, kEventWhen, fields, nfields);
}

const TmField kMoneyRequired[] = {{"amount", TM_S32, 0, 0, 9999999,
                                   "The money the player must have for a money row's \"has\" test (op 0).", 0, 0,
                                   nullptr, nullptr, 0}};
const TmField kMoneyGains[] = {{"amount", TM_S32, 0, 0, 9999999,
                                "The money a money row's \"give\" action (op 1) adds; the total stops at 9999999.", 0,
                                0, nullptr, nullptr, 0}};
const TmField kMoneyLosses[] = {{"amount", TM_S32, 0, 0, 9999999,
                                 "The money a money row's \"take\" action (op 2) removes; the total stops at 0.", 0, 0,
                                 nullptr, nullptr, 0}};
const TmField kProgress[] = {
    {"min", TM_U8, 0, 0, 255, "The lowest story progress (the game's progress, 0-99) inside the range.", 0, 0, nullptr,
     nullptr, 0},
    {"max", TM_U8, 1, 0, 255, "The highest story progress inside the range; not under min.", 0, 0, nullptr, nullptr, 0},
};
const TmField kThresholds[] = {{"threshold", TM_S32, 0, 0, 99999,
                                "The total of the party's battle stat 5 that a \"party-stat\" test of this index needs.",
                                0, 0, nullptr, nullptr, 0}};

// Byte 0 is the min and byte 1 the max. Equal values are accepted and make a range of a single
// progress value.
const char* progressCheck(const void* row) {
    const uint8_t* r = (const uint8_t*)row;
    return r[1] < r[0] ? "its min is above its max, so the range never holds (use min 0 and max 0 for the unused row)"
                       : nullptr;
}

// A row whose check fails was said by the table engine, with its file.
void reportModConditions() {
    for (int i = 0; i < gModCount; i++) {
        const ModSpecial& m = gMods[i];
        const char* why = gameSpecialProblem(m.row.check, m.row.arg);
        if (why && !m.refused) {
            plogLine(kLogTables, "special_conditions row %s rejected: %s\n", m.name, why);
        } else if (m.refused && !why) {
            plogLine(kLogTables, "special_conditions row %s rejected: a field of it was refused\n", m.name);
        } else if (!why && plogOn(kLogTables, PLOG_MODS)) {
            plogLine(kLogTables, "special_conditions: \"%s\" is condition 0x%X (primitive %d, op %d, arg %d)\n", m.name,
                     MOD_SPECIAL_FIRST + i, m.row.check >> 4, m.row.check & 0x0F, m.row.arg);
        }
    }
}

// The check is run again on each call, not remembered, so the answer follows the partner count:
// arg 8 for op 1 is refused with eight partners and accepted with nine.
bool usable(int i) { return i >= 0 && i < gModCount && !gMods[i].refused && !gameSpecialProblem(gMods[i].row.check, gMods[i].row.arg); }

}  // namespace

// The single judge of a check and arg pair, for disc rows through specialRowCheck and for mod rows
// through usable and the report. Null means the pair is acceptable; otherwise the text is the
// reason.
const char* gameSpecialProblem(uint8_t check, uint8_t arg) {
    const int op = check & 0x0F;
    switch (check >> 4) {
        case 0: return op > 1 ? "an item set row's op is 0 or 1 (the two sets of the European version)" : nullptr;
        case 1:
            if (op >= 10) return "a partner row's op is 0-9";
            // These four ops take arg as a partner number. The other partner ops use it as
            // something else or not at all, so it is not limited for them.
            if ((op == 1 || op == 3 || op == 4 || op == 6) && arg >= partnerCount())
                return "this partner op reads partner `arg`, which must be a partner that exists (0-7, and the number of "
                       "each partner a mod adds)";
            return nullptr;
        case 2:
            if (op > 2) return "a money row's op is 0 (has), 1 (give) or 2 (take)";
            // The list of gains is shorter: arg 8 is accepted for "has" and "take" but refused for
            // "give".
            if (arg >= (op == 1 ? MONEY_GAIN_STEPS : MONEY_STEPS))
                return "this money op reads the amount at index `arg` (has 0-9, give 0-7, take 0-9)";
            return nullptr;
        case 3:
            // The op is left unchecked, as it is for the actor icon.
            return arg >= PROGRESS_RANGE_COUNT ? "a progress range row's `arg` is the range index, 0-32" : nullptr;
        case 4: return op > 1 ? "a flag count row's op is 0 or 1" : nullptr;
        case 5: return nullptr;
        default: return "its primitive is not one of 0-5 (a new row must give one)";
    }
}

// Joins two kinds of row under one table: disc rows are found by the id stored in them, while
// "<mod>:<name>" keys go through specialExtByName to get an id and specialExtRow to reach the row
// behind it.
TmTable gameTableSpecialConditions() {
    TmTable t = flat("special_conditions", SPECIAL_CONDITIONS, sizeof(SpecialCondition), specialRows(),
                     "The condition's id (0-254; 255 ends the table), or \"<mod>:<name>\" for a condition a mod adds: "
                     "its first patch row with that name creates it (ids from 0x100, up to 256 of them) and must give "
                     "primitive, op and, where the op reads it, arg.",
                     kSpecialFields, 3);
    t.keyFromRow = 1;
    t.keyOff = offsetof(SpecialCondition, id);
    t.keyType = TM_U8;
    t.keyByName = specialExtByName;
    t.extRow = specialExtRow;
    t.rowCheck = specialRowCheck;
    t.rowLabel = specialLabel;
    t.extRejected = specialExtRejected;
    return t;
}

TmTable gameTableMoneyRequired() {
    return flat("money_required", MONEY_REQUIRED, 4, MONEY_STEPS, "The index 0-9: the arg of a money row of op 0.",
                kMoneyRequired, 1);
}
TmTable gameTableMoneyGains() {
    return flat("money_gains", MONEY_GAINS, 4, MONEY_GAIN_STEPS, "The index 0-7: the arg of a money row of op 1.",
                kMoneyGains, 1);
}
TmTable gameTableMoneyLosses() {
    return flat("money_losses", MONEY_LOSSES, 4, MONEY_STEPS, "The index 0-9: the arg of a money row of op 2.",
                kMoneyLosses, 1);
}
// A row is two bytes, min then max, and the check compares them as a pair because each field alone
// would accept 0-255.
TmTable gameTableProgressRanges() {
    TmTable t = flat("progress_ranges", PROGRESS_RANGES, 2, PROGRESS_RANGE_COUNT,
                     "The index 0-32: the arg of a progress range row.", kProgress, 2);
    t.rowCheck = progressCheck;
    return t;
}
TmTable gameTablePartyStatThresholds() {
    return flat("party_stat_thresholds", PARTY_STAT_THRESHOLDS, 4, PARTY_STAT_THRESHOLD_COUNT,
                "The index 0-14 of a party-stat test.", kThresholds, 1);
}

int gameTablesRegisterEvents() {
    // Clearing comes before the tables are registered and applied, since resolving names fills
    // gMods. A second call therefore numbers the mods' conditions afresh from MOD_SPECIAL_FIRST.
    gModCount = 0;
    memset(gMods, 0, sizeof gMods);
    TmTable (*const getters[])() = {gameTableSpecialConditions, gameTableMoneyRequired, gameTableMoneyGains,
                                     gameTableMoneyLosses,        gameTableProgressRanges, gameTablePartyStatThresholds};
    int registered = 0;
    for (auto get : getters) {
        const TmTable t = get();
        // A table that does not register is neither applied nor counted, and the rest still go on.
        if (tmRegister(&t) != 0) continue;
        registered++;
        if (tmApply(t.name) > 0) logChanged(&t, "id");
    }
    // Waits until after the loop, because a mod row's values are final once its patches have been
    // applied.
    reportModConditions();
    return registered;
}

// Returns 1 and fills the outputs that are not null, or returns 0 and leaves them as they were for
// an unknown, refused or failing condition.
int32_t pcSpecialExtRow(int32_t id, uint8_t* check, uint8_t* arg) {
    const int i = id - MOD_SPECIAL_FIRST;
    if (!usable(i)) return 0;
    if (check) *check = gMods[i].row.check;
    if (arg) *arg = gMods[i].row.arg;
    return 1;
}

// Finds a condition of either kind. Ids from MOD_SPECIAL_FIRST go to the mods' rows; lower ones
// are searched in the disc table, where the first match wins. The id 255 returns 0, because the
// loop ends on that row before comparing it.
int32_t gameSpecialRow(int32_t id, uint8_t* check, uint8_t* arg) {
    if (id < 0) return 0;
    if (id >= MOD_SPECIAL_FIRST) return pcSpecialExtRow(id, check, arg);
    for (const SpecialCondition* r = SPECIAL_CONDITIONS; r->id != 255; r++)
        if (r->id == id) {
            if (check) *check = r->check;
            if (arg) *arg = r->arg;
            return 1;
        }
    return 0;
}

int pcSpecialRow(void*, int id, int* check, int* arg) {
    // Starting from 0 means that a missing row reports check 0 and arg 0 to this caller, whereas
    // gameSpecialRow leaves its outputs alone. The result must be tested, as 0 and 0 also form a
    // valid pair.
    uint8_t c = 0, a = 0;
    const int32_t row = gameSpecialRow(id, &c, &a);
    if (check) *check = c;
    if (arg) *arg = a;
    return row;
}

// Unlike specialExtByName this does not create an entry. A null name, an unknown one and one whose
// row is not usable give -1.
int32_t gameSpecialIdOf(const char* name) {
    for (int i = 0; name && i < gModCount; i++)
        if (strcmp(gMods[i].name, name) == 0) return usable(i) ? MOD_SPECIAL_FIRST + i : -1;
    return -1;
}

// Answers for refused rows too, so a name here does not mean the condition can be used. The text
// lives in gMods and is wiped by the next registration.
const char* gameSpecialNameOf(int32_t id) {
    const int i = id - MOD_SPECIAL_FIRST;
    return i >= 0 && i < gModCount ? gMods[i].name : nullptr;
}

// To count for the mods' rows, both hooks have to be in place before gameTablesRegisterEvents:
// until then a partner's name resolves to -1 and a partner arg above 7 is refused.
void gameTablesSetPartnerCount(int32_t (*count)()) { gPartnerCount = count; }
void gameTablesSetPartnerFind(int32_t (*find)(const char*)) { gPartnerFind = find; }
