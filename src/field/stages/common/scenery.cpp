// Far sprites: 36 distant sprites of stages 949 and 375 that drift with the
// camera more slowly than the stage, each stage from its own sheet.
#include "engine/file.h"
#include "engine/sprite.h"
#include "field/field_mode.h"
#include "field/stage_tiles.h"

const Vec2 STAGE_FAR_SPRITE_SPOTS[FAR_SPRITES] = {
    {596, 399},  {809, 564},  {820, 832},  {1143, 1009}, {738, 1035}, {416, 1055},  {36, 28},    {140, 0},
    {178, 159},  {218, 202},  {186, 242},  {299, 93},    {418, 16},   {440, 329},   {476, 369},  {725, 82},
    {1137, 24},  {1213, 103}, {1281, 147}, {1349, 48},   {669, 632},  {491, 796},   {661, 889},  {624, 926},
    {998, 634},  {1026, 648}, {890, 940},  {915, 959},   {826, 1119}, {1028, 1089}, {1227, 1002}, {1306, 861},
    {498, 1190}, {146, 569},  {187, 590},  {394, 616},
};

// At a scroll of (704, 640) the spots stand where the table has them.
Vec2 stageFarSpriteShift(int32_t sx, int32_t sy) { return Vec2{(sx - 704) >> 3, (sy - 640) >> 3}; }

Vec2 stageBackdropPos(int32_t sx, int32_t sy) { return Vec2{sx * 256 / 384, sy * 256 / 384}; }

void stageRunFarSprites(Task* task, int32_t sheetFile) {
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(sheetFile, 0));
    if (!layer || !sheet) return;
    Vec2 scroll = {};
    layer->getScroll(layer, &scroll);
    const Vec2 shift = stageFarSpriteShift(scroll.x, scroll.y);
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayer(layer, FAR_SPRITE_DEPTH);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setAltClut(0, 496);
    SPRITE_DRAWER->setFollowScroll(1);
    for (const Vec2& spot : STAGE_FAR_SPRITE_SPOTS) SPRITE_DRAWER->draw(sheet, 0, spot.x + shift.x, spot.y + shift.y);
}
