// The fields a creature change or a new creature may set, over a partner
// form's creature-table row or an enemy's battle-table row: each read into
// value and mask bytes within its range, with the values that index game
// tables kept to those some original row already has.
#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/item_ext.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/tech_ext.h"
#include "pc/vaskrel_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// TECH_MAX is the highest technique number a file may give as a plain number; other techniques are
// given by name.
enum { TECH_MAX = 443, VR_ITEM_MAX = 402 };

const char* const kStats[] = {"strength", "defense", "spirit", "wisdom", "speed", "charisma"};
const char* const kEnemyStats[] = {"attack", "defense", "spirit", "wisdom", "speed"};
const char* const kStatus[] = {"poison", "paralysis", "confusion", "sleep", "knockOut"};

// Columns: name, sub-keys, count, offset, width, lowest, highest, and whether the value must occur
// in an original row. A count of 0 is a single value; a count with null sub-keys takes the digits
// from "0". So stats.speed, the fifth key, lies at 2 + 4 * 2 = 10.
const VrField kPartnerFields[] = {
    {"hp", nullptr, 0, 63, 1, 0, 255, false},
    {"mp", nullptr, 0, 64, 1, 0, 255, false},
    {"hpGrowth", nullptr, 0, 65, 1, 0, 255, false},
    {"mpGrowth", nullptr, 0, 66, 1, 0, 255, false},
    {"expRate", nullptr, 0, 62, 1, 0, 255, false},
    {"expLevel", nullptr, 0, 60, 1, 0, 255, false},
    {"family", nullptr, 0, 86, 1, 0, 255, true},
    {"stats", kStats, 6, 2, 2, 0, 999, false},
    {"resistances", nullptr, 7, 14, 2, 0, 999, false},
    {"statusResists", kStatus, 5, 44, 1, 0, 255, false},
    {"statGrowth", kStats, 6, 67, 1, 0, 5, false},
    {"resistGrowth", nullptr, 7, 73, 1, 1, 5, false},
    {"knownLevels", nullptr, 5, 55, 1, 1, 99, false},
};

// Offsets here are into the battle-table row, so a name shared with the partner list can differ in
// place, width and range: statusResists takes one byte per value there and two here.
const VrField kVrEnemyFields[] = {
    {"family", nullptr, 0, 48, 1, 0, 255, true},
    {"itemChance", nullptr, 0, 4, 2, 0, 1023, false},
    {"stats", kEnemyStats, 5, 14, 2, 0, 32767, false},
    {"resistances", nullptr, 7, 24, 2, 0, 32767, false},
    {"statusResists", kStatus, 5, 38, 2, 0, 32767, false},
};

// Places of the values that takeSkills, takeTechs and takeItem write themselves. SKILLS_OFF is
// counted from a slot 0 that files cannot name, so slot 1 starts at 30.
enum { SKILLS_OFF = 28, SKILL_LEVELS_OFF = 49, TECHS_OFF = 8, ITEM_OFF = 2 };

// Low byte first and unsigned, which matches the ranges of the fields checked against original
// rows.
long readAt(const uint8_t* row, int off, int width) {
    return width == 2 ? (long)(row[off] | row[off + 1] << 8) : (long)row[off];
}

void note(VrRec* r, const char* fmt, long a, long b = 0, const char* s = nullptr) {
    char item[160];
    // With s the format takes the text first and then a; b is not used in that case.
    if (s)
        snprintf(item, sizeof item, fmt, s, a);
    else
        snprintf(item, sizeof item, fmt, a, b);
    const size_t have = strlen(r->note), add = strlen(item) + (have ? 2 : 0);
    // An item that does not fit is dropped whole and not cut, since merge later splits the note at
    // its commas and compares the names.
    if (have + add >= sizeof r->note) return;
    snprintf(r->note + have, sizeof r->note - have, "%s%s", have ? ", " : "", item);
}

// Sets value and mask together, because later steps copy a byte only if its mask is set. 999 is
// 0x3E7 and is stored as E7, 03. A place outside the record is ignored.
void put(VrRec* r, int off, int width, long value) {
    if (off < 0 || off + width > VASKREL_REC_BYTES) return;
    r->val[off] = (uint8_t)value;
    r->mask[off] = 1;
    if (width == 2) {
        r->val[off + 1] = (uint8_t)(value >> 8);
        r->mask[off + 1] = 1;
    }
}

