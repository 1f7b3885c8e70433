// The bands of numbers stage mods use in the game's code lists: the tables
// that give them out while documents are read, and the run-time side the
// interpreter calls: flag and variable tests, variable writes, the question
// of a talk, and port actions handed to the runner the boot installs.
#include "pc/stage_mod_ops.h"

#include "engine/conditions.h"
#include "pc/mod_vars.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_codes.h"
#include "pc/stage_mods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {


// One distinct test or write, found by its place: entry i has the code SM_OP_FIRST + i, so entries
// may not be moved or removed while codes are in use. The name is a heap copy owned by the table;
// cmp and n stay 0 unless the kind is SM_OP_CMP.
struct ModOp {
    int kind;
    char* name;
    int cmp;
    int32_t n;
};
struct ActOp {
    int kind;
    int32_t a[4];
};

ModOp sOps[SM_OPS_MAX];
int sOpCount;
ActOp sActs[SM_ACTS_MAX];
int sActCount;
char* sEventNames[SM_EVENTS_MAX];
int sEventCount;

// Holds one request only: a second smPostRequest before smTakeRequest replaces the first.
SmRequest sLeave;
int sLeavePending;
int sAskPending, sAskDone;
char sAskName[SM_ASK_NAME_CAP];
SmActRunner sActRunner;

const uint32_t kActSounds[12] = {0x8004503C, 0x800450BD, 0x8004513E, 0x00040019, 0x0004001A, 0x0004001B,
                                 0x0004001C, 0x800452C6, 0x00040014, 0x0004001D, 0x6004001E, 0x4004000D};

// The format must take a string and then an int, in that order.
void trace(const char* fmt, const char* name, int v) {
    if (plogOn(kLogStages, PLOG_TRACE)) plogLine(kLogStages, fmt, name, v);
}

// The mask drops what lies above the low 16 bits, so a sign-extended code finds the same entry.
// Codes below the band or past the entries in use give null.
const ModOp* opOf(int code) {
    const int i = (code & 0xFFFF) - SM_OP_FIRST;
    return i >= 0 && i < sOpCount ? &sOps[i] : nullptr;
}

const ActOp* actOf(int code) {
    const int i = (code & 0xFFFF) - SM_ACT_FIRST;
    return i >= 0 && i < sActCount ? &sActs[i] : nullptr;
}

// The numbers of cmp are 0 ==, 1 !=, 2 >=, 3 >, 4 <=, 5 <, with the variable on the left.
bool compare(int32_t v, int cmp, int32_t n) {
    switch (cmp) {
        case 0: return v == n;
        case 1: return v != n;
        case 2: return v >= n;
        case 3: return v > n;
        case 4: return v <= n;
        case 5: return v < n;
    }
    return false;
}

// The environment's slots: every one ignores ud.
int envOp(void*, int kind, const char* name, int cmp, int32_t n) { return smOpCode(kind, name, cmp, n); }
int envOpInfo(void*, int code, int* kind, char* name, int cap, int* cmp, int32_t* n) {
    return smOpInfo(code, kind, name, cap, cmp, n);
}
int envAct(void*, int kind, int32_t a0, int32_t a1, int32_t a2, int32_t a3) {
    const int32_t a[4] = {a0, a1, a2, a3};
    return smActCode(kind, a);
}
int envActInfo(void*, int code, int* kind, int32_t a[4]) { return smActInfo(code, kind, a); }
int envEventId(void*, const char* name) { return smEventId(name); }
const char* envEventName(void*, int id) { return smEventName(id); }
// Without a host hook every number counts as a stage, while the lookups by name below then answer
// that nothing was found.
int envStageExists(void*, int stage) {
    const SmHost* h = smHostNow();
    return h->stageExists ? h->stageExists(stage) : 1;
}
int envStageByName(void*, const char* name) {
    const SmHost* h = smHostNow();
    return h->stageByName ? h->stageByName(name) : -1;
}
int envStageIsRefused(void*, const char* name) {
    const SmHost* h = smHostNow();
    return h->stageIsRefused ? h->stageIsRefused(name) : 0;
}
const char* envStageNearest(void*, const char* name) {
    const SmHost* h = smHostNow();
    return h->stageNearest ? h->stageNearest(name) : nullptr;
}
const char* envStageName(void*, int stage) {
    const SmHost* h = smHostNow();
    return h->stageName ? h->stageName(stage) : nullptr;
}
int envEncounterByName(void*, const char* name) {
    const SmHost* h = smHostNow();
    return h->encounterByName ? h->encounterByName(name) : -1;
}
const char* envEncounterName(void*, int row) {
    const SmHost* h = smHostNow();
    return h->encounterName ? h->encounterName(row) : nullptr;
}

}  // namespace

