// The card battle mode's entry: the scene root, the battle task's life from
// loading to the prize and the return to the field, and the file preloader.
#include "cardgame/card_battle.h"

#include <cstdio>

#include "engine/conditions.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"
#include "pc/tim_loader.h"

namespace {

enum { PRIM_BUFFER_BYTES = 40960, FADE_FRAMES = 100, ITEM_COUNT_MAX = 99, IMAGE_X_FRAMES = 640, IMAGE_X_PARTS = 832 };

// The battle moves through these in order and the scene watches for RESULT_DONE. An unknown
// opponent goes straight from running to done.
enum { RESULT_RUNNING = 0, RESULT_FADING_OUT = 1, RESULT_DONE = 2 };

void loadScreenArchive(int32_t entry, int32_t imageX) {
    const uint8_t* archive = FILE_CACHE.getEntry(fileEntryKey(CARD_SCREEN_FILE, entry));
    // An entry the cache cannot supply leaves the images as they were. Otherwise a local loader
    // does the work and TIM_LOADER is restored, so the global does not keep the address of a
    // local.
    if (!archive) return;
    TimLoader loader;
    TimLoader* previous = TIM_LOADER;
    initTimLoader(&loader);
    loader.setImagePos(imageX, 0);
    loader.loadArchive(archive);
    TIM_LOADER = previous;
}

CardBattleItems* itemsOf(Task** children) { return reinterpret_cast<CardBattleItems*>(children); }

// An opponent number the opponent file has no row for ends the duel before
// it starts, as a quit: nothing past the file is ever read.
bool opponentKnown(const CardBattle* battle) {
    // Opponents are numbered from 1, so the last valid number equals the row count. A count of 0,
    // from a file that failed to load, refuses them all.
    int32_t rows = CARDGAME_opponentRows();
    if (battle->arg >= 1 && battle->arg <= rows) return true;
    fprintf(stderr, "cardgame: opponent %d is not among the %d rows of file %d; the duel ends as a quit\n",
            (int)battle->arg, (int)rows, CARD_OPPONENT_FILE);
    return false;
}

// Setting RESULT_DONE is what lets the scene tear the battle down, so the flag and the prize are
// settled first. A win sets the flag to 1 even when the prize count is already at 99 and cannot
// grow.
void settle(CardBattle* battle) {
    if (battle->playerLost) {
        FLAGS_00.pendingFlag10 = 0;
    } else {
        int8_t* count = pcItemCountRef(battle->prize);
        if (*count < ITEM_COUNT_MAX) *count += 1;
        FLAGS_00.pendingFlag10 = 1;
    }
    battle->result = RESULT_DONE;
}

void startBattle(CardBattle* battle, CardBattleItems* items) {
    FILE_CACHE.load(CARD_SCREEN_FILE);
    CARDGAME_initBattle(battle, items);
    if (!opponentKnown(battle)) {
        settle(battle);  // playerLost is still set: flag 0, no prize
        battle->task.setState(&battle->task, TASK_LEAVING);
        // Substate 1 makes the leaving state of CARDGAME_updateBattle return at once, so no fade
        // is awaited and settle is not run a second time.
        battle->task.setSubstate(&battle->task, 1);
        return;
    }
    CARDGAME_loadOpponent(battle);
    items->screen = CARDGAME_createScreen(battle->cards);
    items->preloader = CARDGAME_startPreloader();
    CardScreen* screen = items->screen;
    if (screen) {
        screen->resetPanels(screen);
        screen->opponentLevel = battle->opponentLevel;
        screen->opponent = battle->arg;
    }
    loadScreenArchive(0, IMAGE_X_FRAMES);
    CardFader* fader = CARDGAME_replaceFader(items, 2);
    if (fader) {
        fader->setColor(fader, 255, 255, 255);
        fader->start(fader, 0, 0, 0, FADE_FRAMES, 0);
    }
    // The leaving state is used here to wait for the opening fade; as the result is still
    // RESULT_RUNNING, the battle goes on to TASK_RUNNING afterwards.
    battle->task.setState(&battle->task, TASK_LEAVING);
    SOUND.playSound(CARD_MUSIC);
}

}  // namespace

