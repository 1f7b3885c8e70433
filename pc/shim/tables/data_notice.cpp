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
    std::string text = "Stage " + std::to_string(stage);
    if (knownRow)
        text += " runs without its characters, talks, exits and events: they come from the data folder's " +
                pcStageListsDocName(stage) + ", which " +
                (fileThere ? "was refused (the \"data\" log channel says why)." : "is missing.");
    else
        text += std::string(" runs without its map, characters and events: its setup comes from the data folder's ") +
                kFieldRowsFile + ", which " +
                (fileThere ? "has no row for it or was refused (the \"data\" log channel says why)." : "is missing.");
    text += "\nSee \"The game's data: what your disc gives\" in the README.\n";
    text += dataDir ? std::string("The data folder: ") + dataDir : std::string("This run has no data folder.");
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
