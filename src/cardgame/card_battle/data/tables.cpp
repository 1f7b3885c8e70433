// The card battle's own tables. They live in the overlay's data scope, so
// every entry to the mode starts from these values and the content mods'
// table patches apply on top of them.
#include "cardgame/card_battle.h"

#include "pc/state_scope.h"

#define CARD_DATA PC_SCOPE_DATA(cardgame)

CARD_DATA int16_t CARDGAME_prizeItems[CARD_PRIZES] = {
    91,  91,  361, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376,
    377, 378, 379, 380, 381, 382, 383, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393, 394,
};

// The text files (base + LANGUAGE) the deck choice needs come first; the
// card and prize texts after the -2 mark keep loading behind the battle.
CARD_DATA CardFileEntry CARDGAME_preloadFiles[CARD_PRELOAD_ROWS] = {
    {43, 1},   {15, 1},  {2038, 0}, {2039, 0}, {2040, 0}, {2041, 0},
    {2042, 0}, {-2, 0}, {29, 1},   {22, 1},   {106, 1},  {-1, 0},
};

// Card ids of image slots 80-88; the last two are the coin cards.
CARD_DATA int16_t CARDGAME_commonCards[CARD_COMMON_CARDS] = {80, 99, 140, 184, 229, 251, 313, 314, 315};

// Card ids of image slots 89-188: cards that effects and card sets show.
CARD_DATA int16_t CARDGAME_otherCards[CARD_OTHER_CARDS] = {
    60,  61,  62,  64,  65,  66,  67,  70,  71,  72,  73,  74,  75,  76,  103, 104,
    105, 106, 107, 108, 109, 110, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
    147, 148, 149, 150, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163,
    164, 189, 190, 191, 192, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 205,
    206, 207, 232, 233, 234, 235, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246,
    247, 248, 249, 250, 275, 276, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289,
    290, 292, 293, 314,
};

CARD_DATA CardFadeColor CARDGAME_fadeColors[CARD_FADE_ROWS] = {
    {128, 128, 128, 1}, {0, 0, 128, 1}, {0, 128, 0, 1}, {128, 0, 0, 1}, {128, 128, 128, 2}, {128, 128, 0, 1},
};

// Taller than the screen, so a fade also covers the rows a shifted layout uses.
CARD_DATA int16_t CARDGAME_fadeRect[4] = {0, -15, 320, 260};

CARD_DATA int16_t CARDGAME_screenRect[4] = {0, 0, 320, 240};

CARD_DATA CardWindowLayout CARDGAME_windowLayouts[6] = {
    {0, 10, 2, 2}, {190, 10, 3, 2}, {190, 24, 4, 2}, {67, 24, 5, 2}, {0, 30, 55, 2}, {320, 10, 25, 1},
};

CARD_DATA int16_t CARDGAME_windowTextOffsets[3] = {4, 24, 73};

CARD_DATA int16_t CARDGAME_gaugePositions[CARD_GAUGES][2] = {{73, 97}, {123, 97}, {173, 97}};

CARD_DATA CardPanelLayout CARDGAME_panelLayouts[2] = {
    {0, 14, 17, 47, {17, 69}, {38, 71}, {249, 71}, {291, 71}, {1, -15}, {30, 52}, {46, 52}, {78, 52}, {94, 52},
     {228, 69}, {270, 69}, {-7, -22}, {11, 67}, {222, 64}, {264, 64}, {-6, -20}, {23, 48}, {71, 48}},
    {0, 15, 20, 48, {17, 14}, {38, 16}, {249, 16}, {291, 16}, {1, 21}, {30, 35}, {46, 35}, {78, 35}, {94, 35},
     {228, 14}, {270, 14}, {-7, -6}, {11, 12}, {222, 9}, {264, 9}, {-6, -5}, {23, 31}, {71, 31}},
};

