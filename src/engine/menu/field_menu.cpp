// The field-menu strip: three panels open one after another (title and first
// page, options and second page, money and third page), the cursor picks an
// option, the panels close in the reverse order, and a pick that switches
// modes fades the screen out through six pictures first.
#include "engine/field_menu.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"
#include "pc/mod_stage_field.h"
#include "shared/menu_sounds.h"

namespace {

enum : int32_t {
    BUTTON_UP = 4,
    BUTTON_DOWN = 6,
    BUTTON_CONFIRM = 13,
    BUTTON_CANCEL = 14,
    PANEL_DURATION = 10,
    PANEL_SHEET_FILE = 646,
    PAGE_STEP = 46,
    OPTION_X = 189,
    OPTION_Y = 49,
    OPTION_STEP = 14,
    CURSOR_X = 176,
    STRING_TITLE = 19,
    STRING_MONEY = 5,
    STRING_EMPTY_SLOT = 12,
    GREYED_PALETTE = 7,
    FADE_TIME = 2,
    FADE_DONE = 6,
    FADE_WAIT = 7,
    ZONE_LAST = 0x2D7,
    ZONE_SECOND = 624,
};

FieldMenu* menuOf(Task* task) { return reinterpret_cast<FieldMenu*>(task); }
// The children area that createFieldMenu reserves, seen as named window pointers. A slot can hold
// null when a window could not be made, hence the checks where they are used.
FieldMenuWindows* windowsOf(Task** children) { return reinterpret_cast<FieldMenuWindows*>(children); }
const uint8_t* menuText() { return FILE_CACHE.load(FIELD_MENU_TEXT_FILE + LANGUAGE); }

// `logical` is a button role that PAD maps to a bit. The mask keeps the shift inside the 16-bit
// word.
bool pressed(uint16_t bits, int32_t logical) { return (bits >> (PAD.getButtonBit(0, logical) & 15)) & 1; }
// Held buttons repeat here. Confirm and cancel test fresh presses alone, so holding them does not
// answer twice.
bool moved(int32_t logical) { return pressed(PAD.getPressed(0) | PAD.getRepeated(0), logical); }

bool inFieldMenu() { return GAME.funcs.getMode() == FIELD_MENU_MODE; }

void setVisible(TextWindow* w, int32_t visible) {
    if (w) w->setVisible(w, (uint8_t)visible);
}

void showString(TextWindow* w, int32_t string) {
    if (!w) return;
    if (const uint8_t* table = menuText()) w->setString(w, table, string);
    w->setVisible(w, 1);
}

void showNumber(TextWindow* w, int32_t value) {
    if (!w) return;
    w->setNumber(w, 0, value);
    w->setRightAlign(w, 1);
    w->setVisible(w, 1);
}

TextWindow* makeWindow(const FieldMenu* m, int16_t style, int32_t x, int32_t y) {
    return createTextWindow((int16_t)m->layerId, style, (int16_t)x, (int16_t)y);
}

// True whenever the panel's fade is at rest, so the closing steps use it as the test for fully
// closed as well.
bool opened(const PanelAnim& p) { return !p.active; }

// Moves on while closing: the step keeps the outcome.
void closingSubstate(Task* task, int32_t substate) {
    task->substate = substate;
    task->counter = 0;
}

// Starts all three fades in the same call; runStrip then waits on them one panel per substate.
void startPanels(FieldMenu* m, int32_t open) {
    for (PanelAnim& p : m->panels) menuStartFade(&p, open);
}

SpriteDrawer* bindDrawer(const FieldMenu* m) {
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(m->layerId, m->depth);
    SPRITE_DRAWER->setTexture(320, 0);
    SPRITE_DRAWER->setFollowScroll(0);
    return SPRITE_DRAWER;
}

struct PanelPiece {
    int32_t frame, x, y, pivotX, pivotY;
};

void drawPiece(SpriteDrawer* d, const uint8_t* sheet, int32_t level, const PanelPiece& p) {
    // The first scale follows the level, so a panel at half level is drawn at half of that scale
    // around its pivot. The clamp keeps a level above the maximum from overstretching the piece.
    d->setScale(level < PANEL_LEVEL_MAX ? level : PANEL_LEVEL_MAX, PANEL_LEVEL_MAX, PANEL_LEVEL_MAX);
    d->setPivot(p.pivotX, p.pivotY);
    d->draw(sheet, p.frame, p.x, p.y);
}

void drawPanels(FieldMenu* m) {
    // Fades advance before the sheet is looked up: runStrip waits for them to end and would stay
    // stuck if a missing sheet stopped them.
    for (PanelAnim& p : m->panels) menuUpdateFade(&p);
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(PANEL_SHEET_FILE, 0));
    if (!sheet) return;
    SpriteDrawer* d = bindDrawer(m);
    // Panel 1 uses frame 28 for five options and frame 27 when the extra option makes six.
    const PanelPiece boxes[FIELD_MENU_PANELS] = {
        {24, 34, 13, 320, 25}, {28 - m->extraOption, 168, 40, 320, 82}, {26, 0, 158, 0, 168}};
    for (int32_t j = 0; j < FIELD_MENU_PANELS; j++) {
        const int32_t level = m->panels[j].level;
        if (level == 0) continue;
        // Each page sits 46 lower than the one before: panel 2 gets y 109 and pivot 129.
        const int32_t y = 17 + PAGE_STEP * j, pivotY = 37 + PAGE_STEP * j;
        drawPiece(d, sheet, level, {21, 0, y, 0, pivotY});
        drawPiece(d, sheet, level, {23, 0, y, 0, pivotY});
        drawPiece(d, sheet, level, boxes[j]);
    }
}

