// Own fighters of new creatures: a "model" object names a template fighter,
// the files its info row refers to (by number, by a mod file's name or as
// another original fighter has them), placement overrides, a motion slot that
// fills the empty ones and technique scripts taken from other fighters; the
// rebuilt fighters file gets an info row of its own for the creature, built
// from the template's. A model source baked from a mod's folder is such a
// fighter too: its archive is both the model and the motions file.
#include "pc/model_bake.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/vaskrel_internal.h"
#include "shared/le_bytes.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// A file number and an entry number each get one 16-bit half of a reference word, hence 65535 for
// both. Slots count from 0, so the highest script slot is one below the count.
enum {
    REF_FILE_MAX = 65535,
    REF_ENTRY_MAX = 65535,
    FILL_MAX = 61,
    SCRIPT_SLOT_MAX = VASKREL_SCRIPT_SLOTS - 1,
};

// The order matters: index k here is also the index into refKind, refFile, refEntry and refName,
// and the place of the 32-bit word at byte 4 * k of an info row.
const char* const kRefs[3] = {"model", "motions", "effects"};

// Stores the low bytes of v, lowest first, whatever the host's byte order. A negative value cast
// to uint32_t keeps its two's complement form: -2 at width 2 becomes FE FF.
void setLe(uint8_t* at, uint32_t v, int width) {
    for (int i = 0; i < width; i++) at[i] = (uint8_t)(v >> (8 * i));
}

// A file reference: "qzk:vaskrel/<id>" of an original fighter, or
// {"file": 1..65535, "entry": 0..65535}. 0 when refused.
int takeRef(VaskrelOwn* own, int k, const ExtJson* v) {
    // Cleared before any check, so a refused value leaves kind 0, which vaskrelOwnRow takes as
    // "keep the template's own reference".
    own->refKind[k] = 0;
    if (v->t == EXT_STRING) {
        const int id = contentOriginalId(vaskrelExtType(), v->str);
        size_t len = 0;
        const uint8_t* file = vaskrelFighters(&len);
        int index = 0, kind = 0;
        if (id < 0 || !vaskrelFighterEntry(file, len, id, &index, &kind)) return 0;
        // For kind 3 refFile holds a fighter id, not a file number. The reference itself is read
        // from that fighter's info row only when vaskrelOwnRow runs.
        own->refKind[k] = 3;
        own->refFile[k] = id;
        return 1;
    }
    if (v->t != EXT_OBJECT) return 0;
    const ExtJson* file = extJsonGet(v, "file");
    const ExtJson* entry = extJsonGet(v, "entry");
    // One stray key refuses the whole object; otherwise a misspelt "entry" would pass silently as
    // entry 0.
    for (int i = 0; i < v->n; i++)
        if (strcmp(v->keys[i], "file") != 0 && strcmp(v->keys[i], "entry") != 0) return 0;
    const bool named = file && file->t == EXT_STRING && file->str[0] && strlen(file->str) <= VASKREL_NAME_MAX;
    // A number must be whole and start at 1, while a string has to be non-empty and within the
    // name limit. Anything else in "file", or no "file" at all, is refused.
    if (!named && (!file || file->t != EXT_NUMBER || !extWhole(file->num, 1, REF_FILE_MAX))) return 0;
    if (entry && (entry->t != EXT_NUMBER || !extWhole(entry->num, 0, REF_ENTRY_MAX))) return 0;
    // Kind 1 is a file number, kind 2 a name. The name is only stored here and turned into a file
    // number in vaskrelOwnRow, so a name that leads to no file is not noticed at this point.
    own->refKind[k] = named ? 2 : 1;
    own->refFile[k] = named ? 0 : (int)file->num;
    snprintf(own->refName[k], sizeof own->refName[k], "%s", named ? file->str : "");
    own->refEntry[k] = entry ? (int)entry->num : 0;
    return 1;
}

