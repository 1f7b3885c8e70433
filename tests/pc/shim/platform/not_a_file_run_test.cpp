// The program itself, run headless over a fixture disc, with a named pipe or
// a link (symbolic, or a hard one to a file outside) where it writes one of
// its own files (a cache file, a table's reference copy's .tmp, the
// settings' .tmp, the restart trace): it runs to its end and says
// the file by its name and what it is, once; what stands at a temporary name
// is removed and the file written, and the file outside is never written.
// The run has a deadline (a hang fails it).
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

TEST(NotAFileRun, WhatStandsWhereTheProgramWritesIsSaidOnceAndTheRunEnds) {
    const std::string removed = "; it stood at this temporary file's name and is removed\n",
                      unfollowed = "@: a symbolic link to ^ stood at this temporary file's name; it is removed, not "
                                   "followed\n",
                      trace = "system: the restart trace is not kept: cannot write @: ";
    const struct {
        const char* rel;   // under the user folder
        char kind;         // 's' a symbolic link to a file outside, 'h' a hard link to it, 'p' a pipe
        std::string said;  // the line, "@" standing for the path, "~" for the user folder, "^" for the file outside
        bool stays;        // else removed, and the file written at the name without it
    } cases[] = {
        {"cache/find-ITEMS.bin", 'p',
         "[tables] cannot write @: Is a named pipe, not a file (the disc is searched again next time)\n", true},
        {"data/tables/money_required.json.tmp", 'p', "[files] @: Is a named pipe, not a file" + removed, false},
        {"settings.ini.tmp", 'p', "[files] @: Is a named pipe, not a file" + removed, false},
        {"data/tables/money_required.json.tmp", 's', "[files] " + unfollowed, false},
        {"settings.ini.tmp", 's', "[files] " + unfollowed, false},
        {"logs/restart-trace.txt", 'p', trace + "Is a named pipe, not a file\n", true},
        {"logs/restart-trace.txt", 's', trace + "Is a symbolic link to ^, which is not followed\n", true},
        {"logs/restart-trace.txt", 'h', trace + "Is a file with 2 names (hard links), which is not written through\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + (c.kind == 's' ? " as a link" : c.kind == 'h' ? " as a hard link" : " as a pipe"));
        const std::string tmp = discTempDir("not_a_file_run"), at = tmp + "/user/" + c.rel,
                          outside = tmp + "/outside.txt";
        DiscImage img;
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(synthTables(5)), tmp + "/disc", &img, &err)) << err;
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        ASSERT_TRUE(discWriteFile(outside, {'o', 'u', 't'}));
        const int made = c.kind == 's'   ? symlink(outside.c_str(), at.c_str())
                         : c.kind == 'h' ? link(outside.c_str(), at.c_str())
                                         : mkfifo(at.c_str(), 0600);
        ASSERT_EQ(made, 0);
        // A pid no process has: the start writes its wait to the restart trace and goes on.
        const ProgramRun r = runProgram(tmp, "", {img.cue, "10", "--wait-pid", "999999999"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        std::string line = c.said;
        line.replace(line.find('@'), 1, at);
        if (line.find('~') != std::string::npos) line.replace(line.find('~'), 1, tmp + "/user");
        if (line.find('^') != std::string::npos) line.replace(line.find('^'), 1, outside);
        EXPECT_EQ(timesIn(r.err, line), 1u) << r.err;
        EXPECT_EQ(timesIn(r.err, at), 1u) << "said once\n" << r.err;
        EXPECT_EQ(fileText(outside), "out") << "the file outside was written";
        struct stat st;
        const bool there = lstat(at.c_str(), &st) == 0 && (c.kind == 's'   ? S_ISLNK(st.st_mode)
                                                           : c.kind == 'h' ? S_ISREG(st.st_mode)
                                                                           : S_ISFIFO(st.st_mode));
        EXPECT_EQ(there, c.stays) << "what was there is left only where it is refused";
        if (!c.stays) {
            EXPECT_NE(lstat(at.c_str(), &st), 0) << "something is left at the temporary name";
            const std::string file = at.substr(0, at.size() - 4);
            EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << file << " is written";
        }
        discRemoveTree(tmp);
    }
}

}  // namespace
