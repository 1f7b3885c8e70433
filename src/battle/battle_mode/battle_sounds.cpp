// Battle sounds: a code from the battle's sound table (90 the battle's
// music, 91 stops it), played at once or held and keyed off after a number
// of battle frames.
#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/effects.h"
#include "engine/sound.h"
#include "shared/battle_records.h"

BattleSound* FIGHTSTG_playBattleSound(int32_t index, int32_t time) {
    int32_t code;
    if (index == BATTLE_SOUND_MUSIC) {
        code = BATTLE_SETUP.music;
    } else if (index == BATTLE_SOUND_STOP) {
        SOUND.stopSound(BATTLE_STOP_CODE);
        return nullptr;
    } else if (index >= 0 && index < BATTLE_SOUNDS) {
        code = (int32_t)FIGHTSTG_battleSounds[index];
    } else {
        // Scripts are outside input: an index past the table plays nothing.
        return nullptr;
    }
    if (time == 0) {
        SOUND.playSound(code);
        return nullptr;
    }
    BattleSound* s = (BattleSound*)createTask(FIGHTSTG_updateBattleSound, sizeof(BattleSound), 0);
    if (!s) return nullptr;
    s->sound = code;
    s->voice = (int16_t)SOUND.playSound(code);
    s->time = time;
    return s;
}

void FIGHTSTG_updateBattleSound(Task* task, Task**) {
    BattleSound* s = (BattleSound*)task;
    if (task->state != TASK_FIRST && task->state != TASK_RUNNING) return;
    s->time -= FIGHTSTG_battle.frames;
    if (s->time <= 0) {
        SOUND.keyOff(s->sound, s->voice);
        task->setState(task, TASK_DESTROY);
    }
}
