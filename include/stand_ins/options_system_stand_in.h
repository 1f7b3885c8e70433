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
void optionsLanguageInit(int systemLanguage, int es419Available);
void optionsAudioInit();
// The system's language choice: none (0).
int optLangSystem();

// The frames-per-second counter: off (-1). The System tab's frame step: none.
int optionsFpsFrame();
void optionsSystemFrame();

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
