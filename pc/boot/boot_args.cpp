/*
 * Turns the positional arguments and QZK_WINDOW into numbers the boot can use. The capture list is
 * strict: its first flaw ends the process with code 2, because a wrong index would spoil the run.
 * Frame counts, art regions and the window size are lenient and fall back to zero, to the regions
 * read so far or to 320x240. parseCaptureList has to run before validateCaptureList, which checks
 * its result against the run's frame count.
 */
#include "pc/boot.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

// setUpPresentation hands over the whole array with the full count, so the empty rows go along as
// regions of zero size.
const PcArtRegion DEFAULT_ART_REGIONS[BOOT_ART_REGION_MAX] = {
    {640, 0, 64, 256}, {0, 496, 256, 1}, {320, 0, 64, 256}, {384, 256, 64, 384}, {}, {}, {}, {},
};

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// fmt must hold exactly one %s, filled with text. Since this never returns, callers need no error
// path after it.
[[noreturn]] void misuse(const char* fmt, const char* text) {
    fprintf(stderr, fmt, text);
    exit(2);
}

// One number of a region: as strtol with base 0, kept as a signed 16-bit value;
// false when no number stands at p or the wrong character follows it.
bool regionNumber(const char** p, bool last, int32_t* out) {
    char* end;
    // Base 0 reads 0x10 as 16 and 010 as 8. The narrowing below wraps, so 65535 becomes -1.
    long v = strtol(*p, &end, 0);
    if (end == *p) return false;
    // The first three numbers of a region must end in a comma, the fourth in a semicolon or the
    // end of the text.
    if (last ? (*end != ';' && *end != 0) : *end != ',') return false;
    *out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v)));
    *p = *end ? end + 1 : end;
    return true;
}

}  // namespace

// Reads leading digits only: "12abc" gives 12, while "abc" and "-5" give 0, which takePositionals
// takes as no choice.
int32_t parseFrames(const char* text) {
    if (!text) return 0;
    int64_t v = 0;
    for (const char* p = text; isDigit(*p); p++) {
        v = v * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit sum never comes near its own limit, however long
        // the text.
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

int parseCaptureList(const char* text, int32_t* out, int max) {
    if (!text || !*text) {
        fprintf(stderr, "boot: capture list is empty\n");
        exit(2);
    }
    const char* p = text;
    int count = 0;
    for (;;) {
        const char* item = p;
        if (!isDigit(*p)) misuse("boot: malformed capture list at %s (expected digits)\n", p);
        int32_t v = 0;
        for (; isDigit(*p); p++) {
            int d = *p - '0';
            // Checked before the multiplication because v has only 32 bits: at 214748364 a further
            // 7 still fits and an 8 does not.
            if (v > INT32_MAX / 10 || (v == INT32_MAX / 10 && d > INT32_MAX % 10))
                misuse("boot: capture index overflows INT_MAX at %s\n", item);
            v = v * 10 + d;
        }
        // The count is tested before the store, so out needs room for max entries and no more.
        if (count >= max) {
            fprintf(stderr, "boot: capture list has more than %d entries\n", max);
            exit(2);
        }
        out[count++] = v;
        if (!*p) return count;
        if (*p != ',') misuse("boot: malformed capture list at %s (expected ',')\n", p);
        // Without this test and the next, a doubled or trailing comma would be reported as missing
        // digits at the start of the next item.
        if (p[1] == ',') misuse("boot: malformed capture list at %s (repeated ',')\n", p + 1);
        if (!p[1]) {
            fprintf(stderr, "boot: malformed capture list at end (trailing ',')\n");
            exit(2);
        }
        p++;
    }
}

// A frames value of 0 or less lifts the upper bound; negative and repeated indices are refused
// regardless.
void validateCaptureList(const int32_t* indices, int count, int32_t frames) {
    for (int i = 0; i < count; i++) {
        int32_t v = indices[i];
        if (v < 0) {
            fprintf(stderr, "boot: capture index %d is negative\n", v);
            exit(2);
        }
        // Indices count from zero, so a run of 300 frames ends at index 299.
        if (frames > 0 && v >= frames) {
            fprintf(stderr, "boot: capture index %d is out of run (frames budget is %d, valid indices are 0..%d)\n", v,
                    frames, frames - 1);
            exit(2);
        }
        for (int j = i + 1; j < count; j++) {
            if (indices[j] == v) {
                fprintf(stderr, "boot: duplicate capture index %d\n", v);
                exit(2);
            }
        }
    }
}

int parseArtRegions(const char* text, PcArtRegion* out, int max) {
    if (!text) return 0;
    const char* p = text;
    int n = 0;
    while (n < max && *p) {
        PcArtRegion r;
        // Only a region read whole is stored. "1,2,3,4;5,6" therefore returns 1 and drops the
        // second region without a message.
        if (!regionNumber(&p, false, &r.x) || !regionNumber(&p, false, &r.y) || !regionNumber(&p, false, &r.w) ||
            !regionNumber(&p, true, &r.h))
            break;
        out[n++] = r;
    }
    return n;
}

// The defaults are written first, so each way out leaves a usable size; they are replaced only
// when the whole text is valid.
void pcWindowSize(int32_t* width, int32_t* height) {
    *width = 320;
    *height = 240;
    const char* v = getenv("QZK_WINDOW");
    if (!v || !*v) return;
    int32_t dims[2] = {0, 0};
    const char* p = v;
    bool ok = true;
    for (int k = 0; k < 2 && ok; k++) {
        if (!isDigit(*p)) ok = false;
        for (; ok && isDigit(*p); p++) {
            dims[k] = dims[k] * 10 + (*p - '0');
            // Stopping above 4096 at each digit also keeps the 32-bit value from overflowing.
            if (dims[k] > 4096) ok = false;
        }
        // p steps on even when the character is not an 'x', possibly beyond the terminator, so the
        // test below must look at ok before it reads *p.
        if (ok && k == 0) ok = *p++ == 'x';
    }
    if (ok && !*p && dims[0] >= 1 && dims[1] >= 1) {
        *width = dims[0];
        *height = dims[1];
        return;
    }
    fprintf(stderr, "boot: ignoring QZK_WINDOW=%s (expected WIDTHxHEIGHT, for example 640x480)\n", v);
}

void bootPrintUsage(const char* program) {
    fprintf(stderr,
            "usage: %s <disc.bin> [frames] [screenshot.png] [art-frame] [keys] [capture-list] [art-regions]\n"
            "      <frames>: the number of presented frames; 0 keeps the default 300\n"
            "      <keys>: the scripted pad's tokens: key names,\n"
            "              barriers ('wait', 'field', ...), 'battle@<frame>:<keys>',\n"
            "              which fires the real battle (the bare 'battle' token's\n"
            "              lane) and presses <keys> -- a key name each,\n"
            "              ','-separated with an optional hold-frame count after\n"
            "              one -- <frame> frames after the fire,\n"
            "              'warp:<stage>[,<progress>]', which jumps the first frame\n"
            "              straight into a field stage (no menu play)\n"
            "      <capture-list> (T30): comma-separated zero-based frame indices, one PNG per index\n"
            "      <art-regions>: \"x,y,w,h;...\" halfword VRAM rects for the art dump; default is the "
            "country-select layout\n",
            program);
}
