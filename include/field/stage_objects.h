// The objects and native events the stage modules bring of their own:
// darkness and its light switches, the glow, and the other stage-local tasks
// the field and the event scripts reach by name or by command id.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/gfx.h"
#include "engine/task.h"
#include "shared/menu_kit.h"

struct FieldEvent;

// Darkness of stages 745 (id 24) and 746 (id 25): lit in state 1, dark in
// state 2; in state 1 a first key of 1 goes dark again on the sixth update.
enum { TASK_ID_DARKNESS_745 = 24, TASK_ID_DARKNESS_746 = 25 };
Task* stageCreateDarkness(int32_t id);
void stageUpdateDarkness(Task* task, Task** children);
// The switch of events 8000 (lit), 8001 (dark) and 8002 (flicker); nothing
// without the task. Returns no task: the event ends in its first frame.
void stageSwitchDarkness(int32_t id, int32_t event);
Task* WSTAG745_createDarkness();
Task* WSTAG746_createDarkness();
Task* WSTAG745_startEvent8000();
Task* WSTAG745_startEvent8001();
Task* WSTAG745_startEvent8002();
Task* WSTAG746_startEvent8000();
Task* WSTAG746_startEvent8001();
Task* WSTAG746_startEvent8002();

// The glow of stage 780 (command 802).
struct StageGlow {
    Task task;
    int32_t level;  // 12 to 28
};
Task* WSTAG780_createCommand802(int32_t id);
void WSTAG780_updateGlow(Task* task, Task** children);
void WSTAG780_drawGlow(StageGlow* glow);

// Launch pads: idle, a base sprite with a cycling palette; started (state
// 2), the upper sprite plays once above it and the pad is idle again.
enum { TASK_ID_PAD = 23, PAD_END = 255, PAD_NOTHING = 300 };
struct StageSprite {
    int16_t frame;  // 0: not drawn
    int16_t clutRow;
};
struct StageEffect {
    Task task;
    int32_t frame;
    int32_t x, y;
    AnimState anim;
    AnimState clutAnim;
    StageSprite sprites[2];
};
struct StageEffectSpot {
    int16_t frame;
    int16_t kind;  // 0 always; 2 under the stage's own condition
    int32_t x, y;
};
extern const AnimFrame STAGE_EFFECT_FRAMES[];
extern const AnimFrame STAGE_EFFECT_CLUT_FRAMES[];
StageEffect* stageCreateEffect(int32_t x, int32_t y, int32_t frame, int32_t id);
void stageUpdateEffect(Task* task, Task** children);
// One frame of a pad; returns the upper sprite's animation result (255 at its end).
int32_t stageRunEffect(StageEffect* e, Layer* layer, HostDrawFunc draw);
void stageDrawEffect(void* effect, Layer* layer, int32_t idx);
int32_t stageIsOnScreen(int32_t x, int32_t y, int32_t w, int32_t h);
// Stage 810's trigger sets: 9000 takes the first (entry 3 of the stage
// archive as trigger cells, `stageSlots0`), 9001 the second (entry 4,
// `stageSlots1`), each only when the stage is in the other one.
Task* WSTAG810_startEvent9000();
Task* WSTAG810_startEvent9001();

// The scripted pads: 311's command 838, 310's one-shot command 852, 820's
// pad under 845.
Task* WSTAG311_createCommand838(int32_t id);
Task* WSTAG310_createCommand852(int32_t id);
// Stage 310's shown-only pad: no registry id, so no launch finds it.
Task* WSTAG310_createEffect(int32_t x, int32_t y, int32_t frame);
void WSTAG310_updateEffect(Task* task, Task** children);
Task* WSTAG820_createStageEffectWithId(int32_t id);
void WSTAG820_handleCommand845(Task* task, int32_t sub, int32_t arg);

