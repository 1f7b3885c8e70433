// The field mode: the stage record every part of the field reads, the stage
// tables that bind a game mode to a stage module, the field task that enters,
// runs and leaves a stage, its file loader and its area banner.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/mode.h"
#include "engine/task.h"
#include "libgte.h"

// Records of later parts of the field, reached here only through pointers.
struct StageTile;
struct StageSlot;
struct FieldEvent;
struct FieldActorEntry;
struct BattleList;

// Where an actor's frames lie in image memory.
struct ActorImage {
    int16_t x, y;  // texture page position
    int16_t imageX, imageY;
    int16_t u, v;
    int16_t clutX, clutY;
};

// The shadow every actor shares and the second cell, which covers tiles not
// yet streamed in.
struct FieldImage {
    ActorImage shadow;
    int16_t x, y, w, h, u, v, clutX, clutY;
};

enum { FIELD_ACTOR_IMAGES = 20 };

struct FieldImages {
    FieldImage field;
    ActorImage actors[FIELD_ACTOR_IMAGES];
};

// One battle set of a stage.
struct FieldBattles {
    int32_t serial;
    int32_t id;  // the set's key: the place it serves
    int32_t reserved;
    BattleList* battles[4];
};

struct FieldState {
    int32_t stageFile;
    StageInitFn stageInit;
    int32_t mapFile;
    int32_t sheetEntry;  // file << 16 | entry
    StageTile* objects;
    StageSlot* slots;
    int32_t imageEntry;
    int32_t imageFile;
    FieldBattles* battles;
    FieldEvent* events;
    FieldImages* images;
    Vec2 start;  // 1/256 pixel
    int32_t startDir;
    CVECTOR spriteColor;
    int32_t soundBank;
    int32_t music;
    int32_t textFile;
    int32_t eventText;
    FieldActorEntry** actors;
    int32_t menuOpen;
    int32_t frozen;
    int32_t busy;
    int32_t battleStarting;
    int32_t acting;
    // Kept by the stage pick from here on.
    Vec2 defaultStart;
    int32_t defaultStartDir;
    void (*init)();
    int32_t (*getFileEntry)(int32_t kind);
    int32_t (*getActorWidth)(int32_t kind);
    FieldBattles* (*findBattles)(FieldBattles* list, int32_t id);
};

extern FieldState FIELDSTG_state;

enum {
    FIELD_STAGE_ROWS = 239,
    FIELD_EXTRA_STAGE_ROWS = 55,
    FIELD_EXTRA_PROGRESS = 45,
    FIELD_ACTOR_KINDS = 406,
    FIELD_ACTOR_WIDTHS = 408,
    FIELD_FILE5D_MODES = 21,
    FIELD_BATTLE_SEARCH = 30,
    FIELD_LISTED_EVENTS = 124,
};

extern const StageEntry FIELDSTG_stages[FIELD_STAGE_ROWS + 1];
extern const StageEntry FIELDSTG_extraStages[FIELD_EXTRA_STAGE_ROWS + 1];
extern const int32_t FIELDSTG_file5DModes[FIELD_FILE5D_MODES + 1];
extern const int16_t FIELDSTG_eventIds[FIELD_LISTED_EVENTS];

// 1 for the field's own modes (high byte 0x02 or 0x03).
int isFieldMode(int32_t mode);

// The stage pick (FIELDSTG_state.init).
void FIELDSTG_pickStage();
int32_t FIELDSTG_getFileEntry(int32_t kind);
int32_t FIELDSTG_getActorWidth(int32_t kind);
FieldBattles* FIELDSTG_findBattles(FieldBattles* list, int32_t id);

// The field task and its record.
enum {
    TASK_ID_MAP_STREAMER = 4,
    TASK_ID_ACTOR = 5,
    TASK_ID_FIELD = 7,
    TASK_ID_BANNER = 9,
    FIELD_CHILD_SLOTS = 80,
    FIELD_HIGH_BUFFER = 614748,
    FIELD_PRIM_BUFFERS = 25600,
    FIELD_LAYER_BACK = 4096,
    FIELD_LAYER_COVER = 4097,
    FIELD_LAYER_MAP = 4098,
    FIELD_LAYER_BANNER = 4099,
    FIELD_LAYER_TALK = 4100,
};

// A trigger slot; a list of them ends with a slot of type 0.
struct StageSlot {
    uint16_t conditions[4];
    uint16_t type;
    uint16_t arg;
    uint16_t x, y;
    uint16_t dir;
    uint16_t hideAnim, place, placeArg;
};

