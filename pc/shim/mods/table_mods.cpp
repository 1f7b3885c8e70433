// The table-patch engine: registry, patch-file reader, applier and reference
// files. Patch files are a modder's input: the reader is bounded everywhere,
// a refused file changes nothing, and a refused row or field drops only itself.
#include "pc/table_mods.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/content.h"
#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/mod_overrides.h"
#include "pc/mods.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

// Holds the registered game tables, reads the mods' JSON patches for them into lists of
// operations, and writes the results into the live tables or into a file's bytes. Registering
// copies the original rows, checks the descriptor, writes the reference file when a data folder is
// set, and then reads the patches in load order. Applying replays those operations: a table in
// memory starts again from its stored originals, while a file-backed one is changed in the buffer
// the caller hands over. Both work on the shared gEntries, so tmInit comes first, then
// registering, then applying.
const double kBig = 1e15;
const char kTooMany[] = "more than the list can hold";
// An id that neither the game nor an installed mod has: said with the id, as
// an id of the game (an item past 402, say) is as unknown as a mod's.
const char kNotAnId[] = " is not an id of the game or of an installed mod";
// The special rows are negative, so a test for row >= 0 picks out a row of the table itself;
// readRows also uses -2 for a key that matched nothing. The MAX lengths leave out the closing zero
// byte, which is why buffers are declared with + 1.
enum {
    ROW_ALL = -1,
    ROW_EXT = -3,
    KEY_MAX = 63,
    LIST_KEY_MAX = 31,
    VALUE_MAX = 127,
    // Notes of this system's own reference files run past 511 characters;
    // skipped strings may be longer, so every reference file is a valid patch.
    SKIPPED_MAX = 4095,
    NUMBER_MAX = 47,
    SKIP_DEPTH = 17,
};
// OP_SET and OP_REPLACE discard what earlier patches gave, and the others build on it. A "-k" has
// no kind of its own: it is an OP_ADD with a negative value.
enum OpKind { OP_SET = 0, OP_MUL = 1, OP_ADD = 2, OP_REPLACE = 3, OP_LIST_ADD = 4, OP_LIST_REMOVE = 5 };

// One change to one field. row is the place of an original row, ROW_ALL or ROW_EXT, and ext holds
// the id for ROW_EXT alone. Scalar kinds use val and list kinds use list.
struct Op {
    int row;
    int field;
    int kind;
    double val;
    std::vector<int64_t> list;
    long ext;
};

// A row of a mod's own that a patch names ("<mod>:<name>"), with its key as
// written: the row is checked as the game's rows are.
struct ExtNamed {
    long id;
    std::string key;
};

// What one mod's file asks of one table. The operations stay in the order of the file, and the
// patches of a table stay in load order, which decides who wins.
struct Patch {
    int mod;
    std::vector<Op> ops;
    std::string path;  // the file it was read from, for what the validation says
    std::vector<ExtNamed> extRows;
};

// The value a field of a row outside the table held before its first patch. The engine has no copy
// of such rows in orig, so this is what lets a second apply start from the same value.
struct ExtOrig {
    long id;
    int field;
    int64_t value;
};

// One registered table with all the engine owns for it. t.name and t.fields point into name and
// fields of the same entry, so an entry must stay at its address; gEntries holds pointers for that
// reason.
struct TableEntry {
    TmTable t;
    std::string name;
    std::vector<TmField> fields;
    // The rows as they were at registration, packed by stride. A list field in them is still the
    // pointer to the owner's items, so those items must stay readable and unchanged.
    std::vector<uint8_t> orig;
    // Patched rows point into these buffers, so the buffers have to live as long as the rows are
    // in use.
    std::vector<std::vector<uint8_t>> lists;  // rows x nfields, made on first apply
    std::vector<Patch> patches;
    bool logged = false;
    std::vector<ExtOrig> extOrig;
    // A packed working copy for tables whose rows lie in separate places; t.base points here, and
    // tmApply copies the finished rows out.
    std::vector<uint8_t> stage;
    // Set for tables that live in a file's bytes: there is no base, tmApply refuses them, and
    // tmPatchBuffer does the work.
    bool fileBacked = false;
};

std::vector<std::unique_ptr<TableEntry>> gEntries;
// Empty means that no reference files are written.
std::string gTableDataDir;

// Why a name of a mod's entry gives no id: the mod may define it and have
// had it refused, which its own line says; else no mod defines it.
std::string unknownName(const char* name, bool quoted) {
    if (const char* kind = contentRefusedKind(name))
        return std::string("the ") + kind + " \"" + name + "\" was refused (the line that refuses it says why)";
    return quoted ? std::string("no installed mod defines \"") + name + "\"" : "no installed mod defines that name";
}

// ---- values

int width(TmType t) { return t == TM_S32 || t == TM_U32 ? 4 : t == TM_S16 || t == TM_U16 ? 2 : 1; }
bool isSigned(TmType t) { return t == TM_S32 || t == TM_S16 || t == TM_S8; }
int64_t typeMin(TmType t) { return t == TM_S32 ? INT32_MIN : t == TM_S16 ? INT16_MIN : t == TM_S8 ? INT8_MIN : 0; }
int64_t typeMax(TmType t) {
    switch (t) {
        case TM_S32: return INT32_MAX;
        case TM_U32: return UINT32_MAX;
        case TM_S16: return INT16_MAX;
        case TM_U16: return UINT16_MAX;
        case TM_S8: return INT8_MAX;
        default: return UINT8_MAX;
    }
}

// Copies the field's bytes into the low end of a zeroed word, which relies on a little-endian
// machine, and then narrows it so that the sign is right: the TM_S8 byte 0xFE gives -2. The memcpy
// also allows fields that are not aligned.
int64_t readRaw(TmType t, const uint8_t* p) {
    uint32_t u = 0;
    memcpy(&u, p, (size_t)width(t));
    switch (t) {
        case TM_S32: return (int32_t)u;
        case TM_U32: return u;
        case TM_S16: return (int16_t)(uint16_t)u;
        case TM_U16: return (uint16_t)u;
        case TM_S8: return (int8_t)(uint8_t)u;
        default: return (uint8_t)u;
    }
}

// Keeps the low bytes and checks no range: 300 written as TM_U8 would leave 44. The appliers
// therefore bring values into the field's range beforehand.
void writeRaw(TmType t, uint8_t* p, int64_t v) {
    uint32_t u = (uint32_t)v;
    memcpy(p, &u, (size_t)width(t));
}

// The number of zero bits below the mask, 3 for 0x38. A mask of 0 gives 0 instead of looping
// forever.
int shiftOf(uint64_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, s++;
    return s;
}

uint8_t* rowPtr(const TableEntry& e, uint8_t* base, int r) { return base + (size_t)r * e.t.stride; }
const uint8_t* origRow(const TableEntry& e, int r) { return e.orig.data() + (size_t)r * e.t.stride; }

// An explicit key list wins over a key stored in the row, and without either the key is keyBase
// plus the row's place: base 100 gives row 3 the key 103.
long keyOf(const TmTable& t, const uint8_t* row, int r) {
    if (t.keys) return t.keys[r];
    if (t.keyFromRow) return (long)readRaw(t.keyType, row + t.keyOff);
    return t.keyBase + r;
}

// Searches the original rows, so a patch that changes the key field does not change which row a
// key finds. With duplicate keys the first row is taken.
int tableFindRow(const TableEntry& e, long key) {
    for (int r = 0; r < e.t.rows; r++)
        if (keyOf(e.t, origRow(e, r), r) == key) return r;
    return -1;
}

TableEntry* find(const char* name) {
    if (!name) return nullptr;
    for (auto& e : gEntries)
        if (e->name == name) return e.get();
    return nullptr;
}

// Adds log lines about results cut to a field's range; the values applied are the same either way.
bool gValidating = false;

// x rounded half away from zero, within the largest value a patch may give.
int64_t roundHalf(double x) {
    // The limit comes before the cast, as casting a double too large for int64_t is undefined.
    // 1e15 is also small enough for a double to hold its whole numbers exactly. With halves going
    // away from zero, 2.5 gives 3 and -2.5 gives -3.
    if (x > kBig) x = kBig;
    if (x < -kBig) x = -kBig;
    return (int64_t)(x >= 0 ? std::trunc(x + 0.5) : -std::trunc(0.5 - x));
}

// Rounds first and then cuts to the field's range: in a field of 0 to 255, 200 times 2 is kept as
// 255.
int64_t roundClamp(double x, const TmField& f) {
    const int64_t v = roundHalf(x);
    return v < f.min ? f.min : v > f.max ? f.max : v;
}

