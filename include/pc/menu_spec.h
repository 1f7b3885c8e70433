// What the start-time exporters of menus, stage objects, cards and sprites
// share: the disc's file list, the words of a row's settings value, the
// up-to-date test on a manifest and the emit into an asset sink.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/manifest.h"
#include "pc/menu_export.h"

struct MenuListEntry {
    char path[MENU_DISC_PATH_MAX + 1];
    int64_t lba, size;
};
// The disc's files through io (at most MENU_LIST_MAX): false when none.
bool menuDiscList(const MenuExportIo* io, std::vector<MenuListEntry>* out);
// The words of a settings value (split at blanks, tabs and commas),
// lower-cased; a word longer than `cut` is split after its cut-th character.
std::vector<std::string> menuSpecWords(const char* spec, int cut);
bool menuSpecHasAll(const char* spec, int cut);
// Every file the manifest lists (whose path contains `part`, when given)
// exists under folder, and there is at least one.
bool menuManFilesPresent(const TdManifest* m, const char* folder, const char* part);
// A name that may become a folder and a JSON string: 1 to 47 of a-z, 0-9 and _.
bool menuPlainName(const char* s);
// Opens the manifest of topic folder <folder>/manifest.json (the topic and
// log channel are `channel`): true when its mark says version 1 and every
// file it lists is there (the manifest is then freed), else false with an
// in-place sink on the folder ready.
bool menuTopicCurrent(ExpManifest* em, const char* channel, const std::string& folder, const char* mark,
                      ExpSink* sink, ExpStats* stats);
// Records key -> value in the manifest's names map: 0, or -1.
int menuManName(ExpManifest* em, const char* key, const char* value);

// The emit context of the exporters: files go to the sink under prefix.
struct MenuEmitCtx {
    const ExpSink* sink;
    const char* prefix;
};
int menuEmitPut(void* ctx, const char* rel, const uint8_t* bytes, size_t len);

// Grows a malloc'd array to room for n + 1 items (first, then doubling):
// false when memory ran out (the array is unchanged).
template <class T>
bool menuGrow(T** v, int* cap, int n, int first) {
    if (n < *cap) return true;
    const int next = *cap ? *cap * 2 : first;
    T* m = (T*)realloc(*v, (size_t)next * sizeof(T));
    if (!m) return false;
    *v = m;
    *cap = next;
    return true;
}
