// The battle transition the leaving field plays while an encounter starts:
// the last field picture, copied aside, cut into 5 x 6 tiles that slide one
// after the other along a spiral into their neighbours' places and vanish,
// the centre tile last; meanwhile the battle's files are asked for.
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "pc/state_scope.h"

namespace {

enum {
    TILE_W = 64,
    TILE_H = 40,
    TILE_SPEED = 40,
    // Column 2, row 3 is the one tile without an entry in FIELDSTG_tileMoves: 30 tiles, 29 moves.
    LAST_COLUMN = 2,
    LAST_ROW = 3,
    TRANSITION_SOUND = 0x40005,
    DIM_LEVEL = 16,
    TILE_SHADE = 128,
    ABR_AVERAGE = 0,
    ABR_SUBTRACT = 2,
    DIRECT_15 = 2,
};

const int32_t kBattleFiles[] = {459, 460, 463, 520, 359};

// How far the battle-file request has come.
PC_SCOPE_DATA(fieldstg) int32_t gFileStep;

// Holds the address of one coordinate, so a move changes x or y and leaves the other alone. The
// limit is the neighbour's place: the tile at column 4 starts at x 256 and goes to 192.
#define MOVE(c, r, axis, dir, limit) {&FIELDSTG_tiles[r][c].axis, dir, limit}

void placeTransitionTiles() {
    for (int r = 0; r < TRANSITION_ROWS; r++)
        for (int c = 0; c < TRANSITION_COLUMNS; c++) FIELDSTG_tiles[r][c] = Vec2{TILE_W * c, TILE_H * r};
    FIELDSTG_tileMove = 0;
}

// The files go out once the disc reader has been idle on two frames.
void waitToRequestBattleFiles() {
    // A busy frame does not reset the count, so the two idle frames need not follow each other. At
    // 2 the step stays put, which makes the request happen once per transition.
    if (gFileStep >= 2 || CD_READER.isBusy()) return;
    if (++gFileStep < 2) return;
    for (int32_t file : kBattleFiles) FILE_CACHE.request(file);
}

void drawTransition() {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, 0);
    for (int r = 0; r < TRANSITION_ROWS; r++)
        for (int c = 0; c < TRANSITION_COLUMNS; c++) {
            const Vec2 t = FIELDSTG_tiles[r][c];
            // Either coordinate can carry the mark, as each move changes only one of them.
            if (t.x == TILE_GONE || t.y == TILE_GONE) continue;
            POLY_FT4* p = static_cast<POLY_FT4*>(GFX.funcs.getPrim());
            setPolyFT4(p);
            setXYWH(p, t.x, t.y, TILE_W, TILE_H);
            setUVWH(p, 0, TILE_H * r, TILE_W, TILE_H);
            // Tiles are as wide as the 64-pixel spacing of texture pages in video memory, so each
            // column of the copy has its own page and u starts at 0. Direct colour needs no
            // palette, hence the zero clut.
            p->tpage = getTPage(DIRECT_15, ABR_AVERAGE, TRANSITION_COPY_X + TILE_W * c, 0);
            p->clut = 0;
            // A shade of 128 leaves the texture's brightness as it is.
            setRGB0(p, TILE_SHADE, TILE_SHADE, TILE_SHADE);
            setSemiTrans(p, 1);
            addPrim(ot, p);
            // Claims the packet just written; without it the next primitive would overwrite this
            // one.
            GFX.funcs.setPrim(p + 1);
        }
    // Added last, so drawn first: the dim under the tiles, in its own blend.
    POLY_F4* dim = static_cast<POLY_F4*>(GFX.funcs.getPrim());
    setPolyF4(dim);
    setXYWH(dim, 0, 0, 320, 240);
    setRGB0(dim, DIM_LEVEL, DIM_LEVEL, DIM_LEVEL);
    setSemiTrans(dim, 1);
    addPrim(ot, dim);
    // POLY_F4 has no texture page field, so the blend mode travels in a packet of its own. It is
    // added after the dim because addPrim puts the newest packet in front, and the mode must be
    // set before the dim is drawn.
    DR_TPAGE* mode = reinterpret_cast<DR_TPAGE*>(dim + 1);
    SetDrawTPage(mode, 0, 0, getTPage(0, ABR_SUBTRACT, 0, 0));
    addPrim(ot, mode);
    GFX.funcs.setPrim(mode + 1);
}

