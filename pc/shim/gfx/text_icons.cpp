/*
 * Replaces the four face-button glyphs of the font in video memory with icons that suit the
 * current device and bindings. Each frame textIconsFrame reads the glyph cells and palettes back,
 * asks textIconPlan for the atlas cells to show, and runs textIconBuild and textIconPack only when
 * that choice has changed. gIconState keeps both our picture and the one found in video memory, so
 * the font's own glyphs can be put back. The sprite count serves only the trace log.
 */
#include "pc/text_icons.h"

#include "libgpu.h"
#include "libpad.h"
#include "pc/bindings.h"
#include "pc/input_device.h"
#include "pc/movie_video.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstring>

// This table and the three after it share one glyph order: cross, circle, square, triangle.
const int SLOT_BUTTON[TEXT_ICON_GLYPHS] = {INPUT_BTN_CROSS, INPUT_BTN_CIRCLE, INPUT_BTN_SQUARE, INPUT_BTN_TRIANGLE};
const int SLOT_NUMBER[TEXT_ICON_GLYPHS] = {27, 47, 50, 52};
const TextIconSite TEXT_ICON_SITES[TEXT_ICON_GLYPHS] = {{1, 232, 9}, {0, 96, 72}, {0, 132, 72}, {0, 180, 74}};
const int TEXT_ICON_OWN[TEXT_ICON_GLYPHS] = {8, 9, 10, 11};

namespace {

// A cell is 3 halfwords wide, which is 12 pixels of 4 bits.
enum { kFontX = 320, kClutX = 368, kClutY = 224, kCluts = 8, kCellW = 3 };

// Shrinks 14 source pixels to 12 by leaving out numbers 3 and 10; used for columns and rows alike.
const int SRC12[TEXT_ICON_SIZE] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13};

// Holds nothing but uint16_t arrays, so there is no padding and whole regions can be compared with
// memcmp.
struct Region {
    uint16_t px[TEXT_ICON_GLYPHS][TEXT_ICON_HALFWORDS];
    uint16_t clut[kCluts][16];
};

// theirs is the picture to restore, and applied says that ours is in video memory. builtFor holds
// the cells ours was built from and counts only when builtValid is set.
struct IconState {
    Region ours;
    Region theirs;
    int applied;
    int builtFor[TEXT_ICON_GLYPHS];
    int builtValid;
    int sprites;
    int reported;
    int frame;
} gIconState = {{}, {}, 0, {-1, -1, -1, -1}, 0, 0, 0, 0};

// Four pixels share a halfword, hence u / 4. Glyph 0 on page 1 with u = 232 lies at x = 320 + 64 +
// 58 = 442, y = 9.
RECT cellRect(int g) {
    const TextIconSite& s = TEXT_ICON_SITES[g];
    return RECT{static_cast<short>(kFontX + 64 * s.page + s.u / 4), static_cast<short>(s.v), kCellW, TEXT_ICON_SIZE};
}

void readRegion(Region* r) {
    for (int g = 0; g < TEXT_ICON_GLYPHS; g++) {
        RECT c = cellRect(g);
        GR_ReadVRAM(r->px[g], c.x, c.y, c.w, c.h);
    }
    GR_ReadVRAM(&r->clut[0][0], kClutX, kClutY, 16, kCluts);
}

// Writes only the glyph cells and palette rows of r that differ from what
// video memory holds now: a glyph that keeps its picture is left alone.
void uploadRegion(const Region* r, const Region* now) {
    for (int g = 0; g < TEXT_ICON_GLYPHS; g++) {
        if (memcmp(r->px[g], now->px[g], sizeof r->px[g]) == 0) continue;
        RECT c = cellRect(g);
        LoadImage(&c, r->px[g]);
    }
    for (int row = 0; row < kCluts; row++) {
        if (memcmp(r->clut[row], now->clut[row], sizeof r->clut[row]) == 0) continue;
        RECT c{kClutX, static_cast<short>(kClutY + row), 16, 1};
        LoadImage(&c, r->clut[row]);
    }
}

// A loaded font palette has 0 as its first entry and at least three other colours set. Anything
// else means the cells do not hold the font now.
bool looksLikeFont(const Region& r) {
    int colours = 0;
    for (int i = 1; i < 16; i++) colours += r.clut[0][i] != 0;
    return r.clut[0][0] == 0 && colours >= 3;
}