// Whether v names an original fighter of the other side than the creature's.
bool otherSide(const ExtJson* v, bool partner) {
    // Only a string can name a fighter here. Other types give -1 and so false, which lets the
    // caller pass them on to takeRef for the ordinary checks.
    const int id = v->t == EXT_STRING ? contentOriginalId(vaskrelExtType(), v->str) : -1;
    size_t len = 0;
    const uint8_t* file = vaskrelFighters(&len);
    int index = 0, kind = 0;
    // A kind below VASKREL_ENEMY_KIND is a partner form. For a partner creature an enemy fighter
    // gives false != true, so it is of the other side; a partner fighter gives true != true, so it
    // is not.
    return id >= 0 && vaskrelFighterEntry(file, len, id, &index, &kind) && (kind < VASKREL_ENEMY_KIND) != partner;
}

// The reference at place k of a fighter's info row, or 0 when it has none.
uint32_t donorRef(const uint8_t* file, size_t len, int32_t id, int k) {
    int index = 0, kind = 0;
    if (!vaskrelFighterEntry(file, len, id, &index, &kind)) return 0;
    const uint8_t* info = vaskrelFighterInfo(file, len, index, kind);
    return info ? leU32(info + 4 * k) : 0;
}

// A slot key 0..17 written without a leading zero, or -1.
int slotKey(const char* key) {
    // Refusing "05" leaves each slot a single spelling, and the limit of two characters keeps v at
    // 99 or less. "17" gives 1 * 10 + 7 = 17 and passes, "18" ends as -1.
    if (!key[0] || (key[0] == '0' && key[1]) || strlen(key) > 2) return -1;
    int v = 0;
    for (const char* c = key; *c; c++) {
        if (*c < '0' || *c > '9') return -1;
        v = v * 10 + (*c - '0');
    }
    return v <= SCRIPT_SLOT_MAX ? v : -1;
}

// A script source {"from": an original fighter, "slot": 0..17}, or false.
bool takeSource(const ExtJson* v, int slot, VaskrelScript* out) {
    if (v->t != EXT_OBJECT) return false;
    const ExtJson* from = extJsonGet(v, "from");
    const ExtJson* donorSlot = extJsonGet(v, "slot");
    for (int i = 0; i < v->n; i++)
        if (strcmp(v->keys[i], "from") != 0 && strcmp(v->keys[i], "slot") != 0) return false;
    // Both keys are required here, unlike in takeRef, where a missing "entry" means 0.
    if (!from || !donorSlot || donorSlot->t != EXT_NUMBER || !extWhole(donorSlot->num, 0, SCRIPT_SLOT_MAX)) return false;
    // Stays -1 when "from" is neither a string nor a whole number in range, and the test on id
    // below then refuses it. An id that passes must also have an entry in the fighters file, and
    // out is written only after that.
    long id = -1;
    if (from->t == EXT_NUMBER && extWhole(from->num, VASKREL_ORIG_MIN, VASKREL_ORIG_MAX)) id = (long)from->num;
    if (from->t == EXT_STRING) id = contentOriginalId(vaskrelExtType(), from->str);
    size_t len = 0;
    const uint8_t* file = vaskrelFighters(&len);
    int index = 0, kind = 0;
    if (id < 0 || !vaskrelFighterEntry(file, len, (int32_t)id, &index, &kind)) return false;
    *out = VaskrelScript{slot, (int)id, (int)donorSlot->num};
    return true;
}

// Each slot is judged alone: a bad one is logged and skipped, and the good ones around it are
// still taken.
void takeScripts(ContentEntry* e, VaskrelOwn* own, const ExtJson* v) {
    if (v->t != EXT_OBJECT) {
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\" field \"model.scripts\" rejected: an object {\"<slot 0..%d>\": {\"from\": "
                 "\"qzk:vaskrel/<id>\", \"slot\": 0..%d}}\n",
                 e->path, e->name, SCRIPT_SLOT_MAX, SCRIPT_SLOT_MAX);
        return;
    }
    for (int i = 0; i < v->n; i++) {
        const int slot = slotKey(v->keys[i]);
        VaskrelScript src;
        if (slot < 0) {
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" field \"model.scripts.%s\" rejected: unknown slot (an effects archive has the "
                     "slots 0..%d)\n",
                     e->path, e->name, v->keys[i], SCRIPT_SLOT_MAX);
            continue;
        }
        if (!takeSource(&v->v[i], slot, &src)) {
            static const char* const kKeys[] = {"from", "slot"};
            char unknown[120];
            extUnknownKey(unknown, sizeof unknown, &v->v[i], kKeys, 2);
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" field \"model.scripts.%s\" rejected: %s%s{\"from\": an original fighter "
                     "(\"qzk:vaskrel/<id>\"), \"slot\": 0..%d}\n",
                     e->path, e->name, v->keys[i], unknown, unknown[0] ? "; it is " : "", SCRIPT_SLOT_MAX);
            continue;
        }
        // Finds the place already used for this slot, or the end of the list. A repeated slot
        // overwrites the earlier source, so the later one wins: slots 3, 5, 3 go to places 0, 1, 0
        // and leave nScripts at 2. As slotKey bounds the slot, the list never grows past
        // VASKREL_SCRIPT_SLOTS entries.
        int at = 0;
        while (at < own->nScripts && own->scripts[at].slot != slot) at++;
        own->scripts[at] = src;
        if (at == own->nScripts) own->nScripts++;
    }
}

