// The card battle (mode 0x0700): the battle record with both sides' piles and
// rows, the scene root and battle task, the file preloader, and the screen
// that draws everything (card sprites, side panels, windows, gauges, fader).
// Inside a battle every card is an image slot, never a card id.
#pragma once

#include <cstdint>

#include "engine/task.h"

struct TextWindow;
struct Cursor;

enum {
    CARD_BATTLE_MODE = 0x0700,
    CARD_SIDE_PLAYER = 0,
    CARD_SIDE_OPPONENT = 1,
    CARD_DECK_SIZE = 40,
    CARD_HAND_REST = 10,
    // At rest a hand holds 10; while an effect runs, draws and table cards sent
    // back are appended before the side discards down again: 10 + 12.
    CARD_HAND_MAX = 22,
    CARD_ROW_SLOTS = 8,
    CARD_ROW_USED = 6,
    CARD_CHAIN_PLAYS = 3,
    CARD_ID_TABLE = 250,
    CARD_IMAGE_SLOTS = 189,
    CARD_COMMON_CARDS = 9,
    CARD_OTHER_CARDS = 100,
    CARD_SLOT_COMMON = 80,
    CARD_SLOT_OTHER = 89,
    CARD_SLOT_COIN_A = 87,
    CARD_SLOT_COIN_B = 88,
    CARD_SPRITES = 40,
    CARD_BLINKERS = 12,
    CARD_GAUGES = 3,
    CARD_WINDOWS = 6,
    CARD_PANEL_FLAGS = 10,
    CARD_PRIZES = 36,
    CARD_PRELOAD_ROWS = 12,
    CARD_OPPONENT_ROWS = 170,
    CARD_OPPONENT_BYTES = 208,
    CARD_OPPONENT_FILE = 1956,
    CARD_SCREEN_FILE = 605,
    CARD_SOUND_BANK = 39,
    CARD_SCREEN_LAYER = 256,
    CARD_FADE_ROWS = 6,
    CARD_STEP_MESSAGES = 8,
    CARD_EFFECT_ROWS = 60,
    CARD_FIRST_ADDED_ID = 316,
    CARD_LIMIT_ROWS = 5,
    CARD_BONUS_ROWS = 6,
    CARD_COUNTER_ENTRIES = 27,
};

// Packed sound codes of the battle.
enum : int32_t {
    CARD_MUSIC = 0x609C0004,
    CARD_WIN_TUNE = 0x6004001E,
};

enum CardPhase {
    CARD_PHASE_NONE = 0,
    CARD_PHASE_FADE_IN = 1,
    CARD_PHASE_CHOOSE_DECK = 2,
    CARD_PHASE_FIRST_PICK = 3,
    CARD_PHASE_DEAL = 4,
    CARD_PHASE_PLAYS_BEFORE = 5,
    CARD_PHASE_PUT_OUT = 6,
    CARD_PHASE_PLAYS_AFTER = 7,
    CARD_PHASE_END_ROUND = 8,
    CARD_PHASE_NEXT_ROUND = 9,
    CARD_PHASE_MESSAGE = 10,
};

enum CardRun { CARD_RUN_PHASE = 0, CARD_RUN_STEP = 1, CARD_RUN_RESOLVE = 2, CARD_RUN_MENU = 3 };

enum CardAnimId {
    CARD_ANIM_NONE = 0,
    CARD_ANIM_SHOW_SLOTS = 1,
    CARD_ANIM_HIDE_SLOTS = 2,
    CARD_ANIM_SHOW_PLAYS = 3,
    CARD_ANIM_HIDE_PLAYS = 4,
    CARD_ANIM_SHOW_HAND = 5,
    CARD_ANIM_HIDE_HAND = 6,
    CARD_ANIM_SHOW_DECK = 7,
    CARD_ANIM_HIDE_DECK = 8,
    CARD_ANIM_SHOW_DISCARDS = 9,
    CARD_ANIM_HIDE_DISCARDS = 10,
    CARD_ANIM_SHOW_OPPONENT_HAND = 11,
    CARD_ANIM_HIDE_OPPONENT_HAND = 12,
    CARD_ANIM_SHOW_OPPONENT_DECK = 13,
    CARD_ANIM_HIDE_OPPONENT_DECK = 14,
    CARD_ANIM_SHOW_OPPONENT_DISCARDS = 15,
    CARD_ANIM_HIDE_OPPONENT_DISCARDS = 16,
    CARD_ANIM_LAY_OUT_HAND = 17,
    CARD_ANIM_LAY_OUT_OPPONENT_HAND = 18,
};

enum CardPanelValue {
    CARD_PANEL_DECK = 5,
    CARD_PANEL_HAND = 6,
    CARD_PANEL_DISCARDS = 7,
    CARD_PANEL_AP = 8,
    CARD_PANEL_HP = 9,
};

// ---- The battle record -------------------------------------------------

struct CardPile {
    int16_t apTotal, hpTotal;
    int16_t deckTop;
    int16_t discardCount;
    int16_t deckCount;
    int16_t handCount;
    uint8_t points[5];
    uint8_t side;
    uint8_t wins;
    int16_t deck[CARD_DECK_SIZE];
    int16_t hand[CARD_HAND_MAX];
    int16_t discards[CARD_DECK_SIZE];
};

struct CardSide {
    CardPile pile;
};

struct CardSlot {
    int16_t card;
    int16_t apBonus, hpBonus;
    int16_t ap, hp;
    uint8_t side;
    uint8_t owner;
    uint8_t order;
};

struct CardPlayer {
    uint8_t slotCount;
    CardSlot slots[CARD_ROW_SLOTS];
};

struct CardPlay {
    int16_t card;
    int16_t mark;
    uint8_t side;
    uint8_t targetKind;
    uint8_t target;
};

