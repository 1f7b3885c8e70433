// The mod tools of the command line: --list-mods, --new-mod, and what the
// start-up needs for --validate-mod(s): taking the options, splitting a
// target, and capturing the log while a tool runs.
#pragma once

#include "pc/boot.h"

#include <cstddef>
#include <cstdio>

enum { MOD_TOOLS_CAPTURE_MAX = 4 << 20 };  // the most captured log text read back

// 1 when any tool option was present: argv is compacted and cmd filled
// (cmd->err non-empty when the command line is refused); 0 otherwise.
int modToolsTakeArgs(int* argc, char** argv, ModToolsCmd* cmd);
// 0 for a bare name (root empty), 1 when target has a folder part.
int modToolsSplitTarget(const char* target, char* root, size_t rootCap, char* name, size_t nameCap);
// Prints the registry's report; 0.
int modToolsList(const char* root, FILE* out);
// Template i (0 "mod.json", 1 "README.txt") with its text, or null.
const char* modToolsTemplateFile(int i, const char** text);
// Makes a new mod folder from the templates: 0, or 1 with one line on err.
int modToolsNew(const char* root, const char* name, const char* kinds, FILE* out, FILE* err);
// Standard error goes into a temporary file until the capture ends; a crash
// report still reaches the real standard error.
void modToolsCaptureBegin();
void modToolsCaptureEnd();  // the captured text is thrown away
// Ends the capture and returns its text (at most MOD_TOOLS_CAPTURE_MAX bytes)
// as a new string, empty when nothing could be read; null with no capture.
char* modToolsCaptureTake();
// The exit code of --list-mods or --new-mod.
int pcRunModTool(const ModToolsCmd* c);
