// Texts appended to the game's text files when the text layer rebuilds them:
// names and descriptions of content that mods add, and named stage texts,
// whose speaker references are resolved against the files they point at.
#pragma once

#include <cstddef>
#include <cstdint>

// Content rows: count () and text (index from 0, language folder, 1 for the
// description file) -> UTF-8 text with tag words, or null.
typedef int (*TdCountFn)();
typedef const char* (*TdTextFn)(int index, const char* lang, int desc);
void tdSetItemTextHook(TdCountFn count, TdTextFn text);
void tdSetTechTextHook(TdCountFn count, TdTextFn text);
void tdSetVaskrelTextHook(TdCountFn count, TdTextFn text);
void tdSetCardTextHook(TdCountFn count, TdTextFn text);
void tdSetPartnerTextHook(TdCountFn count, TdTextFn text);

typedef int (*TdStageCountFn)(int k);
typedef const char* (*TdStageTextFn)(int k, int index, const char* lang);
void tdSetStageTextHook(TdStageCountFn count, TdStageTextFn text);

int tdStageTextFirst(int k);
void tdStageTextInvalidate(int k);

typedef const char* (*TdAppendTextFn)(void* ctx, int index);
int tdAppendTexts(const uint8_t* file, size_t len, const char* base, int first, int count, TdAppendTextFn text,
                  void* ctx, uint8_t** out, size_t* outLen, char* err, size_t errSize);
// 0 copied as it fits, 1 shortened with "...", -1 cannot judge.
int tdFitLine(const char* text, int maxWidth, char* out, size_t cap);

// Adds the content entries and named stage texts of (lang slot, base k) to a
// file the layer serves for engine number n; *bytes (owned, may be null for
// "the disc's file") is replaced when something was added.
void tdAddAppendedTexts(int32_t n, int lang, int k, uint8_t** bytes, size_t* len);
