// The layer record's operations, the ordering-table mirror and the reset.
#include "engine/heap.h"
#include "pc/gfx_dump.h"
#include "pc/gfx_host.h"
#include "pc/libgs.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Gives layers their operations and pairs their ordering tables with a mirror of pointer-wide
// words. layerGetOt hands out the mirror, hostOtMirrorMerge splices what was linked there into the
// real table before the draw, and layerClearOt resets both. GFX.buffer selects which of the two
// copies is in use. Callbacks live in one array as a linked list whose entry 0 is a head without a
// function, and a run empties the list. hostNewLayer builds the record and layerFree gives back
// what hangs on it, though not the record itself.
struct HostOtMirror {
    Layer* layer;  // null: free
    // One word per depth: the first packet linked there, or the address of the depth's own stub
    // while it is empty.
    uintptr_t* words[2];
    OT_TAG* stubs[2];
};

HostOtMirror mirrors[GFX_MIRROR_SLOTS];

// A null layer finds a free slot, since free slots hold null. mirrorRegister relies on this.
HostOtMirror* mirrorOf(const Layer* layer) {
    for (HostOtMirror& m : mirrors)
        if (m.layer == layer) return &m;
    return nullptr;
}

void mirrorRebuild(HostOtMirror* m, int32_t otLen, int b) {
    kitLinkBackwards(m->stubs[b], otLen);
    uintptr_t* words = m->words[b];
    const OT_TAG* stubs = m->stubs[b];
    for (int32_t d = 0; d < otLen; d++) words[d] = (uintptr_t)&stubs[d];
}

void mirrorRelease(HostOtMirror* m) {
    for (int b = 0; b < 2; b++) {
        ::free(m->words[b]);
        ::free(m->stubs[b]);
    }
    *m = HostOtMirror{};
}

// Failure is not fatal: the layer then works without a mirror and layerGetOt returns the real
// table.
void mirrorRegister(Layer* layer) {
    HostOtMirror* m = mirrorOf(nullptr);
    if (m) {
        for (int b = 0; b < 2; b++) {
            m->words[b] = (uintptr_t*)malloc(sizeof(uintptr_t) * (size_t)layer->otLen);
            m->stubs[b] = (OT_TAG*)malloc(sizeof(OT_TAG) * (size_t)layer->otLen);
        }
        if (m->words[0] && m->words[1] && m->stubs[0] && m->stubs[1]) {
            // The slot counts as taken from here on, so the layer is entered after the four
            // allocations are known to have succeeded.
            m->layer = layer;
            for (int b = 0; b < 2; b++) mirrorRebuild(m, layer->otLen, b);
            return;
        }
        mirrorRelease(m);
    }
    fprintf(stderr, "gfx: no free OT mirror slot\n");
}

// The start of a whole tag must fit before the end. The subtraction cannot wrap because p < end is
// tested first.
bool inBuffer(uintptr_t p, uintptr_t start, uintptr_t end) { return p >= start && p < end && end - p >= sizeof(P_TAG); }

void resetCallbacks(Layer* layer) {
    HostDrawCallback& head = layer->callbacks[0];
    head = HostDrawCallback{GFX_CALLBACK_HEAD_PRIORITY, 0, nullptr, nullptr, nullptr};
    layer->callbackCount = 1;
}

// With 256 entries, depth -5 becomes 0 and depth 300 becomes 255, so a far or near outlier is
// still drawn at the edge of the table.
int32_t clampDepth(const Layer* layer, int32_t depth) {
    if (depth < 0) return 0;
    return depth >= layer->otLen ? layer->otLen - 1 : depth;
}

void layerSetClipPos(Layer* layer, int32_t x, int32_t y) {
    layer->env.clip.x = (short)x;
    layer->env.clip.y = (short)y;
}

void layerSetClipSize(Layer* layer, int32_t w, int32_t h) {
    layer->env.clip.w = (short)w;
    layer->env.clip.h = (short)h;
}

void layerSetOffset(Layer* layer, int32_t x, int32_t y) {
    layer->offsetX = (int16_t)x;
    layer->offsetY = (int16_t)y;
}

// Scroll is held in 1/256 units but returned in whole ones, rounded down. layerSetScroll and
// layerAddScroll take the raw units, so setting 640 reads back as 2.
void layerGetScroll(Layer* layer, Vec2* out) {
    out->x = layer->scrollX >> 8;
    out->y = layer->scrollY >> 8;
}

void layerSetScroll(Layer* layer, int32_t x, int32_t y) {
    layer->scrollX = x;
    layer->scrollY = y;
}

void layerAddScroll(Layer* layer, int32_t dx, int32_t dy) {
    layer->scrollX = (int32_t)((uint32_t)layer->scrollX + (uint32_t)dx);
    layer->scrollY = (int32_t)((uint32_t)layer->scrollY + (uint32_t)dy);
}

