// The text layer's state, shared by its start, its serving and the appended
// texts. One instance for the process, used from the thread that reads engine
// files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/text_layer.h"
#include "pc/text_reflow.h"

enum { TD_FILE_MAX = 350 };

struct TdSlot {
    int init;
    int variant;
    long long modM;   // modification times in nanoseconds
    long long dataM;
    int modExists;
    int dataExists;
    double checked;  // modsReloadClock time the inputs were looked at
    uint8_t* bytes;
    size_t len;
    int building;  // set while the slot is rebuilt: a request for it meanwhile gets the disc's file
};

struct TdLayer {
    TdDisc disc;
    bool hasDisc;
    char data[TD_PATH_MAX];
    bool hasData;
    char l10n[TD_PATH_MAX];
    bool hasL10n;
    TdManifest man;
    int variant;
    int32_t sizes[TD_FILE_MAX + 1];
    TdSlot slots[TD_FILE_MAX + 1];
    const PfsModAccess* mods;
    const TrOptions* metricsOverride;
};

extern TdLayer gTd;

double tdNow();
// Lower-case file name without ".BIN" (such as "esamtmap").
void tdLowerName(int lang, int k, char* out, size_t cap);
// "<lang folder>/<lower-case name>.json".
int tdRelPath(int lang, int k, char* out, size_t cap);
// The es-419 overlay of k read whole (a JSON document): 1 when read, 0 when
// there is none, -1 with "<path>: <why>" in why (may be null).
int tdReadOverlay(int k, uint8_t** out, size_t* len, char* why, size_t cap);
const TrOptions* tdReflowMetricsOverride();
