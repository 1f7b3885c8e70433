/*
 * Prints a message to stderr and exits with status 1.
 */
#include "stand_ins/game_main_stand_in.h"

#include <cstdio>
#include <cstdlib>

void pcGameMain() {
    fprintf(stderr, "boot: the game's main function is not available in this build yet\n");
    exit(1);
}