// The part of the scrolled plane that the clip shows: clip x 0, scroll 2560 and offset 160 give 0
// + 10 - 160 = -150.
void layerGetViewRect(Layer* layer, Rect16* rect) {
    rect->x = (int16_t)(layer->env.clip.x + (layer->scrollX >> 8) - layer->offsetX);
    rect->y = (int16_t)(layer->env.clip.y + (layer->scrollY >> 8) - layer->offsetY);
    rect->w = (uint16_t)layer->env.clip.w;
    rect->h = (uint16_t)layer->env.clip.h;
}

// Black means no clear.
void layerSetBgColor(Layer* layer, int32_t r, int32_t g, int32_t b) {
    layer->env.r0 = (u_char)r;
    layer->env.g0 = (u_char)g;
    layer->env.b0 = (u_char)b;
    // drawLayers searches for this flag when it chooses the environment to apply first.
    layer->env.isbg = (r || g || b) ? 1 : 0;
}

// ClearOTagR links the table from its last entry down to entry 0, so drawing starts at the last
// one and depth 0 ends up on top.
void layerDraw(Layer* layer) { DrawOTag(&layer->ot[GFX.buffer][layer->otLen - 1]); }

void layerClearOt(Layer* layer) {
    ClearOTagR(layer->ot[GFX.buffer], layer->otLen);
    // Without this the next merge would splice in chains of a past frame.
    if (HostOtMirror* m = mirrorOf(layer)) mirrorRebuild(m, layer->otLen, GFX.buffer);
}

OT_TAG* layerGetOtEntry(Layer* layer, int32_t depth) { return &layer->ot[GFX.buffer][clampDepth(layer, depth)]; }

OT_TAG* layerGetOtEntryZ(Layer* layer, int32_t z) {
    // Scales a 16-bit z to the table: with a shift of 10, 0x8000 >> 6 gives entry 512 of 1024.
    return &layer->ot[GFX.buffer][clampDepth(layer, z >> (16 - layer->otShift))];
}

void* layerGetOt(Layer* layer) {
    if (uintptr_t* words = hostOtMirrorWords(layer)) return words;
    return layer->ot[GFX.buffer];
}

int32_t layerGetOtShift(Layer* layer) { return layer->otShift; }

// The head takes one of the entries, so a count of 8 leaves room for 7 callbacks. A count of 0 or
// less just drops the old list.
void layerAllocCallbacks(Layer* layer, int32_t count) {
    if (layer->callbacks) HEAP.free(layer->callbacks);
    layer->callbacks = nullptr;
    layer->callbackCap = 0;
    layer->callbackCount = 0;
    if (count <= 0) return;
    layer->callbacks = (HostDrawCallback*)HEAP.alloc(count * (int32_t)sizeof(HostDrawCallback), HEAP_TAG_MODE);
    if (!layer->callbacks) return;
    layer->callbackCap = count;
    resetCallbacks(layer);
}

// Descending priority; an entry goes after every entry of its own priority.
void layerAddSortedCallback(Layer* layer, HostDrawFunc func, void* arg, int32_t priority, int32_t param) {
    // A full list drops the callback silently. A layer without a list has a capacity of 0 and
    // leaves here too, before the null array is touched.
    if (layer->callbackCount >= layer->callbackCap) return;
    HostDrawCallback* e = &layer->callbacks[layer->callbackCount];
    *e = HostDrawCallback{priority, param, func, arg, nullptr};
    HostDrawCallback* prev = &layer->callbacks[0];
    for (int32_t steps = 0; prev->next && steps < layer->callbackCap; steps++) {
        // With 5 and 3 in the list, a new 4 stops before the 3, while a new 3 passes it and goes
        // behind.
        if (prev->next->priority < priority) break;
        prev = prev->next;
    }
    e->next = prev->next;
    prev->next = e;
    layer->callbackCount++;
}

// Appended at the true end of the list, so that plain and sorted adds may be
// mixed within a frame without cutting off entries.
void layerAddCallback(Layer* layer, HostDrawFunc func, void* arg) {
    if (layer->callbackCount >= layer->callbackCap) return;
    HostDrawCallback* e = &layer->callbacks[layer->callbackCount];
    *e = HostDrawCallback{0, 0, func, arg, nullptr};
    HostDrawCallback* tail = &layer->callbacks[0];
    for (int32_t steps = 0; tail->next && steps < layer->callbackCap; steps++) tail = tail->next;
    tail->next = e;
    layer->callbackCount++;
}

// The list is good for one run, so callbacks must be added again for the next frame. The next link
// is read after the call, so an entry that a callback adds further down the list still runs in
// this pass.
void layerRunCallbacks(Layer* layer) {
    if (layer->callbackCount == 0) return;
    hostViewDump(layer);
    int32_t steps = 0;
    for (HostDrawCallback* c = &layer->callbacks[0]; c && steps <= layer->callbackCap; c = c->next, steps++)
        if (c->func) c->func(c->arg, layer, c->param);
    resetCallbacks(layer);
}

