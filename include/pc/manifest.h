// Asset manifests ("asset-manifest-v1"): per exported tree, the content hash
// of every file as it was last written, the exporters' versions, the disc's
// identity and the inputs of the run. The export writer uses them so that a
// file the player edited is never overwritten: its new version goes beside it
// with the suffix ".new".
#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit FNV-1a content hash, written as 16 lower-case hexadecimal characters.
uint64_t tdHash(const void* bytes, size_t len);
uint64_t tdHashUpdate(uint64_t h, const void* bytes, size_t len);
void tdHashHex(uint64_t h, char out[17]);

// TD_MAN_FILES_MAX keeps the entry count and its index within an int.
// TD_MAN_PATH_MAX holds the longest bundle path an exporter writes (a 48-char
// partner key, a training folder and its file name) with room to spare.
enum {
    TD_KV_KEY_MAX = 95,
    TD_KV_VALUE_MAX = 63,
    TD_MAN_PATH_MAX = 199,
    TD_MAN_HASH_MAX = 16,
    TD_MAN_FILES_MAX = 1 << 24
};

struct TdKv {
    char key[TD_KV_KEY_MAX + 1];
    char value[TD_KV_VALUE_MAX + 1];
};

struct TdKvList {
    TdKv* items;
    int count;
    int cap;
};

struct TdManifestFile {
    char path[TD_MAN_PATH_MAX + 1];
    char hash[TD_MAN_HASH_MAX + 1];
};

struct TdManifest {
    char topic[32];
    char disc[20];
    TdKvList exporter;
    TdKvList inputs;
    TdKvList names;
    TdManifestFile* files;
    int fileCount;
    int fileCap;
    uint32_t* index;  // entry number + 1, 0 empty
    int indexCap;
};

const char* tdKvFind(const TdKvList* list, const char* key);
int tdKvSet(TdKvList* list, const char* key, const char* value);
// 1 when the key was there and is removed, else 0.
int tdKvRemove(TdKvList* list, const char* key);
void tdKvFree(TdKvList* list);

const char* tdManifestFind(const TdManifest* m, const char* path);
int tdManifestSet(TdManifest* m, const char* path, const char* hash);
// Room for count entries in all (file array and index) before adding many: 0, or -1.
int tdManifestReserve(TdManifest* m, int count);
int tdManifestDrop(TdManifest* m, int (*drop)(const char* path, void* user), void* user);
int tdManifestSameRun(const TdManifest* a, const TdManifest* b);
void tdManifestFree(TdManifest* m);
int tdManifestParse(const char* text, size_t len, TdManifest* m, char* err, size_t errSize);
char* tdManifestFormat(const TdManifest* m);

enum TdFileState { TD_FILE_MISSING = 0, TD_FILE_PRISTINE = 1, TD_FILE_EDITED = 2 };
enum TdExtractAction { TD_X_SKIP = 0, TD_X_WRITE = 1, TD_X_WRITE_NEW = 2 };
enum TdSource { TD_SRC_DISC = 0, TD_SRC_MOD = 1, TD_SRC_DATA = 2, TD_SRC_ES419 = 3 };

int tdFileState(int exists, const char* recorded, const char* current);
int tdExtractAction(int sameRun, int state);
// The text sources to try, in order, into out (room for 3): the count.
int tdSourceOrder(int modHasFile, int dataState, int es419Active, int out[3]);

// Whole-file helpers shared by the text layer, the exporters and mods (the
// reader of a whole file is fileReadWhole, file_limits.h).
int tdMakeDirs(const char* path);
// Writes "<path>.tmp" (always a new file, portCreateTemp) and renames it
// over path: 0, or -1 (temporary removed, errno telling why). A pipe, a
// device or a folder at path, or a folder at the .tmp, is refused, never
// waited on or renamed over: why (when given) then holds "<file>: <what it
// is>" unless errno says it of path (a folder at path is EISDIR); else it is
// empty.
int tdWriteFileAtomic(const char* path, const void* bytes, size_t len, char* why, size_t cap);