struct CardRecord {
    uint8_t menuState;
    uint8_t menuCursor;
    uint8_t turnState;
    int8_t playCount;
    uint8_t turns;
    uint8_t passes;
    uint8_t starter;
    uint8_t turnSide;
    int8_t answer;
    int32_t waitTime;
    CardPlay plays[CARD_CHAIN_PLAYS];
};

struct CardDraw {
    uint8_t order, group;
};
struct CardPlan {
    uint8_t kind, flagged;
    int16_t priority;
};
struct CardDeckCard {
    int16_t card;
    uint8_t group, kind;
};
struct CardSortEntry {
    int16_t slot, card;
};
struct CardBattleMessage {
    uint16_t step, phase;
};

// An option card's effect: the question asked when it is played (a step id),
// the play condition tested when it resolves, the message shown when that
// fails, its target kind, and the step ids run when it resolves (0 ends).
// Added cards of the mods give their effect in this layout.
struct CardEffect {
    uint8_t condition;
    uint8_t playCondition;
    uint8_t message;
    uint8_t target;
    uint8_t script[40];
};
static_assert(sizeof(CardEffect) == 44, "an effect record is 44 bytes");

// The effect step record: the running step of an effect script, a question
// or a player pick.
struct CardStep {
    uint8_t id;
    uint8_t next;
    uint8_t state;
    uint8_t nextState;
    int32_t time;
    int32_t vars[5];
    int32_t cursor;
    int32_t choice;
    uint8_t count;
    uint8_t flags;
    int8_t eligible[41];
    int8_t marked[40];
};

struct CardAnim {
    uint8_t current, next;
    uint8_t hide;
    uint8_t faceDown;
    uint8_t dimAll;
    uint8_t dimmed[CARD_SPRITES];
    int32_t time, shown, stagger, count, duration;
};

struct CardBattle;
struct CardScreen;
struct CardFader;
struct CardPreloader;

struct CardBattleItems {
    CardPreloader* preloader;
    CardFader* fader;
    Task* marker;
    Task* deckWindows[3];
    CardScreen* screen;
};

struct CardBattle {
    Task task;
    int16_t cards[CARD_ID_TABLE];
    uint8_t cardCount;
    int16_t opponentDeck[CARD_DECK_SIZE];
    int16_t playerDeck[CARD_DECK_SIZE];
    uint8_t arg;
    uint8_t opponentLevel;
    int16_t deckChoice;
    int32_t prize;
    const uint8_t* opponents;
    uint8_t run;
    uint8_t firstStarter;
    uint8_t prevPhase, nextPhase, phase;
    uint8_t phaseStep;
    int32_t phaseTime;
    uint8_t round;
    uint8_t roundWinner;
    uint8_t playerLost;
    uint8_t result;
    uint8_t keptCard;
    uint8_t keptCount;
    uint8_t fade;
    uint8_t slotCount;
    CardDraw opponentDraws[CARD_DECK_SIZE];
    CardPlan opponentPlans[CARD_DECK_SIZE];
    uint8_t counterCards[27];
    uint8_t drawEnd;
    uint8_t reserveStart;
    CardStep effectStep;
    CardAnim anim;
    uint8_t resolveState;
    uint8_t prevDiscarded;
    uint8_t playsToResolve;
    int16_t effectPos;
    int16_t loopCount, loopStart;
    int32_t subState, subTime;
    // Script ops run in the current resolve; a runaway script is cut off.
    int32_t scriptOps;
    CardStep savedStep;
    CardRecord record;
    CardSide sides[2];
    CardPlayer players[2];
    void (*shufflePile)(CardBattle* battle, int32_t base, int32_t n);
    void (*sortCards)(CardBattle* battle, int16_t* list, int32_t range, int32_t flags);
    void (*putOutCards)(CardBattle* battle, int32_t side);
    void (*addCard)(CardBattle* battle, int32_t side, int32_t slot);
    int32_t (*scoreHand)(CardBattle* battle, int32_t side, int32_t mask);
};

struct CardPreloader {
    Task task;
    int32_t ready;
    int16_t index;
    int16_t file;
};

// A deck window of the deck choice: the deck's name and its cards per colour.
struct CardDeckWindow {
    Task task;
    int32_t deck;
    int32_t time;
    int16_t x, y;
    int16_t scaleX, scaleY;
    uint8_t counts[6];
    uint8_t phase;  // 0 opening, 1 open, 2 closing requested
    uint8_t blink;
    int16_t scaleTime, scaleDuration;
    void (*setBlink)(CardDeckWindow* w);
    void (*close)(CardDeckWindow* w);
};

// The pointer beside the chosen deck.
struct CardMarker {
    Task task;
    int32_t time;
    int16_t x, y;
    int16_t scaleX, scaleY;
    uint8_t phase;
    uint8_t fast;
    int16_t scaleTime, scaleDuration;
    void (*setPos)(CardMarker* m, int32_t x, int32_t y);
    void (*close)(CardMarker* m);
    void (*setFast)(CardMarker* m);
};

struct CardFileEntry {
    int16_t file;
    int16_t isText;
};

// ---- The screen ---------------------------------------------------------

struct CardSprite {
    int32_t x, y;
    int32_t targetX, targetY;
    int32_t startX, startY;
    int16_t scaleX, scaleY;
    int16_t targetScaleX, targetScaleY;
    int16_t startScaleX, startScaleY;
    int16_t slot;
    int16_t moving;
    int32_t time;
    int32_t duration;
    int32_t growTime;
    int32_t effectTime;
    int16_t color;
    int16_t index;
    int16_t isKind16;
    uint8_t marks[3];
    uint8_t points;
    uint8_t state;
    uint8_t ap, hp;
    uint8_t visible;
    uint8_t order;
    uint8_t effect;
    uint8_t highlight;
    uint8_t dimmed;
};

struct CardPanelScale {
    int16_t value;
    int16_t time, duration;
    uint8_t state;
};

