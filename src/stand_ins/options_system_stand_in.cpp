#include "stand_ins/options_system_stand_in.h"
#include "stand_ins/stand_in_calls.h"

#include "pc/settings.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const ExpType* const kExporters = nullptr;

void optionsSystemSetTraceFile(const char* path) { standInNote("optionsSystemSetTraceFile"); }

// The launcher's "--wait-pid <pid>" must not reach the positional arguments,
// and the wait itself keeps two instances from running over each other.
void optionsSystemTakeParent(int* argc, char** argv) {
    standInNote("optionsSystemTakeParent");
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "--wait-pid") != 0) continue;
        // Only a process id is taken with the option; anything else stays an argument.
        const char* next = i + 1 < *argc ? argv[i + 1] : "";
        bool isPid = next[0] && strspn(next, "0123456789") == strlen(next) && strlen(next) <= 9;
        int taken = isPid ? 2 : 1;
        long pid = isPid ? strtol(next, nullptr, 10) : 0;
        for (int k = i; k + taken <= *argc; k++) argv[k] = argv[k + taken];
        *argc -= taken;
        for (int waited = 0; pid > 0 && waited < 30000; waited += 50) {
            if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) break;
            struct timespec ts = {0, 50 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
        return;
    }
}

void optionsSystemSetArgs(int argc, char** argv) { standInNote("optionsSystemSetArgs"); }
void optionsSystemSetCardImport(const OptSysCardImport* hooks) { standInNote("optionsSystemSetCardImport"); }
void optionsSystemRestartNote() { standInNote("optionsSystemRestartNote"); }
void optionsSystemRegisterExit() { standInNote("optionsSystemRegisterExit"); }

int optionsSystemExportAllRun() {
    standInNote("optionsSystemExportAllRun");
    fprintf(stderr, "export-all: no exporter is available\n");
    return 1;
}

void expTypesSet(const ExpType* table, int count) { standInNote("expTypesSet %d", count); }
void expTypesSetup(const char* dataDir) { standInNote("expTypesSetup"); }
void expTypesRunSettings(const char* dataDir) { standInNote("expTypesRunSettings"); }
// Without the options screen's own sections, the settings file and the
// bindings still load here.
void pcBootPadInit(const char* keys) {
    standInNote("pcBootPadInit");
    inputCfgInit();
}

int stageTimingOn() { return 0; }
double stageTimingNowMs() { return 0.0; }
void stageTimingLog(const char* fmt, ...) { standInNote("stageTimingLog"); }
