// The engine's memory-card service: one save file of four 8 KiB blocks on the
// card in port 1, read and written in 128-byte pieces through the console's
// memory-card library. Every operation is polled once per frame: 0 while the
// request runs, then 1 plus the library's result code.
#pragma once

#include <cstdint>

#include "engine/game_state.h"
#include "pc/libmcrd.h"

enum {
    MEMCARD_PIECE = 128,
    MEMCARD_DATA_SIZE = 9984,  // the room of one game image
    MEMCARD_INFO_SIZE = 256,   // the room of the info block
    MEMCARD_INFO_BYTES = 212,  // what the info block holds
    MEMCARD_MAX_FILES = 15,
    MEMCARD_TITLE_MAX = 64,
    MEMCARD_NAME_SIZE = 24,
    MEMCARD_BLOCKS = 4,
};

enum MemCardState {
    MEMCARD_IDLE = 0,
    MEMCARD_CHECKING = 1,
    MEMCARD_ACCEPTING = 2,
    MEMCARD_READING = 3,
    MEMCARD_WRITING = 4,
    MEMCARD_COMMAND = 5,
};

enum MemCardOp { MEMCARD_OP_LIST = 0, MEMCARD_OP_CREATE = 1, MEMCARD_OP_FORMAT = 2, MEMCARD_OP_UNFORMAT = 3 };

struct CardClut {
    uint16_t colours[16];
};

// The save file's first 128 bytes.
struct CardHeader {
    char magic[2];  // "SC"
    uint8_t type;   // 0x10 + icon frames
    uint8_t blocks;
    uint8_t title[MEMCARD_TITLE_MAX];
    uint8_t reserved[28];
    CardClut clut;
};

struct MemCardSave {
    char name[24];
    int32_t area;
    int32_t place;
    int32_t money;
    PlayTime time;
    int32_t partners[3];
    int16_t levels[3];
    int16_t reserved;
};

// The info block that sums up the three slots.
struct MemCardFile {
    uint8_t checksum;  // XOR of bytes 4 to 211
    uint8_t last;
    uint8_t version;
    uint8_t reserved;
    char magic[4];  // "QZVK"
    MemCardSave saves[3];
};

struct MemCard {
    int32_t state;
    const char* fileName;
    CardHeader header;
    int32_t cmd;
    uint32_t result;
    int32_t retries;
    int32_t maxRetries;
    int32_t restart;
    int32_t fileCount;
    CardDirEntry files[MEMCARD_MAX_FILES];
    int32_t progress;
    int32_t offset;
    int32_t dataSize;
    int32_t infoSize;
    int32_t iconCount;
    const uint8_t* icons[3];
    int32_t iconIndex;
};

struct MemCardFuncs {
    void (*init)();
    const char* (*setFileName)();
    void (*setHeader)(const uint8_t* title, const CardClut* clut, int32_t count, const uint8_t* const* icons);
    int32_t (*check)(int32_t port);
    int32_t (*accept)(int32_t port);
    int32_t (*read)(int32_t port, void* buffer, int32_t size, int32_t section);
    int32_t (*write)(int32_t port, const void* buffer, int32_t size, int32_t section);
    int32_t (*list)(int32_t port);
    int32_t (*create)(int32_t port);
    int32_t (*format)(int32_t port);
    int32_t (*unformat)(int32_t port);
    int32_t (*verifyChecksum)(const void* data, int32_t size, uint8_t expected);
    uint8_t (*computeChecksum)(const void* data, int32_t size);
};

static_assert(sizeof(CardHeader) == 128);
static_assert(sizeof(MemCardSave) == 68);
static_assert(sizeof(MemCardFile) == MEMCARD_INFO_BYTES);

extern MemCard MEMCARD;
extern MemCardFuncs MEMCARD_FUNCS;

// The save file's name for a language value, 24 bytes zero-padded.
extern const char SAVE_FILE_NAMES[2][MEMCARD_NAME_SIZE];
extern const char SAVE_FILE_NAME_JP[MEMCARD_NAME_SIZE];
