// Crash report: on a fatal signal, a short report with the signal, the fault
// address, a backtrace as module+offset and each module's build id, written
// from the handler itself (no allocation, no buffered output).
#pragma once

#include <cstdint>

// Collects the loaded modules and installs the handler on an alternate stack.
void faultReportInstall();
// Adds modules loaded since the last collection.
void faultReportRefreshModules();
// Takes the first "--crash-test[=kind]" out of argv (compacting it and
// updating argc); returns the kind ("segv" when none is given), or null.
const char* faultReportTakeCrashArg(int* argc, char** argv);
// Raises the fault of a kind (segv, abort, fpe, bus, ill); 0 for any other kind.
int faultReportCrash(const char* kind);
// Where the report goes; -1 (the default) means the log file, else standard error.
void faultReportSetFd(int fd);
// A hash of the program's build id (0 when it has none): what tells one
// build of the program from another.
uint64_t programBuildHash();
// Stands another build's hash in for the program's own (tests); null puts
// the program's own back.
void programBuildHashStandIn(const uint64_t* hash);
