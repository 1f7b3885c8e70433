// The sections of a stage document after its actors: trigger slots, events
// (scripts whose talks may name mod texts), area battles, fishing results
// and hidden spots, each read into the patch file record or rejected with
// the reason naming its place.
#include "pc/ext_json.h"
#include "pc/stage_codes.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_patch_internal.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

// Limits shared by the readers below. Several are also spelled out as plain numbers in messages
// (1023 for a fishing slot index, 511 for an item), so changing one here means changing those
// texts too. SLOT_COND_WORDS is 4 because a slot holds two conditions of two words each.
enum {
    SECTION_INDEX_MAX = 1023,
    SLOT_COND_WORDS = 4,
    SCRIPT_TALKS_MAX = 256,
    CELL_MAX = 16,
    SECTION_SPOTS_MAX = 64,
    ENCOUNTER_MAX = 4095,
    ITEM_MAX = 511,
    S32_MAX = 2147483647,
};

// Each key list ends in nullptr, and keysIn walks it until that entry, so a list without it would
// be read past its end.
const char* const kLists3[] = {"patch", "add", "remove", nullptr};
const char* const kLists2[] = {"patch", "add", nullptr};
// Used for every section of a new stage, whose own document can only add.
const char* const kSectionAddOnly[] = {"add", nullptr};
const char* const kSlotKeys[] = {"index", "key", "type", "arg", "stage", "event", "x", "y", "dir", "hideAnim",
                                 "place", "placeArg", "conditions", "area", nullptr};
const char* const kAreaKeys[] = {"x", "y", "w", "h", "facing", nullptr};
const char* const kEventKeys[] = {"id", "key", "script", "text", nullptr};
const char* const kTextKeys[] = {"file", "entry", nullptr};
const char* const kBattlePatch[] = {"area", "index", "indices", "rate", "encounter", "stage", "music", nullptr};
const char* const kBattleAdd[] = {"area", "rate", "slots", nullptr};
const char* const kBattleKeys[] = {"encounter", "stage", "music", nullptr};
const char* const kFishing[] = {"default", "slots", nullptr};
const char* const kCells12[] = {"1", "2", nullptr};
const char* const kFishSlot[] = {"index", "key", "1", "2", nullptr};
const char* const kResult[] = {"encounter", "stage", "music", "item", "nothing", "weight", nullptr};
const char* const kSpots[] = {"add", "prize", nullptr};
const char* const kSpotKeys[] = {"x", "y", nullptr};
const char* const kPrize[] = {"common", "rare", nullptr};
// An array, not a pointer, so that sizeof gives the text's length plus one; readItem relies on
// this for both the comparison and the skip.
const char kItemForm[] = "qzk:item/";

// True when each key of o is in the list. An empty object passes, so a caller that needs a key
// must look for it separately.
bool keysIn(const ExtJson* o, const char* const* allowed) {
    for (int i = 0; i < o->n; i++) {
        bool found = false;
        for (const char* const* a = allowed; *a && !found; a++) found = strcmp(*a, o->keys[i]) == 0;
        if (!found) return false;
    }
    return true;
}

// The section object with its lists (only "add" in a new stage); false with
// the section's own reason.
bool sectionLists(const SmCtx& c, const ExtJson* o, const char* name, const char* const* lists, const char* shape) {
    // The type is tested first because the steps after it walk the object's keys and values.
    if (o->t != EXT_OBJECT) return smFail(c, "\"%s\" must be an object with %s", name, shape);
    char label[32];
    snprintf(label, sizeof label, "\"%s\"", name);
    // In a new stage "patch" and "remove" are refused as unknown keys, whatever lists the section
    // normally allows.
    if (!smKeysKnown(c, o, label, c.f->isNew ? kSectionAddOnly : lists)) return false;
    // The section readers index into these lists without testing the type again, so a value that
    // is not a list has to be stopped here.
    for (int i = 0; i < o->n; i++)
        if (o->v[i].t != EXT_ARRAY) return smFail(c, "\"%s\".\"%s\" must be a list", name, o->keys[i]);
    return true;
}

// Reads one entry of a "remove" list. An index of -1 tells the user of the record to go by the
// key. A number that is negative, fractional or above 1023 drops through to the last message, as
// does any other type.
bool sectionReadRef(const SmCtx& c, const ExtJson* e, const char* label, SmRef* r) {
    r->index = -1;
    if (e->t == EXT_NUMBER && extWhole(e->num, 0, SECTION_INDEX_MAX)) {
        r->index = (int32_t)e->num;
        return true;
    }
    if (e->t == EXT_STRING) return smReadKey(c, label, e->str, &r->key);
    return smFail(c, "%s must be an index or a key", label);
}

// "index" or "key" of a patch entry: exactly one.
bool readTarget(const SmCtx& c, const ExtJson* e, const char* label, const char* idKey, int64_t hi, int32_t* index,
                char** key, const char* both) {
    // The caller passes the finished message in both, because the wording differs between slots,
    // events and fishing slots. After success exactly one way of naming the target is filled:
    // *index is 0 or more, or it is -1 and *key is set.
    const ExtJson* id = extJsonGet(e, idKey);
    const ExtJson* k = extJsonGet(e, "key");
    *index = -1;
    // Comparing the two negations catches both bad cases at once: neither key given, and both
    // given. The message goes through "%s" so that its text is not taken as a format.
    if (!id == !k) return smFail(c, "%s", both);
    if (id) return smReadInt(c, e, label, idKey, 0, hi, index);
    if (k->t != EXT_STRING) return smFail(c, "%s: \"key\" must be a string", label);
    return smReadKey(c, label, k->str, key);
}

// ---- slots ----

