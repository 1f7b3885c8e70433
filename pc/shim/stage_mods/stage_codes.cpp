// Event scripts of the stage data as named JSON arrays and back, the text
// buffer the stage JSON writers share, and the name tables.
#include "pc/stage_codes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/ext_json.h"
#include "pc/stage_codes_internal.h"

// Converts event scripts between flat 16-bit words and JSON arrays of named commands, and supplies
// the growing text buffer and the name lookups used along the way. The first word of a command
// holds its kind in the high byte and its sub in the low byte. This table gives the length for
// that pair, counting the first word, and walking, writing and parsing a script all rely on it.
// Text goes into a ScBuf whose bad flag sticks, so a writer can issue many pieces and check once
// at the end. Parsing builds a fresh word array and hands it over only when the whole script is
// accepted.
const ScriptCmd CMDS[SC_CMD_COUNT] = {
    {1, 0, 4, "place"},    {1, 1, 4, "pose"},     {1, 2, 5, "walk"},      {2, 0, 5, "talk"},
    {3, 0, 2, "wait"},     {3, 1, 1, "wait-box"}, {3, 2, 2, "wait-walk"}, {3, 3, 2, "wait-anim"},
    {3, 4, 5, "leave"},    {6, 0, 3, "follow"},   {6, 1, 4, "look-at"},
};

namespace {

const char* const SLOT_NAMES[14] = {"exit",  "climb-up", "climb-down", "drop",  "depth",      "map",    "gauge",
                                    "event", "warp-1",   "warp-0",     "slide", "stop-slide", "launch", "launch-out"};
const char* const ACT_NAMES[7] = {"give-money", "take-money",   "set-progress", "warp",
                                  "sound",      "start-battle", "run-event"};
const char* const SOUND_NAMES[12] = {"select",       "cancel", "cursor",   "menu-open", "menu-close", "menu-move",
                                     "menu-confirm", "count",  "recovery", "teleport",  "win-jingle", "inn-jingle"};
const char* const CMP_NAMES[6] = {"==", "!=", ">=", ">", "<=", "<"};

// A pose whose first argument is above this is a stage-defined command.
const int POSE_COMMAND_FIRST = 800;

// Any other high byte, such as 0, 4 or 5, makes the word an end word. The parser uses the same
// test to refuse an "end" that would read back as a command.
int isCommandKind(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6; }

// The row of a first word, or of its kind's sub 0 when the sub has none;
// null for an end word. *known tells whether the sub has its own row.
const ScriptCmd* commandOf(uint16_t word, int* known) {
    const int kind = word >> 8, sub = word & 0xFF;
    const ScriptCmd* first = nullptr;
    *known = 0;
    // 0x0107 has kind 1 but no row for sub 7, so the caller gets the 4-word "place" row with
    // *known at 0. The length is then usable but the row's name is not.
    if (!isCommandKind(kind)) return nullptr;
    for (const ScriptCmd& c : CMDS) {
        if (c.kind != kind) continue;
        if (c.sub == sub) {
            *known = 1;
            return &c;
        }
        if (c.sub == 0) first = &c;
    }
    return first;
}

// The match is exact and case-sensitive. A miss or a null name gives -1, which the lookups for
// 1-based tables turn into 0 by adding one.
int byName(const char* const* names, int count, const char* name) {
    if (!name) return -1;
    for (int i = 0; i < count; i++)
        if (strcmp(names[i], name) == 0) return i;
    return -1;
}

// The command name nearest to one typed wrong, or null.
const char* nearestCommand(const char* name) {
    // These three words are accepted by the parser but have no row in the command table, so they
    // are added by hand and the array is three larger than the table.
    const char* names[SC_CMD_COUNT + 3] = {"command", "end", "raw"};
    int n = 3;
    for (const ScriptCmd& c : CMDS) names[n++] = c.name;
    return extNearest(name, names, n);
}

void putWord(ScBuf* buf, uint16_t w) { scPrintf(buf, "\"0x%04X\"", w); }

// Must hold before v[0].str is read. The order of the tests keeps v[0] untouched for an empty
// array.
int isStringHead(const ExtJson* e) { return e->t == EXT_ARRAY && e->n >= 1 && e->v[0].t == EXT_STRING; }

}  // namespace

// The "0x" prefix is optional but at least one digit must follow it. *v is written only on
// success, so a caller's default survives a refusal.
int scParseHex(const char* s, uint32_t max, uint32_t* v) {
    if (!s) return 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    uint32_t r = 0;
    int digits = 0;
    for (; *s; s++, digits++) {
        const char c = *s;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // A ninth digit is refused before the shift, so r cannot lose high bits and the later test
        // against max sees the true value.
        if (d < 0 || digits >= 8) return 0;
        r = r << 4 | (uint32_t)d;
    }
    if (digits == 0 || r > max) return 0;
    *v = r;
    return 1;
}

