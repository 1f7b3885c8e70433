// The options rows and their settings sections. The settings file is read
// before any row exists, so every option entry first waits in an unclaimed
// slot and is loaded when the row that owns it registers.
#include "pc/cs_rows.h"

#include "pc/bindings.h"
#include "pc/settings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// Keeps the rows of the options tabs and moves their values between the program, the screen and
// the settings file. csWidgetAdd stores a row in gTabs and claims the entries waiting for it in
// gUnclaimed. The screen reads rows by tab and number and changes them through csWidgetSet, which
// applies the value and reports the change. csSettingsInstall hands the ext functions to the
// settings code: extEntry takes an entry that was read, extFormat writes the sections back.
// csSettingsReportUnknown ends the waiting, so it belongs after the last row is added.
const char* const TAB_NAMES[CS_TAB_COUNT] = {"Controls", "Video",        "Display", "Language",
                                              "Audio",    "Enhancements", "System",  "Mods"};
// Indexed by binding slot, not by row.
const char* const BUTTON_LABELS[INPUT_BTN_COUNT] = {"Square", "Circle", "Triangle", "Cross", "L1",    "L2",
                                                    "L3",     "R1",     "R2",       "R3",    "Start", "Select",
                                                    "Left",   "Right",  "Up",       "Down"};
// The slot behind each of the first 11 controls rows: row 0 is slot 14, Up, and row 4 is slot 3,
// Cross. L2, L3, R2, R3 and Select have no row.
const int CONTROL_SLOTS[11] = {14, 15, 12, 13, 3, 1, 2, 0, 4, 7, 10};
enum { ENTRY_MAX = 319, VALUES_TOKEN_STOP = 136 };

struct Tab {
    CsWidget rows[CS_MODS_ROWS];
    // Saved and found by key, but outside the row numbers that the screen uses.
    CsWidget hidden[CS_HIDDEN_ROWS];
    int count, hiddenCount, cursor, top;
};

struct Unclaimed {
    int used;
    int line;  // in the file read
    char section[CS_SECTION_MAX + 1];
    char key[CS_KEY_MAX + 1];
    char value[CS_VALUE_MAX + 1];
};

Tab gTabs[CS_TAB_COUNT];
Unclaimed gUnclaimed[CS_UNCLAIMED];

// Row i of a tab counting its visible rows first, then its hidden ones.
CsWidget& visibleThenHidden(Tab& t, int i) { return i < t.count ? t.rows[i] : t.hidden[i - t.count]; }

int tabCap(int tab) { return tab == CS_MODS_TAB ? CS_MODS_ROWS : CS_TAB_ROWS; }
// Tab 0 has its fixed controls rows and takes no widgets.
bool registrable(int tab) { return tab >= 1 && tab < CS_TAB_COUNT; }
const char* text(const char* s) { return s ? s : ""; }

// The section a row is saved in: its own, else its tab's name.
const char* rowSection(const CsWidget& w, int tab) { return w.section ? w.section : TAB_NAMES[tab]; }

// The words used in the file: the tokens when given, else the shown names.
const char* const* words(const CsWidget& w) { return w.tokens ? w.tokens : w.names; }

bool inRange(const CsWidget& w, int v) {
    switch (w.kind) {
    case CS_TOGGLE: return v == 0 || v == 1;
    case CS_CHOICE: return v >= 0 && v < w.count;
    case CS_NUMBER: return v >= w.min && v <= w.max;
    default: return false;
    }
}

// A row's value, taken from the thing it controls when that answers in range.
int liveValue(CsWidget& w) {
    if (w.read && w.kind != CS_ACTION) {
        int v = w.read();
        // An answer out of range is ignored and the last value stays.
        if (inRange(w, v)) w.value = v;
    }
    return w.value;
}

const char* shownName(const CsWidget& w, int v) {
    return w.names && v >= 0 && v < w.count && w.names[v] ? w.names[v] : nullptr;
}

int copyFit(const char* s, char* buf, int cap) {
    int n = static_cast<int>(strlen(s));
    // Text is copied whole or not at all: a buffer of 64 takes 63 characters, while 64 leave it
    // empty with a result of 0.
    if (!buf || cap <= 0) return 0;
    if (n >= cap) {
        buf[0] = 0;
        return 0;
    }
    memcpy(buf, s, static_cast<size_t>(n) + 1);
    return n;
}