bool readSlotType(const SmCtx& c, const ExtJson* t, const char* label, int32_t* type) {
    if (t->t == EXT_STRING) {
        *type = scSlotTypeByName(t->str);
        // A result of 0 means the name is unknown, which is why the numeric form below starts at
        // 1.
        return *type ? true : smFail(c, "%s: unknown slot type \"%s\"", label, t->str);
    }
    if (t->t == EXT_NUMBER && extWhole(t->num, 1, 14)) {
        *type = (int32_t)t->num;
        return true;
    }
    char shown[64];
    return smFail(c, "%s: \"type\" is a slot type name (exit, event, warp-1...) or a number from 1 to 14, not %s", label,
                  extShown(shown, sizeof shown, t));
}

// Turns a stage name or number into the stage number. Each host callback may be absent: without
// stageByName every name fails, and without stageExists the number is taken as it is.
bool readSlotStage(const SmCtx& c, const ExtJson* s, const char* label, int32_t* stage) {
    if (s->t == EXT_STRING) {
        *stage = c.host->stageByName ? c.host->stageByName(s->str) : -1;
        // Asked before the general "no stage" message, so that a mod whose stage was refused is
        // pointed to the real cause and not told of a misspelled name.
        if (*stage < 0 && c.host->stageIsRefused && c.host->stageIsRefused(s->str))
            return smFail(c, "%s: the stage \"%s\" was refused (its own line says why)", label, s->str);
        if (*stage < 0) {
            char hint[SM_STAGE_LABEL_CAP + 24];
            return smFail(c, "%s: there is no stage \"%s\" in the mods loaded%s", label, s->str,
                          extYouMean(hint, sizeof hint, c.host->stageNearest ? c.host->stageNearest(s->str) : nullptr));
        }
    } else if (s->t == EXT_NUMBER && extWhole(s->num, 1, 65535)) {
        *stage = (int32_t)s->num;
    } else {
        char shown[64];
        return smFail(c, "%s: \"stage\" must be a stage number (1 to 65535) or a name \"<mod>:<name>\", not %s", label,
                      extShown(shown, sizeof shown, s));
    }
    // Reached by both forms, so a number found by name is tested in the same way as one written in
    // the document.
    if (c.host->stageExists && !c.host->stageExists(*stage))
        return smFail(c, "%s: there is no stage %d in the game", label, *stage);
    return true;
}

// The event id goes into the slot's arg word, so an event given by name and one given by number
// look the same in the record.
bool readSlotEvent(const SmCtx& c, const ExtJson* ev, const char* label, int32_t* arg) {
    if (ev->t == EXT_STRING) {
        *arg = smEventId(ev->str);
        return *arg >= 0 ? true : smFail(c, "%s: \"event\" \"%s\" is not a name \"<mod>:<name>\"", label, ev->str);
    }
    if (ev->t == EXT_NUMBER && extWhole(ev->num, 0, 65535)) {
        *arg = (int32_t)ev->num;
        return true;
    }
    char shown[64];
    return smFail(c, "%s: \"event\" is a name \"<mod>:<name>\" or an event id (0 to 65535), not %s", label,
                  extShown(shown, sizeof shown, ev));
}

bool readArea(const SmCtx& c, const ExtJson* a, const char* label, SmSlotEdit* s) {
    if (a->t != EXT_OBJECT || !keysIn(a, kAreaKeys))
        return smFail(c, "%s: \"area\" must be an object {\"x\", \"y\", \"w\", \"h\", \"facing\"}", label);
    // The four sizes are tested for presence first because smReadInt accepts a missing key, as it
    // must for the optional "facing" below.
    for (const char* k : {"x", "y", "w", "h"})
        if (!extJsonGet(a, k)) return smFail(c, "%s: \"area\" needs \"x\", \"y\", \"w\" and \"h\" (pixels of the map)", label);
    s->facing = -1;
    // The width and height start at 1, so an area is never empty. An absent "facing" leaves the -1
    // set above, which no given value (0 to 7) can equal.
    return smReadInt(c, a, label, "x", 0, 32767, &s->ax) && smReadInt(c, a, label, "y", 0, 32767, &s->ay) &&
           smReadInt(c, a, label, "w", 1, 32767, &s->aw) && smReadInt(c, a, label, "h", 1, 32767, &s->ah) &&
           smReadInt(c, a, label, "facing", 0, 7, &s->facing);
}

