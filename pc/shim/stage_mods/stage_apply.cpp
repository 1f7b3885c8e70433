// Applying stage patch records to a stage copy: the order of the sections,
// the actors (patches, additions, removals, the extra images of added
// characters) and, at the end, the named texts turned into entries of the
// stage's text file.
#include "pc/stage_apply.h"

#include "pc/log_channels.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/plog.h"
#include "pc/stage_apply_internal.h"
#include "pc/text_numbering.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Applies the patch documents of one stage to an SdStage and reports what changed. The actors are
// first moved into a work list, where removed ones are only marked so that indexes keep naming the
// original actors, and the survivors then become the new list. The slots, events, battles and
// catches follow, and named texts are resolved last, when everything that refers to them is in
// place. The slot keys, pending texts and skip counts are globals cleared for each application, so
// two applications must not overlap. smCheckOverrides instead compares the documents with each
// other and needs no stage.
SmSlotKey* smSlotKeys;
int32_t smSlotKeyCount;
SmPend* smPend;
int32_t smPendN;

namespace {

SmSkipFn sSkipFn;
void* sSkipUd;
// The entries of each document one application skipped, counted: the log
// names the first few of a document and one line the rest.
std::vector<std::pair<const SmFile*, int>> sSkipped;

// Indexed by the SM_F_ values, which are also the bit positions in an edit's mask. A new field
// needs a name here, a higher FIELDS and a case in applyEdit.
const char* const kFieldNames[] = {"character", "image", "x", "y", "dir", "conditions", "talks"};
enum { FIELDS = 7, APPLY_EXTRA_IMAGE = 20, ENTRY_MAX = 0x7FFF };

// An actor while the documents are applied. orig is its index in the stage's own list, or -1 for
// an added one; key is set only for added ones and points into the document. setBy holds, for each
// field, the mod that last set it, or null while the stage's own value stands.
struct Work {
    SdActor a;
    int32_t orig;
    const char* key;
    int removed, touched;
    const char* setBy[FIELDS];
};

struct WorkList {
    Work* v;
    int32_t n;
};

void label(char* out, size_t cap, int32_t index, const char* key) {
    if (key) snprintf(out, cap, "actor \"%s\"", key);
    else snprintf(out, cap, "actor %d", index);
}

// A key, when given, decides alone and the index is ignored. Removed actors are found as well,
// which lets target say that an earlier patch removed the actor instead of that it does not exist.
Work* findActor(WorkList& w, int32_t index, const char* key) {
    for (int32_t i = 0; i < w.n; i++)
        if (key ? w.v[i].key && strcmp(w.v[i].key, key) == 0 : w.v[i].orig == index) return &w.v[i];
    return nullptr;
}

// Why an index names no actor: the characters the stage's list has at
// this visit.
void noActorHere(char* why, size_t cap, const WorkList& w) {
    int32_t n = 0;
    // Counts the stage's own actors, removed ones included, because their indexes remain in use
    // while documents are applied.
    for (int32_t i = 0; i < w.n; i++) n += w.v[i].orig >= 0;
    const char* lead = "the stage's list has no actor here at this story progress";
    if (n == 0)
        snprintf(why, cap, "%s (it has none)", lead);
    else if (n == 1)
        snprintf(why, cap, "%s (it has 1: index 0)", lead);
    else
        snprintf(why, cap, "%s (it has %d: indexes 0 to %d)", lead, n, n - 1);
}

// Whether document f adds an actor with this key, which its own patches,
// run before its additions, do not find yet.
bool addedLater(const SmFile* f, const char* key) {
    for (int32_t i = 0; key && i < f->nadds; i++)
        if (f->adds[i].key && strcmp(f->adds[i].key, key) == 0) return true;
    return false;
}

// The target of a patch or removal, or null after its skip line.
Work* target(const SmApply& a, WorkList& w, const SmFile* f, int32_t index, const char* key, const char* lab,
             bool patch) {
    // An index means the position before any patch: if one document removes actor 0, index 1 in a
    // later document still names the same actor.
    Work* t = findActor(w, index, key);
    if (!t) {
        char why[120];
        noActorHere(why, sizeof why, w);
        if (!key)
            smSkip(a, f, lab, why);
        else if (patch && addedLater(f, key))
            smSkip(a, f, lab, "no actor has this key (this document adds it, and a document's patches run before its "
                              "additions)");
        else
            smSkip(a, f, lab, "no actor has this key");
        return nullptr;
    }
    if (t->removed) {
        smSkip(a, f, lab, "an earlier patch removed it");
        return nullptr;
    }
    return t;
}

// An image of the stage's table for a character of the game; a sprite a mod
// brings is drawn from an image of its own, which -1 asks for.
bool imageOk(const SmApply& a, const SmFile* f, const char* lab, int32_t image, int32_t character) {
    // The -1 stays in the actor until numberExtras replaces it with a real image number.
    if (image == -1) return true;
    char why[128];
    if (character >= SM_CHAR_FIRST)
        snprintf(why, sizeof why, "image %d: a sprite a mod brings is drawn from an image of its own (leave \"image\" out)",
                 image);
    else if (image >= 2 && image <= a.s->nimages + 1)
        return true;
    else if (a.s->nimages <= 0)
        snprintf(why, sizeof why, "image %d: this stage has no actor images", image);
    else
        snprintf(why, sizeof why, "image %d: this stage has the actor images 2 to %d", image, a.s->nimages + 1);
    smSkip(a, f, lab, why);
    return false;
}

// Counts an actor once in the report, however many fields or documents patch it.
void touch(const SmApply& a, Work* t) {
    if (t->touched) return;
    t->touched = 1;
    a.rep->patched++;
}

// One actor patch; fields set before memory ran out stay set.
void applyEdit(const SmApply& a, const SmFile* f, const SmEdit* e, Work* t, const char* lab) {
    for (int b = 0; b < FIELDS; b++) {
        if (!(e->mask & (1u << b))) continue;
        // The image is judged against the character this same patch sets, if it sets one, and
        // otherwise against the actor's present character. A bad image drops only that field; the
        // rest of the patch goes on.
        if (b == SM_F_IMAGE &&
            !imageOk(a, f, lab, e->v[b], (e->mask & (1u << SM_F_CHARACTER)) ? e->v[SM_F_CHARACTER] : t->a.character))
            continue;
        smSetBy(a, f->mod, lab, kFieldNames[b], &t->setBy[b]);
        int bad = 0;
        switch (b) {
            case SM_F_CHARACTER: t->a.character = e->v[b]; break;
            case SM_F_IMAGE: t->a.image = e->v[b]; break;
            case SM_F_X: t->a.x = e->v[b]; break;
            case SM_F_Y: t->a.y = e->v[b]; break;
            case SM_F_DIR: t->a.dir = e->v[b]; break;
            case SM_F_CONDITIONS: bad = sdListCopy(&t->a.cond, &e->cond); break;
            case SM_F_TALKS: {
                // The old talks are kept aside until the copy has succeeded, so running out of
                // memory leaves the actor with the talks it had. The temporary actor is there so
                // that sdActorFree can release them.
                SdActor old = {};
                old.talks = t->a.talks;
                old.ntalks = t->a.ntalks;
                bad = sdTalksCopy(&t->a.talks, &t->a.ntalks, e->talks, e->ntalks);
                if (bad) {
                    t->a.talks = old.talks;
                    t->a.ntalks = old.ntalks;
                } else {
                    sdActorFree(&old);
                }
                break;
            }
        }
        touch(a, t);
        if (bad) {
            smSkip(a, f, lab, "out of memory");
            return;
        }
    }
    // Runs after the loop, so a patch that both replaces and prepends talks puts the prepended
    // ones before the new talks.
    if (e->nprepend <= 0) return;
    SdTalk* joined = nullptr;
    int32_t n = 0;
    SdTalk* pre = nullptr;
    int32_t npre = 0;
    if (sdTalksCopy(&pre, &npre, e->prepend, e->nprepend) ||
        !(joined = (SdTalk*)malloc(sizeof(SdTalk) * (size_t)(npre + t->a.ntalks)))) {
        // Either the copy or the joined array failed. What was copied is released and the actor's
        // own talks are untouched.
        SdActor holder = {};
        holder.talks = pre;
        holder.ntalks = npre;
        sdActorFree(&holder);
        smSkip(a, f, lab, "out of memory");
        return;
    }
    memcpy(joined, pre, sizeof(SdTalk) * (size_t)npre);
    if (t->a.ntalks) memcpy(joined + npre, t->a.talks, sizeof(SdTalk) * (size_t)t->a.ntalks);
    n = npre + t->a.ntalks;
    // Only the two arrays are freed. The talks were moved into joined byte for byte with whatever
    // they point to, so freeing them with sdActorFree here would leave joined pointing at released
    // memory.
    free(pre);
    free(t->a.talks);
    t->a.talks = joined;
    t->a.ntalks = n;
    touch(a, t);
}

bool copyActor(SdActor* out, const SdActor* in) {
    *out = *in;
    // The plain assignment above shares the document's lists. They are cleared before the deep
    // copies so that a failure frees only what this function made.
    out->cond = SdList{};
    out->talks = nullptr;
    out->ntalks = 0;
    if (sdListCopy(&out->cond, &in->cond) == 0 && sdTalksCopy(&out->talks, &out->ntalks, in->talks, in->ntalks) == 0)
        return true;
    sdActorFree(out);
    return false;
}

// Order matters here: a document's patches do not see its own additions, but they do see those of
// earlier documents, and its removals can name actors it has just added.
void applyRecord(const SmApply& a, const SmFile* f, WorkList& w) {
    char lab[160];
    for (int32_t i = 0; i < f->nedits; i++) {
        const SmEdit* e = &f->edits[i];
        label(lab, sizeof lab, e->index, e->key);
        Work* t = target(a, w, f, e->index, e->key, lab, true);
        // target comes first so that an actor that is missing or already gone gets one skip line,
        // not a second one for the document's own removal.
        if (t && !smRemovedHere(a, f, f->rems, f->nrems, e->index, e->key, lab)) applyEdit(a, f, e, t, lab);
    }
    for (int32_t i = 0; i < f->nadds; i++) {
        const SmAdd* ad = &f->adds[i];
        label(lab, sizeof lab, -1, ad->key);
        // This also finds removed actors, so a key stays taken for the rest of the application
        // even after its actor was removed.
        if (findActor(w, -1, ad->key)) {
            smSkip(a, f, lab, "an actor with this key is already there");
            continue;
        }
        if (!imageOk(a, f, lab, ad->actor.image, ad->actor.character)) continue;
        // The next free place is filled before w.n grows, so a failed copy is simply overwritten
        // by the next addition. applyActors reserved room for every addition, hence no bounds
        // test.
        Work* n = &w.v[w.n];
        *n = Work{};
        if (!copyActor(&n->a, &ad->actor)) {
            smSkip(a, f, lab, "out of memory");
            continue;
        }
        n->orig = -1;
        n->key = ad->key;
        w.n++;
        a.rep->added++;
    }
    for (int32_t i = 0; i < f->nrems; i++) {
        const SmRef* r = &f->rems[i];
        label(lab, sizeof lab, r->index, r->key);
        Work* t = findActor(w, r->index, r->key);
        if (!t) {
            char why[120];
            noActorHere(why, sizeof why, w);
            smSkip(a, f, lab, r->key ? "no actor has this key" : why);
        } else if (!t->removed) {
            t->removed = 1;
            a.rep->removed++;
        }
    }
}

// Characters with image -1 get image 20 + their place in the extra list.
void numberExtras(SdStage* s) {
    free(s->extra);
    s->extra = nullptr;
    s->nextra = 0;
    for (int32_t i = 0; i < s->nactors; i++) {
        SdActor* act = &s->actors[i];
        if (act->image != -1) continue;
        int32_t p = 0;
        while (p < s->nextra && s->extra[p] != act->character) p++;
        if (p == s->nextra) {
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // valid, and s->extra must keep pointing at it. The actors from here on then keep
            // image -1.
            int32_t* grown = (int32_t*)realloc(s->extra, sizeof(int32_t) * (size_t)(s->nextra + 1));
            if (!grown) {
                plogLine(kLogStages, "stage %s: out of memory numbering the extra actor images\n",
                         smStageLabel(s->number).text);
                return;
            }
            s->extra = grown;
            s->extra[s->nextra++] = act->character;
        }
        act->image = APPLY_EXTRA_IMAGE + p;
    }
}

int applyActors(const SmApply& a, bool firstOnly) {
    SdStage* s = a.s;
    // Upper limit for the work list: the present actors plus the additions of every document for
    // this stage. The list never grows later, so a new way of adding actors must be counted here
    // too.
    int32_t room = s->nactors, records = 0;
    for (int r = 0; r < smPatchCount(); r++)
        if (smPatchAt(r)->stage == a.stage) room += smPatchAt(r)->nadds;
    WorkList w = {(Work*)calloc((size_t)room + 1, sizeof(Work)), 0};
    if (!w.v) {
        // Nothing has been taken from the stage yet, so it keeps its actors unchanged.
        plogLine(kLogStages, "stage %s: out of memory applying the actor patches\n", smStageLabel(a.stage).text);
        return 0;
    }
    for (int32_t i = 0; i < s->nactors; i++) {
        // This moves the actor: its lists now belong to the work list. That is why only the array
        // is freed below and not the actors in it.
        w.v[w.n].a = s->actors[i];
        w.v[w.n++].orig = i;
    }
    free(s->actors);
    s->actors = nullptr;
    s->nactors = 0;
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        if (f->stage != a.stage) continue;
        records++;
        applyRecord(a, f, w);
        if (firstOnly) break;
    }
    SdActor* list = w.n ? (SdActor*)malloc(sizeof(SdActor) * (size_t)w.n) : nullptr;
    int32_t kept = 0;
    for (int32_t i = 0; i < w.n; i++) {
        // Removed actors still own their lists and are freed here; the others hand theirs over to
        // the new list in their old order, additions last.
        if (w.v[i].removed || !list) {
            // Without room for the new list the stage keeps no actors rather than half of them.
            sdActorFree(&w.v[i].a);
            continue;
        }
        list[kept++] = w.v[i].a;
    }
    free(w.v);
    s->actors = kept ? list : nullptr;
    s->nactors = kept;
    // When every actor was removed the array was allocated but holds nothing, and the stage gets
    // null instead.
    if (!kept) free(list);
    const int changed = records > 0 && a.rep->patched + a.rep->added + a.rep->removed > 0;
    if (changed) numberExtras(s);
    return changed;
}

