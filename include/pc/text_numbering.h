// Names, folders and engine file numbers of the disc's text files: 50 bases
// in five disc languages, plus the Latin-American Spanish slot that shares the
// Spanish files.
#pragma once

#include <cstddef>

enum { TD_BASE_COUNT = 50, TD_LANG_COUNT = 6, TD_DISC_LANG_COUNT = 5, TD_LANG_ES419 = 5 };

extern const char* const BASES[TD_BASE_COUNT];
extern const char* const LANG_DIRS[TD_LANG_COUNT];
extern const char* const DISC_DIRS[TD_LANG_COUNT];
extern const char LANG_LETTERS[TD_LANG_COUNT];
extern const int LANG_SLOTS[TD_LANG_COUNT];

const char* tdFileBase(int k);
int tdFileFromBase(const char* base);
const char* tdLangDir(int lang);
const char* tdDiscDir(int lang);
int tdFileName(int lang, int k, char* buf, size_t cap);
int tdIndexOf(int lang, int k);
int tdFromIndex(int index, int* outLang, int* outK);
int tdStageTextK(int number);