// Reads one "patch" or "add" entry into a new record of sedits. Each field that is given sets its
// bit in s->mask, and the tests at the end use that mask to tell what the entry holds. A failed
// read leaves the record in the list; nothing here takes it back out.
bool readSlot(const SmCtx& c, const ExtJson* e, const char* label, bool add) {
    if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", label);
    if (!smKeysKnown(c, e, label, kSlotKeys)) return false;
    // The mask and the key are not set below before they are used, so this relies on smGrow
    // handing back a cleared record.
    SmSlotEdit* s = smGrow(&c.f->sedits, &c.f->nsedits);
    if (!s) return smFail(c, "out of memory");
    s->isAdd = add;
    s->index = -1;
    s->facing = -1;
    if (add) {
        const ExtJson* k = extJsonGet(e, "key");
        if (!k || extJsonGet(e, "index"))
            return smFail(c, "%s needs a \"key\" (a name other patches can use) and no \"index\"", label);
        if (k->t != EXT_STRING) return smFail(c, "%s: \"key\" must be a string", label);
        if (!smReadKey(c, label, k->str, &s->key)) return false;
        // The new record is already the last in the list, so the loop stops one short of it: with
        // three records it compares with 0 and 1. isAdd is tested before strcmp because a patch
        // entry that names its slot by index has no key.
        for (int32_t i = 0; i + 1 < c.f->nsedits; i++)
            if (c.f->sedits[i].isAdd && strcmp(c.f->sedits[i].key, s->key) == 0)
                return smFail(c, "%s: the key \"%s\" is added twice", label, s->key);
    } else {
        // Built before it is known to be needed, since readTarget takes the whole message for a
        // wrong choice of "index" and "key".
        char both[SM_WHY_CAP];
        snprintf(both, sizeof both,
                 "%s needs exactly one of \"index\" (the slot's place in the stage's table) and \"key\" (a slot a "
                 "patch added)",
                 label);
        if (!readTarget(c, e, label, "index", SECTION_INDEX_MAX, &s->index, &s->key, both)) return false;
    }
    if (const ExtJson* t = extJsonGet(e, "type")) {
        if (!readSlotType(c, t, label, &s->v[0])) return false;
        s->mask |= 1u << SM_S_TYPE;
    }
    // The order matters: word b - 1 is stored in v[b] and sets bit b of the mask. So "y", at place
    // 2, goes to v[3] with bit 3. The loop starts at 1 because v[0] is the type, read above.
    static const char* const kWords[] = {"arg", "x", "y", "dir", "hideAnim", "place", "placeArg"};
    for (int b = 1; b <= 7; b++) {
        bool given = false;
        if (!smReadInt(c, e, label, kWords[b - 1], 0, 65535, &s->v[b], &given)) return false;
        if (given) s->mask |= 1u << b;
    }
    const ExtJson* stage = extJsonGet(e, "stage");
    const ExtJson* event = extJsonGet(e, "event");
    const bool hasArg = extJsonGet(e, "arg") != nullptr;
    // "arg", "stage" and "event" all set the one arg bit, so an entry may use only one of them.
    // The second test covers the pair that this one leaves.
    if (event && (hasArg || stage)) return smFail(c, "%s: give only one of \"arg\", \"stage\" and \"event\"", label);
    if (stage && hasArg) return smFail(c, "%s: give \"arg\" or \"stage\", not both", label);
    int impliedType = 0;
    if (stage) {
        // The stage number is kept in s->stage, not in v[1], though it sets the same bit as "arg".
        // An event, by contrast, is written straight into v[1].
        if (!readSlotStage(c, stage, label, &s->stage)) return false;
        s->mask |= 1u << SM_S_ARG;
        // Type 1 is the exit and type 8, below, the event; they are used only when an added slot
        // gives no "type" of its own.
        impliedType = 1;
    }
    if (event) {
        if (!readSlotEvent(c, event, label, &s->v[1])) return false;
        s->mask |= 1u << SM_S_ARG;
        impliedType = 8;
    }
    if (const ExtJson* cond = extJsonGet(e, "conditions")) {
        if (!smReadCodes(c, label, "conditions", cond, &s->cond)) return false;
        // The length counts words, not conditions, and is known only after the list has been
        // turned into codes, so the test follows the read.
        if (s->cond.n > SLOT_COND_WORDS) return smFail(c, "%s: a slot holds at most two conditions", label);
        s->mask |= 1u << SM_S_CONDITIONS;
    }
    if (const ExtJson* area = extJsonGet(e, "area")) {
        if (!readArea(c, area, label, s)) return false;
        s->mask |= 1u << SM_S_AREA;
    }
    // A patch ends here, so it never gets an implied type: {"index": 5, "stage": 12} records the
    // stage and sets the arg bit, but not the type bit. A patch with no bit set is refused.
    if (!add) return s->mask ? true : smFail(c, "%s changes nothing", label);
    // A written "type" wins over the implied one. An added slot with "event" and no "type" gets
    // v[0] = 8 and passes the test that follows.
    if (!(s->mask & (1u << SM_S_TYPE)) && impliedType) {
        s->v[0] = impliedType;
        s->mask |= 1u << SM_S_TYPE;
    }
    if (!(s->mask & (1u << SM_S_TYPE)))
        return smFail(c, "%s needs a \"type\" (or a \"stage\" or an \"event\", which imply exit and event)", label);
    // Only a slot added to an existing stage must have an area; in a new stage it may be left out.
    if (!c.f->isNew && !(s->mask & (1u << SM_S_AREA)))
        return smFail(c,
                      "%s needs an \"area\": the map has no cell that points at a new slot, so it is set off inside "
                      "this rectangle",
                      label);
    return true;
}

// Goes through the lists in this fixed order, whatever their order in the document, so the records
// and the first error reported do not depend on how the file is laid out.
bool sectionReadSlots(const SmCtx& c, const ExtJson* o) {
    if (!sectionLists(c, o, "slots", kLists3, "\"patch\", \"add\" and \"remove\"")) return false;
    for (const char* list : {"patch", "add", "remove"}) {
        const ExtJson* l = extJsonGet(o, list);
        for (int i = 0; l && i < l->n; i++) {
            char label[40];
            snprintf(label, sizeof label, "slot %s %d", list, i);
            // The first letter tells the three lists apart, so a further list name would need a
            // letter of its own. The number in the label is the entry's place in its own list,
            // from 0.
            if (list[0] == 'r') {
                SmRef* r = smGrow(&c.f->srems, &c.f->nsrems);
                if (!r) return smFail(c, "out of memory");
                if (!sectionReadRef(c, &l->v[i], label, r)) return false;
            } else if (!readSlot(c, &l->v[i], label, list[0] == 'a')) {
                return false;
            }
        }
    }
    return true;
}

// ---- events ----