// The value text of a row of tabs 1..7 as the screen shows it.
void valueText(CsWidget& w, char* out, size_t cap) {
    int v = liveValue(w);
    const char* s = "";
    char num[16];
    switch (w.kind) {
    case CS_ACTION:
        // textId comes before text when a row has both.
        s = w.textId ? w.textId(w.id) : w.text ? w.text() : "";
        break;
    case CS_TOGGLE: s = v ? "On" : "Off"; break;
    case CS_CHOICE: s = text(shownName(w, v)); break;
    case CS_NUMBER:
        snprintf(num, sizeof num, "%d", v);
        s = num;
        break;
    }
    snprintf(out, cap, "%s", text(s));
}

int parseToggle(const char* t, int* out) {
    static const char* const ON[] = {"on", "true", "yes", "1"};
    static const char* const OFF[] = {"off", "false", "no", "0"};
    for (int i = 0; i < 4; i++) {
        // The comma expression stores the value and then returns 1.
        if (strcasecmp(t, ON[i]) == 0) return *out = 1, 1;
        if (strcasecmp(t, OFF[i]) == 0) return *out = 0, 1;
    }
    return 0;
}

// A whole decimal integer; a run beyond int's range is out of any row's range.
const char* parseNumber(const char* t, const CsWidget& w, int* out) {
    // The digits are checked by hand because strtoll would also take leading spaces and stop
    // quietly at a tail; here 12x is refused.
    const char* p = t;
    if (*p == '+' || *p == '-') p++;
    if (!isdigit(static_cast<unsigned char>(*p))) return "expected a number";
    while (isdigit(static_cast<unsigned char>(*p))) p++;
    if (*p) return "expected a number";
    // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
    // would refuse a good number.
    errno = 0;
    long long v = strtoll(t, nullptr, 10);
    if (errno == ERANGE || v < w.min || v > w.max) return "number out of range";
    *out = static_cast<int>(v);
    return nullptr;
}

// Null means parsed, anything else is the reason. out is written on success alone.
const char* parseValue(const CsWidget& w, const char* t, int* out) {
    switch (w.kind) {
    case CS_TOGGLE: return parseToggle(t, out) ? nullptr : "expected on or off";
    case CS_CHOICE: {
        const char* const* list = words(w);
        for (int i = 0; list && i < w.count; i++)
            if (list[i] && strcasecmp(t, list[i]) == 0) return *out = i, nullptr;
        return "not one of the listed values";
    }
    case CS_NUMBER: return parseNumber(t, w, out);
    default: return "not a setting";
    }
}

bool obsoleteText(const CsWidget& w, const char* t) {
    return w.kind == CS_CHOICE && w.obsolete && strcasecmp(t, w.obsolete) == 0;
}

bool aliasText(const CsWidget& w, const char* t) {
    // An alias that points outside the list does not count, so the row's value stays in range.
    return w.kind == CS_CHOICE && w.alias && strcasecmp(t, w.alias) == 0 && w.aliasValue >= 0 &&
           w.aliasValue < w.count;
}

// The obsolete and alias texts of a choice row; 1 when the text was one.
int specialText(CsWidget& w, int tab, const char* t) {
    if (w.kind != CS_CHOICE) return 0;
    char shown[INPUT_CFG_SHOWN_ROOM];
    inputCfgShowText(t, strlen(t), 40, shown, sizeof shown);
    if (obsoleteText(w, t)) {
        const char* name = shownName(w, liveValue(w));
        // The row keeps its current value, and the save replaces the old word in the file.
        inputCfgRequestSave();
        fprintf(stderr, "settings: [%s] %s: \"%s\" is no longer offered, using %s\n", TAB_NAMES[tab], text(w.key),
                shown, name ? name : "the default");
        return 1;
    }
    if (aliasText(w, t)) {
        // The alias becomes the value it points to and is applied like a normal entry; the save
        // then writes that value's own word.
        w.value = w.aliasValue;
        inputCfgRequestSave();
        fprintf(stderr, "settings: [%s] %s: \"%s\" is not offered, using %s\n", TAB_NAMES[tab], text(w.key), shown,
                text(shownName(w, w.value)));
        if (w.apply) w.apply(w.value);
        return 1;
    }
    return 0;
}

