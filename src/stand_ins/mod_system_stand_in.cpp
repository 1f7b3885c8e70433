#include "stand_ins/mod_system_stand_in.h"
#include "cardgame/card_battle.h"
#include "engine/game_state.h"
#include "engine/sprite.h"
#include "pc/partner_registry.h"
#include "pc/port_paths.h"
#include "stand_ins/stand_in_calls.h"

#include <cstdio>
#include <cstring>

namespace {

void copyCut(char* dst, size_t cap, const char* src) {
    snprintf(dst, cap, "%s", src);
}

}  // namespace

// The tool flags are taken out here so that they never reach the positional
// arguments; the tools behind them are not available yet.
int modToolsTakeArgs(int* argc, char** argv, ModToolsCmd* cmd) {
    standInNote("modToolsTakeArgs");
    memset(cmd, 0, sizeof *cmd);
    bool present = false, kindFlag = false;
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        const char* a = argv[i];
        bool list = strcmp(a, "--list-mods") == 0, all = strcmp(a, "--validate-mods") == 0;
        bool fresh = strcmp(a, "--new-mod") == 0, one = strcmp(a, "--validate-mod") == 0;
        bool kinds = strcmp(a, "--kind") == 0;
        if (!list && !all && !fresh && !one && !kinds) {
            argv[kept++] = argv[i];
            continue;
        }
        present = true;
        if (list || all) {
            if (cmd->kind == MT_NONE) cmd->kind = list ? MT_LIST : MT_VALIDATE_ALL;
            continue;
        }
        const char* value = i + 1 < *argc && strncmp(argv[i + 1], "--", 2) != 0 ? argv[++i] : nullptr;
        if (!value && !cmd->err[0]) snprintf(cmd->err, sizeof cmd->err, "%s needs a value", a);
        if (kinds) {
            kindFlag = true;
            if (value) copyCut(cmd->kinds, sizeof cmd->kinds, value);
            continue;
        }
        cmd->kind = fresh ? MT_NEW : MT_VALIDATE;
        if (value) copyCut(cmd->name, sizeof cmd->name, value);
    }
    if (!present) return 0;
    argv[kept] = nullptr;
    *argc = kept;
    if (kindFlag && cmd->kind != MT_NEW && !cmd->err[0])
        snprintf(cmd->err, sizeof cmd->err, "--kind only goes with --new-mod");
    return 1;
}

int modToolsSplitTarget(const char* target, char* root, size_t rootCap, char* name, size_t nameCap) {
    root[0] = 0;
    size_t n = strlen(target);
    size_t last = n;
    for (size_t i = 0; i < n; i++)
        if (target[i] == '/' || target[i] == '\\') last = i;
    if (last == n) {
        copyCut(name, nameCap, target);
        return 0;
    }
    size_t nameStart = last + 1, nameEnd = n;
    if (last + 1 == n) {
        nameEnd = last;
        nameStart = 0;
        for (size_t i = 0; i < last; i++)
            if (target[i] == '/' || target[i] == '\\') nameStart = i + 1;
    }
    size_t rootLen = nameStart ? nameStart - 1 : 0;
    snprintf(name, nameCap, "%.*s", static_cast<int>(nameEnd - nameStart), target + nameStart);
    if (rootLen)
        snprintf(root, rootCap, "%.*s", static_cast<int>(rootLen), target);
    else
        copyCut(root, rootCap, "/");
    return 1;
}

void modToolsCaptureBegin() { standInNote("modToolsCaptureBegin"); }

int pcRunModTool(const ModToolsCmd* cmd) {
    standInNote("pcRunModTool");
    fprintf(stderr, "boot: %s is not available in this build yet\n", cmd->kind == MT_NEW ? "--new-mod" : "--list-mods");
    return 1;
}

int pcValidateMods(const char* modName, const char* dataDir) {
    standInNote("pcValidateMods %s", modName ? modName : "(null)");
    fprintf(stderr, "boot: mod validation is not available in this build yet\n");
    return 1;
}

