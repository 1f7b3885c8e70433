/*
 * Builds a multi-track MIDI file in memory. Each track is a growing byte buffer that remembers the
 * tick of its last event, and every event goes through one step that checks the tick and writes
 * the time delta, so events within a track must arrive in tick order. Tempo and time signature are
 * thin wrappers over the meta event writer. Finishing closes each track with an end event and
 * copies them all behind a file header, so it comes after the last event.
 */
#include "pc/midi_write.h"
#include "shared/be_bytes.h"

#include <cstdlib>
#include <cstring>

namespace {

// The largest value that four 7-bit groups can hold, which is why putVlq needs only four temporary
// bytes.
constexpr uint32_t kMaxVlq = 0x0FFFFFFF;

// Collects 7-bit groups from the low end, then writes them reversed with the top bit set on all
// but the last: 200 becomes 0x81 0x48. Zero still takes one byte.
size_t putVlq(uint8_t* p, uint32_t v) {
    uint8_t tmp[4];
    size_t n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    for (size_t i = 0; i < n; i++) p[i] = uint8_t(tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    return n;
}

bool validTrack(const MidiFile* m, int track) { return m && track >= 0 && track < m->count; }

// Checks the tick, makes room for the event and its delta, writes the delta.
// Returns the track, or null with nothing changed.
MidiTrack* prepare(MidiFile* m, int track, uint32_t tick, size_t eventLen) {
    if (!validTrack(m, track)) return nullptr;
    MidiTrack* t = &m->tr[track];
    // The order test comes first, since the unsigned difference would wrap for an earlier tick.
    if (tick < t->last || tick - t->last > kMaxVlq) return nullptr;
    size_t need = t->len + eventLen + 4;
    if (need > t->cap) {
        size_t cap = t->cap ? t->cap : 256;
        if (!t->cap && need > cap) cap = 512;
        while (cap < need) cap *= 2;
        // Kept in a separate pointer so that the track still owns its old buffer if this fails.
        uint8_t* p = static_cast<uint8_t*>(realloc(t->p, cap));
        if (!p) return nullptr;
        t->p = p;
        t->cap = cap;
    }
    t->len += putVlq(t->p + t->len, tick - t->last);
    t->last = tick;
    return t;
}

}  // namespace

MidiFile* midiCreate(int division) {
    if (division < 1 || division > 32767) return nullptr;
    MidiFile* m = static_cast<MidiFile*>(calloc(1, sizeof(MidiFile)));
    if (!m) return nullptr;
    m->division = division;
    return m;
}

void midiFree(MidiFile* m) {
    if (!m) return;
    for (int i = 0; i < m->count; i++) free(m->tr[i].p);
    free(m->tr);
    free(m);
}

int midiNewTrack(MidiFile* m) {
    if (!m) return -1;
    if (m->count == m->cap) {
        int cap = m->cap ? m->cap * 2 : 8;
        // This can move the tracks, so a MidiTrack pointer must not be held across the call.
        MidiTrack* tr = static_cast<MidiTrack*>(realloc(m->tr, sizeof(MidiTrack) * size_t(cap)));
        if (!tr) return -1;
        m->tr = tr;
        m->cap = cap;
    }
    m->tr[m->count] = MidiTrack{};
    return m->count++;
}

int midiChannelEvent(MidiFile* m, int track, uint32_t tick, int status, int d1, int d2) {
    // Statuses 0xC0 to 0xDF carry one data byte, and d2 is then ignored.
    bool two = status >= 0xC0 && status <= 0xDF;
    if (status < 0x80 || status > 0xEF || d1 < 0 || d1 > 127 || (!two && (d2 < 0 || d2 > 127))) return -1;
    // Arguments are checked before this call because it already writes the delta and advances the
    // track's tick.
    MidiTrack* t = prepare(m, track, tick, 3);
    if (!t) return -1;
    t->p[t->len++] = uint8_t(status);
    t->p[t->len++] = uint8_t(d1);
    if (!two) t->p[t->len++] = uint8_t(d2);
    return 0;
}

int midiMeta(MidiFile* m, int track, uint32_t tick, int type, const uint8_t* data, uint32_t len) {
    if (type < 0 || type > 127 || len > kMaxVlq || (!data && len > 0)) return -1;
    // Room for the 0xFF, the type, a length of up to four bytes, and the data.
    MidiTrack* t = prepare(m, track, tick, 2 + 4 + size_t(len));
    if (!t) return -1;
    t->p[t->len++] = 0xFF;
    t->p[t->len++] = uint8_t(type);
    t->len += putVlq(t->p + t->len, len);
    if (len) memcpy(t->p + t->len, data, len);
    t->len += len;
    return 0;
}

int midiTempo(MidiFile* m, int track, uint32_t tick, uint32_t usPerQuarter) {
    if (usPerQuarter < 1 || usPerQuarter > 16777215) return -1;
    uint8_t d[3];
    // 120 beats per minute is 500000 microseconds, stored as 07 A1 20.
    beSet24(d, usPerQuarter);
    return midiMeta(m, track, tick, 0x51, d, 3);
}

int midiTimeSignature(MidiFile* m, int track, uint32_t tick, int num, int denPow2) {
    if (num < 1 || num > 255 || denPow2 < 0 || denPow2 > 7) return -1;
    // The denominator is stored as a power of two, so 6/8 is passed as 6 and 3.
    uint8_t d[4] = {uint8_t(num), uint8_t(denPow2), 24, 8};
    return midiMeta(m, track, tick, 0x58, d, 4);
}

int midiFinish(MidiFile* m, uint32_t endTick, uint8_t** out, size_t* len) {
    if (!m || !out || !len || m->count < 1 || m->count > 65535) return -1;
    size_t total = 14;
    for (int i = 0; i < m->count; i++) {
        MidiTrack* t = &m->tr[i];
        // The end event never lies before the track's last event. It must be added before the
        // length is counted in the total.
        if (midiMeta(m, i, endTick > t->last ? endTick : t->last, 0x2F, nullptr, 0) != 0) return -1;
        total += 8 + t->len;
    }
    // On success the caller owns this buffer and releases it with free; midiFree does not.
    uint8_t* f = static_cast<uint8_t*>(malloc(total));
    if (!f) return -1;
    memcpy(f, "MThd", 4);
    beSet32(f + 4, 6);
    beSet16(f + 8, 1);
    beSet16(f + 10, uint32_t(m->count));
    beSet16(f + 12, uint32_t(m->division));
    size_t pos = 14;
    for (int i = 0; i < m->count; i++) {
        memcpy(f + pos, "MTrk", 4);
        beSet32(f + pos + 4, uint32_t(m->tr[i].len));
        memcpy(f + pos + 8, m->tr[i].p, m->tr[i].len);
        pos += 8 + m->tr[i].len;
    }
    *out = f;
    *len = total;
    return 0;
}
