// Partner naming's copy of the shared keyboard: its windows, its texture
// upload and its drawing with the partner's portrait. The editing and the
// keyboard's substates are the shared entry's.
#include "engine/file.h"
#include "engine/pad.h"
#include "menus/partner_name.h"
#include "pc/tim_loader.h"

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
    e->showWindows = nameEntryShowWindows;
    return e;
}

void STVKNAME_updateNameEntry(Task* task, Task** children) {
    NameEntry* e = (NameEntry*)task;
    if (task->state == TASK_FIRST) {
        static TimLoader loader;  // stays bound after the load
        initTimLoader(&loader);
        loader.setImagePos(e->vramX, e->vramY);
        if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)VKNAME_KEYS_FILE << 16 | 0))
            loader.loadArchive(archive);
        nameEntryCreateWindows(e, children);
        nameEntryUpdate(e, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    nameEntryUpdate(e, children);
    if (task->state == TASK_RUNNING)
        nameEntryDraw(e, vknameDrawer(e->depth, e->vramX, e->vramY), nameEntrySheet(), STVKNAME_nameAnims, VKNAME_ANIM_ROWS);
}