struct CardPanel {
    int16_t time, duration;
    int16_t state;
    int16_t event;
    int32_t blinkTime;
    int16_t x, y;
    int16_t apTotal, hpTotal;
    uint8_t points[5];
    uint8_t deckCount, handCount;
    int16_t boxX, boxY;
    int32_t discardCount;
    uint8_t flags[CARD_PANEL_FLAGS];
    int16_t winsX, winsY;
    int32_t wins;
    CardPanelScale scale;
};

struct CardBlinker {
    int16_t x, y, startX, startY, targetX, targetY;
    int16_t blinkTime;
    uint8_t time, duration;
    uint8_t state;
};

struct CardGauge {
    int16_t from, to;
    int16_t time, duration;
    int16_t state;
    int16_t value;
};

struct CardWindow {
    int16_t x, y;
    int16_t from, to;
    int16_t time, duration;
    int16_t layout;
    int16_t showCount;
    int32_t value;
    uint8_t numbers[3];
    uint8_t state;
};

struct CardMessageWindow {
    int32_t place;
    int32_t message;
    int32_t reserved;
    int16_t time, duration;
    int16_t choice;
    int16_t reserved2[2];
    uint8_t state;
    uint8_t prompt;
};

struct CardScreenItems {
    Cursor* cursor;
    TextWindow* texts[3];
    TextWindow* panelTexts[2];
    TextWindow* moreTexts[8];
};

struct CardScreen {
    Task task;
    int16_t* cards;
    int32_t spriteFlags;
    uint32_t time;
    int16_t opponent;
    int16_t opponentLevel;
    CardPanel panels[2];
    CardSprite sprites[CARD_SPRITES];
    CardBlinker blinkers[CARD_BLINKERS];
    CardGauge gauges[CARD_GAUGES];
    CardMessageWindow message;
    int16_t menuTime, menuDuration;
    int16_t menuRow;
    int16_t menuState;
    CardWindow windows[CARD_WINDOWS];
    uint8_t fadeRow;
    uint8_t fadeTime;
    uint8_t fadeState;

    void (*setPanelValue)(CardScreen* s, int32_t side, int32_t which, int32_t value);
    void (*openGauge)(CardScreen* s, int32_t index, int32_t value);
    void (*closeGauge)(CardScreen* s, int32_t index);
    void (*openWindow)(CardScreen* s, int32_t index, int32_t layout, int32_t value, int32_t x, int32_t y);
    void (*closeWindow)(CardScreen* s, int32_t index);
    void (*clearPanelFlags)(CardScreen* s);
    void (*setPanelFlags)(CardScreen* s, int32_t bits);
    void (*closePanel)(CardScreen* s, int32_t side);
    void (*openPanel)(CardScreen* s, int32_t side);
    void (*closePanels)(CardScreen* s);
    void (*openPanels)(CardScreen* s);
    void (*resetPanels)(CardScreen* s);
    void (*openPanelIcon)(CardScreen* s, int32_t side);
    void (*closePanelIcon)(CardScreen* s, int32_t side);
    int32_t (*getHandOffset)(CardScreen* s, int32_t count, int32_t index);
    void (*showBlinker)(CardScreen* s, int32_t index, int32_t x, int32_t y);
    void (*startBlinkerMove)(CardScreen* s, int32_t index, int32_t frames, int32_t x, int32_t y);
    void (*openMessage)(CardScreen* s, int32_t message, int32_t prompt, int32_t choice, int32_t place);
    void (*closeMessage)(CardScreen* s);
    void (*confirmMessage)(CardScreen* s);
    void (*setMessageChoice)(CardScreen* s, int32_t choice);
    void (*openMenu)(CardScreen* s, int32_t row);
    void (*closeMenu)(CardScreen* s);
    void (*confirmMenu)(CardScreen* s);
    void (*setMenuRow)(CardScreen* s, int32_t row);
    void (*dealSprites)(CardScreen* s, int32_t frames, int32_t count, int32_t x, int32_t y);
    void (*startMove)(CardScreen* s, int32_t index, int32_t frames, int32_t x, int32_t y);
    void (*startSlide)(CardScreen* s, int32_t index, int32_t frames, int32_t x, int32_t y);
    void (*startFly)(CardScreen* s, int32_t index, int32_t frames, int32_t x, int32_t y);
    void (*addSprite)(CardScreen* s, int32_t index, int32_t x, int32_t y);
    void (*removeSprite)(CardScreen* s, int32_t index);
    void (*startBlink)(CardScreen* s, int32_t index);
    void (*setSpriteScale)(CardScreen* s, int32_t index, int32_t sx, int32_t sy);
    void (*scaleSprite)(CardScreen* s, int32_t index, int32_t frames, int32_t sx, int32_t sy);
    void (*startFlip)(CardScreen* s, int32_t index);
    void (*startJitter)(CardScreen* s, int32_t index);
    void (*startShake)(CardScreen* s, int32_t index);
    void (*startRecovery)(CardScreen* s, int32_t index);
    void (*startEffect)(CardScreen* s, int32_t index, int32_t which);
    void (*setSpriteCard)(CardScreen* s, int32_t sprite, int32_t slot);
    int32_t (*getCardColor)(CardScreen* s, int32_t slot);
    int32_t (*loadCardImages)(CardScreen* s, int16_t* ids, const int16_t* playerDeck, const int16_t* opponentDeck);
};

struct CardFader {
    Task task;
    int32_t mode;  // 0 idle, 1 fading, 2 ending
    int32_t time;
    int32_t duration;
    uint8_t blend;
    uint8_t killWhenDone;
    uint8_t target[3];
    uint8_t from[3];
    uint8_t color[3];
    void (*setColor)(CardFader* f, int32_t r, int32_t g, int32_t b);
    void (*start)(CardFader* f, int32_t r, int32_t g, int32_t b, int32_t frames, int32_t killWhenDone);
    int32_t (*isDone)(CardFader* f);
    void (*kill)(CardFader* f);
};

