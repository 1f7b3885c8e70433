// What a mod's large sound costs a start: the program over the whole-game
// disc, started headless for a few frames (its first sound bank opens and
// takes its replacement), with a mod whose sample of that bank is a 10 MB
// WAV, against the same start without the mod. Rounds alternate between the
// two; the first start with the mod converts the sample and keeps the
// result, every later one takes what was kept. "with_s" and "without_s" are
// the medians of the rounds' wall times, "extra_s" their difference (the
// target: under 1 s) and "x_without" their ratio; "first_s" is the start
// that converted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"
#include "start_bench.h"

namespace {

namespace fs = std::filesystem;

// The bank the start opens first, and the sample of it the mod replaces.
const char kSample[] = "audio/BANK01/vag_001.wav";
const char kFrames[] = "30";

void le(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out->push_back(char(v >> (8 * i)));
}

// A 16-bit stereo 44100 Hz WAV of about 10 MB: a swept tone, so the encoder
// meets what a recording gives it.
std::string bigWav() {
    const uint32_t frames = 2621440, data = frames * 4;
    std::string w = "RIFF";
    w.reserve(44 + data);
    le(&w, 36 + data, 4);
    w += "WAVEfmt ";
    le(&w, 16, 4);
    le(&w, 1, 2), le(&w, 2, 2), le(&w, 44100, 4), le(&w, 44100 * 4, 4), le(&w, 4, 2), le(&w, 16, 2);
    w += "data";
    le(&w, data, 4);
    uint32_t phase = 0;
    for (uint32_t i = 0; i < frames; i++) {
        phase += 200000 + i / 8;
        const int16_t s = int16_t(((phase >> 16) & 0x7FFF) - 0x4000);
        le(&w, uint16_t(s), 2);
        le(&w, uint16_t(s / 2), 2);
    }
    return w;
}

// The disc, and two runs' folders whose user folder's data and caches a
// first start has made: "plain" without mods, "modded" with the mod (not yet
// started). False with the fault in p->why.
bool prepare(GameDiscOnce* p) {
    gameDiscOnce(p, "audio_mod_start_bench");
    if (!p->ok) return false;
    gameDiscWriteData(p->files, p->dir + "/plain/user/data");
    const ProgramRun first = runProgram(p->dir + "/plain", "", {p->img.cue, kFrames});
    if (first.code != 0) {
        p->why = "the first start failed: " + first.err.substr(0, 2000);
        return false;
    }
    fs::copy(p->dir + "/plain", p->dir + "/modded", fs::copy_options::recursive);
    const std::string mod = p->dir + "/modded/user/mods/loud";
    fs::create_directories(fs::path(mod + "/" + kSample).parent_path());
    std::ofstream(mod + "/mod.json") << "{\"format\": \"mod-v1\"}\n";
    std::ofstream(mod + "/" + kSample, std::ios::binary) << bigWav();
    return true;
}

// One start's wall time, or a negative number with the fault in why.
double timedStart(const GameDiscOnce& p, const char* run, bool modded, std::string* why) {
    ProgramRun r;
    const double s = startBenchTimed(p, run, "QZK_LOG=mods", kFrames, &r);
    const bool replaced = r.err.find(modsFixtureSampleTaken("loud", kSample)) != std::string::npos;
    if (r.code != 0)
        *why = std::string(run) + " start failed: " + r.err.substr(0, 2000);
    else if (replaced != modded)
        *why = std::string(run) + (modded ? " start did not take the mod's sample: " : " start took a sample: ") +
               r.err.substr(0, 2000);
    return why->empty() ? s : -1;
}

void BM_StartWithLargeModSound(benchmark::State& state) {
    GameDiscOnce p;
    if (!prepare(&p)) {
        state.SkipWithError(p.why.c_str());
        discRemoveTree(p.dir);
        return;
    }
    std::string why;
    const double first = timedStart(p, "modded", true, &why);
    startBenchRounds(
        state, [&](bool modded, std::string* w) { return timedStart(p, modded ? "modded" : "plain", modded, w); },
        &why);
    if (why.empty()) state.counters["first_s"] = first;
    discRemoveTree(p.dir);
}

}  // namespace

BENCHMARK(BM_StartWithLargeModSound)->Unit(benchmark::kMillisecond)->Iterations(7);
