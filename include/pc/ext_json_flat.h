// The flat JSON reader of mod.json and the tuning files: one object whose
// members are numbers, true/false, strings, integer lists or string lists
// (nested objects are checked and skipped).
#pragma once

#include <cstddef>

enum PjKind { PJ_NUMBER = 0, PJ_BOOL = 1, PJ_STRING = 2, PJ_INTS = 3, PJ_OBJECT = 4, PJ_STRINGS = 5 };

struct PjVal {
    char key[40];
    int kind;
    double num;    // the number; 1 for true, 0 for false
    char str[256];  // the string; for a string list every element followed by a line feed
    int arr[64];
    int arrCount;
};

// The number of members stored in out (at most max), or -1 with a message in
// err that says the fault with its line and column in the words of every
// reader of a mod's JSON: "expected ',' or '}' at line 3, column 3". A
// leading UTF-8 byte-order mark is skipped. text need not end in a zero byte.
int pjParseFlat(const char* text, size_t len, PjVal* out, int max, char* err, size_t errSize);
const PjVal* pjFind(const PjVal* vals, int n, const char* key);
// A member's value as a message quotes it: a text in quotes (cut to 40
// bytes), anything else as written ({...} and [...] for an object and a
// list), so that "version": 1 does not read as a text "1"; returns out.
const char* pjShown(const PjVal* v, char* out, size_t cap);
// For a required key `want` that vals lack: "; unknown key \"K\" (did you
// mean \"want\"?)" for the first member K that looks like it typed wrong,
// or "". Returns out.
const char* pjTypedWrong(char* out, size_t cap, const PjVal* vals, int n, const char* want);