struct CardNumber {
    int16_t value;
    int16_t x, y;
    int16_t scaleX, scaleY, pivotX, pivotY;
    uint8_t count;
    uint8_t leadingZeros;
    uint8_t depth;
};

struct CardFadeColor {
    uint8_t r, g, b, blend;
};

struct CardWindowLayout {
    int16_t pivotX, pivotY;
    int16_t frame;
    int16_t kind;  // 2 the parts sheet, else the frame sheet
};

struct CardIdValue {
    int16_t id, value;
};

// The plan kinds (roles in the opponent file) the computer acts on.
struct CardPlanRoles {
    uint8_t leadBefore;   // led with before the put-out
    uint8_t leadAfter;    // led with after it; may answer a boost or damage
    uint8_t counter;      // answers a card of the counter list
    uint8_t neverPutOut;  // kept in hand at the put-out
};

struct CardBattleStep {
    int16_t time, kind;
};

struct CardPanelLayout {
    uint8_t unused;
    uint8_t frameSprite, winsSprite, boxLabelSprite;
    int16_t flagIcons[2], flagNumbers[2], deckCount[2], handCount[2], discardCount[2];
    int16_t apBar[2], apTotal[2], hpBar[2], hpTotal[2];
    int16_t flag6Part[2], flag7Part[2], boxLabel[2];
    int16_t flagLights[2], flag6Light[2], flag7Light[2], boxLight[2], apLight[2], hpLight[2];
};

// ---- Data (scope "cardgame": restored on every entry, then patched) -----

extern int16_t CARDGAME_prizeItems[CARD_PRIZES];
extern CardFileEntry CARDGAME_preloadFiles[CARD_PRELOAD_ROWS];
extern int16_t CARDGAME_commonCards[CARD_COMMON_CARDS];
extern int16_t CARDGAME_otherCards[CARD_OTHER_CARDS];
extern CardFadeColor CARDGAME_fadeColors[CARD_FADE_ROWS];
extern int16_t CARDGAME_fadeRect[4];
extern CardWindowLayout CARDGAME_windowLayouts[6];
extern int16_t CARDGAME_windowTextOffsets[3];
extern int16_t CARDGAME_gaugePositions[CARD_GAUGES][2];
extern CardPanelLayout CARDGAME_panelLayouts[2];
extern uint8_t CARDGAME_panelLightCluts[6];
extern uint8_t CARDGAME_flagIconSprites[5];
extern uint8_t CARDGAME_flagIconFrames[5];
extern uint8_t CARDGAME_flag6Frames[5];
extern uint8_t CARDGAME_flag7Frames[5];
extern uint8_t CARDGAME_boxFrames[5];
extern uint8_t CARDGAME_panelBarSprites[7][2];
extern int16_t CARDGAME_panelIconPositions[2][4][2];
extern int16_t CARDGAME_stepWindowPositions[2][3][4][2];
extern int16_t CARDGAME_messageWindowPositions[4][2];
extern int32_t CARDGAME_jitterOffsets[8];
extern int32_t CARDGAME_shakeOffsets[8];
extern uint8_t CARDGAME_loopFrames[4];
extern uint8_t CARDGAME_onceFrames[4];
extern uint8_t CARDGAME_highlightCluts[6];
extern uint8_t CARDGAME_pictureSheet[64];
extern int32_t CARDGAME_slotRowPositions[2][4];
extern int16_t CARDGAME_countingCards[5];
extern int16_t CARDGAME_stepMessages[CARD_STEP_MESSAGES][2];
extern int32_t CARDGAME_coinCardPositions[2][2];
extern int16_t CARDGAME_screenRect[4];
extern uint16_t CARDGAME_defaultDeck[2 * CARD_DECK_SIZE];
extern CardEffect CARDGAME_cardEffects[CARD_EFFECT_ROWS];
extern int16_t CARDGAME_priorityBases[8];
extern CardBattleMessage CARDGAME_battleMessages[10];
extern uint8_t CARDGAME_turnStates[8];
extern int32_t CARDGAME_recordCardPositions[CARD_CHAIN_PLAYS][2];
extern int16_t CARDGAME_colorFlags[6];
extern int16_t CARDGAME_deckWindowPos[3][2];
extern int16_t CARDGAME_deckCountOffsets[6][2];
extern int32_t CARDGAME_selectionText;
extern uint8_t CARDGAME_standardCounters[15];
extern CardIdValue CARDGAME_cardLimits[CARD_LIMIT_ROWS];
extern CardIdValue CARDGAME_cardBonuses[CARD_BONUS_ROWS];
extern CardPlanRoles CARDGAME_planRoles;
extern int32_t CARDGAME_discardPositions[2][2];

// ---- Entry, battle task, preloader (card_battle/entry.cpp) --------------

Task* CARDGAME_start();
void CARDGAME_updateScene(Task* task, Task** children);
CardBattle* CARDGAME_createBattle(int32_t opponent);
void CARDGAME_initBattle(CardBattle* battle, CardBattleItems* items);
void CARDGAME_updateBattle(Task* task, Task** children);
CardPreloader* CARDGAME_startPreloader();
void CARDGAME_tickPreloader(Task* task, Task** children);
// The deck choice may begin: the first group of files is in.
int32_t CARDGAME_preloadReady(const CardBattleItems* items);
// How many opponent rows the opponent file holds (at most 170; 0 when it
// cannot be read).
int32_t CARDGAME_opponentRows();

// ---- Screen (card_battle/screen.cpp) ------------------------------------

CardScreen* CARDGAME_createScreen(int16_t* cards);
void CARDGAME_updateScreen(Task* task, Task** children);
int32_t CARDGAME_elapsed();

// ---- Per-frame halves of the screen -------------------------------------

