// The battle's mesh renderer: one rigid polygon piece of a model, drawn
// every frame at its bone's matrix through the geometry unit (local-to-screen
// matrix, coarse on-screen test, RTPS, NCS, NCLIP, AVSZ3/4) as textured flat
// or Gouraud packets in a layer's ordering table, or as a green wireframe.
// Drawing is deferred to a layer callback, so the view and lights in force
// are those the layers keep.
#include <cstring>
#include <type_traits>

#include "battle/battle_mode/model.h"
#include "engine/heap.h"
#include "inline_gte.h"
#include "pc/libgs.h"

namespace {

// TEXTURE_BYTES and COLOR_BYTES include the command byte itself, so a walker steps over a command
// by adding them to `cmd`.
enum { VEC_BYTES = 6, TEXTURE_BYTES = 7, COLOR_BYTES = 4, END_OF_STREAM = 0xFF };
// Vertices or normals handed to the geometry unit a run at a time: a multiple
// of three.
enum { RUN_CHUNK = 192 };

// Entries are packed six bytes apart, so element k is copied out with memcpy rather than read
// through a cast pointer. The caller must have checked k against the list's size.
SVECTOR vecAt(const uint8_t* base, int32_t k) {
    int16_t v[3];
    memcpy(v, base + (size_t)k * VEC_BYTES, sizeof v);
    return SVECTOR{v[0], v[1], v[2], 0};
}

// The count in element 0 of a vector list, held to the elements present.
int32_t vectorCount(ModelBytes list, const uint8_t** first) {
    *first = nullptr;
    // A list too short for even its count element yields 0 vectors and leaves `first` null.
    if (!list.data || list.size < VEC_BYTES) return 0;
    const int32_t count = vecAt(list.data, 0).vx;
    // The count element takes one place itself: a 60-byte list has ten elements and so room for 9
    // vectors.
    const int64_t room = (int64_t)(list.size / VEC_BYTES) - 1;
    *first = list.data + VEC_BYTES;
    if (count < 0 || count > room) {
        modelFault(FAULT_MESH_COUNTS, "a mesh names more vertices or normals than its entry holds, or fewer than 0");
        // After the report, the mesh carries on with what is present: a negative count becomes 0,
        // one that is too large becomes the room.
        return count < 0 ? 0 : (int32_t)room;
    }
    return count;
}

// c = a x b on the geometry unit, column by column (each element shifted
// right 12 and held in 16 bits); leaves a loaded as the rotation matrix.
void mulRotation(const MATRIX* a, const MATRIX* b, MATRIX* c) {
    // With `a` in the rotation registers, each column of b goes through IR1 to IR3 and comes back
    // as the same column of c. In this scale 4096 is 1.0, so 4096 x 4096 shifted right 12 is 4096
    // again.
    SetRotMatrix(a);
    for (int col = 0; col < 3; col++) {
        gte_ldir(b->m[0][col], b->m[1][col], b->m[2][col]);
        gte_rtir();
        c->m[0][col] = (int16_t)MFC2(GTE_IR1);
        c->m[1][col] = (int16_t)MFC2(GTE_IR2);
        c->m[2][col] = (int16_t)MFC2(GTE_IR3);
    }
}

// a.R x b.t / 4096 + a.t, with b's translation taken in 16 bits.
void mulTranslation(const MATRIX* a, const MATRIX* b, MATRIX* c) {
    // `a` is loaded here again, so this does not depend on mulRotation having run just before.
    SetRotMatrix(a);
    SetTransMatrix(a);
    // The unit takes its vector in 16 bits, so a component of b's translation must lie within
    // -32768..32767 to survive the cast.
    const SVECTOR t = {(int16_t)b->t[0], (int16_t)b->t[1], (int16_t)b->t[2], 0};
    gte_ldv0(&t);
    gte_rtv0tr();
    // The sums are read from MAC1 to MAC3, which hold 32 bits; the IR registers would clamp a far
    // translation to 16.
    c->t[0] = (int32_t)MFC2(GTE_MAC1);
    c->t[1] = (int32_t)MFC2(GTE_MAC2);
    c->t[2] = (int32_t)MFC2(GTE_MAC3);
}

// Makes the per-vertex and per-normal buffers at the first draw and keeps them for later frames,
// until FIGHTSTG_updateMesh frees them. An empty list needs no buffer and does not count as a
// failure.
bool allocArrays(Mesh* m) {
    if (m->vertexCount > 0 && !m->screen) {
        m->screen = (int32_t*)HEAP.alloc(m->vertexCount * 4, HEAP_TAG_MODE);
        m->depth = (int32_t*)HEAP.alloc(m->vertexCount * 4, HEAP_TAG_MODE);
    }
    if (m->normalCount > 0 && !m->colors) m->colors = (CVECTOR*)HEAP.alloc(m->normalCount * 4, HEAP_TAG_MODE);
    return (m->vertexCount == 0 || (m->screen && m->depth)) && (m->normalCount == 0 || m->colors);
}

// Links the packet under the entry in `s->ot`, then moves `s->prim` on. gfxPrimRun decides where
// the next packet starts, so a caller must read `s->prim` afresh for each packet.
void link(MeshDrawState* s, void* packet, size_t bytes) {
    addPrim(s->ot, packet);
    s->prim = gfxPrimRun(s->prim + bytes, &s->runStart);
}

// The largest of a record's N indices: one test against a count holds for
// all of them.
template <int32_t N>
int32_t largest(const uint8_t* at) {
    int32_t top = at[0];
#pragma GCC unroll 4
    for (int32_t i = 1; i < N; i++) top = at[i] > top ? at[i] : top;
    return top;
}

// The screen words of a record's N vertices; false when an index lies beyond
// the vertices.
template <int32_t N>
bool fetchScreen(MeshDrawState* s, const uint8_t* rec) {
    // The test comes before any read of `screen`. Indices count from 0: with 8 vertices, 7 passes
    // and 8 drops the polygon.
    if (largest<N>(rec) >= s->mesh->vertexCount) {
        modelFault(FAULT_MESH_INDEX, "a polygon names a vertex or normal beyond the mesh's counts");
        return false;
    }
#pragma GCC unroll 4
    for (int32_t i = 0; i < N; i++) s->sxy[i] = s->mesh->screen[rec[i]];
    return true;
}

// Comparing whole screen words compares x and y at once, so two corners on one pixel drop the
// polygon, a quad included. Facing is judged from the first three corners only; zero (edge on)
// counts as turned away. fetchScreen must have filled `sxy` first.
template <bool QUAD>
bool culled(const MeshDrawState* s) {
    const int32_t* p = s->sxy;
    if (p[0] == p[1] || p[0] == p[2] || p[1] == p[2]) return true;
    if (QUAD && (p[3] == p[0] || p[3] == p[1] || p[3] == p[2])) return true;
    return NormalClip(p[0], p[1], p[2]) <= 0;
}

// Red sits in the lowest byte: 0x00302010 becomes r 0x10, g 0x20, b 0x30 and a fourth byte of 0.
CVECTOR colorOf(uint32_t w) { return CVECTOR{(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)}; }

// Splits a screen word into signed halves: 0x00100020 gives x 32 and y 16.
void setXY(short* x, short* y, int32_t word) {
    *x = (int16_t)(word & 0xFFFF);
    *y = (int16_t)((uint32_t)word >> 16);
}

}  // namespace

