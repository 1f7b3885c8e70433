// Developer dumps armed by environment variables: each prints to standard
// output at one presented frame and changes nothing that is drawn.
#include "engine/heap.h"
#include "pc/gfx_dump.h"
#include "pc/gfx_host.h"
#include "pc/libgs.h"
#include "pc/port_paths.h"
#include "battle/battle_mode/model.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// PROBE_ENTRIES leaves room for the head in slot 0 plus the seven entries hostCallbackDump adds,
// so a longer priority list there needs a larger value here.
enum { LAYER_BATTLE_MESH_A = 0x1002, LAYER_BATTLE_MESH_B = 0x1004, ART_STEPS_MAX = 4096, PROBE_ENTRIES = 8 };

struct Dumps {
    int32_t callback, env, env2, viewLow, viewHigh, ot;
    const char* vramPath;
};

// The environment is read once, at the first call, so a variable changed later has no effect.
// vramPath keeps getenv's own pointer rather than a copy.
const Dumps& dumps() {
    static const Dumps d = [] {
        Dumps r;
        r.callback = dumpFrameOf(getenv("QZK_CB_DUMP"));
        r.env = dumpFrameOf(getenv("QZK_ENV_DUMP"));
        r.env2 = dumpFrameOf(getenv("QZK_ENV_DUMP2"));
        dumpRangeOf(getenv("QZK_VIEW_DUMP"), &r.viewLow, &r.viewHigh);
        r.ot = dumpFrameOf(getenv("QZK_OT_DUMP"));
        r.vramPath = getenv("QZK_VRAM_DUMP");
        return r;
    }();
    return d;
}

// Moves the caller's pointer to the first character that is not a digit, which is how dumpRangeOf
// finds its dash. Without a digit the result is 0. Clamping at each step keeps the 64-bit product
// from overflowing however long the number is.
int32_t leadingNumber(const char** s) {
    int64_t v = 0;
    for (; **s >= '0' && **s <= '9'; (*s)++) {
        v = v * 10 + (**s - '0');
        if (v > INT32_MAX) v = INT32_MAX;
    }
    return (int32_t)v;
}

// The cast through int16_t keeps the sign, so a packed 0xFFF0 prints as -16 for a corner left of
// the origin.
int lo16(uint32_t w) { return (int16_t)(w & 0xFFFF); }
int hi16(uint32_t w) { return (int16_t)(w >> 16); }

// A layer that is in none of the slots gets 0, which hostViewDump then turns away.
int32_t idOf(const Layer* layer) {
    for (int i = 0; i < GFX_LAYER_SLOTS; i++)
        if (GFX.layers[i] == layer) return GFX.layerIds[i];
    return 0;
}

uint32_t fnv1a32(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

void artRegion(int32_t index, const PcArtRegion& r) {
    // VRAM pixels take two bytes, so a 64x32 region is 4096 bytes. The product is made in 64 bits
    // so that the limit below is tested before the size is narrowed for the heap.
    const int64_t bytes = (int64_t)r.w * r.h * 2;
    if (r.w <= 0 || r.h <= 0 || bytes > INT32_MAX / 2) return;
    uint16_t* px = (uint16_t*)HEAP.allocZeroed((int32_t)bytes, HEAP_TAG_MODE);
    if (!px) return;
    GR_ReadVRAM(px, r.x, r.y, r.w, r.h);
    printf("art vram %d,%d %dx%d (%d bytes) sum=%08x\n", r.x, r.y, r.w, r.h, (int)bytes,
           fnv1a32((const uint8_t*)px, (size_t)bytes));
    char name[64];
    snprintf(name, sizeof name, "build/artCheckRegion%d.bin", index);
    char why[PORT_PATH_MAX + 64];
    if (FILE* f = portCreateFileStream(name, why, sizeof why)) {
        fwrite(px, 1, (size_t)bytes, f);
        fclose(f);
    } else if (portNotFile(name, nullptr, 0)) {
        printf("art: cannot write %s\n", why);
    }
    HEAP.free(px);
}

}  // namespace

// Unset gives -1, meaning no frame. A value that starts with no digit, even an empty one, gives 0
// and so arms frame 0.
int32_t dumpFrameOf(const char* value) {
    if (!value) return -1;
    return leadingNumber(&value);
}

