// Environments, ordering tables and packet fillers of the graphics library.
#include <cstdio>
#include <cstring>

#include "gpu_internal.h"
#include "kit_record.h"

namespace {

// A walk stops after this many packets so a looped chain cannot hang a frame.
constexpr long kMaxWalk = 1L << 22;

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A null window gives mask and offset 0, which turns the repeat off. For x 32 and w 64, the mask
// is (-64 & 0xff) >> 3 = 24 and the offset 32 >> 3 = 4. A width of 256 also yields mask 0, the
// full page.
uint32_t texWindowWord(const RECT* tw) {
    if (!tw) return 0xE2000000u;
    // The window repeats a power-of-two texel block; its mask keeps the
    // offset bits, in 8-texel units.
    uint32_t maskX = (uint32_t)((-tw->w) & 0xff) >> 3, maskY = (uint32_t)((-tw->h) & 0xff) >> 3;
    uint32_t offX = (uint32_t)(tw->x & 0xff) >> 3, offY = (uint32_t)(tw->y & 0xff) >> 3;
    if (tw->w == 0) maskX = 0;
    if (tw->h == 0) maskY = 0;
    return 0xE2000000u | maskX | (maskY << 5) | (offX << 10) | (offY << 15);
}

uint32_t areaTopLeft(int x, int y) {
    return 0xE3000000u | (uint32_t)(x & 0x3ff) | ((uint32_t)(y & 0x3ff) << 10);
}

uint32_t areaBottomRight(int x, int y) {
    return 0xE4000000u | (uint32_t)(x & 0x3ff) | ((uint32_t)(y & 0x3ff) << 10);
}

// Each offset is kept as 11-bit two's complement, so -1 is stored as 0x7ff and gpuSetEnvWord gets
// -1 back through sext11. Values outside -1024 to 1023 wrap.
uint32_t offsetWord(int x, int y) {
    return 0xE5000000u | (uint32_t)(x & 0x7ff) | ((uint32_t)(y & 0x7ff) << 11);
}

// The mask 0x9ff drops bits 9 and 10 of tpage, so dithering and drawing to the displayed area come
// from dtd and dfe alone.
uint32_t modeWord(int dfe, int dtd, int tpage) {
    return 0xE1000000u | ((uint32_t)tpage & 0x9ff) | (dtd ? 0x200u : 0) | (dfe ? 0x400u : 0);
}

// The length counts the 32-bit words after the tag. A bare ordering table entry has length 0 and
// draws nothing; it only links to the next one.
void runPacket(const void* p) {
    const P_TAG* tag = (const P_TAG*)p;
    if (tag->len == 0) return;
    gpuRunWords((const uint32_t*)((const char*)p + sizeof(P_TAG)), (int)tag->len);
}

}  // namespace

// Decodes one setting word by its top byte into the shared state. PutDrawEnv and ResetGraph build
// such words too, so the bit layouts here must match the word builders above. Words with another
// top byte change nothing.
void gpuSetEnvWord(uint32_t w) {
    GpuState& g = kitGpu;
    switch (w >> 24) {
    case 0xE1:
        g.pageX = (int)(w & 0xf) * 64;
        g.pageY = (int)((w >> 4) & 1) * 256;
        g.abr = (int)(w >> 5) & 3;
        g.depth = (int)(w >> 7) & 3;
        g.dither = (w >> 9) & 1;
        g.dfe = (w >> 10) & 1;
        break;
    case 0xE2:
        g.twMaskX = (int)(w & 0x1f);
        g.twMaskY = (int)(w >> 5) & 0x1f;
        g.twOffX = (int)(w >> 10) & 0x1f;
        g.twOffY = (int)(w >> 15) & 0x1f;
        break;
    case 0xE3:
        g.clipX1 = (int)(w & 0x3ff);
        // Ten bits reach past the last row. A top clamped to VRAM_H stays one row below the lowest
        // possible bottom, VRAM_H - 1, so an area starting under video memory remains empty.
        g.clipY1 = clampInt((int)(w >> 10) & 0x3ff, 0, VRAM_H);
        break;
    case 0xE4:
        g.clipX2 = (int)(w & 0x3ff);
        g.clipY2 = clampInt((int)(w >> 10) & 0x3ff, -1, VRAM_H - 1);
        break;
    case 0xE5:
        g.offX = sext11(w);
        g.offY = sext11(w >> 11);
        break;
    case 0xE6:
        g.setMask = w & 1;
        g.checkMask = (w >> 1) & 1;
        break;
    default:
        break;
    }
}

