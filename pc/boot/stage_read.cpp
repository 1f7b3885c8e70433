// Reading a running stage's live tables into a stage record: the actors and
// their talks, the trigger slots, the events with their scripts and talk
// previews, and the battle set. A table the field installed from game data
// is read only within its installed length, since such a table may lack its
// end row; tables the program built carry theirs.
#include "pc/stage_patch_hook.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "pc/stage_codes.h"
#include "pc/stage_data.h"
#include "pc/stage_lookups.h"

#include <cstdlib>

namespace {

enum {
    ACTORS_MAX = 256,
    TALKS_MAX = 64,
    PAIRS_MAX = 64,
    SLOTS_MAX = 512,
    EVENTS_MAX = 1024,
    SLOT_TYPE_MAX = 14,
    FIELD_AREAS = 4,
};

// Records of that size readable from p: the readers' outer limit, or less
// within an installed list.
size_t bounded(const void* p, size_t size, size_t outer) {
    const size_t known = fieldDataRecordsAt(p, size);
    return known < outer ? known : outer;
}

// Pairs of a code list readable from p.
int pairsAt(const void* p) {
    const size_t bytes = fieldDataBytesAt(p);
    return bytes && bytes / 4 < PAIRS_MAX ? (int)(bytes / 4) : PAIRS_MAX;
}

int listFrom(SdList* l, const CodePair* codes) {
    const uint16_t* w = reinterpret_cast<const uint16_t*>(codes);
    return sdListFromCodes(l, w, w ? pairsAt(w) : 0);
}

bool readTalks(const FieldState* f, const FieldActorEntry* e, SdActor* a, int withText) {
    if (!e->talks) return true;
    const size_t count = bounded(e->talks, sizeof(FieldTalk), TALKS_MAX);
    for (size_t k = 0; k < count; k++) {
        const FieldTalk& in = e->talks[k];
        SdTalk* t = sdActorAddTalk(a);
        if (!t) return false;
        t->entry = in.entry;
        if (listFrom(&t->cond, in.conditions) || listFrom(&t->actions, in.actions)) return false;
        if (withText && f->textFile) {
            char* line = pcStageLine(f->textFile, in.entry);
            const int bad = line ? sdTalkSetPreview(t, line) : 0;
            free(line);
            if (bad) return false;
        }
        if (!in.conditions) break;
    }
    return true;
}

bool hasPreview(const SdEvent* e, int32_t entry) {
    for (int32_t i = 0; i < e->npreviews; i++)
        if (e->previews[i].entry == entry) return true;
    return false;
}

}  // namespace

void pcStageReadActors(const FieldState* f, SdStage* s, int withText, int32_t* highest) {
    FieldActorEntry* const* list = f->actors;
    if (!list) return;
    const size_t count = bounded(list, sizeof(FieldActorEntry*), ACTORS_MAX);
    for (size_t i = 0; i < count && list[i]; i++) {
        const FieldActorEntry* e = list[i];
        SdActor* a = sdStageAddActor(s);
        if (!a) return;
        a->character = e->id;
        a->image = e->image;
        a->x = e->x;
        a->y = e->y;
        a->dir = e->dir;
        if (highest && e->image > *highest) *highest = e->image;
        if (listFrom(&a->cond, e->conditions) || !readTalks(f, e, a, withText)) return;
    }
}

void pcStageReadSlots(const FieldState* f, SdStage* s) {
    const StageSlot* rows = f->slots;
    if (!rows) return;
    const size_t count = bounded(rows, sizeof(StageSlot), SLOTS_MAX);
    for (size_t i = 0; i < count && rows[i].type != 0; i++) {
        const StageSlot& r = rows[i];
        if (r.type > SLOT_TYPE_MAX) {
            sdStageAddNote(s, "the slot table has no end row in the source: the export stops at its last valid record.");
            return;
        }
        SdSlot* slot = sdStageAddSlot(s);
        if (!slot) return;
        slot->type = r.type;
        slot->arg = r.arg;
        slot->x = r.x;
        slot->y = r.y;
        slot->dir = r.dir;
        slot->hideAnim = r.hideAnim;
        slot->place = r.place;
        slot->placeArg = r.placeArg;
        slot->facing = -1;
        uint16_t codes[5];
        int pairs = 0;
        while (pairs < 2 && r.conditions[2 * pairs] != CODE_LIST_END) {
            codes[2 * pairs] = r.conditions[2 * pairs];
            codes[2 * pairs + 1] = r.conditions[2 * pairs + 1];
            pairs++;
        }
        codes[2 * pairs] = CODE_LIST_END;
        if (pairs && sdListFromCodes(&slot->cond, codes, pairs)) return;
    }
}

void pcEventPreviews(SdEvent* e, int32_t file, int32_t block) {
    if (!e->hasScript || e->nscript <= 0) return;
    const int talks = scScriptTalks(e->script, e->nscript, nullptr, 0);
    if (talks <= 0) return;
    int* offsets = static_cast<int*>(malloc(sizeof(int) * (size_t)talks));
    if (!offsets) return;
    scScriptTalks(e->script, e->nscript, offsets, talks);
    for (int i = 0; i < talks; i++) {
        if (offsets[i] + 2 >= e->nscript) break;
        const int32_t entry = e->script[offsets[i] + 2];
        if (hasPreview(e, entry)) continue;
        char* line = pcStageLineIn(file, block, entry);
        if (line) sdEventAddPreview(e, entry, line);
        free(line);
    }
    free(offsets);
}

void pcStageReadEvents(const FieldState* f, SdStage* s, int withText) {
    const FieldEvent* list = f->events;
    if (!list) return;
    const size_t count = bounded(list, sizeof(FieldEvent), EVENTS_MAX);
    for (size_t i = 0; i < count && list[i].id != -1; i++) {
        const FieldEvent& in = list[i];
        SdEvent* e = sdStageAddEvent(s);
        if (!e) return;
        e->id = in.id;
        if (in.text) {
            e->hasText = 1;
            e->textFile = (int32_t)((uint32_t)in.text >> 16);
            e->textEntry = in.text & 0xFFFF;
        }
        e->hasStart = in.start != nullptr;
        e->hasEnd = in.end != nullptr;
        if (in.script) {
            const size_t bytes = fieldDataBytesAt(in.script);
            const int avail = bytes ? (int)(bytes / sizeof(int16_t) < 0x7FFFFFFF ? bytes / sizeof(int16_t) : 0x7FFFFFFF) : -1;
            if (sdEventSetScriptIn(e, reinterpret_cast<const uint16_t*>(in.script), avail)) return;
        }
        if (withText && e->hasText) pcEventPreviews(e, LANGUAGE + e->textFile, e->textEntry);
    }
}

void pcStageReadBattles(const FieldState* f, SdStage* s) {
    // The set is the one the setup left for the field, which starts its
    // battles from it whatever its serial and key say: a setup that picks by
    // the place has already picked (or left none).
    const FieldBattles* set = f->battles;
    if (!set) return;
    SdBattles* b = &s->battles;
    b->place = set->id;
    b->serial = set->serial;
    // An area without a list has no battles; the areas a patch counts end
    // at the last with one, and a set without lists starts none.
    for (int a = 0; a < FIELD_AREAS; a++) {
        const BattleList* l = set->battles[a];
        if (!l) continue;
        b->present = 1;
        b->nareas = a + 1;
        b->areas[a].rate = l->count;
        for (int k = 0; k < SD_AREA_BATTLES; k++)
            if (const AreaBattle* battle = l->battles[k])
                b->areas[a].b[k] = SdAreaBattle{battle->encounter, battle->stage, battle->music};
    }
}
