// Stand-in for the talk-box switches of the text settings, until they land:
// the game's own width, no flip, no log line.
#pragma once

int standInTalkBoxWidth();
int standInTalkBoxFlip();
void standInTalkBoxLog(int type, int x, int y, int width, int height);
// Tests: the width and flip switch answered from now on.
void standInSetTalkBox(int width, int flip);
