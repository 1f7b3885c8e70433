// Installing a patched stage: each changed kind of the stage record built
// in the field's own table form, in the spare one of two buffers, and the
// field state pointed at it. A buffer is freed only when it is built into
// again, two installations later, so no table the field may still hold goes
// away under it.
#include "pc/stage_install.h"

#include "engine/conditions.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_catches.h"
#include "pc/stage_codes.h"
#include "pc/stage_data.h"
#include "pc/stage_mod_ops.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// LIST_END closes a code list, FIELD_AREAS is how many list pointers the battle record itself has
// room for, and the SPOT_ values dress the marker object that pcSpotsInstall adds.
enum { LIST_END = 0xFFFF, FIELD_AREAS = 4, SPOT_MARGIN = 100, SPOT_DEPTH = 4, SPOT_FRAME = 56 };

// The actors have a pair of their own because pcActorsInstall flips it at once, while the stage
// pair flips only when the caller runs pcStageBufSwap.
PcActorBuf sActorBuf[2];
int sActorBufNow;
PcStageBuf sStageBuf[2];
int sStageBufNow;

// Must agree with what pcCodesPut writes: an unset list takes no words, a set but empty one still
// takes its end word.
int32_t listWords(const SdList& l) { return l.set ? l.n + 1 : 0; }

// The set's list pointers: four in the field's record, more where the
// allocation was grown for added areas.
BattleList** listPointers(FieldBattles* set) {
    // Goes by byte offset so that the index may pass the declared array; this holds only for a set
    // allocated with the extra pointers, as pcBattlesInstall does.
    return reinterpret_cast<BattleList**>(reinterpret_cast<char*>(set) + offsetof(FieldBattles, battles));
}

// The stage's own events now in the field (the list a patched list starts
// from), bounded by what the field knows of it.
int32_t ownEventCount(const FieldEvent* list) {
    if (!list) return 0;
    // Keeps the count inside the known records even when no -1 id ends the list.
    const size_t bound = fieldDataRecordsAt(list, sizeof(FieldEvent));
    int32_t n = 0;
    while ((size_t)n < bound && n < 1024 && list[n].id != -1) n++;
    return n;
}

void traceNewEvent(const SdEvent& e, int32_t file, int32_t entry) {
    ScBuf json = {};
    scScriptToJson(e.script, e.nscript, &json);
    const char* name = smEventName(e.id);
    plogLine(kLogStages, "event %d%s%s: text file %d entry %d, script %s\n", e.id, name ? " " : "", name ? name : "", file,
             entry, json.b && !json.bad ? json.b : "[]");
    scFree(&json);
}

}  // namespace

// Null also answers a zero count, so a caller must either ask for one more than it needs or accept
// null when it has nothing to store.
void* pcZalloc(size_t count, size_t size) { return count && size ? calloc(count, size) : nullptr; }

// Null means the list was not given, which differs from an empty one, returned as a lone end word.
// The words {5, 1} become 5, 1, 0xFFFF and move the cursor by three. Nothing is bounded here, so
// the caller must have counted the room first.
const CodePair* pcCodesPut(uint16_t** pos, const SdList* list) {
    if (!list->set) return nullptr;
    uint16_t* at = *pos;
    if (list->n > 0) memcpy(at, list->w, sizeof(uint16_t) * (size_t)list->n);
    at[list->n > 0 ? list->n : 0] = LIST_END;
    *pos = at + (list->n > 0 ? list->n : 0) + 1;
    return reinterpret_cast<const CodePair*>(at);
}

// The four blocks point into each other and go together; the reset to null lets an emptied buffer
// be freed again.
void pcActorBufFree(PcActorBuf* b) {
    free(b->list);
    free(b->entries);
    free(b->talks);
    free(b->codes);
    *b = PcActorBuf{};
}

void pcStageBufFree(PcStageBuf* b) {
    free(b->slots);
    free(b->events);
    free(b->scripts);
    free(b->battles);
    free(b->lists);
    free(b->areas);
    free(b->objects);
    *b = PcStageBuf{};
}

