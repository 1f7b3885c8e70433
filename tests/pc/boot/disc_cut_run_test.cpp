// A disc image that goes away while the program plays it (a stick pulled out,
// a share dropped, the file cut short): in the running program, over the
// whole-game disc cut to 20,000,000 bytes while the title loop reads it, the
// read it can no longer give is said once, naming the file and why, and is a
// disc read error, which ends the program with its own line and exit code 1;
// never with a signal.
#include "fixtures/disc_builder.h"
#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"
#include "fixtures/wait_for.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

// A sanitized start on a busy machine is slow; the deadline only guards a hung run.
constexpr std::chrono::milliseconds kRunDeadline{280000};

TEST(DiscCutRun, AnImageCutDuringTheTitleIsADiscReadErrorNotASignal) {
    GameDiscOnce disc;
    gameDiscOnce(&disc, "disc_cut_run");
    ASSERT_TRUE(disc.ok) << disc.why;
    const std::string tmp = disc.dir + "/run", bin = disc.img.bin;
    gameDiscWriteData(disc.files, tmp + "/user/data");
    const std::string out = tmp + "/out", err = tmp + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QZK_USER_DIR", (tmp + "/user").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        // The title's movies and screens loop for far longer than the run takes.
        execl(QZK_EXE, QZK_EXE, bin.c_str(), "100000", "", "0", "start,wait", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    auto endedNow = [&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); };
    const bool title = qzktest::waitFor(
        [&] { return endedNow() || fileText(out).find("boot: mode 0xE0") != std::string::npos; }, kRunDeadline);
    const bool cut = title && !ended && truncate(bin.c_str(), 20000000) == 0;
    qzktest::waitFor(endedNow, kRunDeadline);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string said = fileText(err);
    ASSERT_TRUE(cut) << "the title did not come up: " << fileText(out).substr(0, 3000) << said.substr(0, 3000);
    ASSERT_TRUE(ended) << "still running after the cut: " << said.substr(said.size() > 3000 ? said.size() - 3000 : 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << ": " << said.substr(0, 6000);
    EXPECT_EQ(WEXITSTATUS(status), 1) << said.substr(0, 6000);
    const std::regex loss("\\[files\\] host cd: " + bin +
                          " can no longer be read at byte [0-9]+: it has 20000000 bytes now, " +
                          std::to_string((long long)disc.img.sectors * 2352) +
                          " when it was opened \\(cut short, replaced, or its drive gone\\); reads from there on fail\n");
    const auto lines = std::distance(std::sregex_iterator(said.begin(), said.end(), loss), std::sregex_iterator());
    EXPECT_EQ(lines, 1) << said.substr(0, 6000);
    EXPECT_TRUE(std::regex_search(said, std::regex("\nhost cd: sector [0-9]+ not readable from " + bin + "\n")))
        << said.substr(0, 6000);
    EXPECT_EQ(said.find("fatal signal"), std::string::npos);
    discRemoveTree(disc.dir);
}

}  // namespace
