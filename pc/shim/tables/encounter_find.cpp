// The field's encounter table, found by its shape (ambush chances 0 or 127,
// kinds 0-5, block bytes 0 or 1, every enemy pointer a row of one 12-byte
// table), and the enemy table those pointers lead to: its row 0 empty, every
// fighter a creature of the battle table, levels 1-99, strengths 5-186.
#include "pc/encounter_find.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/file.h"
#include "pc/data_report.h"
#include "pc/field_find.h"
#include "pc/pfs.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

namespace {

enum { AMBUSH = 127, LAST_KIND = 5, BLOCKS = 12, BATTLE_FILE = 463, BATTLE_RECORD = 70 };
enum { LEVEL_MAX = 99, STRENGTH_MIN = 5, STRENGTH_MAX = 186 };

std::set<int> gFighters;

int encFail(char* why, size_t cap, const char* fmt, int a = 0, int b = 0, int c = 0) {
    if (why && cap) snprintf(why, cap, fmt, a, b, c);
    return 0;
}

const uint8_t* encRow(const uint8_t* enc, int i) { return enc + (size_t)i * ENCOUNTER_DISC_ROW; }

// An encounter row's own bytes: ambush chance, kind and blocks.
bool rowShape(const uint8_t* r) {
    if (r[12] != 0 && r[12] != AMBUSH) return false;
    if (r[13] > LAST_KIND) return false;
    for (int b = 0; b < BLOCKS; b++)
        if (r[14 + b] > 1) return false;
    return true;
}

// The enemy row a pointer names, counted from encounter 0's first pointer
// (the empty enemy): -1 when it is no row of the table.
int enemyRow(uint32_t p, uint32_t base) {
    if (p < base || (p - base) % ENEMY_DISC_ROW != 0) return -1;
    const uint32_t r = (p - base) / ENEMY_DISC_ROW;
    return r < FIELD_ENEMIES ? (int)r : -1;
}

bool enemyShape(const uint8_t* e) {
    const uint32_t fighter = leU32(e);
    if (fighter == 0) return true;
    const int16_t level = (int16_t)leU16(e + 4), strength = (int16_t)leU16(e + 10);
    return gFighters.count((int)fighter) && level >= 1 && level <= LEVEL_MAX && strength >= STRENGTH_MIN &&
           strength <= STRENGTH_MAX;
}

bool zeroRow(const uint8_t* p) {
    for (int i = 0; i < ENEMY_DISC_ROW; i++)
        if (p[i]) return false;
    return true;
}

// The enemy table's place in the file: row 0 empty, every row of the shape,
// every encounter's first enemy a fighter. 1 with *at, 0 none, 2 several.
int enemiesPlace(const uint8_t* file, size_t len, const uint8_t* enc, size_t* at) {
    const uint32_t base = leU32(enc);
    const size_t size = (size_t)FIELD_ENEMIES * ENEMY_DISC_ROW;
    int found = 0;
    for (size_t o = 0; o + size <= len; o += 4) {
        if (!zeroRow(file + o)) continue;
        bool ok = true;
        for (int i = 1; i < FIELD_ENCOUNTERS && ok; i++) {
            const int r = enemyRow(leU32(encRow(enc, i)), base);
            ok = r > 0 && leU32(file + o + (size_t)r * ENEMY_DISC_ROW) != 0;
        }
        for (int r = 1; r < FIELD_ENEMIES && ok; r++) ok = enemyShape(file + o + (size_t)r * ENEMY_DISC_ROW);
        if (!ok) continue;
        if (found++) return 2;
        *at = o;
    }
    return found;
}

// How near a place past encounters 0 and 1 comes: the encounters of the
// table's shape (the first that is not named), then the enemy table they
// point at.
int checkEncounters(const DfTable*, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
    const uint8_t* enc = file + at;
    // Encounter 1 leads: it has a first enemy, encounter 0 none but the empty one.
    const uint32_t base = leU32(enc);
    if (base == 0 || !rowShape(enc) || !rowShape(encRow(enc, 1)) || enemyRow(leU32(encRow(enc, 1)), base) <= 0)
        return encFail(why, cap, "encounters 0 and 1 are not of the table's shape");
    int held = 0;
    bool failed = false;
    for (int i = 0; i < FIELD_ENCOUNTERS; i++) {
        const uint8_t* r = encRow(enc, i);
        char* w = failed ? nullptr : why;  // the first fault is the one named
        bool ok =
            rowShape(r) || encFail(w, cap, "encounter %d has ambush %d, kind %d or a block past 1", i, r[12], r[13]);
        for (int k = 0; k < 3 && ok; k++) {
            const uint32_t p = leU32(r + 4 * k);
            if (i == 0 ? p != 0 && p != base : p != 0 && enemyRow(p, base) < 0)
                ok = encFail(w, cap, "encounter %d's enemy %d is no row of one enemy table", i, k + 1);
        }
        if (ok && i > 0 && enemyRow(leU32(r), base) <= 0) ok = encFail(w, cap, "encounter %d has no first enemy", i);
        held += ok;
        failed = failed || !ok;
    }
    if (failed) return -held;
    if (gFighters.empty())
        return whyRefuseAfter(held, why, cap, "the battle table (file %d) has no creature", BATTLE_FILE);
    size_t enemies = 0;
    const int places = enemiesPlace(file, len, enc, &enemies);
    if (places == 0)
        return whyRefuseAfter(held, why, cap,
                              "no enemy table of the battle table's fighters lies where the encounters point");
    if (places > 1) return whyRefuseAfter(held + 1, why, cap, "the enemy table fits more than one place");
    return 1;
}

const DfTable kEncounters = {"FIELDSTG_encounters", ENCOUNTER_DISC_ROW, FIELD_ENCOUNTERS, 4, nullptr, 0,
                             checkEncounters, nullptr, -1, "no random battle has an enemy"};
// Reported beside the encounters; found through them, never searched alone.
const DfTable kEnemies = {"FIELDSTG_enemies", ENEMY_DISC_ROW, FIELD_ENEMIES, 4, nullptr, 0, nullptr, nullptr, -1,
                          "no random battle has an enemy"};

bool readFighters() {
    gFighters.clear();
    const int32_t sector = getFileSector(BATTLE_FILE), count = getFileSectorCount(BATTLE_FILE);
    if (sector <= 0 || count <= 0 || count > 64) return false;
    uint8_t* bytes = pfsDiscRead((uint32_t)sector, (uint32_t)count * 2048);
    if (!bytes) return false;
    efSetFighters(bytes, (size_t)count * 2048);
    free(bytes);
    return !gFighters.empty();
}

}  // namespace

