// The title overlay's tables: title images by language, the movies, the
// background's animation lists and places, the logo's and glint's palette
// steps, the menu's places and sprites, and the edge fade's lines.
#include "menus/title.h"

namespace {

enum { BLANK = TITLE_ANIM_BLANK, END = TITLE_ANIM_END };

}  // namespace

// Indexed by LANGUAGE, each row giving the images key and then the sprites key. A key is the file
// number shifted up 16 bits with the entry below it: 2182 << 16 | 1 is 0x08860001. Rows 2 to 6 are
// equal.
const TitleImages STQZTITL_titleImages[7] = {
    {2182 << 16 | 1, 2182 << 16 | 0}, {2212 << 16 | 1, 2212 << 16 | 0}, {2381 << 16 | 1, 2381 << 16 | 0},
    {2381 << 16 | 1, 2381 << 16 | 0}, {2381 << 16 | 1, 2381 << 16 | 0}, {2381 << 16 | 1, 2381 << 16 | 0},
    {2381 << 16 | 1, 2381 << 16 | 0},
};

// Each row is file, end frame and next mode, and its index is the mode's low byte minus 1. Row 10
// leads to 0x0E0C, which is low byte 12 and so movie 11. Rows 11 to 13 are the language versions
// of one movie, so they share an end frame and a next mode and differ in file.
const MovieInfo STQZTITL_movies[TITLE_MOVIE_ROWS] = {
    {2380, 1776, 0x0E00}, {2036, 1776, 0x0E00}, {2026, 465, 0x0207},  {2034, 358, 0x026D}, {2027, 960, 0x0216},
    {2028, 561, 0x0272},  {2029, 660, 0x0288},  {2030, 224, 0x0288},  {2031, 337, 0x02DE}, {2032, 434, 0x0600},
    {2035, 655, 0x0E0C},  {2213, 1649, 0x02D7}, {2071, 1649, 0x02D7}, {2070, 1649, 0x02D7},
};

// Each pair is a frame and how long it holds. The table of lists below keeps bare pointers without
// lengths, so the END pair is the only mark of where a list stops and must stay last.
const AnimFrame STQZTITL_backgroundAnim0[] = {
    {BLANK, 180}, {0, 2}, {1, 3}, {2, 5}, {3, 4}, {4, 4}, {5, 4}, {6, 5}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4},
    {12, 4}, {13, 4}, {BLANK, 12}, {END, 0},
};

// Frame 14 comes between other frames here and in the next two lists; lists 4 to 7 use frame 5
// that way.
const AnimFrame STQZTITL_backgroundAnim1[] = {
    {BLANK, 240}, {83, 1}, {14, 1}, {82, 1}, {84, 2}, {85, 2}, {86, 2}, {87, 2}, {14, 6}, {88, 2}, {89, 2}, {90, 3},
    {91, 3}, {92, 3}, {93, 3}, {94, 3}, {95, 3}, {96, 3}, {97, 3}, {BLANK, 10}, {END, 0},
};

// The only list with no blank at its head, so it shows a frame at once and rests only at its end.
// Two runs are woven together in places, such as 18, 24, 19, 25.
const AnimFrame STQZTITL_backgroundAnim2[] = {
    {15, 1}, {14, 1}, {16, 1}, {14, 1}, {17, 1}, {14, 1}, {18, 1}, {24, 1}, {19, 1}, {25, 1}, {20, 1}, {26, 1},
    {21, 1}, {27, 1}, {22, 1}, {28, 1}, {23, 1}, {29, 1}, {33, 1}, {30, 1}, {34, 1}, {31, 1}, {35, 1}, {32, 1},
    {36, 1}, {14, 1}, {37, 1}, {49, 1}, {38, 1}, {48, 1}, {39, 1}, {47, 1}, {40, 1}, {46, 1}, {14, 1}, {45, 1},
    {14, 1}, {44, 1}, {14, 1}, {43, 1}, {14, 1}, {42, 1}, {14, 1}, {41, 1}, {BLANK, 20}, {END, 0},
};

const AnimFrame STQZTITL_backgroundAnim3[] = {
    {BLANK, 25}, {50, 1}, {14, 1}, {51, 1}, {14, 1}, {52, 1}, {14, 1}, {53, 1}, {14, 1}, {54, 1}, {14, 1}, {55, 1},
    {14, 1}, {56, 1}, {14, 1}, {57, 1}, {14, 1}, {58, 1}, {66, 1}, {59, 1}, {67, 1}, {60, 1}, {68, 1}, {61, 1},
    {69, 1}, {62, 1}, {70, 1}, {63, 1}, {71, 1}, {64, 1}, {72, 1}, {65, 1}, {73, 1}, {14, 1}, {74, 1}, {14, 1},
    {75, 1}, {14, 1}, {76, 1}, {14, 1}, {77, 1}, {14, 1}, {78, 1}, {14, 1}, {79, 1}, {14, 1}, {80, 1}, {14, 1},
    {81, 1}, {BLANK, 30}, {END, 0},
};

