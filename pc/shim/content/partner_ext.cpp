// The partner kind of content mods: each partners/<key>/partner.json becomes
// a partner after the eight of the disc, with its first form, equipment
// rules and evolutions; its art and field sprite are found by key in any
// layer. Partners publish before teams, so a team can name an added partner.
#include "pc/partner_ext.h"

#include "pc/content.h"
#include "pc/event_tables.h"
#include "pc/item_ext.h"
#include "pc/mods.h"
#include "pc/partner_art.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_text.h"
#include "pc/partner_pack.h"
#include "pc/partner_train.h"
#include "pc/vaskrel_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// FORM_MAX counts the closing zero, so a form name has at most 95 characters. EVO_MAX limits the
// entries of one partner, and ITEM_MAX is the largest 16-bit signed value.
enum { FORM_MAX = 96, EVO_MAX = 256, ITEM_MAX = 32767, REL_MAX = 160 };

// One evolution as the JSON gives it. Forms stay as text until publishEvolutions looks them up. A
// stat of 0 means none was given.
struct EvoDecl {
    char form[FORM_MAX];
    int nNeeds;
    char need[2][FORM_MAX];
    int needLevel[2];
    int stat, value;
};

// What one partner.json adds up to. row is the creature-table row of the first form, or -1 while
// none has been accepted; like is the disc partner whose equipment rules apply. The three lists
// are heap blocks owned by the record.
struct PartnerRec {
    int row, like;
    int formGiven;  // a "firstForm" was given, refused or not
    int *allow, *deny;
    int nAllow, nDeny;
    int hasSet;
    int setItem[4], setBonus[6];
    EvoDecl* evo;
    int nEvo;
};

PartnerExtHooks sHooks;
// Declared ahead of its definition because the set below and the functions in the type's own table
// refer to each other.
extern const ContentType kPartners;
ContentSet sPartners = {&kPartners, nullptr, 0};

PartnerRec* partnerRecOf(ContentEntry* e) { return static_cast<PartnerRec*>(e->rec); }

// Starts a record from its base partner. The first form is not inherited: row stays -1 and accept
// refuses the partner unless the file names one. The list pointers are not set here, so rec must
// arrive zeroed.
int partnerCopyBase(int base, void* rec, char*, size_t) {
    PartnerRec* r = static_cast<PartnerRec*>(rec);
    r->row = -1;
    r->like = base;
    return 1;
}

// Frees what the record owns, but not the record itself.
void freeRec(void* rec) {
    PartnerRec* r = static_cast<PartnerRec*>(rec);
    free(r->allow);
    free(r->deny);
    free(r->evo);
}

// The item a value names, or -1: a number is a disc item, a string any item.
int itemOf(const ExtJson* v) {
    char ref[40];
    const char* name = nullptr;
    // A plain number becomes a full reference, so 12 is looked up as "qzk:item/12" and both
    // spellings take the same path through the hook.
    if (v->t == EXT_NUMBER && extWhole(v->num, 1, ITEM_MAX)) {
        snprintf(ref, sizeof ref, "qzk:item/%d", (int)v->num);
        name = ref;
    } else if (v->t == EXT_STRING) {
        name = v->str;
    }
    if (!name || !sHooks.itemId) return -1;
    const int64_t id = sHooks.itemId(name);
    // 0, negative and oversized ids all become -1, the one failure value callers test.
    return id >= 1 && id <= ITEM_MAX ? (int)id : -1;
}

// A disc partner 0..7 as a number or a "qzk:partner/<n>" reference, or -1.
int discPartnerOf(const ExtJson* v) {
    if (v->t == EXT_NUMBER) return extWhole(v->num, 0, 7) ? (int)v->num : -1;
    return v->t == EXT_STRING ? contentOriginalId(&kPartners, v->str) : -1;
}