void dumpRangeOf(const char* value, int32_t* low, int32_t* high) {
    // Unset gives a range whose low end is above its high end, so no frame can lie inside it.
    // Otherwise "100-120" gives 100 to 120 and "100" gives that one frame, while "100-" reads its
    // high end as 0 and matches nothing.
    if (!value) {
        *low = -1;
        *high = -2;
        return;
    }
    *low = leadingNumber(&value);
    if (*value == '-') {
        value++;
        *high = leadingNumber(&value);
    } else {
        *high = *low;
    }
}

// Prints the entries twice, first in slot order as they were registered, then along the links from
// the head, so the sorting can be checked against the input. Slot 0 is read without a test, so the
// layer must have its callbacks allocated.
void hostCallbackList(const char* name, int32_t id, const Layer* layer) {
    const int32_t f = pcBootPresented();
    char label[32];
    if (name)
        snprintf(label, sizeof label, "%s", name);
    else
        snprintf(label, sizeof label, "0x%X", id);
    printf("cb %d %s head cap=%d count=%d\n", f, label, layer->callbackCap, layer->callbackCount);
    // Slot 0 is the head, hence the start at 1 and the printed i - 1. The second bound keeps the
    // loop inside the array if the count exceeds the capacity.
    for (int32_t i = 1; i < layer->callbackCount && i < layer->callbackCap; i++) {
        const HostDrawCallback& c = layer->callbacks[i];
        printf("cb %d %s reg %d prio=%d func=%p param=%d\n", f, label, i - 1, c.priority, (void*)c.func, c.param);
    }
    // n also limits the walk, so links that form a ring cannot print forever.
    int32_t n = 0;
    for (const HostDrawCallback* c = layer->callbacks[0].next; c && n < layer->callbackCap; c = c->next, n++)
        printf("cb %d %s list %d prio=%d func=%p param=%d\n", f, label, n, c->priority, (void*)c->func, c->param);
}

void hostCallbackDump() {
    if (pcBootPresented() != dumps().callback) return;
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 1, 1);
    if (Layer* probe = hostNewLayer(&env, GFX_OT_SHIFT_MIN)) {
        probe->allocCallbacks(probe, PROBE_ENTRIES);
        // The three 9s and the entry with the head's own priority show how ties are ordered. Each
        // entry's param is its index here, so the 9s can be told apart as 1, 2 and 5.
        const int32_t priorities[] = {7, 9, 9, 3, GFX_CALLBACK_HEAD_PRIORITY, 9, 1};
        for (int32_t i = 0; i < 7; i++) probe->addSortedCallback(probe, nullptr, nullptr, priorities[i], i);
        hostCallbackList("probe", 0, probe);
        // The layer's own free is called through probe and needs it intact, so the block itself
        // goes back to the heap last.
        probe->free(probe);
        HEAP.free(probe);
    }
    // Layers without callback storage are passed over because hostCallbackList reads slot 0.
    for (int i = 0; i < GFX_LAYER_SLOTS; i++)
        if (GFX.layers[i] && GFX.layers[i]->callbackCap) hostCallbackList(nullptr, GFX.layerIds[i], GFX.layers[i]);
    fflush(stdout);
}

int32_t hostEnvDumpArmed() {
    const int32_t f = pcBootPresented();
    return f == dumps().env || f == dumps().env2;
}

void hostEnvDump(const char* kind, int32_t id, const DRAWENV* env, int32_t otLen) {
    if (!hostEnvDumpArmed()) return;
    printf("env %d 0x%X %s clip=%d,%d %dx%d ofs=%d,%d bg=%d,%d,%d isbg=%d", pcBootPresented(), id, kind, env->clip.x,
           env->clip.y, env->clip.w, env->clip.h, env->ofs[0], env->ofs[1], env->r0, env->g0, env->b0, env->isbg);
    // A negative otLen marks an environment with no ordering table length to show, and the field
    // is left out.
    if (otLen >= 0) printf(" ot=%d", otLen);
    printf("\n");
}

