// Shapes drawn over the finished game picture in window pixels (touch
// controls and the like), and the scanline pass.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t kind;       // 0 disc, 1 ring, 2 rounded box, 3 cross, 4 triangle outline,
                        // 5 square outline, 6 small ring, 7 play triangle, 8 two bars, 9+ glyph
    float x, y, w, h;   // box in window pixels, y from the top
    float r, g, b, a;
    float param;        // line width of outlined kinds
    uint8_t rows[7];    // 5x7 glyph rows, bit 4 the leftmost column
} PsyXOverlayShape;

typedef void (*PsyXOverlayHook)(void);

void PsyX_SetOverlayHook(PsyXOverlayHook hook);
// Draws one shape; only inside the hook.
void PsyX_OverlayShape(const PsyXOverlayShape* shape);
void PsyX_OverlayRun(void);
void GR_DrawScanlines(void);

#ifdef __cplusplus
}
#endif