// Appends to the list. A bad entry is logged and skipped while the others still count, and an item
// already listed is passed over silently.
void takeItems(ContentEntry* e, const char* which, const ExtJson* v, int** list, int* n) {
    if (v->t != EXT_ARRAY) {
        plogLine(kLogPartners, "%s partner \"%s\" equip \"%s\" rejected: a list of items (\"qzk:item/<id>\" or \"<mod>:<key>\")\n",
                 e->path, e->name, which);
        return;
    }
    for (int i = 0; i < v->n; i++) {
        const int id = itemOf(&v->v[i]);
        if (id < 0) {
            char shown[64];
            plogLine(kLogPartners,
                     "%s partner \"%s\" equip \"%s\" entry %d rejected: %s is not an item (\"qzk:item/<id>\" or "
                     "\"<mod>:<key>\")\n",
                     e->path, e->name, which, i + 1, extShown(shown, sizeof shown, &v->v[i]));
            continue;
        }
        bool listed = false;
        for (int k = 0; k < *n; k++) listed = listed || (*list)[k] == id;
        if (listed) continue;
        // The result is kept apart from *list, so if memory runs out the old list stays valid and
        // freeRec can still free it.
        int* grown = static_cast<int*>(realloc(*list, sizeof(int) * (size_t)(*n + 1)));
        if (!grown) continue;
        *list = grown;
        grown[(*n)++] = id;
    }
}

// Each key stands alone: a refused "like" leaves the base's rules in place and does not stop
// "allow" or "deny" from being read.
void takeEquip(ContentEntry* e, PartnerRec* r, const ExtJson* v) {
    if (v->t != EXT_OBJECT) {
        char shown[64];
        plogLine(kLogPartners, "%s partner \"%s\" field \"equip\" rejected: an object {like, allow, deny}, not %s\n",
                 e->path, e->name, extShown(shown, sizeof shown, v));
        return;
    }
    for (int i = 0; i < v->n; i++) {
        const char* k = v->keys[i];
        const ExtJson* m = &v->v[i];
        if (strcmp(k, "like") == 0) {
            const int like = discPartnerOf(m);
            char shown[64];
            if (like < 0)
                plogLine(kLogPartners,
                         "%s partner \"%s\" equip \"like\" rejected: an original partner (0..%d or \"qzk:partner/<n>\"), "
                         "not %s\n",
                         e->path, e->name, 7, extShown(shown, sizeof shown, m));
            else
                r->like = like;
        } else if (strcmp(k, "allow") == 0) {
            takeItems(e, k, m, &r->allow, &r->nAllow);
        } else if (strcmp(k, "deny") == 0) {
            takeItems(e, k, m, &r->deny, &r->nDeny);
        } else {
            static const char* const kKeys[] = {"like", "allow", "deny"};
            char hint[80];
            plogLine(kLogPartners, "%s partner \"%s\" equip key \"%s\" rejected: use like, allow or deny%s\n", e->path,
                     e->name, k, extDidYouMean(hint, sizeof hint, k, kKeys, 3));
        }
    }
}

