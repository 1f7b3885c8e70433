// Stand-in for the settings file until it exists.
#pragma once

int inputCfgTakeFlag(int* argc, char** argv, const char* flag);
char* inputCfgReadModsOrderAlloc();
