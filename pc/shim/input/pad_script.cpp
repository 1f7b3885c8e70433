// The key script's parser: comma-separated tokens into the harness's state.
// No token fault is fatal; each prints its line and parsing goes on.
#include "pc/pad_script.h"

#include "pc/opt_language.h"
#include "pc/pad_pipeline.h"
#include "pc/partner_registry.h"
#include "pc/warp_stages.h"
#include "field/encounters.h"

#include <SDL.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const PadKey PAD_KEYS[PAD_KEY_COUNT] = {
    {"up", 0x0010},     {"down", 0x0040},     {"left", 0x0080},   {"right", 0x0020}, {"start", 0x0008},
    {"select", 0x0001}, {"cross", 0x4000},    {"circle", 0x2000}, {"triangle", 0x1000}, {"square", 0x8000},
    {"l1", 0x0400},     {"r1", 0x0800},       {"l2", 0x0100},     {"r2", 0x0200},
};

PadStep padSteps[PAD_MAX_STEPS];
int padStepCount, padKeyTotal;
PadBattlePress padBattleSchedule[PAD_MAX_BATTLE_PRESSES];
int padBattleScheduleCount;
PadWalkPoint padWalkPts[PAD_MAX_WALK_POINTS];
int padWalkCount;
int padWarpStage, padWarpProgress = -1, padWarpFlag = -1;
int padExtraFlags[PAD_EXTRA_FLAGS], padExtraFlagCount;
int padModeArmed, padModeValue;
uint32_t padModeArg;
int padBattleArmed, padBattleArg, padBattleImplicit;
int padControlsArmed, padControlsTab = -1, padControlsRow = -1, padControlsDevice = -1, padControlsCapture;
int padEncIndex = -1, padEncStage = 10, padEncMusic = 2;
int padPartnerMember = -1, padPartnerForm, padPartnerLevel = 1, padPartnerHpPercent = 100;
char padBattlePlan[PAD_TOKEN_MAX + 1];
int padHoldItem;
char padPlayerName[PAD_NAME_MAX + 1];
int padUntilMode, padUntilExplicit, padReachMode, padUntilStay, padMovieSkipFrames;
int padBattleAuto, padCardAuto, padCardPlay, padCardArg = 3, padBattlePlay, padFieldAuto, padFieldExit,
    padFieldSearch, padAskPick, padWalkEnd, padFieldBattles, padSettleGate, padSettleFrames = 30,
    padNamePickTarget = -1, padNamePickStop, padNameConfirmStop, padGymTarget, padTapTextHarness;
int padScriptArmed;

