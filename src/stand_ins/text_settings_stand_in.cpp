/*
 * Keeps a talk box width and flip, which standInSetTalkBox replaces together and the getters
 * return; box measurements go out as notes.
 */
#include "stand_ins/text_settings_stand_in.h"

#include "stand_ins/stand_in_calls.h"

namespace {
int talkBoxWidth = 139;
int talkBoxFlip = 0;
}  // namespace

int standInTalkBoxWidth() { return talkBoxWidth; }

int standInTalkBoxFlip() { return talkBoxFlip; }

void standInTalkBoxLog(int type, int x, int y, int width, int height) {
    standInNote("talkbox: type=%d x=%d y=%d w=%d h=%d", type, x, y, width, height);
}

void standInSetTalkBox(int width, int flip) {
    talkBoxWidth = width;
    talkBoxFlip = flip;
}