// A list as stored in a row: by its count when the row keeps one, else up to
// its 0; a list that cannot be read is empty.
std::vector<int64_t> readList(const TmField& f, const uint8_t* row) {
    std::vector<int64_t> out;
    const uint8_t* items = nullptr;
    // The row holds a pointer to the items, not the items themselves, and it is copied out byte by
    // byte because the row need not be aligned.
    memcpy(&items, row + f.off, sizeof items);
    const int w = width(f.type);
    if (f.countOff != TM_NO_COUNT) {
        int32_t n = 0;
        memcpy(&n, row + f.countOff, 4);
        // A count outside 0 to listMax, or items promised without a pointer, gives the empty list
        // rather than a read of unknown memory.
        if (n < 0 || n > f.listMax || (n > 0 && !items)) return out;
        for (int i = 0; i < n; i++) out.push_back(readRaw(f.type, items + (size_t)i * w));
        return out;
    }
    if (!items) return out;
    // One slot more than listMax is looked at, for the closing 0: with a listMax of 3, three
    // values and their 0 take four slots.
    for (int i = 0; i <= f.listMax; i++) {
        int64_t v = readRaw(f.type, items + (size_t)i * w);
        if (v == 0) return out;
        out.push_back(v);
    }
    return std::vector<int64_t>();  // not ended within listMax + 1
}

// ---- the reader

struct Cur {
    // The reader's state over one file's bytes. An empty err means no fault so far; functions that
    // return false for a broken file leave their reason here.
    const char* p;
    const char* end;
    char err[160];
    const char* at;     // where the reader stood at the first fault; null when err says its place
    const char* start;  // the file's first byte
};

void fail(Cur& c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void fail(Cur& c, const char* fmt, ...) {
    // The first fault is the one reported. Outer functions may fail again on the way out, and
    // their words must not replace the real cause.
    if (c.err[0]) return;
    // The place is where p stands now, so callers that want to point at an earlier byte move p
    // back before the call or set at afterwards.
    c.at = c.p;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(c.err, sizeof c.err, fmt, ap);
    va_end(ap);
}

void ws(Cur& c) {
    while (c.p < c.end && (*c.p == ' ' || *c.p == '\t' || *c.p == '\n' || *c.p == '\r')) c.p++;
}
// Skips white space, so it moves p, and returns the next byte as 0 to 255. The end of the file is
// -1, which equals no byte.
int peek(Cur& c) {
    ws(c);
    return c.p < c.end ? (uint8_t)*c.p : -1;
}
bool eat(Cur& c, char ch) {
    if (peek(c) != (uint8_t)ch) {
        fail(c, "expected '%c'", ch);
        return false;
    }
    c.p++;
    return true;
}

// After a member or element: 1 for a comma, 0 for the closing bracket, -1
// (with the fault set) for anything else.
int separator(Cur& c, char close) {
    const int ch = peek(c);
    // Steps over the mark it found. After a trailing comma the answer is 1 and the caller's next
    // read fails on the bracket, so [1,] is refused.
    if (ch == ',' || ch == (uint8_t)close) return *c.p++ == ',' ? 1 : 0;
    fail(c, "expected ',' or '%c'", close);
    return -1;
}

// A string that opens at open and that a line break or the end of the file
// reaches first: said where it opens.
bool notClosed(Cur& c, const char* open, bool lineEnds) {
    // An earlier fault keeps its words and its place; without this return the last lines would
    // clear that place.
    if (c.err[0]) return false;
    char words[EXT_WHY_MAX];
    extNotClosed(words, sizeof words, c.start, (size_t)(open - c.start), lineEnds);
    fail(c, "%s", words);
    c.at = nullptr;
    return false;
}

bool str(Cur& c, char* buf, size_t cap) {
    if (peek(c) != '"') {
        fail(c, "expected a string");
        return false;
    }
    const char* open = c.p++;
    size_t n = 0;
    while (true) {
        if (c.p >= c.end) return notClosed(c, open, false);
        if (*c.p == '\n' || *c.p == '\r') return notClosed(c, open, true);
        uint8_t ch = (uint8_t)*c.p++;
        if (ch == '"') break;
        if (ch < 0x20) {
            // Back onto the control character itself, so the fault's place is that byte and not
            // the one after it.
            c.p--;
            fail(c, "control character in a string");
            return false;
        }
        if (ch == '\\') {
            if (c.p >= c.end) return notClosed(c, open, false);
            char e = *c.p++;
            switch (e) {
                case '"': ch = '"'; break;
                case '\\': ch = '\\'; break;
                case '/': ch = '/'; break;
                case 'b': ch = '\b'; break;
                case 'f': ch = '\f'; break;
                case 'n': ch = '\n'; break;
                case 'r': ch = '\r'; break;
                case 't': ch = '\t'; break;
                case 'u':
                    if (c.end - c.p < 4) {
                        fail(c, "bad \\u escape");
                        return false;
                    }
                    c.p += 4;
                    ch = '?';
                    break;
                default: fail(c, "bad escape in a string"); return false;
            }
        }
        // Leaves room for the closing zero: a buffer of 64 takes 63 characters, and the next one
        // refuses the file.
        if (n + 1 >= cap) {
            fail(c, "string too long");
            return false;
        }
        buf[n++] = (char)ch;
    }
    buf[n] = 0;
    return true;
}

bool num(Cur& c, double* out) {
    ws(c);
    // The digits are copied out because strtod needs a closing zero, which the file's bytes are
    // not assumed to have. A number longer than NUMBER_MAX is cut here, and its remaining
    // characters then fail as a missing separator.
    char tmp[NUMBER_MAX + 1];
    size_t n = 0;
    const char* start = c.p;
    while (c.p < c.end && n < NUMBER_MAX && strchr("0123456789+-.Ee", *c.p) && *c.p) tmp[n++] = *c.p++;
    tmp[n] = 0;
    char* e = nullptr;
    const double v = n ? strtod(tmp, &e) : 0;
    // A fault of the number is said where the number begins.
    const bool bad = n == 0 || !(isdigit((uint8_t)tmp[0]) || tmp[0] == '-') || *e || !std::isfinite(v);
    if (bad) c.p = start;
    if (n == 0 || !(isdigit((uint8_t)tmp[0]) || tmp[0] == '-')) {
        fail(c, "expected a number");
        return false;
    }
    // A well-formed number too large for a double, such as 1e999, gets words of its own instead of
    // being called malformed.
    if (!*e && std::isinf(v)) {
        char words[EXT_WHY_MAX];
        extNumberOut(words, sizeof words, tmp);
        fail(c, "%s", words);
        return false;
    }
    if (*e || !std::isfinite(v)) {
        fail(c, "bad number");
        return false;
    }
    *out = v;
    return true;
}

// A member's name and its colon. A name given twice in one object refuses
// the file, said at the second.
bool memberKey(Cur& c, ExtKeys* seen, char* buf, size_t cap) {
    if (peek(c) != '"') {
        fail(c, "expected a key in quotes");
        return false;
    }
    const char* at = c.p;
    if (!str(c, buf, cap)) return false;
    if (extKeyAgain(seen, buf)) {
        // Moves back to the opening quote of the second key, as fail takes its place from p.
        c.p = at;
        char words[EXT_WHY_MAX];
        extKeyTwice(words, sizeof words, buf);
        fail(c, "%s", words);
        return false;
    }
    return eat(c, ':');
}

// Matches a literal without reading past the end, and consumes it only on a match. What follows is
// left to the separator, which refuses "truex".
bool word(Cur& c, const char* w) {
    size_t n = strlen(w);
    if ((size_t)(c.end - c.p) < n || memcmp(c.p, w, n) != 0) return false;
    c.p += n;
    return true;
}

// Reads a value that is not wanted and throws it away, under the same rules as the rest: a bad
// string, number or repeated key inside it still refuses the file. This is how a refused row or
// field is passed so that reading can go on after it.
bool skip(Cur& c, int depth) {
    // Limits the recursion, so deep brackets in a file cannot use up the stack. A call that starts
    // at depth 1 may go 17 levels down, and a value at level 18 is a fault.
    if (depth > SKIP_DEPTH) {
        fail(c, "nested more than %d levels deep", (int)SKIP_DEPTH);
        return false;
    }
    int ch = peek(c);
    if (ch < 0) {
        fail(c, "expected a value");
        return false;
    }
    if (ch == '"') {
        // About 4 KB, taken from the heap so that the frames of the recursion stay small.
        std::vector<char> buf(SKIPPED_MAX + 1);
        return str(c, buf.data(), buf.size());
    }
    if (ch == '{' || ch == '[') {
        const char close = ch == '{' ? '}' : ']';
        c.p++;
        if (peek(c) == (uint8_t)close) return c.p++, true;
        ExtKeys seen;
        while (true) {
            if (ch == '{') {
                std::vector<char> key(SKIPPED_MAX + 1);
                if (!memberKey(c, &seen, key.data(), key.size())) return false;
            }
            if (!skip(c, depth + 1)) return false;
            const int more = separator(c, close);
            if (more <= 0) return more == 0;
        }
    }
    if (word(c, "true") || word(c, "false") || word(c, "null")) return true;
    double v;
    return num(c, &v);
}

// ---- loading one patch file

struct Loader {
    // Everything gathered from one file until its last byte has been read. The patch and the
    // refusal lines are used only when the whole file is good, which is how a broken file leaves
    // the table's patches untouched.
    TableEntry& e;
    const char* path;
    Cur c;
    Patch patch;
    std::vector<std::string> lines;  // row and field refusals, said when the file is taken
    // Places of the table's rows already given, to catch one row reached through two different
    // keys, such as its number and a mod's name for it.
    std::vector<int> rowsSeen;
    struct Named {
        int row, field;
        long ext;
    };
    // The fields already given, over the whole file and not just within one object.
    std::vector<Named> named;

    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char buf[600];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        lines.push_back(buf);
    }
};

