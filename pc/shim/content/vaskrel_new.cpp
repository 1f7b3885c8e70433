// New creatures of content mods (vaskrel/<key>/vaskrel.json): each copies the
// unchanged row of an original partner form or enemy, takes the change fields
// over it, and is published with its own id and name entry: a partner form as
// an added creature-table row with its blast links and evolutions, an enemy
// as a row of the rebuilt battle table.
#include "pc/vaskrel_ext.h"

#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/model_bake.h"
#include "pc/partner_registry.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_text.h"
#include "pc/tech_ext.h"
#include "pc/vaskrel_internal.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the creature entries of mods into live game data. The content loader works through the
// functions in kVaskrel: newCopyBase fills a record from the base, newField lays the given fields
// over it, and newPublish hands out table rows and ids and then joins the links and evolutions.
// Names of other creatures stay text in the record until publishing, because the rows they stand
// for do not exist earlier. sNewSet and sNewRows share one index, and a creature's id is that
// index plus VASKREL_FIRST_NEW, which the lookups at the end of the file build on.
enum { FIRST_FORMS = 8, NEW_SKILLS_OFF = 28, NEW_TECHS_OFF = 8, NEW_LEVEL_MAX = 99 };

// Declared ahead because the set and the functions below need the type, while its definition needs
// those functions.
extern const ContentType kVaskrel;
ContentSet sNewSet = {&kVaskrel, nullptr, 0};
// Null before publishing and after unloading. formRow indexes it without a check, so names of new
// creatures can be resolved only once newPublish has allocated it.
int* sNewRows = nullptr;  // the added creature-table row of each entry, -1 for an enemy

VaskrelNew* newRecOf(ContentEntry* e) { return static_cast<VaskrelNew*>(e->rec); }

bool fighterOf(int32_t id) {
    size_t len = 0;
    const uint8_t* file = vaskrelFighters(&len);
    int index = 0, kind = 0;
    return file && vaskrelFighterEntry(file, len, id, &index, &kind);
}

// The base decides the facet, and with it the layout of the bytes in r->row. Partner forms are
// tried first, then the battle table; a base found in neither is refused with the reason in why.
int newCopyBase(int base, void* out, char* why, size_t cap) {
    VaskrelNew* r = static_cast<VaskrelNew*>(out);
    const int row = vaskrelExtRowOf(base);
    if (row >= 0 && row < VASKREL_PARTNER_FORMS) {
        memcpy(r->row, vaskrelOriginalRow(row), sizeof(VaskrelData));
        r->facet = VASKREL_PARTNER;
    } else if (const uint8_t* enemy = vaskrelExtEnemyRow(base)) {
        memcpy(r->row, enemy, BATTLE_TABLE_RECORD);
        r->facet = VASKREL_ENEMY;
    } else {
        snprintf(why, cap, "\"base\" qzk:vaskrel/%d is not a partner form or an enemy%s", base,
                 vaskrelHasEnemyTable() ? " (a new Vaskrel copies a partner form's row or an enemy's battle table row)"
                                        : " (the battle table is not available)");
        return 0;
    }
    size_t len = 0;
    // The new creature is shown by its base's fighter unless a model is given, so a base without a
    // fighter would leave it with nothing to draw.
    if (!fighterOf(base)) {
        snprintf(why, cap, "\"base\" qzk:vaskrel/%d has no fighter entry%s", base,
                 vaskrelFighters(&len) ? "" : " (the fighters file is not available)");
        return 0;
    }
    r->baseId = base;
    r->model = base;
    return 1;
}

// A name that is too long is refused and not cut, since a shortened name could point at another
// creature. Whether the name exists is not asked here; formRow settles that at publishing.
bool copyName(char* out, const ExtJson* v) {
    if (v->t != EXT_STRING || strlen(v->str) > VASKREL_NAME_MAX) return false;
    snprintf(out, VASKREL_NAME_MAX + 1, "%s", v->str);
    return true;
}

