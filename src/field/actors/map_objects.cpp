// The stage's map objects: lamps, doors, water and hidden-spot markers drawn
// from the stage's sprite sheet over the background, with their frame and
// palette cycles, sorted among the actors when they carry a sort key.
#include <cstring>

#include "engine/file.h"
#include "engine/sprite.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/hidden_spots.h"

namespace {

// Updates and draws a stage's list of objects as a task. The first update only counts the markers
// and creates the hidden spots as a child; later ones pass over what is invisible or out of view,
// step the cycles of the rest and draw them at once or through the layer's sorted callbacks. The
// search and visibility functions work on the list in FIELDSTG_state instead. The search keeps its
// id and cursor in globals, so a new search ends the one under way.
enum { COMMON_IMAGES = 352, SHEET_PAGE_X = 320, SHEET_PAGE_Y = 256, COMMON_PAGE_X = 512, ALT_CLUT_Y = 496 };

MapObjects* objectsOf(Task* task) { return reinterpret_cast<MapObjects*>(task); }

// A margin of 0 ends the list, so a record in use needs a nonzero margin, or it cuts off the
// records after it.
bool listEnds(const StageTile& t) { return t.margin == 0; }

void drawTile(MapObjects* m, const StageTile& t, Layer* layer) {
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setAltClut(0, ALT_CLUT_Y);
    SPRITE_DRAWER->setLayer(layer, t.depth);
    SPRITE_DRAWER->setFollowScroll(1);
    SPRITE_DRAWER->setClutRow(t.clutRow);
    uint32_t sheet = (uint32_t)m->sprites;
    // Markers take their image from the common sheet and skip the tint that spriteColor gives the
    // other objects.
    if (t.anim == MAP_OBJECT_MARKER) {
        SPRITE_DRAWER->setTexture(COMMON_PAGE_X, SHEET_PAGE_Y);
        sheet = fileEntryKey(COMMON_IMAGES, 0);
    } else {
        SPRITE_DRAWER->setTexture(SHEET_PAGE_X, SHEET_PAGE_Y);
        if (FIELDSTG_state.spriteColor.cd) SPRITE_DRAWER->setColor(FIELDSTG_state.spriteColor);
    }
    const uint8_t* bytes = FILE_CACHE.getEntry(sheet);
    if (bytes) SPRITE_DRAWER->draw(bytes, t.frame, t.x, t.y);
}

// Tests a single point, with the margin added only at the left and top: a view starting at 100 and
// 320 wide, with a margin of 32, accepts x from 68 to 420. A marker's point is first moved 50 left
// and 100 up.
bool inView(const StageTile& t, const Rect16& view) {
    int32_t x = t.x, y = t.y;
    if (t.anim == MAP_OBJECT_MARKER) {
        x -= 50;
        y -= 100;
    }
    return x >= view.x - t.margin && x <= view.x + view.w && y >= view.y - t.margin && y <= view.y + view.h;
}

// Markers count up to the first object whose y is 0, as the hidden spots
// collect them.
int32_t countMarkers(const StageTile* list) {
    const size_t limit = fieldDataRecordsAt(list, sizeof(StageTile));
    int32_t n = 0;
    for (size_t i = 0; i < limit && list[i].y != 0; i++)
        if (list[i].anim == MAP_OBJECT_MARKER) n++;
    return n;
}

}  // namespace

int32_t FIELDSTG_objectId;
StageTile* FIELDSTG_objectCursor;

Task* FIELDSTG_createMapObjects(int32_t sheetEntry, StageTile* list) {
    Task* task = createTask(FIELDSTG_updateMapObjects, sizeof(MapObjects), (int32_t)sizeof(Task*));
    if (!task) return nullptr;
    objectsOf(task)->sprites = sheetEntry;
    objectsOf(task)->objects = list;
    return task;
}