// An entry for a live row: null when taken, else the reason.
const char* loadEntry(CsWidget& w, int tab, const char* t) {
    // This comes first because parseValue knows the listed words alone and would refuse an
    // obsolete or alias text that is not among them.
    if (specialText(w, tab, t)) return nullptr;
    int v = 0;
    const char* err = parseValue(w, t, &v);
    if (err) return err;
    w.value = v;
    // Applied without inputCfgPlayerChange, so loading does not count as a change by the player.
    if (w.apply) w.apply(v);
    return nullptr;
}

// Takes the waiting entries of a row that has just been added. Duplicates are all claimed, and the
// last slot that parses sets the value.
void claimEntries(CsWidget& w, int tab) {
    const char* section = rowSection(w, tab);
    bool found = false;
    for (Unclaimed& u : gUnclaimed) {
        // Sections match in any case, keys exactly.
        if (!u.used || strcasecmp(u.section, section) != 0 || strcmp(u.key, w.key) != 0) continue;
        u.used = 0;
        found = true;
        // A retired row claims its entry just to drop it.
        if (w.retired) continue;
        const char* err = loadEntry(w, tab, u.value);
        // The order matters: inputCfgFaultSaid is asked for real faults alone.
        if (!err || !inputCfgFaultSaid()) continue;
        char shown[INPUT_CFG_SHOWN_ROOM], place[INPUT_CFG_PLACE_ROOM];
        inputCfgShowText(u.value, strlen(u.value), 40, shown, sizeof shown);
        inputCfgFaultPlace(u.line, place, sizeof place);
        fprintf(stderr, "settings: %s[%s] %s: %s: %s\n", place, TAB_NAMES[tab], w.key, err, shown);
    }
    // Saves in two cases: a live row without an entry, so that the file gains one, and a retired
    // row with an entry, so that the file loses it. In the other two the file already fits.
    if (found == (w.retired != 0)) inputCfgRequestSave();
}

// Null for tab 0, for hidden rows and for numbers out of range; the callers turn that into -1, 0
// or empty text.
CsWidget* rowAt(int tab, int row) {
    if (!registrable(tab) || row < 0 || row >= gTabs[tab].count) return nullptr;
    return &gTabs[tab].rows[row];
}

void setWindow(int tab) {
    Tab& t = gTabs[tab];
    if (tab != CS_MODS_TAB || t.count <= CS_TAB_ROWS) {
        t.top = 0;
        return;
    }
    // The window moves no further than it must to hold the cursor. If 10 rows were in view with
    // top 0, cursor 10 would give top 1.
    if (t.cursor < t.top) t.top = t.cursor;
    if (t.cursor >= t.top + CS_TAB_ROWS) t.top = t.cursor - (CS_TAB_ROWS - 1);
    // Past this top the window would show empty places below the last row.
    int last = t.count - CS_TAB_ROWS;
    t.top = t.top < 0 ? 0 : t.top > last ? last : t.top;
}

void lowerText(char* s) {
    // tolower is undefined for negative values other than EOF, and a plain char can be negative.
    for (; *s; s++) *s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
}

// Visits the counting rows of tabs from..7, visible before hidden.
template <typename Fn>
void eachSaved(int from, Fn fn) {
    for (int tab = from; tab < CS_TAB_COUNT; tab++) {
        Tab& t = gTabs[tab];
        for (int i = 0; i < t.count + t.hiddenCount; i++) {
            CsWidget& w = visibleThenHidden(t, i);
            // A 0 from fn ends the whole walk, not just the current tab.
            if (w.key && !w.retired && fn(w, tab) == 0) return;
        }
    }
}

// Lower case lets extFormat compare section names with strcmp.
void sectionName(const CsWidget& w, int tab, char* out) {
    snprintf(out, CS_SECTION_MAX + 1, "%s", rowSection(w, tab));
    lowerText(out);
}

