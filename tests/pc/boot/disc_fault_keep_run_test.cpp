// A disc image that fails under the first start keeps nothing the start read
// of it from being done again. In the running program over the whole-game
// disc, stopped by strace right after a chosen read of the image while the
// test cuts it short, removes it or puts another file in its place, then let
// go: a cut during the table search leaves no answer in the cache, and the
// next start on the whole image finds every table; a cut during the stage
// data export writes no document without its lines and records nothing as
// done, and the next start writes them with their lines; an image removed or
// replaced under the start is still read whole by the exports, which never
// open it again by its path; a cut under the movie, sound and model exports
// is said once, each export names a few files it could not read and counts
// the rest, and the next start exports them.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"
#include "fixtures/wait_for.h"
#include "pc/manifest.h"
#include "qzk_test_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A sanitized start on a busy machine is slow, more so under strace; the
// deadline only guards a hung run.
constexpr std::chrono::milliseconds kRunDeadline{280000};

// The tables the whole-game disc holds, each found by a start on it.
const char* const kTables[] = {
    "FILE_SECTORS",       "FILE_SECTOR_COUNTS", "RANDOM_TABLE",      "FIELDSTG_fileEntries", "STFGTREP_statGains",
    "STFGTREP_rewards",   "STFGTREP_evolutionLists", "STGMCARD_places", "STGMCARD_prevModes", "FONT_LAYOUT",
    "STCRDSHP_prices",    "STCRDSHP_slotCards", "STCRDSHP_packs",    "ITEMS",                "TECHS_CARD",
    "VASKREL_DATA_CARD",  "ITEM_LISTS.0",       "ITEM_LISTS.1",      "ITEM_LISTS.2",         "ITEM_LISTS.3",
    "ITEM_LISTS.4",       "FIELDSTG_encounters", "FIELDSTG_enemies",
};

// The stages whose documents hold lines of their text files.
const int kTalking[] = {200, 225, 780, 785};

