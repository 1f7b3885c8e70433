// The normal battle's start-up: layers, music, standing children, battle
// kind, the six fighters, the ambush roll, loading, fought marks, the first
// two turns and the recovery accessory; then the turn loop takes over.
#include "battle/normal_battle/setup.h"

#include "battle/normal_battle/turn_loop.h"

#include "battle/battle_mode/menu.h"

#include "battle/battle_mode/battle.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "shared/battle_records.h"
#include "battle/battle_mode/model.h"
#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/stage.h"
#include "battle/battle_mode/battle_script.h"

namespace {

// Creates the battle's menu task and brings it from an empty state to its first turn. While the
// task is in its first state, startUp goes through layers, music, standing children, fighters and
// file loading, one stage at a time, and returns whenever something is still busy. The ambush roll
// made with the fighters travels in the task's counter to the step that queues the first turns.
// After that the state becomes TASK_RUNNING and updates go to the turn loop. The marking functions
// at the end also serve later form changes and switches.
enum {
    LAYER_SCENE = 4097,
    STAGE_FADE = 60,
    AMBUSH_MESSAGE = 7,
    KIND_ONE_MODE = 0x022D,
    KIND_TWO_MODE = 0x023A,
    KIND_THREE_MODE = 0x0272,
    FINAL_BATTLE = 324,
};

const RECT WFIGHTMN_screen = {0, 0, 320, 240};

struct LayerRow {
    int32_t id, otShift, x, y, callbacks;
};
// A last value of 0 means that no callbacks are allocated for the layer, as for 4096 and 4101.
const LayerRow LAYERS[BATTLE_LAYER_COUNT] = {
    {4096, 1, 160, 120, 0},  {4097, 1, 160, 120, 100}, {4098, 8, 160, 120, 40}, {4099, 1, 160, 120, 100},
    {4100, 12, 160, 120, 100}, {4101, 1, 0, 0, 0},     {4102, 1, 0, 0, 10},
};

// Guards the partner tables: an index that is negative or past the partner count must not reach
// them.
bool hasPartner(int32_t partner) { return partner >= 0 && partner < pcPartnerCount(); }

// The creature id of a partner's base form.
int16_t baseForm(int32_t partner) { return (int16_t)pcVaskrelRef(pcPartnerRows[partner])->id; }

// The start-up's steps keep the counter: it carries the ambush mark from
// the fighters' step to the first turns.
void advance(Task* task) { task->step++; }

void startUp(Task* task, Task** children) {
    switch (task->substate) {
        case 0:
            WFIGHTMN_createLayers();
            task->setSubstate(task, 1);
            [[fallthrough]];
        case 1:
            if (task->step == 0) {
                // The bank is loaded in one step and the music played in a later one, when loading
                // is done.
                SOUND.loadBank(soundCodeBank(BATTLE_SETUP.music));
                task->nextStep(task);
                return;
            }
            if (SOUND.isLoading()) return;
            SOUND.playSound(BATTLE_SETUP.music);
            task->setSubstate(task, 2);
            return;
        default:
            break;
    }
    switch (task->step) {
        case 0:
            children[MENU_COMMANDS] = FIGHTSTG_startPlayerTurn();
            children[MENU_CAMERA] = FIGHTSTG_createBattleCamera(LAYER_SCENE);
            children[MENU_STAGE] = FIGHTSTG_createStage(BATTLE_SETUP.stage, STAGE_FADE);
            // The models must exist before the next step, where WFIGHTMN_addFighters takes them
            // from this slot.
            children[MENU_MODELS] = FIGHTSTG_createModels();
            children[MENU_LIGHTS] = FIGHTSTG_createLights(LAYER_SCENE);
            break;
        case 1:
            WFIGHTMN_setBattleKind();
            WFIGHTMN_addFighters(task, children);
            GFX.frameTime = 1;
            children[MENU_CAMERA_MOVE] = FIGHTSTG_startCameraShots();
            break;
        case 2:
            GFX.frameTime = 1;
            children[MENU_LOADER] = WFIGHTMN_createLoader();
            break;
        case 3:
            // The loader destroys itself when its last file is in, and the empty slot is the sign
            // to go on.
            if (children[MENU_LOADER]) return;
            break;
        case 4:
            // Needs the fighters in place, because it reads the leader's id.
            WFIGHTMN_markFought();
            break;
        case 5:
            WFIGHTMN_queueFirstTurns(task, children);
            WFIGHTMN_checkParty();
            // Returns without advance: the call above has either set step 6, to wait for the
            // ambush message, or started the turn loop.
            return;
        case 6:
            if (children[MENU_TASK]) return;
            task->setState(task, TASK_RUNNING);
            return;
        default:
            return;
    }
    advance(task);
}

}  // namespace