void valuesText(const CsWidget& w, char* out, size_t cap) {
    if (w.kind == CS_TOGGLE) {
        snprintf(out, cap, "on or off");
    } else if (w.kind == CS_NUMBER) {
        snprintf(out, cap, "a number from %d to %d", w.min, w.max);
    } else {
        size_t n = static_cast<size_t>(snprintf(out, cap, "one of"));
        const char* const* list = words(w);
        // snprintf returns the length it wanted, so n can pass cap; testing it first keeps cap - n
        // from wrapping round to a huge size. A word starts only while n is under 136, so a long
        // list is shortened in the comment.
        for (int i = 0; list && i < w.count && n < VALUES_TOKEN_STOP && n < cap; i++)
            n += static_cast<size_t>(snprintf(out + n, cap - n, "%s %s", i ? "," : "", text(list[i])));
    }
}

void fileValue(CsWidget& w, char* out, size_t cap) {
    int v = liveValue(w);
    const char* const* list = words(w);
    bool choice = w.kind == CS_CHOICE;
    // A hidden toggle, or a hidden choice whose value is out of range, is written as on or off.
    if (w.hidden && !(choice && inRange(w, v)))
        snprintf(out, cap, "%s", v ? "on" : "off");
    else if (choice && (w.hidden || w.tokens))
        snprintf(out, cap, "%s", list && inRange(w, v) ? text(list[v]) : "");
    else
        valueText(w, out, cap);
    // Words are read without regard to case, so lower case loses nothing.
    if (w.kind == CS_TOGGLE || choice) lowerText(out);
}

}  // namespace

// Stores a copy and returns the row's index, 0 for a hidden row or -1 when refused. The copy still
// uses the caller's key, names and tokens, so those have to outlive it.
int csWidgetAdd(int tab, const CsWidget* row) {
    if (!registrable(tab) || !row || row->kind < CS_ACTION || row->kind > CS_NUMBER) return -1;
    Tab& t = gTabs[tab];
    if (t.count >= tabCap(tab)) return -1;
    // A hidden row is looked up by key, so it needs one, and it has to be a toggle or a choice.
    if (row->hidden && ((row->kind != CS_TOGGLE && row->kind != CS_CHOICE) || !row->key ||
                        t.hiddenCount >= CS_HIDDEN_ROWS))
        return -1;
    int index = row->hidden ? 0 : t.count;
    CsWidget& w = row->hidden ? t.hidden[t.hiddenCount++] : t.rows[t.count++];
    w = *row;
    // A step of 0 would leave the value stuck, and a negative one would swap left and right.
    if (w.kind == CS_NUMBER && w.step < 1) w.step = 1;
    // An action has no value to save. Without a key, claiming and file writing both pass it over.
    if (w.kind == CS_ACTION) w.key = nullptr;
    // Claiming comes last because it may call apply at once, and the row has to be complete by
    // then.
    if (w.key) claimEntries(w, tab);
    return index;
}

const char* csTabName(int tab) { return tab >= 0 && tab < CS_TAB_COUNT ? TAB_NAMES[tab] : ""; }

int csTabRowCount(int tab) {
    if (tab == 0) return CS_CONTROLS_ROWS;
    return registrable(tab) ? gTabs[tab].count : 0;
}

int csTabPlaceholder(int tab) { return tab >= 0 && tab < CS_TAB_COUNT && csTabRowCount(tab) == 0; }

int csTabWindowTop(int tab) { return registrable(tab) ? gTabs[tab].top : 0; }

int csTabCursor(int tab) { return tab >= 0 && tab < CS_TAB_COUNT ? gTabs[tab].cursor : 0; }

void csTabSetCursor(int tab, int row) {
    if (tab < 0 || tab >= CS_TAB_COUNT) return;
    // Rows out of range wrap: with 5 rows, -1 becomes 4 and 5 becomes 0. An empty tab gets 0.
    gTabs[tab].cursor = csWrap(row, 0, csTabRowCount(tab));
    setWindow(tab);
}

int csRowKind(int tab, int row) {
    // On tab 0 kind 0 is a binding row and 1 the reset and back rows. These are not CS_ kinds, so
    // callers have to look at the tab first.
    if (tab == 0) return row < 0 || row >= CS_CONTROLS_ROWS ? -1 : row <= 10 ? 0 : 1;
    CsWidget* w = rowAt(tab, row);
    return w ? w->kind : -1;
}

