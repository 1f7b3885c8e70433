// The title mode's root, the title loader, the title task with its timed
// sequence and its way out, and the movie task that plays one movie and
// then requests its row's next mode.
#include "menus/title.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/memcard.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "pc/tim_loader.h"
#include "shared/battle_records.h"

namespace {

enum {
    TITLE_PRIM_BUFFERS = 81920,
    MOVIE_PRIM_BUFFERS = 10240,
    OT_SHIFT = 2,
    STORY_PROGRESS = 45,
    STORY_ROW = 2,
    // Takes the place of the row's own 0x0207 when GAME.progress is exactly 45.
    STORY_ROW_LATE_MODE = 0x0276,
    LANGUAGE_COUNT = 7,
    EUROPEAN = 2,
};

void setUpTitleScreen() {
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(TITLE_PRIM_BUFFERS);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    RECT area = {0, 0, 320, 240};
    if (Layer* layer = GFX.funcs.createLayer(&area, OT_SHIFT, TITLE_LAYER)) layer->setBgColor(layer, 0, 0, 0);
}

Task* asTask(void* piece) { return (Task*)piece; }

void loadArchive(TimLoader* loader, uint32_t key) {
    if (const uint8_t* archive = FILE_CACHE.getEntry(key)) loader->loadArchive(archive);
}

// Fills every child slot the sequence uses except the fade's, which stepTitle fills once a choice
// is made. All pieces get skip 0, so the slides wait for their show call. The logo and glint are
// created in opposite orders in the two branches, but their slots are the same.
void createPieces(Task** children) {
    children[TITLE_CHILD_BACKGROUND] = asTask(STQZTITL_startBackgroundTask(0));
    if (LANGUAGE == 0) {
        children[TITLE_CHILD_TITLE0] = asTask(STQZTITL_startTitle0AltTask(0));
        children[TITLE_CHILD_TITLE1] = asTask(STQZTITL_startTitle1AltTask(0));
        children[TITLE_CHILD_LOGO] = asTask(STQZTITL_startLogoTask(0));
        children[TITLE_CHILD_GLINT] = asTask(STQZTITL_startGlintAltTask(0));
    } else {
        children[TITLE_CHILD_TITLE0] = asTask(STQZTITL_startTitle0Task(0));
        children[TITLE_CHILD_TITLE1] = asTask(STQZTITL_startTitle1Task(0));
        children[TITLE_CHILD_GLINT] = asTask(STQZTITL_startGlintTask(0));
        children[TITLE_CHILD_LOGO] = asTask(STQZTITL_startLogoTask(0));
    }
    children[TITLE_CHILD_MENU] = asTask(STQZTITL_startMenuTask(0));
}

// One timed step of the sequence: the check, then the timer's growth.
int32_t waited(TitleTask* title, int32_t ticks) {
    // Ticks beyond the wait are thrown away: a timer of 13 against a wait of 12 goes to 0, not 1.
    // The caller adds the frame time afterwards, so the next wait starts with the current update's
    // ticks.
    int32_t due = title->timer >= ticks;
    if (due) title->timer = 0;
    return due;
}

}  // namespace

// Sprite key of the current language, written by loadTitleImages. The loader runs that before it
// creates the title task, so the pieces never start ahead of it.
int32_t STQZTITL_spriteBank;

Task* STQZTITL_start() {
    return createTask(STQZTITL_tickScreen, (int32_t)sizeof(Task), TITLE_MODE_CHILDREN * (int32_t)sizeof(Task*));
}

// Runs once and lets the low byte of the mode choose the single child: 0x0E00 gives the title,
// 0x0E01 movie 0. The splash must be tested first, because its low byte 0x0D is also within the
// movie range and would start movie 12.
void STQZTITL_tickScreen(Task* task, Task** children) {
    if (task->state != TASK_FIRST) return;
    int32_t low = GAME.funcs.getMode() & 0xFF;
    if (low == TITLE_SPLASH_LOW_BYTE) {
        children[TITLE_MODE_SPLASH] = STQZTITL_startSplashLoaderTask();
    } else if (low == 0 || low > TITLE_MOVIE_ROWS) {
        // A low byte past the movie table names no movie: the title shows.
        setUpTitleScreen();
        children[TITLE_MODE_TITLE] = asTask(STQZTITL_startTitleLoaderTask());
    } else {
        children[TITLE_MODE_MOVIE] = asTask(STQZTITL_startMovieTask(low - 1));
    }
    task->nextState(task);
}

TitleLoaderTask* STQZTITL_startTitleLoaderTask() {
    TitleLoaderTask* loader = (TitleLoaderTask*)createTask(STQZTITL_tickTitleLoader, (int32_t)sizeof(TitleLoaderTask),
                                                           (int32_t)sizeof(Task*));
    if (!loader) return nullptr;
    loader->layerId = TITLE_LAYER;
    loader->depth = TITLE_DEPTH;
    // The bank load begins at creation, and the loader's first state then waits for it. If the
    // task could not be made, no bank is requested.
    SOUND.loadBank(TITLE_BANK);
    return loader;
}

