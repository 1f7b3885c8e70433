// The tests' own files: each test process writes into a temporary folder of
// its own, never into the build folder nor a fixed name, and leaves nothing
// behind at exit; a forked child removes what it made and nothing of its
// parent's. Two runs of the tests side by side never share a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/program_run.h"

namespace fs = std::filesystem;

namespace {

const char kSaid[] = "scratch folder: ";

TEST(Scratch, FilesOfOneProcessShareAFolderNamedAfterItsProgram) {
    const std::string a = discScratch("probe.bin"), b = discScratch("other");
    const std::string folder = fs::path(a).parent_path().string();
    EXPECT_EQ(fs::path(b).parent_path().string(), folder);
    EXPECT_EQ(folder.rfind("/tmp/qzk-test_dev-", 0), 0u) << folder;
    ASSERT_TRUE(discWriteFile(a, {1, 2, 3}));
    EXPECT_TRUE(fs::is_directory(folder));
    // The run of this test by the next one reads the folder from here.
    printf("%s%s\n", kSaid, folder.c_str());
}

TEST(Scratch, EachProcessHasAFolderOfItsOwnGoneAtExit) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> folders;
    for (int run = 0; run < 2; run++) {
        // The test above, alone in a process of its own: ctest's shards are
        // this process's, not the child's.
        const std::string out = commandOutput("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX '" + self +
                                              "' --gtest_filter=Scratch.FilesOfOneProcessShareAFolderNamedAfterItsProgram");
        const size_t at = out.find(kSaid);
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        const size_t from = at + sizeof kSaid - 1;
        folders.push_back(out.substr(from, out.find('\n', from) - from));
        EXPECT_FALSE(fs::exists(folders.back())) << folders.back() << " is left behind";
    }
    EXPECT_NE(folders[0], folders[1]);
}

TEST(Scratch, AForkedChildRemovesWhatItMadeAndNothingOfItsParents) {
    struct Case {
        const char* what;
        bool byUnderscoreExit;  // ends by _exit after removing its own, as a death test's child
    };
    const Case cases[] = {{"exit", false}, {"_exit", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string parents = discTempDir("scratch-parent");
        ASSERT_FALSE(parents.empty());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(stdout);
        fflush(stderr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            const std::string mine = discTempDir("scratch-child");
            const bool told = !mine.empty() && write(fds[1], mine.data(), mine.size()) == (ssize_t)mine.size();
            close(fds[1]);
            if (c.byUnderscoreExit) {
                discRemoveNow();
                _exit(told ? 0 : 1);
            }
            exit(told ? 0 : 1);
        }
        close(fds[1]);
        std::string childs;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) childs.append(buf, (size_t)n);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_FALSE(childs.empty());
        EXPECT_FALSE(fs::exists(childs)) << childs << " is left behind";
        EXPECT_TRUE(fs::is_directory(parents));
        discRemoveTree(parents);
    }
}

}  // namespace
