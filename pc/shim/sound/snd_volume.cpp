/*
 * Keeps the user's volumes as percentages and turns them into gains in thousandths, with every
 * channel scaled by the master. A setter stores the percentage before raising the generation, so a
 * player that sees a new generation also reads the new volume.
 */
#include <atomic>

#include "pc/snd_volume.h"

namespace {

// Written by the options screen, read by the main and the vertical-blank
// threads: whole words, no lock.
std::atomic<int> sndUserPercent[SND_VOL_COUNT] = {100, 100, 100, 100};
std::atomic<uint32_t> sndVolGen{0};

}  // namespace

void sndSetUserVolume(int which, int percent) {
    if (which < 0 || which >= SND_VOL_COUNT) return;
    sndUserPercent[which] = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    sndVolGen.fetch_add(1);
}

int sndUserVolume(int which) {
    if (which < 0 || which >= SND_VOL_COUNT) return 100;
    return sndUserPercent[which].load();
}

int sndVolTaperPermille(int percent) {
    if (percent <= 0) return 0;
    if (percent >= 100) return 1000;
    // Squared, so 50 percent gives 250 thousandths and not 500.
    return percent * percent / 10;
}

int sndUserGainPermille(int which) {
    int m = sndVolTaperPermille(sndUserVolume(SND_VOL_MASTER));
    if (which == SND_VOL_MASTER) return m;
    if (which < 0 || which >= SND_VOL_COUNT) return 1000;
    // Master 50 and another volume at 80 give 250 * 640 / 1000 = 160.
    return m * sndVolTaperPermille(sndUserVolume(which)) / 1000;
}

int16_t sndScaleVol(int vol, int permille) { return int16_t(vol * permille / 1000); }

uint32_t sndVolGeneration() { return sndVolGen.load(); }
