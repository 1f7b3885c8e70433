// Applying stage patch records to a stage copy, after the actors: trigger
// slots (patched, added by key, switched off), events (scripts, texts, added
// events), battle areas, and the catch lists and hidden spots patches add.
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_apply_internal.h"
#include "pc/stage_patch_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kSlotFields[] = {"type", "arg",   "x",        "y",          "dir",
                                   "hideAnim", "place", "placeArg", "conditions", "area"};
enum {
    SLOT_FIELDS = 10,
    SLOT_OFF = 15,
    KIND_SLOT_GAUGE = 7,
    GAUGE_ITEM_CODE = 0x8005,
    SPOTS_MAX = 64,
    TEXT_WHOLE = 0xFFFF,
};

// A slot while patches are being applied. orig is its index in the stage's table, or -1 for one
// added by a patch, and setBy holds, field by field, the mod that last set it.
struct SlotWork {
    SdSlot a;
    int32_t orig;
    const char* key;
    int removed;
    int touched;  // bit 0 changed, bit 1 counted as patched
    const char* setBy[SLOT_FIELDS];
};

struct SlotList {
    SlotWork* v;
    int32_t n;
};

void slotLabel(char* out, size_t cap, int32_t index, const char* key) {
    if (key) snprintf(out, cap, "slot \"%s\"", key);
    else snprintf(out, cap, "slot %d", index);
}

// With a key, the key alone decides and the index is ignored. Without one the index is compared
// with orig, so a non-negative index finds a slot of the stage's own table and not an added one,
// whose orig is -1.
SlotWork* findSlot(SlotList& l, int32_t index, const char* key) {
    for (int32_t i = 0; i < l.n; i++)
        if (key ? l.v[i].key && strcmp(l.v[i].key, key) == 0 : l.v[i].orig == index) return &l.v[i];
    return nullptr;
}

// Sets the entry's fields on t; the number of fields set.
int slotSet(const SmApply& a, const SmFile* f, const SmSlotEdit* e, SlotWork* t, bool patch, const char* lab) {
    int set = 0;
    for (int b = 0; b < SLOT_FIELDS; b++) {
        if (!(e->mask & (1u << b))) continue;
        int32_t arg = e->v[SM_S_ARG];
        // A target stage given instead of a number is turned into its game mode by the host. With
        // no mode this field is skipped with a notice, while the entry's other fields still apply.
        if (b == SM_S_ARG && e->stage > 0) {
            const SmHost* host = smHostNow();
            arg = host->stageMode ? host->stageMode(e->stage) : 0;
            if (arg <= 0) {
                char why[SM_STAGE_LABEL_CAP + 64];
                snprintf(why, sizeof why, "stage %s has no game mode the port can leave for",
                         smStageLabel(e->stage).text);
                smSkip(a, f, lab, why);
                continue;
            }
        }
        if (patch) smSetBy(a, f->mod, lab, kSlotFields[b], &t->setBy[b]);
        else t->setBy[b] = f->mod;
        SdSlot* s = &t->a;
        switch (b) {
            case SM_S_TYPE: s->type = e->v[b]; break;
            case SM_S_ARG: s->arg = arg; break;
            case SM_S_X: s->x = e->v[b]; break;
            case SM_S_Y: s->y = e->v[b]; break;
            case SM_S_DIR: s->dir = e->v[b]; break;
            case SM_S_HIDE_ANIM: s->hideAnim = e->v[b]; break;
            case SM_S_PLACE: s->place = e->v[b]; break;
            case SM_S_PLACE_ARG: s->placeArg = e->v[b]; break;
            case SM_S_CONDITIONS:
                if (sdListCopy(&s->cond, &e->cond)) {
                    smSkip(a, f, lab, "out of memory");
                    continue;
                }
                break;
            case SM_S_AREA:
                s->hasArea = 1;
                s->ax = e->ax;
                s->ay = e->ay;
                s->aw = e->aw;
                s->ah = e->ah;
                s->facing = e->facing;
                break;
        }
        set++;
    }
    return set;
}