// Sum of squared differences of the three 5-bit channels; bit 15 is ignored.
int colourDistance(uint16_t a, uint16_t b) {
    int d = 0;
    for (int shift = 0; shift < 15; shift += 5) {
        int x = ((a >> shift) & 31) - ((b >> shift) & 31);
        d += x * x;
    }
    return d;
}

}  // namespace

int textIconButton(int glyph) { return glyph >= 0 && glyph < TEXT_ICON_GLYPHS ? SLOT_BUTTON[glyph] : -1; }
int textIconNumber(int glyph) { return glyph >= 0 && glyph < TEXT_ICON_GLYPHS ? SLOT_NUMBER[glyph] : -1; }

// Picks an atlas cell for each glyph: the bound key if the keyboard is in use and the icon setting
// is 0, then the bound pad button, then the default pad button, and last the font's own glyph.
// Returns 1 when all four end up as the font's own, so nothing needs replacing.
int textIconPlan(int lastDevice, int iconSetting, int family, const InputCfg* bindings, int cells[TEXT_ICON_GLYPHS]) {
    int fam = inputIconFamilyFor(iconSetting, family);
    bool keys = iconSetting == 0 && lastDevice == INPUT_DEV_KEYBOARD;
    InputCfg cfg = *bindings, defaults;
    inputCfgDefaults(&defaults);
    int own = 1;
    for (int g = 0; g < TEXT_ICON_GLYPHS; g++) {
        int slot = SLOT_BUTTON[g];
        int cell = -1;
        if (keys) cell = promptIconKey(*inputCfgSlot(&cfg, INPUT_DEV_KEYBOARD, slot));
        if (cell < 0 && fam != 0) {
            int code = *inputCfgSlot(&cfg, INPUT_DEV_PAD, slot);
            // Negative codes and stick axes are not looked up here; they fall through to the
            // default button.
            if (code >= 0 && !(code & PSYX_PAD_AXIS)) cell = promptIconPad(fam, code);
            if (cell < 0) cell = promptIconPad(fam, *inputCfgSlot(&defaults, INPUT_DEV_PAD, slot));
        }
        cells[g] = cell >= 0 ? cell : TEXT_ICON_OWN[g];
        own &= cells[g] == TEXT_ICON_OWN[g];
    }
    return own;
}

// The four glyphs share one palette of 15 colours plus index 0 for empty pixels. Colours are
// counted over all glyphs, and while more than 15 remain, the rarest is merged into its nearest
// neighbour: 17 colours take two merges.
void textIconBuild(const int cells[TEXT_ICON_GLYPHS], TextIconSet* out) {
    enum { kMaxColours = TEXT_ICON_GLYPHS * TEXT_ICON_PIXELS };
    uint16_t colour[kMaxColours];
    int count[kMaxColours], mapTo[kMaxColours], live[kMaxColours];
    uint16_t pixel[TEXT_ICON_GLYPHS][TEXT_ICON_PIXELS];
    int n = 0;
    for (int g = 0; g < TEXT_ICON_GLYPHS; g++) {
        int cx = -1, cy = -1;
        bool ok = promptIconUV(cells[g], &cx, &cy);
        for (int i = 0; i < TEXT_ICON_PIXELS; i++) {
            int sx = SRC12[i % TEXT_ICON_SIZE], sy = SRC12[i / TEXT_ICON_SIZE];
            // A cell without a place in the atlas gives an empty glyph.
            uint16_t c = ok ? PROMPT_ATLAS[(cy + sy) * PROMPT_ATLAS_W + cx + sx] : 0;
            pixel[g][i] = c;
            if (!c) continue;
            int k = 0;
            while (k < n && colour[k] != c) k++;
            if (k == n) {
                colour[n] = c;
                count[n] = 0;
                mapTo[n] = n;
                live[n] = 1;
                n++;
            }
            count[k]++;
        }
    }
    for (int left = n; left > 15; left--) {
        int low = -1;
        for (int k = 0; k < n; k++)
            if (live[k] && (low < 0 || count[k] < count[low])) low = k;
        int near = -1, best = 0;
        for (int k = 0; k < n; k++) {
            if (!live[k] || k == low) continue;
            int d = colourDistance(colour[low], colour[k]);
            if (near < 0 || d < best) {
                near = k;
                best = d;
            }
        }
        live[low] = 0;
        count[near] += count[low];
        // Colours merged into low earlier must move along with it. So mapTo always names a live
        // colour, and index[] is read only where it was set.
        for (int k = 0; k < n; k++)
            if (mapTo[k] == low) mapTo[k] = near;
    }
    memset(out, 0, sizeof *out);
    int index[kMaxColours];
    int next = 1;
    for (int k = 0; k < n; k++)
        if (live[k]) {
            index[k] = next;
            out->clut[next++] = colour[k];
        }
    for (int g = 0; g < TEXT_ICON_GLYPHS; g++)
        for (int i = 0; i < TEXT_ICON_PIXELS; i++) {
            uint16_t c = pixel[g][i];
            if (!c) continue;
            int k = 0;
            while (colour[k] != c) k++;
            out->px[g][i] = static_cast<uint8_t>(index[mapTo[k]]);
        }
}