// Always returns -1, so a caller can report and fail in one statement. A long message is cut to
// errCap, and a null err drops the text.
int scFail(char* err, size_t errCap, const char* fmt, ...) {
    if (err && errCap) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(err, errCap, fmt, ap);
        va_end(ap);
    }
    return -1;
}

namespace {

// Room for `more` bytes and the ending zero after what the text holds.
bool scRoom(ScBuf* buf, size_t more) {
    // The lengths are kept as int, so a text that would pass that range marks the buffer bad
    // before anything is allocated.
    if ((size_t)buf->n + more + 1 > (size_t)0x7FFFFFFF) {
        buf->bad = 1;
        return false;
    }
    const size_t need = (size_t)buf->n + more + 1;
    if (need <= (size_t)buf->cap) return true;
    // Doubling keeps the number of reallocations low. With 1000 bytes held and 200 more wanted,
    // need is 1201 and a capacity of 1024 becomes 2048.
    size_t cap = buf->cap ? (size_t)buf->cap : 1024;
    while (cap < need) cap *= 2;
    if (cap > (size_t)0x7FFFFFFF) cap = (size_t)0x7FFFFFFF;
    // The result goes to a separate pointer because a failed realloc leaves the old block alive.
    // buf->b still owns it, and scFree can release it.
    char* grown = (char*)realloc(buf->b, cap);
    if (!grown) {
        buf->bad = 1;
        return false;
    }
    buf->b = grown;
    buf->cap = (int)cap;
    return true;
}

void scPut(ScBuf* buf, const char* text, size_t n) {
    if (buf->bad || !scRoom(buf, n)) return;
    memcpy(buf->b + buf->n, text, n);
    buf->n += (int)n;
    buf->b[buf->n] = 0;
}

}  // namespace

void scPrintf(ScBuf* buf, const char* fmt, ...) {
    if (!buf || buf->bad) return;
    // Formatted straight into the spare room, and once more only when it
    // did not fit: a stage's document is thousands of short pieces, and the
    // start-up writes every stage's document to see which setups vary.
    if (!buf->b && !scRoom(buf, 0)) return;
    const size_t spare = (size_t)(buf->cap - buf->n);
    va_list ap;
    va_start(ap, fmt);
    const int k = vsnprintf(buf->b + buf->n, spare, fmt, ap);
    va_end(ap);
    if (k < 0) {
        buf->b[buf->n] = 0;
        buf->bad = 1;
        return;
    }
    // k excludes the ending zero, so 10 characters do not fit in 10 spare bytes. The partial text
    // is cut off first, so a failure to grow leaves the earlier text whole.
    if ((size_t)k >= spare) {
        buf->b[buf->n] = 0;
        if (!scRoom(buf, (size_t)k)) return;
        // The first vsnprintf used up the argument list, so it has to be started again for the
        // second pass.
        va_start(ap, fmt);
        vsnprintf(buf->b + buf->n, (size_t)k + 1, fmt, ap);
        va_end(ap);
    }
    buf->n += k;
}

void scPutEsc(ScBuf* buf, const char* text) {
    if (!buf || !text) return;
    for (const char* p = text; *p;) {
        // Plain characters go in runs, found by the library's scan and
        // copied whole.
        static const char kEscaped[] =
            "\"\\\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
            "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";
        // A run ends at a quote, a backslash, a control character or the ending zero. Bytes from
        // 0x80 up are not in the set, so UTF-8 text is copied unchanged.
        const size_t run = strcspn(p, kEscaped);
        if (run) {
            scPut(buf, p, run);
            p += run;
            continue;
        }
        const unsigned char c = (unsigned char)*p++;
        if (c == '"' || c == '\\') scPrintf(buf, "\\%c", c);
        else if (c == '\n') scPut(buf, "\\n", 2);
        else scPrintf(buf, "\\u00%02x", c);
    }
}

void scFree(ScBuf* buf) {
    if (!buf) return;
    free(buf->b);
    // Zeroing also clears the bad flag and the capacity, so the buffer can be used again and
    // starts with a new block.
    memset(buf, 0, sizeof *buf);
}

