// The deck editor's copy of the shared keyboard: a deck's name of up to ten
// characters, no portrait, the standard windows.
#include "cardgame/deck_editor.h"

#include "engine/file.h"
#include "engine/pad.h"
#include "engine/game_state.h"
#include "pc/tim_loader.h"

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
    e->showWindows = nameEntryShowWindows;
    return e;
}

void STCRDDEK_updateNameEntry(Task* task, Task** children) {
    NameEntry* e = (NameEntry*)task;
    if (task->state == TASK_FIRST) {
        static TimLoader loader;  // stays bound after the load
        initTimLoader(&loader);
        loader.setImagePos(e->vramX, e->vramY);
        if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)CRDDEK_KEYS_FILE << 16 | 0)) loader.loadArchive(archive);
        nameEntryCreateWindows(e, children);
        nameEntryUpdate(e, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    nameEntryUpdate(e, children);
    if (task->state == TASK_RUNNING) {
        SpriteDrawer* d = deckDrawer(e->depth);
        d->setTexture(e->vramX, e->vramY);
        nameEntryDraw(e, d, nameEntrySheet(), nullptr, 0);
    }
}