int csRowSlot(int row) { return row >= 0 && row <= 10 ? CONTROL_SLOTS[row] : -1; }

CsWidget* csRow(int tab, int row) { return rowAt(tab, row); }

int csRowLabel(int tab, int row, char* buf, int cap) {
    if (tab == 0) {
        const char* s = row == 11 ? "Reset to defaults" : row == 12 ? "Back" : nullptr;
        if (csRowSlot(row) >= 0) s = BUTTON_LABELS[csRowSlot(row)];
        return copyFit(text(s), buf, cap);
    }
    CsWidget* w = rowAt(tab, row);
    return copyFit(w ? text(w->label) : "", buf, cap);
}

int csRowDesc(int tab, int row, char* buf, int cap) {
    if (tab == 0) {
        const char* s = row == 11 ? "Restores the shown device's defaults." : row == 12 ? "Closes the menu." : nullptr;
        if (csRowSlot(row) >= 0) s = "Press Confirm then the new button.";
        return copyFit(text(s), buf, cap);
    }
    CsWidget* w = rowAt(tab, row);
    return copyFit(w ? text(w->desc) : "", buf, cap);
}

int csRowValue(int tab, int device, int row, char* buf, int cap) {
    char out[320] = "";
    if (tab == 0) {
        int slot = csRowSlot(row);
        if (slot >= 0) {
            // The prompt shows just in the row whose slot and device are being captured; the other
            // rows keep showing their binding.
            if (inputCapState() == INPUT_CAP_WAITING && inputCapDevice() == device && inputCapButton() == slot) {
                snprintf(out, sizeof out, "%s", device == INPUT_DEV_KEYBOARD ? "Press a key..." : "Press a button...");
            } else {
                InputCfg cfg;
                inputCfgCurrent(&cfg);
                int* code = inputCfgSlot(&cfg, device, slot);
                int named = !code ? 0
                            : device == INPUT_DEV_KEYBOARD ? inputCfgKeyName(*code, out, sizeof out)
                                                           : inputCfgPadName(*code, out, sizeof out);
                // A missing slot, a failed name lookup and an empty name all show the same word.
                if (!named || !out[0]) snprintf(out, sizeof out, "NONE");
            }
        }
        return copyFit(out, buf, cap);
    }
    CsWidget* w = rowAt(tab, row);
    if (w) valueText(*w, out, sizeof out);
    return copyFit(out, buf, cap);
}

int csRowFraction(int tab, int row) {
    CsWidget* w = rowAt(tab, row);
    // -1 means there is no bar to draw. An empty range would also divide by zero below.
    if (!w || w->kind != CS_NUMBER || w->min >= w->max) return -1;
    // 64 bits, since a wide range times 1000 can pass int. In a range from 0 to 200 the value 50
    // gives 250.
    long long v = liveValue(*w);
    return static_cast<int>((v - w->min) * 1000 / (static_cast<long long>(w->max) - w->min));
}

int csWidgetGet(int tab, int row) {
    CsWidget* w = rowAt(tab, row);
    return w ? liveValue(*w) : -1;
}

int csWidgetSet(int tab, int row, int value) {
    CsWidget* w = rowAt(tab, row);
    if (!w) return -1;
    int old = liveValue(*w);
    int v = old;
    // The value is brought into range by kind: a toggle takes any nonzero as on, a choice wraps,
    // so 4 of 4 becomes 0, and a number is clamped. An action keeps its value.
    if (w->kind == CS_TOGGLE) v = value != 0;
    if (w->kind == CS_CHOICE) v = csWrap(value, 0, w->count);
    if (w->kind == CS_NUMBER) v = value < w->min ? w->min : value > w->max ? w->max : value;
    // An unchanged value is neither applied nor reported. A row without a key is applied, but
    // there is nothing to save for it.
    if (v != old) {
        w->value = v;
        if (w->apply) w->apply(v);
        if (w->key) inputCfgPlayerChange();
    }
    return w->value;
}