// Handles one slot record in one of two ways. An added slot is built in the first free element of
// the list and joins it when complete. A patch looks up a slot already in the list, so it can also
// change one that an earlier patch added under a key.
void slotEntry(const SmApply& a, const SmFile* f, const SmSlotEdit* e, SlotList& l) {
    char lab[160];
    slotLabel(lab, sizeof lab, e->index, e->key);
    if (e->isAdd) {
        if (findSlot(l, -1, e->key)) {
            smSkip(a, f, lab, "a slot with this key is already there");
            return;
        }
        // The free element exists because smApplySlots makes room for every edit record of the
        // stage. l.n is not raised yet, so a rejected slot leaves no gap and the next one added
        // reuses the element.
        SlotWork* n = &l.v[l.n];
        *n = SlotWork{};
        n->orig = -1;
        n->key = e->key;
        n->a.facing = -1;
        if (slotSet(a, f, e, n, false, lab) > 0 && n->a.type >= 1) {
            l.n++;
            a.rep->slotsAdded++;
        } else {
            free(n->a.cond.w);
        }
        return;
    }
    SlotWork* t = findSlot(l, e->index, e->key);
    if (!t) {
        smSkip(a, f, lab, e->key ? "no slot has this key" : "the stage's table has no slot here at this story progress");
        return;
    }
    if (t->removed) {
        smSkip(a, f, lab, "an earlier patch removed it");
        return;
    }
    // smRemovedHere gets this patch's own removals. They run after its edits, so changing a slot
    // that the same patch takes out would be pointless.
    if (smRemovedHere(a, f, f->srems, f->nsrems, e->index, e->key, lab)) return;
    if (slotSet(a, f, e, t, true, lab) > 0) t->touched |= 1;
    // Bit 1 makes the report count slots and not records: if two patches change slot 3, the first
    // raises slotsPatched and sets both bits, and the second finds bit 1 set.
    if ((t->touched & 1) && !(t->touched & 2)) {
        t->touched |= 2;
        a.rep->slotsPatched++;
    }
}

// Switches the slot off in place. The element stays in the table with type SLOT_OFF, so the slots
// after it keep their indexes, which the key table and the fishing records refer to.
void slotRemove(const SmApply& a, const SmFile* f, const SmRef* r, SlotList& l) {
    char lab[160];
    slotLabel(lab, sizeof lab, r->index, r->key);
    SlotWork* t = findSlot(l, r->index, r->key);
    if (!t) {
        smSkip(a, f, lab, r->key ? "no slot has this key" : "the stage's table has no slot here at this story progress");
        return;
    }
    if (t->removed) return;
    t->removed = 1;
    t->a.type = SLOT_OFF;
    // The condition list goes with the slot. Clearing the struct after the free keeps the later
    // copy into the new table from carrying a dead pointer.
    free(t->a.cond.w);
    t->a.cond = SdList{};
    a.rep->slotsRemoved++;
}

int32_t slotEdits(const SmFile* f) { return f->nsedits; }

SmFieldEntry slotEdit(const SmFile* f, int32_t i) {
    const SmSlotEdit& e = f->sedits[i];
    return {e.index, e.key, e.mask, !e.isAdd};
}

bool recordsHave(int stage, bool (*has)(const SmFile*)) {
    for (int r = 0; r < smPatchCount(); r++)
        if (smPatchAt(r)->stage == stage && has(smPatchAt(r))) return true;
    return false;
}

void eventLabel(char* out, size_t cap, const SmEventEdit* e) {
    if (e->key) snprintf(out, cap, "event \"%s\"", e->key);
    else snprintf(out, cap, "event %d", e->id);
}

// Drops the pending texts of one event.
void dropPending(int32_t event) {
    // Closes the gaps in place and keeps the order of what remains. event is the index in the
    // stage's event array, as passed on from eventEntry, and not the event's id.
    int32_t kept = 0;
    for (int32_t i = 0; i < smPendN; i++)
        if (smPend[i].event != event) smPend[kept++] = smPend[i];
    smPendN = kept;
}

bool notePending(int32_t event, const SmEventEdit* e) {
    for (int32_t t = 0; t < e->nnames; t++) {
        SmPend* p = smGrow(&smPend, &smPendN);
        if (!p) return false;
        *p = SmPend{event, 0, e->nameOff[t], e->nameId[t]};
    }
    return true;
}

