// The hub stage: its setup (map, objects, exits, music by the story), its
// event list with the sixteen checkpoints (an introduction, a question, two
// answers), and the story task that shows the marker, keeps the lift and
// starts at most one checkpoint per entry. The hub's scripts come with the
// installed hub events (stage 260's document); without them each event ends
// at once, so the question, payment, item and flag still happen.
#include "field/hub.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/stage.h"
#include "pc/state_scope.h"

namespace {

enum : int32_t {
    HUB_MAP_FILE = 428,
    HUB_ARCHIVE = 429,
    HUB_IMAGE_FILE = 812,
    HUB_TEXT_BASE = 232,
    HUB_EVENT_FILE = 281,
    HUB_BANK = 66,
    HUB_MUSIC = 0x61080002,
    HUB_CHECKPOINT_MUSIC = 0x61080000,
    HUB_MARKER_ANIM = 1,
    // Checkpoint k owns the flag DONE_FLAG + k, so the sixteen checkpoints take the codes 0x400 to
    // 0x40F.
    DONE_FLAG = 0x400,
    MONEY_CONDITION = 0x7074,
    PAYMENT_ACTION = 0x707E,
    // One past the last checkpoint's progress, 39. hubIsCheckpointProgress uses it to bound its
    // shift, so a later checkpoint needs both this limit and the mask extended.
    PROGRESS_LIMIT = 40,
};

// File number in the high half, entry in the low half: entry 64 becomes 0x01190040.
// FIELDSTG_createSpeech splits a text reference the same way.
constexpr int32_t text281(int32_t entry) { return (HUB_EVENT_FILE << 16) | entry; }

// The item each checkpoint gives (action codes of one piece).
const uint16_t kItemActions[HUB_CHECKPOINTS] = {0x8B19, 0x8B1F, 0x8B1A, 0x8B20, 0x8489, 0x8495, 0x847C, 0x8462,
                                                0x8ADE, 0x8AE8, 0x8AF4, 0x8AF3, 0x8B01, 0x8B0D, 0x8B02, 0x8B0F};

// Payment, item, then the done flag: the order the answer's end keeps.
void takeOffer(int32_t k) {
    // Two neighbouring checkpoints share one payment code, in step with the money condition in
    // HUB_ROW: k = 4 and k = 5 both pay with 0x7080 and are both gated by 0x7076.
    FLAGS_00.applyAction((uint16_t)(PAYMENT_ACTION + k / 2), 1);
    FLAGS_00.applyAction(kItemActions[k], 1);
    FLAGS_00.applyAction((uint16_t)(DONE_FLAG + k), 1);
}
// A refusal sets the done flag as well. startCheckpoint wants that flag at 0, so a declined offer
// does not come back on the next entry.
void declineOffer(int32_t k) { FLAGS_00.applyAction((uint16_t)(DONE_FLAG + k), 1); }

// Each hub event takes its script from the installed hub events of the same
// id, when there are any.
void bindScripts() {
    const FieldBlob* list = fieldDataHubList(FIELD_HUB_EVENTS);
    const FieldEvent* installed = static_cast<const FieldEvent*>(list->data);
    // The list's size is in bytes. With nothing installed the count is 0, and the loop below
    // leaves each scripted event with a null script.
    const size_t count = installed ? list->size / sizeof(FieldEvent) : 0;
    for (FieldEvent* e = FIELDSTG_events; e->id != -1; e++) {
        if (e->start) continue;  // the questions are native
        // Cleared before the search, so an event without an installed match cannot keep a script
        // bound earlier.
        e->script = nullptr;
        // Bounded by the record count as well as by the -1 id, so a list without an end row is not
        // read past its size. The search does not stop at a match: with duplicate ids the last one
        // wins.
        for (size_t i = 0; i < count && installed[i].id != -1; i++)
            if (installed[i].id == e->id) e->script = installed[i].script;
    }
}

// Sets the marker's visibility from the current progress. Only the first object with the marker's
// animation is touched, and a stage without one is left as it is.
void showMarker() {
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    for (int32_t i = 0; i < count; i++) {
        if (objects[i].anim != HUB_MARKER_ANIM) continue;
        objects[i].visible = (uint8_t)hubIsCheckpointProgress(GAME.progress);
        return;
    }
}

// Takes the first row whose progress equals the current one, whose done flag is still 0 and whose
// money condition holds. At progress 12 that is row 2: flag 0x402, condition 0x7075, then event
// 1341 at once and 1342 queued. If no row fits, nothing starts and story->script stays 0.
void startCheckpoint(StoryEvents* story, Task** children) {
    for (const ProgressEvent* row = FIELDSTG_progressEvents; row->progress != -1; row++) {
        if (row->progress != GAME.progress) continue;
        if (FLAGS_00.checkCondition((uint16_t)row->flag, 0) == 0) continue;
        if (FLAGS_00.checkCondition((uint16_t)row->condition, 1) == 0) continue;
        children[HUB_STORY_CHILD_SCRIPT] = FIELDSTG_startEvent(row->script);
        // Only queued here. FIELDSTG_runStoryEvents starts the question once the introduction has
        // left its child slot.
        story->script = row->nextScript;
        return;
    }
}

}  // namespace