// Accepts one object or a list of up to two; an empty list is valid and means no needs. On false d
// may be half filled, and takeDecl then throws the whole entry away.
bool newTakeNeeds(ContentEntry* e, VaskrelEvo* d, const ExtJson* v) {
    const bool list = v->t == EXT_ARRAY;
    const int n = list ? v->n : 1;
    if ((!list && v->t != EXT_OBJECT) || n > 2) {
        char shown[64];
        if (list) snprintf(shown, sizeof shown, "a list of %d", n);
        else extShown(shown, sizeof shown, v);
        plogLine(kLogVaskrel, "%s vaskrel \"%s\" evolution \"needs\" rejected: up to 2 of {vaskrel, level}, not %s\n",
                 e->path, e->name, shown);
        return false;
    }
    for (int i = 0; i < n; i++) {
        const ExtJson* need = list ? &v->v[i] : v;
        // Both stay null when the need is no object, and the null who then fails it before its
        // keys are walked.
        const ExtJson* who = need->t == EXT_OBJECT ? extJsonGet(need, "vaskrel") : nullptr;
        const ExtJson* level = need->t == EXT_OBJECT ? extJsonGet(need, "level") : nullptr;
        bool ok = who && copyName(d->need[i], who);
        // A key other than these two refuses the need, so a misspelt "level" is reported and does
        // not quietly count as level 1.
        for (int k = 0; ok && k < need->n; k++)
            ok = !strcmp(need->keys[k], "vaskrel") || !strcmp(need->keys[k], "level");
        if (ok && level) ok = level->t == EXT_NUMBER && extWhole(level->num, 1, NEW_LEVEL_MAX);
        if (!ok) {
            static const char* const kKeys[] = {"vaskrel", "level"};
            char unknown[120];
            extUnknownKey(unknown, sizeof unknown, need, kKeys, 2);
            // An unknown key is named first; the level is blamed only when the keys are in order.
            if (!unknown[0] && level && !(level->t == EXT_NUMBER && extWhole(level->num, 1, NEW_LEVEL_MAX))) {
                char shown[64];
                snprintf(unknown, sizeof unknown, "\"level\" %s is out of range", extShown(shown, sizeof shown, level));
            }
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" evolution need %d rejected: %s%s{\"vaskrel\": \"qzk:vaskrel/<id>\" or "
                     "\"<mod>:<key>\", \"level\": 1..99}\n",
                     e->path, e->name, i + 1, unknown, unknown[0] ? "; it is " : "");
            return false;
        }
        // Without a level the need is met from level 1 on.
        d->needLevel[i] = level ? (int)level->num : 1;
    }
    d->nNeeds = n;
    return true;
}

// The seven names stand for 1 to 7, so "charisma" gives 6; the numbers 8 to 14 have no name here.
// 0 is refused, because in the record it means that no stat was given.
int newStatOf(const ExtJson* v) {
    static const char* const names[] = {"strength", "defense", "spirit", "wisdom", "speed", "charisma", "level"};
    if (v->t == EXT_NUMBER) return extWhole(v->num, 1, 14) ? (int)v->num : -1;
    if (v->t == EXT_STRING)
        for (int i = 0; i < 7; i++)
            if (!strcmp(v->str, names[i])) return i + 1;
    return -1;
}

