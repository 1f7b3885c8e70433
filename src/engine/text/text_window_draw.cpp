// One drawing pass of a text window: reading the main text up to the typed
// limit, carrying out its codes and drawing each glyph as a sprite (or, when
// scaled, as a quad about the pivot).
#include "engine/text_window.h"

namespace {

int32_t glyphAdvance(const TextBuffer* text) { return text->sjis ? 2 : 1; }

// The pair of bytes a page break leaves at the start of a page that only
// reaches the end: passed over, so that the pass reaches the end.
bool isPageBreakRemnant(const TextBuffer* text, int32_t kind) {
    return !text->sjis && kind == CHAR_NONE && text->data[text->pos] == CHAR_NONE;
}

// Carries out one control code and moves past it if the handler asks. TEXT_SKIP is taken out of
// the answer because the loop in textWindowDraw compares it with whole values.
int32_t runControl(TextWindow* w, TextBuffer* main, TextDraw* draw, int32_t op) {
    // In two-byte text only the new line has a meaning of its own, and it spans a single byte;
    // other operations go to the default handler.
    if (main->sjis) {
        if (op == 1) {
            int32_t answer = textCodeNewLine(w, main, draw);
            if (answer & TEXT_SKIP) main->pos += 1;
            return answer & ~TEXT_SKIP;
        }
        int32_t answer = textCodeDefault(w, main, draw);
        if ((answer & TEXT_SKIP) && op < FONT_CODE_OPS) main->pos += FONT_CODE_LENGTHS[op];
        return answer & ~TEXT_SKIP;
    }
    // Operations past the table's last slot end the text.
    if (op >= FONT_CODE_OPS - 1) {
        w->finished = 1;
        return TEXT_NOTHING;
    }
    TextCodeHandler handler = TEXT_CODE_HANDLERS[op] ? TEXT_CODE_HANDLERS[op] : textCodeDefault;
    int32_t answer = handler(w, main, draw);
    if (answer & TEXT_SKIP) main->pos += FONT_CODE_LENGTHS[op];
    return answer & ~TEXT_SKIP;
}

// Reads one character or code at the main position and tells the loop whether to count it, draw
// it, or stop.
int32_t readMain(TextWindow* w, TextBuffer* main, TextDraw* draw) {
    // Position len itself is allowed: the closing zero lies there and ends the text through the
    // switch.
    if (main->pos < 0 || main->pos > main->len) {
        w->finished = 1;
        return TEXT_NOTHING;
    }
    uint16_t c = decodeChar(main->data + main->pos, (uint8_t)(main->sjis != 0), w->style);
    int32_t kind = c >> 8, arg = c & 0xFF;
    draw->code = (int16_t)arg;
    draw->kind = (int16_t)kind;
    switch (kind) {
    case CHAR_GLYPH:
    case CHAR_NONE: {
        bool remnant = isPageBreakRemnant(main, kind);
        draw->glyph = textWindowRow(w, kind, arg);
        main->pos += glyphAdvance(main);
        // The pair left by a page break is consumed without being drawn or counted.
        return remnant ? TEXT_NOTHING : TEXT_COUNT_DRAW;
    }
    case CHAR_ICON:
        draw->glyph = textWindowRow(w, kind, arg);
        main->pos += 2;
        return TEXT_COUNT_DRAW;
    case CHAR_CONTROL:
        return runControl(w, main, draw, arg);
    default:
        w->finished = 1;
        main->pos += 1;
        return TEXT_NOTHING;
    }
}

// Sprites carry no texture page of their own. addPrim puts a primitive in front of those already
// in the slot, so the page must be added after its sprite to take effect before it.
void linkPage(TextWindow* w, TextDraw* draw, int32_t page) {
    DR_TPAGE* t = (DR_TPAGE*)draw->prim;
    draw->prim += sizeof(DR_TPAGE);
    SetDrawTPage(t, 0, 1, textWindowPage(w, page));
    addPrim(draw->ot, t);
}

}  // namespace

// Packs the texture page word: x in steps of 64, bits 8 and 9 of y, and the blend rate in bits 5
// and 6. With texX 640, page 1, y 256 and rate 1: 704 >> 6 is 11, plus 0x10 and 0x20, gives 0x3B.
uint16_t textWindowPage(const TextWindow* w, int32_t page) {
    int32_t x = w->texX + page * 64, y = w->texY;
    // The blend is a signed byte, so it is compared as unsigned. An opaque window gets rate 1,
    // which has no effect while semi-transparency is off.
    int32_t rate = (uint8_t)w->blend == TEXT_BLEND_OPAQUE ? 1 : w->blend & 3;
    return (uint16_t)(((y >> 4) & 0x10) | ((x >> 6) & 0xF) | ((y << 2) & 0x800) | rate << 5);
}

// Glyph codes count from 4 and icon codes from 1: glyph code 7 is row 3, icon 1 is row 0. A code
// beyond the style's count or the table's size gives the first glyph, so the result is never null.
const Glyph* textWindowRow(const TextWindow* w, int32_t kind, int32_t arg) {
    const TextStyle* s = w->style;
    if (kind == CHAR_GLYPH && arg >= 4 && arg < s->glyphCount && arg - 4 < FONT_GLYPH_ROWS) return &s->glyphs[arg - 4];
    if (kind == CHAR_ICON && arg >= 1 && arg <= s->iconCount && arg <= FONT_ICON_ROWS) return &s->icons[arg - 1];
    return &s->glyphs[0];
}