void STQZTITL_tickTitleLoader(Task* task, Task** children) {
    switch (task->state) {
        case TASK_FIRST:
            // Staying in TASK_FIRST repeats this check on each tick, so the images load once,
            // after the sound bank is in.
            if (SOUND.isLoading()) return;
            task->nextState(task);
            STQZTITL_titleFuncs.loadImages();
            return;
        case TASK_RUNNING: STQZTITL_runTitleLoader(task, children); return;
        default: return;
    }
}

// The first pass creates the title task and later passes watch its slot. An empty slot means the
// title has ended, or could not be created, and either way the loader destroys itself.
void STQZTITL_runTitleLoader(Task* task, Task** children) {
    if (task->substate == 0) {
        children[0] = asTask(STQZTITL_startTitleTask(task));
        task->nextSubstate(task);
    } else if (!children[0]) {
        task->setState(task, TASK_DESTROY);
    }
}

void STQZTITL_loadTitleImages() {
    TimLoader loader;
    initTimLoader(&loader);
    // A language outside 0 to 6 would index past the table, so it gets the European row.
    const TitleImages& row = STQZTITL_titleImages[LANGUAGE >= 0 && LANGUAGE < LANGUAGE_COUNT ? LANGUAGE : EUROPEAN];
    loader.setImagePos(640, 256);
    loader.setClutPos(0, 496);
    loadArchive(&loader, (uint32_t)row.images);
    STQZTITL_spriteBank = row.sprites;
    // The palette position moves from row 496 to 499 before the backgrounds load, so they do not
    // take the title images' place.
    loader.setClutPos(0, 499);
    for (int32_t i = 0; i < 4; i++) {
        // Entries 4 to 7 go side by side, 64 apart: i = 3 puts entry 7 at x = 768 + 192 = 960.
        loader.setImagePos(768 + 64 * i, 0);
        loadArchive(&loader, (uint32_t)TITLE_BACKGROUND_FILE << 16 | (uint32_t)(4 + i));
    }
}

TitleTask* STQZTITL_startTitleTask(Task* parent) {
    TitleTask* title = (TitleTask*)createTask(STQZTITL_tickTitle, (int32_t)sizeof(TitleTask),
                                              TITLE_CHILDREN * (int32_t)sizeof(Task*));
    if (!title) return nullptr;
    title->layerId = TITLE_LAYER;
    title->depth = TITLE_DEPTH;
    title->parent = parent;
    return title;
}

void STQZTITL_tickTitle(Task* task, Task** children) {
    TitleTask* title = (TitleTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            createPieces(children);
            title->timer = 0;
            return;
        case TASK_RUNNING:
            if (STQZTITL_stepTitle(title, children)) task->setState(task, TASK_DESTROY);
            return;
        // Ends the music that stepTitle started in substate 2.
        case TASK_DESTROY: SOUND.stopSound(TITLE_MUSIC); return;
        default: return;
    }
}

// Runs the sequence by substate: the default case shows the slides, 2 to 5 are timed, 6 waits for
// the menu, 7 starts the fade and 8 waits for it. Returns 1 only when leaveTitle has requested a
// mode, and tickTitle then destroys the title. Every child pointer is checked before use, since a
// piece may be missing.
int32_t STQZTITL_stepTitle(TitleTask* title, Task** children) {
    Task* task = &title->task;
    TitleMenuTask* menu = (TitleMenuTask*)children[TITLE_CHILD_MENU];
    EdgeFadeTask* fade = (EdgeFadeTask*)children[TITLE_CHILD_FADE];
    int32_t sub = task->substate;
    if (sub >= 2 && sub <= 5) {
        // Counted from the slides' start, the waits end at about 10, 22, 34 and 46 ticks: music
        // and glint, nothing, logo, then menu and background. Substate 3 is only a pause.
        static const int32_t WAITS[4] = {10, 12, 12, 12};
        if (waited(title, WAITS[sub - 2])) {
            if (sub == 2) {
                SOUND.playSound(TITLE_MUSIC);
                if (GlintTask* glint = (GlintTask*)children[TITLE_CHILD_GLINT]) glint->show(&glint->task);
            } else if (sub == 4) {
                if (LogoTask* logo = (LogoTask*)children[TITLE_CHILD_LOGO]) logo->show(&logo->task);
            } else if (sub == 5) {
                if (menu) menu->show(menu);
                if (TitleBackgroundTask* bg = (TitleBackgroundTask*)children[TITLE_CHILD_BACKGROUND])
                    bg->animate(bg);
            }
            task->nextSubstate(task);
        }
        title->timer += GFX.funcs.getFrameTime();
        return 0;
    }
    switch (sub) {
        case 6: {
            int32_t choice = menu ? menu->getChoice(menu) : 0;
            if (!choice) return 0;
            title->choice = choice;
            task->nextSubstate(task);
            // The local fade pointer was read before this slot was filled, so the new task cannot
            // be started through it here. Substate 7 reads the slot afresh on the next update and
            // starts it.
            children[TITLE_CHILD_FADE] = asTask(STQZTITL_startEdgeFadeTask());
            // Only choice 1 asks for this file, and does so before the fade begins rather than
            // after it.
            if (choice == 1) FILE_CACHE.request(TITLE_NEW_GAME_FILE);
            return 0;
        }
        case 7:
            if (fade) fade->start(fade);
            task->nextSubstate(task);
            return 0;
        case 8:
            // Without an edge fade (none could be made) the title still leaves.
            if (fade && !fade->isDone(fade)) return 0;
            return STQZTITL_leaveTitle(title, children);
        // Substates 0 and 1 both land here and jump to 2. The slides must already have ticked
        // once, or they drop the show call.
        default:
            if (SlideTask* slide = (SlideTask*)children[TITLE_CHILD_TITLE0]) slide->show(&slide->task);
            if (SlideTask* slide = (SlideTask*)children[TITLE_CHILD_TITLE1]) slide->show(&slide->task);
            title->timer = 0;
            task->setSubstate(task, 2);
            return 0;
    }
}

