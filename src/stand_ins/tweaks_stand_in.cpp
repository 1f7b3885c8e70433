#include "stand_ins/tweaks_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void stageBannerFrame() { standInNote("stageBannerFrame"); }

int32_t battleSpeedMode() { return 0; }
int32_t battleSpeedStep(int32_t mode, int32_t gate, int32_t baseStep) { return baseStep; }
int32_t stageBannerHidesMap() { return 0; }
int32_t stageExitCoverHidden(int32_t fieldClosing, int32_t battleStarting, int32_t fastDoor) { return 0; }
int32_t fastDoorMode() { return 1; }
int32_t stageBannerMode() { return 1; }
int32_t fastResultsMode() { return 1; }

namespace {

int gAutoSpeed, gFastMode;

}  // namespace

int autoTextSpeed() { return gAutoSpeed; }

int autoTextDelayFrames(int speed, int chars) {
    if (speed <= 0) return -1;
    chars = chars < 0 ? 0 : chars > 400 ? 400 : chars;
    int d = chars * 3 / 2 + 30;
    if (speed == 1) d *= 2;
    if (speed == 3) d /= 2;
    return d < 20 ? 20 : d;
}

int autoTextTick(AutoText* at, int speed, int waiting, uint32_t key, int chars) {
    if (!waiting || at->key != key) {
        at->key = key;
        at->waited = 0;
        if (!waiting) return 0;
    }
    int delay = autoTextDelayFrames(speed, chars);
    if (delay < 0 || ++at->waited < delay) return 0;
    at->waited = 0;
    return 1;
}

int textSpeedMode() { return gFastMode; }
int textSpeedDelay(int mode, int gameDelay) { return mode == 1 ? 1 : gameDelay; }
int textSpeedPageDelay(int mode, int gameDelay, int boosted) { return boosted ? 1 : textSpeedDelay(mode, gameDelay); }
int textSpeedPageStart(int prevState, int state, int prevStart, int start, int fresh) {
    return (state == 1 && fresh) || prevState == 2 || prevStart != start;
}
int textSpeedBoost(int prevState, int state, int pressed) { return pressed && prevState == 1 && state == 1; }

void tweaksStandInSetText(int autoSpeed, int fastMode) {
    gAutoSpeed = autoSpeed;
    gFastMode = fastMode;
}
