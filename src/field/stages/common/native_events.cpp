// The native rows of the stages' event lists: events whose start is code of
// the stage (list menus, questions, switches, the trap). They join whatever
// list the stage has installed, so the events work without the rest of it.
#include <cstring>

#include "engine/heap.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/stage_objects.h"

namespace {

// Holds a table of events that start in code, by stage, and merges the rows of one stage into the
// event list the stage has installed. The merge builds a new list on the heap: installed rows keep
// their order, those with a native id get the native row, and natives not yet listed are added
// before the end mark. A stage without native rows gets its installed list back as it is.
struct NativeRow {
    int16_t stage;
    FieldEvent row;
};

// The file goes into the upper 16 bits and the entry into the lower: pack(344, 8) is 344 * 65536 +
// 8 = 22544392. The entry must stay below 65536.
constexpr int32_t pack(int32_t file, int32_t entry) { return (file << 16) | entry; }

// The stage number is pasted into the handler's name, so it must be a plain literal. The sixteen
// trap ids of a stage share one start handler.
#define TRAP(stage, id) {stage, {id, nullptr, 0, WSTAG##stage##_startEvents9000To9015, nullptr}}
#define TRAPS(stage)                                                                                              \
    TRAP(stage, 9000), TRAP(stage, 9001), TRAP(stage, 9002), TRAP(stage, 9003), TRAP(stage, 9004),               \
        TRAP(stage, 9005), TRAP(stage, 9006), TRAP(stage, 9007), TRAP(stage, 9008), TRAP(stage, 9009),           \
        TRAP(stage, 9010), TRAP(stage, 9011), TRAP(stage, 9012), TRAP(stage, 9013), TRAP(stage, 9014),           \
        TRAP(stage, 9015)

// A stage and id may stand here once: nativeOf would find just the first of two, while the merge
// would append both. The order of the rows matters only for the appended ones.
const NativeRow kRows[] = {
    {935, {1616, nullptr, pack(344, 8), WSTAG935_startEvent1616, nullptr}},
    {935, {1618, nullptr, pack(344, 9), WSTAG935_startEvent1618, nullptr}},
    {924, {1602, nullptr, pack(344, 1), WSTAG924_startEvent1602, nullptr}},
    {924, {1604, nullptr, pack(344, 2), WSTAG924_startEvent1604, nullptr}},
    {210, {8, nullptr, pack(274, 1), WSTAG210_startEvent8, nullptr}},
    {210, {9, nullptr, pack(274, 2), WSTAG210_startEvent9, nullptr}},
    {210, {1510, nullptr, pack(274, 53), WSTAG210_startEvent1510, nullptr}},
    {220, {1512, nullptr, pack(274, 54), WSTAG220_startEvent1512, nullptr}},
    {220, {1514, nullptr, pack(274, 55), WSTAG220_startEvent1514, nullptr}},
    {220, {1516, nullptr, pack(274, 56), WSTAG220_startEvent1516, nullptr}},
    {270, {1518, nullptr, pack(288, 5), WSTAG270_startEvent1518, nullptr}},
    {270, {1520, nullptr, pack(288, 6), WSTAG270_startEvent1520, nullptr}},
    {280, {1522, nullptr, pack(274, 57), WSTAG280_startEvent1522, nullptr}},
    {745, {8000, nullptr, 0, WSTAG745_startEvent8000, nullptr}},
    {745, {8001, nullptr, 0, WSTAG745_startEvent8001, nullptr}},
    {745, {8002, nullptr, 0, WSTAG745_startEvent8002, nullptr}},
    {746, {8000, nullptr, 0, WSTAG746_startEvent8000, nullptr}},
    {746, {8001, nullptr, 0, WSTAG746_startEvent8001, nullptr}},
    {746, {8002, nullptr, 0, WSTAG746_startEvent8002, nullptr}},
    {810, {9000, nullptr, 0, WSTAG810_startEvent9000, nullptr}},
    {810, {9001, nullptr, 0, WSTAG810_startEvent9001, nullptr}},
    TRAPS(740),
    TRAPS(741),
};

#undef TRAPS
#undef TRAP

const NativeRow* nativeOf(int32_t stage, int32_t id) {
    for (const NativeRow& n : kRows)
        if (n.stage == stage && n.row.id == id) return &n;
    return nullptr;
}

}  // namespace

// Question k: its follow-up events by answer.
const int16_t STAGE_QUESTION_EVENTS[STAGE_QUESTIONS][2] = {{13, 14},   {58, 1511}, {53, 1513}, {55, 1515},
                                                           {56, 1517}, {59, 1519}, {65, 1521}, {57, 1523}};

Task* stageAskQuestion(int32_t question) { return FIELDSTG_askChoice(CHOICE_STAGE + question); }

// An installed row of a native id keeps its end handler; the start and the
// pack are the stage's own.
FieldEvent* stageEventsWithNatives(int32_t stage, FieldEvent* installed) {
    // The count decides whether a new list is needed at all, so the caller may get back its own
    // pointer or a new block.
    int32_t natives = 0;
    for (const NativeRow& n : kRows) natives += n.stage == stage;
    if (natives == 0) return installed;
    size_t count = 0;
    if (installed) {
        // The scan stops at the end mark or at the end of the installed data, whichever comes
        // first, so a list without a mark isn't read past its end.
        const size_t bound = fieldDataRecordsAt(installed, sizeof(FieldEvent));
        while (count < bound && installed[count].id != -1) count++;
    }
    // Sized for the case that no native id is listed yet, plus the end mark. With 10 installed
    // rows and 3 natives, one of them listed, 14 rows are allocated and 13 used.
    FieldEvent* list = static_cast<FieldEvent*>(
        HEAP.allocZeroed((int32_t)((count + natives + 1) * sizeof(FieldEvent)), HEAP_TAG_MODE));
    // Without memory the stage keeps its installed list, which may be null, and lacks the native
    // starts.
    if (!list) return installed;
    size_t out = 0;
    for (size_t i = 0; i < count; i++) {
        list[out] = installed[i];
        if (const NativeRow* n = nativeOf(stage, installed[i].id)) {
            list[out] = n->row;
            list[out].end = installed[i].end;
        }
        out++;
    }
    for (const NativeRow& n : kRows) {
        if (n.stage != stage) continue;
        bool listed = false;
        // Compared with the installed rows, not the new list; with nothing installed the count is
        // 0 and the pointer isn't touched.
        for (size_t i = 0; i < count && !listed; i++) listed = installed[i].id == n.row.id;
        if (!listed) list[out++] = n.row;
    }
    list[out].id = -1;
    return list;
}
