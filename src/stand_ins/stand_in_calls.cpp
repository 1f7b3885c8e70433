/*
 * Formats each note into one line for the recorder set by standInRecord; without a recorder, notes
 * are dropped.
 */
#include "stand_ins/stand_in_calls.h"

#include <cstdarg>
#include <cstdio>

namespace {
StandInRecorder recorderFn = nullptr;
void* recorderUser = nullptr;
}  // namespace

void standInRecord(StandInRecorder recorder, void* user) {
    recorderFn = recorder;
    recorderUser = user;
}

void standInNote(const char* fmt, ...) {
    if (!recorderFn) return;
    // Longer notes are cut to 255 characters. The buffer ends with this call, so a recorder must
    // copy what it keeps.
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    recorderFn(line, recorderUser);
}
