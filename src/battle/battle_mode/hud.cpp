// The battle HUD (names, HP bars sliding along a quarter sine towards the
// fighters' HP, the partner's HP number, the technique gauge, status icons)
// and the partner view, a second camera on the active partner in a layer of
// its own.
#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/party.h"
#include "libgte.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/battle_script.h"

namespace {

// Runs two tasks, the HUD and the partner view. On each running update the HUD first picks new HP
// targets, then advances both slides, then draws, so the bars and the number show the values of
// that same update. The slides read the active fighters' HP and change only their own records; the
// icons read the fighters directly. The partner view keeps a layer and a camera child, and builds
// the camera once the models task can be found.
enum { W_PARTNER_NAME, W_ENEMY_NAME, W_SLASH, W_MAX_HP, W_HP, HUD_CHILDREN };
// The gauge is 40 wide, from 265 to 305, so 1000 points in steps of 25 fill it exactly.
enum { SLIDE_TIME = 30, CHECK_INTERVAL = 8, BAR_LENGTH = 128, BAR_MIN = 3, GAUGE_TOP = 1000, GAUGE_STEP = 25 };
enum { ICON_ACTIVE = 12, ICON_WAITING = 60, KIND_ONE_ENEMY_ICON = 4, PARTNER_VIEW_CALLBACKS = 50 };

// A name is looked up only when the active slot differs from the one last shown. The slot is
// recorded even if the lookup gives nothing, so it is not tried again until the slot changes.
void showFighterNames(HpDisplay* h, Task** children) {
    const BattleState& s = FIGHTSTG_battle.state;
    if (s.active[0] != h->shown[0]) {
        TextWindow* w = battleWindow(children, W_PARTNER_NAME, 1, 174, 21);
        const int32_t partner = GAME.funcs.getPartyMember(s.active[0]);
        const PartnerStats* ps = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
        if (w && ps) w->setString(w, ps->name, -1);
    }
    if (s.active[1] != h->shown[1]) {
        TextWindow* w = battleWindow(children, W_ENEMY_NAME, 1, 17, 21);
        const int32_t slot = s.active[1];
        const BattleTableEntry* row =
            slot >= 0 && slot < BATTLE_SLOTS ? FIGHTSTG_battleTableFunc(BATTLE_SETUP.enemies[slot].fighter) : nullptr;
        if (row) battleWindowText(w, TEXT_CREATURE_NAMES, row->nameId);
    }
    h->shown[0] = s.active[0];
    h->shown[1] = s.active[1];
}

void updateHpTweens(HpDisplay* h) {
    h->timer += GFX.funcs.getFrameTime();
    for (int32_t side = 0; side < 2; side++) {
        HpTween& t = h->hp[side];
        const int32_t slot = FIGHTSTG_battle.state.active[side];
        if (slot == t.fighter) continue;
        // A fighter just switched in gets its HP at once: sliding from the previous fighter's
        // value would show a loss or gain that never happened.
        t.from = t.to = t.value = battleActive(side ? SIDE_ENEMY : SIDE_PLAYER)->hp;
        t.active = 0;
        t.fighter = (int16_t)slot;
    }
    if (h->timer <= h->interval) return;
    // The remainder is kept so that the checks do not drift: a timer of 9 goes on from 1.
    h->timer -= h->interval;
    for (int32_t side = 0; side < 2; side++) {
        HpTween& t = h->hp[side];
        const BattleFighter* f = battleActive(side ? SIDE_ENEMY : SIDE_PLAYER);
        int32_t target = f->hp < 0 ? 0 : f->hp;
        if (target > f->maxHp) target = f->maxHp;
        // Compared with the target, not the shown value, so a slide under way is not restarted at
        // each check.
        if (target == t.to) continue;
        // A new target in mid-slide starts from the value on screen, which avoids a jump.
        t.from = t.value;
        t.to = target;
        t.active = 1;
        t.time = 0;
        t.duration = SLIDE_TIME;
    }
}

void drawHpBar(int32_t side, int32_t value) {
    const BattleFighter* f = battleActive(side ? SIDE_ENEMY : SIDE_PLAYER);
    // A fighter without a maximum has no bar to scale.
    if (f->maxHp <= 0) return;
    int32_t length = value * BAR_LENGTH / f->maxHp;
    // A fighter with HP left keeps a visible stub: 1 HP of 200 gives length 0, raised to 3.
    if (value > 0 && length <= BAR_MIN) length = BAR_MIN;
    ScreenXY xy[4];
    for (int32_t i = 0; i < 4; i++) xy[i] = FIGHTSTG_hpBars[side][i];
    // The bars grow away from the centre: 50 of 200 HP gives length 32, so the ends are 207 on
    // side 0 and 111 on side 1.
    const int32_t end = side == 0 ? 175 + length : 143 - length;
    xy[1].vx = xy[3].vx = (int16_t)end;
    // Exactly a quarter already counts as low: with a maximum of 200, 51 is green and 50 is not.
    const bool green = value > (f->maxHp >> 2);
    const CVECTOR dark = FIGHTSTG_hpBarColors[green ? 0 : 2], light = FIGHTSTG_hpBarColors[green ? 1 : 3];
    const CVECTOR colors[4] = {dark, light, dark, light};
    FIGHTSTG_battle.drawQuad(BATTLE_MENU_LAYER, 1, xy, colors);
}

void drawGauge() {
    const int32_t partner = GAME.funcs.getPartyMember(FIGHTSTG_battle.state.active[0]);
    const int32_t g = partner >= 0 && partner < 8 ? BATTLE_SETUP.gauges[partner] : 0;
    const int32_t blink = (GFX.funcs.getTime() >> 2) & 3;
    battleDrawFrame(0, 30, 260, 61);
    if (g < GAUGE_TOP) {
        ScreenXY xy[4];
        for (int32_t i = 0; i < 4; i++) xy[i] = FIGHTSTG_techGauge[i];
        // The left edge moves right as the gauge fills, so the quad spans the unfilled rest: 500
        // points give 285 to 305.
        xy[0].vx = xy[2].vx = (int16_t)(265 + g / GAUGE_STEP);
        FIGHTSTG_battle.drawQuad(BATTLE_MENU_LAYER, 1, xy, FIGHTSTG_techGaugeColors);
        battleDrawFrame(0, 51 + blink, 265, 62);
    } else {
        battleDrawFrame(0, 55 + blink, 265, 62);
    }
    battleDrawFrame(0, 11, 260, 61);
}

void drawIcons() {
    const BattleState& s = FIGHTSTG_battle.state;
    for (int32_t side = 0; side < 2; side++)
        for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++) {
            // Returning ends the whole drawing here because side 1 comes last; for these kinds
            // only its first slot is shown.
            if (side == 1 && slot == 1 && s.kind >= KIND_ONE_ENEMY_ICON) return;
            const BattleFighter& f = s.fighters[side][slot];
            if (f.id == 0) continue;
            // The order sets the priority: a status hides a knock-out, which hides a wound. The
            // active fighter with a status gets frame 15, a waiting wounded one frame 61.
            const int32_t frame = (f.flags & STATUS_ALL) ? 3 : f.hp == 0 ? 2 : f.hp != f.maxHp ? 1 : 0;
            battleDrawFrame(0, frame + (slot == s.active[side] ? ICON_ACTIVE : ICON_WAITING), FIGHTSTG_iconX[side][slot], 48);
        }
}