// Named texts in talk commands become 0 in the document (it is the reader's
// own tree) and are noted by their talk's ordinal.
bool noteScriptTexts(const SmCtx& c, ExtJson* script, const char* label, SmEventEdit* ev, int* talks) {
    *talks = 0;
    // Counts the talks and swaps their named texts for numbers before the script is turned into
    // words. Commands that are not well-formed talks are passed over without a message here;
    // scScriptFromJson gets to judge them later.
    for (int i = 0; i < script->n; i++) {
        ExtJson* cmd = &script->v[i];
        if (cmd->t != EXT_ARRAY || cmd->n < 1 || cmd->v[0].t != EXT_STRING || strcmp(cmd->v[0].str, "talk") != 0)
            continue;
        // Talks with a plain number are counted too, so that the ordinal matches the talk's place
        // among all talks. If the first talk has a number and the second a name, the name is noted
        // with ordinal 1.
        const int ordinal = (*talks)++;
        if (cmd->n < 3 || cmd->v[2].t != EXT_STRING) continue;
        char cl[96];
        snprintf(cl, sizeof cl, "%s command %d", label, i);
        int index = 0;
        if (!smReadText(c, cl, &cmd->v[2], &index)) return false;
        // nameOff and nameId share the one count nnames, and each smGrow raises it. Stepping it
        // back between the two calls makes both arrays grow to the same length: from 2 to 3, back
        // to 2, then to 3 again, with the new pair at place 2.
        if (!smGrow(&ev->nameOff, &ev->nnames)) return smFail(c, "out of memory");
        ev->nnames--;
        if (!smGrow(&ev->nameId, &ev->nnames)) return smFail(c, "out of memory");
        // For now this holds the talk's ordinal; readScript replaces it with the offset in the
        // script's words once those exist.
        ev->nameOff[ev->nnames - 1] = ordinal;
        ev->nameId[ev->nnames - 1] = index;
        // The string is released only after smReadText has used it. Clearing the value then drops
        // the stale pointer, so that freeing the tree later does not free it twice, and leaves the
        // number 0 in its place.
        free(cmd->v[2].str);
        memset(&cmd->v[2], 0, sizeof cmd->v[2]);
        cmd->v[2].t = EXT_NUMBER;
    }
    return true;
}

// Works in three steps whose order is fixed: note and remove the named texts, turn the commands
// into words, then find the talks in those words to give each noted text its offset.
bool readScript(const SmCtx& c, ExtJson* script, const char* label, SmEventEdit* ev) {
    if (script->t != EXT_ARRAY) return smFail(c, "%s: \"script\" must be a list of commands ending with [\"end\"]", label);
    int counted = 0;
    if (!noteScriptTexts(c, script, label, ev, &counted)) return false;
    char why[SM_WHY_CAP] = "";
    int n = 0;
    // A nonzero result is the failure here, the reverse of the readers in this namespace, and the
    // reason is then in why.
    if (scScriptFromJson(script, &ev->script, &n, why, sizeof why)) return smFail(c, "%s: \"script\": %s", label, why);
    ev->nscript = n;
    ev->hasScript = 1;
    int offsets[SCRIPT_TALKS_MAX];
    const int found = scScriptTalks(ev->script, n, offsets, SCRIPT_TALKS_MAX);
    // The ordinals count talks in the document, the offsets talks in the finished words. If the
    // totals differ, an ordinal could point at the wrong talk, so the script is refused. Without
    // named texts nothing is looked up and the difference does not matter.
    if (ev->nnames && found != counted)
        return smFail(c, "%s: a script with named texts cannot hold raw talk words", label);
    for (int32_t i = 0; i < ev->nnames; i++) {
        // Keeps the lookup below inside offsets, which has room for 256 talks.
        if (ev->nameOff[i] >= SCRIPT_TALKS_MAX)
            return smFail(c, "%s: a script with named texts cannot hold raw talk words", label);
        // Ordinal becomes offset: with talks found at 3 and 10, a text noted for ordinal 1 ends up
        // with 10.
        ev->nameOff[i] = offsets[ev->nameOff[i]];
    }
    return true;
}

bool readEventText(const SmCtx& c, const ExtJson* t, const char* label, SmEventEdit* ev) {
    // A string gets its own message because it is a likely slip: a mod's texts are named in the
    // script's talks, not here.
    if (t->t == EXT_STRING)
        return smFail(c,
                      "%s: \"text\" is the game's own block of lines {\"file\", \"entry\"}; name a mod's texts in the "
                      "script's talks: [\"talk\", 0, \"<mod>:<name>\", id, kind]",
                      label);
    if (t->t != EXT_OBJECT || !keysIn(t, kTextKeys)) return smFail(c, "%s: \"text\" is {\"file\", \"entry\"}", label);
    if (!extJsonGet(t, "entry"))
        return smFail(c, "%s: \"text\" needs an \"entry\" (and may give a \"file\", the stage's own by default)", label);
    ev->hasText = 1;
    // An absent "file" keeps -1, which stands for the stage's own file. "entry" has no such
    // default and was required above.
    ev->textFile = -1;
    return smReadInt(c, t, label, "file", 0, 65535, &ev->textFile) &&
           smReadInt(c, t, label, "entry", 0, 65534, &ev->textEntry);
}