// The entry of named text `index` in file index k (appended from `first`),
// with its line; 0 with the line of a stage whose text file cannot be
// extended.
int32_t textEntry(const SmApply& a, int k, int first, int index, bool event) {
    // Without an appended block there is no position to look up. The sum is held to ENTRY_MAX:
    // with first at 32760, position 7 gives 32767 and is accepted, while position 8 falls through
    // to entry 0.
    const int pos = first >= 0 ? smTextEntry(k, index) : -1;
    const char* name = smTextName(index);
    if (pos >= 0 && first + pos <= ENTRY_MAX) {
        a.rep->texts++;
        if (plogOn(kLogStages, PLOG_TRACE))
            plogLine(kLogStages, "stage %s: %s \"%s\" is entry %d of text file %d\n", smStageLabel(a.stage).text,
                     event ? "event text" : "text", name, first + pos, k);
        return first + pos;
    }
    if (event)
        plogLine(kLogStages,
                 "stage %s: the named text \"%s\" has no entry for an event (the stage has no text file the port can "
                 "extend): it says entry 0\n",
                 smStageLabel(a.stage).text, name);
    else
        plogLine(kLogStages,
                 "stage %s: the named text \"%s\" has no entry (the stage has no text file the port can extend): its "
                 "talk says entry 0\n",
                 smStageLabel(a.stage).text, name);
    return 0;
}

