// The battle script's model command: motions, showing and hiding, moves,
// turns, jumps, and adding or removing a fighter's model under a slot id.
#include "battle/battle_mode/battle_script.h"
#include "engine/file.h"

namespace {

// Runs one model command of a battle script: it reads the command word and the model word, looks
// up that model's control and carries the command out on it. Operand words are read even when
// there is no such model, so the script stays lined up for its next command. Moves and jumps go on
// as tasks kept in the BattleScriptChildren, while motions and turns are written straight into the
// control. The result is 1 to go on, or what scriptRetry returns while a motion, a jump or a file
// load is awaited.
enum { CMD_MOTION, CMD_SHOW, CMD_HIDE, CMD_MOVE, CMD_TURN, CMD_JUMP, CMD_ADD, CMD_HOME, CMD_STEP_IN, CMD_REMOVE };

// A move replaces the script's move: the older one ends, so two never pull
// the same model.
void moveTo(BattleScriptChildren* c, ModelControl* m, ShortVec3 to, int32_t time) {
    if (c->move) TASK_REGISTRY.funcs.kill(&c->move->task);
    c->move = nullptr;
    if (time == 0)
        m->pos = to;
    else
        c->move = FIGHTSTG_startMove(m, to, time);
}

// The stored motion is one above the idle number, so idle motion 0 is stored as 1. Unlike
// playMotion, this leaves restart alone.
void playIdleMotion(ModelControl* m) {
    m->motionDone = 0;
    m->motion = m->idleMotion + 1;
}

void playMotion(ModelControl* m, int32_t arg) {
    m->motion = arg + 1;
    m->restart = 1;
    m->motionDone = 0;
}

void turnModel(ModelControl* m, int16_t rx, int16_t ry, int16_t rz) { m->rot = ShortVec3{rx, (int16_t)-ry, (int16_t)-rz}; }

int32_t startModelJump(BattleScript* s, BattleScriptChildren* c, ModelControl* m, int32_t kind) {
    // Kind 4 alone has a distance word. It is read ahead of the early returns, or the next command
    // would start on it.
    const int32_t distance = kind == 4 ? scriptWord(s) : 0;
    // Kind 0 starts nothing; it holds the script while the last jump is in its first or running
    // state.
    if (kind == 0) return c->jump && (c->jump->task.state == TASK_FIRST || c->jump->task.state == TASK_RUNNING) ? scriptRetry(s) : 1;
    if (kind < 1 || kind > JUMP_KINDS || !m) return 1;
    if (c->jump) TASK_REGISTRY.funcs.kill(&c->jump->task);
    c->jump = FIGHTSTG_startJump(m, kind, distance);
    return 1;
}

int32_t addModel(BattleScript* s, int32_t id, int32_t fighter) {
    if (s->index == SCRIPT_LOAD_SOUNDS) {
        const FighterInfo* info = FIGHTSTG_fighterCache.getInfo(fighter);
        // Asking also starts the load.
        if (info && FILE_CACHE.isLoading((int32_t)((uint32_t)info->model >> 16))) return scriptRetry(s);
    }
    if (s->models) s->models->add(s->models, id, fighter, 0);
    return 1;
}

void moveModelHome(BattleScriptChildren* c, ModelControl* m, int32_t id, int32_t time, bool stepIn) {
    ShortVec3 to = m->homePos;
    // An id with a bit of 0xF0 set steps towards negative z, the others towards positive z: 0x10
    // subtracts HOME_STEP, 0x02 adds it.
    if (stepIn) to.z = (int16_t)(to.z + ((id & 0xF0) ? -HOME_STEP : HOME_STEP));
    moveTo(c, m, to, time);
}

void removeModel(BattleScript* s, int32_t id) {
    if (s->models) s->models->remove(s->models, id);
}

}  // namespace

// Words 1 to 3 give ids 0 to 2, words 4 to 6 give SIDE_ENEMY to SIDE_ENEMY + 2, and other words
// mean the script's own model.
int32_t FIGHTSTG_getScriptModel(BattleScript* s, int32_t w) {
    if (w >= 1 && w <= 3) return w - 1;
    if (w >= 4 && w <= 6) return SIDE_ENEMY + w - 4;
    return s->model;
}

int32_t FIGHTSTG_runScriptModel(BattleScript* s, BattleScriptChildren* c) {
    const int32_t cmd = scriptWord(s);
    const int32_t id = FIGHTSTG_getScriptModel(s, scriptWord(s));
    ModelControl* m = nullptr;
    if (cmd != CMD_ADD && cmd != CMD_REMOVE && s->models) m = s->models->get(s->models, id);
    switch (cmd) {
        case CMD_MOTION: {
            const int32_t arg = scriptWord(s);
            if (!m) return 1;
            // Both ways of starting a motion clear motionDone, so this wait cannot end on the
            // finish of an earlier motion.
            if (arg == 0) return m->motionDone ? 1 : scriptRetry(s);
            if (arg == 1)
                playIdleMotion(m);
            else
                playMotion(m, arg);
            return 1;
        }
        case CMD_SHOW:
        case CMD_HIDE:
            if (m) m->layers[0].enabled = cmd == CMD_SHOW;
            return 1;
        case CMD_MOVE: {
            const int16_t x = scriptWord(s), y = scriptWord(s), z = scriptWord(s);
            const int32_t time = scriptWord(s);
            if (m) moveTo(c, m, ShortVec3{x, (int16_t)-y, (int16_t)-z}, time);
            return 1;
        }
        case CMD_TURN: {
            const int16_t rx = scriptWord(s), ry = scriptWord(s), rz = scriptWord(s);
            // The fourth word is read and dropped, since a turn takes effect at once.
            scriptWord(s);
            if (m) turnModel(m, rx, ry, rz);
            return 1;
        }
        case CMD_JUMP: return startModelJump(s, c, m, scriptWord(s));
        case CMD_ADD: return addModel(s, id, scriptWord(s));
        case CMD_HOME:
        case CMD_STEP_IN: {
            const int32_t time = scriptWord(s);
            if (m) moveModelHome(c, m, id, time, cmd == CMD_STEP_IN);
            return 1;
        }
        case CMD_REMOVE: removeModel(s, id); return 1;
        default: scriptWord(s); return 1;
    }
}
