// Stand-in for the options system's start-up calls until it exists.
#pragma once

#include <cstdint>

struct ExpType;
extern const ExpType* const kExporters;
enum { EXPORTER_KIND_COUNT = 10 };

struct OptSysCardImport {
    int (*import)(char* msg, int cap);
    const char* (*dropDir)();
};

void optionsSystemSetTraceFile(const char* path);
void optionsSystemTakeParent(int* argc, char** argv);
void optionsSystemSetArgs(int argc, char** argv);
void optionsSystemSetCardImport(const OptSysCardImport* hooks);
void optionsSystemRestartNote();
void optionsSystemRegisterExit();
int optionsSystemExportAllRun();
void expTypesSet(const ExpType* table, int count);
void expTypesSetup(const char* dataDir);
void expTypesRunSettings(const char* dataDir);
// The row modules' registrations: none registers a row yet.
void optionsVideoInit();
void inputDeviceRowsInit();
void touchRowsInit();
void optionsLanguageInit(int systemLanguage, int es419Available);
void optionsAudioInit();
// The system's language choice: none (0).
int optLangSystem();

// The options screen as the pad pipeline drives it: closed, noting each call.
void controlsScreenFrame();
int csFilterPad(uint16_t* buttons, uint8_t analog[4]);
int csIsOpen();
int csTab();
void csClose();
void controlsScreenHarness(int tab, int row, int device, int capture);
// Tests open or close the screen on a tab.
void optionsStandInSetOpen(int open, int tab);

// The language row: no choice made (0), no change pending, es-419 not offered.
int optLangChoice();
int optLangEs419Offered();
int optLangPending();
void optLangClearPending();
void optionsStandInSetLanguage(int choice, int pending, int es419Offered);
int optLangEffective(int choice, int offered);
int optLangGameValue(int choice);
int optLangVariant(int choice);
int optLangLane(int inCountrySelect, int changePending, int entered, int bootDone, int choice, int scripted);
int optLangLive(int pending, int choice, int language, int variantOn, int mode, int fieldIdle, int optionsOpen);
int optLangShiftFile(int file, int from, int to);

// Input devices and prompt icons: the keyboard was used last, no controller
// family was detected, icons are automatic; the icon sheet is blank until its
// pictures exist, so no key or button has an icon (tests may draw into the
// sheet and install icon cells).
enum { PROMPT_ATLAS_W = 56, PROMPT_ATLAS_H = 126, PROMPT_CELLS = 36 };
extern uint16_t PROMPT_ATLAS[PROMPT_ATLAS_W * PROMPT_ATLAS_H];
int inputDeviceCurrent();
int inputDeviceFamily();
int inputIconSetting();
void optionsStandInSetDevice(int device, int family, int iconSetting);
int inputIconFamilyFor(int setting, int detected);
void promptIconUV(int cell, int* x, int* y);
int promptIconKey(int scancode);
int promptIconPad(int family, int button);
// Null for either: no icons of that kind.
void optionsStandInSetPromptIcons(int (*key)(int scancode), int (*pad)(int family, int button));
