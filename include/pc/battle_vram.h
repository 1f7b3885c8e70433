// Video-memory copies the battle chains for the drawing unit, redrawn by the
// host at the end of the next frame.
#pragma once

#include <cstdint>

enum { BATTLE_MOVES_MAX = 8, BATTLE_MOVE_CHAIN_MAX = 16 };

struct HostMove {
    int16_t srcX, srcY, w, h, dstX, dstY;
};

extern "C" {
int IsIdleGPU(int max_count);
int ContinueDraw(const void* insaddr, const void* contaddr);
}

void hostBattleMovesDraw();
int32_t hostBattleMoveCount();
const HostMove* hostBattleMove(int32_t index);