// Hides the third page and the money at once; substates 4 and 5 take away the second and the first
// page.
void closeStrip(FieldMenu* m, FieldMenuWindows* w) {
    startPanels(m, 0);
    showPartnerPage(w, 2, 0);
    showFieldMenuMoney(w, 0);
    if (Cursor* c = w->cursor) c->setVisible(c, 0);
    closingSubstate(&m->task, 4);
}

// Substates 0 to 2 bring up the text, 3 waits for the player, 4 to 6 close the strip. Apart from
// 3, a substate first waits for its panel to come to rest. At the end `step`, set by
// chooseFieldMenuOption, decides how the strip goes away.
void runStrip(FieldMenu* m, FieldMenuWindows* w) {
    Task* task = &m->task;
    switch (task->substate) {
        case 0:
            if (!opened(m->panels[0])) return;
            showPartnerPage(w, 0, 1);
            showString(w->title, STRING_TITLE);
            SOUND.playSound(PANEL_OPEN_SOUND);
            task->setSubstate(task, 1);
            return;
        case 1:
            if (!opened(m->panels[1])) return;
            showPartnerPage(w, 1, 1);
            showFieldMenuOptions(m, w, 1);
            SOUND.playSound(PANEL_OPEN_SOUND);
            task->setSubstate(task, 2);
            return;
        case 2:
            if (!opened(m->panels[2])) return;
            showPartnerPage(w, 2, 1);
            showFieldMenuMoney(w, 1);
            if (Cursor* c = w->cursor) c->setVisible(c, 1);
            task->setSubstate(task, 3);
            return;
        case 3: chooseFieldMenuOption(m, w); return;
        case 4:
            if (!opened(m->panels[2])) return;
            showPartnerPage(w, 1, 0);
            showFieldMenuOptions(m, w, 0);
            SOUND.playSound(PANEL_CLOSE_SOUND);
            closingSubstate(task, 5);
            return;
        case 5:
            if (!opened(m->panels[1])) return;
            showPartnerPage(w, 0, 0);
            setVisible(w->title, 0);
            SOUND.playSound(PANEL_CLOSE_SOUND);
            closingSubstate(task, 6);
            return;
        default:
            if (!opened(m->panels[0])) return;
            // 1 ends the menu here. Otherwise the fade-out begins, timed from now.
            if (task->step == 1) {
                task->setState(task, TASK_DESTROY);
                return;
            }
            task->setState(task, TASK_LEAVING);
            m->time = GFX.funcs.getTime();
            return;
    }
}

}  // namespace

