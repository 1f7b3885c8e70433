// The program itself, run headless over a fixture disc, with a named pipe
// where it writes one of its own files (a cache file, a table's reference
// copy's .tmp, the settings' .tmp): it runs to its end and says the file by
// its name and what it is, once. The run has a deadline (a hang fails it).
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

size_t timesSaid(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(NotAFileRun, APipeWhereTheProgramWritesIsSaidOnceAndTheRunEnds) {
    const struct {
        const char* rel;   // under the user folder
        const char* said;  // the line, "@" standing for the pipe's path and "~" for the user folder
    } cases[] = {
        {"cache/find-ITEMS.bin",
         "[tables] cannot write @: Is a named pipe, not a file (the disc is searched again next time)\n"},
        {"data/tables/money_required.json.tmp", "[tables] cannot write @: Is a named pipe, not a file\n"},
        {"settings.ini.tmp",
         "[settings] ~/settings.ini cannot be written (@: Is a named pipe, not a file): it is left as it is, and this "
         "run saves no setting\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const std::string tmp = discTempDir("not_a_file_run"), pipe = tmp + "/user/" + c.rel;
        DiscImage img;
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), tmp + "/disc", &img, &err)) << err;
        std::filesystem::create_directories(std::filesystem::path(pipe).parent_path());
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const ProgramRun r = runProgram(tmp, "", {img.cue, "10"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        std::string line = c.said;
        line.replace(line.find('@'), 1, pipe);
        if (line.find('~') != std::string::npos) line.replace(line.find('~'), 1, tmp + "/user");
        EXPECT_EQ(timesSaid(r.err, line), 1u) << r.err;
        EXPECT_EQ(timesSaid(r.err, pipe), 1u) << "said once\n" << r.err;
        struct stat st;
        EXPECT_TRUE(stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe is gone";
        discRemoveTree(tmp);
    }
}

}  // namespace
