// The table that gives the area a save records: one row for each mode the
// memory-card screen can be entered from. It is the game's own data, so it
// is installed from the player's disc or a data file, and checked first.
#include <cstdio>

#include "menus/memcard.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Keeps a private copy of a table that leads from an entry mode to an area number, and answers
// lookups in it. A table gets in only through the installer, which runs the checker first; until
// one is in place a lookup gives area 0. The checker and the lookup both match on the low 16 bits
// of a mode.
enum { FIRST_FIELD = 0x200, LAST_FIELD = 0x2EE, EXTRA_MODE = 0x1500, EXTRA_STAGE = 3 };

MemCardModeEntry gRows[STGMCARD_PREV_MODE_ROWS];
bool gInstalled = false;
bool gToldMissing = false;

struct Telling {
    int32_t mode;
    int32_t area;
};
const Telling TELLING[] = {{0x200, 11}, {0x203, 1}, {0x273, 6}, {0x2E0, 21}, {EXTRA_MODE, 1}};

int32_t fail(char* why, size_t cap, const char* reason, int32_t row) {
    if (why && cap) snprintf(why, cap, "%s (row %d)", reason, row);
    return 0;
}

}  // namespace

int32_t STGMCARD_checkPrevModes(const MemCardModeEntry* rows, int32_t count, char* why, size_t cap) {
    if (!rows) return fail(why, cap, "no table", 0);
    if (count != STGMCARD_PREV_MODE_ROWS) return fail(why, cap, "the table must have 241 rows", count);
    // The 239 field modes 0x200 to 0x2EE take places 0 to 238 and 0x1500 takes 239. With 240 rows
    // before the last and no mode given twice, every mode has its row, so the search for the
    // telling rows below always finds one.
    bool seen[LAST_FIELD - FIRST_FIELD + 2] = {};
    for (int32_t i = 0; i < count - 1; i++) {
        int32_t mode = rows[i].mode & 0xFFFF;
        int32_t at = mode == EXTRA_MODE ? LAST_FIELD - FIRST_FIELD + 1 : mode - FIRST_FIELD;
        if (mode != EXTRA_MODE && (mode < FIRST_FIELD || mode > LAST_FIELD))
            return fail(why, cap, "a mode that is neither a field stage nor 0x1500", i);
        if (seen[at]) return fail(why, cap, "a mode given twice", i);
        if (rows[i].area > 21) return fail(why, cap, "an area above 21", i);
        seen[at] = true;
    }
    if (rows[count - 1].mode != 0) return fail(why, cap, "the last row must be 0", count - 1);
    for (const Telling& t : TELLING) {
        int32_t i = 0;
        while (i < count - 1 && (rows[i].mode & 0xFFFF) != t.mode) i++;
        if (rows[i].area != t.area) return fail(why, cap, "a telling row has another area", i);
        if (t.mode == EXTRA_MODE && rows[i].stage != EXTRA_STAGE) return fail(why, cap, "the row of 0x1500 is not stage 3", i);
    }
    return 1;
}

int32_t STGMCARD_installPrevModes(const MemCardModeEntry* rows, int32_t count, char* why, size_t cap) {
    // A null table uninstalls: that counts as success, and the message about the missing table may
    // be logged once more.
    if (!rows) {
        gInstalled = false;
        gToldMissing = false;
        return 1;
    }
    // A refused table returns before anything is copied, so one installed earlier stays in use.
    if (!STGMCARD_checkPrevModes(rows, count, why, cap)) return 0;
    for (int32_t i = 0; i < count; i++) gRows[i] = rows[i];
    gInstalled = true;
    return 1;
}

int32_t STGMCARD_areaOf(int32_t prevMode) {
    if (!gInstalled) {
        if (!gToldMissing) plogLine(kLogSaves, "the table of previous modes is not installed; saves record area 0\n");
        gToldMissing = true;
        return 0;
    }
    for (const MemCardModeEntry& r : gRows) {
        // The closing row has mode 0; without this stop a prevMode whose low 16 bits are 0 would
        // match it.
        if (r.mode == 0) break;
        if ((r.mode & 0xFFFF) == (prevMode & 0xFFFF)) return r.area;
    }
    return 0;
}