// Collects one evolution in a local value and appends it as the last step, so a bad key or value
// drops that entry whole and leaves those taken before it untouched.
void takeDecl(ContentEntry* e, const ExtJson* v) {
    VaskrelNew* r = newRecOf(e);
    if (v->t != EXT_OBJECT) {
        plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"evolution\" rejected: an object {partner, needs, stat, value}\n",
                 e->path, e->name);
        return;
    }
    VaskrelEvo d;
    memset(&d, 0, sizeof d);
    // 0 is a valid partner, so -1 marks that none was given; the check after the loop depends on
    // it.
    d.partner = -1;
    d.value = 1;
    for (int i = 0; i < v->n; i++) {
        const char* k = v->keys[i];
        const ExtJson* x = &v->v[i];
        if (!strcmp(k, "partner")) {
            long p = -1;
            if (x->t == EXT_NUMBER && extWhole(x->num, 0, FIRST_FORMS - 1)) p = (long)x->num;
            if (x->t == EXT_STRING) {
                // The first eight table rows are the partners' first forms, so the row doubles as
                // the partner number: a name whose row is 3 means partner 3, while one at row 8 is
                // refused.
                const int row = vaskrelExtRowOf(contentOriginalId(&kVaskrel, x->str));
                if (row >= 0 && row < FIRST_FORMS) p = row;
            }
            if (p < 0) {
                char shown[64];
                plogLine(kLogVaskrel,
                         "%s vaskrel \"%s\" evolution \"partner\" rejected: 0..%d or the first form of a partner "
                         "(\"qzk:vaskrel/<id>\"), not %s\n",
                         e->path, e->name, FIRST_FORMS - 1, extShown(shown, sizeof shown, x));
                return;
            }
            d.partner = (int)p;
        } else if (!strcmp(k, "stat")) {
            d.stat = newStatOf(x);
            if (d.stat < 0) {
                char shown[64];
                plogLine(kLogVaskrel,
                         "%s vaskrel \"%s\" evolution \"stat\" rejected: 1..14, or strength, defense, spirit, wisdom, "
                         "speed, charisma or level, not %s\n",
                         e->path, e->name, extShown(shown, sizeof shown, x));
                return;
            }
        } else if (!strcmp(k, "value")) {
            if (x->t != EXT_NUMBER || !extWhole(x->num, 0, 32767)) {
                char shown[64];
                plogLine(kLogVaskrel, "%s vaskrel \"%s\" evolution \"value\" rejected: 0..32767, not %s\n", e->path, e->name,
                         extShown(shown, sizeof shown, x));
                return;
            }
            d.value = (int)x->num;
        } else if (!strcmp(k, "needs")) {
            if (!newTakeNeeds(e, &d, x)) return;
        } else {
            static const char* const kKeys[] = {"partner", "needs", "stat", "value"};
            char hint[80];
            plogLine(kLogVaskrel, "%s vaskrel \"%s\" evolution key \"%s\" rejected: use partner, needs, stat or value%s\n",
                     e->path, e->name, k, extDidYouMean(hint, sizeof hint, k, kKeys, 4));
            return;
        }
    }
    if (d.partner < 0) {
        plogLine(kLogVaskrel, "%s vaskrel \"%s\" evolution rejected: it needs a \"partner\"\n", e->path, e->name);
        return;
    }
    // r->evo has room for VASKREL_EVO_MAX entries, so this test has to come before the append.
    if (r->nEvo >= VASKREL_EVO_MAX) {
        plogLine(kLogVaskrel, "%s vaskrel \"%s\" evolution rejected: at most %d entries per form (entry %d is past them)\n",
                 e->path, e->name, VASKREL_EVO_MAX, r->nEvo + 1);
        return;
    }
    // A value without a stat has nothing to be compared with. This is settled after the loop, so
    // the order of the keys in the mod's file makes no difference.
    if (d.stat == 0) d.value = 1;
    r->evo[r->nEvo++] = d;
}

// The entries of a list are judged one by one, so a refused one does not take the others with it.
void newTakeEvolution(ContentEntry* e, const ExtJson* v) {
    if (newRecOf(e)->facet != VASKREL_PARTNER) {
        plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"evolution\" rejected: only a partner form is learned by a partner\n",
                 e->path, e->name);
        return;
    }
    if (v->t != EXT_ARRAY) {
        takeDecl(e, v);
        return;
    }
    for (int i = 0; i < v->n; i++) takeDecl(e, &v->v[i]);
}

// Stores the names of linked forms for publishLinks. A refused value leaves the record as it was,
// and the base's links then hold.
void takeLink(ContentEntry* e, const char* key, const ExtJson* v) {
    VaskrelNew* r = newRecOf(e);
    if (r->facet != VASKREL_PARTNER) {
        plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"%s\" rejected: only a partner form has it\n", e->path, e->name, key);
        return;
    }
    if (!strcmp(key, "pairPartner")) {
        // The number 0 asks for no pair partner: hasPair is set and the name is empty. Without the
        // field hasPair stays unset and the base's partner is taken over, so the two cases must be
        // kept apart.
        if (v->t == EXT_NUMBER && v->num == 0) {
            r->hasPair = 1;
            r->pair[0] = 0;
        } else if (copyName(r->pair, v)) {
            r->hasPair = 1;
        } else {
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" field \"pairPartner\" rejected: a partner form (\"qzk:vaskrel/<id>\" or "
                     "\"<mod>:<key>\") or 0\n",
                     e->path, e->name);
        }
        return;
    }
    if (v->t != EXT_ARRAY || v->n != VASKREL_BLAST) {
        char shown[64];
        if (v->t == EXT_ARRAY) snprintf(shown, sizeof shown, "a list of %d", v->n);
        else extShown(shown, sizeof shown, v);
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\" field \"blastForms\" rejected: a list of 5 partner forms (\"qzk:vaskrel/<id>\" or "
                 "\"<mod>:<key>\"), not %s\n",
                 e->path, e->name, shown);
        return;
    }
    // The names are gathered here first, so that a bad entry, say the fourth, does not leave three
    // new names mixed with old ones in the record.
    char names[VASKREL_BLAST][VASKREL_NAME_MAX + 1];
    for (int i = 0; i < VASKREL_BLAST; i++)
        if (!copyName(names[i], &v->v[i])) {
            plogLine(kLogVaskrel,
                     "%s vaskrel \"%s\" field \"blastForms\" rejected: entry %d must be a name (\"qzk:vaskrel/<id>\" or "
                     "\"<mod>:<key>\")\n",
                     e->path, e->name, i + 1);
            return;
        }
    memcpy(r->blast, names, sizeof names);
    r->nBlast = VASKREL_BLAST;
}

