// Files of an own fighter named "<mod>:<path>": read once from the mod's
// folder and served as virtual engine files. A mod's file never reaches
// outside its folder, neither by the name nor by a link inside the folder.
#include "pc/vaskrel_ext.h"

#include "pc/file_limits.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/model_bake.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/vaskrel_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { TABLE_MAX = 64, NAME_LIMIT = 160, MOD_NAME_MAX = 95 };

struct Named {
    char name[NAME_LIMIT];
    int32_t file;
};

Named sNamed[TABLE_MAX];
int sNamedCount = 0;
VaskrelFileResolver sResolver = modFileResolver;

// Beyond the shared rule: a name separates its folders by "/" alone.
bool safePath(const char* path) { return path[0] && assetRelStaysInside(path) && !strchr(path, '\\'); }

int modNamed(const char* name, size_t len) {
    for (int m = 0; m < modsCount(); m++) {
        const char* n = modsNameOf(m);
        if (n && strlen(n) == len && strncmp(n, name, len) == 0) return m;
    }
    return -1;
}

}  // namespace

int32_t modFileResolver(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < sNamedCount; i++)
        if (!strcmp(sNamed[i].name, name)) return sNamed[i].file;
    // A name without a folder that the baker knows is its baked archive.
    if (!strchr(name, '/') && modelsHas(name)) return modelsFile(name);
    const char* colon = strchr(name, ':');
    if (!colon || colon == name || colon - name > MOD_NAME_MAX || strlen(name) >= NAME_LIMIT) return -1;
    const char* rel = colon + 1;
    const int mod = modNamed(name, (size_t)(colon - name));
    char path[1400];
    // A link that leads outside the mod is refused by the lookup itself.
    if (!safePath(rel)) {
        plogLine(kLogVaskrel, "model file \"%s\" rejected: a path inside the mod's folder, no \"..\"\n", name);
        return -1;
    }
    if (mod < 0 || sNamedCount >= TABLE_MAX || !assetModFile(mod, nullptr, rel, path, sizeof path)) return -1;
    size_t len = 0;
    uint8_t* bytes = nullptr;
    modsReadFile(path, FILE_DISC_FORM, &bytes, &len, nullptr, 0);
    const int32_t file = bytes && len > 0 ? pfsAddVirtualFile(bytes, (int32_t)len) : -1;
    free(bytes);
    if (file < 0) return -1;
    snprintf(sNamed[sNamedCount].name, NAME_LIMIT, "%s", name);
    sNamed[sNamedCount++].file = file;
    if (plogOn(kLogVaskrel, PLOG_MODS))
        plogLine(kLogVaskrel, "model file \"%s\" is virtual file %d (%ld bytes)\n", name, (int)file, (long)len);
    return file;
}

void vaskrelExtSetFileResolver(VaskrelFileResolver resolver) { sResolver = resolver ? resolver : modFileResolver; }

int32_t vaskrelResolveFile(const char* name) {
    const int32_t file = sResolver(name);
    return file >= 1 && file <= 65535 ? file : -1;
}

void vaskrelModFilesReset() { sNamedCount = 0; }
