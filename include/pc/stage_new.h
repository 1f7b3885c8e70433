// New stages of mods: a folder mods/<mod>/stages/<name> with a "stage-new-v1"
// header and PNG layers, built at start-up into a tile pack and a layer
// archive, registered as "<mod>:<name>" and, once the stage patch loader has
// checked the stage's sections against its layers, served as virtual files.
#pragma once

#include <cstddef>

struct SmHost;
struct SmNewInfo;

enum { NS_PENDING_MAX = 256, NS_TILE = 128, NS_TILES_MAX = 255 };

// Scans every mod and registers the stages that build; the number kept.
int nsScan(const SmHost* host);
// 1 with the reason when the built layers name a slot or area the sections
// do not add; 0 otherwise (also for a key not built here).
int nsCheck(const char* key, const SmNewInfo* info, char* why, size_t cap);
// Where the player stands when a slot or a warp puts them at (x, y), pixels
// of the new stage key: on open ground, on a closed cell of its floor, off
// its map; unknown when no stage of that name is being built (its floor is
// only at hand from the scan to the install). The map's size in pixels goes
// in *w and *h (each may be null) when the stage is known.
enum { NS_OPEN, NS_CLOSED, NS_OFF_MAP, NS_UNKNOWN };
int nsLanding(const char* key, int x, int y, int* w, int* h);
void nsRefuse(const char* key);
// 1 when a stage of that name was refused since the last scan: its folder
// did not build, or its document was refused.
int nsIsRefused(const char* key);
// Installs the files of every registered, unrefused stage and frees every
// pending build; the number installed.
int nsInstall();
int nsPending();
void nsReset();
