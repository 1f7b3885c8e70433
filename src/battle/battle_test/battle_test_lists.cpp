// The bench's lists: one task shape for the fighter, camera, stage, motion
// and effect lists, each a column or two of up to 14 text windows with a
// blinking cursor, moved by the pad and keeping its cursors in the bench's
// saved places. The motion and effect lists read what each side's fighter has.
#include <cstdlib>
#include <cstring>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_test/battle_test.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "pc/plog.h"
#include "pc/text_codec.h"

namespace {

// Runs the bench's lists as one kind of task, told apart by a kind value. The first update fills
// each column with plain numbers and creates windows; later ones move the cursor by the pad and
// redraw. A pick is translated from the number under the cursor into the value the bench wants,
// written through the caller's pointers, and the task ends. Cursor and scroll are pointers to
// places outside the task, so they survive it and must be brought back into range whenever a list
// is filled.
enum { CREATURE_NAMES = 78, FAST_STEPS = 10, ROW_Y = 40, ROW_STEP = 12, LEFT_X = 180, RIGHT_X = 20 };

// A null scroll means the list never scrolls, and a null curSide means it has no columns to switch
// between. Both are tested where the lists can differ.
BattleTestList* createList(int32_t kind, int32_t columns, int32_t* curSide, int32_t* cursor, int32_t* scroll,
                           int32_t* side, int32_t* pick, int32_t id) {
    Task* t = createTaskWithId(WFIGHTTS_updateList, sizeof(BattleTestList), 2 * BENCH_ROWS * sizeof(Task*), id);
    if (!t) return nullptr;
    BattleTestList* l = (BattleTestList*)t;
    l->kind = kind;
    l->columns = columns;
    l->curSide = curSide;
    l->cursor = cursor;
    l->scroll = scroll;
    l->side = side;
    l->pick = pick;
    return l;
}

void setShown(BattleTestList* l, int32_t c, int32_t rows) {
    l->shown[c] = l->count[c] < rows ? l->count[c] : rows;
    // Saved places stay inside the list, whatever changed since.
    const int32_t maxScroll = l->count[c] - l->shown[c];
    // With 20 entries and 14 rows the scroll may be 0 to 6; a saved 9 goes back to 0.
    if (l->scroll && (l->scroll[c] < 0 || l->scroll[c] > maxScroll)) l->scroll[c] = 0;
    if (l->cursor[c] < 0 || l->cursor[c] >= l->shown[c]) l->cursor[c] = 0;
}

// Gives 0 when there are no models, which the caller treats as no fighter.
int32_t creatureOf(int32_t side) {
    Models* models = battleModels();
    return models ? models->getFighter(models, side ? SIDE_ENEMY : SIDE_PLAYER) : 0;
}

// Copied bytewise because the table need not be aligned for a 32-bit read. The caller checks that
// the word lies inside the table.
uint32_t wordAt(ModelBytes b, int32_t i) {
    uint32_t v;
    memcpy(&v, b.data + (size_t)i * 4, 4);
    return v;
}

// The motions or effects of a side's fighter; its saved cursors reset when
// another creature stands there.
void fillFighterList(BattleTestList* l, BattleTestCursors* saved, int32_t c) {
    const int32_t creature = creatureOf(c);
    if (creature != saved->fighter[c]) {
        saved->fighter[c] = creature;
        saved->cursor[c] = saved->scroll[c] = 0;
    }
    const FighterInfo* info = creature ? FIGHTSTG_fighterCache.getInfo(creature) : nullptr;
    l->count[c] = 0;
    if (l->kind == LIST_MOTIONS) {
        const ModelBytes table = info ? modelEntry((uint32_t)info->motions) : ModelBytes{};
        // Zero words mark absent motions and are left out, so a row is not a motion number. The
        // size test drops a partial last word: 10 bytes give two words.
        for (int32_t j = 0; table.data && j < BENCH_MOTIONS && (size_t)(j + 1) * 4 <= table.size; j++)
            if (wordAt(table, j)) l->values[c][l->count[c]++] = j;
    } else {
        const ModelBytes table = info && info->effects ? modelEntry((uint32_t)info->effects) : ModelBytes{};
        // A zero first word makes the whole table count as having no effects.
        if (table.data && table.size >= 4 && wordAt(table, 0)) {
            for (int32_t j = 0; j < BENCH_EFFECTS && (size_t)(j + 1) * 4 <= table.size; j++)
                if (wordAt(table, j)) l->values[c][l->count[c]++] = j + 1;
        }
        if (l->count[c] == 0) l->values[c][l->count[c]++] = 0;  // "none"
    }
    setShown(l, c, BENCH_ROWS);
}

// One past the side's last entry, capped at the limit. The range starts out empty (0 to -1); an
// empty enemy range gives BENCH_PARTNER_ENTRIES, so the subtraction in fill comes to 0.
int32_t fighterEnd(uint32_t enemy, int32_t limit) {
    int32_t lo = 0, hi = -1;
    FIGHTSTG_fighterCache.getRange(enemy, &lo, &hi);
    if (lo > hi) return enemy ? BENCH_PARTNER_ENTRIES : 0;
    return hi + 1 < limit ? hi + 1 : limit;
}

void fill(BattleTestList* l) {
    switch (l->kind) {
        case LIST_FIGHTERS: {
            // Entries 0-54 and 55-247, as far as the fighters file has them.
            const int32_t ends[2] = {fighterEnd(0, BENCH_PARTNER_ENTRIES), fighterEnd(1, BENCH_FIGHTER_ENTRIES)};
            l->count[0] = ends[0];
            // If the enemies end at entry 60, the end is 61 and the column holds 61 - 55 = 6
            // entries.
            l->count[1] = ends[1] > BENCH_PARTNER_ENTRIES ? ends[1] - BENCH_PARTNER_ENTRIES : 0;
            for (int32_t i = 0; i < l->count[0]; i++) l->values[0][i] = i;
            for (int32_t i = 0; i < l->count[1]; i++) l->values[1][i] = BENCH_PARTNER_ENTRIES + i;
            setShown(l, 0, BENCH_ROWS);
            setShown(l, 1, BENCH_ROWS);
            return;
        }
        case LIST_CAMERAS:
            l->count[0] = BENCH_PARTNER_CAMERAS;
            l->count[1] = BENCH_ENEMY_CAMERAS;
            for (int32_t c = 0; c < 2; c++) {
                for (int32_t i = 0; i < l->count[c]; i++) l->values[c][i] = i;
                // Shown whole because this list has no scroll, so the counts must not exceed
                // BENCH_ROWS, the number of window slots in a column.
                setShown(l, c, l->count[c]);
            }
            return;
        case LIST_STAGES:
            l->count[0] = BENCH_STAGES;
            for (int32_t i = 0; i < BENCH_STAGES; i++) l->values[0][i] = i + 1;
            setShown(l, 0, BENCH_ROWS);
            return;
        default:
            for (int32_t c = 0; c < 2; c++)
                fillFighterList(l, l->kind == LIST_MOTIONS ? &WFIGHTTS_motionCursors : &WFIGHTTS_effectCursors, c);
    }
}

int32_t activeSide(BattleTestList* l) { return l->columns == 2 && l->curSide && *l->curSide == 1 ? 1 : 0; }

// The cursor moves inside the window first; once it is at the edge, the list scrolls under it.
// Both directions stop at the ends and don't wrap.
void moveUp(BattleTestList* l, int32_t c) {
    if (l->cursor[c] > 0)
        l->cursor[c]--;
    else if (l->scroll && l->scroll[c] > 0)
        l->scroll[c]--;
}

void moveDown(BattleTestList* l, int32_t c) {
    if (l->cursor[c] < l->shown[c] - 1)
        l->cursor[c]++;
    else if (l->scroll && l->scroll[c] < l->count[c] - l->shown[c])
        l->scroll[c]++;
}

// The value under the cursor; the fighter list answers the entry's creature.
int32_t pickedValue(BattleTestList* l, int32_t c) {
    const int32_t v = l->values[c][l->cursor[c] + (l->scroll ? l->scroll[c] : 0)];
    switch (l->kind) {
        case LIST_FIGHTERS:
            // The cache holds one current entry, so the id must be read before another entry is
            // cached.
            FIGHTSTG_fighterCache.cacheEntry(v);
            return FIGHTSTG_fighterCache.id;
        case LIST_MOTIONS: return v + 1;
        // Undoes the added 1, so the pick is the effect's table index again.
        case LIST_EFFECTS: return v - 1;
        default: return v;
    }
}

// A side of 0 or 1 reports a pick, and -1 a cancel.
void close(BattleTestList* l, int32_t side) {
    if (l->side) *l->side = side;
    if (side < 0 && !l->side && l->pick) *l->pick = -1;  // the stage list cancels in its result
    l->task.setState(&l->task, TASK_DESTROY);
}

void handlePad(BattleTestList* l) {
    const uint16_t pressed = PAD.getPressed(0);
    const uint16_t keys = pressed | PAD.getRepeated(0);
    if (l->columns == 2 && l->curSide) {
        // Right selects column 0 because that column is drawn at x 180, to the right of column 1
        // at x 20.
        if (keys & PAD_RIGHT) *l->curSide = 0;
        if (keys & PAD_LEFT) *l->curSide = 1;
    }
    // Read after the switch above, so an up or down press in the same frame moves in the new
    // column.
    const int32_t c = activeSide(l);
    // Square scrolls fast in every list.
    const int32_t steps = PAD.getHeld(0) & PAD_SQUARE ? FAST_STEPS : 1;
    for (int32_t i = 0; i < steps; i++) {
        if (keys & PAD_UP) moveUp(l, c);
        if (keys & PAD_DOWN) moveDown(l, c);
    }
    if (pressed & PAD_CIRCLE) {
        // Circle does nothing on an empty column or the "none" row, and the list stays open. The
        // scroll is read without a null test because the effect list has one.
        if (l->count[c] == 0 || (l->kind == LIST_EFFECTS && l->values[c][l->cursor[c] + l->scroll[c]] == 0)) return;
        if (l->pick) *l->pick = pickedValue(l, c);
        close(l, c);
    } else if (pressed & PAD_CROSS) {
        close(l, -1);
    }
}

// The encoded bytes are owned here and freed on both paths. Longer texts are cut to 63 bytes, so
// the zeroed buffer keeps its terminator; a text that can't be encoded clears the window.
void setLabel(TextWindow* w, const char* ascii) {
    uint8_t* bytes = nullptr;
    size_t len = 0;
    char err[64];
    if (tcEncode(ascii, &bytes, &len, err, sizeof err) != 0 || !bytes) {
        free(bytes);
        w->setText(w, nullptr);
        return;
    }
    uint8_t text[64] = {};
    memcpy(text, bytes, len < sizeof text - 1 ? len : sizeof text - 1);
    free(bytes);
    w->setText(w, text);
}

void redraw(BattleTestList* l, Task** children) {
    const int32_t active = activeSide(l);
    // Bit 3 of the time flips every 8 units, so the cursor row is hidden for 8 and shown for 8.
    const bool blinkOff = (GFX.funcs.getTime() & 8) != 0;
    for (int32_t c = 0; c < l->columns; c++) {
        for (int32_t row = 0; row < BENCH_ROWS; row++) {
            TextWindow* w = (TextWindow*)children[c * BENCH_ROWS + row];
            if (!w) continue;
            const int32_t at = row + (l->scroll ? l->scroll[c] : 0);
            if (row >= l->shown[c] || at >= l->count[c]) {
                w->setVisible(w, 0);
                continue;
            }
            const int32_t v = l->values[c][at];
            if (l->kind == LIST_FIGHTERS) {
                FIGHTSTG_fighterCache.cacheEntry(v);
                // An entry without an id gets a null text instead of a name lookup.
                const uint8_t* name = FIGHTSTG_fighterCache.id ? getGameString(CREATURE_NAMES, FIGHTSTG_fighterCache.kind) : nullptr;
                w->setText(w, name);
            } else {
                setLabel(w, WFIGHTTS_label(l->kind, c, v));
            }
            // Only the cursor row of the active column blinks; the other column's cursor stays
            // steady.
            w->setVisible(w, !(c == active && row == l->cursor[c] && blinkOff));
        }
    }
}

}  // namespace

