// Stand-in for the start-up calls of the exporters and re-packers until they exist.
#pragma once

#include <cstdint>

int pbStart();
void menuPackStart();
int ptStartOriginals();
void stageObjPackStart();

// The partner art packer and the gym training sets, as the partner kind and
// the mod validator ask for them: no disc partner's folder key is known, no
// data folder art counts as edited, no training is known or loaded.
const char* pbOriginalKey(int partner);
int pbDataFolderEdited(const char* key);
void ptSetBase(int32_t (*base)(int32_t partner));
int ptLoadMod(int partner, const char* key);
void ptReset(int first);
int ptTrainingNamed(const char* name);
// The re-packers' checks of the validation run: nothing to check.
void menuPackValidating(int on);
void stageObjPackValidate(int (*discHas)(const char* discPath));

// A set of training art the exporter layer supplies for the gym.
struct PcTrainView {
    const uint8_t* bank;
    int32_t bankOffset, bankSize;
    const uint8_t* anim[6];   // null where absent
    const uint8_t* image[2];  // TIM images, plain or RLEN packed
    int32_t nImages;          // 0 to 2
};
// No partner has training art of its own yet: always 0, with discSet the
// partner itself for the disc partners, else the disc partner its art is
// based on (followed for at most 8 steps), or 0.
int32_t pcTrainSetFor(int32_t row, int32_t partner, PcTrainView* view, int32_t* discSet);