// A trigger slot's destination, as warps and launches see it.
struct SlotDest {
    int16_t mode, x, y, dir;  // x, y in pixels
    uint16_t hideAnim, place, placeArg;
};

struct FieldTask {
    Task task;
    int32_t fade;
    int32_t width, height;
    int32_t nextMode, nextModeArg;
    void* highBuffer;
    int32_t leaveDelay;
    int32_t centerOnPlayer;
    int32_t warpKind;
    Vec2 warpPos;
    SlotDest* warp;
};

// The field task's child slots, in the order they run each frame.
enum FieldChild {
    FIELD_CHILD_EFFECT = 0,
    FIELD_CHILD_FADE = 1,
    FIELD_CHILD_CUTSCENE = 2,
    FIELD_CHILD_EVENT = 3,
    FIELD_CHILD_AWAITED = 4,
    FIELD_CHILD_BANNER = 5,
    FIELD_CHILD_ACTORS = 6,  // 4 slots
    FIELD_CHILD_CAMERA = 10,
    FIELD_CHILD_NPCS = 11,  // 64 slots
    FIELD_CHILD_TRIGGERS = 75,
    FIELD_CHILD_STAGE = 76,
    FIELD_CHILD_STREAMER = 77,
    FIELD_CHILD_MENU = 78,
    FIELD_CHILD_OBJECTS = 79,
};

Task* FIELDSTG_start();
void FIELDSTG_updateRoot(Task* task, Task** children);
Task* FIELDSTG_createField();
void FIELDSTG_updateField(Task* task, Task** children);
int32_t FIELDSTG_leaveField(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir);
int32_t FIELDSTG_leaveFieldAfter(int32_t mode, int32_t arg, int32_t x, int32_t y, int32_t dir, int32_t delay);
void FIELDSTG_startListedEvent(int32_t index);
void FIELDSTG_openInn();
void FIELDSTG_startWarp(int32_t kind, const Vec2* pos, SlotDest* dest);
int32_t FIELDSTG_keepsFileCache();
void FIELDSTG_closeField(Task* task, Task** children);
// The current place of the player, when there is one, kept in the game state
// for the return to the field.
void fieldStorePlayerPlace();

// The field file loader.
Task* FIELDSTG_createFileLoader(int32_t substate);
void FIELDSTG_runFileLoader(Task* task, Task** children);
int32_t FIELDSTG_loadFieldFiles(Task* task);
void FIELDSTG_requestSlotFiles(Task* task);
void FIELDSTG_requestInnNames(Task* task);

// What the pad pipeline and the frame drawing read of the field: its stage
// text file and whether it is idle (not frozen, no menu, not busy, no battle
// starting).
int32_t fieldStageTextFile();
void fieldSetStageTextFile(int32_t file);
int fieldIsIdle();
int fieldMenuIsOpen();

// The area banner.
struct BannerBox {
    int32_t visible;
    DVECTOR pos;
    DVECTOR size;
    int32_t color;  // r, g, b from the lowest byte
    int32_t stretch;  // 0 still, 1 horizontal, 2 vertical
    int32_t from, to;
    int32_t speed;
};

enum { BANNER_BOXES = 10, BANNER_HOLD = 60, AREA_NAME_ROWS = 240, AREA_NAME_FILE = 169, PLACE_NAME_FILE = 183 };

struct AreaBanner {
    Task task;
    BannerBox boxes[BANNER_BOXES];
    RECT clip;
};

struct AreaName {
    uint8_t area;
    uint8_t place;
    int16_t mode;  // 0 ends the table
};

extern const BannerBox FIELDSTG_bannerBoxes[BANNER_BOXES];
// Found on the player's disc; all zero (no names) until installed.
extern AreaName FIELDSTG_areaNames[AREA_NAME_ROWS];
// Installs the area names when they keep to the table's form (modes 0x200 to
// 0x2EE each once, then a 0 row): 0, or -1 with the reason.
int fieldAreaNamesInstall(const AreaName* rows, int32_t count, char* why, size_t cap);
// The same check without installing; why may be null.
int fieldAreaNamesCheck(const AreaName* rows, int32_t count, char* why, size_t cap);
// Finds the area names in a disc file's bytes by their form: 1 with the
// table copied to out when exactly one place holds it, else 0.
int fieldAreaNamesScan(const uint8_t* bytes, size_t len, AreaName* out);
// Start-up: finds the area names on the disc (their place cached in cacheDir,
// may be null) and installs them; without them the banners show no names
// (one line on "field").
void pcFieldTablesInit(const char* cacheDir);

