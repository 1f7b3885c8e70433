/*
 * Records many of the options calls by name, while the wait for a parent process and the language
 * rules do real work. The language choice, its pending flag and the es-419 offer are set together
 * by optionsStandInSetLanguage and read back by the getters. The rules themselves use only their
 * arguments; optLangLane and optLangLive both rely on optLangGameValue to reject a choice that has
 * no game value.
 */
#include "stand_ins/options_system_stand_in.h"
#include "stand_ins/stand_in_calls.h"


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
        // Nine digits at most keep the number within 32 bits: 999999999 is taken, while 1234567890
        // stays an argument and only the option is removed.
        bool isPid = next[0] && strspn(next, "0123456789") == strlen(next) && strlen(next) <= 9;
        int taken = isPid ? 2 : 1;
        long pid = isPid ? strtol(next, nullptr, 10) : 0;
        // The last round also moves the null pointer that ends argv: with argc 5, i 1 and two
        // taken, entries 3 to 5 move to 1 to 3.
        for (int k = i; k + taken <= *argc; k++) argv[k] = argv[k + taken];
        *argc -= taken;
        // Up to 600 sleeps of 50 ms, so about 30 seconds; a pid of 0 skips the wait.
        for (int waited = 0; pid > 0 && waited < 30000; waited += 50) {
            // Signal 0 only asks whether the process exists. A refusal for lack of permission
            // means it does, so only ESRCH ends the wait.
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
void optionsVideoInit() { standInNote("optionsVideoInit"); }
void optionsLanguageInit(int systemLanguage, int es419Available) { standInNote("optionsLanguageInit"); }
void optionsAudioInit() { standInNote("optionsAudioInit"); }
int optLangSystem() { return 0; }

namespace {

int gLangChoice, gLangPending, gEs419;

}  // namespace

int optionsFpsFrame() { return -1; }
void optionsSystemFrame() { standInNote("optionsSystemFrame"); }

int optLangChoice() { return gLangChoice; }
int optLangEs419Offered() { return gEs419; }
int optLangPending() { return gLangPending; }
void optLangClearPending() { gLangPending = 0; }
void optionsStandInSetLanguage(int choice, int pending, int es419Offered) {
    gLangChoice = choice;
    gLangPending = pending;
    gEs419 = es419Offered;
}

// Choice 6 falls back to 4 where it is not offered; both have the same game value.
int optLangEffective(int choice, int offered) { return choice == 6 && !offered ? 4 : choice; }

// Choices 4 and 6 both give 6, and only optLangVariant tells them apart; 0 and anything outside 1
// to 6 give -1.
int optLangGameValue(int choice) {
    static const int kValue[7] = {-1, 2, 3, 5, 6, 4, 6};
    return choice >= 1 && choice <= 6 ? kValue[choice] : -1;
}

int optLangVariant(int choice) { return choice == 6; }

// A choice without a game value gives 0 in every state, so that test comes first.
int optLangLane(int inCountrySelect, int changePending, int entered, int bootDone, int choice, int scripted) {
    if (optLangGameValue(choice) < 0) return 0;
    if (!inCountrySelect || changePending) return bootDone ? 0 : 1;
    if (!entered) return 0;
    return scripted ? 1 : 2;
}

int optLangLive(int pending, int choice, int language, int variantOn, int mode, int fieldIdle, int optionsOpen) {
    int value = optLangGameValue(choice);
    // The variant is compared too, or a change between choices 4 and 6 would look already done.
    // variantOn must be exactly 0 or 1 for this.
    if (!pending || value < 0 || (value == language && variantOn == optLangVariant(choice)) || mode == 0x1600)
        return -1;
    if (mode == 0x0E00 && !optionsOpen) return 2;
    // Only the high byte counts here: mode 0x0203 gives 2.
    int high = (mode >> 8) & 0xFF;
    if ((high == 2 || high == 3) && !optionsOpen && fieldIdle) return 1;
    return 0;
}

// File 0 stays 0; others keep their distance from the base: file 105 moved from 100 to 200 gives
// 205.
int optLangShiftFile(int file, int from, int to) { return file ? file + to - from : 0; }
