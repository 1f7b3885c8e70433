// The movie picture output: while on, each frame clears the 320x480 area to
// black and shows the presented picture at its place in video memory. The
// kit draws into video memory itself, where the frame's own clearing passes
// over the picture before this runs, so the output keeps a copy of the
// picture as presented and puts it back after its clear (a textured copy of
// the area onto itself would read the cleared pixels).
#include "libgpu.h"
#include "pc/movie_video.h"

namespace {

struct VideoOut {
    bool valid = false;
    RECT rect{};
    uint16_t copy[HOST_VIDEO_MAX_W * HOST_VIDEO_MAX_H];
    DRAWENV env;
};

VideoOut vo;

}  // namespace

void hostVideoSetSource(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || w > HOST_VIDEO_MAX_W || h > HOST_VIDEO_MAX_H) {
        hostVideoDisable();
        return;
    }
    vo.rect = RECT{short(x), short(y), short(w), short(h)};
    StoreImage(&vo.rect, vo.copy);
    vo.valid = true;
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
    LoadImage(&vo.rect, vo.copy);
}
