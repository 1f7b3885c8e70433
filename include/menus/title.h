// The title mode (0x0E00-0x0EFF): by the mode's low byte the title screen
// with its timed sequence and menu (0), the splash (13), or one disc movie
// (n plays movie n - 1) after which the movie's row names the next mode.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/task.h"
#include "engine/text_boxes.h"
#include "pc/libcd.h"
#include "shared/menu_kit.h"

enum {
    TITLE_LAYER = 4096,
    TITLE_DEPTH = 2,
    TITLE_BANK = 71,
    TITLE_MUSIC = 0x611C0000,
    TITLE_BACKGROUND_FILE = 2183,
    TITLE_NEW_GAME_FILE = 358,
    TITLE_SPLASH_FILE = 2214,
    TITLE_SPLASH_LOW_BYTE = 13,
    TITLE_MOVIE_ROWS = 14,
    TITLE_LANGUAGE_MOVIE = 11,
    TITLE_ANIM_BLANK = 300,
    TITLE_ANIM_END = 255,
    TITLE_NEW_GAME_MODE = 0x02D7,
    TITLE_CONTINUE_MODE = 0x0C00,
};

// The root's child slots.
enum TitleModeChildren { TITLE_MODE_TITLE, TITLE_MODE_MOVIE, TITLE_MODE_SPLASH, TITLE_MODE_CHILDREN };
// The title task's child slots; the harness finds the menu at TITLE_CHILD_MENU.
enum TitleChildren {
    TITLE_CHILD_FADE,
    TITLE_CHILD_GLINT,
    TITLE_CHILD_TITLE1,
    TITLE_CHILD_TITLE0,
    TITLE_CHILD_LOGO,
    TITLE_CHILD_MENU,
    TITLE_CHILD_BACKGROUND,
    TITLE_CHILDREN,
};

struct TitleLoaderTask {
    Task task;
    int32_t layerId;
    int32_t depth;
};

struct TitleTask {
    Task task;
    Task* parent;
    int32_t timer;   // frame ticks
    int32_t choice;  // 0 none yet, 1 new game, 2 continue, 3 idle
    int32_t layerId;
    int32_t depth;
};

struct MovieTask {
    Task task;
    int32_t movie;
    int32_t nextMode;
};

struct TitleImages {
    int32_t images;   // file << 16 | entry
    int32_t sprites;  // file << 16 | entry
};

struct TitleFuncs {
    void (*loadImages)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
};

struct MovieInfo {
    int32_t file;
    uint32_t endFrame;
    int32_t nextMode;
};

// Pieces (one record each); `show` starts a piece's entrance.
struct TitleBackgroundTask {
    Task task;
    int32_t skip;
    AnimState anims[8];
    Point16 pos6, pos7;
    int32_t layerId;
    int32_t depth;
    void (*animate)(TitleBackgroundTask* bg);
};

struct LogoAnim {
    int16_t index;
    int16_t frame;
    int32_t done;
};

struct LogoTask {
    Task task;
    int32_t skip;
    int32_t visible;
    LogoAnim anims[2];
    int32_t layerId;
    int32_t depth;
    void (*show)(Task* piece);
};

struct GlintTask {
    Task task;
    int32_t skip;
    int32_t index;
    int32_t frame;  // palette row of the flash, -1 none
    int32_t lit;
    int32_t layerId;
    int32_t depth;
    void (*show)(Task* piece);
};

struct SlideTask {
    Task task;
    int32_t skip;
    int32_t steps;
    int32_t x, y;
    int32_t layerId;
    int32_t depth;
    void (*show)(Task* piece);
};

struct MenuOption {
    int32_t x, y;
};

struct TitleMenuTask {
    Task task;  // the harness reads state 1/2 prompt and state 2/1 options
    int16_t skip;
    int16_t choice;
    int16_t timer;
    int16_t showOptions;
    uint8_t showCursor;
    uint8_t blink;
    int16_t selection;  // 0 new game, 1 continue, 2 the prompt
    MenuOption options[2];
    int32_t layerId;
    int32_t depth;
    void (*show)(TitleMenuTask* menu);
    void (*reset)(TitleMenuTask* menu);
    int32_t (*getChoice)(TitleMenuTask* menu);
};