bool fieldRefused(Loader& L, const char* rowKey, const char* field, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Records the refusal as a line for later and leaves the cursor's error alone, so the file goes on
// being read. The caller still has to leave out the operation and consume the value.
bool fieldRefused(Loader& L, const char* rowKey, const char* field, const char* fmt, ...) {
    char why[400];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, sizeof why, fmt, ap);
    va_end(ap);
    L.line("%s row \"%s\" field \"%s\" rejected: %s\n", L.path, rowKey, field, why);
    return false;
}

// A decimal key: no sign, no leading zero but "0" itself.
bool decimalKey(const char* s, long* out) {
    // The limit of 18 digits keeps the number within a 64-bit long, so strtol cannot overflow
    // there. "0" is taken and "07" is not.
    if (!isdigit((uint8_t)s[0]) || (s[0] == '0' && s[1]) || strlen(s) > 18) return false;
    for (const char* p = s; *p; p++)
        if (!isdigit((uint8_t)*p)) return false;
    *out = strtol(s, nullptr, 10);
    return true;
}

// An array of a list field: values, or the first problem (every element read).
bool readArray(Loader& L, const TmField& f, std::vector<int64_t>* out, std::string* problem) {
    // There are two kinds of failure: false means the file itself is broken, while a filled
    // problem refuses this field alone. The array is read to its end in the second case, so the
    // cursor stands behind it and the next field can be read.
    Cur& c = L.c;
    problem->clear();
    if (!eat(c, '[')) return false;
    // Keeps the first problem, so one line is logged for a list with several bad elements.
    auto note = [&](const std::string& p) {
        if (problem->empty()) *problem = p;
    };
    if (peek(c) == ']') {
        c.p++;
        return true;
    }
    while (true) {
        int ch = peek(c);
        if (ch == '"' && f.byName) {
            char name[VALUE_MAX + 1];
            if (!str(c, name, sizeof name)) return false;
            int64_t id = f.byName(name);
            if (id < 0 || id < f.min || id > f.max) note(unknownName(name, true));
            else out->push_back(id);
        } else if (ch == '-' || (ch >= '0' && ch <= '9')) {
            double v;
            if (!num(c, &v)) return false;
            char said[96];
            if (v != std::floor(v)) {
                snprintf(said, sizeof said, "%.15g is not a whole number (a list holds whole numbers)", v);
                note(said);
            } else if (v < (double)f.min || v > (double)f.max) {
                // Registration demands a min of at least 1 for list fields, so 0, the mark that
                // ends a stored list, is refused here. The range test also comes before the cast
                // to an integer below.
                snprintf(said, sizeof said, "%.15g is outside %lld to %lld", v, (long long)f.min, (long long)f.max);
                note(said);
            } else if (f.idOk && !f.idOk((int64_t)v)) {
                note(std::to_string((int64_t)v) + kNotAnId);
            } else {
                out->push_back((int64_t)v);
            }
        } else {
            if (!skip(c, 1)) return false;
            note("a list holds numbers");
        }
        // Compared after each element: with a listMax of 4, the fifth accepted value sets the
        // problem, and reading goes on to find the closing bracket.
        if ((int)out->size() > f.listMax) note(kTooMany);
        const int more = separator(c, ']');
        if (more <= 0) return more == 0;
    }
}

void addOp(Loader& L, int row, int field, long ext, int kind, double val, std::vector<int64_t> list = {}) {
    L.patch.ops.push_back(Op{row, field, kind, val, std::move(list), ext});
}

// One field's value; false only for a whole-file error (recorded in the cursor).
bool readField(Loader& L, const char* rowKey, int row, long ext, int fi) {
    TableEntry& e = L.e;
    const TmField& f = e.fields[(size_t)fi];
    Cur& c = L.c;
    // ROW_EXT stands for any row outside the table, so for those the id must match too before a
    // field counts as repeated. The search covers the whole file because two names may lead to the
    // same row.
    for (const auto& n : L.named)
        if (n.row == row && n.field == fi && (row != ROW_EXT || n.ext == ext)) {
            fail(c, "a field is listed twice in one row");
            return false;
        }
    L.named.push_back({row, fi, ext});
    const size_t before = L.patch.ops.size();
    bool refused = false;
    auto refuse = [&]() { refused = true; };
    int ch = peek(c);
    if (f.listMax > 0) {
        if (ch == '[') {
            std::vector<int64_t> v;
            std::string problem;
            if (!readArray(L, f, &v, &problem)) return false;
            // A stored list must keep at least one item, so an empty replacement is refused while
            // reading.
            if (problem.empty() && v.empty()) problem = "an empty list";
            if (!problem.empty()) {
                if (problem == kTooMany)
                    fieldRefused(L, rowKey, f.name, "%s (more than %d items)", problem.c_str(), f.listMax);
                else
                    fieldRefused(L, rowKey, f.name, "%s", problem.c_str());
                refuse();
            } else {
                addOp(L, row, fi, ext, OP_REPLACE, 0, std::move(v));
            }
        } else if (ch == '{') {
            c.p++;
            std::vector<int64_t> add, remove;
            bool haveAdd = false, haveRemove = false, bad = false;
            if (peek(c) == '}') {
                c.p++;
                fieldRefused(L, rowKey, f.name, "nothing to add or remove");
                refuse();
            } else {
                ExtKeys seen;
                while (true) {
                    char key[LIST_KEY_MAX + 1];
                    if (!memberKey(c, &seen, key, sizeof key)) return false;
                    const bool isAdd = strcmp(key, "add") == 0, isRemove = strcmp(key, "remove") == 0;
                    if (!isAdd && !isRemove) {
                        if (!skip(c, 2)) return false;
                        static const char* const kEdits[] = {"add", "remove"};
                        char hint[80];
                        extDidYouMean(hint, sizeof hint, key, kEdits, 2);
                        // One line for the field is enough; after it the remaining keys are still
                        // read, so the cursor ends behind the object.
                        if (!bad)
                            fieldRefused(L, rowKey, f.name, "unknown key \"%s\"%s", key,
                                         hint[0] ? hint : " (use \"add\" and \"remove\")");
                        bad = true;
                    } else {
                        (isAdd ? haveAdd : haveRemove) = true;
                        if (peek(c) != '[') {
                            if (!skip(c, 1)) return false;
                            if (!bad) fieldRefused(L, rowKey, f.name, "\"%s\" must be a list", key);
                            bad = true;
                        } else {
                            std::string problem;
                            if (!readArray(L, f, isAdd ? &add : &remove, &problem)) return false;
                            if (!problem.empty() && !bad) {
                                if (problem == kTooMany)
                                    fieldRefused(L, rowKey, f.name, "\"%s\": %s (more than %d items)", key,
                                                 problem.c_str(), f.listMax);
                                else
                                    fieldRefused(L, rowKey, f.name, "\"%s\": %s", key, problem.c_str());
                            }
                            if (!problem.empty()) bad = true;
                        }
                    }
                    const int more = separator(c, '}');
                    if (more < 0) return false;
                    if (more == 0) break;
                }
                if (bad) {
                    refuse();
                } else {
                    // Removal is queued before addition, whatever the order in the file. On [1,
                    // 2], removing 1 and adding 1 and 9 gives [2] and then [2, 1, 9].
                    if (!remove.empty()) addOp(L, row, fi, ext, OP_LIST_REMOVE, 0, std::move(remove));
                    if (!add.empty()) addOp(L, row, fi, ext, OP_LIST_ADD, 0, std::move(add));
                    if (!haveAdd && !haveRemove) {
                        fieldRefused(L, rowKey, f.name, "nothing to add or remove");
                        refuse();
                    }
                }
            }
        } else {
            if (!skip(c, 1)) return false;
            fieldRefused(L, rowKey, f.name, "a list field takes a list, or {\"add\": [...], \"remove\": [...]}");
            refuse();
        }
    } else if (ch == '"') {
        char text[VALUE_MAX + 1];
        if (!str(c, text, sizeof text)) return false;
        if (text[0] == '*' || text[0] == '+' || text[0] == '-') {
            char* end = nullptr;
            const char* digits = text + 1;
            // strtod would skip leading spaces, so a space after the sign is refused first. The
            // check below also wants the number to reach the end of the text: "*1.5" is taken and
            // "+3x" is not.
            double k = *digits && !isspace((uint8_t)*digits) ? strtod(digits, &end) : 0;
            if (!end || *end || !std::isfinite(k) || std::fabs(k) > kBig) {
                fieldRefused(L, rowKey, f.name, "the operation \"%s\" has no valid number", text);
                refuse();
            } else {
                // "-3" becomes an addition of -3, so applying needs no subtraction.
                addOp(L, row, fi, ext, text[0] == '*' ? OP_MUL : OP_ADD, text[0] == '-' ? -k : k);
            }
        } else if (strchr(text, ':') && f.byName) {
            // Names are looked up only when they hold a colon and the field knows names; other
            // text gets the refusal about operations.
            int64_t id = f.byName(text);
            if (id < 0 || id < f.min || id > f.max) {
                fieldRefused(L, rowKey, f.name, "%s", unknownName(text, true).c_str());
                refuse();
            } else {
                addOp(L, row, fi, ext, OP_SET, (double)id);
            }
        } else {
            fieldRefused(L, rowKey, f.name, "a text value must be an operation (\"*k\", \"+k\" or \"-k\"), not \"%s\"",
                         text);
            refuse();
        }
    } else if (ch == '-' || (ch >= '0' && ch <= '9')) {
        double v;
        if (!num(c, &v)) return false;
        // The half on each side only decides which words are used, as fractions are refused next.
        // In a field of 0 to 255, 256 is said to be outside the range, while 255.5 is said not to
        // be a whole number.
        if (v < (double)f.min - 0.5 || v > (double)f.max + 0.5) {
            fieldRefused(L, rowKey, f.name, "%.15g is outside %lld to %lld", v, (long long)f.min, (long long)f.max);
            refuse();
        } else if (v != std::floor(v)) {
            // Every field holds whole numbers: a fraction is a mistake, not a value to round.
            fieldRefused(L, rowKey, f.name, "%.15g is not a whole number", v);
            refuse();
        } else if (f.idOk && !f.idOk((int64_t)v)) {
            fieldRefused(L, rowKey, f.name, "%.15g%s", v, kNotAnId);
            refuse();
        } else {
            addOp(L, row, fi, ext, OP_SET, v);
        }
    } else {
        if (!skip(c, 1)) return false;
        fieldRefused(L, rowKey, f.name, "not a number or an operation");
        refuse();
    }
    if (refused) {
        // Cuts away whatever this field queued, so a refused field leaves no part of itself
        // behind.
        L.patch.ops.resize(before);
        // A row outside the table belongs to someone else, and the table's callback is told that
        // one of its values was refused.
        if (row == ROW_EXT && f.listMax == 0 && e.t.extRejected) e.t.extRejected(ext);
    }
    return true;
}

