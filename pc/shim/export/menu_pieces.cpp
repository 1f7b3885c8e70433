// The pieces of a sprite sheet: one per distinct rectangle and palette, in
// the order frames first draw them, each cut from the pages as an indexed PNG
// with the palette the game draws it with, and the JSON document that lists
// them all (the ones that cannot be cut too, with the reason).
#include "pc/menu_export.h"

#include "pc/json_out.h"
#include "pc/menu_spec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One draw of a piece: slot is the part's index within its frame, x and y where it lands, and rate
// the frame's blend value, which blendName turns into a word.
struct Use {
    int frame, slot, x, y, rate;
};

// row, frame and slot are those of the first draw, and frame and slot make the PNG's name. why is
// null until a cut or a PNG fails and then points at a string literal, so it is not freed. The use
// array is on the heap and belongs to the piece: nUse entries filled, room for capUse.
struct Piece {
    ImgPart part;
    int row, frame, slot;
    const char* why;
    int outside;
    Use* use;
    int nUse, capUse;
};

struct Pieces {
    Piece* v;
    int n, cap;
};

// The use arrays go before the array that holds their pointers. A list that collect left half
// filled can be passed too, since a piece enters it with a null use. The list is empty afterwards,
// so a second call does nothing.
void piecesFree(Pieces* ps) {
    for (int i = 0; i < ps->n; i++) free(ps->v[i].use);
    free(ps->v);
    *ps = Pieces{};
}

// The palette line is compared as the sum of clutY and row: clutY 480 with row 2 and clutY 482
// with row 0 draw with the same palette and count as one piece.
bool samePiece(const Piece& p, const ImgPart& q, int row) {
    return p.part.u == q.u && p.part.v == q.v && p.part.w == q.w && p.part.h == q.h && p.part.mode == q.mode &&
           p.part.clutX == q.clutX && p.part.clutY + p.row == q.clutY + row;
}

// 0, or -1 when memory ran out.
int collect(const uint8_t* sheet, size_t len, Pieces* ps) {
    *ps = Pieces{};
    const int frames = imgSheetFrameCount(sheet, len);
    for (int f = 0; f < frames; f++) {
        ImgFrame fr;
        // A frame or part that cannot be read is skipped, not an error. The slot number k still
        // counts it, so the parts after it keep their slots.
        if (imgSheetFrame(sheet, len, f, &fr) != 0) continue;
        for (int k = 0; k < fr.parts; k++) {
            int index = 0, x = 0, y = 0;
            ImgPart part;
            if (imgSheetFramePart(sheet, len, f, k, &index, &x, &y) != 0 ||
                imgSheetPart(sheet, len, index, &part) != 0)
                continue;
            // A linear search from the front; new pieces go on the end, which keeps the list in
            // first-draw order.
            int at = 0;
            while (at < ps->n && !samePiece(ps->v[at], part, fr.row)) at++;
            if (at == ps->n) {
                if (!menuGrow(&ps->v, &ps->cap, ps->n, 64)) return -1;
                ps->v[ps->n++] = Piece{part, fr.row, fr.id, k, nullptr, 0, nullptr, 0, 0};
            }
            // Taken after the growth above, which can change ps->v; a reference from before it
            // could dangle.
            Piece& p = ps->v[at];
            // On failure here the piece may already be counted with no uses. The list is still
            // whole, and the caller hands it to piecesFree.
            if (!menuGrow(&p.use, &p.capUse, p.nUse, 4)) return -1;
            p.use[p.nUse++] = Use{fr.id, k, x, y, fr.rate};
        }
    }
    return 0;
}

// Cuts one piece: null with the picture, or the reason it cannot be cut.
const char* cut(const ImgPages* pages, const ImgPart& part, int row, ImgPic* pic, int* outside) {
    *pic = ImgPic{};
    *outside = 0;
    // Tested first, so the product of width and height below is above zero.
    if (part.w <= 0 || part.h <= 0) return "empty rectangle";
    uint16_t pal[256];
    if (imgPartPalette(pages, &part, row, pal, nullptr) != 0) return "palette outside the pages";
    uint8_t* px = (uint8_t*)malloc((size_t)part.w * part.h);
    if (!px) return "out of memory";
    int off = 0;
    // off is the number of pixels that fell outside the pages. A 16 by 8 piece is refused at 128,
    // when nothing of it is left; at 127 it is still cut, and the count goes out through outside.
    if (imgPartPixels(pages, &part, px, &off) != 0 || off >= part.w * part.h) {
        free(px);
        return "no pixels on the pages";
    }
    // Mode 1 means 8 bits and 256 colours; any other mode is handled as 4 bits and 16 colours.
    pic->w = part.w, pic->h = part.h, pic->depth = part.mode == 1 ? 8 : 4;
    // The pixels belong to pic from here on, so the caller releases them with imgPicFree.
    pic->px = px;
    pic->nColors = part.mode == 1 ? 256 : 16;
    for (int i = 0; i < pic->nColors; i++) imgColor(pal[i], pic->rgb + 3 * i, &pic->alpha[i]);
    *outside = off;
    return nullptr;
}

