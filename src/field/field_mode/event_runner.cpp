// The event runner: starts a stage event by id, takes the stage's actors
// over, and runs the event's script of 16-bit command words (or its native
// task) until it ends, then hands the actors back and runs the end function.
#include <cstring>

#include "engine/file.h"
#include "engine/system.h"
#include "field/field_data.h"
#include "field/field_events.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Runs a stage event as a task. FIELDSTG_startEvent looks the id up, requests its text file and
// marks the field busy; FIELDSTG_runEvent waits for that file and for the field to run, then
// captures the actors. From there it either interprets the script, command by command, or starts
// the event's native task and waits for it. Speech boxes, script commands and the native task live
// in child slots, and a null slot means that child has ended. At the end the actors are released,
// busy is cleared and the end function runs.
EventTask* runnerOf(Task* task) { return reinterpret_cast<EventTask*>(task); }

// The listed events up to id -1, never past the installed list's end.
const FieldEvent* findEvent(int32_t id) {
    const FieldEvent* e = FIELDSTG_state.events;
    if (!e) return nullptr;
    // The count bounds the search even if no id -1 follows; with duplicate ids the first is taken.
    const size_t count = fieldDataRecordsAt(e, sizeof(FieldEvent));
    for (size_t i = 0; i < count && e[i].id != -1; i++)
        if (e[i].id == id) return &e[i];
    return nullptr;
}

// Compares addresses without reading through the actor, so it can be asked about one that has
// already ended.
bool stillRegistered(const Actor* a) {
    for (Task* t : TASK_REGISTRY.tasks)
        if (t == &a->task) return true;
    return false;
}

// Takes at most EVENT_ACTORS actors. Readers of entries stop at id 0, so the places left unfilled
// must be 0. releaseEventActors is the counterpart that gives control back.
void captureActors(EventTask* r) {
    int n = 0;
    for (Task* t = TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, -1); t && n < EVENT_ACTORS;
         t = TASK_REGISTRY.funcs.findNext()) {
        Actor* a = reinterpret_cast<Actor*>(t);
        r->entries[n].id = t->key1;
        r->entries[n].actor = a;
        a->startWalk(a);
        n++;
    }
}

bool fieldRunning() {
    Task* field = TASK_REGISTRY.funcs.find(TASK_ID_FIELD, -1, -1);
    return field && field->state == TASK_RUNNING;
}

// Puts a speech task into box slot `box`, ending one still there so that no
// box is left running without an owner.
void putBox(Task** children, int32_t box, Task* speech) {
    Task** slot = &children[EVENT_CHILD_BOXES + box];
    if (*slot) TASK_REGISTRY.funcs.kill(*slot);
    *slot = speech;
}

void speak(EventTask* r, const int16_t* w, Task** children) {
    const int32_t box = w[1], text = w[2], kind = w[4];
    if (box < 0 || box >= EVENT_BOXES) {
        plogLine(kLogField, "field: event %d speaks into box %d; boxes are 0 to 2\n", r->event, box);
        return;
    }
    // A message has no speaker, so w[3] is not looked up; a talk box whose actor is not found is
    // skipped.
    if (kind == SPEECH_MESSAGE) {
        putBox(children, box, FIELDSTG_createSpeech(nullptr, text, SPEECH_MESSAGE, 1));
        return;
    }
    if (kind < 0 || kind > 3) {
        plogLine(kLogField, "field: event %d asks for talk box type %d; types are 0 to 4\n", r->event, kind);
        return;
    }
    if (Actor* a = FIELDSTG_findEventActor(r, w[3])) putBox(children, box, FIELDSTG_createSpeech(a, text, kind, 0));
}

// The length of the command at w, or 0 for one that ends the script.
int32_t commandLength(int16_t word) {
    // The high byte is the kind, read as signed, and the low byte the sub-command: 0x0304 is kind
    // 3, sub 4, five words long. A word of -1 has kind -1 and gives 0, which ends the script.
    const int32_t kind = (int8_t)(word >> 8), sub = word & 0xFF;
    switch (kind) {
        // The lengths must match the words runCommand reads: sub 2 reads up to w[4], the others up
        // to w[3]. A wrong length would make interpret take an argument for a command.
        case 1: return sub == 2 ? 5 : 4;
        case 2: return 5;
        case 3: return sub == 1 ? 1 : sub == 4 ? 5 : 2;
        case 6: return sub == 1 ? 4 : 3;
        default: return 0;
    }
}

