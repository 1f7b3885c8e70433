// Stand-ins note each call they take, so that tests can check the order in
// which the game drives services that are not built yet.
#pragma once

typedef void (*StandInRecorder)(const char* call, void* user);

// Null stops the recording.
void standInRecord(StandInRecorder recorder, void* user);
void standInNote(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
