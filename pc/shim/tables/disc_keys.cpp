// The table finder's keys: one pass over a file's bytes looks up each pair of
// bytes among the first bytes of every table's two leading telling values, so
// the cost of a file barely grows with the tables searched for in it.
#include "pc/disc_keys.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

void wantWord(DfKeyIndex* ix, uint32_t w) { ix->wanted[w >> 6] |= 1ull << (w & 63); }

void addKey(DfKeyIndex* ix, int which, int slot, const DfTable* t, const DfTell& k) {
    const uint32_t need = t->rowSize * t->rowCount;
    const uint32_t pos = (uint32_t)k.row * t->rowSize + k.field;
    // A value wider than its bytes never holds, nor one outside the place.
    const uint64_t most = k.width >= 4 ? 0xFFFFFFFFull : (1ull << (8 * k.width)) - 1;
    if (k.width == 0 || k.value > most || (uint64_t)pos + k.width > need) return;
    DfKeyIndex::Key key{which, pos, k.width, k.value, need, t->align ? t->align : 1, -1,
                        2 * which + slot};
    int* head = nullptr;
    if (k.width == 1) {
        head = &ix->byByte[k.value];
        for (uint32_t hi = 0; hi < 256; hi++) wantWord(ix, k.value | hi << 8);
    } else {
        head = &ix->byWord[k.value & 0xFFFF];
        wantWord(ix, k.value & 0xFFFF);
    }
    ix->lastPos = std::max(ix->lastPos, pos);
    key.next = *head;
    *head = (int)ix->keys.size();
    ix->keys.push_back(key);
}

void hit(DfKeyIndex* ix, int k, const uint8_t* bytes, size_t len, size_t q, size_t from, size_t to,
         const std::vector<char>& on) {
    for (; k >= 0; k = ix->keys[(size_t)k].next) {
        const DfKeyIndex::Key& key = ix->keys[(size_t)k];
        if (!on[(size_t)key.table] || q < key.pos || len < key.need) continue;
        const size_t at = q - key.pos;
        if (at < from || at >= to || at > len - key.need) continue;
        // The place holds the value's bytes whole: at + need <= len. The
        // value is compared before the alignment, and a power of two's is
        // taken by its mask: a one-byte key of 0 holds at every byte of a
        // file's padding, and a division there was most of the search.
        if (key.width == 4 && leU32(bytes + q) != key.value) continue;
        if (key.width == 2 && leU16(bytes + q) != key.value) continue;
        if ((key.step & (key.step - 1)) == 0 ? (at & (key.step - 1)) != 0 : at % key.step != 0) continue;
        ix->bySlot[(size_t)key.slot].push_back(at);
    }
}

}  // namespace

bool dfKeyed(const DfTable* t) { return t->tellCount > 0 || t->key.width > 0; }

void dfKeysAdd(DfKeyIndex* ix, int which, const DfTable* t) {
    if (ix->byByte.empty()) {
        ix->byByte.assign(256, -1);
        ix->byWord.assign(65536, -1);
        ix->wanted.assign(65536 / 64, 0);
    }
    ix->tables = std::max(ix->tables, which + 1);
    ix->bySlot.resize((size_t)ix->tables * 2);
    if (t->tellCount <= 0) {
        if (t->key.width) addKey(ix, which, 0, t, t->key);
        return;
    }
    const DfTell& a = t->tells[0];
    addKey(ix, which, 0, t, a);
    if (t->tellCount > 1) {
        const DfTell& b = t->tells[1];
        if (b.row != a.row || b.field != a.field || b.width != a.width || b.value != a.value)
            addKey(ix, which, 1, t, b);
    }
}

void dfKeysPlaces(DfKeyIndex* ix, const uint8_t* bytes, size_t len, size_t from, size_t to,
                  const std::vector<char>& on, std::vector<std::vector<size_t>>* out) {
    out->resize((size_t)ix->tables);
    for (auto& s : ix->bySlot) s.clear();
    if (bytes && len > 0 && from < to && !ix->keys.empty()) {
        const uint64_t* wanted = ix->wanted.data();
        const int* byByte = ix->byByte.data();
        const int* byWord = ix->byWord.data();
        // The values of the stretch's places lie up to the furthest key on.
        const size_t last = len - 1, end = std::min(last, to + ix->lastPos);
        for (size_t q = from; q < end; q++) {
            const uint32_t w = bytes[q] | (uint32_t)bytes[q + 1] << 8;
            if (!(wanted[w >> 6] >> (w & 63) & 1)) continue;
            if (byByte[w & 0xFF] >= 0) hit(ix, byByte[w & 0xFF], bytes, len, q, from, to, on);
            if (byWord[w] >= 0) hit(ix, byWord[w], bytes, len, q, from, to, on);
        }
        if (end == last && byByte[bytes[last]] >= 0) hit(ix, byByte[bytes[last]], bytes, len, last, from, to, on);
    }
    // Each key's places rise with the file; a table's two keys are merged,
    // a place both hold taken once.
    for (int t = 0; t < ix->tables; t++) {
        std::vector<size_t>& o = (*out)[(size_t)t];
        o.clear();
        if (!on[(size_t)t]) continue;
        const std::vector<size_t>& a = ix->bySlot[(size_t)t * 2];
        const std::vector<size_t>& b = ix->bySlot[(size_t)t * 2 + 1];
        o.reserve(a.size() + b.size());
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(o));
    }
}
