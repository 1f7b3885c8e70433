// The stage data's code lists (pairs of code and value words) as arrays of
// named codes and back; what a mod adds is named through the host's table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/ext_json.h"
#include "pc/stage_codes.h"
#include "pc/stage_codes_internal.h"

namespace {

const char* const SPECIAL_MISSING =
    "no installed mod defines a special condition with that name (a row of tables/special_conditions.json that is "
    "valid)";
const char* const UNKNOWN_REF = "an unknown name or number (use \"qzk:<kind>/<id>\" or a mod's \"<mod>:<key>\")";
const char* const NEED_MOD_OPS = "mod flags need the stage patch layer (no mod flag table is available here)";
const char* const NEED_ACT_OPS = "port actions need the stage patch layer (no table of actions is available here)";
const char* const BAD_MOD_NAME =
    "the name must be \"<mod>:<name>\" (the mod's folder, a colon, then letters, digits, _ - /)";
const char* const BAD_STAGE = "the stage must be a stage number (1 to 65535) or a name \"<mod>:<name>\"";
const char* const BAD_ENCOUNTER =
    "the encounter must be a whole number from 1 to 4095 (a row of field_encounters) or a name \"<mod>:<name>\"";
const char* const NO_ENCOUNTER =
    "there is no such field encounter (a name \"<mod>:<name>\" of a row a mod adds in tables/field_encounters.json)";
const char* const BAD_EVENT_NAME =
    "the event must be a name \"<mod>:<name>\" (the mod's folder, a colon, a lowercase name) or a number";
const char* const BAD_EVENT_ID = "the event must be a name \"<mod>:<name>\" or an event id (1 to 65535)";
const char* const BAD_SOUND =
    "the sound must be one of \"select\" \"cancel\" \"cursor\" \"menu-open\" \"menu-close\" \"menu-move\" "
    "\"menu-confirm\" \"count\" \"recovery\" \"teleport\" \"win-jingle\" \"inn-jingle\"";

// The group bytes are even because a flag number has nine bits, and its top bit takes the lowest
// bit of the group byte.
const int FLAG_GROUPS[] = {0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x18, 0x1A, 0x1C, 0x20, 0x40};

int isFlagGroup(int g) {
    for (int f : FLAG_GROUPS)
        if (f == g) return 1;
    return 0;
}

// Item shops, card shops, and the inn for every other number of group 0x7A.
int shopKind(int id) { return id <= 29 ? 0 : (id >= 49 && id <= 67) || (id >= 70 && id <= 74) ? 1 : 2; }
// Indexed by the result of shopKind, both in writing and when readCode checks a number against the
// name it was given.
const char* const SHOP_NAMES[3] = {"shop", "card-shop", "inn"};

// The groups written as [name, id, value] with the id in decimal.
struct PlainGroup {
    int group;
    const char* name;
};
const PlainGroup PLAIN_GROUPS[] = {
    {0x60, "progress"}, {0x72, "party-stat"}, {0x74, "event-battle"}, {0x90, "start-event"}, {0x94, "training"},
};

// Splits a check byte into the primitive in the high half and the operation in the low half: 0x21
// gives "money" and "gain". An operation or primitive outside the tables gets a general word, so
// op is set on every path.
const char* checkName(int check, const char** op) {
    static const char* const PARTNER_OPS[10] = {"party-set", "unlocked", "in-party",     "unlock",     "level-45",
                                                "levels-sum", "locked",  "all-level-45", "heal-party", "all-unlocked"};
    static const char* const MONEY_OPS[3] = {"has", "gain", "lose"};
    const int prim = check & 0xF0, o = check & 0x0F;
    switch (prim) {
    case 0x00: *op = o == 0 ? "set-a" : "set-b"; return "item-set";
    case 0x10: *op = o < 10 ? PARTNER_OPS[o] : "op"; return "partner";
    case 0x20: *op = o < 3 ? MONEY_OPS[o] : "op"; return "money";
    case 0x30: *op = "in-range"; return "progress-range";
    case 0x40: *op = o == 0 ? "flags-1c" : "flags-10"; return "flag-count";
    case 0x50: *op = "show"; return "actor-icon";
    default: *op = "op"; return "primitive";
    }
}

void putName(ScBuf* buf, const char* s) {
    scPrintf(buf, "\"");
    scPutEsc(buf, s);
    scPrintf(buf, "\"");
}

// Writes one of three forms, and readRef takes all of them: the host's name, the plain number when
// the host has no name for it, or a form like "qzk:item/5" when there is no host to ask.
void putRef(const StageCodeEnv* env, const char* kind, int number, ScBuf* buf) {
    if (env && env->nameOf) {
        char name[SC_NAME_CAP] = {0};
        if (env->nameOf(env->ud, kind, number, name, SC_NAME_CAP)) {
            // The host fills the buffer, so the last byte is set to zero here to keep the string
            // ended even when the name takes up the whole of it.
            name[SC_NAME_CAP - 1] = 0;
            putName(buf, name);
        } else {
            scPrintf(buf, "%d", number);
        }
        return;
    }
    scPrintf(buf, "\"qzk:%s/%d\"", kind, number);
}

// A name, else a number: stages, events and encounters of port actions.
void putNamedNumber(const char* name, int32_t number, ScBuf* buf) {
    if (name) putName(buf, name);
    else scPrintf(buf, "%d", number);
}

// Returns 0 with nothing written when the host cannot explain the code, so putCode can fall
// through to the raw form. The kinds are the numbers readModOp hands to the host: 1 flag, 2
// comparison, 3 set, 4 ask.
int putModOp(const StageCodeEnv* env, int code, int value, ScBuf* buf) {
    if (!env || !env->modOpInfo) return 0;
    char name[SC_MODNAME_CAP] = {0};
    int kind = 0, cmp = 0;
    int32_t number = 0;
    if (!env->modOpInfo(env->ud, code, &kind, name, SC_MODNAME_CAP, &cmp, &number)) return 0;
    name[SC_MODNAME_CAP - 1] = 0;
    const char* label = kind == 1 ? "mod-flag" : kind == 2 ? "mod-var" : kind == 4 ? "ask" : "set-var";
    scPrintf(buf, "[\"%s\", ", label);
    putName(buf, name);
    if (kind == 2) {
        scPrintf(buf, ", \"%s\", %d", scCmpName(cmp) ? scCmpName(cmp) : "==", number);
        // 1 is what readModOp assumes when the fifth element is left out, so it is written just
        // for other values.
        if (value != 1) scPrintf(buf, ", %d", value);
    } else if (kind != 4) {
        scPrintf(buf, ", %d", value);
    }
    scPrintf(buf, "]");
    return 1;
}

// The value word is not written, because readAction gives an action the value 1. As in putModOp, a
// result of 0 means the buffer is untouched and the raw form can follow.
int putAction(const StageCodeEnv* env, int code, ScBuf* buf) {
    if (!env || !env->actOpInfo) return 0;
    int kind = 0;
    int32_t a[4] = {0, 0, 0, 0};
    if (!env->actOpInfo(env->ud, code, &kind, a) || !scActName(kind)) return 0;
    scPrintf(buf, "[\"%s\", ", scActName(kind));
    switch (kind) {
    case 4:
        // The numbers come in the order readWarp stores them: stage, x, y, direction.
        putNamedNumber(env->stageName ? env->stageName(env->ud, a[0]) : nullptr, a[0], buf);
        scPrintf(buf, ", %d, %d, %d", a[1], a[2], a[3]);
        break;
    case 5: scPrintf(buf, "\"%s\"", scSoundName(a[0]) ? scSoundName(a[0]) : "select"); break;
    case 6:
        putNamedNumber(env->encounterName ? env->encounterName(env->ud, a[0]) : nullptr, a[0], buf);
        scPrintf(buf, ", %d, %d", a[1], a[2]);
        break;
    case 7: putNamedNumber(env->eventName ? env->eventName(env->ud, a[0]) : nullptr, a[0], buf); break;
    default: scPrintf(buf, "%d", a[0]); break;
    }
    scPrintf(buf, "]");
    return 1;
}

void putSpecial(const StageCodeEnv* env, int id, int value, ScBuf* buf) {
    // Names are asked for from 256 up, the same range readSpecial demands of a name that the host
    // resolves; lower ids are written in hex.
    const char* name = env && env->specialName && id >= 256 ? env->specialName(env->ud, id) : nullptr;
    scPrintf(buf, "[\"special\", ");
    if (name) putName(buf, name);
    else scPrintf(buf, "\"0x%02X\"", id);
    scPrintf(buf, ", %d", value);
    int check = 0, arg = 0;
    // The row, where the host has one, is added as a note for people reading the text, such as
    // "money.gain(500)" for check 0x21 and arg 500. readSpecial does not look at it.
    if (env && env->specialRow && env->specialRow(env->ud, id, &check, &arg)) {
        const char* op = nullptr;
        const char* prim = checkName(check & 0xFF, &op);
        scPrintf(buf, ", \"%s.%s(%d)\"", prim, op, arg);
    }
    scPrintf(buf, "]");
}

// Turns one pair into a named array, chosen by the group. A code that matches no group, or that
// the host cannot explain, ends as "raw" with its full number and its value, so it can still be
// read back.
void putCode(const StageCodeEnv* env, int code, int value, ScBuf* buf) {
    // A code is a seven-bit group and a nine-bit number, and the group keeps its place in the high
    // byte: 0x1B1F splits into group 0x1A and number 0x11F, written as "1A:11F".
    const int group = (code >> 8) & 0xFE, id = code & 0x1FF;
    if (isFlagGroup(group)) {
        scPrintf(buf, "[\"flag\", \"%02X:%X\", %d]", group, id, value);
        return;
    }
    for (const PlainGroup& p : PLAIN_GROUPS)
        if (p.group == group) {
            scPrintf(buf, "[\"%s\", %d, %d]", p.name, id, value);
            return;
        }
    if (group == 0x70) return putSpecial(env, id, value, buf);
    if (group == 0x76 || group == 0x78) {
        scPrintf(buf, "[\"card-battle\", \"%X:%d\", %d]", id, group == 0x78, value);
        return;
    }
    if (group == 0x7A) {
        scPrintf(buf, "[\"%s\", %d, %d]", SHOP_NAMES[shopKind(id)], id, value);
        return;
    }
    // Compared as whole codes, since just these two of the group have a name; another number in it
    // falls through to the raw form.
    if (code == 0x7C00 || code == 0x7C01) {
        scPrintf(buf, "[\"%s\", %d]", code == 0x7C00 ? "lab" : "naming", value);
        return;
    }
    if (group == 0x7E) {
        // One group holds two ranges, both counted from 1 in the text: ids 0 to 29 are places 1 to
        // 30, and ids 30 to 511 are args 1 to 482.
        if (id < 30) scPrintf(buf, "[\"place\", %d, %d]", id + 1, value);
        else scPrintf(buf, "[\"place-arg\", %d, %d]", id - 29, value);
        return;
    }
    if (group >= 0x80 && group <= 0x8E) {
        scPrintf(buf, "[\"item\", ");
        putRef(env, "item", id, buf);
        scPrintf(buf, ", %d", value);
        // The class is the group's distance from 0x80 halved, so 0x84 is class 2. Class 0 is left
        // out, which is also what reading assumes.
        if (group != 0x80) scPrintf(buf, ", %d", (group - 0x80) / 2);
        scPrintf(buf, "]");
        return;
    }
    if (group == 0x92) {
        scPrintf(buf, "[\"card\", ");
        putRef(env, "card", id, buf);
        scPrintf(buf, ", %d]", value);
        return;
    }
    // These groups get their meaning from the host's tables. Without a host, or for a code it does
    // not know, both calls write nothing and the pair goes out as raw.
    if (group >= 0x62 && group <= 0x68 && putModOp(env, code, value, buf)) return;
    if ((group == 0x6A || group == 0x6C) && putAction(env, code, buf)) return;
    scPrintf(buf, "[\"raw\", \"0x%04X\", %d]", code, value);
}

// ---- reading ----

struct Reader {
    const StageCodeEnv* env;
    const ExtJson* e;  // the element being read
    int index;
    const char* name;
    char* err;
    size_t errCap;
};

int fail(const Reader& r, const char* why) {
    return scFail(r.err, r.errCap, "code %d (\"%s\"): %s", r.index, r.name, why);
}

// fail() for the value v that breaks the rule, which the line names.
int failValue(const Reader& r, const ExtJson* v, const char* why) {
    char shown[64];
    return scFail(r.err, r.errCap, "code %d (\"%s\"): %s, not %s", r.index, r.name, why, extShown(shown, sizeof shown, v));
}

int isNumber(const ExtJson* v, int64_t lo, int64_t hi) { return v->t == EXT_NUMBER && extWhole(v->num, lo, hi); }

// The element at k as a value word, or -1 with the error written.
int valueAt(const Reader& r, int k, int* value) {
    if (!isNumber(&r.e->v[k], 0, 65535)) return failValue(r, &r.e->v[k], "the value must be a whole number from 0 to 65535");
    *value = (int)r.e->v[k].num;
    return 0;
}

// "GG:III" style pairs: hex before the colon, and hex (or a variant) after it.
int splitHex(const char* s, uint32_t maxA, uint32_t maxB, uint32_t* a, uint32_t* b) {
    // The length limit is what makes the copy into head fit, with room for its ending zero.
    if (!s || strlen(s) >= 40) return 0;
    const char* colon = strchr(s, ':');
    if (!colon || strchr(colon + 1, ':')) return 0;
    char head[40];
    memcpy(head, s, (size_t)(colon - s));
    head[colon - s] = 0;
    return scParseHex(head, maxA, a) && scParseHex(colon + 1, maxB, b);
}

// A reference to a game item or card: a number, "qzk:<kind>/<n>", or a name
// the host resolves. -1 when it names nothing of 0-511.
int readRef(const Reader& r, const ExtJson* v, const char* kind) {
    if (v->t == EXT_NUMBER) return extWhole(v->num, 0, 511) ? (int)v->num : -1;
    if (v->t != EXT_STRING) return -1;
    char prefix[16];
    snprintf(prefix, sizeof prefix, "qzk:%s/", kind);
    const size_t pl = strlen(prefix);
    if (strncmp(v->str, prefix, pl) == 0) {
        const char* p = v->str + pl;
        int n = 0, digits = 0;
        // Four digits at most are taken, which keeps n small; a fifth digit is left over and fails
        // the test for the end of the string. So "0511" is accepted, and "00511" and "512" are
        // not.
        for (; *p >= '0' && *p <= '9' && digits < 4; p++, digits++) n = n * 10 + (*p - '0');
        return digits && !*p && n <= 511 ? n : -1;
    }
    if (!r.env || !r.env->resolve) return -1;
    const int n = r.env->resolve(r.env->ud, kind, v->str);
    // The host's answer is checked too, because a larger number would spill into the group bits of
    // the code.
    return n >= 0 && n <= 511 ? n : -1;
}

// An id comes as a number, as hex or as a name, and the colon tells a name from hex. The three
// forms end as 0x7000 plus at most 511: "0x105" becomes 0x7105.
int readSpecial(const Reader& r, int* code) {
    const ExtJson* v = &r.e->v[1];
    const char* bad = "the id must be a number, a hex string up to 0x1FF or a mod's \"<mod>:<name>\"";
    uint32_t id = 0;
    if (v->t == EXT_NUMBER) {
        if (!extWhole(v->num, 0, 511)) return failValue(r, v, bad);
        id = (uint32_t)v->num;
    } else if (v->t == EXT_STRING && strchr(v->str, ':')) {
        const int n = r.env && r.env->resolve ? r.env->resolve(r.env->ud, "special", v->str) : -1;
        if (n < 256 || n > 511) return fail(r, SPECIAL_MISSING);
        id = (uint32_t)n;
    } else if (v->t != EXT_STRING || !scParseHex(v->str, 0x1FF, &id)) {
        return fail(r, bad);
    }
    *code = 0x7000 + (int)id;
    return 0;
}

// The host hands out a code for the operation. The accepted range is that of groups 0x62 to 0x68,
// where putCode looks for these operations again; an answer outside it is reported as a full
// table. readModOp has already checked that the host offers modOp.
int modOp(const Reader& r, int kind, const char* name, int cmp, int32_t number, int* code) {
    const int c = r.env->modOp(r.env->ud, kind, name, cmp, number);
    if (c < 0x6200 || c > 0x69FF) return fail(r, "the table of mod flags is full");
    *code = c;
    return 0;
}

// Works as modOp does, for groups 0x6A and 0x6C, with the check of the host made in readAction.
int actOp(const Reader& r, int kind, const int32_t a[4], int* code) {
    const int c = r.env->actOp(r.env->ud, kind, a[0], a[1], a[2], a[3]);
    if (c < 0x6A00 || c > 0x6DFF) return fail(r, "the table of port actions is full");
    *code = c;
    return 0;
}

// Elements each name needs, the name included.
struct NameRule {
    const char* name;
    // A minimum and not an exact count, since "mod-var" and "item" can take one more.
    // scListFromJson checks it first, so the read functions can index that far without looking at
    // the length.
    int elements;
};
const NameRule RULES[] = {
    {"flag", 3},       {"progress", 3},     {"party-stat", 3}, {"event-battle", 3}, {"start-event", 3},
    {"training", 3},   {"special", 3},      {"card-battle", 3}, {"shop", 3},        {"card-shop", 3},
    {"inn", 3},        {"lab", 2},          {"naming", 2},     {"place", 3},        {"place-arg", 3},
    {"item", 3},       {"card", 3},         {"mod-flag", 3},   {"mod-var", 4},      {"set-var", 3},
    {"ask", 2},        {"give-money", 2},   {"take-money", 2}, {"set-progress", 2}, {"warp", 5},
    {"sound", 2},      {"start-battle", 4}, {"run-event", 2},  {"raw", 3},
};

// The name of RULES nearest to one typed wrong, or null.
const char* nearestRule(const char* name) {
    const char* names[sizeof RULES / sizeof *RULES];
    int n = 0;
    for (const NameRule& rule : RULES) names[n++] = rule.name;
    return extNearest(name, names, n);
}

// The four names share the check of the mod name and differ in the value word: "ask" has the fixed
// value 1, "mod-flag" takes 0 or 1, and "set-var" takes up to 65535.
int readModOp(const Reader& r, int* code, int* value) {
    if (!r.env || !r.env->modOp) return fail(r, NEED_MOD_OPS);
    const ExtJson* nm = &r.e->v[1];
    if (nm->t != EXT_STRING || !scModNameValid(nm->str)) return fail(r, BAD_MOD_NAME);
    if (strcmp(r.name, "ask") == 0) {
        *value = 1;
        return modOp(r, 4, nm->str, 0, 0, code);
    }
    if (strcmp(r.name, "mod-var") == 0) {
        const ExtJson* c = &r.e->v[2];
        const int cmp = c->t == EXT_STRING ? scCmpByName(c->str) : -1;
        if (cmp < 0) return fail(r, "the comparison must be one of \"==\" \"!=\" \">=\" \">\" \"<=\" \"<\"");
        if (!isNumber(&r.e->v[3], -2147483647, 2147483647))
            return failValue(r, &r.e->v[3], "the number to compare with must be a whole number from -2147483647 to 2147483647");
        *value = 1;
        // The optional fifth element tells whether the comparison must hold: with ">=" and 3, a
        // value of 0 asks for a variable below 3.
        if (r.e->n > 4) {
            if (!isNumber(&r.e->v[4], 0, 1))
                return failValue(r, &r.e->v[4], "the last element (does the comparison hold?) must be 0 or 1");
            *value = (int)r.e->v[4].num;
        }
        return modOp(r, 2, nm->str, cmp, (int32_t)r.e->v[3].num, code);
    }
    if (valueAt(r, 2, value)) return -1;
    if (strcmp(r.name, "mod-flag") == 0) {
        if (*value > 1) return failValue(r, &r.e->v[2], "the value must be 0 or 1");
        return modOp(r, 1, nm->str, 0, 0, code);
    }
    return modOp(r, 3, nm->str, 0, 0, code);
}

// A stage, event or encounter: a name the host resolves, or a number.
int readWarp(const Reader& r, int32_t a[4]) {
    const ExtJson* s = &r.e->v[1];
    if (s->t == EXT_STRING) {
        if (!scModNameValid(s->str)) return failValue(r, s, BAD_STAGE);
        a[0] = r.env->stageByName ? r.env->stageByName(r.env->ud, s->str) : -1;
        // A refused stage is asked about before the name is called unknown, because that message
        // would send the reader looking for a misspelling.
        if (a[0] < 0 && r.env->stageIsRefused && r.env->stageIsRefused(r.env->ud, s->str))
            return scFail(r.err, r.errCap, "code %d (\"%s\"): the stage \"%s\" was refused (its own line says why)",
                          r.index, r.name, s->str);
        if (a[0] < 0) {
            char hint[SC_NAME_CAP + 24];
            const char* near = r.env->stageNearest ? r.env->stageNearest(r.env->ud, s->str) : nullptr;
            return scFail(r.err, r.errCap, "code %d (\"%s\"): there is no stage \"%s\" in the mods loaded%s", r.index,
                          r.name, s->str, extYouMean(hint, sizeof hint, near));
        }
    } else {
        if (!isNumber(s, 1, 65535)) return failValue(r, s, BAD_STAGE);
        a[0] = (int32_t)s->num;
        // A number is checked against the game's stages when the host offers that test; otherwise
        // the range is enough.
        if (r.env->stageExists && !r.env->stageExists(r.env->ud, a[0]))
            return scFail(r.err, r.errCap, "code %d (\"%s\"): there is no stage %d in the game", r.index, r.name, a[0]);
    }
    // The range of a slot's point: a stage of 255 tiles is 32640 pixels
    // long, and where a new stage's map ends is its own check.
    if (!isNumber(&r.e->v[2], 0, 65535)) return failValue(r, &r.e->v[2], "x must be a whole number of pixels from 0 to 65535");
    if (!isNumber(&r.e->v[3], 0, 65535)) return failValue(r, &r.e->v[3], "y must be a whole number of pixels from 0 to 65535");
    if (!isNumber(&r.e->v[4], 0, 7)) return failValue(r, &r.e->v[4], "the direction must be a whole number from 0 to 7");
    a[1] = (int32_t)r.e->v[2].num;
    a[2] = (int32_t)r.e->v[3].num;
    a[3] = (int32_t)r.e->v[4].num;
    return 0;
}

// Fills encounter, fight stage and music in that order, which is the order putAction writes. The
// fourth number stays at the 0 that readAction put there.
int readBattle(const Reader& r, int32_t a[4]) {
    const ExtJson* s = &r.e->v[1];
    if (s->t == EXT_STRING) {
        a[0] = r.env->encounterByName ? r.env->encounterByName(r.env->ud, s->str) : -1;
        if (a[0] < 0) return fail(r, NO_ENCOUNTER);
    } else {
        if (!isNumber(s, 1, 4095)) return failValue(r, s, BAD_ENCOUNTER);
        a[0] = (int32_t)s->num;
    }
    if (!isNumber(&r.e->v[2], 0, 2147483647))
        return failValue(r, &r.e->v[2],
                         "the fight stage must be a whole number from 0 to 2147483647 (the \"stage\" of a battle in the "
                         "stage's exported \"battles\")");
    if (!isNumber(&r.e->v[3], 0, 2147483647))
        return failValue(r, &r.e->v[3],
                         "the music must be a whole number from 0 to 2147483647 (the \"music\" of a battle in the stage's "
                         "exported \"battles\")");
    a[1] = (int32_t)r.e->v[2].num;
    a[2] = (int32_t)r.e->v[3].num;
    return 0;
}

// Reads the arguments of one port action and has the host give it a code. The kinds are the
// numbers scActByName returns, the same ones putAction switches on. The value word is fixed at 1,
// which is why these names have no value element.
int readAction(const Reader& r, int kind, int* code, int* value) {
    if (!r.env || !r.env->actOp) return fail(r, NEED_ACT_OPS);
    int32_t a[4] = {0, 0, 0, 0};
    const ExtJson* v = &r.e->v[1];
    *value = 1;
    switch (kind) {
    case 1:
    case 2:
        if (!isNumber(v, 0, 9999999)) return failValue(r, v, "the amount must be a whole number from 0 to 9999999");
        a[0] = (int32_t)v->num;
        break;
    case 3:
        if (!isNumber(v, 0, 99)) return failValue(r, v, "the story progress must be a whole number from 0 to 99");
        a[0] = (int32_t)v->num;
        break;
    case 4:
        if (readWarp(r, a)) return -1;
        break;
    case 5:
        a[0] = v->t == EXT_STRING ? scSoundByName(v->str) : -1;
        if (a[0] < 0) return fail(r, BAD_SOUND);
        break;
    case 6:
        if (readBattle(r, a)) return -1;
        break;
    default:
        if (v->t == EXT_STRING) {
            // A malformed name and one that gets no id from the host end in the same message,
            // since both leave a negative number here.
            a[0] = scModNameValid(v->str) && r.env->eventId ? r.env->eventId(r.env->ud, v->str) : -1;
            if (a[0] < 0) return fail(r, BAD_EVENT_NAME);
        } else {
            if (!isNumber(v, 1, 65535)) return failValue(r, v, BAD_EVENT_ID);
            a[0] = (int32_t)v->num;
        }
        break;
    }
    return actOp(r, kind, a, code);
}

// The order matters. Actions, mod operations and the two names with their value in second place
// are dealt with first; the rest have a value in third place, which RULES makes sure is there
// before valueAt reads it.
int readCode(const Reader& r, int* code, int* value) {
    const char* n = r.name;
    const ExtJson* v = &r.e->v[1];
    const int act = scActByName(n);
    if (act) return readAction(r, act, code, value);
    if (!strcmp(n, "mod-flag") || !strcmp(n, "mod-var") || !strcmp(n, "set-var") || !strcmp(n, "ask"))
        return readModOp(r, code, value);
    if (!strcmp(n, "lab") || !strcmp(n, "naming")) {
        *code = strcmp(n, "lab") == 0 ? 0x7C00 : 0x7C01;
        return valueAt(r, 1, value);
    }
    if (valueAt(r, 2, value)) return -1;
    uint32_t a = 0, b = 0;
    if (!strcmp(n, "flag")) {
        // The group must be one of FLAG_GROUPS, so an odd group byte is refused. A flag above 0xFF
        // is written with the even group, as in "1A:11F", and the addition carries it to 0x1B1F.
        if (v->t != EXT_STRING || !splitHex(v->str, 0xFF, 0x1FF, &a, &b) || !isFlagGroup((int)a))
            return fail(r, "the flag must be \"GG:III\" (hex group and flag, e.g. \"1A:1F\")");
        *code = (int)(a << 8) + (int)b;
        return 0;
    }
    for (const PlainGroup& p : PLAIN_GROUPS)
        if (!strcmp(n, p.name)) {
            if (!isNumber(v, 0, 511)) return failValue(r, v, "the number must be a whole number from 0 to 511");
            *code = (p.group << 8) + (int)v->num;
            return 0;
        }
    if (!strcmp(n, "special")) return readSpecial(r, code);
    if (!strcmp(n, "card-battle")) {
        if (v->t != EXT_STRING || !splitHex(v->str, 0x1FF, 1, &a, &b))
            return fail(r, "the battle must be \"opponent:variant\" (hex opponent, variant 0 or 1)");
        *code = (b ? 0x7800 : 0x7600) + (int)a;
        return 0;
    }
    for (int k = 0; k < 3; k++)
        if (!strcmp(n, SHOP_NAMES[k])) {
            if (!isNumber(v, 0, 511)) return failValue(r, v, "the number must be a whole number from 0 to 511");
            // The name must fit the number because putCode chooses the name from the number:
            // "shop" with 49 would come back as "card-shop".
            if (shopKind((int)v->num) != k)
                return scFail(r.err, r.errCap,
                              "code %d (\"%s\"): %d is not a number of that kind (shops 0-29, card shops 49-67 and "
                              "70-74, the inn the rest)",
                              r.index, r.name, (int)v->num);
            *code = 0x7A00 + (int)v->num;
            return 0;
        }
    if (!strcmp(n, "place")) {
        if (!isNumber(v, 1, 30)) return failValue(r, v, "the place must be a whole number from 1 to 30");
        *code = 0x7E00 + (int)v->num - 1;
        return 0;
    }
    if (!strcmp(n, "place-arg")) {
        // The reverse of the split in putCode: place 30 gives 0x7E1D, arg 1 follows at 0x7E1E, and
        // arg 482 gives 0x7FFF, the last number of the group.
        if (!isNumber(v, 1, 482)) return failValue(r, v, "the arg must be a whole number from 1 to 482");
        *code = 0x7E00 + (int)v->num + 29;
        return 0;
    }
    if (!strcmp(n, "item") || !strcmp(n, "card")) {
        const int item = n[1] == 't';
        const int ref = readRef(r, v, item ? "item" : "card");
        if (ref < 0) return fail(r, UNKNOWN_REF);
        int cls = 0;
        // The class is optional and is taken when the fourth element is a number. Item 300 of
        // class 2 becomes 0x8000 + 1024 + 300 = 0x852C, which putCode splits into group 0x84 and
        // number 300.
        if (item && r.e->n > 3 && r.e->v[3].t == EXT_NUMBER) {
            if (!extWhole(r.e->v[3].num, 0, 7))
                return failValue(r, &r.e->v[3], "the item class must be a whole number from 0 to 7");
            cls = (int)r.e->v[3].num;
        }
        *code = item ? 0x8000 + cls * 512 + ref : 0x9200 + ref;
        return 0;
    }
    // "raw"
    if (v->t != EXT_STRING || !scParseHex(v->str, 0xFFFE, &a))
        return fail(r, "the code must be a hex string \"0xHHHH\" other than 0xFFFF (which ends a list)");
    *code = (int)a;
    return 0;
}

}  // namespace

