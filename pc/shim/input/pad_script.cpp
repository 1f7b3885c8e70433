// The key script's parser: comma-separated tokens into the harness's state.
// No token fault is fatal; each prints its line and parsing goes on.
#include "pc/pad_script.h"

#include "pc/opt_language.h"
#include "pc/pad_pipeline.h"
#include "pc/partner_registry.h"
#include "pc/warp_stages.h"
#include "field/encounters.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Names the script may use and their bits in the button word. A set bit here means pressed, the
// reverse of the port's word.
const PadKey PAD_KEYS[PAD_KEY_COUNT] = {
    {"up", 0x0010},     {"down", 0x0040},     {"left", 0x0080},   {"right", 0x0020}, {"start", 0x0008},
    {"select", 0x0001}, {"cross", 0x4000},    {"circle", 0x2000}, {"triangle", 0x1000}, {"square", 0x8000},
    {"l1", 0x0400},     {"r1", 0x0800},       {"l2", 0x0100},     {"r2", 0x0200},
};

// The steps in script order, with padStepCount in use; padAddStep appends to them.
PadStep padSteps[PAD_MAX_STEPS];
int padStepCount, padKeyTotal;
PadBattlePress padBattleSchedule[PAD_MAX_BATTLE_PRESSES];
int padBattleScheduleCount;
PadWalkPoint padWalkPts[PAD_MAX_WALK_POINTS];
int padWalkCount;
// A stage of 0 means no warp. The other three use -1 for "not given", because 0 is a value a token
// may set.
int padWarpStage, padWarpProgress = -1, padWarpFlag = -1, padWarpPlace = -1;
int padExtraFlags[PAD_EXTRA_FLAGS], padExtraFlagCount;
int padModeArmed, padModeValue;
uint32_t padModeArg;
// padBattleImplicit marks a battle that only a press schedule asked for, which a later mode or
// warp token may cancel.
int padBattleArmed, padBattleArg, padBattleImplicit;
int padControlsArmed, padControlsTab = -1, padControlsRow = -1, padControlsDevice = -1, padControlsCapture;
int padEncIndex = -1, padEncStage = 10, padEncMusic = 2;
int padPartnerMember = -1, padPartnerForm, padPartnerLevel = 1, padPartnerHpPercent = 100;
char padBattlePlan[PAD_TOKEN_MAX + 1];
int padHoldItem;
char padPlayerName[PAD_NAME_MAX + 1];
// padUntilExplicit records that an until token set padUntilMode, so the modes other tokens imply
// no longer change it.
int padUntilMode, padUntilExplicit, padReachMode, padUntilStay, padMovieSkipFrames;
int padBattleAuto, padCardAuto, padCardPlay, padCardArg = 3, padBattlePlay, padFieldAuto, padFieldExit,
    padFieldSearch, padAskPick, padWalkEnd, padFieldBattles, padSettleGate, padSettleFrames = 30,
    padNamePickTarget = -1, padNamePickStop, padNameConfirmStop, padGymTarget, padTapTextHarness;
int padScriptArmed;

