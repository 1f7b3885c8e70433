// The gym (game mode 0x0A00): its training files, the sets of sprite bank,
// animations and images read from them, and the service record the gym's
// tasks reach them through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/menu_kit.h"
#include "shared/menu_sounds.h"

enum {
    TRAIN_FILE_COUNT = 25,       // training ids 0 to 24
    TRAIN_SET_COUNT = 265,       // 0-7 disc partners, 8 the effect, 9-264 partners 8-263
    TRAIN_EFFECT_SET = 8,
    TRAIN_DISC_SETS = 9,         // entries of a training file's offset table
    TRAIN_ANIMS = 6,
    TRAIN_SET_IMAGES = 4,
    TRAIN_VIEW_IMAGES = 2,
    TRAIN_SET_COUNT_MIN = 7,     // a set header's count: 7 + its images
    TRAIN_SET_COUNT_MAX = 7 + TRAIN_SET_IMAGES,
    TRAIN_IMAGE_BUFFER = 43008,  // an unpacked image must fit this
    TRAIN_IMAGE_STEP = 64,       // columns between a set's images in video memory
    TRAIN_ARCHIVE_FILE = 653,
    TRAIN_ARCHIVE_X = 576,
    TRAIN_ARCHIVE_Y = 256,
};

enum { GYM_ROWS = 14, GYM_SLOTS = 16, TRAINING_IDS = 25 };

// One slot of a gym's list: the training id (0: empty), the stat it raises
// (1-5 a battle stat, 8-14 a resistance) and, for a resistance training, the
// battle stat it may lower (1-5) or maximum HP (15) or MP (16) it raises.
struct TrainEntry {
    int32_t id;
    int16_t stat, other;
};
extern TrainEntry STGTRAIN_gymTrainings[GYM_ROWS][GYM_SLOTS];

struct TrainInfo {
    int32_t name, desc;  // strings of the gym text file
    int32_t icons[4];    // frames of the icon sheet
};
extern TrainInfo STGTRAIN_trainings[TRAINING_IDS];

// The row of a gym (1-13 their own, any other number row 0); getTable also
// sets tableCount to its filled slots.
TrainEntry* STGTRAIN_getGymTrainings(int32_t gym);
TrainEntry* STGTRAIN_findGymTraining(int32_t gym, int32_t id);

struct TrainFile {
    int32_t file;             // the training's animation file
    int32_t x, y;             // the partner sprite's screen position
    int32_t effectSameDepth;  // 1: the effect is drawn at the partner's depth
};
extern TrainFile STGTRAIN_files[TRAIN_FILE_COUNT + 1];

struct TrainImageSet {
    int32_t id;  // the set number once read
    const uint8_t* bank;
    int32_t bankOffset, bankSize;
    const uint8_t* anims[TRAIN_ANIMS];
    const uint8_t* images[TRAIN_SET_IMAGES];
    int32_t imageCount;
    int32_t imageX[TRAIN_SET_IMAGES];
    int32_t imageY;
    // The end of the memory the pointers above point into: walks over the
    // bank, animations and images stop there. Null for an exporter view,
    // whose memory the host made itself.
    const uint8_t* end;
};

// pos of loadSet: image x, image y, CLUT x, CLUT y.
enum { TRAIN_POS_IMAGE_X, TRAIN_POS_IMAGE_Y, TRAIN_POS_CLUT_X, TRAIN_POS_CLUT_Y, TRAIN_POS_COUNT };

struct TrainState {
    int32_t tableCount;
    uint8_t* data;     // the loaded training file, null until it has loaded
    int32_t dataSize;  // its bytes in the cache
    int32_t fileIndex;
    TrainImageSet sets[TRAIN_SET_COUNT];
    TrainInfo* trainings;
    void (*loadImages)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    int32_t (*requestFile)(int32_t id);
    uint8_t* (*getFile)();
    void (*freeFile)();
    int32_t (*readSet)(int32_t set);
    int32_t (*loadSet)(int32_t set, const int32_t* pos);
    int32_t (*getFileId)(int32_t id);
    int32_t (*getFilePos)(int32_t id);
    int32_t (*getFileEffectSameDepth)(int32_t id);
    const uint8_t* (*getBank)(int32_t set);
    int32_t (*getBankOffset)(int32_t set);
    int32_t (*getBankSize)(int32_t set);
    const uint8_t* (*getAnim)(int32_t set, int32_t n);
    TrainEntry* (*getTable)(int32_t gym);
    TrainEntry* (*findTableEntry)(int32_t gym, int32_t id);
};
extern TrainState STGTRAIN_state;

