// The movie stream: sectors read on demand from the installed reader while
// the game asks for frames, no faster than a drive reads them, each frame's
// sectors assembled in one piece of the game's ring (its header, then the
// data parts in order).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/libpress.h"
#include "pc/movie_stream.h"
#include "shared/le_bytes.h"

namespace {

// The frame being gathered. headBefore and liveBefore keep the ring's accounting from before its
// space was taken, so that abandon can give the space back.
struct Assembly {
    bool on = false;
    unsigned long start = 0, write = 0;
    uint32_t frame = 0;
    int count = 0, seen = 0;
    unsigned long headBefore = 0, liveBefore = 0, footprint = 0;
};

// head is where the next frame goes. live counts the bytes held by frames queued, in flight or
// being assembled, with any gap skipped at the ring's end.
struct Stream {
    uint8_t* ring = nullptr;
    unsigned long size = 0, head = 0, live = 0;
    HostStFrame queue[ST_QUEUE];
    int qHead = 0, qCount = 0;
    bool inFlight = false;
    HostStFrame flight{};
    Assembly as;
    // A sector already read waits here until stAccept takes it, since nextLba has by then moved
    // past it.
    uint8_t pending[ST_SECTOR];
    bool hasPending = false;
    HostStSourceFn read = nullptr;
    void* readCtx = nullptr;
    long nextLba = 0;
    // Sectors the drive has read since the stream last took some: the host
    // reads at once, so without it a movie shorter than its end frame would
    // be followed to the disc's end within one frame.
    int ready = 0;
    bool active = false, ended = false;
    // The last pull queued no frame and cannot go on in this frame: it read
    // no sector (a frame that can never fit the ring, a sector refused until
    // one is freed) or took the last one the drive has read.
    bool stalled = false;
    uint32_t mode = 0, startFrame = 0, endFrame = 0;
    HostStStats stats{};
    int lastW = 0, lastH = 0;
    bool haveLast = false;
};

Stream st;

// The switch is read at the first call, and again on request.
int gStDebug = -1;

bool stDebug() {
    if (gStDebug < 0) gStDebug = getenv("ST_DEBUG") != nullptr;
    return gStDebug;
}


// Forgets a frame in flight as well, so its StFreeRing then finds nothing to free. The ring, the
// source and the active and ended marks stay as they are.
void clearQueue() {
    st.qHead = st.qCount = 0;
    st.inFlight = false;
    st.as = Assembly{};
    st.hasPending = false;
    st.head = st.live = 0;
}

void abandon() {
    if (!st.as.on) return;
    st.head = st.as.headBefore;
    st.live = st.as.liveBefore;
    st.stats.sectorsDropped += st.as.seen;
    st.as = Assembly{};
}

// Takes room for a whole frame before its first part is stored, so the later parts need no check.
// Returns -1, with nothing changed, while a frame is in flight, the queue is full or the room is
// lacking.
int stBegin(const uint8_t* sec, int count) {
    unsigned long need = ST_HEADER + (unsigned long)count * ST_DATA;
    if (need > st.size && stDebug()) printf("st: a frame of %d sectors can never fit the ring\n", count);
    if (need > st.size || st.inFlight || st.qCount >= ST_QUEUE) return -1;
    unsigned long at = st.head, gap = 0;
    // A frame must lie in one piece, so a tail too short for it is skipped and charged to its
    // footprint. In a ring of 1000 bytes with head at 900, a need of 200 gives a gap of 100, a
    // start at 0, 300 more live bytes and a head of 200.
    if (at + need > st.size) {
        gap = st.size - at;
        at = 0;
    }
    if (st.live + gap + need > st.size) return -1;
    st.as.on = true;
    st.as.headBefore = st.head;
    st.as.liveBefore = st.live;
    st.as.start = at;
    st.as.write = at + ST_HEADER;
    st.as.frame = leU32(sec + 8);
    st.as.count = count;
    st.as.seen = 0;
    st.as.footprint = gap + need;
    st.live += gap + need;
    st.head = (at + need) % st.size;
    memcpy(st.ring + at, sec, ST_HEADER);
    return 1;
}

// Moves the finished frame to the queue's tail. stBegin saw a free slot, and with one assembly at
// a time nothing else can have filled it. The bytes stay live until StFreeRing.
void complete() {
    HostStFrame& f = st.queue[(st.qHead + st.qCount) % ST_QUEUE];
    f.offset = st.as.start;
    f.payload = st.as.start + ST_HEADER;
    f.payloadBytes = (unsigned long)st.as.count * ST_DATA;
    f.footprint = st.as.footprint;
    f.frameCount = st.as.frame;
    f.nSectors = st.as.count;
    st.qCount++;
    st.stats.framesAssembled++;
    if (stDebug()) {
        const uint8_t* h = st.ring + f.offset;
        printf("st: assembled frame %lu %dx%d %d sectors count %u\n", (unsigned long)f.frameCount, leU16(h + 16),
               leU16(h + 18), f.nSectors, leU16(st.ring + f.payload));
    }
    st.as = Assembly{};
}

// Returns -1 for a sector that must be offered again later, 0 for one that is not a movie sector,
// and 1 for one dealt with, which includes bad and dropped ones.
int stAccept(const uint8_t* sec) {
    if (!st.ring) return -1;
    if (leU16(sec) != 0x0160 || leU16(sec + 2) != 0x8001) {
        st.stats.sectorsSkipped++;
        return 0;
    }
    int num = leU16(sec + 4), count = leU16(sec + 6);
    if (count < 1 || count > ST_MAX_SECTORS || num >= count) {
        st.stats.sectorsBad++;
        return 1;
    }
    if (num == 0) {
        // The unfinished frame goes first, so that its space counts as free when stBegin looks for
        // room.
        abandon();
        if (stBegin(sec, count) < 0) return -1;
    } else if (!st.as.on || leU32(sec + 8) != st.as.frame || num != st.as.seen) {
        // Parts must come in order: after parts 0 and 1 only part 2 is taken, and a repeated 1 or
        // an early 3 is dropped. The assembly stays open until it is completed or abandoned.
        st.stats.sectorsDropped++;
        return 1;
    }
    memcpy(st.ring + st.as.write, sec + ST_HEADER, ST_DATA);
    st.as.write += ST_DATA;
    st.as.seen++;
    st.stats.sectorsFed++;
    if (st.as.seen == st.as.count) complete();
    return 1;
}

void endStream() {
    st.ended = true;
    if (stDebug())
        printf("st: stream end at lba %ld (fed=%ld frames=%ld)\n", st.nextLba, (long)st.stats.sectorsFed,
               (long)st.stats.framesAssembled);
}

// Reads until one frame is queued, the drive's allowance runs out, the stream ends or the ring
// refuses a sector. The loop's bound is the most sectors a frame can have.
void pull() {
    for (int i = 0; i < ST_MAX_SECTORS && st.qCount == 0 && !st.ended; i++) {
        if (!st.hasPending) {
            if (st.ready == 0) return;
            if (!st.read || !st.read(st.readCtx, int32_t(st.nextLba), st.pending)) {
                endStream();
                return;
            }
            st.nextLba++;
            st.ready--;
            st.hasPending = true;
        }
        // hasPending stays set, so the next pull offers the same sector again and reads nothing
        // new before it is taken.
        if (stAccept(st.pending) < 0) return;
        st.hasPending = false;
    }
}

}  // namespace

