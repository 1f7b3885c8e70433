// The technique kind of content mods: each added technique copies a disc
// technique and may change its sixteen values within what the game's tables
// can take, and may be taught to creatures of the game's table ("learnedBy"),
// which changes their skill slots until the kind is reset.
#include "pc/tech_ext.h"

#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/item_ext.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/save_view.h"
#include "pc/stage_text.h"
#include "pc/vaskrel_ext.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum { LEARN_ROWS = 52, SLOT_MAX = 6, LEVEL_MAX = 99, CREATURE_ID_MAX = 65535 };
// How takeValue judges a number beyond its range: not at all, by requiring that some disc
// technique has the same value, or by the highest value among the disc techniques.
enum { FIELD_ANY = 0, FIELD_USED = 1, FIELD_AT_MOST = 2 };

// One accepted "learnedBy" member: a creature id, a slot of 1..6 and a level of 1..99, all checked
// by takeLearn.
struct ExtLearn {
    int vaskrel, slot, level;
};

// The technique's values start as a full copy of the base. The learn array belongs to the record:
// takeLearn grows it and techFreeRec frees it.
struct TechRec {
    TechData data;
    int base;
    ExtLearn* learn;
    int nLearn;
};

// What one skill slot held before an added technique replaced it. restoreLearn writes it back, and
// applyOne searches these records to see whether a slot is already taken.
struct Patched {
    int row, slot;
    uint16_t skill;
    uint8_t level;
    int by;  // the added technique's index that holds the slot
};

// Describes one number inside TechData: its byte offset, its width of 1 or 2 bytes, how it is
// judged, and the largest value accepted.
struct TField {
    const char* name;
    size_t off;
    int width, mode;
    long hi;
};

// Reading, checking, describing and listing the fields all run from this table, so a new row
// reaches each of them. hi must fit the width, because setField cuts off higher bits.
const TField kFields[] = {
    {"mp", offsetof(TechData, mp), 2, FIELD_ANY, 65535},
    {"power", offsetof(TechData, power), 2, FIELD_ANY, 65535},
    {"accuracy", offsetof(TechData, accuracy), 1, FIELD_ANY, 255},
    {"elementPower", offsetof(TechData, elementPower), 1, FIELD_ANY, 255},
    {"effectChance", offsetof(TechData, effectChance), 1, FIELD_ANY, 255},
    {"effectPower", offsetof(TechData, effectPower), 1, FIELD_ANY, 255},
    {"script", offsetof(TechData, script), 1, FIELD_ANY, 17},
    {"hitCount", offsetof(TechData, hitCount), 1, FIELD_AT_MOST, 255},
    {"icon", offsetof(TechData, icon), 1, FIELD_USED, 255},
    {"kind", offsetof(TechData, kind), 1, FIELD_USED, 255},
    {"element", offsetof(TechData, element), 1, FIELD_USED, 255},
    {"family", offsetof(TechData, family), 1, FIELD_USED, 255},
    {"effect", offsetof(TechData, effect), 1, FIELD_USED, 255},
    {"scriptStage", offsetof(TechData, scriptStage), 1, FIELD_USED, 255},
    {"scriptEffect", offsetof(TechData, scriptEffect), 1, FIELD_USED, 255},
    {"scriptSound", offsetof(TechData, scriptSound), 1, FIELD_USED, 255},
};

extern const ContentType kTechType;
extern ContentSet sTechSet;
// Handed to the engine state by techPublish, so it must stay allocated until techExtReset has
// taken it back; the same goes for sTechBases.
TechData* sRows = nullptr;
int32_t* sTechBases = nullptr;
Patched* sPatched = nullptr;
int sPatchedCount = 0;
TechFighterProbe sProbe = nullptr;
// Set when the probe could not answer. applyLearn then logs a single line instead of one per
// creature, and techExtReset clears it.
bool sUnchecked = false;

// Puts two-byte values together from single bytes, low byte first: 0x2C and 0x01 give 300.
long fieldOf(const TechData* t, const TField& f) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(t) + f.off;
    return f.width == 2 ? (long)(at[0] | at[1] << 8) : (long)at[0];
}

// The reverse of fieldOf: 300 is stored as 0x2C, 0x01. The value must already be in range.
void setField(TechData* t, const TField& f, long v) {
    uint8_t* at = reinterpret_cast<uint8_t*>(t) + f.off;
    at[0] = (uint8_t)v;
    if (f.width == 2) at[1] = (uint8_t)(v >> 8);
}

