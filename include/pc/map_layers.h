// The field's per-pixel map layers (floor, trigger cells, battle areas): the
// map grid entry that stores a layer as a quadtree of shared blocks, and the
// layer archive ("TMPK") that holds several entries behind a table of offsets.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    ML_OK = 0,
    ML_BAD_ARG = -1,
    ML_BAD_SIZE = -2,
    ML_TOO_MANY = -3,
    ML_DAMAGED = -4,
    ML_NO_MEMORY = -5,
};

// A decoded layer: w x h bytes, row by row.
struct MlImage {
    int32_t w, h;
    uint8_t* v;
};

// Encodes a w x h layer into a new entry (*out, *outLen), or an error code.
int mlEncode(const uint8_t* layer, int w, int h, uint8_t** out, size_t* outLen);
// Decodes an entry, checking every offset and id; on error the image is empty.
int mlDecode(const uint8_t* entry, size_t len, MlImage* out);
void mlImageFree(MlImage* img);
// An archive of 1 + count slots: the sheet, then each layer (null ones absent).
int mlArchiveBuild(const uint8_t* sheet, size_t sheetLen, const uint8_t* const* layers, const size_t* lens, int count,
                   uint8_t** out, size_t* outLen);
// The number of slots of an archive, or ML_DAMAGED.
int mlArchiveCount(const uint8_t* file, size_t len);
// The entry of a slot (null and 0 for an absent one), -1 for a bad slot or
// null out arguments, ML_DAMAGED for a damaged archive.
int mlArchiveEntry(const uint8_t* file, size_t len, int slot, const uint8_t** entry, size_t* size);
const char* mlErrorText(int code);