void resolveTexts(const SmApply& a) {
    SdStage* s = a.s;
    const SmHost* host = smHostNow();
    const int k = s->textFile >= 0 ? tdStageTextK(s->textFile) : -1;
    // The stage's texts are appended once, before any reference is resolved, and first is where
    // they begin. It stays -1 if the stage has no usable text file or the host gives no textFirst.
    const int first = k >= 0 && host->textFirst ? smTextsAppendStage(host, a.stage, k) : -1;
    for (int32_t i = 0; i < smPendN; i++) {
        const SmPend& p = smPend[i];
        if (p.event < 0 || p.event >= s->nevents) continue;
        SdEvent* e = &s->events[p.event];
        // The text number is the script word two places after the recorded offset; offsets that
        // would reach past the script are ignored. ENTRY_MAX keeps the entry within the 16-bit
        // word.
        if (p.off >= 0 && p.off + 2 < e->nscript) e->script[p.off + 2] = (uint16_t)textEntry(a, k, first, p.name, true);
    }
    for (int32_t i = 0; i < s->nactors; i++)
        for (int32_t t = 0; t < s->actors[i].ntalks; t++) {
            SdTalk* talk = &s->actors[i].talks[t];
            // Entries from SM_TEXT_BASE up are placeholders for named texts: SM_TEXT_BASE + 4
            // means name 4. Lower values are ordinary entries and stay as they are.
            if (talk->entry >= SM_TEXT_BASE) talk->entry = textEntry(a, k, first, talk->entry - SM_TEXT_BASE, false);
        }
}