// One row's object of fields.
bool readRow(Loader& L, const char* rowKey, int row, long ext) {
    Cur& c = L.c;
    if (peek(c) != '{') {
        // A row that is not an object is skipped and noted; true is returned since the file as a
        // whole is still readable.
        if (!skip(c, 1)) return false;
        L.line("%s row \"%s\" rejected: not an object of fields\n", L.path, rowKey);
        return true;
    }
    c.p++;
    if (peek(c) == '}') return c.p++, true;
    ExtKeys seen;
    while (true) {
        char field[KEY_MAX + 1];
        if (!memberKey(c, &seen, field, sizeof field)) return false;
        int fi = -1;
        for (int i = 0; i < L.e.t.nfields; i++)
            if (strcmp(L.e.fields[(size_t)i].name, field) == 0) fi = i;
        if (fi < 0) {
            // The value is consumed first, because the loop expects a comma or a bracket next; the
            // row's other fields still count.
            if (!skip(c, 1)) return false;
            std::vector<const char*> names;
            for (const TmField& f : L.e.fields) names.push_back(f.name);
            char hint[80];
            L.line("%s row \"%s\" field \"%s\" rejected: unknown field%s\n", L.path, rowKey, field,
                   extDidYouMean(hint, sizeof hint, field, names.data(), (int)names.size()));
        } else if (!readField(L, rowKey, row, ext, fi)) {
            return false;
        }
        const int more = separator(c, '}');
        if (more <= 0) return more == 0;
    }
}

bool readRows(Loader& L) {
    Cur& c = L.c;
    TableEntry& e = L.e;
    if (peek(c) != '{') return fail(c, "\"rows\": expected '{'"), false;
    c.p++;
    if (peek(c) == '}') return c.p++, true;
    ExtKeys seen;
    while (true) {
        char key[KEY_MAX + 1];
        if (!memberKey(c, &seen, key, sizeof key)) return false;
        // -2 means not found yet. The key is tried as "*", then as a decimal number, then as a
        // mod's name and last as a key the table claims for itself.
        int row = -2;
        long ext = 0, k = 0;
        if (strcmp(key, "*") == 0) {
            row = ROW_ALL;
        } else if (decimalKey(key, &k)) {
            row = tableFindRow(e, k);
            if (row < 0) row = -2;
        } else if (strchr(key, ':') && e.t.keyByName && !e.fileBacked) {
            int64_t id = e.t.keyByName(key);
            if (id < 0) {
                if (!skip(c, 1)) return false;
                L.line("%s row \"%s\" rejected: %s\n", L.path, key, unknownName(key, false).c_str());
                goto next;
            }
            // The id of a mod's entry may already be a row of the table, and is then treated like
            // any other. Only an id without a row here goes on to the table's extRow.
            row = tableFindRow(e, (long)id);
            if (row < 0 && e.t.extRow && !e.t.extRow((long)id)) {
                // A mod's row of another kind (a weapon in a table of usable items).
                if (!skip(c, 1)) return false;
                L.line("%s row \"%s\" rejected: no row with that key\n", L.path, key);
                goto next;
            }
            if (row < 0) {
                row = ROW_EXT;
                ext = (long)id;
                // Kept with the key as written, so that checkExtRows can find the row again and
                // name it in the log.
                L.patch.extRows.push_back({ext, key});
            }
        } else if (e.t.ownKey && e.t.ownKey(key)) {
            // A key the table claims as its own is passed over without a line in the log.
            if (!skip(c, 1)) return false;
            goto next;
        }
        if (row == -2) {
            if (!skip(c, 1)) return false;
            L.line("%s row \"%s\" rejected: no row with that key\n", L.path, key);
            goto next;
        }
        // Rows outside the table share one number, so they cannot be compared here; a repeat among
        // them is caught field by field in readField.
        if (row != ROW_EXT) {
            for (int seen : L.rowsSeen)
                if (seen == row) {
                    fail(c, "a row key is listed twice");
                    return false;
                }
            L.rowsSeen.push_back(row);
        }
        if (!readRow(L, key, row, ext)) return false;
    next:
        const int more = separator(c, '}');
        if (more <= 0) return more == 0;
    }
}

bool readPatch(Loader& L, const char* text, size_t len) {
    Cur& c = L.c;
    c.p = text;
    c.end = text + len;
    c.err[0] = 0;
    c.at = text;
    c.start = text;
    // Steps over a byte order mark, while start stays at the first byte so that places are counted
    // from there.
    c.p += extBomLength(text, len);
    char expected[KEY_MAX + 8];
    // The format names its table: for a table called "items" the file must say "items-v1", so a
    // patch saved under the wrong name is refused.
    snprintf(expected, sizeof expected, "%s-v1", L.e.name.c_str());
    bool haveFormat = false, haveRows = false;
    // A member that none of the file's keys names, with where it stands: a
    // "format" or "rows" typed wrong is said as such.
    static const char* const kTop[] = {"format", "rows", "notes", "labels", "$schema"};
    char typo[2][KEY_MAX + 1] = {};
    const char* typoAt[2] = {};
    if (peek(c) != '{') return fail(c, "the document: expected '{'"), false;
    c.p++;
    if (peek(c) != '}') {
        ExtKeys seen;
        while (true) {
            char key[KEY_MAX + 1];
            ws(c);
            const char* keyAt = c.p;
            if (!memberKey(c, &seen, key, sizeof key)) return false;
            const bool known = std::any_of(kTop, kTop + 5, [&](const char* k) { return strcmp(k, key) == 0; });
            const char* near = known ? nullptr : extNearest(key, kTop, 5);
            for (int k = 0; k < 2; k++)
                if (near == kTop[k] && !typoAt[k]) {
                    snprintf(typo[k], sizeof typo[k], "%s", key);
                    typoAt[k] = keyAt;
                }
            if (strcmp(key, "format") == 0) {
                char fmt[KEY_MAX + 1];
                ws(c);
                const char* value = c.p;
                if (!str(c, fmt, sizeof fmt)) return false;
                if (strcmp(fmt, expected) != 0) {
                    fail(c, "unknown format \"%s\" (expected \"%s\")", fmt, expected);
                    // str has already moved past the value, so the place is set back to where the
                    // value begins.
                    c.at = value;
                    return false;
                }
                haveFormat = true;
            } else if (strcmp(key, "rows") == 0) {
                haveRows = true;
                // The rows may come before the format. That does no harm, as the operations stay
                // in the loader until the whole document has passed.
                if (!readRows(L)) return false;
            } else if (!skip(c, 1)) {
                return false;
            }
            const int more = separator(c, '}');
            if (more < 0) return false;
            if (more == 0) break;
        }
    } else {
        c.p++;
    }
    ws(c);
    if (c.p != c.end) {
        fail(c, "text after the object");
        return false;
    }
    // The order follows kTop: 0 is the format and 1 is the rows. A misspelled key refuses the file
    // only if the real one is absent; otherwise it is skipped like an unknown member.
    const bool have[2] = {haveFormat, haveRows};
    for (int k = 0; k < 2; k++)
        if (typoAt[k] && !have[k]) {
            c.p = typoAt[k];
            char hint[80];
            fail(c, "unknown key \"%s\"%s", typo[k], extDidYouMean(hint, sizeof hint, typo[k], kTop, 5));
            return false;
        }
    if (!haveFormat) {
        fail(c, "no \"format\" (expected \"%s\")", expected);
        c.at = nullptr;  // a fault of the whole file, at no place in it
        return false;
    }
    return true;
}