// Reads one event into a new record of eedits. An event can be named by its id in the stage's
// table or by a key; a key is also turned into an event id at once and kept in evId, while id
// stays -1.
bool readEvent(const SmCtx& c, ExtJson* e, const char* label, bool add) {
    if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", label);
    if (!smKeysKnown(c, e, label, kEventKeys)) return false;
    SmEventEdit* ev = smGrow(&c.f->eedits, &c.f->needits);
    if (!ev) return smFail(c, "out of memory");
    ev->isAdd = add;
    ev->id = -1;
    ev->evId = -1;
    ev->textFile = -1;
    if (add) {
        const ExtJson* k = extJsonGet(e, "key");
        if (!k || extJsonGet(e, "id"))
            return smFail(c, "%s needs a \"key\" (the event's name, \"<mod>:<name>\") and no \"id\": the port gives it an id",
                          label);
        if (k->t != EXT_STRING) return smFail(c, "%s: \"key\" must be a string", label);
        if (!smReadKey(c, label, k->str, &ev->key)) return false;
    } else {
        char both[SM_WHY_CAP];
        snprintf(both, sizeof both,
                 "%s needs exactly one of \"id\" (an event id of the stage's table) and \"key\" (an event a patch "
                 "added)",
                 label);
        if (!readTarget(c, e, label, "id", 65534, &ev->id, &ev->key, both)) return false;
    }
    // True for each added event and for a patch that names its event by key. A patch by id has no
    // key and keeps evId at -1.
    if (ev->key) {
        ev->evId = smEventId(ev->key);
        if (ev->evId < 0)
            return smFail(c, "%s: the key \"%s\" cannot be an event name (the table of events is full)", label, ev->key);
        // With add false the loop never runs, so several patches may name the same event. As with
        // slots, the last record is the new one and is left out of the comparison.
        for (int32_t i = 0; add && i + 1 < c.f->needits; i++)
            if (c.f->eedits[i].isAdd && strcmp(c.f->eedits[i].key, ev->key) == 0)
                return smFail(c, "%s: the key \"%s\" is added twice", label, ev->key);
    }
    // The const is cast away because noteScriptTexts rewrites the talks inside the document's
    // tree. The script is therefore not the same after this call: its named texts have become 0.
    ExtJson* script = const_cast<ExtJson*>(extJsonGet(e, "script"));
    if (script && !readScript(c, script, label, ev)) return false;
    const ExtJson* text = extJsonGet(e, "text");
    if (text && !readEventText(c, text, label, ev)) return false;
    if (add && !script)
        return smFail(c, "%s needs a \"script\" (an event a mod adds has no start function of the game to run)", label);
    // Only a patch can get this far without a script, and for it a "text" alone is enough.
    if (!script && !text) return smFail(c, "%s changes nothing (give a \"script\" or a \"text\")", label);
    return true;
}

bool sectionReadEvents(const SmCtx& c, const ExtJson* o) {
    if (!sectionLists(c, o, "events", kLists2, "\"patch\" and \"add\"")) return false;
    for (const char* list : {"patch", "add"}) {
        ExtJson* l = const_cast<ExtJson*>(extJsonGet(o, list));
        for (int i = 0; l && i < l->n; i++) {
            char label[40];
            snprintf(label, sizeof label, "event %s %d", list, i);
            if (!readEvent(c, &l->v[i], label, list[0] == 'a')) return false;
        }
    }
    return true;
}

// ---- battles ----

bool readEncounter(const SmCtx& c, const ExtJson* v, const char* label, int32_t* row, bool result) {
    // Takes a name or a row number from 1 to 4095. The flag result changes only the wording of the
    // message: catch results say that a name is allowed, battle slots mention just the number
    // range.
    if (v->t == EXT_STRING) {
        *row = c.host->encounterByName ? c.host->encounterByName(v->str) : -1;
        if (*row < 0)
            return smFail(c,
                          "%s: there is no field encounter named \"%s\" (a name \"<mod>:<name>\" of a row a mod adds "
                          "in tables/field_encounters.json)",
                          label, v->str);
    } else if (v->t == EXT_NUMBER && extWhole(v->num, 1, ENCOUNTER_MAX)) {
        *row = (int32_t)v->num;
    } else if (result) {
        char shown[64];
        return smFail(c, "%s: \"encounter\" must be a field encounter number (1 to %ld) or a name \"<mod>:<name>\", not %s",
                      label, (long)ENCOUNTER_MAX, extShown(shown, sizeof shown, v));
    } else {
        char shown[64];
        return smFail(c, "%s: \"encounter\" must be a whole number from %ld to %ld, not %s", label, 1L,
                      (long)ENCOUNTER_MAX, extShown(shown, sizeof shown, v));
    }
    // Tests rows from both forms, and only when the host can answer.
    if (c.host->encounterOk && !c.host->encounterOk(*row))
        return smFail(c, "%s: there is no field encounter %d (a row of field_encounters)", label, *row);
    return true;
}

// A battle's "stage", which the disc's stage table must hold: another is
// fought on an empty black stage. Any value refused is told the table's range.
bool readFightStage(const SmCtx& c, const ExtJson* e, const char* label, int32_t* stage, bool* given = nullptr) {
    // A count of 0, from a host that has no table or does not offer the call, means the range is
    // unknown; then any whole number that is not negative is accepted.
    const int n = c.host->fightStages ? c.host->fightStages() : 0;
    const ExtJson* j = extJsonGet(e, "stage");
    // Also taken when "stage" is absent, which is no error here. Callers that need the stage check
    // for it themselves, by the mask or by looking for the key.
    if (n <= 0 || !j) return smReadInt(c, e, label, "stage", 0, S32_MAX, stage, given);
    if (given) *given = true;
    char shown[64];
    // Values too large for 32 bits are stopped here and shown as text, so the cast to int in the
    // next message cannot overflow.
    if (j->t != EXT_NUMBER || !extWhole(j->num, 0, S32_MAX))
        return smFail(c, "%s: \"stage\" must be a whole number, not %s: the disc's stage table has the stages 0 to %d",
                      label, extShown(shown, sizeof shown, j), n - 1);
    // The count is one more than the last stage: with 10 stages, 9 passes and 10 is refused.
    if (j->num >= n)
        return smFail(c, "%s: \"stage\" %d is no fight stage: the disc's stage table has the stages 0 to %d", label,
                      (int)j->num, n - 1);
    *stage = (int32_t)j->num;
    return true;
}

// One battle's fields into b with their bits in *mask.
bool parseBattleSlot(const SmCtx& c, const ExtJson* e, const char* label, SdAreaBattle* b, uint32_t* mask) {
    // None of the three fields is required here. A patch accepts any subset, while an added area
    // compares the mask with all three bits.
    if (const ExtJson* enc = extJsonGet(e, "encounter")) {
        if (!readEncounter(c, enc, label, &b->encounter, false)) return false;
        *mask |= 1u << SM_B_ENCOUNTER;
    }
    bool given = false;
    if (!readFightStage(c, e, label, &b->stage, &given)) return false;
    if (given) *mask |= 1u << SM_B_STAGE;
    if (!smReadInt(c, e, label, "music", 0, S32_MAX, &b->music, &given)) return false;
    if (given) *mask |= 1u << SM_B_MUSIC;
    return true;
}