// Replaces the event's script with the entry's; false when out of memory.
bool setScript(SdEvent* ev, int32_t index, const SmEventEdit* e) {
    // At least one word is allocated, so an empty script still gets a buffer and null means that
    // memory ran out. The old script is freed further down and survives a failed allocation.
    uint16_t* copy = (uint16_t*)malloc(sizeof(uint16_t) * (size_t)(e->nscript > 0 ? e->nscript : 1));
    if (!copy) return false;
    if (e->nscript > 0) memcpy(copy, e->script, sizeof(uint16_t) * (size_t)e->nscript);
    free(ev->script);
    ev->script = copy;
    ev->nscript = e->nscript;
    ev->hasScript = 1;
    for (int32_t i = 0; i < ev->npreviews; i++) free(ev->previews[i].text);
    free(ev->previews);
    ev->previews = nullptr;
    ev->npreviews = 0;
    // The old script's names are dropped before the new ones are queued; the other way round would
    // throw the new ones away, since both carry the same event index.
    dropPending(index);
    return notePending(index, e);
}

void eventEntry(const SmApply& a, const SmFile* f, const SmEventEdit* e) {
    SdStage* s = a.s;
    char lab[160];
    eventLabel(lab, sizeof lab, e);
    const int32_t id = e->isAdd || e->key ? e->evId : e->id;
    int32_t at = -1;
    for (int32_t i = 0; i < s->nevents && at < 0; i++)
        if (s->events[i].id == id) at = i;
    if (at >= 0 && e->isAdd) {
        smSkip(a, f, lab, "an event with this id is already there");
        return;
    }
    if (at < 0 && !e->isAdd) {
        smSkip(a, f, lab,
               e->key ? "no event has this key" : "the stage's table has no event with this id at this story progress");
        return;
    }
    if (at < 0) {
        SdEvent* ev = sdStageAddEvent(s);
        if (!ev) {
            smSkip(a, f, lab, "out of memory");
            return;
        }
        ev->id = id;
        ev->isNew = 1;
        at = s->nevents - 1;
        a.rep->eventsAdded++;
    } else {
        a.rep->eventsPatched++;
    }
    SdEvent* ev = &s->events[at];
    if (e->hasScript && !setScript(ev, at, e)) {
        smSkip(a, f, lab, "out of memory");
        return;
    }
    const int32_t own = s->textFile >= 0 ? s->textFile : 0;
    // Three cases. Text given by the entry is used, with a negative textFile meaning the stage's
    // own file. An added event, or one whose script names texts, takes TEXT_WHOLE of the stage's
    // file. Otherwise a patched event keeps the text it had.
    if (e->hasText) {
        ev->hasText = 1;
        ev->textFile = e->textFile >= 0 ? e->textFile : own;
        ev->textEntry = e->textEntry;
    } else if (e->isAdd || e->nnames > 0) {
        ev->hasText = 1;
        ev->textFile = own;
        ev->textEntry = TEXT_WHOLE;
    }
}

void battleEntry(const SmApply& a, const SmFile* f, const SmBattleEdit* e) {
    SdBattles* b = &a.s->battles;
    char lab[48], why[120];
    snprintf(lab, sizeof lab, "battles area %d", e->area);
    if (!b->present) {
        smSkip(a, f, lab, "the stage has no battles at this story progress");
        return;
    }
    if (e->isAdd) {
        // Areas are added without gaps: with 2 areas in the stage, a record for area 3 is taken
        // and one for area 4 is refused. Once SD_AREAS_MAX is reached no more are taken.
        if (e->area != b->nareas + 1 || b->nareas >= SD_AREAS_MAX) {
            snprintf(why, sizeof why, "an added area is the next one after the stage's last (%d), here area %d",
                     b->nareas, b->nareas + 1);
            smSkip(a, f, lab, why);
            return;
        }
        SdArea* area = &b->areas[b->nareas++];
        area->rate = e->v[SM_B_RATE];
        memcpy(area->b, e->b, sizeof area->b);
        a.rep->areasAdded++;
        return;
    }
    if (e->area < 1 || e->area > b->nareas) {
        snprintf(why, sizeof why, "the stage has %d area%s", b->nareas, b->nareas == 1 ? "" : "s");
        smSkip(a, f, lab, why);
        return;
    }
    SdArea* area = &b->areas[e->area - 1];
    if (e->mask & (1u << SM_B_RATE)) area->rate = e->v[SM_B_RATE];
    // slots picks the battles of the area and mask the fields to change in them: with slots 5
    // (binary 101), battles 0 and 2 get the values and battle 1 stays as it is.
    for (int j = 0; j < SD_AREA_BATTLES; j++) {
        if (!(e->slots & (1u << j))) continue;
        if (e->mask & (1u << SM_B_ENCOUNTER)) area->b[j].encounter = e->v[SM_B_ENCOUNTER];
        if (e->mask & (1u << SM_B_STAGE)) area->b[j].stage = e->v[SM_B_STAGE];
        if (e->mask & (1u << SM_B_MUSIC)) area->b[j].music = e->v[SM_B_MUSIC];
    }
    a.rep->battlesPatched++;
}

