// The whole-file cache: 64 slots of engine files, loaded a file per update,
// aged by the game clock and evicted least recently used first.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "engine/file.h"
#include "engine/heap.h"
#include "pc/gfx_host.h"

namespace {

enum { kBlockHeader = 32, kTouchAge = 10 };

int32_t (*gNow)() = hostGetTime;
// The sector count each slot's block was made for: the read fills exactly
// that, even when a layered file's size changes before the read starts.
int32_t gSlotSectors[FILE_CACHE_SLOTS];

bool occupied(const FileSlot& s) { return s.file != 0 || s.state != FILE_SLOT_FREE; }

// Numbers the cache can hold: 0 marks a free slot, and keys carry 16 bits.
bool cacheable(int32_t file) { return file > 0 && file <= FILE_MAX_NUMBER && FILE_TABLE.exists(file); }

FileSlot* slotOf(int32_t file) {
    for (FileSlot& s : FILE_CACHE.slots)
        if (s.file == file && s.state != FILE_SLOT_FREE) return &s;
    return nullptr;
}

void release(FileSlot& s) {
    HEAP.free(s.data);
    gSlotSectors[&s - FILE_CACHE.slots] = 0;
    s = FileSlot{};
}

// Least recently used ready slot whose last use is not in the future; ties go
// to the larger file, then to the later slot.
FileSlot* victim() {
    int32_t now = gNow();
    FileSlot* best = nullptr;
    for (FileSlot& s : FILE_CACHE.slots) {
        if (s.state != FILE_SLOT_READY || s.lastUsed > now) continue;
        int32_t n = gSlotSectors[&s - FILE_CACHE.slots];
        if (!best || s.lastUsed < best->lastUsed ||
            (s.lastUsed == best->lastUsed && n >= gSlotSectors[best - FILE_CACHE.slots]))
            best = &s;
    }
    return best;
}

// Entries already found faulty: a drawing reads the same entry every frame,
// so a faulty one is counted once per run, not once a frame. A file's faulty
// entries are said in one line with their count when the run ends (a screen
// reads a file's entries over many frames: at its start and as it draws).
// Past the table's size one more line says further entries go unnamed, and
// the files' lines go with it (their counts can no longer grow).
enum { kFaultsKept = 64, kIndicesNamed = 8 };
uint32_t gFaultKeys[kFaultsKept];
int gFaults = 0;

struct FileFaults {
    int32_t file;
    uint64_t size;
    int32_t count;
    uint32_t indices[kIndicesNamed];
};
// Each file holds one kept fault at least, so the files never outnumber them.
FileFaults gPending[kFaultsKept];
int gPendingFiles = 0;

void sayFaults(const FileFaults& f) {
    uint32_t named[kIndicesNamed];
    const int n = f.count < kIndicesNamed ? f.count : kIndicesNamed;
    memcpy(named, f.indices, sizeof(uint32_t) * (size_t)n);
    // Eight at most, sorted in place (gcc warns falsely of std::sort's bounds here).
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && named[j - 1] > named[j]; j--) std::swap(named[j - 1], named[j]);
    if (f.count == 1) {
        fprintf(stderr, "file cache: entry %u of file %d lies outside its %llu bytes; it reads as none (said once)\n",
                named[0], (int)f.file, (unsigned long long)f.size);
        return;
    }
    char list[kIndicesNamed * 8 + 32] = "";
    size_t at = 0;
    for (int i = 0; i < n && at < sizeof list; i++)
        at += (size_t)snprintf(list + at, sizeof list - at, "%s%u", i ? ", " : "", named[i]);
    if (f.count > n && at < sizeof list) snprintf(list + at, sizeof list - at, " and %d more", (int)(f.count - n));
    fprintf(stderr,
            "file cache: %d entries of file %d lie outside its %llu bytes (%s); they read as none (said once)\n",
            (int)f.count, (int)f.file, (unsigned long long)f.size, list);
}

