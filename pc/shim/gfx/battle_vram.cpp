// The battle's cursor bar copies VRAM rectangles on the drawing unit between
// frames; the host records the copies and makes them, pixel for pixel, after
// the next frame's layers.
#include "pc/battle_vram.h"

#include "libgpu.h"
#include "pc/gfx_host.h"

namespace {

enum { COPY_COMMAND = 0x80000000u, COPY_WORDS = 5, DEST_ROW_LIMIT = 0x1000000 };

HostMove moves[BATTLE_MOVES_MAX];
int32_t moveCount = 0;
DR_MOVE packets[BATTLE_MOVES_MAX];

}  // namespace

extern "C" {

int IsIdleGPU(int max_count) { return 0; }

int ContinueDraw(const void* insaddr, const void* contaddr) {
    moveCount = 0;
    const P_TAG* p = (const P_TAG*)insaddr;
    for (int n = 0; p && n < BATTLE_MOVE_CHAIN_MAX; n++) {
        if (p->len == COPY_WORDS && hostPacketWord(p, 0) == COPY_COMMAND) {
            const uint32_t src = hostPacketWord(p, 1), dst = hostPacketWord(p, 2), size = hostPacketWord(p, 3);
            if (dst < DEST_ROW_LIMIT && moveCount < BATTLE_MOVES_MAX)
                moves[moveCount++] = HostMove{(int16_t)(src & 0xFFFF), (int16_t)(src >> 16), (int16_t)(size & 0xFFFF),
                                              (int16_t)(size >> 16),   (int16_t)(dst & 0xFFFF), (int16_t)(dst >> 16)};
        }
        if (!p->addr || p->addr == TERMPRIM_ADDR) break;
        p = (const P_TAG*)p->addr;
    }
    return 0;
}

}  // extern "C"

// The copies go to the drawing unit as the copy packets they were, so they
// move exactly the source's pixels (a textured quad would resample them) and
// keep the mask rules of the drawing in force.
void hostBattleMovesDraw() {
    if (moveCount == 0) return;
    OT_TAG ot[2];
    ClearOTagR(ot, 2);
    for (int32_t i = 0; i < moveCount; i++) {
        const HostMove& m = moves[i];
        if (m.w <= 0 || m.h <= 0) continue;
        RECT src = {m.srcX, m.srcY, m.w, m.h};
        SetDrawMove(&packets[i], &src, m.dstX, m.dstY);
        addPrim(&ot[1], &packets[i]);
    }
    DrawOTag(&ot[1]);
    moveCount = 0;
}

int32_t hostBattleMoveCount() { return moveCount; }
const HostMove* hostBattleMove(int32_t index) { return index >= 0 && index < moveCount ? &moves[index] : nullptr; }
