#include "stand_ins/kit_window_stand_in.h"

// No window can be opened yet: the start-up reports it and ends.
int PsyX_Initialise(const char* appName, int width, int height, int fullscreen) { return 0; }

void PsyX_GetScreenSize(int* width, int* height) {
    *width = 0;
    *height = 0;
}
