/*
 * Applies starting values from environment variables to the game through the gOps table: item
 * counts, partner levels, partner entries and techniques. The public seeders split a
 * comma-separated list with nextEntry and parse an Entry left to right with the small read
 * helpers, which advance its cursor. pcSeedTechs first runs pcSeedPartner, which first runs
 * pcSeedPartnerLevel, so levels land before entries, and entries before the techniques written
 * into them. The level step runs once per ops table, while the others apply again on every call.
 * Refused entries are reported on stderr.
 */
#include "pc/boot_seed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const SeedOps* gOps = &SEED_CONTENT_OPS;
bool gLevelsSeeded = false;

// One comma-separated entry of a list, with a cursor over it.
struct Entry {
    // The unread part is [p, end). Both point into the environment string itself, so the text
    // there is not terminated at end.
    const char* p;
    const char* end;
    char text[96];  // the entry as written, for messages
};

// Moves to the next entry of list; false at the end of the list.
bool nextEntry(const char** list, Entry* e) {
    // An empty entry between commas still counts, but a trailing comma adds none: "a,,b," gives
    // "a", "" and "b".
    if (!**list) return false;
    const char* start = *list;
    const char* end = start + strcspn(start, ",");
    e->p = start;
    e->end = end;
    // A long entry is cut to 95 characters here; parsing goes by p and end and still sees all of
    // it.
    snprintf(e->text, sizeof e->text, "%.*s", static_cast<int>(end - start), start);
    *list = *end ? end + 1 : end;
    return true;
}