FieldMenuChoice FIELD_MENU_CHOICE;

// String numbers by row. The first row serves five options; its trailing 0 is not shown because
// `count` stops before it.
const int16_t FIELD_MENU_OPTIONS[2][FIELD_MENU_MAX_OPTIONS] = {{6, 7, 8, 9, 10, 0}, {6, 7, 8, 9, 10, 11}};
// Row 0 is the name, rows 1 to 5 the stat labels, rows 6 to 10 their values, placed for the first
// page; the other pages add 46 per page to y. The string of a value row is the placeholder for an
// empty party place.
const WindowPos FIELD_MENU_LAYOUT[FIELD_MENU_LAYOUT_ROWS] = {
    {12, 55, 19}, {1, 16, 28},  {2, 16, 37},  {4, 61, 37},  {3, 16, 46},  {4, 61, 46},
    {13, 44, 28}, {14, 59, 37}, {14, 94, 37}, {14, 59, 46}, {14, 94, 46},
};
const int16_t PAGE_STATS[FIELD_MENU_PAGE_STATS] = {0, 2, 3, 4, 5};
const int16_t FIELD_MENU_SPRITES[FIELD_MENU_FADE_PICTURES] = {29, 30, 31, 32, 33, 34};

Task* createFieldMenu(int32_t layerId, int32_t cursor) {
    Task* task = createTask(updateFieldMenu, sizeof(FieldMenu), (int32_t)sizeof(FieldMenuWindows));
    if (!task) return nullptr;
    FieldMenu* m = menuOf(task);
    m->layerId = layerId;
    m->depth = 1;
    m->cursor = cursor;
    return task;
}

// runStrip comes before drawPanels, so when it changes the state the panels are still drawn once
// more, and the new state is acted on at the next update.
void updateFieldMenu(Task* task, Task** children) {
    FieldMenu* m = menuOf(task);
    FieldMenuWindows* w = windowsOf(children);
    switch (task->state) {
        case TASK_FIRST: openFieldMenu(m, w); return;
        case TASK_RUNNING:
            runStrip(m, w);
            drawPanels(m);
            return;
        case TASK_LEAVING:
            stepFieldMenuFade(m);
            drawFieldMenuFade(m);
            return;
        default: return;
    }
}

void openFieldMenu(FieldMenu* m, FieldMenuWindows* w) {
    m->task.setState(&m->task, TASK_RUNNING);
    for (PanelAnim& p : m->panels) p.duration = PANEL_DURATION;
    startPanels(m, 1);
    // The lookup may give no counter, which is treated like a count of 0.
    const int8_t* extra = pcItemCountRef(FIELD_MENU_EXTRA_ITEM);
    m->extraOption = extra && *extra > 0 ? 1 : 0;
    FIELD_MENU_CHOICE.extra = m->extraOption;
    // Five fixed options plus the extra one. The cursor limit and createFieldMenuWindows both
    // depend on this count, so it is set before them.
    m->count = m->extraOption + 5;
    // The menu comes back to the strip on the row of the screen just shown;
    // a screen the strip does not offer (the scene setting, opened by a
    // caller's choice) leaves its cursor on the last row, not below the list.
    if (m->cursor >= m->count) m->cursor = m->count - 1;
    m->option2Enabled = getFieldZone() >= 0 ? 1 : 0;
    createFieldMenuWindows(m, w);
}

