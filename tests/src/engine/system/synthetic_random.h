// A synthetic random table for the tests: a permutation of 0..4095 with the
// game's known start, the other values in ascending order.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

inline std::vector<uint16_t> syntheticTable() {
    const uint16_t start[] = {3219, 3168, 1151, 3080, 584, 254, 2906, 1309, 3517, 4095, 1005, 860};
    std::vector<uint16_t> t(start, start + 12);
    std::set<uint16_t> used(t.begin(), t.end());
    for (int v = 0; v < 4096; v++)
        if (!used.count((uint16_t)v)) t.push_back((uint16_t)v);
    return t;
}