Task* WFIGHTTS_createFighterList(int32_t* side, int32_t* pick) {
    *pick = 0;
    return (Task*)createList(LIST_FIGHTERS, 2, &WFIGHTTS_fighterSide, WFIGHTTS_fighterCursors, WFIGHTTS_fighterScrolls,
                             side, pick, -1);
}

Task* WFIGHTTS_createCameraList(int32_t* side, int32_t* pick) {
    *pick = 0;
    return (Task*)createList(LIST_CAMERAS, 2, &WFIGHTTS_cameraSide, WFIGHTTS_cameraPicks, nullptr, side, pick, -1);
}

// Having no side pointer, this list reports a cancel as -1 in the result.
Task* WFIGHTTS_createStageList(int32_t* result) {
    return (Task*)createList(LIST_STAGES, 1, nullptr, &WFIGHTTS_stageCursor, &WFIGHTTS_stageScroll, nullptr, result, -1);
}

Task* WFIGHTTS_createMotionList(int32_t* side, int32_t* motion) {
    BattleTestCursors& s = WFIGHTTS_motionCursors;
    return (Task*)createList(LIST_MOTIONS, 2, &s.side, s.cursor, s.scroll, side, motion, BENCH_LIST_ID);
}

Task* WFIGHTTS_createEffectList(int32_t* side, int32_t* effect) {
    BattleTestCursors& s = WFIGHTTS_effectCursors;
    return (Task*)createList(LIST_EFFECTS, 2, &s.side, s.cursor, s.scroll, side, effect, BENCH_LIST_ID);
}

void WFIGHTTS_updateList(Task* task, Task** children) {
    BattleTestList* l = (BattleTestList*)task;
    if (task->state == TASK_FIRST) {
        fill(l);
        // Windows are made for the rows in use, but slots are always BENCH_ROWS apart per column.
        // Short columns leave null slots, which redraw skips.
        for (int32_t c = 0; c < l->columns; c++)
            for (int32_t row = 0; row < l->shown[c]; row++)
                children[c * BENCH_ROWS + row] = (Task*)createTextWindow(
                    BENCH_LIST_LAYER, 1, (int16_t)(c == 0 ? LEFT_X : RIGHT_X), (int16_t)(ROW_Y + ROW_STEP * row));
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    handlePad(l);
    // handlePad may just have closed the list, so the state is tested again before drawing.
    if (task->state == TASK_RUNNING) redraw(l, children);
}
