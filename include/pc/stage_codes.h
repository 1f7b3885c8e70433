// The stage data's code lists (conditions and actions) and event scripts as
// named JSON arrays and back, the growable text every stage JSON writer
// builds in, and the name tables of slot types, port actions, sounds and
// comparisons. Names only the host knows come through StageCodeEnv.
#pragma once

#include <cstddef>
#include <cstdint>

struct ExtJson;

// A growable zero-ended text; once bad, every write does nothing.
struct ScBuf {
    char* b;
    int n;
    int cap;
    int bad;
};

void scPrintf(ScBuf* buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends text as the inside of a JSON string.
void scPutEsc(ScBuf* buf, const char* text);
void scFree(ScBuf* buf);

// The host's callbacks; any of them, and the whole table, may be null.
struct StageCodeEnv {
    int (*nameOf)(void* ud, const char* kind, int number, char* out, int cap);
    int (*resolve)(void* ud, const char* kind, const char* name);
    int (*specialRow)(void* ud, int id, int* check, int* arg);
    void* ud;
    int (*modOp)(void* ud, int kind, const char* name, int cmp, int32_t number);
    int (*modOpInfo)(void* ud, int code, int* kind, char* name, int cap, int* cmp, int32_t* number);
    const char* (*specialName)(void* ud, int id);
    int (*actOp)(void* ud, int kind, int32_t a0, int32_t a1, int32_t a2, int32_t a3);
    int (*actOpInfo)(void* ud, int code, int* kind, int32_t args[4]);
    int (*stageExists)(void* ud, int stage);
    int (*eventId)(void* ud, const char* name);
    const char* (*eventName)(void* ud, int id);
    int (*stageByName)(void* ud, const char* name);
    const char* (*stageName)(void* ud, int stage);
    int (*encounterByName)(void* ud, const char* name);
    const char* (*encounterName)(void* ud, int encounter);
    // 1 when a name stageByName does not know is a new stage that was refused.
    int (*stageIsRefused)(void* ud, const char* name);
    // The new stage of the same mod nearest to a name stageByName does not
    // know (typed wrong), or null.
    const char* (*stageNearest)(void* ud, const char* name);
};

enum {
    SC_NAME_CAP = 120,     // names of items and cards from nameOf
    SC_MODNAME_CAP = 160,  // names of mod operations from modOpInfo
    SC_CMD_COUNT = 11,
    SC_END_CODE = 0xFFFF,  // ends a game code list
};

// One command kind of event scripts: its first word is kind << 8 | sub.
struct ScriptCmd {
    int kind, sub, words;
    const char* name;
};
extern const ScriptCmd CMDS[SC_CMD_COUNT];

// Appends the n words (pairs, no end word) as one JSON array; 0, or -1 when n
// is odd or negative (nothing written) or the buffer went bad.
int scListToJson(const StageCodeEnv* env, const uint16_t* words, int n, ScBuf* buf);
// Reads an array of named codes into new pairs (*out null for an empty list);
// 0, or -1 with the reason in err and nothing returned.
int scListFromJson(const StageCodeEnv* env, const ExtJson* v, uint16_t** out, int* n, char* err, size_t errCap);
// Copies a game list's pairs up to its end code or maxPairs pairs; *ended
// tells whether the end code was met. Null (n 0) for an empty or null list.
uint16_t* scListCopy(const uint16_t* list, int maxPairs, int* n, int* ended);

// Words of a script up to and including its end word; avail < 0 is no limit,
// a command running past avail gives avail.
int scScriptLength(const uint16_t* words, int avail);
// Counts the talk commands of n words, storing the first max word offsets.
int scScriptTalks(const uint16_t* words, int n, int* offsets, int max);
// Appends the script as one JSON array; -1 when a command runs past n (the
// buffer emptied and bad) or words follow the end word (the array complete).
int scScriptToJson(const uint16_t* words, int n, ScBuf* buf);
int scScriptFromJson(const ExtJson* v, uint16_t** out, int* n, char* err, size_t errCap);

const char* scSlotTypeName(int type);         // null outside 1-14
int scSlotTypeByName(const char* name);        // 0 when unknown
const char* scActName(int kind);               // null outside 1-7
int scActByName(const char* name);             // 0 when unknown
const char* scSoundName(int index);            // null outside 0-11
int scSoundByName(const char* name);           // -1 when unknown
const char* scCmpName(int index);              // null outside 0-5
int scCmpByName(const char* name);             // -1 when unknown
// 1 for "<mod>:<name>": a mod folder name, one colon, a lowercase name.
int scModNameValid(const char* name);
