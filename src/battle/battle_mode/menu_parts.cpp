// Pieces every battle menu shares: the cached texts and sheets, one sprite
// drawer bound per drawing, text windows on the menu layer, the pad words of
// port 0 and the partner's forms.
#include <cstring>

#include "battle/battle_mode/menu.h"
#include "engine/file.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/sprite.h"
#include "engine/system.h"
#include "engine/text.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

void battleDrawFrame(int32_t icons, int32_t frame, int32_t x, int32_t y, int32_t depth, int32_t clutRow) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(icons ? BATTLE_ICON_SHEET : BATTLE_MENU_SHEET, 0));
    // A sheet that is not in the cache draws nothing.
    if (!sheet) return;
    SpriteDrawer* previous = SPRITE_DRAWER;
    SpriteDrawer d;
    initSpriteDrawer(&d);
    if (icons)
        d.setTexture(320, 0);
    else
        d.setTexture(512, 0);
    d.setLayerId(BATTLE_MENU_LAYER, depth);
    d.setClutRow(clutRow);
    d.draw(sheet, frame, x, y);
    // The drawer above lives on the stack, so the global must not be left pointing at it after the
    // return.
    SPRITE_DRAWER = previous;
}

// Creates the window only if the slot is empty, so repeated calls reuse it and ignore the new
// style and position. The result may be null; the text and number helpers accept that.
TextWindow* battleWindow(Task** children, int32_t slot, int32_t style, int32_t x, int32_t y) {
    if (!children[slot]) children[slot] = (Task*)createTextWindow(BATTLE_MENU_LAYER, (int16_t)style, (int16_t)x, (int16_t)y);
    return (TextWindow*)children[slot];
}

// A missing string leaves the old text in place, but the palette is still changed.
void battleWindowText(TextWindow* w, int32_t base, int32_t entry, int32_t palette) {
    if (!w) return;
    // Text files can come from mods: the string is read with its bounds checked.
    if (const uint8_t* s = getGameString(base, entry)) w->setString(w, s, -1);
    w->setPalette(w, (uint8_t)palette);
}

void battleWindowNumber(TextWindow* w, int32_t value, int32_t palette) {
    if (!w) return;
    w->setNumber(w, 0, value);
    w->setRightAlign(w, 1);
    w->setPalette(w, (uint8_t)palette);
}

uint16_t battlePadPressed() { return PAD.getPressed(0); }
uint16_t battlePadRepeated() { return PAD.getRepeated(0); }

void battleKillChild(Task** children, int32_t slot) {
    if (children[slot]) TASK_REGISTRY.funcs.kill(children[slot]);
    // The emptied slot makes a second kill harmless and lets battleWindow build a new window
    // there.
    children[slot] = nullptr;
}

int32_t battleActivePartner() { return GAME.funcs.getPartyMember(FIGHTSTG_battle.state.active[0]); }

int32_t battleBaseForm(int32_t partner) {
    // An id outside the partner table gives form 0.
    if (partner < 0 || partner >= pcPartnerCount()) return 0;
    return pcVaskrelRef(pcPartnerRows[partner])->id;
}

// `out4` needs four cells; the last is always -1. A negative partner gives -1 throughout and a
// count of 0, and the count returned is kept within 0 to 3.
int32_t battleFormSlots(int32_t partner, int16_t* out4) {
    int32_t slots[3] = {-1, -1, -1};
    const int32_t n = partner >= 0 ? GAME.funcs.getPartnerSlots(partner, slots) : 0;
    for (int32_t i = 0; i < 3; i++) out4[i] = (int16_t)slots[i];
    out4[3] = -1;
    return n < 0 ? 0 : n > 3 ? 3 : n;
}

// The base form always comes first, followed by slot values above 2, and the rest is filled with
// 0. Slots 5, -1 and 9 with a count of 3 give base, 5, 9, 0 and return 3. `slots4` keeps the
// unfiltered slots.
int32_t battleOfferedForms(int32_t partner, int16_t* ids4, int16_t* slots4) {
    const int32_t n = battleFormSlots(partner, slots4);
    int32_t count = 0;
    ids4[count++] = (int16_t)battleBaseForm(partner);
    for (int32_t i = 0; i < n; i++)
        if (slots4[i] > 2) ids4[count++] = slots4[i];
    for (int32_t i = count; i < 4; i++) ids4[i] = 0;
    return count;
}