// Gives 1 for a key that was dealt with, even if its value was refused and reported, and 0 when
// vaskrelTakeKey does not take the key.
int newField(ContentEntry* e, const char* key, const ExtJson* v) {
    VaskrelNew* r = newRecOf(e);
    if (!strcmp(key, "model")) {
        // Set before the value is judged, so a refused "model" still counts as given and
        // acceptOwnModel does not put the folder's model in its place.
        r->modelGiven = 1;
        vaskrelTakeModel(e, v);
        return 1;
    }
    if (!strcmp(key, "evolution")) {
        newTakeEvolution(e, v);
        return 1;
    }
    if (!strcmp(key, "blastForms") || !strcmp(key, "pairPartner")) {
        takeLink(e, key, v);
        return 1;
    }
    // The wrapper of a change of an original, where the facet is the modder's
    // to name; a new creature's facet is its base's, and its fields stand alone.
    if (!strcmp(key, "partner") || !strcmp(key, "enemy")) {
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\" field \"%s\" rejected: a new Vaskrel gives its fields at the top of "
                 "vaskrel.json, beside \"base\" (\"%s\" holds them only in a change of an original, "
                 "vaskrel/d<nnn>)\n",
                 e->path, e->name, key, key);
        return 1;
    }
    // The fields shared with changes of originals are parsed into an empty scratch record, which
    // marks the bytes it sets in mask. Only marked bytes go over the base's row: a two-byte field
    // at offset 10 replaces bytes 10 and 11, and the rest stays the base's.
    VrRec scratch;
    memset(&scratch, 0, sizeof scratch);
    snprintf(scratch.name, sizeof scratch.name, "%s", e->name);
    scratch.facet = r->facet;
    scratch.defer = 1;
    scratch.probe = r->model;
    if (!vaskrelTakeKey(e->path, &scratch, key, v)) return 0;
    // The two facets have rows of different length, and the copy must stay within the one in use.
    const int size = r->facet == VASKREL_PARTNER ? (int)sizeof(VaskrelData) : BATTLE_TABLE_RECORD;
    for (int b = 0; b < size; b++)
        if (scratch.mask[b]) r->row[b] = scratch.val[b];
    return 1;
}

// A partner form's row by name: an original "qzk:vaskrel/<id>" of rows 0..51
// or a new partner form of this set; -1 for anything else.
int formRow(const char* name) {
    // The result counts from 0, while links and evolutions store the row plus 1. An original name
    // is decided here alone: one that is no partner form gives -1 without a search among the new
    // creatures.
    const int orig = contentOriginalId(&kVaskrel, name);
    if (orig >= 0) {
        const int row = vaskrelExtRowOf(orig);
        return row >= 0 && row < VASKREL_PARTNER_FORMS ? row : -1;
    }
    const int id = contentIdOf(&sNewSet, name);
    // A new enemy has -1 in sNewRows, so it is refused here like an unknown name.
    return id < 0 ? -1 : sNewRows[id - VASKREL_FIRST_NEW];
}

// A new technique that its model's fighter cannot show goes back to the base's.
void checkTech(const ContentEntry* e, VaskrelNew* r, const uint8_t* base, int off, const char* label) {
    // Techniques count from 1 and 0 means none, so technique 5 is found at index 4. One equal to
    // the base's is left alone and not checked against the model.
    const int t = (uint16_t)leS16(r->row + off);
    if (t == 0 || t == (uint16_t)leS16(base + off)) return;
    const int script = pcTechRef(t - 1)->script;
    const int missing = techExtMissingSlot(r->model, script, r->facet == VASKREL_PARTNER);
    if (missing < 0) return;
    plogLine(kLogVaskrel,
             "%s vaskrel \"%s\" field \"%s\" rejected: its model (qzk:vaskrel/%d) has no script slot %d in its effects "
             "archive (the technique's animation is script %d); the base's technique stays\n",
             e->path, e->name, label, r->model, missing, script);
    // Just the two bytes of the technique go back; a level given beside it is not touched.
    memcpy(r->row + off, base + off, 2);
}