namespace {

// SHOWN_TOKEN_MAX limits how much of a long token or number a message prints; it does not limit
// what is parsed.
enum { FIELD_ENCOUNTER_ROWS = 335, MUSIC_BANKS = 1024, SHOWN_TOKEN_MAX = 64 };

int gStarter = -1;  // cached starter team, -1 before the first use
int gOptLangArmed;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What a number of the script may be: its base and its bounds.
struct Span {
    // Both bounds are inclusive. They are wider than int so that a value can pass INT_MAX by one
    // digit and still be compared.
    long long lo, hi;
    int base;
    const char* what;  // what the number counts, as the token's form names it
};
const Span FRAMES = {0, INT_MAX, 10, "frames"};
const Span COUNT = {0, INT_MAX, 10, "number"};
const Span MODE = {0, INT_MAX, 16, "mode, hexadecimal"};
// The game applies a flag's action by its low 16 bits.
const Span FLAG = {0, 0xFFFF, 16, "flag, hexadecimal"};
// The game keeps the place the player comes from in 16 bits, as a slot gives it.
const Span PLACE = {0, 0xFFFF, 10, "place"};
const Span ITEM = {1, INT_MAX, 10, "item number"};
const Span BATTLE = {0, INT_MAX, 10, "encounter number"};
const Span ENCOUNTER = {0, FIELD_ENCOUNTER_ROWS - 1, 10, "encounter"};
// A battle's music code holds the bank in ten bits under its tag.
const Span MUSIC = {0, MUSIC_BANKS - 1, 10, "music bank"};
const Span LANGUAGE = {0, OPT_LANG_CHOICES - 1, 10, "language choice"};
const Span X = {0, INT_MAX, 10, "x"};
const Span Y = {0, INT_MAX, 10, "y"};

// NUMBER_NONE means there were no numerals at all; NUMBER_RANGE means numerals whose value does
// not fit the span.
enum Number { NUMBER_OK, NUMBER_NONE, NUMBER_RANGE };

int digitOf(char c, int base) {
    if (isDigit(c)) return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The numerals at p in the span's base, read whole and never clamped, so a
// value too large is refused rather than used as another number. *end (when
// given) after the numerals, whatever they hold; *value only when it fits.
Number readNumber(const char* p, const Span& span, int* value, const char** end = nullptr) {
    long long v = 0;
    bool over = false;
    const char* q = p;
    for (int d; (d = digitOf(*q, span.base)) >= 0; q++) {
        // Adding stops once the bound is passed, so v cannot overflow: against INT_MAX in base 10
        // it reaches 21474836479 at most. The loop still walks over the remaining numerals, so
        // *end lands after all of them.
        if (!over) v = v * span.base + d;
        over = over || v > span.hi;
    }
    if (end) *end = q;
    if (q == p) return NUMBER_NONE;
    if (over || v < span.lo) return NUMBER_RANGE;
    *value = static_cast<int>(v);
    return NUMBER_OK;
}

// "<what lo-hi>" in the span's base.
void spanText(const Span& span, char* out, size_t cap) {
    // The upper bound of a hexadecimal span is printed in hexadecimal, as the script writes it:
    // MODE gives "<mode, hexadecimal 0-7FFFFFFF>".
    snprintf(out, cap, span.base == 16 ? "<%s %llX-%llX>" : "<%s %lld-%lld>", span.what, span.lo, span.hi);
}

// A token whose value cannot be used is said and skipped, as an unknown one is.
void unusable(const char* token, const char* form) {
    fprintf(stderr, "pad: the %.*s token '%s' is not %s; the token is a no-op\n", (int)strcspn(token, ":"), token, token,
            form);
}

// The same, with the form made of the token's prefix and the span.
void unusableNumber(const char* token, size_t prefix, const Span& span, const char* tail = "") {
    char range[64], form[128];
    spanText(span, range, sizeof range);
    // The token's own prefix and the range make the form: a bad "wait:x" with a prefix of 5 gives
    // "wait:<frames 0-2147483647>".
    snprintf(form, sizeof form, "%.*s%s%s", static_cast<int>(prefix), token, range, tail);
    unusable(token, form);
}

// A number outside what it may be is named itself, with its token and its
// range; `after` is a number read from the script past the token's comma.
void numberOutside(const char* token, const char* from, const char* to, const char* range, bool after) {
    fprintf(stderr, "pad: the number '%.*s' %s the %.*s token '%s' is outside %s; the token is a no-op\n",
            static_cast<int>(std::min<ptrdiff_t>(to - from, SHOWN_TOKEN_MAX)), from, after ? "after" : "of",
            static_cast<int>(strcspn(token, ":")), token, token, range);
}

// The numbers of one token read in turn, the first outside its span kept so
// that the token's line can name it rather than the whole token.
struct Numbers {
    const char* token;
    const char* at = nullptr;
    const char* end = nullptr;
    const Span* span = nullptr;
    bool after = false;

    Number read(const char* p, const Span& s, int* value, const char** e, bool past = false) {
        const char* stop;
        const Number r = readNumber(p, s, value, &stop);
        // Only the first number out of range is kept, with its span and whether it came from past
        // the comma; later ones do not replace it.
        if (r == NUMBER_RANGE && !at) at = p, end = stop, span = &s, after = past;
        if (e) *e = stop;
        return r;
    }
    // True, after its line, when a number was outside its span.
    bool outside() const {
        // False means nothing was printed, and the caller then gives its own line about the
        // token's form. So each refused token gets one line.
        if (!at) return false;
        char range[64];
        spanText(*span, range, sizeof range);
        numberOutside(token, at, end, range, after);
        return true;
    }
};

// The number that makes up the rest of a token past its prefix: false, after
// the token's line, when it is missing, followed by anything, or out of span.
bool tokenNumber(const char* token, size_t prefix, const Span& span, int* value) {
    // *value is written only on success, so callers can pass a harness setting directly and a bad
    // token leaves it as it was.
    const char* e;
    int v = 0;
    Numbers n{token};
    if (n.read(token + prefix, span, &v, &e) == NUMBER_OK && !*e) return *value = v, true;
    // Trailing text is tested first. "hold:12x" gets the line about the form, "hold:0" the line
    // about the range, and neither gets both.
    if (*e || !n.outside()) unusableNumber(token, prefix, span);
    return false;
}

void armBattle(int arg, int implicit) {
    padBattleArmed = 1;
    padBattleArg = arg;
    padBattleImplicit = implicit;
}

// Called when a mode or a warp is armed: the battle a schedule implied gives way, while one asked
// for by its own token stays.
void disarmImplicitBattle() {
    if (!padBattleImplicit) return;
    padBattleArmed = 0;
    padBattleImplicit = 0;
}

// "battle@F:key[,hold],key..." from p; returns where it stopped.
const char* parseSchedule(const char* p) {
    const char* q;
    int rel = 0;
    // Only a number out of range is refused here. With no numerals the count stays 0, so
    // "battle@:cross" presses on the fire's own frame count.
    if (readNumber(p + 7, FRAMES, &rel, &q) == NUMBER_RANGE) {
        // The list ends at a blank, so all of it goes with its count.
        const size_t run = strcspn(p, " \t");
        fprintf(stderr, "pad: the battle schedule '%.*s' does not start in a frame count 0-%d; the token is a no-op\n",
                static_cast<int>(std::min<size_t>(run, SHOWN_TOKEN_MAX)), p, INT_MAX);
        return p + run;
    }
    // Skips to the next comma, where padParseScript goes on with the following token.
    if (*q != ':') {
        fprintf(stderr, "pad: the battle schedule 'battle@' has no ':<key>' press list; the token is a no-op\n");
        while (*q && *q != ',') q++;
        return q;
    }
    q++;
    int added = 0;
    // Each turn reads a key and, when a number follows its comma, that key's hold.
    // "battle@30:cross,8,circle" stores cross held for 8 and circle held for the default 4, both
    // with rel 30. Text other than a comma after an entry ends the list.
    for (;;) {
        const char* k = q;
        // A name starts with a small letter, so a number is not read as a key; digits are accepted
        // after that for names such as l1.
        if (*q >= 'a' && *q <= 'z')
            while (isalnum(static_cast<unsigned char>(*q))) q++;
        size_t len = static_cast<size_t>(q - k);
        // Tells the hold below whether the last entry of the schedule belongs to this key.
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
        // The hold is read even when its key was refused, so its numerals are not taken for the
        // next key.
        if (*q == ',' && isDigit(q[1])) {
            const char* digits = q + 1;
            int hold = 0;
            if (readNumber(digits, FRAMES, &hold, &q) == NUMBER_RANGE) {
                fprintf(stderr, "pad: the battle schedule's hold '%.*s' is not a frame count 0-%d; the press is dropped\n",
                        static_cast<int>(std::min<ptrdiff_t>(q - digits, SHOWN_TOKEN_MAX)), digits, INT_MAX);
                // A press whose hold cannot be used is taken back out, rather than left with the
                // default of 4.
                if (took) padBattleScheduleCount--, added--;
            } else if (took) {
                padBattleSchedule[padBattleScheduleCount - 1].hold = hold;
            }
        }
        if (*q != ',') break;
        q++;
    }
    if (padBattleScheduleCount == 1)
        printf("pad: battle schedule armed: 1 press, first %d frame(s) after the fire\n", rel);
    else
        printf("pad: battle schedule armed: %d presses, first %d frame(s) after the fire\n", padBattleScheduleCount,
               rel);
    // With no battle, mode or warp armed yet, the schedule asks for battle 0 itself, marked
    // implicit so that a later mode or warp token can replace it.
    if (added && !padBattleArmed && !padModeArmed && !padWarpStage) {
        armBattle(0, 1);
        padUntilImplied(0x0600);
    }
    return q;
}

void parseFieldWalk(const char* token) {
    const char* e;
    int x = 0, y = 0;
    Numbers read{token};
    // The second number is read only when the first was good and a colon follows, so e stops at
    // the first fault. "fieldwalk:120:88:press" becomes {120, 88, 1}.
    bool ok = read.read(token + 10, X, &x, &e) == NUMBER_OK && *e == ':';
    ok = ok && read.read(e + 1, Y, &y, &e) == NUMBER_OK;
    int press = 0;
    if (ok && strcmp(e, ":press") == 0) press = 1, e += 6;
    if (read.outside()) return;
    if (!ok || *e || padWalkCount >= PAD_MAX_WALK_POINTS) {
        fprintf(stderr,
                "pad: the fieldwalk token '%s' is not fieldwalk:<x>:<y>[:press] (or the route is full); the token is a "
                "no-op\n",
                token);
        return;
    }
    padWalkPts[padWalkCount++] = {x, y, press};
    // Turns the field player on too, so a route needs no separate fieldauto token.
    padFieldAuto = 1;
}

// "walkto:char:<n>": a step that walks to character n of the stage's list.
void parseWalkTo(const char* token) {
    const char* e = token;
    int n = 0;
    Numbers read{token};
    static const Span CHARACTER = {0, INT_MAX, 10, "character"};
    if (strncmp(token + 7, "char:", 5) != 0 || read.read(token + 12, CHARACTER, &n, &e) != NUMBER_OK || *e) {
        if (read.outside()) return;
        fprintf(stderr, "pad: the walkto token '%s' is not walkto:char:<n>; the token is a no-op\n", token);
        return;
    }
    // The character's index travels in the step's cond; the step holds no key.
    padAddStep(0, PAD_STEP_WALK_TO, n);
}

void parseBattlePlan(const char* token) {
    const char* plan = token + 11;
    // The letters must be all of the plan and at least one, or the whole token is refused. An
    // accepted plan fits the buffer, which is as large as the longest token.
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

void parseBattleEnc(const char* token) {
    const Span spans[3] = {ENCOUNTER, COUNT, MUSIC};
    // The stage and the music bank start from the present settings, so parts left out keep them:
    // "battleenc:12:4" gives encounter 12, stage 4 and bank 2 by default.
    int nums[3] = {0, padEncStage, padEncMusic};
    const char* p = token + 10;
    Numbers read{token};
    Number got = NUMBER_OK;
    for (int i = 0; i < 3 && got == NUMBER_OK; i++) {
        got = read.read(p, spans[i], &nums[i], &p);
        // Stopping at the third number leaves any further colon in place, and the test below
        // refuses it as trailing text.
        if (*p != ':' || i == 2) break;
        p++;
    }
    if (read.outside()) return;
    if (got != NUMBER_OK || *p || !padEncounterValid(nums[0])) {
        fprintf(stderr,
                "pad: the battleenc token '%s' names no encounter of FIELDSTG_encounters; the token is a no-op\n",
                token);
        return;
    }
    // Stored only after all three numbers and the encounter itself have passed, so a refused token
    // changes none of them.
    padEncIndex = nums[0];
    padEncStage = nums[1];
    padEncMusic = nums[2];
    armBattle(0, 0);
    padUntilImplied(0x0600);
}

// "mode:h" and what follows it in the script (",save", ",n" or ",-n");
// returns the rest of the script.
const char* parseMode(const char* token, const char* rest) {
    static const char ARGUMENT[] = "<argument from -2147483647 to 2147483647>";
    uint32_t arg = 0;
    Number argRead = NUMBER_OK;
    int n = 0;
    // Kept because rest moves on while the argument is read; the message needs the argument's
    // start, with its minus sign.
    const char* argAt = rest + 1;
    if (strncmp(rest, ",save", 5) == 0) {
        arg = 0x80000000u;
        rest += 5;
    } else if (rest[0] == ',' && isDigit(rest[1])) {
        argRead = readNumber(rest + 1, COUNT, &n, &rest);
        arg = static_cast<uint32_t>(n);
    } else if (rest[0] == ',' && rest[1] == '-' && isDigit(rest[2])) {
        // A negative argument: the memory card's save direction is -1.
        argRead = readNumber(rest + 2, COUNT, &n, &rest);
        // COUNT keeps n within INT_MAX, so the negation cannot overflow. An argument of -1 is
        // passed on as 0xFFFFFFFF.
        arg = static_cast<uint32_t>(-n);
    }
    int mode = 0;
    const char* e;
    Numbers read{token};
    // The mode is checked after the argument has been read past, so a refused mode does not leave
    // its argument behind to be taken for a token.
    if (read.read(token + 5, MODE, &mode, &e) != NUMBER_OK || *e) {
        char tail[80];
        snprintf(tail, sizeof tail, "[,save or ,%s]", ARGUMENT);
        if (*e || !read.outside()) unusableNumber(token, 5, MODE, tail);
        return rest;
    }
    if (argRead != NUMBER_OK) {
        numberOutside(token, argAt, rest, ARGUMENT, true);
        return rest;
    }
    // Mode 0 arms nothing, though its argument has still been consumed.
    if (mode == 0) return rest;
    padModeArmed = 1;
    padModeValue = mode;
    padModeArg = arg;
    // A mode asked for by name takes the place of a battle that a schedule only implied.
    disarmImplicitBattle();
    padUntilImplied(mode);
    return rest;
}

void parseOptLang(const char* token) {
    const char* e;
    int choice = 0, mode = 0, talk = 0, battle = 0;
    Numbers read{token};
    bool ok = read.read(token + 8, LANGUAGE, &choice, &e) == NUMBER_OK;
    // The exact ":b" is tested before a hexadecimal mode, so it means the battle; mode 0xB has to
    // be written ":0b". A mode of 0 is refused.
    if (strcmp(e, ":b") == 0)
        battle = 1;
    else if (strcmp(e, ":t") == 0)
        talk = 1;
    else if (*e == ':')
        ok = ok && read.read(e + 1, MODE, &mode, &e) == NUMBER_OK && !*e && mode;
    else
        ok = ok && !*e;
    if (!ok && read.outside()) return;
    if (!ok) {
        char form[96];
        snprintf(form, sizeof form, "optlang:<language choice 0-%d>[:b, :t or :<mode, hexadecimal 1-%X>]",
                 OPT_LANG_CHOICES - 1, INT_MAX);
        unusable(token, form);
        return;
    }
    // Arms the options screen on tab 3 unless an earlier token has already armed it with its own
    // tab and row.
    if (!padControlsArmed) padControlsParse("3", 1);
    padOptLangArm(choice, talk, battle, mode, 0);
    gOptLangArmed = 1;
}

void parseTapMenu(const char* token) {
    const char* e;
    int x = 0, y = 0;
    Numbers read{token};
    // The two numbers are joined by a small x, as in "tapmenu:160x120". The order of the tests
    // keeps y from being read until x and its separator are good.
    if (read.read(token + 8, X, &x, &e) != NUMBER_OK || *e != 'x' || read.read(e + 1, Y, &y, &e) != NUMBER_OK ||
        *e) {
        if (!read.outside()) unusable(token, "tapmenu:<x 0-2147483647>x<y 0-2147483647>");
        return;
    }
    if (!padTapMenuQueue(x, y))
        fprintf(stderr, "pad: the tap queue is full (%d taps); '%s' is dropped\n", PAD_MENU_TAPS, token);
}

bool numberEnds(char c) { return c == 0 || c == ',' || isBlank(c); }

// "partner:m" in the token, then ",f[,level[,hp]]" from the script.
const char* parsePartner(const char* token, const char* rest) {
    static const Span spans[4] = {
        {0, 2, 10, "member"}, {3, INT_MAX, 10, "form"}, {0, INT_MAX, 10, "level"}, {0, INT_MAX, 10, "hp percent"}};
    // The starting values are the defaults for the optional level and percentage. The member is
    // read from the token itself, so count is 1 when the loop starts.
    int nums[4] = {0, 0, 1, 100}, count = 0;
    const char* e;
    Numbers read{token};
    bool ok = read.read(token + 8, spans[0], &nums[count++], &e) == NUMBER_OK && numberEnds(*e);
    // Takes up to three numbers past the token. For "partner:1,5,20" it reads form 5 and level 20,
    // and the percentage stays 100. A comma before anything but a digit is left for the next
    // token.
    while (count < 4 && rest[0] == ',' && isDigit(rest[1])) {
        // The read stands before ok, so it still happens after a fault and rest moves past the
        // remaining numbers.
        ok = read.read(rest + 1, spans[count], &nums[count], &rest, true) == NUMBER_OK && ok;
        count++;
        ok = ok && numberEnds(*rest);
    }
    if (!ok && read.outside()) return rest;
    if (!ok || count < 2) {
        fprintf(stderr,
                "pad: the partner token needs partner:<member 0..2>,<form >= 3>[,<level>[,<hp percent>]]; the token "
                "is a no-op\n");
        return rest;
    }
    padPartnerMember = nums[0];
    padPartnerForm = nums[1];
    padPartnerLevel = count >= 3 ? nums[2] : 1;
    // A percentage outside 1 to 100 is replaced by 100 and not refused.
    padPartnerHpPercent = count >= 4 && nums[3] >= 1 && nums[3] <= 100 ? nums[3] : 100;
    return rest;
}

// "name:<letters>": capital letters A-Z only, at most PAD_NAME_MAX.
void parseName(const char* text) {
    size_t n = strlen(text);
    // The length check also guards the copy below, which takes the terminator along into a buffer
    // of PAD_NAME_MAX + 1.
    bool ok = n >= 1 && n <= PAD_NAME_MAX;
    for (size_t i = 0; ok && i < n; i++) ok = text[i] >= 'A' && text[i] <= 'Z';
    if (!ok) {
        fprintf(stderr, "pad: the name token needs 1 to %d capital letters; the token is a no-op\n", PAD_NAME_MAX);
        return;
    }
    memcpy(padPlayerName, text, n + 1);
}

void parseFlag(const char* token) {
    int code = 0;
    if (!tokenNumber(token, 5, FLAG, &code)) return;
    // The first flag goes to the warp flag and the following ones to the extra list. FLAG admits
    // no negative value, so -1 can only mean that none was given.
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
    int progress = 0;
    const Number read = readNumber(rest + 1, COUNT, &progress, &e);
    if (read == NUMBER_RANGE && numberEnds(*e)) {
        fprintf(stderr, "pad: the warp token's progress '%.*s' is not 0-%d; the progress is not set\n",
                static_cast<int>(std::min<ptrdiff_t>(e - rest - 1, SHOWN_TOKEN_MAX)), rest + 1, INT_MAX);
        // Numerals out of range are skipped with their line. Text that is no number is left where
        // it is and then parsed as a token of its own.
        return e;
    }
    if (read != NUMBER_OK || !numberEnds(*e)) {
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
    const char* row = nullptr;
    // The parse fails only on a row that does not fit, so the message names the row's numerals.
    // Without a colon the empty argument leaves tab and row at -1.
    if (!padControlsParse(colon ? colon + 1 : "", withTab, &row))
        numberOutside(token, row, row + strspn(row, "0123456789"), "<row 0-2147483647>", false);
}

// A token with an optional number after its colon ("still", "still:n"):
// true with the number, or 0 without one; false after the token's line.
bool optionalNumber(const char* token, size_t word, const Span& span, int* value) {
    *value = 0;
    // The word's length is where the token ends or its colon stands; the number starts one
    // character further on.
    return !token[word] || tokenNumber(token, word + 1, span, value);
}

// Applies one token; returns the rest of the script (tokens that read past
// their own comma move it).
const char* applyToken(const char* t, const char* rest) {
    struct Press {
        const char* word;
        int kind, cond;
        uint16_t key;
    };
    // Words that add one step and take no number. The key is the bit the step presses, and cond
    // tells the steps of one kind apart.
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
    int n = 0;
    if (padTokenStarts(t, "gymdrive:")) {
        // The target is stored before the step is added, and a bad number adds no step.
        if (tokenNumber(t, 9, COUNT, &padGymTarget)) padAddStep(0x4000, PAD_STEP_GYM_DRIVE, 0);
    } else if (padTokenStarts(t, "wait:")) {
        if (tokenNumber(t, 5, FRAMES, &n)) padAddStep(0, PAD_STEP_MODE_BARRIER, n);
    } else if (padTokenIs(t, "still") || padTokenStarts(t, "still:")) {
        if (optionalNumber(t, 5, FRAMES, &n)) padAddStep(0, PAD_STEP_STILL, n);
    } else if (padTokenStarts(t, "key:")) {
        parseKey(t + 4);
    } else if (padTokenStarts(t, "walkto:")) {
        parseWalkTo(t);
    } else if (padTokenIs(t, "gymdrive")) {
        padAddStep(0x4000, PAD_STEP_GYM_DRIVE, 0);
    } else if (padTokenStarts(t, "namepick:")) {
        tokenNumber(t, 9, COUNT, &padNamePickTarget);
    } else if (padTokenIs(t, "namestop")) {
        padNamePickStop = 1;
    } else if (padTokenIs(t, "confirmstop")) {
        padNameConfirmStop = 1;
    } else if (padTokenStarts(t, "fieldbattles:")) {
        tokenNumber(t, 13, COUNT, &padFieldBattles);
    } else if (padTokenIs(t, "fieldauto")) {
        padFieldAuto = 1;
    } else if (padTokenIs(t, "fieldexit")) {
        padFieldAuto = padFieldExit = 1;
    } else if (padTokenIs(t, "askpick:yes") || padTokenIs(t, "askpick:no")) {
        padFieldAuto = 1;
        // The ninth character is the first letter of the answer: yes stores 1 and no stores 2,
        // leaving 0 for no choice given.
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
        tokenNumber(t, 5, ITEM, &padHoldItem);
    } else if (padTokenIs(t, "settle") || padTokenStarts(t, "settle:")) {
        if (optionalNumber(t, 6, FRAMES, &n)) {
            padSettleGate = 1;
            // A plain "settle" opens the gate and keeps the present frame count, 30 by default;
            // "settle:0" does set 0.
            if (t[6]) padSettleFrames = n;
        }
    } else if (padTokenIs(t, "cardplay") || padTokenStarts(t, "cardplay:")) {
        // The character after the colon is read only when there is a colon, so a plain "cardplay"
        // is not read past its end. A w gives 2, an l gives 3 and anything else 1, and only 1
        // turns the card pilot on.
        padCardPlay = t[8] == ':' && t[9] == 'w' ? 2 : t[8] == ':' && t[9] == 'l' ? 3 : 1;
        padCardAuto = padCardPlay == 1;
        // PAD_STAY_ALL from an earlier stay token is kept and not narrowed to the card setting.
        if (padUntilStay != PAD_STAY_ALL) padUntilStay = PAD_STAY_CARD;
    } else if (padTokenIs(t, "cardauto") || padTokenStarts(t, "cardauto:")) {
        if (!optionalNumber(t, 8, COUNT, &n)) return rest;
        if (t[8]) padCardArg = n;
        padModeArmed = 1;
        // Arms mode 0x0700 directly, with the card argument as the mode's argument: 3 unless the
        // token gives another.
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
    } else if (padTokenIs(t, "battle") || padTokenStarts(t, "battle:")) {
        if (!optionalNumber(t, 6, BATTLE, &n)) return rest;
        armBattle(n, 0);
        padUntilImplied(0x0600);
    } else if (padTokenStarts(t, "mode:")) {
        return parseMode(t, rest);
    } else if (padTokenStarts(t, "reach:")) {
        tokenNumber(t, 6, MODE, &padReachMode);
    } else if (padTokenStarts(t, "until:")) {
        // Wins over implied modes in either order: "until:600,mode:700" and "mode:700,until:600"
        // both end at 0x600.
        if (tokenNumber(t, 6, MODE, &n)) padUntilMode = n, padUntilExplicit = 1;
    } else if (padTokenStarts(t, "movieskip:")) {
        tokenNumber(t, 10, FRAMES, &padMovieSkipFrames);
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
    } else if (padTokenStarts(t, "place:")) {
        int place = 0;
        if (tokenNumber(t, 6, PLACE, &place)) padWarpPlace = place;
    } else if (padTokenStarts(t, "warp:")) {
        padWarpArm(t);
        // The progress lies past the token's comma, so it is read from the rest of the script, and
        // only while a warp stage is set.
        return padWarpStage ? parseWarpProgress(rest) : rest;
    } else if (uint16_t bit = padKeyBit(t)) {
        // A plain key name is tried after the words and prefixes above, and becomes a single press
        // step.
        padAddStep(bit, PAD_STEP_PRESS, 0);
    } else {
        fprintf(stderr, "pad: unknown scripted key '%s'\n", t);
    }
    return rest;
}

// The pieces of the script from p on, as its commas split them.
int tokensFrom(const char* p) {
    int n = 0;
    while (*p) {
        const size_t run = strcspn(p, ",");
        // Pieces that are empty or hold only blanks are not counted, so "a, ,b" counts as 2.
        if (strspn(p, " \t") < run) n++;
        // Steps over the comma only when there is one, so p stops on the terminator at the end.
        p += run + (p[run] == ',');
    }
    return n;
}

}  // namespace

uint16_t padKeyBit(const char* name) {
    for (const PadKey& k : PAD_KEYS)
        if (name && strcmp(name, k.name) == 0) return k.bit;
    return 0;
}

int padTokenIs(const char* token, const char* word) { return strcmp(token, word) == 0; }

int padTokenStarts(const char* token, const char* prefix) { return strncmp(token, prefix, strlen(prefix)) == 0; }

void padAddStep(uint16_t keyBit, int kind, int cond) {
    // A full list drops the step without a line; padParseScript checks for this before each token
    // and reports it there.
    if (padStepCount >= PAD_MAX_STEPS) return;
    padSteps[padStepCount++] = {keyBit, kind, cond};
    // Counts the three kinds of step listed here, not the whole list.
    if (kind == PAD_STEP_PRESS || kind == PAD_STEP_PRESS_UNTIL || kind == PAD_STEP_DRAIN) padKeyTotal++;
}

// Reads an optional single-digit tab, a row and then letters: with a tab, "3.12kw" gives tab 3,
// row 12, device 0 and capture. The dot is optional, so "312" reads the same tab and row. Without
// withTab the digits are all the row.
int padControlsParse(const char* argument, int withTab, const char** rowAt) {
    int tab = -1, row = -1;
    const char* p = argument;
    if (withTab && isDigit(*p)) {
        tab = *p++ - '0';
        if (*p == '.') p++;
    }
    if (rowAt) *rowAt = p;
    // Returns before anything is stored, so a row that does not fit leaves the earlier controls
    // settings alone; rowAt already points at it for the caller's message.
    if (isDigit(*p) && readNumber(p, COUNT, &row, &p) != NUMBER_OK) return 0;
    padControlsTab = tab;
    padControlsRow = row;
    padControlsDevice = -1;
    padControlsCapture = 0;
    for (; *p; p++) {
        if (*p == 'k') padControlsDevice = 0;
        if (*p == 'p') padControlsDevice = 1;
        if (*p == 'w') padControlsCapture = 1;
    }
    padControlsArmed = 1;
    return 1;
}

void padUntilImplied(int mode) {
    if (!padUntilExplicit) padUntilMode = mode;
}

int padStarterSet() {
    if (gStarter >= 0) return gStarter;
    // Set before the variable is read, so each way out that finds no team gives team 0, and later
    // calls return at the top without repeating the lines.
    gStarter = 0;
    const char* text = getenv("QZK_STARTER_SET");
    if (!text || !text[0]) return gStarter;
    int count = pcStarterPartyCount();
    const char* e;
    int n = 0;
    if (readNumber(text, {0, count - 1, 10, "team"}, &n, &e) == NUMBER_OK && !*e) {
        gStarter = n;
        fprintf(stderr, "pad: QZK_STARTER_SET: starter team %d\n", n);
        return gStarter;
    }
    // Text that is not a number within the list is looked up as a team's name.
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
    const char* e;
    int stage = 0;
    const Number read = readNumber(token + 5, COUNT, &stage, &e);
    // Missing numerals and trailing text are refused first, then a number too large, a stage not
    // on the map and a stage without a row. Until all pass, padWarpStage keeps its earlier value.
    if (read == NUMBER_NONE || *e) {
        fprintf(stderr, "pad: the warp token '%s' does not end in a stage number\n", token);
        return;
    }
    if (read == NUMBER_RANGE) {
        fprintf(stderr, "pad: unknown warp stage %.*s in '%s'; the map holds %d stages; the token is a no-op\n",
                static_cast<int>(std::min<ptrdiff_t>(e - token - 5, SHOWN_TOKEN_MAX)), token + 5, token,
                PAD_WARP_STAGE_COUNT);
        return;
    }
    if (!padWarpIsStage(stage)) {
        fprintf(stderr, "pad: unknown warp stage %d in '%s'; the map holds %d stages; the token is a no-op\n", stage,
                token, PAD_WARP_STAGE_COUNT);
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

// An encounter counts as valid only when its row can be read and every enemy it refers to can be
// read as well.
int padEncounterValid(int n) {
    if (n < 0 || n >= FIELD_ENCOUNTER_ROWS) return 0;
    FieldEncounter enc;
    if (!fieldEncounterRead(n, &enc)) return 0;
    BattleEnemy enemy;
    for (int32_t ref : enc.enemies)
        if (!fieldEnemyRead(ref, &enemy)) return 0;
    return 1;
}

// Tells whether the script asks for something to run. Settings that only shape a run, such as
// padUntilMode or padSettleGate, do not count by themselves. The pipeline latches this on its
// first frame.
int padAnySwitch() {
    return padStepCount > 0 || padWarpStage || padBattleArmed || padModeArmed || padControlsArmed || padFieldAuto ||
           padBattleAuto || padCardAuto || padCardPlay || padBattleScheduleCount > 0 || padFieldBattles;
}

void padParseScript(const char* script) {
    // Only the warp's extras are cleared here. Steps and armed switches from an earlier call stay
    // and new ones are added to them; padScriptReset clears the lot.
    padWarpFlag = -1;
    padWarpProgress = padWarpPlace = -1;
    padExtraFlagCount = 0;
    const char* p = script;
    // Commas and blanks before a token are skipped, but only a comma ends one, so "cross circle"
    // is a single unknown token and not two presses.
    for (;;) {
        while (*p == ',' || isBlank(*p)) p++;
        if (!*p) break;
        // A full step list ends the parse altogether, so later tokens that would add no step are
        // dropped as well.
        if (padStepCount >= PAD_MAX_STEPS) {
            const size_t n = strcspn(p, ",");
            fprintf(stderr, "pad: the script holds %d steps, the most it can; the %d token(s) from '%.*s' on are dropped\n",
                    PAD_MAX_STEPS, tokensFrom(p), static_cast<int>(std::min<size_t>(n, SHOWN_TOKEN_MAX)), p);
            break;
        }
        if (strncmp(p, "battle@", 7) == 0) {
            // Read from the script itself and not from a cut token, because the press list holds
            // commas of its own.
            p = parseSchedule(p);
            continue;
        }
        const size_t n = strcspn(p, ",");
        // Cut, a long token would run as another one: the tail of 'xxx...mode:C00' is a mode.
        if (n > PAD_TOKEN_MAX) {
            fprintf(stderr, "pad: the token '%.*s%s' is longer than %d characters (%zu); the token is a no-op\n",
                    static_cast<int>(std::min<size_t>(n, SHOWN_TOKEN_MAX)), p, n > SHOWN_TOKEN_MAX ? "..." : "",
                    PAD_TOKEN_MAX, n);
            p += n;
            continue;
        }
        char token[PAD_TOKEN_MAX + 1];
        memcpy(token, p, n);
        token[n] = 0;
        // Goes on from the place applyToken returns: the token's comma, or further on when the
        // token took numbers from past it.
        p = applyToken(token, p + n);
    }
    if (padStepCount > 0) {
        padScriptArmed = 1;
        printf("pad: scripted pad armed (in process, no XTest): %s\n", script);
        return;
    }
    // A script without steps that armed something else is complete, so it returns without the line
    // below.
    if (padWarpStage || padModeArmed || padControlsArmed || padBattleArmed || padFieldAuto || padBattleAuto ||
        padCardAuto)
        return;
    if (!padCardPlay && !padBattlePlay && !padFieldBattles && !padBattleScheduleCount)
        fprintf(stderr, "pad: the script '%s' names no key\n", script);
}

// Puts the settings back to the values they are declared with, so a changed default must be
// changed in both places. Lists are emptied by their counts alone; their old entries stay in the
// arrays unread.
void padScriptReset() {
    padStepCount = padKeyTotal = padBattleScheduleCount = padWalkCount = 0;
    padWarpStage = 0;
    padWarpProgress = padWarpFlag = padWarpPlace = -1;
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
    // Makes the next padStarterSet call read the environment variable again.
    gStarter = -1;
    gOptLangArmed = 0;
}