// Equal operations share one code, so the table grows only with distinct ones. Gives -1 for a bad
// kind or name, a full table or no memory.
int smOpCode(int kind, const char* name, int cmp, int32_t n) {
    if (kind < SM_OP_FLAG || kind > SM_OP_ASK || !scModNameValid(name)) return -1;
    // Only a comparison uses these two; zeroing them lets the same name and kind match whatever
    // the caller passed.
    if (kind != SM_OP_CMP) cmp = 0, n = 0;
    for (int i = 0; i < sOpCount; i++)
        if (sOps[i].kind == kind && sOps[i].cmp == cmp && sOps[i].n == n && strcmp(sOps[i].name, name) == 0)
            return SM_OP_FIRST + i;
    if (sOpCount >= SM_OPS_MAX) return -1;
    char* copy = strdup(name);
    if (!copy) return -1;
    sOps[sOpCount] = {kind, copy, cmp, n};
    return SM_OP_FIRST + sOpCount++;
}

// Each output may be null. Returns 0 and writes nothing when the code has no entry; a name longer
// than cap is cut.
int smOpInfo(int code, int* kind, char* name, int cap, int* cmp, int32_t* n) {
    const ModOp* op = opOf(code);
    if (!op) return 0;
    if (kind) *kind = op->kind;
    if (name && cap > 0) snprintf(name, (size_t)cap, "%s", op->name);
    if (cmp) *cmp = op->cmp;
    if (n) *n = op->n;
    return 1;
}

// Interned like smOpCode, but all four arguments are compared as bytes, so unused ones must be
// filled alike or the same action takes a second entry.
int smActCode(int kind, const int32_t a[4]) {
    if (kind < SM_ACT_GIVE_MONEY || kind > SM_ACT_EVENT || !a) return -1;
    for (int i = 0; i < sActCount; i++)
        if (sActs[i].kind == kind && memcmp(sActs[i].a, a, sizeof sActs[i].a) == 0) return SM_ACT_FIRST + i;
    if (sActCount >= SM_ACTS_MAX) return -1;
    sActs[sActCount].kind = kind;
    memcpy(sActs[sActCount].a, a, sizeof sActs[sActCount].a);
    return SM_ACT_FIRST + sActCount++;
}

int smActInfo(int code, int* kind, int32_t a[4]) {
    const ActOp* op = actOf(code);
    if (!op) return 0;
    if (kind) *kind = op->kind;
    if (a) memcpy(a, op->a, sizeof op->a);
    return 1;
}

// Ids follow the order in which names are first met, so they hold only until smOpsReset and may
// differ once the documents change.
int smEventId(const char* name) {
    if (!scModNameValid(name)) return -1;
    for (int i = 0; i < sEventCount; i++)
        if (strcmp(sEventNames[i], name) == 0) return SM_EVENT_FIRST + i;
    if (sEventCount >= SM_EVENTS_MAX) return -1;
    char* copy = strdup(name);
    if (!copy) return -1;
    sEventNames[sEventCount] = copy;
    return SM_EVENT_FIRST + sEventCount++;
}

const char* smEventName(int id) {
    const int i = id - SM_EVENT_FIRST;
    return i >= 0 && i < sEventCount ? sEventNames[i] : nullptr;
}

int smOpCount() { return sOpCount; }
int smActCount() { return sActCount; }
int smEventCount() { return sEventCount; }

// Codes and ids given out earlier mean nothing after this, and may come to name other entries as
// the tables refill. The runner, a waiting request and the state of a question are left as they
// are.
void smOpsReset() {
    for (int i = 0; i < sOpCount; i++) free(sOps[i].name);
    for (int i = 0; i < sEventCount; i++) free(sEventNames[i]);
    sOpCount = sActCount = sEventCount = 0;
}

