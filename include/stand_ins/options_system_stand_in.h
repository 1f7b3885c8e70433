// Stand-in for the options system's start-up calls until it exists.
#pragma once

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
void pcBootPadInit(const char* keys);

// Stage timing: off.
int stageTimingOn();
double stageTimingNowMs();
void stageTimingLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