void hostViewDump(Layer* layer) {
    const int32_t f = pcBootPresented();
    if (f < dumps().viewLow || f > dumps().viewHigh) return;
    const int32_t id = idOf(layer);
    if (id != LAYER_BATTLE_MESH_A && id != LAYER_BATTLE_MESH_B) return;
    for (int32_t i = 0; i < layer->callbackCount && i < layer->callbackCap; i++) {
        const void* mesh = layer->callbacks[i].arg;
        const MATRIX* m = FIGHTSTG_meshMatrixOf(layer->callbacks[i].func, mesh);
        if (!m) continue;
        // Only the low 32 bits of the address are kept. They serve as a label that pairs a mesh's
        // vdump line with its vpred line, not as a pointer.
        const unsigned tag = (unsigned)(uintptr_t)mesh;
        printf("vdump %d layer 0x%X mesh 0x%08X t=(%d,%d,%d)\n", f, id, tag, m->t[0], m->t[1], m->t[2]);
        // GsMulCoord3 writes its product into its first argument, so a copy is used to leave
        // GsWSMATRIX unchanged for the drawing.
        MATRIX composed = GsWSMATRIX;
        GsMulCoord3(&composed, m);
        // These two calls load the GTE's rotation and translation and nothing here puts the old
        // ones back, so after the dump they hold the last mesh's values.
        SetRotMatrix(&composed);
        SetTransMatrix(&composed);
        const SVECTOR origin = {0, 0, 0, 0};
        int32_t sxy = 0, p = 0, flag = 0;
        // Projecting the zero vector gives the screen position of the mesh's own origin.
        // RotTransPers returns a quarter of the screen depth, so z is not on the scale of ct's
        // third number.
        const int32_t z = RotTransPers(&origin, &sxy, &p, &flag);
        printf("vpred %d layer 0x%X mesh 0x%08X ct=(%d,%d,%d) org=(%d,%d) z=%d\n", f, id, tag, composed.t[0],
               composed.t[1], composed.t[2], lo16((uint32_t)sxy), hi16((uint32_t)sxy), z);
    }
}

int32_t hostOtDumpArmed() { return pcBootPresented() == dumps().ot; }

void hostOtDump(Layer* layer, int32_t id) {
    if (!hostOtDumpArmed()) return;
    const int32_t f = pcBootPresented();
    // A sprite packet names no texture page, so the latest page word met on the walk is carried
    // along and printed with it. It stays 0 until one is met.
    uint32_t tpage = 0;
    hostOtWalk(layer, (int64_t)layer->otLen + GFX.primBufSize, [&](const P_TAG* p, int32_t n) {
        // An entry of length zero carries no command, so there is no word 0 to read.
        if (!p->len) return;
        const uint32_t w0 = hostPacketWord(p, 0), code = w0 >> 24;
        if (code >= 0xE0 && code <= 0xEF) {
            tpage = w0;
            // For example, 0xE1000095 prints x=5, y=1, depth=1 and dfe=0.
            printf("ot %d layer 0x%X prim %d TPAGE word=0x%08X x=%d y=%d depth=%d dfe=%d\n", f, id, n, w0, w0 & 15,
                   (w0 >> 4) & 1, (w0 >> 7) & 3, (w0 >> 10) & 1);
        } else if (code >= 0x2C && code <= 0x2F) {
            // After the colour word, position and texture words alternate for the four corners.
            // The upper half of the first texture word is the clut.
            const uint32_t xy[4] = {hostPacketWord(p, 1), hostPacketWord(p, 3), hostPacketWord(p, 5), hostPacketWord(p, 7)};
            const uint32_t uv[4] = {hostPacketWord(p, 2), hostPacketWord(p, 4), hostPacketWord(p, 6), hostPacketWord(p, 8)};
            printf("ot %d layer 0x%X prim %d FT4 0x%02X (%d,%d) (%d,%d) (%d,%d) (%d,%d) uv=(%d,%d) (%d,%d) (%d,%d) "
                   "(%d,%d) clut=0x%04X tpage=0x%08X x16=%d y=%d\n",
                   f, id, n, code, lo16(xy[0]), hi16(xy[0]), lo16(xy[1]), hi16(xy[1]), lo16(xy[2]), hi16(xy[2]),
                   lo16(xy[3]), hi16(xy[3]), uv[0] & 0xFF, (uv[0] >> 8) & 0xFF, uv[1] & 0xFF, (uv[1] >> 8) & 0xFF,
                   uv[2] & 0xFF, (uv[2] >> 8) & 0xFF, uv[3] & 0xFF, (uv[3] >> 8) & 0xFF, uv[0] >> 16, tpage,
                   tpage & 15, (tpage >> 4) & 1);
        } else if (code >= 0x20 && code <= 0x3F) {
            // This range also contains 0x2C to 0x2F, so the textured quads must be tested before
            // it.
            printf("ot %d layer 0x%X prim %d POLY 0x%02X len=%d\n", f, id, n, code, p->len);
        } else if (code >= 0x60 && code <= 0x7F) {
            const uint32_t xy = hostPacketWord(p, 1), uv = hostPacketWord(p, 2), wh = hostPacketWord(p, 3);
            printf("ot %d layer 0x%X prim %d SPRT 0x%02X x=%d y=%d w=%d h=%d u=%d v=%d clut=0x%04X tpage=0x%08X "
                   "x16=%d y=%d\n",
                   f, id, n, code, lo16(xy), hi16(xy), lo16(wh), hi16(wh), uv & 0xFF, (uv >> 8) & 0xFF, uv >> 16,
                   tpage, tpage & 15, (tpage >> 4) & 1);
        } else {
            printf("ot %d layer 0x%X prim %d 0x%02X len=%d\n", f, id, n, code, p->len);
        }
    });
}