// Acts on the choice saved in substate 6 and returns 1 once a mode is requested. Any value but 1,
// 2 or 3 returns 0, so the title stays.
int32_t STQZTITL_leaveTitle(TitleTask* title, Task** children) {
    EdgeFadeTask* fade = (EdgeFadeTask*)children[TITLE_CHILD_FADE];
    if (fade && !fade->isDone(fade)) return 0;
    switch (title->choice) {
        case 1:
            GAME.funcs.newGame();
            GAME.funcs.resetPlayTime();
            BATTLE_SETUP.clearGauges();
            MEMCARD_FUNCS.setFileName();
            GAME.funcs.requestMode(TITLE_NEW_GAME_MODE, 0);
            return 1;
        // Same reset as choice 1, but the play time is left alone and another mode is requested.
        case 2:
            GAME.funcs.newGame();
            BATTLE_SETUP.clearGauges();
            MEMCARD_FUNCS.setFileName();
            GAME.funcs.requestMode(TITLE_CONTINUE_MODE, 0);
            return 1;
        // Modes 0x0E01 and 0x0E02 play movies 0 and 1, and both table rows lead back to 0x0E00.
        // After 0x0E01 a Japanese title picks 0x0E02, otherwise 0x0E01; other languages get 0x0E02
        // each time.
        case 3:
            // A Japanese title takes its two attract movies in turn.
            if (LANGUAGE != 0 || GAME.funcs.getPrevMode() == 0x0E01)
                GAME.funcs.requestMode(0x0E02, 0);
            else
                GAME.funcs.requestMode(0x0E01, 0);
            return 1;
        default: return 0;
    }
}

// Maps a movie number to its row in STQZTITL_movies, or -1 when there is none. Only
// TITLE_LANGUAGE_MOVIE depends on the language: 0 gives row 11, 1 gives 12 and 2 to 6 give 13.
int32_t STQZTITL_movieRow(int32_t movie, int32_t language) {
    if (movie < 0 || movie >= TITLE_MOVIE_ROWS) return -1;
    if (movie != TITLE_LANGUAGE_MOVIE) return movie;
    if (language == 0) return 11;
    if (language == 1) return 12;
    if (language >= 2 && language < LANGUAGE_COUNT) return 13;
    return -1;
}

MovieTask* STQZTITL_startMovieTask(int32_t movie) {
    MovieTask* task = (MovieTask*)createTask(STQZTITL_tickMovie, (int32_t)sizeof(MovieTask), (int32_t)sizeof(Task*));
    if (task) task->movie = movie;
    return task;
}

void STQZTITL_tickMovie(Task* task, Task** children) {
    MovieTask* movie = (MovieTask*)task;
    switch (task->state) {
        case TASK_FIRST: {
            GFX.funcs.reset();
            GFX.funcs.allocPrimBuffers(MOVIE_PRIM_BUFFERS);
            GFX.funcs.setDisplayMode(320, 480, 1, 1);
            int32_t row = STQZTITL_movieRow(movie->movie, LANGUAGE);
            if (row >= 0) {
                const MovieInfo& info = STQZTITL_movies[row];
                children[0] = asTask(STQZTITL_startMoviePlayerTask(info.file, info.endFrame));
                // The next mode is fixed before the movie plays, so a later change to
                // GAME.progress has no effect on it.
                movie->nextMode = row == STORY_ROW && GAME.progress == STORY_PROGRESS ? STORY_ROW_LATE_MODE : info.nextMode;
            } else {
                // No row to play: the title rather than a mode that does not exist.
                movie->nextMode = 0x0E00;
            }
            SOUND.stopAll();
            task->nextState(task);
            return;
        }
        case TASK_RUNNING:
            // The slot stays filled while the player lives. If there was no row or no player, it
            // is empty from the start and the next mode is requested at once.
            if (children[0]) return;
            FONT.load();
            GAME.funcs.requestMode(movie->nextMode, 0);
            // No case handles TASK_LEAVING here, so the mode is requested just once.
            task->setState(task, TASK_LEAVING);
            return;
        default: return;
    }
}