Task* FIELDSTG_createBanner(int32_t show);
void FIELDSTG_updateBanner(Task* task, Task** children);
void FIELDSTG_showAreaName(AreaBanner* banner, Task** windows);
void FIELDSTG_stretchBannerBox(AreaBanner* banner, BannerBox* box);
void FIELDSTG_drawBannerBox(AreaBanner* banner, OT_TAG* ot, DVECTOR pos, DVECTOR size, int32_t color);

// The map streamer and the cover.
enum {
    STREAM_POOL = 30,
    STREAM_IMAGES = 12,
    STREAM_TILE = 128,
    STREAM_MAX_TILES = 255,
    STREAM_SPRITES = 5,
    STREAM_LAYERS = 3,
    STREAM_CHUNK = 10240,
    STREAM_COVER_FULL = 0xFFFF,
    STREAM_COVER_STEP = 10922,
};

struct MapImage {
    int32_t frame;  // tile held, -1 none
    int32_t time;
    int32_t cover;
};

struct MapTile {
    int32_t size;
    int32_t sectors;
};

struct StreamSprite {
    int32_t visible, x, y, u, v, w, h;
};

struct Decompressor;
struct StreamTask {
    Task task;
    int32_t time;
    int32_t loadedTime;
    int32_t frame;
    int32_t sector;
    int32_t file;
    int32_t frameSectors;
    uint8_t* buffer;
    int32_t loaded;
    int32_t loadedSlot;
    int32_t imageX, imageY, clutX, clutY;
    StreamSprite sprites[STREAM_LAYERS][STREAM_SPRITES];
    int32_t slot;
    Decompressor* source;
    uint8_t* data;
    int32_t bufferSize;  // bytes of `buffer`
    void (*seek)(StreamTask* s, int32_t tile, int32_t sectors);
    int32_t (*isLoaded)(StreamTask* s);
    void (*draw)(StreamTask* s, Layer* layer, int32_t x, int32_t y);
    void (*setSource)(StreamTask* s, int32_t slot, Decompressor* d);
    int32_t (*getFrame)(StreamTask* s);
    int32_t (*getSlot)(StreamTask* s);
    void (*clearSlot)(StreamTask* s);
    void (*updateTime)(StreamTask* s);
};

struct MapStreamer {
    Task task;
    uint8_t* header;
    Vec2 scroll;
    int32_t file;
    int32_t width, height;
    int32_t frameSectors;
    MapImage images[STREAM_IMAGES];
    MapTile* tiles;
    uint8_t viewTiles[STREAM_POOL];
    int32_t viewX, viewY;
    void (*getSize)(MapStreamer* m, Vec2* out);
};

struct MapSlot {
    int16_t loaded;
    int16_t tile;
    StreamTask* stream;
    int32_t entry;
    int32_t frame;
    int32_t x, y;
};

// The map tiles in view, rows first: 3 rows of 4 from the one under the
// scroll's top left, those inside the map.
enum { MAP_VIEW_TILES = 12 };
struct MapView {
    int32_t count;
    int32_t tiles[MAP_VIEW_TILES];
};
void mapViewTiles(const MapStreamer* m, MapView* view);

extern const int16_t FIELDSTG_slotImages[STREAM_IMAGES][2];
extern const int16_t FIELDSTG_spriteDepths[STREAM_LAYERS];
extern const uint8_t FIELDSTG_dirLayouts[8][2];
extern const uint8_t FIELDSTG_slotOffsets[4][4];
extern const uint8_t FIELDSTG_slotLayouts[3][4][5][6];

Task* FIELDSTG_createMapStreamer(int32_t file);
void FIELDSTG_runMapStreamer(Task* task, Task** children);
void FIELDSTG_getMapSize(MapStreamer* m, Vec2* out);
StreamTask* FIELDSTG_findStream(Task** pool, int32_t tile);
StreamTask* FIELDSTG_createStream(int32_t size, int32_t file);
void FIELDSTG_updateStream(Task* task, Task** children);
void FIELDSTG_drawCover(int32_t layerId, int32_t level);
void FIELDSTG_drawCoverBlock(Layer* layer, int32_t x, int32_t y, int32_t level);

// The field's common file, loaded with every stage: its sheets hold the
// gauge's and the hidden spots' images among others.
enum { FIELD_COMMON_FILE = 352 };
