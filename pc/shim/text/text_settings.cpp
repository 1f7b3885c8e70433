// The talk-box width, the QZK_TALK_BOX_* and QZK_TEXT_FIT* switches, and the
// re-flow configuration.
#include "pc/text_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/file_limits.h"
#include "pc/manifest.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/settings.h"

namespace {

// Settles one process-wide talk-box width from the environment or the settings file, and turns a
// layout JSON into the re-flow state that the tdReflow accessors hand out. The width has to be
// settled before tdReflowConfigure runs, because that call works it into the layout's rules and
// the hash; a later width change reaches neither. The log and fit switches are read on first use
// and kept until tdTextSwitchesReset, while flip and seed are looked up at each call.
int gWidth = TD_TALK_BOX_ORIGINAL;
// -1 stands for "not read yet"; 0 or more is the kept answer.
int gBoxLog = -1, gFit = -1, gGrid = -1, gFitLog = -1;

// `on` is set last, once layout, metrics and hash are all filled, so the accessors give out
// pointers only for a complete configuration.
struct Reflow {
    TrLayout layout;
    TrOptions metrics;
    int on;
    uint64_t hash;
} gReflow;

// Only the first character counts: unset, empty, "0" and "01" are off, while "1" and even "no" are
// on.
bool isOn(const char* name) {
    const char* v = getenv(name);
    return v && v[0] && v[0] != '0';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "original" or a decimal number, each followed only by blanks; -1 otherwise.
int readWidth(const char* v) {
    while (*v == ' ' || *v == '\t') v++;
    const char* rest = nullptr;
    int w = -1;
    if (strncmp(v, "original", 8) == 0) {
        w = TD_TALK_BOX_ORIGINAL;
        rest = v + 8;
    } else if (*v >= '0' && *v <= '9') {
        long n = 0;
        rest = v;
        while (*rest >= '0' && *rest <= '9') {
            // Further digits are passed over once n reaches 100000, so n stays below 1000000 and
            // cannot overflow, yet is still far too large to be accepted.
            if (n < 100000) n = n * 10 + (*rest - '0');
            rest++;
        }
        w = (int)n;
    }
    // Neither the word nor a digit was found; a minus sign ends here too.
    if (!rest) return -1;
    for (; *rest; rest++)
        if (!blank(*rest)) return -1;
    return w;
}

// The settings file is held to this list, so 170 is refused here although the environment variable
// may ask for it.
bool fileWidthOk(int w) {
    static const int kAccepted[] = {139, 160, 180, 200, 220, 250};
    for (int a : kAccepted)
        if (w == a) return true;
    return false;
}

// Gives -1 alike for an unreadable file, a missing key and a refused value. Lines are cut up in
// place with string functions, which rely on a zero byte after the text.
int widthFromSettings(const char* path) {
    char own[PORT_PATH_MAX];
    if (!path) path = portPath(PP_SETTINGS, own, sizeof own) ? own : nullptr;
    uint8_t* text = nullptr;
    size_t size = 0;
    // A file past the settings' limit is read by no reader of settings.ini
    // (the settings reader says so once); this one must not take it whole.
    if (!path || fileReadWhole(path, FILE_SETTINGS, &text, &size, nullptr, 0) <= 0) return -1;
    bool inDisplay = false;
    int result = -1;
    // As the settings reader: past a UTF-8 byte-order mark, lines ended by
    // LF, CR or CR LF (the empty line between CR and LF is skipped).
    char* start = size >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0 ? (char*)text + 3 : (char*)text;
    for (char* line = start; line && line < (char*)text + size;) {
        char* nl = strpbrk(line, "\r\n");
        if (nl) *nl = 0;
        char* next = nl ? nl + 1 : nullptr;
        char* s = line;
        // Moves on before the `continue`s below; otherwise a skipped line would be read again
        // forever.
        line = next;
        while (*s == ' ' || *s == '\t') s++;
        size_t len = strlen(s);
        while (len && (s[len - 1] == ' ' || s[len - 1] == '\t' || s[len - 1] == '\r')) len--;
        s[len] = 0;
        if (!len || s[0] == '#' || s[0] == ';') continue;
        // A header too long to read still ends the section, as the settings
        // reader has it.
        if (s[0] == '[') {
            inDisplay = strcmp(s, "[display]") == 0;
            continue;
        }
        if (len > 159) continue;
        char* eq = inDisplay ? strchr(s, '=') : nullptr;
        if (!eq) continue;
        char* ke = eq;
        while (ke > s && (ke[-1] == ' ' || ke[-1] == '\t')) ke--;
        // Checking the length first keeps out a longer key that merely begins with these 14
        // characters.
        if ((size_t)(ke - s) != 14 || strncmp(s, "talk_box_width", 14) != 0) continue;
        int w = readWidth(eq + 1);
        // The first matching key decides, even when its value is refused; a later one is not
        // looked at.
        result = fileWidthOk(w) ? w : -1;
        break;
    }
    free(text);
    return result;
}

}  // namespace

int tdTalkBoxWidth() { return gWidth; }

// An out-of-range width falls back to the original instead of being clamped to the nearer limit.
void tdSetTalkBoxWidth(int px) { gWidth = px >= TD_TALK_BOX_ORIGINAL && px <= TD_TALK_BOX_MAX ? px : TD_TALK_BOX_ORIGINAL; }

int tdResolveTalkBoxWidth(const char* settingsPath) {
    const char* env = getenv("QZK_TALK_BOX_WIDTH");
    int w = -1;
    // A non-empty variable shuts out the settings file even when it is malformed; the default
    // width is used then.
    if (env && env[0]) {
        w = readWidth(env);
        if (w < TD_TALK_BOX_ORIGINAL || w > TD_TALK_BOX_MAX) {
            fprintf(stderr, "text: QZK_TALK_BOX_WIDTH=%s not understood (original or 139..280)\n", env);
            w = -1;
        }
    } else {
        w = widthFromSettings(settingsPath);
    }
    if (w < 0) w = TD_TALK_BOX_DEFAULT;
    gWidth = w;
    if (w != TD_TALK_BOX_ORIGINAL) fprintf(stderr, "text: talk box width %d px\n", w);
    return w;
}

int tdTalkBoxFlip() { return isOn("QZK_TALK_BOX_FLIP"); }

void tdTalkBoxLog(int type, int x, int y, int width, int height) {
    if (gBoxLog < 0) gBoxLog = isOn("QZK_TALK_BOX_LOG");
    if (gBoxLog) fprintf(stderr, "talkbox: type=%d x=%d y=%d w=%d h=%d\n", type, x, y, width, height);
}

int tdTextFitOn() {
    if (gFit < 0) {
        const char* v = getenv("QZK_TEXT_FIT");
        gFit = v && strcmp(v, "scale") == 0;
    }
    return gFit;
}

int tdTextFitGrid() {
    if (gGrid < 0) {
        const char* v = getenv("QZK_TEXT_FIT_GRID");
        char* end = nullptr;
        long n = v && v[0] ? strtol(v, &end, 10) : 0;
        // `end` stays null when the variable is unset, and trailing text such as in "16px" leaves
        // it short of the terminator; both give 0, as does a number outside 1..100000.
        gGrid = end && *end == 0 && n > 0 && n <= 100000 ? (int)n : 0;
    }
    return gGrid;
}

int tdTextFitSeed() { return isOn("QZK_TEXT_FIT_SEED"); }

void tdTextFitLog(int screen, int x, int y, int width, int budget, int scale) {
    if (gFitLog < 0) gFitLog = isOn("QZK_TEXT_FIT_LOG");
    if (gFitLog)
        fprintf(stderr, "textfit: screen=%d x=%d y=%d w=%d budget=%d scale=%d%s\n", screen, x, y, width, budget, scale,
                scale < 4096 ? " SCALED" : "");
}

void tdTextSwitchesReset() { gBoxLog = gFit = gGrid = gFitLog = -1; }

void tdReflowOff() {
    trLayoutFree(&gReflow.layout);
    gReflow = Reflow{};
}

// The previous configuration is dropped first, so a rejected layout leaves re-flow off instead of
// running on the old one.
int tdReflowConfigure(const char* json, size_t len, const TrOptions* metrics) {
    tdReflowOff();
    char err[200];
    if (trLayoutParse(json, len, &gReflow.layout, err, sizeof err) != 0) {
        fprintf(stderr, "text: layout.json rejected (%s); no reflow\n", err);
        return -1;
    }
    if (metrics) {
        gReflow.metrics = *metrics;
    } else if (!trEngineMetrics(&gReflow.metrics)) {
        fprintf(stderr, "text: the game's glyph tables are not linked; no reflow\n");
        tdReflowOff();
        return -1;
    }
    gReflow.hash = tdHash(json, len);
    // At 139 the rules and the hash stay those of the JSON alone.
    if (gWidth >= 140) {
        for (int i = 0; i < gReflow.layout.count; i++) {
            TrFileRule* r = &gReflow.layout.files[i];
            // At width 200 a rule with tightWidth 180 gets a tightBudget of 200; one with 0, 200
            // or more is left as parsed.
            if (r->tightWidth > 0 && r->tightWidth < gWidth) r->tightBudget = gWidth;
        }
        // The width goes in low byte first, whatever the host's byte order, so one JSON hashes
        // differently at 180 and at 200.
        uint8_t w[4] = {(uint8_t)gWidth, (uint8_t)(gWidth >> 8), (uint8_t)(gWidth >> 16), (uint8_t)(gWidth >> 24)};
        gReflow.hash = tdHashUpdate(gReflow.hash, w, 4);
    }
    gReflow.on = 1;
    return 0;
}

int tdReflowActive() { return gReflow.on; }
// Points into gReflow, which the next tdReflowConfigure or tdReflowOff clears.
const TrLayout* tdReflowLayout() { return gReflow.on ? &gReflow.layout : nullptr; }
const TrOptions* tdReflowOptions() { return gReflow.on ? &gReflow.metrics : nullptr; }
uint64_t tdReflowHash() { return gReflow.hash; }
