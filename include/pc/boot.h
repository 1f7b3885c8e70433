// Program start-up: the command line, the window size and the start-up order.
#pragma once

#include <cstdint>

enum { BOOT_CAPTURE_MAX = 8, BOOT_ART_REGION_MAX = 8, BOOT_DEFAULT_FRAMES = 300 };

// A rectangle of video memory in halfword units.
struct PcArtRegion {
    int32_t x, y, w, h;
};

extern const PcArtRegion DEFAULT_ART_REGIONS[BOOT_ART_REGION_MAX];

enum ModToolsKind { MT_NONE = 0, MT_LIST = 1, MT_NEW = 2, MT_VALIDATE = 3, MT_VALIDATE_ALL = 4 };

// The mod-tool command taken from the command line.
struct ModToolsCmd {
    int32_t kind;
    char name[300];
    char kinds[96];
    char err[200];  // non-empty when the mod-tool flags were misused
};

// The whole start-up; returns the exit code of a run that ends before the game.
int bootMain(int argc, char** argv);

// Leading decimal numerals of text as an int, saturating at INT32_MAX; 0 without any.
int32_t parseFrames(const char* text);
// Comma-separated frame indices; a malformed list ends the process with code 2.
int parseCaptureList(const char* text, int32_t* out, int max);
// Ends the process with code 2 at the first negative, out-of-run or repeated index.
void validateCaptureList(const int32_t* indices, int count, int32_t frames);
// "x,y,w,h;..." regions; returns how many parsed before the first malformed one.
int parseArtRegions(const char* text, PcArtRegion* out, int max);
// The start window size from QZK_WINDOW ("WIDTHxHEIGHT", each 1..4096), else 320x240.
void pcWindowSize(int32_t* width, int32_t* height);
// Prints the usage text with the program name on standard error.
void bootPrintUsage(const char* program);

void pcInstallFaultReport();
