// The stage record's memory and its operations: freeing, growing the member
// arrays, copying the game's code lists and scripts, picking catches,
// comparing two stages and counting what a stage holds.
#include "pc/stage_data.h"

#include <cstdlib>
#include <cstring>

#include "pc/stage_codes.h"

namespace {

// Grows a plain array by one zeroed element; null when out of memory.
void* growOne(void** arr, int32_t* n, size_t size) {
    // A null array with a count of 0 makes realloc act as malloc, so a zeroed record needs no
    // setup before its first element. The result is kept apart from *arr until it is known to be
    // good: on failure the old array and its count stay valid and still belong to the record.
    void* grown = realloc(*arr, size * ((size_t)*n + 1));
    if (!grown) return nullptr;
    *arr = grown;
    char* at = (char*)grown + size * (size_t)*n;
    // Callers rely on the zeroes: a fresh actor, talk or event has null pointers and zero counts,
    // so it can be freed correctly even when filling it stops halfway.
    memset(at, 0, size);
    (*n)++;
    return at;
}

// Leaves a list that reads as absent (w null, n and set 0), so freeing it twice does no harm and
// it can be filled again at once.
void listFree(SdList* l) {
    free(l->w);
    memset(l, 0, sizeof *l);
}

void stringsFree(char*** v, int32_t* n) {
    for (int32_t i = 0; i < *n; i++) free((*v)[i]);
    free(*v);
    *v = nullptr;
    *n = 0;
}

// Null text is stored as an empty string. The copy is made before the array grows, so a failed
// strdup cannot leave a counted element without text.
int addString(char*** v, int32_t* n, const char* text) {
    char* copy = strdup(text ? text : "");
    if (!copy) return -1;
    char** slot = (char**)growOne((void**)v, n, sizeof(char*));
    if (!slot) {
        free(copy);
        return -1;
    }
    *slot = copy;
    return 0;
}

void eventFree(SdEvent* e) {
    free(e->script);
    for (int32_t i = 0; i < e->npreviews; i++) free(e->previews[i].text);
    free(e->previews);
    memset(e, 0, sizeof *e);
}

// The set flag takes part because an absent list and a present but empty one are different things.
// With n at 0 the word pointers may be null, so memcmp is skipped.
int listEqual(const SdList* a, const SdList* b) {
    return a->n == b->n && a->set == b->set && (a->n == 0 || memcmp(a->w, b->w, sizeof(uint16_t) * (size_t)a->n) == 0);
}

// Two nulls are equal, but null and an empty string are not.
int textEqual(const char* a, const char* b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

int actorEqual(const SdActor* a, const SdActor* b) {
    if (a->character != b->character || a->image != b->image || a->x != b->x || a->y != b->y || a->dir != b->dir ||
        a->ntalks != b->ntalks || !listEqual(&a->cond, &b->cond))
        return 0;
    // Both sides have the same ntalks by now, so one index serves both. Talks are compared by
    // position: the same talks in another order make the actors differ.
    for (int32_t t = 0; t < a->ntalks; t++) {
        const SdTalk *p = &a->talks[t], *q = &b->talks[t];
        if (p->entry != q->entry || !listEqual(&p->cond, &q->cond) || !listEqual(&p->actions, &q->actions) ||
            !textEqual(p->preview, q->preview))
            return 0;
    }
    return 1;
}

int slotEqual(const SdSlot* a, const SdSlot* b) {
    if (a->type != b->type || a->arg != b->arg || a->x != b->x || a->y != b->y || a->dir != b->dir ||
        a->hideAnim != b->hideAnim || a->place != b->place || a->placeArg != b->placeArg ||
        !listEqual(&a->cond, &b->cond) || a->hasArea != b->hasArea)
        return 0;
    // Without an area on either side, the rectangle and facing are ignored. Two such slots are
    // equal even if one holds facing -1 and the other 0.
    return !a->hasArea ||
           (a->ax == b->ax && a->ay == b->ay && a->aw == b->aw && a->ah == b->ah && a->facing == b->facing);
}

int eventEqual(const SdEvent* a, const SdEvent* b) {
    if (a->id != b->id || a->hasText != b->hasText || a->textFile != b->textFile || a->textEntry != b->textEntry ||
        a->hasScript != b->hasScript || a->nscript != b->nscript || a->hasStart != b->hasStart ||
        a->hasEnd != b->hasEnd || a->isNew != b->isNew || a->npreviews != b->npreviews)
        return 0;
    // The word counts were found equal above, so the length taken from a also fits b. The count is
    // in 16-bit words, hence the multiplication.
    if (a->nscript > 0 && memcmp(a->script, b->script, sizeof(uint16_t) * (size_t)a->nscript) != 0) return 0;
    for (int32_t i = 0; i < a->npreviews; i++)
        if (a->previews[i].entry != b->previews[i].entry || !textEqual(a->previews[i].text, b->previews[i].text))
            return 0;
    return 1;
}

int battlesEqual(const SdBattles* a, const SdBattles* b) {
    if (a->present != b->present) return 0;
    // When neither side has battles, the other fields carry no meaning and are not looked at.
    if (!a->present) return 1;
    if (a->place != b->place || a->serial != b->serial || a->nareas != b->nareas) return 0;
    // The second bound keeps the index inside the areas array even when nareas holds a larger
    // number.
    for (int32_t i = 0; i < a->nareas && i < SD_AREAS_MAX; i++) {
        if (a->areas[i].rate != b->areas[i].rate) return 0;
        for (int k = 0; k < SD_AREA_BATTLES; k++) {
            const SdAreaBattle &p = a->areas[i].b[k], &q = b->areas[i].b[k];
            if (p.encounter != q.encounter || p.stage != q.stage || p.music != q.music) return 0;
        }
    }
    return 1;
}

// A present but empty list adds one to lists and nothing to pairs. Since n counts words and a pair
// takes two, a list with n = 6 adds 3 pairs.
void countList(const SdList* l, SdCounts* c) {
    if (!l->set) return;
    c->lists++;
    c->pairs += l->n / 2;
}

}  // namespace

void sdCatchListFree(SdCatchList* list) {
    if (!list) return;
    free(list->v);
    memset(list, 0, sizeof *list);
}

// The lists and preview of each talk must go before the talks array that holds their pointers. The
// actor itself is not freed, only what it owns.
void sdActorFree(SdActor* actor) {
    if (!actor) return;
    listFree(&actor->cond);
    for (int32_t t = 0; t < actor->ntalks; t++) {
        listFree(&actor->talks[t].cond);
        listFree(&actor->talks[t].actions);
        free(actor->talks[t].preview);
    }
    free(actor->talks);
    memset(actor, 0, sizeof *actor);
}

// Releases what the stage owns, members' own memory before the arrays that hold them, but not the
// SdStage itself. The record must have been zeroed or filled before, since every count and pointer
// in it is trusted. Afterwards it is all zero and can be reused.
void sdStageFree(SdStage* s) {
    if (!s) return;
    for (int32_t i = 0; i < s->nfishing; i++) {
        sdCatchListFree(&s->fishing[i].cell[0]);
        sdCatchListFree(&s->fishing[i].cell[1]);
    }
    free(s->fishing);
    for (SdCatchList& l : s->fishDefault) sdCatchListFree(&l);
    free(s->spots);
    for (SdCatchList& l : s->prize) sdCatchListFree(&l);
    for (int32_t i = 0; i < s->nactors; i++) sdActorFree(&s->actors[i]);
    free(s->actors);
    for (int32_t i = 0; i < s->nslots; i++) listFree(&s->slots[i].cond);
    free(s->slots);
    for (int32_t i = 0; i < s->nevents; i++) eventFree(&s->events[i]);
    free(s->events);
    free(s->images);
    free(s->extra);
    stringsFree(&s->functions, &s->nfunctions);
    stringsFree(&s->notes, &s->nnotes);
    memset(s, 0, sizeof *s);
}

int sdStageAddNote(SdStage* s, const char* text) { return addString(&s->notes, &s->nnotes, text); }
int sdStageAddFunction(SdStage* s, const char* name) { return addString(&s->functions, &s->nfunctions, name); }

// The pointer returned here and by the other add functions holds only until the next add to the
// same array, because growing may move it. Null means out of memory, with the existing elements
// unchanged.
SdActor* sdStageAddActor(SdStage* s) { return (SdActor*)growOne((void**)&s->actors, &s->nactors, sizeof(SdActor)); }
SdSlot* sdStageAddSlot(SdStage* s) { return (SdSlot*)growOne((void**)&s->slots, &s->nslots, sizeof(SdSlot)); }
SdEvent* sdStageAddEvent(SdStage* s) { return (SdEvent*)growOne((void**)&s->events, &s->nevents, sizeof(SdEvent)); }
SdImage* sdStageAddImage(SdStage* s) { return (SdImage*)growOne((void**)&s->images, &s->nimages, sizeof(SdImage)); }
SdTalk* sdActorAddTalk(SdActor* a) { return (SdTalk*)growOne((void**)&a->talks, &a->ntalks, sizeof(SdTalk)); }

// The old words are freed before the new ones are read, so words must not point into this list.
// Null words leave the list absent, which counts as success.
int sdListFromCodes(SdList* list, const uint16_t* words, int maxPairs) {
    listFree(list);
    if (!words) return 0;
    int n = 0, ended = 0;
    list->w = scListCopy(words, maxPairs, &n, &ended);
    list->set = 1;
    // A null copy is a failure only if there was something to copy. With maxPairs at 0 or an end
    // code in front, the list is simply present and empty. Testing maxPairs first also keeps
    // words[0] from being read when no pair may be.
    if (!list->w && maxPairs > 0 && words[0] != SC_END_CODE) return -1;
    list->n = n;
    return 0;
}

int sdEventSetScript(SdEvent* e, const uint16_t* words) { return sdEventSetScriptIn(e, words, -1); }

// The old script is dropped first, so words must not point into it. Null words or an avail of 0
// end in an event without a script and return 0; running out of memory also leaves no script, but
// returns -1.
int sdEventSetScriptIn(SdEvent* e, const uint16_t* words, int avail) {
    free(e->script);
    e->script = nullptr;
    e->nscript = 0;
    e->hasScript = 0;
    if (!words || avail == 0) return 0;
    const int n = scScriptLength(words, avail);
    e->script = (uint16_t*)malloc(sizeof(uint16_t) * (size_t)n);
    if (!e->script) return -1;
    memcpy(e->script, words, sizeof(uint16_t) * (size_t)n);
    e->nscript = n;
    e->hasScript = 1;
    return 0;
}

// dst is emptied first, so it must be a different list from src and must be zeroed or valid
// beforehand. The set flag is copied last: after a failed allocation dst reads as absent, not as
// an empty list.
int sdListCopy(SdList* dst, const SdList* src) {
    listFree(dst);
    if (src->n > 0) {
        dst->w = (uint16_t*)malloc(sizeof(uint16_t) * (size_t)src->n);
        if (!dst->w) return -1;
        memcpy(dst->w, src->w, sizeof(uint16_t) * (size_t)src->n);
        dst->n = src->n;
    }
    dst->set = src->set;
    return 0;
}

int sdTalksCopy(SdTalk** out, int32_t* nout, const SdTalk* src, int32_t n) {
    *out = nullptr;
    *nout = 0;
    if (n <= 0) return 0;
    // The zeroes from calloc are needed because sdListCopy and sdTalkSetPreview free the target's
    // old pointers before writing new ones.
    SdTalk* t = (SdTalk*)calloc((size_t)n, sizeof(SdTalk));
    if (!t) return -1;
    int bad = 0;
    for (int32_t i = 0; i < n; i++) {
        t[i].entry = src[i].entry;
        // The single bars run all three copies and collect any -1 in bad, so the failure is
        // handled once after the loop.
        bad |= sdListCopy(&t[i].cond, &src[i].cond) | sdListCopy(&t[i].actions, &src[i].actions) |
               sdTalkSetPreview(&t[i], src[i].preview);
    }
    // A temporary actor lends the half-built array to sdActorFree, which knows how to release each
    // talk's lists and preview.
    SdActor holder = {};
    holder.talks = t;
    holder.ntalks = n;
    if (bad) {
        sdActorFree(&holder);
        return -1;
    }
    *out = t;
    *nout = n;
    return 0;
}

int sdCatchListCopy(SdCatchList* dst, const SdCatchList* src) {
    sdCatchListFree(dst);
    if (src->n > 0) {
        dst->v = (SdCatch*)malloc(sizeof(SdCatch) * (size_t)src->n);
        if (!dst->v) return -1;
        memcpy(dst->v, src->v, sizeof(SdCatch) * (size_t)src->n);
        dst->n = src->n;
    }
    dst->set = src->set;
    return 0;
}

int sdEventAddPreview(SdEvent* e, int32_t entry, const char* text) {
    char* copy = strdup(text ? text : "");
    if (!copy) return -1;
    SdPreview* p = (SdPreview*)growOne((void**)&e->previews, &e->npreviews, sizeof(SdPreview));
    if (!p) {
        free(copy);
        return -1;
    }
    p->entry = entry;
    p->text = copy;
    return 0;
}

// Null text removes the preview and returns 0, while a failed copy returns -1. The old preview is
// freed first, so text must not be that same string.
int sdTalkSetPreview(SdTalk* t, const char* text) {
    free(t->preview);
    t->preview = text ? strdup(text) : nullptr;
    return text && !t->preview ? -1 : 0;
}

// Picks an entry with a chance in proportion to its weight, a weight of 0 or less counting as 1.
// With weights 3, 0, 2 the total is 6; r = 10 gives pick 4, the first entry leaves 1, the second
// leaves 0, and the third is returned.
const SdCatch* sdCatchPick(const SdCatchList* list, uint32_t r) {
    if (!list || list->n <= 0 || !list->v) return nullptr;
    // Summed wide: weights read from a mod file could otherwise wrap the
    // total to 0.
    uint64_t total = 0;
    for (int32_t i = 0; i < list->n; i++) total += list->v[i].weight > 0 ? (uint64_t)list->v[i].weight : 1u;
    // The total is at least 1 here, as the list is not empty and each entry adds 1 or more, so the
    // remainder is defined.
    uint64_t pick = r % total;
    for (int32_t i = 0; i < list->n; i++) {
        const uint64_t w = list->v[i].weight > 0 ? (uint64_t)list->v[i].weight : 1u;
        if (w > pick) return &list->v[i];
        pick -= w;
    }
    return &list->v[list->n - 1];
}

// Compares the cheap fields and counts first, then the members in order. The fishing cells, spots,
// prize lists and extra take no part, so stages differing only there compare equal.
int sdStageEqual(const SdStage* a, const SdStage* b) {
    if (a->number != b->number || strncmp(a->name, b->name, SD_NAME_CAP) != 0 || a->nmodes != b->nmodes) return 0;
    // Both tables must list the same fields in the same order; a field added to one has to go to
    // the same place in the other, and the size in both must follow.
    const int32_t ha[10] = {a->textFile,  a->mapFile,   a->sheetEntry, a->imageEntry, a->imageFile,
                            a->soundBank, a->music,     a->startX,     a->startY,     a->startDir};
    const int32_t hb[10] = {b->textFile,  b->mapFile,   b->sheetEntry, b->imageEntry, b->imageFile,
                            b->soundBank, b->music,     b->startX,     b->startY,     b->startDir};
    if (memcmp(ha, hb, sizeof ha) != 0 || a->nobjects != b->nobjects) return 0;
    // Checked before any loop, because the loops below use the counts of a to index the arrays of
    // b.
    if (a->nimages != b->nimages || a->nactors != b->nactors || a->nslots != b->nslots || a->nevents != b->nevents ||
        a->nfunctions != b->nfunctions || a->nnotes != b->nnotes)
        return 0;
    for (int32_t i = 0; i < a->nmodes && i < 4; i++)
        if (a->modes[i] != b->modes[i]) return 0;
    if (memcmp(a->spriteColor, b->spriteColor, sizeof a->spriteColor) != 0) return 0;
    if (a->nimages > 0 && memcmp(a->images, b->images, sizeof(SdImage) * (size_t)a->nimages) != 0) return 0;
    for (int32_t i = 0; i < a->nactors; i++)
        if (!actorEqual(&a->actors[i], &b->actors[i])) return 0;
    for (int32_t i = 0; i < a->nslots; i++)
        if (!slotEqual(&a->slots[i], &b->slots[i])) return 0;
    for (int32_t i = 0; i < a->nevents; i++)
        if (!eventEqual(&a->events[i], &b->events[i])) return 0;
    if (!battlesEqual(&a->battles, &b->battles)) return 0;
    for (int32_t i = 0; i < a->nfunctions; i++)
        if (!textEqual(a->functions[i], b->functions[i])) return 0;
    for (int32_t i = 0; i < a->nnotes; i++)
        if (!textEqual(a->notes[i], b->notes[i])) return 0;
    return 1;
}

// Starts from zero on each call, so the counts of several stages have to be added up by the
// caller.
void sdStageCount(const SdStage* s, SdCounts* c) {
    memset(c, 0, sizeof *c);
    for (int32_t i = 0; i < s->nactors; i++) {
        const SdActor* a = &s->actors[i];
        countList(&a->cond, c);
        c->talks += a->ntalks;
        for (int32_t t = 0; t < a->ntalks; t++) {
            countList(&a->talks[t].cond, c);
            countList(&a->talks[t].actions, c);
        }
    }
    for (int32_t i = 0; i < s->nslots; i++) countList(&s->slots[i].cond, c);
    for (int32_t i = 0; i < s->nevents; i++)
        if (s->events[i].hasScript) {
            c->scripts++;
            c->words += s->events[i].nscript;
        }
}
