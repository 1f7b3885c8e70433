// The gym (game mode 0x0A00): its training files, the sets of sprite bank,
// animations and images read from them, and the service record the gym's
// tasks reach them through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/menu_kit.h"

enum {
    TRAIN_FILE_COUNT = 25,       // training ids 0 to 24
    TRAIN_SET_COUNT = 265,       // 0-7 disc partners, 8 the effect, 9-264 partners 8-263
    TRAIN_EFFECT_SET = 8,
    TRAIN_DISC_SETS = 9,         // entries of a training file's offset table
    TRAIN_ANIMS = 6,
    TRAIN_SET_IMAGES = 4,
    TRAIN_VIEW_IMAGES = 2,
    TRAIN_SET_COUNT_MIN = 7,     // a set header's count: 7 + its images
    TRAIN_SET_COUNT_MAX = 7 + TRAIN_SET_IMAGES,
    TRAIN_IMAGE_BUFFER = 43008,  // an unpacked image must fit this
    TRAIN_IMAGE_STEP = 64,       // columns between a set's images in video memory
    TRAIN_ARCHIVE_FILE = 653,
    TRAIN_ARCHIVE_X = 576,
    TRAIN_ARCHIVE_Y = 256,
};

enum { GYM_ROWS = 14, GYM_SLOTS = 16, TRAINING_IDS = 25 };

// One slot of a gym's list: the training id (0: empty), the stat it raises
// (1-5 a battle stat, 8-14 a resistance) and, for a resistance training, the
// battle stat it may lower (1-5) or maximum HP (15) or MP (16) it raises.
struct TrainEntry {
    int32_t id;
    int16_t stat, other;
};
extern TrainEntry STGTRAIN_gymTrainings[GYM_ROWS][GYM_SLOTS];

struct TrainInfo {
    int32_t name, desc;  // strings of the gym text file
    int32_t icons[4];    // frames of the icon sheet
};
extern TrainInfo STGTRAIN_trainings[TRAINING_IDS];

// The row of a gym (1-13 their own, any other number row 0); getTable also
// sets tableCount to its filled slots.
TrainEntry* STGTRAIN_getGymTrainings(int32_t gym);
TrainEntry* STGTRAIN_findGymTraining(int32_t gym, int32_t id);

struct TrainFile {
    int32_t file;             // the training's animation file
    int32_t x, y;             // the partner sprite's screen position
    int32_t effectSameDepth;  // 1: the effect is drawn at the partner's depth
};
extern TrainFile STGTRAIN_files[TRAIN_FILE_COUNT + 1];

struct TrainImageSet {
    int32_t id;  // the set number once read
    const uint8_t* bank;
    int32_t bankOffset, bankSize;
    const uint8_t* anims[TRAIN_ANIMS];
    const uint8_t* images[TRAIN_SET_IMAGES];
    int32_t imageCount;
    int32_t imageX[TRAIN_SET_IMAGES];
    int32_t imageY;
    // The end of the memory the pointers above point into: walks over the
    // bank, animations and images stop there. Null for an exporter view,
    // whose memory the host made itself.
    const uint8_t* end;
};

// pos of loadSet: image x, image y, CLUT x, CLUT y.
enum { TRAIN_POS_IMAGE_X, TRAIN_POS_IMAGE_Y, TRAIN_POS_CLUT_X, TRAIN_POS_CLUT_Y, TRAIN_POS_COUNT };

struct TrainState {
    int32_t tableCount;
    uint8_t* data;     // the loaded training file, null until it has loaded
    int32_t dataSize;  // its bytes in the cache
    int32_t fileIndex;
    TrainImageSet sets[TRAIN_SET_COUNT];
    TrainInfo* trainings;
    void (*loadImages)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    int32_t (*requestFile)(int32_t id);
    uint8_t* (*getFile)();
    void (*freeFile)();
    int32_t (*readSet)(int32_t set);
    int32_t (*loadSet)(int32_t set, const int32_t* pos);
    int32_t (*getFileId)(int32_t id);
    int32_t (*getFilePos)(int32_t id);
    int32_t (*getFileEffectSameDepth)(int32_t id);
    const uint8_t* (*getBank)(int32_t set);
    int32_t (*getBankOffset)(int32_t set);
    int32_t (*getBankSize)(int32_t set);
    const uint8_t* (*getAnim)(int32_t set, int32_t n);
    TrainEntry* (*getTable)(int32_t gym);
    TrainEntry* (*findTableEntry)(int32_t gym, int32_t id);
};
extern TrainState STGTRAIN_state;

void STGTRAIN_loadImages();
int32_t STGTRAIN_requestFile(int32_t id);
uint8_t* STGTRAIN_getFile();
void STGTRAIN_freeFile();
int32_t STGTRAIN_readSet(int32_t set);
int32_t STGTRAIN_loadSet(int32_t set, const int32_t* pos);
int32_t STGTRAIN_getFileId(int32_t id);
int32_t STGTRAIN_getFilePos(int32_t id);
int32_t STGTRAIN_getFileEffectSameDepth(int32_t id);
