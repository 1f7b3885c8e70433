// The inn: two panels (the inn's name with the money, then the question to
// stay at the price of the party), a message when the money does not reach,
// and the rest: fade to black, the inn's tune, payment and healing while the
// screen is black, fade back, the stage's music again.
#include "engine/inn.h"

#include "engine/fade.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "shared/menu_sounds.h"

namespace {

const int32_t INN_TUNE = (int32_t)0x4004000Du;

enum {
    INN_BUTTON_UP = 4,
    INN_BUTTON_DOWN = 6,
    INN_BUTTON_CONFIRM = 13,
    INN_BUTTON_CANCEL = 14,
    INN_PANEL_DURATION = 10,
    FADE_FRAMES = 20,
    INN_CURSOR_X = 184,
    CURSOR_Y = 95,
    CURSOR_ROW = 16,
    INN_PANEL_SHEET_FILE = 646,
    INN_STRING_MONEY = 16,
    STRING_QUESTION = 17,
    STRING_STAY = 18,
    STRING_LEAVE = 19,
    STRING_NO_MONEY = 20,
};

struct WindowSpec {
    int16_t x, y, style;
};
// In child order: 0 inn name, 1 money amount, 2 money label, 3 question, 4 stay, 5 leave. The code
// below addresses windows by these numbers; window 3 serves again for the message that the money
// does not reach.
const WindowSpec kWindows[INN_WINDOWS] = {{29, 20, 1},  {279, 23, 3}, {282, 23, 3},
                                          {121, 52, 1}, {197, 95, 1}, {197, 111, 1}};

struct InnPiece {
    int32_t panel, frame, x, y, pivotX, pivotY;
};
// Panel 2 draws the same frame at the same place as panel 1, but without the answer box, since its
// message offers no choice.
const InnPiece kPieces[] = {{0, 65, 22, 18, 87, 25},  {0, 66, 214, 15, 320, 24}, {1, 67, 76, 46, 320, 65},
                              {1, 68, 175, 89, 320, 109}, {2, 67, 76, 46, 320, 65}};

SpriteDrawer gDrawer;

Inn* innOf(Task* task) { return reinterpret_cast<Inn*>(task); }
// Children are stored as task pointers, so this cast relies on the task being the first part of a
// TextWindow.
TextWindow* window(Task** children, int i) { return reinterpret_cast<TextWindow*>(children[INN_CHILD_WINDOWS + i]); }
Cursor* cursorOf(Task** children) { return reinterpret_cast<Cursor*>(children[INN_CHILD_CURSOR]); }
ScreenFade* fadeOf(Task** children) { return reinterpret_cast<ScreenFade*>(children[INN_CHILD_FADE]); }
const uint8_t* innText() { return FILE_CACHE.load(INN_TEXT_FILE + LANGUAGE); }

bool pressed(int32_t logical) { return (PAD.getPressed(0) >> (PAD.getButtonBit(0, logical) & 15)) & 1; }
bool innMoved(int32_t logical) {
    return ((PAD.getPressed(0) | PAD.getRepeated(0)) >> (PAD.getButtonBit(0, logical) & 15)) & 1;
}

// Without the inn's text file the window stays empty but still shows.
void show(Task** children, int i, int32_t string) {
    TextWindow* w = window(children, i);
    if (!w) return;
    if (const uint8_t* text = innText()) w->setString(w, text, string);
    w->setVisible(w, 1);
}

void hide(Task** children, std::initializer_list<int> windows) {
    for (int i : windows)
        if (TextWindow* w = window(children, i)) w->setVisible(w, 0);
}

void showCursor(Task** children, int32_t visible) {
    if (Cursor* c = cursorOf(children)) c->setVisible(c, visible);
}

// At rest, either fully open or fully closed: the closing steps wait on the same test.
bool innOpened(const PanelAnim& p) { return !p.active; }

// Charged per filled party place: a row price of 8 with three members makes 24.
int32_t price(const Inn* inn) { return INNS[inn->inn].price * inn->count; }

void drawPanels(Inn* inn) {
    // Fades move on even when the sheet is missing, because updateInnMenu waits for them to end.
    for (PanelAnim& p : inn->panels) menuUpdateFade(&p);
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)INN_PANEL_SHEET_FILE << 16);
    if (!sheet) return;
    static bool ready = false;
    // gDrawer is initialised once; its binding, layer and texture are given again at each draw.
    if (!ready) initSpriteDrawer(&gDrawer);
    ready = true;
    gDrawer.bind(&gDrawer);
    gDrawer.setLayerId(inn->layerId, inn->depth);
    gDrawer.setTexture(320, 0);
    gDrawer.setFollowScroll(0);
    for (const InnPiece& piece : kPieces) {
        const int32_t level = inn->panels[piece.panel].level;
        if (level <= 0) continue;
        gDrawer.setScale(level < PANEL_LEVEL_MAX ? level : PANEL_LEVEL_MAX, 4096, 4096);
        gDrawer.setPivot(piece.pivotX, piece.pivotY);
        gDrawer.draw(sheet, piece.frame, piece.x, piece.y);
    }
}

}  // namespace