// The scene has room for one child pointer, the battle task.
Task* CARDGAME_start() { return createTask(CARDGAME_updateScene, sizeof(Task), sizeof(Task*)); }

void CARDGAME_updateScene(Task* task, Task** children) {
    CardBattle* battle = reinterpret_cast<CardBattle*>(children[0]);
    switch (task->state) {
        case TASK_FIRST: {
            GFX.funcs.reset();
            GFX.funcs.allocPrimBuffers(PRIM_BUFFER_BYTES);
            GFX.funcs.setDisplayMode(320, 240, 0, 0);
            loadScreenArchive(0, IMAGE_X_FRAMES);
            loadScreenArchive(1, IMAGE_X_PARTS);
            RECT rect = {CARDGAME_screenRect[0], CARDGAME_screenRect[1], CARDGAME_screenRect[2], CARDGAME_screenRect[3]};
            Layer* layer = GFX.funcs.createLayer(&rect, 3, CARD_SCREEN_LAYER);
            if (layer) layer->setBgColor(layer, 31, 31, 31);
            children[0] = &CARDGAME_createBattle(GAME.funcs.getModeArg())->task;
            task->setState(task, TASK_RUNNING);
            return;
        }
        case TASK_RUNNING:
            // The scene waits for the battle to settle, then destroys it, which also stops its
            // music. The mode request follows in the leaving state.
            if (battle && battle->result == RESULT_DONE) {
                task->setState(task, TASK_LEAVING);
                battle->task.setState(&battle->task, TASK_DESTROY);
            }
            return;
        case TASK_LEAVING:
            // The substate makes sure the mode is requested only once, however many frames the
            // scene still runs.
            if (task->substate == 0) {
                // The game sent modes 0x0701-0x070F to a mode no table row
                // serves; every card battle returns to the field it came from.
                GAME.funcs.requestMode(GAME.fieldMode, 0);
                task->setSubstate(task, 1);
            }
            return;
        default:
            return;
    }
}

CardBattle* CARDGAME_createBattle(int32_t opponent) {
    Task* task = createTask(CARDGAME_updateBattle, sizeof(CardBattle), sizeof(CardBattleItems));
    if (!task) return nullptr;
    CardBattle* battle = reinterpret_cast<CardBattle*>(task);
    // A number the byte cannot hold would stand for another opponent; 0 is
    // refused at the start like any number without a row.
    battle->arg = opponent >= 1 && opponent <= 255 ? (uint8_t)opponent : 0;
    battle->shufflePile = CARDGAME_shufflePile;
    battle->sortCards = CARDGAME_sortCards;
    battle->putOutCards = CARDGAME_putOutCards;
    battle->addCard = CARDGAME_addCard;
    battle->scoreHand = CARDGAME_scoreHand;
    SOUND.loadBank(CARD_SOUND_BANK);
    return battle;
}

void CARDGAME_initBattle(CardBattle* battle, CardBattleItems*) {
    battle->sides[CARD_SIDE_PLAYER].pile.side = CARD_SIDE_PLAYER;
    battle->sides[CARD_SIDE_OPPONENT].pile.side = CARD_SIDE_OPPONENT;
    battle->result = RESULT_RUNNING;
    // The player counts as the loser from the start, so a duel that ends early pays no prize.
    battle->playerLost = 1;
    battle->phase = CARD_PHASE_FADE_IN;
}