namespace {

// Packets are written a 32-bit word at a time: a colour's r, g and b with
// `top` (the code, or 0) in the fourth byte; a screen word as it stands
// (x in its low half, y in its high); a corner's u and v with the CLUT, the
// page or 0 above them.
uint32_t colorWord(const CVECTOR& c, uint32_t top) {
    // The mask drops the colour's own fourth byte so that it cannot mix with the packet code:
    // 0x80, 0x80, 0x80 with top 0x2C makes 0x2C808080.
    uint32_t w;
    memcpy(&w, &c, sizeof w);
    return (w & 0xFFFFFFu) | top << 24;
}

// Writes four bytes from the given field onward, so a write at `x0` also fills `y0`, and one at
// `u0` fills `v0` and the CLUT. This relies on the packets' field order.
void putWord(void* at, uint32_t w) { memcpy(at, &w, sizeof w); }

// The corners, texture coordinates, CLUT and page every mesh packet carries.
template <bool QUAD, typename P>
void texCorners(const MeshDrawState* s, P* p) {
    putWord(&p->x0, (uint32_t)s->sxy[0]);
    // The CLUT travels above the first corner's coordinates and the page above the second's; the
    // later corners carry 0 there.
    putWord(&p->u0, s->uv[0] | (uint32_t)s->clut << 16);
    putWord(&p->x1, (uint32_t)s->sxy[1]);
    putWord(&p->u1, s->uv[1] | (uint32_t)s->tpage << 16);
    putWord(&p->x2, (uint32_t)s->sxy[2]);
    putWord(&p->u2, s->uv[2]);
    if constexpr (QUAD) {
        putWord(&p->x3, (uint32_t)s->sxy[3]);
        putWord(&p->u3, s->uv[3]);
    }
}

template <typename P>
void finish(MeshDrawState* s, P* p, uint32_t len) {
    // The length counts the 32-bit words after the tag. A flat triangle has one colour word and
    // two words for each corner, 1 + 3 x 2 = 7; a Gouraud quad has 4 + 4 x 2 = 12.
    setlen(p, len);
    link(s, p, sizeof *p);
}

// Bit 1 of the code turns on semi-transparency, so 0x2C becomes 0x2E. How the colours are mixed is
// chosen by the page word that setMeshTexture builds.
uint32_t codeOf(const MeshDrawState* s, uint32_t code) { return code | (s->abr ? 2 : 0); }

// The flat and Gouraud packets, each compiled for three corners and for four.
template <bool QUAD>
void FIGHTSTG_addMeshPolyFT(MeshDrawState* s) {
    using P = std::conditional_t<QUAD, POLY_FT4, POLY_FT3>;
    // The packet is built in place in the frame's packet memory; nothing is copied afterwards.
    P* p = (P*)s->prim;
    putWord(&p->r0, colorWord(s->colors[0], codeOf(s, QUAD ? 0x2C : 0x24)));
    texCorners<QUAD>(s, p);
    finish(s, p, QUAD ? 9 : 7);
}

template <bool QUAD>
void FIGHTSTG_addMeshPolyGT(MeshDrawState* s) {
    using P = std::conditional_t<QUAD, POLY_GT4, POLY_GT3>;
    P* p = (P*)s->prim;
    const CVECTOR* c = s->colors;
    // Only the first colour word carries the packet code; the other corners' words have 0 in that
    // byte.
    putWord(&p->r0, colorWord(c[0], codeOf(s, QUAD ? 0x3C : 0x34)));
    putWord(&p->r1, colorWord(c[1], 0));
    putWord(&p->r2, colorWord(c[2], 0));
    if constexpr (QUAD) putWord(&p->r3, colorWord(c[3], 0));
    texCorners<QUAD>(s, p);
    finish(s, p, QUAD ? 12 : 9);
}

// One run of polygon records of one kind (corners, lit, textured, Gouraud),
// compiled for that kind, so no record decides its own layout again.
template <bool QUAD, bool LIT, bool TEXTURED, bool GOURAUD>
void drawRun(MeshDrawState* s) {
    constexpr int32_t n = QUAD ? 4 : 3;
    // A record holds n vertex indices, then n normal indices if lit, then n pairs of u and v if
    // textured. A lit textured quad takes 4 x (1 + 1 + 2) = 16 bytes, a plain triangle 3. wireWalk
    // works out the same size and must stay in step.
    constexpr size_t size = (size_t)n * (1 + (LIT ? 1 : 0) + (TEXTURED ? 2 : 0));
    const Mesh* mesh = s->mesh;
    const int32_t* depth = mesh->depth;
    const CVECTOR* normalColors = s->normalColors;
    const uint8_t* const end = s->end;
    const uint8_t* cmd = s->cmd;
    // Each record has its own leading 0x00, so the run goes on until some other byte shows up.
    while (cmd < end && *cmd == 0) {
        const uint8_t* rec = cmd + 1;
        if ((size_t)(end - rec) < size) {
            modelFault(FAULT_MESH_STREAM, "a mesh's command stream ends inside a polygon record");
            // Moving `cmd` to the end also stops the loop in interpret, which would otherwise read
            // the rest of the record as commands.
            s->cmd = end;
            return;
        }
        // `cmd` moves on before the tests below, so a `continue` drops this one polygon and the
        // walk stays aligned.
        cmd = rec + size;
        if (!fetchScreen<n>(s, rec) || culled<QUAD>(s)) continue;
        if constexpr (LIT) {
            const uint8_t* normals = rec + n;
            // Normal indices are bounded by their own count, as they pick from the colours that
            // FIGHTSTG_lightMesh has worked out, one for each normal.
            if (largest<n>(normals) >= mesh->normalCount) {
                modelFault(FAULT_MESH_INDEX, "a polygon names a vertex or normal beyond the mesh's counts");
                continue;
            }
#pragma GCC unroll 4
            for (int32_t i = 0; i < n; i++) s->colors[i] = normalColors[normals[i]];
        }
        const uint8_t* uv = rec + n * (LIT ? 2 : 1);
#pragma GCC unroll 4
        // The sums are cut to 8 bits, so coordinates wrap within a page: 250 with an offset of 10
        // gives 4. The part of `s->u` above 255 drops out here; setMeshTexture has already put it
        // into the page number.
        for (int32_t i = 0; i < n; i++)
            s->uv[i] = TEXTURED ? (uint16_t)((uint8_t)(uv[2 * i] + s->u) | (uint8_t)(uv[2 * i + 1] + s->v) << 8) : 0;
        const uint16_t z0 = (uint16_t)depth[rec[0]], z1 = (uint16_t)depth[rec[1]], z2 = (uint16_t)depth[rec[2]];
        const int32_t otz = QUAD ? gteAverageZ4(z0, z1, z2, (uint16_t)depth[rec[3]]) : gteAverageZ3(z0, z1, z2);
        // The averaged depth selects the ordering table entry, which link reads from `s->ot`, so
        // this must be set before the packet is added.
        s->ot = s->layer->getOtEntry(s->layer, otz);
        if constexpr (GOURAUD) {
            if constexpr (!LIT) {
#pragma GCC unroll 4
                // Without lighting, the corners share colour slot 0, and the polygon comes out in
                // one colour even as a Gouraud packet.
                for (int32_t i = 0; i < n; i++) s->colors[i] = s->color[0];
            }
            FIGHTSTG_addMeshPolyGT<QUAD>(s);
        } else {
            // A lit flat polygon keeps the colour of its first normal; the colours fetched for the
            // others go unused.
            if constexpr (!LIT) s->colors[0] = s->color[0];
            FIGHTSTG_addMeshPolyFT<QUAD>(s);
        }
    }
    s->cmd = cmd;
}

template <int KIND>
void drawRunOf(MeshDrawState* s) {
    // The bits of KIND are 8 for a quad, 4 lit, 2 textured and 1 Gouraud, so 13 is a lit,
    // untextured Gouraud quad. drawMeshPolygons builds its index from the same bits.
    drawRun<(KIND & 8) != 0, (KIND & 4) != 0, (KIND & 2) != 0, (KIND & 1) != 0>(s);
}

using RunFunc = void (*)(MeshDrawState*);
constexpr RunFunc RUNS[16] = {drawRunOf<0>,  drawRunOf<1>,  drawRunOf<2>,  drawRunOf<3>, drawRunOf<4>,  drawRunOf<5>,
                              drawRunOf<6>,  drawRunOf<7>,  drawRunOf<8>,  drawRunOf<9>, drawRunOf<10>, drawRunOf<11>,
                              drawRunOf<12>, drawRunOf<13>, drawRunOf<14>, drawRunOf<15>};

}  // namespace

