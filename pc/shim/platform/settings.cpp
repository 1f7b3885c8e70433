#include "pc/settings.h"

#include "pc/bindings.h"
#include "pc/ext_json.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/settings_notice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

enum Section { SEC_NONE = -1, SEC_KEYBOARD = 0, SEC_PAD = 1, SEC_EXT = 2, SEC_DISC = 3, SEC_MODS = 4, SEC_DEBUG = 5, SEC_DATA = 6 };
enum { PATH_ROOM = 1024, KEY_ROOM = 32, VALUE_ROOM = 256, SECTION_ROOM = 32, BASE_BUFFER = 16448 };
// The rendered file outgrows the first buffer when the options sections are
// long; the buffer doubles up to this size before the write gives up.
constexpr size_t MAX_RENDER = 64u * 1024 * 1024;
// How often a write takes a hand edit saved while it ran before it leaves
// the file to the player.
constexpr int WRITE_TRIES = 3;

// The lines of the file to be written back as the player wrote them: after
// the section they followed, by its name as this module writes it ("" before
// any header). The entries are among them by key and value, each line its
// own: one the reader refused stays; of those it took, the last one of a key
// is the value in force, which the program writes itself, and one before it
// stays too, where the next read takes the program's line over it.
enum KeptKind {
    KEPT_AS_IS,    // a line that is no entry of a known section
    KEPT_REFUSED,  // an entry the reader could not use
    KEPT_READ,     // an entry taken
    KEPT_ASK,      // an entry handed to the options, asked again at each write
};
struct KeptLines {
    std::string section;
    std::string text;  // whole lines, each with its line end
    std::string key, value;
    int kind;
    // The player's comments just before the text (or, with no text, at the
    // end of the section), less the program's own at a write.
    std::string note;
    std::string why;  // why an entry kept as a comment is not read
    std::string named;  // an entry's section as its header in the file names it
};

struct ExportRow {
    char key[KEY_ROOM];
    const char* note;
    int32_t order;
    char value[VALUE_ROOM];
};

struct Settings {
    char path[PATH_ROOM];
    char disc[PATH_ROOM];
    int discPinned;
    int logLevel;
    char channels[VALUE_ROOM];
    char* modsOrder;
    char* modsDisabled;
    ExportRow rows[EXPORT_ROWS];
    int rowCount;
    int regCount;
    InputCfgExt ext;
    int haveExt;
    int initDone;
    // A file that is there but could not be read: it is the player's, so the
    // run goes on the defaults and never writes over it.
    char kept[PATH_ROOM];
    char keptWhy[PATH_ROOM + 96];
    int keptSaid;
    int partSaid;
    // The lines of the file last read that are written back as they stand.
    std::vector<KeptLines> keptLines;
    // The file as this run last read or wrote it, and the values of the
    // program's own lines at its last write: a file that differs at a write
    // was changed by the player meanwhile.
    std::string fileAt;
    int haveFileAt;
    std::map<std::string, std::string> programAt;
    int wrote;
    // The lines the player changed in the file while the game ran, of keys
    // the game has not changed since: written in place of the game's own.
    std::vector<KeptLines> handLines;
    // Why the last write failed; said once until another reason comes, or
    // the file is written again.
    char writeWhy[PATH_ROOM + 96];
    char unwrittenSaid[PATH_ROOM + 96];
    // A change of the player's that the file will not keep: told in the
    // window at the next save point, with why.
    char untold[PATH_ROOM + 96];
    int untoldDisc;
    // The faulty lines of the file a read with a hook went over, its own and
    // those the options rows find later: one count for the whole file.
    int faults;
    InputCfgMessageFn faultHook;
    char faultPath[PATH_ROOM];
    int lineAt;
};

Settings g;

struct KnownSection {
    const char* name;
    int kind;
};
const KnownSection KNOWN_SECTIONS[] = {
    {"keyboard", SEC_KEYBOARD}, {"controls.keyboard", SEC_KEYBOARD}, {"controller", SEC_PAD},
    {"controls.controller", SEC_PAD}, {"disc", SEC_DISC}, {"mods", SEC_MODS}, {"debug", SEC_DEBUG}, {"data", SEC_DATA}};

const char* const HEADER =
    "; Orvandel PC port: settings.\n"
    "; Edit this file by hand if you like; the options menu (Select or F1 in game) writes it too.\n"
    "; Lines starting with ; or # are comments. Wrong or unknown values are reported in the\n"
    "; log and ignored (the default stays). Delete this file to restore every default.\n"
    ";\n"
    "; Keyboard names are SDL scancode names (A, Left Shift, Return, F5, ...). Controller\n"
    "; names are SDL game-controller names: a b x y back start leftstick rightstick\n"
    "; leftshoulder rightshoulder dpup dpdown dpleft dpright, and the axes leftx lefty\n"
    "; lefttrigger righttrigger (a leading '-' binds the negative direction).\n"
    "; NONE leaves a button unbound. Only the buttons the game reads are listed.\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isTrail(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims [*b, *e) in place: leading blanks, trailing blanks and line ends.
void trim(const char** b, const char** e) {
    while (*b < *e && isBlank(**b)) ++*b;
    while (*e > *b && isTrail((*e)[-1])) --*e;
}

void lower(char* s) {
    for (; *s; s++) *s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
}

void copyText(char* out, size_t room, const char* text) { snprintf(out, room, "%s", text ? text : ""); }

void currentPath(char* out) {
    inputCapLock();
    memcpy(out, g.path, PATH_ROOM);
    inputCapUnlock();
}

struct Parser {
    int section = SEC_NONE;
    char extName[SECTION_ROOM] = {};
    InputCfg* cfg = nullptr;
    InputCfgMessageFn hook = nullptr;
    // Only looked at: nothing read is taken (the bindings go to cfg).
    bool dry = false;
    int failures = 0;
    int lineNo = 0;
    int headers = 0;
    // The first line whose loss takes a value of the player's with it (a
    // header, or a line that may have meant one), said with the file.
    int lostLine = 0;
    const char* lostWhy = nullptr;
    std::string lostShown;
    // The file read, null for text alone: its lost line is said once with
    // the file's summary, not also as a faulty line.
    const char* path = nullptr;
    // The entry at hand, its key lowered; empty for a line that is none.
    std::string key, value;
    // The section the lines below belong to when written back: the last
    // header read well ("" before any).
    std::string anchor;
    std::string named;  // that header's name as it stands
    // Under a header that failed: every line is the player's section's, kept
    // whole, its blank lines too. Comments wait for the line after them:
    // those before a line go with it, those before a header or the file's
    // end stay at the end of the section they follow.
    bool keeping = false;
    std::string held;
    std::vector<KeptLines> kept;
};

// A line the reader cannot place: the entries of the section it may have
// opened or named are not read, so it is written back as it stands.
const char* lost(Parser& p, const char* reason) {
    if (!p.lostLine) {
        p.lostLine = p.lineNo;
        p.lostWhy = reason;
    }
    return reason;
}

// Lines kept as they stand join those before them in their section; an
// entry is one of its own, by its key and value. Under a lost header the
// comments before a line are the section's own lines; elsewhere they are the
// player's note on it.
void keepLine(Parser& p, const char* line, size_t len, int kind = KEPT_AS_IS, const char* why = nullptr) {
    const bool entry = kind != KEPT_AS_IS;
    const bool note = !p.keeping && !p.held.empty();
    if (entry || note || p.kept.empty() || p.kept.back().section != p.anchor || p.kept.back().kind != KEPT_AS_IS)
        p.kept.push_back(
            KeptLines{p.anchor, {}, entry ? p.key : "", entry ? p.value : "", kind, {}, why ? why : "", {}});
    KeptLines& k = p.kept.back();
    if (entry) k.named = p.named;
    (note ? k.note : k.text) += p.held;
    p.held.clear();
    k.text.append(line, len);
    k.text += '\n';
}

// Comments that no line follows in their section: kept at its end.
void keepHeld(Parser& p) {
    if (p.held.find_first_not_of('\n') != std::string::npos)
        p.kept.push_back(KeptLines{p.anchor, {}, {}, {}, KEPT_AS_IS, p.held, {}, {}});
    p.held.clear();
}