// Gives a set of bits, one for each of the area's eight battles. With neither key the set is 0xFF,
// all eight; "index" 3 gives 8; "indices" [0, 2] gives 1 + 4 = 5. A repeated number changes
// nothing, and an empty list is refused, so the set is never empty.
bool readBattleIndices(const SmCtx& c, const ExtJson* e, const char* label, uint32_t* slots) {
    const ExtJson* index = extJsonGet(e, "index");
    const ExtJson* indices = extJsonGet(e, "indices");
    *slots = 0xFF;
    char shown[64];
    if (index) {
        if (indices)
            return smFail(c, "%s: \"index\" is one battle, 0 to 7 (or \"indices\": a list of them, not both)", label);
        if (index->t != EXT_NUMBER || !extWhole(index->num, 0, 7))
            return smFail(c, "%s: \"index\" is one battle, 0 to 7 (or \"indices\": a list of them), not %s", label,
                          extShown(shown, sizeof shown, index));
        *slots = 1u << (int)index->num;
    } else if (indices) {
        if (indices->t != EXT_ARRAY || indices->n < 1)
            return smFail(c, "%s: \"indices\" is a list of battles, 0 to 7, not %s", label,
                          extShown(shown, sizeof shown, indices));
        *slots = 0;
        for (int i = 0; i < indices->n; i++) {
            if (indices->v[i].t != EXT_NUMBER || !extWhole(indices->v[i].num, 0, 7))
                return smFail(c, "%s: \"indices\" is a list of battles, 0 to 7, not %s", label,
                              extShown(shown, sizeof shown, &indices->v[i]));
            *slots |= 1u << (int)indices->v[i].num;
        }
    }
    return true;
}

// Both forms share one record but fill different parts: a patch uses slots, mask and v[0] to v[2],
// an added area uses the table b. The area and the rate in v[3] belong to both.
bool sectionReadBattle(const SmCtx& c, const ExtJson* e, const char* label, bool add) {
    if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", label);
    if (!smKeysKnown(c, e, label, add ? kBattleAdd : kBattlePatch)) return false;
    SmBattleEdit* b = smGrow(&c.f->bedits, &c.f->nbedits);
    if (!b) return smFail(c, "out of memory");
    b->isAdd = add;
    const ExtJson* area = extJsonGet(e, "area");
    char shown[64];
    if (!area)
        return smFail(c, "%s needs an \"area\" (1 to %d: the value of the map's area layer)", label, SD_AREAS_MAX);
    if (area->t != EXT_NUMBER || !extWhole(area->num, 1, SD_AREAS_MAX))
        return smFail(c, "%s: \"area\" must be a whole number from 1 to %d (the value of the map's area layer), not %s",
                      label, SD_AREAS_MAX, extShown(shown, sizeof shown, area));
    b->area = (int32_t)area->num;
    bool rate = false;
    if (!smReadInt(c, e, label, "rate", 0, 65535, &b->v[3], &rate)) return false;
    if (rate) b->mask |= 1u << SM_B_RATE;
    if (!add) {
        if (!readBattleIndices(c, e, label, &b->slots)) return false;
        SdAreaBattle one = {};
        if (!parseBattleSlot(c, e, label, &one, &b->mask)) return false;
        // All three values are copied even if the entry gave only some; the mask tells which of
        // them count, and the others are just the zeros from one.
        b->v[0] = one.encounter;
        b->v[1] = one.stage;
        b->v[2] = one.music;
        // A "rate" alone is enough for a patch, since its bit was set before the split.
        return b->mask ? true
                       : smFail(c, "%s changes nothing (give \"rate\", \"encounter\", \"stage\" or \"music\")", label);
    }
    const ExtJson* slots = extJsonGet(e, "slots");
    if (!rate || !slots)
        return smFail(c,
                      "%s needs a \"rate\" and \"slots\": 1 to 8 battles {\"encounter\", \"stage\", \"music\"} (fewer "
                      "than 8 repeat to fill them)",
                      label);
    if (slots->t != EXT_ARRAY)
        return smFail(c, "%s: \"slots\" must be a list of 1 to 8 battles, not %s", label,
                      extShown(shown, sizeof shown, slots));
    if (slots->n < 1 || slots->n > SD_AREA_BATTLES)
        return smFail(c, "%s: \"slots\" must be a list of 1 to 8 battles, not %d", label, slots->n);
    SdAreaBattle given[SD_AREA_BATTLES] = {};
    for (int i = 0; i < slots->n; i++) {
        char sl[64];
        snprintf(sl, sizeof sl, "%s slot %d", label, i);
        const ExtJson* s = &slots->v[i];
        if (s->t != EXT_OBJECT) return smFail(c, "%s must be an object", sl);
        if (!smKeysKnown(c, s, sl, kBattleKeys)) return false;
        uint32_t mask = 0;
        if (!parseBattleSlot(c, s, sl, &given[i], &mask)) return false;
        // 7 is the three bits for encounter, stage and music together, so a battle that lacks any
        // of them is refused.
        if (mask != 7u) return smFail(c, "%s: a battle needs \"encounter\", \"stage\" and \"music\"", sl);
    }
    // Repeats the given battles until all eight places are filled: three battles give 0, 1, 2, 0,
    // 1, 2, 0, 1. The list was checked to hold at least one, so the remainder is never taken by
    // zero.
    for (int j = 0; j < SD_AREA_BATTLES; j++) b->b[j] = given[j % slots->n];
    return true;
}

