// What links inside a mod's folders cost a start: the program over the
// whole-game disc, started headless for a few frames with two mods that hold
// the same picture (so the start compares their folders), one of them with
// eight symbolic links to "." in its images/, against the same start with
// the links taken out. Rounds alternate between the two. "with_s" and
// "without_s" are the medians of the rounds' wall times, "extra_s" their
// difference (the target: a few tenths of a second at most) and
// "x_without" their ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"
#include "start_bench.h"

namespace {

namespace fs = std::filesystem;

const char kFrames[] = "30";
const char kPicture[] = "images/screen/tlogo01/00.png";
enum { LINKS = 8 };

// The disc, and two runs' folders whose data a first start has exported:
// "plain" with the two mods, "looped" with the links in one of them as
// well. False with the fault in p->why.
bool prepare(GameDiscOnce* p) {
    gameDiscOnce(p, "mod_links_start_bench");
    if (!p->ok) return false;
    gameDiscWriteData(p->files, p->dir + "/plain/user/data");
    const ProgramRun first = runProgram(p->dir + "/plain", "", {p->img.cue, kFrames});
    const std::string bytes = fileText(p->dir + "/plain/user/data/" + kPicture);
    if (first.code != 0 || bytes.empty()) {
        p->why = "the first start failed: " + first.err.substr(0, 2000);
        return false;
    }
    for (const char* name : {"a", "b"}) {
        const std::string m = modsFixtureAdd(p->dir + "/plain/user/mods", name, R"({"format": "mod-v1"})");
        gameDiscWriteData({{kPicture, bytes}}, m);
    }
    fs::copy(p->dir + "/plain", p->dir + "/looped", fs::copy_options::recursive);
    for (int i = 1; i <= LINKS; i++)
        fs::create_directory_symlink(".", p->dir + "/looped/user/mods/b/images/l" + std::to_string(i));
    return true;
}

// One start's wall time, or a negative number with the fault in why.
double timedStart(const GameDiscOnce& p, const char* run, bool looped, std::string* why) {
    ProgramRun r;
    const double s = startBenchTimed(p, run, "", kFrames, &r);
    const bool said = r.err.find(" is not followed: ") != std::string::npos;
    if (r.code != 0)
        *why = std::string(run) + " start failed: " + r.err.substr(0, 2000);
    else if (r.err.find(std::string(kPicture) + ": mods/b wins over mods/a") == std::string::npos)
        *why = std::string(run) + " start did not compare the mods' folders: " + r.err.substr(0, 2000);
    else if (said != looped)
        *why = std::string(run) + (looped ? " start did not say the loop: " : " start said a loop: ") +
               r.err.substr(0, 2000);
    return why->empty() ? s : -1;
}

void BM_StartWithLinksBackInAMod(benchmark::State& state) {
    GameDiscOnce p;
    if (!prepare(&p)) {
        state.SkipWithError(p.why.c_str());
        discRemoveTree(p.dir);
        return;
    }
    std::string why;
    startBenchRounds(
        state, [&](bool looped, std::string* w) { return timedStart(p, looped ? "looped" : "plain", looped, w); },
        &why);
    discRemoveTree(p.dir);
}

}  // namespace

BENCHMARK(BM_StartWithLinksBackInAMod)->Unit(benchmark::kMillisecond)->Iterations(7);