// The event table holds plain function pointers without arguments, so each checkpoint needs its
// own pair of functions with k built in.
#define HUB_END_OPS(k)                                      \
    void FIELDSTG_endChoice##k##Answer0() { takeOffer(k); } \
    void FIELDSTG_endChoice##k##Answer1() { declineOffer(k); }
HUB_END_OPS(0)
HUB_END_OPS(1)
HUB_END_OPS(2)
HUB_END_OPS(3)
HUB_END_OPS(4)
HUB_END_OPS(5)
HUB_END_OPS(6)
HUB_END_OPS(7)
HUB_END_OPS(8)
HUB_END_OPS(9)
HUB_END_OPS(10)
HUB_END_OPS(11)
HUB_END_OPS(12)
HUB_END_OPS(13)
HUB_END_OPS(14)
HUB_END_OPS(15)
#undef HUB_END_OPS

// Changed while the hub runs (marker, lift), so restored on every entry.
PC_SCOPE_DATA(fieldstg) StageTile FIELDSTG_mapObjects[HUB_OBJECTS + 1] = {
    {1, 1, 68, 2, 82, 2, 0, 1, 4, 0, 312, 282, 0, 0},     {1, 2, 64, 2, 74, 1, 74, 81, 4, 0, 135, 358, 0, 0},
    {1, 0, 64, 6, 62, 1, 62, 67, 4, 0, 357, 161, 0, 0},   {1, 0, 64, 6, 1, 0, 0, 0, 0, 0, 192, 417, 0, 0},
    {1, 0, 64, 6, 2, 1, 2, 7, 4, 0, 357, 161, 0, 0},      {1, 3, 205, 6, 0, 0, 0, 0, 0, 0, 160, 338, 0, 0},
    {1, 0, 64, 10, 68, 1, 68, 73, 4, 0, 357, 241, 0, 0},  {1, 0, 64, 10, 8, 1, 8, 13, 4, 0, 357, 241, 0, 0},
    {1, 0, 64, 10, 15, 1, 15, 19, 4, 0, 62, 326, 0, 0},   {1, 0, 72, 10, 20, 0, 0, 0, 0, 0, 128, 202, 0, 0},
    {1, 0, 73, 10, 21, 0, 0, 0, 0, 0, 200, 183, 0, 0},    {1, 0, 64, 4, 50, 1, 50, 55, 4, 0, 357, 161, 200, 0},
    {1, 0, 64, 8, 56, 1, 56, 61, 4, 0, 357, 241, 280, 0}, {},
};