void FIELDSTG_cycleMapObject(StageTile* t) {
    // Each call takes 256 off the time: a cycleDelay of 3 loads 768, which three calls bring down
    // to 0, and the fourth changes the value. The reload is stored as int16_t, so a delay of 128
    // (32768) no longer fits.
    const int32_t reload = t->cycleDelay * 256;
    switch (t->cycle) {
        case 1:
        case 2: {
            uint8_t& value = t->cycle == 1 ? t->frame : t->clutRow;
            if (t->cycleTime > 255) {
                t->cycleTime = (int16_t)(t->cycleTime - 256);
                return;
            }
            if (++value > t->cycleLast) value = t->cycleFirst;
            t->cycleTime = (int16_t)reload;
            return;
        }
        // Swings the palette row to and fro: a range of 2 to 5 runs 2, 3, 4, 5, 4, 3, 2, 3,
        // showing each end once per turn. The direction is a bit inside cycleTime, so it has to
        // come off before the time is compared or reduced, and go back on afterwards.
        case 3: {
            uint16_t time = (uint16_t)t->cycleTime;
            if (time & MAP_OBJECT_BACKWARDS) {
                time &= ~MAP_OBJECT_BACKWARDS;
                bool turned = false;
                if (time > 255) {
                    time = (uint16_t)(time - 256);
                } else {
                    t->clutRow--;
                    time = (uint16_t)reload;
                    // The row has just stepped below cycleFirst. As cycleFirst itself was already
                    // shown, the row goes to the one above it, and leaving the direction bit off
                    // makes the next changes count up.
                    if (t->clutRow + 1 == t->cycleFirst) {
                        t->clutRow = (uint8_t)(t->cycleFirst + 1);
                        turned = true;
                    }
                }
                if (!turned) time |= MAP_OBJECT_BACKWARDS;
            } else if (time > 255) {
                time = (uint16_t)(time - 256);
            } else {
                t->clutRow++;
                time = (uint16_t)reload;
                if (t->clutRow == t->cycleLast + 1) {
                    t->clutRow = (uint8_t)(t->cycleLast - 1);
                    time |= MAP_OBJECT_BACKWARDS;
                }
            }
            t->cycleTime = (int16_t)time;
            return;
        }
        default: return;
    }
}

void FIELDSTG_updateMapObjects(Task* task, Task** children) {
    MapObjects* m = objectsOf(task);
    if (task->state == TASK_FIRST) {
        int32_t markers = m->objects ? countMarkers(m->objects) : 0;
        if (markers) children[0] = FIELDSTG_createHiddenSpots(markers);
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING || !m->objects) return;
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return;
    Rect16 view;
    layer->getViewRect(layer, &view);
    const int32_t count = FIELDSTG_objectCount(m->objects);
    for (int32_t i = 0; i < count; i++) {
        StageTile& t = m->objects[i];
        if (!t.visible || !inView(t, view)) continue;
        // Reached only by visible objects in view, so a cycle stands still while its object is
        // hidden or off the screen.
        FIELDSTG_cycleMapObject(&t);
        if (t.sortY)
            layer->addSortedCallback(layer, FIELDSTG_drawMapObject, task, t.sortY, i);
        else
            drawTile(m, t, layer);
    }
}

void FIELDSTG_drawMapObject(void* task, Layer* layer, int32_t index) {
    MapObjects* m = objectsOf(static_cast<Task*>(task));
    // A sorted object is drawn from the layer's callback, not from the update that queued it, so
    // the task's state is checked again and the record is looked up by its index.
    if (m->task.state != TASK_RUNNING) return;
    drawTile(m, m->objects[index], layer);
}

StageTile* FIELDSTG_findObject(int32_t id) {
    FIELDSTG_objectId = id;
    FIELDSTG_objectCursor = FIELDSTG_state.objects;
    return FIELDSTG_findNextObject();
}

// Matches on anim, whether or not the object is visible. The cursor is left just behind a match,
// so repeated calls after FIELDSTG_findObject give the matches in list order.
StageTile* FIELDSTG_findNextObject() {
    StageTile* t = FIELDSTG_objectCursor;
    if (!t) return nullptr;
    const size_t limit = fieldDataRecordsAt(t, sizeof(StageTile));
    for (size_t i = 0; i < limit; i++, t++) {
        if (listEnds(*t)) {
            // Stays on the end, so asking again never reads past the list.
            FIELDSTG_objectCursor = t;
            return nullptr;
        }
        if (t->anim == FIELDSTG_objectId) {
            // Past an installed list's last record (no end record) lies no list.
            FIELDSTG_objectCursor = i + 1 < limit ? t + 1 : nullptr;
            return t;
        }
    }
    // An installed list without its end record: the search is over.
    FIELDSTG_objectCursor = nullptr;
    return nullptr;
}

int32_t FIELDSTG_objectCount(const StageTile* list) {
    if (!list) return 0;
    const size_t limit = fieldDataRecordsAt(list, sizeof(StageTile));
    int32_t n = 0;
    while ((size_t)n < limit && !listEnds(list[n])) n++;
    return n;
}

void FIELDSTG_setObjectsVisible(int32_t anim, uint8_t visible) {
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    for (int32_t i = 0; i < count; i++)
        if (objects[i].anim == anim) objects[i].visible = visible;
}