int widgetStep(CsWidget* row, int tab, int index, int direction) {
    if (!row) return 0;
    // An action with a step handler counts as changed whatever the handler does, as it has no
    // value to compare.
    if (row->kind == CS_ACTION) {
        if (!row->stepId) return 0;
        row->stepId(row->id, direction);
        return 1;
    }
    int old = liveValue(*row);
    int want = old;
    if (row->kind == CS_TOGGLE) want = !old;
    // This may leave the list at either end; csWidgetSet wraps it.
    if (row->kind == CS_CHOICE) want = old + direction;
    if (row->kind == CS_NUMBER) {
        // 64 bits keep the sum from overflowing near the ends of int. Value 9 with step 5 and max
        // 10 gives 14, then 10.
        long long v = static_cast<long long>(old) + static_cast<long long>(direction) * row->step;
        want = v < row->min ? row->min : v > row->max ? row->max : static_cast<int>(v);
    }
    // 0 when the value stayed, so a number already at its limit makes no sound.
    return csWidgetSet(tab, index, want) != old;
}

// Searches the hidden rows too. -1 means no such row, but a number row whose range includes -1 can
// return it as well.
int csWidgetValueByKey(int tab, const char* key) {
    if (!registrable(tab) || !key) return -1;
    Tab& t = gTabs[tab];
    for (int i = 0; i < t.count + t.hiddenCount; i++) {
        CsWidget& w = visibleThenHidden(t, i);
        if (w.key && strcmp(w.key, key) == 0) return liveValue(w);
    }
    return -1;
}

// Cursors and entries still waiting go along with the rows.
void csWidgetsClear() {
    memset(gTabs, 0, sizeof gTabs);
    memset(gUnclaimed, 0, sizeof gUnclaimed);
}

int csWrap(int cursor, int delta, int count) {
    if (count <= 0) return 0;
    // The remainder keeps the sign of the sum: row 0 with delta -1 and 13 rows gives -1, and
    // adding 13 makes it 12. 64 bits keep the sum itself from overflowing.
    long long v = (static_cast<long long>(cursor) + delta) % count;
    return static_cast<int>(v < 0 ? v + count : v);
}

void csSettingsInstall() {
    // Static, so that the address handed over stays valid after the return.
    static const InputCfgExt ext = {extFormat, extOwns, extEntry, extTakes};
    inputCfgSetExt(&ext);
}

void csSettingsReportUnknown(void (*log)(const char* line)) {
    for (Unclaimed& u : gUnclaimed) {
        if (!u.used) continue;
        // The slot is freed even when nothing is logged, so a row added after this finds no entry.
        u.used = 0;
        char key[INPUT_CFG_SHOWN_ROOM], place[INPUT_CFG_PLACE_ROOM];
        char line[INPUT_CFG_PLACE_ROOM + INPUT_CFG_SHOWN_ROOM + CS_SECTION_MAX + 64];
        inputCfgShowText(u.key, strlen(u.key), CS_KEY_MAX, key, sizeof key);
        inputCfgFaultPlace(u.line, place, sizeof place);
        snprintf(line, sizeof line, "%s[%s] %s: unknown setting, ignored", place, u.section, key);
        if (log && inputCfgFaultSaid()) log(line);
    }
    // The last of the file's faults are in: the count of those not said.
    inputCfgFaultsTell();
}

// A section belongs here when it is the name of a tab from 1 on or the own section of a row. The
// second kind is known only once that row has been added.
int extOwns(const char* section) {
    if (!section) return 0;
    for (int tab = 1; tab < CS_TAB_COUNT; tab++) {
        if (strcasecmp(section, TAB_NAMES[tab]) == 0) return 1;
        Tab& t = gTabs[tab];
        for (int i = 0; i < t.count + t.hiddenCount; i++) {
            CsWidget& w = visibleThenHidden(t, i);
            if (w.section && strcasecmp(section, w.section) == 0) return 1;
        }
    }
    return 0;
}

