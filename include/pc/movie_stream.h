// The movie sector stream: 2048-byte stream sectors pulled on demand from a
// sector reader and assembled, frame by frame, in the game's ring buffer.
#pragma once

#include <cstdint>

enum { ST_SECTOR = 2048, ST_HEADER = 32, ST_DATA = 2016, ST_MAX_SECTORS = 32, ST_QUEUE = 256 };

// A double-speed drive reads 150 sectors a second, five in a frame of a
// 30-frame movie: a game frame gets that and a margin. What frames leave
// unread builds up to two largest movie frames, no further.
enum { ST_FRAME_SECTORS = 8, ST_READY_MAX = 2 * ST_MAX_SECTORS };

typedef int (*HostStSourceFn)(void* ctx, int32_t sector, uint8_t* buf2048);

struct HostStFrame {
    unsigned long offset, payload, payloadBytes, footprint;
    uint32_t frameCount;
    int nSectors;
};

struct HostStStats {
    int64_t sectorsFed, sectorsSkipped, sectorsBad, sectorsDropped, framesAssembled, framesDelivered;
};

void hostStSetSource(HostStSourceFn read, void* ctx);
void hostStArm(int32_t sector);
void hostStStart();
void hostStStop();
// One game frame has passed: the drive has read its share more, which the
// next asks may take.
void hostStFrame();
int hostStFeedSector(const uint8_t* sector);
void hostStGetStats(HostStStats* out);
// Reads the ST_DEBUG switch again (else read once).
void hostStReadSwitches();
// 1 when asking again gives no frame until the game frees the frame in flight,
// sets the stream again or the next frame comes (no ring, not started,
// ended, stuck on a sector it cannot take, or every sector the drive has
// read so far taken): reads happen within the asking, so polling on would
// only spin.
int hostStDry();
int hostStLastFrameSize(int* w, int* h);
// 1 when payload is the payload of the frame in flight, with its size.
int hostStInFlight(const void* payload, unsigned long* bytes);