// All or nothing: the set is stored only if four items and six bonuses are all good, so a partner
// never gets half a set.
void takeEquipSet(ContentEntry* e, PartnerRec* r, const ExtJson* v) {
    const ExtJson* items = v->t == EXT_OBJECT ? extJsonGet(v, "items") : nullptr;
    const ExtJson* bonuses = v->t == EXT_OBJECT ? extJsonGet(v, "bonuses") : nullptr;
    if (!items || items->t != EXT_ARRAY || items->n != 4 || !bonuses || bonuses->t != EXT_ARRAY || bonuses->n != 6) {
        static const char* const kKeys[] = {"items", "bonuses"};
        char unknown[120];
        // Names a misspelt key, if there is one, ahead of the expected shape; otherwise the text
        // stays empty and the message goes straight to the shape.
        extUnknownKey(unknown, sizeof unknown, v, kKeys, 2);
        plogLine(kLogPartners,
                 "%s partner \"%s\" field \"equipSet\" rejected: %s%s{\"items\": four items, \"bonuses\": six numbers}\n",
                 e->path, e->name, unknown, unknown[0] ? "; it is " : "");
        return;
    }
    int item[4], bonus[6];
    bool good = true;
    for (int i = 0; i < 4; i++) {
        item[i] = itemOf(&items->v[i]);
        // A bad item does not end the loop, so one run reports every wrong item and bonus.
        if (item[i] >= 0) continue;
        good = false;
        char shown[64];
        plogLine(kLogPartners,
                 "%s partner \"%s\" equipSet item %d rejected: %s is not an item (\"qzk:item/<id>\" or \"<mod>:<key>\")\n",
                 e->path, e->name, i + 1, extShown(shown, sizeof shown, &items->v[i]));
    }
    for (int i = 0; i < 6; i++) {
        const ExtJson& b = bonuses->v[i];
        if (b.t == EXT_NUMBER && extWhole(b.num, -999, 999)) {
            bonus[i] = (int)b.num;
            continue;
        }
        good = false;
        char shown[64];
        plogLine(kLogPartners, "%s partner \"%s\" equipSet bonus %d rejected: a whole number -999..999, not %s\n", e->path,
                 e->name, i + 1, extShown(shown, sizeof shown, &b));
    }
    // Until this point only local arrays were filled, so a refused set leaves the record as it
    // was.
    if (!good) return;
    r->hasSet = 1;
    memcpy(r->setItem, item, sizeof item);
    memcpy(r->setBonus, bonus, sizeof bonus);
}

// Checks the type and length only; whether the form exists is decided at publishing. A null v is
// allowed, so the result of a key lookup can be passed straight in.
bool formName(const ExtJson* v, char* out) {
    if (!v || v->t != EXT_STRING || strlen(v->str) >= FORM_MAX) return false;
    strcpy(out, v->str);
    return true;
}

// Names give their 1-based place in the list, so "speed" is 5 and "level" is 7. Stats 8 to 14 can
// only be given as numbers.
int statOf(const ExtJson* v) {
    static const char* const kStats[] = {"strength", "defense", "spirit", "wisdom", "speed", "charisma", "level"};
    if (v->t == EXT_NUMBER) return extWhole(v->num, 1, 14) ? (int)v->num : -1;
    if (v->t == EXT_STRING)
        for (int i = 0; i < 7; i++)
            if (strcmp(v->str, kStats[i]) == 0) return i + 1;
    return -1;
}

const char* const kNeedKeys[] = {"vaskrel", "level"};

// Accepts one object or a list of up to two; a lone object counts as a list of one, and an empty
// list means no needs. Returns false if any need is bad, after reporting each of them.
bool takeNeeds(ContentEntry* e, EvoDecl* d, const ExtJson* v) {
    const bool one = v->t == EXT_OBJECT;
    // The length is checked before the loop because EvoDecl has room for two needs.
    if (!one && (v->t != EXT_ARRAY || v->n > 2)) {
        char shown[64];
        if (v->t == EXT_ARRAY) snprintf(shown, sizeof shown, "a list of %d", v->n);
        else extShown(shown, sizeof shown, v);
        plogLine(kLogPartners, "%s partner \"%s\" evolution \"needs\" rejected: up to 2 of {vaskrel, level}, not %s\n",
                 e->path, e->name, shown);
        return false;
    }
    d->nNeeds = one ? 1 : v->n;
    bool ok = true;
    for (int i = 0; i < d->nNeeds; i++) {
        const ExtJson* n = one ? v : &v->v[i];
        const ExtJson* level = n->t == EXT_OBJECT ? extJsonGet(n, "level") : nullptr;
        // The type test comes first and guards the key lookup; when it fails, good is false and
        // the key loop below is not entered.
        bool good = n->t == EXT_OBJECT && formName(extJsonGet(n, "vaskrel"), d->need[i]) &&
                    (!level || (level->t == EXT_NUMBER && extWhole(level->num, 1, 99)));
        for (int k = 0; good && k < n->n; k++)
            good = strcmp(n->keys[k], "vaskrel") == 0 || strcmp(n->keys[k], "level") == 0;
        if (!good) {
            char unknown[120];
            extUnknownKey(unknown, sizeof unknown, n, kNeedKeys, 2);
            // A level out of range is mentioned only when no unknown key was found, since both
            // texts share one buffer.
            if (!unknown[0] && level && !(level->t == EXT_NUMBER && extWhole(level->num, 1, 99))) {
                char shown[64];
                snprintf(unknown, sizeof unknown, "\"level\" %s is out of range", extShown(shown, sizeof shown, level));
            }
            plogLine(kLogPartners,
                     "%s partner \"%s\" evolution need %d rejected: %s%s{\"vaskrel\": \"qzk:vaskrel/<id>\" or "
                     "\"<mod>:<key>\", \"level\": 1..99}\n",
                     e->path, e->name, i + 1, unknown, unknown[0] ? "; it is " : "");
            ok = false;
            continue;
        }
        // A need without a level asks for level 1.
        d->needLevel[i] = level ? (int)level->num : 1;
    }
    return ok;
}

