/*
 * Decides which log channels are on and writes their lines to stderr. The environment is read
 * once, by the first query or settings change, and kept apart from the settings' level and list;
 * the higher level wins, while a channel list in the environment replaces the settings' one. Older
 * per-channel switches bypass both. Callers ask plogOn first, since the writing functions check
 * nothing themselves.
 */
#include "pc/plog.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// The highest level that any source asks for, or -1 until the environment has been read.
int plogMax = -1;

namespace {

struct LegacySwitch {
    const char* channel;
    const char* variable;
    bool on;
};

LegacySwitch gLegacy[] = {
    {"tables", "QZK_TABLE_TRACE", false},  {"files", "QZK_FS_TRACE", false},
    {"images", "QZK_IMG_TRACE", false},    {"stage", "QZK_STAGE_TIMING", false},
    {"memcard", "QZK_MEMCARD_TRACE", false}, {"text", "QZK_TEXT_TRACE", false},
    {"battle", "QZK_BATTLE_EVENT_LOG", false},
};

bool gEnvRead = false;
int gEnvLevel = 0;
char gEnvChannels[256];
bool gEnvChannelsPresent = false;
int gSettingsLevel = 0;
char gSettingsChannels[256];

// Only the first character counts: "01" is off, while "no" is on.
bool switchOn(const char* value) { return value && value[0] && value[0] != '0'; }

void copyList(char* dst, const char* src) {
    if (!src) src = "";
    // strncpy adds no NUL when the source fills all 255 bytes, so the last byte is set by hand;
    // dst must hold 256.
    strncpy(dst, src, 255);
    dst[255] = 0;
}

void recomputeMax() {
    int m = gEnvLevel > gSettingsLevel ? gEnvLevel : gSettingsLevel;
    // One old switch lifts the maximum to 2, or plogOn's early exit would turn its channel away.
    for (const LegacySwitch& s : gLegacy)
        if (s.on) m = 2;
    plogMax = m;
}

void readEnvironment() {
    if (gEnvRead) return;
    gEnvRead = true;
    gEnvLevel = 0;
    int parsed = plogParseLevel(getenv("QZK_LOG"));
    if (parsed > 0) gEnvLevel = parsed;
    // Reached when QZK_LOG is missing, not understood or off.
    if (parsed <= 0 && switchOn(getenv("QZK_MOD_LOG"))) gEnvLevel = 1;
    const char* channels = getenv("QZK_LOG_CHANNELS");
    // Presence is kept apart from content: a variable set but empty still overrides the settings'
    // list, and then lists every channel.
    gEnvChannelsPresent = channels != nullptr;
    copyList(gEnvChannels, channels);
    for (LegacySwitch& s : gLegacy) s.on = switchOn(getenv(s.variable));
    recomputeMax();
}

// An empty list, or one of only separators, lists every channel.
bool listed(const char* list, const char* channel) {
    bool anyName = false;
    const char* p = list;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == ',') p++;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ',') p++;
        const char* end = p;
        while (end > start && (end[-1] == ' ' || end[-1] == '\t')) end--;
        anyName = true;
        size_t n = (size_t)(end - start);
        // The lengths must match too, so "file" in the list does not turn on "files".
        if (strlen(channel) == n && strncasecmp(start, channel, n) == 0) return true;
    }
    return !anyName;
}

}  // namespace

// Reads the first word only, in any case: " Trace x" gives 2. Returns -1 for null, an unknown word
// or one longer than 15 characters, which callers can tell from an explicit off.
int plogParseLevel(const char* text) {
    if (!text) return -1;
    while (*text == ' ' || *text == '\t') text++;
    size_t n = 0;
    while (text[n] && text[n] != ' ' && text[n] != '\t' && text[n] != '\n' && text[n] != '\r') n++;
    if (n < 1 || n > 15) return -1;
    static const struct { const char* word; int level; } words[] = {
        {"off", 0}, {"false", 0}, {"0", 0}, {"mods", 1}, {"on", 1}, {"true", 1}, {"1", 1}, {"trace", 2},
    };
    for (const auto& w : words)
        if (strlen(w.word) == n && strncasecmp(text, w.word, n) == 0) return w.level;
    return -1;
}

const char* plogLevelName(int level) {
    if (level >= 2) return "trace";
    if (level == 1) return "mods";
    return "off";
}

void plogSetSettings(int level, const char* channels) {
    readEnvironment();
    gSettingsLevel = level < 0 ? 0 : level > 2 ? 2 : level;
    copyList(gSettingsChannels, channels);
    recomputeMax();
}

bool plogOn(const char* channel, int level) {
    readEnvironment();
    if (plogMax < level || !channel) return false;
    for (const LegacySwitch& s : gLegacy)
        if (s.on && strcmp(s.channel, channel) == 0) return true;
    // Worked out again without the old switches, as plogMax may be 2 only because of another
    // channel's switch.
    int have = gEnvLevel > gSettingsLevel ? gEnvLevel : gSettingsLevel;
    if (have < level) return false;
    return listed(gEnvChannelsPresent ? gEnvChannels : gSettingsChannels, channel);
}

void plogLine(const char* channel, const char* fmt, ...) {
    char buf[2048];
    int n = snprintf(buf, sizeof buf, "[%s] ", channel ? channel : "");
    if (n < 0) n = 0;
    // snprintf returns the length it wanted, not what it wrote, so a long channel name could push
    // the offset past the buffer.
    if ((size_t)n >= sizeof buf) n = (int)sizeof buf - 1;
    va_list ap;
    va_start(ap, fmt);
    int w = vsnprintf(buf + n, sizeof buf - (size_t)n, fmt, ap);
    va_end(ap);
    // A line cut to the buffer still ends, so the next one starts on its own.
    size_t len = strlen(fmt);
    // Index 2046 is the last character before the NUL.
    if (w >= 0 && (size_t)n + (size_t)w >= sizeof buf && len && fmt[len - 1] == '\n') buf[sizeof buf - 2] = '\n';
    // One write per line keeps lines from several threads whole.
    fputs(buf, stderr);
}

void plogRaw(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

int plogLogFd() { return -1; }

int plogTeeToLogcat(const char* fileName) { return 0; }

// Also forgets the settings, which must be given again; the environment is read anew at the next
// query.
void plogReset() {
    gEnvRead = false;
    gEnvLevel = 0;
    gEnvChannels[0] = 0;
    gEnvChannelsPresent = false;
    gSettingsLevel = 0;
    gSettingsChannels[0] = 0;
    for (LegacySwitch& s : gLegacy) s.on = false;
    plogMax = -1;
}

// Unfinished text stays in buf and fill between calls, so a line may arrive in pieces. Returns the
// number of lines completed by this call.
int plogLineSplit(char* buf, size_t* fill, size_t cap, const char* data, size_t len, PlogEmitFn emit, void* user) {
    if (!buf || !fill || cap < 2) return 0;
    int lines = 0;
    for (size_t i = 0; i < len; i++) {
        char c = data[i];
        if (c == '\r') continue;
        if (c == '\n') {
            buf[*fill] = 0;
            if (emit) emit(buf, user);
            *fill = 0;
            lines++;
            continue;
        }
        // An overlong line is handed on in pieces, leaving room for the NUL: with cap 4, "abcdef"
        // and a newline give "abc" and "def", counted as two.
        if (*fill >= cap - 1) {
            buf[*fill] = 0;
            if (emit) emit(buf, user);
            *fill = 0;
            lines++;
        }
        buf[(*fill)++] = c;
    }
    return lines;
}
