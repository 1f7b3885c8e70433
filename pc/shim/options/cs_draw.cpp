// Draws the options screen once per frame over the game picture, with fixed
// primitive pools and a fixed draw list: nothing is allocated per frame, and
// a full pool drops further primitives of that frame.
#include "pc/cs_screen.h"

#include "engine/text.h"
#include "libgpu.h"
#include "libpad.h"
#include "pc/bindings.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/input_device.h"
#include "pc/menu_art.h"
#include "pc/movie_video.h"
#include "pc/touch_glue.h"
#include "pc/opt_video.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the options screen as a chain of PSX GPU primitives and draws it. The small helpers take
// a primitive from a pool in B and append it to B.list, so the order of calls is the order of
// painting and later calls cover earlier ones. controlsScreenDraw empties the pools, lets
// buildScreen or fpsCounter fill them, then links the list and draws it. The tab, device and row
// functions also note their places in gTouch, which buildScreen passes on at its end, so touch
// works on what was just drawn. gFramesOpen counts frames since opening and drives the animations.
enum { GLYPHS = 768, GRADS = 96, FLATS = 96, TRIS = 12, ICONS = 40, PANELS = 72, CURSORS = 2, LIST = 984 };
// The panel is centred: 16 + 288 leaves 16 pixels on the right of a 320 wide picture. Rows run
// from 26 to 294 inside it.
enum { PANEL_X = 16, PANEL_Y = 2, PANEL_W = 288, PANEL_H = 236, ROW_X = 26, ROW_W = 268, LABEL_X = 44 };
enum { VALUE_X = 146, BAR_X = 156, BAR_W = 96, ROW_STEP = 12, TAB_Y = 3, TAB_H = 17, TAB_ROOM = 272 };
enum { PAL_LABEL = 0, PAL_VALUE = 1, PAL_SELECTED = 3, PAL_MESSAGE = 5, PAL_DIM = 7, ICON_SIZE = 14 };
enum { GLYPH_QUESTION = 226, GLYPH_BANG = 227, ICON_DOT = 4, ICON_DASH = 12, SPACE_ADVANCE = 5 };

struct Rgb {
    uint8_t r, g, b;
};
const Rgb LINE = {96, 128, 192}, BAR_TOP = {48, 80, 160}, BAR_BOTTOM = {24, 40, 104}, WHITE = {255, 255, 255};

// One frame's drawing. The list points into the pools and the GPU chain runs through the
// primitives themselves, so they have to stay in place until they are drawn.
struct Build {
    POLY_FT4 glyphs[GLYPHS];
    POLY_G4 grads[GRADS];
    POLY_F4 flats[FLATS];
    POLY_F3 tris[TRIS];
    POLY_FT4 icons[ICONS];
    POLY_FT4 panels[PANELS];
    POLY_FT4 cursors[CURSORS];
    int nGlyphs, nGrads, nFlats, nTris, nIcons, nPanels, nCursors;
    void* list[LIST];
    int nList;
    OT_TAG ot[2];
    DRAWENV env;
} B;

int gFramesOpen;  // 0 while closed
TmLayout gTouch;

void start() {
    B.nGlyphs = B.nGrads = B.nFlats = B.nTris = B.nIcons = B.nPanels = B.nCursors = 0;
    B.nList = 0;
}

template <typename P>
P* take(P* pool, int* used, int cap) {
    // The list has a limit of its own because it is shorter than the pools together: 768 + 96 + 96
    // + 12 + 40 + 72 + 2 is 1086, against 984 places. Both limits are tested before either count
    // moves, so a refused primitive leaves no hole.
    if (*used >= cap || B.nList >= LIST) return nullptr;
    P* p = &pool[(*used)++];
    // From here on the primitive is part of the frame, so the caller has to fill it in; otherwise
    // the chain would carry an earlier frame's contents.
    B.list[B.nList++] = p;
    return p;
}

void flat(int x, int y, int w, int h, Rgb c) {
    if (w <= 0 || h <= 0) return;
    POLY_F4* p = take(B.flats, &B.nFlats, FLATS);
    if (!p) return;
    setPolyF4(p);
    setRGB0(p, c.r, c.g, c.b);
    setXYWH(p, x, y, w, h);
}