// Reads the operands of command 0x01, shifted to where this model's texture was placed. The caller
// must have made sure that TEXTURE_BYTES are present.
void setMeshTexture(MeshDrawState* s) {
    const uint8_t* b = s->cmd;
    const int32_t x = s->texPos.x, y = s->texPos.y;
    s->u = b[1] + 256 * b[2];
    s->v = b[3];
    // The CLUT word holds y from bit 6 up and x / 16 in the low six bits. With the texture at x
    // 832, y 0 and offsets of 0 and 240, that is 240 x 64 + 52 = 15412.
    s->clut = (uint16_t)(((y + b[5]) << 6) | (((x + b[4]) >> 4) & 0x3F));
    // `abr` is 0 for opaque, or the blend mode plus 1: 1 to 4 give 0x00, 0x20, 0x40 and 0x60. It
    // is read now, so a 0xE command only changes the page's mode if it comes before the texture
    // command.
    const int32_t mode = s->abr ? ((s->abr - 1) << 5) & 0x60 : 0;
    // Pages are 64 wide: x 832 is column 13, and a step of 1 in b[2] makes it 14. Bit 8 of y moves
    // to bit 4 and bit 9 to bit 11.
    s->tpage = (uint16_t)(((b[6] << 7) & 0x180) | mode | ((y & 0x100) >> 4) | ((b[2] + (x >> 6)) & 0xF) |
                          ((y & 0x200) << 2));
    s->cmd += TEXTURE_BYTES;
}

