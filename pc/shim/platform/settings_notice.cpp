// The notice a player sees in the window when a change of theirs cannot be
// kept in settings.ini: at the save point that finds it, for a while, over
// the picture and the options screen.
#include "pc/settings_notice.h"

#include "engine/pad.h"
#include "pc/frame_notice.h"
#include "pc/opt_language.h"

namespace {

// The part of the file's path the notice shows: its end, which names the
// file, when the whole would take the box's lines from the reason.
enum { SHOWN_PATH = 80 };

}  // namespace

std::string settingsNoticeText(const char* path, const char* why, bool disc, bool spanish) {
    // The notice's font has only ASCII, so the Spanish words are chosen
    // among those that need no accent. The reason is the log's, as a player
    // would quote it in a report.
    struct Words {
        const char *change, *disc;
    };
    static const Words kEnglish = {
        "This change lasts only until the game closes: the settings file is not saved.\n",
        "The disc image you chose is not remembered for the next start: the settings file is not saved.\n",
    };
    static const Words kSpanish = {
        "Este cambio dura solo hasta cerrar el juego: el archivo de ajustes no se guarda.\n",
        "La imagen de disco elegida no se recuerda para la proxima vez: el archivo de ajustes no se guarda.\n",
    };
    const Words& w = spanish ? kSpanish : kEnglish;
    const std::string file = path ? path : "";
    const std::string shown = file.size() > SHOWN_PATH ? "..." + file.substr(file.size() - SHOWN_PATH) : file;
    return std::string(disc ? w.disc : w.change) + shown + " " + (why ? why : "") + ".";
}

void settingsNoticeShow(const char* path, const char* why, bool disc) {
    const bool spanish = LANGUAGE == optLangGameValue(OPT_LANG_ESPANOL);
    frameNoticeShow(settingsNoticeText(path, why, disc, spanish).c_str(), SETTINGS_NOTICE_FRAMES);
}