void entryFault(uint32_t key, uint64_t size) {
    for (int i = 0; i < gFaults && i < kFaultsKept; i++)
        if (gFaultKeys[i] == key) return;
    if (gFaults > kFaultsKept) return;
    if (gFaults == kFaultsKept) {
        gFaults++;
        fileCacheSayFaults();
        fprintf(stderr, "file cache: more than %d faulty entries; further ones are not named\n", (int)kFaultsKept);
        return;
    }
    gFaultKeys[gFaults++] = key;
    const int32_t file = (int32_t)(key >> 16);
    FileFaults* f = nullptr;
    for (int i = 0; i < gPendingFiles && !f; i++)
        if (gPending[i].file == file) f = &gPending[i];
    if (!f) {
        // Said when the run ends.
        static bool atEnd = false;
        if (!atEnd) atEnd = atexit(fileCacheSayFaults) == 0;
        f = &gPending[gPendingFiles++];
        *f = FileFaults{file, size, 0, {}};
    }
    // The lowest entries are the ones named.
    uint32_t* slot = f->count < kIndicesNamed ? &f->indices[f->count]
                                              : std::max_element(f->indices, f->indices + kIndicesNamed);
    if (f->count < kIndicesNamed || (key & 0xFFFF) < *slot) *slot = key & 0xFFFF;
    f->count++;
}

void refuse(int32_t file) {
    fprintf(stderr, "file cache: file %d cannot be cached (no such file, or outside 1 to %d)\n", file,
            (int)FILE_MAX_NUMBER);
}

}  // namespace

void (*pcFileCacheFullHook)(int32_t requested, int32_t evicted) = nullptr;

void fileCacheSayFaults() {
    for (int i = 0; i < gPendingFiles; i++) sayFaults(gPending[i]);
    gPendingFiles = 0;
}

uint8_t* fileCacheHeld(int32_t file, int32_t* sectorCount) {
    FileSlot* s = slotOf(file);
    if (sectorCount) *sectorCount = s ? gSlotSectors[s - FILE_CACHE.slots] : 0;
    return s ? s->data : nullptr;
}

int64_t fileCacheSpan(const void* p, int32_t* file, int64_t* offset) {
    uintptr_t at = (uintptr_t)p;
    for (const FileSlot& s : FILE_CACHE.slots) {
        if (!s.data || s.state == FILE_SLOT_FREE) continue;
        uintptr_t from = (uintptr_t)s.data, to = from + (uintptr_t)gSlotSectors[&s - FILE_CACHE.slots] * 2048;
        if (at < from || at >= to) continue;
        *file = s.file;
        *offset = (int64_t)(at - from);
        return (int64_t)(to - at);
    }
    return -1;
}

void fileCacheSetClock(int32_t (*now)()) { gNow = now ? now : hostGetTime; }

int isFileLoading(int32_t file) {
    if (!cacheable(file)) return 0;
    if (FileSlot* s = slotOf(file)) {
        s->lastUsed = gNow();
        return s->state != FILE_SLOT_READY;
    }
    FILE_CACHE.request(file);
    return 1;
}

void evictOldestFile() {
    if (FileSlot* v = victim()) release(*v);
}

void requestFile(int32_t file) {
    if (FileSlot* s = slotOf(file)) {
        s->lastUsed = gNow();
        return;
    }
    if (!cacheable(file)) {
        refuse(file);
        return;
    }
    FileSlot* slot = nullptr;
    for (FileSlot& s : FILE_CACHE.slots)
        if (!occupied(s)) {
            slot = &s;
            break;
        }
    if (!slot) {
        FileSlot* v = victim();
        if (pcFileCacheFullHook) pcFileCacheFullHook(file, v ? v->file : 0);
        if (!v) return;
        release(*v);
        slot = v;
    }
    int32_t sectors = FILE_TABLE.getSectorCount(file);
    if (sectors < 0) sectors = 0;
    uint8_t* data = (uint8_t*)HEAP.alloc(sectors * 2048, HEAP_TAG_FILE_CACHE);
    if (!data) {
        fprintf(stderr, "file cache: no memory for file %d (%d sectors)\n", file, sectors);
        return;
    }
    *slot = FileSlot{FILE_SLOT_REQUESTED, 0, file, 0, data};
    gSlotSectors[slot - FILE_CACHE.slots] = sectors;
    FILE_CACHE.pending = 1;
}

