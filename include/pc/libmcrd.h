// The console memory-card library calls the game makes, served by the host
// over its own save files. Names, arguments and results are the console's;
// every call completes at once and its result waits for MemCardSync.
#pragma once

#include <cstdint>

// One directory entry, in the console library's layout.
struct CardDirEntry {
    char name[20];
    int32_t attr;
    int32_t size;
    CardDirEntry* next;
    int32_t head;
    char system[4];
};

typedef void (*MemCB)(int32_t cmds, int32_t result);

// Command codes of the asynchronous requests as MemCardSync reports them.
enum { McFuncExist = 1, McFuncAccept = 2, McFuncReadFile = 3, McFuncWriteFile = 4 };
// Result codes.
enum {
    McErrNone = 0,
    McErrCardNotExist = 1,
    McErrCardInvalid = 2,
    McErrNewCard = 3,
    McErrNotFormat = 4,
    McErrFileNotExist = 5,
    McErrAlreadyExist = 6,
    McErrBlockFull = 7,
    McErrExtend = 8,
};

void MemCardInit(int32_t val);
void MemCardEnd();
void MemCardStart();
void MemCardStop();
int32_t MemCardExist(int32_t chan);
int32_t MemCardAccept(int32_t chan);
int32_t MemCardOpen(int32_t chan, const char* file, int32_t flag);
void MemCardClose();
int32_t MemCardReadData(void* adrs, int32_t ofs, int32_t bytes);
int32_t MemCardWriteData(const void* adrs, int32_t ofs, int32_t bytes);
int32_t MemCardReadFile(int32_t chan, const char* file, void* adrs, int32_t ofs, int32_t bytes);
int32_t MemCardWriteFile(int32_t chan, const char* file, const void* adrs, int32_t ofs, int32_t bytes);
int32_t MemCardCreateFile(int32_t chan, const char* file, int32_t blocks);
int32_t MemCardDeleteFile(int32_t chan, const char* file);
int32_t MemCardFormat(int32_t chan);
int32_t MemCardUnformat(int32_t chan);
int32_t MemCardSync(int32_t mode, int32_t* cmds, int32_t* result);
MemCB MemCardCallback(MemCB func);
int32_t MemCardGetDirentry(int32_t chan, const char* name, CardDirEntry* dir, int32_t* files, int32_t ofs,
                           int32_t max);