// One run of polygon records from the 0x00 byte at `cmd`; leaves `cmd` at the
// first byte after the run.
void drawMeshPolygons(MeshDrawState* s) {
    RUNS[(s->quad ? 8 : 0) | (s->lit ? 4 : 0) | (s->textured ? 2 : 0) | (s->gouraud ? 1 : 0)](s);
}

namespace {

// Room for `bytes` of a command before the stream's end.
bool has(MeshDrawState* s, size_t bytes) {
    // On a shortage `cmd` jumps to the end, so the walker's loop stops without a further test.
    if ((size_t)(s->end - s->cmd) >= bytes) return true;
    modelFault(FAULT_MESH_STREAM, "a mesh's command stream ends inside a command");
    s->cmd = s->end;
    return false;
}

void startState(MeshDrawState* s, Mesh* mesh, Layer* layer) {
    // Clearing the state means that a stream starts with opaque, unlit, untextured flat triangles
    // until its commands say otherwise.
    memset(s, 0, sizeof *s);
    s->cmd = mesh->commands;
    s->end = mesh->commands + mesh->commandSize;
    s->mesh = mesh;
    s->layer = layer;
    // Taken after prepare has run: before a mesh's first draw the colour buffer does not exist
    // yet.
    s->normalColors = mesh->colors;
    s->texPos = mesh->texPos;
    // The packet position is borrowed here and handed back by the draw functions with setPrim,
    // once the walk is over.
    s->prim = s->runStart = (uint8_t*)GFX.funcs.getPrim();
}

void interpret(MeshDrawState* s) {
    const Mesh* mesh = s->mesh;
    while (s->cmd < s->end && *s->cmd != END_OF_STREAM) {
        const uint8_t b = *s->cmd, low = b & 0xF;
        switch (b >> 4) {
            case 0x0:
                if (b == 0) {
                    // The byte here is 0x00, so the run takes at least one record or jumps to the
                    // end, and this loop cannot stall.
                    drawMeshPolygons(s);
                } else if (b == 1) {
                    if (has(s, TEXTURE_BYTES)) setMeshTexture(s);
                } else if (b <= 5) {
                    // This leaves the switch only; the outer loop then ends because has moved
                    // `cmd` to the end.
                    if (!has(s, COLOR_BYTES)) break;
                    CVECTOR& slot = s->color[b - 2];
                    // With `colorMode` set, the mesh's own colour replaces the stream's. Only
                    // unlit polygons show it, as lit ones take their colours from the normals.
                    slot = mesh->colorMode ? mesh->color : CVECTOR{s->cmd[1], s->cmd[2], s->cmd[3], 0};
                    s->cmd += COLOR_BYTES;
                } else {
                    modelFault(FAULT_MESH_COMMAND, "a mesh's command stream holds a command 0x06-0x0F");
                    s->cmd++;
                }
                break;
            // For the four switches any non-zero low nibble means on. For `abr` the nibble's value
            // matters, since it picks the blend mode.
            case 0x8: s->quad = low; s->cmd++; break;
            case 0x9: s->textured = low; s->cmd++; break;
            case 0xC: s->lit = low; s->cmd++; break;
            case 0xD: s->gouraud = low; s->cmd++; break;
            case 0xE: s->abr = low; s->cmd++; break;
            // Other bytes are passed over as one-byte commands without a report.
            default: s->cmd++; break;
        }
    }
    if (s->cmd >= s->end) modelFault(FAULT_MESH_STREAM, "a mesh's command stream has no end byte 0xFF");
}

// Both passes: the matrices, the on-screen test and the projection.
bool prepare(Mesh* m, Layer* layer) {
    // The order matters: the test and the projection both use the matrix that
    // FIGHTSTG_loadScreenMatrix leaves in the registers. A mesh off the screen costs only its
    // bound points.
    if (!layer || !allocArrays(m)) return false;
    FIGHTSTG_loadScreenMatrix(&m->matrix);
    if (!FIGHTSTG_isMeshOnScreen(m, layer)) return false;
    FIGHTSTG_projectMesh(m, layer);
    return true;
}

void queue(Mesh* mesh, int32_t layerId, const MATRIX* matrix, HostDrawFunc func) {
    Layer* layer = GFX.funcs.getLayer(layerId);
    if (!layer) return;
    layer->addCallback(layer, func, mesh);
    // The matrix is copied because the callback runs later. A mesh keeps just one, so if it is
    // queued twice before it is drawn, both draws use the matrix given last.
    mesh->matrix = *matrix;
}

void wireLine(MeshDrawState* s, const int32_t* order, int32_t count) {
    // Four points make one joined line through the corners that `order` names; otherwise the first
    // two make a single segment.
    if (count == 4) {
        LINE_F4* p = (LINE_F4*)s->prim;
        setRGB0(p, 0, MESH_GREEN, 0);
        setXY(&p->x0, &p->y0, s->sxy[order[0]]);
        setXY(&p->x1, &p->y1, s->sxy[order[1]]);
        setXY(&p->x2, &p->y2, s->sxy[order[2]]);
        setXY(&p->x3, &p->y3, s->sxy[order[3]]);
        setLineF4(p);
        link(s, p, sizeof *p);
    } else {
        LINE_F2* p = (LINE_F2*)s->prim;
        setRGB0(p, 0, MESH_GREEN, 0);
        setXY(&p->x0, &p->y0, s->sxy[order[0]]);
        setXY(&p->x1, &p->y1, s->sxy[order[1]]);
        setLineF2(p);
        link(s, p, sizeof *p);
    }
}

void wireRecord(MeshDrawState* s, const uint8_t* rec) {
    // A quad's corners run in a Z, so its outline is 0, 1, 3, 2 and needs a second line from 2
    // back to 0. A triangle closes within its four points by repeating corner 0.
    static const int32_t TRI[4] = {0, 1, 2, 0}, QUAD[4] = {0, 1, 3, 2}, CLOSE[2] = {2, 0};
    if (!(s->quad ? fetchScreen<4>(s, rec) : fetchScreen<3>(s, rec))) return;
    // The lines go into entry 0 whatever their depth, and culled is not asked, so faces turned
    // away are drawn too.
    s->ot = s->layer->getOtEntry(s->layer, 0);
    wireLine(s, s->quad ? QUAD : TRI, 4);
    if (s->quad) wireLine(s, CLOSE, 2);
}

void wireWalk(MeshDrawState* s) {
    while (s->cmd < s->end && *s->cmd != END_OF_STREAM) {
        const uint8_t b = *s->cmd;
        if (b == 0) {
            // Only the quad, lit and textured switches affect a record's size, so this walk
            // follows those and steps over the rest. A lit textured triangle takes 3 x 4 = 12
            // bytes.
            const size_t size = (size_t)(3 + (s->quad ? 1 : 0)) * (1 + (s->lit ? 1 : 0) + (s->textured ? 2 : 0));
            while (s->cmd < s->end && *s->cmd == 0) {
                const uint8_t* rec = s->cmd + 1;
                if ((size_t)(s->end - rec) < size) {
                    modelFault(FAULT_MESH_STREAM, "a mesh's command stream ends inside a polygon record");
                    return;
                }
                s->cmd = rec + size;
                wireRecord(s, rec);
            }
            continue;
        }
        const uint8_t low = b & 0xF;
        if (b == 1) {
            if (!has(s, TEXTURE_BYTES)) return;
            s->cmd += TEXTURE_BYTES;
        } else if (b >= 2 && b <= 5) {
            if (!has(s, COLOR_BYTES)) return;
            s->cmd += COLOR_BYTES;
        } else {
            if (b >> 4 == 0x8) s->quad = low;
            if (b >> 4 == 0x9) s->textured = low;
            if (b >> 4 == 0xC) s->lit = low;
            s->cmd++;
        }
    }
}

}  // namespace

