// How the field runs a new stage of a mod as one of its own: the stage pick,
// the stage task whose setup fills the field state from the registry record,
// the fallback stage that stands for a mod stage wherever the game decides by
// the stage's mode, the visited mark, the banner and the icon's log signal.
#include "pc/mod_stage_field.h"

#include "engine/conditions.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_objects.h"
#include "menus/field_menu.h"
#include "pc/mod_stages.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstring>

namespace {

enum { DEFAULT_IMAGES = 6, VISITED_ACTION = 0x1E00, LAYER_FLOOR = 1, LAYER_TRIGGERS = 2, LAYER_AREAS = 3 };

// The tables a mod stage starts with until a patch gives it its own.
StageTile gNoObjects[1];
StageSlot gNoSlots[1];
FieldActorEntry* gNoActors[1];
FieldEvent gNoEvents[1] = {{-1, nullptr, 0, nullptr, nullptr}};
FieldImages gNoImages;

static_assert(sizeof(FieldImages) == 22 * sizeof(ActorImage), "the image table is 22 actor images");

// The empty image table, its first entries the field's defaults of now.
FieldImages* emptyImages() {
    memset(&gNoImages, 0, sizeof gNoImages);
    const FieldBlob* defaults = fieldDataHubList(FIELD_HUB_IMAGES);
    const size_t n = DEFAULT_IMAGES * sizeof(ActorImage);
    if (defaults && defaults->data && defaults->size >= n) memcpy(&gNoImages, defaults->data, n);
    return &gNoImages;
}

const StageEntry* rowIn(const StageEntry* table, int32_t mode) {
    for (const StageEntry* row = table; row && row->mode; row++)
        if (row->mode == mode) return row;
    return nullptr;
}

// Runs f with the game's field mode replaced by the mode it stands for.
template <class F>
auto asOriginal(F f) {
    const int32_t saved = GAME.fieldMode;
    GAME.fieldMode = pcModeAsOriginal(saved);
    auto result = f();
    GAME.fieldMode = saved;
    return result;
}

}  // namespace

const StageEntry* pcStageRowOf(int32_t mode) {
    const StageEntry* row = GAME.progress == FIELD_EXTRA_PROGRESS ? rowIn(FIELDSTG_extraStages, mode) : nullptr;
    // The late-game table lists only the stages it replaces; the others stay
    // the ordinary table's, as the field's own pick has it.
    return row ? row : rowIn(FIELDSTG_stages, mode);
}

int32_t pcModStagePick(int32_t mode, FieldState* state) {
    if (!msIsModMode(mode) || !state) return 0;
    if (msByMode(mode)) {
        state->stageFile = 0;
        state->stageInit = pcModStageStart;
        return 1;
    }
    const StageEntry* row = pcStageRowOf(MS_FALLBACK_MODE);
    if (!row) row = FIELDSTG_stages[0].mode ? &FIELDSTG_stages[0] : nullptr;
    plogLine(kLogStages, "the field mode 0x%X is not a stage that is installed: running the stage of mode 0x%X instead\n",
             unsigned(mode), unsigned(row ? row->mode : MS_FALLBACK_MODE));
    if (!row) return 1;
    state->stageFile = row->file;
    state->stageInit = row->init;
    GAME.mode = row->mode;
    return 1;
}

Task* pcModStageStart(void* owner) {
    Task* task = createTask(pcModStageUpdate, sizeof(PcModStageTask), 0);
    if (task) reinterpret_cast<PcModStageTask*>(task)->owner = owner;
    if (const MsStage* s = msByMode(GAME.funcs.getMode())) pcModStageSetup(s);
    return task;
}

void pcModStageUpdate(Task* task, Task**) {
    if (task->state == TASK_FIRST) task->setState(task, TASK_RUNNING);
}

