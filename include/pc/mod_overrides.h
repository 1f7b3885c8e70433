// Two mods that change one thing (a table row's field, an encounter slot, a
// sample, a config key...): the later in the load order wins. Each reader
// says so here, so that the game's log and the validator name the winner alike.
#pragma once

enum {
    MODS_OVERRIDE_LOGGED = 3,  // log lines for one pair of mods or one stage document's skips; the rest counted in one
    MODS_OVERRIDE_TEXT = 160,
};

struct ModsOverride {
    char what[MODS_OVERRIDE_TEXT];  // "tables/money_required.json row 2 \"amount\""
    char loser[64], winner[64];     // mod names
};

// Mod winner (a load-order number) changes what over mod loser's change of
// it. Said once on the log's "mods" channel for the first few of a pair of
// mods; a repeated call is not kept again.
void modsOverride(const char* what, int loser, int winner);
// Once the start has read the mods' changes (at the first mode, where the
// game's tables take theirs): for each pair of mods that changes more things
// than the log names, one line with how many more, the count the validator
// gives of the same mods.
void modsOverridesTally();
// A reader that meets the mods' changes of one thing one after another (each
// over the one before) holds the ledger's lines from its first mod to its
// last: every mod that lost is then said with the mod that finally wins, not
// the next one. Holds nest; the lines are said at the outermost.
void modsOverridesHold();
void modsOverridesSay();
// The files that two mods hold where each stands in for one file of the game
// and whose reader tells alone whether it takes a mod's (a sample, a movie, a
// disc file), put on the ledger as the mods load: the game reads such a file
// only when it needs it, so no reader could say them all. Each kind's reader
// is asked whether it takes each mod's file: one it refuses wins over no mod
// and loses nothing.
void modsOverridesOfFiles();
// A reader that asks the asset layers from the last mod to the first, and
// weighs a mod's file against the disc's (a picture, a sprite's frame, a
// card's face, a menu's or a map object's piece, a map tile, a partner's
// picture), took its file at path from layer taken: each mod of a later
// layer whose file of that name it would take as well (takes, asked in
// silence) loses to it, the file named by its path in the winner's mod. Said
// as the game reads the file; a mod whose file it refuses loses nothing.
struct AssetLayer;
void modsOverrideOfLayers(const char* path, int taken, int (*takes)(void* ctx, const AssetLayer* l), void* ctx);
// The same where the layers hold the file at topic/rel, and takes is asked
// of its path there.
void modsOverrideOfLayerFile(const char* path, int taken, const char* topic, const char* rel,
                             int (*takes)(void* ctx, const char* path), void* ctx);
int modsOverrideCount();
const ModsOverride* modsOverrideAt(int i);
void modsOverridesReset();
