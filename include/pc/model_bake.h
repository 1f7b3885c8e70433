// The model baker's public records: what it hands its note receiver and how it
// asks for an original fighter's exported files ("from" sources).
#pragma once

#include <cstddef>
#include <cstdint>

// One original fighter as the model exporter writes it: four heap buffers
// (each at least 1 byte long) that the receiver owns and frees with free().
struct ModelExportOut {
    uint8_t* gltf;
    uint8_t* bin;
    uint8_t* png;
    uint8_t* json;
    size_t gltfLen, binLen, pngLen, jsonLen;
    int bones, anims, tris;
};

// Builds original fighter `id` into `out`: 0, or non-zero with the reason in err.
struct ModelOriginals {
    int (*build)(void* ud, int id, ModelExportOut* out, char* err, size_t cap);
    void* ud;
};

// Receives the baker's notes: warning 1 for a warning, 0 for information.
typedef void (*ModelLogFn)(void* ud, int warning, const char* msg);

// Where baked archives are kept between runs: get answers 1 with a blob the
// caller frees with free(), else 0; put stores a copy.
struct ModelCacheHooks {
    int (*get)(void* ud, uint64_t key, uint8_t** blob, size_t* len);
    void (*put)(void* ud, uint64_t key, const uint8_t* blob, size_t len);
    void* ud;
};

// One baked fighter archive (blob from the system allocator) and what it holds.
struct ModelBaked {
    uint8_t* blob;
    size_t len;
    int cached;
    uint64_t key;
    int bones, polys, clips, slots, islands, palettes;
    double rms;
};

// What a model source says about the creature it draws: creature ids or -1,
// whole numbers or INT_MIN.
struct ModelSrcInfo {
    int templateId, effectsId;
    int distance, height;
};

// One motion slot a fighter is expected to fill.
struct ModelSlotNeed {
    int slot;
    const char* label;
    const char* why;
};

enum { MODEL_SOURCES_MAX = 64, MODEL_NAME_MAX = 96 };

// Bakes the source in folder (meta: its model.json's file name): 0 with the
// archive in out, or -1 with the reason in err (out zeroed).
int modelBakeFrom(const char* folder, const char* meta, ModelLogFn log, void* ud, const ModelCacheHooks* cache,
                  const ModelOriginals* orig, ModelBaked* out, char* err, size_t cap);
int modelBake(const char* folder, const char* meta, ModelLogFn log, void* ud, const ModelCacheHooks* cache,
              ModelBaked* out, char* err, size_t cap);
void modelBakedFree(ModelBaked* m);
int modelSourceInfoFrom(const char* folder, const char* meta, const ModelOriginals* orig, ModelSrcInfo* out, char* err,
                        size_t cap);
int modelSourceInfo(const char* folder, const char* meta, ModelSrcInfo* out, char* err, size_t cap);
// The motion-slot mask of an archive (bit s when slot s has steps).
uint64_t modelBlobSlots(const uint8_t* blob, size_t len);

// The registry of "<mod>:<key>" model sources the creature install asks for.
void modelsSetOriginals(const ModelOriginals* orig);
int modelsHas(const char* name);
int modelsInfo(const char* name, ModelSrcInfo* out);
// The virtual disc file of the baked archive, or -1.
int modelsFile(const char* name);
int modelsSlots(const char* name, uint64_t* mask);
// Warns, led by the source's model.json, of each motion slot a fighter of
// that side plays and the baked archive of name leaves empty: once a run, so
// neither a slot its bake has warned of nor one said for an earlier creature
// that draws it.
void modelsSayEmptySlots(const char* name, int partner);
void modelsReset();
// The partner table (12 rows) or the enemy table (9 rows); the row count.
int modelSlotNeeds(int partner, const ModelSlotNeed** out);