void SetPolyF3(POLY_F3* p) { setPolyF3(p); }
void SetPolyFT3(POLY_FT3* p) { setPolyFT3(p); }
void SetPolyG3(POLY_G3* p) { setPolyG3(p); }
void SetPolyGT3(POLY_GT3* p) { setPolyGT3(p); }
void SetPolyF4(POLY_F4* p) { setPolyF4(p); }
void SetPolyFT4(POLY_FT4* p) { setPolyFT4(p); }
void SetPolyG4(POLY_G4* p) { setPolyG4(p); }
void SetPolyGT4(POLY_GT4* p) { setPolyGT4(p); }
void SetSprt8(SPRT_8* p) { setSprt8(p); }
void SetSprt16(SPRT_16* p) { setSprt16(p); }
void SetSprt(SPRT* p) { setSprt(p); }
void SetTile1(TILE_1* p) { setTile1(p); }
void SetTile8(TILE_8* p) { setTile8(p); }
void SetTile16(TILE_16* p) { setTile16(p); }
void SetTile(TILE* p) { setTile(p); }
void SetLineF2(LINE_F2* p) { setLineF2(p); }
void SetLineG2(LINE_G2* p) { setLineG2(p); }
void SetLineF3(LINE_F3* p) { setLineF3(p); }
void SetLineG3(LINE_G3* p) { setLineG3(p); }
void SetLineF4(LINE_F4* p) { setLineF4(p); }
void SetLineG4(LINE_G4* p) { setLineG4(p); }
// This alters a bit of the command code, so it must come after the packet's own filler, which
// writes the whole code afresh.
void SetSemiTrans(void* p, int abe) { setSemiTrans(p, abe); }
void SetShadeTex(void* p, int tge) { setShadeTex(p, tge); }

void SetDrawTPage(DR_TPAGE* p, int dfe, int dtd, int tpage) {
    setlen(p, 1);
    p->code[0] = modeWord(dfe, dtd, tpage);
}

// A null tw does not keep the current texture window: its word is still written, with mask and
// offset 0, and switches the window off.
void SetDrawMode(DR_MODE* p, int dfe, int dtd, int tpage, RECT* tw) {
    setlen(p, 2);
    p->code[0] = modeWord(dfe, dtd, tpage);
    p->code[1] = texWindowWord(tw);
}

void SetTexWindow(DR_TWIN* p, RECT* tw) {
    setlen(p, 2);
    p->code[0] = texWindowWord(tw);
    p->code[1] = 0;
}

void SetDrawArea(DR_AREA* p, RECT* r) {
    setlen(p, 2);
    p->code[0] = areaTopLeft(r->x, r->y);
    // The corner is inclusive, hence the -1: x 0 with w 320 ends at column 319.
    p->code[1] = areaBottomRight(r->x + r->w - 1, r->y + r->h - 1);
}

void SetDrawOffset(DR_OFFSET* p, u_short* ofs) {
    setlen(p, 2);
    p->code[0] = offsetWord((short)ofs[0], (short)ofs[1]);
    p->code[1] = 0;
}

// The word carries both mask settings. Bit 1 stays clear here, so decoding it also turns off the
// check of the destination's mask bit.
void SetDrawStp(DR_STP* p, int pbw) {
    setlen(p, 2);
    p->code[0] = 0xE6000000u | (pbw ? 1u : 0u);
    p->code[1] = 0;
}

void SetDrawMove(DR_MOVE* p, RECT* rect, int x, int y) {
    setlen(p, 5);
    p->code[0] = 0x80000000u;
    p->code[1] = (uint32_t)(uint16_t)rect->x | ((uint32_t)(uint16_t)rect->y << 16);
    p->code[2] = (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16);
    p->code[3] = (uint32_t)(uint16_t)rect->w | ((uint32_t)(uint16_t)rect->h << 16);
    p->code[4] = 0;
    // A move without area gets length 0, so runPacket skips it while the packet can still be
    // linked into a list.
    if (rect->w == 0 || rect->h == 0) setlen(p, 0);
}

u_short GetTPage(int tp, int abr, int x, int y) {
    return getTPage(tp, abr, x, y);
}

u_short GetClut(int x, int y) {
    return getClut(x, y);
}