// A fishing default or prize cell copied in, with the notice when another
// mod set it earlier in this application; false when out of memory.
bool takeCell(const SmApply& a, const SmFile* f, int c, bool prize, SdCatchList* to, const char** by) {
    const SdCatchList* from = prize ? &f->prize[c] : &f->fishDef[c];
    // A cell the patch does not give counts as success, which is why the caller looks at set again
    // before it counts the cell.
    if (!from->set) return true;
    if (sdCatchListCopy(to, from)) return false;
    if (*by && strcmp(*by, f->mod) != 0) {
        if (prize)
            plogLine(kLogStages, "%s: stage %s hidden spots prize %s: overrides the list %s set\n", f->mod,
                     smStageLabel(a.stage).text, c ? "rare" : "common", *by);
        else
            plogLine(kLogStages, "%s: stage %s fishing default cell %d: overrides the list %s set\n", f->mod,
                     smStageLabel(a.stage).text, c + 1, *by);
        a.rep->conflicts++;
    }
    *by = f->mod;
    return true;
}

// smApplySlots fills smSlotKeys with the final indexes, so it has to run before this lookup. When
// a key is in the table twice, the later record wins; -1 means it is not there.
int32_t slotByKey(const char* key) {
    int32_t found = -1;
    for (int32_t i = 0; i < smSlotKeyCount; i++)
        if (strcmp(smSlotKeys[i].key, key) == 0) found = smSlotKeys[i].index;
    return found;
}

// 0 done, -1 out of memory.
int fishingEntry(const SmApply& a, const SmFile* f, const SmFishEdit* e) {
    SdStage* s = a.s;
    char lab[160];
    slotLabel(lab, sizeof lab, e->ref.index, e->ref.key);
    const int32_t slot = e->ref.key ? slotByKey(e->ref.key) : e->ref.index;
    if (slot < 0 || slot >= s->nslots) {
        smSkip(a, f, lab,
               e->ref.key ? "fishing: no slot has this key"
                          : "fishing: the stage's table has no slot here at this story progress");
        return 0;
    }
    // With the slot patches already applied, a slot that one of them turned into a gauge qualifies
    // here, and one that was switched off does not.
    if (s->slots[slot].type != KIND_SLOT_GAUGE) {
        smSkip(a, f, lab, "fishing: it is not a gauge slot (type \"gauge\")");
        return 0;
    }
    SdFishSlot* fish = nullptr;
    for (int32_t i = 0; i < s->nfishing; i++)
        if (s->fishing[i].slot == slot) fish = &s->fishing[i];
    if (!fish) {
        fish = smGrow(&s->fishing, &s->nfishing);
        if (!fish) return -1;
        fish->slot = slot;
    }
    // Cells the entry leaves out are not touched, so two patches can each supply one cell of the
    // same slot.
    for (int c = 0; c < 2; c++)
        if (e->cell[c].set && sdCatchListCopy(&fish->cell[c], &e->cell[c])) return -1;
    a.rep->fishingSet++;
    return 0;
}

}  // namespace

void smCheckSlotOverrides() {
    static const SmFieldEdits kSlotEdits = {slotEdits, slotEdit, true, SLOT_FIELDS, kSlotFields, slotLabel};
    smCheckFieldOverrides(kSlotEdits);
}

