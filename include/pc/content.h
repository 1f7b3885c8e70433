// The content registry: what the content kinds of mods (items, cards,
// techniques, creatures, partners, teams) share. It reads a kind's entries
// from every content mod, gives them ids in byte order of "<mod>:<key>",
// resolves references and writes the kind's reference file.
#pragma once

#include "pc/ext_json.h"

#include <cstddef>

struct ContentEntry;
struct ContentSet;

// One constant record per kind.
struct ContentType {
    const char* kind;     // the word in references and messages ("item")
    const char* noun;     // singular word in messages
    const char* plural;   // plural word in messages
    const char* channel;  // log channel; for file kinds also the file's and format's base ("items")
    int origMin, origMax;  // disc ids "base" and "qzk:" references may name
    int firstExtId;        // id of the first added entry
    int maxExt;            // the most added entries
    const char* limitNote;  // printf format (count, limit) when entries are dropped; null: silently
    size_t recSize;
    // Fills a zero-filled record from disc record base (-1: none); 0 refuses the
    // entry, with the reason in why (the registry writes the line naming the
    // file and the entry).
    int (*copyBase)(int base, void* rec, char* why, size_t cap);
    // Takes one member; 0 when the name is not a field of the kind.
    int (*field)(ContentEntry* e, const char* name, const ExtJson* value);
    void (*freeRec)(void* rec);  // frees what the record owns; may be null
    // Installs the loaded entries into the game; 0 makes the registry unload the set.
    int (*publish)(ContentSet* s);
    const char* (*nameOf)(int id);
    int (*idOf)(const char* name);
    int (*count)();
    const char* (*text)(int index, const char* lang, int which);
    void (*setNameHooks)(const char* (*nameOf)(int id), int (*idOf)(const char* name));
    void (*setTextHook)(int (*count)(), const char* (*text)(int index, const char* lang, int which));
    const char* refNote;  // the "fields" note of the reference file; may be null
    // Writes the JSON members describing disc record id; 0 leaves it out. May be null.
    int (*describe)(int id, char* out, size_t cap);
    int (*accept)(ContentEntry* e);  // last check of an entry; 0 drops it. May be null.
    int baseOptional;                // an entry without "base" gets base -1
    const char* folder;              // null: one file per mod; else one sub-folder per entry
    const char* recordFile;          // folder kinds: the file in each entry's folder
    const char* recordFormat;        // folder kinds: its "format"
    int (*reservedKey)(const char* folderName);  // folder names skipped silently; may be null
    // Writes to out (at most cap) the names field takes for entry e (null:
    // for any entry of the kind) and returns how many: what a name typed
    // wrong is offered. May be null.
    int (*fieldNames)(const ContentEntry* e, const char** out, int cap);
};

struct ContentEntry {
    char name[96];  // "<mod>:<key>"
    char* path;     // the file the entry came from
    int baseId;     // -1 for none
    char* text[2][EXT_LANG_COUNT];  // names (row 0) and descriptions (row 1)
    void* rec;
};

struct ContentSet {
    const ContentType* t;
    ContentEntry* e;  // entry i has the id t->firstExtId + i
    int n;
};

int contentLoad(ContentSet* s);
void contentUnload(ContentSet* s);
void contentAttach(ContentSet* s);
// Copies the n names of list to out, at most cap: the count copied (for a
// kind's fieldNames).
int contentNames(const char* const* list, int n, const char** out, int cap);
int contentCount(const ContentSet* s);
int contentIdOf(const ContentSet* s, const char* name);
const char* contentNameOf(const ContentSet* s, int id);
void* contentRec(const ContentSet* s, int index);
int contentResolve(const ContentSet* s, const char* name);
const char* contentText(const ContentSet* s, int index, const char* langDir, int desc);
// The disc id of a "qzk:<kind>/<id>" reference of kind t, or -1.
int contentOriginalId(const ContentType* t, const char* name);
// The same for any kind word, without a range: 0..2147483647, or -1.
int contentNamedId(const char* kind, const char* name);
// The kind ("item") of the entry "<mod>:<key>" that the last load of its kind
// refused, with its own line; null when no load refused that name.
const char* contentRefusedKind(const char* name);
void contentOriginalName(const ContentType* t, int id, char* out, size_t cap);
// The kind's reference file ("content-ref-v1"), or null when memory ran
// out; engName (may be null) names a disc id. The caller frees the text.
char* contentReferenceText(const ContentType* t, const char* (*engName)(int id));