void StSetRing(uint32_t* ring, uint32_t size) {
    st.ring = (uint8_t*)ring;
    st.size = ring ? (unsigned long)size * ST_SECTOR : 0;
    clearQueue();
    st.haveLast = false;
    st.stats = HostStStats{};
    if (stDebug()) printf("st: ring %lu sectors (%lu bytes)\n", (unsigned long)size, st.size);
}

// Drops the partial frame and the waiting sector, but whole frames already queued remain. Both
// callbacks are ignored.
void StSetStream(uint32_t mode, uint32_t startFrame, uint32_t endFrame, void (*)(), void (*)()) {
    st.mode = mode;
    st.startFrame = startFrame;
    st.endFrame = endFrame;
    abandon();
    st.hasPending = false;
    st.ended = false;
    if (stDebug())
        printf("st: stream mode=%lu start=%lu end=%ld\n", (unsigned long)mode, (unsigned long)startFrame,
               (long)(int32_t)endFrame);
}

// Hands out one frame at a time: it returns -1 until StFreeRing has released the last one. Queued
// frames are still given after the stream has stopped or ended.
uint32_t StGetNext(uint32_t** addr, uint32_t** header) {
    st.stalled = false;
    if (!st.ring || st.inFlight) return uint32_t(-1);
    if (st.qCount == 0 && st.active && !st.ended) {
        const long before = st.nextLba;
        pull();
        st.stalled = st.qCount == 0 && (st.nextLba == before || st.ready == 0);
    }
    if (st.qCount == 0) return uint32_t(-1);
    // The copy frees the queue slot at once, while the frame's bytes in the ring stay counted in
    // live.
    st.flight = st.queue[st.qHead];
    st.qHead = (st.qHead + 1) % ST_QUEUE;
    st.qCount--;
    st.inFlight = true;
    st.stats.framesDelivered++;
    const uint8_t* h = st.ring + st.flight.offset;
    st.lastW = leU16(h + 16);
    st.lastH = leU16(h + 18);
    st.haveLast = true;
    if (stDebug())
        printf("st: frame %lu %dx%d %d sectors count %u\n", (unsigned long)st.flight.frameCount, st.lastW, st.lastH,
               st.flight.nSectors, leU16(st.ring + st.flight.payload));
    if (addr) *addr = (uint32_t*)(st.ring + st.flight.payload);
    if (header) *header = (uint32_t*)(st.ring + st.flight.offset);
    return 0;
}