Task* WFIGHTMN_start() {
    Task* task = createTaskWithId(WFIGHTMN_updateMenu, sizeof(BattleMenu), MENU_CHILDREN * sizeof(Task*),
                                  BATTLE_MENU_TASK_ID);
    // Later code relies on the zeros: an id of 0 is an empty fighter slot, and partners left out
    // by WFIGHTMN_initFighters stay that way. The result's marks are just ever set to 1 during
    // play.
    HEAP.zero(&FIGHTSTG_battle.state, (int32_t)sizeof FIGHTSTG_battle.state);
    HEAP.zero(&BATTLE_RESULT, (int32_t)sizeof BATTLE_RESULT);
    return task;
}

void WFIGHTMN_updateMenu(Task* task, Task** children) {
    if (task->state == TASK_FIRST)
        startUp(task, children);
    else if (task->state == TASK_RUNNING)
        WFIGHTMN_runTurnLoop(task, children);
}

void WFIGHTMN_createLayers() {
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(102400);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    for (const LayerRow& row : LAYERS) {
        Layer* layer = GFX.funcs.createLayer(&WFIGHTMN_screen, row.otShift, row.id);
        if (!layer) continue;
        layer->setOffset(layer, row.x, row.y);
        if (row.callbacks) layer->allocCallbacks(layer, row.callbacks);
    }
}

void WFIGHTMN_setBattleKind() {
    BattleState& s = FIGHTSTG_battle.state;
    const int32_t prev = GAME.funcs.getPrevMode();
    const int32_t battle = BATTLE_SETUP.battle;
    // The first three kinds need both the battle number and the mode the player came from; battle
    // 11 entered from another mode is kind 0. The final battle is recognised by its number alone.
    if (prev == KIND_ONE_MODE && battle == 323) {
        s.kind = 1;
    } else if (prev == KIND_TWO_MODE && battle == 11) {
        s.kind = 2;
    } else if (prev == KIND_THREE_MODE && battle == 30) {
        s.kind = 3;
    } else if (battle == FINAL_BATTLE) {
        s.kind = 4;
        s.weakened = 0;
        s.hitCount = 0;
        // 0 means no technique is recorded yet, which WFIGHTMN_bringLastEnemy checks for.
        s.tech = 0;
    } else {
        s.kind = 0;
    }
}

int32_t WFIGHTMN_rollAmbush() {
    const int32_t chance = BATTLE_SETUP.ambushChance;
    if (chance == 0) return 0;
    const int32_t partner = GAME.funcs.getPartyMember(0);
    const int32_t level = hasPartner(partner) ? GAME.funcs.getPartnerStats(partner)->stats[0] : 0;
    // Higher levels on either side lower the threshold. With chance 64, partner level 5 and enemy
    // level 3 it is 64 * 24 / 32 = 48, so rolls 0 to 47 ambush. Once the levels add up to 32 or
    // more, the threshold is 0 or less and just a roll of 0 is left.
    const int32_t threshold = chance * (32 - level - BATTLE_SETUP.enemies[0].level) / 32;
    const int32_t roll = RANDOM.next() % 128;
    // A roll of 0 ambushes whatever the threshold.
    return roll == 0 || roll < threshold ? 1 : 0;
}