void drawHud(HpDisplay* h, Task** children) {
    battleDrawFrame(0, 0, 8, 15);
    battleDrawFrame(0, 1, 161, 15);
    showFighterNames(h, children);
    const BattleFighter* p = battleActivePlayer();
    battleWindowNumber(battleWindow(children, W_HP, 3, 267, 26), h->hp[0].value);
    battleWindowNumber(battleWindow(children, W_MAX_HP, 3, 302, 26), p->maxHp);
    drawHpBar(0, h->hp[0].value);
    drawHpBar(1, h->hp[1].value);
    drawGauge();
    drawIcons();
}

}  // namespace

// Points 0 and 2 are the fixed inner ends; the x of points 1 and 3 is replaced when the bar is
// drawn. Side 1 mirrors side 0, both 128 long.
const ScreenXY FIGHTSTG_hpBars[2][4] = {
    {{175, 37}, {303, 37}, {175, 43}, {303, 43}},
    {{143, 37}, {15, 37}, {143, 43}, {15, 43}},
};
const CVECTOR FIGHTSTG_hpBarColors[4] = {{0, 113, 40, 0}, {0, 200, 62, 0}, {179, 55, 22, 0}, {255, 55, 13, 0}};
const ScreenXY FIGHTSTG_techGauge[4] = {{265, 62}, {305, 62}, {265, 70}, {305, 70}};
const CVECTOR FIGHTSTG_techGaugeColors[4] = {};
const int16_t FIGHTSTG_iconX[2][3] = {{271, 282, 293}, {37, 26, 15}};
RECT FIGHTSTG_fighterCameraRect = {};

