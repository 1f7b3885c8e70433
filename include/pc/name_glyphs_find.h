// The name entry's glyph and icon tables read from the player's disc. Each
// naming overlay (player naming, partner naming, the deck editor) holds its
// own rows: the pictures of the font's first style with offsets and advances
// of their own. The same rows lie in every one of them, so each overlay is
// pinned by a table the game gives whole and its rows are looked for only
// inside it.
#pragma once

#include "pc/disc_finder.h"

enum { NG_PLAYER = 1, NG_PARTNER = 2, NG_DECK = 4, NG_ALL = 7 };

// Start-up, after the font layout: finds the pins and then each overlay's
// rows through the table finder (places cached in cacheDir, may be null) and
// installs them into that overlay's name styles (nameStyleInstall); a style
// whose rows are missing keeps the rows derived from the font. The NG_* bits
// of the overlays installed.
unsigned pcNameGlyphsInit(const char* cacheDir);
// The pins as the finder looks for them in every file: the player naming's
// sparkle frames (0), the partner naming's menu windows (1), the deck
// editor's kana key pages (2); null past them.
const DfTable* ngPinTable(int which);
