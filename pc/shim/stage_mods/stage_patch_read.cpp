// The reader of one stage document ("stage-patch-v1", or the sections of a
// "stage-new-v1"): its top level, the actor section, and the readers of
// numbers, keys, code lists and named texts the other sections share. The
// first error rejects the whole document with a reason naming its place.
#include "pc/ext_json.h"
#include "pc/stage_codes.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_patch_internal.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace {

// KEY_TEXT_MAX bounds the key text a document may write, and smReadKey sizes its buffer from it.
// INDEX_MAX is the highest list index taken, both for an actor's "index" and for a reference
// written as a bare number, so 1023 passes and 1024 is refused.
enum { KEY_TEXT_MAX = 158, INDEX_MAX = 1023 };

const char kPatchFormat[] = "stage-patch-v1";
const char kNewFormat[] = "stage-new-v1";
// These lists end in a null pointer, which both listed and smUnknownKey use to find the end. A
// list without it would be read past its last name.
const char* const kTop[] = {"$schema", "format", "about", "notes", "actors", "slots", "events", "battles", "fishing",
                            "hiddenSpots", nullptr};
// A new stage's document also holds its header.
const char* const kTopNew[] = {"$schema", "format",   "about", "notes",    "actors",     "slots",
                               "events",  "battles",  "fishing", "hiddenSpots", "fallback", "start",
                               "textFile", "soundBank", "music", "spriteColor", "banner", nullptr};
const char* const kActorPatch[] = {"index", "key", "character", "sprite", "image", "x", "y", "dir", "conditions",
                                   "talks", "prependTalks", nullptr};
const char* const kActorAdd[] = {"key", "character", "sprite", "image", "x", "y", "dir", "conditions", "talks",
                                 nullptr};
const char* const kTalkKeys[] = {"entry", "text", "conditions", "actions", nullptr};
// A new stage's "actors" is checked against this list, so "patch" and "remove" are refused there
// as unknown keys before any entry is read.
const char* const kAddOnly[] = {"add", nullptr};
const char* const kActorLists[] = {"patch", "add", "remove", nullptr};

bool isNew(const SmCtx& c) { return c.f->isNew != 0; }

bool listed(const char* const* list, const char* k) {
    for (; *list; list++)
        if (strcmp(*list, k) == 0) return true;
    return false;
}

// "character" or "sprite" into *who; false with the reason.
bool readWho(const SmCtx& c, const ExtJson* e, const char* label, int32_t* who, bool* given) {
    // With neither key present the function succeeds with *given false and leaves *who alone. A
    // patch then keeps the actor's character, while readActorAdd turns the same result into an
    // error.
    const ExtJson* ch = extJsonGet(e, "character");
    const ExtJson* sp = extJsonGet(e, "sprite");
    *given = ch || sp;
    if (ch && sp)
        return smFail(c, "%s: give \"character\" (one of the game's) or \"sprite\" (one a mod brings), not both", label);
    if (ch) {
        char shown[64];
        if (ch->t != EXT_NUMBER || !extWhole(ch->num, 0, 65535))
            return smFail(c, "%s: \"character\" must be a whole number from 0 to 65535, not %s", label,
                          extShown(shown, sizeof shown, ch));
        *who = (int32_t)ch->num;
        if (*who >= SM_CHAR_FIRST)
            return smFail(c, "%s: \"character\" %d: the characters from %d up are the sprites mods bring: name one with "
                          "\"sprite\"",
                          label, *who, SM_CHAR_FIRST);
        // The host's callbacks are optional. Without characterOk the number is accepted on its
        // range alone.
        if (c.host->characterOk && !c.host->characterOk(*who))
            return smFail(c, "%s: the game has no character %d with a sprite", label, *who);
        return true;
    }
    if (!sp) return true;
    if (sp->t != EXT_STRING) return smFail(c, "%s: \"sprite\" must be a string (\"<mod>:<name>\")", label);
    char* full = nullptr;
    // A bare name gets this document's mod as its prefix, so a mod can name its own sprites
    // without repeating its folder. The full name is allocated here, and every return below has to
    // free it.
    if (!smReadKey(c, label, sp->str, &full)) return false;
    const int found = smSpriteFind(full);
    // A refused sprite is told apart from an absent one first. Otherwise the message would send
    // the modder looking for a folder that exists but whose sprite.json failed.
    if (found < 0 && smSpriteRefused(full)) {
        smFail(c, "%s: the sprite \"%s\" was refused (its own line says why)", label, full);
        free(full);
        return false;
    }
    if (found < 0) {
        smFail(c, "%s: there is no sprite \"%s\" (a folder mods/<mod>/sprites/<name> with a valid sprite.json)", label,
               full);
        free(full);
        return false;
    }
    free(full);
    *who = found;
    return true;
}

