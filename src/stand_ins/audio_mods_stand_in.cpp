/*
 * Answers the audio mod calls without playing or storing anything. Calls that return a number give
 * 0 and the folder lookup gives null, so no track is ever reported active.
 */
#include "stand_ins/audio_mods_stand_in.h"

void audioModBankOpened(int slot) {}
void audioModBankClosed(int slot) {}
const char* audioModBankFolder(int slot) { return nullptr; }
// The three outputs are left unwritten, so a caller may read them only after a nonzero result.
int audioModVagReplacement(int slot, int sample, uint8_t** adpcm, unsigned long* size, int* loops) { return 0; }
int audioModPcmBuffer(const uint8_t* adpcm, unsigned long size, int loops) { return 0; }
void audioModPcmRelease(int buffer) {}
void audioModPcmPlay(int voice, int buffer, int loops, uint16_t pitch, int16_t left, int16_t right) {}
void audioModPcmStop(int voice) {}
void audioModPcmVolume(int voice, int16_t left, int16_t right) {}
void audioModPcmPitch(int voice, uint16_t pitch) {}
int audioModTrackStart(const char* folder, int ordinal, int record, int loopsForever, int music, int levelPermille) {
    return 0;
}
void audioModTrackStop(int handle) {}
int audioModTrackActive(int handle) { return 0; }
void audioModTrackLevel(int handle, int levelPermille) {}
void audioModPump() {}
