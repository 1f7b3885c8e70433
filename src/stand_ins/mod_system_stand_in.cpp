/*
 * Passes on the captured start-up log and ends validation with a failure code, records the partner
 * set-up calls, and steps and draws partners from their animation tables. Stepping and drawing
 * both check the partner number first, since it selects the table.
 */
#include "stand_ins/mod_system_stand_in.h"
#include "battle/report.h"
#include "pc/plog.h"

#include "engine/content.h"
#include "pc/ext_tables.h"
#include "engine/game_state.h"
#include "engine/sprite.h"
#include "field/encounters.h"
#include "pc/mod_tools.h"
#include "pc/disc_names.h"
#include "pc/partner_registry.h"
#include "stand_ins/stand_in_calls.h"

#include <cstdio>
#include <cstdlib>

int pcValidateMods(const char* modName, const char* dataDir) {
    standInNote("pcValidateMods %s", modName ? modName : "(null)");
    // The start-up's log was captured for the validation: it goes out as it came.
    if (char* log = modToolsCaptureTake()) {
        // The captured log belongs to this function once taken, so it is freed here after
        // printing.
        fputs(log, stderr);
        free(log);
    }
    fprintf(stderr, "boot: mod validation is not available in this build yet\n");
    return 1;
}

void pcInstallPartners() { standInNote("pcInstallPartners"); }

void pcPartnerArtsUpload() { standInNote("pcPartnerArtsUpload"); }

int32_t pcPartnerStepNext(int32_t partner, int32_t step) {
    if (partner < 0 || partner >= GAME_DISC_PARTNERS) return 0;
    return pcPartnerAnimNext(partner, step);
}

void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y) {
    // The step indexes the frames array, so it must stay below PARTNER_ANIM_FRAMES.
    if (partner < 0 || partner >= GAME_DISC_PARTNERS || step < 0 || step >= PARTNER_ANIM_FRAMES) return;
    int32_t frame = pcPartnerAnim(partner)->frames[step];
    // A negative frame means this step draws nothing; leaving here also skips the bind.
    if (frame < 0) return;
    drawer->bind(drawer);
    SPRITE_DRAWER->draw(sheet, frame, x, y);
}

// Added partners have no icons of their own yet: the caller draws the art
// partner's icon.
int32_t pcPartnerIconDraw(SpriteDrawer*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) {
    standInNote("pcPartnerIconDraw");
    return 0;
}