namespace {

enum { FIELD_ENCOUNTER_ROWS = 335 };

int gStarter = -1;  // cached starter team, -1 before the first use
int gOptLangArmed;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Leading decimal numerals, saturating at INT32_MAX; *end after them.
int decimal(const char* p, const char** end) {
    long long v = 0;
    while (isDigit(*p)) {
        v = v * 10 + (*p++ - '0');
        if (v > INT_MAX) v = INT_MAX;
    }
    if (end) *end = p;
    return static_cast<int>(v);
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int hexadecimal(const char* p, const char** end) {
    long long v = 0;
    for (int d; (d = hexValue(*p)) >= 0; p++) {
        v = v * 16 + d;
        if (v > INT_MAX) v = INT_MAX;
    }
    if (end) *end = p;
    return static_cast<int>(v);
}

// A value of digits alone, at least one, in the base of the reader.
bool wholeNumber(const char* p, int (*reader)(const char*, const char**)) {
    const char* e;
    reader(p, &e);
    return e != p && *e == 0;
}

// A token whose value cannot be used is said and skipped, as an unknown one is.
void unusable(const char* token, const char* form) {
    fprintf(stderr, "pad: the %.*s token '%s' is not %s; the token is a no-op\n", (int)strcspn(token, ":"), token, token,
            form);
}

void armBattle(int arg, int implicit) {
    padBattleArmed = 1;
    padBattleArg = arg;
    padBattleImplicit = implicit;
}

void disarmImplicitBattle() {
    if (!padBattleImplicit) return;
    padBattleArmed = 0;
    padBattleImplicit = 0;
}

// "battle@F:key[,hold],key..." from p; returns where it stopped.
const char* parseSchedule(const char* p) {
    const char* q;
    int rel = decimal(p + 7, &q);
    if (*q != ':') {
        fprintf(stderr, "pad: the battle schedule 'battle@' has no ':<key>' press list; the token is a no-op\n");
        while (*q && *q != ',') q++;
        return q;
    }
    q++;
    int added = 0;
    for (;;) {
        const char* k = q;
        if (*q >= 'a' && *q <= 'z')
            while (isalnum(static_cast<unsigned char>(*q))) q++;
        size_t len = static_cast<size_t>(q - k);
        bool took = false;
        if (len >= 1 && len <= PAD_SCHEDULE_KEY_MAX) {
            char key[PAD_SCHEDULE_KEY_MAX + 1];
            memcpy(key, k, len);
            key[len] = 0;
            uint16_t bit = padKeyBit(key);
            if (!bit) {
                fprintf(stderr, "pad: unknown battle schedule key '%s'\n", key);
            } else if (padBattleScheduleCount >= PAD_MAX_BATTLE_PRESSES) {
                fprintf(stderr, "pad: the battle schedule is full (%d presses); '%s' is dropped\n", PAD_MAX_BATTLE_PRESSES, key);
            } else {
                PadBattlePress& b = padBattleSchedule[padBattleScheduleCount++];
                snprintf(b.name, sizeof b.name, "%.8s", key);
                b.bit = bit;
                b.rel = rel;
                b.hold = 4;
                took = true;
                added++;
            }
        } else if (len > PAD_SCHEDULE_KEY_MAX || (*q && *q != ',')) {
            size_t run = strcspn(k, ",");
            int shown = static_cast<int>(run < size_t{PAD_SCHEDULE_KEY_MAX} ? run : size_t{PAD_SCHEDULE_KEY_MAX});
            fprintf(stderr, "pad: the battle schedule's key '%.*s' is not a PAD_KEYS name; it is skipped\n", shown, k);
            q = k + run;
        }
        if (*q == ',' && isDigit(q[1])) {
            int hold = decimal(q + 1, &q);
            if (took) padBattleSchedule[padBattleScheduleCount - 1].hold = hold;
        }
        if (*q != ',') break;
        q++;
    }
    if (padBattleScheduleCount == 1)
        printf("pad: battle schedule armed: 1 press, first %d frame(s) after the fire\n", rel);
    else
        printf("pad: battle schedule armed: %d presses, first %d frame(s) after the fire\n", padBattleScheduleCount,
               rel);
    if (added && !padBattleArmed && !padModeArmed && !padWarpStage) {
        armBattle(0, 1);
        padUntilImplied(0x0600);
    }
    return q;
}

void parseFieldWalk(const char* token) {
    const char* p = token + 10;
    const char* e;
    bool ok = isDigit(*p);
    int x = decimal(p, &e);
    ok = ok && *e == ':' && isDigit(e[1]);
    int y = ok ? decimal(e + 1, &e) : 0;
    int press = 0;
    if (ok && strcmp(e, ":press") == 0) press = 1, e += 6;
    if (!ok || *e || padWalkCount >= PAD_MAX_WALK_POINTS) {
        fprintf(stderr,
                "pad: the fieldwalk token '%s' is not fieldwalk:<x>:<y>[:press] (or the route is full); the token is a "
                "no-op\n",
                token);
        return;
    }
    padWalkPts[padWalkCount++] = {x, y, press};
    padFieldAuto = 1;
}

// "walkto:char:<n>": a step that walks to character n of the stage's list.
void parseWalkTo(const char* token) {
    const char* p = token + 7;
    const char* e = p;
    const bool ok = strncmp(p, "char:", 5) == 0 && isDigit(p[5]);
    const int n = ok ? decimal(p + 5, &e) : 0;
    if (!ok || *e) {
        fprintf(stderr, "pad: the walkto token '%s' is not walkto:char:<n>; the token is a no-op\n", token);
        return;
    }
    padAddStep(0, PAD_STEP_WALK_TO, n);
}

void parseBattlePlan(const char* token) {
    const char* plan = token + 11;
    if (!*plan || strspn(plan, "tairfs") != strlen(plan)) {
        fprintf(stderr,
                "pad: the battleplan token '%s' is not battleplan:<t, a, i, f, s or r for each turn>; the token is a "
                "no-op\n",
                token);
        return;
    }
    snprintf(padBattlePlan, sizeof padBattlePlan, "%s", plan);
    padBattleAuto = 1;
}

void parseHold(const char* token) {
    const char* e;
    const int item = decimal(token + 5, &e);
    if (!isDigit(token[5]) || *e || item < 1) {
        fprintf(stderr, "pad: the hold token '%s' does not end in an item number; the token is a no-op\n", token);
        return;
    }
    padHoldItem = item;
}

void parseBattleEnc(const char* token) {
    const char* p = token + 10;
    const char* e = p;
    int nums[3] = {0, padEncStage, padEncMusic};
    bool ok = isDigit(*p);
    for (int i = 0; ok && i < 3; i++) {
        nums[i] = decimal(p, &e);
        if (*e != ':' || i == 2) break;
        p = e + 1;
        ok = isDigit(*p);
    }
    if (!ok || *e || !padEncounterValid(nums[0])) {
        fprintf(stderr,
                "pad: the battleenc token '%s' names no encounter of FIELDSTG_encounters; the token is a no-op\n",
                token);
        return;
    }
    padEncIndex = nums[0];
    padEncStage = nums[1];
    padEncMusic = nums[2];
    armBattle(0, 0);
    padUntilImplied(0x0600);
}

// "mode:h" and what follows it in the script (",save", ",n" or ",-n");
// returns the rest of the script.
const char* parseMode(const char* token, const char* rest) {
    int mode = padParseHex(token + 5);
    uint32_t arg = 0;
    if (strncmp(rest, ",save", 5) == 0) {
        arg = 0x80000000u;
        rest += 5;
    } else if (rest[0] == ',' && isDigit(rest[1])) {
        arg = static_cast<uint32_t>(decimal(rest + 1, &rest));
    } else if (rest[0] == ',' && rest[1] == '-' && isDigit(rest[2])) {
        // A negative argument: the memory card's save direction is -1.
        arg = static_cast<uint32_t>(-decimal(rest + 2, &rest));
    }
    if (!wholeNumber(token + 5, hexadecimal)) {
        unusable(token, "mode:<mode, hexadecimal>");
        return rest;
    }
    if (mode == 0) return rest;
    padModeArmed = 1;
    padModeValue = mode;
    padModeArg = arg;
    disarmImplicitBattle();
    padUntilImplied(mode);
    return rest;
}

void parseOptLang(const char* token) {
    const char* e;
    int choice = decimal(token + 8, &e);
    int talk = 0, battle = 0, mode = 0;
    if (strcmp(e, ":b") == 0)
        battle = 1;
    else if (strcmp(e, ":t") == 0)
        talk = 1;
    else if (*e == ':' && wholeNumber(e + 1, hexadecimal))
        mode = padParseHex(e + 1);
    const bool then = *e == 0 || battle || talk || mode;
    if (e == token + 8 || choice >= OPT_LANG_CHOICES || !then) {
        char form[96];
        snprintf(form, sizeof form, "optlang:<language choice 0-%d>[:b, :t or :<mode, hexadecimal>]",
                 OPT_LANG_CHOICES - 1);
        unusable(token, form);
        return;
    }
    if (!padControlsArmed) padControlsParse("3", 1);
    padOptLangArm(choice, talk, battle, mode, 0);
    gOptLangArmed = 1;
}

void parseTapMenu(const char* token) {
    const char* e;
    int x = decimal(token + 8, &e);
    if (*e == 'x') e++;
    int y = decimal(e, nullptr);
    padTapMenuQueue(x, y);
}

bool numberEnds(char c) { return c == 0 || c == ',' || isBlank(c); }

// "partner:m" in the token, then ",f[,level[,hp]]" from the script.
const char* parsePartner(const char* token, const char* rest) {
    int nums[4] = {0, 0, 1, 100}, count = 0;
    const char* e;
    bool ok = isDigit(token[8]);
    nums[count++] = decimal(token + 8, &e);
    ok = ok && numberEnds(*e);
    while (count < 4 && rest[0] == ',' && isDigit(rest[1])) {
        nums[count++] = decimal(rest + 1, &rest);
        ok = ok && numberEnds(*rest);
    }
    if (!ok || count < 2 || nums[0] > 2 || nums[1] < 3) {
        fprintf(stderr,
                "pad: the partner token needs partner:<member 0..2>,<form >= 3>[,<level>[,<hp percent>]]; the token "
                "is a no-op\n");
        return rest;
    }
    padPartnerMember = nums[0];
    padPartnerForm = nums[1];
    padPartnerLevel = count >= 3 ? nums[2] : 1;
    padPartnerHpPercent = count >= 4 && nums[3] >= 1 && nums[3] <= 100 ? nums[3] : 100;
    return rest;
}

// "name:<letters>": capital letters A-Z only, at most PAD_NAME_MAX.
void parseName(const char* text) {
    size_t n = strlen(text);
    bool ok = n >= 1 && n <= PAD_NAME_MAX;
    for (size_t i = 0; ok && i < n; i++) ok = text[i] >= 'A' && text[i] <= 'Z';
    if (!ok) {
        fprintf(stderr, "pad: the name token needs 1 to %d capital letters; the token is a no-op\n", PAD_NAME_MAX);
        return;
    }
    memcpy(padPlayerName, text, n + 1);
}

void parseFlag(const char* token) {
    if (!wholeNumber(token + 5, hexadecimal)) {
        unusable(token, "flag:<flag, hexadecimal>");
        return;
    }
    int code = padParseHex(token + 5);
    if (padWarpFlag == -1)
        padWarpFlag = code;
    else if (padExtraFlagCount < PAD_EXTRA_FLAGS)
        padExtraFlags[padExtraFlagCount++] = code;
    else
        padWarpFlag = code;
}

// The progress after an armed warp: ",n" followed by the end, a comma or a blank.
const char* parseWarpProgress(const char* rest) {
    if (rest[0] != ',') return rest;
    const char* e;
    int progress = decimal(rest + 1, &e);
    if (!isDigit(rest[1]) || !numberEnds(*e)) {
        fprintf(stderr, "pad: the warp token's progress is not a number\n");
        return rest;
    }
    padWarpProgress = progress;
    return e;
}

// "key:<name>": a keyboard key by its SDL name (F1, Return, B, ...).
void parseKey(const char* name) {
    const SDL_Scancode sc = SDL_GetScancodeFromName(name);
    if (sc == SDL_SCANCODE_UNKNOWN) {
        fprintf(stderr, "pad: the key token's '%s' names no keyboard key; the token is a no-op\n", name);
        return;
    }
    padAddStep(0, PAD_STEP_KEY, sc);
}

void armControls(const char* token, int withTab) {
    const char* colon = strchr(token, ':');
    padControlsParse(colon ? colon + 1 : "", withTab);
}

// Applies one token; returns the rest of the script (tokens that read past
// their own comma move it).
const char* applyToken(const char* t, const char* rest) {
    struct Press {
        const char* word;
        int kind, cond;
        uint16_t key;
    };
    static const Press STEPS[] = {
        {"wait", PAD_STEP_MODE_BARRIER, 0, 0},          {"waittitle", PAD_STEP_TITLE_PROMPT, 0, 0},
        {"waitoptions", PAD_STEP_TITLE_OPTIONS, 0, 0},  {"skipmovie", PAD_STEP_PRESS_UNTIL, 1, 0x0008},
        {"startuntil", PAD_STEP_PRESS_UNTIL, 2, 0x0008}, {"newgame", PAD_STEP_PRESS_UNTIL, 3, 0x0010},
        {"confirm", PAD_STEP_PRESS_UNTIL, 4, 0x4000},   {"field", PAD_STEP_FIELD, 0, 0},
        {"talkdrain", PAD_STEP_DRAIN, 0, 0x4000},       {"namedrive", PAD_STEP_NAME_DRIVE, 0, 0x4000},
        {"players", PAD_STEP_PLAYERS, 0, 0},
    };
    for (const Press& s : STEPS)
        if (padTokenIs(t, s.word)) return padAddStep(s.key, s.kind, s.cond), rest;
    if (padTokenStarts(t, "gymdrive:")) {
        padGymTarget = padParseBattleArg(t + 9);
        padAddStep(0x4000, PAD_STEP_GYM_DRIVE, 0);
    } else if (padTokenStarts(t, "wait:")) {
        padAddStep(0, PAD_STEP_MODE_BARRIER, padParseBattleArg(t + 5));
    } else if (padTokenIs(t, "still") || padTokenStarts(t, "still:")) {
        padAddStep(0, PAD_STEP_STILL, t[5] == ':' ? padParseBattleArg(t + 6) : 0);
    } else if (padTokenStarts(t, "key:")) {
        parseKey(t + 4);
    } else if (padTokenStarts(t, "walkto:")) {
        parseWalkTo(t);
    } else if (padTokenIs(t, "gymdrive")) {
        padAddStep(0x4000, PAD_STEP_GYM_DRIVE, 0);
    } else if (padTokenStarts(t, "namepick:")) {
        padNamePickTarget = padParseBattleArg(t + 9);
    } else if (padTokenIs(t, "namestop")) {
        padNamePickStop = 1;
    } else if (padTokenIs(t, "confirmstop")) {
        padNameConfirmStop = 1;
    } else if (padTokenStarts(t, "fieldbattles:")) {
        padFieldBattles = padParseBattleArg(t + 13);
    } else if (padTokenIs(t, "fieldauto")) {
        padFieldAuto = 1;
    } else if (padTokenIs(t, "fieldexit")) {
        padFieldAuto = padFieldExit = 1;
    } else if (padTokenIs(t, "askpick:yes") || padTokenIs(t, "askpick:no")) {
        padFieldAuto = 1;
        padAskPick = t[8] == 'y' ? 1 : 2;
    } else if (padTokenIs(t, "battleplay:win")) {
        padBattlePlay = 1;
    } else if (padTokenIs(t, "walkend")) {
        padWalkEnd = 1;
    } else if (padTokenStarts(t, "fieldwalk:")) {
        parseFieldWalk(t);
    } else if (padTokenIs(t, "fieldsearch")) {
        padFieldAuto = padFieldSearch = 1;
    } else if (padTokenIs(t, "battlepilot")) {
        padBattleAuto = 1;
    } else if (padTokenStarts(t, "battleplan:")) {
        parseBattlePlan(t);
    } else if (padTokenStarts(t, "hold:")) {
        parseHold(t);
    } else if (padTokenIs(t, "settle") || padTokenStarts(t, "settle:")) {
        padSettleGate = 1;
        if (isDigit(t[6 + (t[6] == ':')]) && t[6] == ':') padSettleFrames = padParseBattleArg(t + 7);
    } else if (padTokenIs(t, "cardplay") || padTokenStarts(t, "cardplay:")) {
        padCardPlay = t[8] == ':' && t[9] == 'w' ? 2 : t[8] == ':' && t[9] == 'l' ? 3 : 1;
        padCardAuto = padCardPlay == 1;
        if (padUntilStay != PAD_STAY_ALL) padUntilStay = PAD_STAY_CARD;
    } else if (padTokenIs(t, "cardauto") || padTokenStarts(t, "cardauto:")) {
        if (t[8] == ':') padCardArg = padParseBattleArg(t + 9);
        padModeArmed = 1;
        padModeValue = 0x0700;
        padModeArg = static_cast<uint32_t>(padCardArg);
        padCardAuto = 1;
        disarmImplicitBattle();
        padUntilImplied(0x0700);
    } else if (padTokenStarts(t, "battleenc:")) {
        parseBattleEnc(t);
    } else if (padTokenIs(t, "battleauto")) {
        armBattle(0, 0);
        padBattleAuto = 1;
        padUntilImplied(0x0600);
    } else if (padTokenStarts(t, "battle:") && !wholeNumber(t + 7, decimal)) {
        unusable(t, "battle:<encounter number>");
    } else if (padTokenIs(t, "battle") || padTokenStarts(t, "battle:")) {
        armBattle(t[6] == ':' ? padParseBattleArg(t + 7) : 0, 0);
        padUntilImplied(0x0600);
    } else if (padTokenStarts(t, "mode:")) {
        return parseMode(t, rest);
    } else if ((padTokenStarts(t, "reach:") || padTokenStarts(t, "until:")) && !wholeNumber(t + 6, hexadecimal)) {
        unusable(t, t[0] == 'r' ? "reach:<mode, hexadecimal>" : "until:<mode, hexadecimal>");
    } else if (padTokenStarts(t, "reach:")) {
        padReachMode = padParseHex(t + 6);
    } else if (padTokenStarts(t, "until:")) {
        padUntilMode = padParseHex(t + 6);
        padUntilExplicit = 1;
    } else if (padTokenStarts(t, "movieskip:")) {
        padMovieSkipFrames = padParseBattleArg(t + 10);
    } else if (padTokenIs(t, "controls") || padTokenStarts(t, "controls:")) {
        armControls(t, 0);
    } else if (padTokenIs(t, "options") || padTokenStarts(t, "options:")) {
        armControls(t, 1);
    } else if (padTokenStarts(t, "optlang:")) {
        parseOptLang(t);
    } else if (padTokenIs(t, "taptext")) {
        padTapTextHarness = 1;
    } else if (padTokenStarts(t, "tapmenu:")) {
        parseTapMenu(t);
    } else if (padTokenIs(t, "stay")) {
        padUntilStay = PAD_STAY_ALL;
    } else if (padTokenStarts(t, "partner:")) {
        return parsePartner(t, rest);
    } else if (padTokenStarts(t, "name:")) {
        parseName(t + 5);
    } else if (padTokenStarts(t, "flag:")) {
        parseFlag(t);
    } else if (padTokenStarts(t, "warp:")) {
        padWarpArm(t);
        return padWarpStage ? parseWarpProgress(rest) : rest;
    } else if (uint16_t bit = padKeyBit(t)) {
        padAddStep(bit, PAD_STEP_PRESS, 0);
    } else {
        fprintf(stderr, "pad: unknown scripted key '%s'\n", t);
    }
    return rest;
}

}  // namespace

uint16_t padKeyBit(const char* name) {
    for (const PadKey& k : PAD_KEYS)
        if (name && strcmp(name, k.name) == 0) return k.bit;
    return 0;
}

int padTokenIs(const char* token, const char* word) { return strcmp(token, word) == 0; }

int padTokenStarts(const char* token, const char* prefix) { return strncmp(token, prefix, strlen(prefix)) == 0; }

int padParseHex(const char* text) { return hexadecimal(text, nullptr); }

int padParseBattleArg(const char* text) { return decimal(text, nullptr); }

void padAddStep(uint16_t keyBit, int kind, int cond) {
    if (padStepCount >= PAD_MAX_STEPS) return;
    padSteps[padStepCount++] = {keyBit, kind, cond};
    if (kind == PAD_STEP_PRESS || kind == PAD_STEP_PRESS_UNTIL || kind == PAD_STEP_DRAIN) padKeyTotal++;
}

void padControlsParse(const char* argument, int withTab) {
    padControlsTab = padControlsRow = padControlsDevice = -1;
    padControlsCapture = 0;
    const char* p = argument;
    if (withTab && isDigit(*p)) {
        padControlsTab = *p++ - '0';
        if (*p == '.') p++;
    }
    if (isDigit(*p)) padControlsRow = decimal(p, &p);
    for (; *p; p++) {
        if (*p == 'k') padControlsDevice = 0;
        if (*p == 'p') padControlsDevice = 1;
        if (*p == 'w') padControlsCapture = 1;
    }
    padControlsArmed = 1;
}

void padUntilImplied(int mode) {
    if (!padUntilExplicit) padUntilMode = mode;
}

int padStarterSet() {
    if (gStarter >= 0) return gStarter;
    gStarter = 0;
    const char* text = getenv("QZK_STARTER_SET");
    if (!text || !text[0]) return gStarter;
    int count = pcStarterPartyCount();
    const char* e;
    int n = decimal(text, &e);
    if (isDigit(text[0]) && !*e && n < count) {
        gStarter = n;
        fprintf(stderr, "pad: QZK_STARTER_SET: starter team %d\n", n);
        return gStarter;
    }
    int found = pcStarterPartyFind(text);
    if (found >= 0) {
        gStarter = found;
        fprintf(stderr, "pad: QZK_STARTER_SET: starter team %s = %d\n", text, found);
    } else {
        fprintf(stderr, "pad: QZK_STARTER_SET \"%s\" is not a starter team (0..%d); team 0 is used\n", text,
                count - 1);
    }
    return gStarter;
}

void padWarpArm(const char* token) {
    const char* digits = token + 5;
    const char* e;
    int stage = decimal(digits, &e);
    if (!isDigit(*digits) || *e) {
        fprintf(stderr, "pad: the warp token '%s' does not end in a stage number\n", token);
        return;
    }
    if (!padWarpIsStage(stage)) {
        fprintf(stderr,
                "pad: unknown warp stage %d in '%s'; the map holds %d stages (pc/shim/warp_stages); the token is a "
                "no-op\n",
                stage, token, PAD_WARP_STAGE_COUNT);
        return;
    }
    const PadWarpStage* row = padWarpStageRow(stage);
    if (!row) {
        fprintf(stderr,
                "pad: warp stage %d has no row in the data folder's warp_stages.txt (mode, start, facing); the token "
                "is a no-op\n",
                stage);
        return;
    }
    padWarpStage = stage;
    printf("pad: warp token armed: stage %d (mode 0x%X)\n", stage, row->mode);
    disarmImplicitBattle();
}

int padEncounterValid(int n) {
    if (n < 0 || n >= FIELD_ENCOUNTER_ROWS) return 0;
    FieldEncounter enc;
    if (!fieldEncounterRead(n, &enc)) return 0;
    BattleEnemy enemy;
    for (int32_t ref : enc.enemies)
        if (!fieldEnemyRead(ref, &enemy)) return 0;
    return 1;
}

int padAnySwitch() {
    return padStepCount > 0 || padWarpStage || padBattleArmed || padModeArmed || padControlsArmed || padFieldAuto ||
           padBattleAuto || padCardAuto || padCardPlay || padBattleScheduleCount > 0 || padFieldBattles;
}

void padParseScript(const char* script) {
    padWarpFlag = -1;
    padWarpProgress = -1;
    padExtraFlagCount = 0;
    const char* p = script;
    while (*p && padStepCount < PAD_MAX_STEPS) {
        while (*p == ',' || isBlank(*p)) p++;
        if (!*p) break;
        if (strncmp(p, "battle@", 7) == 0) {
            p = parseSchedule(p);
            continue;
        }
        char token[PAD_TOKEN_MAX + 1];
        size_t n = strcspn(p, ",");
        if (n > PAD_TOKEN_MAX) n = PAD_TOKEN_MAX;
        memcpy(token, p, n);
        token[n] = 0;
        p = applyToken(token, p + n);
    }
    if (padStepCount > 0) {
        padScriptArmed = 1;
        printf("pad: scripted pad armed (in process, no XTest): %s\n", script);
        return;
    }
    if (padWarpStage || padModeArmed || padControlsArmed || padBattleArmed || padFieldAuto || padBattleAuto ||
        padCardAuto)
        return;
    if (!padCardPlay && !padBattlePlay && !padFieldBattles && !padBattleScheduleCount)
        fprintf(stderr, "pad: the script '%s' names no key\n", script);
}

void padScriptReset() {
    padStepCount = padKeyTotal = padBattleScheduleCount = padWalkCount = 0;
    padWarpStage = 0;
    padWarpProgress = padWarpFlag = -1;
    padExtraFlagCount = 0;
    padModeArmed = padModeValue = 0;
    padModeArg = 0;
    padBattleArmed = padBattleArg = padBattleImplicit = 0;
    padControlsArmed = padControlsCapture = 0;
    padControlsTab = padControlsRow = padControlsDevice = -1;
    padEncIndex = -1;
    padEncStage = 10;
    padEncMusic = 2;
    padPartnerMember = -1;
    padPlayerName[0] = 0;
    padPartnerForm = 0;
    padPartnerLevel = 1;
    padPartnerHpPercent = 100;
    padBattlePlan[0] = 0;
    padHoldItem = 0;
    padUntilMode = padUntilExplicit = padReachMode = padUntilStay = padMovieSkipFrames = 0;
    padBattleAuto = padCardAuto = padCardPlay = padBattlePlay = padFieldAuto = padFieldExit = padFieldSearch = 0;
    padAskPick = padWalkEnd = padFieldBattles = padSettleGate = 0;
    padCardArg = 3;
    padSettleFrames = 30;
    padNamePickTarget = -1;
    padNamePickStop = padNameConfirmStop = padGymTarget = padTapTextHarness = 0;
    padScriptArmed = 0;
    gStarter = -1;
    gOptLangArmed = 0;
}