// Runs after the whole set has its rows, so a form may name one that comes later in the set, or
// itself. Enemies have no row and are passed over.
void publishLinks(const ContentSet* s) {
    for (int i = 0; i < s->n; i++) {
        const ContentEntry* e = &s->e[i];
        const VaskrelNew* r = static_cast<const VaskrelNew*>(e->rec);
        if (sNewRows[i] < 0) continue;
        const VaskrelData* base = pcVaskrelRef(vaskrelExtRowOf(r->baseId));
        // Starts from the base's links, which stay in force where the mod gives none or gives
        // names that do not resolve.
        uint16_t blast[VASKREL_BLAST];
        for (int t = 0; t < VASKREL_BLAST; t++) blast[t] = (uint16_t)pcVaskrelBlast(base, t);
        uint16_t pair = (uint16_t)pcVaskrelPair(base);
        // The five forms are taken together or not at all: found is copied when the loop reached
        // the end, and t otherwise points at the first bad entry for the message.
        if (r->nBlast == VASKREL_BLAST) {
            uint16_t found[VASKREL_BLAST];
            int t = 0;
            for (; t < VASKREL_BLAST; t++) {
                const int row = formRow(r->blast[t]);
                if (row < 0) break;
                // Stored as row plus 1, so row 12 becomes 13 and 0 is left to mean no form.
                found[t] = (uint16_t)(row + 1);
            }
            if (t == VASKREL_BLAST)
                memcpy(blast, found, sizeof blast);
            else
                plogLine(kLogVaskrel,
                         "%s vaskrel \"%s\" field \"blastForms\" rejected: entry %d \"%s\" is not a partner form; the "
                         "base's stay\n",
                         e->path, e->name, t + 1, r->blast[t]);
        }
        if (r->hasPair) {
            // An empty name is the wish for no partner, so it is not looked up and not reported as
            // unknown.
            const int row = r->pair[0] ? formRow(r->pair) : -1;
            if (!r->pair[0])
                pair = 0;
            else if (row >= 0)
                pair = (uint16_t)(row + 1);
            else
                plogLine(kLogVaskrel,
                         "%s vaskrel \"%s\" field \"pairPartner\" rejected: \"%s\" is not a partner form; the base's "
                         "stays\n",
                         e->path, e->name, r->pair);
        }
        pcVaskrelSetLinks(sNewRows[i], blast, pair);
        if (plogOn(kLogVaskrel, PLOG_MODS))
            plogLine(kLogVaskrel, "vaskrel %s: blast forms %d/%d/%d/%d/%d, pair partner %d\n", e->name, blast[0], blast[1],
                     blast[2], blast[3], blast[4], pair);
    }
}

// Resolves the needs and adds the rules to the partners' evolution lists. Like the links it needs
// sNewRows filled for the whole set, since a need may name another new form.
void newPublishEvolutions(const ContentSet* s) {
    for (int i = 0; i < s->n; i++) {
        const ContentEntry* e = &s->e[i];
        const VaskrelNew* r = static_cast<const VaskrelNew*>(e->rec);
        // The row test sits in the loop condition, so an enemy's evolutions are passed over
        // without a message.
        for (int k = 0; k < r->nEvo && sNewRows[i] >= 0; k++) {
            const VaskrelEvo& d = r->evo[k];
            PcEvolution rule;
            memset(&rule, 0, sizeof rule);
            rule.vaskrel = sNewRows[i] + 1;
            // A need that is not given stays creature 0 at level 1. One need for row 12 at level
            // 20 gives 13@20 and 0@1.
            rule.needs[0][1] = rule.needs[1][1] = 1;
            bool ok = true;
            for (int n = 0; n < d.nNeeds && ok; n++) {
                const int row = formRow(d.need[n]);
                if (row < 0) {
                    plogLine(kLogVaskrel,
                             "%s vaskrel \"%s\" evolution need \"%s\" rejected: not a partner form (an original "
                             "\"qzk:vaskrel/<id>\" or a new one \"<mod>:<key>\"); the entry is dropped\n",
                             e->path, e->name, d.need[n]);
                    // A single unknown need drops the whole rule, since without it the evolution
                    // would be easier to reach than the mod asked.
                    ok = false;
                }
                rule.needs[n][0] = (int16_t)(row + 1);
                rule.needs[n][1] = (int16_t)d.needLevel[n];
            }
            if (!ok) continue;
            rule.stat = (int16_t)d.stat;
            rule.value = (int16_t)(d.stat ? d.value : 1);
            // The rule joins the list of the partner that learns the form. A negative result means
            // there was no room, and the creature itself stays usable.
            const int32_t at = pcEvolutionExtend(d.partner, &rule);
            if (at < 0) {
                plogLine(kLogVaskrel, "%s vaskrel \"%s\" evolution dropped: no room for it\n", e->path, e->name);
                continue;
            }
            if (plogOn(kLogVaskrel, PLOG_MODS))
                plogLine(kLogVaskrel, "vaskrel %s: evolution of partner %d (list entry %d): needs %d@%d %d@%d, stat %d value %d\n",
                         e->name, d.partner, at, rule.needs[0][0], rule.needs[0][1], rule.needs[1][0], rule.needs[1][1],
                         rule.stat, rule.value);
        }
    }
}