// A field of a row that a later mod's patch sets whole after an earlier mod
// changed it: the later one wins, which is said. A change by "+k" or "*k"
// builds on the earlier value, so it is no override.
void sayOverrides(const TableEntry& e) {
    // Suppose mod A sets a field, B adds 1 to it and C sets it again: C is reported over A and
    // over B, as both changes are lost, while B's addition is not reported over A.
    for (size_t later = 1; later < e.patches.size(); later++)
        for (const Op& op : e.patches[later].ops) {
            if (op.kind != OP_SET && op.kind != OP_REPLACE) continue;
            auto touches = [&](const Patch& p, bool whole) {
                return std::any_of(p.ops.begin(), p.ops.end(), [&](const Op& o) {
                    // The rows have to be the same entry, so "*" in one file and a numbered row in
                    // another are not compared with each other.
                    return o.row == op.row && o.field == op.field && (op.row != ROW_EXT || o.ext == op.ext) &&
                           (!whole || o.kind == OP_SET || o.kind == OP_REPLACE);
                });
            };
            // Only the last mod to set it whole wins; the mods before it lose.
            bool setAfter = false;
            for (size_t after = later + 1; after < e.patches.size(); after++)
                setAfter = setAfter || touches(e.patches[after], true);
            if (setAfter) continue;
            for (size_t before = 0; before < later; before++) {
                const Patch& p = e.patches[before];
                // An override needs two different mods and an earlier change of any kind, even an
                // addition.
                if (!touches(p, false) || p.mod == e.patches[later].mod) continue;
                char row[48] = "a row of a mod's own";
                if (op.row >= 0)
                    snprintf(row, sizeof row, "row %ld", keyOf(e.t, origRow(e, op.row), op.row));
                else if (op.row == ROW_ALL)
                    snprintf(row, sizeof row, "row \"*\"");
                else
                    for (const ExtNamed& x : e.patches[later].extRows)
                        if (x.id == op.ext) snprintf(row, sizeof row, "row \"%.40s\"", x.key.c_str());
                char what[MODS_OVERRIDE_TEXT];
                snprintf(what, sizeof what, "tables/%s.json %s \"%s\"", e.name.c_str(), row,
                         e.fields[(size_t)op.field].name);
                modsOverride(what, p.mod, e.patches[later].mod);
            }
        }
}

void loadPatches(TableEntry& e) {
    char rel[KEY_MAX + 8];
    snprintf(rel, sizeof rel, "%s.json", e.name.c_str());
    for (int m = 0; m < modsCount(); m++) {
        char path[1200];
        if (!assetModFile(m, "tables", rel, path, sizeof path)) continue;
        uint8_t* bytes = nullptr;
        size_t len = 0;
        char why[160];
        // A result of 0 or less gives no bytes to read; it is logged only when the reader supplied
        // a reason.
        if (modsReadFile(path, FILE_JSON, &bytes, &len, why, sizeof why) <= 0) {
            if (why[0]) plogLine(kLogTables, "%s rejected: %s\n", path, why);
            continue;
        }
        Loader L{e, path, {}, {}, {}, {}, {}};
        L.patch.mod = m;
        L.patch.path = path;
        const bool ok = readPatch(L, (const char*)bytes, len);
        char place[48] = "";
        // The place has to be worked out before the bytes are freed, as c.at points into them.
        if (!ok && L.c.at) {
            int line = 0, column = 0;
            extTextPlace(bytes, (size_t)(L.c.at - (const char*)bytes), &line, &column);
            snprintf(place, sizeof place, " at line %d, column %d", line, column);
        }
        free(bytes);
        if (!ok) {
            plogLine(kLogTables, "%s rejected: %s%s\n", path, L.c.err[0] ? L.c.err : "not valid JSON", place);
            continue;
        }
        // Printed through "%s" because the text holds names from the file, where a percent sign
        // would otherwise be read as a format.
        for (const std::string& s : L.lines) plogLine(kLogTables, "%s", s.c_str());
        e.patches.push_back(std::move(L.patch));
    }
    // Runs once all the mods are in, since it has to look both backwards and forwards in the load
    // order.
    sayOverrides(e);
}

// ---- the reference file

struct Buf {
    std::string b;
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char tmp[1024];
        va_list ap;
        va_start(ap, fmt);
        int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
        va_end(ap);
        if (n < 0) return;
        if ((size_t)n < sizeof tmp) {
            b.append(tmp, (size_t)n);
            return;
        }
        std::vector<char> big((size_t)n + 1);
        // The first vsnprintf has used up the argument list, so it is started again for the buffer
        // of the right size.
        va_start(ap, fmt);
        vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        b.append(big.data(), (size_t)n);
    }
    void quoted(const char* s) {
        b += '"';
        for (const char* p = s; *p; p++) {
            if ((uint8_t)*p < 0x20) put("\\u%04x", (unsigned)(uint8_t)*p);
            else if (*p == '"' || *p == '\\') b += '\\', b += *p;
            else b += *p;
        }
        b += '"';
    }
};

// Writes the table in the patch format itself, from the stored originals, so the text is the same
// whether or not patches are applied. Notes and labels sit beside the rows under names that
// readPatch knows and skips.
std::string referenceText(const TableEntry& e) {
    const TmTable& t = e.t;
    const char* name = e.name.c_str();
    Buf o;
    o.put("{\n  \"format\": \"%s-v1\",\n  \"notes\": {\n", name);
    char about[900];
    snprintf(about, sizeof about,
             "Reference copy of the original values, written by the port. Editing this file does not change the game: "
             "put your changes in a patch, mods/<mod>/tables/%s.json (same format, only what changes; a number "
             "replaces, \"*k\" multiplies, \"+k\" and \"-k\" add; the key \"*\" is every row).",
             name);
    o.put("    \"about\": ");
    o.quoted(about);
    o.put(",\n    \"key\": ");
    o.quoted(t.keyNote ? t.keyNote : "");
    o.put(",\n    \"when\": ");
    o.quoted(t.whenNote ? t.whenNote : "");
    for (const TmField& f : e.fields) {
        std::string note = f.note ? f.note : "";
        char tail[400];
        if (f.listMax > 0)
            snprintf(tail, sizeof tail,
                     " A list of 1 up to %d numbers, each valid from %lld to %lld (0 ends the list, so it is never an "
                     "element). A patch gives the whole list ([1, 2, 3]) or edits it ({\"remove\": [1], \"add\": [9]}).",
                     f.listMax, (long long)f.min, (long long)f.max);
        else
            snprintf(tail, sizeof tail, " Valid: %lld to %lld.", (long long)f.min, (long long)f.max);
        note += tail;
        o.put(",\n    \"%s\": ", f.name);
        o.quoted(note.c_str());
    }
    o.put("\n  },\n");
    if (t.rowLabel) {
        bool any = false;
        for (int r = 0; r < t.rows; r++) {
            char label[160] = "";
            t.rowLabel(r, label, sizeof label);
            if (!label[0]) continue;
            // The first label also opens the "labels" object, so a table whose rows have no labels
            // gets no empty one.
            o.put(any ? ",\n    \"%ld\": " : "  \"labels\": {\n    \"%ld\": ", keyOf(t, origRow(e, r), r));
            o.quoted(label);
            any = true;
        }
        if (any) o.put("\n  },\n");
    }
    o.put("  \"rows\": {\n");
    for (int r = 0; r < t.rows; r++) {
        const uint8_t* row = origRow(e, r);
        o.put("    \"%ld\": {", keyOf(t, row, r));
        for (int i = 0; i < t.nfields; i++) {
            const TmField& f = e.fields[(size_t)i];
            o.put("%s \"%s\": ", i ? "," : "", f.name);
            if (f.listMax > 0) {
                std::vector<int64_t> l = readList(f, row);
                o.put("[");
                for (size_t k = 0; k < l.size(); k++) o.put(k ? ", %lld" : "%lld", (long long)l[k]);
                o.put("]");
            } else {
                o.put("%lld", (long long)tmGet(&f, row));
            }
        }
        o.put(" }%s\n", r + 1 < t.rows ? "," : "");
    }
    o.put("  }\n}\n");
    return o.b;
}

// ---- registering

int refuseReg(const TmTable* t, const char* why) {
    // Accepts a missing descriptor or name, and returns -1 so that a caller can return the refusal
    // directly.
    plogLine(kLogTables, "table \"%s\" not registered: %s\n", t && t->name ? t->name : "?", why);
    return -1;
}

// Tells whether the set bits form one unbroken run. 0x38 shifts down to 7, and 7 & 8 is 0; 0x28
// shifts down to 5, and 5 & 6 is 4, so it is refused.
bool isRun(uint64_t m) {
    if (!m) return false;
    while (!(m & 1)) m >>= 1;
    return (m & (m + 1)) == 0;
}

