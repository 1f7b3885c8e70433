// SEP packages: big-endian record headers, each followed by a MIDI-like score
// with running status and the loop marks of controller 99.
#include <cstdlib>
#include <cstring>

#include "pc/snd_debug.h"
#include "pc/snd_sep.h"
#include "shared/be_bytes.h"

namespace {

enum { HEADER = 13, MIN_RES = 240, MAX_RES = 1920, LOOP_MARK = 99, LOOP_START = 20, LOOP_END = 30, LOOP_COUNT = 6 };

struct Header {
    uint16_t id, res;
    unsigned long tempo;
    uint8_t num, den;
    unsigned long length;
};

Header readHeader(const uint8_t* h) {
    // The fields take 2 + 2 + 3 + 1 + 1 + 4 bytes, which makes up the 13 of HEADER.
    return {beU16(h), beU16(h + 2), beU24(h + 4), h[7], h[8], beU32(h + 9)};
}

// The header of a record after the first must look like one, else the chain
// of records ends before it.
bool sepChainHeader(const Header& h) { return h.res >= MIN_RES && h.res <= MAX_RES && h.length <= SND_SEP_MAX_LEN; }

// Reading state for one record's score. evs and count belong to the whole package, so loopBody is
// an index into the package's array, while tick starts at 0 for each record.
struct Score {
    const uint8_t* p;
    const uint8_t* end;
    SndEv* evs;
    unsigned long count;  // events stored in the whole package
    unsigned long tick;
    unsigned long lastTick;
    bool loopStart, loopEnd, bodyUnbound, countPending;
    long loopBody;
    unsigned long loopStartTick, loopEndTick;
    uint16_t loopCount;

    bool need(int n) const { return end - p >= n; }

    // Does not check for room: run tests count before each event, and one round of its loop stores
    // at most one.
    void store(uint8_t kind, uint8_t ch, uint8_t note, uint8_t data, unsigned long datum) {
        evs[count] = {tick, datum, kind, ch, note, data};
        lastTick = tick;
        // Loop marks are not stored, so the loop body begins at the first event stored after the
        // start mark.
        if (loopStart && bodyUnbound) {
            loopBody = long(count);
            bodyUnbound = false;
        }
        count++;
    }

    // Reads one delta time of at most four 7-bit groups; false past the end.
    bool delta() {
        // Seven bits per byte, highest first: 0x81 0x40 gives 1 * 128 + 64 = 192.
        unsigned long d = 0;
        for (int i = 0; i < 4; i++) {
            if (p >= end) return false;
            uint8_t b = *p++;
            d = d << 7 | (b & 0x7F);
            if (!(b & 0x80)) {
                tick += d;
                return true;
            }
        }
        // A fourth byte with its top bit set still ends the number, so the bytes after it are read
        // as an event.
        tick += d;
        return true;
    }

    void controller(uint8_t ch, uint8_t c, uint8_t v, bool running) {
        // The flag lasts for one event, so a loop count is taken only right after the start mark.
        bool pending = countPending;
        countPending = false;
        if (c == LOOP_MARK && v == LOOP_START) {
            loopStart = true;
            bodyUnbound = true;
            loopStartTick = tick;
            countPending = true;
        } else if (c == LOOP_MARK && v == LOOP_END) {
            loopEnd = true;
            loopEndTick = tick;
        } else if (c == LOOP_COUNT && pending && running) {
            loopCount = v;
        } else {
            store(SND_EV_CONTROL, ch, c, v, 0);
        }
    }

