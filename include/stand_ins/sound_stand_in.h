// Stand-in for the sound library and the engine's sound front, until they
// exist.
#pragma once

#include <cstdint>

void standInSsInit();
void standInSoundInit();
void standInSoundUpdateLoading();
