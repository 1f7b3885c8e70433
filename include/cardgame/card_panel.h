// What the card panels of the shop, the deck editor and the album share: the
// creature cards that show their card text in place of AP and HP, and the
// text windows kept in a screen's task slots.
#pragma once

#include <cstdint>

#include "shared/menu_sounds.h"

struct Task;
struct TextWindow;

// 1 for the creature cards whose panel shows the card text.
int32_t cardShowsText(int32_t card);

// The text window in slot `slot` of a screen's window tasks: hidden, showing
// game string (base, entry), or showing a right-aligned number. An empty slot
// is left alone.
void cardWinHide(Task** w, int32_t slot);
void cardWinSay(Task** w, int32_t slot, int32_t base, int32_t entry);
void cardWinNumber(Task** w, int32_t slot, int32_t value);

// The text window task in slot `slot` of a screen's window tasks.
TextWindow* cardWin(Task** w, int32_t slot);
// The frame clock the card screens time their animations by.
int32_t cardNow();
