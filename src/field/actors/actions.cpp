// Actor actions: what each substate does every frame (stand, walk, run,
// climb, drop, gauge, search, talk, fly, use, slide) with its animation set
// and sounds, the start operations that begin them and scripted walks.
#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/gauge.h"
#include "pc/gfx_host.h"
#include "pc/stage_mod_ops.h"

namespace {

// Positions have 8 fractional bits, so WALL_STEP is 16 whole units and WALL_LIFT is 24.
enum : int32_t {
    STEP_SOUND = (int32_t)0x8004583C,
    STEP_SOUND_326 = (int32_t)0x80045FCB,
    CLIMB_SOUND = (int32_t)0x800458BD,
    LAND_SOUND = (int32_t)0x8004593E,
    GAUGE_SOUND1 = (int32_t)0x80045CC5,
    GAUGE_SOUND2 = (int32_t)0x80045D46,
    TREASURE_SOUND = (int32_t)0x80045DC7,
    USED_SOUND = (int32_t)0x800446C9,
    SLIDE_SOUND = (int32_t)0xA064683C,
    WALL_STEP = 4096,
    WALL_LIFT = 6144,
    NO_STEP_MODE = 557,
};

const int16_t kTreasures[] = {33, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 340, 341, 342, 343, 344, 347};

// Tells by the character number whether talking to the actor means opening a treasure, which is
// then removed.
bool isTreasure(int32_t c) {
    for (int16_t t : kTreasures)
        if (t == c) return true;
    return false;
}

// The action code a used character applies; 0 for any other.
uint16_t usedCode(int32_t c) { return c == 328 ? 8 : c == 351 ? 9 : c == 352 ? 10 : 0; }

bool isFollower(const Actor* a) { return a->task.key2 & (ACTOR_FOLLOWER1 | ACTOR_FOLLOWER2 | ACTOR_FOLLOWER3); }

// Asks the map how far the actor gets from its tile, then adds that to the fixed-point position.
void step(Actor* a, int32_t speed) {
    Vec2 d;
    FIELDSTG_map.getWalkStep(&a->tile, speed, a->dir, &d);
    a->pos.x += d.x;
    a->pos.y += d.y;
}

// A player pushed back from the ground all around (one put inside a wall)
// moves away from each step the pad asks for; past the map's edge every
// cell is closed, so nothing would stop them: such a frame's move that would
// leave the map is not made. A scripted walk goes where its script says.
void keepOnMap(Actor* a, const Vec2& was) {
    // Needs the position from before the step, so callers save it first and call this last.
    const bool byPad = a->control == FIELDSTG_controlPlayer || a->control == FIELDSTG_controlFlight;
    if (a->task.key2 == ACTOR_PLAYER && byPad && !fieldMapHolds(a->pos.x >> 8, a->pos.y >> 8)) a->pos = was;
}

void flyStep(Actor* a) {
    Vec2 d;
    FIELDSTG_map.getFlyStep(&a->tile, a->speed, a->dir, &d);
    a->pos.x += d.x;
    a->pos.y += d.y;
}

// On the substate's first frame: the shadow and the set, then step 1.
bool begin(Actor* a, int32_t set) {
    // Step 0 marks the first frame of a substate. Later frames must not set the animation again,
    // as that would restart it.
    if (a->task.step != 0) return false;
    a->hasShadow = 1;
    FIELDSTG_setActorAnim(a, set);
    a->task.setStep(&a->task, 1);
    return true;
}

// Common end of the player's actions. It does not release acting or busy; the caller does that
// according to what its start operation set.
void standAgain(Actor* a) {
    a->task.setSubstate(&a->task, 1);
    FIELDSTG_setActorAnim(a, 1);
    a->control = FIELDSTG_controlPlayer;
    a->climbHeight = 0;
}

void startSet(Actor* a, int32_t set) { FIELDSTG_setActorAnim(a, set); }

void climbSounds(Actor* a) {
    if (a->task.key2 != ACTOR_PLAYER) return;
    // Sounds on the counter values 0, 16, 32 and so on, for the player alone.
    if (a->task.counter++ % 16 == 0) SOUND.playSound(CLIMB_SOUND);
}

void noControl(Actor* a) { a->control = nullptr; }

bool slotEmpty(Task** children, int slot) { return children[slot] == nullptr; }

// Step 0 picks and opens the talk, step 1 waits for the speech to close and then ends the talk,
// and step 2 waits for a choice and begins again.
void talk(Actor* a, Task** children) {
    Task* t = &a->task;
    Actor* talker = a->talkPartner;
    const bool treasure = isTreasure(t->key1);
    switch (t->step) {
        case 0: {
            a->talkActions = nullptr;
            const FieldTalk* pick = nullptr;
            // The talks end with the one without conditions; a character
            // without any, or without that ending talk, ends the talk at once.
            for (const FieldTalk* k = a->entry ? a->entry->talks : nullptr; k; k++) {
                // The first talk whose conditions hold is taken, and one without conditions always
                // holds, so special talks must stand before the general one.
                if (!k->conditions || FLAGS_00.checkConditions(k->conditions) == 1) {
                    pick = k;
                    break;
                }
            }
            if (pick) a->talkActions = pick->actions;
            if (!treasure && !a->keepsDir && talker) {
                // Turns towards the talker by taking the opposite of the eight directions: 6 gives
                // (6 + 4) & 7 = 2.
                a->dir = (talker->dir + 4) & 7;
                a->reloadImage = 1;
            }
            // A treasure, or a character without an animation file, can't speak for itself, so the
            // talker is used as the speaker.
            Actor* speaker = (!a->animFile || treasure) && talker ? talker : a;
            if (pick) children[ACTOR_CHILD_SPEECH] = FIELDSTG_createTalk(speaker, pick->entry);
            if (treasure) {
                startSet(a, 65);
                SOUND.playSound(TREASURE_SOUND);
            }
            t->setStep(t, 1);
            return;
        }
        case 1:
            if (!slotEmpty(children, ACTOR_CHILD_SPEECH)) return;
            if (!treasure && a->talkActions && pcActionsAsk(a->talkActions)) {
                // Applied before the choice is shown. The pointer is cleared so that the end of
                // the talk does not apply the same actions a second time.
                FLAGS_00.applyActions(a->talkActions);
                a->talkActions = nullptr;
                if (pcAskTake()) {
                    children[ACTOR_CHILD_SPEECH] = FIELDSTG_askChoicePort();
                    t->setStep(t, 2);
                    return;
                }
            }
            if (treasure)
                t->setState(t, TASK_DESTROY);
            else
                t->setSubstate(t, 1);
            // Control goes back before the actions run, so what they do to the talker is not
            // overwritten here.
            if (talker) giveControlBack(talker);
            if (a->talkActions) FLAGS_00.applyActions(a->talkActions);
            a->talkActions = nullptr;
            FIELDSTG_state.acting = 0;
            return;
        case 2:
            if (!slotEmpty(children, ACTOR_CHILD_SPEECH)) return;
            // Picks a talk again from the start, so flags changed in the meantime can lead to
            // another one.
            t->setStep(t, 0);
            return;
    }
}

void drop(Actor* a) {
    Task* t = &a->task;
    switch (t->step) {
        case 0:
            a->hasShadow = 0;
            startSet(a, 22);
            // The actor's position moves to the foot of the wall at once, while climbHeight, set
            // to the full height by FIELDSTG_startDrop, holds the fall still to come.
            a->pos.y += a->wallHeight;
            a->pos.x += a->climbSide ? WALL_STEP : -WALL_STEP;
            t->setStep(t, 1);
            return;
        case 1:
            if (!a->animDone) return;
            startSet(a, 23);
            t->setStep(t, 2);
            return;
        case 2:
            a->hasShadow = 1;
            // Falls 3 whole units a frame: a height of 48 units, 12288, takes 16 frames.
            a->climbHeight -= 768;
            // Changes to the second falling set once more than 24 units have been covered, which
            // is the ninth frame. The test on animSet keeps it from being restarted on each later
            // frame.
            if (a->animSet == 23 && a->wallHeight - a->climbHeight > WALL_LIFT) startSet(a, 24);
            if (a->climbHeight <= 0) {
                a->climbHeight = 0;
                startSet(a, 25);
                SOUND.playSound(LAND_SOUND);
                t->setStep(t, 3);
            }
            return;
        case 3:
            if (!a->animDone) return;
            standAgain(a);
            // Undoes the partners' halt and the acting flag of FIELDSTG_startDrop.
            FIELDSTG_resumePartners();
            FIELDSTG_state.acting = 0;
            return;
    }
}

// Plays the opening sets, waits for the gauge to finish, shows a balloon for a while and then
// returns to standing.
void gauge(Actor* a, Task** children) {
    Task* t = &a->task;
    switch (t->step) {
        case 0: startSet(a, 17); t->setStep(t, 1); return;
        case 1:
            if (!a->animDone) return;
            startSet(a, 19);
            SOUND.playSound(GAUGE_SOUND1);
            t->setStep(t, 2);
            return;
        case 2:
            if (!a->animDone) return;
            startSet(a, 20);
            SOUND.playSound(GAUGE_SOUND2);
            t->setStep(t, 3);
            return;
        case 3:
            // The gauge was put in this slot by FIELDSTG_startActorGauge; the action goes on once
            // the slot is empty.
            if (!slotEmpty(children, ACTOR_CHILD_ACTION)) return;
            children[ACTOR_CHILD_BALLOON] = FIELDSTG_createBalloon(0, 1, TASK_ID_TRIGGER_BALLOON);
            startSet(a, 18);
            t->setStep(t, 4);
            return;
        case 4:
            // Counts elapsed frame time instead of calls, so the balloon's duration does not
            // depend on how often this runs.
            t->setCounter(t, t->counter + GFX.funcs.getFrameTime());
            if (t->counter < 60) return;
            if (Task* b = children[ACTOR_CHILD_BALLOON]) b->setState(b, TASK_LEAVING);
            startSet(a, 21);
            t->setStep(t, 5);
            return;
        case 5:
            if (!a->animDone) return;
            standAgain(a);
            FIELDSTG_state.busy = 0;
            return;
    }
}

// Puts the actor on top of the wall, moving exactly opposite to the start of substate 68, so
// climbing up and down again leads back to the same place.
void climbEnd(Actor* a) {
    a->pos.x += a->climbSide ? -WALL_STEP : WALL_STEP;
    a->pos.y -= a->wallHeight + WALL_LIFT;
    FIELDSTG_followWithCamera(0, 2);
}

}  // namespace

