// A read-only JSON view ("qzksave-view-v1") of what one saved slot holds,
// rewritten beside the saves after every save. Nothing reads it back.
#pragma once

#include <cstddef>
#include <cstdint>

// Names of mods and of their content; any callback may be null or answer
// null or "" for "no name".
struct SaveViewCtx {
    int modCount;
    const char* (*modName)(int mod);
    const char* (*modVersion)(int mod);
    const char* (*itemName)(int32_t id);
    const char* (*techName)(int32_t id);
    const char* (*formName)(int32_t id);
};

// Installs a copy; null turns naming off.
void saveViewSetContext(const SaveViewCtx* ctx);
// A new text (free it), or null when out of memory or a piece is too long.
char* saveViewBuild(const uint8_t* game, size_t length, int slot, uint32_t sequence);
// Writes "%s.tmp" and renames it onto path; 1, or 0 with the reason in why
// (may be null). What is not a regular file at either is left as it is.
int saveViewWriteFile(const char* path, const char* text, char* why, size_t cap);