void WFIGHTMN_addFighters(Task* menu, Task** children) {
    const int32_t partner = GAME.funcs.getPartyMember(0);
    int16_t form = hasPartner(partner) ? baseForm(partner) : 0;
    if (WFIGHTMN_rollAmbush()) {
        // An ambushed leader stays in the base form; the mark is read by WFIGHTMN_queueFirstTurns.
        menu->counter = 1;
    } else if (hasPartner(partner)) {
        int32_t slots[3];
        const int32_t battleForm = pcPartners[partner].battleVaskvolve;
        // The leader starts in the preset battle form if one is set and the partner has at least
        // one form slot filled.
        if (battleForm != 0 && GAME.funcs.getPartnerSlots(partner, slots) >= 1) form = (int16_t)battleForm;
    }
    Models* models = (Models*)children[MENU_MODELS];
    FIGHTSTG_addFighterModel(models, SIDE_PLAYER, form, 1);
    FIGHTSTG_faceModel(models, SIDE_PLAYER);
    FIGHTSTG_addFighterModel(models, SIDE_ENEMY, BATTLE_SETUP.enemies[0].fighter, 1);
    FIGHTSTG_faceModel(models, SIDE_ENEMY);
    // Takes the same form as the model above, so that the fighter's data and its looks agree. It
    // must run before the HP test below, which reads the leader it fills.
    WFIGHTMN_initFighters(form);
    const BattleFighter& leader = FIGHTSTG_battle.state.fighters[0][0];
    // A quarter of the HP or less gives idle motion 1. The division rounds down: with 50 at most,
    // 12 counts as low and 13 does not.
    if (leader.maxHp / 4 >= leader.hp) FIGHTSTG_setModelIdleMotion(models, SIDE_PLAYER, 1);
}

void WFIGHTMN_setStat(int16_t* current, int16_t* max, int16_t value) {
    *current = value;
    *max = value;
}

void WFIGHTMN_initFighters(int32_t form) {
    BattleState& s = FIGHTSTG_battle.state;
    for (int32_t m = 0; m < BATTLE_SLOTS; m++) {
        const int32_t partner = GAME.funcs.getPartyMember(m);
        if (!hasPartner(partner)) continue;
        BattleFighter& f = s.fighters[0][m];
        const PartnerStats* ps = GAME.funcs.getPartnerStats(partner);
        // Just the leader can start in a battle form; the others get their base form.
        f.id = m == 0 ? (int16_t)form : baseForm(partner);
        f.hp = ps->stats[2];
        f.maxHp = ps->stats[3];
        f.mp = ps->stats[4];
        f.maxMp = ps->stats[5];
    }
    for (int32_t e = 0; e < BATTLE_SLOTS; e++) {
        const BattleEnemy& enc = BATTLE_SETUP.enemies[e];
        BattleFighter& f = s.fighters[1][e];
        f.id = (int16_t)enc.fighter;
        if (f.id == 0) continue;
        // Enemies start full, with the encounter's value as both current and maximum.
        WFIGHTMN_setStat(&f.hp, &f.maxHp, enc.hp);
        WFIGHTMN_setStat(&f.mp, &f.maxMp, enc.mp);
        // An enemy without a battle-table record holds no item.
        const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(f.id);
        if (entry && entry->item != 0) f.item = entry->item;
    }
}