// Runs at the start and the end of each application, so no slot key or pending text carries over
// from one stage to the next.
void resetKeys() {
    free(smSlotKeys);
    smSlotKeys = nullptr;
    smSlotKeyCount = 0;
    free(smPend);
    smPend = nullptr;
    smPendN = 0;
}

int modNamed(const char* name) {
    for (int m = 0; m < modsCount(); m++)
        if (strcmp(modsNameOf(m), name) == 0) return m;
    return -1;
}

// Mod winner's value of an actor's or slot's field over mod loser's, on the
// ledger of things two mods change.
void sayOverride(int stage, const char* label, const char* field, const char* loser, const char* winner) {
    char what[MODS_OVERRIDE_TEXT];
    // Stages 0 to 999 are named by their path with three digits, so stage 7 becomes
    // "stages/s007/stage.json"; other numbers use the stage label.
    if (stage >= 0 && stage <= 999)
        snprintf(what, sizeof what, "stages/s%03d/stage.json %s \"%s\"", stage, label, field);
    else
        snprintf(what, sizeof what, "stage %s %s \"%s\"", smStageLabel(stage).text, label, field);
    modsOverride(what, modNamed(loser), modNamed(winner));
}

// Whether two references, each by a key or else by an index, name one actor
// or one slot.
bool sameRef(int32_t index, const char* key, int32_t otherIndex, const char* otherKey) {
    // As soon as one side has a key, both must have the same one. A reference by key therefore
    // never equals one by index, even if the index fields agree.
    return key || otherKey ? key && otherKey && strcmp(key, otherKey) == 0 : index == otherIndex;
}

