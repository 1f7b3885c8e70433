// Channel log: optional lines on standard error, gated by a level and a
// channel list from the settings file and the environment.
#pragma once

#include <cstddef>

enum PlogLevel { PLOG_OFF = 0, PLOG_MODS = 1, PLOG_TRACE = 2 };

// Highest level at which any line can be on; -1 until the environment is read.
extern int plogMax;

int plogParseLevel(const char* text);
const char* plogLevelName(int level);
void plogSetSettings(int level, const char* channels);
bool plogOn(const char* channel, int level);
void plogLine(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void plogRaw(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int plogLogFd();
int plogTeeToLogcat(const char* fileName);
void plogReset();

typedef void (*PlogEmitFn)(const char* line, void* user);
int plogLineSplit(char* buf, size_t* fill, size_t cap, const char* data, size_t len, PlogEmitFn emit, void* user);