namespace {

// The row that keeps key in section, and its tab; null when none does.
CsWidget* rowOf(const char* section, const char* key, int* tabOut) {
    for (int tab = 1; tab < CS_TAB_COUNT; tab++) {
        Tab& t = gTabs[tab];
        for (int i = 0; i < t.count + t.hiddenCount; i++) {
            CsWidget& w = visibleThenHidden(t, i);
            if (!w.key || strcmp(w.key, key) != 0 || strcasecmp(rowSection(w, tab), section) != 0) continue;
            *tabOut = tab;
            return &w;
        }
    }
    return nullptr;
}

}  // namespace

const char* extEntry(const char* section, const char* key, const char* value) {
    if (!extOwns(section)) return "unknown section";
    int tab = 0;
    if (CsWidget* w = rowOf(section, key, &tab)) {
        if (w->retired) {
            // The save drops the retired row's entry from the file.
            inputCfgRequestSave();
            return nullptr;
        }
        // The row exists already, so its entry is loaded right away instead of waiting.
        return loadEntry(*w, tab, value);
    }
    // No row has this key yet, so the entry waits for claimEntries. Two entries with the same key
    // take a slot each.
    for (Unclaimed& u : gUnclaimed) {
        if (u.used) continue;
        u.used = 1;
        u.line = inputCfgLineAt();
        snprintf(u.section, sizeof u.section, "%s", section);
        snprintf(u.key, sizeof u.key, "%s", key);
        snprintf(u.value, sizeof u.value, "%s", value);
        return nullptr;
    }
    return "too many unknown entries";
}

// What loadEntry would take, without taking it: a retired row's entry is
// taken to be dropped, and an obsolete or alias text to be written anew.
int extTakes(const char* section, const char* key, const char* value) {
    int tab = 0, v = 0;
    const CsWidget* w = section && key && value && extOwns(section) ? rowOf(section, key, &tab) : nullptr;
    if (!w) return 0;
    // parseValue returns null on success, hence the negation; the parsed number is thrown away.
    return w->retired || obsoleteText(*w, value) || aliasText(*w, value) || !parseValue(*w, value, &v);
}

// Writes the saved rows as text grouped by section and returns its length. -1 means that something
// did not fit, and buf may then hold part of the text.
int extFormat(char* buf, int cap) {
    if (!buf || cap <= 0) return -1;
    // Every section the rows name is written, however many there are.
    std::vector<std::string> written;
    int len = 0;
    bool ok = true;
    buf[0] = 0;
    auto put = [&](const char* s, int limit) {
        int n = static_cast<int>(strlen(s));
        // n has to be smaller than the room left, which keeps a place for the ending zero.
        if (n > limit || n >= cap - len) return ok = false;
        memcpy(buf + len, s, static_cast<size_t>(n) + 1);
        len += n;
        return true;
    };
    // The first row of a section opens it, and the inner walk then gathers that section's rows
    // from this tab on. Earlier tabs cannot hold one, or the section would have been opened there.
    eachSaved(1, [&](CsWidget& opener, int openTab) {
        char name[CS_SECTION_MAX + 1];
        sectionName(opener, openTab, name);
        for (const std::string& done : written)
            if (done == name) return 1;
        written.emplace_back(name);
        char head[CS_SECTION_MAX + 5];
        snprintf(head, sizeof head, "\n[%s]\n", name);
        if (!put(head, INT_MAX)) return 0;
        eachSaved(openTab, [&](CsWidget& w, int tab) {
            char mine[CS_SECTION_MAX + 1], values[200], value[320], entry[ENTRY_MAX + 2];
            sectionName(w, tab, mine);
            if (strcmp(mine, name) != 0) return 1;
            // The row's comment is preferred, then a description that is not empty, then the
            // label.
            const char* comment = w.comment ? w.comment : w.desc && w.desc[0] ? w.desc : text(w.label);
            valuesText(w, values, sizeof values);
            fileValue(w, value, sizeof value);
            int n = snprintf(entry, sizeof entry, "; %s Values: %s.\n%s = %s\n", comment, values, w.key, value);
            // snprintf gives the full length even when it cuts, so an entry over 319 characters is
            // noticed here and fails the whole text instead of being written short.
            if (n > ENTRY_MAX) return static_cast<int>(ok = false);
            return static_cast<int>(put(entry, ENTRY_MAX));
        });
        return ok ? 1 : 0;
    });
    return ok ? len : -1;
}
