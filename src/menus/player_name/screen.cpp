// The player-naming screen: its scene, files and music, the welcome dialog,
// the three tabs and the page title, the moves between the pages, and the
// backdrop with its sparkles and shine. Its end stores the name and party.
#include <cstring>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "menus/player_name.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "pc/partner_art.h"

namespace {

// Runs player naming from loading to the stored result. The scene sets up graphics and makes the
// screen task, which waits for its files and sound bank, then steps through the welcome dialog and
// the three pages. The pages exist side by side and are hidden or shown as the player moves; the
// screen learns of an answer by reading a page's substate on a later update. Drawing goes through
// one shared sprite drawer that is set up again for each use, and the helpers at the end serve the
// other pages too. When the last page has closed, name and party are stored and the next mode is
// requested.
const int32_t TEXT_FILES[3] = {PLNMET_TEXT_BASE, PLNMET_NAMES_BASE, PLNMET_KEY_TEXT_BASE};
const uint8_t NO_FRAMES[8] = {};
SpriteDrawer gDrawer;

int32_t now() { return GFX.funcs.getTime(); }

// The file number goes in the upper 16 bits of the cache key and the entry, here 0, in the lower.
// One loader serves each call in turn, and an archive that is not there is skipped.
void loadArchive(int32_t file, int32_t x, int32_t y) {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(x, y);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)file << 16 | 0)) loader.loadArchive(archive);
}

// The pictures are taken from the cache at once, while the texts and the keys file are just
// requested. filesLoading polls exactly those requests, so a file added here must be added there
// too, or the screen may start without it.
void loadFiles() {
    loadArchive(PLNMET_PICTURES_FILE, 640, 256);
    pcPartnerArtsUpload();
    for (int32_t base : TEXT_FILES) FILE_CACHE.request(base + LANGUAGE);
    FILE_CACHE.request(PLNMET_KEYS_FILE);
}

