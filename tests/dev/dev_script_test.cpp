// The project's "./dev" script, run over a stand-in project: a copy of the
// script and of the README beside a tiny CMake project whose "qzk" only
// prints its arguments and whose tests start only the shell, with package
// checks answered "installed" (but for packages named "qzk-...", whose
// installs are only written down) and nothing installed outside its folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include "qzk_test_paths.h"

namespace fs = std::filesystem;

namespace {

const char kProject[] = R"(cmake_minimum_required(VERSION 3.20)
project(mini NONE)
option(QZK_TESTS "" ON)
file(WRITE ${CMAKE_BINARY_DIR}/qzk "#!/bin/sh\necho \"qzk $*\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/qzk PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
add_custom_target(qzk_benches)
enable_testing()
if(QZK_TESTS AND @WITH_TESTS@)
  add_test(NAME mini COMMAND true)
endif()
)";

class DevScript : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/qzk_dev_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::copy_file(std::string(QZK_SOURCE_DIR) + "/dev", dir + "/dev");
        fs::copy_file(std::string(QZK_SOURCE_DIR) + "/README.md", dir + "/README.md");
        // The test command installs the locked glTF validator from here.
        fs::create_directories(dir + "/tests/fixtures/model");
        fs::copy(std::string(QZK_SOURCE_DIR) + "/tests/fixtures/model/validator", dir + "/tests/fixtures/model/validator");
        fs::create_directories(dir + "/stubs");
        stub("dpkg-query", "case \"$3\" in qzk-*) exit 1 ;; esac\necho 'install ok installed'\n");
        stub("apt-get", "echo \"apt-get $*\" >>'" + dir + "/apt.log'\n");
        stub("sudo", "exec \"$@\"\n");
        // The script's set-up of the machine (the glTF validator's install
        // under the cache folder, a locale with a decimal comma) stays in
        // the stand-in's folder.
        stub("npm", "mkdir -p node_modules/gltf-validator && echo '{}' >node_modules/gltf-validator/package.json\n");
        stub("locale", "echo de_DE.utf8\n");
        std::ofstream(dir + "/tests/tools.txt") << "sh dash\n";
        project(true);
    }
    void TearDown() override { fs::remove_all(dir); }

    void stub(const std::string& name, const std::string& body) {
        std::ofstream(dir + "/stubs/" + name) << "#!/bin/sh\n" << body;
        fs::permissions(dir + "/stubs/" + name, fs::perms::owner_all);
    }

    void project(bool withTests) {
        std::string text = kProject;
        text.replace(text.find("@WITH_TESTS@"), 12, withTests ? "TRUE" : "FALSE");
        std::ofstream(dir + "/CMakeLists.txt") << text;
    }
    // Runs a shell command line in the folder; its output (both streams) and exit code.
    int run(const std::string& line, std::string* out) {
        std::string cmd = "cd '" + dir + "' && PATH='" + dir + "/stubs':\"$PATH\" XDG_CACHE_HOME='" + dir +
                          "/cache' CCACHE_DISABLE=1 " + line + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        out->clear();
        while (size_t n = fread(buf, 1, sizeof buf, p)) out->append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir;
};

// After "./dev run" left the build folder's tests off, "./dev test" still
// runs them.
TEST_F(DevScript, TestRunsTheTestsAfterARun) {
    std::string out;
    ASSERT_EQ(run("./dev run disc.bin 5", &out), 0) << out;
    ASSERT_NE(out.find("qzk disc.bin 5\n"), std::string::npos) << out;
    run("./dev test", &out);
    EXPECT_EQ(out.find("No tests were found"), std::string::npos) << out;
    EXPECT_NE(out.find("tests passed, 0 tests failed out of 1"), std::string::npos) << out;
}

// A pass that finds no tests fails the command there.
TEST_F(DevScript, APassWithoutTestsFails) {
    project(false);
    std::string out;
    EXPECT_NE(run("./dev test", &out), 0) << out;
    EXPECT_FALSE(fs::exists(dir + "/build-tsan")) << "went on to the thread-sanitizer pass:\n" << out;
}

// The test command installs the packages of the programs the tests start
// and, where one of those programs is still not on the PATH (or the tests'
// python cannot import a module), stops before anything is configured,
// naming the package that gives it.
TEST_F(DevScript, AProgramTheTestsStartThatIsMissingStopsTheCommandBeforeTheBuild) {
    std::ofstream(dir + "/tests/tools.txt") << "# the stand-in's\nsh dash\nqzk-no-such-program qzk-programs\n"
                                               "python3:qzk_no_such_module qzk-python-module\n";
    std::string out;
    EXPECT_EQ(run("./dev test", &out), 1) << out;
    EXPECT_NE(out.find("dev: installing qzk-programs qzk-python-module\n"), std::string::npos) << out;
    std::ifstream apt(dir + "/apt.log");
    std::stringstream installs;
    installs << apt.rdbuf();
    EXPECT_NE(installs.str().find("--no-install-recommends qzk-programs qzk-python-module\n"), std::string::npos)
        << installs.str();
    EXPECT_NE(out.find("dev: the tests start qzk-no-such-program, which is not on the PATH; the Debian package "
                       "qzk-programs gives it\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("dev: the tests' python (/usr/bin/python3) cannot import qzk_no_such_module; the Debian "
                       "package qzk-python-module gives it\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(" start sh,"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir + "/build-asan")) << "configured before the check:\n" << out;
}

// The README's first run command plays on: qzk gets no disc (the player's
// start), or a disc with a frame budget that does not end a session.
TEST_F(DevScript, TheReadmeRunCommandPlaysUntilTheWindowCloses) {
    std::ifstream readme(dir + "/README.md");
    std::string line, command;
    while (std::getline(readme, line)) {
        size_t at = line.find("./dev run");
        if (at != std::string::npos && line.rfind("    ", 0) == 0) {
            command = line.substr(at, line.find('#') == std::string::npos ? std::string::npos : line.find('#') - at);
            break;
        }
    }
    ASSERT_FALSE(command.empty()) << "no indented ./dev run line in the README";
    for (size_t at; (at = command.find("<disc.bin>")) != std::string::npos;) command.replace(at, 10, "disc.bin");
    std::string out;
    ASSERT_EQ(run(command, &out), 0) << command << "\n" << out;
    std::istringstream lines(out);
    std::string said;
    bool ran = false;
    while (std::getline(lines, line))
        if (line == "qzk" || line.rfind("qzk ", 0) == 0) said = line.substr(3), ran = true;
    ASSERT_TRUE(ran) << out;
    std::istringstream args(said);
    std::string disc, frames;
    args >> disc >> frames;
    if (disc.empty()) return;
    ASSERT_FALSE(frames.empty()) << command << " runs qzk with the disc alone: 300 frames, five seconds";
    EXPECT_GE(std::stoll(frames), 1000000000LL) << command;
}

}  // namespace