// Builds one evolution in a local copy and adds it only if every key was good. An unknown key
// therefore refuses the whole entry, whereas in "equip" it costs just that key.
void takeEvolution(ContentEntry* e, PartnerRec* r, const ExtJson* v) {
    if (v->t != EXT_OBJECT) {
        plogLine(kLogPartners, "%s partner \"%s\" field \"evolution\" rejected: a list of objects {vaskrel, needs, stat, value}\n",
                 e->path, e->name);
        return;
    }
    EvoDecl d = {};
    d.value = 1;
    bool ok = true, haveForm = false;
    for (int i = 0; i < v->n; i++) {
        const char* k = v->keys[i];
        const ExtJson* m = &v->v[i];
        if (strcmp(k, "vaskrel") == 0) {
            haveForm = formName(m, d.form);
            if (!haveForm)
                plogLine(kLogPartners,
                         "%s partner \"%s\" evolution \"vaskrel\" rejected: a partner form (\"qzk:vaskrel/<id>\" or "
                         "\"<mod>:<key>\")\n",
                         e->path, e->name);
            ok = ok && haveForm;
        } else if (strcmp(k, "stat") == 0) {
            d.stat = statOf(m);
            if (d.stat < 0) {
                char shown[64];
                plogLine(kLogPartners,
                         "%s partner \"%s\" evolution \"stat\" rejected: 1..14, or strength, defense, spirit, wisdom, "
                         "speed, charisma or level, not %s\n",
                         e->path, e->name, extShown(shown, sizeof shown, m));
                ok = false;
            }
        } else if (strcmp(k, "value") == 0) {
            if (m->t == EXT_NUMBER && extWhole(m->num, 0, 32767)) {
                d.value = (int)m->num;
            } else {
                char shown[64];
                plogLine(kLogPartners, "%s partner \"%s\" evolution \"value\" rejected: 0..32767, not %s\n", e->path,
                         e->name, extShown(shown, sizeof shown, m));
                ok = false;
            }
        } else if (strcmp(k, "needs") == 0) {
            // takeNeeds stands first so that it still runs, and reports its faults, after an
            // earlier key has failed.
            ok = takeNeeds(e, &d, m) && ok;
        } else {
            static const char* const kKeys[] = {"vaskrel", "needs", "stat", "value"};
            char hint[80];
            plogLine(kLogPartners, "%s partner \"%s\" evolution key \"%s\" rejected: use vaskrel, needs, stat or value%s\n",
                     e->path, e->name, k, extDidYouMean(hint, sizeof hint, k, kKeys, 4));
            ok = false;
        }
    }
    if (!ok) return;
    // Reached without a form only when the key is absent; a refused "vaskrel" has already cleared
    // ok and been logged.
    if (!haveForm) {
        plogLine(kLogPartners, "%s partner \"%s\" evolution rejected: it needs the \"vaskrel\" it teaches\n", e->path, e->name);
        return;
    }
    if (r->nEvo >= EVO_MAX) {
        plogLine(kLogPartners, "%s partner \"%s\" evolution rejected: at most %d entries\n", e->path, e->name, EVO_MAX);
        return;
    }
    EvoDecl* grown = static_cast<EvoDecl*>(realloc(r->evo, sizeof(EvoDecl) * (size_t)(r->nEvo + 1)));
    if (!grown) return;
    r->evo = grown;
    // A plain copy is enough, because EvoDecl holds its names inline and owns no memory.
    grown[r->nEvo++] = d;
}

