// Speech: picks the text table, places a talk box beside the speaker (or a
// message window without one), keeps the box beside a walking speaker and
// ends once the box has closed itself.
#include <cstring>

#include "engine/file.h"
#include "engine/text_boxes.h"
#include "field/field_events.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

enum { SCREEN_MID_X = 160, SCREEN_TOP_HALF = 120, SCREEN_LOW = 171 };

Speech* speechOf(Task* task) { return reinterpret_cast<Speech*>(task); }

const void* stageText() { return FILE_CACHE.load(FIELDSTG_state.textFile); }

// Text files come from the disc or from mods: the box gets only a string
// that lies whole inside the cached file holding its table.
bool stringFits(const Speech* s) {
    // Finds the cached file by number and checks that the table pointer lies inside its sectors of
    // 2048 bytes; a file no longer held fails at once.
    int32_t sectors = 0;
    const uint8_t* base = fileCacheHeld(s->file, &sectors);
    const uintptr_t t = reinterpret_cast<uintptr_t>(s->text), from = reinterpret_cast<uintptr_t>(base);
    if (!base || sectors <= 0 || t < from || t >= from + (size_t)sectors * 2048) return false;
    // Bytes from the table to the end of the file. The later checks all measure against this.
    const size_t left = from + (size_t)sectors * 2048 - t;
    const uint8_t* table = static_cast<const uint8_t*>(s->text);
    int32_t count = 0;
    uint32_t at = 0;
    if (left < 4) return false;
    memcpy(&count, table, 4);
    // The table is a 32-bit count followed by one 32-bit offset per entry. Entry 2 has its offset
    // in bytes 12 to 15, so at least 16 bytes must remain.
    if (s->entry < 0 || s->entry >= count || 8 + 4 * (size_t)s->entry > left) return false;
    memcpy(&at, table + 4 + 4 * (size_t)s->entry, 4);
    // The offset counts from the table's start, and a terminating zero must turn up before the
    // file ends, or the box would read beyond it.
    return at < left && memchr(table + at, 0, left - at);
}

// Keeps the file number beside the text pointer, because stringFits needs it to find the file's
// bounds. The task has one child slot, for the box.
Task* createSpeechTask(Actor* actor, int32_t entry, int32_t type, int32_t isMessage, const void* text, int32_t file) {
    Task* task = createTask(FIELDSTG_updateSpeech, sizeof(Speech), (int32_t)sizeof(Task*));
    if (!task) return nullptr;
    Speech* s = speechOf(task);
    s->actor = actor;
    s->entry = entry;
    s->type = type;
    s->isMessage = isMessage;
    s->text = text;
    s->file = file;
    return task;
}

// Turns the speaker's map place into a screen place by taking off the scroll: (400, 300) with a
// scroll of (240, 180) gives (160, 120). Without the map layer the map place comes back unchanged.
Vec2 speakerOnScreen(const Actor* a) {
    Vec2 pos = a->tile;
    if (a->task.key1 == SPEECH_RAISED_CHARACTER) pos.y -= SPEECH_RAISE;
    FIELDSTG_scriptHelpers.toScreenPos(&pos);
    return pos;
}

}  // namespace

// Indexed by box type. Bit 1 picks the side, 11 right or 11 left of the speaker, and bit 0 the
// height, 19 or 7 above.
const int8_t FIELDSTG_speechAnchors[4][2] = {{11, -19}, {11, -7}, {-11, -19}, {-11, -7}};

// The screen half decides the side: 0 or 1 from x 160 on, 2 or 3 left of it. Facing picks within
// the pair, but y up to 120 forces the odd type and y above 171 the even one. So x 200, y 100,
// direction 0 starts as 0 and ends as 1.
int32_t FIELDSTG_talkType(int32_t x, int32_t y, int32_t dir) {
    const bool up = dir == 3 || dir == 4 || dir == 5;
    int32_t type = up ? (x >= SCREEN_MID_X ? 1 : 3) : (x >= SCREEN_MID_X ? 0 : 2);
    if (y <= SCREEN_TOP_HALF) {
        if (type == 0) type = 1;
        if (type == 2) type = 3;
    } else if (y > SCREEN_LOW) {
        if (type == 1) type = 0;
        if (type == 3) type = 2;
    }
    return type;
}

Task* FIELDSTG_createSpeech(Actor* actor, int32_t entry, int32_t type, int32_t isMessage) {
    const int32_t ref = FIELDSTG_state.eventText;
    const void* text =
        (ref & 0xFFFF) == EVENT_WHOLE_TEXT ? stageText() : FILE_CACHE.getEntry((uint32_t)ref);
    // Must name the file that the text above came from: the stage's text file, or the high half of
    // the reference, such as 281 for the hub's texts.
    const int32_t file = (ref & 0xFFFF) == EVENT_WHOLE_TEXT ? FIELDSTG_state.textFile : (int32_t)((uint32_t)ref >> 16);
    return createSpeechTask(actor, entry, type, isMessage, text, file);
}

// Needs an actor, unlike FIELDSTG_createSpeech, where a null one leads to a message window.
Task* FIELDSTG_createTalk(Actor* actor, int32_t entry) {
    const Vec2 pos = speakerOnScreen(actor);
    return createSpeechTask(actor, entry, FIELDSTG_talkType(pos.x, pos.y, actor->dir), 0, stageText(),
                            FIELDSTG_state.textFile);
}

void FIELDSTG_getSpeechPos(Speech* s, Vec2* out) {
    const Vec2 pos = speakerOnScreen(s->actor);
    // The mask keeps the index within the four anchor rows whatever else the type carries.
    const int32_t type = s->type & 3;
    out->x = pos.x + FIELDSTG_speechAnchors[type][0];
    out->y = pos.y + FIELDSTG_speechAnchors[type][1];
}

void FIELDSTG_updateSpeech(Task* task, Task** children) {
    Speech* s = speechOf(task);
    switch (task->state) {
        case TASK_FIRST:
            // Without its text there is nothing to show: the speech ends.
            if (!stringFits(s)) {
                plogLine(kLogField, "field: text file %d has no whole string %d; the speech shows nothing\n", s->file,
                         s->entry);
                task->setState(task, TASK_DESTROY);
                return;
            }
            if (s->isMessage || !s->actor) {
                children[0] = createMessageBox(FIELD_LAYER_TALK, s->text, s->entry);
            } else {
                Vec2 at;
                FIELDSTG_getSpeechPos(s, &at);
                children[0] = pcCreateTalkBox(FIELD_LAYER_TALK, (int16_t)at.x, (int16_t)at.y, s->text, s->entry,
                                              (uint32_t)s->type);
            }
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING: {
            Task* box = children[0];
            // The box's slot is empty, so the speech has nothing left to wait for and ends itself.
            if (!box) {
                task->setState(task, TASK_DESTROY);
                return;
            }
            if (s->isMessage || !s->actor) return;
            Vec2 at;
            // Worked out anew on each update, since both the speaker and the map's scroll can
            // move.
            FIELDSTG_getSpeechPos(s, &at);
            reinterpret_cast<TalkBox*>(box)->setPos(box, at.x, at.y);
            return;
        }
        default: return;
    }
}
