// The options screen's rows: the store the row modules register into, the
// value rules of the four row kinds, the texts the screen shows, and the
// option sections of settings.ini (through the settings file's extension).
#pragma once

#include <cstdint>

enum {
    CS_ACTION = 1,
    CS_TOGGLE = 2,
    CS_CHOICE = 3,
    CS_NUMBER = 4,
};

enum {
    CS_TAB_COUNT = 8,
    CS_TAB_ROWS = 14,
    CS_MODS_TAB = 7,
    CS_MODS_ROWS = 66,
    CS_HIDDEN_ROWS = 4,
    CS_CONTROLS_ROWS = 13,
    CS_UNCLAIMED = 64,
    CS_SECTION_MAX = 23,
    CS_KEY_MAX = 39,
    CS_VALUE_MAX = 63,
    // The characters the line below the rows has room for: a longer
    // description is not shown.
    CS_DESC_MAX = 63,
};

// One options row. The texts and tables it points to live for the whole run.
struct CsWidget {
    int kind;
    const char* label;
    const char* desc;
    const char* key;      // null: not saved
    const char* comment;  // written above the key; desc, then label serve when null
    const char* const* names;
    int count;
    int min, max, step;
    int value;
    void (*apply)(int value);
    int (*read)();  // live value; an answer outside the row's range keeps the stored one
    const char* obsolete;
    const char* const* tokens;  // settings-file words of the choices; names serve when null
    const char* alias;
    int aliasValue;
    int hidden;
    int retired;
    const char* section;  // null: the tab's name
    const char* (*text)();
    int id;
    void (*applyId)(int id, int unused);
    const char* (*textId)(int id);
    void (*stepId)(int id, int direction);
};

int csWidgetAdd(int tab, const CsWidget* row);
const char* csTabName(int tab);
int csTabRowCount(int tab);
int csTabPlaceholder(int tab);
int csTabWindowTop(int tab);
int csTabCursor(int tab);
// Moves a tab's cursor (wrapped into its rows) and recomputes the Mods window.
void csTabSetCursor(int tab, int row);
int csRowKind(int tab, int row);
int csRowSlot(int row);
// The visible row of tabs 1..7, null for none.
CsWidget* csRow(int tab, int row);
int csRowLabel(int tab, int row, char* buf, int cap);
int csRowDesc(int tab, int row, char* buf, int cap);
int csRowValue(int tab, int device, int row, char* buf, int cap);
int csRowFraction(int tab, int row);
int csWidgetGet(int tab, int row);
int csWidgetSet(int tab, int row, int value);
int widgetStep(CsWidget* row, int tab, int index, int direction);
int csWidgetValueByKey(int tab, const char* key);
void csWidgetsClear();
int csWrap(int cursor, int delta, int count);
void csSettingsInstall();
void csSettingsReportUnknown(void (*log)(const char* line));

// The settings file's extension.
int extOwns(const char* section);
const char* extEntry(const char* section, const char* key, const char* value);
int extTakes(const char* section, const char* key, const char* value);
int extFormat(char* buf, int cap);