// Stage 805's floaters and the chain that releases them (command 841).
enum { WSTAG805_COMMAND_FLOATERS = 841 };
struct StageFloaterPart {
    int32_t value;  // the released run's speed, 1/256 pixel a frame
    StageSprite sprite;
    AnimState anim;
};
struct StageFloater {
    Task task;
    int32_t x, y;
    int32_t y8;
    int32_t up;
    StageFloaterPart parts[3];
};
struct StageFloaterSpot {
    int32_t x, y, up;
};
struct StageFloaterChain {
    Task task;
    int16_t next;
    int16_t timer;
};
extern const int16_t WSTAG805_floaterChainTimes[28];
extern const StageFloaterSpot WSTAG805_updateFloaterChainSpots[27];
Task* WSTAG805_createFloaterChain(int32_t id);
void WSTAG805_updateFloaterChain(Task* task, Task** children);
void WSTAG805_handleCommand841(Task* task, int32_t sub, int32_t arg);
Task* WSTAG805_createFloater(int32_t x, int32_t y, int32_t up);
void WSTAG805_updateFloater(Task* task, Task** children);
void WSTAG805_drawFloaterPart(StageFloater* floater, Layer* layer, int32_t part);
int32_t WSTAG805_stepFloaterPart(StageFloaterPart* part, const void* frames, int32_t once);

// The countdown of stages 795 and 800 (`GAME.countdown`): drawn from the
// stage's countdown `file`, it starts `event` into its child slot when the
// figures run out.
void stageRunCountdown(Task* task, Task** children, int32_t file, int32_t event);
Task* WSTAG795_createTimer();
void WSTAG795_updateTimer(Task* task, Task** children);
Task* WSTAG800_createTimer();
void WSTAG800_updateTimer(Task* task, Task** children);

// The party trap of stages 740 and 741 (events 9000 to 9015) and its sprite
// pair: a burst of two one-shot sprites at a party member's feet.
struct StageSpritePair {
    Task task;
    int32_t x, y;
    AnimState anims[2];
    StageSprite sprites[2];
};
extern const int32_t stagePartyActorIds[3];
Task* stageCreateSpritePair(int32_t x, int32_t y);
void stageUpdateSpritePair(Task* task, Task** children);
void stageDrawPairSprite(void* pair, Layer* layer, int32_t which);
Task* stageStartPartyTrap();
void stageUpdatePartyTrap(Task* task, Task** children);
Task* WSTAG740_startEvents9000To9015();
Task* WSTAG741_startEvents9000To9015();

// The stages' two-way questions (the field's choice dialog with the asking
// event's own pack): question k starts event STAGE_QUESTION_EVENTS[k][answer].
enum { STAGE_QUESTIONS = 8 };
extern const int16_t STAGE_QUESTION_EVENTS[STAGE_QUESTIONS][2];
Task* stageAskQuestion(int32_t question);

// The topic list menu: eight topics from the asking event's pack (texts 1 to
// 8); topic k shows text k + 9, the eighth topic or cancel leaves.
enum { LIST_TOPICS = 8 };
struct StageListMenu {
    Task task;
    int32_t count;
    int32_t cursor;
    int32_t showArrow;
    int32_t arrowFrame;
    int32_t arrowTime;
    PanelAnim tweens[2];  // 0 the list window, 1 the message window
};
enum { LIST_CHILD_OPTIONS = 0, LIST_CHILD_CURSOR = LIST_TOPICS, LIST_CHILD_MESSAGE, LIST_CHILDREN };
extern const int32_t STAGE_LIST_WINDOW_FRAMES[4];
Task* stageStartListMenu();
void stageUpdateListMenu(Task* task, Task** children);

// The native rows of a stage's event list (id, start, pack), whatever else
// the stage's installed list holds: the installed list with them, or the
// installed list itself for a stage without any.
FieldEvent* stageEventsWithNatives(int32_t stage, FieldEvent* installed);

// The native starts of the list menus and questions.
Task* WSTAG935_startEvent1616();
Task* WSTAG935_startEvent1618();
Task* WSTAG924_startEvent1602();
Task* WSTAG924_startEvent1604();
Task* WSTAG210_startEvent8();
Task* WSTAG210_startEvent9();
Task* WSTAG210_startEvent1510();
Task* WSTAG220_startEvent1512();
Task* WSTAG220_startEvent1514();
Task* WSTAG220_startEvent1516();
Task* WSTAG270_startEvent1518();
Task* WSTAG270_startEvent1520();
Task* WSTAG280_startEvent1522();

// Stage 780's effect set: six looping sprites at fixed spots.
struct StageAnimSpot {
    const AnimFrame* frames;
    int16_t x, y;
};
extern const StageAnimSpot WSTAG780_updateEffectSpots[10];
Task* WSTAG780_createEffectSet();
void WSTAG780_updateEffectSet(Task* task, Task** children);
Task* WSTAG780_createEffect(int32_t key);
void WSTAG780_updateEffect(Task* task, Task** children);