// The members in which the partner export describes a bundle's files: a
// partner copied from an export carries them, and its files are what is read.
const char* const kDescribed[] = {"disc", "portrait", "icon", "field", "training"};

// These names are accepted and their values ignored, so a partner.json copied from an export loads
// without complaints about unknown fields.
bool exportedDescription(const char* name) {
    for (const char* k : kDescribed)
        if (strcmp(name, k) == 0) return true;
    return false;
}

int partnerFieldNames(const ContentEntry*, const char** out, int cap) {
    static const char* const kNames[] = {"firstForm", "equip", "equipSet", "evolution"};
    const int n = contentNames(kNames, 4, out, cap);
    // The second group is written after the first, with only the remaining room offered to it.
    return n + contentNames(kDescribed, 5, out + n, cap - n);
}

// Returns 0 only for a name it does not know. A known field with a bad value still returns 1,
// because its fault has been logged here.
int partnerTakeField(ContentEntry* e, const char* name, const ExtJson* v) {
    PartnerRec* r = partnerRecOf(e);
    if (strcmp(name, "firstForm") == 0) {
        // Set before the value is checked, so accept can tell a refused form from a missing one.
        r->formGiven = 1;
        // References are one above the table row, which leaves 0 free to mean "not a form":
        // reference 5 is stored as row 4.
        const int64_t ref = v->t == EXT_STRING && sHooks.formRef ? sHooks.formRef(v->str) : 0;
        if (ref > 0)
            r->row = (int)(ref - 1);
        else if (v->t == EXT_NUMBER)
            // Where the id alone would read as another kind's number, the
            // form is named in full.
            plogLine(kLogPartners,
                     "%s partner \"%s\" field \"firstForm\" rejected: a number is not read here; name the form "
                     "\"qzk:vaskrel/%.15g\" (or \"<mod>:<key>\" of a vaskrel/<key>/ folder)\n",
                     e->path, e->name, v->num);
        else
            plogLine(kLogPartners,
                     "%s partner \"%s\" field \"firstForm\" rejected: not a partner form (an original "
                     "\"qzk:vaskrel/<id>\" or \"<mod>:<key>\" of a vaskrel/<key>/ folder)\n",
                     e->path, e->name);
    } else if (strcmp(name, "equip") == 0) {
        takeEquip(e, r, v);
    } else if (strcmp(name, "equipSet") == 0) {
        takeEquipSet(e, r, v);
    } else if (strcmp(name, "evolution") == 0) {
        // A list gives one evolution per element; any other value goes to takeEvolution as it is,
        // which refuses it unless it is an object.
        if (v->t == EXT_ARRAY)
            for (int i = 0; i < v->n; i++) takeEvolution(e, r, &v->v[i]);
        else
            takeEvolution(e, r, v);
    } else if (!exportedDescription(name)) {
        return 0;
    }
    return 1;
}

// The last check before a partner counts: without a valid first form it is refused, and the
// message depends on whether the field was given at all.
int accept(ContentEntry* e) {
    if (partnerRecOf(e)->row >= 0) return 1;
    if (partnerRecOf(e)->formGiven)
        plogLine(kLogPartners, "%s partner \"%s\" rejected: its \"firstForm\" was refused (its own line says why)\n",
                 e->path, e->name);
    else
        plogLine(kLogPartners, "%s partner \"%s\" rejected: it needs a \"firstForm\" (a partner form)\n", e->path,
                 e->name);
    return 0;
}

// With no hook installed, no key is reserved.
int reserved(const char* key) { return sHooks.isOriginalKey && sHooks.isOriginalKey(key); }

