// The item menu: the held items usable in battle (effect flag 0x02), seven to
// a page, with description and the count held.
#include "battle/battle_mode/menu.h"
#include "engine/heap.h"
#include "engine/items.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"

namespace {

// The name windows take one child slot per row from W_NAMES on, so W_NAMES must stay the last
// named slot. With seven rows the total is 6 + 7 = 13, and the task is created with room for
// exactly that many.
enum ItemWindow { W_CURSOR, W_PREV, W_NEXT, W_COUNT_LABEL, W_COUNT, W_MESSAGE, W_NAMES, ITEM_CHILDREN = W_NAMES + ITEM_PAGE_ROWS };
enum { HELD_LIST = 1, USABLE_IN_BATTLE = 0x02 };

// Tests the flag in the first byte of the item's data. An id without info or without data counts
// as not usable, so it never reaches the menu.
bool usableInBattle(int32_t id) {
    const ItemInfo* info = ITEM_FUNCS.get(id);
    return info && info->data && (*(const uint8_t*)info->data & USABLE_IN_BATTLE);
}

// Works in two passes over the held ids, one to count and one to fill, so that the heap block has
// exactly the size needed. Both passes end at the first id of 0, which closes the list.
void buildList(ItemMenu* m) {
    int32_t held[ITEM_LIST_MAX + 1] = {};
    const int32_t n = ITEM_FUNCS.list(HELD_LIST, held);
    for (int32_t i = 0; i < n && i < ITEM_HELD_MAX; i++) m->items[i] = (int16_t)held[i];
    int32_t count = 0;
    for (int32_t i = 0; i < ITEM_HELD_MAX && m->items[i] != 0; i++) count += usableInBattle(m->items[i]);
    m->count = count;
    if (count != 0) {
        // The menu owns this block; the update function frees it when the task is destroyed.
        m->usable = (int16_t*)HEAP.alloc(count * (int32_t)sizeof(int16_t), HEAP_TAG_MODE);
        if (!m->usable) {
            // A failed allocation turns into an empty menu. Every read of `usable` is behind a
            // check against `count`, so the null pointer is not followed.
            m->count = 0;
        } else {
            int32_t k = 0;
            for (int32_t i = 0; i < ITEM_HELD_MAX && m->items[i] != 0 && k < count; i++)
                if (usableInBattle(m->items[i])) m->usable[k++] = m->items[i];
        }
    }
    // Rounds up: 15 items at seven a page give (15 + 6) / 7 = 3 pages. An empty list gives 0,
    // which switches paging off.
    m->pageCount = (m->count + ITEM_PAGE_ROWS - 1) / ITEM_PAGE_ROWS;
}

// The last page may be short: with 15 items, page 2 has 15 - 14 = 1 row. An empty list yields 0,
// which the caller must handle.
int32_t rowsOnPage(const ItemMenu* m) {
    const int32_t left = m->count - ITEM_PAGE_ROWS * m->page;
    return left < ITEM_PAGE_ROWS ? left : ITEM_PAGE_ROWS;
}

void drawItemMenu(const ItemMenu* m) {
    for (int32_t row = 0; row < ITEM_PAGE_ROWS; row++) {
        const int32_t index = m->page * ITEM_PAGE_ROWS + row;
        if (index >= m->count) break;
        battleDrawFrame(1, ITEM_FUNCS.getCategory(m->usable[index]), 29, 69 + 14 * row);
    }
    // Bit 4 of the time flips every 16 units, so the page arrows blink, and each is drawn only if
    // there is a page on its side.
    if (GFX.funcs.getTime() & 0x10) {
        if (m->page > 0) battleDrawFrame(0, 31, 16, 169);
        if (m->page < m->pageCount - 1) battleDrawFrame(0, 32, 144, 169);
    }
    battleDrawFrame(0, 39, 8, 62);
    battleDrawFrame(0, 40, 166, 160);
    battleDrawFrame(0, 49, 11, 188);
}

}  // namespace

// `result` is kept and written again on confirm or cancel, so it must outlive the menu. The
// windows and the list are built later, on the task's first update.
ItemMenu* FIGHTSTG_createItemMenu(int32_t* result) {
    ItemMenu* m = (ItemMenu*)createTask(FIGHTSTG_updateItemMenu, sizeof(ItemMenu), ITEM_CHILDREN * sizeof(Task*));
    if (!m) return nullptr;
    m->result = result;
    *result = MENU_OPEN;
    return m;
}

