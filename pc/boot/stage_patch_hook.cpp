// The stage patch step: at every field stage start, after the stage's own
// setup and start (and the emptied catch lists), the trace of the lists the
// data folder gave it (or the window's notice that it gave none), then the
// mods' patches of that stage are applied to a copy of its live tables and
// each changed kind is installed in the field; and the trace of the
// installed actors.
#include "pc/stage_patch_hook.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_actors.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/boot_seed.h"
#include "pc/data_notice.h"
#include "pc/mod_stages.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_apply.h"
#include "pc/stage_catches.h"
#include "pc/stage_data.h"
#include "pc/stage_install.h"
#include "pc/stage_lists_files.h"
#include "pc/stage_objects_files.h"
#include "pc/stage_lookups.h"
#include "pc/stage_mod_boot.h"
#include "pc/stage_mods.h"
#include "pc/mod_characters.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Runs the patch step of a stage start: it traces what the data folder supplied, finds the stage,
// copies its live tables into an SdStage, has the patches applied to that copy and installs the
// kinds the report counts as changed. Actors are installed on their own, while slots, events,
// battles and hidden spots share one spare buffer that is swapped once they are in place. The
// copying step and the choice of an actor's talk are separate functions, so other code can use
// them without installing anything.
enum { TALKS_LOOKED_AT = 1001 };

// Returns null when no row has this start function, which pcStagePatchRun takes as the sign of a
// mod stage.
const SdSetup* setupOfStart(StageInitFn start) {
    for (const SdSetup* s = SD_SETUPS; s->name; s++)
        if (s->start == start) return s;
    return nullptr;
}

// Installs the kinds the report says changed; 1 when the actors were installed.
void install(const char* name, SdStage* s, const SmReport& r) {
    // Counts only the kinds that go through the spare buffer; actors, fishing and prize lists take
    // other paths and are left out.
    const int others = r.slotsPatched + r.slotsAdded + r.slotsRemoved + r.eventsPatched + r.eventsAdded +
                       r.battlesPatched + r.areasAdded + r.spotsAdded;
    if (r.fishingSet + r.prizesSet > 0) pcCatchesTake(s);
    // Remembers that the actor branch has already seeded the items, so the branch below does not
    // do it a second time.
    bool seeded = false;
    if (r.patched + r.added + r.removed > 0) {
        pcImagesInstall(s);
        if (pcActorsInstall(s)) {
            pcSeedItems();
            pcSeedTechs();
            seeded = true;
            // The trace and the talk hook both work on the installed buffer, so they have to come
            // after pcActorsInstall succeeds.
            if (plogOn(kLogStages, PLOG_TRACE)) pcActorsTrace(name, pcActorBufNow(), s->nactors);
            pcApplyTalkHook(name, pcActorBufNow(), s->nactors);
        }
    }
    if (others > 0) {
        FieldState& f = FIELDSTG_state;
        PcStageBuf* b = pcStageBufSpare();
        // Each field pointer moves only when its kind changed and its install succeeded; otherwise
        // the field keeps the list it had. The swap comes after all four, since they fill the same
        // buffer b.
        if (r.slotsPatched + r.slotsAdded + r.slotsRemoved > 0 && pcSlotsInstall(s, b)) f.slots = b->slots;
        if (r.eventsPatched + r.eventsAdded > 0 && pcEventsInstall(s, b)) f.events = b->events;
        if (r.battlesPatched + r.areasAdded > 0 && pcBattlesInstall(s, b)) f.battles = b->battles;
        if (r.spotsAdded > 0 && pcSpotsInstall(s, b)) f.objects = b->objects;
        pcStageBufSwap();
        if (!seeded) pcSeedItems();
    }
    if (plogOn(kLogStages, PLOG_MODS)) {
        plogLine(kLogStages, "%s: %d character(s) patched, %d added, %d removed, %d skipped, %d conflict(s); %d in the list now%s\n",
                 name, r.patched, r.added, r.removed, r.skipped, r.conflicts, s->nactors,
                 r.texts > 0 ? "; named texts resolved" : "");
        if (others > 0)
            plogLine(kLogStages,
                     "%s: slots %d patched, %d added, %d removed; events %d patched, %d added; battles %d patched, %d "
                     "area(s) added; fishing %d set, hidden spots %d added, %d prize list(s)\n",
                     name, r.slotsPatched, r.slotsAdded, r.slotsRemoved, r.eventsPatched, r.eventsAdded,
                     r.battlesPatched, r.areasAdded, r.fishingSet, r.spotsAdded, r.prizesSet);
    }
}