// The mesh keeps pointers into the archive and copies nothing from it, so the archive must stay in
// memory as long as the mesh does.
Mesh* FIGHTSTG_createMesh(ModelBytes archive, Vec2 texPos) {
    Mesh* m = (Mesh*)createTask(FIGHTSTG_updateMesh, sizeof(Mesh), 0);
    if (!m) return nullptr;
    m->archive = archive;
    m->texPos = texPos;
    m->vertexCount = vectorCount(modelSubEntry(archive, 0), &m->vertices);
    m->normalCount = vectorCount(modelSubEntry(archive, 1), &m->normals);
    const ModelBytes commands = modelSubEntry(archive, 2);
    m->commands = commands.data;
    m->commandSize = commands.size;
    const ModelBytes bounds = modelSubEntry(archive, 5);
    m->bounds = bounds.data;
    m->boundCount = (int32_t)(bounds.size / VEC_BYTES < MESH_BOUNDS ? bounds.size / VEC_BYTES : (size_t)MESH_BOUNDS);
    // An archive without data is not reported here.
    if (archive.data && (!commands.data || m->boundCount < MESH_BOUNDS))
        modelFault(FAULT_MESH_COUNTS, "a mesh entry lacks its command stream or its 9 bound points");
    m->draw = FIGHTSTG_queueMeshDraw;
    m->drawWireframe = FIGHTSTG_queueMeshWireframe;
    return m;
}