void FIGHTSTG_showItemPage(ItemMenu* m, Task** children) {
    TextWindow* message = (TextWindow*)children[W_MESSAGE];
    TextWindow* held = (TextWindow*)children[W_COUNT];
    if (m->count == 0) {
        battleWindowText(message, TEXT_BATTLE, 21);
        battleWindowText(held, TEXT_BATTLE, 26);
    } else {
        for (int32_t row = 0; row < ITEM_PAGE_ROWS; row++) {
            TextWindow* w = (TextWindow*)children[W_NAMES + row];
            if (!w) continue;
            const int32_t index = m->page * ITEM_PAGE_ROWS + row;
            // Set both ways, because rows hidden on a short last page must come back when the
            // player pages back.
            w->setVisible(w, index < m->count);
            if (index < m->count) battleWindowText(w, TEXT_ITEM_NAMES, m->usable[index]);
        }
        const MenuCursor* cursor = (const MenuCursor*)children[W_CURSOR];
        const int32_t index = m->page * ITEM_PAGE_ROWS + (cursor ? cursor->sel : 0);
        if (index >= 0 && index < m->count) {
            battleWindowText(message, TEXT_ITEM_DESCRIPTIONS, m->usable[index]);
            battleWindowNumber(held, *pcItemCountRef(m->usable[index]));
        }
    }
    // Needed for the empty case, where the text call does not align; the number call already does.
    if (held) held->setRightAlign(held, 1);
}

void FIGHTSTG_updateItemMenu(Task* task, Task** children) {
    ItemMenu* m = (ItemMenu*)task;
    if (task->state == TASK_FIRST) {
        buildList(m);
        CursorLayout layout = FIGHTSTG_itemCursor;
        // A copy of the shared layout is cut to the page's rows. An empty menu still gets one
        // cursor row, since rowsOnPage would give 0.
        layout.count = m->count ? rowsOnPage(m) : 1;
        children[W_CURSOR] = (Task*)FIGHTSTG_createCursor(&layout);
        battleWindowText(battleWindow(children, W_PREV, 3, 26, 169), TEXT_BATTLE, 17, PALETTE_PAGE);
        battleWindowText(battleWindow(children, W_NEXT, 3, 128, 169), TEXT_BATTLE, 18, PALETTE_PAGE);
        battleWindowText(battleWindow(children, W_COUNT_LABEL, 1, 172, 165), TEXT_BATTLE, 12);
        battleWindow(children, W_COUNT, 1, 198, 165);
        battleWindow(children, W_MESSAGE, 1, 20, 194);
        for (int32_t row = 0; row < ITEM_PAGE_ROWS; row++) battleWindow(children, W_NAMES + row, 1, 42, 69 + 14 * row);
        FIGHTSTG_showItemPage(m, children);
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state == TASK_DESTROY) {
        if (m->usable) HEAP.free(m->usable);
        // Cleared so that another update in this state cannot free the block twice.
        m->usable = nullptr;
        return;
    }
    MenuCursor* cursor = (MenuCursor*)children[W_CURSOR];
    if (task->state != TASK_RUNNING || !cursor) return;
    drawItemMenu(m);
    const uint16_t pad = battlePadPressed();
    // The old page is kept to detect a turn. Both pad bits at once on a middle page go back and
    // forth again, which counts as no turn.
    const int32_t page = m->page;
    if (m->pageCount != 0) {
        if ((pad & MENU_PAD_PREV) && m->page > 0) m->page--;
        if ((pad & MENU_PAD_NEXT) && m->page < m->pageCount - 1) m->page++;
    }
    if (m->page != page) {
        // The new page may be shorter, so the cursor returns to the top and gets the new row limit
        // before the page is shown.
        cursor->sel = 0;
        cursor->params.count = rowsOnPage(m);
        FIGHTSTG_showItemPage(m, children);
        SOUND.playSound(MENU_SOUND_MOVE);
    } else if (cursor->sel != m->sel) {
        FIGHTSTG_showItemPage(m, children);
    } else if (pad & MENU_PAD_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        const int32_t index = m->page * ITEM_PAGE_ROWS + cursor->sel;
        // With an empty list the sound still plays, but nothing is chosen and the menu stays open.
        if (index >= 0 && index < m->count) {
            *m->result = m->usable[index];
            task->setState(task, TASK_DESTROY);
            cursor->locked = 1;
        }
    } else if (pad & MENU_PAD_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        *m->result = MENU_CANCELLED;
        task->setState(task, TASK_DESTROY);
    }
    m->sel = cursor->sel;
}