// Voice of the slide sound, kept from substate 79 so that substate 80 can stop it; -1 means none.
int16_t FIELDSTG_slideVoice = -1;

// Called once per frame by the moving substates. The counter advances for the player only, and
// slow movement sounds a step every 32 calls.
void FIELDSTG_playStepSounds(Actor* a, int32_t moving, int32_t mayCount) {
    if (a->task.key2 != ACTOR_PLAYER) return;
    const int32_t n = a->task.counter++;
    const int32_t c = a->task.key1;
    if (!moving) {
        if (n % 32 == 0) SOUND.playSound(STEP_SOUND);
        return;
    }
    // Steps and battle checks both happen on every eighth call: 0, 8, 16.
    if (n % 8 != 0) return;
    if (c == 326) {
        // Character 326 has a sound of its own at a quarter of the usual rate, and 327 is silent;
        // both still reach the battle check.
        if (n % 32 == 0) SOUND.playSound(STEP_SOUND_326);
    } else if (c != 327) {
        SOUND.playSound(STEP_SOUND);
    }
    if (mayCount) FIELDSTG_checkBattle();
}

// Runs one frame of the actor's current substate. Step 0 is the one-time set-up, later steps
// usually wait for animDone or a counter, and the last one moves on to another substate. Start
// operations choose the substate and often take control away and raise acting or busy; the closing
// step must undo that, or the game stays held.
void FIELDSTG_runActorAction(Actor* a, Task** children) {
    Task* t = &a->task;
    switch (t->substate) {
        case 1: begin(a, 1); return;
        case 2: {
            begin(a, 4);
            const Vec2 was = a->pos;
            // A quarter of the normal speed: 256 moves as 64. Followers are not moved here.
            if (!isFollower(a)) step(a, a->speed >> 2);
            keepOnMap(a, was);
            FIELDSTG_playStepSounds(a, 0, 0);
            return;
        }
        case 3: {
            begin(a, 5);
            const Vec2 was = a->pos;
            if (!isFollower(a)) step(a, a->speed);
            FIELDSTG_playStepSounds(a, 1, 1);
            // Probes see the position after the step; only then may keepOnMap take the step back.
            if (t->key2 == ACTOR_PLAYER && GAME.funcs.getMode() != NO_STEP_MODE) FIELDSTG_checkFlightProbes(a);
            keepOnMap(a, was);
            return;
        }
        case 4:
            if (t->step == 0) {
                startSet(a, 6);
                t->setStep(t, 1);
            }
            if (a->animDone) t->setSubstate(t, 1);
            return;
        // A scripted walk in a fixed direction. It has no end of its own and goes on until another
        // substate is set; acting is not released here either.
        case 5:
            if (t->step == 0) {
                FIELDSTG_state.acting = 1;
                if (!a->flying) startSet(a, 5);
                t->setStep(t, 1);
            }
            step(a, a->speed);
            if (!a->flying) FIELDSTG_playStepSounds(a, 1, 0);
            return;
        // Hanging on the wall: this only holds the pose, and FIELDSTG_controlClimb has control
        // meanwhile.
        case 64:
            if (t->step == 0) {
                startSet(a, 32);
                t->setStep(t, 1);
            }
            return;
        case 65:
            if (t->step == 0) {
                startSet(a, 26);
                t->setStep(t, 1);
            }
            // One whole unit a frame. At the top the height is cut to the wall's exact height and
            // control is removed while the actor climbs over the edge.
            a->climbHeight += 256;
            if (a->climbHeight >= a->wallHeight) {
                a->climbHeight = a->wallHeight;
                t->setSubstate(t, 69);
                noControl(a);
            }
            climbSounds(a);
            return;
        case 66:
            if (t->step == 0) {
                startSet(a, 27);
                t->setStep(t, 1);
            }
            a->climbHeight -= 256;
            // The foot of the wall is reached; substate 70 plays the step down.
            if (a->climbHeight <= 0) {
                a->climbHeight = 0;
                t->setSubstate(t, 70);
                noControl(a);
            }
            climbSounds(a);
            return;
        case 67:
            if (t->step == 0) {
                startSet(a, 28);
                t->setStep(t, 1);
            }
            if (!a->animDone) return;
            t->setSubstate(t, 64);
            a->control = FIELDSTG_controlClimb;
            return;
        case 68:
            if (t->step == 0) {
                a->hasShadow = 0;
                startSet(a, 30);
                // Starting from the top, the position moves to the foot at once.
                // FIELDSTG_startClimbDown has set climbHeight to the wall's height to make up for
                // it.
                a->pos.x += a->climbSide ? WALL_STEP : -WALL_STEP;
                a->pos.y += a->wallHeight + WALL_LIFT;
                FIELDSTG_followWithCamera(0, 2);
                t->setStep(t, 1);
            }
            if (!a->animDone) return;
            t->setSubstate(t, 64);
            a->control = FIELDSTG_controlClimb;
            a->hasShadow = 1;
            return;
        case 69:
            if (t->step == 0) {
                a->hasShadow = 0;
                startSet(a, 29);
                t->setStep(t, 1);
            }
            if (!a->animDone) return;
            t->setSubstate(t, 1);
            a->hasShadow = 1;
            startSet(a, 1);
            FIELDSTG_resumePartners();
            FIELDSTG_restorePlayerControl(a);
            // The position changes only after the climbing-over set has ended, since that set is
            // played from the foot position.
            climbEnd(a);
            FIELDSTG_state.acting = 0;
            return;
        case 70:
            if (t->step == 0) {
                startSet(a, 31);
                t->setStep(t, 1);
            }
            if (!a->animDone) return;
            t->setSubstate(t, 1);
            FIELDSTG_restorePlayerControl(a);
            FIELDSTG_resumePartners();
            a->dir = 0;
            FIELDSTG_state.acting = 0;
            return;
        case 71: drop(a); return;
        case 72: gauge(a, children); return;
        case 73:
            if (t->step == 0) {
                noControl(a);
                startSet(a, 8);
                t->setStep(t, 1);
            }
            if (!a->animDone) return;
            standAgain(a);
            FIELDSTG_state.acting = 0;
            return;
        case 74: talk(a, children); return;
        case 75: {
            if (t->step == 0) {
                a->hasShadow = 1;
                startSet(a, 4);
                a->speed = 0;
                t->setStep(t, 1);
            }
            // The top speed per frame differs with the frame rate so that the speed per second
            // stays equal: 512 * 60 is 30720 and 614 * 50 is 30700.
            const int32_t top = NTSC_MODE ? 512 : 614;
            // Starts from 0 and gains 8 a frame, so 512 is reached after 64 frames.
            a->speed += 8;
            if (a->speed > top) a->speed = top;
            const Vec2 was = a->pos;
            flyStep(a);
            FIELDSTG_playStepSounds(a, 1, 1);
            FIELDSTG_checkFlightProbes(a);
            keepOnMap(a, was);
            return;
        }
        // Flight slowing down: the actor glides on in its direction, losing 8 a frame, and then
        // stands.
        case 76: {
            begin(a, 1);
            if (a->speed == 0) return;
            a->speed -= 8;
            if (a->speed < 0) a->speed = 0;
            const Vec2 was = a->pos;
            flyStep(a);
            FIELDSTG_checkFlightProbes(a);
            keepOnMap(a, was);
            return;
        }
        case 77:
            if (t->step == 0) {
                FIELDSTG_state.acting = 1;
                noControl(a);
                startSet(a, 69);
                t->setStep(t, 1);
            }
            if (!a->animDone) return;
            standAgain(a);
            FIELDSTG_state.acting = 0;
            return;
        case 78:
            if (t->step == 0) {
                t->setCounter(t, t->counter + GFX.funcs.getFrameTime());
                // Holds back until at least 20 frame times have passed, then applies the
                // character's action once and removes the actor when the set has played.
                if (t->counter <= 19) return;
                startSet(a, 84);
                SOUND.playSound(USED_SOUND);
                if (uint16_t code = usedCode(t->key1)) FLAGS_00.applyAction(code, 1);
                t->setStep(t, 1);
                return;
            }
            if (a->animDone) t->setState(t, TASK_DESTROY);
            return;
        // Slides on until FIELDSTG_stopActorSlide is called. The voice must be kept, as stopping
        // the sound needs it.
        case 79:
            if (t->step == 0) {
                FIELDSTG_state.acting = 1;
                startSet(a, 1);
                FIELDSTG_slideVoice = SOUND.playSound(SLIDE_SOUND);
                t->setStep(t, 1);
            }
            step(a, a->speed);
            return;
        case 80:
            if (t->step == 0) {
                if (FIELDSTG_slideVoice != -1) SOUND.keyOff(SLIDE_SOUND, FIELDSTG_slideVoice);
                FIELDSTG_slideVoice = -1;
                t->setStep(t, 1);
                t->setCounter(t, 0);
            }
            t->setCounter(t, t->counter + GFX.funcs.getFrameTime());
            // Control returns only 30 frame times after the slide has stopped.
            if (t->counter < 30) return;
            FIELDSTG_state.acting = 0;
            t->setSubstate(t, 1);
            FIELDSTG_restorePlayerControl(a);
            return;
        case 0: return;
        default: a->hasShadow = 1; return;
    }
}

