/*
 * Copies out a window list set beforehand, up to the caller's capacity.
 */
#include "stand_ins/text_window_tasks_stand_in.h"

namespace {

const PadTextWin* gWins;
int gCount, gQuestion;

}  // namespace

int textWindowTasksScan(PadTextWin* out, int cap, int* questionUp) {
    int n = gCount < cap ? gCount : cap;
    for (int i = 0; i < n; i++) out[i] = gWins[i];
    *questionUp = gQuestion;
    return n;
}

void textWindowTasksStandInSet(const PadTextWin* wins, int count, int questionUp) {
    // Only the pointer is kept, so the array must outlive the scans that copy from it.
    gWins = wins;
    // A null list counts as empty, whatever count says, so the scan never reads through it.
    gCount = wins ? count : 0;
    gQuestion = questionUp;
}
