// Battle script files for the tests: scripts assembled from text by
// script_asm.py into a fighter's scripts file, and file 1949, which holds
// the animations of several sprite effects and, at entry 38, their sheet.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/battle/battle_fixture.h"
#include "src/battle/normal_battle/normal_battle_env.h"
#include "qzk_test_paths.h"

namespace qzktest {

enum { EFFECT_SHEET_FILE = 1949, EFFECT_SHEET_ENTRY = 38 };

// The scripts file the text assembles to (its entry 0 the scripts archive,
// scripts separated by lines "---"); empty when the assembler failed, with
// what it printed in `report`.
inline std::vector<uint8_t> assembleScripts(const std::string& text, std::string* report) {
    const std::string base = "/tmp/qzk_script_" + std::to_string(getpid());
    { std::ofstream(base + ".txt") << text; }
    std::vector<uint8_t> out;
    if (runModel(QZK_SOURCE_DIR, "tests/src/battle/battle_mode/script_asm.py", base + ".txt " + base + ".bin", report) ==
        0) {
        std::ifstream in(base + ".bin", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), {});
    }
    unlink((base + ".txt").c_str());
    unlink((base + ".bin").c_str());
    return out;
}

// The words of one sprite animation: no keyframes, `frames` battle frames of
// sheet frame 0 at its point, unscaled.
inline std::vector<uint8_t> stillAnimation(int16_t frames) {
    std::vector<uint8_t> anim;
    for (int16_t w : {0, 0, (int)frames, 0, 0, 0, 0, 4096, 4096, 0, 0, 0}) {
        anim.push_back((uint8_t)w);
        anim.push_back((uint8_t)(w >> 8));
    }
    return anim;
}

// File 1949 with the sprite effect whose animations it keeps at entry
// `animEntry` (effect 0 at 0, effect 51 at 30) as `animations` copies of
// `anim`, and the sheet those effects draw from at entry 38 (none when empty).
inline std::vector<uint8_t> effectSheetFile(int32_t animEntry, size_t animations, const std::vector<uint8_t>& anim,
                                            const std::vector<uint8_t>& sheet = {}) {
    std::vector<std::vector<uint8_t>> entries(EFFECT_SHEET_ENTRY + 1);
    entries[(size_t)animEntry] = archive(std::vector<std::vector<uint8_t>>(animations, anim));
    entries[EFFECT_SHEET_ENTRY] = sheet;
    if (sheet.empty()) entries.resize((size_t)animEntry + 1);
    return archive(entries);
}

}  // namespace qzktest
