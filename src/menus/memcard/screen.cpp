// The memory-card mode's screen: loads its files and music, draws the
// drifting backdrop, holds the save/load dialogue and, once that is hidden,
// fades out and asks for the mode that follows.
#include <cstring>
#include <vector>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/mode.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "menus/memcard.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "pc/partner_art.h"

namespace {

const int32_t TEXT_FILES[3] = {STGMCARD_TEXT_BASE, STGMCARD_AREA_TEXT_BASE, STGMCARD_PLACE_TEXT_BASE};
enum { BACKDROP_FRAME = 30, BACKDROP_EDGE_FRAME = 31, BACKDROP_WRAP = 95, TITLE_SCREEN = 0x0E00 };

SpriteDrawer gDrawer;
// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

// Our own icon: a card with a diamond that turns over three frames. Colour 1
// is the card, 2 its edge, 3 the diamond.
constexpr SaveIcon makeIcon() {
    SaveIcon icon = {};
    icon.clut.colours[1] = 0x5294;  // grey
    icon.clut.colours[2] = 0x7FFF;  // white
    icon.clut.colours[3] = 0x7C1F;  // magenta
    const int widths[3] = {4, 2, 1};
    for (int f = 0; f < 3; f++) {
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                int c = 0;
                if (x >= 2 && x <= 13 && y >= 1 && y <= 14) c = (x == 2 || x == 13 || y == 1 || y == 14) ? 2 : 1;
                int dx = x < 8 ? 7 - x : x - 8, dy = y < 8 ? 7 - y : y - 8;
                if (c && dy < 5 && dx * 5 < widths[f] * (5 - dy)) c = 3;
                uint8_t& b = icon.frames[f][y * 8 + x / 2];
                b = uint8_t(x % 2 ? (b | c << 4) : (b | c));
            }
        }
    }
    return icon;
}

void takeBuffer(uint8_t** buffer, int32_t* held, int32_t size) {
    if (*buffer) HEAP.free(*buffer);
    *buffer = (uint8_t*)HEAP.allocZeroed(size, HEAP_TAG_MODE);
    *held = *buffer ? size : 0;
}

// The save title: text 39 in the font's two-byte codes, at most 64 bytes so
// that the card module takes it (a longer one would leave the card without a
// header and every write a silent no-op).
void setSaveHeader() {
    static uint8_t title[STGMCARD_TITLE_BYTES];
    memset(title, 0, sizeof title);
    if (const uint8_t* text = getGameString(STGMCARD_TEXT_BASE, STGMCARD_TITLE_TEXT)) {
        std::vector<uint8_t> wide(2 * strlen((const char*)text) + 2, 0);
        convertText(wide.data(), text, 0);
        size_t n = strnlen((const char*)wide.data(), wide.size());
        if (n > sizeof title - 1) n = (sizeof title - 1) & ~size_t(1);
        memcpy(title, wide.data(), n);
    }
    const uint8_t* frames[STGMCARD_ICON_FRAMES];
    for (int i = 0; i < STGMCARD_ICON_FRAMES; i++) frames[i] = STGMCARD_saveIcon.frames[i];
    MEMCARD_FUNCS.setHeader(title, &STGMCARD_saveIcon.clut, STGMCARD_ICON_FRAMES, frames);
}

void loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 0);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)STGMCARD_ARCHIVE_FILE << 16 | 0))
        loader.loadArchive(archive);
    pcPartnerArtsUpload();
    setSaveHeader();
    takeBuffer(&STGMCARD_funcs.imageBuffer, &STGMCARD_funcs.imageSize, STGMCARD_IMAGE_BUFFER);
    takeBuffer(&STGMCARD_funcs.infoBuffer, &STGMCARD_funcs.infoSize, STGMCARD_INFO_BUFFER);
    for (int32_t base : TEXT_FILES) FILE_CACHE.request(base + LANGUAGE);
}

