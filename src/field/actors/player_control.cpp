// The player's control: the pad turned into walking, talking and searching
// on foot, climbing on a wall and the flying form's turns and heights, with
// the five collision probes that push the player back from blocked ground.
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/hidden_spots.h"
#include "field/field_map.h"

namespace {

// Turns the pad into substates, direction and height for an actor, through functions kept in its
// control pointer. A successful talk clears that pointer, so input stops until it is set again, as
// giveControlBack does with the flying or the walking function. While the menu, busy or battle
// flag of FIELDSTG_state is set, walking and flight do nothing. The probes are a separate pass:
// they test map cells around the actor for its direction and move its position back.
enum {
    FORCED_TALK = 18,
    SEARCH_CODE = 0x8004,
    FLY_TALK_HEIGHT = 0x1FFF,
    HIDDEN_SPOTS_SEARCHING = 2,
};

const int16_t kNeverTalk[] = {384, 385, 386};
const int16_t kUsed[] = {328, 351, 352};

bool in(const int16_t* list, int n, int32_t v) {
    for (int i = 0; i < n; i++)
        if (list[i] == v) return true;
    return false;
}

bool fieldHalted() {
    const FieldState& s = FIELDSTG_state;
    return s.menuOpen || s.busy || s.battleStarting;
}

Actor* actorByCharacter(int32_t character) {
    return reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, character, -1));
}

// Raised floor cells 2-6 and ceiling cells 18-22: their heights and the
// flyer heights they block.
int32_t floorTop(int32_t cell) { return 8204 + (cell - 2) * 4096; }
int32_t floorBlocksUpTo(int32_t cell) { return 0x1FFF + (cell - 2) * 0x1000; }
int32_t ceilingUnder(int32_t cell) { return 24577 - (cell - 18) * 4096; }
int32_t ceilingBlocksAbove(int32_t cell) { return 0x6000 - (cell - 18) * 0x1000; }
bool isFloor(int32_t cell) { return cell >= 2 && cell <= 6; }
bool isCeiling(int32_t cell) { return cell >= 18 && cell <= 22; }

void stopFlightSound(Actor* a) {
    if (a->voice == -1) return;
    SOUND.keyOff(ACTOR_FLIGHT_SOUND, a->voice);
    a->voice = -1;
}

}  // namespace

// Indexed by the four direction bits: 1 is up, 2 right, 4 down, 8 left. Directions run from 0 down
// over 2 left, 4 up and 6 right with the diagonals between, so 3 (up and right) gives 5. Opposite
// bits held together give 0.
const uint8_t FIELDSTG_padDirs[16] = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};

const StandIn FIELDSTG_standIns[] = {{112, 32},  {113, 36},  {219, 20},  {220, 206}, {221, 41},  {222, 40},
                                     {223, 42},  {224, 25},  {225, 51},  {256, 52},  {268, 267}, {270, 157},
                                     {271, 158}, {284, 75},  {288, 12},  {0, 0}};

// The probe straight ahead comes first, then four on the edges around it; each number is a row of
// the position and step tables. Direction 0 starts with 10, the point 8 below the actor.
const uint8_t FIELDSTG_probes[8][5] = {{10, 5, 4, 6, 3}, {14, 6, 5, 7, 4}, {11, 7, 6, 0, 5}, {15, 7, 0, 6, 1},
                                       {8, 0, 1, 7, 2},  {12, 2, 1, 3, 0}, {9, 2, 3, 1, 4},  {13, 3, 4, 2, 5}};

const int8_t FIELDSTG_probePos[16][2] = {{-6, -8}, {6, -8}, {8, -6}, {8, 6},  {6, 8},  {-6, 8}, {-8, 6}, {-8, -6},
                                         {0, -8},  {8, 0},  {0, 8},  {-8, 0}, {8, -8}, {8, 8},  {-8, 8}, {-8, -8}};

// Per axis: bit 0 pushes, bit 7 makes it negative.
const uint8_t FIELDSTG_probeSteps[16][2] = {{0, 0x81}, {0, 0x81}, {1, 0},    {1, 0},    {0, 1},    {0, 1},
                                            {0x81, 0}, {0x81, 0}, {0, 0x81}, {1, 0},    {0, 1},    {0x81, 0},
                                            {1, 0x81}, {1, 1},    {0x81, 1}, {0x81, 0x81}};