// Counts everything first and then fills whole arrays, since the entries keep pointers into them
// and no array may move later. On failure the buffer is left empty.
int pcActorsBuild(const SdStage* s, PcActorBuf* b) {
    pcActorBufFree(b);
    size_t talks = 0, words = 0;
    for (int32_t i = 0; i < s->nactors; i++) {
        const SdActor& a = s->actors[i];
        // The extra talk leaves room for a closing record behind each actor's talks.
        talks += (size_t)a.ntalks + 1;
        words += (size_t)listWords(a.cond) + 1;
        for (int32_t t = 0; t < a.ntalks; t++)
            words += (size_t)listWords(a.talks[t].cond) + (size_t)listWords(a.talks[t].actions) + 2;
    }
    const size_t n = (size_t)(s->nactors > 0 ? s->nactors : 0);
    // The extra place holds the closing null, and keeps a stage with no actors from looking like a
    // failed allocation.
    b->list = static_cast<FieldActorEntry**>(pcZalloc(n + 1, sizeof(FieldActorEntry*)));
    b->entries = static_cast<FieldActorEntry*>(pcZalloc(n + 1, sizeof(FieldActorEntry)));
    b->talks = static_cast<FieldTalk*>(pcZalloc(talks + 1, sizeof(FieldTalk)));
    b->codes = static_cast<uint16_t*>(pcZalloc(words + 1, sizeof(uint16_t)));
    if (!b->list || !b->entries || !b->talks || !b->codes) {
        pcActorBufFree(b);
        return 0;
    }
    FieldTalk* talk = b->talks;
    uint16_t* codes = b->codes;
    for (size_t i = 0; i < n; i++) {
        const SdActor& a = s->actors[i];
        FieldActorEntry* e = &b->entries[i];
        e->conditions = pcCodesPut(&codes, &a.cond);
        e->id = (int16_t)a.character;
        e->image = (int16_t)a.image;
        e->x = (int16_t)a.x;
        e->y = (int16_t)a.y;
        e->dir = (int16_t)a.dir;
        // An actor without talks keeps a null pointer. When the last talk has conditions, the
        // zeroed record after it is skipped over and so closes the list.
        if (a.ntalks > 0) {
            e->talks = talk;
            for (int32_t t = 0; t < a.ntalks; t++, talk++) {
                talk->conditions = pcCodesPut(&codes, &a.talks[t].cond);
                talk->actions = pcCodesPut(&codes, &a.talks[t].actions);
                talk->entry = a.talks[t].entry;
            }
            // The field takes the talk without conditions as the last one.
            if (a.talks[a.ntalks - 1].cond.set) talk++;
        }
        b->list[i] = e;
    }
    b->list[n] = nullptr;
    return 1;
}

// The flip and the new pointer come only after a complete build, so a failure leaves the field on
// its present actors.
int pcActorsInstall(const SdStage* s) {
    PcActorBuf* b = &sActorBuf[sActorBufNow ^ 1];
    if (!pcActorsBuild(s, b)) return 0;
    sActorBufNow ^= 1;
    FIELDSTG_state.actors = b->list;
    return 1;
}

const PcActorBuf* pcActorBufNow() { return &sActorBuf[sActorBufNow]; }

void pcSlotPut(const SdSlot& in, StageSlot* out) {
    out->type = (uint16_t)in.type;
    out->arg = (uint16_t)in.arg;
    out->x = (uint16_t)in.x;
    out->y = (uint16_t)in.y;
    out->dir = (uint16_t)in.dir;
    out->hideAnim = (uint16_t)in.hideAnim;
    out->place = (uint16_t)in.place;
    out->placeArg = (uint16_t)in.placeArg;
    for (int p = 0; p < 2; p++) {
        // A pair counts only when both its words are there: {7, 1} fills the first pair and leaves
        // the second as 0xFFFF, 0. Words past the fourth are not copied.
        const bool has = in.cond.set && in.cond.n >= 2 * (p + 1);
        out->conditions[2 * p] = has ? in.cond.w[2 * p] : (uint16_t)LIST_END;
        out->conditions[2 * p + 1] = has ? in.cond.w[2 * p + 1] : 0;
    }
}

// Fills only the buffer's slots and leaves the field's slot pointer alone, but the slot areas are
// replaced at once.
int pcSlotsInstall(const SdStage* s, PcStageBuf* b) {
    const size_t n = (size_t)(s->nslots > 0 ? s->nslots : 0);
    b->slots = static_cast<StageSlot*>(pcZalloc(n + 1, sizeof(StageSlot)));
    if (!b->slots) return 0;
    // Waits for the allocation, so running out of memory does not lose the areas in use.
    pcSlotAreasClear();
    for (size_t i = 0; i < n; i++) {
        const SdSlot& in = s->slots[i];
        pcSlotPut(in, &b->slots[i]);
        if (in.hasArea) pcSlotAreaAdd(PcSlotArea{(int32_t)i, in.ax, in.ay, in.aw, in.ah, in.facing});
    }
    return 1;
}