// Mode, name string and price per member. The last row is the fallback when the current mode
// matches no other row, so a new inn goes before it and INN_ROWS must grow to match.
InnInfo INNS[INN_ROWS] = {
    {0x20A, 1, 8},   {0x223, 2, 12},  {0x22F, 3, 16},  {0x238, 4, 32},  {0x23F, 5, 36},  {0x25B, 6, 48},
    {0x25D, 7, 44},  {0x263, 8, 80},  {0x26F, 9, 84},  {0x26D, 10, 88}, {0x279, 11, 52}, {0x292, 2, 56},
    {0x29D, 12, 60}, {0x2A5, 4, 68},  {0x2AC, 13, 72}, {0x2C4, 6, 80},  {0x2C6, 14, 76}, {0x2CB, 8, 84},
    {0x2D6, 15, 88}, {0x249, 21, 44}, {0x2B3, 21, 76}, {0, 1, 1},
};

Task* createInn(int32_t layerId) {
    Inn* inn = reinterpret_cast<Inn*>(createTask(updateInn, sizeof(Inn), INN_CHILDREN * (int32_t)sizeof(Task*)));
    if (!inn) return nullptr;
    inn->layerId = layerId;
    inn->depth = 1;
    return &inn->task;
}

// The first update finds the inn, counts the party and makes the windows; menu steps and drawing
// start with the next one. The count is taken once, so the price holds for the whole visit.
void updateInn(Task* task, Task** children) {
    Inn* inn = innOf(task);
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        const int32_t mode = GAME.funcs.getMode();
        // Preset to the fallback row; the search leaves that row out and stops at the first match.
        inn->inn = INN_ROWS - 1;
        for (int i = 0; i < INN_ROWS - 1; i++)
            if (INNS[i].mode == mode) {
                inn->inn = i;
                break;
            }
        inn->count = 0;
        // A negative member number marks an empty place; the comparison adds 1 or 0.
        for (int place = 0; place < 3; place++) inn->count += GAME.funcs.getPartyMember(place) >= 0;
        for (int i = 0; i < INN_WINDOWS; i++) {
            const WindowSpec& s = kWindows[i];
            TextWindow* w = createTextWindow((int16_t)inn->layerId, s.style, s.x, s.y);
            if (w) w->setVisible(w, 0);
            // A window that could not be made leaves null in its slot, which show and hide skip.
            children[INN_CHILD_WINDOWS + i] = w ? &w->task : nullptr;
        }
        Cursor* c = createCursor((int16_t)inn->layerId, 0, INN_CURSOR_X, CURSOR_Y);
        if (c) c->setVisible(c, 0);
        children[INN_CHILD_CURSOR] = c ? &c->task : nullptr;
        for (PanelAnim& p : inn->panels) p.duration = INN_PANEL_DURATION;
        return;
    }
    if (task->state != TASK_RUNNING) return;
    updateInnMenu(inn, children);
    drawPanels(inn);
}

