// Raw export: byte copies of the disc files no other exporter turns into an
// open format, sorted into kinds, with a README.txt and a raw.json that say
// per kind what is known of the format and whether a mod may replace it.
#pragma once

#include <cstdint>

enum { RAW_KIND_COUNT = 13, RAW_LIST_MAX = 8192, RAW_DISC_PATH_MAX = 103, RAW_REL_MAX = 71 };

struct RawKind {
    const char* id;
    const char* pattern;
    const char* know;
    const char* usedBy;
    const char* replace;
    const char* works;  // "yes", "no" or "unverified"
};

// The disc access of the start-time exporters. list: 1 while i names a file
// of the disc index (its path, first sector and size), else 0. read: 1 when
// the whole raw 2352-byte sector was read.
struct RawExportIo {
    int (*list)(void* ud, int i, char* path, int cap, int32_t* lba, int32_t* size);
    int (*read)(void* ud, int32_t lba, uint8_t frame[2352]);
    void* ud;
};

struct RawExportStats {
    int32_t kinds, skipped, files, written, kept, newFiles, failed;
    int64_t bytes;
};

void rawExportSetup(const char* dataDir, const RawExportIo* io);
// The number of kinds handled, or -1 when nothing was done.
int rawExportRun(const char* spec);
// Makes a run under way stop before its next sector (from any thread): the
// file being copied leaves no copy, the run writes no notes and answers -1.
void rawExportShutdown();
void rawExportTotals(RawExportStats* out);
const RawKind* rawKinds(int* count);
// The kind number of a disc path, or -1 when the file is not a raw file.
int rawKindOf(const char* discPath);
// The copy's path under data/raw: 1, or 0 when refused.
int rawRelPath(const char* discPath, char* out, int cap);