// A negative rate means the frame does not blend. Rates above 3 are caught before the table is
// indexed.
const char* blendName(int rate) {
    static const char* const kNames[] = {"average", "add", "subtract", "quarter"};
    if (rate < 0) return "none";
    return rate <= 3 ? kNames[rate] : "unknown";
}

// With a null file the reason is written instead, so p.why must be set whenever there is no file
// name. menuPiecesExport keeps to that.
void pieceJson(std::string* t, const Piece& p, const char* file) {
    if (file)
        jsonAppendf(t, "  {\"file\": \"%s\"", file);
    else {
        *t += "  {\"file\": null, \"unexported\": \"";
        jsonAppendEscaped(t, p.why);
        *t += "\"";
    }
    // A page is 128 pixels wide at 8 bits and 256 at 4 bits, so u 300 lies on page 2 in the first
    // case and page 1 in the second. A negative u is reported as page 0.
    const int per = p.part.mode == 1 ? 128 : 256;
    jsonAppendf(t, ", \"page\": %d, \"u\": %d, \"v\": %d, \"w\": %d, \"h\": %d, \"mode\": \"%s\"",
                p.part.u < 0 ? 0 : p.part.u / per, p.part.u, p.part.v, p.part.w, p.part.h,
                p.part.mode == 1 ? "8bit" : "4bit");
    jsonAppendf(t, ", \"clut\": {\"x\": %d, \"row\": %d, \"page\": %d}", p.part.clutX, p.part.clutY + p.row,
                p.part.clutX < 0 ? 0 : p.part.clutX / 64);
    if (p.outside > 0) *t += ", \"outside\": true";
    *t += ", \"frames\": [";
    for (int u = 0; u < p.nUse; u++)
        jsonAppendf(t, "%s{\"frame\": %d, \"slot\": %d, \"at\": [%d, %d], \"blend\": \"%s\"}", u ? ", " : "",
                    p.use[u].frame, p.use[u].slot, p.use[u].x, p.use[u].y, blendName(p.use[u].rate));
    *t += "]}";
}

// doc->disc goes in unescaped between braces, so it must already be valid JSON members; the other
// strings are escaped. files may be null when there are no pieces, as the loop then does not touch
// it.
std::string docText(const ImgPages* pages, const MenuPieceDoc* doc, const Pieces& ps, char (*files)[24]) {
    std::string t = "{\n \"format\": \"";
    jsonAppendEscaped(&t, doc->format);
    t += "\",\n \"name\": \"";
    jsonAppendEscaped(&t, doc->name);
    jsonAppendf(&t, "\",\n \"disc\": {%s},\n", doc->disc ? doc->disc : "");
    if (doc->unexported) {
        t += " \"unexported\": \"";
        jsonAppendEscaped(&t, doc->unexported);
        t += "\",\n";
    }
    t += " \"pages\": [";
    for (int k = 0; k < imgPagesCount(pages); k++) {
        int w = 0, h = 0;
        // A page without a size is written as null instead of being left out, so a position in the
        // array stays the page's number.
        if (imgPageSize(pages, k, &w, &h) == 0 && w > 0)
            jsonAppendf(&t, "%s[%d, %d]", k ? ", " : "", w, h);
        else
            jsonAppendf(&t, "%snull", k ? ", " : "");
    }
    t += "],\n \"pieces\": [";
    for (int i = 0; i < ps.n; i++) {
        t += i ? ",\n" : "\n";
        pieceJson(&t, ps.v[i], files[i][0] ? files[i] : nullptr);
    }
    t += ps.n ? "\n ],\n \"notes\": \"" : "],\n \"notes\": \"";
    jsonAppendEscaped(&t, doc->notes);
    t += "\"\n}\n";
    return t;
}

}  // namespace

// Frame 7, slot 3 gives f007p03.png, 11 characters, so cap must be at least 12; a name that would
// be cut short returns -1. menuPiecesExport spells the same pattern itself, and the two must stay
// alike.
int menuPieceFile(const MenuPiece* piece, char* out, size_t cap) {
    if (!piece || !out) return -1;
    const int n = snprintf(out, cap, "f%03dp%02d.png", piece->frame, piece->slot);
    return n < 0 || (size_t)n >= cap ? -1 : 0;
}

