// Call recording: every console call of the kit can be written, in order,
// as "Name(arg,arg,...)" so tests see what the game asked of the kit.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Starts a fresh recording (earlier lines are dropped).
void kitRecordStart(void);
void kitRecordStop(void);
int kitRecordCount(void);
// Line i of the recording, or null past its end; valid until the next
// kitRecordStart.
const char* kitRecordLine(int i);
// Adds one line while a recording runs (the kit's own calls use it; the
// layers of the host may record the console calls they serve).
void kitRecord(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
