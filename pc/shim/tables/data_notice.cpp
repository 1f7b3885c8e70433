// The notice a player sees in the window when a stage runs without the data
// folder's files: once a run, for a while, over the picture.
#include "pc/data_notice.h"

#include "field/field_data.h"
#include "engine/pad.h"
#include "field/stage.h"
#include "pc/field_data_files.h"
#include "pc/frame_notice.h"
#include "pc/opt_language.h"
#include "pc/port_paths.h"
#include "pc/stage_lists_files.h"

#include <cstdio>

namespace {

bool gShown;

}  // namespace

std::string dataNoticeText(int32_t stage, bool knownRow, bool fileThere, const char* dataDir, bool spanish) {
    // The notice's font has only ASCII, so the Spanish words are chosen
    // among those that need no accent. The README is the program's own, in
    // English: its section is named as it is written there.
    struct Words {
        const char *head, *lists, *row, *file, *missing, *noRow, *refused, *readme, *dir, *noDir, *stage;
    };
    static const Words kEnglish = {
        "The game cannot go on here: this place has no ",
        "characters, talks, exits or events",
        "map, characters or events",
        ", as its data file ",
        " is missing.\nPut it in the data folder and restart.\n",
        " has no line for it or",
        " could not be used (the program's log says why).\nPut a good copy in the data folder and restart.\n",
        "Read README.md, section \"The game's data: what your disc gives\".\n",
        "Data folder: ",
        "This run has no data folder.",
        "\nStage %d (for a bug report).",
    };
    static const Words kSpanish = {
        "El juego no puede seguir: a este lugar le faltan ",
        "personajes, conversaciones, salidas y eventos",
        "mapa, personajes y eventos",
        ", porque su archivo de datos ",
        " falta.\nPonlo en la carpeta de datos y reinicia el juego.\n",
        " no lo incluye o",
        " no se pudo usar (el registro dice la causa).\nPon uno bueno en la carpeta de datos y reinicia.\n",
        "Lee README.md, apartado \"The game's data: what your disc gives\".\n",
        "Carpeta de datos: ",
        "El programa no tiene carpeta de datos.",
        "\nEscenario %d (para un informe de errores).",
    };
    const Words& w = spanish ? kSpanish : kEnglish;
    const std::string file = knownRow ? pcStageListsDocName(stage) : kFieldRowsFile;
    std::string text = std::string(w.head) + (knownRow ? w.lists : w.row) + w.file + file;
    if (!fileThere)
        text += w.missing;
    else
        text += std::string(knownRow ? "" : w.noRow) + w.refused;
    text += w.readme;
    text += dataDir ? std::string(w.dir) + dataDir : std::string(w.noDir);
    // The stage means nothing to a player; it places a bug report.
    char tail[80];
    snprintf(tail, sizeof tail, w.stage, (int)stage);
    return text + tail;
}

void dataNoticeStageStart(int32_t stage) {
    if (gShown || !stageCatalog(stage) || fieldDataStage(stage)) return;
    gShown = true;
    char dir[PORT_PATH_MAX] = "";
    const bool haveDir = portPath(PP_DATA, dir, sizeof dir) != 0;
    const bool knownRow = stageKnownRow(stage) != nullptr;
    const std::string file = std::string(dir) + "/" + (knownRow ? pcStageListsDocName(stage) : kFieldRowsFile);
    const bool there = haveDir && portIsFile(file.c_str());
    const bool spanish = LANGUAGE == optLangGameValue(OPT_LANG_ESPANOL);
    frameNoticeShow(dataNoticeText(stage, knownRow, there, haveDir ? dir : nullptr, spanish).c_str(),
                    DATA_NOTICE_FRAMES);
}

void dataNoticeReset() {
    gShown = false;
    frameNoticeClear();
}
