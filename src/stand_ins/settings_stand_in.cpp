#include "stand_ins/settings_stand_in.h"
#include "stand_ins/stand_in_calls.h"

#include <cstring>

// The flag must leave the arguments even before the settings file exists,
// or it would be read as a positional argument.
int inputCfgTakeFlag(int* argc, char** argv, const char* flag) {
    standInNote("inputCfgTakeFlag %s", flag);
    int kept = 1;
    for (int i = 1; i < *argc; i++)
        if (strcmp(argv[i], flag) != 0) argv[kept++] = argv[i];
    bool removed = kept != *argc;
    argv[kept] = nullptr;
    *argc = kept;
    return removed ? 1 : 0;
}

char* inputCfgReadModsOrderAlloc() {
    standInNote("inputCfgReadModsOrderAlloc");
    return nullptr;
}
