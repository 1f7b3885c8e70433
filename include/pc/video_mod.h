// Mods that replace the disc's movies with AVI files (Motion-JPEG pictures,
// optional 16-bit PCM sound): the CD host takes the movie's stream sectors and
// sound from here while a replacement is armed.
#pragma once

#include "pc/cd_host.h"

#include <cstdint>

enum { VM_WIDTH = 320, VM_HEIGHT = 416, VM_XA_RATE = 37800 };

struct VideoModIo {
    // Stores the first sector of the disc movie of that name; non-zero when known.
    int (*movieLba)(void* ud, const char* name, int32_t* lba);
    void* ud;
};

// Stops any replacement, keeps a copy of io (none for null) and forgets the
// movie table; 1 when an io was given.
int videoModSetup(const VideoModIo* io);
const VideoModHooks* videoModHooks();
int videoModArm(int32_t lba);
void videoModStop();
int videoModReadSector(void* ctx, int32_t lba, uint8_t* sector);
int videoModReadAudio(void* ctx, int16_t* pcm, int n);
// 1 when the payload is a replacement's record, with its frame number, end
// flag and (when asked) its due position on the 37800 Hz sound clock.
int videoModRecord(const void* payload, uint32_t* frameno, long* due, int* isEnd);
// The picture of frame n (from 1) as 320x416 pixels of 15-bit colour; 0 when
// there is none.
int videoModFrame15(uint32_t frameno, uint16_t* out);
int videoModActive();
const char* videoModCurrentMod();
const char* videoModCurrentName();
long videoModFrames();
// 1 when the file at path (rel from the video folder) names a movie of the
// disc and opens as the game plays it in that movie's place; else 0 with why,
// and a file that does not open is said refused (once a run, whichever of
// the movie's readers meets it first). Asked while no movie plays (a movie
// playing is kept: 0).
int videoModFileTakes(const char* path, const char* rel, char* why, size_t cap);
// The files of a mod's video folder: a name of no disc movie is said on the
// channel "video"; with tryEach, each AVI file named after one is tried too.
// The start says the names of every mod's files; the validation tries them.
int videoModValidate(const char* modDir, const char* modName, int tryEach);

// Bilinear fit of a sw x sh RGB picture into 320x416 RGB.
void vmFitRgb(const uint8_t* src, int sw, int sh, uint8_t* dst);