// Steers to the goal by making up pad input each frame, so the walk obeys the same movement code
// as the pad. After arrival this stays the control function but does nothing until a new goal is
// set.
void FIELDSTG_walkToGoal(Actor* a) {
    if (!a->walking) return;
    const int32_t x = a->pos.x >> 8, y = a->pos.y >> 8;
    // Compares in pairs of units, since a step may jump over the exact goal: for goal 101 both 100
    // and 101 count as reached. The position is then set to the goal exactly.
    if (x >> 1 == a->goalX >> 1 && y >> 1 == a->goalY >> 1) {
        a->pos = Vec2{a->goalX << 8, a->goalY << 8};
        a->walking = 0;
        a->dir = a->goalDir;
        a->task.setSubstate(&a->task, 1);
        return;
    }
    int32_t pad = 0;
    // Both axes can be set together, which gives a diagonal.
    if (x < a->goalX) pad |= PAD_RIGHT;
    if (x > a->goalX) pad |= PAD_LEFT;
    if (y < a->goalY) pad |= PAD_DOWN;
    if (y > a->goalY) pad |= PAD_UP;
    a->walks = 1;
    FIELDSTG_moveByPad(a, pad >> 4);
}

void FIELDSTG_walkActorInDir(Actor* a, int32_t dir) {
    noControl(a);
    a->task.setSubstate(&a->task, 5);
    a->dir = dir;
}

