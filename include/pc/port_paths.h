// User folders: where every file the program writes or looks for in the
// user's space lives, plus the small file-system helpers other modules share.
#pragma once

#include <cstddef>
#include <cstdio>

enum PortDir {
    PP_SETTINGS = 0,  // a file, not a folder
    PP_SAVES = 1,
    PP_IMPORT = 2,
    PP_MODS = 3,
    PP_DATA = 4,
    PP_LOGS = 5,
    PP_SCREENSHOTS = 6,
    PP_CACHE = 7,
    PP_DIR_COUNT = 8
};

enum { PORT_PATH_MAX = 1024 };

// Folder (or settings file) of a kind; 1, or 0 when there is none or it does not fit.
int portPath(int kind, char* out, size_t cap);
// The kind's folder joined with a leaf name.
int portPathIn(int kind, const char* leaf, char* out, size_t cap);

// Resolved once per process (see portPathsReset).
const char* portPathsBase();
const char* portPathsExeDir();
int portPathsIsPortable();
// 1 when a kind has no path this run (its folder's path is too long for it,
// or for the settings file's temporary copy, or the system gives no user
// folder) or its folder cannot be made or written (why then holds the
// system's reason; else it is empty): the folder asked for in `folder` (its
// start when longer than cap), the length of its whole path in *length (0
// when none was asked for) and the variable that named it (null for the
// system's own folder).
int portPathsUnusable(int kind, char* folder, size_t cap, size_t* length, const char** variable, char* why,
                      size_t whyCap);
void portPathsReset();

int portJoin(char* out, size_t cap, const char* dir, const char* leaf);
int portIsDir(const char* path);
int portIsFile(const char* path);
// The descriptor when it is a regular file; else -1, the descriptor closed,
// with what it is in why ("Is a named pipe, not a file", "Is a directory"),
// or with the system's reason (errno) for a descriptor that is already -1.
int portFileOnly(int fd, char* why, size_t cap);
// Opens a file for reading without waiting on it: a named pipe, a device or
// a folder in its place is refused at once (a pipe's open waits for a writer,
// for good when none comes). The descriptor, or -1 with the reason in why;
// errno is then ENOENT only when nothing is there.
int portOpenFile(const char* path, char* why, size_t cap);
// The same open as a stream for reading, for the readers that read by stdio.
FILE* portOpenFileStream(const char* path, char* why, size_t cap);
// Opens a file for writing, made when missing and emptied when there,
// without waiting on it: a named pipe, a device or a folder in its place is
// refused at once (a pipe's open for writing waits for a reader, for good
// when none comes; with a reader, the bytes would go to it), and so is a file
// with other names (hard links: errno EMLINK), left as it is. The descriptor,
// or -1 with "<path>: <reason>" in why: what is there, as portFileOnly says
// it, or the system's reason (errno keeps it; EINVAL for a pipe, a device or
// a socket).
int portCreateFile(const char* path, char* why, size_t cap);
// The same open as a stream, for the writers that write by stdio.
FILE* portCreateFileStream(const char* path, char* why, size_t cap);
// Makes the temporary file of a write that ends in a rename (portReplaceFile)
// always new, never opened through what stands at its name: a link there
// would take the bytes, and then the rename, wherever it leads. What stands
// there is removed first: a file (what a killed run left) without a word; a
// link, a pipe, a socket or a device with one line naming it. A folder, or
// what cannot be removed, is refused: -1 with "<path>: <reason>" in why and
// errno as portCreateFile leaves it. Else the descriptor.
int portCreateTemp(const char* path, char* why, size_t cap);
// The same as a stream, for the writers that write by stdio.
FILE* portCreateTempStream(const char* path, char* why, size_t cap);
// Removes the temporary file that a write cut off by a kill left at path (a
// regular file; anything else there is left for the next portCreateTemp),
// saying so in a line on channel, with what stays after "; " when note is
// given: 1 when one was removed, 0 when there was none, -1 when it could not
// be (said too).
int portRemoveLeftover(const char* path, const char* channel, const char* note);
// Moves the file at from to the name to, never over anything there (a
// system without that rename makes a hard link, made only where no file is,
// then drops from): 1, or 0 with errno telling why (EEXIST: a file is there).
int portMoveNew(const char* from, const char* to);
// Moves the file at from beside path as "<path>.kept", or the first of
// "<path>.kept-2"... that is free, so that nothing there is replaced: 1 with
// the name it took in kept, or 0 with from left where it is (errno says why).
int portKeepAside(const char* from, const char* path, char* kept, size_t cap);
// Opens a file to add to its end (a log), made when missing, without waiting
// on it and never through a link: a symbolic link at its name is refused
// (errno ELOOP), and so is a file with other names (hard links; errno
// EMLINK), as portCreateFile refuses a pipe, a device, a folder or a file
// with other names. The descriptor, or -1 with "<path>: <reason>" in why.
int portAppendFile(const char* path, char* why, size_t cap);
// Renames the file written at from to path, unless something that is not a
// file is at path: a rename would put a pipe or a device away without a
// word. 0, or -1 with "<path>: <reason>" in why and errno as portCreateFile
// leaves it; from is left for the caller to remove.
int portReplaceFile(const char* from, const char* path, char* why, size_t cap);
// 1 when something that is not a regular file (links followed) is at path,
// with what it is in why, as portFileOnly says it; 0 for a regular file or
// for nothing there.
int portNotFile(const char* path, char* why, size_t cap);
// 0 with errno telling why when the folder is not there after.
int portMkdirs(const char* dir);
int portMkdirsFor(const char* filePath);
// Where a write to the player's file at path goes so that a symbolic link
// there stays one: 1 with the file the links lead to (path itself when it is
// no link, or nothing is there yet); 0 with the reason in why when the links
// lead nowhere (a missing file, a loop, a path too long).
int portLinkTarget(const char* path, char* out, size_t cap, char* why, size_t whyCap);
// 1 when a file can be made in dir (made, with its parents, when missing);
// else 0 with the system's reason in why.
int portDirWritable(const char* dir, char* why, size_t cap);
// Whether this run may write into the data folder (1 until the start finds
// it cannot): the layers that read the player's copies there read them
// either way, and write their reference copies only when it may.
void portDataSetWritable(int writable);
int portDataWritable();

// Creates the settings file's folder and the saves, import, mods, data and logs folders.
void portPathsEnsureTree();

// relPath under root, matched without regard to letter case; 1 when it exists.
int portPathsResolveCI(const char* root, const char* relPath, char* out, size_t cap);

// Folder of the Latin-American Spanish text overlay; 1 when one exists.
int portPathsL10n(char* out, size_t cap);
// Candidate i (0..2) for that folder: the variable's value or the default name,
// then that name under the executable's folder, then under the user folder.
int portPathsL10nCandidate(int i, const char* envValue, const char* exeDir, const char* userDir, char* out,
                           size_t cap);

int portPathsImportCards(char (*out)[PORT_PATH_MAX], int count);
int portPathsEmulatorDirs(char (*out)[PORT_PATH_MAX], int count);
int portPathsImportMarker(char* out, size_t cap);
int portPathsViewDir(char* out, size_t cap);

// Executable folder (SDL base path) and, when prefCap > 0, the preference folder.
int portPathsPlatform(char* exeOut, size_t exeCap, char* prefOut, size_t prefCap);
int portPathsChoosePrefDir(const char* exeDir, int portable, const char* prefDir, char* out, size_t cap);
const char* portPathsEnvName(int kind);
int portPathsResolveWith(int kind, const char* base, const char* overrideValue, char* out, size_t cap);
