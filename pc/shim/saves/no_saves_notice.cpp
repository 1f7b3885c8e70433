// The notice a player sees in the window when this run can keep no saves or
// no settings: once a run, at the game's start, for a while, over the picture.
#include "pc/no_saves_notice.h"

#include "pc/disc_picker.h"
#include "pc/frame_notice.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

#include <cstdio>

namespace {

// The part of a folder's path the notice shows: the whole path may run to
// more than the notice's box holds.
enum { SHOWN_FOLDER = 40 };

// Set before the folders are looked at, so a run with nothing to report does not look again
// either; noSavesNoticeReset clears it.
bool gGiven;

}  // namespace

// Joins three parts: what is lost, the reason, and what to do about it. True in saves or settings
// means that kind is lost; with both false the settings headline would come out, so the caller
// must rule that out first. A null folder or a zero length selects the reason that there is no
// user folder.
std::string noSavesNoticeText(bool saves, bool settings, const char* folder, size_t length, const char* variable,
                              const char* why, bool spanish) {
    // The notice's font has only ASCII, so the Spanish words are chosen
    // among those that need no accent.
    struct Words {
        // From named on, most entries are printf formats, so both languages must take the same
        // arguments in the same order: tooLong takes two strings and then a size_t, unusable takes
        // three strings.
        const char *both, *saves, *settings, *userFolder, *named, *tooLong, *noFolder, *what, *unusable, *whatWritable;
    };
    static const Words kEnglish = {
        "This run keeps no saves and no settings",
        "This run keeps no saves",
        "This run keeps no settings",
        "the user folder",
        "the folder in %s",
        ": %s cannot be used, as its path (%s) is %zu characters long, too long for the files in it.\n",
        ": the system gives no user folder.\n",
        "Name a folder with a shorter path in %s and restart.",
        ": %s (%s) cannot be used: %s.\n",
        "Name a folder that can be written in %s and restart.",
    };
    static const Words kSpanish = {
        "Esta vez no se guardan partidas ni ajustes",
        "Esta vez no se guardan partidas",
        "Esta vez no se guardan ajustes",
        "la carpeta de usuario",
        "la carpeta de %s",
        ": no se puede usar %s, porque su ruta (%s) tiene %zu caracteres, demasiados para sus archivos.\n",
        ": el sistema no da carpeta de usuario.\n",
        "Pon en %s una carpeta de ruta corta y reinicia el juego.",
        ": no se puede usar %s (%s): %s.\n",
        "Pon en %s una carpeta en la que se pueda escribir y reinicia el juego.",
    };
    const Words& w = spanish ? kSpanish : kEnglish;
    std::string text = saves && settings ? w.both : saves ? w.saves : w.settings;
    char line[400], which[80];
    // A null or empty why means the length of the path is to blame, which changes both the reason
    // and the advice.
    const bool unwritable = why && why[0];
    if (folder && length) {
        // A null variable picks userFolder, which has no %s, so the null is never formatted.
        snprintf(which, sizeof which, variable && std::string(variable) != "QZK_USER_DIR" ? w.named : w.userFolder,
                 variable);
        // A path of 40 characters is shown whole; one of 41 becomes its first 40 and "...".
        const std::string shown = length > SHOWN_FOLDER ? std::string(folder, SHOWN_FOLDER) + "..." : folder;
        if (unwritable)
            snprintf(line, sizeof line, w.unusable, which, shown.c_str(), why);
        else
            snprintf(line, sizeof line, w.tooLong, which, shown.c_str(), length);
    } else {
        snprintf(line, sizeof line, "%s", w.noFolder);
    }
    text += line;
    snprintf(line, sizeof line, unwritable ? w.whatWritable : w.what, variable ? variable : "QZK_USER_DIR");
    return text + line;
}

void noSavesNoticeStart() {
    if (gGiven) return;
    gGiven = true;
    char folder[PORT_PATH_MAX];
    size_t length = 0;
    const char* variable = nullptr;
    char why[200], otherWhy[200];
    const bool saves = portPathsUnusable(PP_SAVES, folder, sizeof folder, &length, &variable, why, sizeof why) != 0;
    char other[PORT_PATH_MAX];
    size_t otherLength = 0;
    const char* otherVariable = nullptr;
    const bool settings = portPathsUnusable(PP_SETTINGS, other, sizeof other, &otherLength, &otherVariable, otherWhy,
                                            sizeof otherWhy) != 0;
    if (!saves && !settings) return;
    // With only the settings lost, their folder and reason are used. With both lost, the notice
    // names the saves' folder alone.
    if (!saves) {
        snprintf(folder, sizeof folder, "%s", other);
        length = otherLength;
        variable = otherVariable;
        snprintf(why, sizeof why, "%s", otherWhy);
    }
    // The log gets the English text whatever the player's language, with line breaks turned to
    // spaces so that it stays one line.
    std::string said = noSavesNoticeText(saves, settings, folder, length, variable, why, false);
    for (char& c : said)
        if (c == '\n') c = ' ';
    plogLine(kLogSaves, "%s\n", said.c_str());
    frameNoticeShow(noSavesNoticeText(saves, settings, folder, length, variable, why, dpPlayerSpanish() != 0).c_str(),
                    NO_SAVES_NOTICE_FRAMES);
}

void noSavesNoticeReset() {
    gGiven = false;
    frameNoticeClear();
}