int techCopyBase(int base, void* out, char*, size_t) {
    TechRec* r = static_cast<TechRec*>(out);
    // Technique ids start at 1 and rows at 0, hence the subtraction.
    r->data = *pcTechRef(base - 1);
    r->base = base;
    return 1;
}

// Clears the pointer and the count as well, so a second call on the same record does nothing.
void techFreeRec(void* rec) {
    TechRec* r = static_cast<TechRec*>(rec);
    free(r->learn);
    r->learn = nullptr;
    r->nLearn = 0;
}

// Stores the number only after it has passed each check; a rejected value is logged and the one
// from the base stays.
void takeValue(ContentEntry* e, const TField& f, const ExtJson* v) {
    if (v->t != EXT_NUMBER || !extWhole(v->num, 0, f.hi)) {
        char shown[64];
        plogLine(kLogTechs, "%s tech \"%s\" field \"%s\" rejected: a whole number 0..%ld, not %s\n", e->path, e->name,
                 f.name, f.hi, extShown(shown, sizeof shown, v));
        return;
    }
    const long value = (long)v->num;
    // Values that index game tables are judged by the game's own techniques.
    bool used = false;
    // One pass over the disc techniques gathers both answers: whether any has this exact value,
    // and the highest value there is. If the highest hit count were 3, then 4 would be refused and
    // 0..3 accepted.
    long most = 0;
    for (int i = 0; i < TECH_ROWS; i++) {
        const long disc = fieldOf(pcTechRef(i), f);
        used = used || disc == value;
        if (disc > most) most = disc;
    }
    if (f.mode == FIELD_USED && !used) {
        plogLine(kLogTechs,
                 "%s tech \"%s\" field \"%s\" rejected: %ld is not a value any original technique uses (it indexes a "
                 "game table)\n",
                 e->path, e->name, f.name, value);
        return;
    }
    if (f.mode == FIELD_AT_MOST && value > most) {
        plogLine(kLogTechs, "%s tech \"%s\" field \"%s\" rejected: 0..%ld (the most an original technique has), not %ld\n",
                 e->path, e->name, f.name, most, value);
        return;
    }
    setField(&static_cast<TechRec*>(e->rec)->data, f, value);
}

// The creature id a "learnedBy" member names, or -1.
long learnKey(const char* name) {
    long id = -1;
    if (strncmp(name, "qzk:", 4) == 0) {
        id = contentNamedId("vaskrel", name);
    } else if (*name) {
        char* end = nullptr;
        // Requiring a digit first shuts out the signs and leading spaces that strtol would accept.
        // With any other start, end stays null and the next line gives -1.
        if (name[0] >= '0' && name[0] <= '9') id = strtol(name, &end, 10);
        // Text left after the number, as in "12a", makes the key invalid.
        if (!end || *end) id = -1;
    }
    // Also turns away 0 and the huge value strtol returns on overflow.
    return id >= 1 && id <= CREATURE_ID_MAX ? id : -1;
}

// Judges each member separately: a bad one is logged and skipped, while the good ones before and
// after it are kept. Whether the creature can learn at all is decided later, in applyOne.
void takeLearn(ContentEntry* e, const ExtJson* v) {
    TechRec* r = static_cast<TechRec*>(e->rec);
    if (v->t != EXT_OBJECT) {
        char shown[64];
        plogLine(kLogTechs, "%s tech \"%s\" field \"learnedBy\" rejected: an object of Vaskrel ids, not %s\n", e->path,
                 e->name, extShown(shown, sizeof shown, v));
        return;
    }
    for (int i = 0; i < v->n; i++) {
        const long id = learnKey(v->keys[i]);
        if (id < 0) {
            plogLine(kLogTechs,
                     "%s tech \"%s\" learnedBy \"%s\" rejected: the key is a Vaskrel (a number or \"qzk:vaskrel/<id>\")\n",
                     e->path, e->name, v->keys[i]);
            continue;
        }
        const ExtJson* x = &v->v[i];
        const ExtJson* slot = extJsonGet(x, "slot");
        const ExtJson* level = extJsonGet(x, "level");
        if (!slot || !level) {
            static const char* const kKeys[] = {"slot", "level"};
            char typo[120];
            plogLine(kLogTechs, "%s tech \"%s\" learnedBy %ld rejected: it needs \"slot\" and \"level\"%s\n", e->path,
                     e->name, id, extTypedWrong(typo, sizeof typo, x, nullptr, kKeys, 2));
            continue;
        }
        char shown[64];
        if (slot->t != EXT_NUMBER || !extWhole(slot->num, 1, SLOT_MAX)) {
            plogLine(kLogTechs, "%s tech \"%s\" learnedBy %ld rejected: slot must be 1..6, not %s\n", e->path, e->name, id,
                     extShown(shown, sizeof shown, slot));
            continue;
        }
        if (level->t != EXT_NUMBER || !extWhole(level->num, 1, LEVEL_MAX)) {
            plogLine(kLogTechs, "%s tech \"%s\" learnedBy %ld rejected: level must be 1..99, not %s\n", e->path, e->name,
                     id, extShown(shown, sizeof shown, level));
            continue;
        }
        // Goes through a second pointer because realloc leaves the old array in place when it
        // fails; the members taken so far then remain valid and owned by the record.
        ExtLearn* grown = static_cast<ExtLearn*>(realloc(r->learn, sizeof *grown * (size_t)(r->nLearn + 1)));
        if (!grown) return;
        r->learn = grown;
        r->learn[r->nLearn++] = ExtLearn{(int)id, (int)slot->num, (int)level->num};
    }
}