// Whether some original row of the facet holds the value at the field's place.
bool anyOriginalHas(int facet, int off, int width, long value) {
    // Compares with the original rows and not the live ones, so a value brought in by a mod does
    // not make itself valid for the next.
    if (facet == VASKREL_PARTNER) {
        for (int row = 0; row < VASKREL_PARTNER_FORMS; row++)
            if (readAt(reinterpret_cast<const uint8_t*>(vaskrelOriginalRow(row)), off, width) == value) return true;
        return false;
    }
    // With no enemy rows held, no value is found and a field that needs one is refused.
    for (int i = 0; i < vaskrelHeldEnemyCount(); i++)
        if (readAt(vaskrelHeldEnemy(i), off, width) == value) return true;
    return false;
}

// All checks come before the write, so a refused value leaves neither bytes nor a note behind.
void vrTakeValue(const char* path, VrRec* r, const VrField& f, const char* label, int off, const ExtJson* v) {
    char why[160], shown[64];
    if (v->t != EXT_NUMBER || !extWhole(v->num, f.lo, f.hi)) {
        snprintf(why, sizeof why, "a whole number %ld..%ld, not %s", f.lo, f.hi, extShown(shown, sizeof shown, v));
        vaskrelRefuse(path, r, label, why);
        return;
    }
    const long value = (long)v->num;
    // off is the exact place of the value, so it is compared with the same bytes of each original
    // row.
    if (f.original && !anyOriginalHas(r->facet, off, f.width, value)) {
        snprintf(why, sizeof why, "%ld is not a value any original %s has (it indexes a game table)", value,
                 r->facet == VASKREL_PARTNER ? "partner form" : "enemy");
        vaskrelRefuse(path, r, label, why);
        return;
    }
    put(r, off, f.width, value);
    note(r, "%s=%ld", value, 0, label);
}

void vrTakeField(const char* path, VrRec* r, const VrField& f, const ExtJson* v) {
    if (f.count == 0) {
        vrTakeValue(path, r, f, f.name, f.off, v);
        return;
    }
    if (v->t != EXT_OBJECT) {
        char why[100], shown[64];
        snprintf(why, sizeof why, "an object of values, not %s", extShown(shown, sizeof shown, v));
        vaskrelRefuse(path, r, f.name, why);
        return;
    }
    // A file may give some of the keys; those it leaves out get no mask and keep the game's
    // values.
    for (int i = 0; i < v->n; i++) {
        const char* key = v->keys[i];
        char label[96];
        snprintf(label, sizeof label, "%s.%s", f.name, key);
        int index = -1;
        // Without named keys the key must be a single digit below count. For resistances "3" gives
        // index 3 and the offset 14 + 3 * 2 = 20.
        for (int k = 0; k < f.count; k++)
            if (f.keys ? strcmp(key, f.keys[k]) == 0 : (key[0] == '0' + k && key[1] == 0)) index = k;
        if (index < 0) {
            char why[100] = "unknown key";
            if (f.keys) {
                const size_t n = strlen(why);
                extDidYouMean(why + n, sizeof why - n, key, f.keys, f.count);
            }
            vaskrelRefuse(path, r, label, why);
            continue;
        }
        // A refused value affects its own key alone, and the loop goes on with the next.
        vrTakeValue(path, r, f, label, f.off + index * f.width, &v->v[i]);
    }
}

// Whether the probe creature's fighter has the technique's animation script.
bool techFits(const char* path, VrRec* r, const char* label, long tech) {
    // Technique 0 means none and needs no script. A deferred record is not tested here.
    if (tech <= 0 || r->defer) return true;
    // Technique ids start at 1 and the table's rows at 0.
    const int script = pcTechRef((int32_t)tech - 1)->script;
    // Asks for the probe creature's fighter; a negative result means no slot is missing.
    const int missing = techExtMissingSlot(r->probe, script, r->facet == VASKREL_PARTNER);
    if (missing < 0) return true;
    char why[200];
    snprintf(why, sizeof why, "its fighter has no script slot %d in its effects archive (the technique's animation is script %d)",
             missing, script);
    vaskrelRefuse(path, r, label, why);
    return false;
}