// The leftmost pixel goes into the lowest four bits: 1, 2, 3, 4 become 0x4321.
void textIconPack(const uint8_t px[TEXT_ICON_PIXELS], uint16_t out[TEXT_ICON_HALFWORDS]) {
    for (int h = 0; h < TEXT_ICON_HALFWORDS; h++) {
        const uint8_t* p = px + h * 4;
        out[h] = static_cast<uint16_t>((p[0] & 15) | (p[1] & 15) << 4 | (p[2] & 15) << 8 | (p[3] & 15) << 12);
    }
}

// A CLUT id holds x / 16 in its low 6 bits and y in the next 9. The font's rows have x = 368 / 16
// = 23 and y from 224 to 231, so ids start at 224 * 64 + 23 = 14359.
void textIconsNoteSprite(int32_t clut) {
    int x = clut & 63, y = (clut >> 6) & 511;
    if (x == kClutX / 16 && y >= kClutY && y < kClutY + kCluts) gIconState.sprites++;
}

void textIconsFrame() {
    IconState& s = gIconState;
    if (s.sprites != s.reported && plogOn(kLogText, PLOG_TRACE))
        plogLine(kLogText, "texticons: frame %d: %d face-button icon sprite(s) drawn\n", s.frame, s.sprites);
    s.reported = s.sprites;
    s.sprites = 0;
    s.frame++;
    // Video memory is left alone while a video plays; the counters above have already moved on.
    if (hostVideoActive()) return;
    Region now;
    readRegion(&now);
    // If ours is not applied, or something has overwritten it, what is there now becomes the
    // picture to restore. This must happen before any upload, or our own icons would be saved as
    // the font's.
    if (!s.applied || memcmp(&now, &s.ours, sizeof now) != 0) {
        s.theirs = now;
        s.applied = 0;
        if (!looksLikeFont(now)) return;
    }
    InputCfg cfg;
    inputCfgCurrent(&cfg);
    int cells[TEXT_ICON_GLYPHS];
    int own = textIconPlan(inputDeviceCurrent(), inputIconSetting(), inputDeviceFamily(), &cfg, cells);
    if (!own) {
        if (!s.builtValid || memcmp(cells, s.builtFor, sizeof cells) != 0) {
            TextIconSet set;
            textIconBuild(cells, &set);
            for (int g = 0; g < TEXT_ICON_GLYPHS; g++) textIconPack(set.px[g], s.ours.px[g]);
            // All eight rows get the same colours, so the icons look the same whichever row the
            // text selects.
            for (auto& row : s.ours.clut) memcpy(row, set.clut, sizeof row);
            memcpy(s.builtFor, cells, sizeof cells);
            s.builtValid = 1;
        }
        // Costs no transfer on a frame where nothing has changed, as equal cells and rows are
        // skipped.
        uploadRegion(&s.ours, &now);
        s.applied = 1;
    } else if (s.applied) {
        uploadRegion(&s.theirs, &now);
        s.applied = 0;
    }
}

// Drops both pictures without restoring video memory; the next textIconsFrame captures and builds
// afresh.
void textIconsReset() {
    gIconState = IconState{{}, {}, 0, {-1, -1, -1, -1}, 0, 0, 0, 0};
}
