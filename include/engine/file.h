// Engine files by number: the file table, the CD reader record the game reads
// through, the whole-file cache and the RLEN run-length format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/libcd.h"

enum { FILE_COUNT = 2382, FILE_CACHE_SLOTS = 64, FILE_MAX_NUMBER = 65535, FIGHTERS_FILE = 460 };

// The disc's own layout in the game's numbering, installed from the player's
// disc at start-up (see pc/game_tables.h); all zero until then.
extern int32_t FILE_SECTORS[FILE_COUNT];
extern uint16_t FILE_SECTOR_COUNTS[FILE_COUNT];
void fileTableSetData(const int32_t* sectors, const uint16_t* counts);

struct FileTableFuncs {
    int (*exists)(int32_t file);
    int32_t (*getSectorCount)(int32_t file);
    int32_t (*getSector)(int32_t file);
    void (*getPos)(int32_t file, int32_t offset, CdlLOC* pos);
};
extern FileTableFuncs FILE_TABLE;

// The game's operations over the tables (numbers 0 to 2381, unchecked).
int fileExists(int32_t file);
int32_t getFileSectorCount(int32_t file);
int32_t getFileSector(int32_t file);
void getFilePos(int32_t file, int32_t offset, CdlLOC* pos);

struct CdReader {
    int32_t state, file, offset, sectorCount;
    void* buffer;
    int32_t* done;
    CdlLOC loc;
    int32_t sector, sectorsLeft;
    uint8_t* dst;
    int32_t nextSector;
    int (*isBusy)();
    void (*read)(int32_t file, int32_t offset, int32_t count, void* buffer, int32_t* done);
};
extern CdReader CD_READER;

// The archive entry key of entry index of file: (file << 16) + index.
inline uint32_t fileEntryKey(int32_t file, int32_t index) { return ((uint32_t)file << 16) + (uint32_t)(index & 0xFFFF); }

// One cached file.
struct FileSlot {
    int16_t state;   // 0 free, 1 requested, 2 reading, 3 ready
    int16_t marked;
    int32_t file;    // 0 marks a free slot
    int32_t lastUsed;
    uint8_t* data;   // a tag-3 heap block of the file's sectors x 2048 bytes
};

enum { FILE_SLOT_FREE = 0, FILE_SLOT_REQUESTED = 1, FILE_SLOT_READING = 2, FILE_SLOT_READY = 3 };

struct FileCache {
    int32_t pending;
    FileSlot slots[FILE_CACHE_SLOTS];
    int (*isLoading)(int32_t file);
    void (*evictOldest)();
    void (*request)(int32_t file);
    void (*update)();
    uint8_t* (*load)(int32_t file);
    void (*free)(int32_t file);
    void (*freeAll)();
    void (*freeFrom)(const void* address);
    uint8_t* (*getEntry)(uint32_t key);
    uint8_t* (*getArchiveEntry)(int32_t index, uint8_t* archive);
    void (*markCached)();
    void (*touchMarked)();
};
extern FileCache FILE_CACHE;

int isFileLoading(int32_t file);
void evictOldestFile();
void requestFile(int32_t file);
void updateFileCache();
uint8_t* loadFile(int32_t file);
void freeFile(int32_t file);
void freeAllFiles();
void freeFilesFrom(const void* address);
uint8_t* getFileEntry(uint32_t key);
uint8_t* getArchiveEntry(int32_t index, uint8_t* archive);
void markCachedFiles();
void touchMarkedFiles();

// Called when a request finds no free slot: the requested file and the file
// evicted for it (0 when none could be).
extern void (*pcFileCacheFullHook)(int32_t requested, int32_t evicted);
// The host's per-frame drain of the queue, installed once into FILE_CACHE.update.
void pcFileCacheInstall();
void pcUpdateFileCache();
// The data and sector count of a file a slot holds (any state), without
// touching its last use; null when no slot holds it.
uint8_t* fileCacheHeld(int32_t file, int32_t* sectorCount);
// The bytes from p to the end of the cached file that holds it (any state),
// with the file and p's offset in it; -1 when no slot's data holds p.
int64_t fileCacheSpan(const void* p, int32_t* file, int64_t* offset);
// Says the faulty entries found since the last call, one line a file with
// their count (it runs at exit).
void fileCacheSayFaults();
// The game clock the cache ages files by (the graphics module's time by default).
void fileCacheSetClock(int32_t (*now)());

// RLEN blocks: "RLEN", the u32 decoded size, then operations until a 0 byte:
// 0x80-0xFF repeat the next byte (c & 0x7F) times, 0x01-0x7F copy c bytes.
// A block without the magic is its own data.
enum : uint32_t { RLEN_MAGIC = 0x4E454C52u };
enum { RLEN_HEADER = 8, RLEN_MAX_SIZE = 64 * 1024 * 1024 };

int rlenIsPacked(const uint8_t* block, size_t len);
// The declared decoded size of a packed block, or -1 (not packed, or above RLEN_MAX_SIZE).
int32_t rlenDeclaredSize(const uint8_t* block, size_t len);
// Decodes a whole packed block into out (cap bytes), never reading past len or
// writing past cap or the declared size. Bytes written, or -1 when the block
// is not packed, its operations run past its end or would pass the output.
int64_t rlenDecode(const uint8_t* block, size_t len, uint8_t* out, size_t cap);
// Packs data into out; the block's length, or 0 when it does not fit in cap.
size_t rlenEncode(const uint8_t* data, size_t len, uint8_t* out, size_t cap);
// Room enough for rlenEncode of len bytes.
size_t rlenEncodeBound(size_t len);