void STGTRAIN_loadImages();
int32_t STGTRAIN_requestFile(int32_t id);
uint8_t* STGTRAIN_getFile();
void STGTRAIN_freeFile();
int32_t STGTRAIN_readSet(int32_t set);
int32_t STGTRAIN_loadSet(int32_t set, const int32_t* pos);
int32_t STGTRAIN_getFileId(int32_t id);
int32_t STGTRAIN_getFilePos(int32_t id);
int32_t STGTRAIN_getFileEffectSameDepth(int32_t id);

// ---- The gym's screen, menu, session, result and training actor.

#include "engine/game_state.h"
#include "engine/task.h"

struct ScreenFade;
struct SpriteDrawer;
struct Layer;

enum {
    GYM_TEXT_BASE = 267,          // + LANGUAGE
    GYM_SHEET_FILE = 652,         // entry 3 the gym sheet, entry 0 the training icons
    GYM_SHEET_ENTRY = 3,
    GYM_SYSTEM_FILE = 646,
    GYM_SOUND_BANK = 33,
    GYM_LAYER_ACTOR = 4097,
    GYM_LAYER_QUESTION = 4098,
    GYM_DEPTH = 6,
    GYM_PARTY_PLACES = 3,
    GYM_MUSIC = 0x60840002,
    GYM_SOUND_BONUS = (int32_t)0xA084603C,
    GYM_SOUND_SUCCESS = 0x840001,
    GYM_SOUND_FAILURE = 0x840000,
    GYM_CLOSE_FRAMES = 30,
};

// Menu buttons by logical number.
enum : uint16_t {
    GYM_UP = 1u << 4,
    GYM_RIGHT = 1u << 5,
    GYM_DOWN = 1u << 6,
    GYM_LEFT = 1u << 7,
    GYM_L1 = 1u << 10,
    GYM_R1 = 1u << 11,
    GYM_CONFIRM = 1u << 13,
    GYM_CANCEL = 1u << 14,
};

struct TrainAnimStep {
    int32_t frame, time;
};

struct TrainScreen {
    Task task;
    int32_t layerId, depth;
    int32_t bgSprite, bgScroll, bgTick;
    int32_t partyCount;
    int32_t partner;  // among the filled party places
    int32_t cursorShown, cursorClut, cursorTime;
    int32_t training, intensity;
    TrainAnimStep anims[GYM_PARTY_PLACES];
    int32_t frame, time;
    PanelAnim panels[7];
    void (*showStats)(TrainScreen* screen, const PartnerTotals* before);
};

// The screen's child slots.
enum {
    GYM_WIN_NAME,
    GYM_WIN_LEVEL,
    GYM_WIN_HP = GYM_WIN_LEVEL + 2,
    GYM_WIN_MP = GYM_WIN_HP + 3,
    GYM_WIN_SLASHES = GYM_WIN_MP + 3,
    GYM_WIN_STATS = GYM_WIN_SLASHES + 2,
    GYM_WIN_RESISTANCES = GYM_WIN_STATS + 6,
    GYM_WIN_TP = GYM_WIN_RESISTANCES + 7,
    GYM_WIN_HELP = GYM_WIN_TP + 2,
    GYM_WIN_PROMPT,
    GYM_WIN_MENU,
    GYM_WIN_SESSION,
    GYM_WIN_RESULT,
    GYM_WIN_FADE,
    GYM_SCREEN_SLOTS,
};

struct TrainMenu {
    Task task;
    TrainScreen* screen;
    int32_t layerId, depth;
    int32_t cursorShown, cursorClut, cursorTime;
    int32_t col, row, page;
    int32_t arrowShown, arrowClut, arrowTime;
    int32_t iconFrame, iconTime;
    int32_t trainings[2][8];
    PanelAnim panels[4];
    void (*open)(TrainMenu* menu);
    void (*close)(TrainMenu* menu);
    void (*showInfo)(TrainMenu* menu, Task** windows, int32_t show);
};