// Slot types and acts count from 1, and 0 stands for an unknown name. Sounds and comparisons count
// from 0 and use -1 for it.
const char* scSlotTypeName(int type) { return type >= 1 && type <= 14 ? SLOT_NAMES[type - 1] : nullptr; }
int scSlotTypeByName(const char* name) { return byName(SLOT_NAMES, 14, name) + 1; }
const char* scActName(int kind) { return kind >= 1 && kind <= 7 ? ACT_NAMES[kind - 1] : nullptr; }
int scActByName(const char* name) { return byName(ACT_NAMES, 7, name) + 1; }
const char* scSoundName(int index) { return index >= 0 && index < 12 ? SOUND_NAMES[index] : nullptr; }
int scSoundByName(const char* name) { return byName(SOUND_NAMES, 12, name); }
const char* scCmpName(int index) { return index >= 0 && index < 6 ? CMP_NAMES[index] : nullptr; }
int scCmpByName(const char* name) { return byName(CMP_NAMES, 6, name); }

int scModNameValid(const char* name) {
    if (!name) return 0;
    const char* colon = strchr(name, ':');
    const size_t len = strlen(name);
    // Both sides of the first colon must be non-empty. A second colon fails in the last loop,
    // which has no colon in its set and also refuses capitals: "Mod.a:room/left" passes, "a:b:c"
    // does not.
    if (!colon || colon == name || !colon[1] || len > 120) return 0;
    for (const char* p = name; p < colon; p++) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_'))
            return 0;
    }
    for (const char* p = colon + 1; *p; p++) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c == '_')) return 0;
    }
    return 1;
}

// Counts the words up to and including the end word: {0x0300, 30, 0} gives 2 + 1 = 3. A negative
// avail means no limit, so the words must then really contain an end word.
int scScriptLength(const uint16_t* words, int avail) {
    if (!words || avail == 0) return 0;
    int i = 0, known;
    for (;;) {
        if (avail > 0 && i >= avail) return avail;
        const ScriptCmd* c = commandOf(words[i], &known);
        if (!c) return i + 1;
        // A command that would run past the limit counts as filling the rest, which keeps the
        // result within avail.
        if (avail > 0 && c->words > avail - i) return avail;
        i += c->words;
    }
}

int scScriptTalks(const uint16_t* words, int n, int* offsets, int max) {
    int count = 0, known;
    for (int i = 0; words && i < n;) {
        const ScriptCmd* c = commandOf(words[i], &known);
        if (!c || c->words > n - i) break;
        if (known && c->kind == 2 && c->sub == 0) {
            // The count goes on after offsets is full, so the result can exceed max and tells the
            // caller how much room is needed. A null offsets just counts.
            if (offsets && count < max) offsets[count] = i;
            count++;
        }
        i += c->words;
    }
    return count;
}

int scScriptToJson(const uint16_t* words, int n, ScBuf* buf) {
    if (!buf || n < 0 || (!words && n > 0)) return -1;
    scPrintf(buf, "[");
    int i = 0, known;
    while (i < n) {
        const uint16_t w = words[i];
        const ScriptCmd* c = commandOf(w, &known);
        if (i) scPrintf(buf, ", ");
        if (!c) {
            if (w == 0) scPrintf(buf, "[\"end\"]");
            else {
                scPrintf(buf, "[\"end\", ");
                putWord(buf, w);
                scPrintf(buf, "]");
            }
            i++;
            break;
        }
        if (c->words > n - i) {
            // A command cut short throws away the whole text of the buffer, including anything
            // written before this script. The bad flag then blocks further writes until it is
            // cleared.
            if (buf->b) buf->b[0] = 0;
            buf->n = 0;
            buf->bad = 1;
            return -1;
        }
        if (!known) {
            // The full word is kept in hex because its sub has no name. Parsing "raw" uses the
            // same sub 0 length, so the words come back unchanged.
            scPrintf(buf, "[\"raw\", ");
            putWord(buf, w);
        } else {
            // Reading words[i + 1] is fine here because the length check above has passed. The
            // signed cast makes 0x8000 and up negative, so those ids stay "pose".
            const int command = c->kind == 1 && c->sub == 1 && (int16_t)words[i + 1] >= POSE_COMMAND_FIRST;
            scPrintf(buf, "[\"%s\"", command ? "command" : c->name);
        }
        for (int k = 1; k < c->words; k++) scPrintf(buf, ", %d", (int16_t)words[i + k]);
        scPrintf(buf, "]");
        i += c->words;
    }
    scPrintf(buf, "]");
    if (buf->bad) return -1;
    // Words left over after the end word make the result -1, although the text written so far
    // stays in the buffer.
    return i < n ? -1 : 0;
}