// Takes the payload address that StGetNext gave, not the header's. Frames are released in the
// order they were delivered, so the live bytes shrink from their oldest end.
uint32_t StFreeRing(uint32_t* base) {
    if (!st.inFlight || !st.ring || (uint8_t*)base != st.ring + st.flight.payload) {
        if (stDebug()) printf("st: free of an address that is not in flight\n");
        return 0;
    }
    st.live -= st.flight.footprint;
    st.inFlight = false;
    if (stDebug())
        printf("st: free frame %lu (%lu bytes, live %lu)\n", (unsigned long)st.flight.frameCount,
               st.flight.footprint, st.live);
    return 1;
}

void StClearRing() {
    clearQueue();
    st.haveLast = false;
}

void StUnSetRing() {
    st.active = false;
    st.ended = true;
    clearQueue();
    st.ring = nullptr;
    st.size = 0;
    st.haveLast = false;
}

uint8_t StCdIntrFlag;

void StCdInterrupt() {}

void hostStSetSource(HostStSourceFn read, void* ctx) {
    st.read = read;
    st.readCtx = ctx;
}

// Sets the position and allows one frame's worth of sectors, but nothing is pulled until
// hostStStart sets active.
void hostStArm(int32_t sector) {
    st.nextLba = sector;
    st.ready = ST_FRAME_SECTORS;
    st.active = st.ended = false;
    abandon();
    st.hasPending = false;
    if (stDebug()) printf("st: arm lba=%ld\n", (long)sector);
}

void hostStStart() {
    st.active = true;
    st.ended = false;
    if (stDebug()) printf("st: start lba=%ld\n", st.nextLba);
}

void hostStStop() {
    st.active = false;
    if (stDebug())
        printf("st: stop fed=%ld skipped=%ld frames=%ld delivered=%ld\n", (long)st.stats.sectorsFed,
               (long)st.stats.sectorsSkipped, (long)st.stats.framesAssembled, (long)st.stats.framesDelivered);
}

// Called once for each host frame to add to the drive's allowance. The cap keeps a game that asks
// for no frames from saving up an unlimited burst.
void hostStFrame() {
    if (st.active && !st.ended) st.ready = std::min(st.ready + ST_FRAME_SECTORS, (int)ST_READY_MAX);
}

// Goes around the source and the allowance. 1 means the sector was dealt with, not that its data
// was stored.
int hostStFeedSector(const uint8_t* sector) { return sector && stAccept(sector) == 1 ? 1 : 0; }

void hostStReadSwitches() { gStDebug = getenv("ST_DEBUG") != nullptr; }

void hostStGetStats(HostStStats* out) {
    if (out) *out = st.stats;
}

// True when asking again now would bring no frame: no ring, a frame not yet freed, or an empty
// queue that cannot be filled at present.
int hostStDry() {
    return !st.ring || st.inFlight || (st.qCount == 0 && (!st.active || st.ended || st.stalled));
}

int hostStLastFrameSize(int* w, int* h) {
    if (!st.haveLast) return 0;
    if (w) *w = st.lastW;
    if (h) *h = st.lastH;
    return 1;
}

int hostStInFlight(const void* payload, unsigned long* bytes) {
    if (!st.inFlight || !st.ring || (const uint8_t*)payload != st.ring + st.flight.payload) return 0;
    if (bytes) *bytes = st.flight.payloadBytes;
    return 1;
}