void failLine(Parser& p, const char* reason, const char* line, size_t len) {
    p.failures++;
    const bool summed = p.path && p.lineNo == p.lostLine;
    if (!summed && (!p.hook || !inputCfgFaultSaid())) return;
    char shown[INPUT_CFG_SHOWN_ROOM];
    inputCfgShowText(line, len, len > INPUT_CFG_MAX_LINE ? 40 : 60, shown, sizeof shown);
    if (summed) {
        p.lostShown = shown;
        return;
    }
    char place[INPUT_CFG_PLACE_ROOM], msg[INPUT_CFG_PLACE_ROOM + INPUT_CFG_SHOWN_ROOM + 64];
    inputCfgFaultPlace(p.lineNo, place, sizeof place);
    snprintf(msg, sizeof msg, "%s%s: %s", place, reason, shown);
    p.hook(msg);
}

// The bytes of one printable character at s (at most n there): a visible
// ASCII byte or a whole UTF-8 sequence of a character that is not a control;
// 0 when the bytes there are none of these.
size_t printableAt(const unsigned char* s, size_t n) {
    const unsigned c = s[0];
    if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
    size_t len;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07;
    else
        return 0;
    if (len > n) return 0;
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    const bool c1 = cp >= 0x80 && cp <= 0x9F;
    return overlong || surrogate || c1 || cp > 0x10FFFF ? 0 : len;
}

const char kUtf8Mark[] = "\xef\xbb\xbf";
const char kUnread[] = "none of it is read; it is left as it is, and this run uses the defaults and saves no setting";
const char kPartRead[] = "the rest is read; the lines that cannot be read are kept in the file as they are";
const char kUnwritten[] = "it is left as it is, and this run saves no setting";
const char kTriedAgain[] = "the settings in force are not saved; the next change tries again";

// Says once a run why the file at path is not read (or, found at a save, not
// written), and keeps it from being written over for the rest of the run.
int keepFile(const char* path, const char* why, const char* outcome = kUnread) {
    copyText(g.kept, sizeof g.kept, path);
    copyText(g.keptWhy, sizeof g.keptWhy, why);
    if (!g.keptSaid) plogLine(kLogSettings, "%s %s: %s\n", path, why, outcome);
    g.keptSaid = 1;
    return -2;
}

bool isKept(const char* path) { return g.kept[0] && strcmp(g.kept, path) == 0; }

int slotOf(const char* key) {
    for (int i = 0; i < INPUT_SLOT_COUNT; i++)
        if (strcmp(inputCfgSlotName(i), key) == 0) return i;
    return -1;
}

const char* keyboardEntry(InputCfg* cfg, const char* key, const char* value) {
    int slot = slotOf(key);
    if (slot < 0) return "unknown button";
    if (slot >= INPUT_BTN_COUNT) return "button not available on this device";
    int code = inputCfgKeyCode(value);
    if (code == -2) return "unknown name";
    *inputCfgSlot(cfg, INPUT_DEV_KEYBOARD, slot) = code;
    return nullptr;
}

const char* controllerEntry(InputCfg* cfg, const char* key, const char* value) {
    int slot = slotOf(key);
    if (slot < 0) return "unknown button";
    int code = inputCfgPadCode(value);
    if (code == -2) return "unknown name";
    if (slot >= INPUT_BTN_COUNT && code != -1 && !(code & PSYX_PAD_AXIS)) return "a stick needs an axis";
    *inputCfgSlot(cfg, INPUT_DEV_PAD, slot) = code;
    return nullptr;
}

// The sections' entries: null when taken (only looked at when take is
// false), else why not.
const char* discEntry(const char* key, const char* value, bool take) {
    if (strcmp(key, "path") != 0) return "unknown key";
    if (strlen(value) >= PATH_ROOM) return "path too long";
    if (take && !g.discPinned) copyText(g.disc, sizeof g.disc, value);
    return nullptr;
}

const char* modsEntry(const char* key, const char* value, bool take) {
    char** line = strcmp(key, "order") == 0 ? &g.modsOrder : strcmp(key, "disabled") == 0 ? &g.modsDisabled : nullptr;
    if (!line) return "unknown key";
    if (!take) return nullptr;
    if (!value[0]) {
        free(*line);
        *line = nullptr;
        return nullptr;
    }
    char* copy = strdup(value);
    if (!copy) {
        plogLine(kLogSettings, "[mods] %s: out of memory, the line is ignored\n", key);
        return nullptr;
    }
    free(*line);
    *line = copy;
    return nullptr;
}

int matchWord(const char* value, const char* const* words) {
    for (int i = 0; words[i]; i++)
        if (strcasecmp(value, words[i]) == 0) return 1;
    return 0;
}

const char* debugEntry(const char* key, const char* value, bool take) {
    static const char* const OFF_LOG[] = {"off", "false", nullptr};
    static const char* const MODS_LOG[] = {"mods", "on", "true", nullptr};
    static const char* const OFF_MOD_LOG[] = {"off", "false", "0", nullptr};
    static const char* const MODS_MOD_LOG[] = {"mods", "on", "true", "1", nullptr};
    int level = -1;
    if (strcmp(key, "log") == 0) {
        level = matchWord(value, OFF_LOG)                ? PLOG_OFF
                : matchWord(value, MODS_LOG)             ? PLOG_MODS
                : strcasecmp(value, "trace") == 0        ? PLOG_TRACE
                                                         : -1;
        if (level < 0) return "not off, mods or trace";
    } else if (strcmp(key, "mod_log") == 0) {
        level = matchWord(value, OFF_MOD_LOG) ? PLOG_OFF : matchWord(value, MODS_MOD_LOG) ? PLOG_MODS : -1;
        if (level < 0) return "not on or off";
    } else if (strcmp(key, "channels") == 0) {
        if (strlen(value) >= sizeof g.channels) return "value too long";
    } else {
        return "unknown key";
    }
    if (!take) return nullptr;
    if (level >= 0)
        g.logLevel = level;
    else
        copyText(g.channels, sizeof g.channels, value);
    plogSetSettings(g.logLevel, g.channels);
    return nullptr;
}

ExportRow* findRow(const char* key) {
    for (int i = 0; i < g.rowCount; i++)
        if (strcmp(g.rows[i].key, key) == 0) return &g.rows[i];
    return nullptr;
}

ExportRow* findOrAddRow(const char* key) {
    ExportRow* row = findRow(key);
    if (row) return row;
    if (g.rowCount >= EXPORT_ROWS || strlen(key) >= KEY_ROOM) return nullptr;
    row = &g.rows[g.rowCount++];
    *row = ExportRow{};
    copyText(row->key, sizeof row->key, key);
    row->order = -1;
    return row;
}

const char* dataEntry(const char* key, const char* value, bool take) {
    if (strncmp(key, "export_", 7) != 0) return "unknown key";
    if (strlen(value) >= VALUE_ROOM) return "value too long";
    if (!take) return findRow(key) || g.rowCount < EXPORT_ROWS ? nullptr : "too many export keys";
    ExportRow* row = findOrAddRow(key);
    if (!row) return "too many export keys";
    copyText(row->value, sizeof row->value, value);
    return nullptr;
}

// The name a section's kept lines go under: for a section of this module's,
// its first name, whichever of its names the file gives; else the name.
std::string sectionKey(const std::string& lowered) {
    for (const KnownSection& k : KNOWN_SECTIONS)
        if (lowered == k.name)
            for (const KnownSection& first : KNOWN_SECTIONS)
                if (first.kind == k.kind) return first.name;
    return lowered;
}

const char* headerLine(Parser& p, const char* b, const char* e) {
    p.section = SEC_NONE;
    p.headers++;
    const char* close = static_cast<const char*>(memchr(b, ']', static_cast<size_t>(e - b)));
    if (!close) return lost(p, "malformed section");
    const char* nb = b + 1;
    const char* ne = close;
    trim(&nb, &ne);
    std::string name(nb, static_cast<size_t>(ne - nb));
    p.named = name;
    lower(name.data());
    for (const KnownSection& k : KNOWN_SECTIONS)
        if (name == k.name) {
            p.section = k.kind;
            p.anchor = sectionKey(name);
            return nullptr;
        }
    if (name.size() < SECTION_ROOM && g.haveExt && g.ext.owns && g.ext.owns(name.c_str())) {
        p.section = SEC_EXT;
        copyText(p.extName, sizeof p.extName, name.c_str());
        p.anchor = name;
        return nullptr;
    }
    // Before the options install their sections, a section of theirs is not
    // known yet: only a name none of them takes loses what follows it.
    return g.haveExt ? lost(p, "unknown section") : "unknown section";
}

