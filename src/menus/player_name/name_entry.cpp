// The player-name copy of the shared keyboard: its windows, the player's
// picture beside the name, and the keyboard's drawing. The editing and the
// keyboard's substates are the shared entry's.
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/text_window.h"
#include "menus/player_name.h"
#include "pc/plog.h"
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
    NAME_WINDOWS = 15,
};

struct BigKey {
    int32_t sprite, x, y;
};
const BigKey BIG_KEYS[5] = {{44, 203, 195}, {45, 222, 195}, {60, 203, 153}, {68, 203, 174}, {76, 246, 195}};
const int32_t KEY_ARROW_CLUTS[6] = {0, 1, 2, 3, 2, 1};

int32_t now() { return GFX.funcs.getTime(); }

// The name and key-group windows draw with the keyboard's own glyph table,
// which the player's disc holds; until it is installed they stay hidden and
// the keyboard still works.
void noteNoGlyphs() {
    static bool told = false;
    if (!told) plogLine("naming", "the keyboard's glyph table is not installed; the name and keys are not drawn\n");
    told = true;
}

void createWindows(NameEntry* e, Task** w) {
    struct Place {
        int32_t slot, x, y, palette, deeper;
    } places[] = {
        {WIN_TITLE, 32, 26, 4, 0}, {WIN_NAME, 75, 64, 1, 0}, {WIN_TABS, 47, 91, 1, 1}, {WIN_TABS + 1, 125, 91, 1, 1},
        {WIN_TABS + 2, 203, 91, 1, 1}, {WIN_LEFT, 206, 198, 1, 0}, {WIN_RIGHT, 225, 198, 1, 0}, {WIN_L1, 19, 98, 1, 1},
        {WIN_R1, 291, 98, 1, 1}, {WIN_MESSAGE, 62, 114, 1, 0},
    };
    for (const Place& p : places) {
        if (w[p.slot]) continue;
        w[p.slot] = plnWindow(1, p.x, p.y, p.palette);
        if (p.deeper && w[p.slot]) ((TextWindow*)w[p.slot])->setDepth((TextWindow*)w[p.slot], e->depth - 1);
    }
}

void showWindows(NameEntry* e, Task** w, int32_t what) {
    switch (what) {
        case NAME_WINDOWS_SHOW:
            plnSay(w[WIN_TITLE], PLNMET_KEY_TEXT_BASE, 1);
            noteNoGlyphs();
            plnSay(w[WIN_LEFT], PLNMET_KEY_TEXT_BASE, 13);
            plnSay(w[WIN_RIGHT], PLNMET_KEY_TEXT_BASE, 14);
            if (e->editor.keyboard.pageCount > 1) {
                plnSay(w[WIN_L1], PLNMET_KEY_TEXT_BASE, 16);
                plnSay(w[WIN_R1], PLNMET_KEY_TEXT_BASE, 17);
            }
            return;
        case NAME_WINDOWS_HIDE:
            for (int32_t i = 0; i < NAME_WINDOWS; i++)
                if (i != WIN_MESSAGE) plnHide(w[i]);
            return;
        case NAME_WINDOWS_MESSAGE:
            plnSay(w[WIN_MESSAGE], PLNMET_KEY_TEXT_BASE, 18);
            return;
        case NAME_WINDOWS_MESSAGE_OFF:
            plnHide(w[WIN_MESSAGE]);
            return;
    }
}

void scaleBy(SpriteDrawer* d, const PanelAnim& a, int32_t px, int32_t py, int32_t vertical) {
    if (a.level >= PANEL_LEVEL_MAX) return;
    if (vertical)
        d->setScale(4096, a.level, 4096);
    else
        d->setScale(a.level, 4096, 4096);
    d->setPivot(px, py);
}

