// The area banner: coloured bars that stretch into place around the area's
// and the place's name, held while the stage shows, then closed by shrinking
// the banner layer to a line; the player is held (frozen) throughout.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/game_state.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "field/field_mode.h"
#include "pc/mod_stage_field.h"

namespace {

// CLOSE_STEP is taken from the top and the bottom on every update, so the 240 line layer closes in
// 15 updates.
enum { NAME_DELAY = 5, CLOSE_STEP = 8 };

AreaBanner* bannerOf(Task* task) { return reinterpret_cast<AreaBanner*>(task); }

// FIELDSTG_stretchBannerBox sets stretch to 0 once both edges have arrived.
bool stretched(const AreaBanner* b, int box) { return b->boxes[box].stretch == 0; }

void show(AreaBanner* b, std::initializer_list<int> boxes) {
    for (int i : boxes) b->boxes[i].visible = 1;
}

// A window that was never made counts as typed.
bool typed(Task* window) {
    TextWindow* w = reinterpret_cast<TextWindow*>(window);
    return !w || w->isFinished(w);
}

// Reveals the boxes in groups and waits for one box of each group before going on. The stretching
// itself happens in draw, after this, so an arrival is noticed on the following update.
void open(AreaBanner* b, Task* task, Task** children) {
    switch (task->substate) {
        case 0:
            show(b, {0, 5});
            if (stretched(b, 5)) task->setSubstate(task, 1);
            return;
        case 1:
            show(b, {8, 9, 6, 1, 2, 7, 3});
            // Only box 9 is waited for, and it needs 11 updates. Boxes 2 and 8 need 16, so they
            // are still moving when box 4 appears.
            if (!stretched(b, 9)) return;
            task->setSubstate(task, 3);
            return;
        case 3:
            show(b, {4});
            if (stretched(b, 4)) task->setSubstate(task, 4);
            return;
        default:
            // Leaving starts only after both names have finished typing.
            if (typed(children[0]) && typed(children[1])) task->setState(task, TASK_LEAVING);
            return;
    }
}

void holdAndClose(AreaBanner* b, Task* task) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_BANNER);
    switch (task->substate) {
        // Nothing in this function leaves substate 0: the banner stays up until code outside sets
        // substate 1, which starts the timed hold.
        case 0: return;
        case 1:
            task->step += GFX.funcs.getFrameTime();
            if (task->step < BANNER_HOLD) return;
            task->setSubstate(task, 2);
            [[fallthrough]];
        case 2:
            // Starts from the full 320 by 240 area and falls through, so the first shrink happens
            // in the same update.
            b->clip = RECT{0, 0, 320, 240};
            task->setSubstate(task, 3);
            [[fallthrough]];
        default:
            b->clip.y += CLOSE_STEP;
            // The height loses both strips while y moves down by one, which keeps the opening
            // centred: y 8 and height 224, then 16 and 208, down to 120 and 0.
            b->clip.h -= 2 * CLOSE_STEP;
            if (layer) {
                layer->setClipPos(layer, b->clip.x, b->clip.y);
                layer->setClipSize(layer, b->clip.w, b->clip.h);
            }
            if (b->clip.h <= 0) task->setState(task, TASK_DESTROY);
            return;
    }
}

void draw(AreaBanner* b) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_BANNER);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, 1);
    for (BannerBox& box : b->boxes) {
        if (!box.visible) continue;
        // Moves the box as part of drawing it, so draw has to run once per update for the timing
        // to hold.
        FIELDSTG_stretchBannerBox(b, &box);
        FIELDSTG_drawBannerBox(b, ot, box.pos, box.size, box.color);
    }
}

// Returns null when there is no text or no window, which typed counts as finished, so a name that
// is not available does not hold up the banner.
Task* nameWindow(int32_t file, int32_t entry, int16_t x, int16_t y) {
    const uint8_t* text = getGameString(file, entry);
    if (!text) return nullptr;
    TextWindow* w = createTextWindow(FIELD_LAYER_BANNER, 1, x, y);
    if (!w) return nullptr;
    w->setText(w, text);
    w->setTypeDelay(w, NAME_DELAY);
    return &w->task;
}

}  // namespace

// The leading 0 hides the box until open shows it. The colour is packed with red lowest, so 0,
// 228, 255 becomes 0xFFE400. A stretch of 1 moves the box along x and 2 along y.
#define BOX(x, y, w, h, r, g, b, stretch, from, to, speed) \
    {0, {x, y}, {w, h}, (r) | ((g) << 8) | ((b) << 16), stretch, from, to, speed}
const BannerBox FIELDSTG_bannerBoxes[BANNER_BOXES] = {
    BOX(320, 41, 0, 1, 0, 228, 255, 1, 124, 320, 8),   BOX(0, 87, 320, 0, 0, 228, 255, 2, 86, 88, 2),
    BOX(0, 0, 2, 240, 0, 228, 255, 1, 31, 32, 2),      BOX(0, 0, 1, 240, 0, 228, 255, 1, 13, 14, 2),
    BOX(227, 0, 1, 0, 0, 228, 255, 2, 0, 240, 16),     BOX(320, 40, 0, 3, 62, 62, 200, 1, 124, 320, 8),
    BOX(0, 87, 320, 0, 62, 62, 200, 2, 81, 93, 2),     BOX(0, 0, 8, 240, 62, 62, 200, 1, 27, 36, 2),
    BOX(125, 16, 116, 0, 0, 0, 128, 2, 16, 47, 2),     BOX(0, 87, 320, 0, 0, 0, 128, 2, 66, 97, 2),
};
#undef BOX