const char* entryLine(Parser& p, const char* b, const char* e) {
    const char* eq = static_cast<const char*>(memchr(b, '=', static_cast<size_t>(e - b)));
    if (!eq) return lost(p, "no '='");
    // Under a header that failed, that header has said it already.
    if (p.section == SEC_NONE && p.headers) return "entry outside a known section";
    if (p.section == SEC_NONE) return lost(p, "entry outside a known section");
    const char* kb = b;
    const char* ke = eq;
    const char* vb = eq + 1;
    const char* ve = e;
    trim(&kb, &ke);
    trim(&vb, &ve);
    p.key.assign(kb, static_cast<size_t>(ke - kb));
    p.value.assign(vb, static_cast<size_t>(ve - vb));
    lower(p.key.data());
    const std::string& key = p.key;
    const std::string& value = p.value;
    const bool take = !p.dry;
    switch (p.section) {
    case SEC_KEYBOARD: return keyboardEntry(p.cfg, key.c_str(), value.c_str());
    case SEC_PAD: return controllerEntry(p.cfg, key.c_str(), value.c_str());
    case SEC_DISC: return discEntry(key.c_str(), value.c_str(), take);
    case SEC_MODS: return modsEntry(key.c_str(), value.c_str(), take);
    case SEC_DEBUG: return debugEntry(key.c_str(), value.c_str(), take);
    case SEC_DATA: return dataEntry(key.c_str(), value.c_str(), take);
    // The options are asked at the write whether they take it.
    default: return !take ? nullptr : g.ext.entry ? g.ext.entry(p.extName, key.c_str(), value.c_str()) : "unknown section";
    }
}

void parseLine(Parser& p, const char* line, size_t len) {
    const size_t limit = p.section == SEC_MODS   ? INPUT_CFG_MAX_MODS_LINE
                         : p.section == SEC_DISC ? INPUT_CFG_MAX_DISC_LINE
                                                 : INPUT_CFG_MAX_LINE;
    const char* b = line;
    const char* e = line + len;
    trim(&b, &e);
    const bool header = b < e && *b == '[';
    const char* reason;
    p.key.clear();
    p.value.clear();
    if (header) keepHeld(p);
    if (len > limit) {
        // A header too long to read still ends the section above it: the
        // lines below it are its section's, not that one's.
        if (header) {
            p.section = SEC_NONE;
            p.headers++;
        }
        reason = lost(p, "line too long");
    } else if (b == e || *b == ';' || *b == '#') {
        if (p.keeping || b < e) p.held.append(line, len) += '\n';
        return;
    } else {
        reason = header ? headerLine(p, b, e) : entryLine(p, b, e);
    }
    if (header) {
        p.keeping = reason != nullptr;
        // A blank line before the section kept, as before those written.
        if (p.keeping) p.held = "\n";
    }
    // Every line the reader could not use is written back as it stands: a
    // key mistyped or a value it cannot read, as much as a lost section.
    if (p.keeping || (reason && p.key.empty()))
        keepLine(p, line, len);
    else if (reason)
        keepLine(p, line, len, KEPT_REFUSED, (std::string("not read: ") + reason).c_str());
    else if (!header)
        keepLine(p, line, len, p.section == SEC_EXT ? KEPT_ASK : KEPT_READ);
    if (reason) failLine(p, reason, line, len);
}

struct Out {
    char* buf;
    int cap;
    int len;
    bool ok;
};

void add(Out& o, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void add(Out& o, const char* fmt, ...) {
    if (!o.ok) return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(o.buf + o.len, static_cast<size_t>(o.cap - o.len), fmt, ap);
    va_end(ap);
    if (n < 0 || n >= o.cap - o.len)
        o.ok = false;
    else
        o.len += n;
}

const char* keyName(int code, char* buf, size_t cap) { return inputCfgKeyName(code, buf, cap) ? buf : "NONE"; }
const char* padName(int code, char* buf, size_t cap) { return inputCfgPadName(code, buf, cap) ? buf : "NONE"; }

// The reader takes a binding for a button the options screen does not show,
// which only a hand edit sets: one away from its default is written after
// the shown ones, so a write does not drop what is in force; one at its
// default writes no line, as before.
void renderHidden(Out& o, InputCfg* c, int device) {
    InputCfg def;
    inputCfgDefaults(&def);
    char name[64];
    const int slots = device == INPUT_DEV_KEYBOARD ? INPUT_BTN_COUNT : INPUT_SLOT_COUNT;
    for (int slot = 0; slot < slots; slot++) {
        const int code = *inputCfgSlot(c, device, slot);
        if (inputCfgIsExposed(device, slot) || code == *inputCfgSlot(&def, device, slot)) continue;
        add(o, "%s = %s\n", inputCfgSlotName(slot),
            device == INPUT_DEV_KEYBOARD ? keyName(code, name, sizeof name) : padName(code, name, sizeof name));
    }
}

void renderControls(Out& o, const InputCfg* cfg) {
    InputCfg c = *cfg;
    char name[64];
    add(o, "\n[controls.keyboard]\n");
    for (int i = 0; i < INPUT_EXPOSED_KEYBOARD; i++) {
        int slot = INPUT_EXPOSED[i];
        add(o, "; %s: a key name or NONE.\n", inputCfgSlotComment(slot));
        add(o, "%s = %s\n", inputCfgSlotName(slot),
            keyName(*inputCfgSlot(&c, INPUT_DEV_KEYBOARD, slot), name, sizeof name));
    }
    renderHidden(o, &c, INPUT_DEV_KEYBOARD);
    add(o, "\n[controls.controller]\n");
    for (int i = 0; i < INPUT_EXPOSED_COUNT; i++) {
        int slot = INPUT_EXPOSED[i];
        add(o, i < INPUT_EXPOSED_KEYBOARD ? "; %s: a controller button or NONE.\n"
                                          : "; %s: a stick axis (leftx, lefty, -leftx, ...) or NONE.\n",
            inputCfgSlotComment(slot));
        add(o, "%s = %s\n", inputCfgSlotName(slot), padName(*inputCfgSlot(&c, INPUT_DEV_PAD, slot), name, sizeof name));
    }
    renderHidden(o, &c, INPUT_DEV_PAD);
}

void renderData(Out& o) {
    const ExportRow* order[EXPORT_ROWS];
    int n = 0;
    for (int i = 0; i < g.rowCount; i++)
        if (g.rows[i].order >= 0 && g.rows[i].value[0]) order[n++] = &g.rows[i];
    std::sort(order, order + n, [](const ExportRow* a, const ExportRow* b) { return a->order < b->order; });
    for (int i = 0; i < g.rowCount; i++)
        if (g.rows[i].order < 0 && g.rows[i].value[0]) order[n++] = &g.rows[i];
    for (int i = 0; i < n; i++) {
        add(o, "\n%s%s%s = %s\n", i == 0 ? "[data]\n" : "", order[i]->note ? order[i]->note : "", order[i]->key,
            order[i]->value);
    }
}

// Where each kept line goes at a write. An entry goes just before the
// program's line of its key: one that cannot be read stays in its section
// when the program writes no such line (PUT_BY_KEY); one read before the
// value in force goes only where the program writes its key, as a read would
// take it (PUT_BEFORE). The entry in force goes, as the program writes it
// itself (PUT_NOT). Any other line stays in its section (PUT_AS_IS). A note
// goes with its line, and with an entry in force, before the program's line.
enum { PUT_AS_IS, PUT_BY_KEY, PUT_BEFORE, PUT_NOT };

std::string keyOf(const std::string& section, const std::string& key) { return section + '\n' + key; }

std::vector<char> keptPlaces() {
    std::vector<char> put(g.keptLines.size(), PUT_AS_IS);
    std::set<std::string> inForce;
    for (size_t i = g.keptLines.size(); i-- > 0;) {
        const KeptLines& k = g.keptLines[i];
        if (k.kind == KEPT_AS_IS) continue;
        // A row may refuse what the read handed the options for it once it
        // registers, or no row may take it: the line is then not read.
        if (k.kind == KEPT_REFUSED || (k.kind == KEPT_ASK && g.haveExt && g.ext.takes &&
                                       !g.ext.takes(k.section.c_str(), k.key.c_str(), k.value.c_str())))
            put[i] = PUT_BY_KEY;
        else
            put[i] = inForce.insert(keyOf(k.section, k.key)).second ? PUT_NOT : PUT_BEFORE;
    }
    return put;
}

// The lowered key of an entry line as this module writes it.
std::string renderedKey(const char* line, size_t len) {
    const char* eq = static_cast<const char*>(memchr(line, '=', len));
    const char* b = line;
    const char* e = eq ? eq : line;
    trim(&b, &e);
    std::string key(b, static_cast<size_t>(e - b));
    lower(key.data());
    return key;
}

// Calls fn(section, key, b, e) for each line [b, e) of the rendered text,
// with the section it is in as kept lines name it and, for an entry, its
// lowered key (else "").
template <typename Fn>
void eachRendered(const char* text, size_t len, Fn fn) {
    std::string section;
    for (size_t b = 0; b < len;) {
        const char* nl = static_cast<const char*>(memchr(text + b, '\n', len - b));
        const size_t e = nl ? static_cast<size_t>(nl - text) + 1 : len;
        const char c = text[b];
        if (c == '[') {
            const char* close = static_cast<const char*>(memchr(text + b, ']', e - b));
            section.assign(text + b + 1, close ? static_cast<size_t>(close - text) - b - 1 : 0);
            lower(section.data());
            section = sectionKey(section);
        }
        const bool entry = c != '\n' && c != ';' && c != '#' && c != '[';
        fn(section, entry ? renderedKey(text + b, e - b) : std::string(), b, e);
        b = e;
    }
}

// The comments the program writes, in any state of the file: the rendered
// text's, and those of the lines it writes only at times.
const char kModsComment[] =
    "\n; Mods (folders in the mods/ folder next to this file). The Mods tab of the options menu writes these lines;\n"
    "; changes apply the next time the game starts.\n";
const char kOrderComment[] =
    "; order: only the mods listed here are on, the last one wins. Without this line every mod is on, in "
    "alphabetical order.\n";
const char kDisabledComment[] = "; disabled: mods turned off, even when listed in order. Mods not listed here are on.\n";
const char kDiscComment[] = "\n; The disc image the game starts from (set by the first-run file picker).\n";

std::string untrailed(const char* b, const char* e) {
    while (e > b && isTrail(e[-1])) --e;
    return std::string(b, static_cast<size_t>(e - b));
}

void addComments(std::set<std::string>& own, const char* text, size_t len) {
    for (size_t b = 0; b < len;) {
        const char* nl = static_cast<const char*>(memchr(text + b, '\n', len - b));
        const size_t e = nl ? static_cast<size_t>(nl - text) + 1 : len;
        if (text[b] == ';' || text[b] == '#') own.insert(untrailed(text + b, text + e));
        b = e;
    }
}

std::set<std::string> programComments(const char* text, size_t len) {
    std::set<std::string> own;
    addComments(own, text, len);
    for (const char* t : {kModsComment, kOrderComment, kDisabledComment, kDiscComment}) addComments(own, t, strlen(t));
    for (int i = 0; i < g.rowCount; i++)
        if (g.rows[i].note) addComments(own, g.rows[i].note, strlen(g.rows[i].note));
    return own;
}

// A note's lines less the program's own comments and blank lines.
std::string playersNote(const std::string& note, const std::set<std::string>& own) {
    std::string out;
    for (size_t b = 0; b < note.size();) {
        const size_t nl = note.find('\n', b);
        const size_t e = nl == std::string::npos ? note.size() : nl + 1;
        const std::string line = untrailed(note.data() + b, note.data() + e);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && !own.count(line)) out.append(note, b, e - b);
        b = e;
    }
    return out;
}

