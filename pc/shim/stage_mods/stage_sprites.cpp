// The registry of mod sprites: every mod's sprite folders and the field
// sprites of mods' partners, each built by the host and numbered as a
// character from 16384 in load order, so stage patches and followers can
// name them by label.
#include "pc/ext_json.h"
#include "pc/log_channels.h"
#include "pc/mod_walk.h"
#include "pc/mods.h"
#include "pc/partner_ext.h"
#include "pc/partner_registry.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/stage_mods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

enum { SPRITES_PATH_CAP = 1300, LABEL_CAP = 200 };

struct SprReg {
    char* name;
    SmSprite info;
};

SprReg* sSprites;
int sSpriteCount;
char** sRefused;
int sRefusedCount;

bool full(const char* fmt, const char* mod, const char* label) {
    if (sSpriteCount < SM_SPRITES_MAX) return false;
    plogLine(kLogStages, fmt, mod, label, SM_SPRITES_MAX);
    return true;
}

// Builds the sprite of dir through the host; 0 registered it.
int add(const SmHost* host, const char* dir, const char* label, bool partner) {
    SmSprite info = {};
    char why[SM_WHY_CAP] = "";
    const int r = host->spriteAdd(dir, label, &info, why, sizeof why);
    if (r > 0 && !partner) return r;
    if (r != 0) {
        plogLine(kLogStages, "%s rejected: %s\n", dir, why[0] ? why : "the sprite could not be built");
        if (r < 0) smListAdd(&sRefused, &sRefusedCount, label);
        return r;
    }
    SprReg* grown = static_cast<SprReg*>(realloc(sSprites, sizeof(SprReg) * (size_t)(sSpriteCount + 1)));
    char* name = strdup(label);
    if (!grown || !name) {
        if (grown) sSprites = grown;
        free(name);
        return -1;
    }
    sSprites = grown;
    sSprites[sSpriteCount] = {name, info};
    plogLine(kLogStages, "sprite %s is character %d (frames up to %dx%d)\n", label, SM_CHAR_FIRST + sSpriteCount, info.w,
             info.h);
    sSpriteCount++;
    return 0;
}

// Whether a partner the content load registered draws the sprite label: a
// refused partner's folder holds a sprite no one draws.
bool partnerDraws(const char* label) {
    for (int32_t p = 0; p < pcPartnerCount(); p++) {
        const char* sprite = pcPartnerSpriteName(p);
        if (sprite && strcmp(sprite, label) == 0) return true;
    }
    return false;
}

void modSprites(const SmHost* host, int mod) {
    const char* name = modsNameOf(mod);
    char dir[SPRITES_PATH_CAP];
    if (!assetModDir(mod, "", "sprites", dir, sizeof dir)) return;
    int n = 0;
    char** entries = smListDir(dir, &n);
    for (int i = 0; i < n; i++) {
        char path[SPRITES_PATH_CAP], label[LABEL_CAP];
        if (!portJoin(path, sizeof path, dir, entries[i]) || !portIsDir(path) || assetFileRefused(path)) continue;
        // A folder without sprite.json is no new sprite (an original's frames,
        // whatever the case of its name): its name needs no rule.
        char json[SPRITES_PATH_CAP];
        if (!extValidKey(entries[i]) && portPathsResolveCI(path, "sprite.json", json, sizeof json)) {
            plogLine(kLogStages, "%s: the sprite folder \"%s\" is skipped: its name must be 1 to 48 characters of a-z, 0-9, - and _\n",
                     name, entries[i]);
            continue;
        }
        if (!extValidKey(entries[i])) continue;
        snprintf(label, sizeof label, "%s:%s", name, entries[i]);
        // "partner:<key>" is a new partner's field sprite, which stage
        // patches and its follower name: a mod named "partner" takes none.
        if (partnerDraws(label)) {
            plogLine(kLogStages, "%s: sprite \"%s\" skipped: that name is the field sprite of the new partner %s\n", name,
                     label, entries[i]);
            continue;
        }
        if (full("%s: sprite \"%s\" skipped: the port holds %d mod sprites\n", name, label)) continue;
        add(host, path, label, false);
    }
    smListFree(entries, n);
}

