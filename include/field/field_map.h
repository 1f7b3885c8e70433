// The field's map grid: up to eight levels per stage, each a file entry that
// answers one attribute byte per pixel (walkable ground and slopes, battle
// areas, trigger cells); the slope-following step vectors and the test that a
// point is free of characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gfx.h"

enum {
    FIELD_MAP_LEVELS = 8,
    FIELD_MAP_BATTLE_LEVEL = 4,
    FIELD_MAP_TRIGGER_LEVEL = 7,
    FIELD_MAP_BOXES = 20,
    FIELD_MAP_LEVEL_HEADER = 24,
};

struct FieldMap {
    int32_t files[FIELD_MAP_LEVELS];  // file << 16 | entry; 0 = no level
    int32_t width, height;            // in 128-pixel blocks
    const uint8_t* grid;
    const uint8_t* cells64;
    const int16_t* cells32;
    const int16_t* cells16;
    const int16_t* cells8;
    const uint8_t* pixels;
    void (*setFile)(int32_t level, int32_t value);
    int32_t (*getCell)(int32_t level, const Vec2* pos);
    void (*getWalkStep)(const Vec2* pos, int32_t speed, int32_t dir, Vec2* out);
    void (*getFlyStep)(const Vec2* pos, int32_t speed, int32_t dir, Vec2* out);
    void (*setFirstMap)(int32_t level);
    void (*setMap)(int32_t level);
    int32_t (*isTileFree)(const Vec2* pos);
};

extern FieldMap FIELDSTG_map;

struct Box {
    int32_t left, right, top, bottom;
};

extern const int16_t FIELDSTG_dirVectors[7][8][2];
extern const uint8_t FIELDSTG_mirrorDirs[8];
extern Box FIELDSTG_boxes[FIELD_MAP_BOXES];
extern int32_t FIELDSTG_boxCount;
extern int32_t FIELDSTG_boxFrame;

void FIELDSTG_setMapFile(int32_t level, int32_t value);
int32_t FIELDSTG_getMapCell(int32_t level, const Vec2* pos);
void FIELDSTG_getWalkStep(const Vec2* pos, int32_t speed, int32_t dir, Vec2* out);
void FIELDSTG_getFlyStep(const Vec2* pos, int32_t speed, int32_t dir, Vec2* out);
void FIELDSTG_setFirstMap(int32_t level);
void FIELDSTG_setMap(int32_t level);
int32_t FIELDSTG_isTileFree(const Vec2* pos);

// The attribute byte of (x, y) in one level entry of `size` bytes: 0 outside
// the level or where an offset or number would lead past the entry, so a
// damaged or modded map blocks instead of reading stray memory.
int32_t fieldMapCellIn(const uint8_t* entry, size_t size, int32_t x, int32_t y);
// 1 when pixel (x, y) lies on the map of the current level, or when no map
// is loaded there to say where its edges are.
int32_t fieldMapHolds(int32_t x, int32_t y);
// 1 when (x, y) lies in the diamond a character box blocks.
int32_t fieldBoxBlocks(const Box* box, int32_t x, int32_t y);