// An entry kept where another line sets its key: as a comment saying why,
// so that no key stands twice in a section (strict readers refuse a file
// where one does, and every reader takes only one of them).
std::string asComment(const KeptLines& k, int put) {
    std::string line = untrailed(k.text.data(), k.text.data() + k.text.size());
    std::string why = put == PUT_BEFORE  ? "not read: a later line sets " + k.key
                      : !k.why.empty()   ? k.why
                                         : "not read: the game cannot use this value";
    return "; " + line + "   (" + why + ")\n";
}

// The file as rendered, with the kept lines put back: the entries of a key
// the program writes, and the notes on them, just before its line, and a
// line the player changed while the game ran in its place; the other lines
// of a section after its last entry (or its header), so that the comments
// before the next header stay that header's; those from before any header
// after the file's opening comment; those of a section not written this
// time at the end, under its header.
std::string withKeptLines(const char* text, size_t len) {
    const std::vector<char> put = keptPlaces();
    const std::set<std::string> own = programComments(text, len);
    std::set<std::string> rendered;
    eachRendered(text, len, [&](const std::string& section, const std::string& key, size_t, size_t) {
        if (!key.empty()) rendered.insert(keyOf(section, key));
    });
    std::map<std::string, std::string> hand;
    for (const KeptLines& k : g.handLines) hand[keyOf(k.section, k.key)] = k.text;
    // What each kept line puts back where its key is written (byKey) and at
    // its section's end (ends, in the file's order): a line of a key written
    // or set again by a later one goes as a comment.
    const size_t n = g.keptLines.size();
    std::vector<std::string> byKeyText(n);
    std::vector<std::pair<std::string, std::string>> ends(n);
    std::set<std::string> plainLater;
    for (size_t i = n; i-- > 0;) {
        const KeptLines& k = g.keptLines[i];
        const std::string note = playersNote(k.note, own);
        const std::string key = keyOf(k.section, k.key);
        ends[i].first = k.section;
        if (put[i] == PUT_AS_IS) {
            ends[i].second = note + k.text;
        } else if (rendered.count(key) || hand.count(key)) {
            byKeyText[i] = note + (put[i] == PUT_NOT ? "" : asComment(k, put[i]));
        } else if (put[i] == PUT_BY_KEY) {
            ends[i].second = note + (plainLater.count(key) ? asComment(k, PUT_BEFORE) : k.text);
            plainLater.insert(key);
        } else {
            ends[i].second = note;
        }
    }
    std::map<std::string, std::string> byKey;
    for (size_t i = 0; i < n; i++) byKey[keyOf(g.keptLines[i].section, g.keptLines[i].key)] += byKeyText[i];
    for (const KeptLines& k : g.handLines)
        if (!rendered.count(keyOf(k.section, k.key))) ends.emplace_back(k.section, byKey[keyOf(k.section, k.key)] + k.text);
    std::vector<bool> placed(ends.size());
    std::string out, current;
    size_t at = 0;  // where the lines of the section at hand go
    auto place = [&](const std::string& section) {
        for (size_t i = 0; i < ends.size(); i++)
            if (!placed[i] && !ends[i].second.empty() && ends[i].first == section) {
                out.insert(at, ends[i].second);
                at += ends[i].second.size();
                placed[i] = true;
            }
    };
    eachRendered(text, len, [&](const std::string& section, const std::string& key, size_t b, size_t e) {
        if (text[b] == '[') place(current);
        current = section;
        const auto mine = hand.find(keyOf(section, key));
        if (!key.empty()) out += byKey[keyOf(section, key)];
        if (!key.empty() && mine != hand.end())
            out += mine->second;
        else
            out.append(text + b, e - b);
        if (!key.empty() || text[b] == '[' || (section.empty() && text[b] != '\n')) at = out.size();
    });
    place(current);
    for (size_t i = 0; i < ends.size(); i++)
        if (!placed[i] && !ends[i].second.empty()) {
            out += "\n[" + ends[i].first + "]\n";
            at = out.size();
            place(ends[i].first);
        }
    return out;
}

// "cannot be written (<refused>)" in why; -2 when something that is not a
// file holds file's place, which no later save gets past, else -1.
int notFileAt(const char* file, const char* refused, char* why, size_t cap) {
    snprintf(why, cap, "cannot be written (%s)", refused);
    return portNotFile(file, nullptr, 0) ? -2 : -1;
}

// The folder a path is in, as the system names it once its links are
// followed; empty when it cannot be told.
std::string realFolderOf(const char* path) {
    std::string folder = path;
    const size_t slash = folder.find_last_of('/');
    folder.erase(slash == std::string::npos ? 0 : slash == 0 ? 1 : slash);
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    const std::string out = real ? real : "";
    free(real);
    return out;
}