// Each slot takes a technique, a level or both, and what is left out stays as it is in the game.
void takeSkills(const char* path, VrRec* r, const ExtJson* v) {
    if (v->t != EXT_OBJECT) {
        vaskrelRefuse(path, r, "skills", "an object of skill slots 1..6");
        return;
    }
    for (int i = 0; i < v->n; i++) {
        const char* key = v->keys[i];
        char label[96];
        snprintf(label, sizeof label, "skills.%s", key);
        // The second character must be the terminator, so "12" is refused; an empty key already
        // fails the first test.
        if (key[0] < '1' || key[0] > '6' || key[1]) {
            vaskrelRefuse(path, r, label, "the slot is 1..6");
            continue;
        }
        const int slot = key[0] - '0';
        const ExtJson* s = &v->v[i];
        const ExtJson* tech = s->t == EXT_OBJECT ? extJsonGet(s, "tech") : nullptr;
        const ExtJson* level = s->t == EXT_OBJECT ? extJsonGet(s, "level") : nullptr;
        if (s->t != EXT_OBJECT || (!tech && !level)) {
            vaskrelRefuse(path, r, label, "an object with \"tech\" and/or \"level\"");
            continue;
        }
        long t = -1;
        if (tech) {
            t = vaskrelTechOf(tech);
            if (t < 0) {
                char why[200], shown[64];
                snprintf(why, sizeof why, "\"tech\" %s is not a technique (0, 1..%d, \"qzk:tech/<id>\" or \"<mod>:<key>\")",
                         extShown(shown, sizeof shown, tech), TECH_MAX);
                vaskrelRefuse(path, r, label, why);
                continue;
            }
            if (!techFits(path, r, label, t)) continue;
        }
        // Checked before the technique is written, so a slot with a good technique and a bad level
        // changes nothing.
        if (level && (level->t != EXT_NUMBER || !extWhole(level->num, 1, 99))) {
            char why[80], shown[64];
            snprintf(why, sizeof why, "\"level\" must be 1..99, not %s", extShown(shown, sizeof shown, level));
            vaskrelRefuse(path, r, label, why);
            continue;
        }
        if (tech) {
            // Two bytes per slot: slot 1 at 30 and slot 6 at 40.
            put(r, SKILLS_OFF + 2 * slot, 2, t);
            note(r, "skills.%d.tech=%ld", slot, t);
        }
        if (level) {
            // One byte per slot: slot 1 at 49 and slot 6 at 54.
            put(r, SKILL_LEVELS_OFF + slot - 1, 1, (long)level->num);
            note(r, "skills.%d.level=%ld", slot, (long)level->num);
        }
    }
}

void takeTechs(const char* path, VrRec* r, const ExtJson* v) {
    if (v->t != EXT_OBJECT) {
        vaskrelRefuse(path, r, "techs", "an object of technique slots 1..3");
        return;
    }
    for (int i = 0; i < v->n; i++) {
        const char* key = v->keys[i];
        char label[96];
        snprintf(label, sizeof label, "techs.%s", key);
        if (key[0] < '1' || key[0] > '3' || key[1]) {
            vaskrelRefuse(path, r, label, "the slot is 1..3");
            continue;
        }
        const int slot = key[0] - '0';
        const long t = vaskrelTechOf(&v->v[i]);
        // 0 empties slot 2 or 3, but slot 1 must keep a technique.
        if (t < 0 || (slot == 1 && t == 0)) {
            char why[240], shown[64];
            snprintf(why, sizeof why, "%s is not a technique (%s, 1..%d, \"qzk:tech/<id>\" or \"<mod>:<key>\")",
                     extShown(shown, sizeof shown, &v->v[i]), slot == 1 ? "the first one cannot be 0" : "0 for none",
                     TECH_MAX);
            vaskrelRefuse(path, r, label, why);
            continue;
        }
        if (!techFits(path, r, label, t)) continue;
        // Slots 1, 2 and 3 go to bytes 8, 10 and 12.
        put(r, TECHS_OFF + 2 * (slot - 1), 2, t);
        note(r, "techs.%d=%ld", slot, t);
    }
}