void FIELDSTG_startActorSlide(Actor* a, int32_t dir) {
    // A repeated call must not start the substate again, as that would play a second slide sound
    // and lose the first voice.
    if (a->task.substate == 79) return;
    noControl(a);
    a->task.setSubstate(&a->task, 79);
    a->dir = dir;
}

void FIELDSTG_stopActorSlide(Actor* a) {
    if (a->task.substate == 79) a->task.setSubstate(&a->task, 80);
}

// Takes whole units and stores them with 8 fractional bits. Partners are halted and acting is
// raised; substates 69 and 70 release both.
void FIELDSTG_startClimbUp(Actor* a, int32_t dir, int32_t x, int32_t y, int32_t height) {
    noControl(a);
    a->task.setSubstate(&a->task, 67);
    a->dir = dir;
    a->pos = Vec2{x << 8, y << 8};
    a->climbHeight = 0;
    a->wallHeight = height << 8;
    a->climbSide = dir != 5;
    FIELDSTG_haltPartners();
    FIELDSTG_state.acting = 1;
}

void FIELDSTG_startClimbDown(Actor* a, int32_t dir, int32_t x, int32_t y, int32_t height) {
    FIELDSTG_startClimbUp(a, dir, x, y, height);
    a->task.setSubstate(&a->task, 68);
    // Must follow FIELDSTG_startClimbUp, which sets the substate to 67 and the height to 0.
    a->climbHeight = a->wallHeight;
    a->hasShadow = 0;
}