// Links the table upwards, so drawing starts at ot[0] and ends at ot[n - 1]. Packets linked into
// low entries are drawn first.
OT_TAG* ClearOTag(OT_TAG* ot, int n) {
    kitRecord("ClearOTag(%d)", n);
    for (int i = 0; i < n; i++) {
        ot[i].len = 0;
        ot[i].addr = (i + 1 < n) ? (uintptr_t)&ot[i + 1] : TERMPRIM_ADDR;
    }
    return ot;
}

// Links the table downwards: drawing must start at &ot[n - 1] and ends at ot[0], so high entries
// are drawn first and lie underneath. The return value is still the table's base, not the entry to
// draw from.
OT_TAG* ClearOTagR(OT_TAG* ot, int n) {
    kitRecord("ClearOTagR(%d)", n);
    kitLinkBackwards(ot, n);
    return ot;
}

// An 8-byte word within a packed table.
typedef uint64_t Word64 __attribute__((may_alias, aligned(4)));

void kitLinkBackwards(OT_TAG* ot, int n) {
    int i = 0;
    // Entry 0 has no predecessor and always takes this path, as the word loop needs ot[i - 1].
    // With 12-byte entries the alignment flips by 4 at each step, so an 8-byte boundary comes
    // after one or two entries.
    for (; i < n && (i < 1 || ((uintptr_t)&ot[i] & 7)) && i < 3; i++) {
        ot[i].addr = i ? (uintptr_t)&ot[i - 1] : TERMPRIM_ADDR;
        ot[i].len = 0;
    }
    // Four entries are 48 bytes: written as six aligned 8-byte words, none
    // straddling a cache line as 12-byte entries do.
    constexpr bool kWords = sizeof(OT_TAG) == 12 && sizeof(uintptr_t) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    for (; kWords && i + 4 <= n; i += 4) {
        const uint64_t a0 = (uintptr_t)&ot[i - 1], a1 = a0 + 12, a2 = a1 + 12, a3 = a2 + 12;
        Word64* w = (Word64*)&ot[i];
        // Each entry is an 8-byte address followed by a 4-byte length of 0. Entry 1 starts in the
        // middle of w[1], so its address is split: the low half goes to the top of w[1], the high
        // half to the bottom of w[2]. Entry 3 is split the same way over w[4] and w[5].
        w[0] = a0, w[1] = a1 << 32, w[2] = a1 >> 32, w[3] = a2, w[4] = a3 << 32, w[5] = a3 >> 32;
    }
    // Finishes the up to three entries left over, or everything after the head when the layout
    // rules out the word loop.
    for (; i < n; i++) {
        ot[i].addr = (uintptr_t)&ot[i - 1];
        ot[i].len = 0;
    }
}

// Draws at once, in link order, until a null link or the end mark. Nothing is queued, which is why
// DrawSync has nothing to wait for.
void DrawOTag(const void* p) {
    long packets = 0;
    const void* cur = p;
    while (cur && (uintptr_t)cur != TERMPRIM_ADDR && packets < kMaxWalk) {
        const P_TAG* tag = (const P_TAG*)cur;
        if (tag->len) packets++;
        // Packets lie anywhere in memory: the next one's words are fetched
        // while this one draws (a prefetch of the end mark is harmless).
        __builtin_prefetch((const void*)tag->addr);
        runPacket(cur);
        cur = (const void*)tag->addr;
    }
    if (packets >= kMaxWalk) fprintf(stderr, "kit: DrawOTag stopped after %ld packets (looped chain?)\n", packets);
    kitRecord("DrawOTag(%ld)", packets);
}

// Runs this single packet and ignores its link, unlike DrawOTag.
void DrawPrim(const void* p) {
    kitRecord("DrawPrim");
    if (p) runPacket(p);
}

void* BreakDraw(void) {
    kitRecord("BreakDraw");
    return nullptr;
}

int DrawSync(int mode) {
    kitRecord("DrawSync(%d)", mode);
    return 0;
}

DRAWENV* SetDefDrawEnv(DRAWENV* env, int x, int y, int w, int h) {
    kitRecord("SetDefDrawEnv(%d,%d,%d,%d)", x, y, w, h);
    memset(env, 0, sizeof *env);
    setRECT(&env->clip, x, y, w, h);
    // The drawing offset equals the clip corner, so packet coordinates are relative to the buffer:
    // with y 240, a packet's row 0 lands on row 240.
    env->ofs[0] = (short)x;
    env->ofs[1] = (short)y;
    env->tpage = getTPage(0, 0, 640, 0);
    env->dtd = 1;
    env->dfe = 1;
    return env;
}

