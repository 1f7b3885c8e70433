// The setup every stage module runs: its row (installed, or the few the
// game's setups are known by) written into the field's stage record and map
// levels, then the setups that depend on the game state.
#include <cstring>

#include "engine/pad.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_objects.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// The rows of stages 506, 376, 825 and 780, which the stage runs by even
// when no data was installed for it.
const FieldStageRow kKnownRows[] = {
    {506, 218, 1473, 1474, 0, 1472, 628, 420, 7, {1, -1, -1, -1, -1, -1, -1, 2}, {}},
    {376, 225, 1416, 1417, 0, 1415, 282, 941, 11, {1, 2, -1, -1, 4, -1, -1, 3}, {}},
    {825, 225, 1695, 1696, 0, 1694, 157, 383, 29, {1, -1, -1, -1, 3, -1, -1, 2}, {}},
    {780, 246, 452, 453, 0, 800, 455, 300, 41, {1, -1, -1, -1, -1, -1, -1, -1}, {}},
};

// While every setup runs at once (the stage data export), the stages without
// data are counted for one line, and each is named at the trace level only.
StageMissing gMissing;
bool gGathering = false;

}  // namespace

int32_t stageMusicCode(int32_t bank, int32_t track) { return bank ? 0x60000000 + (bank << 18) + track : 0; }

const FieldStageRow* stageKnownRow(int32_t number) {
    for (const FieldStageRow& r : kKnownRows)
        if (r.stage == number) return &r;
    return nullptr;
}

void stageGatherMissing(bool on) {
    if (on && !gGathering) gMissing = StageMissing{};
    gGathering = on;
}

StageMissing stageMissingGathered() { return gMissing; }

void stageSetup(int32_t number, StageModuleData* data) {
    const StageCatalogRow* c = stageCatalog(number);
    if (!c) return;
    // A setup can run again without the module being loaded again (the data
    // export runs each one once per story progress): what is missing is said
    // on the first setup of a load only.
    const bool fresh = data->fresh != 0;
    if (fresh) fieldDataRestoreLists(number);
    data->fresh = 0;
    const FieldStageData* installed = fieldDataStage(number);
    const FieldStageRow* row = installed ? &installed->row : stageKnownRow(number);
    if (!installed && fresh && gGathering) {
        gMissing.stages++;
        gMissing.withoutFiles += row ? 0 : 1;
    }
    if (!installed && fresh && (!gGathering || plogOn(kLogField, PLOG_TRACE)))
        plogLine(kLogField, "field: stage %d has no installed data; it runs without its lists%s\n", number,
                 row ? "" : " and files");
    FieldState& s = FIELDSTG_state;
    s.spriteColor = STAGE_TINTS[c->tint];
    s.startDir = c->facing;
    if (row) {
        s.textFile = LANGUAGE + row->textBase;
        s.mapFile = row->mapFile;
        s.sheetEntry = (row->archive << 16) | row->sheetIndex;
        s.imageFile = row->imageFile;
        s.start = Vec2{row->startX << 8, row->startY << 8};
        s.soundBank = row->soundBank;
        s.music = stageMusicCode(row->soundBank, c->track);
        const FieldBlob* l = row->lists;
        s.objects = static_cast<StageTile*>(const_cast<void*>(l[FL_OBJECTS].data));
        s.images = static_cast<FieldImages*>(const_cast<void*>(l[FL_IMAGES].data));
        s.actors = static_cast<FieldActorEntry**>(const_cast<void*>(l[FL_ACTORS].data));
        s.slots = static_cast<StageSlot*>(const_cast<void*>(l[FL_SLOTS].data));
        s.events = static_cast<FieldEvent*>(const_cast<void*>(l[FL_EVENTS].data));
        s.battles = static_cast<FieldBattles*>(const_cast<void*>(l[FL_BATTLES].data));
        static const int kOrder[] = {0, 7, 4, 1};
        for (int level : kOrder)
            if (row->levels[level] != FIELD_LEVEL_NONE)
                FIELDSTG_map.setFile(level, (row->archive << 16) | row->levels[level]);
    }
    s.events = stageEventsWithNatives(number, row ? s.events : nullptr);
    FIELDSTG_map.setFirstMap(0);
    stageApplyConditions(number);
}