// The creature-table row of a form, or -1.
int rowOf(const char* form) {
    const int64_t ref = sHooks.formRef ? sHooks.formRef(form) : 0;
    // The upper bound keeps the cast to int from changing the value.
    return ref > 0 && ref <= 0x7FFFFFFF ? (int)(ref - 1) : -1;
}

// Looks up the forms by name and hands each rule to the evolution table. An entry that cannot be
// resolved or does not fit is dropped by itself; the later ones are still tried.
void publishEvolutions(const ContentEntry& e, const PartnerRec& r, int index) {
    for (int i = 0; i < r.nEvo; i++) {
        const EvoDecl& d = r.evo[i];
        const int row = rowOf(d.form);
        if (row < 0) {
            plogLine(kLogPartners, "%s partner \"%s\" evolution \"%s\" dropped: not a partner form\n", e.path, e.name, d.form);
            continue;
        }
        PcEvolution rule = {};
        // Rules hold forms as row + 1, so row 41 is written as 42 and 0 stays free for "no form".
        rule.vaskrel = row + 1;
        bool good = true;
        // Runs over both needs even if fewer were declared: an unused one keeps form 0 with level
        // 1.
        for (int k = 0; k < 2; k++) {
            rule.needs[k][1] = 1;
            if (k >= d.nNeeds) continue;
            const int need = rowOf(d.need[k]);
            if (need < 0) {
                plogLine(kLogPartners, "%s partner \"%s\" evolution \"%s\" dropped: its need \"%s\" is not a partner form\n",
                         e.path, e.name, d.form, d.need[k]);
                good = false;
                break;
            }
            rule.needs[k][0] = (int16_t)(need + 1);
            rule.needs[k][1] = (int16_t)d.needLevel[k];
        }
        if (!good) continue;
        rule.stat = (int16_t)d.stat;
        // Without a stat the declared value has nothing to compare with, and 1 is written in its
        // place.
        rule.value = (int16_t)(d.stat ? d.value : 1);
        const int32_t at = pcEvolutionExtend(index, &rule);
        if (at < 0) {
            plogLine(kLogPartners, "%s partner \"%s\" evolution \"%s\" dropped: no room for it\n", e.path, e.name, d.form);
            continue;
        }
        if (plogOn(kLogPartners, PLOG_MODS))
            plogLine(kLogPartners, "partner %s: evolution list entry %d teaches row %d, needs %d@%d %d@%d, stat %d value %d\n",
                     e.name, at, rule.vaskrel, rule.needs[0][0], rule.needs[0][1], rule.needs[1][0], rule.needs[1][1],
                     rule.stat, rule.value);
    }
}

// The partner's art, training sets and field sprite, found by key in any layer.
void publishBundle(const ContentEntry& e, int index) {
    // Files are found by the key alone: "mymod:ember" reads from "ember/", whichever layer
    // supplies it.
    const char* key = strchr(e.name, ':');
    key = key ? key + 1 : e.name;
    char rel[REL_MAX], path[2048];
    const int n = snprintf(rel, sizeof rel, "%s/portrait.png", key);
    // This length check also covers the icon path below, whose ending is shorter. The field
    // sprite's ending is longer, so that path gets a check of its own.
    if (n < 0 || n >= (int)sizeof rel) return;
    if (sHooks.artLoad && assetResolve(kLogPartners, rel, path, sizeof path, nullptr)) sHooks.artLoad(index, path, e.name);
    snprintf(rel, sizeof rel, "%s/icon.png", key);
    if (sHooks.iconLoad && assetResolve(kLogPartners, rel, path, sizeof path, nullptr)) sHooks.iconLoad(index, path, e.name);
    if (sHooks.trainLoad) sHooks.trainLoad(index, key);
    const int f = snprintf(rel, sizeof rel, "%s/field/sprite.json", key);
    if (f < 0 || f >= (int)sizeof rel || !assetResolve(kLogPartners, rel, path, sizeof path, nullptr)) return;
    // The name stage patches place it by; a mod named "partner" cannot take
    // it with a sprite of the partner's key (the sprite registry skips that).
    char sprite[REL_MAX];
    // This fits without a check: the prefix is shorter than "/field/sprite.json", which has just
    // fitted the same size with the same key.
    snprintf(sprite, sizeof sprite, "partner:%s", key);
    pcPartnerSetSprite(index, sprite);
}

