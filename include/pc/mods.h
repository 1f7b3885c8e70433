// The mod registry and the asset layers: which mods of the mods folder take
// part in this run, in which order, and which folder serves a mod file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/mod_walk.h"

enum {
    MODS_MAX = 256,         // active (and valid) mods of one run
    MODS_REPORT_MAX = 512,  // report rows: room for every valid mod and as many refused or missing ones
    MODS_REQ_MAX = 8,
    MODS_JSON_MAX = 64,          // members of one mod.json
    MODS_ORDER_SHOWN = 3,        // names of the [mods] order said missing one by one; the rest are counted
};

// The version of this port that "port" requirements are tested against.
#define MODS_PORT_VERSION "2.0.0"

enum ModsStatus { MODS_ENABLED = 0, MODS_DISABLED = 1, MODS_REJECTED = 2, MODS_OFF = 3, MODS_MISSING = 4 };

// One folder the registry looked at (or a name the load order lists).
struct ModsReport {
    char name[64];
    char dir[1100];  // empty for a missing mod
    char version[24];
    char kind[8];
    int status;    // ModsStatus
    int position;  // 1-based place in the load order; 0 when not active
    char reason[200];
    int byUser;  // the order text turns this mod off
    int offInGame;  // the order text leaves it off; only modsInitAllOn loads it
};

// Scans root (the mods folder), applies the order text ("a, b, -c"; null or
// empty: alphabetical), logs on "mods" and returns the number of active mods.
int modsInit(const char* root, const char* order);
// The same with every valid mod active, as the validator checks them: those
// the order text names first, in its order, then the others alphabetically,
// each marked offInGame.
int modsInitAllOn(const char* root, const char* order);
int modsCount();
// Active mod i (0 = first in load order, lowest priority), or null.
const char* modsNameOf(int i);
const char* modsDirOf(int i);
const char* modsVersionOf(int i);
const char* modsKindOf(int i);
int modsReportCount();
const ModsReport* modsReportAt(int i);  // rows sorted by name
// -1, 0 or 1; a "-suffix" does not count.
int modsVersionCompare(const char* a, const char* b);

// One source of mod and user files. Layer 0 is the last mod in load order;
// the data folder, when there is one, is the last layer.
struct AssetLayer {
    const char* root;  // valid for the whole process
    char label[80];    // "mods/<name>" or "data"
    int mod;           // load-order number, -1 for the data folder
};

void assetSetData(const char* dataDir);  // null: no data layer
const char* assetDataDir();              // null when none is set
int assetLayerCount();
int assetLayerAt(int i, AssetLayer* out);
// 1 with the full path when the layer holds a regular file at topic/rel,
// every component matched without regard to case. A topic or rel that is
// absolute or has a ".." component is never found.
int assetLayerFile(const AssetLayer* layer, const char* topic, const char* rel, char* path, size_t cap);
int assetModFile(int mod, const char* topic, const char* rel, char* path, size_t cap);
int assetModDir(int mod, const char* topic, const char* rel, char* path, size_t cap);
// The first layer, in priority order, holding the file; from (may be null) gets that layer.
int assetResolve(const char* topic, const char* rel, char* path, size_t cap, AssetLayer* from);
// 1 when a relative path read from a file stays in the folder it is joined
// to by its text: not absolute, and no ".." component ("/" and "\\" both
// separate components). A null path stays.
int assetRelStaysInside(const char* rel);
// 1 when path lies in a layer's folder (a mod's or the data folder) but a link
// takes it outside that folder, with why ("a link that leads outside <the
// folder>"); 0 for a path that stays inside, that does not exist, or that
// is in no layer's folder.
int assetFileLeaves(const char* path, char* why, size_t cap);
// The same for a path in folder root, named folder in why ("mod <name>'s
// folder"), whether or not root is a layer.
int assetPathLeaves(const char* root, const char* folder, const char* path, char* why, size_t cap);
// Two names in folder dir that differ only in case, of which a lookup finds
// only one, used: said once a run on the channel "files" (first and second
// in byte order), with the one read and the one ignored.
void assetSayCaseTwins(const char* dir, const char* first, const char* second, const char* used);
// The same for every two such names in folder dir of the mod in root and in
// its folders depth - 1 levels down, as a lookup of the lower-case name finds
// them (that name, else the first in byte order): said at start, before the
// game asks for them.
void assetSayCaseTwinsBelow(const char* root, const char* dir, int depth);
// A refusal of a mod or data file, said once a run on the channel "files":
// "<path> refused: <why>".
void assetSayRefused(const char* path, const char* why);
// The same check for a mod file about to be read: 1 when it is refused, with
// the refusal said once on the channel "files".
int assetFileRefused(const char* path);
// 1 when something that is not a regular file (a named pipe, a device, a
// folder) is where a file is to be read, with the refusal naming what it is
// said once on the channel "files" as above; 0 for a file or for nothing there.
int assetNotFileRefused(const char* path);

// What mod modDir's files/ folder holds that the game never reads in place of
// a disc file: a path the disc lacks, a folder where the disc has a file, a
// link out of the mod, what is no file, an empty file or one past its
// kind's limit. Each is given to say with its path below files/ (a folder's
// ending in "/") and the words that follow it ("rejected: ...", "refused:
// ..."); discHas answers whether the disc has a path ("AAA/DAT/X.BIN").
// Returns the links the walk did not follow (a loop, or a folder met
// already), for the caller to say (mod_walk.h).
typedef void (*ModsFilesSay)(void* user, const char* sub, const char* words);
std::vector<ModWalkRepeat> modsCheckFiles(const char* modDir, const char* modName,
                                          int (*discHas)(void* ud, const char* discPath), void* ud, ModsFilesSay say,
                                          void* user);
// The same for every active mod, each line in the log on the channel
// "files" with the file's whole path; a refusal once a run.
void modsSayFiles(int (*discHas)(void* ud, const char* discPath), void* ud);

// QZK_MODS_HOTRELOAD, read once: readers re-check mod files while the game runs.
int modsHotReload();
void modsSetHotReload(int on);  // negative: read the environment again at the next ask
// With hot reload on, a reader looks at its files again at most once a second
// of this clock (monotonic seconds). A test sets a clock of its own (null: the
// real one again), so that within and past the second are its to decide.
double modsReloadClock();
void modsSetReloadClock(double (*now)());
// Whether a second of that clock has passed since checkedAt, a time it gave.
int modsReloadDue(double checkedAt);

// A file of a mod or of the data folder read whole, as fileReadWhole reads a
// file of its kind (file_limits.h): 1 with the bytes and a NUL after them in
// a new buffer, 0 when nothing is there, -1 when it is refused. A link that
// takes it out of its folder, or what is there in place of a file, is said
// once on the channel "files" (as assetFileRefused says it) and never
// opened; so is a file larger than its kind's limit when why is null. Any
// other refusal is the caller's to say: why (may be null) then holds it, and
// is empty when the refusal was said here.
int modsReadFile(const char* path, int kind, uint8_t** out, size_t* len, char* why, size_t cap);
// Whether a reader of mod files passes over a file in silence: its name
// begins with "." (a file the system hides) and does not end in ext, the
// kind the reader reads, which it names like any other misnamed file; or it
// is a file a system's file browser leaves behind (Thumbs.db, desktop.ini).
int modsNameHidden(const char* name, const char* ext);
