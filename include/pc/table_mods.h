// The table-patch engine: game parts hand their patchable tables over as
// descriptors; each mod's tables/<table>.json patches them in load order,
// over a copy of the original rows kept at registration, and a reference file
// of the original rows is written into the data folder for modders.
#pragma once

#include <cstddef>
#include <cstdint>

enum TmType { TM_S32 = 0, TM_U32 = 1, TM_S16 = 2, TM_U16 = 3, TM_S8 = 4, TM_U8 = 5 };

// A list field without a stored count: the list ends at its first 0.
#define TM_NO_COUNT ((size_t)-1)

struct TmField {
    const char* name;
    TmType type;
    size_t off;
    int64_t min, max;
    const char* note;
    int listMax;      // 0: one value; above 0: `off` holds a pointer to at most listMax values
    size_t countOff;  // where a list's 32-bit count lies, or TM_NO_COUNT
    int64_t (*byName)(const char* name);  // negative: unknown
    int (*idOk)(int64_t id);
    uint64_t mask;  // a bit field: the value under these bits, shifted down
};

struct TmTable {
    const char* name;
    void* base;  // null for a table patched only in a file buffer
    size_t stride;
    int rows;
    long keyBase;
    const char* keyNote;
    const char* whenNote;
    const TmField* fields;
    int nfields;
    int keyFromRow;
    size_t keyOff;
    TmType keyType;
    int64_t (*keyByName)(const char* name);
    void* (*extRow)(long key);
    const long* keys;
    void* (*rowAt)(int row);
    const char* (*rowCheck)(const void* row);
    void (*rowLabel)(int row, char* buf, size_t cap);
    int (*ownKey)(const char* name);
    void (*extRejected)(long key);
};

// A table described by its rows and fields; the other members are left empty
// for the caller to set.
TmTable tmTableOf(const char* name, void* base, size_t stride, int rows, const char* keyNote, const char* whenNote,
                  const TmField* fields, int nfields);

// Empties the registry and keeps the data folder (null or empty: no
// reference files are written).
void tmInit(const char* dataDir);
void tmClear();
// Registers a table with rows in memory (through base, or staged through
// rowAt), or one held in a file's bytes: 0, or -1 after one line on "tables".
int tmRegister(const TmTable* t);
int tmRegisterFile(const TmTable* t, const uint8_t* bytes, size_t len);
// Rewrites a table from its original rows and applies every patch: the
// number of rows that differ from the original, 0 without a patch, -1 when
// it is not registered or is file-backed.
int tmApply(const char* name);
// Patches a file-backed table in a buffer as read: the changed rows, 0
// without a patch, -1 for an unknown table, one with rows in memory, or no buffer.
int tmPatchBuffer(const char* name, uint8_t* buf, size_t len);
// In a validation run (1), an operation that takes a value past its field's
// range is said when applied, with the value the game keeps; a game (0), the
// default, keeps it to the range without a word on every apply.
void tmSetValidating(int on);
int tmPatchCount(const char* name);
const void* tmOriginalRow(const char* name, long key);
// Who patched the table: "mods/a, mods/b", cut to cap; the number of patches.
int tmWho(const char* name, char* out, size_t cap);
// The same of the patches that give the row of key (by its key, "*", or a
// mod's row) its values: for each field, the last that sets it and those
// after it that change what it set. The mods a line about that row names.
int tmWhoRow(const char* name, long key, char* out, size_t cap);
int tmTableCount();
const char* tmTableName(int i);
// The files of mod modDir's tables/ folder (its name matched without regard
// to case) that patch no registered table, each given to say with its name
// in the folder, whether it is only ignored (1) or refused (0), and the
// words that follow the file's name; nothing is said of a name while no
// table is registered.
typedef void (*TmFilesSay)(void* user, const char* name, int ignored, const char* words);
void tmCheckModTables(const char* modDir, TmFilesSay say, void* user);
// The same for every active mod, in the log with the file's whole path.
void tmSayModTables();
// Writes text as a reference file folder/rel of the data folder, through the
// folder's manifest: a copy the player edited stays, the new text goes beside it.
void tmExportFile(const char* folder, const char* rel, const char* text);

// The key of row r of a registered table's original rows (for logs).
long tmRowKey(const TmTable* t, const void* row, int r);
// Reads and writes a field's value in a row (bit fields shifted).
int64_t tmGet(const TmField* f, const void* row);
void tmSet(const TmField* f, void* row, int64_t v);