// Works in two passes because the second one addresses partners as GAME_DISC_PARTNERS + i, which
// holds only once every registration has returned exactly that index.
int partnerPublish(ContentSet* s) {
    // Registered all first: a partner off its expected index drops them all.
    for (int i = 0; i < s->n; i++) {
        const int want = GAME_DISC_PARTNERS + i;
        const int got = pcPartnerRegister(s->e[i].name, partnerRecOf(&s->e[i])->row);
        if (got != want) {
            plogLine(kLogPartners, "partner \"%s\" could not be registered at index %d (got %d); the new partners are dropped\n",
                     s->e[i].name, want, got);
            pcPartnersUnregister();
            return 0;
        }
    }
    for (int i = 0; i < s->n; i++) {
        const ContentEntry& e = s->e[i];
        const PartnerRec& r = *static_cast<const PartnerRec*>(e.rec);
        const int index = GAME_DISC_PARTNERS + i;
        // The icon follows the base partner while the equipment follows "like", which starts as
        // the base but can be changed by the file.
        pcPartnerSetIconBase(index, e.baseId);
        pcPartnerSetEquipLike(index, r.like);
        // Deny rules are sent after allow rules, so an item named in both lists gets its deny call
        // last.
        for (int k = 0; k < r.nAllow; k++) pcPartnerEquipRule(index, r.allow[k], 1);
        for (int k = 0; k < r.nDeny; k++) pcPartnerEquipRule(index, r.deny[k], 0);
        if (r.hasSet) pcPartnerSetEquipSet(index, r.setItem, r.setBonus);
        publishEvolutions(e, r, index);
        publishBundle(e, index);
        if (plogOn(kLogPartners, PLOG_MODS))
            plogLine(kLogPartners, "partner %s = index %d, first form row %d, art/equipment like partner %d%s\n", e.name, index,
                     r.row, r.like, r.hasSet ? ", equipment set" : "");
    }
    return 1;
}

// These two fill the lookup entries of kPartners with answers that find nothing.
const char* noName(int) { return nullptr; }
int noId(const char*) { return -1; }

// The values are positional and must keep the order of ContentType's members. The room for added
// partners is PARTNER_MAX less the disc's own, and partners past it are dropped.
const ContentType kPartners = {
    "partner", "partner", "partners", "partners", 0, 7, GAME_DISC_PARTNERS, (int)PARTNER_MAX - (int)GAME_DISC_PARTNERS,
    "%d partners declared, only %d fit; the rest (alphabetical) are dropped\n", sizeof(PartnerRec), partnerCopyBase,
    partnerTakeField, freeRec, partnerPublish, noName, noId, partnerExtCount, nullptr, nullptr, nullptr, nullptr, nullptr,
    accept, 0, "partners", "partner.json", "partners-partner-v1", reserved, partnerFieldNames};

}  // namespace

// Copies the table, so the caller's may be a local variable. Null clears all hooks, which is why
// each use tests its hook first.
void partnerExtSetHooks(const PartnerExtHooks* hooks) { sHooks = hooks ? *hooks : PartnerExtHooks{}; }

// Resets first, so it can be called again to reload. The hooks must be set by then, because first
// forms and items are looked up while the files are read. The text hook is installed only if a
// partner or team was added.
int partnerExtLoad() {
    partnerExtReset();
    pcStarterPartiesInit(&STARTER_PARTIES[0][0], STARTER_DISC_TEAMS);
    const int n = contentLoad(&sPartners);
    teamExtLoad();
    if (n > 0 || teamExtCount() > 0) tdSetPartnerTextHook(partnerExtTextCount, partnerExtText);
    return n;
}