void FIELDSTG_controlPlayer(Actor* a) {
    if (fieldHalted()) return;
    const int32_t nibble = (PAD.getHeld(0) >> 4) & 15;
    const bool confirm = PAD.getPressed(0) & PAD_CONFIRM;
    // This flag starts a talk without a press. While it is set the pad moves nobody, and it is
    // cleared only once a talk begins, so a failed try is repeated on the next call.
    const bool forced = FLAGS_00.checkCondition(FORCED_TALK, 1) != 0;
    if (!confirm && !forced) {
        FIELDSTG_moveByPad(a, nibble);
        return;
    }
    Vec2 front;
    a->getFacingTile(a, &front);
    if (!forced && FLAGS_00.checkCondition(SEARCH_CODE, 1) && FIELDSTG_findHiddenSpot(&front, 1)) {
        FIELDSTG_state.acting = 1;
        a->task.setSubstate(&a->task, 73);
        FIELDSTG_setHiddenSpotsState(HIDDEN_SPOTS_SEARCHING);
        return;
    }
    if (FIELDSTG_talkToActorAt(a, &front) && forced) FLAGS_00.applyAction(FORCED_TALK, 0);
}

void FIELDSTG_moveByPad(Actor* a, int32_t nibble) {
    Task* t = &a->task;
    if (nibble == 0 || FIELDSTG_state.menuOpen) {
        if (t->substate == 2) t->setSubstate(t, 1);
        if (t->substate == 3) t->setSubstate(t, 4);
        return;
    }
    a->dir = FIELDSTG_padDirs[nibble & 15];
    const int32_t want = a->walks ? 2 : 3;
    // Set only on a change, because a substate set anew starts its steps over.
    if (t->substate != want) t->setSubstate(t, want);
}

Actor* FIELDSTG_findActorAt(const Vec2* p) {
    // Walked by hand: the registry's own search is in use by callers' loops.
    for (Task* t : TASK_REGISTRY.tasks) {
        if (!t || t->id != TASK_ID_ACTOR || t->key2 != ACTOR_CHARACTER) continue;
        Actor* a = reinterpret_cast<Actor*>(t);
        int32_t dx = p->x - a->tile.x, dy = p->y - a->tile.y;
        if (dx < 0) dx = -dx;
        if (dy < 0) dy = -dy;
        // The box is half as high as it is wide: a halfWidth of 8 accepts up to 8 across and 4 up
        // or down. The first match in registry order wins.
        if (dx <= a->halfWidth && dy <= a->halfWidth >> 1) return a;
    }
    return nullptr;
}

int32_t FIELDSTG_talkToActorAt(Actor* a, const Vec2* pixel) {
    Actor* target = FIELDSTG_findActorAt(pixel);
    if (!target || target->task.state != TASK_RUNNING || in(kNeverTalk, 3, target->task.key1)) return 0;
    // Some characters have another one answer for them: talking to 219 reaches 20. The swap comes
    // after the kNeverTalk check and before the kUsed one, so kUsed is compared with the answerer.
    for (const StandIn* s = FIELDSTG_standIns; s->character; s++) {
        if (s->character != target->task.key1) continue;
        target = actorByCharacter(s->answerer);
        // An answerer not on the stage leaves nobody to talk to.
        if (!target) return 0;
        break;
    }
    // These three go to 78 and the talking actor to 77, without setting acting. One that is
    // already at 78 turns the talk down, so it cannot be started again meanwhile.
    if (in(kUsed, 3, target->task.key1)) {
        if (target->task.substate == 78) return 0;
        target->task.setSubstate(&target->task, 78);
        target->talkPartner = a;
        a->task.setSubstate(&a->task, 77);
        a->control = nullptr;
        return 1;
    }
    target->task.setSubstate(&target->task, 74);
    target->talkPartner = a;
    a->task.setSubstate(&a->task, a->flying ? 76 : 1);
    a->control = nullptr;
    FIELDSTG_state.acting = 1;
    return 1;
}

