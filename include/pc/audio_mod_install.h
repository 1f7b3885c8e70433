// Start-up of the audio mods: the sound banks' names by which a mod's folder
// names the samples and songs it replaces.
#pragma once

#include <cstddef>

// The name of the bank held by the sound front's slot 0-2: the disc folder
// that holds the bank's head file (1 to 23 characters), else "BANK%02X" with
// the bank id. 1 when a name was written; 0 for a bad slot, an empty slot, a
// bank without a table row or a name that does not fit `cap`.
int pcAudioModSlotBank(void* user, int slot, char* name, size_t cap);

// Installs pcAudioModSlotBank into the audio mods; called once at start-up.
void pcInstallAudioMod();