struct EdgeFadeTask {
    Task task;
    int32_t done;
    int16_t level;
    int16_t time;
    void (*start)(EdgeFadeTask* fade);
    int32_t (*isDone)(EdgeFadeTask* fade);
};

struct EdgeLine {
    int16_t x1, y1, x2, y2;
};

struct SplashTask {
    Task task;
    int16_t fade;   // palette row: 15 dark to 0 full
    int16_t timer;  // frame ticks
};

struct TitlePoint {
    int32_t x, y;
};

extern const TitleImages STQZTITL_titleImages[7];
extern int32_t STQZTITL_spriteBank;
extern const TitleFuncs STQZTITL_titleFuncs;
extern const MovieInfo STQZTITL_movies[TITLE_MOVIE_ROWS];
extern const AnimFrame* const STQZTITL_backgroundAnims[8];
extern const Point16 STQZTITL_background6Positions[3];
extern const Point16 STQZTITL_background7Positions[5];
extern const int16_t STQZTITL_logoFrames[2][13];
extern const int16_t STQZTITL_glintAltFrames[12];
extern const int16_t STQZTITL_glintFrames[24];
extern const TitlePoint STQZTITL_menuCursorPositions[3];
extern const uint8_t STQZTITL_menuSprites[7][4];
extern const EdgeLine STQZTITL_edgeFadeLines[4];

// Root, loader, sequence and movie task.
Task* STQZTITL_start();
void STQZTITL_tickScreen(Task* task, Task** children);
TitleLoaderTask* STQZTITL_startTitleLoaderTask();
void STQZTITL_tickTitleLoader(Task* task, Task** children);
void STQZTITL_runTitleLoader(Task* task, Task** children);
void STQZTITL_loadTitleImages();
TitleTask* STQZTITL_startTitleTask(Task* parent);
void STQZTITL_tickTitle(Task* task, Task** children);
int32_t STQZTITL_stepTitle(TitleTask* title, Task** children);
int32_t STQZTITL_leaveTitle(TitleTask* title, Task** children);
MovieTask* STQZTITL_startMovieTask(int32_t movie);
void STQZTITL_tickMovie(Task* task, Task** children);
// The movie row a request for movie `movie` plays: movie 11 by language;
// -1 for none (a language outside 0-6, or a movie past the table).
int32_t STQZTITL_movieRow(int32_t movie, int32_t language);

// Drawing shared by the pieces: a fresh sprite drawer on layer 4096 at
// depth 0 with the texture page given, and a frame of a sheet (nothing when
// the sheet is not on the disc).
struct SpriteDrawer;
SpriteDrawer* titleDrawer(int32_t textureX, int32_t textureY);
void titleDraw(SpriteDrawer* drawer, uint32_t sheetKey, int32_t frame, int32_t x, int32_t y);
// The title sheet's frame at the title's texture page (640, 256).
SpriteDrawer* titleSheetDrawer();
void titleSheetDraw(SpriteDrawer* drawer, int32_t frame, int32_t x, int32_t y);

// Pieces.
int32_t STQZTITL_stepLoopingAnimation(AnimState* anim, const AnimFrame* frames, int32_t depth);
TitleBackgroundTask* STQZTITL_startBackgroundTask(int32_t skip);
void STQZTITL_tickBackground(Task* task, Task** children);
void STQZTITL_drawBackground(TitleBackgroundTask* bg);
void STQZTITL_drawBackgroundSprites(TitleBackgroundTask* bg);
void STQZTITL_animateBackground(TitleBackgroundTask* bg);
LogoTask* STQZTITL_startLogoTask(int32_t skip);
void STQZTITL_tickLogo(Task* task, Task** children);
void STQZTITL_drawLogo(LogoTask* logo);
void STQZTITL_showLogo(Task* piece);
GlintTask* STQZTITL_startGlintAltTask(int32_t skip);
void STQZTITL_tickGlintAlt(Task* task, Task** children);
void STQZTITL_drawGlintAlt(GlintTask* glint);
GlintTask* STQZTITL_startGlintTask(int32_t skip);
void STQZTITL_tickGlint(Task* task, Task** children);
void STQZTITL_drawGlint(GlintTask* glint);
void STQZTITL_showGlint(Task* piece);
SlideTask* STQZTITL_startTitle0AltTask(int32_t skip);
void STQZTITL_tickTitle0Alt(Task* task, Task** children);
void STQZTITL_drawTitle0Alt(SlideTask* slide);
SlideTask* STQZTITL_startTitle0Task(int32_t skip);
void STQZTITL_tickTitle0(Task* task, Task** children);
void STQZTITL_drawTitle0(SlideTask* slide);
void STQZTITL_showTitle0(Task* piece);
SlideTask* STQZTITL_startTitle1AltTask(int32_t skip);
void STQZTITL_tickTitle1Alt(Task* task, Task** children);
void STQZTITL_drawTitle1Alt(SlideTask* slide);
SlideTask* STQZTITL_startTitle1Task(int32_t skip);
void STQZTITL_tickTitle1(Task* task, Task** children);
void STQZTITL_drawTitle1(SlideTask* slide);
void STQZTITL_showTitle1(Task* piece);