// A creature drawn by the model source of another new creature, of the
// other side (a source with a "template" says its side by it): the two
// sides' models have other layouts, which is said; it is drawn all the same.
void sayOtherSideSource(const ContentSet* s, const ContentEntry* e) {
    const VaskrelNew* r = static_cast<const VaskrelNew*>(e->rec);
    const char* source = r->own.refName[0];
    ModelSrcInfo info{};
    // Nothing is said for a creature's own source, an unknown source or one with a template, which
    // tells its side by itself.
    if (!r->own.own || r->own.refKind[0] != 2 || strcmp(source, e->name) == 0 || !modelsInfo(source, &info) ||
        info.templateId >= 0)
        return;
    for (int i = 0; i < s->n; i++) {
        const VaskrelNew* owner = static_cast<const VaskrelNew*>(s->e[i].rec);
        // The owner is the new creature that has the source's name; the message appears when its
        // facet differs. The record is not changed.
        if (strcmp(s->e[i].name, source) != 0 || owner->facet == r->facet) continue;
        const bool partner = r->facet == VASKREL_PARTNER;
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\" model \"%s\": it is the model of the %s \"%s\", a fighter of the other side: "
                 "%s takes a model of its own side, as the two sides' models have other layouts (the model is drawn "
                 "all the same)\n",
                 e->path, e->name, source, partner ? "enemy" : "partner form", source,
                 partner ? "a partner form" : "an enemy");
    }
}

// Publishes the set in two passes: the first gives rows and ids, the second joins links and
// evolutions, which may point anywhere in the set. Giving 0 means that nothing was published, and
// sNewRows is null again.
int newPublish(ContentSet* s) {
    int partners = 0;
    // The partner forms are counted beforehand, because their rows are asked for in one piece and
    // then handed out one after another through first.
    for (int i = 0; i < s->n; i++) partners += static_cast<VaskrelNew*>(s->e[i].rec)->facet == VASKREL_PARTNER;
    sNewRows = static_cast<int*>(malloc(sizeof *sNewRows * (size_t)s->n));
    // Without new partner forms the table is not extended; the row count merely gives a value that
    // passes the failure test below.
    int32_t first = partners ? pcVaskrelExtendRows(partners) : pcVaskrelRowCount();
    if (!sNewRows || first < 0) {
        if (first < 0) plogLine(kLogVaskrel, "new partner forms dropped: the Vaskrel table cannot hold %d more rows\n", partners);
        free(sNewRows);
        sNewRows = nullptr;
        return 0;
    }
    for (int i = 0; i < s->n; i++) {
        const ContentEntry* e = &s->e[i];
        VaskrelNew* r = static_cast<VaskrelNew*>(e->rec);
        // The id and the name entry run in step with the index, so entry 2 gets the third id and
        // the third name entry. Other lookups compute one from the other, so no entry may be
        // skipped.
        const int id = VASKREL_FIRST_NEW + i, entry = VASKREL_NAME_FIRST_NEW + i;
        sNewRows[i] = -1;
        sayOtherSideSource(s, e);
        if (r->facet == VASKREL_PARTNER) {
            const uint8_t* base = reinterpret_cast<const uint8_t*>(vaskrelOriginalRow(vaskrelExtRowOf(r->baseId)));
            for (int k = 1; k <= 6; k++) {
                char label[24];  // room for any int
                snprintf(label, sizeof label, "skills.%d", k);
                // The skills lie two bytes apart from offset 30 for the first to 40 for the sixth.
                // This must come before the copy into the creature table, which would otherwise
                // take over a refused technique.
                checkTech(e, r, base, NEW_SKILLS_OFF + 2 * k, label);
            }
            // Replaces the base's id in the row's first two bytes; vaskrelExtRowRef later finds
            // the row by it.
            leSet16(r->row, id);
            sNewRows[i] = first++;
            memcpy(pcVaskrelRef(sNewRows[i]), r->row, sizeof(VaskrelData));
            pcVaskrelSetNameId(sNewRows[i], entry);
            const VaskrelData* v = pcVaskrelRef(sNewRows[i]);
            if (plogOn(kLogVaskrel, PLOG_MODS))
                plogLine(kLogVaskrel,
                         "vaskrel %s: id %d, VSKNAM entry %d, partner form row %d based on qzk:vaskrel/%d, model of "
                         "qzk:vaskrel/%d, hp %d mp %d, techs %d/%d/%d/%d/%d/%d\n",
                         e->name, id, entry, sNewRows[i], r->baseId, r->model, v->hp, v->mp, v->skills[1], v->skills[2],
                         v->skills[3], v->skills[4], v->skills[5], v->skills[6]);
        } else {
            const uint8_t* base = vaskrelExtEnemyRow(r->baseId);
            // vaskrelExtBuildBattleTable copies this row as it stands, so the id and the name
            // entry have to be written here. With the base's id left in, the battle table would
            // hold that enemy twice.
            leSet16(r->row, id);
            leSet16(r->row + 6, entry);
            for (int k = 1; k <= 3; k++) {
                char label[24];  // room for any int
                snprintf(label, sizeof label, "techs.%d", k);
                // The three techniques of an enemy stand at offsets 8, 10 and 12.
                checkTech(e, r, base, NEW_TECHS_OFF + 2 * (k - 1), label);
            }
            if (plogOn(kLogVaskrel, PLOG_MODS))
                plogLine(kLogVaskrel,
                         "vaskrel %s: id %d, VSKNAM entry %d, model of qzk:vaskrel/%d, item %d (chance %d), techs "
                         "%d/%d/%d\n",
                         e->name, id, entry, r->model, leS16(r->row + 2), leS16(r->row + 4), leS16(r->row + 8),
                         leS16(r->row + 10), leS16(r->row + 12));
        }
    }
    // Links and evolutions go through formRow, which needs the sNewRows value of the entries they
    // name, so both wait until the loop is done.
    publishLinks(s);
    newPublishEvolutions(s);
    contentAttach(s);
    return 1;
}

