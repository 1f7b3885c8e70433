// Every search a start makes for the game's tables on the player's disc, in
// order: one pass over the disc's files finds every table looked for in any
// file (the file and random tables, the pins of the overlays, the font
// layout, the items, techniques and creatures), then each reader takes its
// finds and looks for the rest only inside the files those pinned.
#pragma once

// After the image is open: -1 when the file table or the random table is
// missing (said on standard error), else 0 with every table installed that
// was found.
int pcStartTablesInit(const char* cacheDir);