struct TrainSession {
    Task task;
    TrainScreen* screen;
    int32_t layerId, depth;
    int32_t intensity;
    int32_t cursorClut, cursorTime, cursorShown;
    int32_t choice;
    int32_t iconFrame, iconTime;
    PanelAnim panels[8];
    void (*finish)(TrainSession* session);
};

enum {
    SESSION_WIN_TEXT,
    SESSION_WIN_INTENSITIES = SESSION_WIN_TEXT + 3,
    SESSION_WIN_NOTICE = SESSION_WIN_INTENSITIES + 3,
    SESSION_WIN_ANSWERS,
    SESSION_WIN_CURSOR = SESSION_WIN_ANSWERS + 2,
    SESSION_SLOTS,
};

struct TrainGain {
    int32_t base, range;
};

struct TrainResult {
    Task task;
    TrainScreen* screen;
    int32_t layerId, depth;
    int32_t partner;  // the partner's number, not its party place
    int32_t training;
    int32_t trained[5];  // -1 not taken, 0 failed, 1 succeeded
    int32_t gains[5], losses[5];
    int32_t modeArg;
    PartnerTotals before;  // its spare word is the bonus question's cursor
    int32_t bonusTrying, bonusWorked, bonusBlink, bonusBlinkTime;
    int32_t prompting, arrowClut, arrowTime;
    int16_t bonusSound;
    PanelAnim panels[4];
};

enum { RESULT_WIN_MESSAGE, RESULT_WIN_QUESTION = 2, RESULT_WIN_CURSOR = 5, RESULT_WIN_ACTOR, RESULT_SLOTS };

// A sprite bank's sprite played through one animation.
struct TrainSprite {
    Task task;
    Layer* layer;
    void* ot;
    int32_t layerId, depth;
    int32_t x, y;
    int32_t imageX, imageY;
    int32_t clutX, clutY;
    int32_t flags;  // bit 0 the last frame reached, bit 31 paused
    const uint8_t* bank;
    uint16_t unk84, spriteCount;
    int32_t bankOffset;
    const uint8_t* anim;
    int32_t frame, frameCount, frameTime;
    int32_t transformed;
    int32_t pivotX, pivotY;
    int32_t scale[3];
    int32_t rotation[3];
    int32_t matrix[3][3];
    // The end of the memory bank and animation live in (null: the host's
    // own memory): walks over them stop there.
    const uint8_t* end;
    void (*setBank)(TrainSprite* s, const uint8_t* bank, int32_t offset);
    void (*setAnim)(TrainSprite* s, const uint8_t* anim);
    void (*setPos)(TrainSprite* s, int32_t x, int32_t y);
    void (*setImagePos)(TrainSprite* s, int32_t x, int32_t y);
    void (*setLayer)(TrainSprite* s, int32_t layerId, int32_t depth);
    void (*setClutPos)(TrainSprite* s, int32_t x, int32_t y);
    void (*setScale)(TrainSprite* s, int32_t x, int32_t y, int32_t z);
    void (*setPivot)(TrainSprite* s, int32_t x, int32_t y);
    void (*setRotation)(TrainSprite* s, int32_t x, int32_t y, int32_t z);
    int32_t (*getFlags)(TrainSprite* s);
    void (*setPaused)(TrainSprite* s, int32_t on);
};

enum { TRAIN_ACTOR_IDLE = 1, TRAIN_ACTOR_SCALING = 2, TRAIN_ACTOR_PLAYING = 4, TRAIN_ACTOR_ENDING = 8 };
enum { ACTOR_SPRITE, ACTOR_EFFECT, ACTOR_SLOTS = 3 };

struct TrainActor {
    Task task;
    uint32_t mode;
    int32_t set, file, anim, result;
    int32_t scale, scaleStep, scaleChanged;
    int32_t layerId, depth;
    int32_t pos[TRAIN_POS_COUNT];
    int32_t savedX;
    int32_t posSet, clutSet;
    int32_t chance;
    void (*setPos)(TrainActor* a, int32_t x, int32_t y);
    void (*setClutPos)(TrainActor* a, int32_t x, int32_t y);
    void (*setChance)(TrainActor* a, int32_t chance);
    void (*grow)(TrainActor* a);
    void (*shrink)(TrainActor* a);
    void (*play)(TrainActor* a);
    void (*pause)(TrainActor* a);
    void (*setScale)(TrainActor* a, int32_t scale);
    int32_t (*getResult)(TrainActor* a);
    void (*end)(TrainActor* a);
};

