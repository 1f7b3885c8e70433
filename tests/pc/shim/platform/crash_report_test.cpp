/*
 * Checks the fault reporter from its command line option to the report it writes as the process
 * dies. The option tests run in the test process itself, on argument lists built by hand. The
 * others let a child process install the handler, then fault on purpose, and compare both the
 * signal that killed it and the text it left on standard error. The handler has to be installed
 * before the fault, and the signal must still end the process afterwards. Stack overflow, a fault
 * inside a loaded library and a fault during a report are covered separately.
 */
#include "pc/crash_report.h"

#include "fixtures/death_style.h"
#include "fixtures/wait_for.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

struct TakeCase {
    std::vector<const char*> args;
    const char* kind;  // null: nothing taken
    std::vector<const char*> left;
};

TEST(CrashArg, TakesTheFirstCrashTestOption) {
    // Only the first match is removed and a later one stays in the list. A bare option or an empty
    // value means "segv", and an unknown kind is handed back as it is. The first argument is the
    // program name and is never taken, even if it looks like the option.
    const TakeCase cases[] = {
        {{"qzk", "--crash-test"}, "segv", {"qzk"}},
        {{"qzk", "--crash-test="}, "segv", {"qzk"}},
        {{"qzk", "disc.bin", "--crash-test=abort", "300"}, "abort", {"qzk", "disc.bin", "300"}},
        {{"qzk", "--crash-test=oops", "--crash-test=fpe"}, "oops", {"qzk", "--crash-test=fpe"}},
        {{"qzk", "--crash-testing", "--crash-test"}, "segv", {"qzk", "--crash-testing"}},
        {{"qzk", "-crash-test", "disc.bin"}, nullptr, {"qzk", "-crash-test", "disc.bin"}},
        {{"--crash-test"}, nullptr, {"--crash-test"}},
        {{"qzk", "disc.bin"}, nullptr, {"qzk", "disc.bin"}},
    };
    for (const TakeCase& c : cases) {
        std::vector<char*> argv;
        // The option parser gets writable strings, as main would; argv points into this vector,
        // which must not change size afterwards.
        std::vector<std::string> store(c.args.begin(), c.args.end());
        for (std::string& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        const char* kind = faultReportTakeCrashArg(&argc, argv.data());
        std::string label = c.args.size() > 1 ? c.args[1] : c.args[0];
        if (c.kind) {
            ASSERT_NE(kind, nullptr) << label;
            EXPECT_STREQ(kind, c.kind) << label;
        } else {
            EXPECT_EQ(kind, nullptr) << label;
        }
        ASSERT_EQ(argc, static_cast<int>(c.left.size())) << label;
        for (int i = 0; i < argc; i++) EXPECT_STREQ(argv[i], c.left[i]) << label;
        // The closing null pointer has to move down along with the arguments.
        EXPECT_EQ(argv[argc], nullptr) << label;
    }
}

// Kinds are matched exactly, so upper case is unknown. These calls run in the test process, which
// would die here if one of them were accepted.
TEST(CrashArg, UnknownKindsDoNothing) {
    EXPECT_EQ(faultReportCrash(nullptr), 0);
    EXPECT_EQ(faultReportCrash("oops"), 0);
    EXPECT_EQ(faultReportCrash("SEGV"), 0);
    EXPECT_EQ(faultReportCrash(""), 0);
}

struct KindCase {
    const char* kind;
    int sig;
    const char* name;
    // A piece of a regular expression: only the null access of "segv" has a known address, the
    // others accept any sixteen digits.
    const char* addr;
};

// Found by the test library through its name, so that a failure shows the kind and not the raw
// bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.kind; }

class CrashKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CrashKinds, WritesAReportAndDiesOfTheSignal) {
    qzktest::ThreadsafeDeaths deaths;
    const KindCase& c = GetParam();
    // A dot also matches a newline here, so ".*" skips any number of frames and modules between
    // the lines that are checked. The code may be negative, as it is for a signal that a process
    // sends to itself.
    std::string pattern = "\nboot: fatal signal " + std::to_string(c.sig) + " \\(" + c.name +
                          "\\) code -?[0-9]+ fault addr 0x" + c.addr + " tid [0-9]+ thread \"[^\"]*\"\n"
                          "boot: pc [0-9a-f]{16}.* sp [0-9a-f]{16}\n"
                          "  #00 pc [0-9a-f]{16}.*\n"
                          ".*boot: module exe build-id [0-9a-f]+\n"
                          ".*boot: end of report\n";
    EXPECT_EXIT(
        {
            faultReportInstall();
            faultReportCrash(c.kind);
        },
        ::testing::KilledBySignal(c.sig), pattern);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashKinds,
                         ::testing::Values(KindCase{"segv", SIGSEGV, "SIGSEGV", "0000000000000000"},
                                           KindCase{"abort", SIGABRT, "SIGABRT", "[0-9a-f]{16}"},
                                           KindCase{"fpe", SIGFPE, "SIGFPE", "[0-9a-f]{16}"},
                                           KindCase{"bus", SIGBUS, "SIGBUS", "[0-9a-f]{16}"},
                                           KindCase{"ill", SIGILL, "SIGILL", "[0-9a-f]{16}"}),
                         [](const auto& info) { return std::string(info.param.kind); });