void CARDGAME_updateSprites(CardScreen* s, CardScreenItems* items);
void CARDGAME_updatePanels(CardScreen* s, CardScreenItems* items);
void CARDGAME_updateBlinkers(CardScreen* s);
void CARDGAME_updateWindows(CardScreen* s, CardScreenItems* items);
void CARDGAME_updateGauges(CardScreen* s);
void CARDGAME_updateBackground(CardScreen* s);
void CARDGAME_updateMenuWindow(CardScreen* s, CardScreenItems* items);
void CARDGAME_updateMessageWindow(CardScreen* s, CardScreenItems* items);

// ---- Fader and numbers (card_battle/fader.cpp, draw.cpp) ----------------

CardFader* CARDGAME_createFader(int32_t blend);
void CARDGAME_updateFader(Task* task, Task** children);
// Makes a new fader the battle's current one; a live one it replaces is
// ended first, so no fader is left running without an owner.
CardFader* CARDGAME_replaceFader(CardBattleItems* items, int32_t blend);
void CARDGAME_drawNumber(const CardNumber* number, int32_t scaled);

// ---- Layout animations, panel values and flashes (card_battle/layout.cpp) --

void CARDGAME_updateCardAnims(CardBattle* battle, CardBattleItems* items);
void CARDGAME_layOutSlots(CardBattle* battle, CardBattleItems* items);
// which: 0 hand, 1 discards, 2 deck.
void CARDGAME_layOutPile(CardBattle* battle, CardBattleItems* items, int32_t side, int32_t which);
void CARDGAME_startPileCount(CardBattle* battle, CardBattleItems* items, int32_t side, int32_t which);
void CARDGAME_showPanelValues(CardBattle* battle, CardBattleItems* items);
// The caller sets subState to 0 first; 1 once the panels are closed.
int32_t CARDGAME_stepHidePanels(CardBattle* battle, CardBattleItems* items);
void CARDGAME_resetSpriteFlags(CardBattle* battle);
void CARDGAME_startStepFade(CardBattle* battle, CardBattleItems* items);

// ---- Questions, step windows, card information (card_battle/questions.cpp) --