// A run of decimal numerals, saturating at INT32_MAX.
bool readDecimal(Entry* e, int32_t* out) {
    // At least one digit is required, so a sign, a space or an empty entry is refused.
    if (e->p >= e->end || *e->p < '0' || *e->p > '9') return false;
    int64_t v = 0;
    for (; e->p < e->end && *e->p >= '0' && *e->p <= '9'; e->p++) {
        v = v * 10 + (*e->p - '0');
        // Clamping at each digit keeps the next v * 10 + 9 well inside int64_t, however many
        // digits follow.
        if (v > INT32_MAX) v = INT32_MAX;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

bool readChar(Entry* e, char c) {
    // On a mismatch the cursor stays put, which lets callers probe for optional parts such as "@"
    // and "/".
    if (e->p >= e->end || *e->p != c) return false;
    e->p++;
    return true;
}

// The text up to one of stops or the end of the entry.
void readName(Entry* e, const char* stops, char* out, size_t cap) {
    // With empty stops, strchr matches no character and the name runs to the end of the entry. A
    // name longer than cap is cut, yet the cursor still passes all of it.
    const char* start = e->p;
    while (e->p < e->end && !strchr(stops, *e->p)) e->p++;
    snprintf(out, cap, "%.*s", static_cast<int>(e->p - start), start);
}

bool allDigits(const char* s) { return *s && strspn(s, "0123456789") == strlen(s); }

// A decimal id (saturating), or the id a mod gave the key; -1 when neither.
int32_t idOf(const char* name, int32_t (*byKey)(const char*)) {
    if (!allDigits(name)) return byKey(name);
    long long v = strtoll(name, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

bool partnerInRange(int32_t partner) { return partner >= 0 && partner < gOps->partnerCount(); }

// Climbs one level at a time so raiseStats runs for each level gained: from 3 to 6 it runs for 4,
// 5 and 6. A partner already at or above the level skips the climb but still gets the steps after
// it.
void seedPartnerLevel(int32_t partner, int32_t level) {
    // A level that does not take the raise (a capped stat) ends the climb.
    for (int32_t now = gOps->getStat(partner, 0); now < level; now++) {
        gOps->setStat(partner, 0, now + 1);
        if (gOps->getStat(partner, 0) != now + 1) break;
        gOps->raiseStats(partner, now + 1);
    }
    // Read again because the climb may have stopped short of the requested level.
    int32_t now = gOps->getStat(partner, 0);
    // Copied after the climb, so stats 2 and 4 take the values that 3 and 5 hold once the raises
    // are done.
    gOps->setStat(partner, 2, gOps->getStat(partner, 3));
    gOps->setStat(partner, 4, gOps->getStat(partner, 5));
    int32_t exp = gOps->levelExpToExceed(partner, now + 1);
    if (exp < 0) {
        // Any number written here would be a guess, and a wrong one strands
        // the partner below or beyond its level.
        fprintf(stderr, "seed: partner %ld at level %ld; its exp is left as it was (the level curve is not known)\n",
                static_cast<long>(partner), static_cast<long>(now));
        return;
    }
    gOps->setExp(partner, exp);
    fprintf(stderr, "seed: partner %ld at level %ld with exp %d (one more point levels it up)\n",
            static_cast<long>(partner), static_cast<long>(now), exp);
}

void seedPartnerEntry(int32_t partner, int32_t index, int32_t id, int32_t level, int32_t slot) {
    // Grows until index is valid; if growing fails, nothing is written to the entry or the slot.
    while (gOps->entryLimit(partner) <= index)
        if (gOps->entryGrow(partner) < 0) return;
    int16_t skills[6];
    for (int32_t k = 0; k < 6; k++) {
        int32_t skill = gOps->creatureSkill(id, k + 1);
        bool learned = skill != 0 && level >= gOps->creatureSkillLevel(id, k);
        // A skill not yet learned at this level is stored as 0. A learned one gets bit 0x2000, the
        // same bit seedTech sets: 0x12 becomes 0x2012.
        skills[k] = static_cast<int16_t>(learned ? skill | 0x2000 : 0);
    }
    gOps->entrySet(partner, index, id, level, skills);
    gOps->setSlot(partner, slot, id);
    if (slot == 0) gOps->setBattleForm(partner, id);
}

// A non-negative entry names one entry and is ignored when past the limit, since nothing is grown
// here. A negative entry means those whose id sits in one of the three slots.
void seedTech(int32_t partner, int32_t entry, int32_t skill, int32_t tech) {
    int32_t limit = gOps->entryLimit(partner);
    if (entry >= 0) {
        if (entry < limit) gOps->entrySetSkill(partner, entry, skill, tech | 0x2000);
        return;
    }
    int32_t slots[3];
    for (int32_t s = 0; s < 3; s++) slots[s] = gOps->getSlot(partner, s);
    for (int32_t i = 0; i < limit; i++) {
        int32_t id = gOps->entryId(partner, i);
        for (int32_t s = 0; s < 3; s++) {
            // A slot holding 0 matches nothing, so entries with id 0 are left alone.
            if (slots[s] != 0 && id == slots[s]) {
                gOps->entrySetSkill(partner, i, skill, tech | 0x2000);
                break;
            }
        }
    }
}

}  // namespace

void pcSeedSetOps(const SeedOps* ops) {
    gOps = ops ? ops : &SEED_CONTENT_OPS;
    // A new table has had no levels seeded through it, so the next call may seed them again.
    gLevelsSeeded = false;
}

void pcSeedItems() {
    const char* list = getenv("QZK_SEED_ITEMS");
    if (!list) return;
    Entry e;
    while (nextEntry(&list, &e)) {
        int32_t id, count;
        // The last test refuses trailing text such as "5=3x". Entries before a malformed one have
        // already been applied and stay so.
        if (!readDecimal(&e, &id) || !readChar(&e, '=') || !readDecimal(&e, &count) || e.p != e.end) {
            fprintf(stderr, "seed: QZK_SEED_ITEMS entry \"%s\" is not <item>=<count>; the rest is skipped\n", e.text);
            return;
        }
        *gOps->itemCountRef(id) = static_cast<uint8_t>(count);
    }
}

void pcSeedPartnerLevel() {
    if (gLevelsSeeded) return;
    // Set before the variable is read, so an unset list also counts as done.
    gLevelsSeeded = true;
    const char* list = getenv("QZK_SEED_PARTNER_LEVEL");
    if (!list) return;
    Entry e;
    while (nextEntry(&list, &e)) {
        int32_t partner, level;
        bool wellFormed = readDecimal(&e, &partner) && readChar(&e, '=') && readDecimal(&e, &level) && e.p == e.end;
        // wellFormed comes first because partner and level may be unset when parsing failed. A
        // well-formed entry out of range skips just itself; a malformed one ends the list.
        if (!wellFormed || !partnerInRange(partner) || level < 2 || level > 98) {
            fprintf(stderr, "seed: QZK_SEED_PARTNER_LEVEL entry \"%.20s\" is not <partner>=<level 2..98>\n", e.text);
            if (!wellFormed) return;
            continue;
        }
        seedPartnerLevel(partner, level);
    }
}

void pcSeedPartner() {
    pcSeedPartnerLevel();
    const char* list = getenv("QZK_SEED_PARTNER");
    if (!list) return;
    Entry e;
    while (nextEntry(&list, &e)) {
        int32_t partner, index, level = 1, slot = 0;
        char creature[96];
        bool ok = readDecimal(&e, &partner) && readChar(&e, '.') && readDecimal(&e, &index) && readChar(&e, '=');
        if (ok) readName(&e, "@/", creature, sizeof creature);
        // The optional parts must come in this order: "0.4=7@20/1" is partner 0, entry 4, id 7,
        // level 20, slot 1, while "0.4=7/1@20" leaves text over and is refused.
        if (ok && readChar(&e, '@')) ok = readDecimal(&e, &level);
        if (ok && readChar(&e, '/')) ok = readDecimal(&e, &slot);
        ok = ok && e.p == e.end && index <= 255 && slot <= 2;
        if (!ok) {
            fprintf(stderr,
                    "seed: QZK_SEED_PARTNER entry \"%s\" is not <partner>.<entry 0..255>=<vaskrel>[@<level>][/<slot "
                    "0..2>]; the rest is skipped\n",
                    e.text);
            return;
        }
        if (!partnerInRange(partner)) {
            fprintf(stderr, "seed: QZK_SEED_PARTNER entry \"%s\" names no partner here\n", e.text);
            continue;
        }
        // A level out of range falls back to 1 instead of refusing the entry.
        if (level < 1 || level > 99) level = 1;
        int32_t id = idOf(creature, gOps->creatureIdOfKey);
        if (id <= 2 || !gOps->creatureExists(id)) {
            fprintf(stderr, "seed: QZK_SEED_PARTNER \"%s\" is no Vaskrel here\n", creature);
            continue;
        }
        seedPartnerEntry(partner, index, id, level, slot);
    }
}

void pcSeedTechs() {
    pcSeedPartner();
    const char* list = getenv("QZK_SEED_TECHS");
    if (!list) return;
    Entry e;
    while (nextEntry(&list, &e)) {
        int32_t partner, entry = -1, skill;
        char techName[96];
        bool ok = readDecimal(&e, &partner) && readChar(&e, '.');
        // The letter s leaves entry at -1, which seedTech takes as the entries in the slots.
        if (ok && !readChar(&e, 's')) ok = readDecimal(&e, &entry);
        ok = ok && readChar(&e, '.') && readDecimal(&e, &skill) && skill <= 5 && readChar(&e, '=');
        if (ok) readName(&e, "", techName, sizeof techName);
        int32_t tech = ok ? idOf(techName, gOps->techIdOfKey) : -1;
        // An unknown technique name lands here too and ends the list, unlike an unknown partner
        // below.
        if (tech <= 0) {
            fprintf(stderr,
                    "seed: QZK_SEED_TECHS entry \"%s\" is not <partner>.<entry or s>.<skill 0..5>=<technique>; the "
                    "rest is skipped\n",
                    e.text);
            return;
        }
        if (!partnerInRange(partner)) {
            fprintf(stderr, "seed: QZK_SEED_TECHS entry \"%s\" names no partner here\n", e.text);
            continue;
        }
        seedTech(partner, entry, skill, tech);
    }
}
