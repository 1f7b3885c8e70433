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
