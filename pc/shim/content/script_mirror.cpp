// Technique scripts are written for one side of the battle field; a creature
// that takes a script of a creature from the other side gets a copy whose
// positions, angles, model and camera references face the other way. Every
// read stays inside the given bytes and every moved value must fit 16 bits.
#include "pc/script_mirror.h"
#include "shared/le_bytes.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Counting on from 1 makes CMD_FADE 7. Commands 8 and 9 have no name here; commandWords takes
// them, like the closing 0 and 255, as commands of a single word.
enum { CMD_HITS = 1, CMD_MODEL, CMD_EFFECT, CMD_STAGE, CMD_CAMERA, CMD_EFFECT_MODEL, CMD_FADE, CMD_SOUND = 10, CMD_WAIT };
// CAMERA_WITH_VIEW is a length in words, not a command: commandWords returns it for a camera
// command whose word 2 is 1, and mirror recognises that form by comparing the length.
enum { TURN = 4096, HALF_TURN = 2048, CAMERA_WITH_VIEW = 17 };

// State of one pass over a script. The walk moves at from command to command, mirror reads values
// through in and writes them through out, and a failure leaves its text in why.
struct MirrorCursor {
    const uint8_t* in;
    uint8_t* out;  // the copy to rewrite, or null when only measuring
    // Counted in 16-bit words, as at is; an odd last byte is left out by the division in the
    // callers.
    size_t words;
    size_t at;
    // Held as 0 or 1, so scriptConvert can compare the two sides directly.
    int fromEnemy, toEnemy;
    ScriptPlace from, to;
    char* why;
    size_t whyCap;
};

// Returns -1 in each case, so a function returning int can end with "return fail(...)", while put
// and mirror call it and then return false. Without a message buffer the text is dropped but the
// result stays the same.
__attribute__((format(printf, 2, 3))) int fail(MirrorCursor* c, const char* fmt, ...) {
    if (c->why && c->whyCap) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(c->why, c->whyCap, fmt, ap);
        va_end(ap);
    }
    return -1;
}

// Does no bounds check: the index must already be covered by has() or by the length test in walk.
int word(const MirrorCursor* c, size_t i) { return leU16(c->in + 2 * i); }
int16_t sword(const MirrorCursor* c, size_t i) { return (int16_t)word(c, i); }
// Tells whether the word k places after the command's first one exists. With 10 words and at = 8,
// has(c, 1) is true and has(c, 2) is false.
bool has(const MirrorCursor* c, size_t k) { return c->at + k < c->words; }

// The words of the command at c->at (0 when the game has no such command),
// and its name for messages.
size_t commandWords(const MirrorCursor* c, char* name, size_t cap, bool* unknownSub) {
    const int cmd = word(c, c->at);
    *unknownSub = false;
    name[0] = 0;
    switch (cmd) {
    case 0:
    case 255:
    case 8:
    case 9: return 1;
    case CMD_HITS: snprintf(name, cap, "hits command"); return 2;
    case CMD_MODEL: {
        // Where a word that decides the length is itself cut off, the length returned exceeds what
        // is left, so walk reports a script that ends inside the command instead of reading past
        // it.
        if (!has(c, 1)) {
            snprintf(name, cap, "model command");
            return 3;
        }
        const int sub = word(c, c->at + 1);
        snprintf(name, cap, "model command %d", sub);
        switch (sub) {
        case 1:
        case 2:
        case 9: return 3;
        case 0:
        case 6:
        case 7:
        case 8: return 4;
        // The fifth word exists only when word 3 is 4.
        case 5: return has(c, 3) && word(c, c->at + 3) == 4 ? 5 : 4;
        case 3:
        case 4: return 7;
        default: *unknownSub = true; return 0;
        }
    }
    case CMD_EFFECT: snprintf(name, cap, "effect command"); return !has(c, 1) || word(c, c->at + 1) == 1 ? 3 : 6;
    case CMD_STAGE:
        snprintf(name, cap, "stage command");
        return !has(c, 2) || word(c, c->at + 1) == 1 || word(c, c->at + 2) == 0xFFFF ? 3 : 5;
    case CMD_CAMERA:
        snprintf(name, cap, "camera command");
        return has(c, 2) && word(c, c->at + 2) == 1 ? CAMERA_WITH_VIEW : 4;
    case CMD_EFFECT_MODEL:
        snprintf(name, cap, "effect model command");
        return !has(c, 1) || word(c, c->at + 1) == 1 ? 3 : 9;
    case CMD_FADE: snprintf(name, cap, "fade command"); return 3;
    case CMD_SOUND: snprintf(name, cap, "sound command"); return 3;
    case CMD_WAIT: snprintf(name, cap, "wait command"); return 2;
    default: return 0;
    }
}