// Whether record r or a document before it of its stage removes the actor
// (or the slot) that index or key names: the game passes over its fields then.
bool removedBefore(int r, int32_t index, const char* key, bool slot) {
    const int stage = smPatchAt(r)->stage;
    // Record r itself is included because its removals run after its patches, so they cancel its
    // own fields as well.
    for (int q = 0; q <= r; q++) {
        const SmFile* g = smPatchAt(q);
        const SmRef* rems = slot ? g->srems : g->rems;
        for (int32_t k = 0; g->stage == stage && k < (slot ? g->nsrems : g->nrems); k++)
            if (sameRef(index, key, rems[k].index, rems[k].key)) return true;
    }
    return false;
}

// Whether a document after record r of the stage patches field b of what e names.
bool patchedAfter(const SmFieldEdits& kind, int r, const SmFieldEntry& e, int b) {
    const int stage = smPatchAt(r)->stage;
    for (int q = r + 1; q < smPatchCount(); q++) {
        const SmFile* g = smPatchAt(q);
        for (int32_t k = 0; g->stage == stage && k < kind.count(g); k++) {
            const SmFieldEntry x = kind.entry(g, k);
            if (x.patch && sameRef(x.index, x.key, e.index, e.key) && (x.mask & (1u << b))) return true;
        }
    }
    return false;
}

