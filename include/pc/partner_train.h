// Partner training sets: training folders (training.json and indexed PNG
// frames) of edited exports and mods read back, built into the disc's sprite
// set layout, kept per partner and training, and handed to the gym.
#pragma once

#include "pc/png_read.h"

#include <cstddef>
#include <cstdint>

enum { PT_ANIMS = 6, PT_FRAMES_MAX = 4096, PT_STEPS_MAX = 4096, PT_BLEND_MAX = 16, PT_PARTNERS = 256 };

struct PtStep {
    int frame, time, x, y;
};
struct PtAnim {
    int n;
    PtStep* step;
};
struct PtBlend {
    int lo, hi, mode;
};
struct PtFrame {
    int hasImage;
    PngImage png;  // png.px null until decoded
    int ox, oy;
    int paletteBase;  // -1 when not given
    int nBlend;
    PtBlend blend[PT_BLEND_MAX];
};
struct PtSource {
    int nFrames;
    PtFrame* frame;
    PtAnim anim[PT_ANIMS];
};
struct PtSet {
    uint8_t* file;
    size_t len;
    uint32_t bank, bankOffset, bankSize;
    uint32_t anim[PT_ANIMS];
    uint32_t image[2];
    int nImages, sprites, parts;
    int rows[2];
};

// A set of training art the exporter layer supplies for the gym.
struct PcTrainView {
    const uint8_t* bank;
    int32_t bankOffset, bankSize;
    const uint8_t* anim[6];   // null where absent
    const uint8_t* image[2];  // TIM images, plain or RLEN packed
    int32_t nImages;          // 0 to 2
};

// read: 0 with a new buffer of the named file of the folder.
typedef int (*PtRead)(void* ud, const char* name, uint8_t** bytes, size_t* len);
int ptParse(PtRead read, void* ud, int decode, PtSource* out, char* why, size_t cap);
void ptSourceFree(PtSource* s);
int ptBuild(const PtSource* s, PtSet* out, char* why, size_t cap);
void ptSetFree(PtSet* s);
void ptView(const PtSet* s, PcTrainView* out);

void ptSetNames(const char* const names[12]);
void ptSetBase(int32_t (*base)(int32_t partner));
int ptTrainingOfRow(int row);
int ptTrainingNamed(const char* name);
void ptReset(int first);
int ptLoadPartner(int partner, const char* key, int original);
int ptLoadMod(int partner, const char* key);
int ptStartOriginals();
// 1 with the view filled when a loaded set shows the partner in this
// training; else 0 with the disc partner 0-7 whose disc set the gym shows.
int32_t pcTrainSetFor(int32_t row, int32_t partner, PcTrainView* view, int32_t* discSet);
