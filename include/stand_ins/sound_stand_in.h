// Stand-in for the sound library and the engine's sound front, until they
// exist.
#pragma once

void standInSsInit();
void standInSoundInit();
void standInSoundUpdateLoading();