const char* newNameOf(int id) { return contentNameOf(&sNewSet, id); }
int newIdOf(const char* name) { return contentIdOf(&sNewSet, name); }
int newCount() { return contentCount(&sNewSet); }
const char* newText(int index, const char* langDir, int desc) { return contentText(&sNewSet, index, langDir, desc); }

// These three repeat the lookups with the int32_t signatures that the hooks take.
int32_t baseOfNew(int32_t id) { return vaskrelExtBaseOf(id); }
const char* hookName(int32_t id) { return newNameOf(id); }
int32_t hookId(const char* name) { return newIdOf(name); }

// The arguments serve as a switch: with both given the hooks above are set, and if one is null all
// three are cleared.
void setNameHooks(const char* (*nameOf)(int id), int (*idOf)(const char* name)) {
    if (nameOf && idOf)
        pcExtStateSetVaskrelHooks(hookName, hookId, baseOfNew);
    else
        pcExtStateSetVaskrelHooks(nullptr, nullptr, nullptr);
}

// A creature without "model" whose folder holds a model source is drawn by
// it; a refused source leaves the base's fighter. One that gives "model" is
// not drawn by it (unless "model" names it), which is said.
int acceptOwnModel(ContentEntry* e) {
    // The creature is kept in every case; what is decided is whether the model source with the
    // creature's own name draws it.
    const VaskrelNew* r = newRecOf(e);
    if (!modelsHas(e->name)) return 1;
    if (!r->modelGiven)
        takeSourceModel(e, e->name);
    else if (!r->own.own || strcmp(r->own.refName[0], e->name) != 0)
        plogLine(kLogVaskrel,
                 "%s vaskrel \"%s\": the model/ folder beside it is ignored for it, as \"model\" gives its fighter "
                 "(leave \"model\" out to draw the folder's model)\n",
                 e->path, e->name);
    return 1;
}

int reservedKey(const char* key) { return vaskrelExtKeyIsOriginal(key); }

// The four names handled in newField come first and the facet's shared keys follow in the space
// left, so the result counts both. Without an entry the shared keys are asked for with facet 0.
int newFieldNames(const ContentEntry* e, const char** out, int cap) {
    static const char* const kOwn[] = {"model", "evolution", "blastForms", "pairPartner"};
    const int n = contentNames(kOwn, 4, out, cap);
    const VaskrelNew* r = e ? static_cast<const VaskrelNew*>(e->rec) : nullptr;
    return n + vaskrelKeyNames(r ? r->facet : 0, out + n, cap - n);
}