int32_t actorPatches(const SmFile* f) { return f->nedits; }

SmFieldEntry actorPatch(const SmFile* f, int32_t i) {
    const SmEdit& e = f->edits[i];
    return {e.index, e.key, e.mask, true};
}

// Lets the generic check in smCheckFieldOverrides read actor edits. The false marks these as
// actors, so removals are looked up in rems and not in srems.
const SmFieldEdits kActorEdits = {actorPatches, actorPatch, false, FIELDS, kFieldNames, label};

bool anyRecord(int stage) {
    for (int r = 0; r < smPatchCount(); r++)
        if (smPatchAt(r)->stage == stage) return true;
    return false;
}

// Closes the skip log of an application: a document with three skips above MODS_OVERRIDE_LOGGED
// gets one line saying 3 more. Clearing the list also drops the SmFile pointers.
void sayMoreSkipped() {
    for (const auto& [f, n] : sSkipped)
        if (n > MODS_OVERRIDE_LOGGED) smSayMoreSkipped(f, true, n - MODS_OVERRIDE_LOGGED);
    sSkipped.clear();
}

}  // namespace

// While a function is set, smSkip hands every skip to it and writes no log line; a null function
// brings the logging back.
void smSkipTo(SmSkipFn fn, void* ud) {
    sSkipFn = fn;
    sSkipUd = ud;
}

void smSkip(const SmApply& a, const SmFile* f, const char* label, const char* reason) {
    // Counted before the choice of output, so the report has the full number even for skips that
    // are not logged one by one.
    a.rep->skipped++;
    if (sSkipFn) {
        sSkipFn(sSkipUd, f, label, reason);
        return;
    }
    auto k = std::find_if(sSkipped.begin(), sSkipped.end(), [&](const auto& x) { return x.first == f; });
    if (k == sSkipped.end()) k = sSkipped.insert(k, {f, 0});
    if (++k->second <= MODS_OVERRIDE_LOGGED) smSaySkip(f, true, label, reason, "");
}

void smSaySkip(const SmFile* f, bool game, const char* label, const char* reason, const char* when) {
    plogLine(kLogStages, "%s%s%s: stage %s %s skipped: %s%s\n", game ? f->mod : "", game ? ": " : "",
             game ? f->file : f->path, smStageLabel(f->stage).text, label, reason, when);
}

void smSayMoreSkipped(const SmFile* f, bool game, int more) {
    plogLine(kLogStages, "%s%sand %d more skipped in %s\n", game ? f->mod : "", game ? ": " : "", more,
             game ? f->file : f->path);
}

void smSetBy(const SmApply& a, const char* mod, const char* label, const char* field, const char** setBy) {
    // A field nobody has set yet, or one set again by the same mod, is no conflict. Only the
    // pointer to the mod's name is stored, so the name must outlive the application.
    if (*setBy && strcmp(*setBy, mod) != 0) {
        sayOverride(a.stage, label, field, *setBy, mod);
        a.rep->conflicts++;
    }
    *setBy = mod;
}

