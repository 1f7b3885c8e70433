// The area map screen: the map of the current game half under a free cursor
// that scrolls it, the visited areas' spots, the towns reached so far, the
// home marker on the present area, and the name of the visited area under
// the cursor.
#include "menus/field_menu.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"

// Moves a cursor over a scrolling map, finds the visited spot under it and draws the result.
// STSTATUS_createMapScreen requests the text file; updateMapScreen waits for it, runs setUp once,
// and from then on takes input, looks for a spot and draws, in that order, so that each picture
// shows the cursor just moved. Cursor and scroll are screen pixels and the scroll is zero or
// negative, so a map position is the cursor minus the scroll. Spot entry 0 is a placeholder: spot
// j goes with visited[j - 1].
const MapSpot STSTATUS_spots[MAP_SPOTS] = {
    {0, 0, 0},       {1, 60, 53},     {2, 100, 59},    {3, 126, 74},    {4, 174, 79},    {4, 208, 61},
    {5, 209, 36},    {6, 288, 52},    {7, 59, 98},     {8, 116, 102},   {9, 149, 104},   {10, 204, 85},
    {10, 251, 152},  {10, 253, 220},  {11, 259, 99},   {12, 303, 115},  {13, 340, 105},  {14, 57, 123},
    {15, 162, 138},  {15, 158, 223},  {16, 186, 119},  {17, 251, 126},  {17, 224, 127},  {18, 279, 130},
    {19, 304, 141},  {20, 330, 130},  {21, 60, 169},   {22, 122, 162},  {22, 109, 205},  {22, 89, 163},
    {23, 185, 143},  {24, 332, 153},  {24, 294, 190},  {25, 199, 167},  {26, 47, 199},   {27, 72, 213},
    {28, 185, 221},  {29, 265, 194},  {30, 319, 234},  {31, 35, 254},   {32, 69, 248},   {33, 191, 247},
    {34, 224, 227},  {35, 297, 215},  {35, 276, 233},  {36, 296, 253},  {37, 225, 253},
};

// Indexed by the town numbers in the list that drawMapScreen walks. Entry 0 is never drawn,
// because a 0 ends that list.
const MapPoint STSTATUS_towns[MAP_TOWNS] = {
    {0, 0},     {171, 65},  {154, 123}, {230, 104}, {182, 174}, {286, 129}, {285, 56},  {316, 133},
    {262, 161}, {249, 193}, {253, 251}, {172, 221}, {160, 221}, {21, 242},  {25, 160},  {67, 151},
    {30, 106},  {32, 45},   {114, 78},  {55, 34},   {128, 88},  {165, 43},  {198, 36},
};

const int32_t STSTATUS_cursorFrames[4] = {0, 1, 2, 1};

