// Partner naming's copy of the shared keyboard: its starting values and its
// look (the partner's portrait). The editing, the windows and the drawing
// are the shared entry's.
#include "engine/pad.h"
#include "menus/partner_name.h"

namespace {

const NameEntryLook LOOK = {STVKNAME_nameAnims, VKNAME_ANIM_ROWS, 0, &STVKNAME_nameStyle};

}  // namespace

Glyph STVKNAME_nameGlyphs[FONT_GLYPH_ROWS];
Glyph STVKNAME_nameIcons[FONT_ICON_ROWS];
TextStyle STVKNAME_nameStyle = nameStyleOver(STVKNAME_nameGlyphs, STVKNAME_nameIcons);

NameEntry* STVKNAME_createNameEntry(const char* name, int32_t partner) {
    NameEntry* e = (NameEntry*)createTask(STVKNAME_updateNameEntry, (int32_t)sizeof(NameEntry),
                                          NAME_ENTRY_WINDOWS * (int32_t)sizeof(Task*));
    if (!e) return nullptr;
    nameEntryInit(e, (const uint8_t*)name, 24, LANGUAGE == 0 ? 5 : 8, LANGUAGE);
    e->layer = MENU_LAYER;
    e->depth = 3;
    e->mode = NAME_PICTURE_PARTNER;
    e->partner = partner;
    e->vramX = 640;
    e->vramY = 256;
    e->look = &LOOK;
    e->showWindows = nameEntryShowWindows;
    return e;
}

void STVKNAME_updateNameEntry(Task* task, Task** children) { nameEntryUpdate((NameEntry*)task, children); }