// Ties a refused source to the creature that wanted it; the reason stands in the source's own log
// line. Used both when the field is read and when the row is built.
void refusedModel(const char* name, const char* model) {
    plogLine(kLogVaskrel, "vaskrel \"%s\" has no own model: its model \"%s\" was refused\n", name, model);
}

}  // namespace

// Fills the creature's own-fighter record from a baked model source and returns 1. On 0 neither
// the record nor r->model has been touched, since both refusals come before the memset.
int takeSourceModel(ContentEntry* e, const char* name) {
    VaskrelNew* r = static_cast<VaskrelNew*>(e->rec);
    ModelSrcInfo info{};
    // A source that is there but refused has said why in its own line.
    if (strlen(name) < MODEL_NAME_MAX && modelsHas(name) && !modelsInfo(name, &info)) {
        refusedModel(e->name, name);
        return 0;
    }
    if (strlen(name) >= MODEL_NAME_MAX || !modelsHas(name)) {
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\" field \"model\" rejected: no model source \"%s\" (mods/<mod>/vaskrel/<key>/model/"
                 "model.json of a content mod), and it is not an original fighter (a number or \"qzk:vaskrel/<id>\")\n",
                 e->path, e->name, name);
        return 0;
    }
    const bool partner = r->facet == VASKREL_PARTNER;
    VaskrelOwn& own = r->own;
    memset(&own, 0, sizeof own);
    own.own = 1;
    own.height = info.height;
    own.distance = info.distance;
    // A negative templateId means the source names no template, and r->model keeps the fighter it
    // already had.
    if (info.templateId >= 0) {
        // The id is wrapped as a JSON number so that it goes through the same side check as a
        // "from" written in a content file.
        ExtJson id{};
        id.t = EXT_NUMBER;
        id.num = info.templateId;
        const long model = vaskrelSideFighter(&id, r->facet);
        if (model >= 0)
            r->model = (int)model;
        else
            // The model is still the source's own: only the template's part
            // (the place and camera of its info row) falls back to the base.
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" model \"%s\": its \"template\" qzk:vaskrel/%d is not an original %s, so the "
                     "base's fighter gives the battle its place and camera (the model is drawn all the same)\n",
                     e->path, e->name, name, info.templateId, partner ? "partner form" : "enemy");
    }
    // Model and motions name the same archive and differ only in the entry, 1 for the model and 0
    // for the motions. If the name resolves to file 300, the words become 300 * 65536 + 1 and 300
    // * 65536.
    for (int k = 0; k < 2; k++) {
        own.refKind[k] = 2;
        own.refEntry[k] = k == 0 ? 1 : 0;
        snprintf(own.refName[k], sizeof own.refName[k], "%s", name);
    }
    // Without a usable donor refKind[2] stays 0 from the memset, which keeps the template's
    // effects.
    if (info.effectsId >= 0) {
        size_t len = 0;
        const uint8_t* file = vaskrelFighters(&len);
        int index = 0, kind = 0;
        if (info.effectsId >= VASKREL_ORIG_MIN && info.effectsId <= VASKREL_ORIG_MAX &&
            vaskrelFighterEntry(file, len, info.effectsId, &index, &kind)) {
            own.refKind[2] = 3;
            own.refFile[2] = info.effectsId;
        } else {
            plogLine(kLogVaskrel, "%s vaskrel \"%s\" model \"%s\": its \"effects\" donor %d is not an original fighter "
                                "(the template's effects are used)\n",
                     e->path, e->name, name, info.effectsId);
        }
    }
    return 1;
}

