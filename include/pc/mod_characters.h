// Mod characters: the sprites mods bring gathered into one sprite archive
// served as a virtual disc file, and the game characters that have a field
// sprite. The stage mod loader's host slots for sprites and characters.
#pragma once

#include <cstddef>
#include <cstdint>

struct SmSprite;

// 1 when dir's name is a disc sprite archive that exists (the folder is no
// new character); 0 with what is known of the added sprite; -1 with a reason.
int pcSpriteAdd(const char* dir, const char* label, SmSprite* out, char* why, size_t cap);
// Builds the archive into one virtual file and frees the bank.
void pcSpritesDone();
// 1 for a game character 0-405 with a file entry.
int pcCharacterOk(int character);
// The virtual file of the mod sprite archive, or -1 when there is none.
int32_t pcModSpriteFile();