int32_t filesLoading() {
    for (int32_t base : TEXT_FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

void freeBuffers() {
    for (uint8_t** b : {&STGMCARD_funcs.imageBuffer, &STGMCARD_funcs.infoBuffer}) {
        if (*b) HEAP.free(*b);
        *b = nullptr;
    }
    STGMCARD_funcs.imageSize = STGMCARD_funcs.infoSize = 0;
}

void drawBackdrop(MemCardScreen* s) {
    SpriteDrawer* d = mcDrawer(3);
    d->draw(mcSheet(), BACKDROP_EDGE_FRAME, 25, 0);
    d->draw(mcSheet(), BACKDROP_FRAME, s->bgScroll, s->bgScroll);
    if (s->bgTick) {
        if (++s->bgScroll > BACKDROP_WRAP) s->bgScroll = 0;
        s->bgTick = 0;
    } else {
        s->bgTick = 1;
    }
}

}  // namespace

const SaveIcon STGMCARD_saveIcon = makeIcon();

const MenuKitCopy STGMCARD_kit = {20480, STGMCARD_createScreen, 2, MENU_LAYER, 0, 0};

PC_SCOPE_DATA(stgmcard) MemCardScreenFuncs STGMCARD_funcs = {
    0, 0, 0, nullptr, 0, nullptr, 0, nullptr, loadFiles, filesLoading, freeBuffers,
    menuStartFade, menuUpdateFade, menuStartLerp, menuUpdateLerp,
};

MENU_KIT_SCENE(STGMCARD_updateScene, STGMCARD_start, STGMCARD_kit)

const uint8_t* mcSheet() {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)STGMCARD_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

const uint8_t* mcString(int32_t base, int32_t entry) {
    // Texts and the entry numbers a card names are outside input: an entry
    // the file does not hold shows nothing.
    const uint8_t* s = getGameString(base, entry);
    return s ? s : (const uint8_t*)"";
}

SpriteDrawer* mcDrawer(int32_t depth) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    gDrawer.setTexture(640, 0);
    return &gDrawer;
}

Task* STGMCARD_createScreen() {
    MemCardScreen* s = (MemCardScreen*)createTask(STGMCARD_updateScreen, (int32_t)sizeof(MemCardScreen),
                                                  SCREEN_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->layer = MENU_LAYER;
    s->loading = GAME.funcs.getModeArg() >= 0;
    s->area = STGMCARD_areaOf(GAME.funcs.getPrevMode());
    s->place = STGMCARD_placeOf(GAME.funcs.getMode());
    STGMCARD_funcs.screen = s;
    SOUND.loadBank(STGMCARD_SOUND_BANK);
    return &s->task;
}

void STGMCARD_updateScreen(Task* task, Task** children) {
    MemCardScreen* s = (MemCardScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STGMCARD_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STGMCARD_funcs.filesLoading() && !SOUND.isLoading()) {
                SOUND.playSound(STGMCARD_MUSIC);
                task->setState(task, TASK_RUNNING);
            }
            return;
        case TASK_RUNNING:
            switch (task->substate) {
                case 0:
                    if (!children[SCREEN_CHILD_SAVES]) {
                        MemCardSaves* saves = STGMCARD_createSaves(task);
                        if (saves) children[SCREEN_CHILD_SAVES] = &saves->task;
                    }
                    task->substate = 1;
                    break;
                case 1: {
                    Task* saves = children[SCREEN_CHILD_SAVES];
                    // Without the dialogue (none could be made) the screen still leaves.
                    if (saves && saves->state != TASK_LEAVING) break;
                    if (ScreenFade* fade = menuCreateFader(&STGMCARD_kit)) {
                        children[SCREEN_CHILD_FADER] = &fade->task;
                        fade->start(fade, 0, STGMCARD_FADE_FRAMES);
                    }
                    task->substate = 2;  // keeps the step, which tells a cancel
                    break;
                }
                case 2: {
                    Task* fade = children[SCREEN_CHILD_FADER];
                    if (!fade || fade->state == TASK_LEAVING) {
                        // Setting the state clears the step, which tells a cancel.
                        int32_t cancelled = task->step;
                        task->setState(task, TASK_DESTROY);
                        task->step = cancelled;
                    }
                    break;
                }
            }
            drawBackdrop(s);
            return;
        case TASK_DESTROY:
            SOUND.stopSound(STGMCARD_MUSIC);
            // The tree of a mode being left is torn down through this state
            // too; that must not ask for another mode.
            if (!GAME.funcs.isModeChangePending()) {
                int32_t next = task->step == 0 ? GAME.fieldMode : s->loading ? TITLE_SCREEN : GAME.funcs.getPrevMode();
                // A save asked for by no mode with a screen (a test or a
                // script) goes back to the field rather than stopping.
                int32_t row = (next >> 8) & 0xFF;
                if (next <= 0 || row >= MODE_TABLE_ROWS || !PC_MODE_ENTRY_POINTS[row]) next = GAME.fieldMode;
                GAME.funcs.requestMode(next, 0);
            }
            STGMCARD_funcs.freeBuffers();
            STGMCARD_funcs.screen = nullptr;
            return;
    }
}