// Reads a "model" object key by key into the creature's record. A rejected field is logged and
// skipped and does not undo the others, so the creature still gets an own fighter with the
// template's value in that place.
void vaskrelTakeOwn(ContentEntry* e, const ExtJson* v) {
    VaskrelNew* r = static_cast<VaskrelNew*>(e->rec);
    VaskrelOwn& own = r->own;
    memset(&own, 0, sizeof own);
    own.own = 1;
    // INT32_MIN marks "not given". It lies outside the accepted -32768..32767, so 0 and -1 remain
    // usable as real placements.
    own.height = own.distance = INT32_MIN;
    // Slot 0 is a valid fill, so "none" has to be -1.
    own.fill = -1;
    const bool partner = r->facet == VASKREL_PARTNER;
    for (int i = 0; i < v->n; i++) {
        const char* key = v->keys[i];
        const ExtJson* x = &v->v[i];
        char shown[64];
        extShown(shown, sizeof shown, x);
        // Becomes 0, 1 or 2 for "model", "motions" or "effects", and stays -1 for the keys handled
        // by name below.
        int ref = -1;
        for (int k = 0; k < 3; k++)
            if (!strcmp(key, kRefs[k])) ref = k;
        if (!strcmp(key, "from")) {
            // This picks the template, whose info row supplies whatever the other fields leave
            // open. On rejection r->model keeps its earlier fighter.
            const long id = vaskrelSideFighter(x, r->facet);
            if (id < 0)
                plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"model.from\" rejected: an original %s (a number or "
                                    "\"qzk:vaskrel/<id>\"), not %s\n",
                         e->path, e->name, partner ? "partner form" : "enemy", shown);
            else
                r->model = (int)id;
        } else if (ref == 0 && otherSide(x, partner)) {
            // The two sides' models have other layouts (motions are turned
            // for the row's side).
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" field \"model.%s\" rejected: an original %s's fighter (a number or "
                     "\"qzk:vaskrel/<id>\"), not %s, whose fighter is of the other side\n",
                     e->path, e->name, key, partner ? "partner form" : "enemy", shown);
        } else if (ref >= 0) {
            if (!takeRef(&own, ref, x))
                plogLine(kLogVaskrel,
                         "%s vaskrel \"%s\" field \"model.%s\" rejected: {\"file\": 1..65535 or a name, \"entry\": "
                         "0..65535} or \"qzk:vaskrel/<id>\"%s%s\n",
                         e->path, e->name, key, x->t == EXT_OBJECT ? "" : ", not ", x->t == EXT_OBJECT ? "" : shown);
        } else if (!strcmp(key, "height") || !strcmp(key, "distance")) {
            // The range is that of the signed 16-bit fields these values are written to in the
            // info row. Only "height" and "distance" get here, so the first letter is enough to
            // tell them apart below.
            if (x->t != EXT_NUMBER || !extWhole(x->num, -32768, 32767))
                plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"model.%s\" rejected: a whole number -32768..32767, not %s\n",
                         e->path, e->name, key, shown);
            else
                (key[0] == 'h' ? own.height : own.distance) = (int32_t)x->num;
        } else if (!strcmp(key, "fill")) {
            if (x->t != EXT_NUMBER || !extWhole(x->num, 0, FILL_MAX))
                plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"model.fill\" rejected: a motion slot 0..%d, not %s\n",
                         e->path, e->name, FILL_MAX, shown);
            else
                own.fill = (int)x->num;
        } else if (!strcmp(key, "scripts")) {
            takeScripts(e, &own, x);
        } else {
            // Must match the keys handled above, as must the count 8 in the call and the list in
            // the fallback text; a new key needs all of them changed.
            static const char* const kKeys[] = {"from", "model", "motions", "effects", "scripts", "fill", "height", "distance"};
            char hint[80];
            extDidYouMean(hint, sizeof hint, key, kKeys, 8);
            plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"model.%s\" rejected: unknown key%s\n", e->path, e->name, key,
                     hint[0] ? hint : " (from, model, motions, effects, scripts, fill, height, distance)");
        }
    }
}

