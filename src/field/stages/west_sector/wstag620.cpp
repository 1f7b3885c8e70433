// Stage 620: its tile sequences (command 849): two palette tracks that
// brighten and settle into loops, a third that waits and runs once, and a
// frame track that waits, runs once with a sound cue and goes.
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Plays four tile tracks from one task, each moving through numbered sequences in a table of
// steps. The first call binds tiles to the tracks and resets their animations; later calls step
// each track once and show a frame, show a palette row or hide the tile. When a one-shot sequence
// ends, its step names the next, and 0 ends the track for good. Apart from that, four rules tie
// the stage's events to P and a few flags.
enum { ENTRIES = 4, FRAME_ENTRY = 3, CUE_FRAME = 52 };

constexpr int32_t kCueSound = 0x540001;

const AnimFrame kRows0Loop[] = {{0, 6}, {1, 6}, {2, 6}, {1, 6}, {0, 6}, {1, 6}, {2, 6}, {1, 6}, {255, 0}};
// Eighteen rows of 6 make 108, as do the nine rows of 12 in kRows1Rise and the first row of
// kFramesOnce. Both rises therefore give way to their loops about when the frame track shows its
// first picture, and a change to one length breaks that.
const AnimFrame kRows0Rise[] = {{0, 6}, {0, 6}, {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6},
                                {6, 6}, {5, 6}, {4, 6}, {3, 6}, {2, 6}, {1, 6}, {0, 6}, {0, 6}, {255, 999}};
const AnimFrame kRows1Loop[] = {{0, 12}, {1, 12}, {2, 12}, {1, 12}, {255, 0}};
const AnimFrame kRows1Rise[] = {{2, 12}, {3, 12}, {4, 12}, {5, 12}, {6, 12}, {7, 12},
                                {8, 12}, {9, 12}, {10, 12}, {255, 999}};
const AnimFrame kRows1Settle[] = {{9, 12}, {10, 12}, {9, 12}, {8, 12}, {255, 0}};
const AnimFrame kRows2Once[] = {{300, 90}, {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {3, 6}, {4, 6}, {3, 6},
                                {4, 6},    {3, 6}, {2, 6}, {1, 6}, {2, 6}, {1, 6}, {2, 6}, {1, 6}, {255, 999}};
const AnimFrame kFramesOnce[] = {{300, 108}, {50, 6}, {51, 6}, {52, 6}, {53, 6}, {54, 6},
                                 {56, 6},    {57, 6}, {58, 6}, {59, 6}, {255, 999}};

// The first two rows split P 19 by 0x403B: the end of 532 sets it, which brings on 534, whose end
// moves P to 20. No end below sets 0x4003 or 0x1C1B, so 551 and 540 also depend on values from
// elsewhere.
const StoryRule kRules620[] = {
    {STORY_NEW, {P_EQ(19), HOLDS(0x403B, 0)}, {EVENT(532, 0)}},
    {STORY_ELSE, {P_EQ(19), HOLDS(0x403B, 1)}, {EVENT(534, 0)}},
    {STORY_ELSE, {HOLDS(0x403A, 0), HOLDS(0x1C1B, 1)}, {EVENT(540, 0)}},
    {STORY_ELSE, {P_EQ(20), HOLDS(0x4003, 1)}, {EVENT(551, 0)}},
};

}  // namespace

STORY_END(620, 532, {0x403B, 1}, {0x7400, 1})
STORY_END(620, 534, SET_P(20))
STORY_END(620, 540, {0x1C1C, 1}, {0x403A, 1})
STORY_END(620, 551, SET_P(21))

namespace {

const StoryEnd kEnds620[] = {END_ROW(620, 532), END_ROW(620, 534), END_ROW(620, 540), END_ROW(620, 551)};

}  // namespace

STAGE_MODULE_STORY(620, kRules620, kEnds620)

const StageSeqStep WSTAG620_updateTileSeqs8Steps[ENTRIES][4] = {
    {{nullptr, 0, 0}, {kRows0Loop, 0, 0}, {kRows0Rise, 1, 3}, {kRows0Loop, 0, 0}},
    {{nullptr, 0, 0}, {kRows1Loop, 0, 0}, {kRows1Rise, 1, 3}, {kRows1Settle, 0, 0}},
    {{nullptr, 0, 0}, {kRows2Once, 1, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}},
    {{nullptr, 0, 0}, {kFramesOnce, 1, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}},
};

Task* WSTAG620_createCommand849(int32_t id) {
    return createTaskWithId(WSTAG620_updateTileSeqs8, sizeof(StageTileSeqs8), 0, id);
}

// More than four records of ids 1-4 in the table: the first four.
void WSTAG620_updateTileSeqs8(Task* task, Task**) {
    StageTileSeqs8* s = reinterpret_cast<StageTileSeqs8*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_RUNNING);
        StageTile* objects = FIELDSTG_state.objects;
        const int32_t count = FIELDSTG_objectCount(objects);
        int32_t n = 0;
        // Tracks are filled in table order, not by id: the first match gets track 0 even if its
        // anim is 4.
        for (int32_t i = 0; i < count && n < ENTRIES; i++)
            if (objects[i].anim >= 1 && objects[i].anim <= 4) s->entries[n++].tile = &objects[i];
        for (int32_t e = 0; e < ENTRIES; e++) {
            StageTileSeq8& q = s->entries[e];
            q.setFrame = e == FRAME_ENTRY;
            q.sound = e == FRAME_ENTRY;
            q.seq = e < 2 ? 2 : 1;
            resetAnimation(&q.anim, WSTAG620_updateTileSeqs8Steps[e][q.seq].frames);
        }
        return;
    }
    for (int32_t e = 0; e < ENTRIES; e++) {
        StageTileSeq8& q = s->entries[e];
        // Only 1 to 3 index the table; 0 is the resting state, and an empty step sends a track
        // there too.
        const StageSeqStep* step = q.seq > 0 && q.seq < 4 ? &WSTAG620_updateTileSeqs8Steps[e][q.seq] : nullptr;
        if (!step || !step->frames) {
            q.seq = 0;
            stageHide(q.tile);
            continue;
        }
        const int32_t r = stepAnimation(&q.anim, step->frames, step->once);
        if (r == ANIM_END_FRAME) {
            // The new sequence is only reset here; its first row shows on the next call.
            q.seq = step->next;
            if (q.seq) resetAnimation(&q.anim, WSTAG620_updateTileSeqs8Steps[e][q.seq].frames);
            else stageHide(q.tile);
        } else if (r == ANIM_BLANK_FRAME) {
            stageHide(q.tile);
        } else if (q.setFrame) {
            stageShowFrame(q.tile, r);
            // Clearing sound keeps the cue to one play, even when frame 52 comes back on several
            // calls in a row.
            if (q.sound && r == CUE_FRAME) {
                SOUND.playSound(kCueSound);
                q.sound = 0;
            }
        } else {
            stageShowClut(q.tile, r);
        }
    }
}