// Starts from base, or from zeros, and then puts this file's functions over it. Only stageExists
// of base survives among the slots set here. The functions ask smHostNow at each call, so a later
// change of host is seen.
void smCodeEnv(StageCodeEnv* out, const StageCodeEnv* base) {
    if (base)
        *out = *base;
    else
        memset(out, 0, sizeof *out);
    out->modOp = envOp;
    out->modOpInfo = envOpInfo;
    out->actOp = envAct;
    out->actOpInfo = envActInfo;
    out->eventId = envEventId;
    out->eventName = envEventName;
    if (!out->stageExists) out->stageExists = envStageExists;
    out->stageByName = envStageByName;
    out->stageIsRefused = envStageIsRefused;
    out->stageNearest = envStageNearest;
    out->stageName = envStageName;
    out->encounterByName = envEncounterByName;
    out->encounterName = envEncounterName;
}

// Tests one condition pair. The high byte with its lowest bit cleared is the group, so 0x6B12 is
// in group 0x6A and passes as an action. A value of 0 asks for the opposite: a flag holding 5
// fails with value 0 and passes with value 1. An unknown code fails; set and ask entries pass.
int32_t pcModCheck(uint16_t code, uint16_t value) {
    if (((code >> 8) & 0xFE) >= 0x6A) return 1;
    const ModOp* op = opOf(code);
    if (!op) return 0;
    const int32_t v = pcExtVarGet(op->name);
    const bool want = (int16_t)value != 0;
    switch (op->kind) {
        case SM_OP_FLAG: return (v != 0) == want;
        case SM_OP_CMP: return compare(v, op->cmp, op->n) == want;
    }
    return 1;
}

// Carries out one action pair. High bytes 0x62 to 0x69 name operations and 0x6A to 0x6D port
// actions, since the lowest bit is ignored. An unknown code, or a comparison met here, does
// nothing.
void pcModApply(uint16_t code, uint16_t value) {
    const int group = (code >> 8) & 0xFE;
    if (group >= 0x62 && group <= 0x68) {
        const ModOp* op = opOf(code);
        if (!op) return;
        // The value is signed: 0xFFFF sets the variable to -1.
        const int32_t w = (int16_t)value;
        switch (op->kind) {
            case SM_OP_FLAG:
                pcExtVarSet(op->name, w != 0);
                trace("action mod-flag %s = %d\n", op->name, w != 0);
                return;
            case SM_OP_SET:
                pcExtVarSet(op->name, w);
                trace("action set-var %s = %d\n", op->name, w);
                return;
            case SM_OP_ASK:
                if (plogOn(kLogStages, PLOG_TRACE)) plogLine(kLogStages, "action ask %s\n", op->name);
                // Only notes the question; pcAskTake hands it on later. A second ask before that
                // replaces the name.
                snprintf(sAskName, sizeof sAskName, "%s", op->name);
                sAskPending = 1;
                return;
        }
        return;
    }
    if (group >= 0x6A && group <= 0x6C) {
        const ActOp* act = actOf(code);
        // Without a runner the action is dropped, not kept for later.
        if (act && sActRunner) sActRunner(act->kind, act->a);
    }
}

// Looks ahead for an ask without running anything; a null list holds none.
int32_t pcActionsAsk(const CodePair* list) {
    for (; list && list->code != CODE_LIST_END; list++) {
        int kind = 0;
        if (smOpInfo(list->code, &kind, nullptr, 0, nullptr, nullptr) && kind == SM_OP_ASK) return 1;
    }
    return 0;
}

// Clears the done mark too, so pcAskDone then speaks only of the question just taken. The name
// stays, as pcAskAnswered needs it.
int32_t pcAskTake() {
    const int pending = sAskPending;
    sAskPending = 0;
    sAskDone = 0;
    return pending;
}

// Stores the answer as given, though only 1 is logged as yes. The done mark is set even with no
// name, so whoever polls pcAskDone is not left waiting.
void pcAskAnswered(int32_t answer) {
    if (sAskName[0]) {
        pcExtVarSet(sAskName, answer);
        if (plogOn(kLogStages, PLOG_TRACE)) plogLine(kLogStages, "ask %s answered %s\n", sAskName, answer == 1 ? "yes" : "no");
    }
    sAskDone = 1;
}

int32_t pcAskDone() { return sAskDone; }

void smSetActRunner(SmActRunner run) { sActRunner = run; }

void smPostRequest(const SmRequest* l) {
    if (!l) return;
    sLeave = *l;
    sLeavePending = 1;
}

// A null out still uses up the request.
int smTakeRequest(SmRequest* out) {
    if (!sLeavePending) return 0;
    if (out) *out = sLeave;
    sLeavePending = 0;
    return 1;
}

uint32_t smActSound(int index) { return index >= 0 && index < 12 ? kActSounds[index] : 0; }
