// The language choice and its row. A change made on the screen is only
// noted here (pending); the pad pipeline applies it when the game is at a
// point where the text can be swapped.
#include "pc/opt_language.h"

#include "pc/cs_rows.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Choices count from 1, and 0 means none, while the arrays below and the row's value count from 0.
// CHOICE_LATAM has to stay the last choice.
enum { LANGUAGE_TAB = 3, CHOICE_ENGLISH = 1, CHOICE_ESPANOL = OPT_LANG_ESPANOL, CHOICE_LATAM = 6, LOCALE_NAME_MAX = 18 };

// The three arrays run in parallel, indexed by choice - 1. Both Spanish choices have the game
// value 6, so the value alone does not tell them apart; optLangVariant does.
const char* const kNames[OPT_LANG_CHOICES] = {"English", "Francais", "Deutsch", "Espanol", "Italiano", "Espanol Latam"};
const char* const kTokens[OPT_LANG_CHOICES] = {"english", "francais", "deutsch", "espanol", "italiano", "es419"};
const int kGameValue[OPT_LANG_CHOICES] = {2, 3, 5, 6, 4, 6};

// No choice until the row registers: the game is left alone.
int gChoice, gOffered, gPending, gReady;

// value is the row's index from 0. Before gReady is set, a call changes the choice without asking
// for a text swap.
void applyLanguage(int value) {
    gChoice = value + 1;
    if (gReady) gPending = 1;
}

