// What the validation asks of the stage patch step: the record each entry
// to a stage hands its patches, once for every set of story progress values
// whose setup gives the same tables, read as the entry reads it.
#include "pc/stage_patch_hook.h"

#include "engine/game_state.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/mod_stage_field.h"
#include "pc/mod_stages.h"
#include "pc/stage_data.h"
#include "pc/stage_data_export.h"

#include <algorithm>
#include <vector>

namespace {

struct Variant {
    SdStage s;
    std::vector<int32_t> progress;
};

struct Walk {
    int number;
    std::vector<Variant> seen;
};

void readOne(void* ud, int32_t progress) {
    Walk& w = *static_cast<Walk*>(ud);
    SdStage s = {};
    pcStagePatchBase(w.number, 0, 0, &s);
    for (Variant& v : w.seen)
        if (sdStageEqual(&v.s, &s)) {
            v.progress.push_back(progress);
            sdStageFree(&s);
            return;
        }
    w.seen.push_back(Variant{s, {progress}});
}

}  // namespace

void pcStageVariants(int number, PcStageVariantFn fn, void* ud) {
    if (const char* key = msKeyOfNumber(number)) {
        const MsStage* m = msByKey(key);
        if (!m) return;
        const FieldState state = FIELDSTG_state;
        const FieldMap map = FIELDSTG_map;
        const int32_t mapIndex = GAME.mapIndex;
        pcModStageSetup(m);
        SdStage s = {};
        pcStagePatchBase(number, 1, 0, &s);
        FIELDSTG_state = state;
        FIELDSTG_map = map;
        GAME.mapIndex = mapIndex;
        fn(ud, &s, nullptr, 0);
        sdStageFree(&s);
        return;
    }
    const SdSetup* row = SD_SETUPS;
    while (row->name && row->number != number) row++;
    if (!row->name) return;
    Walk w = {number, {}};
    pcStageEachProgress(row, readOne, &w);
    for (Variant& v : w.seen) {
        std::reverse(v.progress.begin(), v.progress.end());
        fn(ud, &v.s, v.progress.data(), int32_t(v.progress.size()));
        sdStageFree(&v.s);
    }
}
