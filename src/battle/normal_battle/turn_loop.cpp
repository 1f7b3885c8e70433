// The normal battle's turn loop: pop one event, choose its handler state,
// run the handler frame by frame until it goes back to the loop, pop again.
// After each step the confusion music follows the party's confusion.
#include "battle/normal_battle/turn_loop.h"

#include "battle/battle_mode/battle.h"
#include "battle/normal_battle/setup.h"
#include "engine/sound.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/action.h"
#include "battle/battle_mode/battle_script.h"

namespace {

// The loop handles states 0 to 2 itself. From STATE_COMMAND on, the number is an index into
// WFIGHTMN_states.
enum {
    POP = 0,
    DISPATCH = 1,
    WAIT_CHILD = 2,
    STATE_COMMAND = 3,
};

// Popped event type -> handler state; type 3 (the enemy turn) is run by the
// loop itself.
int32_t handlerState(int32_t type) {
    // States 4, 5, 6, 17 and 24 are not reached from an event here. The three boost ends share a
    // state, as do the two restriction ends, and their handlers tell them apart by args[2].
    switch (type) {
        case EVENT_BATTLE_END: return 7;
        case EVENT_RUN_AWAY: return 8;
        case EVENT_AUTO_RECOVER_END: return 9;
        case EVENT_RECOVERY: return 10;
        case EVENT_FIELD_BOOST_END: return 11;
        case EVENT_POISON: return 12;
        case EVENT_PARALYSIS_END: return 13;
        case EVENT_CONFUSION_END: return 14;
        case EVENT_SLEEP_END: return 15;
        case EVENT_BOOST_END:
        case EVENT_BOOST_END + 1:
        case EVENT_BOOST_END + 2: return 16;
        case EVENT_RESTRICT_END:
        case EVENT_RESTRICT_END + 1: return 18;
        case EVENT_BLAST: return 19;
        case EVENT_BLAST_END: return 20;
        case EVENT_KNOCK_OUT: return 21;
        case EVENT_SPECIAL_END: return 22;
        case EVENT_VASKDEVOLVE: return 23;
        case EVENT_LAST_ENEMY: return 25;
        case EVENT_WEAKNESS_END: return 26;
        default: return STATE_COMMAND;  // empty queue, player turn, held counter technique, unknown
    }
}

// The enemy's turn counter rises only in the ordinary branch, not in kinds 5 and 6.
void startEnemyTurn(Task** children) {
    BattleState& s = FIGHTSTG_battle.state;
    if (s.kind == 5) {
        children[MENU_TASK] = FIGHTSTG_startOneHpTurn();
    } else if (s.kind == 6) {
        children[MENU_TASK] = FIGHTSTG_startEnemyAttack(0, 0);
    } else {
        battleActive(SIDE_ENEMY)->turns++;
        children[MENU_TASK] = FIGHTSTG_startEnemyTurn();
    }
}

// The whole party is checked, so a confused fighter on the bench counts too.
bool partyConfused() {
    for (const BattleFighter& f : FIGHTSTG_battle.state.fighters[0])
        if (f.flags & STATUS_CONFUSION) return true;
    return false;
}

}  // namespace

// The order must match the numbers in handlerState. The first three are null because the loop runs
// those states itself. Cure status stands three times and reads the substate to know which ailment
// ends.
const TurnHandler WFIGHTMN_states[TURN_LOOP_STATES] = {
    nullptr,
    nullptr,
    nullptr,
    WFIGHTMN_runCommand,
    WFIGHTMN_vaskvolve,
    WFIGHTMN_tag,
    WFIGHTMN_pairTech,
    WFIGHTMN_endBattle,
    WFIGHTMN_runAway,
    WFIGHTMN_endAutoRecover,
    WFIGHTMN_recover,
    WFIGHTMN_clearField,
    WFIGHTMN_takeDamage,
    WFIGHTMN_cureStatus,
    WFIGHTMN_cureStatus,
    WFIGHTMN_cureStatus,
    WFIGHTMN_endBoost,
    WFIGHTMN_runConfusedCommand,
    WFIGHTMN_endRestriction,
    WFIGHTMN_blast,
    WFIGHTMN_endBlast,
    WFIGHTMN_knockOut,
    WFIGHTMN_endSpecial,
    WFIGHTMN_vaskdevolve,
    WFIGHTMN_showWon,
    WFIGHTMN_bringLastEnemy,
    WFIGHTMN_restoreEnemy,
};