// Wraps a bare talk list in an otherwise zeroed actor, so a patch's lists are released by the same
// sdActorFree that releases an added actor's talks.
void talksFree(SdTalk* t, int32_t n) {
    SdActor a = {};
    a.talks = t;
    a.ntalks = n;
    sdActorFree(&a);
}

// The talks of the actor `label` (its list named `key`).
bool patchReadTalks(const SmCtx& c, const ExtJson* v, const char* label, const char* key, bool prepend, SdTalk** out,
                    int32_t* nout) {
    // The label grows with depth, for example "actors" patch 3 (index 7) "talks" talk 0, so the
    // reason names the exact place. Overlong labels are cut by snprintf and do not overrun.
    char list[160];
    snprintf(list, sizeof list, "%s \"%s\"", label, key);
    if (v->t != EXT_ARRAY) return smFail(c, "%s must be a list of talks", list);
    for (int i = 0; i < v->n; i++) {
        char tl[192];
        snprintf(tl, sizeof tl, "%s talk %d", list, i);
        const ExtJson* e = &v->v[i];
        if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", tl);
        if (!smKeysKnown(c, e, tl, kTalkKeys)) return false;
        // The talk joins the document's list before its fields are read. If a later field fails,
        // the half-read talk still belongs to the SmFile and smFileFree releases it with the rest.
        SdTalk* t = smGrow(out, nout);
        if (!t) return smFail(c, "out of memory");
        const ExtJson* entry = extJsonGet(e, "entry");
        const ExtJson* text = extJsonGet(e, "text");
        if (entry && text) return smFail(c, "%s: give an \"entry\" or a \"text\", not both", tl);
        if (!entry && !text)
            return smFail(c,
                          "%s needs an \"entry\" (a line of the stage's text file) or a \"text\" (a name of "
                          "mods/<mod>/text/<lang>/stages.json)",
                          tl);
        if (entry && !smReadInt(c, e, tl, "entry", 0, 65535, &t->entry)) return false;
        if (text) {
            int index = 0;
            if (!smReadText(c, tl, text, &index)) return false;
            // One entry field carries both kinds of line: numbers below SM_TEXT_BASE are lines of
            // the stage's text file, those from it up are named texts. Registry index 3 is stored
            // as SM_TEXT_BASE + 3, and the text checks subtract the base to get 3 back.
            t->entry = SM_TEXT_BASE + index;
        }
        const ExtJson* cond = extJsonGet(e, "conditions");
        if (cond && !smReadCodes(c, tl, "conditions", cond, &t->cond)) return false;
        const ExtJson* act = extJsonGet(e, "actions");
        if (act && !smReadCodes(c, tl, "actions", act, &t->actions)) return false;
    }
    // With three talks, talk 2 is the one tested. An empty list passes, and so does a last talk
    // whose "conditions" is a JSON literal such as null, because smReadCodes leaves set at 0 for
    // it. Prepended talks are exempt because other talks follow them.
    if (!prepend && *nout > 0 && (*out)[*nout - 1].cond.set)
        return smFail(c, "%s: the last talk must have no \"conditions\" (it is the one that always holds)", list);
    return true;
}