void CARDGAME_updateBattle(Task* task, Task** children) {
    CardBattle* battle = reinterpret_cast<CardBattle*>(task);
    CardBattleItems* items = itemsOf(children);
    switch (task->state) {
        case TASK_FIRST:
            // The sound bank requested in CARDGAME_createBattle must have loaded before
            // startBattle plays the music.
            if (SOUND.isLoading()) return;
            startBattle(battle, items);
            return;
        case TASK_RUNNING:
            if (CARDGAME_runBattle(battle, items)) {
                CardFader* fader = CARDGAME_replaceFader(items, 2);
                if (fader) {
                    fader->setColor(fader, 0, 0, 0);
                    fader->start(fader, 255, 255, 255, FADE_FRAMES, 0);
                }
                task->setState(task, TASK_LEAVING);
                battle->result = RESULT_FADING_OUT;
            }
            return;
        // This state serves both fades. After the opening one the result is RESULT_RUNNING and
        // play begins; after the closing one it is RESULT_FADING_OUT and the prize is settled.
        // Substate 1 then parks the task until the scene destroys it.
        case TASK_LEAVING:
            if (task->substate != 0) return;
            if (items->fader && !items->fader->isDone(items->fader)) return;
            if (items->fader) items->fader->kill(items->fader);
            if (battle->result == RESULT_RUNNING) {
                task->setState(task, TASK_RUNNING);
                return;
            }
            if (battle->result == RESULT_FADING_OUT) settle(battle);
            task->setSubstate(task, 1);
            return;
        case TASK_DESTROY:
            SOUND.stopSound(battle->playerLost ? CARD_MUSIC : CARD_WIN_TUNE);
            return;
        default:
            return;
    }
}

CardPreloader* CARDGAME_startPreloader() {
    return reinterpret_cast<CardPreloader*>(createTask(CARDGAME_tickPreloader, sizeof(CardPreloader), 0));
}

// Loads the table's files one at a time: substate 0 requests a file, substate 1 waits for it. A
// row of -2 marks the point where ready is set, and -1 ends the table. With rows A, B, -2, C, -1,
// ready is set once B is in, C still loads after that, and the task then destroys itself.
void CARDGAME_tickPreloader(Task* task, Task**) {
    CardPreloader* p = reinterpret_cast<CardPreloader*>(task);
    switch (task->state) {
        case TASK_FIRST:
            p->index = 0;
            p->ready = 0;
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: {
            if (task->substate == 0) {
                const CardFileEntry& e = CARDGAME_preloadFiles[p->index];
                // Text files have one file per language, so LANGUAGE is added to the number. The
                // result is kept because the waiting substate asks about the same file.
                p->file = (int16_t)(e.file + (e.isText ? LANGUAGE : 0));
                FILE_CACHE.request(p->file);
                task->setSubstate(task, 1);
                return;
            }
            if (FILE_CACHE.isLoading(p->file)) return;
            p->index++;
            if (CARDGAME_preloadFiles[p->index].file == -2) {
                // The marker row is stepped over so that it is never requested as a file; the end
                // test below then looks at the row after it.
                p->index++;
                p->ready = 1;
            }
            if (CARDGAME_preloadFiles[p->index].file == -1 || p->index >= CARD_PRELOAD_ROWS - 1) {
                task->setState(task, TASK_DESTROY);
                return;
            }
            task->setSubstate(task, 0);
            return;
        }
        default:
            return;
    }
}

int32_t CARDGAME_preloadReady(const CardBattleItems* items) {
    const CardPreloader* p = items->preloader;
    // With no preloader there is nothing to wait for. The state is tested too because ready is
    // only cleared in the task's first update.
    return !p || (p->task.state == TASK_RUNNING && p->ready);
}

int32_t CARDGAME_opponentRows() {
    const uint8_t* data = FILE_CACHE.load(CARD_OPPONENT_FILE);
    int32_t sectors = 0;
    // Zero is returned unless the cache still holds this very data, as the sector count would
    // otherwise not describe it.
    if (!data || fileCacheHeld(CARD_OPPONENT_FILE, &sectors) != data) return 0;
    // The size is known only in whole sectors of 2048 bytes, and a partial row at the end is
    // dropped: with 100-byte rows, one sector would give 20. The 64-bit product cannot overflow,
    // and the result is capped at CARD_OPPONENT_ROWS.
    int64_t rows = (int64_t)sectors * 2048 / CARD_OPPONENT_BYTES;
    return rows < CARD_OPPONENT_ROWS ? (int32_t)rows : CARD_OPPONENT_ROWS;
}
