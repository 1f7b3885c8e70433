// The notice a player sees in the window when a stage runs without the data
// folder's files: once a run, for a while, over the picture.
#include "pc/data_notice.h"

#include "field/field_data.h"
#include "field/stage.h"
#include "pc/field_data_files.h"
#include "pc/frame_notice.h"
#include "pc/port_paths.h"
#include "pc/stage_lists_files.h"

namespace {

bool gShown;

}  // namespace

std::string dataNoticeText(int32_t stage, bool knownRow, bool fileThere, const char* dataDir) {
    const std::string file = knownRow ? pcStageListsDocName(stage) : kFieldRowsFile;
    std::string text = std::string("The game cannot go on here: this place has no ") +
                       (knownRow ? "characters, talks, exits or events" : "map, characters or events") +
                       ", as its data file " + file;
    if (!fileThere)
        text += " is missing.\nPut it in the data folder and restart.\n";
    else
        text += std::string(knownRow ? "" : " has no line for it or") +
                " could not be used (the program's log says why).\nPut a good copy in the data folder and restart.\n";
    text += "README: \"The game's data: what your disc gives\"\n";
    text += dataDir ? std::string("Data folder: ") + dataDir : std::string("This run has no data folder.");
    // The stage means nothing to a player; it places a bug report.
    text += "\nStage " + std::to_string(stage) + " (for a bug report).";
    return text;
}

void dataNoticeStageStart(int32_t stage) {
    if (gShown || !stageCatalog(stage) || fieldDataStage(stage)) return;
    gShown = true;
    char dir[PORT_PATH_MAX] = "";
    const bool haveDir = portPath(PP_DATA, dir, sizeof dir) != 0;
    const bool knownRow = stageKnownRow(stage) != nullptr;
    const std::string file = std::string(dir) + "/" + (knownRow ? pcStageListsDocName(stage) : kFieldRowsFile);
    const bool there = haveDir && portIsFile(file.c_str());
    frameNoticeShow(dataNoticeText(stage, knownRow, there, haveDir ? dir : nullptr).c_str(), DATA_NOTICE_FRAMES);
}

void dataNoticeReset() {
    gShown = false;
    frameNoticeClear();
}