// The placement fields common to patches and additions.
bool readPlace(const SmCtx& c, const ExtJson* e, const char* label, int32_t v[5], uint32_t* mask) {
    struct {
        const char* key;
        int64_t lo, hi;
        int bit;
    } const f[] = {{"image", 0, 32767, SM_F_IMAGE},
                   {"x", -32768, 32767, SM_F_X},
                   {"y", -32768, 32767, SM_F_Y},
                   {"dir", 0, 7, SM_F_DIR}};
    // The SM_F_ number serves twice, as the slot in v and as the bit in the mask. An absent key
    // changes neither, so the caller's defaults survive and the mask says which fields the
    // document really gave.
    for (const auto& k : f) {
        bool given = false;
        if (!smReadInt(c, e, label, k.key, k.lo, k.hi, &v[k.bit], &given)) return false;
        if (given) *mask |= 1u << k.bit;
    }
    return true;
}

// The label of an actor's lists: its entry with the actor it names, so that
// a fault deep in its talks says which actor they are.
struct Named {
    char s[160];
};
Named named(const char* label, int32_t index, const char* key) {
    Named n;
    // The key is preferred when there is one, and the index is printed only without it. That is
    // why readActorAdd can pass -1 as the index.
    if (key) snprintf(n.s, sizeof n.s, "%s (key \"%s\")", label, key);
    else snprintf(n.s, sizeof n.s, "%s (index %d)", label, (int)index);
    return n;
}

// Appends one edit and fills it in place. The mask collects the fields to be changed, so a value
// of 0 that was given differs from a field left out. It is built by or-ing bits in, which relies
// on smGrow handing back a zeroed element.
bool readActorPatch(const SmCtx& c, const ExtJson* e, const char* label) {
    if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", label);
    if (!smKeysKnown(c, e, label, kActorPatch)) return false;
    SmEdit* ed = smGrow(&c.f->edits, &c.f->nedits);
    if (!ed) return smFail(c, "out of memory");
    // Index -1 marks an edit that names its actor by key. It is set before any reading, because
    // smReadInt leaves the value alone when "index" is absent.
    ed->index = -1;
    const ExtJson* index = extJsonGet(e, "index");
    const ExtJson* key = extJsonGet(e, "key");
    // The two negations are equal when both keys are present and when both are absent, so one test
    // refuses both cases.
    if (!index == !key)
        return smFail(c,
                      "%s needs exactly one of \"index\" (its place in the stage's list) and \"key\" (an actor a "
                      "patch added)",
                      label);
    if (index && !smReadInt(c, e, label, "index", 0, INDEX_MAX, &ed->index)) return false;
    if (key) {
        if (key->t != EXT_STRING) return smFail(c, "%s: \"key\" must be a string", label);
        if (!smReadKey(c, label, key->str, &ed->key)) return false;
    }
    bool who = false;
    if (!readWho(c, e, label, &ed->v[0], &who)) return false;
    if (who) ed->mask |= 1u << SM_F_CHARACTER;
    if (!readPlace(c, e, label, ed->v, &ed->mask)) return false;
    // A new character given without an image must not keep the image chosen for the old one, so
    // the image is set to -1, the default readActorAdd also uses. {"index": 2, "character": 12}
    // therefore sets both the character and image bits, while adding "image": 3 keeps the 3.
    if (who && !(ed->mask & (1u << SM_F_IMAGE))) {
        ed->v[SM_F_IMAGE] = -1;
        ed->mask |= 1u << SM_F_IMAGE;
    }
    const Named actor = named(label, ed->index, ed->key);
    if (const ExtJson* cond = extJsonGet(e, "conditions")) {
        if (!smReadCodes(c, actor.s, "conditions", cond, &ed->cond)) return false;
        // The bit is set even when "conditions" is a literal that yields an empty, unset list.
        // That is how a patch removes an actor's conditions, as opposed to omitting the key, which
        // leaves them as they are.
        ed->mask |= 1u << SM_F_CONDITIONS;
    }
    if (const ExtJson* talks = extJsonGet(e, "talks")) {
        if (!patchReadTalks(c, talks, actor.s, "talks", false, &ed->talks, &ed->ntalks)) return false;
        ed->mask |= 1u << SM_F_TALKS;
    }
    const ExtJson* pre = extJsonGet(e, "prependTalks");
    if (pre && !patchReadTalks(c, pre, actor.s, "prependTalks", true, &ed->prepend, &ed->nprepend)) return false;
    // "prependTalks" has no mask bit, so its presence is tested separately. An empty "talks" list
    // counts as a change, since its bit was set above.
    if (!ed->mask && !pre) return smFail(c, "%s changes nothing (name a field, \"talks\" or \"prependTalks\")", label);
    return true;
}