// Returns the count, 0 for a sheet without pieces, or -1 when memory ran out; out is null in the
// last two cases. Otherwise the malloc'd array passes to the caller, in the order the JSON
// document lists the pieces.
int menuSheetPieces(const uint8_t* sheet, size_t len, MenuPiece** out) {
    *out = nullptr;
    Pieces ps;
    if (collect(sheet, len, &ps) != 0) {
        piecesFree(&ps);
        return -1;
    }
    if (!ps.n) return 0;
    MenuPiece* v = (MenuPiece*)malloc((size_t)ps.n * sizeof *v);
    if (!v) {
        piecesFree(&ps);
        return -1;
    }
    for (int i = 0; i < ps.n; i++) v[i] = MenuPiece{ps.v[i].part, ps.v[i].row, ps.v[i].frame, ps.v[i].slot};
    const int n = ps.n;
    piecesFree(&ps);
    *out = v;
    return n;
}

// Does the whole cut and throws the picture away. The reason is a string literal and outlives it.
const char* menuPieceReason(const ImgPages* pages, const MenuPiece* piece) {
    ImgPic pic;
    int outside = 0;
    const char* why = cut(pages, piece->part, piece->row, &pic, &outside);
    imgPicFree(&pic);
    return why;
}

// When doc->unexported is set the sheet is not read and the document goes out with an empty piece
// list. One failed piece does not stop the rest: the others and the document are still emitted,
// and the result is then -1.
int menuPiecesExport(const ImgPages* pages, const uint8_t* sheet, size_t len, const MenuPieceDoc* doc,
                     MenuEmitFn emit, void* ctx, MenuStats* stats) {
    MenuStats st = {};
    Pieces ps = {};
    char (*files)[24] = nullptr;
    if (!doc->unexported) {
        if (!pages || imgSheetFrameCount(sheet, len) <= 0) return -1;
        // calloc leaves the names empty, which docText reads as a piece without a file.
        if (collect(sheet, len, &ps) != 0 || (ps.n && !(files = (char(*)[24])calloc((size_t)ps.n, 24)))) {
            piecesFree(&ps);
            if (stats) stats->failed++;
            return -1;
        }
    }
    for (int i = 0; i < ps.n; i++) {
        Piece& p = ps.v[i];
        ImgPic pic;
        p.why = cut(pages, p.part, p.row, &pic, &p.outside);
        if (p.why) {
            // A piece that cannot be cut is an expected outcome: it is counted apart from failures
            // and does not turn the result into -1.
            st.unexported++;
            continue;
        }
        char name[24];
        snprintf(name, sizeof name, "f%03dp%02d.png", p.frame, p.slot);
        uint8_t* png = nullptr;
        size_t pngLen = 0;
        if (imgPicToPng(&pic, &png, &pngLen) != 0) {
            p.why = "the PNG could not be made";
            st.failed++;
        } else if (emit(ctx, name, png, pngLen) != 0) {
            st.failed++;
            // why is null on this path, so the name has to be filled in: pieceJson would otherwise
            // write out a null reason.
            snprintf(files[i], 24, "%s", name);
        } else {
            st.pieces++;
            snprintf(files[i], 24, "%s", name);
        }
        free(png);
        imgPicFree(&pic);
        if (p.outside > 0) st.outside++;
    }
    // Built after the loop, because it needs the reasons, outside counts and file names the loop
    // fills in.
    const std::string text = docText(pages, doc, ps, files);
    if (emit(ctx, doc->jsonFile, (const uint8_t*)text.data(), text.size()) != 0) st.failed++;
    piecesFree(&ps);
    free(files);
    if (stats) {
        // Added to what is there, so one MenuStats can sum several sheets.
        stats->pieces += st.pieces, stats->unexported += st.unexported;
        stats->outside += st.outside, stats->failed += st.failed;
    }
    return st.failed ? -1 : st.pieces;
}

// Reads whole sectors: size 5000 takes 3 of them and a buffer of 6144 bytes, with the rest of the
// last sector behind the data. The caller frees the buffer; null means a bad range, no memory or a
// failed read.
uint8_t* menuDiscRead(const MenuExportIo* io, int64_t lba, int64_t size) {
    if (!io || !io->read || size <= 0 || lba < 0 || size > INT32_MAX) return nullptr;
    const int64_t sectors = (size + 2047) / 2048;
    uint8_t* buf = (uint8_t*)malloc((size_t)sectors * 2048);
    uint8_t frame[2352];
    for (int64_t s = 0; buf && s < sectors; s++) {
        if (lba + s > INT32_MAX || !io->read(io->ud, (int32_t)(lba + s), frame)) {
            free(buf);
            return nullptr;
        }
        // The 2048 data bytes of a raw 2352-byte sector start at byte 24.
        memcpy(buf + (size_t)s * 2048, frame + 24, 2048);
    }
    return buf;
}