// The reference points into the queue itself, which lets the tick handlers set a new time on their
// event. An index out of range falls back to entry 0.
QueuedEvent& WFIGHTMN_currentEvent() {
    int32_t i = FIGHTSTG_events.curIndex;
    if (i < 0 || i >= EVENT_SLOTS) i = 0;
    return FIGHTSTG_events.events[i];
}

// The new message replaces whatever the task slot holds, so a handler with a running task first
// waits for it to end.
void WFIGHTMN_message(Task** children, int32_t type, int32_t d0, int32_t d1, int32_t d2) {
    const int32_t values[3] = {d0, d1, d2};
    children[MENU_TASK] = FIGHTSTG_createMessage();
    FIGHTSTG_showMessage(children[MENU_TASK], type, values);
}

// Runs one state per call. The popped event type travels from POP to DISPATCH in menu->step.
void WFIGHTMN_runTurn(Task* menu, Task** children) {
    switch (menu->substate) {
        case POP:
            menu->setSubstate(menu, DISPATCH);
            // The step is written after setSubstate because handlers expect to begin at step 0
            // once the substate has been set.
            menu->step = FIGHTSTG_events.funcs.pop();
            return;
        case DISPATCH:
            if (menu->step == EVENT_ENEMY_TURN) {
                startEnemyTurn(children);
                menu->setSubstate(menu, WAIT_CHILD);
            } else {
                menu->setSubstate(menu, handlerState(menu->step));
            }
            return;
        case WAIT_CHILD:
            if (WFIGHTMN_childBusy(children)) return;
            menu->setSubstate(menu, POP);
            return;
        default:
            break;
    }
    if (menu->substate >= STATE_COMMAND && menu->substate < TURN_LOOP_STATES) {
        // A handler is called every frame until it changes the substate itself, to 0 to pop at
        // once or to 2 to wait for its last task.
        WFIGHTMN_states[menu->substate](menu, children);
        return;
    }
    // Only -1 comes here: a lost turn pops again at once.
    menu->setSubstate(menu, DISPATCH);
    menu->step = FIGHTSTG_events.funcs.pop();
    // Nothing was queued, so both sides get a new turn, the enemy after half of the player's
    // delay: a delay of 300 puts it at 150. The next frame then pops normally.
    if (menu->step == 0) {
        FIGHTSTG_queuePlayerTurn(0);
        FIGHTSTG_queueEnemyTurn(FIGHTSTG_getEventDelay(SIDE_PLAYER, 0) / 2);
        menu->setSubstate(menu, POP);
    }
}

// confusionSound remembers which music is on, so playSound is called only when the party's
// confusion starts or ends and not in every frame.
void WFIGHTMN_switchConfusionMusic(Task* menu) {
    BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
    if (battle->confusionSound == 0) {
        if (!partyConfused()) return;
        SOUND.playSound(CONFUSION_MUSIC);
        battle->confusionSound = 1;
    } else if (!partyConfused()) {
        SOUND.playSound(BATTLE_SETUP.music);
        battle->confusionSound = 0;
    }
}

void WFIGHTMN_runTurnLoop(Task* menu, Task** children) {
    // The turn goes first, so a confusion flag changed by a handler switches the music in the same
    // frame.
    WFIGHTMN_runTurn(menu, children);
    WFIGHTMN_switchConfusionMusic(menu);
}

int32_t FIGHTSTG_isPlayerChoosing() {
    const Task* turn = TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1);
    // A player turn task still in substate 0 does not count as choosing, and neither does a
    // missing one.
    return turn && turn->substate != 0 ? 1 : 0;
}