// The text hook is removed before the records are unloaded, because partnerExtText reads from
// them. Teams go before partners, the reverse of loading, since a team can name an added partner.
void partnerExtReset() {
    if (sHooks.artReset) sHooks.artReset();
    tdSetPartnerTextHook(nullptr, nullptr);
    teamExtUnload();
    contentUnload(&sPartners);
    pcPartnersUnregister();
    pcStarterPartiesReset();
}

const ContentType* partnerExtType() { return &kPartners; }
int partnerExtCount() { return contentCount(&sPartners); }

// Two texts per partner and three per team, numbered with all partners first; partnerExtText
// relies on the same layout.
int partnerExtTextCount() { return 2 * partnerExtCount() + 3 * teamExtCount(); }

const char* partnerExtText(int index, const char* lang, int) {
    const int partners = 2 * partnerExtCount();
    if (index < 0) return "";
    // With two partners, index 3 is text 1 of partner 1, and index 4 is the first team text.
    if (index < partners) return contentText(&sPartners, index / 2, lang, index % 2);
    return teamExtText(index - partners, lang);
}

// Tells whether "<mod>:<key>" names a partner whose record file exists in that mod but which is
// not registered. A registered partner, a reserved key and a name without a colon all give 0.
int partnerExtRefused(const char* name) {
    const char* colon = name ? strchr(name, ':') : nullptr;
    if (!colon || pcPartnerFind(name) >= 0) return 0;
    const char* key = colon + 1;
    // Only a folder's own name is read as a key.
    if (!key[0] || key[0] == '.' || strchr(key, '/') || reserved(key)) return 0;
    for (int m = 0; m < modsCount(); m++) {
        const char* mod = modsNameOf(m);
        const char* kind = modsKindOf(m);
        // The mod part of name ends at a colon, not a zero, so the length is compared too;
        // otherwise mod "ab" would match "abc:x". The first content mod that matches decides the
        // answer.
        if (!mod || strlen(mod) != (size_t)(colon - name) || strncmp(mod, name, strlen(mod)) != 0 || !kind ||
            strcmp(kind, "content") != 0)
            continue;
        char dir[1400], path[1800];
        struct stat st;
        if (!assetModDir(m, nullptr, kPartners.folder, dir, sizeof dir)) return 0;
        const int n = snprintf(path, sizeof path, "%s/%s/%s", dir, key, kPartners.recordFile);
        // A path that was cut short counts as not found, and so does a directory or anything else
        // that is not a regular file.
        return n > 0 && n < (int)sizeof path && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
    }
    return 0;
}

int32_t pcPartnerCountNow() { return pcPartnerCount(); }

int pcPartnerKeyIsOriginal(const char* key) {
    if (!key) return 0;
    for (int p = 0; p < GAME_DISC_PARTNERS; p++) {
        const char* k = pbOriginalKey(p);
        if (k && strcmp(k, key) == 0) return 1;
    }
    return 0;
}

// There is one artReset hook, so this joins the two resets an added partner needs: its pictures
// and its training sets, the latter from the first index after the disc's partners.
void pcPartnerArtsResetAll() {
    pcPartnerArtsReset();
    ptReset(GAME_DISC_PARTNERS);
}

void pcInstallPartners() {
    ptSetBase(pcPartnerArt);
    // The order must match PartnerExtHooks, as the entries are given by position.
    const PartnerExtHooks hooks = {vaskrelExtRowRef, itemExtByName,       pcPartnerArtLoad,      pcPartnerArtsResetAll,
                                   pcPartnerIconLoad, ptLoadMod,          pcPartnerKeyIsOriginal};
    partnerExtSetHooks(&hooks);
    // Hands over a function, not a number, so the count can be asked for again after partners are
    // registered or removed.
    gameTablesSetPartnerCount(pcPartnerCountNow);
    gameTablesSetPartnerFind(pcPartnerFind);
    // Comes last: with no formRef hook set, every first form would be refused and no partner would
    // load.
    partnerExtLoad();
}