extern int32_t STGTRAIN_intensityCosts[3];
extern TrainGain STGTRAIN_statGains[12];
extern TrainGain STGTRAIN_statLosses[4];
extern TrainGain STGTRAIN_resistGainsLow[9], STGTRAIN_resistGainsMid[9], STGTRAIN_resistGainsHigh[9];
extern TrainGain STGTRAIN_maxHpMpGains[9];
extern TrainGain* STGTRAIN_resistGainTables[15];

Task* STGTRAIN_start();
void STGTRAIN_updateRoot(Task* task, Task** children);
Task* STGTRAIN_createScreen();
void STGTRAIN_updateScreen(Task* task, Task** children);
void STGTRAIN_showVitals(TrainScreen* screen, Task** win, int32_t show);
void STGTRAIN_showBattleStats(TrainScreen* screen, Task** win, int32_t show);
void STGTRAIN_showTp(TrainScreen* screen, Task** win, int32_t show);
void STGTRAIN_showStatChanges(TrainScreen* screen, const PartnerTotals* before);
ScreenFade* STGTRAIN_createFader();

Task* STGTRAIN_createMenu(TrainScreen* screen);
void STGTRAIN_updateMenu(Task* task, Task** children);

Task* STGTRAIN_createSession(TrainScreen* screen);
void STGTRAIN_updateSession(Task* task, Task** children);
void STGTRAIN_setIntensityLabel(Task* window, int32_t index);

Task* STGTRAIN_createResult(TrainScreen* screen, int32_t partner, int32_t training);
void STGTRAIN_updateResult(Task* task, Task** children);
int32_t STGTRAIN_getAccessoryBonus(const TrainResult* result);
// A gain record's roll: base, plus a fresh draw below range when range is set.
int32_t STGTRAIN_roll(const TrainGain* gain);
void STGTRAIN_applyTry(TrainResult* result, Task** windows, int32_t i);

TrainSprite* STGTRAIN_createSprite();
void STGTRAIN_updateSprite(Task* task, Task** children);
TrainActor* STGTRAIN_createActor(int32_t set, int32_t file, int32_t layerId, int32_t depth);
void STGTRAIN_updateActor(Task* task, Task** children);

// The gym screen's parts as the key-script harness drives them; a null part
// does not exist.
struct GymScreen {
    Task* screen;   // substate 5 picks the partner
    Task* result;   // the training result task
    Task* session;  // substates 6 and 18 ask
    Task* menu;     // state 1 substate 10 picks
    int32_t training, partner;
};
// 1 with the parts filled when the mode under `root` is the gym's.
int townGymScreen(Task* root, GymScreen* out);

// The gym's shared pieces: the partner of the n-th filled party place (-1
// past them), its sheets and text, a window's text and numbers, the drawer
// bound to a layer and texture base, and panel scaling.
int32_t gymPartyMember(int32_t n);
const uint8_t* gymSheet();
const uint8_t* gymIconSheet();
const uint8_t* gymSystemSheet();
const uint8_t* gymText();
uint16_t gymPressed();
uint16_t gymMoved();
uint16_t gymHeld();
Task* gymTextWindow(int32_t layer, int32_t style, int32_t x, int32_t y);
void gymShowString(Task* window, int32_t id);
void gymShowNumber(Task* window, int32_t value);
void gymHide(Task* window);
void gymSetPalette(Task* window, int32_t palette);
SpriteDrawer* gymDrawer(int32_t layer, int32_t depth, int32_t system);
// 0 when the panel is shut (draw nothing); else scales the bound drawer by
// its level about the pivot, in x only or in both directions.
int32_t gymPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY, int32_t both);
int32_t gymPanelOpen(const PanelAnim* panel);
int32_t gymPanelClosed(const PanelAnim* panel);
void gymTickPanels(PanelAnim* panels, int32_t count);
// Advances a CLUT row 0..wrap-1 whenever more than `ticks` have passed.
void gymBlink(int32_t* row, int32_t* time, int32_t ticks, int32_t wrap);
