// The report screen: shares the battle's experience among the partners that
// fought, raises them one after the other, pays the money and the item, and
// fades out to the field.
#include "battle/report.h"

#include <algorithm>

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/sprite.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "pc/vaskrel_ext.h"

namespace {

// Drives the report screen as a task that loads its files, creates one panel per party position
// and then steps through substates. After the panels and footer have opened, 6 to 12 form a loop
// that announces and raises one member at a time, with the task's step as the member index. Money
// (20) and item (21) follow, sharing the page wait in 25, and 50 to 53 close everything before the
// field mode is requested. The screen controls the panels through their callbacks and reads their
// substates to learn when they are done.
enum { ARROW_SPRITE = 10, BG_SPRITE = 30, HEADER_SPRITE = 33, FOOTER_SPRITE = 29, BG_WRAP = 95 };

SpriteDrawer gReportDrawer;

TextWindow* reportWindow(Task** children, int32_t slot) { return (TextWindow*)children[slot]; }
ReportPartner* panel(Task** children, int32_t i) { return (ReportPartner*)children[REPORT_CHILD_PARTNERS + i]; }

const BattleReward& reward() { return *pcBattleReward(BATTLE_RESULT.battle); }

// A worn item in the two accessory slots.
bool wears(int32_t partner, int32_t item) {
    // Allows an empty party position, which comes as a negative number and wears nothing.
    if (partner < 0) return false;
    const PartnerStats* s = GAME.funcs.getPartnerStats(partner);
    return s->equip[4] == item || s->equip[5] == item;
}

void hide(TextWindow* w) {
    if (w) w->setVisible(w, 0);
}

bool allPanels(FightReport* r, Task** children, int32_t substate) {
    // A panel that could not be created is passed over, so it cannot hold up the screen.
    for (int32_t i = 0; i < r->count; i++)
        if (panel(children, i) && panel(children, i)->task.substate != substate) return false;
    return true;
}

void createWindows(FightReport* r, Task** children) {
    children[REPORT_CHILD_EXP] = &createTextWindow((int16_t)r->layer, 3, 66, 23)->task;
    children[REPORT_CHILD_EXP_LABEL] = &createTextWindow((int16_t)r->layer, 3, 69, 23)->task;
    TextWindow* m = createTextWindow((int16_t)r->layer, 1, 20, 194);
    m->setLines(m, 2);
    children[REPORT_CHILD_MESSAGE] = &m->task;
}

// The first frame after loading: the share per fighter and the panels.
void startReport(FightReport* r, Task** children) {
    createWindows(r, children);
    // Ends as the highest filled position plus one, not the number of members: with positions 0
    // and 2 filled it is 3, and the gap still gets a panel.
    r->count = 0;
    for (int32_t i = 0; i < 3; i++)
        if (GAME.funcs.getPartyMember(i) >= 0) r->count = i + 1;
    int32_t fought = 0;
    // Counts the forms used by all the fighters together. The panels divide the form experience by
    // this number.
    r->used = 0;
    for (int32_t i = 0; i < 3; i++) {
        const BattlePartnerMarks& m = BATTLE_RESULT.partners[i];
        if (!m.fought) continue;
        fought++;
        for (int k = 0; k < 3; k++) r->used += m.used[k] ? 1 : 0;
    }
    const int32_t exp = reward().exp;
    // Two fighters get 60% each, which is more than half. From 300 experience one fighter gets
    // 300, two get 180 each and three get 100 each.
    const int32_t share = fought == 2 ? exp * 6 / 10 : fought == 3 ? exp / 3 : exp;
    for (int32_t i = 0; i < r->count; i++) {
        const bool fighter = BATTLE_RESULT.partners[i].fought != 0;
        ReportPartner* p = STFGTREP_createPartner(r, i, fighter ? share : 0);
        children[REPORT_CHILD_PARTNERS + i] = p ? &p->task : nullptr;
        // Boosted here already, so the announced amount is the one the panel will add. Members
        // that did not fight keep 0, which makes substate 6 skip them.
        r->exp[i] = fighter && p ? p->boostExp(p) : 0;
    }
    r->header.duration = 10;
    r->footer.duration = 10;
}

void showExp(FightReport* r, Task** children) {
    TextWindow* m = reportWindow(children, REPORT_CHILD_MESSAGE);
    reportSay(m, 2);
    // The step is the index of the member being raised, so it has to survive from substate 6 until
    // 11 moves it on.
    if (m) m->setNumber(m, 1, r->exp[r->task.step]);
    if (TextWindow* e = reportWindow(children, REPORT_CHILD_EXP)) {
        e->setNumber(e, 0, r->exp[r->task.step]);
        e->setRightAlign(e, 1);
        e->setVisible(e, 1);
    }
    if (TextWindow* l = reportWindow(children, REPORT_CHILD_EXP_LABEL)) {
        l->setString(l, reportText(REPORT_TEXT_BASE), 1);
        l->setVisible(l, 1);
    }
}

// Pays at once and then waits on the page. The substate changes in the same call, so the money is
// added a single time.
void giveMoney(FightReport* r, Task** children) {
    const int32_t m = GAME.funcs.getPartyMember(BATTLE_RESULT.member);
    const int64_t base = reward().money;
    // The money item adds a fifth if the member named by the battle result wears it: 500 becomes
    // 600.
    int64_t money = base + (wears(m, REPORT_MONEY_ITEM) ? base / 5 : 0);
    TextWindow* w = reportWindow(children, REPORT_CHILD_MESSAGE);
    reportSay(w, 10);
    if (w) w->setNumber(w, 1, (int32_t)money);
    r->task.setSubstate(&r->task, 25);
    // Step 0 tells substate 25 to go on to the item. It is written after setSubstate so that a
    // reset there cannot undo it.
    r->task.step = 0;
    // The sum is made in 64 bits and then capped. The message shows the full reward even when the
    // cap cuts what is kept.
    const int64_t total = (int64_t)GAME.money + money;
    GAME.money = (int32_t)std::min<int64_t>(total, REPORT_MONEY_MAX);
}

void giveItem(FightReport* r, Task** children) {
    const int32_t item = BATTLE_RESULT.item;
    // Item 0 means the battle gave none, and the screen goes straight to closing.
    if (item == 0) {
        r->task.setSubstate(&r->task, 50);
        return;
    }
    TextWindow* w = reportWindow(children, REPORT_CHILD_MESSAGE);
    reportSay(w, 11);
    if (w) w->setSubString(w, reportText(REPORT_ITEM_TEXT_BASE), item, 1);
    r->task.setSubstate(&r->task, 25);
    // Step 1 tells substate 25 that the item page was the last one.
    r->task.step = 1;
    // An item without a counter, or one already at the maximum, still gets its message but the
    // count stays as it is.
    if (int8_t* count = pcItemCountRef(item))
        if (*count < REPORT_ITEM_MAX) *count = (int8_t)(*count + 1);
}

// Does one substate per call. Inside the member loop the substate is changed directly, not through
// setSubstate or nextSubstate, to keep the member index in step.
void runReport(FightReport* r, Task** children) {
    Task* t = &r->task;
    TextWindow* m = reportWindow(children, REPORT_CHILD_MESSAGE);
    ScreenFade* fader = (ScreenFade*)children[REPORT_CHILD_FADE];
    switch (t->substate) {
        case 1:
            for (int32_t i = 0; i < r->count; i++)
                if (ReportPartner* p = panel(children, i)) p->show(p);
            t->nextSubstate(t);
            return;
        case 4:
            // The footer waits until every existing panel has finished opening.
            if (!allPanels(r, children, PARTNER_SHOWN)) return;
            STFGTREP_funcs.startFade(&r->footer, 1);
            t->nextSubstate(t);
            return;
        case 5:
            if (STFGTREP_funcs.updateFade(&r->footer)) t->nextSubstate(t);
            return;
        case 6:
            // Head of the member loop. A member without experience costs one frame and is skipped;
            // once all are through, the rewards follow.
            if (t->step >= r->count) {
                t->setSubstate(t, 20);
            } else if (r->exp[t->step] != 0) {
                STFGTREP_funcs.startFade(&r->header, 1);
                if (ReportPartner* p = panel(children, t->step)) p->select(p);
                t->substate++;  // the step (the member raised) stays
            } else {
                t->step++;
            }
            return;
        case 7:
            if (!STFGTREP_funcs.updateFade(&r->header)) return;
            showExp(r, children);
            t->substate++;
            return;
        case 8:
            if (reportMessageDone(m)) {
                r->arrowOn = 0;
                hide(m);
                t->substate = 10;
            } else {
                reportTurnPage(r, m);
            }
            return;
        case 10:
            // The raise changes the panel's substate at once, so the test in 11 cannot mistake the
            // earlier PARTNER_SHOWN for a finished raise.
            if (ReportPartner* p = panel(children, t->step)) p->raise(p);
            t->substate++;
            return;
        case 11: {
            ReportPartner* p = panel(children, t->step);
            // Holds while the panel works through its own messages. A missing panel counts as
            // finished.
            if (p && p->task.substate != PARTNER_SHOWN) return;
            STFGTREP_funcs.startFade(&r->header, 0);
            hide(reportWindow(children, REPORT_CHILD_EXP));
            hide(reportWindow(children, REPORT_CHILD_EXP_LABEL));
            t->step++;
            t->substate++;
            return;
        }
        case 12:
            // Back to the head of the loop once the header has closed, with step already pointing
            // at the next member.
            if (STFGTREP_funcs.updateFade(&r->header)) t->substate = 6;
            return;
        case 20:
            giveMoney(r, children);
            return;
        case 21:
            giveItem(r, children);
            return;
        case 25:
            if (reportMessageDone(m)) {
                hide(m);
                r->arrowOn = 0;
                // Shared by both reward pages: after the money comes the item, after the item the
                // closing.
                t->setSubstate(t, t->step == 1 ? 50 : 21);
            } else {
                reportTurnPage(r, m);
            }
            return;
        case 50:
            // The fader is kept among the children, so later calls find it again at the top of
            // this function.
            if (!fader) children[REPORT_CHILD_FADE] = &(fader = STFGTREP_createFader())->task;
            if (fader) fader->start(fader, 0, 30);
            STFGTREP_funcs.startFade(&r->footer, 0);
            hide(m);
            t->nextSubstate(t);
            return;
        case 51:
            if (!STFGTREP_funcs.updateFade(&r->footer)) return;
            // The panels start closing after the footer has gone, and 52 waits for the last of
            // them.
            for (int32_t i = 0; i < r->count; i++)
                if (ReportPartner* p = panel(children, i)) p->hide(p);
            t->nextSubstate(t);
            return;
        case 52:
            if (allPanels(r, children, PARTNER_HIDDEN)) t->nextSubstate(t);
            return;
        case 53:
            // Leaves when the fader's task is on its way out. Without a fader there is nothing to
            // wait for.
            if (!fader || fader->task.state == TASK_LEAVING) t->setState(t, TASK_DESTROY);
            return;
        default:
            // Substates without work of their own, such as 0, 2 and 3, pass in one frame each.
            t->nextSubstate(t);
            return;
    }
}

// Opens a sprite along one axis: the header grows sideways from the left edge, the footer up and
// down from its middle.
void drawScaled(const uint8_t* sheet, int32_t frame, int32_t x, int32_t y, int32_t level, bool horizontal, int32_t px,
                int32_t py) {
    if (level < PANEL_LEVEL_MAX) {
        if (horizontal)
            gReportDrawer.setScale(level, 4096, 4096);
        else
            gReportDrawer.setScale(4096, level, 4096);
        gReportDrawer.setPivot(px, py);
    } else {
        // Set explicitly because the drawer keeps the scale of the sprite before.
        gReportDrawer.setScale(4096, 4096, 4096);
    }
    gReportDrawer.draw(sheet, frame, x, y);
}

void drawReport(FightReport* r) {
    initSpriteDrawer(&gReportDrawer);
    if (r->arrowOn) {
        const int32_t now = GFX.funcs.getTime();
        // The arrow runs through frames 0 to 4, moving on when more than 4 time units have passed.
        if (now - r->arrowTime > 4) {
            r->arrowTime = now;
            if (++r->arrowFrame > 4) r->arrowFrame = 0;
        }
        gReportDrawer.setLayerId(r->layer, r->depth - 2);
        gReportDrawer.setTexture(320, 0);
        gReportDrawer.setClutRow(r->arrowFrame);
        gReportDrawer.draw(reportSheet(REPORT_ARROW_FILE), ARROW_SPRITE, 291, 208);
        // Puts the palette row back so that the background and bars are not drawn with the
        // arrow's.
        gReportDrawer.setClutRow(0);
    }
    const uint8_t* sheet = reportSheet(REPORT_SHEET_FILE);
    gReportDrawer.setLayerId(r->layer, r->depth);
    gReportDrawer.setTexture(640, 0);
    // bgSkip flips on each call, so the background moves one pixel diagonally every second frame
    // and returns to 0 after 95.
    r->bgSkip ^= 1;
    if (!r->bgSkip && ++r->bgScroll > BG_WRAP) r->bgScroll = 0;
    gReportDrawer.draw(sheet, BG_SPRITE, r->bgScroll, r->bgScroll);
    gReportDrawer.setLayerId(r->layer, r->depth - 1);
    if (r->header.level > 0) drawScaled(sheet, HEADER_SPRITE, 0, 15, r->header.level, true, 0, 24);
    if (r->footer.level > 0) drawScaled(sheet, FOOTER_SPRITE, 11, 188, r->footer.level, false, 160, 206);
}

}  // namespace

// Returns null if the task cannot be created. Loading and the windows wait for the first updates.
FightReport* STFGTREP_createScreen() {
    FightReport* r = (FightReport*)createTask(STFGTREP_updateReport, sizeof(FightReport), REPORT_CHILDREN * sizeof(Task*));
    if (!r) return nullptr;
    r->layer = MENU_LAYER;
    r->depth = 7;
    return r;
}

void STFGTREP_updateReport(Task* task, Task** children) {
    FightReport* r = (FightReport*)task;
    switch (task->state) {
        case TASK_FIRST:
            // The first state takes several frames: substate 0 starts the loading once, and later
            // frames wait for it to end, because the windows and panels use the loaded files.
            if (task->substate == 0) {
                STFGTREP_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STFGTREP_funcs.filesLoading()) {
                task->nextState(task);
                startReport(r, children);
            }
            return;
        case TASK_RUNNING:
            runReport(r, children);
            drawReport(r);
            return;
        case TASK_DESTROY:
            // Asks for the field mode just when no change is pending, so repeated updates in this
            // state do not request it again.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(GAME.fieldMode, 0);
            return;
        default:
            return;
    }
}