// Runs one substate per call. The path is name, question, choice; from there a refusal or a lack
// of money closes the question, and a yes goes on to pay, sleep and wake. Waiting steps return
// until their panel or fade is done, which sets the pace of the scene.
void updateInnMenu(Inn* inn, Task** children) {
    Task* task = &inn->task;
    switch (task->substate) {
        case INN_OPEN_QUESTION: {
            if (!innOpened(inn->panels[0])) return;
            show(children, 0, INNS[inn->inn].string);
            if (TextWindow* money = window(children, 1)) {
                money->setNumber(money, 0, GAME.money);
                money->setRightAlign(money, 1);
                money->setVisible(money, 1);
            }
            show(children, 2, INN_STRING_MONEY);
            menuStartFade(&inn->panels[1], 1);
            task->setSubstate(task, INN_SHOW_QUESTION);
            return;
        }
        case INN_SHOW_QUESTION: {
            if (!innOpened(inn->panels[1])) return;
            show(children, 3, STRING_QUESTION);
            // This is the row's price for one member; the check and the payment use price(), which
            // multiplies it by the party count.
            if (TextWindow* q = window(children, 3)) q->setNumber(q, 1, INNS[inn->inn].price);
            show(children, 4, STRING_STAY);
            show(children, 5, STRING_LEAVE);
            showCursor(children, 1);
            task->setSubstate(task, INN_CHOOSE);
            return;
        }
        case INN_CHOOSE: chooseInnAnswer(inn, children); return;
        case INN_CLOSE_QUESTION: {
            // The step survives the substate change: it says why the question closed.
            const int32_t step = task->step;
            menuStartFade(&inn->panels[1], 0);
            hide(children, {3, 4, 5});
            showCursor(children, 0);
            task->setSubstate(task, INN_WAIT_QUESTION_CLOSED);
            task->setStep(task, step);
            return;
        }
        case INN_WAIT_QUESTION_CLOSED:
            if (!innOpened(inn->panels[1])) return;
            // 1 means not enough money: the message opens in place of the question while the name
            // panel stays. Otherwise the name closes too and the inn ends.
            if (task->step == 1) {
                menuStartFade(&inn->panels[2], 1);
                task->setSubstate(task, INN_NO_MONEY);
                return;
            }
            menuStartFade(&inn->panels[0], 0);
            hide(children, {0, 1, 2});
            task->setSubstate(task, INN_WAIT_NAME_CLOSED);
            return;
        case INN_WAIT_NAME_CLOSED:
            if (innOpened(inn->panels[0])) task->setState(task, TASK_DESTROY);
            return;
        case INN_PAY: {
            // The music is noted before the tune plays, so that INN_WAIT_AWAKE can bring it back.
            // A stored 0 brings nothing back.
            inn->music = SOUND.music.load();
            // The rest is timed from here, so INN_REST_TIME includes the fade to black.
            inn->time = GFX.funcs.getTime();
            SOUND.playSound(INN_TUNE);
            ScreenFade* fade = createScreenFade(inn->layerId);
            children[INN_CHILD_FADE] = fade ? &fade->task : nullptr;
            if (fade) fade->start(fade, 0, FADE_FRAMES);
            task->setSubstate(task, INN_SLEEP);
            return;
        }
        case INN_SLEEP: {
            ScreenFade* fade = fadeOf(children);
            // TASK_LEAVING is taken as the sign that the fade has finished. With no fade task the
            // step goes on at once, so payment and healing still happen.
            if (fade && fade->task.state != TASK_LEAVING) return;
            sleepAtInn(inn, children);
            task->setSubstate(task, INN_WAKE);
            return;
        }
        case INN_WAKE: {
            if (GFX.funcs.getTime() - inn->time <= INN_REST_TIME) return;
            if (ScreenFade* fade = fadeOf(children)) fade->start(fade, 1, FADE_FRAMES);
            task->setSubstate(task, INN_WAIT_AWAKE);
            return;
        }
        case INN_WAIT_AWAKE: {
            ScreenFade* fade = fadeOf(children);
            if (fade && fade->task.state != TASK_LEAVING) return;
            if (inn->music) SOUND.playSound(inn->music);
            task->setState(task, TASK_DESTROY);
            return;
        }
        case INN_NO_MONEY:
            if (!innOpened(inn->panels[2])) return;
            show(children, 3, STRING_NO_MONEY);
            task->setSubstate(task, INN_NO_MONEY_WAIT);
            return;
        case INN_NO_MONEY_WAIT:
            if (!pressed(INN_BUTTON_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            hide(children, {3});
            menuStartFade(&inn->panels[2], 0);
            task->setSubstate(task, INN_NO_MONEY_CLOSE);
            return;
        case INN_NO_MONEY_CLOSE:
            if (!innOpened(inn->panels[2])) return;
            // Goes back to the question rather than out of the inn. `choice` is unchanged, so the
            // cursor still stands on the stay answer.
            menuStartFade(&inn->panels[1], 1);
            task->setSubstate(task, INN_SHOW_QUESTION);
            return;
        default:
            // Start of the menu: without this fade the name panel would stay at rest and undrawn.
            menuStartFade(&inn->panels[0], 1);
            task->setSubstate(task, INN_OPEN_QUESTION);
            return;
    }
}

void chooseInnAnswer(Inn* inn, Task** children) {
    Task* task = &inn->task;
    const int32_t was = inn->choice;
    if (innMoved(INN_BUTTON_UP))
        inn->choice = 0;
    else if (innMoved(INN_BUTTON_DOWN))
        inn->choice = 1;
    // Pushing toward the answer already chosen changes nothing and lets confirm or cancel be read
    // in the same update; a real move skips them.
    if (inn->choice != was) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        if (Cursor* c = cursorOf(children)) c->setPos(c, INN_CURSOR_X, CURSOR_Y + CURSOR_ROW * inn->choice);
        return;
    }
    if (pressed(INN_BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        if (inn->choice == 1) {
            task->setSubstate(task, INN_CLOSE_QUESTION);
        } else if (GAME.money < price(inn)) {
            // Too little money closes the question with `step` 1; exactly the price is enough and
            // leaves 0. setStep has to follow setSubstate, since the step does not outlast a
            // substate change by itself.
            task->setSubstate(task, INN_CLOSE_QUESTION);
            task->setStep(task, 1);
        } else {
            task->setSubstate(task, INN_PAY);
        }
    } else if (pressed(INN_BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, INN_CLOSE_QUESTION);
    }
}

// Runs once the fade to black is over. Levels and active flags are cleared directly, so both
// panels vanish without a closing fade and are gone when the picture returns.
void sleepAtInn(Inn* inn, Task** children) {
    inn->panels[0].level = inn->panels[1].level = 0;
    inn->panels[0].active = inn->panels[1].active = 0;
    hide(children, {0, 1, 2, 3, 4, 5});
    showCursor(children, 0);
    // chooseInnAnswer has checked that the money covers this amount, and the party count is fixed
    // for the visit.
    GAME.money -= price(inn);
    healParty();
}

// Works on the stats in place. Entries 2 and 4 are filled up from 3 and 5, so a pair of 12 and 80
// becomes 80 and 80, and every status entry goes to 0. Empty party places are skipped.
void healParty() {
    for (int place = 0; place < 3; place++) {
        const int32_t partner = GAME.funcs.getPartyMember(place);
        PartnerStats* s = partner >= 0 ? GAME.funcs.getPartnerStats(partner) : nullptr;
        if (!s) continue;
        s->stats[2] = s->stats[3];
        s->stats[4] = s->stats[5];
        for (int16_t& lowered : s->status) lowered = 0;
    }
}
