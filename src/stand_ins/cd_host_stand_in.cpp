/*
 * Refuses every disc image: opening prints a message and returns -1, so pcCdReaderInit always
 * exits with status 1.
 */
#include "stand_ins/cd_host_stand_in.h"

#include <cstdio>
#include <cstdlib>

int pcCdReaderOpen(const char* imagePath) {
    fprintf(stderr, "disc: reading disc images is not available in this build yet (%s)\n", imagePath);
    return -1;
}

void pcCdReaderInit(const char* imagePath) {
    if (pcCdReaderOpen(imagePath) != 0) exit(1);
}

void pcCdTextInit(const char* dataDir, const char* l10nDir) {}
