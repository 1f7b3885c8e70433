// Re-flow of game-encoded strings to pixel and line budgets: a page with a
// line wider than its budget gets its words re-wrapped (never split), and new
// pages are started when it runs out of lines. Budgets come per text file
// from layout.json.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/text_file.h"

// kind 0: a one-byte glyph code; 1: the byte after 0x01 (icon or space); 2: the byte 0x03.
typedef int (*TrWidthFn)(void* ctx, int kind, int value);

struct TrOptions {
    TrWidthFn width;
    void* ctx;
    uint8_t space[2];
    int nameAllowance;
    int numberAllowance;
};

struct TrBudget {
    int maxWidth;
    int maxLines;
};

struct TrStats {
    int changed;
    int pagesAdded;
    int unfit;
    int checked;
};

struct TrEntryRule {
    int part;  // -1 for a plain text file
    int index;
    int noreflow;
    int maxWidth;  // 0: the file's
    int maxLines;  // 0: the file's
};

struct TrFileRule {
    char pattern[40];  // a base name, or a prefix ending in '*'
    int noreflow;
    int maxWidth;
    int maxLines;
    int tightWidth;
    int tightBudget;  // set from the talk-box width, never read from the file
    int entryCount;
    TrEntryRule* entries;
};

struct TrLayout {
    int count;
    TrFileRule* files;
};

// The game's own glyph widths (style 1); 0 when no font layout is installed.
int trEngineMetrics(TrOptions* o);
int trOptionsInit(TrOptions* o, TrWidthFn width, void* ctx);
int trMaxLine(const TrOptions* o, const uint8_t* s, size_t len);
// 1 with a new string in *out (caller frees), 0 unchanged, -1 when it does not parse.
int trReflow(const TrOptions* o, TrBudget budget, const uint8_t* s, size_t len, uint8_t** out, size_t* outLen,
             int* pagesAdded, int* unfit);
int trReflowDoc(TcDoc* doc, const TcDoc* base, const TrOptions* o, const TrFileRule* rule, const char* name,
                TrStats* stats, char* err, size_t errSize);

int trLayoutParse(const char* json, size_t len, TrLayout* out, char* err, size_t errSize);
void trLayoutFree(TrLayout* l);
const TrFileRule* trLayoutFind(const TrLayout* l, const char* base);
