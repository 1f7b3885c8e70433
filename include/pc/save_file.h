// The container of every file the program saves itself: a fixed header, up to
// 32 tagged sections of opaque bytes and a CRC-32 over everything before it.
// Written atomically with the previous good version kept as ".bak"; read with
// a fallback to that copy when the file is missing or damaged.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    SAVE_MAX_SECTIONS = 32,
    SAVE_HEADER_SIZE = 24,
    SAVE_MIN_SIZE = 28,  // header and CRC
    SAVE_MAX_READ = 64 * 1024 * 1024,
    SAVE_WHY_MAX = 2560,  // a failure's line: two paths and the system's reason
};

enum SaveError {
    SAVE_OK = 0,
    SAVE_MISSING = -1,
    SAVE_CUT_SHORT = -2,
    SAVE_NOT_QZKSAVE = -3,
    SAVE_NEWER_FORMAT = -4,
    SAVE_CHECKSUM = -5,
    SAVE_BAD_SECTIONS = -6,
    SAVE_CANNOT_WRITE = -7,
    SAVE_NOT_FILE = -8,  // a pipe, a folder or a device in the file's place
    SAVE_TOO_LARGE = -9,   // more than SAVE_MAX_READ bytes
    SAVE_UNREADABLE = -10, // there, and the system refuses to open or read it
    SAVE_TOO_LONG = -11,   // more bytes than its header says it has
};

struct SaveSection {
    char tag[4];
    uint32_t size;
    const uint8_t* data;  // not owned: the caller's, or inside SaveFile::owned
};

struct SaveFile {
    uint32_t formatVersion;  // 0 when building means 1
    uint32_t portVersion;    // 0 when building means 1
    int count;
    SaveSection sec[SAVE_MAX_SECTIONS];
    uint8_t* owned;  // the whole file after a successful read
    int usedBackup;  // the read took the ".bak" copy
};

// Appends a section that refers to the caller's bytes; 0 when 32 are held.
int saveFileAdd(SaveFile* file, const char* tag, const void* data, uint32_t size);
const SaveSection* saveFileFind(const SaveFile* file, const char* tag);
// The length the container needs; writes it only when out has room for it.
size_t saveFileEncode(const SaveFile* file, uint8_t* out, size_t cap);
// 0 or a SaveError; the sections of out point into buf.
int saveFileDecode(const uint8_t* buf, size_t len, SaveFile* out);
const char* saveFileErrorName(int code);
// 0 or SAVE_CANNOT_WRITE, said on "saves" with the system's reason. What is
// not a regular file in the place of the file or of the ".bak" it would
// replace is left as it is and refused by what it is; the temporary copy is
// always a new file (portCreateTemp: a folder in its place is refused), and
// a file an earlier run left at its name is first kept as "<save>.kept".
int saveFileWrite(const char* path, const SaveFile* file);
// The same write, whose failure is not said: its line ("cannot write <file>:
// <reason>\n") is left in `why` (SAVE_WHY_MAX bytes hold it) for a caller
// that says a failure repeated by its retries once.
int saveFileWriteQuiet(const char* path, const SaveFile* file, char* why, size_t cap);
// Whether a whole save belongs at the name `key` stands for: 1, or 0 with
// what it holds instead in why (another slot's save, say).
typedef int (*SaveFits)(const SaveFile* file, int key, char* why, size_t cap);
// Ends what a write of the save at path that a kill cut off left, by what
// the files hold: its temporary copy, whole and fitting (`fits` may be
// null), takes the save's place as the write would have put it (the save
// before it kept as its .bak) when the save is not whole, or is whole and
// dated before it; one the same as the save, or not whole, is removed.
// Where both are whole and differ and the copy is dated before the save (a
// clock set back, files copied by hand), or the copy holds another save,
// neither is known to be the player's latest, and where the copy holds a
// save of a newer version of the program: the copy is kept beside the
// save as "<save>.kept" ("<save>.kept-2"... never over a file). What was
// done is said on "saves", the copy named as `what` ("a whole save").
void saveFileTakeLeftover(const char* path, const char* what, SaveFits fits, int key);
// What a file holds, told apart from other contents by its size and hash
// without keeping its bytes: the note of an import records what each save
// was, so a later start can tell a save the player made since. (A CRC-32
// would not do: every whole save ends in the CRC of what is before it, so
// the CRC of a whole save is the same for all.)
enum SaveSumKind { SUM_MISSING, SUM_BYTES, SUM_UNKNOWN };
struct SaveSum {
    int kind;  // SUM_UNKNOWN (there, and not read) is the same as nothing
    uint32_t size;
    uint64_t hash;
};
void saveSumOfPath(const char* path, SaveSum* sum);
// The sum of the bytes the container encodes to; 0 when out of memory.
int saveFileSumOf(const SaveFile* file, SaveSum* sum);
bool saveSumSame(const SaveSum& a, const SaveSum& b);

// 0 (file owns its bytes; free with saveFileFree) or a SaveError. What is
// not a regular file in the place of the file or its ".bak" is said on
// "saves", naming it and what it is; SAVE_NOT_FILE when it is the file and
// its ".bak" gives nothing. A file that is there and not read (damaged, too
// large, refused by the system) is said with why, and whether its ".bak"
// was taken instead.
int saveFileRead(const char* path, SaveFile* file);
void saveFileFree(SaveFile* file);

// Reads a whole file of at most `max` bytes into a malloc'ed buffer; null
// when it cannot be opened or read, is larger, or is not a regular file (a
// named pipe in its place is not waited on), with errno telling why: ENOENT
// only when nothing is there, EFBIG when it is larger. A file that shrinks
// while it is read gives the bytes it held.
uint8_t* saveReadWhole(const char* path, size_t max, size_t* len);
// Makes a rename inside the folder of `path` survive a loss of power.
void saveSyncFolderOf(const char* path);
