// The field's generic script command (813): halts the partners, signals the
// action icon, shows and hides map-object groups, shakes the camera, starts
// the event-spot search and plays one-shot and held sounds.
#include "engine/sound.h"
#include "field/field_events.h"
#include "field/hidden_spots.h"
#include "pc/mod_stage_field.h"

namespace {

// Subs reach these branches through FIELDSTG_handleFieldCommand. The two offsets turn a sub into
// the anim value of an object group: 845 - 745 and 851 - 751 both give 100, 850 - 745 and 856 -
// 751 both give 105, so a show sub acts on the same group as the hide sub six below it.
enum {
    SUB_HALT = 823,
    SUB_ICON1 = 824,
    SUB_ICON2 = 825,
    SUB_ICON3 = 842,
    SUB_HIDE_FIRST = 845,
    SUB_HIDE_LAST = 850,
    SUB_SHOW_FIRST = 851,
    SUB_SHOW_LAST = 856,
    HIDE_TO_ANIM = 745,
    SHOW_TO_ANIM = 751,
    SUB_SHAKE = 882,
    SUB_STILL = 883,
    SUB_SEARCH = 886,
};

struct SoundRow {
    int16_t sub;
    int32_t code;
};

const SoundRow kOneShots[] = {
    {869, 0xB80001},   {872, (int32_t)0x80E8383C}, {873, 0x60040002}, {874, 0xA40006},
    {875, (int32_t)0x805458BD}, {876, (int32_t)0x800410BD}, {877, (int32_t)0x803C503C}, {878, 0x1100000},
    {879, 0x1100002},  {884, 0x700001},  {885, 0x40015},   {887, (int32_t)0x8004113E},
    {888, (int32_t)0x8110303C}, {889, (int32_t)0x81103240}, {890, 0x4001D},   {892, 0x440001},
    {893, 0x340004},   {894, 0x40013},   {895, (int32_t)0x800429BF}, {896, (int32_t)0x800430BD},
    {897, (int32_t)0x80042DC7}, {899, (int32_t)0x8004103C},
};
// Starts and stops pair up by code, not by neighbouring subs: 870 goes with 871, 880 with 881, 898
// with 902 and 900 with 901.
const SoundRow kHeldStarts[] = {
    {870, (int32_t)0xA10C703C}, {880, (int32_t)0xA0045EC9}, {898, (int32_t)0xA054583C}, {900, (int32_t)0xA0042FCB},
};
const SoundRow kHeldStops[] = {
    {871, (int32_t)0xA10C703C}, {881, (int32_t)0xA0045EC9}, {901, (int32_t)0xA0042FCB}, {902, (int32_t)0xA054583C},
};

template <size_t N>
const SoundRow* findSound(const SoundRow (&rows)[N], int32_t sub) {
    for (const SoundRow& r : rows)
        if (r.sub == sub) return &r;
    return nullptr;
}

// The mods are told about the signal even when no icon task exists; the substate is set only on a
// found icon. Sub 842 falls to the last choice and gives substate 3.
void signalIcon(int32_t sub) {
    Task* icon = TASK_REGISTRY.funcs.find(TASK_ID_ACTOR_ICON, -1, -1);
    pcActorIconSignal(icon ? 1 : 0);
    if (icon) icon->setSubstate(icon, sub == SUB_ICON1 ? 1 : sub == SUB_ICON2 ? 2 : 3);
}

void showObjectGroups(int32_t sub) {
    if (sub >= SUB_HIDE_FIRST && sub <= SUB_HIDE_LAST) FIELDSTG_setObjectsVisible(sub - HIDE_TO_ANIM, 0);
    if (sub >= SUB_SHOW_FIRST && sub <= SUB_SHOW_LAST) FIELDSTG_setObjectsVisible(sub - SHOW_TO_ANIM, 1);
}

void playCommandSound(int32_t sub) {
    if (const SoundRow* r = findSound(kOneShots, sub)) SOUND.playSound(r->code);
}

// One voice is remembered at a time, so a later held start replaces the number kept here, and
// stopHeldSound passes that number along with its own row's code.
void playHeldSound(int32_t sub) {
    if (const SoundRow* r = findSound(kHeldStarts, sub)) FIELDSTG_heldVoice = (uint16_t)SOUND.playSound(r->code);
}

void stopHeldSound(int32_t sub) {
    if (const SoundRow* r = findSound(kHeldStops, sub)) SOUND.keyOff(r->code, (int16_t)FIELDSTG_heldVoice);
}

}  // namespace

uint16_t FIELDSTG_heldVoice;

Task* FIELDSTG_startCommandTask(int32_t) {
    return createTaskWithId(FIELDSTG_updateCommandTask, sizeof(Task), 0, TASK_ID_FIELD_COMMAND);
}

// The halt is deferred: the command only sets substate 1, and the partners are halted here on the
// task's next update. Going back to 0 makes it happen once per command.
void FIELDSTG_updateCommandTask(Task* task, Task** children) {
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY || task->substate != 1) return;
    FIELDSTG_haltPartners();
    task->setSubstate(task, 0);
}

// The sub values of these branches and sound tables do not overlap, so one sub triggers one action
// and an unknown sub does nothing. A null task drops the command, sounds included.
void FIELDSTG_handleFieldCommand(Task* task, int32_t sub, int32_t) {
    if (!task) return;
    if (sub == SUB_HALT) task->setSubstate(task, 1);
    if (sub == SUB_ICON1 || sub == SUB_ICON2 || sub == SUB_ICON3) signalIcon(sub);
    showObjectGroups(sub);
    if (sub == SUB_SHAKE || sub == SUB_STILL) FIELDSTG_shakeCamera(sub == SUB_SHAKE);
    if (sub == SUB_SEARCH) FIELDSTG_searchEventSpot();
    playCommandSound(sub);
    playHeldSound(sub);
    stopHeldSound(sub);
}