const DfTable* efEncounterTable() { return &kEncounters; }

void efSetFighters(const uint8_t* table, size_t len) {
    gFighters.clear();
    for (size_t o = 0; table && o + BATTLE_RECORD <= len; o += BATTLE_RECORD) {
        const int16_t id = (int16_t)leU16(table + o);
        if (id == 0) break;
        gFighters.insert(id);
    }
}

int efDecode(const uint8_t* file, size_t len, size_t at, FieldEncRow* rows, BattleEnemy* enemies, size_t* enemiesAt,
             char* why, size_t cap) {
    if (at > len || len - at < (size_t)FIELD_ENCOUNTERS * ENCOUNTER_DISC_ROW)
        return encFail(why, cap, "the file ends inside the encounter table");
    if (checkEncounters(&kEncounters, file, len, at, why, cap) <= 0) return 0;
    const uint8_t* enc = file + at;
    size_t e = 0;
    enemiesPlace(file, len, enc, &e);
    const uint32_t base = leU32(enc);
    for (int i = 0; i < FIELD_ENCOUNTERS; i++) {
        const uint8_t* r = encRow(enc, i);
        for (int k = 0; k < 3; k++) {
            // A null pointer names the empty enemy.
            const int row = enemyRow(leU32(r + 4 * k), base);
            rows[i].enemy[k] = row > 0 ? row : 0;
        }
        rows[i].ambushChance = r[12];
        rows[i].kind = r[13];
        memcpy(rows[i].blocks, r + 14, BLOCKS);
    }
    for (int r = 0; r < FIELD_ENEMIES; r++) {
        const uint8_t* p = file + e + (size_t)r * ENEMY_DISC_ROW;
        enemies[r] = {(int32_t)leU32(p), (int16_t)leU16(p + 4), (int16_t)leU16(p + 6), (int16_t)leU16(p + 8),
                      (int16_t)leU16(p + 10)};
    }
    *enemiesAt = e;
    return 1;
}

namespace {

// The tables as found on this start, for the field data installed with them.
FieldEncRow gEncRows[FIELD_ENCOUNTERS];
BattleEnemy gEnemies[FIELD_ENEMIES];
bool gHaveRows = false;

}  // namespace

int pcFoundEncounters(const FieldEncRow** rows, const BattleEnemy** enemies) {
    *rows = gHaveRows ? gEncRows : nullptr;
    *enemies = gHaveRows ? gEnemies : nullptr;
    return gHaveRows ? 1 : 0;
}

int pcEncountersInit(const char* cacheDir) {
    if (!pfsDiscIsOpen()) return 0;
    // Inside the field overlay when its stage table pinned it.
    DfTable encounters = kEncounters;
    encounters.inFile = pcFieldOverlayFile();
    const DfTable* tables[2] = {&encounters, &kEnemies};
    DfFind finds[2];
    if (readFighters()) {
        dfSearch(tables, 1, cacheDir, finds);
    } else {
        finds[0].why = "the battle table (file 463), which names the fighters, cannot be read";
    }
    FieldEncRow* rows = gEncRows;
    BattleEnemy* enemies = gEnemies;
    gHaveRows = false;
    char why[160] = "";
    size_t enemiesAt = 0;
    if (finds[0].state == DF_FOUND && efDecode(finds[0].bytes.data(), finds[0].bytes.size(), finds[0].at, rows,
                                                enemies, &enemiesAt, why, sizeof why)) {
        finds[1].state = DF_FOUND;
        finds[1].file = finds[0].file;
        finds[1].at = enemiesAt;
        finds[1].unpacked = finds[0].unpacked;
        finds[1].cached = finds[0].cached;
    } else {
        finds[1].why = "found through FIELDSTG_encounters, which is missing";
    }
    dfReport(tables, 2, finds);
    if (finds[1].state == DF_FOUND &&
        fieldEncountersCheck(rows, FIELD_ENCOUNTERS, enemies, FIELD_ENEMIES, why, sizeof why) == 0) {
        fieldEncountersInstall(rows, FIELD_ENCOUNTERS, enemies, FIELD_ENEMIES);
        gHaveRows = true;
        return 1;
    }
    // No random battle has an enemy; the summary names the tables.
    if (finds[0].state == DF_FOUND)
        for (const DfTable* t : tables) dataReportNote(t->name, DATA_MISSING, std::string("refused: ") + why);
    return 0;
}
