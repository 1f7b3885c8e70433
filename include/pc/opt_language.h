// The game language: the Language row of the options screen, the choice of
// a first run from the system's preferred locales, the Latin-American
// Spanish text variant (es419) as a sixth choice when the text layer can
// build it, and the decisions of how a choice reaches the running game.
//
// Choices are 1-based: 1 English, 2 Francais, 3 Deutsch, 4 Espanol,
// 5 Italiano, 6 Espanol Latam (the row stores choice - 1).
#pragma once

enum { OPT_LANG_CHOICES = 6, OPT_LANG_LOCALES_MAX = 16, OPT_LANG_ESPANOL = 4 };

// Registers the retired "es-419 preview" toggle and the Game language row;
// the system choice is the default, a `game` entry of the settings file
// overrides it.
void optionsLanguageInit(int systemChoice, int es419Available);
// The first-run choice from SDL's preferred locales.
int optLangSystem();
int optLangFirstRun(const char* const* names, int n);
// 1..6 for a name whose first two characters are a known language, 0 else.
int optLangFromLocale(const char* name);
// 1 when the region after "_" or "-" is a Latin-American one.
int latamRegion(const char* name);

// The game's language value (LANGUAGE) of a choice, -1 for none.
int optLangGameValue(int choice);
int optLangVariant(int choice);
int optLangFromGameValue(int value);
int optLangOffered(int available);
int optLangEffective(int choice, int offered);

int optLangChoice();
int optLangEs419Offered();
int optLangPending();
void optLangClearPending();
// Back to the start: no choice (0), nothing pending, not registered (tests).
void optLangReset();

int optLangSkipsMenu(int choice, int scripted);
// At start: 0 leave the game alone, 1 set the language (and variant),
// 2 also skip the country-select language menu.
int optLangLane(int inCountrySelect, int changePending, int entered, int bootDone, int choice, int scripted);
// The opening step after a skipped language menu: 2 with a language set, else 1.
int optLangOpening(int language);
// While playing: -1 nothing to do, 2 restart the title, 1 swap the field's
// text file now, 0 wait and ask again.
int optLangLive(int pending, int choice, int language, int variantOn, int mode, int fieldIdle, int optionsOpen);
int optLangShiftFile(int file, int from, int to);