// An angle in 4096ths of a turn, brought into -2047..2048.
long turnAngle(long a) {
    while (a > HALF_TURN) a -= TURN;
    while (a <= -HALF_TURN) a += TURN;
    // Example: mirroring the angle 1024 gives -2048 - 1024 = -3072, and one added turn makes it
    // 1024. An input of -2048 comes out as 2048, because the lower bound is excluded.
    return a;
}

// Writes one word of the copy, low byte first, after checking that it survives the narrowing.
// c->out must be set. Negating -32768 gives 32768, which is refused here.
bool put(MirrorCursor* c, size_t i, long v, const char* name) {
    if (v < INT16_MIN || v > INT16_MAX) {
        fail(c, "%s at word %zu: a position of %ld does not fit 16 bits once it is moved", name, c->at, v);
        return false;
    }
    c->out[2 * i] = (uint8_t)(v & 0xFF);
    c->out[2 * i + 1] = (uint8_t)((v >> 8) & 0xFF);
    return true;
}

// The moved side's reference: 1..3 and lo..lo+2 trade places.
long swapRef(long v, long lo) {
    // With lo = 4, reference 2 becomes 5 and 5 becomes 2, so swapping twice gives the first value
    // back; 0 and other values outside both groups pass through.
    if (v >= 1 && v <= 3) return v + lo - 1;
    if (v >= lo && v <= lo + 2) return v - lo + 1;
    return v;
}

// Rewrites one command in the copy, which already holds the original bytes, so only changed words
// are put. The n words of the command must lie inside the script. False means that fail has been
// called.
bool mirror(MirrorCursor* c, int cmd, size_t n, const char* name) {
    const size_t a = c->at;
    const long s = c->fromEnemy ? 1 : -1;
    // Example: from the non-enemy side with distances 1000 and 1200, s is -1 and moved is -1 *
    // (1000 - 1200) = 200. A value of 500 then becomes -(500 + 200) = -700.
    const long moved = s * ((long)c->from.distance - c->to.distance);
    const long rise = (long)c->to.height - c->from.height;
    if (cmd == CMD_MODEL) {
        const int sub = word(c, a + 1);
        const long ref = sword(c, a + 2);
        // Even the shortest model command has three words, so the reference in word 2 is present
        // for each sub-command.
        if (!put(c, a + 2, swapRef(ref, 4), name)) return false;
        // Only reference 0 takes the differences in height and distance between the two places;
        // with other references word 5 just changes sign.
        if (sub == 3) {
            if (ref == 0)
                return put(c, a + 4, sword(c, a + 4) + rise, name) && put(c, a + 5, -(sword(c, a + 5) + moved), name);
            return put(c, a + 5, -(long)sword(c, a + 5), name);
        }
        if (sub == 4)
            return put(c, a + 4, turnAngle(-HALF_TURN - sword(c, a + 4)), name) &&
                   put(c, a + 5, -(long)sword(c, a + 5), name);
        return true;
    }
    if (cmd == CMD_EFFECT && n == 6) {
        const long w5 = sword(c, a + 5);
        // Matches both 32767 and -1 and leaves the whole command as it was, so neither value is
        // treated as a position.
        if ((w5 & 0x7FFF) == 0x7FFF) return true;
        // The sign of word 5 decides whether the places matter. With moved = 200 on the non-enemy
        // side, -1000 becomes 200 + 1000 = 1200, while 1000 only becomes -1000.
        if (c->fromEnemy ? w5 > 0 : w5 < 0)
            return put(c, a + 4, sword(c, a + 4) - rise, name) && put(c, a + 5, moved - w5, name);
        return put(c, a + 5, -w5, name);
    }
    if (cmd == CMD_EFFECT_MODEL && n == 9) {
        long w5 = sword(c, a + 5);
        // Here the opposite sign from the effect command selects the shift, and the result is
        // negated afterwards in both cases.
        if (c->fromEnemy ? w5 < 0 : w5 > 0) {
            if (!put(c, a + 4, sword(c, a + 4) + rise, name)) return false;
            w5 += moved;
        }
        return put(c, a + 5, -w5, name) && put(c, a + 7, turnAngle(-HALF_TURN - sword(c, a + 7)), name) &&
               put(c, a + 8, -(long)sword(c, a + 8), name);
    }
    if (cmd == CMD_CAMERA) {
        if (n == CAMERA_WITH_VIEW) {
            fail(c, "camera command at word %zu: a camera with a view of its own (mode 1) cannot be mirrored", a);
            return false;
        }
        const long camera = sword(c, a + 3);
        // Tested before swapRef, which pairs 1..3 with 5..7 and would pass 4 through unchanged.
        if (camera == 4) {
            fail(c, "camera 4 at word %zu has no counterpart on the other side (a partner's top view)", a);
            return false;
        }
        return put(c, a + 3, swapRef(camera, 5), name);
    }
    return true;
}

