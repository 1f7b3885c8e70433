// The start-up loader of stage mods: every active mod's named texts, sprites,
// stage patches (stages/s<nnn>/stage.json) and new stages' sections, read
// once into patch file records kept for the run. A faulty document is
// refused whole with one line; nothing here stops the program.
#include "pc/stage_mods.h"

#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/stage_codes.h"
#include "pc/stage_mod_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kDoc[] = "stage.json";
enum { MODS_PATH_CAP = 1300 };

SmFile* sFiles;
int sFileCount;
SmHost sHost;
StageCodeEnv sEnv;

// The stage number of a patch folder ("s042" or "S042"), or -1.
int patchFolder(const char* name) {
    if (strlen(name) != 4 || (name[0] != 's' && name[0] != 'S')) return -1;
    for (int i = 1; i < 4; i++)
        if (name[i] < '0' || name[i] > '9') return -1;
    return atoi(name + 1);
}

bool keep(SmFile* f) {
    SmFile* grown = static_cast<SmFile*>(realloc(sFiles, sizeof(SmFile) * (size_t)(sFileCount + 1)));
    if (!grown) return false;
    sFiles = grown;
    sFiles[sFileCount++] = *f;
    return true;
}

// Reads one document into a record; true when it was kept.
bool readDocument(int mod, const char* path, int stage, bool isNew, const char* newName) {
    size_t len = 0;
    uint8_t* bytes = nullptr;
    char why[SM_WHY_CAP] = "";
    if (modsReadFile(path, FILE_JSON, &bytes, &len, why, sizeof why) <= 0) {
        plogLine(kLogStages, "%s rejected: %s\n", path, why[0] ? why : "the file could not be read");
        return false;
    }
    SmFile f = {};
    f.mod = strdup(modsNameOf(mod));
    f.path = strdup(path);
    const size_t dir = strlen(modsDirOf(mod));
    f.file = f.path && strncmp(f.path, modsDirOf(mod), dir) == 0 && f.path[dir] == '/' ? f.path + dir + 1 : f.path;
    f.stage = stage;
    f.isNew = isNew;
    bool ok = f.mod && f.path && smParsePatch(&sHost, &sEnv, (const char*)bytes, len, &f, why);
    free(bytes);
    if (ok && isNew && sHost.newCheck) {
        SmNewInfo info = {};
        for (int32_t i = 0; i < f.nsedits; i++) info.slots += f.sedits[i].isAdd;
        for (int32_t i = 0; i < f.nbedits; i++) info.battleAreas += f.bedits[i].isAdd;
        why[0] = 0;
        if (sHost.newCheck(newName, &info, why, sizeof why)) {
            if (!why[0]) snprintf(why, sizeof why, "the stage's map and its sections do not agree");
            ok = false;
        }
    }
    if (!ok) {
        plogLine(kLogStages, "%s rejected: %s\n", path, why[0] ? why : "out of memory");
        smFileFree(&f);
        return false;
    }
    if (!keep(&f)) {
        smFileFree(&f);
        return !isNew;
    }
    return true;
}

// The stage document of entry, when it has one.
bool documentOf(const char* stages, const char* entry, char* path, size_t cap) {
    char rel[300];
    snprintf(rel, sizeof rel, "%s/%s", entry, kDoc);
    // A pipe or a folder named as the document is said, not passed over.
    return portPathsResolveCI(stages, rel, path, cap) && !assetNotFileRefused(path) && portIsFile(path);
}

void loadPatches() {
    for (int mod = 0; mod < modsCount(); mod++) {
        char stages[MODS_PATH_CAP];
        if (!assetModDir(mod, "", "stages", stages, sizeof stages)) continue;
        int n = 0;
        char** entries = smListDir(stages, &n);
        for (int i = 0; i < n; i++) {
            const int stage = patchFolder(entries[i]);
            char path[MODS_PATH_CAP];
            if (stage >= 0 && documentOf(stages, entries[i], path, sizeof path))
                readDocument(mod, path, stage, false, nullptr);
        }
        smListFree(entries, n);
    }
}

void dropNewStages() {
    int kept = 0;
    for (int i = 0; i < sFileCount; i++) {
        if (sFiles[i].isNew)
            smFileFree(&sFiles[i]);
        else
            sFiles[kept++] = sFiles[i];
    }
    sFileCount = kept;
}

// One pass over every new stage; the number of stages refused.
int newStagePass() {
    dropNewStages();
    int refused = 0;
    for (int mod = 0; mod < modsCount(); mod++) {
        char stages[MODS_PATH_CAP];
        if (!assetModDir(mod, "", "stages", stages, sizeof stages)) continue;
        int n = 0;
        char** entries = smListDir(stages, &n);
        for (int i = 0; i < n; i++) {
            if (patchFolder(entries[i]) >= 0 || !extValidKey(entries[i])) continue;
            char name[300], path[MODS_PATH_CAP];
            snprintf(name, sizeof name, "%s:%s", modsNameOf(mod), entries[i]);
            const int number = sHost.stageByName(name);
            if (number < 0 || !documentOf(stages, entries[i], path, sizeof path)) continue;
            if (readDocument(mod, path, number, true, name)) continue;
            if (sHost.stageRefused) sHost.stageRefused(name);
            refused++;
        }
        smListFree(entries, n);
    }
    return refused;
}

}  // namespace

const SmHost* smHostNow() { return &sHost; }

SmStageLabel smStageLabel(int stage) {
    SmStageLabel l;
    const char* name = sHost.stageName ? sHost.stageName(stage) : nullptr;
    if (name)
        snprintf(l.text, sizeof l.text, "%s", name);
    else
        snprintf(l.text, sizeof l.text, "%d", stage);
    return l;
}

int smLoad(const SmHost* host) {
    smUnload();
    memset(&sHost, 0, sizeof sHost);
    if (host) sHost = *host;
    smCodeEnv(&sEnv, sHost.env);
    smTextsLoad();
    smSpritesLoad(&sHost);
    for (int pass = 0; sHost.stageByName && pass < SM_NEW_PASSES; pass++)
        if (!newStagePass()) break;
    // Only now is every refused new stage out of the registry, so that a
    // patch's warp to one is refused as a warp to a stage never built is;
    // the patches of the game's stages still come first.
    const int newRecords = sFileCount;
    loadPatches();
    std::rotate(sFiles, sFiles + newRecords, sFiles + sFileCount);
    // Once every kept document is known, each said once.
    for (int i = 0; i < sFileCount; i++) {
        smCheckLandings(&sHost, &sFiles[i]);
        smCheckTalkOrder(&sFiles[i]);
    }
    smCheckOverrides();
    smBannersLoad(&sHost);
    if (sFileCount && plogOn(kLogStages, PLOG_MODS)) plogLine(kLogStages, "%d stage patch file(s) kept\n", sFileCount);
    return sFileCount;
}

void smUnload() {
    for (int i = 0; i < sFileCount; i++) smFileFree(&sFiles[i]);
    free(sFiles);
    sFiles = nullptr;
    sFileCount = 0;
    smOpsReset();
    smTextsReset();
    smSpritesReset();
}

int smPatchCount() { return sFileCount; }

int smHasPatches(int stage) {
    for (int i = 0; i < sFileCount; i++)
        if (sFiles[i].stage == stage) return 1;
    return 0;
}

const SmFile* smPatchAt(int i) { return i >= 0 && i < sFileCount ? &sFiles[i] : nullptr; }
