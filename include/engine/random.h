// The game's random numbers: a position walking through a fixed permutation
// of 0..4095. The permutation is game data; it is installed at start-up from
// the player's disc through pcRandomInstallTable.
#pragma once

#include <cstdint>

enum { RANDOM_TABLE_SIZE = 4096 };

extern uint16_t RANDOM_TABLE[RANDOM_TABLE_SIZE];

struct Random {
    int32_t index;
    void (*seed)(int32_t value);
    int32_t (*next)();
};

extern Random RANDOM;

void seedRandom(int32_t value);
// The C library owns the name `random`, so the draw is `nextRandom`.
int32_t nextRandom();

// Installs the permutation: `count` must be 4096, every value 0..4095 must
// appear once and the table must begin with the game's known first entries.
// Returns 0, or -1 with a message on standard error and the previous table
// kept.
int pcRandomInstallTable(const uint16_t* table, int32_t count);