    // Reads events until the score ends, the package's array is full or a byte makes no sense. It
    // reports no error: what was stored up to that point stands.
    void run() {
        uint8_t status = 0;
        while (p < end && count < SND_SEP_EVENTS) {
            if (!delta() || p >= end) return;
            bool running = !(*p & 0x80);
            if (running) {
                // A data byte needs an earlier status to repeat; without one the score stops here.
                if (!status) return;
            } else {
                uint8_t b = *p++;
                // A written-out status byte breaks the link between the start mark and its count.
                countPending = false;
                if (b == 0xFF) {
                    if (!need(1)) return;
                    uint8_t type = *p++;
                    // The three tempo bytes follow the type directly, without the length byte a
                    // MIDI file has there. Other meta events end the score, and type 0x2F also
                    // leaves an end event.
                    if (type == 0x51 && need(3)) {
                        store(SND_EV_TEMPO, 0, 0, 0, beU24(p));
                        p += 3;
                        continue;
                    }
                    if (type == 0x2F) store(SND_EV_END, 0, 0, 0, 0);
                    return;
                }
                if (b >= 0xF0) return;
                status = b;
            }
            uint8_t ch = status & 15;
            int kind = status >> 4;
            // Program change and channel pressure carry one data byte, the other kinds two.
            int bytes = kind == 0xC || kind == 0xD ? 1 : 2;
            if (!need(bytes)) return;
            uint8_t a = p[0] & 0x7F, b = bytes == 2 ? p[1] & 0x7F : 0;
            p += bytes;
            if (kind != 0xB) countPending = false;
            switch (kind) {
            case 0x8:
                store(SND_EV_NOTE_OFF, ch, a, b, 0);
                break;
            case 0x9:
                // By MIDI custom a note-on with velocity 0 is a note-off.
                store(b ? SND_EV_NOTE_ON : SND_EV_NOTE_OFF, ch, a, b, 0);
                break;
            case 0xB:
                controller(ch, a, b, running);
                break;
            case 0xC:
                store(SND_EV_PROGRAM, ch, 0, a, 0);
                break;
            case 0xE:
                // Bend keeps its high byte alone, so its centre is 64.
                store(SND_EV_BEND, ch, 0, b, 0);
                break;
            default:  // key and channel pressure
                break;
            }
        }
    }
};

}  // namespace

void sndSepFree(SndSep* sep) {
    if (!sep) return;
    free(sep->evs);
    // Clearing evs is what marks the slot as free again, and it makes a second call harmless.
    memset(sep, 0, sizeof *sep);
}

// Fills out and returns 0, or returns -1. A wrong signature or failed allocation leaves out
// untouched; later failures free the events and clear it. On success the caller owns the events
// and gives them back through sndSepFree.
int sndParseSep(const uint8_t* data, size_t length, SndSep* out) {
    if (!data || !out || length < 6 || memcmp(data, "pQES", 4) != 0) return -1;
    // One array serves all records of the package, each taking a stretch given by first and count.
    SndEv* evs = static_cast<SndEv*>(calloc(SND_SEP_EVENTS, sizeof(SndEv)));
    if (!evs) return -1;
    memset(out, 0, sizeof *out);
    out->evs = evs;
    unsigned long count = 0;
    size_t pos = 6;
    bool first = true;
    while (pos + HEADER <= length && out->recCount < SND_SEP_RECS) {
        Header h = readHeader(data + pos);
        if (!first && !sepChainHeader(h)) break;
        // Bytes that do not look like a header merely end the chain, but a believable header whose
        // score runs past the data refuses the whole package. The loop condition keeps the
        // subtraction from wrapping.
        if (h.length > SND_SEP_MAX_LEN || h.length > length - pos - HEADER) {
            sndDebugLine("sep refused: record at %zu runs %lu bytes past the data\n", pos, h.length);
            sndSepFree(out);
            return -1;
        }
        first = false;
        const uint8_t* score = data + pos + HEADER;
        Score s = {};
        s.p = score;
        s.end = score + h.length;
        s.evs = evs;
        s.count = count;
        s.loopBody = -1;
        s.run();
        // A record without events gets no number, so the records after it move down by one.
        if (s.count > count) {
            SndSepRec& r = out->recs[out->recCount++];
            r.id = h.id;
            r.res = h.res;
            r.tempo = h.tempo;
            r.num = h.num;
            r.den = h.den;
            r.first = count;
            r.count = s.count - count;
            // A loop needs both marks and an event after the start mark. Otherwise the record has
            // no loop and its end is the tick of its last event.
            if (s.loopStart && s.loopEnd && s.loopBody >= 0) {
                r.loopBody = s.loopBody;
                r.loopStartTick = s.loopStartTick;
                r.loopEndTick = s.loopEndTick;
                r.loopCount = s.loopCount;
            } else {
                r.loopBody = -1;
                r.loopEndTick = s.lastTick;
            }
            sndDebugLine("sep rec %d id=%u res=%u tempo=%lu events=%lu loop=%ld %lu-%lu x%u\n", out->recCount - 1, r.id,
                         r.res, r.tempo, r.count, r.loopBody, r.loopStartTick, r.loopEndTick, r.loopCount);
            count = s.count;
        }
        pos += HEADER + h.length;
    }
    if (out->recCount == 0) {
        sndSepFree(out);
        return -1;
    }
    return 0;
}