// The path alone arms nothing: the frame is the one set for the ordering table dump, so the saved
// image and the printed packets belong together.
void hostVramDump() {
    if (!hostOtDumpArmed() || !dumps().vramPath) return;
    // A pipe or a folder at the dump's name is said here, once, rather than
    // by the kit at each dump.
    static bool refused;
    char kind[64];
    const char* path = dumps().vramPath;
    if (!refused && portNotFile(path, kind, sizeof kind)) {
        printf("vram: cannot write %s: %s\n", path, kind);
        refused = true;
    }
    if (refused) return;
    // 1024 by 512 is the whole of VRAM in 16-bit pixels.
    GR_SaveVRAM(dumps().vramPath, 0, 0, 1024, 512);
    printf("vram %d saved to %s\n", pcBootPresented(), dumps().vramPath);
}

void hostArtDump(Layer* layer) {
    if (pcBootPresented() != hostArtFrame()) return;
    for (int32_t i = 0; i < hostArtRegionCount(); i++) artRegion(i, *hostArtRegion(i));
    // -1 is printed as env until the walk meets a draw mode packet, which sets it apart from page
    // 0.
    int32_t tpage = -1;
    hostOtWalk(layer, ART_STEPS_MAX, [&](const P_TAG* p, int32_t) {
        if (!p->len) return;
        const uint32_t w0 = hostPacketWord(p, 0), code = w0 >> 24;
        const int r = w0 & 0xFF, g = (w0 >> 8) & 0xFF, b = (w0 >> 16) & 0xFF;
        if (code == 0xE1) {
            // Keeps the low nine bits and moves bit 11 down to bit 9, dropping bits 9 and 10.
            // 0xE1000885 gives 0x85 | 0x200, printed as 645.
            tpage = (int32_t)((w0 & 0x1FF) | ((w0 >> 11) & 1) << 9);
            printf("art tpage code=%08x tpage=%d\n", w0, tpage);
        } else if (code >= 0x20 && code <= 0x2F) {
            // Words 1 and 2 belong to a textured quad's first corner, 7 and 8 to its fourth. These
            // opposite corners are enough to give the extent of an upright rectangle.
            const uint32_t uv0 = hostPacketWord(p, 2), uv3 = hostPacketWord(p, 8), xy0 = hostPacketWord(p, 1), xy3 = hostPacketWord(p, 7);
            printf("art poly code=%02x rgb=%02x,%02x,%02x u0=%d v0=%d u3=%d v3=%d clut=%d env=%d at %d,%d %d,%d\n",
                   code, r, g, b, uv0 & 0xFF, (uv0 >> 8) & 0xFF, uv3 & 0xFF, (uv3 >> 8) & 0xFF, uv0 >> 16, tpage,
                   lo16(xy0), hi16(xy0), lo16(xy3), hi16(xy3));
        } else if (code >= 0x60 && code <= 0x6F) {
            const uint32_t xy = hostPacketWord(p, 1), uv = hostPacketWord(p, 2), wh = hostPacketWord(p, 3);
            printf("art sprite code=%02x rgb=%02x,%02x,%02x u=%d v=%d w=%d h=%d clut=%d env=%d at %d,%d\n", code, r,
                   g, b, uv & 0xFF, (uv >> 8) & 0xFF, lo16(wh), hi16(wh), uv >> 16, tpage, lo16(xy), hi16(xy));
        }
    });
}
