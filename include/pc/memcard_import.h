// Import of memory-card image files of other PS1 emulators and card readers:
// the game's save file on the card becomes the program's own save files.
// Runs once by itself at the first start that finds no saves, and on the
// player's request (which first backs up the current saves).
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    CARD_IMAGE_SIZE = 131072,
    CARD_IMAGE_READ_MAX = 135168,
    CARD_IMAGE_PATH = 1024,
};

// Reads and normalises an image into out (131072 bytes); 1, or 0 with the reason in *why.
int cardImageRead(const char* path, uint8_t* out, const char** why);
int cardImageNormalize(const uint8_t* bytes, size_t length, uint8_t* out, const char** why);
int cardImageHasExt(const char* name);
// The number of blocks of the file whose first block is directory frame
// `frame` (1 to 15) of a raw card, along its chain; 0 with the fault in why
// when the chain comes back to a block it passed or leaves the card's blocks.
int cardFileChain(const uint8_t* card, int frame, char* why, size_t cap);
// Candidate images of the import folder and the emulators' folders, newest first.
int cardImageFind(char (*out)[CARD_IMAGE_PATH], int max);

// Replaces the current saves with the card's; the outcome in a line in msg,
// as the log says it. 1 when imported; 0 when refused, nothing changed; -1
// when begun and a file could not be written (the next start imports it
// again).
int hostMemcardImportFile(const char* path, char* msg, int cap);
int hostMemcardImportNow(char* msg, int cap);
// The outcome of the player's last import as the options screen shows it: a
// few words on the row, and what the player needs to know beyond them (where
// to put a card, which file it came from, where the saves before it are,
// that nothing changed) on the line below the rows, in its room there; paths
// by their place in the user folder, or in fewer words.
const char* hostMemcardImportRow();
const char* hostMemcardImportDetail();
// The import folder by its path in the user folder, or whole when it is elsewhere.
const char* hostMemcardDropShown();
// The first start's import, from the emulation's lazy start.
void hostMemcardAutoImport();
// An import that a kill or a crash cut off in an earlier run (its note is
// still beside the saves) done again from its card, from the emulation's
// lazy start before anything is read: only a file still as the import found
// or left it is written or removed (a save the player made since is kept,
// and said), and only from the same card (one replaced since gives nothing).
void hostMemcardImportResume();