void FIGHTSTG_queueMeshDraw(Mesh* mesh, int32_t layerId, const MATRIX* matrix) {
    queue(mesh, layerId, matrix, FIGHTSTG_drawMesh);
}

void FIGHTSTG_queueMeshWireframe(Mesh* mesh, int32_t layerId, const MATRIX* matrix) {
    queue(mesh, layerId, matrix, FIGHTSTG_drawMeshWireframe);
}

// The argument's type is known only through the callback it was queued with, so any other callback
// gives null.
const MATRIX* FIGHTSTG_meshMatrixOf(HostDrawFunc func, const void* arg) {
    if (!arg || (func != FIGHTSTG_drawMesh && func != FIGHTSTG_drawMeshWireframe)) return nullptr;
    return &((const Mesh*)arg)->matrix;
}

void FIGHTSTG_loadScreenMatrix(const MATRIX* m) {
    MATRIX ls;
    mulRotation(&GsWSMATRIX, m, &ls);
    // The rotation and translation helpers fill separate parts of `ls`. Both leave GsWSMATRIX in
    // the registers, so the product has to be loaded last.
    mulTranslation(&GsWSMATRIX, m, &ls);
    SetRotMatrix(&ls);
    SetTransMatrix(&ls);
}

// One bound point inside the widened window is enough. A mesh that spans the window with its
// points all outside counts as off screen, unless `noBoundsCheck` is set.
int32_t FIGHTSTG_isMeshOnScreen(Mesh* m, Layer* layer) {
    if (m->noBoundsCheck) return 1;
    const RECT& clip = layer->env.clip;
    // Projected points are relative to the layer's offset, so the window is shifted back by it: a
    // clip from 0 to 320 with an offset of 160 becomes -160 to 160, plus the margin.
    const int32_t left = clip.x - layer->offsetX - MESH_WINDOW_MARGIN;
    const int32_t right = clip.x + clip.w - layer->offsetX + MESH_WINDOW_MARGIN;
    const int32_t top = clip.y - layer->offsetY - MESH_WINDOW_MARGIN;
    const int32_t bottom = clip.y + clip.h - layer->offsetY + MESH_WINDOW_MARGIN;
    for (int32_t k = 0; k < m->boundCount; k++) {
        const SVECTOR p = vecAt(m->bounds, k);
        gte_ldv0(&p);
        gte_rtps();
        const uint32_t sxy = MFC2(GTE_SXY2);
        const int32_t x = (int16_t)(sxy & 0xFFFF), y = (int16_t)(sxy >> 16);
        if (x >= left && x <= right && y >= top && y <= bottom) return 1;
    }
    return 0;
}

