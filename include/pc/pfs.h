// The disc's ISO 9660 file system and the layers that serve engine files:
// virtual files, the text layer, mods' raw files, generated files, the disc.
#pragma once

#include <cstddef>
#include <cstdint>

struct TdDisc {
    void* ctx;
    int (*readSector)(void* ctx, int32_t sector, uint8_t* buf2048);
    int (*locate)(void* ctx, int32_t file, int32_t* sector, int32_t* count);
};

struct PfsFile {
    char path[104];
    uint32_t lba;
    uint32_t size;
};

enum PfsSource { PFS_SRC_DISC = 0, PFS_SRC_TEXT = 1, PFS_SRC_RAW = 2, PFS_SRC_GEN = 3 };

typedef const uint8_t* (*PfsTextLayerFn)(int32_t file, int32_t* len, int refresh);
typedef int (*PfsImageClaimFn)(int32_t file);
typedef void (*PfsPostReadFn)(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int source);

// How the file system reaches the active mods (the mod registry's answers).
struct PfsModAccess {
    int (*count)();
    const char* (*nameOf)(int mod);
    int (*hotReload)();
    // 1 and the full path when mod has topic/rel (names matched without case).
    int (*modFile)(int mod, const char* topic, const char* rel, char* out, size_t cap);
};
void pfsSetModAccess(const PfsModAccess* access);  // null: the mod registry
// Whether the game takes a mod's file at path (rel from its files/ folder)
// in place of the disc's: 1, or 0 with why. Silent: the reader says its
// refusal when it reads.
int pfsModFileTakes(const char* path, const char* rel, char* why, size_t cap);

int pfsDiscOpen(const TdDisc* disc);
void pfsDiscClose();
int pfsDiscIsOpen();
uint8_t* pfsDiscRead(uint32_t sector, uint32_t length);
// The whole sectors that hold length bytes (one for an empty read), and the
// same read into a caller's buffer of that many sectors: 1, or 0 on a failed
// sector.
uint32_t pfsDiscSectors(uint32_t length);
int pfsDiscReadInto(uint32_t sector, uint32_t length, uint8_t* buf);
uint64_t pfsDiscHash(int withPathTable);
const PfsFile* pfsFindPath(const char* path);
int pfsList(const char* prefix, const PfsFile** out, int room);
// Files whose first sector is lba, in path order: the full count, the first
// room of them stored in out.
int pfsAtSector(uint32_t lba, const PfsFile** out, int room);

int pfsInit(const TdDisc* disc, int32_t count);
const char* pfsName(int32_t file);
int32_t pfsNumberOf(const char* path);
int pfsFileCount();
int32_t pfsVirtualBase();
int32_t pfsVirtualCount();
int pfsIsVirtual(int32_t file);
int32_t pfsAddVirtualFile(const uint8_t* bytes, int32_t len);
void pfsClearVirtualFiles();
void pfsSetGenerated(int32_t file, const uint8_t* bytes, int32_t len);
void pfsSetLayers(PfsTextLayerFn text, PfsImageClaimFn imageClaim);
void pfsSetPostRead(PfsPostReadFn hook);
const uint8_t* pfsResolve(int32_t file, int32_t* len, int refresh, int* source);
int pfsReadSectors(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int* source);
void pfsPostRead(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int source);
int pfsTraceEnabled();
void pfsTrace(int32_t file, int32_t offset, int32_t count, int source);
void pfsShutdown();

// 64-bit FNV-1a, continued from h (start with PFS_FNV_BASIS).
enum : uint64_t { PFS_FNV_BASIS = 0xcbf29ce484222325ull };
uint64_t pfsFnv1a(uint64_t h, const void* data, size_t len);
