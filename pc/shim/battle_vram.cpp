// The battle's cursor bar copies VRAM rectangles on the drawing unit between
// frames; the host records the copies and redraws them as textured quads
// that sample the source, after the next frame's layers.
#include "pc/battle_vram.h"

#include "libgpu.h"
#include "pc/gfx_host.h"

namespace {

enum { COPY_COMMAND = 0x80000000u, COPY_WORDS = 5, DEST_ROW_LIMIT = 0x1000000, PAGE_W = 64, PAGE_H = 256 };

// ContinueDraw fills this list and hostBattleMovesDraw empties it; only the first moveCount
// entries are valid.
HostMove moves[BATTLE_MOVES_MAX];
int32_t moveCount = 0;
POLY_FT4 tiles[BATTLE_MOVE_TILES_MAX];

}  // namespace

extern "C" {

int IsIdleGPU(int max_count) { return 0; }

// Starts a new record on each call, so copies not drawn since the last call are dropped.
int ContinueDraw(const void* insaddr, const void* contaddr) {
    moveCount = 0;
    const P_TAG* p = (const P_TAG*)insaddr;
    // The limit also ends a chain that links back to itself.
    for (int n = 0; p && n < BATTLE_MOVE_CHAIN_MAX; n++) {
        if (p->len == COPY_WORDS && hostPacketWord(p, 0) == COPY_COMMAND) {
            // Each word packs two halves: x or width in the low 16 bits, y or height in the high
            // 16 bits.
            const uint32_t src = hostPacketWord(p, 1), dst = hostPacketWord(p, 2), size = hostPacketWord(p, 3);
            // The limit on the packed word keeps destination rows below 256: row 255 at x 320 is
            // 0x00FF0140 and passes, row 256 starts at 0x01000000 and does not.
            if (dst < DEST_ROW_LIMIT && moveCount < BATTLE_MOVES_MAX)
                moves[moveCount++] = HostMove{(int16_t)(src & 0xFFFF), (int16_t)(src >> 16), (int16_t)(size & 0xFFFF),
                                              (int16_t)(size >> 16),   (int16_t)(dst & 0xFFFF), (int16_t)(dst >> 16)};
        }
        // Tested after the packet is examined, so the last packet in the chain counts as well.
        if (!p->addr || p->addr == TERMPRIM_ADDR) break;
        p = (const P_TAG*)p->addr;
    }
    return 0;
}

}  // extern "C"

// Splits a copy where its source crosses a 64-wide page column, as one quad samples one page. A
// source at x 40 of width 100 gives widths 24, 64 and 12.
int32_t hostBattleMoveTiles(const HostMove* m, BattleMoveTile* out, int32_t max) {
    int32_t n = 0;
    if (m->w <= 0 || m->h <= 0) return 0;
    // Rows stop at the bottom of the source's page: from row 200 at most 56 are taken.
    const int32_t pageRows = PAGE_H - (m->srcY & (PAGE_H - 1));
    const int32_t rows = m->h < pageRows ? m->h : pageRows;
    for (int32_t column = 0; column < m->w && n < max; n++) {
        int32_t w = PAGE_W - ((m->srcX + column) & (PAGE_W - 1));
        if (w > m->w - column) w = m->w - column;
        out[n] = BattleMoveTile{m->srcX + column, m->srcY, m->dstX + column, m->dstY, w, rows};
        column += w;
    }
    return n;
}

void hostBattleMovesDraw() {
    if (moveCount == 0) return;
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    env.dfe = 1;
    // With isbg at 0, PutDrawEnv does not clear the picture that these quads go over.
    env.isbg = 0;
    PutDrawEnv(&env);
    OT_TAG ot[2];
    ClearOTagR(ot, 2);
    int32_t used = 0;
    for (int32_t i = 0; i < moveCount && used < BATTLE_MOVE_TILES_MAX; i++) {
        BattleMoveTile t[BATTLE_MOVE_TILES_MAX];
        // Passing the room left keeps used within the tiles array.
        const int32_t n = hostBattleMoveTiles(&moves[i], t, BATTLE_MOVE_TILES_MAX - used);
        for (int32_t k = 0; k < n; k++, used++) {
            POLY_FT4* q = &tiles[used];
            SetPolyFT4(q);
            setRGB0(q, 128, 128, 128);
            q->clut = 0;
            // Mode 2 is direct 16-bit colour, so the quad needs no clut.
            q->tpage = GetTPage(2, 0, t[k].srcX, t[k].srcY & ~(PAGE_H - 1));
            const int u = t[k].srcX & (PAGE_W - 1), v = t[k].srcY & (PAGE_H - 1);
            // Texture corners name the last texel, hence the - 1, which keeps them within a byte
            // (0 to 63 across a full column). Screen corners name the edge one past it.
            setUV4(q, u, v, u + t[k].w - 1, v, u, v + t[k].h - 1, u + t[k].w - 1, v + t[k].h - 1);
            setXY4(q, t[k].dstX, t[k].dstY, t[k].dstX + t[k].w, t[k].dstY, t[k].dstX, t[k].dstY + t[k].h,
                   t[k].dstX + t[k].w, t[k].dstY + t[k].h);
            addPrim(&ot[1], q);
        }
    }
    // ClearOTagR links the table from its last entry down, so drawing starts at ot[1].
    DrawOTag(&ot[1]);
    // Each recorded copy is drawn once.
    moveCount = 0;
}

int32_t hostBattleMoveCount() { return moveCount; }
const HostMove* hostBattleMove(int32_t index) { return index >= 0 && index < moveCount ? &moves[index] : nullptr; }