// Takes a number or a name; -1 stands for anything that is neither, and leads to the refusal.
void takeItem(const char* path, VrRec* r, const ExtJson* v) {
    long long item = -1;
    if (v->t == EXT_NUMBER && extWhole(v->num, 0, 32767))
        item = (long long)v->num;
    else if (v->t == EXT_STRING)
        item = itemExtByName(v->str);
    // 0 means no item and skips the id check. Other numbers up to 32767 pass if itemExtIdOk knows
    // them, so an id above 402 is not refused by its size.
    if (item < 0 || (item > 0 && !itemExtIdOk(item))) {
        char why[160], shown[64];
        snprintf(why, sizeof why, "%s is not an item (0, 1..402, \"qzk:item/<id>\" or \"<mod>:<key>\")",
                 extShown(shown, sizeof shown, v));
        vaskrelRefuse(path, r, "item", why);
        return;
    }
    put(r, ITEM_OFF, 2, (long)item);
    note(r, "item=%ld", (long)item);
}

}  // namespace

// Any facet but the partner one gets the enemy list. The array is static, so the caller does not
// free it.
const VrField* vaskrelFields(int facet, int* count) {
    const bool partner = facet == VASKREL_PARTNER;
    *count = partner ? (int)(sizeof kPartnerFields / sizeof kPartnerFields[0])
                     : (int)(sizeof kVrEnemyFields / sizeof kVrEnemyFields[0]);
    return partner ? kPartnerFields : kVrEnemyFields;
}

void vaskrelRefuse(const char* path, const VrRec* r, const char* label, const char* reason) {
    plogLine(kLogVaskrel, "%s vaskrel \"%s\" field \"%s\" rejected: %s\n", path, r->name, label, reason);
}

// Returns the technique number, 0 for none, or a negative value if v names no technique.
long vaskrelTechOf(const ExtJson* v) {
    if (v->t == EXT_NUMBER) return extWhole(v->num, 0, TECH_MAX) ? (long)v->num : -1;
    if (v->t == EXT_STRING) return techExtResolve(v->str);
    return -1;
}

// Fills out with the names for spelling hints and returns how many were stored. Facet 0 lists both
// facets, where shared names such as "family" and "stats" appear once; names beyond cap are left
// out.
int vaskrelKeyNames(int facet, const char** out, int cap) {
    int n = 0;
    auto add = [&](const char* name) {
        for (int k = 0; k < n; k++)
            if (strcmp(out[k], name) == 0) return;
        if (n < cap) out[n++] = name;
    };
    for (int f : {VASKREL_PARTNER, VASKREL_ENEMY}) {
        if (facet && f != facet) continue;
        int count = 0;
        const VrField* fields = vaskrelFields(f, &count);
        for (int i = 0; i < count; i++) add(fields[i].name);
        if (f == VASKREL_PARTNER) {
            add("skills");
        } else {
            add("techs");
            add("item");
        }
    }
    return n;
}

// Returns 1 if the facet knows the key, even when the value was refused and logged, and 0 if the
// name is unknown, which the caller reports itself. The facet decides which special keys count, so
// "techs" on a partner gives 0.
int vaskrelTakeKey(const char* path, VrRec* r, const char* key, const ExtJson* v) {
    const bool partner = r->facet == VASKREL_PARTNER;
    if (partner && strcmp(key, "skills") == 0) {
        takeSkills(path, r, v);
        return 1;
    }
    if (!partner && strcmp(key, "techs") == 0) {
        takeTechs(path, r, v);
        return 1;
    }
    if (!partner && strcmp(key, "item") == 0) {
        takeItem(path, r, v);
        return 1;
    }
    int n = 0;
    const VrField* fields = vaskrelFields(r->facet, &n);
    for (int i = 0; i < n; i++)
        if (strcmp(key, fields[i].name) == 0) {
            vrTakeField(path, r, fields[i], v);
            return 1;
        }
    return 0;
}