void FIELDSTG_controlFlight(Actor* a) {
    const uint16_t held = PAD.getHeld(0), pressed = PAD.getPressed(0);
    if (fieldHalted()) return;
    Task* t = &a->task;
    if ((pressed & PAD_CONFIRM) && a->z <= FLY_TALK_HEIGHT) {
        Vec2 front;
        a->getFacingTile(a, &front);
        if (FIELDSTG_talkToActorAt(a, &front)) {
            a->zSpeed = 0;
            a->speed = 0;
            stopFlightSound(a);
            return;
        }
    }
    if (held & PAD_FLY) {
        if (t->substate != 75) t->setSubstate(t, 75);
        if (a->voice == -1) a->voice = SOUND.playSound(ACTOR_FLIGHT_SOUND);
    } else {
        if (t->substate == 75) t->setSubstate(t, 76);
        stopFlightSound(a);
    }
    // A held turn moves one of the eight directions on every eighth frame. Adding 7 and masking
    // steps back by one, from 0 to 7, and right wins over left.
    if (GFX.funcs.getFrameCount() % 8 == 0) {
        if (held & PAD_RIGHT) {
            a->dir = (a->dir + 1) & 7;
            a->reloadImage = 1;
        } else if (held & PAD_LEFT) {
            a->dir = (a->dir + 7) & 7;
            a->reloadImage = 1;
        }
    }
    if (t->substate == 75) {
        a->zSpeed -= 4;
        if (a->zSpeed < -192) a->zSpeed = -192;
    } else {
        a->zSpeed += 4;
        if (a->zSpeed > 128) a->zSpeed = 128;
    }
    const Vec2 at = {a->pos.x >> 8, a->pos.y >> 8};
    const int32_t cell = FIELDSTG_map.getCell(GAME.mapIndex, &at);
    a->z += a->zSpeed;
    bool stopped = false;
    int32_t stopAt = 0;
    // Catches a flyer that has sunk into a raised floor: over cell 2, a z of 8191 is below 8204 -
    // 12 and is set back to 8204. The slack of 12 leaves a flyer just under the top alone.
    if (a->zSpeed < 5 && isFloor(cell) && a->z < floorTop(cell) - 12) {
        stopped = true;
        stopAt = floorTop(cell);
    } else if (a->zSpeed >= 5 && isCeiling(cell) && a->z >= ceilingUnder(cell)) {
        stopped = true;
        stopAt = ceilingUnder(cell);
    }
    if (stopped || a->z > FLIGHT_CEILING || a->z < FLIGHT_GROUND) {
        if (stopped) a->z = stopAt;
        a->zSpeed = 0;
    }
    if (a->z < FLIGHT_GROUND) a->z = FLIGHT_GROUND;
    if (a->z > FLIGHT_CEILING) a->z = FLIGHT_CEILING;
}

void FIELDSTG_controlClimb(Actor* a) {
    const uint16_t held = PAD.getHeld(0);
    // Up wins when both are held; 64 is the substate with neither.
    const int32_t want = (held & PAD_UP) ? 65 : (held & PAD_DOWN) ? 66 : 64;
    if (a->task.substate != want) a->task.setSubstate(&a->task, want);
}

int32_t FIELDSTG_checkFlightProbe(Actor* a, int32_t dx, int32_t dy, const uint8_t* push) {
    const Vec2 p = {(a->pos.x >> 8) + dx, (a->pos.y >> 8) + dy};
    // A tile that is not free counts as cell 0, the blocked one, whatever the map holds there.
    int32_t cell = FIELDSTG_map.isTileFree(&p) ? FIELDSTG_map.getCell(GAME.mapIndex, &p) : 0;
    bool blockedInFlight = false;
    if (a->z != 0 && cell != 1) {
        // In the air, raised cells block by height: floor cell 3 blocks at z 12287 but no longer
        // at 12288. At z 0 this is passed over, and only cell 0 blocks.
        if ((isFloor(cell) && a->z <= floorBlocksUpTo(cell)) || (isCeiling(cell) && a->z > ceilingBlocksAbove(cell)))
            cell = 0;
        blockedInFlight = cell == 0;
    }
    if (cell != 0) return 0;
    // Pushes away from the probe, half the speed across and a quarter up or down. With pos in
    // 1/256 pixels, a speed of 512 gives one pixel across and half a pixel vertically.
    const int32_t px = a->speed / 2, py = a->speed / 4;
    if (push[0] & 1) a->pos.x -= (push[0] & 0x80) ? -px : px;
    if (push[1] & 1) a->pos.y -= (push[1] & 0x80) ? -py : py;
    // A block at z 0 still pushes but returns 0: the result reports only blocks met in flight.
    return blockedInFlight;
}

int32_t FIELDSTG_checkFlightProbes(Actor* a) {
    int32_t blocked = 0;
    // Each push changes pos at once, so the next probe is tested from the moved position and
    // several pushes can add up.
    for (uint8_t probe : FIELDSTG_probes[a->dir & 7])
        blocked |= FIELDSTG_checkFlightProbe(a, FIELDSTG_probePos[probe][0], FIELDSTG_probePos[probe][1],
                                             FIELDSTG_probeSteps[probe]);
    return blocked;
}

void FIELDSTG_restorePlayerControl(Actor* a) {
    a->control = FIELDSTG_controlPlayer;
    a->climbHeight = 0;
}

void giveControlBack(Actor* player) {
    if (player->flying)
        player->control = FIELDSTG_controlFlight;
    else
        FIELDSTG_restorePlayerControl(player);
}