// Walks the script from word 0, rewriting c->out when it is set; the byte
// length up to and including the closing word, or -1.
int walk(MirrorCursor* c) {
    for (c->at = 0; c->at < c->words;) {
        const int cmd = word(c, c->at);
        char name[32];
        bool unknownSub = false;
        const size_t n = commandWords(c, name, sizeof name, &unknownSub);
        // Must come before the test for 0, since commandWords returns 0 for an unknown sub-command
        // too and this message names the sub-command.
        if (unknownSub) return fail(c, "model command %d at word %zu is not one the game has", word(c, c->at + 1), c->at);
        if (n == 0) return fail(c, "command %d at word %zu is not one the game has", cmd, c->at);
        // From here on the whole command is known to be inside the script, so mirror can read its
        // words without further checks.
        if (c->words - c->at < n) return fail(c, "%s at word %zu: the script ends inside it (it needs %zu words)", name, c->at, n);
        if (cmd == 0 || cmd == 255) {
            // The closing word counts: at = 9 gives 20 bytes. Whatever follows it is ignored.
            const size_t bytes = 2 * (c->at + 1);
            return bytes > (size_t)INT32_MAX ? fail(c, "the script is too long") : (int)bytes;
        }
        if (c->out && !mirror(c, cmd, n, name)) return -1;
        c->at += n;
    }
    // Empty or null input also ends here, at word 0.
    return fail(c, "the script ends at word %zu without a closing command (0 or 255)", c->at);
}

}  // namespace

int scriptLength(const void* in, size_t avail, char* why, size_t whyCap) {
    MirrorCursor c = {static_cast<const uint8_t*>(in), nullptr, in ? avail / 2 : 0, 0, 0, 0, {}, {}, why, whyCap};
    return walk(&c);
}

int scriptConvert(const void* in, size_t avail, int fromEnemy, ScriptPlace from, int toEnemy, ScriptPlace to,
                  void* out, size_t outCap, char* why, size_t whyCap) {
    MirrorCursor c = {static_cast<const uint8_t*>(in), nullptr, in ? avail / 2 : 0, 0, fromEnemy != 0, toEnemy != 0,
                from, to, why, whyCap};
    const int len = walk(&c);
    // A malformed script is turned away before anything is written to out.
    if (len < 0) return -1;
    if (!out || outCap < (size_t)len) return fail(&c, "no room for the converted script (%d bytes)", len);
    memcpy(out, in, (size_t)len);
    // On the same side the script stays a plain copy, even if the two places differ.
    if (c.fromEnemy == c.toEnemy) return len;
    // The second walk reads the original and writes the copy.
    c.out = static_cast<uint8_t*>(out);
    // Limits the second walk to the measured part. If a value cannot be mirrored there, the result
    // is -1 and out is left partly rewritten.
    c.words = (size_t)len / 2;
    return walk(&c);
}
