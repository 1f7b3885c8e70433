// The catch lists and slot rectangles of the stage now running, as its
// patches gave them: what a fishing gauge or a hidden spot yields, and
// which slot the player stands in outside the map's own slot cells.
#include "pc/stage_catches.h"

#include "engine/conditions.h"
#include "engine/random.h"
#include "field/encounters.h"
#include "pc/field_ext.h"
#include "pc/pad_players.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_data.h"

#include <cstdlib>

namespace {

enum { ITEM_ACTION = 0x8000 };

SdFishSlot* sFish;
int32_t sFishCount;
SdCatchList sFishDefault[2];
SdCatchList sPrize[2];
int32_t sFishingSlot = -1;
int32_t sAreaHeld = -1;
// Holds the result of the previous lookup, so that the trace line is written when the player
// enters an area and not on each call inside it.
int32_t sAreaLast = -1;
PcSlotArea sSlotAreas[PC_SLOT_AREAS_MAX];
int32_t sSlotAreaCount;
void (*sPatchRun)();

// Moves the list: the target's old contents are freed, and the source is emptied so that its
// buffers have a single owner.
void take(SdCatchList* to, SdCatchList* from) {
    sdCatchListFree(to);
    *to = *from;
    *from = SdCatchList{};
}

}  // namespace

// The clearing comes first, so a stage without patches, or a game with no runner set, does not
// keep the areas and catches of the stage before.
void pcStagePatchHook() {
    pcSlotAreasClear();
    pcCatchesClear();
    if (sPatchRun) sPatchRun();
}

void pcSetStagePatchRun(void (*run)()) { sPatchRun = run; }

void pcSlotAreasClear() {
    sSlotAreaCount = 0;
    sAreaHeld = -1;
    sAreaLast = -1;
}

void pcSlotAreaAdd(const PcSlotArea& area) {
    if (sSlotAreaCount < PC_SLOT_AREAS_MAX) sSlotAreas[sSlotAreaCount++] = area;
}

int32_t pcSlotAreaCount() { return sSlotAreaCount; }

void pcCatchesClear() {
    for (int32_t i = 0; i < sFishCount; i++) {
        sdCatchListFree(&sFish[i].cell[0]);
        sdCatchListFree(&sFish[i].cell[1]);
    }
    free(sFish);
    sFish = nullptr;
    sFishCount = 0;
    for (int c = 0; c < 2; c++) {
        sdCatchListFree(&sFishDefault[c]);
        sdCatchListFree(&sPrize[c]);
    }
    sFishingSlot = -1;
}

// Takes over the stage's lists and leaves them empty in s, so freeing s later does not free what
// is in use here.
void pcCatchesTake(SdStage* s) {
    pcCatchesClear();
    sFish = s->fishing;
    sFishCount = s->nfishing;
    s->fishing = nullptr;
    s->nfishing = 0;
    for (int c = 0; c < 2; c++) {
        take(&sFishDefault[c], &s->fishDefault[c]);
        take(&sPrize[c], &s->prize[c]);
    }
}

// Picks one catch at random and carries it out. The result is 1 when a battle was started; an item
// given and an empty catch both return 0.
int32_t pcCatchPlay(const SdCatchList* list, const char* label) {
    const SdCatch* c = sdCatchPick(list, (uint32_t)RANDOM.next());
    const bool trace = plogOn(kLogStages, PLOG_TRACE);
    if (!c || c->kind == SD_CATCH_NONE) {
        if (trace) plogLine(kLogStages, "%s: nothing\n", label);
        return 0;
    }
    if (c->kind == SD_CATCH_ITEM) {
        if (trace) plogLine(kLogStages, "%s: item %d\n", label, c->item);
        applyAction((uint16_t)(ITEM_ACTION + c->item), 1);
        return 0;
    }
    if (trace) {
        const char* name = fieldExtNameOf(c->encounter);
        plogLine(kLogStages, "%s: encounter %d %s (fight stage %d, music %d)\n", label, c->encounter,
                 name ? name : "(the game's own)", c->stage, c->music);
    }
    const AreaBattle battle = {c->encounter, c->stage, c->music};
    FIELDSTG_startBattle(&battle);
    return 1;
}

void pcFishingBegin(int32_t slot) { sFishingSlot = slot; }

int32_t pcFishingWaiting() { return sFishingSlot >= 0 ? 1 : 0; }

// A list on the waiting slot comes before the stage's default for the same cell. 0 means there is
// no list, and the slot then goes on waiting; otherwise the wait ends and the result is 1 for a
// battle and 2 for anything else.
int32_t pcFishingCatch(int32_t cell) {
    if (cell != 1 && cell != 2) return 0;
    const SdCatchList* list = nullptr;
    for (int32_t i = 0; i < sFishCount; i++)
        if (sFish[i].slot == sFishingSlot && sFish[i].cell[cell - 1].set) list = &sFish[i].cell[cell - 1];
    if (!list && sFishDefault[cell - 1].set) list = &sFishDefault[cell - 1];
    if (!list) return 0;
    sFishingSlot = -1;
    return pcCatchPlay(list, cell == 1 ? "fishing cell 1" : "fishing cell 2") ? 1 : 2;
}

// Returns 1 whenever the patches gave a list for this rarity, even if the pick yields nothing.
int32_t pcSpotPrize(int32_t rare) {
    const SdCatchList* list = &sPrize[rare ? 1 : 0];
    if (!list->set) return 0;
    pcCatchPlay(list, rare ? "hidden spot prize (rare)" : "hidden spot prize");
    return 1;
}

int32_t pcSlotAreaAt(int32_t x, int32_t y, int32_t* index, int32_t* facing) {
    // Going backwards lets the area added last win where two overlap. The far edges are outside:
    // an area at x 10 with width 5 holds 10 to 14.
    for (int32_t i = sSlotAreaCount - 1; i >= 0; i--) {
        const PcSlotArea& a = sSlotAreas[i];
        // Widened: an area's edges come from a mod file.
        if ((int64_t)x < a.x || (int64_t)x >= (int64_t)a.x + a.w || (int64_t)y < a.y || (int64_t)y >= (int64_t)a.y + a.h)
            continue;
        if (index) *index = a.index;
        if (facing) *facing = a.facing;
        sAreaHeld = a.index;
        if (a.index != sAreaLast && plogOn(kLogStages, PLOG_TRACE))
            plogLine(kLogStages, "the player is at (%d, %d), inside the area of slot %d\n", x, y, a.index);
        sAreaLast = a.index;
        return 1;
    }
    sAreaLast = -1;
    sAreaHeld = -1;
    return 0;
}

int pcSlotAreaHeld() { return sAreaHeld; }
