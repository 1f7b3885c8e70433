// The host's stand-in for the console CD drive: the player's raw disc image
// (2352-byte sectors) opened three times, each handle with its own position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/uio.h>

#include "engine/file.h"
#include "pc/pfs.h"

// One read handle on the image: a descriptor read at its own position. A
// read that the image can no longer give (it has shrunk since it was opened,
// or the system fails it) is said once, naming the file and why, and comes
// back short as any read past the end does.
struct CdHandle {
    int fd;
    int64_t pos;
    int64_t size;  // the image's bytes when it was opened
    char* path;
};

CdHandle* cdHandleOpen(const char* path, char* why = nullptr, size_t cap = 0);  // null with the reason in why
void cdHandleClose(CdHandle* h);
int cdHandleSeek(CdHandle* h, int64_t pos);  // 0 or -1
// Reads up to n bytes at the handle's position and advances it; bytes read or -1.
int64_t cdHandleRead(CdHandle* h, void* buf, size_t n);
// Reads up to n bytes at pos, leaving the handle's position as it is, so that
// threads may share the handle; bytes read or -1.
int64_t cdHandleReadAt(CdHandle* h, int64_t pos, void* buf, size_t n);
// The same, scattered over iov (at most IOV_MAX entries).
int64_t cdHandleReadv(CdHandle* h, const struct iovec* iov, int count);
// count sectors' 2048 user bytes from sector first on, into buf: 1, or 0
// with the first sector that could not be read whole in *bad.
int cdHandleReadUser(CdHandle* h, int64_t first, int32_t count, uint8_t* buf, int64_t* bad);
// Bytes of disc images the handles have read since the program started.
int64_t cdHandleBytesRead();
// 1 when a read of the open image has failed under the program (it was cut,
// or the system failed a read of a byte it held when opened): what was read
// of it may be incomplete, and is no answer to keep.
int cdHandleLost();

struct VideoModHooks {
    int (*arm)(int32_t sector);
    void (*stop)();
    int (*readSector)(void* ctx, int32_t sector, uint8_t* buf2048);
    int (*readAudio)(void* ctx, int16_t* pcm, int frames);
};

int pcCdReaderOpen(const char* imagePath);
// At the run's end, on the "files" channel at the trace level: how much of
// the image the run has read.
void pcCdReadNote();
void pcCdReaderInit(const char* imagePath);
void pcCdTextInit(const char* dataDir, const char* l10nDir);
const char* pcCdDiscPath();
void pcCdSetVideoMod(const VideoModHooks* hooks);

void cdRead(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done);
int cdIsBusy();
uint8_t* pcCdReadDiscFile(int32_t file, int32_t* outLen);
// A whole game file through the engine's reader, so the layers over the disc
// answer too (malloc'd, whole sectors; the size in *size); null when the file
// does not exist or cannot be held.
uint8_t* pcReadGameFile(int32_t file, size_t* size);
int pcXaReadFrame(void* handle, int32_t sector, uint8_t* buf2352);
int cdReadStSector(void* handle, int32_t sector, uint8_t* buf2048);

// The host's file-table operations (installed by pcCdTextInit).
int cdExists(int32_t file);
int32_t cdTextSectorCount(int32_t file);
int32_t cdGetSector(int32_t file);
void cdGetPos(int32_t file, int32_t offset, CdlLOC* pos);

// Sector and file access for the file system and the text layer.
int cdTextSector(void* ctx, int32_t sector, uint8_t* buf2048);
int cdTextLocate(void* ctx, int32_t file, int32_t* sector, int32_t* count);
int cdImageClaims(int32_t file);

// The data handle's reader of whole raw sectors; null when no image is open.
CdHandle* pcCdDataHandle();
// Whole 2352-byte sectors of the open image file; -1 when no image is open
// or it is not a regular file.
int64_t pcCdImageSectors();
// Closes the three handles and forgets the wiring (tests and shutdown).
void pcCdReaderClose();
CdHandle* pcCdStreamHandle();
// The disc access record over the data handle (sector reads and the
// disc-only file table).
const TdDisc* pcCdDisc();