void beginTransition(Task* task, Task** children) {
    FILE_CACHE.markCached();
    RECT screen = {0, 0, 320, 240};
    // The picture must be copied before anything new is drawn over it, since the tiles take their
    // texture from this copy.
    MoveImage(&screen, TRANSITION_COPY_X, 0);
    for (int32_t id : {FIELD_LAYER_BACK, FIELD_LAYER_MAP})
        if (Layer* layer = GFX.funcs.getLayer(id)) layer->setBgColor(layer, 0, 0, 0);
    GAME.fieldMode = GAME.funcs.getMode();
    fieldStorePlayerPlace();
    // Puts the tiles back on their grid and rewinds the move list, which an earlier transition
    // left at its end.
    placeTransitionTiles();
    SOUND.stopAll();
    SOUND.playSound(TRANSITION_SOUND);
    for (int i = 0; i < task->childCount; i++)
        if (children[i]) children[i]->setState(children[i], TASK_DESTROY);
    // Reset on each transition, otherwise a second encounter would find the count at 2 and request
    // nothing.
    gFileStep = 0;
}

}  // namespace

PC_SCOPE_DATA(fieldstg) Vec2 FIELDSTG_tiles[TRANSITION_ROWS][TRANSITION_COLUMNS];
PC_SCOPE_DATA(fieldstg) int32_t FIELDSTG_tileMove;

// The spiral: each tile slides into its neighbour's place and is gone.
const TileMove FIELDSTG_tileMoves[TRANSITION_MOVES + 1] = {
    MOVE(4, 0, x, -1, 192), MOVE(3, 0, x, -1, 128), MOVE(2, 0, x, -1, 64),  MOVE(1, 0, x, -1, 0),
    MOVE(0, 0, y, 1, 40),   MOVE(0, 1, y, 1, 80),   MOVE(0, 2, y, 1, 120),  MOVE(0, 3, y, 1, 160),
    MOVE(0, 4, y, 1, 200),  MOVE(0, 5, x, 1, 64),   MOVE(1, 5, x, 1, 128),  MOVE(2, 5, x, 1, 192),
    MOVE(3, 5, x, 1, 256),  MOVE(4, 5, y, -1, 160), MOVE(4, 4, y, -1, 120), MOVE(4, 3, y, -1, 80),
    MOVE(4, 2, y, -1, 40),  MOVE(4, 1, x, -1, 192), MOVE(3, 1, x, -1, 128), MOVE(2, 1, x, -1, 64),
    MOVE(1, 1, y, 1, 80),   MOVE(1, 2, y, 1, 120),  MOVE(1, 3, y, 1, 160),  MOVE(1, 4, x, 1, 128),
    MOVE(2, 4, x, 1, 192),  MOVE(3, 4, y, -1, 120), MOVE(3, 3, y, -1, 80),  MOVE(3, 2, x, -1, 192),
    MOVE(2, 2, y, 1, 120),  {nullptr, 0, 0},
};
#undef MOVE

// Advances the current tile and answers 1 once the closing row, with direction 0, is reached. The
// index stays on that row, so later calls keep answering 1.
int32_t FIELDSTG_moveTransitionTile() {
    const TileMove& m = FIELDSTG_tileMoves[FIELDSTG_tileMove];
    if (m.dir == 0) return 1;
    *m.coord += GFX.funcs.getFrameTime() * TILE_SPEED * m.dir;
    // The comparison turns with the direction, and overshooting is harmless because the tile
    // vanishes. With a frame time of 1, x goes 256, 216, 176; the last is below 192, so the tile
    // is gone after two updates.
    if (m.dir < 0 ? *m.coord <= m.limit : *m.coord >= m.limit) {
        *m.coord = TILE_GONE;
        FIELDSTG_tileMove++;
    }
    return 0;
}

// Substate 0 prepares, 1 plays and 2 rests. The first step falls through, so the first tile
// already moves and the tiles are drawn on the same update.
void FIELDSTG_playBattleTransition(Task* task, Task** children) {
    switch (task->substate) {
        case 0:
            beginTransition(task, children);
            task->setSubstate(task, 1);
            [[fallthrough]];
        case 1: {
            waitToRequestBattleFiles();
            if (FIELDSTG_moveTransitionTile()) {
                // The centre tile goes one update after the last move ended, so it is shown alone
                // for a moment. Until the wait is over only the dim is drawn.
                FIELDSTG_tiles[LAST_ROW][LAST_COLUMN].x = TILE_GONE;
                task->setStep(task, task->step + 1);
                if (task->step >= TRANSITION_WAIT_FRAMES) {
                    FieldTask* f = reinterpret_cast<FieldTask*>(task);
                    // Asked for once: substate 2, set right after, does nothing on later updates.
                    GAME.funcs.requestMode(f->nextMode, f->nextModeArg);
                    task->setSubstate(task, 2);
                    task->setStep(task, TRANSITION_DONE);
                    return;
                }
            }
            drawTransition();
            return;
        }
        default: return;
    }
}
