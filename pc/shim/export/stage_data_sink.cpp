// Where the stage data export puts its documents: stages/s<nnn>/stage.json
// under the data folder, through the manifest the tile and stage-object
// exports share (stages/manifest.json), so that a document the player edited
// is never overwritten and a finished export is recorded once.
#include "pc/manifest.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/stage_data_export.h"

#include <cstdio>
#include <cstring>

namespace {

const char kKey[] = "stage-data";
enum { SINK_DIR_MAX = 1023 };

struct Sink {
    int loaded;
    ExpManifest em;
    char dir[SINK_DIR_MAX + 1];
};

Sink gSink;

// An entry of the old layout: "<nnn>.json" at the top of the folder.
int oldLayout(const char* path, void*) {
    return strlen(path) == 8 && path[0] >= '0' && path[0] <= '9' && path[1] >= '0' && path[1] <= '9' &&
           path[2] >= '0' && path[2] <= '9' && strcmp(path + 3, ".json") == 0;
}

}  // namespace

void sdExportSetup(const char* dataDir) {
    if (gSink.loaded) expManFree(&gSink.em);
    gSink.loaded = 0;
    gSink.dir[0] = 0;
    if (!dataDir) return;
    // A folder too long to hold is not exported to rather than a shorter path.
    if (snprintf(gSink.dir, sizeof gSink.dir, "%s", dataDir) >= int(sizeof gSink.dir)) {
        plogLine(kLogStages, "%s: the data folder's path is longer than %d characters: the stage data is not exported\n",
                 dataDir, int(SINK_DIR_MAX));
        gSink.dir[0] = 0;
        return;
    }
    char path[SINK_DIR_MAX + 64];
    snprintf(path, sizeof path, "%s/stages/manifest.json", gSink.dir);
    expManOpen(&gSink.em, kLogStages, path, "stages");
    gSink.loaded = 1;
    const int dropped = tdManifestDrop(&gSink.em.man, oldLayout, nullptr);
    if (dropped > 0) {
        gSink.em.dirty = 1;
        plogLine(kLogStages,
                 "%d stages/<nnn>.json file(s) of the old layout are not read any more (the data is "
                 "stages/s<nnn>/stage.json); you can delete them\n",
                 dropped);
        // Written now: an export already up to date writes nothing more, and
        // the line would come again at every start.
        expManSave(&gSink.em, 1);
    }
}

int sdExportUpToDate(const int32_t* numbers, int count, uint64_t inputs) {
    if (!gSink.loaded || !expManIsCurrent(&gSink.em, kKey, SD_EXPORT_VERSION) ||
        !expManInputIs(&gSink.em, kKey, inputs))
        return 0;
    for (int i = 0; i < count; i++) {
        char path[SINK_DIR_MAX + 64];
        snprintf(path, sizeof path, "%s/stages/s%03d/stage.json", gSink.dir, numbers[i]);
        if (!expFileExists(path)) return 0;
    }
    return 1;
}

int sdExportPut(int32_t number, const char* text, SdExportStats* stats) {
    if (!gSink.loaded || !text) return -1;
    char folder[SINK_DIR_MAX + 16], rel[32];
    snprintf(folder, sizeof folder, "%s/stages", gSink.dir);
    snprintf(rel, sizeof rel, "s%03d/stage.json", number);
    // A document whose export is what was recorded has no new version: one
    // the player edited is left as it is, with nothing set beside it.
    const char* recorded = tdManifestFind(&gSink.em.man, rel);
    char hex[17], path[SINK_DIR_MAX + 64];
    tdHashHex(tdHash(text, strlen(text)), hex);
    snprintf(path, sizeof path, "%s/%s", folder, rel);
    if (recorded && strcmp(recorded, hex) == 0 && expFileExists(path)) {
        if (stats) stats->kept++;
        return 0;
    }
    ExpStats st = {};
    ExpSink sink;
    expSinkInPlace(&sink, kLogStages, folder, &gSink.em, &st);
    const int rc = expPut(&sink, rel, text, strlen(text));
    if (stats) {
        stats->written += st.written;
        stats->kept += st.kept;
        stats->newFiles += st.newFiles;
    }
    return rc < 0 ? -1 : 0;
}

void sdExportEnd(int ok, uint64_t inputs) {
    if (!gSink.loaded) return;
    if (ok) {
        expManMark(&gSink.em, kKey, SD_EXPORT_VERSION);
        expManInputSet(&gSink.em, kKey, inputs);
    }
    expManSave(&gSink.em, 0);
    expWriteFaultsEnd(kLogStages);
}