// Appends one new actor. Its key, its character or sprite, and both coordinates are required; the
// image, direction, conditions and talks are optional.
bool readActorAdd(const SmCtx& c, const ExtJson* e, const char* label) {
    if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", label);
    if (!smKeysKnown(c, e, label, kActorAdd)) return false;
    SmAdd* ad = smGrow(&c.f->adds, &c.f->nadds);
    if (!ad) return smFail(c, "out of memory");
    const ExtJson* key = extJsonGet(e, "key");
    if (!key) return smFail(c, "%s needs a \"key\" (a name other patches can use to refer to this character)", label);
    if (key->t != EXT_STRING) return smFail(c, "%s: \"key\" must be a string", label);
    if (!smReadKey(c, label, key->str, &ad->key)) return false;
    // The new entry is already last in the list, so the loop stops one short to avoid comparing it
    // with itself. Full keys are compared: in the mod "town", "guard" and "town:guard" are the
    // same key and the second is refused. Other documents are not looked at here.
    for (int32_t i = 0; i + 1 < c.f->nadds; i++)
        if (strcmp(c.f->adds[i].key, ad->key) == 0) return smFail(c, "%s: the key \"%s\" is added twice", label, ad->key);
    bool who = false;
    // The slots follow the SM_F_ numbering that readPlace writes by: character, image, x, y, dir.
    // Renumbering those constants would break both these defaults and the copies into the actor
    // below.
    int32_t v[5] = {0, -1, 0, 0, 0};
    uint32_t mask = 0;
    if (!readWho(c, e, label, &v[0], &who) || !readPlace(c, e, label, v, &mask)) return false;
    // The mask is consulted and not the values, because 0 is a valid coordinate and would look the
    // same as a missing one.
    if (!who || !(mask & (1u << SM_F_X)) || !(mask & (1u << SM_F_Y)))
        return smFail(c, "%s needs \"character\" (or \"sprite\"), \"x\" and \"y\"", label);
    SdActor* a = &ad->actor;
    a->character = v[0];
    a->image = v[1];
    a->x = v[2];
    a->y = v[3];
    a->dir = v[4];
    const Named actor = named(label, -1, ad->key);
    if (const ExtJson* cond = extJsonGet(e, "conditions"))
        if (!smReadCodes(c, actor.s, "conditions", cond, &a->cond)) return false;
    if (const ExtJson* talks = extJsonGet(e, "talks"))
        if (!patchReadTalks(c, talks, actor.s, "talks", false, &a->talks, &a->ntalks)) return false;
    return true;
}

// Fills a reference with either an index or an allocated key, where index -1 means the key
// applies. A number that is negative, fractional or above 1023 falls through to the last line, and
// its message names what was expected through the caller's text.
bool patchReadRef(const SmCtx& c, const ExtJson* e, const char* label, const char* what, SmRef* r) {
    r->index = -1;
    if (e->t == EXT_NUMBER && extWhole(e->num, 0, INDEX_MAX)) {
        r->index = (int32_t)e->num;
        return true;
    }
    if (e->t == EXT_STRING) return smReadKey(c, label, e->str, &r->key);
    return smFail(c, "%s must be %s", label, what);
}

