// The movie picture output: while on, each frame clears the 320x480 area to
// black and draws the picture's rectangle of video memory at the same place,
// split into tiles that never cross a texture page.
#include "libgpu.h"
#include "pc/movie_video.h"

namespace {

struct VideoOut {
    bool valid = false;
    int x = 0, y = 0, w = 0, h = 0;
    POLY_FT4 tiles[HOST_VIDEO_TILES];
    int tileCount = 0;
    OT_TAG ot[2];
    DRAWENV env;
};

VideoOut vo;

int buildTiles() {
    int n = 0;
    for (int col = 0; col < vo.w;) {
        int tx = vo.x + col;
        int tw = 64 - (tx & 63);
        if (tw > vo.w - col) tw = vo.w - col;
        for (int row = 0; row < vo.h;) {
            int ty = vo.y + row;
            int th = 256 - (ty & 255);
            if (th > vo.h - row) th = vo.h - row;
            if (n < HOST_VIDEO_TILES) {
                POLY_FT4* p = &vo.tiles[n++];
                SetPolyFT4(p);
                setRGB0(p, 128, 128, 128);
                p->clut = 0;
                p->tpage = GetTPage(2, 0, tx, ty & ~255);
                setUVWH(p, tx & 63, ty & 255, tw - 1, th - 1);
                setXYWH(p, tx, ty, tw, th);
                addPrim(&vo.ot[1], p);
            }
            row += th;
        }
        col += tw;
    }
    return n;
}

}  // namespace

void hostVideoSetSource(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || w > HOST_VIDEO_MAX_W || h > HOST_VIDEO_MAX_H) {
        hostVideoDisable();
        return;
    }
    vo.valid = true;
    vo.x = x;
    vo.y = y;
    vo.w = w;
    vo.h = h;
}

void hostVideoDisable() { vo.valid = false; }

int hostVideoActive() { return vo.valid; }

void hostVideoDraw() {
    if (!vo.valid) return;
    SetDefDrawEnv(&vo.env, 0, 0, 320, 480);
    vo.env.dfe = 1;
    vo.env.isbg = 1;
    vo.env.r0 = vo.env.g0 = vo.env.b0 = 0;
    PutDrawEnv(&vo.env);
    ClearOTag(vo.ot, 2);
    vo.tileCount = buildTiles();
    DrawOTag(&vo.ot[1]);
}

int hostVideoTileCount() { return vo.tileCount; }
