// What the game's stage setups fix for every stage module, kept as the lists
// that share each property; the rows are built from them once.
#include <algorithm>
#include <cstddef>

#include "field/stage.h"

namespace {

// Gathers the fixed properties of each stage module into one row, so other code asks for a row
// instead of searching lists. The first lookup builds the rows from the setups in SD_SETUPS that
// have a start, sorted by stage number; later lookups reuse them. A stage that a list leaves out
// gets that property's default, so a new stage needs entries only where it differs.
const int16_t kTintGrey[] = {201, 203, 206, 211, 219, 221, 261, 276, 321, 330, 331, 375, 376, 381, 401,
                             410, 411, 440, 441, 445, 446, 450, 451, 455, 456, 465, 466, 480, 481, 485,
                             486, 490, 615, 616, 661, 740, 741, 755, 756, 785, 805, 934, 940, 949, 955};
const int16_t kTintBlue[] = {200, 202, 205, 210, 212, 218, 220, 275, 320, 335, 340, 345, 380, 385, 400, 550,
                             560, 570, 660, 920, 921, 922, 923, 924, 936, 938, 942, 943, 950, 951, 953};
const int16_t kTintBlueOn[] = {825, 830, 835, 840, 845, 850, 855, 860, 960, 961, 962, 963, 964, 965, 966, 967};

const int16_t kChild1[] = {200, 205, 206, 210, 212, 225, 232, 233, 245, 261, 280, 285, 295, 300, 330, 376, 385, 395,
                           400, 420, 421, 440, 445, 450, 455, 460, 475, 481, 490, 500, 520, 521, 525, 526, 535, 537,
                           538, 550, 565, 575, 580, 585, 605, 606, 615, 616, 630, 635, 640, 645, 655, 675, 676, 680,
                           685, 730, 731, 740, 755, 756, 920, 922, 923, 925, 931, 937, 939, 940, 951, 952, 953, 956};
const int16_t kChild2[] = {226, 305, 306, 325, 326, 375, 405, 406, 480, 555, 620, 625, 741, 785, 927, 934, 949, 954};
const int16_t kChild3[] = {415, 545, 750, 780, 790, 795, 805};
const int16_t kChildMore[][2] = {{820, 5}, {310, 6}, {311, 7}, {815, 7}, {800, 8}, {735, 11}, {736, 11},
                                 {335, 14}, {355, 20}, {745, 22}, {746, 22}, {810, 65}};

const int16_t kTracks[][2] = {{750, 1}, {790, 1}, {820, 1}, {261, 2}, {934, 2}, {212, 3}};
const int16_t kFacing1[] = {200, 920};

// These two lists name exceptions: a stage missing from them counts as having actors or slots.
const int16_t kNoActors[] = {219, 232, 233, 238, 275, 481, 581, 610, 640, 641, 645, 929};
const int16_t kNoSlots[] = {212, 232, 233, 415, 680, 780, 785, 790, 805, 927, 530, 615, 810};
const int16_t kSecondWalk[] = {261, 375, 376, 480, 481, 540, 934, 949};
const int16_t kLevelZeroOnly[] = {212, 232, 233, 680, 780, 785, 790, 805, 927};
const int16_t kAltSlots[] = {530, 615, 810};
const int16_t kAltBattles[][2] = {{335, 3}, {350, 3}, {380, 3}, {355, 3}, {370, 2}, {375, 2}, {400, 2}};

template <size_t N>
bool in(const int16_t (&list)[N], int32_t n) {
    return std::find(list, list + N, n) != list + N;
}
// Gives 0 for a stage without a pair, so a pair holding 0 would read the same as no pair.
template <size_t N>
int pairValue(const int16_t (&list)[N][2], int32_t n) {
    for (const auto& p : list)
        if (p[0] == n) return p[1];
    return 0;
}

// The lookups hand out pointers into this array, so rows must not move once built.
StageCatalogRow gRows[STAGE_MODULES];
int gRowCount;

void build() {
    if (gRowCount) return;
    // The STAGE_MODULES cap keeps both this array and gRows within bounds.
    int16_t numbers[STAGE_MODULES];
    int count = 0;
    for (const SdSetup* s = SD_SETUPS; s->name && count < STAGE_MODULES; s++)
        if (s->start) numbers[count++] = (int16_t)s->number;
    // stageCatalog searches by halves, which works only on rows in rising order.
    std::sort(numbers, numbers + count);
    for (int i = 0; i < count; i++) {
        int n = numbers[i];
        StageCatalogRow& r = gRows[i];
        r.number = (int16_t)n;
        // The first list that matches wins: 750 gets 3, 820 falls through to its pair and gets 5,
        // and 506 is in none and gets 0.
        r.childSlots = (int8_t)(in(kChild1, n) ? 1 : in(kChild2, n) ? 2 : in(kChild3, n) ? 3 : pairValue(kChildMore, n));
        r.tint = (int8_t)(in(kTintGrey, n) ? 1 : in(kTintBlue, n) ? 2 : in(kTintBlueOn, n) ? 3 : 0);
        r.facing = (int8_t)(in(kFacing1, n) ? 1 : 0);
        r.track = (int8_t)pairValue(kTracks, n);
        r.hasActors = !in(kNoActors, n);
        r.hasSlots = !in(kNoSlots, n);
        r.secondWalk = in(kSecondWalk, n);
        // 415 and 810 are settled by number before the list is tried; 780 is in the list and gets
        // STAGE_LEVELS_ZERO.
        r.levelForm = (int8_t)(n == 415 ? STAGE_LEVELS_NONE
                               : n == 810 ? STAGE_LEVELS_NATIVE
                               : in(kLevelZeroOnly, n) ? STAGE_LEVELS_ZERO
                                                        : STAGE_LEVELS_REGULAR);
        r.altSlots = in(kAltSlots, n);
        r.altBattles = (int8_t)pairValue(kAltBattles, n);
    }
    // A count other than 0 marks the rows as built, so it is set last.
    gRowCount = count;
}

}  // namespace

// Indexed by a row's tint: 825 has tint 3, the same colour as tint 2 but with 1 in the last field.
const CVECTOR STAGE_TINTS[4] = {{0, 0, 0, 0}, {128, 128, 128, 0}, {84, 103, 150, 0}, {84, 103, 150, 1}};

const StageCatalogRow* stageCatalog(int32_t number) {
    build();
    StageCatalogRow* end = gRows + gRowCount;
    // The search stops at the first row not below the number, which may be a higher stage, hence
    // the equality test after it.
    StageCatalogRow* r =
        std::lower_bound(gRows + 0, end, number, [](const StageCatalogRow& row, int32_t n) { return row.number < n; });
    return r != end && r->number == number ? r : nullptr;
}

// The index is a place in the sorted rows, not a stage number; null past the end lets a caller
// count up from 0.
const StageCatalogRow* stageCatalogAt(int32_t index) {
    build();
    return index >= 0 && index < gRowCount ? &gRows[index] : nullptr;
}
