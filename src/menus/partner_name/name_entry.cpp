// Partner naming's copy of the shared keyboard: its windows, its texture
// upload and its drawing with the partner's portrait. The editing and the
// keyboard's substates are the shared entry's.
#include "engine/file.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "menus/partner_name.h"
#include "pc/tim_loader.h"

namespace {

enum {
    WIN_TITLE,
    WIN_NAME,
    WIN_TABS,
    WIN_LEFT = 8,
    WIN_RIGHT,
    WIN_L1,
    WIN_R1,
    WIN_MESSAGE,
    NAME_WINDOWS = 13,
};

void createWindows(NameEntry* e, Task** w) {
    struct Place {
        int32_t slot, x, y, deeper;
    } places[] = {
        {WIN_TITLE, 32, 26, 0},     {WIN_NAME, 75, 64, 0},  {WIN_TABS, 47, 91, 1},   {WIN_TABS + 1, 125, 91, 1},
        {WIN_TABS + 2, 203, 91, 1}, {WIN_LEFT, 206, 198, 0}, {WIN_RIGHT, 225, 198, 0}, {WIN_L1, 19, 98, 1},
        {WIN_R1, 291, 98, 1},       {WIN_MESSAGE, 62, 114, 0},
    };
    for (const Place& p : places) {
        if (w[p.slot]) continue;
        TextWindow* t = createTextWindow((int16_t)e->layer, 1, (int16_t)p.x, (int16_t)p.y);
        if (!t) continue;
        if (p.deeper) t->setDepth(t, e->depth - 1);
        if (p.slot >= WIN_TABS && p.slot < WIN_TABS + 3) {
            t->setLines(t, 7);
            t->setSpacing(t, 14, 18);
        }
        t->setVisible(t, 0);
        w[p.slot] = &t->task;
    }
    if (TextWindow* t = (TextWindow*)w[WIN_TITLE]) t->setPalette(t, 4);
}

void say(Task* window, int32_t entry) {
    if (TextWindow* w = (TextWindow*)window) {
        w->setString(w, getGameString(VKNAME_KEY_TEXT_BASE, entry), -1);
        w->setPalette(w, 1);
        w->setVisible(w, 1);
    }
}

void hide(Task* window) {
    if (TextWindow* w = (TextWindow*)window) w->setVisible(w, 0);
}

void showName(NameEntry* e, Task* window) {
    TextWindow* w = (TextWindow*)window;
    if (!w) return;
    uint8_t text[2 * NAME_ENTRY_CHARS + 1] = {};
    e->getName(e, text, (int32_t)sizeof text - 1);
    w->setText(w, text);
    w->setPalette(w, 1);
    w->setVisible(w, 1);
}

void showWindows(NameEntry* e, Task** w, int32_t what) {
    switch (what) {
        case NAME_WINDOWS_SHOW: {
            say(w[WIN_TITLE], 1);
            showName(e, w[WIN_NAME]);
            const NameKeyboard& k = e->editor.keyboard;
            if (k.tabTexts && e->editor.page >= 0 && e->editor.page < k.pageCount)
                for (int32_t i = 0; i < 3; i++) say(w[WIN_TABS + i], k.tabTexts[e->editor.page].texts[i]);
            say(w[WIN_LEFT], 13);
            say(w[WIN_RIGHT], 14);
            if (k.pageCount > 1) {
                say(w[WIN_L1], 16);
                say(w[WIN_R1], 17);
            }
            return;
        }
        case NAME_WINDOWS_HIDE:
            for (int32_t i = 0; i < NAME_WINDOWS; i++)
                if (i != WIN_MESSAGE) hide(w[i]);
            return;
        case NAME_WINDOWS_MESSAGE: say(w[WIN_MESSAGE], 18); return;
        case NAME_WINDOWS_MESSAGE_OFF: hide(w[WIN_MESSAGE]); return;
    }
}

const uint8_t* keysSheet() {
    static const uint8_t NO_FRAMES[8] = {};
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)VKNAME_KEYS_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

}  // namespace

NameEntry* STVKNAME_createNameEntry(const char* name, int32_t partner) {
    NameEntry* e = (NameEntry*)createTask(STVKNAME_updateNameEntry, (int32_t)sizeof(NameEntry),
                                          NAME_WINDOWS * (int32_t)sizeof(Task*));
    if (!e) return nullptr;
    nameEntryInit(e, (const uint8_t*)name, 24, LANGUAGE == 0 ? 5 : 8, LANGUAGE);
    e->layer = MENU_LAYER;
    e->depth = 3;
    e->mode = NAME_PICTURE_PARTNER;
    e->partner = partner;
    e->vramX = 640;
    e->vramY = 256;
    e->showWindows = showWindows;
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
        createWindows(e, children);
        nameEntryUpdate(e, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    nameEntryUpdate(e, children);
    if (task->state == TASK_RUNNING)
        nameEntryDraw(e, vknameDrawer(e->depth, e->vramX, e->vramY), keysSheet(), STVKNAME_nameAnims, VKNAME_ANIM_ROWS);
}