// The cast matters: isalpha is undefined for a negative char.
bool isLetter(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

int optLangGameValue(int choice) { return choice >= 1 && choice <= OPT_LANG_CHOICES ? kGameValue[choice - 1] : -1; }
int optLangVariant(int choice) { return choice == CHOICE_LATAM; }

// The search stops before CHOICE_LATAM, so the shared value 6 always gives plain Espanol. An
// unknown value gives 0.
int optLangFromGameValue(int value) {
    for (int c = 1; c < CHOICE_LATAM; c++)
        if (kGameValue[c - 1] == value) return c;
    return 0;
}

int optLangOffered(int available) { return available != 0; }
int optLangEffective(int choice, int offered) { return choice == CHOICE_LATAM && !offered ? CHOICE_ESPANOL : choice; }

int optLangChoice() { return gChoice; }
int optLangEs419Offered() { return gOffered; }
int optLangPending() { return gPending; }
void optLangClearPending() { gPending = 0; }

void optLangReset() { gChoice = gOffered = gPending = gReady = 0; }

// Expects a two-letter language, a separator and a region, as in "es_MX" or "es-419". The region
// ends at the first character that is no letter or digit, so "es_MX.UTF-8" still reads as MX.
int latamRegion(const char* name) {
    static const char* const kRegions[] = {"419", "MX", "AR", "CO", "CL", "PE", "VE", "EC", "GT", "CU", "BO",
                                           "DO",  "HN", "PY", "SV", "NI", "CR", "PA", "UY", "PR", "US"};
    if (!name || strlen(name) < 3 || (name[2] != '_' && name[2] != '-')) return 0;
    const char* region = name + 3;
    size_t n = 0;
    while (isalnum(static_cast<unsigned char>(region[n]))) n++;
    for (const char* r : kRegions)
        if (strlen(r) == n && strncasecmp(region, r, n) == 0) return 1;
    return 0;
}

int optLangFromLocale(const char* name) {
    static const char* const kCodes[5] = {"en", "fr", "de", "es", "it"};
    // Tested from left to right, so a short name is not read past its end. A third letter rejects
    // longer codes: "est" must not pass for "es".
    if (!name || !isLetter(name[0]) || !isLetter(name[1]) || isLetter(name[2])) return 0;
    for (int i = 0; i < 5; i++) {
        if (strncasecmp(name, kCodes[i], 2) != 0) continue;
        // "es_MX" matches at index 3 and gives 6, "es_ES" gives 4, and "fr_CA" gives 2.
        return i + 1 == CHOICE_ESPANOL && latamRegion(name) ? CHOICE_LATAM : i + 1;
    }
    return 0;
}

// The first name with a known language wins, in order of preference: "pt_BR", "fr_CA" gives 2.
// With none, or an empty list, the choice is English.
int optLangFirstRun(const char* const* names, int n) {
    for (int i = 0; i < n; i++) {
        int c = optLangFromLocale(names[i]);
        if (c) return c;
    }
    return CHOICE_ENGLISH;
}

int optLangSystem() {
    // Two parts of at most 8 characters, the underscore and the terminator make exactly
    // LOCALE_NAME_MAX. list points into this array.
    char names[OPT_LANG_LOCALES_MAX][LOCALE_NAME_MAX];
    const char* list[OPT_LANG_LOCALES_MAX];
    int n = 0;
    // A null result skips the loop and ends in English. The list belongs to the caller and is
    // released with one SDL_free.
    SDL_Locale* locales = SDL_GetPreferredLocales();
    for (SDL_Locale* l = locales; l && l->language && n < OPT_LANG_LOCALES_MAX; l++, n++) {
        if (l->country)
            snprintf(names[n], sizeof names[n], "%.8s_%.8s", l->language, l->country);
        else
            snprintf(names[n], sizeof names[n], "%.8s", l->language);
        list[n] = names[n];
    }
    SDL_free(locales);
    int choice = optLangFirstRun(list, n);
    if (n > 0) printf("pad: system language %s -> first-run choice %d\n", names[0], optLangGameValue(choice));
    return choice;
}

void optionsLanguageInit(int systemChoice, int es419Available) {
    // Stays 0 until both rows are added, so a value applied during registration does not count as
    // a change made by the player.
    gReady = 0;
    gOffered = optLangOffered(es419Available);
    CsWidget preview = {};
    preview.kind = CS_TOGGLE;
    preview.label = "es-419 preview";
    preview.key = "es419_preview";
    preview.hidden = 1;
    preview.retired = 1;
    csWidgetAdd(LANGUAGE_TAB, &preview);

    if (!gOffered)
        fprintf(stderr, "settings: [language] the es-419 data cannot be built (needs the overlay folder and the disc); "
                        "Espanol (Latam) is not offered\n");
    int choice = systemChoice >= 1 && systemChoice <= OPT_LANG_CHOICES ? systemChoice : CHOICE_ENGLISH;
    gChoice = optLangEffective(choice, gOffered);
    CsWidget w = {};
    w.kind = CS_CHOICE;
    w.label = "Game language";
    w.desc = "Applies when you close this menu.";
    w.key = "game";
    w.comment = gOffered ? "Game language: english, francais, deutsch, espanol, italiano or es419. The first run "
                           "uses the system language."
                         : "Game language: english, francais, deutsch, espanol or italiano. The first run uses the "
                           "system language.";
    w.names = kNames;
    w.tokens = kTokens;
    // Leaving out the last entry hides Latam without moving the index of any other language.
    w.count = gOffered ? OPT_LANG_CHOICES : OPT_LANG_CHOICES - 1;
    w.value = gChoice - 1;
    w.apply = applyLanguage;
    w.obsolete = "ask";
    if (!gOffered) {
        w.alias = "es419";
        w.aliasValue = CHOICE_ESPANOL - 1;
    }
    csWidgetAdd(LANGUAGE_TAB, &w);
    gPending = 0;
    gReady = 1;
}

int optLangSkipsMenu(int choice, int scripted) { return optLangGameValue(choice) >= 0 && !scripted; }

// Without a valid choice the answer is 0. Outside the country select, or with a change pending, it
// is 1 until the boot is done and 0 after. Inside, it is 0 until entered, then 2 if the menu is
// skipped and 1 if scripted.
int optLangLane(int inCountrySelect, int changePending, int entered, int bootDone, int choice, int scripted) {
    if (optLangGameValue(choice) < 0) return 0;
    if (!inCountrySelect || changePending) return bootDone ? 0 : 1;
    if (!entered) return 0;
    return optLangSkipsMenu(choice, scripted) ? 2 : 1;
}

int optLangOpening(int language) { return language != 0 ? 2 : 1; }

// Returns -1 when there is nothing to swap or the mode is 0x1600, 0 to wait, and 1 or 2 at the two
// kinds of points where a swap can happen. Both need the options closed. It does not clear the
// pending flag. The variant is compared too, because a change between the two Spanish choices
// keeps the same language value.
int optLangLive(int pending, int choice, int language, int variantOn, int mode, int fieldIdle, int optionsOpen) {
    int value = optLangGameValue(choice);
    if (!pending || value < 0 || (value == language && variantOn == optLangVariant(choice)) || mode == 0x1600)
        return -1;
    if (mode == 0x0E00 && !optionsOpen) return 2;
    // Only the high byte counts here: 0x0312 gives 3, which also needs an idle field.
    int high = (mode >> 8) & 0xFF;
    if ((high == 2 || high == 3) && !optionsOpen && fieldIdle) return 1;
    return 0;
}

// Moves a file number by the distance between two bases: 120 from 2 to 5 gives 123. 0 stands for
// no file and stays 0.
int optLangShiftFile(int file, int from, int to) { return file ? file + to - from : 0; }