// What the data folder's files put on the stage now, on the trace: the
// characters with the talk each would say, the slots, the events, the map
// objects and the field image.
void traceSupplied(const SdSetup* row) {
    // Nothing is traced for a stage without a setup row, or when neither its lists nor its objects
    // were supplied.
    if (!row || !(pcStageListsSupplied(row->number) || pcStageObjectsSupplied(row->number)) ||
        !plogOn(kLogStages, PLOG_TRACE))
        return;
    const FieldState& f = FIELDSTG_state;
    // The record count bounds the walk in case the end mark, a zero margin, is missing. The lists
    // below are bounded the same way, each with its own end mark.
    const size_t objects = f.objects ? fieldDataRecordsAt(f.objects, sizeof(StageTile)) : 0;
    for (size_t i = 0; i < objects && f.objects[i].margin != 0; i++) {
        const StageTile& t = f.objects[i];
        plogLine(kLogStages, "%s object %d: %s anim %d frame %d at (%d, %d)\n", row->name, (int)i,
                 t.visible ? "visible" : "hidden", t.anim, t.frame, t.x, t.y);
    }
    if (f.images && fieldDataBytesAt(f.images) >= sizeof(FieldImage)) {
        const FieldImage& m = f.images->field;
        plogLine(kLogStages, "%s field image: shadow page (%d, %d) at (%d, %d), cover page (%d, %d) at (%d, %d)\n",
                 row->name, m.shadow.x, m.shadow.y, m.shadow.u, m.shadow.v, m.x, m.y, m.u, m.v);
    }
    // Wraps the live list in a temporary buffer record so that pcActorsTrace can print it like an
    // installed one; only the list pointer is set.
    PcActorBuf actors = {};
    actors.list = f.actors;
    const size_t actorBound = f.actors ? fieldDataRecordsAt(f.actors, sizeof(FieldActorEntry*)) : 0;
    int32_t n = 0;
    while ((size_t)n < actorBound && f.actors[n]) n++;
    pcActorsTrace(row->name, &actors, n);
    const size_t slots = f.slots ? fieldDataRecordsAt(f.slots, sizeof(StageSlot)) : 0;
    for (size_t i = 0; i < slots && f.slots[i].type != 0; i++) {
        const StageSlot& s = f.slots[i];
        plogLine(kLogStages, "%s slot %d: type %d arg %d to (%d, %d) dir %d\n", row->name, (int)i, s.type, s.arg, s.x, s.y,
                 s.dir);
    }
    const size_t events = f.events ? fieldDataRecordsAt(f.events, sizeof(FieldEvent)) : 0;
    for (size_t i = 0; i < events && f.events[i].id != -1; i++)
        plogLine(kLogStages, "%s event %d: %s\n", row->name, f.events[i].id, f.events[i].script ? "a script" : "native");
}

}  // namespace

