// The frame's packet buffers. Past the head-room threshold every packet of
// the frame goes to a scratch sink and the frame is dropped whole: a part
// drawn frame would show a scene with pieces missing.
#include "engine/heap.h"
#include "pc/gfx_host.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Hands out one write position per frame: hostGetPrim tells where the next packet goes and
// hostSetPrim moves on past it. Either call can find the threshold crossed; the flag then stays
// set until hostPrimFrameEnd rewinds, and drawLayers stops drawing when it sees it.
enum { SINK_SIZE = 1048576 };

uint8_t* sink = nullptr;
int32_t overflowed = 0;
int64_t overflowCount = 0;
int32_t highWater = 0;

uint8_t* theSink() {
    if (!sink) sink = (uint8_t*)malloc(SINK_SIZE);
    return sink;
}

// Negative for an address before the current buffer, which hostSetPrim refuses.
int64_t usedUpTo(const void* p) { return (const uint8_t*)p - GFX.primBufs[GFX.buffer]; }

void markOverflow() {
    overflowed = 1;
    overflowCount++;
    // Logs overflows 1, 10, 100 and then each thousandth, so a scene that overflows constantly
    // does not flood the log.
    if (overflowCount == 1 || overflowCount == 10 || overflowCount == 100 || overflowCount % 1000 == 0)
        plogLine(kLogGfx,
                 "gfx: the packet buffer (%d bytes) overflowed: the frame is dropped (%ld so far); a model or scene "
                 "draws more primitives than the port reserves for\n",
                 GFX.primBufSize, (long)overflowCount);
}

}  // namespace

void hostAllocPrimBuffers(int32_t size) {
    const int32_t asked = size;
    if (size < GFX_PRIM_BUFFER_MIN) size = GFX_PRIM_BUFFER_MIN;
    // The old pair goes first, so its memory can serve the new one.
    hostFreePrimBuffers();
    for (uint8_t*& buf : GFX.primBufs) buf = (uint8_t*)HEAP.allocHigh(size, HEAP_TAG_MODE);
    if (!GFX.primBufs[0] || !GFX.primBufs[1]) {
        fprintf(stderr, "gfx: no memory for two packet buffers of %d bytes\n", size);
        hostFreePrimBuffers();
        return;
    }
    GFX.primBufSize = size;
    GFX.prim = GFX.primBufs[0];
    // Allocated ahead of need, so that an overflow finds it ready.
    theSink();
    overflowed = 0;
    overflowCount = 0;
    highWater = 0;
    if (plogOn(kLogGfx, PLOG_TRACE))
        plogLine(kLogGfx, "gfx: two packet buffers of %d bytes for the mode (the game asked for %d)\n", size, asked);
}

// Without buffers (between modes) packets go to the sink, never to null.
void* hostGetPrim() {
    if (overflowed || !GFX.prim) return theSink();
    if (usedUpTo(GFX.prim) > GFX.primBufSize - GFX_PRIM_HEADROOM) {
        markOverflow();
        return theSink();
    }
    return GFX.prim;
}

// Past the threshold the position stays where it was and the frame is marked instead. The packet
// just written still lies inside the buffer, within the head room.
void hostSetPrim(void* next) {
    if (overflowed || !GFX.prim) return;
    int64_t used = usedUpTo(next);
    if (used < 0 || used > GFX.primBufSize) return;
    if (used > highWater) highWater = (int32_t)used;
    if (used > GFX.primBufSize - GFX_PRIM_HEADROOM)
        markOverflow();
    else
        GFX.prim = (uint8_t*)next;
}

void hostFreePrimBuffers() {
    if (GFX.primBufs[0] && plogOn(kLogGfx, PLOG_TRACE))
        plogLine(kLogGfx, "gfx: packet buffers freed, the most one frame used was %d bytes\n", highWater);
    for (uint8_t*& buf : GFX.primBufs) {
        HEAP.free(buf);
        buf = nullptr;
    }
    GFX.prim = nullptr;
}

// Clears the flag but not the count, which runs until the next hostAllocPrimBuffers.
void hostPrimFrameEnd() {
    GFX.prim = GFX.primBufs[0];
    overflowed = 0;
}

int32_t hostPrimOverflowed() { return overflowed; }
int64_t hostPrimOverflowCount() { return overflowCount; }
int32_t hostPrimHighWater() { return highWater; }
