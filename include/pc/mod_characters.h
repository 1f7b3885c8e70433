// Mod characters: the sprites mods bring gathered into one sprite archive
// served as a virtual disc file, the field's file-entry and width answers
// widened to them, the largest frame of any character, the field sprites of
// mods' partners following the player, and the extra characters of a
// patched stage placed in the port's band of texture memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct SmSprite;
struct SprVram;
struct SdStage;
struct ActorImage;
struct FieldImages;

// 1 when dir's name is a disc sprite archive that exists (the folder is no
// new character); 0 with what is known of the added sprite; -1 with a reason.
int pcSpriteAdd(const char* dir, const char* label, SmSprite* out, char* why, size_t cap);
// Builds the archive into one virtual file and frees the bank; the follower
// slots and measured frames of an earlier archive are forgotten.
void pcSpritesDone();
// 1 for a game character 0-405 with a file entry.
int pcCharacterOk(int character);
// The virtual file of the mod sprite archive, or -1 when there is none.
int32_t pcModSpriteFile();

// The field's getFileEntry and getActorWidth for mod characters, passing
// the others to the field's own functions.
int32_t pcFileEntryOf(int32_t character);
int32_t pcActorWidthOf(int32_t character);
// Puts the two in the field's record once.
void pcInstallCharWrappers();
// 1 with the largest frame of a mod character or a game character with a
// file entry (64 x 64 when its file cannot be measured); 0 otherwise.
int pcCharacterFrame(int32_t character, int32_t* w, int32_t* h);

// The mod character of a partner's own field sprite, or -1.
int32_t pcFollowerSprite(int32_t partner);
// Gives every mod partner's field sprite a place in band.
void pcFollowersBuild(SprVram* band);
// Empties the follower slots, to be built again on their next use.
void pcFollowersForget();
// The image place of a mod character that follows the player, or null.
ActorImage* pcFollowerImage(int32_t character);
// The field character that follows the player for a partner.
int32_t pcPartnerFollowerCharacter(int32_t partner);
// Places the stage's extra characters, drops the actors of those that got no
// place, and makes the extended image table the field's.
void pcImagesInstall(SdStage* stage);
// Image place `place` of the field's table images: places 0-19 of any table,
// the extra places of the table pcImagesInstall made; null past them.
ActorImage* pcActorImageAt(FieldImages* images, int32_t place);