// Builds the creature's info row from the template's and returns 1. On 0 the reason has been
// logged and neither row nor size is written. The caller's buffer must hold the larger of the two
// row sizes.
int vaskrelOwnRow(const char* name, const VaskrelNew* r, const uint8_t* file, size_t len, uint8_t* row, int* size) {
    int index = 0, kind = 0;
    const uint8_t* info =
        vaskrelFighterEntry(file, len, r->model, &index, &kind) ? vaskrelFighterInfo(file, len, index, kind) : nullptr;
    if (!info) {
        plogLine(kLogVaskrel, "vaskrel \"%s\" has no own model: its template fighter has no info row in the fighters file\n",
                 name);
        return 0;
    }
    uint32_t refs[3];
    const VaskrelOwn& own = r->own;
    for (int k = 0; k < 3; k++) {
        // Negative means the name could not be resolved. The 0 for the other kinds only keeps them
        // out of the failure checks below.
        const int32_t named = own.refKind[k] == 2 ? vaskrelResolveFile(own.refName[k]) : 0;
        // A reference is the file number in the high half and the entry in the low half: file 5,
        // entry 2 is 0x00050002. The cast comes before the shift because a file of 32768 or more
        // would not fit a signed int. A failed name also yields a word here, but the checks below
        // return before it is used.
        refs[k] = own.refKind[k] == 1   ? (uint32_t)own.refFile[k] << 16 | (uint32_t)own.refEntry[k]
                  : own.refKind[k] == 2 ? (uint32_t)named << 16 | (uint32_t)own.refEntry[k]
                  : own.refKind[k] == 3 ? donorRef(file, len, own.refFile[k], k)
                                        : leU32(info + 4 * k);
        if (own.refKind[k] == 2 && k == 1 && named > 0) modelsSayEmptySlots(own.refName[k], kind < VASKREL_ENEMY_KIND);
        // A model source that the baker refused has said why in its own line.
        if (named < 0 && modelsHas(own.refName[k])) {
            refusedModel(name, own.refName[k]);
            return 0;
        }
        // A donor's word of 0 is an error, since donorRef returns 0 when the fighter has no info
        // row. A 0 in the template's own row is not checked and is carried over as it is.
        if ((own.refKind[k] == 3 && refs[k] == 0) || named < 0) {
            plogLine(kLogVaskrel, "vaskrel \"%s\" has no own model: \"%s\" is not a file\n", name,
                     named < 0 ? own.refName[k] : "a fighter without an info row");
            return 0;
        }
    }
    const bool enemy = kind >= VASKREL_ENEMY_KIND;
    // A named file's motions are a mod's own, made for its side.
    if (own.refKind[1] != 0 && own.refKind[1] != 2) refs[1] = vaskrelMotionsCopy(name, &own, !enemy, refs[1]);
    // Works out the placement the finished row will have, given or inherited, because the script
    // copy needs it before the row is written. The cast restores the sign: bytes FE FF read as
    // 65534 and become -2.
    const int16_t height = own.height != INT32_MIN ? (int16_t)own.height : (int16_t)(info[24] | info[25] << 8);
    const int16_t distance = own.distance != INT32_MIN ? (int16_t)own.distance : (int16_t)(info[16] | info[17] << 8);
    // Runs after the loop, as it takes the resolved effects reference and returns the one that
    // goes into the row.
    refs[2] = vaskrelScriptsCopy(name, &own, enemy, height, distance, refs[2]);
    *size = enemy ? VASKREL_ENEMY_INFO : VASKREL_PARTNER_INFO;
    // The whole template row is copied first and then patched, so every byte not overwritten below
    // stays the template's.
    memcpy(row, info, (size_t)*size);
    for (int k = 0; k < 3; k++) setLe(row + 4 * k, refs[k], 4);
    // Distance sits at byte 16 and height at byte 24, the same places read above. When a value was
    // not given, the copied bytes already hold the template's.
    if (r->own.distance != INT32_MIN) setLe(row + 16, (uint32_t)r->own.distance, 2);
    if (r->own.height != INT32_MIN) setLe(row + 24, (uint32_t)r->own.height, 2);
    return 1;
}
