#include "stand_ins/options_system_stand_in.h"

#include "pc/settings.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const ExpType* const kExporters = nullptr;

void optionsSystemSetTraceFile(const char* path) {}

// The launcher's "--wait-pid <pid>" must not reach the positional arguments,
// and the wait itself keeps two instances from running over each other.
void optionsSystemTakeParent(int* argc, char** argv) {
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "--wait-pid") != 0) continue;
        int taken = i + 1 < *argc ? 2 : 1;
        long pid = taken == 2 ? strtol(argv[i + 1], nullptr, 10) : 0;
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

void optionsSystemSetArgs(int argc, char** argv) {}
void optionsSystemSetCardImport(const OptSysCardImport* hooks) {}
void optionsSystemRestartNote() {}
void optionsSystemRegisterExit() {}

int optionsSystemExportAllRun() {
    fprintf(stderr, "export-all: no exporter is available\n");
    return 1;
}

void expTypesSet(const ExpType* table, int count) {}
void expTypesSetup(const char* dataDir) {}
void expTypesRunSettings(const char* dataDir) {}
// Without the options screen's own sections, the settings file and the
// bindings still load here.
void pcBootPadInit(const char* keys) { inputCfgInit(); }

int stageTimingOn() { return 0; }
double stageTimingNowMs() { return 0.0; }
void stageTimingLog(const char* fmt, ...) {}