void FIELDSTG_startDrop(Actor* a, int32_t dir, const Vec2*, int32_t height) {
    noControl(a);
    a->task.setSubstate(&a->task, 71);
    a->dir = dir;
    a->climbSide = dir == 7;
    a->wallHeight = a->climbHeight = height << 8;
    a->hasShadow = 0;
    FIELDSTG_haltPartners();
    FIELDSTG_state.acting = 1;
}

void FIELDSTG_startActorGauge(Actor* a, int32_t dir, const Vec2* offset) {
    FIELDSTG_state.busy = 1;
    noControl(a);
    a->task.setSubstate(&a->task, 72);
    a->dir = dir;
    // Turns the partners the same way as the actor; registry slots may be empty, so each is tested
    // first.
    for (Task* t : TASK_REGISTRY.tasks)
        for (int32_t kind : FIELDSTG_turnedPartners)
            if (t && t->id == TASK_ID_ACTOR && t->key2 == kind) reinterpret_cast<Actor*>(t)->dir = dir;
    const Vec2 at = {a->tile.x + offset->x, a->tile.y + offset->y};
    a->task.children[ACTOR_CHILD_ACTION] = FIELDSTG_createGauge(&at);
}

void FIELDSTG_warpActor(Actor* a, SlotDest* dest, int32_t kind) {
    noControl(a);
    a->task.setSubstate(&a->task, 1);
    a->dir = 0;
    FIELDSTG_state.busy = 1;
    FIELDSTG_startWarp(kind, &a->tile, dest);
}

