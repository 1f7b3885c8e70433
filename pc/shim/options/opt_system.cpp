// The System tab's rows. Restart, Quit and the card import take two presses
// of Confirm within 4 s without the cursor moving in between, so a single
// stray press never ends the game or replaces the saves.
#include "pc/opt_system.h"

#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/cs_screen.h"
#include "pc/opt_mods.h"
#include "pc/settings.h"
#include "psyx.h"

#include <SDL.h>

#include <cstdio>

namespace {

enum { SYSTEM_TAB = 6, CONFIRM_MS = 4000, MESSAGE_MAX = 256, DESC_MAX = 512 };

const char kConfirmText[] = "Press again to confirm";

OptSysConfirm gConfirm = {-1, 0, 0};
OptSysCardImport gImport;
int gImportSet;
char gImportMessage[MESSAGE_MAX];
char gImportDesc[DESC_MAX];

// The row's own description, in the room the line below the rows has: the
// import folder by name, or none when its path has no room there.
void describeImport() {
    const char* drop = gImport.dropDir ? gImport.dropDir() : nullptr;
    snprintf(gImportDesc, sizeof gImportDesc, "Imports a card from %s. Confirm twice.", drop ? drop : "");
    if (!drop || !drop[0] || !csDescFits(gImportDesc))
        snprintf(gImportDesc, sizeof gImportDesc, "Imports a card over your saves. Confirm twice.");
}

// A press on a row: 1 when it confirms.
int press(int row) { return optSysPress(&gConfirm, row, csNavEpoch(), PsyX_TimerMs()); }
bool armed(int row) { return optSysArmed(&gConfirm, row, csNavEpoch(), PsyX_TimerMs()) != 0; }

void pressRow(int id, int) {
    if (!press(id)) return;
    if (id == OPT_SYS_RESTART) optionsSystemRestart();
    if (id == OPT_SYS_QUIT) optionsSystemQuit();
    if (id == OPT_SYS_IMPORT && gImportSet && gImport.import) {
        gImportMessage[0] = 0;
        gImport.import(gImportMessage, sizeof gImportMessage);
        // The row has room for a few words only: what the player needs
        // beyond them is on the line below the rows.
        if (gImport.row) snprintf(gImportMessage, sizeof gImportMessage, "%s", gImport.row());
        const char* detail = gImport.detail ? gImport.detail() : "";
        if (detail[0]) snprintf(gImportDesc, sizeof gImportDesc, "%s", detail);
        else describeImport();
    }
}

const char* rowText(int id) {
    if (armed(id)) return kConfirmText;
    return id == OPT_SYS_IMPORT ? gImportMessage : "";
}

CsWidget action(const char* label, const char* desc, int id) {
    CsWidget w = {};
    w.kind = CS_ACTION;
    w.label = label;
    w.desc = desc;
    w.id = id;
    w.applyId = pressRow;
    w.textId = rowText;
    return w;
}

}  // namespace

void optSysConfirmInit(OptSysConfirm* c) { *c = OptSysConfirm{-1, 0, 0}; }

int optSysArmed(const OptSysConfirm* c, int row, unsigned epoch, unsigned nowMs) {
    return c->row >= 0 && c->row == row && c->epoch == epoch && nowMs - c->at <= CONFIRM_MS;
}

int optSysPress(OptSysConfirm* c, int row, unsigned epoch, unsigned nowMs) {
    if (optSysArmed(c, row, epoch, nowMs)) {
        optSysConfirmInit(c);
        return 1;
    }
    *c = OptSysConfirm{row, epoch, nowMs};
    return 0;
}

void optionsSystemSetCardImport(const OptSysCardImport* hooks) {
    gImportSet = hooks != nullptr;
    gImport = hooks ? *hooks : OptSysCardImport{};
    gImportMessage[0] = 0;
}

void optionsSystemQuit() {
    inputCapFrame();
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void optionsSystemInit() {
    static const char* const kLevels[3] = {"Off", "Mods", "Trace"};
    optSysConfirmInit(&gConfirm);
    CsWidget w = action("Restart game", "Starts the game again. Confirm twice.", OPT_SYS_RESTART);
    csWidgetAdd(SYSTEM_TAB, &w);
    w = action("Quit game", "Saves the settings and closes. Confirm twice.", OPT_SYS_QUIT);
    csWidgetAdd(SYSTEM_TAB, &w);
    w = CsWidget{};
    w.kind = CS_CHOICE;
    w.label = "Log";
    w.desc = "Mods: what mods change. Trace: all detail.";
    w.names = kLevels;
    w.count = 3;
    w.value = inputCfgLogLevel();
    w.apply = inputCfgSetLogLevel;
    w.read = inputCfgLogLevel;
    csWidgetAdd(SYSTEM_TAB, &w);
    if (expTypesJobCount() > 0) {
        w = CsWidget{};
        w.kind = CS_ACTION;
        w.label = "Prepare modding files";
        w.desc = "Exports the heavy files for mods. About 700 MB.";
        w.apply = [](int) { optionsSystemPrepStart(); };
        w.text = optionsSystemPrepStatus;
        csWidgetAdd(SYSTEM_TAB, &w);
    }
    if (gImportSet) {
        describeImport();
        w = action("Import memory card", gImportDesc, OPT_SYS_IMPORT);
        csWidgetAdd(SYSTEM_TAB, &w);
    }
    optionsModsInit();
}