// Menu, edge fade and splash.
TitleMenuTask* STQZTITL_startMenuTask(int32_t skip);
void STQZTITL_tickMenu(Task* task, Task** children);
void STQZTITL_drawMenu(TitleMenuTask* menu);
void STQZTITL_showMenu(TitleMenuTask* menu);
void STQZTITL_resetMenu(TitleMenuTask* menu);
int32_t STQZTITL_getMenuChoice(TitleMenuTask* menu);
EdgeFadeTask* STQZTITL_startEdgeFadeTask();
void STQZTITL_tickEdgeFade(Task* task, Task** children);
void STQZTITL_startEdgeFade(EdgeFadeTask* fade);
int32_t STQZTITL_isEdgeFadeDone(EdgeFadeTask* fade);
int32_t STQZTITL_getEdgeFadeLevel(int32_t time);
void STQZTITL_drawEdgeFade(int32_t level);
Task* STQZTITL_startSplashLoaderTask();
void STQZTITL_tickSplashLoader(Task* task, Task** children);
SplashTask* STQZTITL_startSplashTask();
void STQZTITL_tickSplash(Task* task, Task** children);
void STQZTITL_drawSplash(SplashTask* splash);

// Movie player.
struct MoviePlayerTask {
    Task task;
    CdlLOC loc;
    int32_t dryUpdates;  // updates in a row that found no frame in the stream
};

struct MovieRect {
    int16_t x, y, w, h;
};

struct DecEnv {
    uint32_t* vlcbuf[2];
    int32_t vlcid;
    uint16_t* imgbuf[2];
    int32_t imgid;
    MovieRect rect[2];
    int32_t rectid;
    MovieRect slice;
    volatile int32_t isdone;
};

enum {
    MOVIE_RING_BYTES = 65536,
    MOVIE_RING_SECTORS = 32,
    MOVIE_VLC_BYTES = 163840,
    MOVIE_SLICE_BYTES = 19968,
    MOVIE_TABLE_BYTES = 69632,
    MOVIE_SLICE_WIDTH = 24,
    MOVIE_MAX_WIDTH = 320,
    MOVIE_MAX_HEIGHT = 416,
    MOVIE_AREA_X = 480,
    MOVIE_AREA_Y = 36,
};

extern DecEnv STQZTITL_decEnv;
extern int32_t STQZTITL_movieFile;
extern uint32_t STQZTITL_movieEndFrame;
extern int32_t STQZTITL_movieEnded;
extern int32_t STQZTITL_movieWidth, STQZTITL_movieHeight;

MoviePlayerTask* STQZTITL_startMoviePlayerTask(int32_t file, uint32_t endFrame);
void STQZTITL_tickMoviePlayer(Task* task, Task** children);
void STQZTITL_clearVram();
void STQZTITL_initDecEnv(DecEnv* dec, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void STQZTITL_readStream(CdlLOC* loc);
void STQZTITL_initStream(CdlLOC* loc, void (*callback)());
uint32_t* STQZTITL_getNextFrame(DecEnv* dec);
int32_t STQZTITL_decodeNextFrame(DecEnv* dec);
void STQZTITL_onSliceDecoded();
void STQZTITL_waitFrameDecoded(DecEnv* dec, int32_t mode);
