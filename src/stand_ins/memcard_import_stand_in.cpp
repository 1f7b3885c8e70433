/*
 * Refuses each import with 0 and a message cut to fit cap, and names an empty drop folder.
 */
#include "stand_ins/memcard_import_stand_in.h"

#include <cstdio>

int hostMemcardImportNow(char* msg, int cap) {
    if (msg && cap > 0) snprintf(msg, static_cast<size_t>(cap), "Memory-card import is not available yet");
    return 0;
}

const char* hostMemcardDropDir() { return ""; }
