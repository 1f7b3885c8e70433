// What the validation asks of the stage patch step: the record each entry
// to a stage hands its patches, once for every set of story progress values
// and places the player comes from whose setup gives the same tables, read
// as the entry reads it.
#include "pc/stage_patch_hook.h"

#include "engine/game_state.h"
#include "field/field_data.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "pc/mod_stage_field.h"
#include "pc/mod_stages.h"
#include "pc/stage_data.h"
#include "pc/stage_data_export.h"
#include "pc/stage_mods.h"

#include <algorithm>
#include <vector>

namespace {

struct Variant {
    SdStage s;
    std::vector<SmEntryAt> at;
};

struct Walk {
    int number;
    int32_t place;
    std::vector<Variant> seen;
};

void readOne(void* ud, int32_t progress) {
    Walk& w = *static_cast<Walk*>(ud);
    SdStage s = {};
    pcStagePatchBase(w.number, 0, 0, &s);
    for (Variant& v : w.seen)
        if (sdStageEqual(&v.s, &s)) {
            v.at.push_back(SmEntryAt{progress, w.place});
            sdStageFree(&s);
            return;
        }
    w.seen.push_back(Variant{s, {SmEntryAt{progress, w.place}}});
}

// The places the battle sets of the stage's own lists serve, within the
// sets a setup searches and the 16 bits the game keeps a place in: a setup
// that picks its set by the place the player comes from picks among these.
// None for a stage without sets.
std::vector<int32_t> placesServed(int number) {
    std::vector<int32_t> out;
    const FieldStageData* d = fieldDataStage(number);
    for (int l = FL_BATTLES; d && l <= FL_BATTLES2; l++) {
        const FieldBattles* sets = static_cast<const FieldBattles*>(d->pristine[l]);
        const size_t n = std::min(d->sizes[l] / sizeof(FieldBattles), size_t(FIELD_BATTLE_SEARCH));
        for (size_t i = 0; sets && i < n; i++)
            if (sets[i].id >= 0 && sets[i].id <= 0xFFFF && std::find(out.begin(), out.end(), sets[i].id) == out.end())
                out.push_back(sets[i].id);
    }
    return out;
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
    std::vector<int32_t> places = placesServed(number);
    if (places.empty()) places.push_back(GAME.place);
    Walk w = {number, 0, {}};
    for (const int32_t place : places) {
        w.place = place;
        pcStageEachProgress(row, place, readOne, &w);
    }
    for (Variant& v : w.seen) {
        std::sort(v.at.begin(), v.at.end(), [](const SmEntryAt& a, const SmEntryAt& b) {
            return a.place != b.place ? a.place < b.place : a.progress < b.progress;
        });
        fn(ud, &v.s, v.at.data(), int32_t(v.at.size()));
        sdStageFree(&v.s);
    }
}
