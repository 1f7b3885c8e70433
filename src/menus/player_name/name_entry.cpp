// The player-name copy of the shared keyboard: its starting values and its
// look (the player's picture beside the name, the glowing frame and the
// message box one step nearer). The editing, the windows and the drawing are
// the shared entry's.
#include "engine/pad.h"
#include "menus/player_name.h"

namespace {

enum { NAME_WINDOWS = 15 };

const NameEntryLook LOOK = {STPLNMET_nameAnims, 8, 1, &STPLNMET_nameStyle};

}  // namespace

const int32_t STPLNMET_nameAnims[8][NAME_ANIM_FRAMES] = {
    {7, 8, 9, 10, 9, 8, -1},       {14, 15, 16, 15, -1, -1, -1},  {11, 12, 13, 12, -1, -1, -1},
    {3, 4, 5, 6, 5, 4, -1},        {25, 26, 27, 28, 27, 26, -1},  {0, 1, 2, 1, -1, -1, -1},
    {17, 18, 19, 20, 19, 18, -1},  {21, 22, 23, 24, 23, 22, -1},
};

Glyph STPLNMET_nameGlyphs[FONT_GLYPH_ROWS];
Glyph STPLNMET_nameIcons[FONT_ICON_ROWS];
TextStyle STPLNMET_nameStyle = nameStyleOver(STPLNMET_nameGlyphs, STPLNMET_nameIcons);

NameEntry* STPLNMET_createNameEntry(const uint8_t* name) {
    NameEntry* e = (NameEntry*)createTask(STPLNMET_updateNameEntry, (int32_t)sizeof(NameEntry),
                                          NAME_WINDOWS * (int32_t)sizeof(Task*));
    if (!e) return nullptr;
    nameEntryInit(e, name, 24, LANGUAGE == 0 ? 5 : 8, LANGUAGE);
    e->layer = PLNMET_LAYER;
    e->depth = PLNMET_PAGE_DEPTH;
    e->mode = NAME_PICTURE_PLAYER;
    e->vramX = 320;
    e->vramY = 256;
    e->look = &LOOK;
    e->showWindows = nameEntryShowWindows;
    return e;
}

void STPLNMET_updateNameEntry(Task* task, Task** children) { nameEntryUpdate((NameEntry*)task, children); }
