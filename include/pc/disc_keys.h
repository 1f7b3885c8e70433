// The table finder's keys: the places in a file where any of many tables'
// first two telling values hold, found in one pass over the file's bytes
// however many tables are searched for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/disc_finder.h"

struct DfKeyIndex {
    struct Key {
        int table;     // the index given to add
        uint32_t pos;  // the value's offset in a place
        uint8_t width;
        uint32_t value;
        uint32_t need;  // a place's bytes
        uint32_t step;  // the places tried: multiples of this
        int next;       // the next key of the same first byte(s), -1 at the end
        int slot;       // where its places gather: two a table
    };
    std::vector<Key> keys;
    std::vector<int> byByte;             // keys one byte wide, by that byte
    std::vector<int> byWord;             // wider keys, by their first two bytes
    std::vector<uint64_t> wanted;        // the two-byte words some key begins with
    int tables = 0;
    uint32_t lastPos = 0;  // the furthest a key's value lies into its place
    std::vector<std::vector<size_t>> bySlot;  // each key's places in the file being read
};

// Whether a table is keyed: by its first two telling values, or without
// them by its key; a table with neither is tried at every place.
bool dfKeyed(const DfTable* t);
// Keys the table, given index `which` (counting from 0), when it is keyed.
void dfKeysAdd(DfKeyIndex* ix, int which, const DfTable* t);
// The places from `from` up to `to` in bytes where one of a keyed table's two
// values holds, on its alignment and with room for the whole table, ascending
// and each once: out[which] for each table with on[which] set. A file is
// passed a stretch at a time so that the places kept stay few.
void dfKeysPlaces(DfKeyIndex* ix, const uint8_t* bytes, size_t len, size_t from, size_t to,
                  const std::vector<char>& on, std::vector<std::vector<size_t>>* out);
