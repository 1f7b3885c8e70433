// How fast a headless run goes: the program over the whole-game disc the
// end-to-end table plays, from power-on through the naming, a field walk and
// a battle won back to the field, under each headless video driver (where
// the kit keeps virtual time). "x_real_time" is the run's frames at 60 Hz
// over the median run's wall time, "cpu_ms_frame" the program's processor
// time a frame and "x_real_time_cpu" the frames' time over the processor
// time (what the run takes on an idle core, where the wall time follows
// the machine's load); the target is 30x or more. Every run's screenshot and
// captures must match the first run's byte for byte, or the benchmark fails.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "qzk_test_paths.h"

namespace {

// The end-to-end table's won battle: the naming, a talk into stage 210, the
// route into its battle area, a technique and an item, the report and back.
const char kScript[] =
    "start,wait,skipmovie,waittitle,startuntil,newgame,confirm,wait,wait,namedrive,field,"
    "walkto:char:9,cross,wait,field,players,fieldwalk:40:400,battleplan:ti,wait,wait,wait,reach:203";
const char kCaptures[] = "600,1000,1430,1826";

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The disc and a user folder whose data and caches the first start has made.
struct Prepared {
    std::string dir, cue, why;
};

Prepared prepare() {
    Prepared p;
    p.dir = discTempDir("headless_bench");
    GameDisc g;
    DiscImage img;
    if (!gameDiscBuild(&g, p.dir + "/disc", &img, &p.why)) return p;
    for (const std::string& m : g.missing) p.why += " missing " + m;
    gameDiscWriteData(g.dataFiles, p.dir + "/user/data");
    const std::string cmd = "QZK_USER_DIR=" + p.dir + "/user SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                            "ALSOFT_DRIVERS=null " QZK_EXE " '" + img.cue + "' 1 '' 0 >/dev/null 2>&1";
    if (p.why.empty() && system(cmd.c_str()) != 0) p.why = "the first start failed";
    p.cue = img.cue;
    return p;
}

void BM_HeadlessGameRun(benchmark::State& state, const char* driver) {
    Prepared p = prepare();
    if (!p.why.empty()) {
        state.SkipWithError(p.why.c_str());
        discRemoveTree(p.dir);
        return;
    }
    const std::string run = p.dir + "/run";
    std::vector<double> seconds, cpu;
    std::map<std::string, std::string> first;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(run);
        std::filesystem::create_directories(run + "/user");
        for (const char* part : {"/data", "/cache"})
            std::filesystem::copy(p.dir + "/user" + part, run + "/user" + part,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::create_hard_links);
        const std::string cmd = "QZK_USER_DIR=" + run + "/user SDL_VIDEODRIVER=" + driver +
                                " SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null " QZK_EXE " '" + p.cue + "' 8000 '" +
                                run + "/shot.png' 0 '" + kScript + "' " + kCaptures + " >" + run + "/out 2>&1";
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        const int status = system(cmd.c_str());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        getrusage(RUSAGE_CHILDREN, &after);
        auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpu.push_back(sec(after.ru_utime) - sec(before.ru_utime) + sec(after.ru_stime) - sec(before.ru_stime));
        const std::string out = readAll(run + "/out");
        const size_t end = out.find("presented ");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find("end: reached mode 0x203") == std::string::npos ||
            end == std::string::npos) {
            state.SkipWithError(("the run did not reach the field: " + out.substr(0, 2000)).c_str());
            break;
        }
        frames = atoi(out.c_str() + end + strlen("presented "));
        std::map<std::string, std::string> shots;
        for (const auto& e : std::filesystem::directory_iterator(run)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("shot", 0) == 0) shots[name] = readAll(e.path().string());
        }
        if (first.empty()) first = shots;
        std::string fault = shots.size() == 5 ? "" : "the run did not write its screenshot and four captures";
        for (const auto& [name, bytes] : first)
            if (fault.empty() && shots[name] != bytes) fault = name + " differs from the first run's";
        if (!fault.empty()) {
            state.SkipWithError(fault.c_str());
            break;
        }
        state.ResumeTiming();
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    if (!seconds.empty() && frames > 0) {
        state.counters["frames"] = frames;
        state.counters["x_real_time"] = frames / 60.0 / seconds[seconds.size() / 2];
        state.counters["cpu_ms_frame"] = 1000.0 * cpu[cpu.size() / 2] / frames;
        state.counters["x_real_time_cpu"] = frames / 60.0 / cpu[cpu.size() / 2];
    }
    discRemoveTree(p.dir);
}

}  // namespace

BENCHMARK_CAPTURE(BM_HeadlessGameRun, dummy, "dummy")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HeadlessGameRun, offscreen, "offscreen")->Unit(benchmark::kMillisecond)->Iterations(5);
