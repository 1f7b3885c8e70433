// The JSON reader of the content kinds and the other mod readers: a whole
// document in memory into a tree of values, with lookups by key; and the
// routines the content kinds share (whole numbers, per-language texts, keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

enum ExtJsonKind { EXT_NUMBER = 0, EXT_STRING = 1, EXT_OBJECT = 2, EXT_LITERAL = 3, EXT_ARRAY = 4 };

enum {
    EXT_DEPTH_MAX = 24,              // deepest value; the top value has depth 0
    EXT_LANG_COUNT = 6,
    // extJsonParseWhy's result for a document refused for a fault of its text,
    // which its reader passes on as it is: where the JSON goes wrong and how,
    // nested too deep, a key given twice, a number out of range
    EXT_JSON_NAMED_FAULT = -2,
    EXT_WHY_MAX = 160,  // room for any message of extJsonParseWhy
};

// One value; a parsed document is a tree of them, each owning what is below it.
struct ExtJson {
    int t;         // ExtJsonKind
    double num;    // the number; 1 for true, 0 for false and null
    char* str;     // the string, NUL-terminated UTF-8
    int n;         // members (object) or elements (array)
    char** keys;   // object: the member names in document order; null for arrays
    ExtJson* v;    // object and array: the values in document order
};

// The language codes, in the order of every per-language text array.
extern const char* const EXT_LANGS[EXT_LANG_COUNT];

// 0 when the len bytes at data hold one object (after a UTF-8 byte-order
// mark, which is skipped, and with only whitespace after it), no object
// gives a key twice and every number is within a double's range; else -1
// (or EXT_JSON_NAMED_FAULT) with out freed and zero-filled. Writes no messages.
int extJsonParse(const void* data, size_t len, ExtJson* out);
// The same, and on failure why it failed in why. A fault of the text gives
// EXT_JSON_NAMED_FAULT, with its words and place: "expected ',' or '}' at
// line L, column C" (what the reader looked for where it stopped: '{', a
// value, a key in quotes, ':', ',' or a closing bracket), "bad number",
// "bad escape in a string", "bad \\u escape", "control character in a
// string", "text after the object", "nested more than 24 levels deep", "the
// key \"K\" is given twice" (where it is given again) or "the number N is
// out of range", each followed by " at line L, column C"; or a string not
// closed as extNotClosed says it. A text that is JSON but no object gives -1
// with "not a JSON object", and so does one longer than FILE_JSON_MAX
// ("longer than N bytes"), so that a reader with words of its own for those
// says them and passes the rest on.
int extJsonParseWhy(const void* data, size_t len, ExtJson* out, char* why, size_t cap);
// 3 when the len bytes of text begin with a UTF-8 byte-order mark, which
// editors on Windows write and every reader of a mod's JSON skips; else 0.
size_t extBomLength(const void* text, size_t len);
// 32 when the len bytes of text begin with a UTF-32 byte-order mark (either
// byte order), 16 with a UTF-16 one, else 0: text no reader of UTF-8 takes,
// which a refusal names by its encoding.
int extWideMark(const void* text, size_t len);
// The words for a string of text that opens at byte open and is not closed:
// "the string that opens at line L, column C is not closed on its line"
// (lineEnds: a line break came first, which no JSON string holds) or "...
// before the end of the file". The place is where the quote is missing.
void extNotClosed(char* why, size_t cap, const void* text, size_t open, int lineEnds);
// The line and column (both from 1, the column in bytes, a leading
// byte-order mark not counted) of byte at of text, for reports that point
// into a file.
void extTextPlace(const void* text, size_t at, int* line, int* column);
// The first member of object o named key exactly, or null.
const ExtJson* extJsonGet(const ExtJson* o, const char* key);
// Frees everything j owns and zero-fills it; safe on a zero-filled value.
void extJsonFree(ExtJson* j);

// The member names of one object as a reader meets them: every reader of a
// mod's JSON documents refuses a document that gives a key twice, which
// would otherwise be taken in silence (the first or the last one winning).
// Few names are compared in turn, many by hash, so that an object of a
// million members costs no more than its reading.
struct ExtKeys {
    std::vector<std::string> few;
    std::unordered_set<std::string> many;
};
// 1 when key was given before in the object of seen; else 0, and it is kept.
int extKeyAgain(ExtKeys* seen, const char* key);
// The words of that refusal: "the key \"K\" is given twice" (a long key cut
// to its first 48 bytes), to which each reader adds the place in its own form.
void extKeyTwice(char* why, size_t cap, const char* key);
// The words for a number beyond a double's range (1e309, which strtod takes
// as infinity): "the number N is out of range", N as written.
void extNumberOut(char* why, size_t cap, const char* number);

// The name of table (n names) nearest to name, a key typed wrong: fewer
// than 4 letters to add, drop or change or pairs of neighbours to swap, and
// no more than half of name's letters (rounded up); the first of equal
// ones, or null.
const char* extNearest(const char* name, const char* const* table, int n);
// What every reader adds to a key it does not know: " (did you mean \"X\"?)"
// for X, the nearest name of table, or "" when none is near; returns out.
const char* extDidYouMean(char* out, size_t cap, const char* key, const char* const* table, int n);
// The name "<mod>:<key>" of table nearest to name, a name of a mod's own
// content typed wrong: only the names of name's mod are weighed, by their
// keys as extNearest weighs them; null when none is near or name has no ':'.
const char* extNearestOfMod(const char* name, const char* const* table, int n);
// extDidYouMean's words for near (the name already found), or "" for null.
const char* extYouMean(char* out, size_t cap, const char* near);
// The words for the first member of object o whose name table does not hold:
// "unknown key \"K\"" with extDidYouMean's after it; "" when there is none
// (or o is no object). Returns out.
const char* extUnknownKey(char* out, size_t cap, const ExtJson* o, const char* const* table, int n);
// What a reader that refuses object o for a key it lacks adds when the key
// stands in o typed wrong: for the first member that table does not hold
// and whose nearest name in table is want (null: any name of table that o
// lacks), "; unknown key \"K\" (did you mean \"W\"?)"; "" when none looks
// like it. Returns out.
const char* extTypedWrong(char* out, size_t cap, const ExtJson* o, const char* want, const char* const* table, int n);

// 1 when d is a whole number in lo..hi.
int extWhole(double d, int64_t lo, int64_t hi);
// A value as a message quotes it: a text in quotes (cut to 40 bytes), a
// number as written, true, "false or null" (the reader keeps
// them alike), {...} or [...]; returns out.
const char* extShown(char* out, size_t cap, const ExtJson* v);
// 1 for a key of new content: 1 to 48 bytes of a-z, 0-9, '-' and '_'.
int extValidKey(const char* k);
// Reads the object of languages o into text (six owned strings in EXT_LANGS
// order); a bad member is logged on the channel "<kind>s" and skipped.
void extTakeTexts(char* text[EXT_LANG_COUNT], const ExtJson* o, const char* kind, const char* path,
                  const char* name, const char* what);
// The text of language langDir, falling back from "es-419" to "spa", then to
// "eng" (which may be null).
const char* extPickText(char* const text[EXT_LANG_COUNT], const char* langDir);
