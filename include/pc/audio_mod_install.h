// Start-up of the audio mods: the sound banks' names by which a mod's folder
// names the samples and songs it replaces.
#pragma once

#include <cstddef>
#include <cstdint>

// The name of bank `id`, the same for the audio mods and the audio export:
// the disc folder that holds the bank's head file (1 to 23 of A-Z a-z 0-9 _
// -), else "BANK%02X" with the bank id. 1 when a name was written; 0 for a
// bank without a table row or a name that does not fit `cap`.
int pcAudioBankName(int32_t id, char* name, size_t cap);
// The name of the bank held by the sound front's slot 0-2, or 0 for a bad or
// empty slot (else as pcAudioBankName).
int pcAudioModSlotBank(void* user, int slot, char* name, size_t cap);
// 1 when a bank whose head file the open disc holds has the name `folder`,
// without regard to case (as the audio mods look their folders up).
int pcAudioBankNamed(const char* folder);

// Installs pcAudioModSlotBank into the audio mods, and the cache folder's
// "audio" folder as where converted samples are kept; called once at start-up.
void pcInstallAudioMod();