bool patchReadActors(const SmCtx& c, const ExtJson* o) {
    if (o->t != EXT_OBJECT) return smFail(c, "\"actors\" must be an object with \"patch\", \"add\" and \"remove\"");
    if (!smKeysKnown(c, o, "\"actors\"", isNew(c) ? kAddOnly : kActorLists)) return false;
    // The lists are read in this fixed order whatever order the document has them in, so with
    // faults in several lists the one in "patch" is reported first.
    for (const char* list : {"patch", "add", "remove"}) {
        const ExtJson* l = extJsonGet(o, list);
        if (!l) continue;
        if (l->t != EXT_ARRAY) return smFail(c, "\"actors\".\"%s\" must be a list", list);
        for (int i = 0; i < l->n; i++) {
            char label[40];
            snprintf(label, sizeof label, "\"actors\" %s %d", list, i);
            bool ok;
            // The first letter is enough to choose the reader because the three names start
            // differently. Another list name starting with p or a would need a fuller test.
            if (list[0] == 'p')
                ok = readActorPatch(c, &l->v[i], label);
            else if (list[0] == 'a')
                ok = readActorAdd(c, &l->v[i], label);
            else {
                SmRef* r = smGrow(&c.f->rems, &c.f->nrems);
                ok = r ? patchReadRef(c, &l->v[i], label, "an actor's index or key", r) : smFail(c, "out of memory");
            }
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

// Writes the reason and returns false so that a reader can fail in one statement. A later call
// overwrites the text, so callers have to return at once for the first error to be the one
// reported. The text is cut to SM_WHY_CAP.
bool smFail(const SmCtx& c, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(c.why, SM_WHY_CAP, fmt, ap);
    va_end(ap);
    return false;
}

void smUnknownKey(char* why, size_t cap, const char* label, const char* key, const char* const* allowed) {
    int n = 0;
    while (allowed[n]) n++;
    char hint[80];
    snprintf(why, cap, "%s%sunknown key \"%s\"%s", label ? label : "", label ? ": " : "", key,
             extDidYouMean(hint, sizeof hint, key, allowed, n));
}

// Returns 1 with a reason on a fault and 0 when the top level is sound. A wrong "format" is
// reported first, since a document of another kind would otherwise fail on its keys. A missing one
// is reported last, so a misspelling such as "fromat" is named as an unknown key and not as a
// missing format.
int smTopFault(const ExtJson* doc, const char* format, const char* const* allowed, char* why, size_t cap) {
    const ExtJson* f = extJsonGet(doc, "format");
    const bool named = f && f->t == EXT_STRING && strcmp(f->str, format) == 0;
    if (f && !named) return snprintf(why, cap, "\"format\" must be \"%s\"", format), 1;
    for (int i = 0; i < doc->n; i++)
        if (!listed(allowed, doc->keys[i])) return smUnknownKey(why, cap, nullptr, doc->keys[i], allowed), 1;
    if (!named) return snprintf(why, cap, "\"format\" must be \"%s\"", format), 1;
    return 0;
}

const char* const* smTopKeys(int isNew) { return isNew ? kTopNew : kTop; }

bool smKeysKnown(const SmCtx& c, const ExtJson* o, const char* label, const char* const* allowed) {
    for (int i = 0; i < o->n; i++)
        if (!listed(allowed, o->keys[i])) return smUnknownKey(c.why, SM_WHY_CAP, label, o->keys[i], allowed), false;
    return true;
}

// Reads an optional whole number. The range must fit in 32 bits, because the checked value is cast
// to int32_t.
bool smReadInt(const SmCtx& c, const ExtJson* o, const char* label, const char* key, int64_t lo, int64_t hi,
               int32_t* v, bool* given) {
    const ExtJson* j = extJsonGet(o, key);
    if (given) *given = j != nullptr;
    // An absent key is a success that leaves *v as it was. Callers that need the key must look at
    // it themselves or through given.
    if (!j) return true;
    char shown[64];
    if (j->t != EXT_NUMBER || !extWhole(j->num, lo, hi))
        return smFail(c, "%s: \"%s\" must be a whole number from %ld to %ld, not %s", label, key, (long)lo, (long)hi,
                      extShown(shown, sizeof shown, j));
    *v = (int32_t)j->num;
    return true;
}

// Turns a key into its full "<mod>:<key>" form, so "guard" in a document of the mod "town" becomes
// "town:guard". The result is allocated and belongs to the caller; on failure *out is not given a
// key.
bool smReadKey(const SmCtx& c, const char* label, const char* text, char** out) {
    const char* colon = strchr(text, ':');
    if (!colon && !extValidKey(text))
        return smFail(c, "%s: the key \"%s\" must be 1 to 48 characters of a-z, 0-9, - and _", label, text);
    char full[KEY_TEXT_MAX + 120];
    if (colon)
        snprintf(full, sizeof full, "%s", text);
    else
        snprintf(full, sizeof full, "%s:%s", c.f->mod, text);
    const char* fc = strchr(full, ':');
    // The length test has to come first. A text too long for the buffer may lose its colon when
    // copied, leaving fc null, and the test ends the expression before fc is used. The rest
    // refuses an empty mod part, a second colon and an invalid key part.
    if (strlen(text) > KEY_TEXT_MAX || fc == full || strchr(fc + 1, ':') || !extValidKey(fc + 1))
        return smFail(c, "%s: \"%s\" is not a key (\"<mod>:<key>\", the key 1 to 48 characters of a-z, 0-9, - and _)",
                      label, text);
    *out = strdup(full);
    return *out ? true : smFail(c, "out of memory");
}

bool smReadCodes(const SmCtx& c, const char* label, const char* key, const ExtJson* v, SdList* out) {
    // A literal in place of the list means no conditions: the list is cleared and set stays 0.
    // "actions" has no such form and goes on to the list reader.
    if (strcmp(key, "conditions") == 0 && v->t == EXT_LITERAL) {
        memset(out, 0, sizeof *out);
        return true;
    }
    char why[SM_WHY_CAP] = "";
    uint16_t* w = nullptr;
    int n = 0;
    // A nonzero result is a failure, and the old list is then left as it was. On success the new
    // words pass to out, which releases the ones it held, and set becomes 1 to tell a given list
    // from an absent one.
    if (scListFromJson(c.env, v, &w, &n, why, sizeof why)) return smFail(c, "%s \"%s\": %s", label, key, why);
    free(out->w);
    out->w = w;
    out->n = n;
    out->set = 1;
    return true;
}

bool smReadText(const SmCtx& c, const char* label, const ExtJson* v, int* index) {
    if (v->t != EXT_STRING || !scModNameValid(v->str))
        return smFail(c, "%s: \"text\" must be a name \"<mod>:<name>\" (the mod's folder, a colon, then a-z 0-9 _ - /)",
                      label);
    int english = 0;
    *index = smTextFind(v->str, &english);
    // A line in a refused English document is not missing: the document is.
    if ((*index < 0 || !english) && smTextEnglishRefused(v->str))
        return smFail(c, "%s: the text \"%s\" has no English text: the mod's text/eng/stages.json was refused whole (its "
                         "own line says why)",
                      label, v->str);
    char hint[SM_WHY_CAP];
    if (*index < 0)
        return smFail(c, "%s: the text \"%s\" is not defined (a line \"%s\" in mods/<mod>/text/eng/stages.json)%s",
                      label, v->str, strchr(v->str, ':') + 1, extYouMean(hint, sizeof hint, smTextNearest(v->str)));
    if (!english)
        return smFail(c, "%s: the text \"%s\" has no English text (text/eng/stages.json): the other languages fall back to it",
                      label, v->str);
    return true;
}

// Reads one document into f and returns 1, or 0 with the reason in why. The caller must already
// have set f's mod, stage and isNew, which choose the key prefix, the format and the sections
// allowed. On failure f keeps whatever was read so far, to be released with smFileFree.
int smParsePatch(const SmHost* host, const StageCodeEnv* env, const char* text, size_t len, SmFile* f, char* why) {
    // A caller without a host gets one whose callbacks are all null, so the checks against the
    // game's data are skipped and the readers need not test the host pointer itself.
    static const SmHost none = {};
    const SmCtx c = {host ? host : &none, env, f, why};
    why[0] = 0;
    ExtJson doc = {};
    char fault[EXT_WHY_MAX];
    const int parsed = extJsonParseWhy(text, len, &doc, fault, sizeof fault);
    if (parsed) return smFail(c, "%s", parsed == EXT_JSON_NAMED_FAULT ? fault : "not a JSON object");
    bool ok = !smTopFault(&doc, f->isNew ? kNewFormat : kPatchFormat, smTopKeys(f->isNew), why, SM_WHY_CAP);
    if (ok && !f->isNew && c.host->stageExists && !c.host->stageExists(f->stage))
        ok = smFail(c, "there is no stage %d in the game", f->stage);
    if (ok) {
        const ExtJson* actors = extJsonGet(&doc, "actors");
        // The other sections are read only once the actors have succeeded, which keeps the first
        // reason from being overwritten.
        ok = (!actors || patchReadActors(c, actors)) && smReadSections(c, &doc);
    }
    // The JSON tree goes away here, so strings kept in f have to be copies, as smReadKey makes
    // them.
    extJsonFree(&doc);
    return ok ? 1 : 0;
}

// Releases what the document owns but not the SmFile itself. It also serves a half-read document,
// since unread pointers are null and the counts cover the entries already appended.
void smFileFree(SmFile* f) {
    if (!f) return;
    free(f->mod);
    free(f->path);
    for (int32_t i = 0; i < f->nedits; i++) {
        SmEdit* e = &f->edits[i];
        free(e->key);
        free(e->cond.w);
        talksFree(e->talks, e->ntalks);
        talksFree(e->prepend, e->nprepend);
    }
    free(f->edits);
    for (int32_t i = 0; i < f->nadds; i++) {
        free(f->adds[i].key);
        sdActorFree(&f->adds[i].actor);
    }
    free(f->adds);
    for (int32_t i = 0; i < f->nrems; i++) free(f->rems[i].key);
    free(f->rems);
    for (int32_t i = 0; i < f->nsedits; i++) {
        free(f->sedits[i].key);
        free(f->sedits[i].cond.w);
    }
    free(f->sedits);
    for (int32_t i = 0; i < f->nsrems; i++) free(f->srems[i].key);
    free(f->srems);
    for (int32_t i = 0; i < f->needits; i++) {
        SmEventEdit* e = &f->eedits[i];
        free(e->key);
        free(e->script);
        free(e->nameOff);
        free(e->nameId);
    }
    free(f->eedits);
    free(f->bedits);
    for (int32_t i = 0; i < f->nfishEdits; i++) {
        free(f->fishEdits[i].ref.key);
        sdCatchListFree(&f->fishEdits[i].cell[0]);
        sdCatchListFree(&f->fishEdits[i].cell[1]);
    }
    free(f->fishEdits);
    free(f->spots);
    for (int k = 0; k < 2; k++) {
        sdCatchListFree(&f->fishDef[k]);
        sdCatchListFree(&f->prize[k]);
    }
    // Zeroing the pointers and counts makes a second call harmless. It also clears mod, stage and
    // isNew, so they must be set again before the struct is reused.
    memset(f, 0, sizeof *f);
}