void modsInit(const char* modsRoot, const char* order) {
    standInNote("modsInit %s %s", modsRoot ? modsRoot : "(null)", order ? order : "(null)");
}
void assetSetData(const char* dataDir) { standInNote("assetSetData %s", dataDir ? dataDir : "(null)"); }
void tmInit(const char* dataDir) { standInNote("tmInit %s", dataDir ? dataDir : "(null)"); }
void pcInstallItems() { standInNote("pcInstallItems"); }
void pcInstallCards() { standInNote("pcInstallCards"); }
void pcInstallTechs() { standInNote("pcInstallTechs"); }
void gameTablesRegisterEvents() { standInNote("gameTablesRegisterEvents"); }
void pcBootExitNote() { standInNote("pcBootExitNote"); }

namespace {

enum { kMaxMods = 16 };
char gModRoot[kMaxMods][1024];
char gModName[kMaxMods][80];
int gModCount;

}  // namespace

void modsStandInSetFolders(const char* const* folders, int count) {
    gModCount = 0;
    for (int i = 0; i < count && gModCount < kMaxMods; i++) {
        copyCut(gModRoot[gModCount], sizeof gModRoot[0], folders[i]);
        const char* slash = strrchr(folders[i], '/');
        copyCut(gModName[gModCount], sizeof gModName[0], slash ? slash + 1 : folders[i]);
        gModCount++;
    }
}

int modsCount() { return gModCount; }
const char* modsNameOf(int mod) { return mod >= 0 && mod < gModCount ? gModName[mod] : nullptr; }
int modsHotReload() { return 0; }

int assetModFile(int mod, const char* topic, const char* rel, char* out, size_t cap) {
    if (mod < 0 || mod >= gModCount) return 0;
    AssetLayer layer;
    if (!assetLayerAt(gModCount - 1 - mod, &layer)) return 0;
    return assetLayerFile(&layer, topic, rel, out, cap);
}

int assetLayerAt(int i, AssetLayer* out) {
    if (i < 0 || i >= gModCount) return 0;
    int mod = gModCount - 1 - i;
    copyCut(out->root, sizeof out->root, gModRoot[mod]);
    snprintf(out->label, sizeof out->label, "mods/%s", gModName[mod]);
    out->mod = mod;
    return 1;
}

int assetLayerFile(const AssetLayer* layer, const char* topic, const char* rel, char* out, size_t cap) {
    char sub[1024];
    if (snprintf(sub, sizeof sub, "%s/%s", topic, rel) >= static_cast<int>(sizeof sub)) return 0;
    return portPathsResolveCI(layer->root, sub, out, cap) && portIsFile(out);
}

int32_t pcSpecialExtRow(int32_t id, uint8_t* check, uint8_t* arg) { return 0; }

namespace {
const CardImage* (*modCardLookup)(int32_t id) = nullptr;
}  // namespace

const CardImage* pcCardImage(int32_t id) { return modCardLookup ? modCardLookup(id) : nullptr; }

void standInSetModCardImages(const CardImage* (*lookup)(int32_t id)) { modCardLookup = lookup; }

namespace {
const CardEffect* (*modEffectLookup)(int32_t number) = nullptr;
}  // namespace

const CardEffect* pcCardEffect(int32_t number) { return modEffectLookup ? modEffectLookup(number) : nullptr; }

void standInSetCardEffects(const CardEffect* (*lookup)(int32_t number)) { modEffectLookup = lookup; }

void pcPartnerArtsUpload() { standInNote("pcPartnerArtsUpload"); }

int32_t pcPartnerStepNext(int32_t partner, int32_t step) {
    if (partner < 0 || partner >= GAME_DISC_PARTNERS) return 0;
    return pcPartnerAnimNext(partner, step);
}

void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y) {
    if (partner < 0 || partner >= GAME_DISC_PARTNERS || step < 0 || step >= PARTNER_ANIM_FRAMES) return;
    int32_t frame = pcPartnerAnim(partner)->frames[step];
    if (frame < 0) return;
    drawer->bind(drawer);
    SPRITE_DRAWER->draw(sheet, frame, x, y);
}