#define NO_CONDITIONS {SLOT_NO_CONDITION, 0, SLOT_NO_CONDITION, 0}
// The order matters: the low five bits of a trigger cell index this list in FIELDSTG_findTrigger,
// so a row inserted in the middle would shift what the map's cells mean. The SLOT_NONE row is the
// end that lastIndex looks for.
PC_SCOPE_DATA(fieldstg) StageSlot FIELDSTG_slots[HUB_SLOTS] = {
    {NO_CONDITIONS, SLOT_EXIT, 0x201, 872, 244, 1, 0, 0, 0},
    {NO_CONDITIONS, SLOT_EXIT, 0x212, 766, 165, 1, 0, 0, 0},
    {NO_CONDITIONS, SLOT_MAP_LEVEL, 1, 0, 0, 0, 0, 0, 0},
    {NO_CONDITIONS, SLOT_DEPTH, 8, 0, 0, 0, 0, 0, 0},
    {NO_CONDITIONS, SLOT_NONE, 0, 0, 0, 0, 0, 0, 0},
};
#undef NO_CONDITIONS

// Checkpoint k: the introduction (text 4k), the question (native), the two
// answers (texts 4k + 2 and 4k + 3; 1 and 3 for the first).
#define HUB_EVENTS_OF(k)                                                                              \
    {1331 + 5 * (k), nullptr, text281(4 * (k)), nullptr, nullptr},                                 \
        {1332 + 5 * (k), nullptr, 0, FIELDSTG_askChoice##k, nullptr},                               \
        {1333 + 5 * (k), nullptr, text281((k) == 0 ? 1 : 4 * (k) + 2), nullptr,                     \
         FIELDSTG_endChoice##k##Answer0},                                                             \
        {1334 + 5 * (k), nullptr, text281(4 * (k) + 3), nullptr, FIELDSTG_endChoice##k##Answer1}
// Ids advance by five per checkpoint while four are filled. Checkpoint 3, for example, has events
// 1346 to 1349 with texts 12, 14 and 15, the question having none. The row with id -1 ends the
// walk in bindScripts.
PC_SCOPE_DATA(fieldstg) FieldEvent FIELDSTG_events[HUB_EVENTS + 1] = {
    {1320, nullptr, text281(64), nullptr, nullptr},
    {1325, nullptr, text281(65), nullptr, nullptr},
    HUB_EVENTS_OF(0),
    HUB_EVENTS_OF(1),
    HUB_EVENTS_OF(2),
    HUB_EVENTS_OF(3),
    HUB_EVENTS_OF(4),
    HUB_EVENTS_OF(5),
    HUB_EVENTS_OF(6),
    HUB_EVENTS_OF(7),
    HUB_EVENTS_OF(8),
    HUB_EVENTS_OF(9),
    HUB_EVENTS_OF(10),
    HUB_EVENTS_OF(11),
    HUB_EVENTS_OF(12),
    HUB_EVENTS_OF(13),
    HUB_EVENTS_OF(14),
    HUB_EVENTS_OF(15),
    {-1, nullptr, 0, nullptr, nullptr},
};
#undef HUB_EVENTS_OF

// Builds a row from k alone, so flag, condition and event ids cannot drift apart. Row 15 gets flag
// 0x40F, condition 0x707B and events 1406 and 1407.
#define HUB_ROW(k, progress) \
    {progress, DONE_FLAG + (k), MONEY_CONDITION + (k) / 2, (int16_t)(1331 + 5 * (k)), (int16_t)(1332 + 5 * (k))}
// These progress values have to match the bits of HUB_CHECKPOINT_MASK: marker and music follow the
// mask, while the checkpoint itself starts from these rows.
const ProgressEvent FIELDSTG_progressEvents[HUB_CHECKPOINTS + 1] = {
    HUB_ROW(0, 5),   HUB_ROW(1, 8),   HUB_ROW(2, 12),  HUB_ROW(3, 14),  HUB_ROW(4, 16),  HUB_ROW(5, 22),
    HUB_ROW(6, 24),  HUB_ROW(7, 26),  HUB_ROW(8, 28),  HUB_ROW(9, 30),  HUB_ROW(10, 31), HUB_ROW(11, 34),
    HUB_ROW(12, 36), HUB_ROW(13, 37), HUB_ROW(14, 38), HUB_ROW(15, 39), {-1, 0, 0, 0, 0},
};
#undef HUB_ROW

void (*const FIELDSTG_initFuncs[1])() = {FIELDSTG_setupField};

// The range test comes before the shift, because shifting by a negative or too large count is
// undefined. Progress outside 0 to 39 simply answers 0.
int32_t hubIsCheckpointProgress(int32_t progress) {
    return progress >= 0 && progress < PROGRESS_LIMIT && ((HUB_CHECKPOINT_MASK >> progress) & 1) ? 1 : 0;
}

Task* FIELDSTG_createStoryEvents(void* owner) {
    Task* task = createTask(FIELDSTG_runStoryEvents, sizeof(StoryEvents), HUB_STORY_CHILDREN * (int32_t)sizeof(Task*));
    if (task) reinterpret_cast<StoryEvents*>(task)->owner = owner;
    // Runs even when the task could not be made, so the field still gets its map and objects. It
    // has to precede the task's first update, which reads FIELDSTG_state.objects.
    FIELDSTG_initFuncs[0]();
    return task;
}

void FIELDSTG_setupField() {
    FieldState& s = FIELDSTG_state;
    s.mapFile = HUB_MAP_FILE;
    s.sheetEntry = HUB_ARCHIVE << 16;
    s.objects = FIELDSTG_mapObjects;
    s.slots = FIELDSTG_slots;
    s.imageFile = HUB_IMAGE_FILE;
    s.textFile = HUB_TEXT_BASE + LANGUAGE;
    s.start = Vec2{0x6700, 0x12300};
    s.startDir = 0;
    s.images = static_cast<FieldImages*>(const_cast<void*>(fieldDataHubList(FIELD_HUB_IMAGES)->data));
    s.soundBank = HUB_BANK;
    s.actors = static_cast<FieldActorEntry**>(const_cast<void*>(fieldDataHubList(FIELD_HUB_ACTORS)->data));
    s.spriteColor = CVECTOR{128, 128, 128, 0};
    s.music = HUB_MUSIC;
    // Binds the scripts before the event list is handed to the field state.
    bindScripts();
    s.events = FIELDSTG_events;
    // Entries 2 and 3 of the archive become map levels 0 and 1, and entry 1 the trigger layer that
    // FIELDSTG_findTrigger reads. Play begins on level 0; a SLOT_MAP_LEVEL slot changes it.
    FIELDSTG_map.setFile(0, HUB_ARCHIVE << 16 | 2);
    FIELDSTG_map.setFile(1, HUB_ARCHIVE << 16 | 3);
    FIELDSTG_map.setFile(TRIGGER_LEVEL, HUB_ARCHIVE << 16 | 1);
    FIELDSTG_map.setFirstMap(0);
    // Replaces the default music set above, so this test has to stay after it.
    if (hubIsCheckpointProgress(GAME.progress)) {
        s.soundBank = HUB_BANK;
        s.music = HUB_CHECKPOINT_MUSIC;
    }
}

void FIELDSTG_runStoryEvents(Task* task, Task** children) {
    StoryEvents* story = reinterpret_cast<StoryEvents*>(task);
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        // Must be cleared before startCheckpoint, which may queue the question here.
        story->script = 0;
        showMarker();
        children[HUB_STORY_CHILD_LIFT] = FIELDSTG_createLift(TASK_ID_LIFT);
        startCheckpoint(story, children);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    if (!children[HUB_STORY_CHILD_SCRIPT] && story->script) {
        children[HUB_STORY_CHILD_SCRIPT] = FIELDSTG_startEvent(story->script);
        // Cleared once started, otherwise the question would begin again each time its child slot
        // became empty.
        story->script = 0;
    }
}