void gradient(int x, int y, int w, int h, Rgb top, Rgb bottom) {
    if (w <= 0 || h <= 0) return;
    POLY_G4* p = take(B.grads, &B.nGrads, GRADS);
    if (!p) return;
    setPolyG4(p);
    // Corners 0 and 1 are the top edge, 2 and 3 the bottom edge, so the colour runs downwards.
    setRGB0(p, top.r, top.g, top.b);
    setRGB1(p, top.r, top.g, top.b);
    setRGB2(p, bottom.r, bottom.g, bottom.b);
    setRGB3(p, bottom.r, bottom.g, bottom.b);
    setXYWH(p, x, y, w, h);
}

void triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
    POLY_F3* p = take(B.tris, &B.nTris, TRIS);
    if (!p) return;
    setPolyF3(p);
    setRGB0(p, WHITE.r, WHITE.g, WHITE.b);
    setXY3(p, x0, y0, x1, y1, x2, y2);
}

// Left (dir -1) or right (+1): 6 wide, 8 high.
void arrow(int x, int y, int dir) {
    if (dir < 0)
        triangle(x + 6, y, x + 6, y + 8, x, y + 4);
    else
        triangle(x, y, x, y + 8, x + 6, y + 4);
}

// Up (dir -1) or down (+1): 8 wide, 6 high.
void arrowV(int x, int y, int dir) {
    if (dir < 0)
        triangle(x, y + 6, x + 8, y + 6, x + 4, y);
    else
        triangle(x, y, x + 8, y, x + 4, y + 6);
}

void texQuad(POLY_FT4* p, int x, int y, int w, int h, int u, int v, int sw, int sh, uint16_t tpage, uint16_t clut) {
    setPolyFT4(p);
    // 128 is the neutral brightness for a textured primitive: the texture keeps its own colours.
    setRGB0(p, 128, 128, 128);
    setXYWH(p, x, y, w, h);
    // Texture coordinates are 8 bits wide. A 14 wide cell at u 242 would end at 256 and wrap to 0,
    // so the far edge stops at 255.
    int u1 = u + sw > 255 ? 255 : u + sw, v1 = v + sh > 255 ? 255 : v + sh;
    setUV4(p, u, v, u1, v, u, v1, u1, v1);
    p->tpage = tpage;
    p->clut = clut;
}

// The art is a 4-bit texture, so row picks the palette line below ART_Y that colours it.
void artQuad(POLY_FT4* pool, int* used, int cap, int x, int y, int w, int h, int u, int v, int sw, int sh, int row) {
    POLY_FT4* p = take(pool, used, cap);
    if (p) texQuad(p, x, y, w, h, u, v, sw, sh, getTPage(0, 0, ART_PAGE_X, ART_PAGE_Y), getClut(ART_X, ART_Y + row));
}