// Frames 27 to 40 first alternate with frame 5. After 13 to 17, a rising run from 18 is woven with
// a falling one from 40: 40, 18, 39, 19, 38.
const AnimFrame STQZTITL_backgroundAnim4[] = {
    {BLANK, 240}, {27, 1}, {5, 1}, {28, 1}, {5, 1}, {29, 1}, {5, 1}, {30, 1}, {5, 1}, {31, 1}, {5, 1}, {32, 1},
    {5, 1}, {33, 1}, {5, 1}, {34, 1}, {5, 1}, {35, 1}, {5, 1}, {36, 1}, {5, 1}, {37, 1}, {5, 1}, {38, 1}, {5, 1},
    {39, 1}, {5, 1}, {40, 1}, {5, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {40, 1}, {18, 1}, {39, 1},
    {19, 1}, {38, 1}, {20, 1}, {37, 1}, {21, 1}, {36, 1}, {22, 1}, {35, 1}, {23, 1}, {34, 1}, {24, 1}, {33, 1},
    {25, 1}, {32, 1}, {26, 1}, {31, 1}, {5, 1}, {30, 1}, {5, 1}, {29, 1}, {5, 1}, {28, 1}, {5, 1}, {27, 1},
    {BLANK, 60}, {END, 0},
};

// Frames 41 to 47 each show twice, for 2 and then 1, with a longer gap of 9 between 44 and 45.
const AnimFrame STQZTITL_backgroundAnim5[] = {
    {BLANK, 180}, {41, 2}, {5, 1}, {41, 1}, {5, 1}, {42, 2}, {5, 1}, {42, 1}, {5, 1}, {43, 2}, {5, 1}, {43, 1},
    {5, 1}, {44, 2}, {5, 1}, {44, 1}, {5, 9}, {45, 2}, {5, 1}, {45, 1}, {5, 1}, {46, 2}, {5, 1}, {46, 1}, {5, 1},
    {47, 2}, {5, 1}, {47, 1}, {BLANK, 180}, {END, 0},
};

const AnimFrame STQZTITL_backgroundAnim6[] = {
    {BLANK, 180}, {0, 1}, {5, 1}, {0, 2}, {5, 1}, {1, 2}, {5, 1}, {2, 2}, {5, 1}, {2, 1}, {5, 1}, {3, 1}, {5, 1},
    {3, 1}, {5, 1}, {4, 1}, {5, 1}, {4, 1}, {BLANK, 240}, {END, 0},
};

const AnimFrame STQZTITL_backgroundAnim7[] = {
    {BLANK, 120}, {6, 1}, {5, 1}, {7, 1}, {5, 1}, {6, 1}, {5, 1}, {7, 1}, {5, 1}, {8, 1}, {5, 1}, {8, 1}, {5, 1},
    {9, 1}, {5, 1}, {10, 1}, {5, 1}, {11, 1}, {5, 1}, {12, 1}, {BLANK, 240}, {END, 0},
};

// The position is the list's number, so the order here must not change.
const AnimFrame* const STQZTITL_backgroundAnims[8] = {
    STQZTITL_backgroundAnim0, STQZTITL_backgroundAnim1, STQZTITL_backgroundAnim2, STQZTITL_backgroundAnim3,
    STQZTITL_backgroundAnim4, STQZTITL_backgroundAnim5, STQZTITL_backgroundAnim6, STQZTITL_backgroundAnim7,
};

const Point16 STQZTITL_background6Positions[3] = {{16, 165}, {265, 85}, {200, 0}};
const Point16 STQZTITL_background7Positions[5] = {{150, 0}, {282, 8}, {290, 178}, {0, 0}, {0, 108}};

// Both rows must be 13 wide, and -1 marks the end: row 0 has 12 steps, row 1 has 8. The zeros
// after row 1's mark are only filling.
const int16_t STQZTITL_logoFrames[2][13] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1},
    {0, 1, 2, 3, 4, 5, 6, 7, -1, 0, 0, 0, 0},
};

// This list has no -1, unlike the next one, so a reader must stop by its count of 12.
const int16_t STQZTITL_glintAltFrames[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Climbs from 0 to 11 and returns to 0: 12 values up, 11 down and the end mark make 24.
const int16_t STQZTITL_glintFrames[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1};

const TitlePoint STQZTITL_menuCursorPositions[3] = {{79, 154}, {79, 174}, {79, 166}};

const uint8_t STQZTITL_menuSprites[7][4] = {
    {8, 9, 10, 0}, {8, 9, 10, 0}, {8, 9, 10, 0}, {17, 18, 19, 0}, {11, 12, 13, 0}, {20, 21, 22, 0}, {14, 15, 16, 0},
};

// The ends of four lines that close a rectangle around the 320 by 240 screen. The top line lies 15
// above the picture and the bottom one, at 260, lies below it.
const EdgeLine STQZTITL_edgeFadeLines[4] = {
    {0, -15, 320, -15},
    {320, -15, 320, 260},
    {0, 260, 320, 260},
    {0, -15, 0, 260},
};

// Filled by position, so the order must match the fields of TitleFuncs. The title loader reaches
// loadTitleImages through this table, not by a direct call.
const TitleFuncs STQZTITL_titleFuncs = {STQZTITL_loadTitleImages, menuStartFade, menuUpdateFade, menuStartLerp,
                                        menuUpdateLerp};