// Copies the pairs in front of SC_END_CODE, looking at no more than maxPairs of them, and the
// caller frees the result. An empty list gives null with ended at 1; a list with no end in reach
// is still copied, with ended at 0.
uint16_t* scListCopy(const uint16_t* list, int maxPairs, int* n, int* ended) {
    if (n) *n = 0;
    if (ended) *ended = 0;
    if (!list || maxPairs <= 0) return nullptr;
    int pairs = 0;
    while (pairs < maxPairs && list[2 * pairs] != SC_END_CODE) pairs++;
    if (ended) *ended = pairs < maxPairs ? 1 : 0;
    if (pairs == 0) return nullptr;
    uint16_t* out = (uint16_t*)malloc(sizeof(uint16_t) * 2 * (size_t)pairs);
    if (!out) return nullptr;
    memcpy(out, list, sizeof(uint16_t) * 2 * (size_t)pairs);
    // n counts words and not pairs, the unit scListToJson expects, and the end code is not part of
    // the copy.
    if (n) *n = 2 * pairs;
    return out;
}

int scListToJson(const StageCodeEnv* env, const uint16_t* words, int n, ScBuf* buf) {
    // The count must be even, since words go in pairs; null words are accepted for an empty list,
    // which becomes "[]".
    if (!buf || n < 0 || (n & 1) || (!words && n > 0)) return -1;
    scPrintf(buf, "[");
    for (int i = 0; i < n; i += 2) {
        if (i) scPrintf(buf, ", ");
        putCode(env, words[i], words[i + 1], buf);
    }
    scPrintf(buf, "]");
    return buf->bad ? -1 : 0;
}