void FIGHTSTG_projectMesh(Mesh* m, Layer* layer) {
    // Depth is brought to the layer's table size: with a table shift of 12, s is 2, and a depth of
    // 4000 becomes 1000, then 250. Shifts above 14 are treated as 14.
    int32_t s = 14 - layer->getOtShift(layer);
    if (s < 0) s = 0;
    // In chunks of a multiple of three, so the run splits into the same
    // RTPT triples (then RTPS) as the whole list would.
    uint16_t sz[RUN_CHUNK];
    for (int32_t k = 0; k < m->vertexCount; k += RUN_CHUNK) {
        const int32_t n = m->vertexCount - k < RUN_CHUNK ? m->vertexCount - k : RUN_CHUNK;
        gteProjectRun(m->vertices + (size_t)k * VEC_BYTES, n, m->screen + k, sz);
        for (int32_t i = 0; i < n; i++) m->depth[k + i] = ((int32_t)sz[i] >> 2) >> s;
    }
}

void FIGHTSTG_lightMesh(Mesh* m) {
    if (m->normalCount <= 0) return;
    MATRIX light;
    // Turning the lights by the mesh's rotation lets the normals stay in model space. This
    // overwrites the rotation registers, so the projection must already be done, as it is in
    // FIGHTSTG_drawMesh.
    mulRotation(&GsLIGHTWSMATRIX, &m->matrix, &light);
    SetLightMatrix(&light);
    uint32_t rgb[RUN_CHUNK];
    for (int32_t k = 0; k < m->normalCount; k += RUN_CHUNK) {
        const int32_t n = m->normalCount - k < RUN_CHUNK ? m->normalCount - k : RUN_CHUNK;
        gteNormalColorRun(m->normals + (size_t)k * VEC_BYTES, n, rgb);
        for (int32_t i = 0; i < n; i++) m->colors[k + i] = colorOf(rgb[i]);
    }
}