// The temporary file of a write to target, which is the file at path or
// where its links lead: beside it, "settings.ini.tmp" for the user folder's
// own file. Anywhere else (a file QZK_SETTINGS names, where a link leads) a
// file of that name may be the player's, so the write's own there has a name
// of the program's.
bool tempPath(const char* path, const char* target, char* out, size_t cap) {
    const char* user = portPathsBase();
    const std::string folder = realFolderOf(target);
    const bool own = strcmp(path, target) == 0 && user && !folder.empty() &&
                     folder == realFolderOf((std::string(user) + "settings.ini").c_str());
    return snprintf(out, cap, "%s%s", target, own ? ".tmp" : ".qzk-write.tmp") < static_cast<int>(cap);
}

int readText(const char* path, std::string* out, char* why, size_t whyCap);

// Writes bytes to tmp and renames it over path, so a reader sees either the
// old file or the new one whole. A pipe or a folder at path, or a folder at
// tmp, is refused (-2), never waited on or renamed over; tmp is always a new
// file; any failure is said in why. With was, path is replaced only while it
// still holds was: a hand edit saved while the write ran is not written
// over, and the write is left undone (1).
int writeAtomically(const char* path, const char* tmp, const char* bytes, size_t len, const std::string* was,
                    char* why, size_t cap) {
    char refused[PATH_ROOM + 64];
    FILE* f = portCreateTempStream(tmp, refused, sizeof refused);
    if (!f) return notFileAt(tmp, refused, why, cap);
    bool ok = fwrite(bytes, 1, len, f) == len;
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok) snprintf(refused, sizeof refused, "%s: %s", tmp, strerror(errno));
    std::string now;
    if (ok && was && (readText(path, &now, refused, sizeof refused) != 0 || now != *was)) {
        unlink(tmp);
        return 1;
    }
    if (ok && portReplaceFile(tmp, path, refused, sizeof refused) == 0) return 0;
    unlink(tmp);
    return notFileAt(ok ? path : tmp, refused, why, cap);
}

// What a file at a write's temporary name holds, told by what every write
// holds: the heading first and a line end last.
enum LeftKind {
    LEFT_CUT,    // a write cut off, or nothing anyone wrote: nothing is lost with it
    LEFT_WHOLE,  // a whole write that a kill kept from its place
    LEFT_UNTOLD  // not what this program writes: it may be the player's
};
LeftKind leftKind(const std::string& text) {
    const size_t head = strlen(HEADER);
    if (text.size() < head) return text.compare(0, text.size(), HEADER, text.size()) == 0 ? LEFT_CUT : LEFT_UNTOLD;
    if (text.compare(0, head, HEADER) != 0) return LEFT_UNTOLD;
    return text.back() == '\n' ? LEFT_WHOLE : LEFT_CUT;
}