// All zero until an install; the first row's mode 0 then ends the search at once and no name is
// found.
AreaName FIELDSTG_areaNames[AREA_NAME_ROWS];

// Wants 239 rows with modes 0x200 to 0x2EE in any order, then one row of mode 0. Since 239
// different values must fit 239 places, refusing repeats also proves that none is absent. why may
// be null.
int fieldAreaNamesCheck(const AreaName* rows, int32_t count, char* why, size_t cap) {
    const int32_t modes = 0x2EE - 0x200 + 1;
    bool seen[modes] = {};
    if (count != modes + 1) {
        if (why) snprintf(why, cap, "area names: %d rows, not %d", count, modes + 1);
        return -1;
    }
    for (int32_t i = 0; i < modes; i++) {
        int32_t m = rows[i].mode - 0x200;
        if (m < 0 || m >= modes || seen[m]) {
            if (why)
                snprintf(why, cap, "area names: row %d has mode 0x%X, not a field mode seen once", i,
                         (unsigned)rows[i].mode);
            return -1;
        }
        seen[m] = true;
    }
    if (rows[modes].mode != 0) {
        if (why) snprintf(why, cap, "area names: the last row has mode 0x%X, not 0", (unsigned)rows[modes].mode);
        return -1;
    }
    return 0;
}

int fieldAreaNamesInstall(const AreaName* rows, int32_t count, char* why, size_t cap) {
    if (fieldAreaNamesCheck(rows, count, why, cap)) return -1;
    // The size comes from the destination array, so AREA_NAME_ROWS has to agree with the 240 rows
    // the check demands.
    memcpy(FIELDSTG_areaNames, rows, sizeof FIELDSTG_areaNames);
    return 0;
}

// With show 0 the task draws nothing but still keeps the player frozen until its update reaches
// the default case. The extra space holds the two name windows as children.
Task* FIELDSTG_createBanner(int32_t show) {
    Task* task = createTaskWithId(FIELDSTG_updateBanner, sizeof(AreaBanner), 2 * (int32_t)sizeof(Task*), TASK_ID_BANNER);
    if (task) task->key1 = show;
    FIELDSTG_state.frozen = 1;
    return task;
}

void FIELDSTG_showAreaName(AreaBanner* banner, Task** windows) {
    const int32_t mode = GAME.funcs.getMode();
    int32_t area = 0, place = 0;
    // pcFieldBannerEntries is asked first, and the table is searched only when it gives no answer.
    // If neither knows the mode, the windows are left as they were.
    if (!pcFieldBannerEntries(mode, &area, &place)) {
        const AreaName* row = nullptr;
        for (const AreaName& r : FIELDSTG_areaNames) {
            if (r.mode == 0) break;
            if (r.mode == (int16_t)mode) {
                row = &r;
                break;
            }
        }
        if (!row) return;
        area = row->area;
        place = row->place;
    }
    windows[0] = nameWindow(AREA_NAME_FILE, area, 128, 26);
    windows[1] = nameWindow(PLACE_NAME_FILE, place, 40, 68);
}

void FIELDSTG_updateBanner(Task* task, Task** children) {
    AreaBanner* b = bannerOf(task);
    const int32_t state = task->state;
    switch (state) {
        case TASK_FIRST:
            // Skips the opening and waits in the leaving state like a shown banner that has
            // finished typing.
            if (!task->key1) {
                task->setState(task, TASK_LEAVING);
                return;
            }
            memcpy(b->boxes, FIELDSTG_bannerBoxes, sizeof b->boxes);
            FIELDSTG_showAreaName(b, children);
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: open(b, task, children); break;
        case TASK_LEAVING: holdAndClose(b, task); break;
        // Any state other than the three above, TASK_DESTROY among them, releases the player.
        default: FIELDSTG_state.frozen = 0; return;
    }
    if (task->key1) draw(b);
}

// Moves both edges toward their targets by at most speed and stops them exactly there. Box 5
// starts with both edges at 320; its left edge reaches 128 after 24 steps of 8 and is held to 124
// on the 25th, leaving a width of 196.
void FIELDSTG_stretchBannerBox(AreaBanner* banner, BannerBox* box) {
    if (box->stretch != 1 && box->stretch != 2) return;
    short& pos = box->stretch == 1 ? box->pos.vx : box->pos.vy;
    short& size = box->stretch == 1 ? box->size.vx : box->size.vy;
    int32_t start = pos, end = pos + size;
    auto toward = [&](int32_t v, int32_t target) {
        if (v < target) return v + box->speed > target ? target : v + box->speed;
        return v - box->speed < target ? target : v - box->speed;
    };
    start = toward(start, box->from);
    end = toward(end, box->to);
    pos = (short)start;
    size = (short)(end - start);
    if (start == box->from && end == box->to) box->stretch = 0;
}

void FIELDSTG_drawBannerBox(AreaBanner* banner, OT_TAG* ot, DVECTOR pos, DVECTOR size, int32_t color) {
    POLY_F4* p = static_cast<POLY_F4*>(GFX.funcs.getPrim());
    if (!p || !ot) return;
    setPolyF4(p);
    setRGB0(p, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    // The corners go in the order top left, top right, bottom left, bottom right, as a four point
    // polygon expects.
    setXY4(p, pos.vx, pos.vy, pos.vx + size.vx, pos.vy, pos.vx, pos.vy + size.vy, pos.vx + size.vx, pos.vy + size.vy);
    addPrim(ot, p);
    // Moves the free packet pointer past this polygon; otherwise the next box would overwrite it.
    GFX.funcs.setPrim(p + 1);
}