// The common end of both ways to register. The checks finish before anything is stored, so a
// refused table leaves no entry; the appliers rely on them and do not repeat them.
int checkAndAdd(TmTable copy, std::vector<uint8_t> orig, bool fileBacked, std::vector<uint8_t> stage) {
    const TmTable* t = &copy;
    if (!t->name || !t->name[0] || t->stride == 0 || t->rows < 1 || t->nfields < 1 || !t->fields)
        return refuseReg(t, "an empty or incomplete descriptor");
    // Leaves room for "-v1" within KEY_MAX: a name of 60 characters makes a format of 63, the
    // longest string readPatch can take there.
    if (strlen(t->name) > KEY_MAX - 3) return refuseReg(t, "an empty or incomplete descriptor");
    if (find(t->name)) return refuseReg(t, "a table with that name is already registered");
    if (t->keyFromRow && t->keyOff + (size_t)width(t->keyType) > t->stride) return refuseReg(t, "the key does not fit the row");
    for (int i = 0; i < t->nfields; i++) {
        const TmField& f = t->fields[i];
        // A list field takes the 8 bytes of its pointer in the row, whatever the type of its
        // items.
        if (!f.name || f.off + (size_t)(f.listMax > 0 ? 8 : width(f.type)) > t->stride || f.min < typeMin(f.type) ||
            f.max < f.min || f.max > typeMax(f.type))
            return refuseReg(t, "a field does not fit the row or its range does not fit its type");
        if (f.mask) {
            const uint64_t typeMask = (uint64_t)typeMax(f.type);
            // tmGet shifts a masked value down and does not extend a sign, so a bit field has to
            // be unsigned, unbroken, inside its type and wide enough for its range. The mask 0x38
            // allows a max of 7.
            if (isSigned(f.type) || !isRun(f.mask) || (f.mask & ~typeMask) || f.listMax != 0 || f.min < 0 ||
                f.max > (int64_t)(f.mask >> shiftOf(f.mask)))
                return refuseReg(t, "a bit field's mask or range does not fit its type");
        }
        if (f.listMax != 0) {
            if (f.listMax > 65536) {
                plogLine(kLogTables, "table \"%s\" not registered: the list \"%s\" declares %d items, the most the engine takes is %d\n",
                         t->name, f.name, f.listMax, 65536);
                return -1;
            }
            if (fileBacked || !t->base || f.listMax < 0 || f.min < 1 || f.off + 8 > t->stride ||
                (f.countOff != TM_NO_COUNT && f.countOff + 4 > t->stride))
                return refuseReg(t, "a list field is not valid (file-backed table, no base, min below 1 or the count or pointer outside the row)");
            // The original lists are checked once here, so that readList later returns their real
            // contents and not the empty list it gives for one it cannot read.
            for (int r = 0; r < t->rows; r++) {
                const uint8_t* row = orig.data() + (size_t)r * t->stride;
                const uint8_t* items = nullptr;
                memcpy(&items, row + f.off, sizeof items);
                const int w = width(f.type);
                if (f.countOff == TM_NO_COUNT) {
                    if (!items) return refuseReg(t, "a list row has no items pointer");
                    int k = 0;
                    while (k <= f.listMax && readRaw(f.type, items + (size_t)k * w) != 0) k++;
                    if (k > f.listMax) return refuseReg(t, "an original list is longer than its listMax");
                } else {
                    int32_t n = 0;
                    memcpy(&n, row + f.countOff, 4);
                    if (n < 0 || n > f.listMax || (n > 0 && !items)) return refuseReg(t, "an original list is longer than its listMax");
                }
            }
        }
    }
    auto e = std::make_unique<TableEntry>();
    e->name = t->name;
    e->fields.assign(t->fields, t->fields + t->nfields);
    e->t = copy;
    // The name and the field array are copied, so the descriptor may be a local variable of the
    // caller. Field names, notes, keys, callbacks and the base are kept as pointers and must
    // outlive the entry.
    e->t.name = e->name.c_str();
    e->t.fields = e->fields.data();
    e->orig = std::move(orig);
    e->fileBacked = fileBacked;
    e->stage = std::move(stage);
    // Set after the move, so that it points at the entry's own bytes.
    if (!e->stage.empty()) e->t.base = e->stage.data();
    // Stays valid after the move below, which hands over the pointer and not the entry.
    TableEntry& ref = *e;
    gEntries.push_back(std::move(e));
    if (!gTableDataDir.empty()) {
        char rel[KEY_MAX + 8];
        snprintf(rel, sizeof rel, "%s.json", ref.name.c_str());
        tmExportFile("tables", rel, referenceText(ref).c_str());
    }
    loadPatches(ref);
    return 0;
}

// ---- applying

// What a validation says of an operation whose result the field's range cuts
// (the key: the row's, or an outside row's).
void sayKept(const Patch& p, const TmField& f, long key, const Op& op, int64_t made, int64_t kept) {
    // The operation is written as the patch gave it: 1.5 as "*1.5", 3 as "+3" and -3 as "-3",
    // where the number brings its own sign.
    char what[64];
    if (op.kind == OP_MUL)
        snprintf(what, sizeof what, "*%.15g", op.val);
    else
        snprintf(what, sizeof what, "%s%.15g", op.val < 0 ? "" : "+", op.val);
    plogLine(kLogTables,
             "%s row %ld field \"%s\": \"%s\" makes %lld, which is outside %lld to %lld; the game keeps %lld and the "
             "rest is ignored\n",
             p.path.c_str(), key, f.name, what, (long long)made, (long long)f.min, (long long)f.max, (long long)kept);
}

// A row a row check refuses, named by the file of the last patch (in load
// order) that reaches original row o: its values are the ones the row ends
// with, and the validation gives the line to its mod.
void sayRowRejected(const TableEntry& e, int o, long key, const char* why) {
    // Pass -1 for a row with no counterpart among the originals; then only patches with "*" can be
    // named. With no match at all the table's name stands in for the path.
    const Patch* last = nullptr;
    for (const Patch& p : e.patches)
        for (const Op& op : p.ops)
            if (op.row == ROW_ALL || (o >= 0 && op.row == o)) last = &p;
    plogLine(kLogTables, "%s row %ld rejected: %s\n", last ? last->path.c_str() : e.name.c_str(), key, why);
}

// The mod's own rows that the patches name, each checked as a row of the
// game is once every patch is on: a row the check refuses is said with the
// file of the last patch that names it, and goes back to what it held before
// the patches (the table's owner is told, when it drops such rows).
void checkExtRows(TableEntry& e) {
    const TmTable& t = e.t;
    if (!t.rowCheck || !t.extRow) return;
    std::vector<long> done;
    // Backwards through the load order, so the first file met for a row is the last that names it;
    // done keeps earlier files from checking it again.
    for (auto p = e.patches.rbegin(); p != e.patches.rend(); ++p)
        for (const ExtNamed& x : p->extRows) {
            if (std::find(done.begin(), done.end(), x.id) != done.end()) continue;
            done.push_back(x.id);
            uint8_t* row = (uint8_t*)t.extRow(x.id);
            const char* why = row ? t.rowCheck(row) : nullptr;
            if (!why) continue;
            plogLine(kLogTables, "%s row \"%s\" rejected: %s\n", p->path.c_str(), x.key.c_str(), why);
            // Only the patched fields were saved, so these are put back one by one; the rest of
            // the row was not touched by the patches.
            for (const ExtOrig& o : e.extOrig)
                if (o.id == x.id) tmSet(&e.fields[(size_t)o.field], row, o.value);
            if (t.extRejected) t.extRejected(x.id);
        }
}

// Works on the value the earlier patches left. A 7 with "*1.5" makes 10.5 and is stored as 11, and
// a later "+1" then gives 12.
void applySingle(const Patch& p, long key, const TmField& f, uint8_t* row, const Op& op, bool withIdOk) {
    const int64_t v = tmGet(&f, row);
    double x = op.kind == OP_SET ? op.val : op.kind == OP_MUL ? op.val * (double)v : op.val + (double)v;
    const int64_t n = roundClamp(x, f);
    // Arithmetic on an id may land on one that does not exist, and the operation is then dropped.
    // A value that is set was already checked while the file was read.
    if (withIdOk && op.kind != OP_SET && f.idOk && !f.idOk(n)) return;
    if (gValidating && op.kind != OP_SET && n != roundHalf(x)) sayKept(p, f, key, op, roundHalf(x), n);
    tmSet(&f, row, n);
}