void layerLoadView(Layer* layer) {
    GsSetProjection(layer->projection);
    GsWSMATRIX = layer->view[GFX.buffer];
}

// Saves the view as it stands now, so the caller sets up GsWSMATRIX first. It goes into the
// current buffer's slot, the one layerLoadView reads.
void layerSetKeepView(Layer* layer, int32_t enable, int32_t projection) {
    layer->keepView = enable;
    if (!enable) return;
    layer->projection = projection;
    layer->view[GFX.buffer] = GsWSMATRIX;
}

void layerLoadLightMatrix(Layer* layer) { GsLIGHTWSMATRIX = layer->lightMatrix[GFX.buffer]; }

void layerSetKeepLightMatrix(Layer* layer, int32_t enable) {
    layer->keepLightMatrix = enable;
    if (enable) layer->lightMatrix[GFX.buffer] = GsLIGHTWSMATRIX;
}

void layerFree(Layer* layer) {
    // Drawing must have finished before the tables it may be reading are freed.
    DrawSync(0);
    if (HostOtMirror* m = mirrorOf(layer)) mirrorRelease(m);
    for (OT_TAG*& ot : layer->ot) {
        HEAP.free(ot);
        ot = nullptr;
    }
    if (layer->callbackCap) HEAP.free(layer->callbacks);
    layer->callbacks = nullptr;
    layer->callbackCap = 0;
    layer->callbackCount = 0;
}

}  // namespace

uintptr_t* hostOtMirrorWords(Layer* layer) {
    HostOtMirror* m = mirrorOf(layer);
    return m ? m->words[GFX.buffer] : nullptr;
}

// Puts a depth's mirror chain in front of what the real table holds there: mirror A, B and table X
// become A, B, X. It may run once per clear, because a second pass would link the tail back to its
// own first packet.
void hostOtMirrorMerge(Layer* layer) {
    HostOtMirror* m = mirrorOf(layer);
    uint8_t* buf = GFX.primBufs[GFX.buffer];
    if (!m || !buf) return;
    const uintptr_t start = (uintptr_t)buf, end = start + (uintptr_t)GFX.primBufSize;
    OT_TAG* ot = layer->ot[GFX.buffer];
    for (int32_t d = 0; d < layer->otLen; d++) {
        uintptr_t first = m->words[GFX.buffer][d];
        if (first == (uintptr_t)&m->stubs[GFX.buffer][d] || !inBuffer(first, start, end)) continue;
        P_TAG* tail = (P_TAG*)first;
        // The last packet is the one whose link leaves the packet buffer, normally to the stub.
        // The step limit ends a chain that loops.
        for (int32_t steps = 0; steps < GFX.primBufSize && inBuffer(tail->addr, start, end); steps++)
            tail = (P_TAG*)tail->addr;
        // The tail must take over the old link before the entry is overwritten, or the packets
        // already there would be lost.
        tail->addr = ot[d].addr;
        ot[d].addr = first;
    }
}

Layer* hostNewLayer(const DRAWENV* env, int32_t otShift) {
    Layer* layer = (Layer*)HEAP.allocZeroed((int32_t)sizeof(Layer), HEAP_TAG_MODE);
    if (!layer) return nullptr;
    layer->env = *env;
    layer->otShift = otShift;
    layer->otLen = 1 << otShift;
    for (OT_TAG*& ot : layer->ot) {
        ot = (OT_TAG*)HEAP.alloc(layer->otLen * (int32_t)sizeof(OT_TAG), HEAP_TAG_MODE);
        if (!ot) {
            HEAP.free(layer->ot[0]);
            HEAP.free(layer);
            return nullptr;
        }
        ClearOTagR(ot, layer->otLen);
    }
    // The mirror is sized from otLen, so this comes after that field is set.
    mirrorRegister(layer);
    layer->setClipPos = layerSetClipPos;
    layer->setClipSize = layerSetClipSize;
    layer->setOffset = layerSetOffset;
    layer->getScroll = layerGetScroll;
    layer->setScroll = layerSetScroll;
    layer->addScroll = layerAddScroll;
    layer->getViewRect = layerGetViewRect;
    layer->setBgColor = layerSetBgColor;
    layer->draw = layerDraw;
    layer->clearOt = layerClearOt;
    layer->getOtEntry = layerGetOtEntry;
    layer->getOtEntryZ = layerGetOtEntryZ;
    layer->getOt = layerGetOt;
    layer->getOtShift = layerGetOtShift;
    layer->allocCallbacks = layerAllocCallbacks;
    layer->addSortedCallback = layerAddSortedCallback;
    layer->addCallback = layerAddCallback;
    layer->runCallbacks = layerRunCallbacks;
    layer->loadView = layerLoadView;
    layer->setKeepView = layerSetKeepView;
    layer->loadLightMatrix = layerLoadLightMatrix;
    layer->setKeepLightMatrix = layerSetKeepLightMatrix;
    layer->free = layerFree;
    return layer;
}