int32_t filesLoading() {
    for (int32_t base : TEXT_FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return FILE_CACHE.isLoading(PLNMET_KEYS_FILE);
}

// ---- Tabs and title

void createTabs(PlayerNameScreen* s, Task** children) {
    for (int32_t i = 0; i < 3; i++) {
        Task*& tab = children[PLNMET_CHILD_TABS + i];
        if (!tab) tab = plnWindow(3, STPLNMET_tabX[i], 18, 1);
        if (tab) ((TextWindow*)tab)->setString((TextWindow*)tab, plnString(PLNMET_TEXT_BASE, i + 3), -1);
    }
    (void)s;
}

// The current page's tab is told apart by palette 0, so s->page must be set before the call.
void showTabs(PlayerNameScreen* s, Task** children, int32_t show) {
    for (int32_t i = 0; i < 3; i++) {
        TextWindow* w = (TextWindow*)children[PLNMET_CHILD_TABS + i];
        if (!w) continue;
        w->setPalette(w, i == s->page ? 0 : 1);
        w->setVisible(w, (uint8_t)show);
    }
}

// While the fade is partway the title is stretched sideways from x 24; at full level it is drawn
// unscaled. Pages 0 to 2 use frames 12 to 14.
void drawTitle(PlayerNameScreen* s) {
    if (s->fade.level <= 0) return;
    SpriteDrawer* d = plnDrawer(s->depth, 640, 256);
    if (s->fade.level < PANEL_LEVEL_MAX) {
        d->setScale(s->fade.level, 4096, 4096);
        d->setPivot(24, 32);
    }
    d->draw(plnSheet(PLNMET_SHEET_FILE), s->page + 12, 24, 21);
    d->setScale(4096, 4096, 4096);
}

// ---- Page moves

template <typename T> T* child(Task** children, int32_t slot) { return (T*)children[slot]; }

// Substate 0 makes the backdrop and the dialog, substate 1 waits for the dialog to end and makes
// the pages, and substate 2 moves between them by step: 0 name, 1 team, 2 confirmation, 3 closing.
// The child pointers are read again on each update, and an empty slot is how the end of a child is
// noticed.
void stepScreen(PlayerNameScreen* s, Task** c) {
    Task* t = &s->task;
    NameEntry* name = child<NameEntry>(c, PLNMET_CHILD_NAME);
    PartnerChoice* team = child<PartnerChoice>(c, PLNMET_CHILD_PARTNERS);
    NameConfirm* confirm = child<NameConfirm>(c, PLNMET_CHILD_CONFIRM);
    switch (t->substate) {
        case 0: {
            if (NameScroll* scroll = STPLNMET_createScroll()) {
                scroll->load(scroll, 448, 256);
                scroll->setLayer(scroll, s->layer, 6);
                c[PLNMET_CHILD_SCROLL] = &scroll->task;
            }
            if (NameSparkle* sp = STPLNMET_createSparkles()) c[PLNMET_CHILD_SPARKLES] = &sp->task;
            if (NameSparkle* sh = STPLNMET_createShine()) c[PLNMET_CHILD_SHINE] = &sh->task;
            if (NameDialog* d = STPLNMET_createWelcome(s)) c[PLNMET_CHILD_DIALOG] = &d->task;
            t->substate = 1;
            return;
        }
        case 1:
            // If no dialog could be made the slot is empty as well, and the pages follow on the
            // next update.
            if (c[PLNMET_CHILD_DIALOG]) return;
            STPLNMET_funcs.startFade(&s->fade, 1);
            if (NameEntry* e = STPLNMET_createNameEntry((const uint8_t*)GAME.name)) c[PLNMET_CHILD_NAME] = &e->task;
            if (PartnerChoice* p = STPLNMET_createChoice(s)) c[PLNMET_CHILD_PARTNERS] = &p->task;
            if (NameConfirm* f = STPLNMET_createConfirm(s)) c[PLNMET_CHILD_CONFIRM] = &f->task;
            s->page = 0;
            t->substate = 2;
            t->step = 0;
            // The local pointers were read before the pages existed, so the steps below wait for
            // the next update.
            return;
    }
    // Substate 2: the pages, by step. A page that could not be made is
    // passed over as if the player had moved on from it.
    switch (t->step) {
        case 0:
            if (STPLNMET_funcs.updateFade(&s->fade)) showTabs(s, c, 1);
            if (!name || name->task.substate == NAME_ENTRY_ACCEPTED) {
                if (name) name->hide(name, 1);
                if (team) team->hide(team, 0);
                s->page = 1;
                showTabs(s, c, 1);
                t->step = 1;
            }
            return;
        case 1:
            if (!team || team->task.substate == PAGE_KEPT) {
                if (team) team->hide(team, 1);
                if (confirm) {
                    // Choice and name must be in place before the page is shown, because hide with
                    // 0 fills its windows from them. The name is a pointer into the keyboard's own
                    // buffer, which stays valid because that task is hidden and not destroyed.
                    confirm->choice = team ? team->choice : 0;
                    confirm->name = name ? name->editor.name : nullptr;
                    confirm->hide(confirm, 0);
                }
                s->page = 2;
                showTabs(s, c, 1);
                t->step = 2;
            } else if (team->task.substate == PAGE_BACK) {
                team->hide(team, 1);
                if (name) name->hide(name, 0);
                s->page = 0;
                showTabs(s, c, 1);
                t->step = 0;
            }
            return;
        case 2:
            if (!confirm || confirm->task.substate == PAGE_KEPT) {
                if (confirm) confirm->close(confirm);
                STPLNMET_funcs.startFade(&s->fade, 0);
                showTabs(s, c, 0);
                t->step = 3;
            } else if (confirm->task.substate == PAGE_BACK) {
                confirm->hide(confirm, 1);
                if (team) team->hide(team, 0);
                s->page = 1;
                showTabs(s, c, 1);
                t->step = 1;
            }
            return;
        case 3:
            // updateFade comes first in the test so that the title goes on closing while the
            // confirmation page is still there. Both must be finished before anything is stored.
            if (!STPLNMET_funcs.updateFade(&s->fade) || c[PLNMET_CHILD_CONFIRM]) return;
            if (name) {
                // The buffer has the size of the stored name, so the copy fits exactly, and the
                // last byte is then forced to zero. Without a keyboard task the old name is kept.
                uint8_t out[sizeof GAME.name];
                name->getName(name, out, (int32_t)sizeof out);
                memcpy(GAME.name, out, sizeof GAME.name);
                GAME.name[sizeof GAME.name - 1] = 0;
            }
            GAME.funcs.setParty(team ? team->choice : 0);
            t->setState(t, TASK_DESTROY);
            return;
    }
}

// ---- Welcome dialog

enum { DIALOG_TEXT, DIALOG_ARROW, DIALOG_WINDOWS };

// Moves through three phases: the box fades in over palette rows 0 to 3, the text is read, and the
// box fades out over rows 4 to 7. In the fades t->step is the time a wait began; while reading it
// is the start of the arrow's blink. The box is drawn in each phase, even on the update that ends
// the dialog.
void updateWelcome(NameDialog* d, Task** w) {
    Task* t = &d->task;
    TextWindow* text = (TextWindow*)w[DIALOG_TEXT];
    TextWindow* arrow = (TextWindow*)w[DIALOG_ARROW];
    int32_t time = now();
    switch (t->substate) {
        case 1:
            if (time - t->step <= 5) break;
            t->step = time;
            // The row goes 1, 2, 3, and the fourth step would make 4, which is put back to 3 and
            // starts the text.
            if (++d->clutRow > 3) {
                d->clutRow = 3;
                t->substate = 2;
                if (text) {
                    text->setString(text, plnString(PLNMET_TEXT_BASE, 1), -1);
                    text->setPalette(text, 1);
                    text->setTypeDelay(text, 6);
                    text->setVisible(text, 1);
                }
                if (arrow) arrow->setVisible(arrow, 1);
            }
            break;
        case 2: {
            // Without a message window there is nothing to read.
            if (!text || text->isFinished(text)) {
                t->substate = 3;
                t->step = time;
                d->clutRow = 4;
                if (arrow) arrow->setVisible(arrow, 0);
                if (text) text->setVisible(text, 0);
                break;
            }
            if (arrow) {
                // The offset is the text window's own position, so the arrow sits at the text
                // cursor.
                arrow->setPos(arrow, (int16_t)(text->cursorX + 66), (int16_t)(text->cursorY + 59));
                if (text->isWaitingForButton(text)) {
                    // The blink repeats after 26 ticks: visible for remainders 0 to 16, hidden for
                    // 17 to 25.
                    arrow->setVisible(arrow, (time - t->step) % 26 < 17);
                } else {
                    arrow->setVisible(arrow, 1);
                    // Restamped while text is still being typed, so that the blink starts with the
                    // arrow visible once the window waits for a button.
                    t->step = time;
                }
            }
            NameButtons b = nameButtonsOf(0);
            // text cannot be null here, because that case has already left through the branch
            // above.
            if (b.pressed & (1u << NAME_BUTTON_CONFIRM)) text->showPage(text);
            break;
        }
        case 3:
            if (time - t->step <= 5) break;
            if (++d->clutRow > 7) {
                d->clutRow = 7;
                t->setState(t, TASK_DESTROY);
            }
            break;
    }
    SpriteDrawer* s = plnDrawer(PLNMET_DEPTH, 640, 256);
    s->draw(plnSheet(PLNMET_SHEET_FILE), 56, 75, 184);
    s->setClutRow(d->clutRow);
    s->draw(plnSheet(PLNMET_SHEET_FILE), 15, 56, 47);
    s->setClutRow(0);
}

// ---- Backdrop, sparkles, shine

void scrollLoad(NameScroll* s, int32_t x, int32_t y) {
    s->vramX = x;
    s->vramY = y;
    loadArchive(PLNMET_BACKDROP_FILE, x, y);
    // updateScroll stays in its first state until this is set, so nothing is drawn before the load
    // was attempted.
    s->loaded = 1;
}

void scrollSetLayer(NameScroll* s, int32_t layer, int32_t depth) {
    s->layer = layer;
    s->depth = depth;
}

void updateScroll(Task* task, Task**) {
    NameScroll* s = (NameScroll*)task;
    int32_t time = now();
    if (task->state == TASK_FIRST) {
        if (s->loaded) {
            s->times[0] = s->times[1] = time;
            task->nextState(task);
        }
        return;
    }
    if (task->state != TASK_RUNNING) return;
    // Sets the shared drawer up by hand because layer, depth and texture place come from the task
    // and not from plnDrawer's fixed layer.
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(s->layer, s->depth);
    gDrawer.setTexture(s->vramX, s->vramY);
    const uint8_t* sheet = plnSheet(PLNMET_BACKDROP_SHEET_FILE);
    for (int32_t i = 0; i < 2; i++) {
        // Pattern 0 moves once more than 1 tick has passed and pattern 1 once more than 2 have, so
        // the second drifts more slowly.
        if (time - s->times[i] > i + 1) {
            s->pos[i][0] -= 2;
            s->pos[i][1] += 1;
            // Pattern 0 reaches -176 after 88 moves, when its y is 88, and both coordinates then
            // start over. Pattern 1 takes 95 moves to reach -190.
            if (s->pos[i][0] <= STPLNMET_scrollEnds[i]) s->pos[i][0] = s->pos[i][1] = 0;
            s->times[i] = time;
        }
        gDrawer.draw(sheet, i, s->pos[i][0], s->pos[i][1]);
    }
    gDrawer.draw(sheet, 2, 0, 0);
}

void updateSparkles(Task* task, Task**) {
    NameSparkle* s = (NameSparkle*)task;
    if (task->state == TASK_FIRST) {
        s->frame = 24;
        task->nextState(task);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    int32_t time = now();
    if (time - s->time > 4) {
        s->time = time;
        // Loops over the twelve frames 24 to 35; the five places below share the frame and twinkle
        // together.
        if (++s->frame > 35) s->frame = 24;
    }
    static const int32_t places[5][2] = {{51, 0}, {120, -20}, {167, -88}, {248, 13}, {288, 0}};
    SpriteDrawer* d = plnDrawer(6, 640, 256);
    for (const auto& p : places) d->draw(plnSheet(PLNMET_SHEET_FILE), s->frame, p[0], p[1]);
}

void updateShine(Task* task, Task**) {
    NameSparkle* s = (NameSparkle*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    int32_t time = now();
    if (time - s->time > STPLNMET_sparkleFrames[s->frame].delay) {
        s->time = time;
        // The frame is advanced first and then checked, so the closing entry with sprite 0 wraps
        // to the start and is not drawn. The table must keep that entry, as nothing else bounds
        // the index.
        if (STPLNMET_sparkleFrames[++s->frame].sprite == 0) s->frame = 0;
    }
    plnDrawer(6, 640, 256)->draw(plnSheet(PLNMET_SHEET_FILE), STPLNMET_sparkleFrames[s->frame].sprite, 0, 0);
}

}  // namespace

// The screen and the confirmation page call loading and fades through this table, so a changed
// entry takes effect in both. The initialisers go by position and must follow the order of the
// struct's fields.
PC_SCOPE_DATA(stplnmet) PlayerNameFuncs STPLNMET_funcs = {
    loadFiles, filesLoading, menuStartFade, menuUpdateFade, menuStartLerp, menuUpdateLerp,
};

const int32_t STPLNMET_scrollEnds[2] = {-176, -190};
const int32_t STPLNMET_tabX[3] = {228, 256, 284};
// Delay, then sprite. Sprite 69 is held for 80 ticks the first time and 56 the second, against 4
// for the others.
const SparkleFrame STPLNMET_sparkleFrames[29] = {
    {4, 60}, {4, 61}, {4, 62}, {4, 63}, {4, 64}, {4, 65}, {4, 66}, {4, 67}, {4, 68}, {80, 69},
    {4, 60}, {4, 70}, {4, 71}, {4, 72}, {4, 73}, {4, 74}, {4, 75}, {4, 68}, {4, 60}, {4, 61},
    {4, 62}, {4, 63}, {4, 64}, {4, 65}, {4, 66}, {4, 67}, {4, 68}, {56, 69}, {0, 0},
};

// The same drawer comes back from each call, newly initialised, so palette row, scale and layer
// set through an earlier pointer should not be relied on after another call.
SpriteDrawer* plnDrawer(int32_t depth, int32_t texX, int32_t texY) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(PLNMET_LAYER, depth);
    gDrawer.setTexture(texX, texY);
    return &gDrawer;
}

const uint8_t* plnSheet(int32_t file) {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)file << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

// Gives an empty text for a missing entry, so callers can pass the result on without a check.
const uint8_t* plnString(int32_t base, int32_t entry) {
    const uint8_t* s = getGameString(base, entry);
    return s ? s : (const uint8_t*)"";
}

// The window starts hidden and is returned as its task, which callers cast back to TextWindow.
// That cast needs the task to be the first member. Null means that no window could be made.
Task* plnWindow(int32_t style, int32_t x, int32_t y, int32_t palette) {
    TextWindow* w = createTextWindow(PLNMET_LAYER, (int16_t)style, (int16_t)x, (int16_t)y);
    if (!w) return nullptr;
    w->setPalette(w, (uint8_t)palette);
    w->setVisible(w, 0);
    return &w->task;
}

void plnSay(Task* window, int32_t base, int32_t entry) {
    TextWindow* w = (TextWindow*)window;
    if (!w) return;
    w->setString(w, plnString(base, entry), -1);
    w->setVisible(w, 1);
}

void plnHide(Task* window) {
    if (TextWindow* w = (TextWindow*)window) w->setVisible(w, 0);
}

void plnGouraud(int32_t layerId, int32_t depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* a,
                const uint8_t* b, int32_t vertical) {
    Layer* layer = GFX.funcs.getLayer(layerId);
    // Leaves before a primitive is taken from the buffer, so nothing has to be given back.
    if (!layer) return;
    POLY_G4* q = (POLY_G4*)GFX.funcs.getPrim();
    setPolyG4(q);
    setXY4(q, x0, y0, x1, y0, x0, y1, x1, y1);
    // Corner 0 has colour a and corner 3 colour b; the other two decide the direction. Vertical
    // runs from a at the top to b at the bottom, otherwise from a at the left to b at the right.
    const uint8_t* c1 = vertical ? a : b;  // the top right corner
    const uint8_t* c2 = vertical ? b : a;  // the bottom left corner
    setRGB0(q, a[0], a[1], a[2]);
    setRGB1(q, c1[0], c1[1], c1[2]);
    setRGB2(q, c2[0], c2[1], c2[2]);
    setRGB3(q, b[0], b[1], b[2]);
    addPrim(layer->getOtEntry(layer, depth), q);
    // Moves the buffer position past this quad; without it the next primitive would be written
    // over it.
    GFX.funcs.setPrim(q + 1);
}

Task* STPLNMET_start() { return createTask(STPLNMET_updateScene, (int32_t)sizeof(Task), (int32_t)sizeof(Task*)); }

// Does its work on the first update and then idles. Display, primitive buffers and layers are set
// up before the screen task is made, because that task and its children draw into them.
void STPLNMET_updateScene(Task* task, Task** children) {
    if (task->state != TASK_FIRST) return;
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(102400);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    RECT area = {0, 0, 320, 240};
    if (Layer* back = GFX.funcs.createLayer(&area, 1, 4096)) {
        back->setBgColor(back, 1, 1, 1);
        back->setOffset(back, 160, 120);
        back->allocCallbacks(back, 5);
    }
    GFX.funcs.createLayer(&area, 3, PLNMET_LAYER);
    GFX.funcs.moveLayer(PLNMET_LAYER, 4096, 1);
    if (PlayerNameScreen* s = STPLNMET_createScreen()) children[0] = &s->task;
    task->nextState(task);
}

PlayerNameScreen* STPLNMET_createScreen() {
    PlayerNameScreen* s = (PlayerNameScreen*)createTask(STPLNMET_updateScreen, (int32_t)sizeof(PlayerNameScreen),
                                                        PLNMET_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->layer = PLNMET_LAYER;
    s->depth = PLNMET_DEPTH;
    return s;
}

// TASK_LEAVING serves here as the wait between loading and running, not as an exit. Files are
// awaited in the first state and the sound bank in the second, so the music starts once its bank
// is in, and the pages are stepped after that.
void STPLNMET_updateScreen(Task* task, Task** children) {
    PlayerNameScreen* s = (PlayerNameScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STPLNMET_funcs.loadFiles();
                SOUND.loadBank(32);
                task->substate = 1;
            } else if (!STPLNMET_funcs.filesLoading()) {
                createTabs(s, children);
                // The duration must be set before stepScreen starts the title's fade.
                s->fade.duration = 10;
                task->setState(task, TASK_LEAVING);
            }
            return;
        case TASK_LEAVING:
            if (SOUND.isLoading()) return;
            SOUND.playSound(PLNMET_MUSIC);
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            // The title is drawn after the step, so a page change shows in the same update.
            stepScreen(s, children);
            drawTitle(s);
            return;
        case TASK_DESTROY:
            SOUND.stopSound(PLNMET_MUSIC);
            // The tree of a mode being left is torn down through this state
            // too; that must not ask for another mode.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(PLNMET_NEXT_MODE, 0);
            return;
    }
}

NameDialog* STPLNMET_createWelcome(PlayerNameScreen* screen) {
    NameDialog* d = (NameDialog*)createTask(STPLNMET_updateWelcome, (int32_t)sizeof(NameDialog),
                                            DIALOG_WINDOWS * (int32_t)sizeof(Task*));
    if (d) d->screen = screen;
    return d;
}

void STPLNMET_updateWelcome(Task* task, Task** children) {
    NameDialog* d = (NameDialog*)task;
    if (task->state == TASK_FIRST) {
        TextWindow* text = createTextWindow(PLNMET_LAYER, 1, 66, 59);
        if (text) {
            text->setLines(text, 3);
            text->setTypeSound(text, PLNMET_SOUND_TYPING);
            children[DIALOG_TEXT] = &text->task;
        }
        if (Task* arrow = plnWindow(1, 66, 59, 1)) {
            ((TextWindow*)arrow)->setString((TextWindow*)arrow, plnString(PLNMET_TEXT_BASE, 2), -1);
            children[DIALOG_ARROW] = arrow;
        }
        task->nextState(task);
        // The fade-in phase is number 1, and the time is stamped now so that its first wait is
        // measured from here. Without that stamp the palette could advance at once.
        task->substate = 1;
        task->step = now();
        return;
    }
    if (task->state == TASK_RUNNING) updateWelcome(d, children);
}

NameScroll* STPLNMET_createScroll() {
    NameScroll* s = (NameScroll*)createTask(updateScroll, (int32_t)sizeof(NameScroll), 0);
    if (!s) return nullptr;
    s->load = scrollLoad;
    s->setLayer = scrollSetLayer;
    return s;
}

NameSparkle* STPLNMET_createSparkles() {
    return (NameSparkle*)createTask(updateSparkles, (int32_t)sizeof(NameSparkle), 0);
}

NameSparkle* STPLNMET_createShine() { return (NameSparkle*)createTask(updateShine, (int32_t)sizeof(NameSparkle), 0); }