void FIGHTSTG_drawMesh(void* arg, Layer* layer, int32_t) {
    Mesh* m = (Mesh*)arg;
    if (!prepare(m, layer)) return;
    FIGHTSTG_lightMesh(m);
    MeshDrawState s;
    startState(&s, m, layer);
    interpret(&s);
    // Commits the packets just written. The early return above leaves the packet position
    // untouched.
    GFX.funcs.setPrim(s.prim);
}

void FIGHTSTG_drawMeshWireframe(void* arg, Layer* layer, int32_t) {
    Mesh* m = (Mesh*)arg;
    // No lighting pass follows, since the lines have a fixed colour.
    if (!prepare(m, layer)) return;
    MeshDrawState s;
    startState(&s, m, layer);
    wireWalk(&s);
    GFX.funcs.setPrim(s.prim);
}

void FIGHTSTG_updateMesh(Task* task, Task**) {
    // A mesh does no work of its own from frame to frame; its owner queues the drawing through
    // `draw` or `drawWireframe`.
    if (task->state != TASK_DESTROY) return;
    Mesh* m = (Mesh*)task;
    HEAP.free(m->screen);
    HEAP.free(m->depth);
    HEAP.free(m->colors);
    // With the pointers cleared, allocArrays would make new buffers rather than use freed ones.
    m->screen = m->depth = nullptr;
    m->colors = nullptr;
}
