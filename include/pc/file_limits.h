// The most bytes each kind of file the program reads whole may hold, set in
// one place, and the one reader that holds a file to its kind's limit: a
// larger file is refused by its size, unread, with the same words wherever
// it is met (the game, the validator).
#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of file read whole, each with its limit below.
enum FileKind {
    FILE_DATA_TEXT = 0,  // a text file of the data folder: rows, warp stages, a stage's lists and scripts
    FILE_JSON,           // a JSON document of the data folder or of a mod (and the exports' manifests)
    FILE_MOD_JSON,       // a mod's mod.json
    FILE_PICTURE,        // a PNG picture of the data folder or of a mod
    FILE_CARD_FACE,      // a card's face.png
    FILE_MODEL,          // a model's source: its model.json, glTF, buffers and pictures
    FILE_DISC_FORM,      // a file a mod gives in the disc's own form (files/, a creature's model file)
    FILE_SETTINGS,       // settings.ini and the controller mappings
    FILE_KIND_COUNT
};

// The limits in bytes, by kind. A data folder text file or a settings file
// is a few thousand lines; a JSON document holds a whole text file of the
// game or a stage's every list; a picture or a model the largest a screen
// or a fighter takes with room to spare; a card's face is 32 x 32 pixels.
enum : uint32_t {
    FILE_DATA_TEXT_MAX = 4u << 20,
    FILE_JSON_MAX = 32u << 20,
    FILE_MOD_JSON_MAX = 1u << 20,
    FILE_PICTURE_MAX = 64u << 20,
    FILE_CARD_FACE_MAX = 1u << 20,
    FILE_MODEL_MAX = 64u << 20,
    FILE_DISC_FORM_MAX = 64u << 20,
    FILE_SETTINGS_MAX = 4u << 20,
};

// The limit of a kind in bytes (0 for no kind).
size_t fileLimit(int kind);
// Why a file of a kind is refused for its size, in why: "<size> bytes, more
// than the 4 MB (4194304 bytes) a data file may hold"; a size of 0 (a file
// that grew past the limit while it was read) is said "more than <limit>
// bytes, ...". Returns -1, the result of a refusal.
int fileTooLarge(int kind, uint64_t size, char* why, size_t cap);
// Reads the file at path whole when it holds at most its kind's limit: 1
// with its bytes, followed by a NUL, in a new buffer *out (*len of them); 0
// when nothing is there (errno ENOENT); -1 with why (may be null): a file
// larger than the limit (errno EFBIG), refused by the size it has before any
// of it is read (one that grows meanwhile is stopped one byte past the
// limit), what is there in place of a file (a named pipe, a device, a folder,
// none of them opened for reading), or the system's reason.
int fileReadWhole(const char* path, int kind, uint8_t** out, size_t* len, char* why, size_t cap);
