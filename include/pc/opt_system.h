// The System tab of the options screen: restart and quit with a two-press
// confirmation, the log level, the preparation of the modding files and the
// memory-card import; the restart by re-executing the program (with the
// --wait-pid handshake and its trace file); the table of exporter types with
// their settings keys, the start-up exports and the --export-all run.
#pragma once

enum { EXPORTER_KIND_COUNT = 10, OPT_SYS_TRACE_MAX = 1099, OPT_SYS_ARGS_MAX = 63, OPT_SYS_STATUS_MAX = 95 };
enum { OPT_SYS_RESTART = 0, OPT_SYS_QUIT = 1, OPT_SYS_IMPORT = 90 };

// One kind of export. A type is a job (run in the background, shown by the
// Prepare row and --export-all) when it has `start`; every operation may be
// null.
struct ExpType {
    const char* key;   // settings key in the data section
    const char* name;  // shown name
    const char* note;  // the settings comment, lines beginning "; "
    const char* dflt;  // value when the settings give none; null: do not run
    // The operations, null until the exporters plug in.
    void (*setup)(const char* dataDir) = nullptr;
    int (*run)(const char* value) = nullptr;  // the number exported, 0 up to date, -1 nothing done
    void (*after)() = nullptr;
    int (*start)(const char* filter, int flag) = nullptr;  // above 0 when a job started
    void (*pump)(int budgetMs) = nullptr;
    int (*active)() = nullptr;
    void (*counts)(int* done, int* failed, int* total) = nullptr;
    const char* (*status)() = nullptr;
    void (*shutdown)() = nullptr;
};
extern const ExpType kExporters[EXPORTER_KIND_COUNT];

struct OptSysCardImport {
    int (*import)(char* msg, int cap);
    // The import folder as the row's description names it.
    const char* (*dropDir)();
    // The last import's words for its row (msg when null) and for the line
    // below the rows ("": the row's own description).
    const char* (*row)() = nullptr;
    const char* (*detail)() = nullptr;
};

// The armed row of the two-press confirmation.
struct OptSysConfirm {
    int row;  // -1 none
    unsigned epoch;
    unsigned at;
};
void optSysConfirmInit(OptSysConfirm* c);
int optSysArmed(const OptSysConfirm* c, int row, unsigned epoch, unsigned nowMs);
// 1 when the press confirms an armed row, else 0 (the row is armed).
int optSysPress(OptSysConfirm* c, int row, unsigned epoch, unsigned nowMs);

// Registers the System rows, then the Mods tab's.
void optionsSystemInit();
void optionsSystemSetCardImport(const OptSysCardImport* hooks);

// The restart. Start-up calls them in this order: the trace file, take the
// parent (and wait for it), save the arguments, ...; the note once the log is
// open; the exit handler last before the window opens.
void optionsSystemSetTraceFile(const char* path);
void optionsSystemTakeParent(int* argc, char** argv);
void optionsSystemSetArgs(int argc, char** argv);
void optionsSystemRestartNote();
void optionsSystemRegisterExit();
void optionsSystemRestartAtExit();
// Restart pending, then quit (the Restart row's second press).
void optionsSystemRestart();
// Saves changed settings and asks the program to end.
void optionsSystemQuit();
// Removes every "--wait-pid <value>"; 1 with the pid of the last value that
// is a whole decimal number above 1.
int optSysTakeWaitPid(int* argc, char** argv, long* pid);
// Milliseconds waited until the process no longer exists, -1 after the timeout.
long optSysWaitForPid(long pid, int timeoutMs);

// The exporter table and the preparation.
void expTypesSet(const ExpType* types, int count);
int expTypeCount();
const ExpType* expTypeAt(int i);
int expTypeIsJob(const ExpType* type);
int expTypesJobCount();
void expTypesSetup(const char* dataDir);
void expTypesRunSettings(const char* dataDir);
// The job shutdown of every type, once (at exit, or before a restart).
void expTypesShutdown();
int optionsSystemPrepStart();
int optionsSystemPrepActive();
int optionsSystemPrepFailed();
const char* optionsSystemPrepStatus();
// Once per frame: pumps the jobs, advances the preparation.
void optionsSystemFrame();
// The --export-all run; the exit code.
int optionsSystemExportAllRun();