int smApplySlots(const SmApply& a) {
    if (!recordsHave(a.stage, [](const SmFile* f) { return f->nsedits > 0 || f->nsrems > 0; })) return 0;
    SdStage* s = a.s;
    // room counts every edit record, added or not, as an upper bound: 12 slots and patches with 3
    // and 2 edits give 17, however many turn out to be additions. The extra element keeps the
    // sizes above zero.
    int32_t room = s->nslots;
    for (int r = 0; r < smPatchCount(); r++)
        if (smPatchAt(r)->stage == a.stage) room += smPatchAt(r)->nsedits;
    SlotList l = {(SlotWork*)calloc((size_t)room + 1, sizeof(SlotWork)), 0};
    SdSlot* table = (SdSlot*)malloc(sizeof(SdSlot) * ((size_t)room + 1));
    if (!l.v || !table) {
        free(l.v);
        free(table);
        plogLine(kLogStages, "stage %s: out of memory applying the slot patches\n", smStageLabel(a.stage).text);
        return 0;
    }
    for (int32_t i = 0; i < s->nslots; i++) {
        l.v[l.n].a = s->slots[i];
        l.v[l.n].a.facing = -1;
        l.v[l.n++].orig = i;
    }
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (f->stage != a.stage) continue;
        // Within a patch the edits come before the removals, and the next patch works on the
        // result, so the order of the patches decides which value a field ends with.
        for (int32_t i = 0; i < f->nsedits; i++) slotEntry(a, f, &f->sedits[i], l);
        for (int32_t i = 0; i < f->nsrems; i++) slotRemove(a, f, &f->srems[i], l);
    }
    for (int32_t i = 0; i < l.n; i++) {
        SdSlot* slot = &l.v[i].a;
        // An added gauge slot without conditions gets one pair, code 0x8005 with value 1; 0x8005
        // is item 5 in the code lists. The gauge slots of the stage's own table are left alone.
        if (l.v[i].orig < 0 && slot->type == KIND_SLOT_GAUGE && slot->cond.n == 0) {
            uint16_t* w = (uint16_t*)malloc(sizeof(uint16_t) * 2);
            if (w) {
                free(slot->cond.w);
                w[0] = GAUGE_ITEM_CODE;
                w[1] = 1;
                slot->cond = SdList{w, 2, 1};
            }
        }
        table[i] = *slot;
        // Elements are not reordered and removed ones stay, so i is already the slot's place in
        // the finished table.
        if (l.v[i].key) {
            SmSlotKey* k = smGrow(&smSlotKeys, &smSlotKeyCount);
            if (k) *k = SmSlotKey{l.v[i].key, i};
        }
    }
    // Just the old table is freed. Its condition buffers were taken over by pointer and now belong
    // to the new one.
    free(s->slots);
    s->slots = table;
    s->nslots = l.n;
    free(l.v);
    return a.rep->slotsAdded + a.rep->slotsPatched + a.rep->slotsRemoved > 0;
}

int smApplyEvents(const SmApply& a) {
    if (!recordsHave(a.stage, [](const SmFile* f) { return f->needits > 0; })) return 0;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (f->stage != a.stage) continue;
        for (int32_t i = 0; i < f->needits; i++) eventEntry(a, f, &f->eedits[i]);
    }
    return a.rep->eventsAdded + a.rep->eventsPatched > 0;
}

int smApplyBattles(const SmApply& a) {
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (f->stage != a.stage) continue;
        for (int32_t i = 0; i < f->nbedits; i++) battleEntry(a, f, &f->bedits[i]);
    }
    return a.rep->areasAdded + a.rep->battlesPatched > 0;
}

// Returns 1 when something was set, 0 when nothing was, and -1 when memory ran out, in which case
// what was applied before stays in the stage. The slot patches must have run, because fishingEntry
// looks up keys, indexes and slot types.
int smApplyCatches(const SmApply& a) {
    SdStage* s = a.s;
    const char* fishBy[2] = {};
    const char* prizeBy[2] = {};
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (f->stage != a.stage) continue;
        for (int c = 0; c < 2; c++) {
            if (!takeCell(a, f, c, false, &s->fishDefault[c], &fishBy[c])) return -1;
            if (f->fishDef[c].set) a.rep->fishingSet++;
            if (!takeCell(a, f, c, true, &s->prize[c], &prizeBy[c])) return -1;
            if (f->prize[c].set) a.rep->prizesSet++;
        }
        for (int32_t i = 0; i < f->nfishEdits; i++)
            if (fishingEntry(a, f, &f->fishEdits[i])) return -1;
        for (int32_t i = 0; i < f->nspots; i++) {
            // The break drops the rest of this patch's spots after a single notice.
            if (s->nspots >= SPOTS_MAX) {
                smSkip(a, f, "hidden spot add", "the stage holds at most 64 spots added by patches");
                break;
            }
            SdSpot* spot = smGrow(&s->spots, &s->nspots);
            if (!spot) return -1;
            *spot = f->spots[i];
            a.rep->spotsAdded++;
        }
    }
    return a.rep->fishingSet + a.rep->prizesSet + a.rep->spotsAdded > 0;
}