void applyList(TableEntry& e, int r, int fi, uint8_t* row, const Op& op) {
    const TmField& f = e.fields[(size_t)fi];
    const long key = keyOf(e.t, origRow(e, r), r);
    // The values are copied out before anything is written, because after an earlier patch the row
    // may point into the very buffer that is refilled below.
    std::vector<int64_t> cur = readList(f, row), out;
    const char* what = op.kind == OP_LIST_ADD ? "add" : op.kind == OP_LIST_REMOVE ? "remove" : "replace";
    if (op.kind == OP_REPLACE) {
        out = op.list;
    } else if (op.kind == OP_LIST_ADD) {
        out = cur;
        for (int64_t v : op.list)
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    } else {
        for (int64_t v : cur)
            if (std::find(op.list.begin(), op.list.end(), v) == op.list.end()) out.push_back(v);
    }
    if ((int)out.size() > f.listMax) {
        plogLine(kLogTables, "%s row %ld field \"%s\" %s rejected: more than %d items (%d)\n", e.name.c_str(), key, f.name, what,
                 f.listMax, (int)out.size());
        // The row has not been touched yet, so it keeps the list it had before this operation.
        return;
    }
    if (out.empty()) {
        plogLine(kLogTables, "%s row %ld field \"%s\" %s rejected: no items left\n", e.name.c_str(), key, f.name, what);
        return;
    }
    // One buffer for each row and field: with 5 fields, field 3 of row 2 uses buffer 13.
    std::vector<uint8_t>& buf = e.lists[(size_t)r * (size_t)e.t.nfields + (size_t)fi];
    const int w = width(f.type);
    // Always one slot more than listMax and filled with zeros, so even a full list ends with its
    // 0.
    buf.assign((size_t)(f.listMax + 1) * (size_t)w, 0);
    for (size_t k = 0; k < out.size(); k++) writeRaw(f.type, buf.data() + k * (size_t)w, out[k]);
    // The count and the pointer belong together; a reader that goes by the count would otherwise
    // use the old length on the new items.
    if (f.countOff != TM_NO_COUNT) {
        int32_t n = (int32_t)out.size();
        memcpy(row + f.countOff, &n, 4);
    }
    uint8_t* p = buf.data();
    memcpy(row + f.off, &p, sizeof p);
}

void applyOne(TableEntry& e, const Patch& p, int r, uint8_t* row, const Op& op) {
    const TmField& f = e.fields[(size_t)op.field];
    if (f.listMax > 0) applyList(e, r, op.field, row, op);
    else applySingle(p, keyOf(e.t, row, r), f, row, op, true);
}

// One patch over rows: "*" first (not on the rows this patch names for the
// same field), then named rows, then rows outside the table. rowMap gives the
// place of each original row in `base` (-1: not there).
void applyPatch(TableEntry& e, const Patch& p, uint8_t* base, int nrows, const std::vector<int>& rowMap) {
    for (const Op& op : p.ops) {
        if (op.row != ROW_ALL) continue;
        for (int r = 0; r < nrows; r++) {
            bool named = false;
            // Looks for a numbered row of the same field in this patch. With "*" doubling a price
            // and row 5 setting it to 10, row 5 ends with 10 and is not doubled, wherever the two
            // stand in the file.
            for (const Op& o : p.ops)
                if (o.field == op.field && o.row >= 0 && rowMap[(size_t)o.row] == r) named = true;
            if (!named) applyOne(e, p, r, rowPtr(e, base, r), op);
        }
    }
    for (const Op& op : p.ops) {
        if (op.row < 0) continue;
        const int r = rowMap[(size_t)op.row];
        // A row the buffer does not contain is passed over silently.
        if (r >= 0) applyOne(e, p, r, rowPtr(e, base, r), op);
    }
    for (const Op& op : p.ops) {
        if (op.row != ROW_EXT || !e.t.extRow) continue;
        const TmField& f = e.fields[(size_t)op.field];
        if (f.listMax > 0) continue;
        uint8_t* row = (uint8_t*)e.t.extRow(op.ext);
        if (!row) continue;
        bool saved = false;
        for (const ExtOrig& x : e.extOrig)
            if (x.id == op.ext && x.field == op.field) saved = true;
        // Saved before the first change and not again, so the stored value is the unpatched one
        // even when several patches reach the field.
        if (!saved) e.extOrig.push_back({op.ext, op.field, tmGet(&f, row)});
        applySingle(p, op.ext, f, row, op, false);
    }
}

// A row differs from its original by its values: a list that moved into the
// engine's buffer but holds the same values has not changed.
bool differs(const TableEntry& e, const uint8_t* row, const uint8_t* orig) {
    std::vector<uint8_t> a(row, row + e.t.stride), b(orig, orig + e.t.stride);
    for (const TmField& f : e.fields) {
        if (f.listMax <= 0) continue;
        if (readList(f, row) != readList(f, orig)) return true;
        // The pointers are blanked in both copies, as the values behind them have just been
        // compared; the rest of the row is then compared byte by byte.
        memset(a.data() + f.off, 0, sizeof(void*));
        memset(b.data() + f.off, 0, sizeof(void*));
    }
    return a != b;
}

void logPatched(TableEntry& e, int changed) {
    // Once for each registered table, even if the patches changed no row, so repeated applies do
    // not fill the log.
    if (e.logged) return;
    char who[512];
    tmWho(e.name.c_str(), who, sizeof who);
    plogLine(kLogTables, "%s patched by %s (%d rows)\n", e.name.c_str(), who, changed);
    e.logged = true;
}

}  // namespace

int64_t tmGet(const TmField* f, const void* row) {
    const int64_t raw = readRaw(f->type, (const uint8_t*)row + f->off);
    if (!f->mask) return raw;
    // With the mask 0x38, the byte 0x2A keeps 0x28 and shifts down to 5.
    return (int64_t)(((uint64_t)raw & f->mask) >> shiftOf(f->mask));
}

void tmSet(const TmField* f, void* row, int64_t v) {
    uint8_t* p = (uint8_t*)row + f->off;
    if (!f->mask) {
        writeRaw(f->type, p, v);
        return;
    }
    const uint64_t raw = (uint64_t)readRaw(f->type, p);
    // The bits outside the mask belong to other fields and are kept: storing 2 under 0x38 in the
    // byte 0x2A gives 0x12. A value too wide for the mask loses its high bits instead of spilling
    // over.
    writeRaw(f->type, p, (int64_t)((raw & ~f->mask) | (((uint64_t)v << shiftOf(f->mask)) & f->mask)));
}

long tmRowKey(const TmTable* t, const void* row, int r) { return keyOf(*t, (const uint8_t*)row, r); }

TmTable tmTableOf(const char* name, void* base, size_t stride, int rows, const char* keyNote, const char* whenNote,
                  const TmField* fields, int nfields) {
    // Zeroed first, so what the arguments do not cover is off: no key list, no callbacks, and keys
    // that are the row numbers from 0.
    TmTable t{};
    t.name = name;
    t.base = base;
    t.stride = stride;
    t.rows = rows;
    t.keyNote = keyNote;
    t.whenNote = whenNote;
    t.fields = fields;
    t.nfields = nfields;
    return t;
}

void tmClear() {
    // Frees the list buffers that patched rows may point to and the names tmTableName returned, so
    // neither may be used afterwards.
    gEntries.clear();
    gEntries.shrink_to_fit();
}

void tmInit(const char* dataDir) {
    tmClear();
    // Must be set before tables are registered, since the reference files are written at that
    // moment. A path of 1024 characters or more counts as none.
    gTableDataDir = dataDir && strlen(dataDir) < 1024 ? dataDir : "";
}

int tmRegister(const TmTable* t) {
    if (!t) return refuseReg(t, "an empty or incomplete descriptor");
    std::vector<uint8_t> orig, stage;
    if (!t->rowAt) {
        if (!t->base || t->rows < 1 || t->stride == 0) return refuseReg(t, "an empty or incomplete descriptor");
        // The rows as they stand now become the originals, so a table has to be registered before
        // anything alters it.
        orig.assign((const uint8_t*)t->base, (const uint8_t*)t->base + (size_t)t->rows * t->stride);
    } else {
        // Rows in separate places need an explicit key list, and below they are refused if they
        // hold list fields.
        if (t->rows <= 0 || t->stride == 0 || t->keyFromRow || t->keyBase || !t->keys) return -1;
        for (int i = 0; i < t->nfields; i++)
            if (t->fields && t->fields[i].listMax) return -1;
        stage.resize((size_t)t->rows * t->stride);
        for (int r = 0; r < t->rows; r++) {
            const void* row = t->rowAt(r);
            if (!row) return -1;
            memcpy(stage.data() + (size_t)r * t->stride, row, t->stride);
        }
        orig = stage;
    }
    return checkAndAdd(*t, std::move(orig), false, std::move(stage));
}

int tmRegisterFile(const TmTable* t, const uint8_t* bytes, size_t len) {
    if (!t || !bytes || t->stride == 0 || t->rowAt || t->keys) return -1;
    int rows = 0;
    if (t->keyFromRow) {
        if (t->keyOff + (size_t)width(t->keyType) > t->stride) return refuseReg(t, "the key does not fit the row");
        // Counts whole rows up to the first key of 0 or the end of the bytes: with a stride of 8,
        // 20 bytes hold at most 2 rows. The length is tested first, so the key is not read past
        // the end.
        while ((size_t)(rows + 1) * t->stride <= len && readRaw(t->keyType, bytes + (size_t)rows * t->stride + t->keyOff) != 0)
            rows++;
    } else {
        if (t->rows <= 0) return -1;
        rows = (int)std::min<size_t>((size_t)t->rows, len / t->stride);
    }
    TmTable copy = *t;
    // The bytes serve only as the original copy. The buffer to patch is handed to tmPatchBuffer
    // each time.
    copy.base = nullptr;
    copy.rows = rows;
    std::vector<uint8_t> orig(bytes, bytes + (size_t)rows * t->stride);
    return checkAndAdd(copy, std::move(orig), true, {});
}

