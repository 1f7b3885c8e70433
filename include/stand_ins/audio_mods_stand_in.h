// Stand-in for the audio mods and their outputs (replacement samples played
// as PCM voices, replacement songs): no mod replaces anything.
#pragma once

#include <cstdint>

void audioModBankOpened(int slot);
void audioModBankClosed(int slot);
// The mod folder name of the bank in a slot, null when no mod knows it.
const char* audioModBankFolder(int slot);
// A replacement of a bank's sample: malloc'd ADPCM the caller frees, its size
// and loop flag; 0 when the sample is not replaced.
int audioModVagReplacement(int slot, int sample, uint8_t** adpcm, unsigned long* size, int* loops);
// A playable PCM buffer of ADPCM bytes: its id, or 0.
int audioModPcmBuffer(const uint8_t* adpcm, unsigned long size, int loops);
void audioModPcmRelease(int buffer);
void audioModPcmPlay(int voice, int buffer, int loops, uint16_t pitch, int16_t left, int16_t right);
void audioModPcmStop(int voice);
void audioModPcmVolume(int voice, int16_t left, int16_t right);
void audioModPcmPitch(int voice, uint16_t pitch);
// A song replacing a sequence record: its handle, or 0.
int audioModTrackStart(const char* folder, int ordinal, int record, int loopsForever, int music, int levelPermille);
void audioModTrackStop(int handle);
int audioModTrackActive(int handle);
void audioModTrackLevel(int handle, int levelPermille);
void audioModPump();
