// Partner naming's root: loads the files, opens the member menu, then the
// keyboard for the member picked, writes the accepted name into the
// partner's record and opens the menu again; a cancel fades out and returns
// to the field.
#include "menus/partner_name.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "pc/tim_loader.h"
#include "pc/partner_art.h"

namespace {

SpriteDrawer gDrawer;

// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

enum { OPEN_MENU, IN_MENU, OPEN_ENTRY, TYPING, CLOSING_ENTRY, LEAVING };

void stepScreen(PartnerNameScreen* s, Task** children) {
    Task* task = &s->task;
    switch (task->substate) {
        case OPEN_MENU:
            if (!children[VKNAME_CHILD_MENU]) children[VKNAME_CHILD_MENU] = STVKNAME_createMenu(s);
            task->setSubstate(task, IN_MENU);
            return;
        case IN_MENU:
            if (children[VKNAME_CHILD_MENU]) return;
            task->setSubstate(task, s->choice < 0 ? LEAVING : OPEN_ENTRY);
            return;
        case OPEN_ENTRY: {
            int32_t partner = STVKNAME_rowPartner(STVKNAME_funcs.partner);
            if (partner < 0) {  // the member left the party meanwhile
                task->setSubstate(task, OPEN_MENU);
                return;
            }
            if (!children[VKNAME_CHILD_NAME]) {
                NameEntry* e = STVKNAME_createNameEntry(GAME.funcs.getPartnerStats(partner)->name, partner);
                children[VKNAME_CHILD_NAME] = e ? &e->task : nullptr;
            }
            task->setSubstate(task, TYPING);
            return;
        }
        case TYPING: {
            NameEntry* e = (NameEntry*)children[VKNAME_CHILD_NAME];
            if (!e) {
                task->setSubstate(task, OPEN_MENU);
                return;
            }
            if (e->task.substate != NAME_ENTRY_ACCEPTED) return;
            PartnerStats* stats = GAME.funcs.getPartnerStats(STVKNAME_rowPartner(STVKNAME_funcs.partner));
            e->getName(e, (uint8_t*)stats->name, (int32_t)sizeof stats->name);
            e->close(e);
            task->setSubstate(task, CLOSING_ENTRY);
            return;
        }
        case CLOSING_ENTRY: {
            Task* e = children[VKNAME_CHILD_NAME];
            if (e && e->state != 2) return;
            if (e) e->setState(e, TASK_DESTROY);
            task->setSubstate(task, OPEN_MENU);
            return;
        }
        case LEAVING: {
            Task* fade = children[VKNAME_CHILD_FADE];
            // Without a fader (none could be made) the mode still leaves.
            if (!fade || fade->state == TASK_LEAVING) task->setState(task, TASK_DESTROY);
            return;
        }
    }
}

void drawBackground(PartnerNameScreen* s) {
    SpriteDrawer* d = vknameDrawer(7, 640, 0);
    d->draw(vknameSheet(), VKNAME_BACKDROP_FRAME, 0, 0);
    // The pattern slides one pixel down and right every second frame.
    if (s->bgTick) {
        if (++s->bgScroll > VKNAME_BACKDROP_WRAP) s->bgScroll = 0;
        s->bgTick = 0;
    } else {
        s->bgTick = 1;
    }
    d->draw(vknameSheet(), VKNAME_PATTERN_FRAME, s->bgScroll, s->bgScroll);
}

}  // namespace

MENU_KIT_SCENE(STVKNAME_updateScene, STVKNAME_start, STVKNAME_kit)

const uint8_t* vknameSheet() {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)VKNAME_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

SpriteDrawer* vknameDrawer(int32_t depth, int32_t x, int32_t y) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    gDrawer.setTexture(x, y);
    return &gDrawer;
}

int32_t STVKNAME_rowPartner(int32_t row) {
    // Rows are counted over the filled places, so that a gap before a
    // filled place shows nobody empty and names nobody twice.
    for (int32_t place = 0, n = 0; place < VKNAME_PARTY_PLACES; place++) {
        if (GAME.funcs.getPartyPartner(place) < 0) continue;
        if (n++ == row) return GAME.funcs.getPartyMember(place);
    }
    return -1;
}

Task* STVKNAME_createScreen() {
    PartnerNameScreen* s = (PartnerNameScreen*)createTask(STVKNAME_updateScreen, (int32_t)sizeof(PartnerNameScreen),
                                                          VKNAME_SCREEN_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->layer = MENU_LAYER;
    s->fadeOut = STVKNAME_fadeOutScreen;
    return &s->task;
}

void STVKNAME_updateScreen(Task* task, Task** children) {
    PartnerNameScreen* s = (PartnerNameScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STVKNAME_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STVKNAME_funcs.isLoading()) {
                task->nextState(task);
            }
            return;
        case TASK_RUNNING:
            stepScreen(s, children);
            drawBackground(s);
            return;
        case TASK_DESTROY:
            // The tree of a mode being left is torn down through this state
            // too; that must not replace the mode being asked for.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(GAME.fieldMode, 0);
            return;
    }
}

void STVKNAME_fadeOutScreen(PartnerNameScreen* s) {
    ScreenFade* fade = menuCreateFader(&STVKNAME_kit);
    if (!fade) return;
    s->task.children[VKNAME_CHILD_FADE] = &fade->task;
    fade->start(fade, 0, VKNAME_CLOSE_FRAMES);
}

void STVKNAME_loadFiles() {
    STVKNAME_funcs.partner = 0;
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 0);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)VKNAME_ARCHIVE_FILE << 16 | 0))
        loader.loadArchive(archive);
    pcPartnerArtsUpload();
    FILE_CACHE.request(LANGUAGE + VKNAME_TEXT_BASE);
    FILE_CACHE.request(VKNAME_KEYS_FILE);
    FILE_CACHE.request(LANGUAGE + VKNAME_KEY_TEXT_BASE);
}

int32_t STVKNAME_filesLoading() {
    return FILE_CACHE.isLoading(VKNAME_KEYS_FILE) || FILE_CACHE.isLoading(LANGUAGE + VKNAME_TEXT_BASE) ||
           FILE_CACHE.isLoading(LANGUAGE + VKNAME_KEY_TEXT_BASE);
}