// The values are matched by position, so a new one must go in at its place in ContentType. The
// count of new ids ends at 32767 because rows and entries hold the id as a signed 16-bit number; a
// first id of 1000, say, would leave room for 31768.
const ContentType kVaskrel = {
    "vaskrel", "Vaskrel", "Vaskrel", "vaskrel", VASKREL_ORIG_MIN, VASKREL_ORIG_MAX, VASKREL_FIRST_NEW,
    32767 - VASKREL_FIRST_NEW + 1, nullptr, sizeof(VaskrelNew), newCopyBase, newField, nullptr, newPublish, newNameOf,
    newIdOf, newCount, newText, setNameHooks, tdSetVaskrelTextHook,
    "partner: hp, mp, hpGrowth, mpGrowth, expRate, expLevel (0..255), family (a value some original Vaskrel has), "
    "stats {strength, defense, spirit, wisdom, speed, charisma} (0..999), resistances {0..6} (0..999), statusResists "
    "{poison, paralysis, confusion, sleep, knockOut} (0..255), statGrowth {strength, defense, spirit, wisdom, speed, "
    "charisma} (0..5), resistGrowth {0..6} (1..5), knownLevels {0..4} (1..99), skills {1..6: {tech, level}}; enemy: "
    "stats {attack, defense, spirit, wisdom, speed}, resistances {0..6}, statusResists {poison, paralysis, confusion, "
    "sleep, knockOut} (0..32767), family, techs {1..3}, item, itemChance (0..1023); the fields above go in \"partner\" "
    "or \"enemy\" of vaskrel/d<nnn>/vaskrel.json to change original <nnn>; a new Vaskrel (the folder "
    "vaskrel/<key>/) takes the fields of its base's facet, model (an original fighter of the same facet, or a model "
    "source \"<mod>:<key>\"; without it the folder's own model/), title and description, and "
    "content/encounters.json places enemies in encounters; a new partner form also takes evolution (how a partner "
    "gets it after a battle: partner, needs {vaskrel, level} up to 2, stat, value), blastForms (five partner forms by "
    "name, what a blast turns it into at each level tier) and pairPartner (a partner form by name, or 0 for none); "
    "scriptSlots (reference only) lists the animation slots the fighter has: a technique whose script is not there "
    "cannot be used by it",
    vaskrelDescribe, acceptOwnModel, 0, "vaskrel", "vaskrel.json", "vaskrel-vaskrel-v1", reservedKey, newFieldNames};

}  // namespace

const ContentType* vaskrelExtType() { return &kVaskrel; }

int vaskrelNewLoad() { return contentLoad(&sNewSet); }

// After this sNewRows is null, so no name of a new creature may be resolved until the next
// publishing.
void vaskrelNewUnload() {
    contentUnload(&sNewSet);
    free(sNewRows);
    sNewRows = nullptr;
}

// The lookup goes by index, so ids are turned back by taking off VASKREL_FIRST_NEW. The result can
// be null for an id without a record, which the callers below test.
const VaskrelNew* vaskrelNewRec(int32_t id) {
    return static_cast<const VaskrelNew*>(contentRec(&sNewSet, id - VASKREL_FIRST_NEW));
}

int vaskrelExtNewCount() { return contentCount(&sNewSet); }
int32_t vaskrelExtNewId(const char* name) { return contentIdOf(&sNewSet, name); }
const char* vaskrelExtNewName(int32_t id) { return contentNameOf(&sNewSet, id); }
int32_t vaskrelExtBaseOf(int32_t id) {
    const VaskrelNew* r = vaskrelNewRec(id);
    return r ? r->baseId : -1;
}
// Gives 0 for a new enemy and also for an id that has no record in this set.
int32_t vaskrelExtIsPartner(int32_t id) {
    const VaskrelNew* r = vaskrelNewRec(id);
    return r && r->facet == VASKREL_PARTNER;
}

// Gives the row plus 1, the form in which links are stored, or -1. An original at row 12 gives 13,
// and an original that is no partner form gives -1.
int64_t vaskrelExtRowRef(const char* name) {
    if (!name) return -1;
    const int orig = contentOriginalId(&kVaskrel, name);
    if (orig >= 0) {
        const int row = vaskrelExtRowOf(orig);
        return row >= 0 && row < VASKREL_PARTNER_FORMS ? row + 1 : -1;
    }
    const int id = contentIdOf(&sNewSet, name);
    if (id < 0) return -1;
    // Searches the added rows by id, starting behind the original ones. A new enemy has an id but
    // no such row, so it falls through to -1.
    for (int32_t row = VASKREL_ROWS; row < pcVaskrelRowCount(); row++)
        if (pcVaskrelRef(row)->id == id) return row + 1;
    return -1;
}