namespace {

// The hover limits count from a spot's top left corner and lie evenly around SPOT_CENTRE, at 12 -
// 6 and 12 + 6.
enum {
    CENTRE_X = 160,
    LEFT_STOP = 22,
    RIGHT_STOP = 298,
    TOP_STOP = 15,
    SCROLL_X_MIN = -72,
    SCROLL_Y_MIN = -96,
    SPOT_CENTRE = 12,
    HOVER_NEAR = 6,
    HOVER_FAR = 18,
    FIRST_HALF_TEXT = 8,
    SECOND_HALF_TEXT = 1,
    ANIM_TIME = 3,
    MAP_HEIGHT = 240,
    MAP_TOP = 16,
    PLACE_STEPS = 1024,  // more than any walk from the corner to a spot
};

SpriteDrawer gMapDrawer;

TextWindow* nameWindow(StatusMapScreen* s) { return (TextWindow*)s->task.children[0]; }
const uint8_t* archive(int32_t key) { return FILE_CACHE.getEntry((uint32_t)key); }

// Turns story progress into one of five steps for the town list. The bounds are inclusive: 14
// still gives 1, 15 gives 2, and everything from 30 up gives 4.
int32_t column(int32_t progress) {
    return progress <= 6 ? 0 : progress <= 14 ? 1 : progress <= 26 ? 2 : progress <= 29 ? 3 : 4;
}

void setUp(StatusMapScreen* s, Task** children) {
    TextWindow* w = createTextWindow((int16_t)s->layer, 1, 20, 22);
    if (w) w->setLines(w, 2);
    children[0] = w ? &w->task : nullptr;
    STSTATUS_areaFuncs.getVisitedAreas(s->visited);
    const int32_t area = STSTATUS_areaFuncs.getArea();
    if (area < 0 || area + 1 >= MAP_SPOTS) {
        // A stage without an area: no home marker, the cursor in the middle.
        s->homeX = s->homeY = MAP_NO_HOME;
        s->cursorX = CENTRE_X;
        s->cursorY = s->height / 2;
    } else {
        // Area numbers are one lower than spot indices, hence the + 1 here and in the range test
        // above. The offset moves from the sprite's corner to its middle, so spot 1 at (60, 53)
        // puts home at (72, 65).
        s->homeX = STSTATUS_spots[area + 1].x + SPOT_CENTRE;
        s->homeY = STSTATUS_spots[area + 1].y + SPOT_CENTRE;
        s->speedX = s->speedY = 1;
        // Walking there with the normal cursor move leaves cursor and scroll in a state the player
        // could also reach. The speed must be 1, or the walk could step over the exact match. A
        // home at x = 352 ends with scroll -72 and cursor 280.
        for (int32_t n = 0; n < PLACE_STEPS && s->homeX + s->scrollX != s->cursorX; n++) STSTATUS_moveMapCursor(s, 1, 0);
        for (int32_t n = 0; n < PLACE_STEPS && s->homeY + s->scrollY != s->cursorY; n++) STSTATUS_moveMapCursor(s, 0, 1);
    }
    // Clears the walking speed, so the first running update does not inherit it.
    s->speedX = s->speedY = 0;
    s->ready = 1;
}

// A speed on one axis: 2 on a fresh press, one more (up to 4) on each
// auto-repeat, 0 once neither way is held.
int32_t speed(int32_t now, int32_t a, int32_t b) {
    // A direction already held when the screen opens has no fresh press, so the speed stays 0
    // until the first auto-repeat raises it to 1.
    const uint16_t held = PAD.getHeld(0), pressed = PAD.getPressed(0), repeated = PAD.getRepeated(0);
    auto any = [&](uint16_t word) { return STSTATUS_button(word, a) || STSTATUS_button(word, b); };
    if (!any(held)) return 0;
    if (any(pressed)) return 2;
    if (any(repeated)) return now + 1 > 4 ? 4 : now + 1;
    return now;
}

void runMapScreen(StatusMapScreen* s) {
    // Speeds come first because STSTATUS_moveMapCursor reads them. The two axes are independent,
    // which allows diagonal movement; with opposite directions held, left and up win.
    s->speedX = speed(s->speedX, FMENU_LEFT, FMENU_RIGHT);
    s->speedY = speed(s->speedY, FMENU_UP, FMENU_DOWN);
    const uint16_t held = PAD.getHeld(0);
    if (STSTATUS_button(held, FMENU_LEFT))
        STSTATUS_moveMapCursor(s, -1, 0);
    else if (STSTATUS_button(held, FMENU_RIGHT))
        STSTATUS_moveMapCursor(s, 1, 0);
    if (STSTATUS_button(held, FMENU_UP))
        STSTATUS_moveMapCursor(s, 0, -1);
    else if (STSTATUS_button(held, FMENU_DOWN))
        STSTATUS_moveMapCursor(s, 0, 1);
    if (STSTATUS_button(PAD.getPressed(0), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        s->task.setState(&s->task, TASK_DESTROY);
    }
}

void showMapArea(StatusMapScreen* s) {
    const int32_t was = s->hovering;
    s->hovering = 0;
    // Takes the scroll out of the cursor, since the spot table is in map pixels.
    const int32_t mx = s->cursorX - s->scrollX, my = s->cursorY - s->scrollY;
    for (int32_t j = 1; j < MAP_SPOTS; j++) {
        if (!s->visited[j - 1]) continue;
        const MapSpot& spot = STSTATUS_spots[j];
        // The lower bounds are exclusive and the upper ones inclusive, giving a 12 by 12 box. Spot
        // 1 at (60, 53) is hit for x 67 to 78 and y 60 to 71. The first match in table order wins.
        if (spot.x + HOVER_NEAR < mx && mx <= spot.x + HOVER_FAR && spot.y + HOVER_NEAR < my && my <= spot.y + HOVER_FAR) {
            s->hovering = 1;
            s->spot = j;
            break;
        }
    }
    TextWindow* w = nameWindow(s);
    if (s->hovering != was) {
        if (s->hovering) {
            SOUND.playSound(MENU_SOUND_CONFIRM);
            // Recorded only on entering a spot. While hovering lasts, this fixed position decides
            // the side of the name panel and the facing of the home marker, so neither flips as
            // the cursor moves inside the box.
            s->hoverX = s->cursorX;
            s->hoverY = s->cursorY;
        } else if (w) {
            w->setVisible(w, 0);
        }
    }
    if (!s->hovering || !w) return;
    // The name goes to the half of the screen away from the cursor. These heights are 5 below
    // those of the panel drawn in drawMapScreen, 180 and 20, so the two must change together.
    w->setPos(w, 16, s->hoverY < s->height / 2 ? 185 : 25);
    w->setString(w, FILE_CACHE.load(s->textFile), s->spot);
    w->setVisible(w, 1);
}

void drawMapScreen(StatusMapScreen* s) {
    // Remembers the drawer bound on entry, which is bound again at the end so that later drawing
    // does not go on with the map's own drawer.
    SpriteDrawer* bound = SPRITE_DRAWER;
    initSpriteDrawer(&gMapDrawer);
    const int32_t d = s->depth;
    const uint8_t* spots = archive(s->archive2);
    const uint8_t* towns = archive(s->archive1);
    const uint8_t* picture = archive(s->archive);
    if (s->hovering) {
        gMapDrawer.setLayerId(s->layer, d - 2);
        gMapDrawer.setTexture(640, 256);
        gMapDrawer.draw(STSTATUS_sheet(FMENU_SHEET_FILE), 59, 0, s->hoverY < s->height / 2 ? 180 : 20);
    }
    if (s->ready && spots) {
        const int32_t now = GFX.funcs.getTime();
        // Both animations share one timer and advance once more than ANIM_TIME has passed, so at
        // the fourth tick at the earliest. The cursor counter has four steps and the home counter
        // three.
        if (now - s->time > ANIM_TIME) {
            s->time = now;
            s->cursorFrame = (s->cursorFrame + 1) % 4;
            s->homeFrame = (s->homeFrame + 1) % 3;
        }
        gMapDrawer.setTexture(768, 256);
        const int32_t frame = STSTATUS_cursorFrames[s->cursorFrame];
        if (s->hovering) {
            // The cursor snaps to the area's spot.
            const MapSpot& spot = STSTATUS_spots[s->spot];
            // The snapped cursor is one depth behind the visited spots, which use d - 1, so the
            // spot stays visible on top of it.
            gMapDrawer.setLayerId(s->layer, d);
            gMapDrawer.draw(spots, 56 + frame, spot.x + s->scrollX + SPOT_CENTRE, spot.y + s->scrollY + s->top + SPOT_CENTRE);
        } else {
            gMapDrawer.setLayerId(s->layer, d - 1);
            gMapDrawer.draw(spots, 50 + frame, s->cursorX, s->cursorY + s->top);
        }
        if (s->homeX != MAP_NO_HOME) {
            gMapDrawer.setLayerId(s->layer, d - 2);
            // Compares screen positions: sprites 53 to 55 serve while the cursor is left of home,
            // 59 to 61 otherwise.
            const int32_t x = s->hovering ? s->hoverX : s->cursorX;
            const int32_t facing = x < s->homeX + s->scrollX ? 53 : 59;
            gMapDrawer.draw(spots, facing + s->homeFrame, s->homeX + s->scrollX, s->homeY + s->scrollY + s->top);
        }
        gMapDrawer.setLayerId(s->layer, d - 1);
        for (int32_t j = 1; j < MAP_SPOTS; j++)
            if (s->visited[j - 1]) {
                const MapSpot& spot = STSTATUS_spots[j];
                gMapDrawer.draw(spots, spot.sprite, spot.x + s->scrollX, spot.y + s->scrollY + s->top);
            }
    }
    gMapDrawer.setLayerId(s->layer, d + 1);
    const int32_t* list = STSTATUS_data.funcs.getList(s->gameHalf, s->progress);
    s->progress = column(GAME.progress);
    if (towns) {
        gMapDrawer.setTexture(896, 256);
        // The list ends at 0. Numbers below zero or past the table are skipped, not treated as the
        // end. Town n uses sprite n - 1.
        for (; *list != 0; list++)
            if (*list > 0 && *list < MAP_TOWNS)
                gMapDrawer.draw(towns, *list - 1, STSTATUS_towns[*list].x + s->scrollX, STSTATUS_towns[*list].y + s->scrollY + s->top);
    }
    if (picture) {
        gMapDrawer.setTexture(640, 0);
        gMapDrawer.setAltClut(320, 256);
        gMapDrawer.draw(picture, 0, s->scrollX, s->scrollY + s->top);
    }
    if (bound && bound != &gMapDrawer) bound->bind(bound);
}

void updateMapScreen(Task* task, Task** children) {
    StatusMapScreen* s = (StatusMapScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            // Substate 0 repeats until the text file has finished loading; setUp runs on a later
            // update, exactly once, because it moves the task on to its running state.
            if (task->substate == 0) {
                if (!FILE_CACHE.isLoading(s->textFile)) task->nextSubstate(task);
                return;
            }
            setUp(s, children);
            task->nextState(task);
            return;
        case TASK_RUNNING:
            runMapScreen(s);
            showMapArea(s);
            drawMapScreen(s);
            return;
        default:
            return;
    }
}

}  // namespace

// Moves the cursor by the current speed, or the map under it. An axis scrolls only while the
// cursor is exactly at its centre, and the cursor leaves the centre only when the scroll has
// reached its end on that side. Moving right at speed 4 from 154 gives 158, then 160 instead of
// 162, then scroll -4, -8 and so on to -72; the next step sets the cursor to 161 and it runs on to
// RIGHT_STOP.
void STSTATUS_moveMapCursor(StatusMapScreen* s, int32_t dx, int32_t dy) {
    if (dx < 0) {
        // Coming back to the centre stops there even if the speed would carry further. Stepping
        // past it would miss the scrolling branch and leave the map shifted.
        if (s->cursorX > CENTRE_X) {
            s->cursorX = s->cursorX - s->speedX < CENTRE_X ? CENTRE_X : s->cursorX - s->speedX;
        } else if (s->cursorX < CENTRE_X) {
            s->cursorX -= s->speedX;
            if (s->cursorX < LEFT_STOP) s->cursorX = LEFT_STOP;
        } else if ((s->scrollX += s->speedX) > 0) {
            // The one pixel off centre is what makes the next step take the cursor branch instead
            // of trying to scroll again.
            s->scrollX = 0;
            s->cursorX = CENTRE_X - 1;
        }
    } else if (dx > 0) {
        if (s->cursorX < CENTRE_X) {
            s->cursorX = s->cursorX + s->speedX > CENTRE_X ? CENTRE_X : s->cursorX + s->speedX;
        } else if (s->cursorX > CENTRE_X) {
            s->cursorX = s->cursorX + s->speedX > RIGHT_STOP ? RIGHT_STOP : s->cursorX + s->speedX;
        } else if ((s->scrollX -= s->speedX) < SCROLL_X_MIN) {
            s->scrollX = SCROLL_X_MIN;
            s->cursorX = CENTRE_X + 1;
        }
    }
    const int32_t m = s->height / 2;
    // With height 240 and top 16 this is 194. The cursor's y leaves out the top offset, which is
    // added when drawing, so the lowest cursor is drawn at 210.
    const int32_t bottom = s->height - s->top - 30;
    if (dy < 0) {
        if (s->cursorY > m) {
            s->cursorY = s->cursorY - s->speedY < m ? m : s->cursorY - s->speedY;
        } else if (s->cursorY < m) {
            s->cursorY -= s->speedY;
            if (s->cursorY < TOP_STOP) s->cursorY = TOP_STOP;
        } else if ((s->scrollY += s->speedY) > 0) {
            s->scrollY = 0;
            s->cursorY = m - 1;
        }
    } else if (dy > 0) {
        if (s->cursorY < m) {
            s->cursorY = s->cursorY + s->speedY > m ? m : s->cursorY + s->speedY;
        } else if (s->cursorY > m) {
            s->cursorY = s->cursorY + s->speedY > bottom ? bottom : s->cursorY + s->speedY;
        } else if ((s->scrollY -= s->speedY) < SCROLL_Y_MIN) {
            s->scrollY = SCROLL_Y_MIN;
            s->cursorY = m + 1;
        }
    }
}

Task* STSTATUS_createMapScreen(FieldMenuScreen* menu, int32_t) {
    StatusMapScreen* s = (StatusMapScreen*)createTask(updateMapScreen, (int32_t)sizeof(StatusMapScreen), (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->menu = menu;
    s->layer = MENU_LAYER;
    s->depth = MAP_DEPTH;
    // A stage outside both halves (-1) shows the second half's map, without towns.
    s->gameHalf = STSTATUS_areaFuncs.getGameHalf();
    const int32_t sheets = s->gameHalf == 0 ? FMENU_MAP_SHEETS_FIRST : FMENU_MAP_SHEETS_SECOND;
    // The three keys differ only in their last part: + 0 is the map picture, + 1 the towns, + 2
    // the spots and cursors.
    s->archive = sheets * 65536;
    s->archive1 = sheets * 65536 + 1;
    s->archive2 = sheets * 65536 + 2;
    s->textFile = (s->gameHalf == 0 ? FIRST_HALF_TEXT : SECOND_HALF_TEXT) + LANGUAGE;
    // Requested here so that loading is under way before the first update starts waiting for it.
    FILE_CACHE.request(s->textFile);
    s->height = MAP_HEIGHT;
    s->top = MAP_TOP;
    return &s->task;
}