// GO_ON moves to the next command within the same call; HOLD keeps the pc, so the same command is
// tried again on the next run.
enum Outcome { GO_ON, HOLD, LEAVE, END };

Outcome runCommand(EventTask* r, const int16_t* w, Task** children) {
    const int32_t kind = (int8_t)(w[0] >> 8), sub = w[0] & 0xFF;
    Actor* a = nullptr;
    switch (kind) {
        case 1:
            if (sub == 1) {
                FIELDSTG_setEventPose(r, w, children);
            } else if ((a = FIELDSTG_findEventActor(r, w[1]))) {
                // A goal takes the words as they are, while a direct placement shifts them left by
                // 8, so 16 becomes 4096.
                if (sub == 2)
                    a->setGoal(a, w[2], w[3], w[4]);
                else
                    a->pos = Vec2{w[2] << 8, w[3] << 8};
            }
            return GO_ON;
        case 2: speak(r, w, children); return GO_ON;
        case 3:
            switch (sub) {
                case 1: return children[EVENT_CHILD_BOXES] ? HOLD : GO_ON;
                // An actor that is not found does not hold, so the script cannot hang on it.
                case 2: return (a = FIELDSTG_findEventActor(r, w[1])) && a->isWalking(a) ? HOLD : GO_ON;
                case 3: return (a = FIELDSTG_findEventActor(r, w[1])) && !a->isAnimDone(a) ? HOLD : GO_ON;
                case 4: FIELDSTG_leaveField(w[1], -1, w[2] << 8, w[3] << 8, w[4]); return LEAVE;
                default:
                    // A count of 0 or less would never fall to 0: it ends at once.
                    if (w[1] <= 0) return GO_ON;
                    // A wait of 0 means the count has not begun. A count of 3 goes to 2 and 1,
                    // holding both times, then reaches 0 on the third run and goes on, leaving
                    // wait ready for the next command.
                    if (r->wait == 0) r->wait = w[1];
                    return --r->wait != 0 ? HOLD : GO_ON;
            }
        case 6:
            if (sub == 1)
                FIELDSTG_pointCamera(w[1], w[2], w[3]);
            else
                FIELDSTG_followWithCamera(w[1], w[2]);
            return GO_ON;
        default: return END;
    }
}

void interpret(EventTask* r, Task* task, Task** children) {
    for (;;) {
        const int16_t* w = r->pc;
        // A null scriptEnd means the size is unknown, and then just the command words end the
        // script.
        if (r->scriptEnd && w >= r->scriptEnd) break;
        const int32_t length = commandLength(w[0]);
        // The whole command must fit: a five-word command with three words left ends the script
        // before its arguments are read.
        if (length == 0 || (r->scriptEnd && r->scriptEnd - w < length)) break;
        switch (runCommand(r, w, children)) {
            case GO_ON: r->pc += length; continue;
            case HOLD: return;
            // FIELDSTG_runEvent does nothing in TASK_LEAVING, so the event stays busy and keeps
            // its actors while the field is being left.
            case LEAVE: task->setState(task, TASK_LEAVING); return;
            case END: break;
        }
        break;
    }
    task->setState(task, TASK_DESTROY);
}

}  // namespace