// All or nothing: the words are handed over after the last element has been read, and an error
// before that frees them and leaves out null and n at 0. An empty array is a success with the same
// null and 0, so the return value decides.
int scListFromJson(const StageCodeEnv* env, const ExtJson* v, uint16_t** out, int* n, char* err, size_t errCap) {
    if (!out || !n) return scFail(err, errCap, "out of memory");
    *out = nullptr;
    *n = 0;
    if (!v || v->t != EXT_ARRAY) return scFail(err, errCap, "a code list must be an array");
    if (v->n == 0) return 0;
    uint16_t* words = (uint16_t*)malloc(sizeof(uint16_t) * 2 * (size_t)v->n);
    if (!words) return scFail(err, errCap, "out of memory");
    for (int k = 0; k < v->n; k++) {
        const ExtJson* e = &v->v[k];
        if (e->t != EXT_ARRAY || e->n < 2 || e->v[0].t != EXT_STRING) {
            free(words);
            return scFail(err, errCap, "code %d is not [\"name\", ...]", k);
        }
        const NameRule* rule = nullptr;
        for (const NameRule& nr : RULES)
            if (strcmp(nr.name, e->v[0].str) == 0) rule = &nr;
        int rc;
        int code = 0, value = 0;
        char hint[80];
        // The name is looked up before the element count is checked, since the count depends on
        // it, and readCode runs when both are right.
        if (!rule)
            rc = scFail(err, errCap, "code %d: unknown name \"%s\"%s", k, e->v[0].str,
                        extYouMean(hint, sizeof hint, nearestRule(e->v[0].str)));
        else if (e->n < rule->elements)
            rc = scFail(err, errCap, "code %d (\"%s\") needs %d elements", k, rule->name, rule->elements);
        else rc = readCode(Reader{env, e, k, rule->name, err, errCap}, &code, &value);
        if (rc) {
            free(words);
            return -1;
        }
        // No end code is written after the pairs; the length travels in n.
        words[2 * k] = (uint16_t)code;
        words[2 * k + 1] = (uint16_t)value;
    }
    *out = words;
    *n = 2 * v->n;
    return 0;
}
