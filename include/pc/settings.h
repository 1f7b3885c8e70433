// The settings file: "settings.ini" in the user folder. Bindings, the
// remembered disc image, the mod order, the log level, the exporters'
// switches and the options screen's own sections (through an extension),
// read before the window opens and rewritten whole, atomically, at the save
// points, each read again first so that what the player changed in it since
// stays.
#pragma once

#include <cstddef>

#include "libpad.h"
#include "pc/file_limits.h"

// A full set of bindings, laid out as the kit's two mapping records.
struct InputCfg {
    PsyXKeyboardMapping kb;
    PsyXControllerMapping pad;
};

// The options screen's sections. format: appends its sections, returns the
// bytes written or a negative value; owns: non-zero for a section name it
// keeps; entry: null when the entry is taken, else a short reason; takes:
// non-zero when a row takes the entry now (each write asks it of the entries
// entry took, as a row that registers later may refuse one, or none may take
// it, and the file keeps such a line as it stands), null when every entry
// taken stays taken.
struct InputCfgExt {
    int (*format)(char* buf, int cap);
    int (*owns)(const char* section);
    const char* (*entry)(const char* section, const char* key, const char* value);
    int (*takes)(const char* section, const char* key, const char* value);
};

typedef void (*InputCfgMessageFn)(const char* message);

enum {
    INPUT_CFG_MAX_FILE = FILE_SETTINGS_MAX,  // the settings files' limit, named for their readers
    INPUT_CFG_MAX_LINE = 255,
    INPUT_CFG_MAX_MODS_LINE = 1024 * 1024 - 1,
    // A disc line holds a path of up to 1023 bytes, its key and blanks.
    INPUT_CFG_MAX_DISC_LINE = INPUT_CFG_MAX_LINE + 1024,
    EXPORT_ROWS = 16,
    // Room for a line as inputCfgShowText shows up to 60 of its bytes.
    INPUT_CFG_SHOWN_ROOM = 4 * 60 + 32,
    // The faulty lines a message hook hears one by one; a file's others are
    // told as their count, so no file fills the log.
    INPUT_CFG_SHOWN_FAULTS = 5,
    // Room for where a line is: the file's path and its line number.
    INPUT_CFG_PLACE_ROOM = 1024 + 32,
};

void inputCfgInit();
// The count of faulty lines; the hook hears the first INPUT_CFG_SHOWN_FAULTS.
// A UTF-8 byte-order mark at the start is skipped; lines end at LF, CR or
// CR LF.
int inputCfgParse(const char* text, InputCfg* cfg, InputCfgMessageFn hook);
// A faulty line of the file last read with a hook, found after the read (an
// entry an options row refuses, a key no row takes): counted with the
// read's own; 1 while it is among the file's first INPUT_CFG_SHOWN_FAULTS and
// is to be said, else 0.
int inputCfgFaultSaid();
// Tells through the read's hook, once, how many faulty lines of the file
// were not said ("... and N more faulty lines in <file>"). A read says it
// itself unless an options extension is installed, whose rows tell it once
// they have taken the file's entries.
void inputCfgFaultsTell();
// The number of the line the reader is at, for an entry kept to be said later.
int inputCfgLineAt();
// "<file> line N: " of the file last read with a hook ("line N: " without
// one); nothing for an entry that came from no line of a file.
void inputCfgFaultPlace(int line, char* out, size_t cap);
// 0 when read (the hook also hears how many faulty lines it was not told
// of, or inputCfgFaultsTell later does); -1 when there is no file; -2 when the file is there but is not read
// (too large, unreadable, not a file, not text, UTF-16 or UTF-32, a link to
// nothing, changed while read): the log says so once a run, and the file is
// not written for the rest of the run. Every line the reader cannot use is
// written back as it stands, after the section it followed, and so is every
// comment the player wrote (with the line it precedes); those that may
// take a section's values with them (a header that fails and the lines under
// it, a line without '=', a line too long, an entry before any header) are
// also said once a run with the first one's number. An entry that cannot be
// read, and one read before the last of its key (the value in force), stay
// just before the program's line of that key as comments saying why, so no
// key stands twice in a section.
int inputCfgLoadFile(const char* path, InputCfg* cfg, InputCfgMessageFn hook);
// A line of the file as a message shows it: at most limit of its bytes, each
// byte that is not part of a printable character as \xNN, and a cut line
// followed by "... (N bytes)".
void inputCfgShowText(const char* text, size_t len, size_t limit, char* out, size_t cap);
// The whole file from the bindings and the state in memory, with the lines
// of the file last read that the reader could not use put back where they
// stood; its length, or -1 when it does not fit.
int inputCfgFormat(const InputCfg* cfg, char* buf, int cap);
// Writes the file: read again first, what the player changed in it since
// this run last read or wrote it stays (where the game has changed the same
// key since, the game's value is written, the player's line kept above it as
// a comment, and the log says so). A text past INPUT_CFG_MAX_FILE is not
// written. 0, or -1 with why kept for inputCfgWriteNow.
int inputCfgSaveFile(const char* path, const InputCfg* cfg);
void inputCfgSetPath(const char* path);
int inputCfgResolvePath(char* buf, size_t cap);
// Who asks for a write: the program itself (a row without its entry, an old
// key read), the player with a change of theirs, or the player's choice of a
// disc. When the file will not take the player's, the next save point says
// so in the window, with why.
enum { INPUT_CFG_PROGRAM = 1, INPUT_CFG_PLAYER = 2, INPUT_CFG_PICKED_DISC = 3 };
void inputCfgRequestSave();
// A change the player made: written at the next save point.
void inputCfgPlayerChange();
// Writes the file now from the bindings in force and the state in memory;
// 0, or -1 when the file does not take it (why is said once in the log).
int inputCfgWriteNow(int who = INPUT_CFG_PROGRAM);
void inputCapFrame();

int inputCfgReadDisc(char* buf, size_t cap);
void inputCfgRememberDisc(const char* path);
const char* inputCfgDisc();

char* inputCfgReadModsOrderAlloc();
int inputCfgReadModsOrder(char* buf, size_t cap);
int inputCfgModsText(char* buf, size_t cap);
const char* inputCfgModsOrderText();
const char* inputCfgModsDisabledText();
int inputCfgSetMods(const char* order, const char* disabled);

int inputCfgLogLevel();
const char* inputCfgLogChannels();
void inputCfgSetLogLevel(int level);

void inputCfgRegisterExport(const char* key, const char* note);
int inputCfgReadExport(const char* key, char* buf, size_t cap);

void inputCfgSetExt(const InputCfgExt* hooks);

int inputCfgTakeFlag(int* argc, char** argv, const char* flag);

// Forgets everything in memory (tests): no path, no disc, no mods lines, no
// rows, no extension, and the start-up load may run again.
void inputCfgResetState();