// Looks only at the document's own removals. Its patch would be undone moments later, so it is
// skipped with a reason, which also avoids reporting a conflict over a field that does not
// survive.
bool smRemovedHere(const SmApply& a, const SmFile* f, const SmRef* rems, int32_t n, int32_t index, const char* key,
                   const char* label) {
    for (int32_t k = 0; k < n; k++)
        if (sameRef(index, key, rems[k].index, rems[k].key)) {
            smSkip(a, f, label, "this document removes it too (its removals run after its patches)");
            return true;
        }
    return false;
}

void smCheckFieldOverrides(const SmFieldEdits& kind) {
    char lab[160];
    for (int r = 0; r < smPatchCount(); r++) {
        const SmFile* f = smPatchAt(r);
        for (int32_t i = 0; i < kind.count(f); i++) {
            const SmFieldEntry e = kind.entry(f, i);
            // Only patches can win here; an addition appears just as a loser in the inner loop.
            // Patches whose target is removed by this document or an earlier one are left out.
            if (!e.patch || removedBefore(r, e.index, e.key, kind.slot)) continue;
            kind.label(lab, sizeof lab, e.index, e.key);
            for (int b = 0; b < kind.fields; b++) {
                if (!(e.mask & (1u << b)) || patchedAfter(kind, r, e, b)) continue;
                // Each mod before the last to set the field, by a patch or
                // by adding what it names, loses to it.
                for (int q = 0; q < r; q++) {
                    const SmFile* g = smPatchAt(q);
                    if (g->stage != f->stage || strcmp(g->mod, f->mod) == 0) continue;
                    for (int32_t k = 0; k < kind.count(g); k++) {
                        const SmFieldEntry x = kind.entry(g, k);
                        if (sameRef(x.index, x.key, e.index, e.key) && (x.mask & (1u << b))) {
                            sayOverride(f->stage, lab, kind.names[b], g->mod, f->mod);
                            // One report per losing document and field is enough, even if that
                            // document names the actor several times.
                            break;
                        }
                    }
                }
            }
        }
    }
}

void smCheckOverrides() {
    smCheckFieldOverrides(kActorEdits);
    smCheckSlotOverrides();
}

// Returns 1 when some section changed the stage. rep may be null and is cleared before the early
// return, so it never shows numbers from an earlier call.
int smApplyStage(int stage, SdStage* s, SmReport* rep) {
    SmReport local;
    if (!rep) rep = &local;
    *rep = SmReport{};
    if (!s || !anyRecord(stage)) return 0;
    resetKeys();
    sSkipped.clear();
    const SmApply a = {stage, s, rep};
    modsOverridesHold();
    const int actors = applyActors(a, false);
    smApplySlots(a);
    modsOverridesSay();
    smApplyEvents(a);
    smApplyBattles(a);
    smApplyCatches(a);
    sayMoreSkipped();
    const int changed = actors || rep->slotsAdded || rep->slotsPatched || rep->slotsRemoved || rep->eventsAdded ||
                        rep->eventsPatched || rep->areasAdded || rep->battlesPatched || rep->fishingSet ||
                        rep->prizesSet || rep->spotsAdded;
    // Must follow the event section, since pending texts index s->events, and precede resetKeys,
    // which frees them.
    if (changed && smTextNames() > 0) resolveTexts(a);
    resetKeys();
    return changed ? 1 : 0;
}

// Applies the actor part of only the first document for the stage, in contrast to smApplyStage;
// slots, events and the other sections are not touched.
int smApplyActors(int stage, SdStage* s, SmReport* rep) {
    SmReport local;
    if (!rep) rep = &local;
    *rep = SmReport{};
    if (!s || !anyRecord(stage)) return 0;
    resetKeys();
    sSkipped.clear();
    const SmApply a = {stage, s, rep};
    modsOverridesHold();
    const int changed = applyActors(a, true);
    modsOverridesSay();
    sayMoreSkipped();
    if (changed && smTextNames() > 0) resolveTexts(a);
    resetKeys();
    return changed;
}