void textWindowDrawGlyph(TextWindow* w, TextDraw* draw, const Glyph* row) {
    if (row->page == FONT_PAGE_EMPTY) row = &w->style->glyphs[0];
    // The row really used is handed back, because the caller takes its texture page from here.
    draw->glyph = row;
    bool semi = (uint8_t)w->blend != TEXT_BLEND_OPAQUE;
    // Before the disc's font is installed even row 0 is an empty slot.
    if (row->page != FONT_PAGE_EMPTY) {
        int32_t px = w->cursorX + w->x + row->dx, py = w->cursorY + w->y + row->dy;
        int32_t clutX = w->texX + row->clutX;
        // The palette number moves down that many rows. The word holds y above six bits of x / 16:
        // x 640 and y 480 give 480 * 64 + 40 = 30760.
        uint16_t clut = (uint16_t)((w->texY + row->clutY + w->palette) << 6 | ((clutX >> 4) & 0x3F));
        if (!w->scaled) {
            SPRT* s = (SPRT*)draw->prim;
            draw->prim += sizeof(SPRT);
            setSprt(s);
            setSemiTrans(s, semi);
            setRGB0(s, 128, 128, 128);
            setXY0(s, (short)px, (short)py);
            setUV0(s, row->u, row->v);
            setWH(s, row->w, row->h);
            s->clut = clut;
            addPrim(draw->ot, s);
            linkPage(w, draw, row->page);
        } else {
            POLY_FT4* q = (POLY_FT4*)draw->prim;
            draw->prim += sizeof(POLY_FT4);
            setPolyFT4(q);
            setSemiTrans(q, semi);
            setRGB0(q, 128, 128, 128);
            // Corners go top left, top right, bottom left, bottom right, the order a POLY_FT4
            // needs; the texture coordinates below follow it.
            const int32_t cx[4] = {px, px + row->w, px, px + row->w};
            const int32_t cy[4] = {py, py, py + row->h, py + row->h};
            short* xy[4][2] = {{&q->x0, &q->y0}, {&q->x1, &q->y1}, {&q->x2, &q->y2}, {&q->x3, &q->y3}};
            for (int k = 0; k < 4; k++) {
                // Each corner is taken relative to the pivot, turned and scaled, then moved back.
                // ApplyMatrixSV applies no translation, so the pivot must be added again.
                SVECTOR in = {(short)(cx[k] - w->pivotX), (short)(cy[k] - w->pivotY), 0, 0};
                SVECTOR out;
                ApplyMatrixSV(&w->mat, &in, &out);
                *xy[k][0] = (short)(out.vx + w->pivotX);
                *xy[k][1] = (short)(out.vy + w->pivotY);
            }
            // Ends on the glyph's last texel: u 240 with width 16 gives 255, where 256 would wrap
            // to 0 in a byte.
            uint8_t u1 = (uint8_t)(row->u + row->w - 1), v1 = (uint8_t)(row->v + row->h - 1);
            setUV4(q, row->u, row->v, u1, row->v, row->u, v1, u1, v1);
            q->tpage = textWindowPage(w, row->page);
            q->clut = clut;
            addPrim(draw->ot, q);
        }
    }
    // Outside the test above, so an empty slot still moves the cursor.
    w->cursorX = (int16_t)(w->cursorX + (w->fixedSpacing ? w->spacingX : row->dx + row->advance));
}

void textWindowDraw(TextWindow* w) {
    TextBuffer* main = &w->text[0];
    if (!main->data) {
        w->visible = 0;
        return;
    }
    // Sub-texts are read from their beginning in every pass; textCodeInsert moves these positions.
    for (TextBuffer& t : w->text) t.pos = 0;
    w->finished = 0;
    // Starting left of the window's x by the measured width makes the first line end there.
    w->cursorX = (int16_t)-w->alignWidth;
    w->cursorY = 0;
    TextDraw draw = {};
    if (w->scaled) {
        // Nothing is drawn at scale zero, and finished stays 0.
        if (w->scale.vx == 0 && w->scale.vy == 0) return;
        if (w->scale.vx == 4096 && w->scale.vy == 4096) {
            // Full size goes back to plain sprites, which also means the rotation is not applied.
            w->scaled = 0;
        } else {
            RotMatrixYXZ(&w->rot, &w->mat);
            ScaleMatrix(&w->mat, &w->scale);
        }
    }
    draw.layer = GFX.funcs.getLayer(w->layerId);
    if (!draw.layer) return;
    draw.ot = draw.layer->getOtEntry(draw.layer, w->depth);
    draw.prim = (uint8_t*)GFX.funcs.getPrim();
    main->pos = w->start;
    const Glyph* last = nullptr;
    int32_t counted = 0;
    uint8_t* runStart = draw.prim;
    // The limit counts characters from the page start. A start beyond visibleEnd gives a negative
    // count and draws nothing.
    while (counted < (int32_t)w->visibleEnd - w->start && !w->finished) {
        // The write position may change here, so fetch it before each primitive and do not keep
        // older copies.
        draw.prim = gfxPrimRun(draw.prim, &runStart);
        int32_t answer = readMain(w, main, &draw);
        if (answer == TEXT_END_PASS) {
            // Every way out after getPrim must hand the position back, or the primitives written
            // here could be overwritten by the next user.
            GFX.funcs.setPrim(draw.prim);
            return;
        }
        if (answer == TEXT_COUNT_DRAW || answer == TEXT_COUNT) counted++;
        if (answer == TEXT_COUNT_DRAW || answer == TEXT_DRAW) {
            textWindowDrawGlyph(w, &draw, draw.glyph);
            if (draw.glyph->page != FONT_PAGE_EMPTY) last = draw.glyph;
        }
    }
    if (!w->scaled && last) linkPage(w, &draw, last->page);
    GFX.funcs.setPrim(draw.prim);
}