void pcModStageSetup(const MsStage* s) {
    if (!s) return;
    FieldState& f = FIELDSTG_state;
    f.textFile = s->textFile > 0 ? s->textFile + LANGUAGE : 0;
    f.mapFile = s->packFile;
    f.sheetEntry = msLayerRef(s, 0);
    f.objects = s->objects ? static_cast<StageTile*>(s->objects) : gNoObjects;
    f.slots = s->slots ? static_cast<StageSlot*>(s->slots) : gNoSlots;
    f.actors = s->actors ? static_cast<FieldActorEntry**>(s->actors) : gNoActors;
    f.events = s->events ? static_cast<FieldEvent*>(s->events) : gNoEvents;
    f.imageEntry = s->imageEntry;
    f.imageFile = s->imageFile;
    f.images = s->images ? static_cast<FieldImages*>(s->images) : emptyImages();
    f.start = Vec2{s->startX << 8, s->startY << 8};
    f.startDir = s->startDir;
    f.spriteColor = CVECTOR{uint8_t(s->spriteColor[0]), uint8_t(s->spriteColor[1]), uint8_t(s->spriteColor[2]),
                            uint8_t(s->spriteColor[3])};
    f.soundBank = s->soundBank;
    f.music = s->music;
    f.battles = static_cast<FieldBattles*>(s->battles);
    FIELDSTG_map.setFile(0, msLayerRef(s, LAYER_FLOOR));
    FIELDSTG_map.setFile(FIELD_MAP_TRIGGER_LEVEL, msLayerRef(s, LAYER_TRIGGERS));
    FIELDSTG_map.setFile(FIELD_MAP_BATTLE_LEVEL, msLayerRef(s, LAYER_AREAS));
    FIELDSTG_map.setFirstMap(0);
    if (!s->packFile || !s->layerFile)
        plogLine(kLogStages, "the stage %s has no map files yet (pack %d, layers %d): the field will not draw it\n", s->key,
                 s->packFile, s->layerFile);
}

int32_t pcModeAsOriginal(int32_t mode) {
    if (!msIsModMode(mode)) return mode;
    int32_t fallback = MS_FALLBACK_MODE;
    msFallbackOf(msByMode(mode), &fallback, nullptr, nullptr, nullptr);
    return fallback;
}

int32_t pcStatusHalf() {
    return asOriginal([] { return STSTATUS_getGameHalf(); });
}

int32_t pcStatusArea() {
    return asOriginal([] { return STSTATUS_getArea(); });
}

void pcStatusVisited(int32_t* out) {
    asOriginal([out] {
        STSTATUS_getVisitedAreas(out);
        return 0;
    });
}

void pcInstallModStageStatus() {
    STSTATUS_areaFuncs.getGameHalf = pcStatusHalf;
    STSTATUS_areaFuncs.getArea = pcStatusArea;
    STSTATUS_areaFuncs.getVisitedAreas = pcStatusVisited;
}

void pcFieldMarkVisited(int32_t mode) {
    if (msIsModMode(mode))
        msMarkVisited(mode);
    else
        FLAGS_00.applyAction(uint16_t(mode + VISITED_ACTION), 1);
}

int32_t pcFieldBannerEntries(int32_t mode, int32_t* area, int32_t* place) {
    const MsStage* s = msIsModMode(mode) ? msByMode(mode) : nullptr;
    if (!s || s->bannerAreaEntry <= 0 || s->bannerPlaceEntry <= 0) return 0;
    if (area) *area = s->bannerAreaEntry;
    if (place) *place = s->bannerPlaceEntry;
    return 1;
}

int32_t pcFieldBannerShow(int32_t mode) { return !msIsModMode(mode) || pcFieldBannerEntries(mode, nullptr, nullptr); }

int32_t pcActorIconSignal(int32_t found) {
    if (!found)
        plogLine(kLogField,
                 "the player icon was asked to play (special 0x13 or an icon command) but the stage has none: the "
                 "fallback stage of a mod stage must be before MODE_NEW_GAME\n");
    else if (plogOn(kLogField, PLOG_TRACE))
        plogLine(kLogField, "actor icon: told to play (special 0x13 or an icon command)\n");
    return 0;
}