void drawKeyboard(NameEntry* e) {
    const uint8_t* sheet = plnSheet(PLNMET_KEYS_SHEET_FILE);
    SpriteDrawer* d = plnDrawer(e->depth, e->vramX, e->vramY);
    int32_t time = now();
    const NameEditor& ed = e->editor;
    if (e->keyboardScale.level != 0) {
        if (e->active) {
            if (time - e->keyTime > 4) {
                e->keyTime = time;
                e->keyFrame = (e->keyFrame + 1) % 4;
            }
            d->setClutRow(e->keyFrame);
            if (ed.column < 10 || ed.row < 3) {
                d->draw(sheet, 39, 47 + 14 * ed.column + 8 * (ed.column / 5), 90 + 18 * ed.row);
            } else {
                int32_t key = nameEditorKey(&ed);
                int32_t big = key == NAME_KEY_ERASE ? 2 : key == NAME_KEY_SPACE ? 3 : key == NAME_KEY_RIGHT ? 1
                            : key == NAME_KEY_END   ? 4 : 0;
                int32_t sprite = BIG_KEYS[big].sprite + (big >= 2 ? LANGUAGE : 0);
                d->draw(sheet, sprite, BIG_KEYS[big].x, BIG_KEYS[big].y);
            }
            d->draw(sheet, 40, 75 + 19 * ed.cursor, 64);
            d->setClutRow(0);
        }
        scaleBy(d, e->keyboardScale, 24, 32, 0);
        d->draw(sheet, 29, 24, 21);
        if (e->mode != NAME_PICTURE_NONE) {
            scaleBy(d, e->keyboardScale, 32, 63, 0);
            if (e->partner < 0) {
                d->draw(sheet, 54, 32, 46);
            } else {
                const int32_t* row = STPLNMET_nameAnims[e->partner & 7];
                if (time - e->partnerTime > 12) {
                    e->partnerTime = time;
                    if (++e->partnerFrame > 6 || row[e->partnerFrame] < 0) e->partnerFrame = 0;
                }
                d->draw(sheet, row[e->partnerFrame], 34, 48);
            }
            if (time - e->clutTime > 4) {
                e->clutTime = time;
                e->clutRow = (e->clutRow + 1) % 14;
            }
            d->setLayerId(PLNMET_LAYER, e->depth - 1);
            d->setClutRow(e->clutRow);
            d->draw(sheet, 31, 32, 46);
            d->setLayerId(PLNMET_LAYER, e->depth);
            d->setClutRow(0);
            d->draw(sheet, 30, 32, 46);
        }
        scaleBy(d, e->keyboardScale, 32, 73, 0);
        d->draw(sheet, e->mode == NAME_PICTURE_NONE ? 53 : LANGUAGE == 0 ? 52 : 55, 75, 64);
        d->setScale(4096, 4096, 4096);
        scaleBy(d, e->keyboardScale, 32, 73, 1);
        if (ed.keyboard.pageCount > 1) {
            if (time - e->arrowTime > 6) {
                e->arrowTime = time;
                e->arrowFrame = (e->arrowFrame + 1) % 6;
            }
            d->setClutRow(KEY_ARROW_CLUTS[e->arrowFrame]);
            d->draw(sheet, 50, 10, 94);
            d->draw(sheet, 51, 281, 94);
        }
        d->setClutRow(4);
        d->draw(sheet, 44, 203, 195);
        d->draw(sheet, 45, 222, 195);
        d->draw(sheet, LANGUAGE + 60, 203, 153);
        d->draw(sheet, LANGUAGE + 68, 203, 174);
        d->draw(sheet, LANGUAGE + 76, 246, 195);
        d->setClutRow(0);
        d->draw(sheet, 37, 29, 84);
        d->setScale(4096, 4096, 4096);
    }
    if (e->messageScale.level != 0) {
        d->setLayerId(PLNMET_LAYER, e->depth - 1);
        scaleBy(d, e->messageScale, 0, 120, 1);
        d->draw(sheet, 38, 0, 100);
        d->setScale(4096, 4096, 4096);
    }
}

}  // namespace

const int32_t STPLNMET_nameAnims[8][7] = {
    {7, 8, 9, 10, 9, 8, -1},       {14, 15, 16, 15, -1, -1, -1},  {11, 12, 13, 12, -1, -1, -1},
    {3, 4, 5, 6, 5, 4, -1},        {25, 26, 27, 28, 27, 26, -1},  {0, 1, 2, 1, -1, -1, -1},
    {17, 18, 19, 20, 19, 18, -1},  {21, 22, 23, 24, 23, 22, -1},
};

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
    e->showWindows = showWindows;
    return e;
}

void STPLNMET_updateNameEntry(Task* task, Task** children) {
    NameEntry* e = (NameEntry*)task;
    if (task->state == TASK_FIRST) {
        static TimLoader loader;  // stays bound after the load
        initTimLoader(&loader);
        loader.setImagePos(e->vramX, e->vramY);
        if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)PLNMET_KEYS_FILE << 16 | 0))
            loader.loadArchive(archive);
        createWindows(e, children);
        nameEntryUpdate(e, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    nameEntryUpdate(e, children);
    if (task->state == TASK_RUNNING) drawKeyboard(e);
}