void createFieldMenuWindows(FieldMenu* m, FieldMenuWindows* w) {
    w->title = makeWindow(m, 1, 152, 19);
    for (int32_t i = 0; i < m->count; i++) w->options[i] = makeWindow(m, 1, OPTION_X, OPTION_Y + OPTION_STEP * i);
    w->cursor = createCursor((int16_t)m->layerId, 0, CURSOR_X, (int16_t)(OPTION_Y + OPTION_STEP * m->cursor));
    // Hidden until the third panel is up, when the player can choose.
    if (w->cursor) w->cursor->setVisible(w->cursor, 0);
    w->moneyLabel = makeWindow(m, 3, 70, 166);
    w->money = makeWindow(m, 3, 66, 166);
    for (int32_t j = 0; j < FIELD_MENU_PAGES; j++) {
        PartnerPage& p = w->pages[j];
        const int32_t dy = PAGE_STEP * j;
        const WindowPos* at = FIELD_MENU_LAYOUT;
        p.name = makeWindow(m, 1, at[0].x, at[0].y + dy);
        for (int32_t i = 0; i < FIELD_MENU_PAGE_STATS; i++) {
            p.labels[i] = makeWindow(m, 3, at[1 + i].x, at[1 + i].y + dy);
            p.values[i] = makeWindow(m, 3, at[6 + i].x, at[6 + i].y + dy);
        }
    }
}

// `page` is also the party place. An empty place shows its own text and a placeholder per stat,
// without the labels.
void showPartnerPage(FieldMenuWindows* w, int32_t page, int32_t show) {
    PartnerPage& p = w->pages[page];
    if (!show) {
        setVisible(p.name, 0);
        for (int32_t i = 0; i < FIELD_MENU_PAGE_STATS; i++) {
            setVisible(p.labels[i], 0);
            setVisible(p.values[i], 0);
        }
        return;
    }
    const int32_t partner = GAME.funcs.getPartyMember(page);
    if (partner < 0) {
        showString(p.name, STRING_EMPTY_SLOT);
        for (int32_t i = 0; i < FIELD_MENU_PAGE_STATS; i++) {
            showString(p.values[i], FIELD_MENU_LAYOUT[6 + i].string);
            // showString leaves the alignment alone, unlike showNumber, so it is set here to line
            // up with the numbers of filled pages.
            if (TextWindow* v = p.values[i]) v->setRightAlign(v, 1);
        }
        return;
    }
    PartnerTotals totals = {};
    GAME.funcs.computeStats(partner, &totals);
    if (TextWindow* name = p.name) {
        if (const PartnerStats* stats = GAME.funcs.getPartnerStats(partner)) name->setText(name, (const uint8_t*)stats->name);
        name->setVisible(name, 1);
    }
    for (int32_t i = 0; i < FIELD_MENU_PAGE_STATS; i++) {
        showString(p.labels[i], FIELD_MENU_LAYOUT[1 + i].string);
        showNumber(p.values[i], totals.stats[PAGE_STATS[i]]);
    }
}

void showFieldMenuOptions(FieldMenu* m, FieldMenuWindows* w, int32_t show) {
    for (int32_t i = 0; i < m->count; i++) {
        if (!show) {
            setVisible(w->options[i], 0);
            continue;
        }
        showString(w->options[i], FIELD_MENU_OPTIONS[m->extraOption][i]);
        // Greyed when getFieldZone gave -1; chooseFieldMenuOption refuses the same row.
        if (i == 2 && !m->option2Enabled)
            if (TextWindow* o = w->options[i]) o->setPalette(o, GREYED_PALETTE);
    }
}

void showFieldMenuMoney(FieldMenuWindows* w, int32_t show) {
    if (!show) {
        setVisible(w->moneyLabel, 0);
        setVisible(w->money, 0);
        return;
    }
    showString(w->moneyLabel, STRING_MONEY);
    showNumber(w->money, GAME.money);
}

