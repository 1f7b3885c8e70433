// The report's scene root, its files, its operation record and its copy of
// the menu kit.
#include "battle/report.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "pc/partner_art.h"

namespace {

Task* createRoot() { return &STFGTREP_createScreen()->task; }

// These are bases, not file numbers: LANGUAGE is added at each use, so requesting, polling and
// reading must all add it the same way.
const int32_t TEXT_FILES[3] = {REPORT_TEXT_BASE, REPORT_CREATURE_TEXT_BASE, REPORT_ITEM_TEXT_BASE};

// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

enum { CONFIRM = 13 };

// The text of a message the file cannot give.
const uint8_t EMPTY_MESSAGE[1] = {};

}  // namespace

const MenuKitCopy STFGTREP_kit = {81920, createRoot, 3, MENU_LAYER, 6, 0};

PC_SCOPE_DATA(stfgtrep) FightReportFuncs STFGTREP_funcs = {
    STFGTREP_loadFiles,  STFGTREP_filesLoading,   menuStartFade,         menuUpdateFade,
    menuStartLerp,       menuUpdateLerp,          STFGTREP_addExp,       STFGTREP_learnVaskrel,
    STFGTREP_addVaskrelExp, STFGTREP_addSkill,    STFGTREP_learnSkill,   STFGTREP_getVaskrelExp,
};

MENU_KIT_SCENE(STFGTREP_updateScene, STFGTREP_start, STFGTREP_kit)

ScreenFade* STFGTREP_createFader() { return menuCreateFader(&STFGTREP_kit); }

void STFGTREP_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 0);
    // The file number goes in the upper 16 bits and the entry, here 0, in the lower. A missing
    // archive is skipped and the rest still loads.
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)REPORT_IMAGE_FILE << 16 | 0)) loader.loadArchive(archive);
    pcPartnerArtsUpload();
    // Requests only: STFGTREP_filesLoading returns 1 until none of the three is still loading.
    for (int32_t base : TEXT_FILES) FILE_CACHE.request(base + LANGUAGE);
}

int32_t STFGTREP_filesLoading() {
    for (int32_t base : TEXT_FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

const uint8_t* reportText(int32_t base) { return FILE_CACHE.load(base + LANGUAGE); }

const uint8_t* reportSheet(uint32_t file) {
    const uint8_t* sheet = FILE_CACHE.getEntry(file << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

void reportSay(TextWindow* m, int32_t entry) {
    if (!m) return;
    const uint8_t* text = getString(reportText(REPORT_TEXT_BASE), entry);
    if (!text) {
        plogLine(kLogBattle, "report: text file %d gives no entry %d; its message is left empty\n",
                 REPORT_TEXT_BASE + LANGUAGE, entry);
        // The window still gets a string, so it goes through the same steps and no null reaches
        // setString.
        text = EMPTY_MESSAGE;
    }
    m->setString(m, text, -1);
    m->setTypeDelay(m, 6);
    m->setVisible(m, 1);
}

// A missing window or an empty first text counts as finished, so a caller that waits on this is
// not held up by a message that cannot show.
bool reportMessageDone(TextWindow* m) { return !m || m->text[0].len == 0 || m->isFinished(m); }

void reportTurnPage(FightReport* r, TextWindow* m) {
    if (!m) return;
    // Confirm has two uses: on a page waiting for the button it only gives the sound here,
    // otherwise it calls showPage. The arrow is set in each update that waits without a press, and
    // is not cleared here.
    if (m->isWaitingForButton(m)) {
        if (textButtonPressed(CONFIRM))
            SOUND.playSound(MENU_SOUND_CONFIRM);
        else
            r->arrowOn = 1;
    } else if (textButtonPressed(CONFIRM)) {
        m->showPage(m);
    }
}
