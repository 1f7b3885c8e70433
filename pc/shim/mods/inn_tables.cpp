// The inns handed to the table-patch engine: the default row that closes the
// table serves every other mode and is not patchable.
#include "pc/inn_tables.h"

#include <cstdio>

#include "engine/inn.h"
#include "pc/table_groups.h"

namespace {

// Offers the inns as one patchable table, then registers and applies it in a single step. Rows are
// counted as INN_ROWS - 1 throughout, which keeps the closing default row away from patches and
// labels alike.
const char* (*gInnName)(int32_t entry) = nullptr;

const TmField kFields[] = {
    {"price", TM_S16, offsetof(InnInfo, price), 0, 32767,
     "What one night costs per party member: the inn asks price x the party's size and takes it if the money covers "
     "it; 0 is free.",
     0, 0, nullptr, nullptr, 0},
    {"string", TM_S16, offsetof(InnInfo, string), 0, 21,
     "The entry of the inn text file shown as the inn's name: 1-15 and 21 are the names the disc uses, 0 is empty, "
     "16-20 are the inn's own texts.",
     0, 0, nullptr, nullptr, 0},
};

void innLabel(int row, char* buf, size_t cap) {
    const char* name = gInnName && row >= 0 && row < INN_ROWS - 1 ? gInnName(INNS[row].string) : nullptr;
    if (name) snprintf(buf, cap, "%s", name);
}

}  // namespace

TmTable gameTableInns() {
    TmTable t{};
    t.name = "inns";
    t.base = INNS;
    t.stride = sizeof(InnInfo);
    t.rows = INN_ROWS - 1;
    t.keyNote = "The game mode of the inn in decimal (522 is 0x20A, the first); the inn opens when the field enters "
                "that mode.";
    t.whenNote = "Set once at start; the inn reads its row when it opens and when the night is paid.";
    t.fields = kFields;
    t.nfields = 2;
    // The key is read from the row's own mode. That field is not in kFields, so a patch cannot
    // change the key its row is found by.
    t.keyFromRow = 1;
    t.keyOff = offsetof(InnInfo, mode);
    t.keyType = TM_S32;
    t.rowLabel = innLabel;
    return t;
}

// Returns 0 without applying anything when registration fails, and otherwise 1, even if no patch
// changed a row; changes are just logged.
int gameTablesRegisterInns() {
    const TmTable t = gameTableInns();
    if (tmRegister(&t) != 0) return 0;
    if (tmApply(t.name) > 0) logChanged(&t, "mode");
    return 1;
}

void gameTablesSetInnNames(const char* (*name)(int32_t entry)) { gInnName = name; }
