// The card album (mode 0x1200): the collection in pages of twelve slots, a
// page turned in slot by slot, an info panel for the card under the cursor,
// and pages browsed with L1 and R1.
#pragma once

#include <cstdint>

#include "engine/card_drawer.h"
#include "engine/sprite.h"
#include "engine/task.h"
#include "shared/menu_kit.h"

enum {
    ALBUM_SHEET_FILE = 1541,
    ALBUM_ARCHIVE_FILE = 1542,
    ALBUM_NAME_BASE = 22,
    ALBUM_CARD_TEXT_BASE = 29,
    ALBUM_TEXT_BASE = 36,
    ALBUM_SLOTS = 12,
    ALBUM_COLUMNS = 6,
    ALBUM_PANEL_FRAMES = 8,
    ALBUM_CLOSE_FRAMES = 10,
    ALBUM_BACKDROP_WRAP = 95,
    // The album's substates the tests and the harness look at.
    ALBUM_BROWSING = 4,
    ALBUM_LEAVING = 50,
};

enum : uint16_t {
    ALBUM_UP = 1u << 4,
    ALBUM_RIGHT = 1u << 5,
    ALBUM_DOWN = 1u << 6,
    ALBUM_LEFT = 1u << 7,
    ALBUM_L1 = 1u << 10,
    ALBUM_R1 = 1u << 11,
    ALBUM_CANCEL = 1u << 14,
};

enum {
    ALBUM_WIN_TITLE,
    ALBUM_WIN_HELP,
    ALBUM_WIN_PAGE,
    ALBUM_WIN_PAGE_SLASH,
    ALBUM_WIN_PAGE_COUNT,
    ALBUM_WIN_PREV,
    ALBUM_WIN_NEXT,
    ALBUM_WIN_NAME,
    ALBUM_WIN_LEVEL_LABEL,
    ALBUM_WIN_LEVEL,
    ALBUM_WIN_COUNT_LABEL,
    ALBUM_WIN_COUNT,
    ALBUM_WIN_TEXT,
    ALBUM_WIN_STAT1_LABEL,
    ALBUM_WIN_STAT1,
    ALBUM_WIN_STAT2_LABEL,
    ALBUM_WIN_STAT2,
    ALBUM_WIN_GRID,
    ALBUM_WIN_FADER,
    ALBUM_CHILDREN,
};

struct CardAlbum {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t frame;  // 0-95
    int32_t frameToggle;
    int32_t page;
    int32_t pageCount;
    int32_t active;
    int32_t blink;
    int32_t blinkTime;
    int32_t slot;  // 0-11
    int32_t card;  // the card number in the info panel
    int32_t pageHasCards;
    int32_t slotHasCard[ALBUM_SLOTS];
    int32_t cursorFrame;  // 0-5
    int32_t cursorTime;
    PanelAnim fade;
    PanelAnim infoFade;
};

struct CardAlbumGrid {
    Task task;
    CardAlbum* album;
    int32_t layer;
    int32_t depth;
    int32_t first;      // card number in slot 0 of the page shown or turned in
    int32_t prevFirst;  // the same for the page before the turn
    int32_t shown;
    int32_t turned;  // 0-12
    int32_t time;
    int32_t frame;  // 0-10
    void (*setPage)(CardAlbumGrid* grid, int32_t first);
    void (*hide)(CardAlbumGrid* grid);
};

struct CardAlbumFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
};

extern CardAlbumFuncs STCRDABM_funcs;
extern const MenuKitCopy STCRDABM_kit;
extern const int32_t STCRDABM_cursorBlink[6];

Task* STCRDABM_start();
void STCRDABM_updateScene(Task* task, Task** children);
Task* STCRDABM_createAlbum();
void STCRDABM_updateAlbum(Task* task, Task** children);
void STCRDABM_loadFiles();
int32_t STCRDABM_filesLoading();
void STCRDABM_findPageCards(CardAlbum* album);
void STCRDABM_showPageInfo(CardAlbum* album, Task** windows, int32_t show);
void STCRDABM_showCardInfo(CardAlbum* album, Task** windows, int32_t show);

CardAlbumGrid* STCRDABM_createGrid(CardAlbum* album);
void STCRDABM_updateGrid(Task* task, Task** children);
void STCRDABM_setPage(CardAlbumGrid* grid, int32_t first);
void STCRDABM_hideCards(CardAlbumGrid* grid);
int32_t STCRDABM_pageHasCards(CardAlbumGrid* grid);

// 1 when card number `card` exists (below the total) and has been seen.
int32_t albumCardSeen(int32_t card);
const uint8_t* albumSheet();
SpriteDrawer* albumDrawer(int32_t depth);
// The card drawer bound for the grid's cells, on layer 4096 at `depth`.
CardDrawer* albumCards(int32_t depth);
// The card's record through the card drawer; null when it cannot be read.
const CardImage* albumCard(int32_t card);