void WFIGHTMN_queueFirstTurns(Task* menu, Task** children) {
    BattleState& s = FIGHTSTG_battle.state;
    if (menu->counter == 1) {
        FIGHTSTG_queueEnemyTurn(0);
        FIGHTSTG_queuePlayerTurn(FIGHTSTG_getEventDelay(SIDE_PLAYER, 0) / 2);
        BattleMenu* battle = reinterpret_cast<BattleMenu*>(menu);
        battle->args[0] = AMBUSH_MESSAGE;
        battle->args[1] = battle->args[2] = 0;
        children[MENU_TASK] = FIGHTSTG_createMessage();
        FIGHTSTG_showMessage(children[MENU_TASK], 1, battle->args);
        // Step 6 keeps startUp waiting until the ambush message is gone, and just then does the
        // turn loop begin.
        menu->step = 6;
        FIGHTSTG_setPlayerTurnStep(1);
        return;
    }
    const int32_t playerSpeed = FIGHTSTG_battleFuncs.computeStats(SIDE_PLAYER, 1, s.active[0])->stats[4];
    // The speed comparison sets the odds of the enemy going first. With enemy speed 40 and player
    // speed 20 the limit is 40 * 8 / 20 = 16, so 16 rolls of 128 favour the enemy; equal speeds
    // give 8 of 128.
    const int32_t enemySpeed = FIGHTSTG_battleFuncs.computeStats(SIDE_ENEMY, 0, s.active[1])->stats[4];
    const int32_t roll = RANDOM.next() % 128;
    // Partner speeds are at least 1; without a partner the speed counts as 1.
    if (roll < enemySpeed * 8 / (playerSpeed ? playerSpeed : 1)) {
        FIGHTSTG_queueEnemyTurn(0);
        FIGHTSTG_queuePlayerTurn(FIGHTSTG_getEventDelay(SIDE_PLAYER, 0) / 2);
        FIGHTSTG_setPlayerTurnStep(1);
    } else {
        FIGHTSTG_queuePlayerTurn(0);
        FIGHTSTG_queueEnemyTurn(FIGHTSTG_getEventDelay(SIDE_PLAYER, 0) / 2);
    }
    menu->setState(menu, TASK_RUNNING);
}

void WFIGHTMN_checkEquip(int32_t member) {
    const int32_t partner = GAME.funcs.getPartyMember(member);
    if (!hasPartner(partner)) return;
    const PartnerStats* ps = GAME.funcs.getPartnerStats(partner);
    // One tick per member, even with the accessory worn twice.
    if ((ps->equip[4] > 0 && pcItemBase(ps->equip[4]) == RECOVERY_ACCESSORY) ||
        (ps->equip[5] > 0 && pcItemBase(ps->equip[5]) == RECOVERY_ACCESSORY))
        FIGHTSTG_queueRecovery(SIDE_PLAYER, member, 0);
}

void WFIGHTMN_checkParty() {
    for (int32_t m = 0; m < BATTLE_SLOTS; m++) WFIGHTMN_checkEquip(m);
}

namespace {

// Marks member m as having fought in form `id`; the base form is skipped
// unless `anyForm`.
void markMember(int32_t m, int32_t id, bool anyForm) {
    // The slot may come straight from the controller's choice in WFIGHTMN_markPicked, so it is
    // checked before it indexes anything.
    if (m < 0 || m >= BATTLE_SLOTS) return;
    const int32_t partner = GAME.funcs.getPartyMember(m);
    if (!hasPartner(partner)) return;
    BattlePartnerMarks& marks = BATTLE_RESULT.partners[m];
    // Set before the form checks, so a partner who fought in the base form still counts as having
    // fought.
    marks.fought = 1;
    if (!anyForm && id == baseForm(partner)) return;
    int32_t slots[3];
    if (GAME.funcs.getPartnerSlots(partner, slots) < 1) return;
    // The first slot holding the form gets the mark at the same index: a form found in slots[1]
    // sets used[1]. A form in none of the three leaves just the fought mark.
    for (int32_t k = 0; k < 3; k++)
        if (slots[k] == id) {
            marks.used[k] = 1;
            return;
        }
}

}  // namespace

// Reads the active slot and its id as they are now, so callers must update both before calling.
void WFIGHTMN_markFought() {
    const int32_t m = FIGHTSTG_battle.state.active[0];
    if (m < 0 || m >= BATTLE_SLOTS) return;
    markMember(m, FIGHTSTG_battle.state.fighters[0][m].id, false);
}

void WFIGHTMN_markPicked(Task*, Task** children) {
    const PlayerTurn* turn = reinterpret_cast<const PlayerTurn*>(children[MENU_COMMANDS]);
    // Uses the controller's choice, since the picked partner is not on the field. Passing true
    // lets even the base form be looked up among the slots.
    if (turn) markMember(turn->arg, turn->vaskrel, true);
}