// Deep enough to run off the end of the stack; the report can then only be
// written because the handler runs on its own stack.
__attribute__((noinline)) int recurse(int depth) {
    // The volatile array makes each call use over 512 bytes of stack, and reading it after the
    // inner call keeps the compiler from turning the recursion into a loop.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth < 0) return 0;
    return recurse(depth + 1) + pad[0];
}

TEST(CrashReport, StackOverflowIsReportedFromTheAlternateStack) {
    qzktest::ThreadsafeDeaths deaths;
    EXPECT_EXIT(
        {
            faultReportInstall();
            recurse(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "boot: fatal signal 11 \\(SIGSEGV\\).*boot: end of report\n");
}

// A fault inside a library loaded under a long file name: the report names
// the module by the first 39 characters and gives that library's build id.
TEST(CrashReport, NamesOtherModulesWithTheirBuildIds) {
    qzktest::ThreadsafeDeaths deaths;
    const char* lib = "/lib/x86_64-linux-gnu/libz.so.1";
    if (!std::filesystem::exists(lib)) GTEST_SKIP() << "no " << lib;
    std::string buildId;
    // The expected build id comes from readelf, independent of the reporter; the 10 skipped
    // characters are the length of "Build ID: ".
    if (FILE* p = popen((std::string("readelf -n ") + lib).c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p))
            if (const char* at = strstr(line, "Build ID: ")) buildId.assign(at + 10, strcspn(at + 10, "\n"));
        pclose(p);
    }
    ASSERT_FALSE(buildId.empty());
    char dir[] = "/tmp/qzk_crash_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string name = "a_library_name_well_beyond_thirty_nine_characters.so";
    std::filesystem::copy_file(lib, std::string(dir) + "/" + name);
    void* handle = dlopen((std::string(dir) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    // The library stays mapped after its file is gone, so the folder can be removed at once,
    // before a failed check could leave it behind.
    std::filesystem::remove_all(dir);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Crc = unsigned long (*)(unsigned long, const unsigned char*, unsigned);
    Crc crc = reinterpret_cast<Crc>(dlsym(handle, "crc32"));
    ASSERT_NE(crc, nullptr);
    // The cut falls after "nine_", so the expected name holds no characters special to the
    // pattern.
    const std::string cut = name.substr(0, 39);
    EXPECT_EXIT(
        {
            faultReportInstall();
            crc(0, reinterpret_cast<const unsigned char*>(16), 64);
        },
        ::testing::KilledBySignal(SIGSEGV),
        "fault addr 0x0000000000000010 .*boot: pc [0-9a-f]{16} " + cut + "\\+0x[0-9a-f]+ sp .*boot: module " + cut +
            " build-id " + buildId + "\n");
}

// The thread that reports, and the system call it waits in as the system
// shows it ("<number> <first argument> ...", or "running").
std::atomic<long> gReporter{0};

// Returns an empty string if the thread's entry can't be read, which the caller treats as not
// blocked yet.
std::string systemCallOf(long tid) {
    std::string text;
    if (FILE* f = fopen(("/proc/self/task/" + std::to_string(tid) + "/syscall").c_str(), "r")) {
        char line[256] = "";
        if (fgets(line, sizeof line, f)) text = line;
        fclose(f);
    }
    return text;
}

// The report of an abort blocks on a full pipe; a second fault in that thread
// must end the process at once instead of starting a report of its own (which
// would block on the same pipe for ever). The second fault is sent once the
// report is seen blocked in its write: sent sooner, it would be the first.
TEST(CrashReport, ASecondFaultDuringAReportEndsTheProcess) {
    qzktest::ThreadsafeDeaths deaths;
    // The pipe is filled with nonblocking writes and then set to block again, so the report's
    // first write must wait. The waited-for text is the number of the write call and the pipe's
    // descriptor in hexadecimal. Exit codes 3 and 4 mean that the preparation failed, which is not
    // the expected death by SIGSEGV.
    EXPECT_EXIT(
        {
            int fds[2];
            if (pipe(fds) != 0) _exit(3);
            fcntl(fds[1], F_SETFL, O_NONBLOCK);
            char fill[4096] = {};
            while (write(fds[1], fill, sizeof fill) > 0) {
            }
            fcntl(fds[1], F_SETFL, 0);
            faultReportInstall();
            faultReportSetFd(fds[1]);
            pthread_t thread;
            pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                    // Stored before the fault, since this thread never gets past the report; zero
                    // tells the waiting thread that there is no id yet.
                    gReporter.store(static_cast<long>(syscall(SYS_gettid)));
                    faultReportCrash("abort");
                    return nullptr;
                },
                nullptr);
            char blocked[48];
            snprintf(blocked, sizeof blocked, "%ld 0x%x ", static_cast<long>(SYS_write), fds[1]);
            if (!qzktest::waitFor([&] { return gReporter && systemCallOf(gReporter).rfind(blocked, 0) == 0; }))
                _exit(4);
            pthread_kill(thread, SIGSEGV);
            pthread_join(thread, nullptr);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