void CARDGAME_startQuestion(CardBattle* battle, CardScreen* screen, int32_t text);
// 0 while it runs, 1 yes, 2 no.
int32_t CARDGAME_stepYesNo(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_getStepWindowPos(int32_t layout, int32_t k, int32_t coordinate);
int32_t CARDGAME_openStepWindows(CardBattle* battle, CardScreen* screen, int32_t layout, int32_t text, int32_t time,
                                 int32_t step);
void CARDGAME_clearCardInfo(CardBattle* battle, CardScreen* screen);
void CARDGAME_showCardInfo(CardBattle* battle, CardScreen* screen, int32_t offset);
void CARDGAME_showTableCardInfo(CardBattle* battle, CardScreen* screen, int32_t rowKind);

extern CardBattleStep CARDGAME_windowSteps[4];

// ---- Tally, step messages, first-player draw (card_battle/tally.cpp) ------

void CARDGAME_startPanelsStep(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_stepTally(CardBattle* battle, CardScreen* screen);
void CARDGAME_startStepMessage(CardBattle* battle, CardScreen* screen, int32_t row);
int32_t CARDGAME_stepMessage(CardBattle* battle, CardScreen* screen);
void CARDGAME_startFirstPick(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_drawFirstPlayer(CardBattle* battle, CardScreen* screen);
void CARDGAME_switchCoinCard(CardBattle* battle, CardScreen* screen);

// ---- Hand picking (card_battle/hand_pick.cpp) -----------------------------

// Scales the cursor card up and back; 1 once the pulse has ended.
int32_t CARDGAME_stepPulseCard(CardBattle* battle, CardScreen* screen);
// add 0 takes the card's points from the pile, 1 gives them back.
void CARDGAME_addCardPoints(CardBattle* battle, CardScreen* screen, CardPile* pile, int32_t position, int32_t add);
// 1 picked, 2 unpicked, 0 nothing.
int32_t CARDGAME_togglePick(CardBattle* battle, CardScreen* screen, CardPile* pile);
void CARDGAME_flagPlayableCards(CardBattle* battle, CardScreen* screen, CardPile* pile);
int32_t CARDGAME_isHandPickDone(CardBattle* battle, CardPile* pile);
void CARDGAME_startHandPick(CardBattle* battle, CardScreen* screen, CardPile* pile);
void CARDGAME_startPick(CardBattle* battle, CardScreen* screen, int32_t all, int32_t animation);
// -1 while running, 1 picks confirmed or a card chosen, 0 nothing chosen.
int32_t CARDGAME_stepChooseCards(CardBattle* battle, CardScreen* screen, CardPile* pile);
void CARDGAME_movePileSelection(CardBattle* battle, CardScreen* screen, CardPile* pile, int32_t step);
void CARDGAME_moveSelection(CardBattle* battle, CardScreen* screen, int32_t count, int32_t step);

extern int32_t CARDGAME_promptText;

// ---- Opponents and decks (card_battle/opponents.cpp) ----------------------

// Fills the opponent's deck, draw groups, plans, counter list, level and
// prize from its row of the opponent file; the row number was checked on
// entry. A broken row is repaired (one line on standard error).
void CARDGAME_loadOpponent(CardBattle* battle);
void CARDGAME_findOpponentDeckLimits(CardBattle* battle);
void CARDGAME_returnOpponentHand(CardBattle* battle, CardBattleItems* items);
void CARDGAME_sortOpponentHand(CardBattle* battle);
void CARDGAME_sortOpponentCards(CardBattle* battle);
// The chosen deck (or the default deck for an empty slot) and the
// opponent's become both sides' piles; the player's deck is shuffled.
void CARDGAME_loadChosenDeck(CardBattle* battle, CardBattleItems* items);
// Between rounds: both hands go back onto their decks (the opponent's in its
// scripted order), the player's undrawn cards are shuffled, the totals and the
// kept card are cleared, and the next round's draw limits are found.
void CARDGAME_startNextRound(CardBattle* battle, CardBattleItems* items);
// Shuffles the player's deck entries base to base + n - 1 with RANDOM.
void CARDGAME_shufflePile(CardBattle* battle, int32_t base, int32_t n);
// range: first index in the low 16 bits, one past the last in the high 16;
// flags 1 also exchanges the opponent's draw entries, 2 the eligible marks.
void CARDGAME_sortCards(CardBattle* battle, int16_t* list, int32_t range, int32_t flags);

// ---- Table cards, counting cards and totals (card_battle/table.cpp) -------

// Puts the marked hand cards out (at most effectStep.count of them) as the
// side's new row and takes them from the hand.
void CARDGAME_putOutCards(CardBattle* battle, int32_t side);
// A full row (6 cards) takes no more; the card stays where it was.
void CARDGAME_addCard(CardBattle* battle, int32_t side, int32_t slot);
void CARDGAME_setSlot(CardBattle* battle, int32_t side, int32_t slot, int32_t index);
void CARDGAME_removeMarkedHandCards(CardBattle* battle, CardPile* pile);
void CARDGAME_setCountingCardValues(CardBattle* battle, CardSlot* slot, int32_t side, int32_t pass);
// Recomputes every counting card; 1 when any row holds a card.
int32_t CARDGAME_setAllCountingValues(CardBattle* battle);
void CARDGAME_sumSlotValues(CardBattle* battle, int32_t side);
void CARDGAME_returnHandToDeck(CardPile* pile);
// Takes the first marked card of the acting side's hand into the chain;
// returns its effect's condition (0 when no card is marked).
int32_t CARDGAME_takeFlaggedCard(CardBattle* battle);
// One frame of counting the table numbers on screen towards the cards'
// values: 0 while any moved, 1 when all are equal, 2 when also some card's HP
// counted down to 0 (those are marked). Starts itself on its first call.
int32_t CARDGAME_countSlotValues(CardBattle* battle, CardScreen* screen);
// Marks the table positions (0-11) the computer's new play aims at.
void CARDGAME_flagTargetSlots(CardBattle* battle, CardScreen* screen);

// ---- Card sets and the battle menu (card_battle/round_end.cpp, menu.cpp) --

// The next card set (three or more copies of a card with a combo card) of a
// side's row from sorted position `start` on: -1 when none, else the position
// after it; the set's cards are marked in effectStep.eligible and its combo
// card number is in effectStep.vars[4].
int32_t CARDGAME_findCardSet(CardBattle* battle, int32_t side, int32_t start);
// 0 while the menu runs, 1 to resume the interrupted step, 2 to quit.
int32_t CARDGAME_runBattleMenu(CardBattle* battle, CardBattleItems* items);
// The message window as it stood when the menu opened.
extern CardMessageWindow CARDGAME_savedScreenState;

// ---- Effect records (card_battle/effects.cpp) -----------------------------

// Field 0 condition, 1 play condition, 2 message, 3 target, 4 (or above, for
// added cards) the script byte at `offset`; 0 for anything without a value.
int32_t CARDGAME_getEffectField(int32_t id, uint32_t field, int32_t offset);

// ---- Play checks (card_battle/play_checks.cpp) ----------------------------

// May the card of image slot `slot` be chosen now, with these points?
int32_t CARDGAME_canPlayCard(CardBattle* battle, const uint8_t* points, int32_t slot);
int32_t CARDGAME_canPlayCardKind(CardBattle* battle, int32_t slot);
// Does the card at position `pos` of side `side`'s row suit the play's
// target kind (0: the card whose order the play names)?
bool CARDGAME_suitsTarget(CardScreen* s, const CardBattle* b, const CardPlay& play, int32_t side, int32_t pos);
// 1 when the card being resolved cannot take effect under `condition`.
int32_t CARDGAME_checkPlayCondition(CardBattle* battle, CardScreen* screen, int32_t condition);
// The card record behind an image slot of the battle's id table (null for
// a slot outside it or a card no file holds).
const struct CardImage* CARDGAME_cardOfSlot(const int16_t* cards, int32_t slot);

// ---- The match flow (card_battle/flow.cpp, resolve.cpp) ---------------------

// One frame of the match; 1 when it is over.
int32_t CARDGAME_runBattle(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_runPhase(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_chooseDeck(CardBattle* battle, CardBattleItems* items);
CardDeckWindow* CARDGAME_createDeckWindow(int32_t deck, int32_t x, int32_t y);
CardMarker* CARDGAME_createMarker(int32_t x, int32_t y);
void CARDGAME_updateDeckWindow(Task* task, Task** children);
void CARDGAME_updateMarker(Task* task, Task** children);
void CARDGAME_drawDeckWindow(CardDeckWindow* w);
void CARDGAME_drawMarker(CardMarker* m);
void CARDGAME_setMarkerPos(CardMarker* m, int32_t x, int32_t y);
void CARDGAME_closeMarker(CardMarker* m);
void CARDGAME_setMarkerFast(CardMarker* m);
void CARDGAME_setDeckWindowBlink(CardDeckWindow* w);
void CARDGAME_closeDeckWindow(CardDeckWindow* w);
int32_t CARDGAME_runFirstPick(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_runStartStep(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_runPutOut(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_playRounds(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_resolveCard(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_stepShowPanels(CardBattle* battle, CardBattleItems* items);
int32_t CARDGAME_showPlayedCard(CardBattle* battle, CardBattleItems* items);
void CARDGAME_prepareTurn(CardBattle* battle, CardBattleItems* items);
void CARDGAME_openPanelsPhase(CardBattle* battle, CardBattleItems* items);
void CARDGAME_startBattleMessage(CardBattle* battle, CardBattleItems* items);
// Asks the step machine for step `id`.
void CARDGAME_runStep(CardBattle* battle, int32_t id);
// 0 while the round end runs, 1 the round is over, 2 the match is over.
int32_t CARDGAME_endRound(CardBattle* battle, CardBattleItems* items);

// ---- The step machine (card_battle/interpreter.cpp) -------------------------

void CARDGAME_runEffectStep(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_countDown(CardBattle* battle, CardScreen* screen);
void CARDGAME_chooseNextDraw(CardBattle* battle, CardScreen* screen, int32_t which);
void CARDGAME_markSlotsOfOrder(CardBattle* battle, CardScreen* screen);
void CARDGAME_markBestOpponentSlot(CardBattle* battle);
void CARDGAME_jumpIfLastSide(CardBattle* battle, CardScreen* screen, int32_t value, int32_t offset);
void CARDGAME_jumpIfFewInHand(CardBattle* battle, int32_t side, int32_t value, int32_t offset);
void CARDGAME_jumpIfManyInHand(CardBattle* battle, int32_t side, int32_t value, int32_t offset);
void CARDGAME_jumpIfDeckLeft(CardBattle* battle, int32_t side, int32_t offset);
void CARDGAME_jumpIfSlotFree(CardBattle* battle, int32_t side, int32_t offset);

// ---- The computer opponent (card_battle/computer.cpp) ------------------------

// 1 when the computer plays: its hand position is marked and the new play's
// target written; 0 for a pass.
int32_t CARDGAME_pickComputerCard(CardBattle* battle, CardScreen* screen);
// 1 when a card with this condition is of use now; marks its possible
// targets in effectStep.eligible.
int32_t CARDGAME_checkComputerCondition(CardBattle* battle, CardScreen* screen, int32_t condition);
// The worth of a side's row without the positions whose bit is set in mask.
int32_t CARDGAME_scoreHand(CardBattle* battle, int32_t side, int32_t mask);
int32_t CARDGAME_pickComputerTarget(CardBattle* battle, CardScreen* screen, int32_t id);
int32_t CARDGAME_compareCards(CardBattle* battle, int32_t previous, int32_t candidate, int32_t flip);
int32_t CARDGAME_getCardLimit(int32_t id);
int32_t CARDGAME_getCardBonus(int32_t id);
void CARDGAME_keepLowestSlot(CardBattle* battle, int32_t side);
int32_t CARDGAME_targetFlaggedSlot(CardBattle* battle, int32_t side);
int32_t CARDGAME_targetColor3Slot(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_targetColor4Slot(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_unflagSlotsOver(CardBattle* battle, int32_t side, int32_t value, int32_t keep);
int32_t CARDGAME_isSlotWithin(CardBattle* battle, int32_t side, int32_t position, int32_t value);
int32_t CARDGAME_pickLowestOpponentCard(CardBattle* battle);
int32_t CARDGAME_findOpponentHandKind(CardBattle* battle, int32_t kind);

// ---- Pile effects (card_battle/pile_effects.cpp) ----------------------------
// Each is a start and a per-frame update that returns 1 once done.

void CARDGAME_startHandCount(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_discardHand(CardBattle* battle, CardScreen* screen, int32_t side);
void CARDGAME_startColorChange(CardBattle* battle, CardScreen* screen, int32_t amount, int32_t interval);
// colour 0-4.
int32_t CARDGAME_stepColorValue(CardBattle* battle, CardScreen* screen, int32_t side, int32_t colour);
void CARDGAME_startColorDrain(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_drainColorValues(CardBattle* battle, CardScreen* screen);
void CARDGAME_startCloseGauge(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_discardPrevCard(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_keepLastCard(CardBattle* battle, CardScreen* screen);
// which 0: hand position `choice`, 1: deck position `choice`.
void CARDGAME_showPileCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t which);
int32_t CARDGAME_discardPickedCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t from);
// which 3: deck position `choice`, 4: discard position `choice`.
void CARDGAME_takeCardToHand(CardBattle* battle, CardScreen* screen, int32_t side, int32_t which);
int32_t CARDGAME_drawFromDeck(CardBattle* battle, CardScreen* screen, int32_t side, int32_t which);
void CARDGAME_startDiscardCount(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_returnUsedCards(CardBattle* battle, CardScreen* screen, int32_t side);
void CARDGAME_startDraw(CardBattle* battle, CardScreen* screen, int32_t count);
int32_t CARDGAME_markDrawnCards(CardBattle* battle, CardScreen* screen, int32_t side);
void CARDGAME_drawMarkedCards(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_drawNewCards(CardBattle* battle, CardScreen* screen, int32_t side);
// A card appended to a hand (room for CARD_HAND_MAX) or to the discards (40):
// false, told on standard error, when the pile is full; the card is not written.
bool CARDGAME_appendToHand(CardPile* pile, int16_t card);
bool CARDGAME_appendToDiscards(CardPile* pile, int16_t card);

// ---- Table view and table pick (card_battle/table_view.cpp) -----------------

// The battle menu's table view: 0 while it runs, 1 when closed.
void CARDGAME_startViewTable(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_viewTable(CardBattle* battle, CardScreen* screen);
// A pick among the `eligible` table cards of the rows `flags` allows: 0 while
// it runs, 1 cancelled (or nothing to pick), 2 picked (its sprite in `choice`).
void CARDGAME_startPickTableCard(CardBattle* battle, CardScreen* screen, int32_t cancelable);
int32_t CARDGAME_pickTableCard(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_getTableHeight(CardBattle* battle);
int32_t CARDGAME_getPickTableHeight(CardBattle* battle);
void CARDGAME_moveTableHighlight(CardBattle* battle, CardScreen* screen, int32_t row, int32_t delta);
void CARDGAME_movePickHighlight(CardBattle* battle, CardScreen* screen, int32_t row, int32_t delta);

extern int16_t CARDGAME_rowSpriteOffsets[3];
extern int16_t CARDGAME_rowSteps[3];
extern int16_t CARDGAME_savedPanelScales[2];

// ---- Round steps (card_battle/round_steps.cpp) -------------------------------

int32_t CARDGAME_interpolate(int32_t to, int32_t from, int32_t duration, int32_t time);
void CARDGAME_startPlayCard(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_stepPlayCard(CardBattle* battle, CardScreen* screen);
void CARDGAME_clearHands(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_stepStart(CardBattle* battle, CardScreen* screen);
void CARDGAME_startAttack(CardBattle* battle, CardScreen* screen, int32_t attacker);
int32_t CARDGAME_stepAttack(CardBattle* battle, CardScreen* screen, int32_t attacker);
void CARDGAME_startDiscardAllSlots(CardBattle* battle, CardScreen* screen, int32_t row);
int32_t CARDGAME_stepDiscardAllSlots(CardBattle* battle, CardScreen* screen, int32_t row);
void CARDGAME_showSlotTotal(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_stepSlotTotal(CardBattle* battle, CardScreen* screen, int32_t side);
void CARDGAME_startSwap(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_stepSwap(CardBattle* battle, CardScreen* screen);
void CARDGAME_startRoundEnd(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_stepRoundEnd(CardBattle* battle, CardScreen* screen, int32_t row);
void CARDGAME_startTotals(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_stepTotals(CardBattle* battle, CardScreen* screen);
void CARDGAME_startSlotSweep(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_stepSlotSweep(CardBattle* battle, CardScreen* screen, int32_t which);
void CARDGAME_putSlotCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t slot);
void CARDGAME_takeHandCard(CardBattle* battle, CardScreen* screen, int32_t side);
void CARDGAME_copySlotCard(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_moveSlotCard(CardBattle* battle, CardScreen* screen, int32_t side);
int32_t CARDGAME_flipSlotCard(CardBattle* battle, CardScreen* screen, int32_t side);
void CARDGAME_markRecordHits(CardBattle* battle, CardScreen* screen, int32_t side, int32_t sprite);

// ---- Battle steps (card_battle/battle_steps.cpp) -----------------------------

void CARDGAME_startMessage(CardBattle* battle, CardScreen* screen, int32_t text);
int32_t CARDGAME_waitMessage(CardBattle* battle, CardScreen* screen);
void CARDGAME_startClosePanels(CardBattle* battle, CardScreen* screen, int32_t force);
int32_t CARDGAME_stepClosePanels(CardBattle* battle, CardScreen* screen);
void CARDGAME_startOpenPanels(CardBattle* battle, CardScreen* screen, int32_t force);
int32_t CARDGAME_stepOpenPanels(CardBattle* battle, CardScreen* screen);

// ---- Slot effects (card_battle/slot_effects.cpp) -----------------------------

int32_t CARDGAME_addColorCount(CardBattle* battle, CardScreen* screen, int32_t side, int32_t slot);
int32_t CARDGAME_stepShakeAway(CardBattle* battle, CardScreen* screen, int32_t sprite);
void CARDGAME_discardSlotCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t position);
int32_t CARDGAME_stepDiscardSlotCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t position);
int32_t CARDGAME_stepSendOff(CardBattle* battle, CardScreen* screen, int32_t sprite);
void CARDGAME_returnSlotCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t position);
int32_t CARDGAME_stepReturnSlotCard(CardBattle* battle, CardScreen* screen, int32_t side, int32_t position);
void CARDGAME_startSlotEffects(CardBattle* battle, CardScreen* screen, int32_t which);
int32_t CARDGAME_waitFor(CardBattle* battle, CardScreen* screen, int32_t frames);
// offset: dx in the high 16 bits, dy in the low 16, both signed.
void CARDGAME_moveMarkedSlots(CardBattle* battle, CardScreen* screen, int32_t offset, int32_t mode);
int32_t CARDGAME_stepSlotStats(CardBattle* battle, CardScreen* screen);
void CARDGAME_markTargetSlots(CardBattle* battle, CardScreen* screen);
void CARDGAME_beginStep(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_removeMarkedSlots(CardBattle* battle, CardScreen* screen);
// pile kind 2 hand, 3 deck (positions from deckTop), 4 discards.
int32_t CARDGAME_markPileCardsByColor(CardBattle* battle, CardScreen* screen, int32_t side, int32_t pile, int32_t mask);
int32_t CARDGAME_markSlotsByColor(CardBattle* battle, CardScreen* screen, int32_t side, int32_t mask);

// ---- Choices during effects (card_battle/choices.cpp) ------------------------

// pile kind 0 hand, 1 and 2 deck, 3 discards.
void CARDGAME_setupCardChoice(CardBattle* battle, CardScreen* screen, int32_t side, int32_t pile);
void CARDGAME_setupSideChoice(CardBattle* battle, CardScreen* screen, int32_t side);
// 0 while choosing, 1 cancelled, 2 chosen.
int32_t CARDGAME_chooseCard(CardBattle* battle, CardScreen* screen, int32_t mode);
void CARDGAME_moveHandHighlight(CardBattle* battle, CardScreen* screen, int32_t delta);
void CARDGAME_browseHand(CardBattle* battle, CardScreen* screen);
int32_t CARDGAME_pickComputerCards(CardBattle* battle, CardScreen* screen);
void CARDGAME_pickBestPileCard(CardBattle* battle, CardScreen* screen, int32_t lowest);
void CARDGAME_pickComputerDeckCard(CardBattle* battle, CardScreen* screen);
void CARDGAME_pickLowestPlayerCard(CardBattle* battle, CardScreen* screen);
void CARDGAME_startPileChoice(CardBattle* battle, CardScreen* screen, int32_t mask);
// -1 while asking, 1 confirmed, 0 cancelled.
int32_t CARDGAME_stepPileChoice(CardBattle* battle, CardScreen* screen);
void CARDGAME_startPreviousCardChoice(CardBattle* battle, CardScreen* screen, int32_t mode);
int32_t CARDGAME_stepPreviousCardChoice(CardBattle* battle, CardScreen* screen);
void CARDGAME_showTargetSlots(CardBattle* battle, CardScreen* screen, int32_t side, int32_t kind);
int32_t CARDGAME_stepTargetSlots(CardBattle* battle, CardScreen* screen);