CARD_DATA uint8_t CARDGAME_panelLightCluts[6] = {0, 1, 2, 3, 2, 1};
CARD_DATA uint8_t CARDGAME_flagIconSprites[5] = {29, 32, 35, 38, 41};
CARD_DATA uint8_t CARDGAME_flagIconFrames[5] = {0, 1, 2, 1, 0};
CARD_DATA uint8_t CARDGAME_flag6Frames[5] = {0, 1, 2, 1, 0};
CARD_DATA uint8_t CARDGAME_flag7Frames[5] = {0, 1, 2, 1, 0};
CARD_DATA uint8_t CARDGAME_boxFrames[5] = {0, 1, 2, 1, 0};

// AP and HP label sprites by language 0-6.
CARD_DATA uint8_t CARDGAME_panelBarSprites[7][2] = {{77, 86}, {78, 87}, {79, 88}, {80, 89},
                                                     {82, 91}, {81, 90}, {83, 92}};

// By display shift: icon of side 0, icon of side 1, caption of side 0, caption of side 1.
CARD_DATA int16_t CARDGAME_panelIconPositions[2][4][2] = {
    {{124, 51}, {124, 35}, {138, 52}, {138, 36}},
    {{124, 63}, {124, 23}, {138, 64}, {138, 24}},
};

// By display shift, layout 0-2 and window k 0-3.
CARD_DATA int16_t CARDGAME_stepWindowPositions[2][3][4][2] = {
    {{{130, 212}, {130, 103}, {130, 191}, {253, 191}},
     {{130, 29}, {130, 97}, {130, 8}, {253, 8}},
     {{130, 165}, {134, 49}, {130, 144}, {253, 144}}},
    {{{130, 224}, {130, 115}, {130, 203}, {253, 203}},
     {{130, 17}, {130, 85}, {130, -4}, {253, -4}},
     {{130, 165}, {134, 49}, {130, 144}, {253, 144}}},
};

CARD_DATA int16_t CARDGAME_messageWindowPositions[4][2] = {{0, 138}, {0, 96}, {0, 50}, {0, 96}};

// Offsets in 1/256 px.
CARD_DATA int32_t CARDGAME_jitterOffsets[8] = {-1024, 512, -512, 1024, 0, 0, 0, 0};
CARD_DATA int32_t CARDGAME_shakeOffsets[8] = {-256, 768, -768, 256, -1024, 512, -512, 1024};

CARD_DATA uint8_t CARDGAME_loopFrames[4] = {0, 1, 2, 3};
CARD_DATA uint8_t CARDGAME_onceFrames[4] = {0, 1, 2, 3};
CARD_DATA uint8_t CARDGAME_highlightCluts[6] = {0, 1, 2, 3, 2, 1};

// Rewritten before each card picture is drawn (one frame, one 32 x 32 part).
CARD_DATA uint8_t CARDGAME_pictureSheet[64];

// By display shift: player row x, y, opponent row x, y in 1/256 px.
CARD_DATA int32_t CARDGAME_slotRowPositions[2][4] = {
    {24 * 256, 144 * 256, 24 * 256, 50 * 256},
    {24 * 256, 156 * 256, 24 * 256, 38 * 256},
};

CARD_DATA int16_t CARDGAME_countingCards[5] = {68, 111, 154, 197, 240};

