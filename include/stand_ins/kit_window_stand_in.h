// Stand-in for the kit's window until it exists.
#pragma once

int PsyX_Initialise(const char* appName, int width, int height, int fullscreen);
void PsyX_GetScreenSize(int* width, int* height);