// A file of an export or of the table cache that cannot be written (fmt
// names it, as "cannot write %s"), said on the writer's channel. The first
// EXP_FAULTS_SHOWN of a run are said whole, with the system's reason err
// (strerror) on the first and wherever it changes (err 0: said where the
// write failed); the rest are counted until expWriteFaultsEnd says how many
// there were: a full disk gives a few lines, not one per file.
enum { EXP_FAULTS_SHOWN = 3 };
void expWriteFault(const char* channel, int err, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// A file of an export that cannot be read from the disc (fmt names it, as
// "cannot read %s from the disc"), said on the exporter's channel: the first
// EXP_FAULTS_SHOWN of a run whole, the rest counted. A disc image cut short
// gives a few lines, not one per file.
void expReadFault(const char* channel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Ends the channel's run (null: every channel's) with "... and %d more files
// could not be written" and "... and %d more files could not be read from the
// disc" when it counted more than it said.
void expWriteFaultsEnd(const char* channel);

// The current disc's identity (16 hexadecimal characters, "" without a disc).
const char* expDiscHex();
void expDiscOverride(const char* hex);  // null clears it

struct ExpManifest {
    TdManifest man;
    char path[1300];
    const char* channel;
    int loaded;
    int dirty;
};

struct ExpStats {
    int written;
    int kept;
    int newFiles;
    long long bytes;
};

struct ExpSink {
    const char* channel;
    const char* folder;
    const TdManifest* old;
    TdManifest* next;
    int* dirty;
    int sameRun;
    ExpStats* stats;
};

void expManInit(TdManifest* m, const char* topic);
int expManRead(const char* channel, const char* path, TdManifest* m);
int expManWrite(const char* channel, const char* path, const TdManifest* m);
int expManLoad(const char* channel, const char* path, const char* topic, TdManifest* m);
void expManOpen(ExpManifest* em, const char* channel, const char* path, const char* topic);
int expManSave(ExpManifest* em, int onlyIfDirty);
void expManSet(ExpManifest* em, const char* path, const char* hash);
int expManIsCurrent(const ExpManifest* em, const char* exporterKey, int version);
void expManMark(ExpManifest* em, const char* exporterKey, int version);
// Takes back a mark, so that a rewrite the program does not live to finish is
// redone at the next start (save the manifest before the first file).
void expManUnmark(ExpManifest* em, const char* exporterKey);
void expManFree(ExpManifest* em);
// What an export was made from, recorded among the manifest's inputs under
// the export's name: a key of the files it read (the stamps below) and of
// anything else its output follows. A record whose key differs, or that has
// none (one an earlier version wrote), is no proof that the export is
// current: the export is done again.
int expManInputIs(const ExpManifest* em, const char* name, uint64_t key);
void expManInputSet(ExpManifest* em, const char* name, uint64_t key);
// Folds into key h what the file at path is now: its size and modification
// time, or that nothing is there.
uint64_t expStampFile(uint64_t h, const char* path);
// The same for every file below dir (a folder of root, which no link leaves),
// each with its path from dir.
uint64_t expStampTree(uint64_t h, const char* root, const char* dir);
void expManCarry(TdManifest* next, const TdManifest* old);
void expSinkInPlace(ExpSink* sink, const char* channel, const char* folder, ExpManifest* em, ExpStats* stats);
// Why the writer refuses a relative path, or null when it takes it: the path
// must not be empty, hold "..", start from the root or carry a backslash,
// quote or control byte ("not a plain relative path"), and must be short
// enough to be recorded ("path too long").
const char* expPathRefusal(const char* rel);
int expPut(const ExpSink* sink, const char* rel, const void* bytes, size_t len);
// expPut for content already written to the file part (beside the target, whose
// FNV hash and length are given): the part is moved into place or removed.
int expPutPart(const ExpSink* sink, const char* rel, const char* part, uint64_t hash, size_t len);
int expFileExists(const char* path);