void updateFileCache() {
    if (!FILE_CACHE.pending || CD_READER.isBusy()) return;
    bool started = false, busy = false;
    for (FileSlot& s : FILE_CACHE.slots) {
        if (s.state == FILE_SLOT_REQUESTED) {
            if (!started) {
                int32_t n = gSlotSectors[&s - FILE_CACHE.slots];
                if (n > 0) CD_READER.read(s.file, 0, n, s.data, nullptr);
                s.state = FILE_SLOT_READING;
                s.lastUsed = gNow();
                started = true;
            }
            busy = true;
        } else if (s.state == FILE_SLOT_READING) {
            s.state = FILE_SLOT_READY;
            s.lastUsed = gNow();
            busy = true;
        }
    }
    if (!busy) FILE_CACHE.pending = 0;
}

uint8_t* loadFile(int32_t file) {
    FileSlot* s = slotOf(file);
    if (s && s->state == FILE_SLOT_READY) {
        s->lastUsed = gNow();
        return s->data;
    }
    if (!cacheable(file)) {
        refuse(file);
        return nullptr;
    }
    while (CD_READER.isBusy()) {
    }
    FILE_CACHE.request(file);
    while (FILE_CACHE.isLoading(file)) FILE_CACHE.update();
    s = slotOf(file);
    return s ? s->data : nullptr;
}

void freeFile(int32_t file) {
    FileSlot* s = slotOf(file);
    if (s && s->state == FILE_SLOT_READY) release(*s);
}

void freeAllFiles() {
    for (FileSlot& s : FILE_CACHE.slots)
        if (occupied(s)) release(s);
}

void freeFilesFrom(const void* address) {
    uintptr_t from = (uintptr_t)address;
    for (FileSlot& s : FILE_CACHE.slots) {
        if (!occupied(s)) continue;
        uintptr_t end = (uintptr_t)s.data + kBlockHeader + (uintptr_t)gSlotSectors[&s - FILE_CACHE.slots] * 2048;
        if (end >= from) release(s);
    }
}

uint8_t* getFileEntry(uint32_t key) {
    int32_t file = (int32_t)(key >> 16);
    uint32_t index = key & 0xFFFF;
    uint8_t* data = FILE_CACHE.load(file);
    if (!data) return nullptr;
    FileSlot* s = slotOf(file);
    uint64_t size = (uint64_t)gSlotSectors[s - FILE_CACHE.slots] * 2048;
    uint32_t offset = 0;
    if ((uint64_t)index * 4 + 4 <= size) memcpy(&offset, data + (size_t)index * 4, 4);
    if ((uint64_t)index * 4 + 4 > size || offset >= size) {
        entryFault(key, size);
        return nullptr;
    }
    return data + offset;
}

uint8_t* getArchiveEntry(int32_t index, uint8_t* archive) {
    uint32_t offset;
    memcpy(&offset, archive + (size_t)(index & 0xFFFF) * 4, 4);
    return archive + offset;
}

void markCachedFiles() {
    for (FileSlot& s : FILE_CACHE.slots) s.marked = occupied(s) ? 1 : 0;
}

void touchMarkedFiles() {
    int32_t now = gNow();
    for (FileSlot& s : FILE_CACHE.slots) {
        if (!occupied(s) || !s.marked) continue;
        s.lastUsed = now - kTouchAge;
        s.marked = 0;
    }
}

FileCache FILE_CACHE = {0,
                        {},
                        isFileLoading,
                        evictOldestFile,
                        requestFile,
                        updateFileCache,
                        loadFile,
                        freeFile,
                        freeAllFiles,
                        freeFilesFrom,
                        getFileEntry,
                        getArchiveEntry,
                        markCachedFiles,
                        touchMarkedFiles};