// Whether the font has a glyph of its own for c: any other is drawn as
// its question mark.
bool ownGlyph(char c) {
    return c == ' ' || c == '.' || c == '-' || c == '!' || c == '?' || (c >= '0' && c <= '9') ||
           (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The glyph row a character draws with, null for a space.
const Glyph* glyphOf(char c) {
    const TextStyle& s = FONT.styles[1];
    // With no glyph table each character counts as a space, so measuring and drawing still agree.
    if (c == ' ' || !s.glyphs) return nullptr;
    // Digits take glyphs 0 to 9, capitals 10 to 35 and small letters 36 to 61, so 'C' is 12 and
    // 'c' is 38. The dot and dash come from the icon table, where number 4 means index 3; without
    // that table they fall back to glyph 0.
    const Glyph* g;
    if (c == '.' || c == '-')
        g = s.icons ? &s.icons[(c == '.' ? ICON_DOT : ICON_DASH) - 1] : &s.glyphs[0];
    else if (!ownGlyph(c))
        g = &s.glyphs[GLYPH_QUESTION];
    else if (c >= '0' && c <= '9')
        g = &s.glyphs[c - '0'];
    else if (c >= 'A' && c <= 'Z')
        g = &s.glyphs[10 + c - 'A'];
    else if (c >= 'a' && c <= 'z')
        g = &s.glyphs[36 + c - 'a'];
    else
        g = &s.glyphs[c == '!' ? GLYPH_BANG : GLYPH_QUESTION];
    // A glyph on the empty page is replaced by glyph 0, the one for '0'.
    return g->page == FONT_PAGE_EMPTY ? &s.glyphs[0] : g;
}

// This has to be the same step that text moves by, since centring relies on textWidth matching
// what text draws.
int advance(char c) {
    const Glyph* g = glyphOf(c);
    return g ? g->dx + g->advance : SPACE_ADVANCE;
}

int textWidth(const char* t) {
    int w = 0;
    for (; *t; t++) w += advance(*t);
    return w;
}

// Whether each character of t is drawn as itself: a path or a name with
// one the font lacks would show question marks.
int drawable(const char* t) {
    for (; *t; t++)
        if (!ownGlyph(*t)) return 0;
    return 1;
}

int text(int x, int y, const char* t, int palette) {
    int start = x;
    for (; *t; t++) {
        const Glyph* g = glyphOf(*t);
        if (!g) {
            x += SPACE_ADVANCE;
            continue;
        }
        POLY_FT4* p = take(B.glyphs, &B.nGlyphs, GLYPHS);
        // With the pool full the glyph is skipped but x still moves on, so the returned width
        // stays equal to textWidth.
        if (p)
            texQuad(p, x + g->dx, y + g->dy, g->w, g->h, g->u, g->v, g->w, g->h,
                    getTPage(0, 0, FONT_IMAGE_X + 64 * g->page, FONT_IMAGE_Y),
                    getClut(FONT_IMAGE_X + g->clutX, palette + g->clutY));
        x += g->dx + g->advance;
    }
    return x - start;
}

void textCentred(int cx, int y, const char* t, int palette) { text(cx - textWidth(t) / 2, y, t, palette); }

// An action row's value begins at 156; the panel's rows end at ROW_X + ROW_W.
enum { ACTION_VALUE_X = 156, TEXT_MARGIN = 2 };

void icon(int x, int y, int cell) {
    int u, v;
    if (!promptIconUV(cell, &u, &v)) return;
    POLY_FT4* p = take(B.icons, &B.nIcons, ICONS);
    // Mode 2 is 15-bit direct colour, so the icon needs no palette and its clut is 0.
    if (p)
        texQuad(p, x, y, ICON_SIZE, ICON_SIZE, u, v, ICON_SIZE, ICON_SIZE, getTPage(2, 0, ART_PAGE_X, ART_PAGE_Y), 0);
}

// Cuts the frame from the art in slices when it is ready, else builds one from a gradient and flat
// bars.
void drawWindow(int x, int y, int w, int h) {
    if (artReady()) {
        const MfPart* a = artPanel();
        MfSlice s[MF_SLICES];
        int n = mfSlice9(w, h, a->w, a->h, 4, 6, 4, 6, s);
        for (int i = 0; i < n; i++)
            artQuad(B.panels, &B.nPanels, PANELS, x + s[i].dx, y + s[i].dy, s[i].dw, s[i].dh, a->u + s[i].sx,
                    a->v + s[i].sy, s[i].sw, s[i].sh, ART_PANEL_CLUT_ROW);
        return;
    }
    if (w <= 7) return;
    const Rgb edge = {184, 208, 255}, top = {20, 32, 96}, bottom = {8, 16, 56};
    gradient(x + 1, y + 1, w - 2, h - 2, top, bottom);
    flat(x + 2, y + 1, w - 4, 1, top);
    flat(x + 2, y + h - 2, w - 4, 1, bottom);
    // The edges stop 2 pixels short of the corners, and the four single pixels below join them
    // diagonally, which rounds the frame.
    flat(x + 2, y, w - 4, 1, edge);
    flat(x + 2, y + h - 1, w - 4, 1, edge);
    flat(x, y + 2, 1, h - 4, edge);
    flat(x + w - 1, y + 2, 1, h - 4, edge);
    flat(x + 1, y + 1, 1, 1, edge);
    flat(x + w - 2, y + 1, 1, 1, edge);
    flat(x + 1, y + h - 2, 1, 1, edge);
    flat(x + w - 2, y + h - 2, 1, 1, edge);
}

void drawCursor(int x, int y) {
    if (!artReady()) {
        arrow(x + 1, y + 2, 1);
        return;
    }
    const MfCursorFrame* f = artCursor(mfCursorFrame(gFramesOpen));
    artQuad(B.cursors, &B.nCursors, CURSORS, x + f->dx, y + f->dy, f->w, f->h, f->u, f->v, f->w, f->h,
            ART_CURSOR_CLUT_ROW);
}

// Both arrows shift by the same amount in opposite directions, so they move as mirror images about
// the value.
void cycleArrows(int leftX, int rightX, int y) {
    int off = mfArrowOffset(gFramesOpen);
    arrow(leftX - off, y, -1);
    arrow(rightX + off, y, 1);
}

void drawTabs() {
    int widths[CS_TAB_COUNT], x[CS_TAB_COUNT], w[CS_TAB_COUNT], first = 0;
    for (int t = 0; t < CS_TAB_COUNT; t++) widths[t] = textWidth(csTabName(t));
    int shown = mfTabWindow(widths, CS_TAB_COUNT, csTab(), TAB_ROOM, 5, 3, 9, &first);
    int at = 24, room = TAB_ROOM;
    // With tabs left out, 9 pixels on either side go to the arrows: 33 is 24 + 9 and 254 is 272 -
    // 18. An arrow appears just on a side that has hidden tabs.
    if (shown < CS_TAB_COUNT) {
        if (first > 0) arrow(25, 8, -1);
        if (first + shown < CS_TAB_COUNT) arrow(24 + TAB_ROOM - 7, 8, 1);
        at = 33;
        room = 254;
    }
    // x and w are filled from 0 for the shown tabs alone, so below i is a place on the line and
    // first + i the tab's number.
    mfTabLayout(widths + first, shown, room, 5, 3, x, w);
    flat(26, 20, 268, 1, LINE);
    gTouch.tabCount = 0;
    for (int i = 0; i < shown; i++) {
        int tab = first + i, tx = at + x[i];
        drawWindow(tx, TAB_Y, w[i], TAB_H);
        gTouch.tabs[gTouch.tabCount++] = TmTab{tab, tx, w[i]};
        int current = tab == csTab();
        if (current) {
            gradient(tx + 3, 6, w[i] - 6, 11, BAR_TOP, BAR_BOTTOM);
            flat(tx + 4, 16, w[i] - 8, 1, Rgb{248, 224, 80});
        }
        textCentred(tx + w[i] / 2, 5, csTabName(tab), current ? PAL_SELECTED : PAL_DIM);
    }
}

void drawDevices() {
    const char* names[2] = {"Keyboard", "Controller"};
    int w0 = textWidth(names[0]), w1 = textWidth(names[1]);
    int total = w0 + 24 + w1, x = 160 - total / 2;
    text(x, 24, names[0], csDevice() == 0 ? PAL_SELECTED : PAL_DIM);
    text(x + w0 + 24, 24, names[1], csDevice() == 1 ? PAL_SELECTED : PAL_DIM);
    // An arrow is 6 wide, so x - 14 and x + total + 8 both leave 8 pixels to the text.
    cycleArrows(x - 14, x + total + 8, 26);
    flat(26, 38, 268, 1, LINE);
    gTouch.deviceOn = 1;
    gTouch.deviceY = 23;
    gTouch.deviceH = 12;
}

void drawValue(int tab, int row, int y, int selected) {
    char buf[64];
    int kind = csRowKind(tab, row);
    int pal = selected ? PAL_SELECTED : PAL_VALUE;
    csRowValue(tab, csDevice(), row, buf, sizeof buf);
    if (tab == 0) {
        // Kind 0 on the controls tab is a binding row; the other rows there have no value to show.
        if (kind != 0) return;
        if (csWaitingRow() == row) {
            text(156, y, buf, PAL_SELECTED);
            return;
        }
        if (csDevice() == 1) {
            InputCfg cfg;
            inputCfgCurrent(&cfg);
            int code = *inputCfgSlot(&cfg, INPUT_DEV_PAD, csRowSlot(row));
            // A negative code, or one with the axis bit, skips the icon lookup and ends up as
            // plain text.
            int cell = code >= 0 && !(code & PSYX_PAD_AXIS) ? promptIconPad(inputIconFamily(), code) : -1;
            if (cell >= 0) {
                icon(156, y - 1, cell);
                text(174, y, buf, pal);
                return;
            }
        }
        text(156, y, buf, pal);
        return;
    }
    if (kind == CS_NUMBER) {
        flat(156, y + 4, 96, 5, Rgb{48, 64, 128});
        flat(157, y + 5, 94, 3, Rgb{12, 20, 48});
        int fraction = csRowFraction(tab, row);
        // The fraction is in thousandths of 94 pixels, so 500 fills 47. A row without a usable
        // range gives -1 and leaves the bar empty.
        if (fraction > 0) flat(157, y + 5, fraction * 94 / 1000, 3, selected ? Rgb{248, 224, 80} : Rgb{144, 176, 255});
        int w = text(260, y, buf, pal);
        if (selected) cycleArrows(147, 263 + w, y + 2);
    } else if (kind == CS_TOGGLE || kind == CS_CHOICE) {
        // A selected value moves 10 pixels right to make room for the 6 pixel arrow and a gap of
        // 4.
        int x = selected ? 166 : 156;
        int off = !selected && kind == CS_TOGGLE && strcmp(buf, "Off") == 0;
        int w = text(x, y, buf, off ? PAL_DIM : pal);
        if (selected) cycleArrows(156, x + w + 4, y + 2);
    } else if (kind == CS_ACTION && buf[0]) {
        text(ACTION_VALUE_X, y, buf, PAL_SELECTED);
    }
}

// One help-line item: a prompt (icon, or its text) or plain text. Returns
// its width; draws only when asked.
int prompt(int x, int y, int action, bool draw) {
    const char* t;
    int cell = promptIconAction(inputDeviceCurrent() == 0, inputIconFamily(), action, &t);
    if (cell >= 0) {
        if (draw) icon(x, y - 1, cell);
        return ICON_SIZE;
    }
    // Both ways give the same width, which helpLine's measuring pass depends on.
    return draw ? text(x, y, t, PAL_DIM) : textWidth(t);
}

// Lays out the help line and returns its width. buildScreen calls it twice: first with draw false
// to measure, then with draw true from the centred start.
int helpLine(int x, bool draw) {
    int start = x, y = 221, tab = csTab(), row = csCursor();
    int kind = csTabRowCount(tab) > 0 ? csRowKind(tab, row) : -1;
    // The controls tab numbers its kinds 0 and 1 in its own way, so it is ruled out before the CS_
    // kinds are compared.
    bool changing = tab != 0 && (kind == CS_TOGGLE || kind == CS_CHOICE || kind == CS_NUMBER);
    auto words = [&](const char* t) { x += draw ? text(x, y, t, PAL_DIM) : textWidth(t); };
    x += prompt(x, y, 0, draw);
    x += prompt(x, y, 1, draw);
    words(" Tab  ");
    if (changing) {
        x += prompt(x, y, 5, draw);
        x += prompt(x, y, 6, draw);
        words(" Change  ");
    } else if (kind >= 0) {
        x += prompt(x, y, 2, draw);
        words(tab == 0 && kind == 0 ? " Bind  " : " Select  ");
    }
    x += prompt(x, y, 3, draw);
    words(" Back");
    if (!changing) {
        words("  ");
        x += prompt(x, y, 4, draw);
        words(" Close");
    }
    return x - start;
}

void drawRows() {
    int tab = csTab(), count = csTabRowCount(tab), top = csTabWindowTop(tab);
    int end = tab == CS_MODS_TAB && count - top > CS_TAB_ROWS ? top + CS_TAB_ROWS : count;
    gTouch.rowCount = 0;
    for (int row = top; row < end; row++) {
        int i = row - top;
        // The controls tab starts 12 pixels lower because the device line sits above it, and its
        // last two rows drop 2 more: row 10 is at 160, row 11 at 174.
        int y = tab != 0 ? 12 * i + 28 : row <= 10 ? 12 * i + 40 : 12 * i + 42;
        int selected = row == csCursor();
        // Touch gets the row's real number, not its place in the window, and whether it is a
        // number row with a bar.
        if (gTouch.rowCount < TM_ROWS)
            gTouch.rows[gTouch.rowCount++] = TmRow{row, y - 1, 12, tab != 0 && csRowKind(tab, row) == CS_NUMBER};
        if (selected) {
            // The bar goes in before the cursor and the label so that they paint over it.
            gradient(26, y - 1, 268, 12, BAR_TOP, BAR_BOTTOM);
            drawCursor(29, y);
        }
        char label[64];
        csRowLabel(tab, row, label, sizeof label);
        text(LABEL_X, y, label, selected ? PAL_SELECTED : PAL_LABEL);
        drawValue(tab, row, y, selected);
    }
    if (top > 0) arrowV(282, 29, -1);
    if (end < count) arrowV(282, 186, 1);
}

void buildScreen() {
    gFramesOpen++;
    int level = mfOpenLevel(gFramesOpen);
    leaseEnsure(LEASE_ICONS);
    if (artReady()) leaseEnsure(LEASE_ART);
    start();
    // Until the opening is complete a narrower panel grows from the middle, without text and
    // without a touch layout.
    if (level < MF_FULL) {
        int w = level * PANEL_W / MF_FULL;
        drawWindow((PANEL_W - w) / 2 + PANEL_X, PANEL_Y, w, PANEL_H);
        touchMenuLayout(nullptr);
        return;
    }
    // The reset comes first because drawDevices runs on the controls tab alone; its fields would
    // otherwise live on after a change of tab.
    gTouch = TmLayout{};
    gTouch.valid = 1;
    gTouch.frameW = 320;
    gTouch.frameH = 240;
    gTouch.panelX = PANEL_X;
    gTouch.panelY = PANEL_Y;
    gTouch.panelW = PANEL_W;
    gTouch.panelH = PANEL_H;
    gTouch.tabY = TAB_Y;
    gTouch.tabH = TAB_H;
    gTouch.rowX = ROW_X;
    gTouch.rowW = ROW_W;
    gTouch.valueX = VALUE_X;
    gTouch.barX = BAR_X;
    gTouch.barW = BAR_W;
    gTouch.rowStep = ROW_STEP;
    drawWindow(PANEL_X, PANEL_Y, PANEL_W, PANEL_H);
    drawTabs();
    int tab = csTab();
    if (tab == 0) drawDevices();
    if (csTabRowCount(tab) <= 0) textCentred(160, 100, "Coming soon", PAL_DIM);
    drawRows();
    flat(26, 204, 268, 1, LINE);
    char desc[CS_DESC_MAX + 1];
    // A message takes the place of the row's description until it is cleared.
    if (csMessage()[0])
        textCentred(160, 207, csMessage(), PAL_MESSAGE);
    else if (csTabRowCount(tab) > 0 && csRowDesc(tab, csCursor(), desc, sizeof desc) >= 0)
        textCentred(160, 207, desc, PAL_VALUE);
    helpLine(160 - helpLine(0, false) / 2, true);
    touchMenuLayout(&gTouch);
}

// The number ends at x 312 whatever its width, with 4 pixels of box on either side: a width of 20
// gives a box from 288 to 316.
void fpsCounter(int fps) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", fps);
    int w = textWidth(buf);
    flat(308 - w, 3, w + 8, 14, Rgb{8, 16, 48});
    text(312 - w, 4, buf, PAL_LABEL);
}

// Undoes what an open screen set up. The count of 0 makes the next opening animate from the start.
void closedFrame() {
    touchMenuLayout(nullptr);
    leasesRelease();
    gFramesOpen = 0;
}

}  // namespace