bool sectionReadBattles(const SmCtx& c, const ExtJson* o) {
    if (!sectionLists(c, o, "battles", kLists2, "\"patch\" and \"add\"")) return false;
    for (const char* list : {"patch", "add"}) {
        const ExtJson* l = extJsonGet(o, list);
        for (int i = 0; l && i < l->n; i++) {
            char label[40];
            snprintf(label, sizeof label, "battles %s %d", list, i);
            if (!sectionReadBattle(c, &l->v[i], label, list[0] == 'a')) return false;
        }
    }
    return true;
}

// ---- catch results ----

bool readItem(const SmCtx& c, const ExtJson* v, const char* label, int32_t* item) {
    // Stays -1 until one of the three forms yields a number from 1 to 511, so all kinds of bad
    // input share the one message at the end.
    long id = -1;
    if (v->t == EXT_NUMBER && extWhole(v->num, 1, ITEM_MAX)) {
        id = (long)v->num;
    } else if (v->t == EXT_STRING && strncmp(v->str, kItemForm, sizeof kItemForm - 1) == 0) {
        const char* digits = v->str + sizeof kItemForm - 1;
        char* end = nullptr;
        const long n = strtol(digits, &end, 10);
        // strtol alone would accept leading blanks and a sign, so the first character must be a
        // digit, and nothing may follow the number. "qzk:item/12" gives 12, while "qzk:item/+12"
        // and "qzk:item/12x" are refused.
        if (end != digits && !*end && *digits >= '0' && *digits <= '9' && n >= 1 && n <= ITEM_MAX) id = n;
    } else if (v->t == EXT_STRING && c.env && c.env->resolve) {
        const int r = c.env->resolve(c.env->ud, "item", v->str);
        if (r >= 1 && r <= ITEM_MAX) id = r;
    }
    char shown[64];
    if (id < 0)
        return smFail(c,
                      "%s: \"item\" must be an item (a number from 1 to 511, \"qzk:item/<id>\" or a mod's \"<mod>:<key>\"), "
                      "not %s",
                      label, extShown(shown, sizeof shown, v));
    *item = (int32_t)id;
    return true;
}

// Reads one result. Its weight is 1 unless given, and its kind follows from which of "encounter",
// "item" and "nothing" is present.
bool parseCatchOne(const SmCtx& c, const ExtJson* e, const char* label, SdCatch* out) {
    if (!smKeysKnown(c, e, label, kResult)) return false;
    out->weight = 1;
    if (!smReadInt(c, e, label, "weight", 1, 1000, &out->weight)) return false;
    const ExtJson* enc = extJsonGet(e, "encounter");
    const ExtJson* item = extJsonGet(e, "item");
    const ExtJson* nothing = extJsonGet(e, "nothing");
    // Each comparison counts as 0 or 1, so the sum is the number of kinds given; both 0 and 2 or
    // more are refused.
    if ((enc != nullptr) + (item != nullptr) + (nothing != nullptr) != 1)
        return smFail(c, "%s needs exactly one of \"encounter\", \"item\" and \"nothing\"", label);
    if (enc) {
        out->kind = SD_CATCH_BATTLE;
        // Tested here because the readers below take a missing "stage" or "music" as no error and
        // would leave the value as it was.
        if (!extJsonGet(e, "stage") || !extJsonGet(e, "music"))
            return smFail(c, "%s: a battle result needs \"stage\" (the fight stage) and \"music\" too", label);
        return readEncounter(c, enc, label, &out->encounter, true) &&
               readFightStage(c, e, label, &out->stage) &&
               smReadInt(c, e, label, "music", 0, S32_MAX, &out->music);
    }
    if (item) {
        out->kind = SD_CATCH_ITEM;
        return readItem(c, item, label, &out->item);
    }
    out->kind = SD_CATCH_NONE;
    // A literal with the value 1 is true; "nothing": false and "nothing": null are refused, as is
    // the number 1.
    if (nothing->t != EXT_LITERAL || nothing->num != 1) return smFail(c, "%s: \"nothing\" must be true", label);
    return true;
}

bool parseCatchList(const SmCtx& c, const ExtJson* v, const char* label, SdCatchList* out) {
    // Marks the cell as given even if the list turns out empty. An empty list is accepted and so
    // stays distinct from a cell that the document does not mention.
    out->set = 1;
    // A single object is treated as a list of one, so its messages also say "result 0".
    const bool one = v->t == EXT_OBJECT;
    if (!one && v->t != EXT_ARRAY) return smFail(c, "%s must be a result or a list of results", label);
    const int n = one ? 1 : v->n;
    if (n > CELL_MAX) return smFail(c, "%s holds at most %d results, not %d", label, CELL_MAX, n);
    for (int i = 0; i < n; i++) {
        const ExtJson* e = one ? v : &v->v[i];
        const std::string rl = std::string(label) + " result " + std::to_string(i);
        if (e->t != EXT_OBJECT)
            return smFail(c, "%s must be an object ({\"encounter\", \"stage\", \"music\"}, {\"item\"} or {\"nothing\": true})",
                          rl.c_str());
        SdCatch* k = smGrow(&out->v, &out->n);
        if (!k) return smFail(c, "out of memory");
        if (!parseCatchOne(c, e, rl.c_str(), k)) return false;
    }
    return true;
}

// The two cells named names[0] and names[1] of o into cell[0] and cell[1].
bool parseCells(const SmCtx& c, const ExtJson* o, const char* label, const char* const* names, SdCatchList cell[2],
                bool prizeForm) {
    // A cell that is not named is left untouched, with its set flag as it was. prizeForm affects
    // only the label: "hidden spots prize common" against "fishing slot 2 cell 1".
    for (int k = 0; k < 2; k++) {
        const ExtJson* v = extJsonGet(o, names[k]);
        if (!v) continue;
        char cl[80];
        if (prizeForm)
            snprintf(cl, sizeof cl, "%s %s", label, names[k]);
        else
            snprintf(cl, sizeof cl, "%s cell %s", label, names[k]);
        if (!parseCatchList(c, v, cl, &cell[k])) return false;
    }
    return true;
}