// Partners are taken by name, so their character numbers do not hang on the
// order a file system lists them. A disc partner's folder gives only the
// frames of its sprite, which the image layer reads: its sprite.json, in a
// mod or in the data folder's export, describes the disc's and is no sprite.
void partnerSprites(const SmHost* host, int mod) {
    char dir[SPRITES_PATH_CAP];
    if (!assetModDir(mod, "", "partners", dir, sizeof dir)) return;
    int n = 0;
    char** entries = smListDir(dir, &n);
    for (int i = 0; i < n; i++) {
        if (!extValidKey(entries[i]) || pcPartnerKeyIsOriginal(entries[i])) continue;
        char label[LABEL_CAP], rel[200], file[SPRITES_PATH_CAP];
        snprintf(label, sizeof label, "partner:%s", entries[i]);
        if (smSpriteFind(label) >= 0 || !partnerDraws(label)) continue;
        snprintf(rel, sizeof rel, "%s/field/sprite.json", entries[i]);
        if (!assetResolve("partners", rel, file, sizeof file, nullptr)) continue;
        if (full("%s: partner sprite \"%s\" skipped: the port holds %d mod sprites\n", modsNameOf(mod), label)) continue;
        char* slash = strrchr(file, '/');
        if (slash) *slash = 0;
        add(host, file, label, true);
    }
    smListFree(entries, n);
}

}  // namespace

char** smListDir(const char* dir, int* n) {
    *n = 0;
    // A link to the folder itself, or to one listed already, is no entry of
    // its own: it is said once, as every walk of a mod's folders says it.
    ModWalk w = {};
    const std::vector<std::pair<std::string, bool>> listed = modWalkList(&w, dir);
    modWalkSay(kLogStages, w);
    char** names = nullptr;
    int count = 0;
    for (const auto& entry : listed) {
        char** grown = static_cast<char**>(realloc(names, sizeof(char*) * (size_t)(count + 1)));
        char* copy = strdup(entry.first.c_str());
        if (!grown || !copy) {
            if (grown) names = grown;
            free(copy);
            break;
        }
        names = grown;
        names[count++] = copy;
    }
    *n = count;
    return names;
}

void smListFree(char** names, int n) {
    for (int i = 0; i < n; i++) free(names[i]);
    free(names);
}

void smListAdd(char*** names, int* n, const char* name) {
    if (!name || smListHas(*names, *n, name)) return;
    char** grown = static_cast<char**>(realloc(*names, sizeof(char*) * (size_t)(*n + 1)));
    if (!grown) return;
    *names = grown;
    if ((grown[*n] = strdup(name)) != nullptr) ++*n;
}

int smListHas(char* const* names, int n, const char* name) {
    for (int i = 0; name && i < n; i++)
        if (strcmp(names[i], name) == 0) return 1;
    return 0;
}

int smSpriteCount() { return sSpriteCount; }

const char* smSpriteName(int character) {
    const int k = character - SM_CHAR_FIRST;
    return k >= 0 && k < sSpriteCount ? sSprites[k].name : nullptr;
}

int smSpriteFind(const char* label) {
    for (int k = 0; label && k < sSpriteCount; k++)
        if (strcmp(sSprites[k].name, label) == 0) return SM_CHAR_FIRST + k;
    return -1;
}

int smSpriteRefused(const char* label) { return smListHas(sRefused, sRefusedCount, label); }

int smSpriteInfo(int character, SmSprite* out) {
    const int k = character - SM_CHAR_FIRST;
    if (k < 0 || k >= sSpriteCount) return 0;
    if (out) *out = sSprites[k].info;
    return 1;
}

void smSpritesLoad(const SmHost* host) {
    smSpritesReset();
    if (!host->spriteAdd) return;
    for (int mod = 0; mod < modsCount(); mod++) modSprites(host, mod);
    for (int mod = 0; mod < modsCount(); mod++) partnerSprites(host, mod);
    if (host->spritesDone) host->spritesDone();
}

void smSpritesReset() {
    for (int k = 0; k < sSpriteCount; k++) free(sSprites[k].name);
    free(sSprites);
    sSprites = nullptr;
    sSpriteCount = 0;
    smListFree(sRefused, sRefusedCount);
    sRefused = nullptr;
    sRefusedCount = 0;
}
