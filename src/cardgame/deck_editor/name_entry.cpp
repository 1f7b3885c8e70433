// The deck editor's copy of the shared keyboard: a deck's name of up to ten
// characters, no portrait. The editing, the windows and the drawing are the
// shared entry's.
#include "cardgame/deck_editor.h"

#include "engine/game_state.h"
#include "engine/pad.h"

namespace {

const NameEntryLook LOOK = {nullptr, 0, 0, &STCRDDEK_nameStyle};

}  // namespace

Glyph STCRDDEK_nameGlyphs[FONT_GLYPH_ROWS];
Glyph STCRDDEK_nameIcons[FONT_ICON_ROWS];
TextStyle STCRDDEK_nameStyle = nameStyleOver(STCRDDEK_nameGlyphs, STCRDDEK_nameIcons);

NameEntry* STCRDDEK_createNameEntry(const char* name) {
    NameEntry* e = (NameEntry*)createTask(STCRDDEK_updateNameEntry, (int32_t)sizeof(NameEntry),
                                          NAME_ENTRY_WINDOWS * (int32_t)sizeof(Task*));
    if (!e) return nullptr;
    nameEntryInit(e, (const uint8_t*)name, (int32_t)sizeof GAME.decks[0].name, CRDDEK_NAME_LENGTH, LANGUAGE);
    e->layer = MENU_LAYER;
    e->depth = 3;
    e->mode = NAME_PICTURE_NONE;
    e->vramX = 640;
    e->vramY = 256;
    e->look = &LOOK;
    e->showWindows = nameEntryShowWindows;
    return e;
}

void STCRDDEK_updateNameEntry(Task* task, Task** children) { nameEntryUpdate((NameEntry*)task, children); }