void controlsScreenDraw() {
    // Called ahead of the early returns so that it runs on each call, whichever way the frame
    // goes.
    int fps = optionsFpsFrame();
    start();
    // A movie hides the screen even while it is open; the frame count goes back to 0, so the
    // opening plays again afterwards.
    if (hostVideoActive()) {
        closedFrame();
        return;
    }
    if (csIsOpen()) {
        buildScreen();
    } else {
        closedFrame();
        if (fps < 0) return;
        fpsCounter(fps);
    }
    // The linking below needs a first primitive.
    if (B.nList == 0) return;
    SetDefDrawEnv(&B.env, 0, 0, 320, 240);
    B.env.dfe = 1;
    // Without a background clear the game's picture stays under the panel; dfe lets the drawing
    // reach the area on display.
    B.env.isbg = 0;
    PutDrawEnv(&B.env);
    ClearOTag(B.ot, 2);
    // Each primitive is linked to the next in list order and the whole chain then hangs from one
    // table entry, which keeps the painting order.
    for (int i = 0; i + 1 < B.nList; i++) catPrim(B.list[i], B.list[i + 1]);
    addPrims(&B.ot[0], B.list[0], B.list[B.nList - 1]);
    DrawOTag(B.ot);
}

int csValueFits(const char* t) {
    // 156 plus the width may reach 294 - 2, so a value has at most 136 pixels.
    return drawable(t) && ACTION_VALUE_X + textWidth(t) <= ROW_X + ROW_W - TEXT_MARGIN;
}

int csDescFits(const char* t) {
    // Two margins off 268 leave 264 pixels.
    return drawable(t) && strlen(t) <= CS_DESC_MAX && textWidth(t) <= ROW_W - 2 * TEXT_MARGIN;
}

int csDrawCount() { return B.nList; }
int csDrawFramesOpen() { return gFramesOpen; }
