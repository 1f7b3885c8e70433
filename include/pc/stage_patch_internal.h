// Shared by the readers of a stage document's sections: the reading context,
// the first-error reason, and the readers of numbers, keys, code lists and
// named texts every section uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pc/stage_mods.h"

struct ExtJson;

struct SmCtx {
    const SmHost* host;
    const StageCodeEnv* env;
    SmFile* f;
    char* why;  // SM_WHY_CAP bytes
};

// Formats the reason and returns false.
bool smFail(const SmCtx& c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// False naming the first key of o not in the null-ended list.
bool smKeysKnown(const SmCtx& c, const ExtJson* o, const char* label, const char* const* allowed);
// Reads key of o into *v when present (*given set); false outside lo..hi.
bool smReadInt(const SmCtx& c, const ExtJson* o, const char* label, const char* key, int64_t lo, int64_t hi,
               int32_t* v, bool* given = nullptr);
// A key of the document's mod or a full "<mod>:<key>" as a new string.
bool smReadKey(const SmCtx& c, const char* label, const char* text, char** out);
// A code list; "conditions" given as true, false or null is no list.
bool smReadCodes(const SmCtx& c, const char* label, const char* key, const ExtJson* v, SdList* out);
// A named text's registry index, checked for an English line.
bool smReadText(const SmCtx& c, const char* label, const ExtJson* v, int* index);
bool smReadSections(const SmCtx& c, const ExtJson* doc);

// Grows an array by one zeroed element; null when out of memory.
template <typename T>
T* smGrow(T** arr, int32_t* n) {
    T* next = static_cast<T*>(realloc(*arr, sizeof(T) * (size_t)(*n + 1)));
    if (!next) return nullptr;
    *arr = next;
    memset(&next[*n], 0, sizeof(T));
    return &next[(*n)++];
}
