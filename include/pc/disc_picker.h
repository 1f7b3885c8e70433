// Finding and checking the player's disc image: the image check (a raw
// 2352-byte-sector image of the European edition), the cue sheet, the
// automatic search beside the program, the player's start with its boxes and
// file dialog, the start log, and the opener of disc image streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

enum DpResult { DP_OK = 0, DP_CANT_OPEN = 1, DP_NOT_PS1 = 2, DP_COOKED_ISO = 3, DP_OTHER_DISC = 4, DP_BAD_CUE = 5 };

// Why a cue sheet names no image file that can be used.
enum DpCueFault {
    DP_CUE_NAMED = 0,   // it names one
    DP_CUE_NO_FILE,     // none of its lines is a FILE line
    DP_CUE_TOO_LARGE,   // none in its first DP_CUE_READ bytes, and more bytes follow
    DP_CUE_NOT_TEXT,    // a zero byte comes before any FILE line
    DP_CUE_UTF16,       // it is UTF-16 text
    DP_CUE_OPEN_QUOTE,  // the quoted file name is never closed
    DP_CUE_NO_NAME,     // the FILE line names no file
    DP_CUE_LONG_NAME,   // the file name has more than 511 characters
    DP_CUE_LONG_PATH,   // the name joined to the sheet's folder does not fit
    DP_CUE_LEAVES,      // the name is absolute or has a ".." component
    DP_CUE_LINK_LEAVES, // the name leads through a link outside the sheet's folder
    DP_CUE_UTF32,       // it is UTF-32 text
    DP_CUE_FAULTS
};
// The fault and its line (1 the first); for DP_CUE_NO_FILE the number of lines.
struct DpCueWhy {
    DpCueFault fault;
    int line;
};
// What made a check fail, beyond its verdict.
struct DpWhy {
    DpCueWhy cue;      // DP_BAD_CUE
    char reason[128];  // DP_CANT_OPEN: the system's reason, or what is there instead of a file
};

enum {
    DP_MAX_CANDIDATES = 256,
    DP_MAX_SUBFOLDERS = 32,
    DP_CANDIDATE_PATH = 1100,
    DP_LOG_KEEP = 10,
    DP_CUE_READ = 65535,  // the bytes of a cue sheet that are read
};

extern const char* const DP_EXPECTED_BOOT;  // "SLES_084.17"

struct DpCandidate {
    int rank;    // .cue 0, .bin 1, .iso 2
    int folder;  // 0 the searched folder, 1 and up its subfolders in listing order
    char name[256];
    char path[DP_CANDIDATE_PATH];
};

int dpPlayerStart(char* out, size_t room);
// The image a mod tool runs over: the one given, else the one the game
// remembers. 0 when there is none usable, with why the image named cannot be
// used in why (empty when no image was named).
int dpToolDisc(const char* imagePath, char* out, size_t room, char* why, size_t whyRoom);
DpResult dpCheckImage(const char* path, char* bin, size_t binRoom, char* boot, size_t bootRoom);
// dpCheckImage telling why it failed (why may be null).
DpResult dpCheckImageWhy(const char* path, char* bin, size_t binRoom, char* boot, size_t bootRoom, DpWhy* why);
// dpCheckImage with its verdict said in English: "<image> (named by <cue>):
// <message> (<the system's reason>)" in line when the image is not DP_OK.
DpResult dpCheckImageSaid(const char* path, char* line, size_t room);
// The message of a failed check (dpMessage, with the cue sheet's line and
// fault for DP_BAD_CUE), and the log's line that names the file at fault.
const char* dpVerdictMessage(DpResult verdict, int spanish, const char* boot, const DpWhy* why, char* out,
                             size_t room);
const char* dpVerdictLine(DpResult verdict, const char* path, const char* bin, const char* message, const DpWhy* why,
                          char* out, size_t room);
int dpAutoDetect(const char* folder, char* chosen, size_t chosenRoom, char* bin, size_t binRoom);
// The image named by the cue text's first FILE line, joined to the sheet's
// folder; a name that leaves that folder by its text is refused.
int dpCueBin(const char* cueText, const char* cuePath, char* out, size_t room, DpCueWhy* why = nullptr);
// Reads a cue sheet (its first DP_CUE_READ bytes) for the image it names: DP_OK,
// DP_CANT_OPEN or DP_BAD_CUE, the reason in why (which may be null). A name
// that a link takes outside the sheet's folder is refused as well.
DpResult dpCueRead(const char* cuePath, char* out, size_t room, DpWhy* why);
// A cue sheet's fault in words ("line 3: ..."), in English or Spanish.
const char* dpCueMessage(const DpCueWhy& why, int spanish, char* out, size_t room);
int dpFindFile(const uint8_t* dir, size_t len, const char* name, uint32_t* sector, uint32_t* size);
int dpBootId(const char* text, size_t len, char* out, size_t room);
const char* dpMessage(DpResult verdict, int spanish, const char* detected, char* out, size_t room);
const char* dpNoDiscMessage(int spanish, const char* folder, char* out, size_t room);
int dpIsSpanish(const char* locale);
// Whether the player's language is Spanish: the system's first preferred
// locale, else LC_ALL or LANG.
int dpPlayerSpanish();
int dpRelativeTo(const char* folder, const char* path, char* out, size_t room);
int dpResolveStored(const char* folder, const char* stored, char* out, size_t room);
int dpCandidateRank(const char* name);
int dpCandidateCmp(const void* a, const void* b);

// Start log names: "qzk-YYYYMMDD-HHMMSS.log" from a local time.
int dpLogName(const struct tm* when, char* out, size_t room);
int dpLogIsName(const char* name);
// Marks in remove[] the logs to delete so that the keep newest (by name)
// remain; returns how many are marked.
int dpLogPlan(const char* const* names, int count, int keep, int* remove);
// Sends standard output and error to a new log in the folder and prunes old
// logs; the output stays on the console when the log cannot be made.
void startLog(const char* logsFolder);
// Writes "title: message" on the standard error the program was started
// with (the terminal, when there is one), even after the log took it over.
void startLogTellTerminal(const char* title, const char* message);

// A read stream on a disc image; "/proc/self/fd/N" reads a descriptor handed
// down by the launcher at its own offset. Null on failure, with the reason
// in why: what is not a regular file is refused without waiting on it.
FILE* dfdOpen(const char* path, char* why = nullptr, size_t cap = 0);
// The descriptor under dfdOpen: a duplicate of the launcher's, or the file
// opened; -1 with the reason in why.
int dfdDescriptor(const char* path, char* why, size_t cap);
// The descriptor number N of a "/proc/self/fd/N" path (decimal figures only,
// at most 100000), else -1.
int dfdProcNumber(const char* path);
