// The options screen's window art read from the disc (the game's menu panel
// and cursor), and the two rectangles of video memory the screen borrows
// while it is open: the prompt icon atlas and the art block.
#pragma once

#include "pc/menu_frame.h"

enum { LEASE_ICONS = 0, LEASE_ART = 1, LEASE_COUNT = 2 };
enum { ART_PAGE_X = 960, ART_PAGE_Y = 0, ART_X = 1008, ART_Y = 128, ART_W = 16, ART_H = 64 };
enum { ART_PANEL_CLUT_ROW = 60, ART_CURSOR_CLUT_ROW = 61, ART_CURSOR_FRAMES = 4 };

struct MfCursorFrame {
    int u, v, w, h, dx, dy;
};

// 1 once the art was read; the first call decides for the whole run.
int artReady();
// The panel (u, v inside the texture page at (960, 0)) and a cursor frame.
const MfPart* artPanel();
const MfCursorFrame* artCursor(int frame);
// Borrows a rectangle: keeps the game's pixels, puts the screen's in place.
void leaseEnsure(int lease);
void leaseRelease(int lease);
void leasesRelease();
int leaseHeld(int lease);
// Forgets the art decision and frees the leases without touching video
// memory (tests).
void artReset();