// Returns 0 only for a name that is neither in kFields nor "learnedBy". A known field with a bad
// value still returns 1, since its rejection has been logged.
int techTakeField(ContentEntry* e, const char* name, const ExtJson* v) {
    for (const TField& f : kFields)
        if (strcmp(name, f.name) == 0) {
            takeValue(e, f, v);
            return 1;
        }
    if (strcmp(name, "learnedBy") != 0) return 0;
    takeLearn(e, v);
    return 1;
}

int firstMissingSlot(int32_t creature, int32_t script, int partner) {
    int32_t slots[3] = {script, -1, -1};
    // For a partner, script 5 needs slots 5, 6 and 8, and script 6 needs 6 and 8. Other scripts,
    // and creatures that are not partners, need just the script's own slot.
    if (partner && script == 5) slots[1] = 6, slots[2] = 8;
    if (partner && script == 6) slots[1] = 8;
    for (int32_t slot : slots) {
        if (slot < 0) continue;
        const int32_t answer = sProbe ? sProbe(creature, slot) : -1;
        // No answer is not counted as missing: the slot passes, but the doubt is remembered. Only
        // a plain 0 from the probe makes the slot the result, so -1 means that none was found
        // missing.
        if (answer < 0) sUnchecked = true;
        if (answer == 0) return slot;
    }
    return -1;
}

// Puts the saved skills and levels back, latest change first, then drops the list. With nothing
// patched it changes nothing.
void restoreLearn() {
    for (int i = sPatchedCount - 1; i >= 0; i--) {
        VaskrelData* row = pcVaskrelRef(sPatched[i].row);
        row->skills[sPatched[i].slot] = sPatched[i].skill;
        // Skills are indexed by the slot number itself and levels by one less: slot 2 uses
        // skills[2] and skillLevels[1].
        row->skillLevels[sPatched[i].slot - 1] = sPatched[i].level;
    }
    free(sPatched);
    sPatched = nullptr;
    sPatchedCount = 0;
}

