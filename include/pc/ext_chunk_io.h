// Reading and writing the little-endian fields of save extension chunks, and
// the places of the game block they touch. Shared by the chunk modules only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shared/le_bytes.h"

enum {
    GB_PARTNERS = 1884,
    GB_PARTNER_SIZE = 988,
    GB_PARTY = 112,
    GB_STARTER_TEAM = 9792,
    GB_DECKS = 1598,
    GB_DECK_SIZE = 102,
    GB_DECK_CARDS = 40,
    PR_BATTLE_FORM = 8,
    PR_SLOTS = 84,
    PR_ENTRIES = 92,
    PR_ENTRY_SIZE = 20,
    PR_ENTRY_SKILLS = 8,
    PR_ENTRY_COUNT = 44,
    PR_UNLOCKED = 4,
    SKILL_ID_MASK = 0x1FFF,
    GAME_TECH_LAST = 443,
    GAME_FORM_LAST = 470,
    EXT_TECH_LAST = 8191,
    EXT_FORM_LAST = 32767,
};


// Reads a chunk; any read past its end marks it bad and gives zeros.
struct ChunkReader {
    const uint8_t* p;
    size_t len;
    size_t at;
    bool bad;

    bool need(size_t n) {
        if (bad || n > len - at) bad = true;
        return !bad;
    }
    uint32_t u8() { return need(1) ? p[at++] : 0; }
    uint32_t u16() {
        if (!need(2)) return 0;
        at += 2;
        return leU16(p + at - 2);
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        at += 4;
        return leU32(p + at - 4);
    }
    // A name of 1 to max bytes, followed by at least `after` bytes; copied
    // into out (max + 1 bytes) with its terminator.
    bool name(char* out, size_t max, size_t after = 0) {
        size_t n = u16();
        if (bad || n < 1 || n > max || !need(n + after)) {
            bad = true;
            out[0] = 0;
            return false;
        }
        memcpy(out, p + at, n);
        out[n] = 0;
        at += n;
        return true;
    }
};

// Walks a chunk that opens with version 1 and a record count: `record` reads
// one record and returns false when it is damaged. False for any damage.
template <typename Record> bool extEachRecord(const uint8_t* chunk, size_t len, Record record) {
    ChunkReader r{chunk, len, 0, false};
    uint32_t version = r.u32();
    uint32_t count = r.u32();
    if (r.bad || version != 1) return false;
    for (uint32_t i = 0; i < count; i++)
        if (!record(r) || r.bad) return false;
    return true;
}

// Builds a chunk in a growing buffer; a failed growth marks it failed.
struct ChunkWriter {
    uint8_t* buf = nullptr;
    size_t len = 0;
    size_t cap = 0;
    bool failed = false;

    ~ChunkWriter() { free(buf); }
    uint8_t* room(size_t n) {
        if (failed) return nullptr;
        if (len + n > cap) {
            size_t c = cap ? cap : 4096;
            while (c < len + n) c *= 2;
            uint8_t* g = static_cast<uint8_t*>(realloc(buf, c));
            if (!g) {
                failed = true;
                return nullptr;
            }
            buf = g;
            cap = c;
        }
        len += n;
        return buf + len - n;
    }
    void bytes(const void* d, size_t n) {
        if (!n) return;
        if (uint8_t* r = room(n)) memcpy(r, d, n);
    }
    void u8(uint32_t v) {
        if (uint8_t* r = room(1)) *r = uint8_t(v);
    }
    void u16(uint32_t v) {
        if (uint8_t* r = room(2)) leSet16(r, v);
    }
    void u32(uint32_t v) {
        if (uint8_t* r = room(4)) leSet32(r, v);
    }
    void name(const char* s) {
        size_t n = strlen(s);
        u16(uint32_t(n));
        bytes(s, n);
    }
    // The size, copied into out when it has room; 0 when building failed.
    size_t finish(uint8_t* out, size_t cap) const {
        if (failed) return 0;
        if (out && cap >= len) memcpy(out, buf, len);
        return len;
    }
};

inline bool fitsOut(const uint8_t* out, size_t cap, size_t len) { return out && cap >= len; }

// A partner record of the game block.
inline uint8_t* blockPartner(uint8_t* game, int p) { return game + GB_PARTNERS + GB_PARTNER_SIZE * p; }
inline const uint8_t* blockPartner(const uint8_t* game, int p) { return game + GB_PARTNERS + GB_PARTNER_SIZE * p; }
inline uint8_t* recordEntry(uint8_t* rec, int e) { return rec + PR_ENTRIES + PR_ENTRY_SIZE * e; }
inline const uint8_t* recordEntry(const uint8_t* rec, int e) { return rec + PR_ENTRIES + PR_ENTRY_SIZE * e; }

// A name from a hook, or null when there is none.
typedef const char* (*ExtNameHook)(int32_t id);
typedef int32_t (*ExtIdHook)(const char* name);
inline const char* hookName(ExtNameHook h, int32_t id, size_t max) {
    const char* s = h ? h(id) : nullptr;
    return s && s[0] && strlen(s) <= max ? s : nullptr;
}
// The id a name has now, or -1 when no installed mod defines it in [lo, hi].
inline int32_t hookId(ExtIdHook h, const char* name, int32_t lo, int32_t hi) {
    int32_t id = h ? h(name) : -1;
    return id >= lo && id <= hi ? id : -1;
}

// The places one remap finds holding an id that no installed mod defines:
// the first EXT_GONE_SHOWN are said one by one and the rest counted for one
// closing line, so that a save full of noise gives a few lines, not one for
// every skill slot of every partner.
enum { EXT_GONE_SHOWN = 3 };
struct ExtGone {
    int count = 0;
    bool say() { return ++count <= EXT_GONE_SHOWN; }
    int unsaid() const { return count > EXT_GONE_SHOWN ? count - EXT_GONE_SHOWN : 0; }
};

// Re-seals a game block after a change: byte 0 the XOR of bytes 4 to 9923.
void extSealBlock(uint8_t* game);

// Partner records as a forms or techniques block sees them.
struct RecordSet {
    int count;
    uint8_t* (*at)(void* user, int p);
    void* user;
};

size_t extEncodeTechs(const RecordSet& rs, ChunkWriter& w, bool log);
size_t extEncodeForms(const RecordSet& rs, ChunkWriter& w, bool log);
// Remaps over records; the number of places changed, or -1 for damage.
int extRemapTechs(const RecordSet& rs, const uint8_t* chunk, size_t len);
int extRemapForms(const RecordSet& rs, const uint8_t* chunk, size_t len);
