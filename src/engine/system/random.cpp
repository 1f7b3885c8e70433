/*
 * Draws numbers by walking a fixed table that has to be installed from outside. A seed only picks
 * the position in the table, and a draw moves one entry on and wraps at the end. An installation
 * is checked in full before anything is copied, so a refused table leaves the present one in
 * place.
 */
#include "engine/random.h"

#include <cstdio>
#include <cstring>

uint16_t RANDOM_TABLE[RANDOM_TABLE_SIZE];

Random RANDOM = {0, seedRandom, nextRandom};

namespace {

// The start of the game's table: a table from anywhere else is refused.
const uint16_t kKnownStart[] = {3219, 3168, 1151, 3080, 584, 254, 2906, 1309, 3517, 4095, 1005, 860};

bool installed = false;
bool missingReported = false;

}  // namespace

void seedRandom(int32_t value) { RANDOM.index = value & 0xFFF; }

int32_t nextRandom() {
    // The index moves before the read: after seed 0 the first draw is entry 1, and entry 0 follows
    // entry 4095.
    RANDOM.index = (RANDOM.index + 1) & 0xFFF;
    if (!installed && !missingReported) {
        missingReported = true;
        fprintf(stderr, "random: no number table installed, every draw gives 0\n");
    }
    return RANDOM_TABLE[RANDOM.index];
}

int pcRandomInstallTable(const uint16_t* table, int32_t count) {
    if (!table || count != RANDOM_TABLE_SIZE) {
        fprintf(stderr, "random: table refused: %d entries, expected %d\n", table ? count : 0, RANDOM_TABLE_SIZE);
        return -1;
    }
    for (int i = 0; i < (int)(sizeof kKnownStart / sizeof kKnownStart[0]); i++) {
        if (table[i] != kKnownStart[i]) {
            fprintf(stderr, "random: table refused: entry %d is %d, the game's table has %d\n", i, table[i],
                    kKnownStart[i]);
            return -1;
        }
    }
    bool seen[RANDOM_TABLE_SIZE] = {};
    for (int i = 0; i < RANDOM_TABLE_SIZE; i++) {
        // This must come before the lookup in seen, which the value indexes. Together the two
        // checks prove that each value occurs exactly once.
        if (table[i] >= RANDOM_TABLE_SIZE) {
            fprintf(stderr, "random: table refused: entry %d is %d, above 4095\n", i, table[i]);
            return -1;
        }
        if (seen[table[i]]) {
            fprintf(stderr, "random: table refused: value %d appears twice (again at entry %d)\n", table[i], i);
            return -1;
        }
        seen[table[i]] = true;
    }
    memcpy(RANDOM_TABLE, table, sizeof RANDOM_TABLE);
    installed = true;
    return 0;
}