// The tables a start's "data" lines say it found.
std::set<std::string> foundTables(const std::string& err) {
    std::set<std::string> found;
    const std::regex line("\\[data\\] ([A-Za-z0-9_.]+): found: ");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class DiscFaultRun : public ::testing::Test {
  protected:
    void SetUp() override {
        gameDiscOnce(&disc, "disc_fault_run");
        ASSERT_TRUE(disc.ok) << disc.why;
        tmp = disc.dir + "/run";
        gameDiscWriteData(disc.files, tmp + "/user/data");
    }
    void TearDown() override { discRemoveTree(disc.dir); }

    // The image as built again in its place, byte for byte the disc it was.
    void rebuild() {
        GameDisc g;
        DiscImage img;
        std::string why;
        ASSERT_TRUE(gameDiscBuildWhole(&g, disc.dir + "/disc", &img, &why)) << why;
        ASSERT_EQ(img.bin, disc.img.bin);
    }

    // A start on the image under strace, which stops it right after each of
    // its first `reads` `call`s of the image (pread64 or preadv): at the
    // first stop whose read `here` takes (by its number from 1 and its offset
    // in the image), `atStop` runs (false: it could not do its part); every
    // stop lets the start go on, to its end. The leak check cannot run under
    // a tracer.
    ProgramRun stoppedStart(const char* call, int reads, const std::function<bool(int, long long)>& here,
                            const std::function<bool()>& atStop, const char* option = nullptr) {
        const std::string out = tmp + "/out", err = tmp + "/err", calls = tmp + "/calls";
        const std::string trace = std::string("trace=") + call, inject = std::string("inject=") + call +
                                                                      ":signal=SIGSTOP:when=1.." + std::to_string(reads);
        const std::string asan = std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0";
        const pid_t tracer = fork();
        if (tracer == 0) {
            setenv("QZK_USER_DIR", (tmp + "/user").c_str(), 1);
            setenv("QZK_LOG", "mods", 1);
            setenv("QZK_LOG_CHANNELS", "data,tables,stages,files,raw,partners,menus,cards,sprites", 1);
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            execlp("strace", "strace", "-f", "-qq", "-o", calls.c_str(), "-P", disc.img.bin.c_str(), "-e",
                   trace.c_str(), "-e", inject.c_str(), QZK_EXE, disc.img.bin.c_str(), "1", "", "0", option,
                   (char*)nullptr);
            _exit(127);
        }
        ProgramRun r;
        if (tracer < 0) return r;
        int status = 0;
        bool ended = false, acted = false, done = false;
        auto endedNow = [&] { return ended || (ended = waitpid(tracer, &status, WNOHANG) == tracer); };
        const std::string injected = "--- SIGSTOP {si_signo=SIGSTOP, si_code=SI_KERNEL} ---";
        const std::regex offset(std::string(call) + "\\(.*, ([0-9]+)\\) = ");
        for (int stops = 0;;) {
            // The next stop strace injected, once the process that made the
            // read has stopped: strace's lines start with that pid.
            std::string log;
            size_t at = std::string::npos;
            pid_t reader = 0;
            auto stoppedNow = [&] {
                log = fileText(calls);
                at = 0;
                for (int n = 0; n <= stops; n++, at++)
                    if ((at = log.find(injected, at)) == std::string::npos) return false;
                at = at ? log.rfind('\n', at - 1) + 1 : 0;
                reader = (pid_t)atol(log.c_str() + at);
                char line[64];
                snprintf(line, sizeof line, "%-5d --- stopped by SIGSTOP ---", (int)reader);
                return reader > 0 && log.find(line, at) != std::string::npos;
            };
            qzktest::waitFor([&] { return endedNow() || stoppedNow(); }, kRunDeadline);
            if (ended || !reader) break;
            stops++;
            const size_t lineAt = log.rfind(std::string(call) + "(", at);
            const std::string line =
                lineAt == std::string::npos ? "" : log.substr(lineAt, log.find('\n', lineAt) - lineAt);
            std::smatch m;
            if (!acted && std::regex_search(line, m, offset) && here(stops, atoll(m[1].str().c_str())))
                acted = true, done = atStop();
            kill(reader, SIGCONT);
        }
        qzktest::waitFor(endedNow, kRunDeadline);
        if (!ended) {
            kill(tracer, SIGKILL);
            waitpid(tracer, &status, 0);
        }
        r.out = fileText(out);
        r.err = fileText(err);
        EXPECT_TRUE(acted && done) << "the start was not stopped where the test acts: " << r.err.substr(0, 3000);
        r.code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    ProgramRun start() {
        return runProgram(tmp, "QZK_LOG=mods QZK_LOG_CHANNELS=data,tables,stages,files", {disc.img.bin, "1", "", "0"});
    }

    std::string stageDocument(int stage) {
        return fileText(tmp + "/user/data/stages/s" + std::to_string(stage) + "/stage.json");
    }

    GameDiscOnce disc;
    std::string tmp;
};

// Cut just past the boot file once the start's search has scanned it (at
// its first read past it): the file and random tables are found there, every
// other file is cut away. The start says the loss once, that it keeps
// nothing, and why the file table is missing; the next start, on the whole
// image, searches (no answer "of an earlier search") and finds every table
// the disc holds.
TEST_F(DiscFaultRun, AnImageCutUnderTheTableSearchKeepsNoAnswerForTheNextStart) {
    const DiscPlaced boot = disc.img.placed["SLES_084.17"];
    const long long cut = (long long)(boot.lba + boot.sectors) * 2352;
    const ProgramRun first = stoppedStart(
        "preadv", 1000, [&](int, long long at) { return at >= cut; },
        [&] { return truncate(disc.img.bin.c_str(), (off_t)cut) == 0; });
    EXPECT_EQ(first.code, 1) << first.err.substr(0, 6000);
    EXPECT_EQ(count(first.err, "host cd: " + disc.img.bin + " can no longer be read at byte "), 1u)
        << first.err.substr(0, 6000);
    EXPECT_EQ(count(first.err, "[tables] the disc image failed while its tables were searched: nothing this start "
                               "found or missed is kept in " + tmp + "/user/cache, and the next start searches again\n"),
              1u)
        << first.err.substr(0, 6000);
    EXPECT_TRUE(std::regex_search(first.err, std::regex("\\[data\\] FONT_LAYOUT: missing: not searched whole: AAA/[A-Z0-9_/]+\\.BIN "
                                                        "and [0-9]+ more files could not be read from the disc \\(searched "
                                                        "again at the next start\\); the font has no glyphs\n")))
        << first.err.substr(0, 6000);

    rebuild();
    const ProgramRun second = start();
    EXPECT_EQ(second.code, 0) << second.err.substr(0, 6000);
    EXPECT_EQ(second.err.find("an earlier search of this disc"), std::string::npos) << second.err.substr(0, 6000);
    const std::set<std::string> found = foundTables(second.err);
    for (const char* table : kTables) EXPECT_EQ(found.count(table), 1u) << table << "\n" << second.err.substr(0, 6000);
}

// Cut just past the boot file at the stage data export's first read of a
// stage's text file: the documents of the stages whose lines the disc could
// not give are not written, the export says so and counts them failed, and
// records nothing as done; the next start, on the whole image, exports them
// with their lines.
TEST_F(DiscFaultRun, AnImageCutUnderTheStageDataExportLeavesNoDocumentWithoutItsLines) {
    const DiscPlaced boot = disc.img.placed["SLES_084.17"];
    const off_t cut = (off_t)(boot.lba + boot.sectors) * 2352;
    // The first read of the open's own is the volume's check.
    const ProgramRun first = stoppedStart(
        "pread64", 2, [](int read, long long) { return read == 2; },
        [&] { return truncate(disc.img.bin.c_str(), cut) == 0; });
    EXPECT_EQ(first.code, 1) << first.err.substr(0, 6000);
    const std::regex unread("\\[stages\\] cannot read the lines of WSTAG[0-9]+ from the disc: its document is not "
                            "written\n");
    EXPECT_GE(std::distance(std::sregex_iterator(first.err.begin(), first.err.end(), unread), std::sregex_iterator()),
              1)
        << first.err.substr(0, 6000);
    std::smatch failed;
    ASSERT_TRUE(std::regex_search(first.err, failed, std::regex("\\[stages\\] 294 stages: .* files: ([0-9]+) written, 0 "
                                                                "kept, 0 beside edited ones, ([0-9]+) failed;")))
        << first.err.substr(0, 6000);
    EXPECT_GE(atoi(failed[2].str().c_str()), (int)(sizeof kTalking / sizeof kTalking[0]));
    for (int stage : kTalking) EXPECT_EQ(stageDocument(stage), "") << stage;

    rebuild();
    const ProgramRun second = start();
    EXPECT_EQ(second.code, 0) << second.err.substr(0, 6000);
    EXPECT_NE(second.err.find("[stages] 294 stages: "), std::string::npos) << second.err.substr(0, 6000);
    EXPECT_NE(second.err.find(" 0 failed; the setups wrote"), std::string::npos) << second.err.substr(0, 6000);
    for (int stage : kTalking) EXPECT_NE(stageDocument(stage).find("\"preview\": \""), std::string::npos) << stage;
}

// The image removed, or another file of its size put in its place, as the
// start's stage data export begins: the start plays on from the image it
// has open, and every export that runs at a start reads it whole from there,
// never from the path: each is done with nothing failed, and the raw copies
// hold the disc's own bytes.
TEST_F(DiscFaultRun, AnImageRemovedOrReplacedUnderTheStartIsExportedWholeFromTheOpenImage) {
    const std::string bin = disc.img.bin, other = disc.dir + "/other.bin";
    const struct {
        const char* what;
        std::function<bool()> act;
    } cases[] = {
        {"removed", [&] { return unlink(bin.c_str()) == 0; }},
        {"replaced", [&] {
             FILE* f = fopen(other.c_str(), "w");
             const bool made = f && ftruncate(fileno(f), (off_t)disc.img.sectors * 2352) == 0;
             if (f) fclose(f);
             return made && rename(other.c_str(), bin.c_str()) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tmp = disc.dir + "/" + c.what;
        gameDiscWriteData(disc.files, tmp + "/user/data");
        const ProgramRun first = stoppedStart(
            "pread64", 2, [](int read, long long) { return read == 2; }, c.act);
        EXPECT_EQ(first.code, 0) << first.err.substr(0, 6000);
        EXPECT_EQ(first.err.find("cannot read"), std::string::npos) << first.err.substr(0, 6000);
        EXPECT_EQ(first.err.find("not the EU ones"), std::string::npos) << first.err.substr(0, 6000);
        const std::regex done("\\[(raw|partners|menus|cards|sprites|stage objects)\\] Done: [^\n]*, 0 failed, ");
        EXPECT_EQ(std::distance(std::sregex_iterator(first.err.begin(), first.err.end(), done), std::sregex_iterator()),
                  6)
            << first.err.substr(0, 6000);

        rebuild();
        const int image = open(bin.c_str(), O_RDONLY);
        ASSERT_GE(image, 0);
        int compared = 0;
        for (const auto& [path, placed] : disc.img.placed) {
            if (path.compare(0, 5, "AAA/D") != 0 || path.compare(0, 8, "AAA/DAT/") == 0) continue;
            std::string rel = path.substr(4);
            for (char& ch : rel) ch = (char)tolower((unsigned char)ch);
            std::vector<uint8_t> copy, want;
            if (!discReadFile(tmp + "/user/data/raw/" + rel, &copy)) continue;
            for (uint32_t s = 0; want.size() < placed.size; s++) {
                uint8_t raw[2352];
                ASSERT_EQ(pread(image, raw, sizeof raw, ((off_t)placed.lba + s) * 2352), (ssize_t)sizeof raw) << rel;
                const uint8_t* user = discUserBytes(raw);
                want.insert(want.end(), user, user + std::min<size_t>(2048, placed.size - want.size()));
            }
            EXPECT_TRUE(copy == want) << rel;
            compared++;
        }
        close(image);
        EXPECT_GT(compared, 1000);
    }
}

// The audio, video and model exports over an image cut short under the
// start, at its stage data export's first read (as above): past the boot
// file, where the movie, every sound bank and the fighters file are cut
// away, or at the fighters' first model file, where the movie and the
// fighters file stay and the banks and the models go; turned on in the
// settings, run whole, or by --export-all on their worker threads. The cut
// is said once by the disc reader; each export names a few of the files the
// disc could not give and counts the rest, says no line for each item,
// counts every item failed and records none of them as exported; the next
// start on the whole image exports them all.
TEST_F(DiscFaultRun, AnImageCutUnderTheMediaExportsIsSaidOnceAndTheyExportAtTheNextStart) {
    const DiscPlaced boot = disc.img.placed["SLES_084.17"], model = disc.img.placed["AAA/D2/F1140.BIN"];
    // The disc's sound banks and the fighters its fighters file lists.
    enum { BANKS = 71, FIGHTERS = 95 };
    const struct {
        const char* what;
        uint32_t cutAt;
        const char* option;
        int movies, banks, fighters;  // failed at the cut start; -1: the fighters file cannot be read
    } cases[] = {
        {"past the boot file", boot.lba + boot.sectors, nullptr, 1, BANKS, -1},
        {"at the first model", model.lba, nullptr, 0, BANKS, FIGHTERS},
        {"at the first model, --export-all", model.lba, "--export-all", 0, BANKS, FIGHTERS},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tmp = disc.dir + "/media" + std::to_string(n++);
        const std::string data = tmp + "/user/data";
        gameDiscWriteData(disc.files, data);
        if (!c.option) {
            const std::string ini = "[data]\nexport_videos = all\nexport_audio = all\nexport_models = all\n";
            ASSERT_TRUE(discWriteFile(tmp + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
        }
        const ProgramRun first = stoppedStart(
            "pread64", 2, [](int read, long long) { return read == 2; },
            [&] { return truncate(disc.img.bin.c_str(), (off_t)c.cutAt * 2352) == 0; }, c.option);
        const std::string& err = first.err;
        EXPECT_EQ(first.code, 1) << err.substr(0, 6000);
        EXPECT_EQ(count(err, "host cd: " + disc.img.bin + " can no longer be read at byte "), 1u) << err.substr(0, 6000);
        EXPECT_FALSE(std::regex_search(err, std::regex("\\[(video|audio|models)\\] [^\n]*not exported")))
            << err.substr(0, 6000);
        const struct {
            const char* tag;
            std::string done;
            int failed;
        } exports[] = {
            {"video", "Done: " + std::to_string(1 - c.movies) + " movies in " + data + "/video", c.movies},
            {"audio", "Done: 0 banks in " + data + "/audio", c.banks},
            {"models", "Done: 0 models in " + data + "/vaskrel", c.fighters},
        };
        for (const auto& e : exports) {
            SCOPED_TRACE(e.tag);
            const std::string tag = std::string("[") + e.tag + "] ";
            const std::regex unread(
                "\\[" + std::string(e.tag) +
                "\\] cannot read (AAA/[A-Z0-9_/]+\\.BIN|sector [0-9]+ of MOVIEOPN) from the disc\n");
            const auto lines = std::distance(std::sregex_iterator(err.begin(), err.end(), unread), std::sregex_iterator());
            EXPECT_EQ(count(err, tag + "cannot read "), (size_t)lines) << err.substr(0, 6000);
            EXPECT_EQ(lines, std::min(std::max(e.failed, 0), (int)EXP_FAULTS_SHOWN)) << err.substr(0, 6000);
            const std::string more = tag + "... and " + std::to_string(e.failed - EXP_FAULTS_SHOWN) +
                                     " more files could not be read from the disc\n";
            EXPECT_EQ(count(err, tag + "... and "), e.failed > EXP_FAULTS_SHOWN ? 1u : 0u) << err.substr(0, 6000);
            EXPECT_EQ(count(err, more), e.failed > EXP_FAULTS_SHOWN ? 1u : 0u) << err.substr(0, 6000);
            const std::string end = e.failed >= 0 ? e.done + ", " + std::to_string(e.failed) + " failed\n"
                                                  : "the fighters file cannot be read: nothing to export\n";
            EXPECT_EQ(count(err, tag + end), 1u) << err.substr(0, 6000);
        }
        // Nothing the disc could not give is recorded as exported; a movie
        // it gave whole is.
        const struct {
            const char* manifest;
            const char* key;
            bool recorded;
        } records[] = {
            {"/audio/manifest.json", "\"BANK[0-9A-F]{2}\": ", false},
            {"/vaskrel/manifest.json", "\"d[0-9]{3}\": ", false},
            {"/video/manifest.json", "\"MOVIEOPN\": ", c.movies == 0},
        };
        for (const auto& r : records)
            EXPECT_EQ(std::regex_search(fileText(data + r.manifest), std::regex(r.key)), r.recorded) << r.manifest;

        rebuild();
        std::vector<std::string> args = {disc.img.bin, "1", "", "0"};
        if (c.option) args.push_back(c.option);
        const ProgramRun second = runProgram(tmp, "QZK_LOG=mods", args);
        EXPECT_EQ(second.code, 0) << second.out.substr(0, 3000) << second.err.substr(0, 6000);
        EXPECT_EQ(second.err.find("cannot read"), std::string::npos) << second.err.substr(0, 6000);
        EXPECT_NE(second.err.find("[video] Done: 1 movies in " + data + "/video, 0 failed\n"), std::string::npos)
            << second.err.substr(0, 6000);
        EXPECT_EQ(count(second.err, "[video] MOVIEOPN: 4 frames, "), (size_t)c.movies) << second.err.substr(0, 6000);
        EXPECT_NE(second.err.find("[audio] Done: " + std::to_string(BANKS) + " banks in " + data + "/audio, 0 failed\n"),
                  std::string::npos)
            << second.err.substr(0, 6000);
        const std::regex bank("\\[audio\\] BANK[0-9A-F]{2}: 2 samples, ");
        EXPECT_EQ(std::distance(std::sregex_iterator(second.err.begin(), second.err.end(), bank), std::sregex_iterator()),
                  BANKS)
            << second.err.substr(0, 6000);
        EXPECT_NE(second.err.find("[models] Done: " + std::to_string(FIGHTERS) + " models in " + data +
                                  "/vaskrel, 0 failed\n"),
                  std::string::npos)
            << second.err.substr(0, 6000);
        int models = 0;
        for (const auto& entry : fs::directory_iterator(data + "/vaskrel"))
            models += fs::is_regular_file(entry.path() / "model" / "model.gltf");
        EXPECT_EQ(models, FIGHTERS);
    }
}

}  // namespace
