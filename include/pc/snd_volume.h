// The player's four volume settings (percent) and the gains (per mille) the
// sound outputs play at. A generation counter tells sounding voices that a
// setting changed.
#pragma once

#include <cstdint>

enum { SND_VOL_MASTER = 0, SND_VOL_MUSIC = 1, SND_VOL_EFFECTS = 2, SND_VOL_MOVIE = 3, SND_VOL_COUNT = 4 };

// Ignored for an index outside 0-3; the percent is clamped to 0-100. Every
// call raises the generation.
void sndSetUserVolume(int which, int percent);
// 100 for an index outside 0-3.
int sndUserVolume(int which);
// Square taper: percent^2 / 10, 0 at or below 0, 1000 at or above 100.
int sndVolTaperPermille(int percent);
// Master's taper for 0; master x own / 1000 for 1-3; 1000 otherwise.
int sndUserGainPermille(int which);
int16_t sndScaleVol(int vol, int permille);
uint32_t sndVolGeneration();
