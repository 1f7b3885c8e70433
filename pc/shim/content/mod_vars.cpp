/*
 * Keeps named 32-bit variables in a growing array and records battle results as flags in the same
 * array. A Begin call stores the opponent or key; the matching End call turns it into a "played"
 * flag, plus a "won" flag when won is non-zero, and then clears it, so a second End does nothing.
 * A name that is not stored reads as 0, so an unset variable and one set to 0 look alike to
 * readers.
 */
#include "pc/mod_vars.h"

#include "pc/ext_chunks.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { VARS_START = 32, FIELD_KEY_MAX = 127, CARD_OPPONENTS = 512 };

struct ModVar {
    char name[EXT_VAR_NAME_MAX + 1];
    int32_t value;
};

ModVar* VARS;
int COUNT;
int CAP;
bool WARNED;
int32_t CARD_OPPONENT = -1;
char FIELD_KEY[FIELD_KEY_MAX + 1];

int findVar(const char* name) {
    for (int i = 0; i < COUNT; i++)
        if (strcmp(VARS[i].name, name) == 0) return i;
    return -1;
}

// Logs the first lost write after a reset and stays quiet after that; the -1 lets a caller return
// the result directly.
int lost(const char* fmt, int limit) {
    if (!WARNED) plogLine(kLogState, fmt, limit);
    WARNED = true;
    return -1;
}

void setFlag(const char* fmt, const char* what) {
    char name[int(EXT_VAR_NAME_MAX) + int(FIELD_KEY_MAX)];
    // The buffer is longer than any allowed name, so a name cut here is still too long and
    // pcExtVarSet refuses it.
    snprintf(name, sizeof name, fmt, what);
    pcExtVarSet(name, 1);
}

}  // namespace

int32_t pcExtVarGet(const char* name) {
    if (!name) return 0;
    int i = findVar(name);
    return i < 0 ? 0 : VARS[i].value;
}

int pcExtVarSet(const char* name, int32_t value) {
    size_t len = name ? strnlen(name, EXT_VAR_NAME_MAX + 1) : 0;
    if (len == 0 || len > EXT_VAR_NAME_MAX)
        return lost("a mod variable needs a name of 1 to %d characters; the write is lost\n", EXT_VAR_NAME_MAX);
    int i = findVar(name);
    if (i >= 0) {
        VARS[i].value = value;
        return 0;
    }
    // A missing name already reads as 0, so no slot is spent on it.
    if (value == 0) return 0;
    if (COUNT >= EXT_VAR_MAX) return lost("more than %d mod variables are set; the write is lost\n", EXT_VAR_MAX);
    if (COUNT == CAP) {
        int cap = CAP ? CAP * 2 : VARS_START;
        ModVar* grown = static_cast<ModVar*>(realloc(VARS, sizeof(ModVar) * size_t(cap)));
        if (!grown) return -1;
        VARS = grown;
        CAP = cap;
    }
    memcpy(VARS[COUNT].name, name, len + 1);
    VARS[COUNT].value = value;
    COUNT++;
    return 0;
}

int pcExtVarCount() {
    int n = 0;
    for (int i = 0; i < COUNT; i++) n += VARS[i].value != 0;
    return n;
}

// Counts non-zero entries only: with values 5, 0, 7, index 1 gives the third name. The pointer
// leads into VARS, so a write that grows the array or a reset ends its life.
const char* pcExtVarNameAt(int i) {
    for (int k = 0; k < COUNT; k++)
        if (VARS[k].value != 0 && i-- == 0) return VARS[k].name;
    return nullptr;
}

void pcExtVarsReset() {
    free(VARS);
    VARS = nullptr;
    COUNT = CAP = 0;
    FIELD_KEY[0] = 0;
    WARNED = false;
}

void pcCardBattleBegin(int32_t opponent) { CARD_OPPONENT = opponent >= 0 && opponent < CARD_OPPONENTS ? opponent : -1; }

void pcCardBattleEnd(int32_t won) {
    if (CARD_OPPONENT < 0) return;
    char hex[16];
    snprintf(hex, sizeof hex, "%x", unsigned(CARD_OPPONENT));
    setFlag("qzk:card-played/%s", hex);
    if (won) setFlag("qzk:card-won/%s", hex);
    plogLine(kLogState, "card battle against opponent 0x%X ended: %s\n", unsigned(CARD_OPPONENT), won ? "won" : "lost");
    CARD_OPPONENT = -1;
}

void pcFieldBattleBegin(const char* key) {
    // Cleared first, so a refused key cannot leave the previous battle's key behind.
    FIELD_KEY[0] = 0;
    if (key && strnlen(key, FIELD_KEY_MAX + 1) <= FIELD_KEY_MAX) snprintf(FIELD_KEY, sizeof FIELD_KEY, "%s", key);
}

void pcFieldBattleEnd(int32_t won) {
    if (!FIELD_KEY[0]) return;
    setFlag("qzk:battle-played/%s", FIELD_KEY);
    if (won) setFlag("qzk:battle-won/%s", FIELD_KEY);
    plogLine(kLogState, "field battle %s ended: %s\n", FIELD_KEY, won ? "won" : "left");
    FIELD_KEY[0] = 0;
}