int scScriptFromJson(const ExtJson* v, uint16_t** out, int* n, char* err, size_t errCap) {
    if (!out || !n) return scFail(err, errCap, "out of memory");
    *out = nullptr;
    *n = 0;
    if (!v || v->t != EXT_ARRAY || v->n == 0)
        return scFail(err, errCap, "a script must be a non-empty array of commands ending with [\"end\"]");
    uint16_t* words = nullptr;
    int count = 0, ended = 0;
    // Every command is at most 5 words, so one bound covers the whole array.
    words = (uint16_t*)malloc(sizeof(uint16_t) * 5 * (size_t)v->n);
    if (!words) return scFail(err, errCap, "out of memory");
    int rc = 0;
    for (int k = 0; k < v->n && rc == 0; k++) {
        const ExtJson* e = &v->v[k];
        if (!isStringHead(e)) {
            rc = scFail(err, errCap, "command %d is not [\"name\", ...]", k);
            break;
        }
        const char* name = e->v[0].str;
        uint32_t word = 0;
        if (strcmp(name, "end") == 0) {
            if (e->n > 2 || (e->n == 2 && (e->v[1].t != EXT_STRING || !scParseHex(e->v[1].str, 0xFFFF, &word))))
                rc = scFail(err, errCap, "command %d: [\"end\", \"0xHHHH\"] takes one hex word", k);
            else if (isCommandKind((int)(word >> 8)))
                rc = scFail(err, errCap, "command %d: that word is a command, not an end", k);
            else if (k != v->n - 1)
                rc = scFail(err, errCap, "command %d: \"end\" must be the last command", k);
            else {
                words[count++] = (uint16_t)word;
                ended = 1;
            }
            continue;
        }
        int first = 1, known;
        const ScriptCmd* c = nullptr;
        if (strcmp(name, "raw") == 0) {
            if (e->n < 2 || e->v[1].t != EXT_STRING || !scParseHex(e->v[1].str, 0xFFFF, &word) ||
                !(c = commandOf((uint16_t)word, &known))) {
                rc = scFail(err, errCap, "command %d: [\"raw\", \"0xHHHH\", ...] takes the hex word of a known kind", k);
                continue;
            }
            first = 2;
        } else {
            // "command" and "pose" share one row and one first word, 0x0101. Only the id tells
            // them apart, and that is checked once the arguments are known to be numbers.
            const char* look = strcmp(name, "command") == 0 ? "pose" : name;
            for (const ScriptCmd& row : CMDS)
                if (strcmp(row.name, look) == 0) c = &row;
            if (!c) {
                char hint[80];
                rc = scFail(err, errCap, "command %d: unknown name \"%s\"%s", k, name,
                            extYouMean(hint, sizeof hint, nearestCommand(name)));
                continue;
            }
            word = (uint32_t)(c->kind << 8 | c->sub);
        }
        // The name, and for "raw" the hex word too, are not arguments. A talk has 5 words, so it
        // needs 4 arguments: 5 elements by name, 6 as "raw".
        if (e->n - first != c->words - 1) {
            rc = scFail(err, errCap, "command %d (\"%s\") takes %d arguments", k, name, c->words - 1);
            continue;
        }
        words[count] = (uint16_t)word;
        for (int a = 0; a < c->words - 1 && rc == 0; a++) {
            const ExtJson* arg = &e->v[first + a];
            char shown[64];
            if (arg->t != EXT_NUMBER || !extWhole(arg->num, -32768, 65535))
                rc = scFail(err, errCap,
                            "command %d (\"%s\"): the arguments must be whole numbers from -32768 to 65535, not %s", k,
                            name, extShown(shown, sizeof shown, arg));
            else words[count + 1 + a] = (uint16_t)(int32_t)arg->num;
        }
        if (rc) continue;
        // "raw" skips this check, so it can carry any pose id. An id above 32767 counts as "pose",
        // matching the signed reading in scScriptToJson.
        if (first == 1 && c->kind == 1 && c->sub == 1) {
            const double id = e->v[1].num;
            const int isCommand = id >= POSE_COMMAND_FIRST && id <= 32767;
            if (strcmp(name, "command") == 0 && !isCommand)
                rc = scFail(err, errCap, "command %d (\"command\"): the id must be 800 or more", k);
            else if (strcmp(name, "pose") == 0 && isCommand)
                rc = scFail(err, errCap, "command %d (\"pose\"): an id of 800 or more is a \"command\"", k);
        }
        count += c->words;
    }
    if (rc == 0 && !ended) rc = scFail(err, errCap, "the script does not end with [\"end\"]");
    // Every failure after the allocation ends up here, so the array is freed in one place and the
    // caller keeps the null and zero set at the start. On success the caller owns the array and
    // must free it.
    if (rc) {
        free(words);
        return -1;
    }
    *out = words;
    *n = count;
    return 0;
}