// Teaches one technique to one creature. The creature table is written only after the row, the
// slot and the animation have all been checked, so a refusal leaves it as it was.
void applyOne(const ContentSet* s, int index, const ExtLearn& l) {
    const ContentEntry* e = &s->e[index];
    const TechRec* r = static_cast<const TechRec*>(e->rec);
    int row = -1;
    for (int k = 0; k < LEARN_ROWS && row < 0; k++)
        if (pcVaskrelRef(k)->id == l.vaskrel) row = k;
    if (row < 0) {
        // An enemy, or a creature the disc lacks: either way not one of the
        // rows that learn techniques.
        plogLine(kLogTechs,
                 "%s tech \"%s\" learnedBy %d rejected: %d is not a partner form (only the partner forms of the creature "
                 "table learn techniques; data/content/vaskrel.json gives each creature's \"kind\")\n",
                 e->path, e->name, l.vaskrel, l.vaskrel);
        return;
    }
    // The first technique to claim a slot keeps it; later claims are refused in the order
    // applyLearn goes through the set.
    for (int k = 0; k < sPatchedCount; k++)
        if (sPatched[k].row == row && sPatched[k].slot == l.slot) {
            plogLine(kLogTechs, "%s tech \"%s\" learnedBy %d rejected: skill slot %d of that Vaskrel is already taken by "
                              "\"%s\"\n",
                     e->path, e->name, l.vaskrel, l.slot, s->e[sPatched[k].by].name);
            return;
        }
    const int missing = firstMissingSlot(l.vaskrel, r->data.script, vaskrelExtIsPartner(l.vaskrel));
    if (missing >= 0) {
        plogLine(kLogTechs,
                 "%s tech \"%s\" learnedBy %d rejected: its fighter has no script slot %d in its effects archive (the "
                 "technique's animation is script %d)\n",
                 e->path, e->name, l.vaskrel, missing, r->data.script);
        return;
    }
    VaskrelData* v = pcVaskrelRef(row);
    // The same position picks the row in sRows, so the id and the stored technique belong
    // together.
    const int id = EXT_TECH_FIRST + index;
    // The old values must be saved before the two writes below, or restoreLearn could not bring
    // them back. There is room, because applyLearn allocates one record for each learn member.
    sPatched[sPatchedCount++] = Patched{row, l.slot, v->skills[l.slot], v->skillLevels[l.slot - 1], index};
    if (plogOn(kLogTechs, PLOG_MODS))
        plogLine(kLogTechs, "tech %s is learned by Vaskrel %d in skill slot %d at level %d (replaces %d)\n", e->name,
                 l.vaskrel, l.slot, l.level, v->skills[l.slot]);
    v->skills[l.slot] = (uint16_t)id;
    v->skillLevels[l.slot - 1] = (uint8_t)l.level;
}

// Sizes the list for the case that every member is accepted; refused ones just leave room unused.
// If the allocation fails, the techniques stay published but no creature learns them.
void applyLearn(const ContentSet* s) {
    size_t total = 0;
    for (int i = 0; i < s->n; i++) total += (size_t)static_cast<const TechRec*>(s->e[i].rec)->nLearn;
    if (total == 0) return;
    sPatched = static_cast<Patched*>(malloc(sizeof *sPatched * total));
    if (!sPatched) return;
    for (int i = 0; i < s->n; i++) {
        const TechRec* r = static_cast<const TechRec*>(s->e[i].rec);
        for (int k = 0; k < r->nLearn; k++) applyOne(s, i, r->learn[k]);
    }
    if (sUnchecked)
        plogLine(kLogTechs, "learnedBy was accepted without the animation check for some Vaskrel: the fighters file is "
                          "not available\n");
}

int techPublish(ContentSet* s) {
    sRows = static_cast<TechData*>(malloc(sizeof *sRows * (size_t)s->n));
    sTechBases = static_cast<int32_t*>(malloc(sizeof *sTechBases * (size_t)s->n));
    // Either allocation may have failed alone, so both are freed (free accepts null) and cleared
    // before giving up.
    if (!sRows || !sTechBases) {
        free(sRows);
        free(sTechBases);
        sRows = nullptr;
        sTechBases = nullptr;
        return 0;
    }
    for (int i = 0; i < s->n; i++) {
        const TechRec* r = static_cast<const TechRec*>(s->e[i].rec);
        sRows[i] = r->data;
        sTechBases[i] = r->base;
    }
    pcExtStateSetTechStore(sRows, s->n);
    pcExtStateSetTechBases(sTechBases, s->n);
    contentAttach(s);
    // Runs last, so the rows and bases are already set when creatures receive the new ids. A
    // refused "learnedBy" does not make publishing fail.
    applyLearn(s);
    return 1;
}

// Writes the values as a comma-separated list of names and numbers. The id counts from 1, and cap
// must be at least 1 because the first byte is cleared at once.
int techDescribe(int id, char* out, size_t cap) {
    const TechData* t = pcTechRef(id - 1);
    size_t used = 0;
    out[0] = 0;
    for (size_t i = 0; i < sizeof kFields / sizeof kFields[0] && used < cap; i++) {
        int n = snprintf(out + used, cap - used, "%s\"%s\": %ld", i ? ", " : "", kFields[i].name, fieldOf(t, kFields[i]));
        if (n < 0) return 0;
        // snprintf returns the length it wanted, so used can pass cap: 30 used of 40 plus a piece
        // of 20 gives 50. The loop condition then stops before cap - used would wrap round; the
        // text is cut short and the result is still 1.
        used += (size_t)n;
    }
    return 1;
}

int techTextCount() { return techExtCount(); }