void FIGHTSTG_stepHpTween(HpTween* t) {
    if (t->active != 1) return;
    t->time = (int16_t)(t->time + GFX.funcs.getFrameTime());
    if (t->time < t->duration) {
        // A full circle is 4096, so 1024 is the quarter. Halfway, at 15 of 30, rsin(512) is 2896
        // and e is 21: a slide from 100 to 40 already shows 58.
        const int32_t e = rsin(t->time * 1024 / t->duration) * t->duration / 4096;
        t->value = t->from + (t->to - t->from) * e / t->duration;
        return;
    }
    t->active = 0;
    t->value = t->from = t->to;
}

Task* FIGHTSTG_createHud() { return createTask(FIGHTSTG_updateHud, sizeof(HpDisplay), HUD_CHILDREN * sizeof(Task*)); }

void FIGHTSTG_updateHud(Task* task, Task** children) {
    HpDisplay* h = (HpDisplay*)task;
    switch (task->state) {
        case TASK_FIRST: {
            h->shown[0] = h->shown[1] = -1;
            showFighterNames(h, children);
            battleWindowText(battleWindow(children, W_SLASH, 3, 268, 26), TEXT_BATTLE, 16);
            const BattleFighter* p = battleActivePlayer();
            battleWindowNumber(battleWindow(children, W_HP, 3, 267, 26), p->hp);
            battleWindowNumber(battleWindow(children, W_MAX_HP, 3, 302, 26), p->maxHp);
            for (int32_t side = 0; side < 2; side++) {
                HpTween& t = h->hp[side];
                t.from = t.to = t.value = battleActive(side ? SIDE_ENEMY : SIDE_PLAYER)->hp;
                t.active = 0;
                t.fighter = (int16_t)FIGHTSTG_battle.state.active[side];
                t.time = t.duration = 0;
            }
            h->timer = 0;
            h->interval = CHECK_INTERVAL;
            task->setState(task, TASK_RUNNING);
            return;
        }
        case TASK_RUNNING:
            updateHpTweens(h);
            FIGHTSTG_stepHpTween(&h->hp[0]);
            FIGHTSTG_stepHpTween(&h->hp[1]);
            drawHud(h, children);
            return;
        case TASK_LEAVING:
            task->setState(task, TASK_DESTROY);
            return;
        default:
            return;
    }
}

Task* FIGHTSTG_createPartnerView() {
    return createTask(FIGHTSTG_updatePartnerView, sizeof(PartnerView), 2 * sizeof(Task*));
}

void FIGHTSTG_updatePartnerView(Task* task, Task** children) {
    PartnerView* v = (PartnerView*)task;
    switch (task->state) {
        case TASK_FIRST:
            FIGHTSTG_fighterCameraRect = {208, 76, 100, 60};
            v->layer = GFX.funcs.createLayer(&FIGHTSTG_fighterCameraRect, 12, PARTNER_VIEW_LAYER);
            if (v->layer) {
                v->layer->setOffset(v->layer, 258, 106);
                v->layer->allocCallbacks(v->layer, PARTNER_VIEW_CALLBACKS);
            }
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            if (task->substate == 0) {
                // Until the models task exists the substate stays 0 and the search repeats on each
                // update.
                if (Task* models = TASK_REGISTRY.funcs.find(MODELS_TASK_ID, -1, -1)) {
                    FIGHTSTG_showPartnerInView((Models*)models, 1, PARTNER_VIEW_LAYER);
                    // The new camera takes the other slot so that the old one is not lost before
                    // it is told to end; without a model control the old one ends all the same.
                    const int32_t slot = children[0] ? 1 : 0;
                    ModelControl* control = FIGHTSTG_getModelControl((Models*)models, SIDE_PLAYER);
                    children[slot] = control ? FIGHTSTG_createCamera(control->fighter, control) : nullptr;
                    if (Task* other = children[1 - slot]) other->setState(other, TASK_DESTROY);
                    task->setSubstate(task, 1);
                }
            }
            battleDrawFrame(0, 10, 246, 74, 0);
            return;
        case TASK_LEAVING:
            task->setState(task, TASK_DESTROY);
            return;
        default:
            // The models task may be gone already at the battle's end.
            if (!v->layer) return;
            if (Task* models = TASK_REGISTRY.funcs.find(MODELS_TASK_ID, -1, -1)) FIGHTSTG_showPartnerInView((Models*)models, 0, PARTNER_VIEW_LAYER);
            GFX.funcs.destroyLayer(PARTNER_VIEW_LAYER);
            // Cleared so that a second update in this state returns early and does not destroy the
            // layer again.
            v->layer = nullptr;
            return;
    }
}
