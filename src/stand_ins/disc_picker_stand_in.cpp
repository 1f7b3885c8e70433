#include "stand_ins/disc_picker_stand_in.h"
#include "stand_ins/stand_in_calls.h"

#include "pc/port_paths.h"

#include <cstdio>

int dpPlayerStart(char* out, size_t room) {
    standInNote("dpPlayerStart");
    fprintf(stderr, "disc: the disc picker is not available in this build yet; name the disc image on the command line\n");
    return 0;
}

// Without the image check, a named file that exists is taken as it is.
int dpToolDisc(const char* imagePath, char* out, size_t room) {
    standInNote("dpToolDisc");
    if (!imagePath || !portIsFile(imagePath)) return 0;
    return snprintf(out, room, "%s", imagePath) < static_cast<int>(room) ? 1 : 0;
}