// Reads the field's current events for their native handlers, so it must run before the field is
// pointed at the new list.
int pcEventsInstall(const SdStage* s, PcStageBuf* b) {
    const size_t n = (size_t)(s->nevents > 0 ? s->nevents : 0);
    size_t words = 0;
    for (size_t i = 0; i < n; i++)
        if (s->events[i].hasScript) words += (size_t)s->events[i].nscript;
    b->events = static_cast<FieldEvent*>(pcZalloc(n + 1, sizeof(FieldEvent)));
    b->scripts = static_cast<int16_t*>(pcZalloc(words + 1, sizeof(int16_t)));
    if (!b->events || !b->scripts) return 0;
    const FieldEvent* own = FIELDSTG_state.events;
    const int32_t ownCount = ownEventCount(own);
    int32_t pos = 0;
    int16_t* script = b->scripts;
    const bool trace = plogOn(kLogStages, PLOG_TRACE);
    for (size_t i = 0; i < n; i++) {
        const SdEvent& e = s->events[i];
        FieldEvent& out = b->events[i];
        out.id = e.id;
        // Handlers are matched by order, not by id: with own events A, B and a list A, N, B where
        // N is new, B still takes the second pair. The stage's own events must therefore all be
        // present in their first order.
        if (!e.isNew && pos < ownCount) {
            out.start = own[pos].start;
            out.end = own[pos].end;
            pos++;
        }
        if (e.hasScript && e.nscript > 0) {
            memcpy(script, e.script, sizeof(int16_t) * (size_t)e.nscript);
            out.script = script;
            script += e.nscript;
        }
        // The file goes in the high half and the entry in the low: file 3, entry 5 gives 196613.
        // Unsigned arithmetic keeps large file numbers from overflowing.
        out.text = e.hasText ? (int32_t)((uint32_t)e.textFile * 65536u + ((uint32_t)e.textEntry & 0xFFFFu)) : 0;
        if (e.isNew && e.hasScript && trace) traceNewEvent(e, e.textFile, e.textEntry);
    }
    b->events[n].id = -1;
    return 1;
}

int pcBattlesInstall(const SdStage* s, PcStageBuf* b) {
    const int32_t areas = s->battles.nareas > 0 ? s->battles.nareas : 0;
    // Six areas need two pointers beyond the record's four; with fewer than four the remaining
    // pointers stay null.
    const size_t extra = areas > FIELD_AREAS ? (size_t)(areas - FIELD_AREAS) : 0;
    b->battles = static_cast<FieldBattles*>(pcZalloc(1, sizeof(FieldBattles) + extra * sizeof(BattleList*)));
    b->lists = static_cast<BattleList*>(pcZalloc((size_t)areas, sizeof(BattleList)));
    b->areas = static_cast<AreaBattle*>(pcZalloc((size_t)areas * AREA_BATTLES, sizeof(AreaBattle)));
    // Without areas both arrays are null by design, which is no failure.
    if (!b->battles || (areas && (!b->lists || !b->areas))) return 0;
    b->battles->serial = s->battles.serial;
    b->battles->id = s->battles.place;
    BattleList** lists = listPointers(b->battles);
    for (int32_t a = 0; a < areas; a++) {
        BattleList* l = &b->lists[a];
        l->count = s->battles.areas[a].rate;
        for (int k = 0; k < AREA_BATTLES; k++) {
            AreaBattle* battle = &b->areas[a * AREA_BATTLES + k];
            battle->encounter = s->battles.areas[a].b[k].encounter;
            battle->stage = s->battles.areas[a].b[k].stage;
            battle->music = s->battles.areas[a].b[k].music;
            l->battles[k] = battle;
        }
        lists[a] = l;
    }
    return 1;
}

// Starts from the objects now in the field, so running it on a list that already has the spots
// would add them twice.
int pcSpotsInstall(const SdStage* s, PcStageBuf* b) {
    const StageTile* own = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(own);
    const int32_t spots = s->nspots > 0 ? s->nspots : 0;
    b->objects = static_cast<StageTile*>(pcZalloc((size_t)(count + spots) + 1, sizeof(StageTile)));
    if (!b->objects) return 0;
    if (count) memcpy(b->objects, own, sizeof(StageTile) * (size_t)count);
    for (int32_t i = 0; i < spots; i++) {
        // Spots go behind the existing objects, whose indices stay as they were: after 12 objects
        // the first spot is number 12.
        StageTile& t = b->objects[count + i];
        t.visible = 1;
        t.anim = MAP_OBJECT_MARKER;
        t.margin = SPOT_MARGIN;
        t.depth = SPOT_DEPTH;
        t.frame = SPOT_FRAME;
        t.x = (int16_t)s->spots[i].x;
        t.y = (int16_t)s->spots[i].y;
        t.sortY = (int16_t)s->spots[i].y;
    }
    return 1;
}

// Call this before the builders; a second call without a swap returns the same buffer and drops
// what was built in it. That also clears a build that failed halfway.
PcStageBuf* pcStageBufSpare() {
    PcStageBuf* b = &sStageBuf[sStageBufNow ^ 1];
    pcStageBufFree(b);
    return b;
}

// Belongs after the field has been pointed at the new tables; without it the next pcStageBufSpare
// would free the ones in use.
void pcStageBufSwap() { sStageBufNow ^= 1; }