// The cursor stops at both ends. A move returns at once, so a confirm pressed in the same update
// is dropped; a push against an end is no move and lets confirm or cancel through.
void chooseFieldMenuOption(FieldMenu* m, FieldMenuWindows* w) {
    Task* task = &m->task;
    const int32_t was = m->cursor;
    if (moved(BUTTON_UP)) {
        if (m->cursor > 0) m->cursor--;
    } else if (moved(BUTTON_DOWN)) {
        if (m->cursor < m->count - 1) m->cursor++;
    }
    if (m->cursor != was) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        if (Cursor* c = w->cursor) c->setPos(c, CURSOR_X, OPTION_Y + OPTION_STEP * m->cursor);
        return;
    }
    const uint16_t bits = PAD.getPressed(0);
    if (pressed(bits, BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        if (m->cursor == 2 && !m->option2Enabled) return;
        // `step` 0 makes runStrip fade out and switch modes, 1 just removes the strip. In the
        // field menu mode a confirm therefore sets 1 and requests no new mode, while from another
        // mode it sets 0 and leads into the field menu.
        task->setStep(task, inFieldMenu() ? 1 : 0);
        FIELD_MENU_CHOICE.option = m->cursor;
        closeStrip(m, w);
    } else if (pressed(bits, BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        // The reverse of a confirm: cancelling in the field menu mode fades back to the field,
        // elsewhere it just closes the strip.
        task->setStep(task, inFieldMenu() ? 0 : 1);
        closeStrip(m, w);
    }
}

void stepFieldMenuFade(FieldMenu* m) {
    Task* task = &m->task;
    const int32_t now = GFX.funcs.getTime();
    if (now - m->time < FADE_TIME) return;
    m->time = now;
    const int32_t sub = task->substate;
    if (sub < FADE_DONE) {
        // Pictures 0-2 fade over palette rows 0-7, pictures 3-5 over 8-15.
        if (++m->fadeRow <= (sub < 3 ? 7 : 15)) return;
        const int32_t next = sub + 1;
        task->setSubstate(task, next);
        // Pictures 1 and 2 start at row 0 and pass on after row 7, eight steps each; pictures 3 to
        // 5 start at row 8 and pass on after row 15.
        m->fadeRow = next == FADE_DONE ? 15 : next >= 3 ? 8 : 0;
        return;
    }
    // FADE_WAIT stops here, so the mode is requested once and the finished pictures stay up.
    if (sub != FADE_DONE) return;
    if (inFieldMenu()) {
        GAME.funcs.requestMode(GAME.fieldMode, 0);
    } else {
        GAME.funcs.requestMode(FIELD_MENU_MODE, 0);
        FIELD_MENU_CHOICE.option = m->cursor;
    }
    task->setSubstate(task, FADE_WAIT);
}

void drawFieldMenuFade(FieldMenu* m) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(PANEL_SHEET_FILE, 0));
    if (!sheet) return;
    SpriteDrawer* d = bindDrawer(m);
    const int32_t sub = m->task.substate;
    for (int32_t j = 0; j <= sub && j < FIELD_MENU_FADE_PICTURES; j++) {
        // Earlier pictures rest at their last row. In substate 4, pictures 0 to 2 use row 7,
        // picture 3 uses row 15 and picture 4 the moving fadeRow.
        d->setClutRow(j == sub ? m->fadeRow : j < 3 ? 7 : 15);
        d->draw(sheet, FIELD_MENU_SPRITES[j], 0, 0);
    }
}

// Gives 0 below mode 624, 1 from there to 726, and -1 from 727 (0x2D7) on, which switches off
// option 2. Within the field menu the field mode behind it is judged, not the menu's own.
int32_t getFieldZone() {
    int32_t mode = GAME.funcs.getMode();
    if (mode == FIELD_MENU_MODE) mode = GAME.fieldMode;
    mode = pcModeAsOriginal(mode);
    if (mode >= ZONE_LAST) return -1;
    return mode >= ZONE_SECOND ? 1 : 0;
}