CARD_DATA int16_t CARDGAME_stepMessages[CARD_STEP_MESSAGES][2] = {
    {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {31, 62}, {11, 12},
};

CARD_DATA int32_t CARDGAME_coinCardPositions[2][2] = {{29696, 24832}, {41984, 24832}};

CARD_DATA CardBattleStep CARDGAME_windowSteps[4] = {{0, 0}, {4, 1}, {8, 2}, {-1, 3}};

// The prompt of info window 0 while the player chooses from a hand.
CARD_DATA int32_t CARDGAME_promptText;

// The deck played when the chosen deck slot is empty, as card ids; only the
// first 40 entries are read.
CARD_DATA uint16_t CARDGAME_defaultDeck[2 * CARD_DECK_SIZE] = {
    312, 42, 43, 310, 310, 310, 33, 33, 80, 41, 49, 49, 49, 49, 49, 49, 49, 49, 49, 49,
    9,   9,  9,  9,   9,   9,   9,  9,  9,  9,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,
};

// The base of an opponent card's priority by how the computer plays it
// (kind 1-7); kind 0 sets no priority.
CARD_DATA int16_t CARDGAME_priorityBases[8] = {0, 400, 300, 500, 200, 600, 100, 700};

// The computer's answer list when its row gives none, as card ids, ended by 255.
CARD_DATA uint8_t CARDGAME_standardCounters[15] = {7, 8, 24, 31, 32, 0, 6, 12, 18, 27, 30, 33, 37, 38, 255};

// The effects of the 60 option cards, by card id.
CARD_DATA CardEffect CARDGAME_cardEffects[CARD_EFFECT_ROWS] = {
    {145, 10, 47, 4, {106, 92, 89, 77, 76}},  // 0
    {112, 0, 0, 9, {3, 16, 49, 61, 174, 77, 76, 79, 6}},  // 1
    {142, 10, 47, 1, {92, 94}},  // 2
    {133, 9, 47, 0, {91, 95}},  // 3
    {115, 0, 0, 9, {30}},  // 4
    {112, 0, 0, 9, {16, 49, 61, 174, 77, 76, 80}},  // 5
    {146, 10, 47, 5, {107, 92, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6}},  // 6
    {136, 9, 47, 0, {16, 49, 61, 174, 77, 76, 91, 87, 76}},  // 7
    {131, 0, 0, 9, {65}},  // 8
    {139, 9, 47, 0, {91, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6}},  // 9
    {116, 0, 0, 9, {31}},  // 10
    {112, 0, 0, 9, {16, 49, 61, 174, 77, 76, 81}},  // 11
    {147, 10, 47, 6, {108, 92, 96}},  // 12
    {129, 4, 0, 9, {45, 58, 171, 67, 46}},  // 13
    {117, 0, 0, 9, {33}},  // 14
    {133, 9, 47, 0, {91, 97}},  // 15
    {117, 0, 0, 9, {32}},  // 16
    {112, 0, 0, 9, {16, 49, 61, 174, 77, 76, 82}},  // 17
    {148, 10, 47, 7, {109, 92, 88, 101, 77, 76}},  // 18
    {149, 10, 47, 8, {92, 89, 77, 76}},  // 19
    {144, 10, 47, 3, {92, 88, 102, 77, 76}},  // 20
    {136, 9, 47, 0, {91, 88, 103, 77, 76}},  // 21
    {118, 0, 0, 9, {34}},  // 22
    {112, 0, 0, 9, {16, 49, 61, 174, 77, 76, 83}},  // 23
    {127, 3, 58, 9, {110, 57, 74, 62, 15}},  // 24
    {130, 5, 53, 9, {45, 50, 172, 66, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10}},  // 25
    {137, 9, 47, 0, {91, 89, 77, 76}},  // 26
    {127, 1, 51, 9, {7, 47, 7, 43, 54, 169, 7, 44, 62}},  // 27
    {119, 0, 0, 9, {35}},  // 28
    {112, 0, 0, 9, {16, 49, 61, 174, 77, 76, 84}},  // 29
    {144, 10, 47, 3, {111, 92, 89, 77, 76}},  // 30
    {126, 0, 0, 9, {111, 42}},  // 31
    {114, 6, 53, 9, {111, 4, 8, 47, 43, 51, 173, 7, 44, 64, 14, 48, 2, 6}},  // 32
    {130, 5, 53, 9, {111, 73, 45, 71, 72, 46}},  // 33
    {125, 0, 0, 9, {111, 41}},  // 34
    {128, 4, 0, 9, {68}},  // 35
    {112, 0, 0, 9, {13, 45, 70, 72, 46, 11, 8, 47, 43, 55, 170, 7, 44, 63, 12, 17, 13, 45, 70, 72, 46, 11, 8, 47, 43, 55, 170, 7, 44, 63, 12, 17}},  // 36
    {114, 6, 53, 9, {5, 51, 75, 64, 14, 48, 2, 6}},  // 37
    {143, 10, 47, 2, {92, 105}},  // 38
    {150, 11, 47, 9, {16, 49, 61, 174, 77, 76, 86}},  // 39
    {135, 9, 47, 0, {91, 98}},  // 40
    {130, 5, 53, 9, {45, 69, 72, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10}},  // 41
    {130, 7, 54, 9, {45, 52, 172, 66, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10}},  // 42
    {130, 8, 55, 9, {45, 53, 172, 66, 46, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10}},  // 43
    {130, 5, 53, 9, {45, 50, 172, 66, 46, 8, 47, 43, 55, 170, 7, 44, 63}},  // 44
    {114, 6, 53, 9, {3, 51, 75, 64, 14, 48, 2, 6}},  // 45
    {138, 9, 47, 0, {91, 88, 103, 77, 76}},  // 46
    {132, 0, 0, 9, {65}},  // 47
    {127, 2, 56, 9, {7, 47, 7, 43, 56, 169, 7, 44, 62}},  // 48
    {112, 0, 0, 9, {3, 16, 49, 61, 174, 77, 76, 85, 6}},  // 49
    {120, 0, 0, 9, {36}},  // 50
    {121, 0, 0, 9, {37}},  // 51
    {122, 0, 0, 9, {38}},  // 52
    {123, 0, 0, 9, {39}},  // 53
    {124, 0, 0, 9, {40}},  // 54
    {140, 9, 47, 0, {91, 78, 76, 3, 9, 8, 47, 43, 55, 170, 7, 44, 63, 10, 17, 6}},  // 55
    {139, 9, 47, 0, {91, 88, 104, 77, 76}},  // 56
    {138, 9, 47, 0, {91, 77, 76}},  // 57
    {133, 9, 47, 0, {91, 99}},  // 58
    {133, 9, 47, 0, {91, 100}},  // 59
};

// The message step shown after each phase, and the phase it leads to.
CARD_DATA CardBattleMessage CARDGAME_battleMessages[10] = {{0, 0},   {166, 2}, {160, 3}, {161, 4}, {162, 5},
                                                           {163, 6}, {164, 7}, {165, 8}, {160, 3}, {160, 3}};

// By turnSide + 2k: k 0 ask, 1 pick, 2 take, 3 play.
CARD_DATA uint8_t CARDGAME_turnStates[8] = {2, 3, 4, 5, 6, 7, 8, 9};

// Where the plays of a chain lie (1/256 px).
CARD_DATA int32_t CARDGAME_recordCardPositions[CARD_CHAIN_PLAYS][2] = {
    {81 * 256, 97 * 256}, {131 * 256, 97 * 256}, {181 * 256, 97 * 256}};

// The mask bit of colours 1 to 6.
CARD_DATA int16_t CARDGAME_colorFlags[6] = {4, 8, 16, 32, 64, 128};

CARD_DATA int16_t CARDGAME_deckWindowPos[3][2] = {{23, 80}, {23, 125}, {23, 170}};
CARD_DATA int16_t CARDGAME_deckCountOffsets[6][2] = {{36, 20}, {71, 20}, {106, 20}, {141, 20}, {176, 20}, {211, 20}};

// What the computer reckons an option card does to a card's HP, by card id:
// the damage cards and the boost cards it weighs against each other.
CARD_DATA CardIdValue CARDGAME_cardLimits[CARD_LIMIT_ROWS] = {{18, 60}, {20, 15}, {21, 30}, {46, 30}, {56, 10}};
CARD_DATA CardIdValue CARDGAME_cardBonuses[CARD_BONUS_ROWS] = {{2, 15}, {3, 30}, {40, 30}, {12, 50}, {15, 20}, {58, 10}};
CARD_DATA CardPlanRoles CARDGAME_planRoles = {1, 3, 4, 5};

// Where a discarded card flies to: the discard pile of side 0 and side 1.
CARD_DATA int32_t CARDGAME_discardPositions[2][2] = {{0x11400, 0x6F00}, {0x11400, 0x5600}};