// Lists the table's names first and "learnedBy" after them, writing no more than cap of the
// table's names and passing on only the room that is left.
int techFieldNames(const ContentEntry*, const char** out, int cap) {
    int n = 0;
    for (const TField& f : kFields)
        if (n < cap) out[n++] = f.name;
    static const char* const kLearn[] = {"learnedBy"};
    return n + contentNames(kLearn, 1, out + n, cap - n);
}

// Matched to ContentType by position. The limit 8191 - EXT_TECH_FIRST + 1 makes 8191 the last
// possible id, the largest number 13 bits can hold.
const ContentType kTechType = {
    "tech", "technique", "techniques", "techs", 1, TECH_ROWS, EXT_TECH_FIRST, 8191 - EXT_TECH_FIRST + 1,
    "%d techniques declared; only the first %d (alphabetical) fit in the 13-bit id of a saved skill\n",
    sizeof(TechRec), techCopyBase, techTakeField, techFreeRec, techPublish, techExtNameOf, techExtIdOf, techTextCount,
    techExtText, pcExtStateSetTechHooks, tdSetTechTextHook,
    "mp, power, accuracy, elementPower, effectChance, effectPower (whole numbers), hitCount, script (0..17), icon, "
    "kind, element, family, effect, scriptStage, scriptEffect, scriptSound (a value some original technique uses), "
    "learnedBy {Vaskrel id: slot, level}; name and description per language (eng, fra, ita, ger, spa, es-419)",
    techDescribe, nullptr, 0, nullptr, nullptr, nullptr, nullptr, techFieldNames};
ContentSet sTechSet = {&kTechType, nullptr, 0};

}  // namespace

int techExtLoad() {
    // Brings the creature table back to its own skills before loading, so loading twice does not
    // save an added technique as the original one.
    techExtReset();
    return contentLoad(&sTechSet);
}

// Undoes a load from the outside in: the creatures get their old skills, the engine state lets go
// of the two arrays, and only then are these freed and the set unloaded. Freeing earlier would
// leave the state pointing at released memory.
void techExtReset() {
    restoreLearn();
    pcExtStateSetTechStore(nullptr, 0);
    pcExtStateSetTechBases(nullptr, 0);
    free(sRows);
    free(sTechBases);
    sRows = nullptr;
    sTechBases = nullptr;
    contentUnload(&sTechSet);
    sUnchecked = false;
}

const ContentType* techExtType() { return &kTechType; }
int techExtCount() { return contentCount(&sTechSet); }
int techExtIdOf(const char* name) { return contentIdOf(&sTechSet, name); }
const char* techExtNameOf(int id) { return contentNameOf(&sTechSet, id); }
const char* techExtText(int index, const char* langDir, int desc) {
    return contentText(&sTechSet, index, langDir, desc);
}
int techExtResolve(const char* name) { return contentResolve(&sTechSet, name); }
void techExtSetFighterProbe(TechFighterProbe probe) { sProbe = probe; }
// Runs the same check that applyOne makes, so a probe without an answer sets sUnchecked here too.
int techExtMissingSlot(int32_t creature, int32_t script, int partner) {
    return firstMissingSlot(creature, script, partner);
}
// Passes on the probe's own answer, with -1 for "not known" while no probe is set.
int techExtHasSlot(int32_t creature, int32_t slot) { return sProbe ? sProbe(creature, slot) : -1; }

// Only writes a log line, and returns at once when that log level is off. A null list still logs
// the member and the count.
void pcFieldTechsListed(int32_t member, int32_t count, const int16_t* techs) {
    if (!plogOn(kLogTechs, PLOG_MODS)) return;
    std::string line =
        "field Techniques screen: party member " + std::to_string(member) + " lists " + std::to_string(count) + ":";
    for (int32_t i = 0; techs && i < count; i++) {
        line += " " + std::to_string(techs[i]);
        // Ids below EXT_TECH_FIRST appear as bare numbers; added ones are followed by their name
        // when one is found.
        if (const char* name = techs[i] >= EXT_TECH_FIRST ? techExtNameOf(techs[i]) : nullptr) line += std::string(" ") + name;
    }
    plogLine(kLogTechs, "%s\n", line.c_str());
}

void pcInstallTechs() {
    // Set before loading, because the "learnedBy" check asks the probe; without it each slot would
    // count as unknown and pass unchecked.
    techExtSetFighterProbe(pcFighterSlotProbe);
    techExtLoad();
    SaveViewCtx ctx = {modsCount(), modsNameOf, modsVersionOf, itemExtSaveName, techExtNameOf, vaskrelExtNewName};
    saveViewSetContext(&ctx);
    pcInstallVaskrel();
}