void pcStagePatchRun() {
    FieldState& f = FIELDSTG_state;
    const SdSetup* row = f.stageInit ? setupOfStart(f.stageInit) : nullptr;
    // The trace runs before any patch, so it shows the stage as it was supplied. It and the notice
    // come before the patch count test, so they also happen with no mods loaded.
    traceSupplied(row);
    if (row) dataNoticeStageStart(row->number);
    if (smPatchCount() == 0 || !f.stageInit) return;
    pcModVarsPreset();
    // A start function no setup row has is the mod stage start: the stage is
    // the mod stage of the current mode.
    const int32_t mode = GAME.funcs.getMode();
    const MsStage* mod = row ? nullptr : msByMode(mode);
    if (!row && !mod) return;
    const int number = row ? row->number : msNumberOfMode(mode);
    if (!smHasPatches(number)) return;
    // The patches work on this copy, so the live tables stay as they are until install. The copy
    // is freed whether or not anything was applied.
    SdStage s = {};
    pcStagePatchBase(number, mod != nullptr, 1, &s);
    SmReport r = {};
    if (smApplyStage(s.number, &s, &r)) install(row ? row->name : mod->key, &s, r);
    sdStageFree(&s);
}

// Fills a zeroed record from the current field state, so the stage has to be set up before the
// call. pcStageVariants relies on this too, calling it after each setup it tries.
void pcStagePatchBase(int number, int modStage, int withText, SdStage* s) {
    const FieldState& f = FIELDSTG_state;
    s->number = number;
    // A mod stage gets its battle set's place and serial here, before the battles are read.
    if (modStage) {
        s->battles.present = 1;
        s->battles.place = GAME.place;
        s->battles.serial = 1;
    }
    // Takes the language offset back out of the file number: with LANGUAGE 2, a live number of 702
    // is stored as 700. A zero live number becomes -1, for no text file.
    s->textFile = f.textFile ? f.textFile - LANGUAGE : -1;
    int32_t highest = 1;
    pcStageReadActors(&f, s, 0, &highest);
    pcStageReadSlots(&f, s);
    pcStageReadEvents(&f, s, withText);
    pcStageReadBattles(&f, s);
    // highest starts at 1, so a stage whose actors raise it no further has 0 images, while a
    // highest of 4 gives 3.
    s->nimages = highest > 1 ? highest - 1 : 0;
}

// The first talk in list order whose conditions hold wins, and one without conditions always
// holds, so talks after it are never reached. The index is -1 when nothing is chosen, and the
// search gives up after TALKS_LOOKED_AT entries.
const FieldTalk* pcTalkChosen(const FieldActorEntry* e, int32_t* index) {
    if (index) *index = -1;
    if (!e || !e->talks) return nullptr;
    for (int32_t k = 0; k < TALKS_LOOKED_AT; k++) {
        const FieldTalk* t = &e->talks[k];
        if (!t->conditions || checkConditions(t->conditions)) {
            if (index) *index = k;
            return t;
        }
    }
    return nullptr;
}

void pcActorsTrace(const char* name, const PcActorBuf* b, int32_t n) {
    // Empties the text cache so that the lines traced here come from a fresh load of the file.
    pcStageTextDrop();
    // Stops at n or at the first null entry, whichever comes first.
    for (int32_t i = 0; i < n && b->list && b->list[i]; i++) {
        const FieldActorEntry* e = b->list[i];
        // The conditions are checked at the moment of the trace, so the result holds for the
        // current game state only.
        const bool created = !e->conditions || checkConditions(e->conditions);
        char head[256];
        snprintf(head, sizeof head, "%s actor %d: character %d image %d at (%d, %d) dir %d: %s", name, i, e->id,
                 e->image, e->x, e->y, e->dir, created ? "created" : "not created now");
        if (!e->talks) {
            plogLine(kLogStages, "%s; no talks\n", head);
            continue;
        }
        int32_t index = -1;
        const FieldTalk* t = pcTalkChosen(e, &index);
        const int32_t entry = t ? t->entry : 0;
        // Stays null when no talk is chosen, the stage has no text file or the entry cannot be
        // read; the talk is then logged without its words.
        char* line = t && FIELDSTG_state.textFile ? pcStageLine(FIELDSTG_state.textFile, entry) : nullptr;
        plogLine(kLogStages, "%s; says talk %d (entry %d)%s%s\n", head, index, entry, line ? ": " : "", line ? line : "");
        // The decoded line belongs to this caller, and free accepts the null case.
        free(line);
    }
}