Task* FIELDSTG_startEvent(int32_t id) {
    Task* task = createTask(FIELDSTG_runEvent, sizeof(EventTask), EVENT_CHILDREN * (int32_t)sizeof(Task*));
    if (!task) return nullptr;
    EventTask* r = runnerOf(task);
    FieldState& s = FIELDSTG_state;
    if (const FieldEvent* e = findEvent(id)) {
        r->found = 1;
        r->event = e->id;
        r->pc = e->script;
        if (e->script) {
            const size_t bytes = fieldDataBytesAt(e->script);
            r->scriptEnd = bytes ? e->script + bytes / sizeof(int16_t) : nullptr;
        }
        r->start = e->start;
        r->end = e->end;
        s.eventText = e->text;
        if (s.eventText) {
            // The file number is the key's upper half, so this adds the language to it and leaves
            // the entry alone. FIELDSTG_runEvent does not begin until this file has loaded.
            s.eventText += LANGUAGE * 0x10000;
            FILE_CACHE.request((int32_t)((uint32_t)s.eventText >> 16));
        }
        s.busy = 1;
        // Ids from EVENT_KEEPS_PLAYER_FROM up to, but not including, EVENT_KEEPS_PLAYER_TO leave
        // the player's substate alone.
        if (id < EVENT_KEEPS_PLAYER_FROM || id >= EVENT_KEEPS_PLAYER_TO)
            if (Actor* p = FIELDSTG_findPlayer(); p && p->task.state == TASK_RUNNING) p->task.setSubstate(&p->task, 1);
        return task;
    }
    r->event = id;
    // Not listed: nothing to run. While another event (or the menu) holds
    // the field busy the runner ends without touching that.
    task->setState(task, TASK_DESTROY);
    return task;
}

void FIELDSTG_runEvent(Task* task, Task** children) {
    EventTask* r = runnerOf(task);
    switch (task->state) {
        case TASK_FIRST: {
            const int32_t text = FIELDSTG_state.eventText;
            if (r->found && text && FILE_CACHE.isLoading((int32_t)((uint32_t)text >> 16))) return;
            if (!fieldRunning()) return;
            captureActors(r);
            task->setState(task, TASK_RUNNING);
            return;
        }
        case TASK_RUNNING:
            if (r->pc) {
                interpret(r, task, children);
                return;
            }
            // An event without a script calls start once. If start is null or returns null, the
            // slot stays empty and the next run ends the event.
            if (task->step == 0) {
                if (r->start) children[EVENT_CHILD_TASK] = r->start();
                task->setStep(task, 1);
                return;
            }
            if (!children[EVENT_CHILD_TASK]) task->setState(task, TASK_DESTROY);
            return;
        case TASK_LEAVING: return;
        default:
            if (!r->found) return;
            // Busy is cleared before end runs, because end may start another event that sets it
            // again; clearing it afterwards would undo that.
            releaseEventActors(r);
            FIELDSTG_state.busy = 0;
            if (r->end) r->end();
            return;
    }
}

Actor* FIELDSTG_findEventActor(EventTask* r, int32_t character) {
    if (character >= SCRIPT_COMMAND_FIRST) return nullptr;
    for (const EventEntry& e : r->entries) {
        if (e.id == 0) break;
        if (e.id == character) return e.actor;
    }
    return nullptr;
}

// Ids from SCRIPT_COMMAND_FIRST up name script command tasks, not actors. The returned 4 is the
// command's length in words, as in commandLength.
int32_t FIELDSTG_setEventPose(EventTask* r, const int16_t* w, Task** children) {
    const int32_t who = w[1], set = w[2], dir = w[3];
    if (who < SCRIPT_COMMAND_FIRST) {
        if (Actor* a = FIELDSTG_findEventActor(r, who)) a->setPose(a, set, dir);
        return 4;
    }
    // A task already registered under this id is reused. Otherwise a new one takes the first empty
    // script slot, and with no slot free the command is dropped.
    Task* target = TASK_REGISTRY.funcs.find(who, -1, -1);
    if (!target) {
        for (int i = 0; i < EVENT_SCRIPTS; i++) {
            Task** slot = &children[EVENT_CHILD_SCRIPTS + i];
            if (*slot) continue;
            target = *slot = FIELDSTG_createScriptCommand(who);
            break;
        }
    }
    if (target) FIELDSTG_handleScriptCommand(target, who, set, dir);
    return 4;
}

void releaseEventActors(EventTask* r) {
    for (const EventEntry& e : r->entries) {
        if (e.id == 0) break;
        // When the field tears down, actors may have ended before the runner.
        if (stillRegistered(e.actor)) e.actor->resetControl(e.actor);
    }
}