DISPENV* SetDefDispEnv(DISPENV* env, int x, int y, int w, int h) {
    kitRecord("SetDefDispEnv(%d,%d,%d,%d)", x, y, w, h);
    memset(env, 0, sizeof *env);
    setRECT(&env->disp, x, y, w, h);
    return env;
}

DRAWENV* PutDrawEnv(DRAWENV* env) {
    if (!env) return nullptr;
    kitRecord("PutDrawEnv(%d,%d,%d,%d,%d,%d,%d)", env->clip.x, env->clip.y, env->clip.w, env->clip.h, env->ofs[0],
              env->ofs[1], env->isbg);
    GpuState& g = kitGpu;
    g.drawEnv = *env;
    const RECT& c = env->clip;
    // Clamped before packing because the word keeps only ten bits: a left edge of -16 would
    // otherwise become 1008.
    gpuSetEnvWord(areaTopLeft(clampInt(c.x, 0, VRAM_W - 1), clampInt(c.y, 0, VRAM_H - 1)));
    gpuSetEnvWord(areaBottomRight(clampInt(c.x + c.w - 1, 0, VRAM_W - 1), clampInt(c.y + c.h - 1, 0, VRAM_H - 1)));
    // An empty area must stay empty after clamping.
    if (c.w <= 0) g.clipX2 = g.clipX1 - 1;
    // With y 0 and h 0 the bottom row -1 was clamped to 0, which would leave row 0 drawable; this
    // puts it back to -1. It must follow the area words, which overwrite the clip fields.
    if (c.h <= 0) g.clipY2 = g.clipY1 - 1;
    gpuSetEnvWord(offsetWord(env->ofs[0], env->ofs[1]));
    gpuSetEnvWord(texWindowWord(&env->tw));
    gpuSetEnvWord(modeWord(env->dfe, env->dtd, env->tpage));
    if (env->isbg && c.w > 0 && c.h > 0)
        gpuFill(g.clipX1, g.clipY1, g.clipX2 - g.clipX1 + 1, g.clipY2 - g.clipY1 + 1,
                (uint16_t)((env->r0 >> 3) | ((env->g0 >> 3) << 5) | ((env->b0 >> 3) << 10)));
    return env;
}

DISPENV* PutDispEnv(DISPENV* env) {
    if (!env) return nullptr;
    kitRecord("PutDispEnv(%d,%d,%d,%d,%d)", env->disp.x, env->disp.y, env->disp.w, env->disp.h, env->isrgb24);
    GpuState& g = kitGpu;
    g.dispEnv = *env;
    // The origin wraps around video memory, while the size is clamped to it.
    g.dispX = env->disp.x & (VRAM_W - 1);
    g.dispY = env->disp.y & (VRAM_H - 1);
    g.dispW = clampInt(env->disp.w, 0, VRAM_W);
    g.dispH = clampInt(env->disp.h, 0, VRAM_H);
    g.rgb24 = env->isrgb24 != 0;
    kitPictureStale = true;
    return env;
}

// Returns the environment last given to PutDrawEnv, with its unclamped values. Later setting words
// change the live state but not this copy.
DRAWENV* GetDrawEnv(DRAWENV* env) {
    *env = kitGpu.drawEnv;
    return env;
}

DISPENV* GetDispEnv(DISPENV* env) {
    *env = kitGpu.dispEnv;
    return env;
}

int ResetGraph(int mode) {
    kitRecord("ResetGraph(%d)", mode);
    // Only mode 0 resets anything. Video memory and the stored environments are kept, and the
    // display stays off until SetDispMask turns it on.
    if (mode == 0) {
        GpuState& g = kitGpu;
        gpuSetEnvWord(0xE1000000u);
        gpuSetEnvWord(0xE2000000u);
        gpuSetEnvWord(areaTopLeft(0, 0));
        gpuSetEnvWord(areaBottomRight(VRAM_W - 1, VRAM_H - 1));
        gpuSetEnvWord(offsetWord(0, 0));
        gpuSetEnvWord(0xE6000000u);
        g.dispOn = false;
    }
    return 0;
}

int SetGraphDebug(int level) {
    kitRecord("SetGraphDebug(%d)", level);
    return 0;
}

void SetDispMask(int mask) {
    kitRecord("SetDispMask(%d)", mask);
    kitGpu.dispOn = mask != 0;
    kitPictureStale = true;
}