// Returns the number of rows that differ from their originals, 0 for a table without patches,
// which is left untouched, and -1 for an unknown or file-backed one.
int tmApply(const char* name) {
    TableEntry* e = find(name);
    if (!e || e->fileBacked) return -1;
    if (e->patches.empty()) return 0;
    const TmTable& t = e->t;
    // Sized once, because rows patched by an earlier call may still point into these buffers.
    if (e->lists.empty()) e->lists.resize((size_t)t.rows * (size_t)t.nfields);
    uint8_t* base = (uint8_t*)t.base;
    // Starting again from the originals makes a repeated call give the same result: 10 under "*2"
    // is 20 each time and not 40. Other changes made to the table since registration are
    // overwritten too.
    memcpy(base, e->orig.data(), e->orig.size());
    if (t.extRow)
        for (const ExtOrig& x : e->extOrig)
            if (uint8_t* row = (uint8_t*)t.extRow(x.id)) tmSet(&e->fields[(size_t)x.field], row, x.value);
    std::vector<int> rowMap((size_t)t.rows);
    for (int r = 0; r < t.rows; r++) rowMap[(size_t)r] = r;
    for (const Patch& p : e->patches) applyPatch(*e, p, base, t.rows, rowMap);
    // After the last patch, as a row is judged by the values it ends with; one patch may break a
    // rule that a later one mends.
    checkExtRows(*e);
    int changed = 0;
    for (int r = 0; r < t.rows; r++) {
        uint8_t* row = rowPtr(*e, base, r);
        if (t.rowCheck) {
            if (const char* why = t.rowCheck(row)) {
                sayRowRejected(*e, r, keyOf(t, origRow(*e, r), r), why);
                // The whole row goes back, with its original list pointers, so a refused row does
                // not count as changed below.
                memcpy(row, origRow(*e, r), t.stride);
            }
        }
        if (differs(*e, row, origRow(*e, r))) changed++;
        // For rows in separate places the work was done in the stage, and this copy is what makes
        // it reach the game.
        if (t.rowAt)
            if (void* place = t.rowAt(r)) memcpy(place, row, t.stride);
    }
    logPatched(*e, changed);
    return changed;
}

void tmSetValidating(int on) { gValidating = on != 0; }

// Patches the bytes as they stand and does not go back to the originals, so each call needs a
// freshly loaded buffer: a second call on the same one would apply "*2" twice.
int tmPatchBuffer(const char* name, uint8_t* buf, size_t len) {
    TableEntry* e = find(name);
    if (!e || !e->fileBacked || !buf) return -1;
    if (e->patches.empty()) return 0;
    const TmTable& t = e->t;
    int rows = 0;
    if (t.keyFromRow) {
        while ((size_t)(rows + 1) * t.stride <= len && readRaw(t.keyType, buf + (size_t)rows * t.stride + t.keyOff) != 0)
            rows++;
    } else {
        rows = (int)std::min<size_t>((size_t)t.rows, len / t.stride);
    }
    if (rows == 0) {
        logPatched(*e, 0);
        return 0;
    }
    // Kept to count the changed rows and to take back a refused one.
    std::vector<uint8_t> copy(buf, buf + (size_t)rows * t.stride);
    // Original rows by their key among the buffer's rows.
    std::vector<int> rowMap((size_t)t.rows, -1);
    // The buffer may hold its rows in another order or number than the registered file. If key 7
    // was row 3 and is now row 5, rowMap[3] is 5 and operations on row 3 go there.
    for (int o = 0; o < t.rows; o++) {
        const long key = keyOf(t, origRow(*e, o), o);
        for (int r = 0; r < rows; r++)
            if (keyOf(t, buf + (size_t)r * t.stride, r) == key) {
                rowMap[(size_t)o] = r;
                break;
            }
    }
    for (const Patch& p : e->patches) applyPatch(*e, p, buf, rows, rowMap);
    int changed = 0;
    for (int r = 0; r < rows; r++) {
        uint8_t* row = buf + (size_t)r * t.stride;
        const uint8_t* was = copy.data() + (size_t)r * t.stride;
        if (t.rowCheck) {
            if (const char* why = t.rowCheck(row)) {
                // Turns the buffer's place back into the original's, which is how the operations
                // name their rows.
                const auto o = std::find(rowMap.begin(), rowMap.end(), r);
                sayRowRejected(*e, o == rowMap.end() ? -1 : (int)(o - rowMap.begin()), keyOf(t, row, r), why);
                // The old row is put back only if it passes the check itself; otherwise the
                // patched row stays.
                if (!t.rowCheck(was)) memcpy(row, was, t.stride);
            }
        }
        if (memcmp(row, was, t.stride) != 0) changed++;
    }
    logPatched(*e, changed);
    return changed;
}

int tmPatchCount(const char* name) {
    TableEntry* e = find(name);
    return e ? (int)e->patches.size() : 0;
}

// The pointer leads into the engine's own copy and is valid until tmClear. It is null for an
// unknown table or key.
const void* tmOriginalRow(const char* name, long key) {
    TableEntry* e = find(name);
    if (!e) return nullptr;
    const int r = tableFindRow(*e, key);
    return r < 0 ? nullptr : origRow(*e, r);
}

namespace {

// Whether an operation changes the row of key: by it, by "*" or as a mod's row.
bool reaches(const TableEntry& e, const Op& op, long key) {
    return op.row == ROW_ALL || (op.row == ROW_EXT && op.ext == key) ||
           (op.row >= 0 && keyOf(e.t, origRow(e, op.row), op.row) == key);
}

// The patches (by place, in load order) that give the row of key the values
// it ends with: for each field, the last that sets it and those after it that
// change what it set (by a factor, an addition, a list's add or remove). All
// the table's patches when key is null.
std::vector<size_t> giversOf(const TableEntry& e, const long* key) {
    // Kept per field because a set makes earlier patches irrelevant for that field alone. If patch
    // 0 sets a price, 1 sets it again and 2 adds to it, the price comes from 1 and 2.
    std::vector<std::vector<size_t>> byField(e.fields.size());
    std::vector<size_t> all;
    for (size_t i = 0; i < e.patches.size(); i++) {
        if (!key) all.push_back(i);
        for (const Op& op : e.patches[i].ops) {
            if (!key || op.field < 0 || (size_t)op.field >= byField.size() || !reaches(e, op, *key)) continue;
            std::vector<size_t>& g = byField[(size_t)op.field];
            if (op.kind == OP_SET || op.kind == OP_REPLACE) g.clear();
            if (std::find(g.begin(), g.end(), i) == g.end()) g.push_back(i);
        }
    }
    for (const std::vector<size_t>& g : byField) all.insert(all.end(), g.begin(), g.end());
    // A patch may have given several fields, so the lists are merged, sorted back into load order
    // and freed of repeats.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// The mods of those patches into out ("mods/a, mods/b", cut to cap); how many.
int whoOf(const char* name, const long* key, char* out, size_t cap) {
    if (out && cap) out[0] = 0;
    const TableEntry* e = find(name);
    if (!e) return 0;
    const std::vector<size_t> givers = giversOf(*e, key);
    std::string s;
    for (size_t i : givers) {
        const char* mod = modsNameOf(e->patches[i].mod);
        s += s.empty() ? "mods/" : ", mods/";
        s += mod ? mod : "?";
    }
    if (out && cap) snprintf(out, cap, "%s", s.c_str());
    // The full number of patches, even when the text was cut to fit or no buffer was given.
    return (int)givers.size();
}

}  // namespace

int tmWho(const char* name, char* out, size_t cap) { return whoOf(name, nullptr, out, cap); }

int tmWhoRow(const char* name, long key, char* out, size_t cap) { return whoOf(name, &key, out, cap); }

int tmTableCount() { return (int)gEntries.size(); }

// The text belongs to the entry and is gone after tmClear; a number out of range gives null.
const char* tmTableName(int i) { return i >= 0 && i < (int)gEntries.size() ? gEntries[(size_t)i]->name.c_str() : nullptr; }

void tmExportFile(const char* folder, const char* rel, const char* text) {
    // Without a data folder nothing is exported, and the call returns quietly.
    if (gTableDataDir.empty() || !folder || !rel || !text) return;
    const std::string dir = gTableDataDir + "/" + folder;
    const std::string man = dir + "/manifest.json";
    ExpManifest em{};
    // The manifest is opened before the sink that uses it and saved after the file has been put,
    // then freed.
    expManOpen(&em, kLogTables, man.c_str(), folder);
    ExpSink sink;
    expSinkInPlace(&sink, kLogTables, dir.c_str(), &em, nullptr);
    expPut(&sink, rel, text, strlen(text));
    expManSave(&em, 1);
    expManFree(&em);
}