// Clears the temporary name tmp of a write to target (the file at path, or
// where its links lead) of a file found there, said once in the log: one
// that holds nothing to lose is removed; a whole copy of the settings the
// same as the file too, else it is kept as "<target>.kept" (at the start,
// with no file there, it takes the file's place); what this program does
// not write is kept as "<tmp>.kept". 0 when the name is clear of a file, -1
// when one stays there, which no write may remove, with why in stays.
int settleLeftover(const char* path, const char* target, const char* tmp, bool atStart, char* stays, size_t cap) {
    struct stat st;
    if (lstat(tmp, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    std::string text, now;
    char why[PATH_ROOM + 96], note[3 * PATH_ROOM + 160], kept[PATH_ROOM + 16];
    const LeftKind kind = readText(tmp, &text, why, sizeof why) == 0 ? leftKind(text) : LEFT_UNTOLD;
    const int current = kind == LEFT_WHOLE ? readText(target, &now, why, sizeof why) : 0;
    if (kind == LEFT_CUT || (kind == LEFT_WHOLE && current == 0 && now == text)) {
        snprintf(note, sizeof note, kind == LEFT_CUT ? "%s is as before that write" : "it is the same as %s, which is kept",
                 path);
        if (portRemoveLeftover(tmp, kLogSettings, note) >= 0) return 0;
        snprintf(stays, cap, "%s cannot be removed", tmp);
        return -1;
    }
    if (kind == LEFT_WHOLE && atStart && current == -1 && portMoveNew(tmp, target)) {
        plogLine(kLogSettings, "%s, whole settings that a kill or a crash kept from their place, is now %s\n", tmp,
                 target);
        return 0;
    }
    if (kind == LEFT_WHOLE)
        snprintf(note, sizeof note, "%s holds whole settings that a kill or a crash kept from their place, %s %s%s", tmp,
                 current == 0 ? "which differ from" : current == -1 ? "and there is no" : "and", path,
                 current == -2 ? " cannot be read" : "");
    else
        snprintf(note, sizeof note, "%s is not a file of settings this program wrote", tmp);
    if (portKeepAside(tmp, kind == LEFT_WHOLE ? target : tmp, kept, sizeof kept)) {
        plogLine(kLogSettings, "%s: it is kept as %s\n", note, kept);
        return 0;
    }
    snprintf(stays, cap, "%s, and it cannot be moved beside it (%s)", note, strerror(errno));
    return -1;
}

// A write cut off by a kill or a crash leaves its copy beside the file
// (where the links lead), which the start settles before the file is read.
void clearLeftover(const char* path) {
    char target[PATH_ROOM], why[PATH_ROOM + 96], tmp[PATH_ROOM + 16], stays[4 * PATH_ROOM];
    if (!portLinkTarget(path, target, sizeof target, why, sizeof why) || !tempPath(path, target, tmp, sizeof tmp))
        return;
    if (settleLeftover(path, target, tmp, true, stays, sizeof stays) < 0)
        plogLine(kLogSettings, "%s: the settings are not written while it is there\n", stays);
}

void messageToStderr(const char* message) { fprintf(stderr, "controls: %s\n", message); }

int scratchRead() {
    char path[PATH_ROOM];
    currentPath(path);
    if (!path[0] && !inputCfgResolvePath(path, sizeof path)) return -1;
    InputCfg scratch;
    inputCfgDefaults(&scratch);
    return inputCfgLoadFile(path, &scratch, nullptr);
}

// Splits a comma list into trimmed names and appends them, each with prefix.
void appendNames(std::string& out, const char* list, const char* prefix) {
    if (!list) return;
    const char* p = list;
    while (*p) {
        const char* end = strchr(p, ',');
        if (!end) end = p + strlen(p);
        const char* b = p;
        const char* e = end;
        trim(&b, &e);
        if (b < e) {
            if (!out.empty()) out += ", ";
            out += prefix;
            out.append(b, static_cast<size_t>(e - b));
        }
        p = *end ? end + 1 : end;
    }
}

std::string modsText() {
    std::string out;
    appendNames(out, g.modsOrder, "");
    appendNames(out, g.modsDisabled, "-");
    return out;
}

void dropMods() {
    free(g.modsOrder);
    free(g.modsDisabled);
    g.modsOrder = g.modsDisabled = nullptr;
}

int copyOut(const std::string& text, char* buf, size_t cap) {
    if (!buf || text.size() >= cap) return 0;
    memcpy(buf, text.c_str(), text.size() + 1);
    return 1;
}

// The whole file at path in out: 0; -1 when there is none; -2 when it is
// there but is not read (too large, unreadable, not a file, not text, UTF-16
// or UTF-32, a link to nothing, changed while read), with why.
int readText(const char* path, std::string* out, char* why, size_t whyCap) {
    // Without O_NONBLOCK a fifo in the file's place would hold the start for good.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char target[PATH_ROOM];
    why[0] = 0;
    // A link to a file that is not there is the player's: written through,
    // it would make a file wherever it leads.
    if (fd < 0 && errno == ENOENT) return portLinkTarget(path, target, sizeof target, why, whyCap) ? -1 : -2;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        snprintf(why, whyCap, "cannot be read (%s)", strerror(errno));
    else if (!S_ISREG(st.st_mode)) {
        // What it is, after the file's name: "is a named pipe, not a file".
        if (!portNotFile(path, why, whyCap)) snprintf(why, whyCap, "Is not a file");
        why[0] = (char)tolower((unsigned char)why[0]);
    }
    else if (st.st_size > INPUT_CFG_MAX_FILE)
        snprintf(why, whyCap, "is larger than %d bytes", INPUT_CFG_MAX_FILE);
    const size_t size = why[0] ? 0 : static_cast<size_t>(st.st_size);
    // One byte past the size tells a file that grew while it was read.
    std::string& text = *out;
    text.assign(size + 1, 0);
    size_t n = 0;
    while (!why[0] && n <= size) {
        const ssize_t got = read(fd, &text[n], size + 1 - n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) snprintf(why, whyCap, "cannot be read (%s)", strerror(errno));
        if (got <= 0) break;
        n += static_cast<size_t>(got);
    }
    if (fd >= 0) close(fd);
    // Half a file read as the whole would lose the rest at the next write.
    if (!why[0] && n != size)
        snprintf(why, whyCap, "changed while it was read (%zu bytes when opened, %s when read)", size,
                 n < size ? "fewer" : "more");
    text.resize(why[0] ? 0 : n);
    const int wide = why[0] ? 0 : extWideMark(text.data(), n);
    if (wide) snprintf(why, whyCap, "is UTF-%d text (it starts with a UTF-%d byte-order mark); save it as UTF-8", wide, wide);
    const size_t zero = why[0] ? std::string::npos : text.find('\0');
    // The rest of the file past a zero byte would be lost at the next write.
    if (zero != std::string::npos) snprintf(why, whyCap, "is not a text file (byte %zu is zero)", zero);
    return why[0] ? -2 : 0;
}

// Reads the text as editors save it: a UTF-8 byte-order mark before the
// first line, and lines ended by LF, CR or CR LF. A dry read takes nothing
// and keeps its lines in the parser, not as the file's.
Parser parseText(const char* text, InputCfg* cfg, InputCfgMessageFn hook, bool dry = false,
                 const char* path = nullptr) {
    Parser p;
    p.cfg = cfg;
    p.hook = hook;
    p.dry = dry;
    p.path = path;
    if (hook) {
        g.faults = 0;
        g.faultHook = hook;
        copyText(g.faultPath, sizeof g.faultPath, path ? path : "");
    }
    const char* line = text && strncmp(text, kUtf8Mark, 3) == 0 ? text + 3 : text;
    while (line && *line) {
        g.lineAt = ++p.lineNo;
        const size_t len = strcspn(line, "\r\n");
        parseLine(p, line, len);
        const char* end = line + len;
        line = !*end ? nullptr : end[0] == '\r' && end[1] == '\n' ? end + 2 : end + 1;
    }
    // An entry set after the parse comes from no line of the file.
    g.lineAt = 0;
    keepHeld(p);
    if (!dry) g.keptLines = std::move(p.kept);
    return p;
}

}  // namespace

int inputCfgParse(const char* text, InputCfg* cfg, InputCfgMessageFn hook) {
    return parseText(text, cfg, hook).failures;
}

int inputCfgLoadFile(const char* path, InputCfg* cfg, InputCfgMessageFn hook) {
    if (!path) return -1;
    std::string text;
    char why[PATH_ROOM + 96];
    const int rc = readText(path, &text, why, sizeof why);
    if (rc == -1) return -1;
    if (rc < 0) return keepFile(path, why);
    const Parser p = parseText(text.c_str(), cfg, hook, false, path);
    g.fileAt = std::move(text);
    g.haveFileAt = 1;
    if (p.lostLine && !g.partSaid)
        plogLine(kLogSettings, "%s line %d cannot be read (%s: %s): %s\n", path, p.lostLine, p.lostWhy,
                 p.lostShown.c_str(), kPartRead);
    g.partSaid |= p.lostLine != 0;
    // The options rows find faults of their own in the file after the read
    // (values they refuse, keys no row takes) and tell the count when done.
    if (hook && !g.haveExt) inputCfgFaultsTell();
    return 0;
}

int inputCfgLineAt() { return g.lineAt; }

void inputCfgFaultPlace(int line, char* out, size_t cap) {
    if (line > 0)
        snprintf(out, cap, "%s%sline %d: ", g.faultPath, g.faultPath[0] ? " " : "", line);
    else if (cap)
        out[0] = 0;
}

int inputCfgFaultSaid() { return ++g.faults <= INPUT_CFG_SHOWN_FAULTS; }

void inputCfgFaultsTell() {
    if (g.faultHook && g.faultPath[0] && g.faults > INPUT_CFG_SHOWN_FAULTS) {
        char msg[PATH_ROOM + 64];
        snprintf(msg, sizeof msg, "... and %d more faulty lines in %s", g.faults - INPUT_CFG_SHOWN_FAULTS,
                 g.faultPath);
        g.faultHook(msg);
    }
    g.faults = 0;
    g.faultHook = nullptr;
}

void inputCfgShowText(const char* text, size_t len, size_t limit, char* out, size_t cap) {
    if (!out || cap == 0) return;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const size_t shownLen = std::min(len, limit);
    size_t at = 0;
    out[0] = 0;
    for (size_t i = 0; i < shownLen;) {
        const size_t run = printableAt(s + i, shownLen - i);
        const size_t need = run ? run : 4;
        if (at + need >= cap) break;
        if (run)
            memcpy(out + at, s + i, run);
        else
            snprintf(out + at, cap - at, "\\x%02x", s[i]);
        at += need;
        i += run ? run : 1;
    }
    out[at] = 0;
    if (shownLen < len) snprintf(out + at, cap - at, "... (%zu bytes)", len);
}

namespace {

// The program's own lines, from the bindings and the state in memory; their
// length, or -1 when they do not fit.
int renderOwn(const InputCfg* cfg, char* buf, int cap) {
    if (!buf || cap <= 0) return -1;
    Out o{buf, cap, 0, true};
    add(o, "%s", HEADER);
    renderControls(o, cfg);
    if (o.ok && g.haveExt && g.ext.format) {
        int n = g.ext.format(o.buf + o.len, o.cap - o.len);
        if (n < 0 || n >= o.cap - o.len)
            o.ok = false;
        else
            o.len += n;
    }
    add(o, "\n[debug]\n");
    add(o, "; The port log (lines [channel] message in the session log). off: only the startup summaries and the "
           "problems.\n");
    add(o, "; mods: also what the active mods change while you play. trace: also the technical detail (every file "
           "read...).\n");
    add(o, "log = %s\n", g.logLevel == PLOG_TRACE ? "trace" : g.logLevel == PLOG_MODS ? "mods" : "off");
    add(o, "; Optional: only these channels (tables, files, images, stage...), separated by commas. Empty: all of "
           "them.\n");
    add(o, "channels = %s\n", g.channels);
    if (g.modsOrder || g.modsDisabled) {
        add(o, "%s[mods]\n", kModsComment);
        if (g.modsOrder) add(o, "%sorder = %s\n", kOrderComment, g.modsOrder);
        if (g.modsDisabled) add(o, "%sdisabled = %s\n", kDisabledComment, g.modsDisabled);
    }
    renderData(o);
    if (g.disc[0]) add(o, "%s[disc]\npath = %s\n", kDiscComment, g.disc);
    return o.ok ? o.len : -1;
}

typedef std::map<std::string, std::string> Values;

// The last line of each key among kept lines, by section and key.
std::map<std::string, size_t> lastEntries(const std::vector<KeptLines>& kept) {
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < kept.size(); i++)
        if (kept[i].kind != KEPT_AS_IS) last[keyOf(kept[i].section, kept[i].key)] = i;
    return last;
}

// The value each key of a text has, as a read that takes nothing finds it.
Values valuesOf(const std::string& text) {
    InputCfg scratch;
    inputCfgDefaults(&scratch);
    const Parser p = parseText(text.c_str(), &scratch, nullptr, true);
    Values values;
    for (const auto& last : lastEntries(p.kept)) values[last.first] = p.kept[last.second].value;
    return values;
}

bool sameValue(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A line the player wrote while the game ran, of a key the game then set to
// ours: the game's value is written, and the player's line stays just
// before it as a comment, said once.
KeptLines overruled(KeptLines line, const char* path, const std::string& ours, std::vector<std::string>* told) {
    told->push_back(std::string(path) + " [" + line.named + "] " + line.key + ": changed in the file (" + line.value +
                    ") while the game ran, then in the game (" + ours + "): " + ours +
                    " is kept, and the file's line stays as a comment above it\n");
    line.kind = KEPT_REFUSED;
    // Still true when the game later sets the key to another value.
    line.why = "not kept: the game set " + line.key + " = " + ours + " at that time";
    return line;
}

// Before a write: the file read again, when the player saved it since this
// run last read or wrote it, so that what they changed meanwhile is written
// back (a line added, a section, a value: the player's line where the game
// has not changed that key since, else the game's, the player's then kept as
// a comment). 0, or -1 when the file is now one the game cannot read, which
// is then kept as it is. *reread tells whether the file was read, its text
// then in *read; the lines to say once the write is made go in *told.
int takeHandEdits(const char* path, const Values& ours, std::string* read, bool* reread,
                  std::vector<std::string>* told) {
    const auto gameChanged = [&](const std::string& key, const std::string* fileWas) {
        const auto now = ours.find(key);
        if (now == ours.end()) return false;
        const auto was = g.programAt.find(key);
        if (g.wrote) return was == g.programAt.end() || !sameValue(was->second, now->second);
        return fileWas && !sameValue(*fileWas, now->second);
    };
    std::vector<KeptLines> gaveWay, hand;
    for (const KeptLines& k : g.handLines)
        if (gameChanged(keyOf(k.section, k.key), nullptr))
            gaveWay.push_back(overruled(k, path, ours.at(keyOf(k.section, k.key)), told));
        else
            hand.push_back(k);
    g.handLines = std::move(hand);
    std::string now;
    char why[PATH_ROOM + 96];
    // What is not a file at its place is refused by the write itself.
    const int got = g.haveFileAt && !portNotFile(path, nullptr, 0) ? readText(path, &now, why, sizeof why) : -1;
    if (got == -2) {
        keepFile(path, why, kUnwritten);
        return -1;
    }
    *reread = got == 0;
    if (got == 0) *read = now;
    if (got == 0 && now != g.fileAt) {
        told->push_back(std::string(path) + " was changed while the game ran: the lines changed in it are kept\n");
        InputCfg scratch;
        inputCfgDefaults(&scratch);
        const Parser before = parseText(g.fileAt.c_str(), &scratch, nullptr, true);
        Parser after = parseText(now.c_str(), &scratch, nullptr, true);
        const std::map<std::string, size_t> was = lastEntries(before.kept);
        std::map<std::string, KeptLines> kept;
        for (const KeptLines& k : g.handLines) kept[keyOf(k.section, k.key)] = k;
        g.handLines.clear();
        for (const auto& last : lastEntries(after.kept)) {
            const std::string& key = last.first;
            KeptLines& k = after.kept[last.second];
            const auto prior = was.find(key);
            const std::string* fileWas = prior == was.end() ? nullptr : &before.kept[prior->second].value;
            const auto mine = kept.find(key);
            if (fileWas && sameValue(*fileWas, k.value)) {
                if (mine != kept.end()) g.handLines.push_back(mine->second);
                continue;
            }
            // A value the game cannot read stays as the player wrote it,
            // where the game's own line is the one read.
            const bool taken = k.kind == KEPT_READ || (k.kind == KEPT_ASK && g.ext.takes &&
                                                       g.ext.takes(k.section.c_str(), k.key.c_str(), k.value.c_str()));
            const auto game = ours.find(key);
            if (!taken || (game != ours.end() && sameValue(game->second, k.value))) continue;
            if (gameChanged(key, fileWas))
                k = overruled(k, path, game->second, told);
            else
                g.handLines.push_back(k);
        }
        g.keptLines = std::move(after.kept);
    }
    g.keptLines.insert(g.keptLines.end(), gaveWay.begin(), gaveWay.end());
    return 0;
}

}  // namespace

int inputCfgFormat(const InputCfg* cfg, char* buf, int cap) {
    const int n = renderOwn(cfg, buf, cap);
    if (n < 0 || (g.keptLines.empty() && g.handLines.empty())) return n;
    const std::string whole = withKeptLines(buf, static_cast<size_t>(n));
    if (whole.size() >= static_cast<size_t>(cap)) return -1;
    memcpy(buf, whole.c_str(), whole.size() + 1);
    return static_cast<int>(whole.size());
}

int inputCfgSaveFile(const char* path, const InputCfg* cfg) {
    if (!path || !path[0] || isKept(path)) return -1;
    char* why = g.writeWhy;
    const size_t whyCap = sizeof g.writeWhy;
    // Dotfile managers link the file: the new settings go where the link
    // leads, and the link stays.
    char target[PATH_ROOM];
    if (!portLinkTarget(path, target, sizeof target, why, whyCap)) {
        keepFile(path, why, kUnwritten);
        return -1;
    }
    // The folder made first, as the saves' and the cache's are: one that
    // cannot be made says why (a read-only file system, a permission), where
    // a write in it would only say that it is missing.
    if (!portMkdirsFor(target)) {
        snprintf(why, whyCap, "cannot be written (its folder cannot be made: %s)", strerror(errno));
        return -1;
    }
    char tmp[PATH_ROOM + 16];
    if (!tempPath(path, target, tmp, PATH_ROOM)) {
        snprintf(why, whyCap, "cannot be written (its temporary file's path would pass %d bytes)", PATH_ROOM - 1);
        return -1;
    }
    std::string own;
    size_t cap = BASE_BUFFER + (g.modsOrder ? strlen(g.modsOrder) : 0) + (g.modsDisabled ? strlen(g.modsDisabled) : 0);
    for (; own.empty() && cap <= MAX_RENDER; cap *= 2) {
        char* buf = static_cast<char*>(malloc(cap));
        if (!buf) {
            snprintf(why, whyCap, "cannot be written (out of memory)");
            return -1;
        }
        const int n = renderOwn(cfg, buf, static_cast<int>(cap));
        if (n >= 0) own.assign(buf, static_cast<size_t>(n));
        free(buf);
    }
    if (own.empty()) {
        snprintf(why, whyCap, "cannot be written (its text does not fit in %zu bytes)", MAX_RENDER);
        return -1;
    }
    Values ours = valuesOf(own);
    // A hand edit saved after the file was read again and before the new
    // one takes its place is taken in its turn; a file still changing after
    // a few tries is left as it is, this write undone.
    const std::vector<KeptLines> keptWas = g.keptLines, handWas = g.handLines;
    std::string whole;
    std::vector<std::string> told;
    int rc = 1;
    for (int attempt = 0; rc == 1 && attempt < WRITE_TRIES; attempt++) {
        g.keptLines = keptWas;
        g.handLines = handWas;
        std::string read;
        bool reread = false;
        told.clear();
        if (takeHandEdits(path, ours, &read, &reread, &told) < 0) {
            copyText(why, whyCap, g.keptWhy);
            return -1;
        }
        whole = g.keptLines.empty() && g.handLines.empty() ? own : withKeptLines(own.data(), own.size());
        // A file past the limit would be refused whole at the next start,
        // every setting with it.
        if (whole.size() > INPUT_CFG_MAX_FILE) {
            snprintf(why, whyCap, "cannot be written (it would be %zu bytes, more than the %d a start reads)",
                     whole.size(), INPUT_CFG_MAX_FILE);
            rc = -1;
            break;
        }
        // A file put at the temporary name since the start is no leftover
        // of this run's, which removes its own: it is kept unless it holds
        // nothing.
        char stays[4 * PATH_ROOM];
        if (settleLeftover(path, target, tmp, false, stays, sizeof stays) < 0) {
            snprintf(why, whyCap, "cannot be written (%.900s)", stays);
            rc = -1;
            break;
        }
        rc = writeAtomically(target, tmp, whole.data(), whole.size(), reread ? &read : nullptr, why, whyCap);
    }
    if (rc == 1) {
        g.keptLines = keptWas;
        g.handLines = handWas;
        snprintf(why, whyCap, "cannot be written (the file kept changing while it was written: it is left as it is)");
        return -1;
    }
    for (const std::string& line : told) plogLine(kLogSettings, "%s", line.c_str());
    if (rc == -2) keepFile(path, why, kUnwritten);
    if (rc < 0) return -1;
    g.fileAt = std::move(whole);
    g.haveFileAt = 1;
    g.programAt = std::move(ours);
    g.wrote = 1;
    return 0;
}

void inputCfgSetPath(const char* path) {
    inputCapLock();
    if (!path || strlen(path) >= sizeof g.path)
        g.path[0] = 0;
    else
        copyText(g.path, sizeof g.path, path);
    inputCapUnlock();
}

int inputCfgResolvePath(char* buf, size_t cap) { return portPath(PP_SETTINGS, buf, cap); }

void inputCfgRequestSave() {
    inputCapLock();
    inputCapRequestSaveLocked(INPUT_CFG_PROGRAM);
    inputCapUnlock();
}

void inputCfgPlayerChange() {
    inputCapLock();
    inputCapRequestSaveLocked(INPUT_CFG_PLAYER);
    inputCapUnlock();
}

namespace {

// Whether two reasons a write was refused are one, the numbers in them
// aside: a file past the size limit is told once, not at each change that
// makes it a few bytes longer.
bool sameReason(const char* a, const char* b) {
    for (;; a++, b++) {
        while (isdigit(static_cast<unsigned char>(*a))) a++;
        while (isdigit(static_cast<unsigned char>(*b))) b++;
        if (*a != *b) return false;
        if (!*a) return true;
    }
}

}  // namespace

int inputCfgWriteNow(int who) {
    char path[PATH_ROOM];
    currentPath(path);
    if (!path[0]) return -1;
    // A kept file was said at its read; a line for each save would repeat it.
    if (!isKept(path)) {
        InputCfg cfg;
        inputCfgCurrent(&cfg);
        if (inputCfgSaveFile(path, &cfg) == 0) {
            g.unwrittenSaid[0] = 0;
            return 0;
        }
        // Refused for the rest of the run, it has been said as kept.
        if (!isKept(path) && !sameReason(g.unwrittenSaid, g.writeWhy)) {
            copyText(g.unwrittenSaid, sizeof g.unwrittenSaid, g.writeWhy);
            plogLine(kLogSettings, "%s %s: %s\n", path, g.writeWhy, kTriedAgain);
        }
    }
    if (who >= INPUT_CFG_PLAYER) {
        copyText(g.untold, sizeof g.untold, isKept(path) ? g.keptWhy : g.writeWhy);
        g.untoldDisc = who == INPUT_CFG_PICKED_DISC;
    }
    return -1;
}

void inputCapFrame() {
    inputCapApplyPending();
    char path[PATH_ROOM];
    inputCapLock();
    int requested = inputCapTakeSaveRequestLocked();
    memcpy(path, g.path, PATH_ROOM);
    inputCapUnlock();
    if (requested && path[0]) inputCfgWriteNow(requested);
    if (g.untold[0] && path[0]) settingsNoticeShow(path, g.untold, g.untoldDisc);
    g.untold[0] = 0;
}

void inputCfgInit() {
    if (g.initDone) return;
    g.initDone = 1;
    InputCfg cfg, def;
    inputCfgCurrent(&cfg);
    inputCfgDefaults(&def);
    if (memcmp(&cfg.kb.kc_square, &def.kb.kc_square, sizeof(int) * INPUT_BTN_COUNT) != 0)
        fprintf(stderr, "controls: PsyCross's keyboard defaults differ from the port's table\n");
    char path[PATH_ROOM];
    if (!inputCfgResolvePath(path, sizeof path)) {
        // Bindings still work for this run; without the capture watch a
        // capture could never end and would hold the pad back for good.
        fprintf(stderr, "controls: no place for settings.ini, using the defaults\n");
        inputCfgBindingsInit();
        return;
    }
    inputCfgSetPath(path);
    clearLeftover(path);
    const int read = inputCfgLoadFile(path, &cfg, messageToStderr);
    if (read == 0) {
        inputCfgApply(&cfg);
        fprintf(stderr, "controls: loaded %s\n", path);
    } else if (read == -1 && inputCfgWriteNow() == 0) {
        fprintf(stderr, "controls: wrote the defaults to %s\n", path);
    }
    inputCfgBindingsInit();
    if (g.discPinned) inputCfgWriteNow(INPUT_CFG_PICKED_DISC);
}

int inputCfgReadDisc(char* buf, size_t cap) {
    if (g.discPinned) return 0;
    g.disc[0] = 0;
    scratchRead();
    if (!g.disc[0] || !buf || strlen(g.disc) >= cap) return 0;
    copyText(buf, cap, g.disc);
    return 1;
}

void inputCfgRememberDisc(const char* path) {
    if (!path || strlen(path) >= sizeof g.disc || strcmp(path, g.disc) == 0) return;
    copyText(g.disc, sizeof g.disc, path);
    g.discPinned = 1;
}

const char* inputCfgDisc() { return g.disc; }

char* inputCfgReadModsOrderAlloc() {
    dropMods();
    scratchRead();
    std::string text = modsText();
    return text.empty() ? nullptr : strdup(text.c_str());
}

int inputCfgReadModsOrder(char* buf, size_t cap) {
    dropMods();
    scratchRead();
    return copyOut(modsText(), buf, cap);
}

int inputCfgModsText(char* buf, size_t cap) { return copyOut(modsText(), buf, cap); }

const char* inputCfgModsOrderText() { return g.modsOrder ? g.modsOrder : ""; }
const char* inputCfgModsDisabledText() { return g.modsDisabled ? g.modsDisabled : ""; }

int inputCfgSetMods(const char* order, const char* disabled) {
    char* o = order && order[0] ? strdup(order) : nullptr;
    char* d = disabled && disabled[0] ? strdup(disabled) : nullptr;
    if ((order && order[0] && !o) || (disabled && disabled[0] && !d)) {
        free(o);
        free(d);
        return -1;
    }
    dropMods();
    g.modsOrder = o;
    g.modsDisabled = d;
    inputCfgPlayerChange();
    return 0;
}

int inputCfgLogLevel() { return g.logLevel; }
const char* inputCfgLogChannels() { return g.channels; }

void inputCfgSetLogLevel(int level) {
    level = level < PLOG_OFF ? PLOG_OFF : level > PLOG_TRACE ? PLOG_TRACE : level;
    if (level == g.logLevel) return;
    g.logLevel = level;
    plogSetSettings(g.logLevel, g.channels);
    inputCfgRequestSave();
}

void inputCfgRegisterExport(const char* key, const char* note) {
    ExportRow* row = key ? findOrAddRow(key) : nullptr;
    if (!row) return;
    row->note = note;
    if (row->order < 0) row->order = g.regCount++;
}

int inputCfgReadExport(const char* key, char* buf, size_t cap) {
    ExportRow* row = key ? findOrAddRow(key) : nullptr;
    if (!row) return 0;
    row->value[0] = 0;
    scratchRead();
    if (!row->value[0] || !buf || strlen(row->value) >= cap) return 0;
    copyText(buf, cap, row->value);
    return 1;
}

void inputCfgSetExt(const InputCfgExt* hooks) {
    g.haveExt = hooks != nullptr;
    g.ext = hooks ? *hooks : InputCfgExt{};
}

int inputCfgTakeFlag(int* argc, char** argv, const char* flag) {
    // Without even a program name the vector holds only its end.
    if (*argc < 1) return 0;
    int kept = 1;
    for (int i = 1; i < *argc; i++)
        if (strcmp(argv[i], flag) != 0) argv[kept++] = argv[i];
    bool removed = kept != *argc;
    argv[kept] = nullptr;
    *argc = kept;
    return removed ? 1 : 0;
}

void inputCfgResetState() {
    dropMods();
    inputCapLock();
    g.path[0] = 0;
    inputCapUnlock();
    g.disc[0] = 0;
    g.discPinned = 0;
    g.logLevel = PLOG_OFF;
    g.channels[0] = 0;
    g.rowCount = g.regCount = 0;
    g.ext = InputCfgExt{};
    g.haveExt = 0;
    g.initDone = 0;
    g.kept[0] = 0;
    g.keptWhy[0] = 0;
    g.keptSaid = 0;
    g.partSaid = 0;
    g.keptLines.clear();
    g.fileAt.clear();
    g.haveFileAt = 0;
    g.programAt.clear();
    g.wrote = 0;
    g.handLines.clear();
    g.writeWhy[0] = 0;
    g.unwrittenSaid[0] = 0;
    g.untold[0] = 0;
    g.untoldDisc = 0;
    g.faults = 0;
    g.faultHook = nullptr;
    g.faultPath[0] = 0;
}