void FIELDSTG_launchActor(Actor* a, SlotDest* dest) {
    // Lets a goal set during the launch move the actor without the pad.
    a->control = FIELDSTG_walkToGoal;
    a->task.setSubstate(&a->task, 1);
    a->dir = 0;
    FIELDSTG_state.busy = 1;
    a->task.children[ACTOR_CHILD_ACTION] = FIELDSTG_createLaunch(a, dest);
}

// Restarts the animation even if the set is the same. Clearing animDone here is what makes the
// waits in the actions hold until the new set has finished.
void FIELDSTG_setActorAnim(Actor* a, int32_t set) {
    a->animSet = set;
    a->animPos = 0;
    a->animTime = 0;
    a->animDone = 0;
}

void FIELDSTG_setActorPose(Actor* a, int32_t set, int32_t dir) {
    // Clearing walking and using substate 0, which does nothing, keeps the pose from being
    // replaced by the walk or by an action.
    a->walking = 0;
    a->task.setSubstate(&a->task, 0);
    a->dir = dir;
    FIELDSTG_setActorAnim(a, set);
}

int32_t FIELDSTG_isActorAnimDone(Actor* a) { return a->animDone; }
int32_t FIELDSTG_isActorWalking(Actor* a) { return a->walking; }

// Only stores the goal; the actor moves once FIELDSTG_walkToGoal is its control function.
void FIELDSTG_setActorGoal(Actor* a, int32_t x, int32_t y, int32_t dir) {
    a->walking = 1;
    a->goalX = x;
    a->goalY = y;
    a->goalDir = dir;
}

void FIELDSTG_startActorWalk(Actor* a) { a->control = FIELDSTG_walkToGoal; }

// Returns control by kind: the player to the pad or to flight, a character to none, and the others
// to following the leader. On foot, walks is cleared because FIELDSTG_walkToGoal leaves it set.
void FIELDSTG_resetActorControl(Actor* a) {
    switch (a->task.key2) {
        case ACTOR_PLAYER:
            if (a->flying) {
                a->control = FIELDSTG_controlFlight;
            } else {
                a->control = FIELDSTG_controlPlayer;
                a->walks = 0;
            }
            return;
        case ACTOR_CHARACTER: a->control = nullptr; return;
        default: a->control = FIELDSTG_followLeader; return;
    }
}

void FIELDSTG_setActorDir(Actor* a, int32_t dir) { a->dir = dir; }