// Fills the stage's default pair of cells and one record for each listed gauge slot. Both parts
// are optional, and the slots can only refer to existing ones, by index or by key.
bool readFishing(const SmCtx& c, const ExtJson* o) {
    if (o->t != EXT_OBJECT || !keysIn(o, kFishing))
        return smFail(c, "\"fishing\" must be an object with \"default\" and \"slots\"");
    if (const ExtJson* d = extJsonGet(o, "default")) {
        if (d->t != EXT_OBJECT || !keysIn(d, kCells12))
            return smFail(c, "fishing default must be an object with the cells \"1\" and \"2\"");
        if (!parseCells(c, d, "fishing default", kCells12, c.f->fishDef, false)) return false;
    }
    const ExtJson* slots = extJsonGet(o, "slots");
    if (!slots) return true;
    if (slots->t != EXT_ARRAY) return smFail(c, "\"fishing\".\"slots\" must be a list");
    for (int i = 0; i < slots->n; i++) {
        char label[40];
        snprintf(label, sizeof label, "fishing slot %d", i);
        const ExtJson* e = &slots->v[i];
        if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object", label);
        if (!smKeysKnown(c, e, label, kFishSlot)) return false;
        SmFishEdit* f = smGrow(&c.f->fishEdits, &c.f->nfishEdits);
        if (!f) return smFail(c, "out of memory");
        const ExtJson* index = extJsonGet(e, "index");
        char shown[64];
        // readTarget would also check the number; testing it first lets the message show the value
        // that was given.
        if (index && (index->t != EXT_NUMBER || !extWhole(index->num, 0, SECTION_INDEX_MAX)))
            return smFail(c, "%s: \"index\" must be a whole number from 0 to 1023, not %s", label,
                          extShown(shown, sizeof shown, index));
        char both[SM_WHY_CAP];
        snprintf(both, sizeof both,
                 "%s needs exactly one of \"index\" (the gauge slot's place in the stage's table) and \"key\" (a slot "
                 "a patch added)",
                 label);
        if (!readTarget(c, e, label, "index", SECTION_INDEX_MAX, &f->ref.index, &f->ref.key, both)) return false;
        // One cell is enough, and an empty list counts as a cell given, since only the key's
        // presence is tested.
        if (!extJsonGet(e, "1") && !extJsonGet(e, "2"))
            return smFail(c, "%s gives no result (cells \"1\" and \"2\")", label);
        if (!parseCells(c, e, label, kCells12, f->cell, false)) return false;
    }
    return true;
}

// Reads added spots and the prize cells; either may be missing. The prize uses the same cell
// reader as fishing, with "common" as cell 0 and "rare" as cell 1.
bool readHiddenSpots(const SmCtx& c, const ExtJson* o) {
    if (o->t != EXT_OBJECT || !keysIn(o, kSpots))
        return smFail(c, "\"hiddenSpots\" must be an object with \"add\" and \"prize\"");
    if (const ExtJson* add = extJsonGet(o, "add")) {
        char shown[64];
        if (add->t != EXT_ARRAY)
            return smFail(c, "\"hiddenSpots\".\"add\" must be a list of at most %d spots {\"x\", \"y\"}, not %s",
                          SECTION_SPOTS_MAX, extShown(shown, sizeof shown, add));
        if (add->n > SECTION_SPOTS_MAX)
            return smFail(c, "\"hiddenSpots\".\"add\" must be a list of at most %d spots {\"x\", \"y\"}, not %d",
                          SECTION_SPOTS_MAX, add->n);
        for (int i = 0; i < add->n; i++) {
            char label[40];
            snprintf(label, sizeof label, "hidden spot add %d", i);
            const ExtJson* e = &add->v[i];
            if (e->t != EXT_OBJECT) return smFail(c, "%s must be an object {\"x\", \"y\"}", label);
            if (!smKeysKnown(c, e, label, kSpotKeys)) return false;
            // Checked before the record is made, since smReadInt would let a missing coordinate
            // through. The y range starts at 1 because an object at y 0 marks the end of the
            // table.
            if (!extJsonGet(e, "x") || !extJsonGet(e, "y"))
                return smFail(c, "%s needs \"x\" and \"y\" (map pixels; y 1 or more: the object table ends at y 0)", label);
            SdSpot* s = smGrow(&c.f->spots, &c.f->nspots);
            if (!s) return smFail(c, "out of memory");
            if (!smReadInt(c, e, label, "x", 0, 32767, &s->x) || !smReadInt(c, e, label, "y", 1, 32767, &s->y))
                return false;
        }
    }
    if (const ExtJson* prize = extJsonGet(o, "prize")) {
        if (prize->t != EXT_OBJECT || !keysIn(prize, kPrize))
            return smFail(c, "\"prize\" must be an object with \"common\" and \"rare\"");
        if (!parseCells(c, prize, "hidden spots prize", kPrize, c.f->prize, true)) return false;
    }
    return true;
}

}  // namespace

// Runs the reader of each section the document has, and stops at the first that fails. A missing
// section is no error. Sections read before the failure have already put their records in c.f, and
// nothing here removes them.
bool smReadSections(const SmCtx& c, const ExtJson* doc) {
    // A new section needs only a reader with this signature and a line here. The order of the
    // lines is the order of reading, so it decides which error is met first when several sections
    // have one.
    struct {
        const char* key;
        bool (*read)(const SmCtx&, const ExtJson*);
    } const sections[] = {{"slots", sectionReadSlots},
                          {"events", sectionReadEvents},
                          {"battles", sectionReadBattles},
                          {"fishing", readFishing},
                          {"hiddenSpots", readHiddenSpots}};
    for (const auto& s : sections) {
        const ExtJson* v = extJsonGet(doc, s.key);
        if (v && !s.read(c, v)) return false;
    }
    return true;
}
