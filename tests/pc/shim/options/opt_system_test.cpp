// The System tab: two-press confirmation, the --wait-pid handshake, the
// restart by execv, the exporter table, the preparation and --export-all.
#include "pc/opt_system.h"

#include "pc/cs_nav.h"
#include "pc/disc_exports.h"
#include "pc/cs_rows.h"
#include "pc/settings.h"

#include "fixtures/disc_builder.h"
#include "fixtures/env_scope.h"
#include "fixtures/program_run.h"
#include "fixtures/wait_for.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The state machine takes its clock as an argument, so each case uses literal milliseconds instead
// of sleeping. A press returns 0 when it arms a row and 1 when it confirms, and confirming needs
// the same row, the same epoch and a second press in time.
TEST(OptSystem, TwoPressConfirmation) {
    OptSysConfirm c;
    optSysConfirmInit(&c);
    EXPECT_EQ(c.row, -1);
    EXPECT_EQ(optSysPress(&c, OPT_SYS_RESTART, 1, 1000), 0);
    EXPECT_EQ(optSysArmed(&c, OPT_SYS_RESTART, 1, 1000), 1);
    EXPECT_EQ(optSysPress(&c, OPT_SYS_RESTART, 1, 5000), 1);  // 4 s is still in time
    // A confirming press also clears the arming, so row is -1 again and a further press has to arm
    // from the beginning.
    EXPECT_EQ(c.row, -1);
    // The cursor moved down and up: a new epoch arms again.
    EXPECT_EQ(optSysPress(&c, OPT_SYS_RESTART, 1, 100), 0);
    // Only 100 ms have passed since the last press, but the epoch is now 3 instead of 1, so this
    // press arms. The next one, still in epoch 3, confirms.
    EXPECT_EQ(optSysPress(&c, OPT_SYS_RESTART, 3, 200), 0);
    EXPECT_EQ(optSysPress(&c, OPT_SYS_RESTART, 3, 300), 1);
    // 4.5 s apart: armed twice, never confirmed.
    EXPECT_EQ(optSysPress(&c, OPT_SYS_QUIT, 3, 0), 0);
    EXPECT_EQ(optSysPress(&c, OPT_SYS_QUIT, 3, 4500), 0);
    // The late press is not thrown away: it counts as a new first press, with its time running
    // from 4500.
    EXPECT_EQ(optSysArmed(&c, OPT_SYS_QUIT, 3, 4500), 1);
    // Another row takes the arming over.
    EXPECT_EQ(optSysPress(&c, OPT_SYS_IMPORT, 3, 4600), 0);
    // One arming is held at a time. QUIT was pressed at 4500, just 200 ms ago, yet IMPORT replaced
    // that arming at 4600, so QUIT has to arm again.
    EXPECT_EQ(optSysPress(&c, OPT_SYS_QUIT, 3, 4700), 0);
    // A clock that wraps between the presses.
    EXPECT_EQ(optSysPress(&c, OPT_SYS_QUIT, 4, 0xFFFFF000u), 0);
    EXPECT_EQ(optSysPress(&c, OPT_SYS_QUIT, 4, 0xFFFFF000u + 3000), 1);
}

// Widgets, exporter table and import hooks are shared by the whole process, so the fixture starts
// each test with none of them. Tab 6 is the System tab throughout.
class OptSystemRows : public ::testing::Test {
  protected:
    void SetUp() override {
        csReset();
        csWidgetsClear();
        expTypesSet(nullptr, 0);
        optionsSystemSetCardImport(nullptr);
    }
    void TearDown() override {
        csReset();
        csWidgetsClear();
        expTypesSet(nullptr, 0);
    }
    // Reads the labels back through the row interface in screen order, so a missing, extra or
    // moved row shows up as a different vector.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (int r = 0; r < csTabRowCount(6); r++) {
            char buf[64];
            csRowLabel(6, r, buf, sizeof buf);
            out.push_back(buf);
        }
        return out;
    }
    std::string value(int row) {
        char buf[128];
        csRowValue(6, 0, row, buf, sizeof buf);
        return buf;
    }
};

TEST_F(OptSystemRows, RowsAndTheConfirmTextOnTheScreen) {
    // The table is set before the init call, which registers the rows that fit it. With an empty
    // table, as in the import test below, no Prepare row appears.
    expTypesSet(kExporters, EXPORTER_KIND_COUNT);
    optionsSystemInit();
    // The stage tile export is a job exporter, and there are no import hooks:
    // a Prepare row and no Import row.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Restart game", "Quit game", "Log", "Prepare modding files"}));
    ASSERT_EQ(csOpen(), 0);
    csSetTab(6);
    // The cursor stands on row 0, Restart, after the tab change. A first press must do no more
    // than arm, since a real restart would replace the test process itself.
    csAct(CS_ACT_CONFIRM);
    EXPECT_EQ(value(0), "Press again to confirm");
    // Leaving the row drops its prompt, and coming back does not bring it back. This is the epoch
    // rule of the first test seen from the screen.
    csAct(CS_ACT_DOWN);
    EXPECT_EQ(value(0), "");
    csAct(CS_ACT_UP);
    EXPECT_EQ(value(0), "");
    csAct(CS_ACT_CONFIRM);  // arms again instead of restarting
    EXPECT_EQ(value(0), "Press again to confirm");
    // The log level row follows the settings file.
    int level = inputCfgLogLevel();
    // Row 2 is Log. The widget index and the stored level are the same number here: index 2 reads
    // back as level 2 and shows as "Trace".
    csWidgetSet(6, 2, 2);
    EXPECT_EQ(inputCfgLogLevel(), 2);
    EXPECT_EQ(value(2), "Trace");
    // The level is process-wide, so the value saved above goes back for the tests that follow.
    inputCfgSetLogLevel(level);
}

// Counts the calls of the import hook, which is how the test tells an arming press from one that
// really imports.
int gImports;
int fakeImport(char* msg, int cap) {
    gImports++;
    snprintf(msg, static_cast<size_t>(cap), "Imported 3 saves");
    return 1;
}
// A variable instead of a constant, so that the test can change the folder name that fakeDrop
// reports between two init calls.
const char* gDrop = "import";
const char* fakeDrop() { return gDrop; }

TEST_F(OptSystemRows, ImportTakesTwoPresses) {
    const OptSysCardImport hooks = {fakeImport, fakeDrop};
    optionsSystemSetCardImport(&hooks);
    optionsSystemInit();
    // The fixture left the exporter table empty, so there is no Prepare row and Import takes index
    // 3, the row used in the rest of this test.
    ASSERT_EQ(labels(), (std::vector<std::string>{"Restart game", "Quit game", "Log", "Import memory card"}));
    char desc[600];
    csRowDesc(6, 3, desc, sizeof desc);
    EXPECT_STREQ(desc, "Imports a card from import. Confirm twice.");
    // A folder named with a character the font lacks (a slash) is not shown.
    gDrop = "/drop";
    // The description is checked after a second init call, made once the folder name has changed.
    // The fallback text leaves the name out altogether instead of showing part of it.
    optionsSystemInit();
    csRowDesc(6, 3, desc, sizeof desc);
    EXPECT_STREQ(desc, "Imports a card over your saves. Confirm twice.");
    gDrop = "import";
    ASSERT_EQ(csOpen(), 0);
    csSetTab(6);
    csSetCursor(3);
    gImports = 0;
    csAct(CS_ACT_CONFIRM);
    // The first press must leave the counter at 0: an import writes over saves, so it may not run
    // before the prompt has been answered.
    EXPECT_EQ(gImports, 0);
    EXPECT_EQ(value(3), "Press again to confirm");
    csAct(CS_ACT_CONFIRM);
    EXPECT_EQ(gImports, 1);
    // Once the hook has run, the row shows the message it wrote in place of the prompt.
    EXPECT_EQ(value(3), "Imported 3 saves");
    // The hooks struct is a local of this test, so it is unregistered before its storage goes
    // away.
    optionsSystemSetCardImport(nullptr);
}

// The option and its value are taken out of the arguments even when the value is unusable, but a
// trailing option with no value stays. Process ids of 1 and below, text and numbers too large are
// refused. The last usable id wins: 7 then 9 gives 9, while 12 then "q" keeps 12.
TEST(OptSystem, WaitPidArguments) {
    const struct {
        // args is the command line going in, left is what must remain of it afterwards.
        std::vector<std::string> args, left;
        int found;
        long pid;
    } cases[] = {
        {{"qzk", "disc", "--wait-pid", "123", "5"}, {"qzk", "disc", "5"}, 1, 123},
        {{"qzk", "disc", "--wait-pid", "abc", "5"}, {"qzk", "disc", "5"}, 0, 0},
        {{"qzk", "disc", "--wait-pid"}, {"qzk", "disc", "--wait-pid"}, 0, 0},
        {{"qzk", "--wait-pid", "1"}, {"qzk"}, 0, 0},
        {{"qzk", "--wait-pid", "-1"}, {"qzk"}, 0, 0},
        {{"qzk", "--wait-pid", "0"}, {"qzk"}, 0, 0},
        {{"qzk", "--wait-pid", "7", "x", "--wait-pid", "9"}, {"qzk", "x"}, 1, 9},
        {{"qzk", "--wait-pid", "12", "--wait-pid", "q"}, {"qzk"}, 1, 12},
        {{"qzk", "--wait-pid", "99999999999"}, {"qzk"}, 0, 0},
    };
    for (const auto& c : cases) {
        // The function edits argv in place and needs writable strings, so each case works on a
        // copy that outlives the pointers into it.
        std::vector<std::string> copy = c.args;
        std::vector<char*> argv;
        for (std::string& s : copy) argv.push_back(&s[0]);
        // A real argv ends in a null pointer that argc does not count, so argc below comes from
        // the arguments and not from this vector.
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size());
        long pid = 0;
        EXPECT_EQ(optSysTakeWaitPid(&argc, argv.data(), &pid), c.found) << c.args.size();
        EXPECT_EQ(pid, c.pid);
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left);
        // The terminator has to move down with the arguments. In the first case argc drops from 5
        // to 3, so argv[3] must now be null; execv relies on that when the list is passed on.
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    }
}

TEST(OptSystem, WaitForAProcess) {
    // A child that lives until the test closes its pipe, reaped by a thread
    // as soon as it ends.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits its own copy of the write end. If it kept that open, its read would
        // not see the end of the pipe when the parent closes the other copy, and the child would
        // not end.
        close(gate[1]);
        char c;
        // The read returns 0 once the write end is closed, which ends the loop. It is repeated
        // only when a signal interrupted it.
        while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        // _exit skips the exit handlers and the buffered output that the child inherited from the
        // test program.
        _exit(0);
    }
    close(gate[0]);
    EXPECT_EQ(optSysWaitForPid(child, 100), -1) << "still there after the time given";
    // An ended child keeps its pid as a zombie until somebody waits for it. The reaper therefore
    // runs beside the wait under test, and starts before the gate opens.
    std::thread reaper([child] { waitpid(child, nullptr, 0); });
    close(gate[1]);
    const int deadline = int(qzktest::kWaitDeadline.count());
    long waited = optSysWaitForPid(child, deadline);
    reaper.join();
    // A result of 0 or more means that the process went away, and staying below the deadline shows
    // that the wait ended early because of it.
    EXPECT_GE(waited, 0);
    EXPECT_LT(waited, deadline);
    // The pid is already gone and reaped, so the answer is 0 without using up the 5000 ms.
    EXPECT_EQ(optSysWaitForPid(child, 5000), 0);
    // The test's own process is certainly alive, so this wait has to run out.
    EXPECT_EQ(optSysWaitForPid(getpid(), 30), -1);
}

// A restart replaces the process, so it happens in a forked child. The child hands over a shell
// command line as its arguments, the restarted shell writes what it sees to a file, and the parent
// reads that file and the trace.
TEST(OptSystem, RestartReExecutesWithTheArgumentsAndNoStrayDescriptor) {
    std::string dir = discTempDir("restart");
    std::string out = dir + "/out", traceFile = dir + "/trace.txt";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With APPIMAGE naming the shell, the restart lands in sh, which can report its
        // descriptors and arguments.
        setenv("APPIMAGE", "/bin/sh", 1);
        int fd = open((dir + "/stray").c_str(), O_WRONLY | O_CREAT, 0600);
        // dup2 leaves close-on-exec off, so descriptor 9 would survive execv unless the restart
        // takes care of it. It must be absent from the listing below.
        dup2(fd, 9);
        optionsSystemSetTraceFile(traceFile.c_str());
        // For sh -c, the words after the script become $0 and $1, so the echo proves that an
        // argument with a space arrives in one piece.
        std::string script = "ls /proc/self/fd > '" + out + "'; echo \"$0|$1\" >> '" + out + "'";
        // Static strings outlive the block. They are also built before the exit registration
        // below, and exit works backwards, so handlers registered later run while the strings
        // still exist.
        static std::string keep[5];
        keep[0] = "qzk";
        keep[1] = "-c";
        keep[2] = script;
        keep[3] = "first arg";
        keep[4] = "second";
        char* argv[6] = {&keep[0][0], &keep[1][0], &keep[2][0], &keep[3][0], &keep[4][0], nullptr};
        optionsSystemSetArgs(5, argv);
        optionsSystemRegisterExit();
        optionsSystemRestart();
        // If no restart took place, the child would still end with status 0, so the status proves
        // little by itself; the output file checked below settles it.
        exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream lines(fileText(out));
    std::set<std::string> fds;
    std::string line, last;
    while (std::getline(lines, line)) {
        // The echo line is the one with a bar in it; the other lines are descriptor numbers from
        // ls.
        if (line.find('|') != std::string::npos)
            last = line;
        else
            fds.insert(line);
    }
    EXPECT_EQ(last, "first arg|second");
    // 0 to 2, and the listing's own descriptor.
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"}));
    std::string trace = fileText(traceFile);
    // execv keeps the process id, so the id the child had before the restart is the one fork
    // returned here.
    EXPECT_EQ(trace, "old pid " + std::to_string(child) + ": restarting\n");
    discRemoveTree(dir);
}

// Fake exporter types: each job runs for a number of frames, an item a
// frame (an instant one is done once started), with a status that changes
// every frame: the items left, or (counted) the item in hand out of all.
struct FakeJob {
    // frames is the total number of items, failed a preset number of failures to report, and left
    // the items still to do. started and runs count calls.
    int frames, failed, started, left, runs;
    bool instant, counted;
    std::string lastRun;
    // status() returns a pointer into this buffer, so the text must live as long as the job and is
    // overwritten by the next call.
    char status[64];
};
FakeJob gJobs[4];

// The exporter callbacks are plain function pointers without a context argument, so the template
// parameter picks the slot in gJobs that each set of functions works on.
template <int I>
struct Fake {
    // Returns 0 for a job without items, which makes the preparation pass it over. An instant job
    // has nothing left at once, so active() is already 0 when start returns.
    static int start(const char*, int) {
        gJobs[I].started++;
        gJobs[I].left = gJobs[I].instant ? 0 : gJobs[I].frames;
        return gJobs[I].frames > 0 ? 1 : 0;
    }
    static void pump(int) {
        if (gJobs[I].left > 0) gJobs[I].left--;
    }
    static int active() { return gJobs[I].left > 0; }
    // done leaves the failures out. Gamma ends with 3 items, 2 failed and none left, so done is 1;
    // the printed "3/3, 2 failed" counts both kinds as finished.
    static void counts(int* done, int* failed, int* total) {
        *done = gJobs[I].frames - gJobs[I].left - gJobs[I].failed;
        *failed = gJobs[I].failed;
        *total = gJobs[I].frames;
    }
    // In counted form the number is the item in hand: with 2 frames it is 1/2 after the start and
    // 2/2 after one pump.
    static const char* status() {
        if (gJobs[I].counted)
            snprintf(gJobs[I].status, sizeof gJobs[I].status, "Exporting %d/%d", gJobs[I].frames - gJobs[I].left + 1,
                     gJobs[I].frames);
        else
            snprintf(gJobs[I].status, sizeof gJobs[I].status, "Exporting item %d", gJobs[I].left);
        return gJobs[I].status;
    }
    static int run(const char* value) {
        gJobs[I].runs++;
        gJobs[I].lastRun = value;
        return 1;
    }
};

// Builds a type without job callbacks. A null dflt means that nothing is exported unless the
// settings ask for it.
ExpType fakeType(const char* key, const char* name, const char* dflt) {
    ExpType t;
    t.key = key;
    t.name = name;
    t.note = "; A fake export.\n";
    t.dflt = dflt;
    return t;
}

// Adds the callbacks of slot I. A type counts as a job through its start function, as the last
// part of the next test shows by clearing just that one.
template <int I>
ExpType fakeJob(const char* key, const char* name) {
    ExpType t = fakeType(key, name, nullptr);
    t.start = Fake<I>::start;
    t.pump = Fake<I>::pump;
    t.active = Fake<I>::active;
    t.counts = Fake<I>::counts;
    t.status = Fake<I>::status;
    return t;
}

TEST(OptExports, ExportAllRunsEveryJobAndSumsTheFailures) {
    for (FakeJob& j : gJobs) j = FakeJob{};
    gJobs[0].frames = 70;  // about 0.7 s of status changes
    gJobs[1].frames = 0;   // starts nothing: passed over
    gJobs[2].frames = 3;
    gJobs[2].failed = 2;
    gJobs[3].frames = 1;
    const ExpType types[5] = {fakeJob<0>("export_a", "Alpha"), fakeType("export_raw", "Raw", "all"),
                              fakeJob<1>("export_b", "Beta"), fakeJob<2>("export_c", "Gamma"),
                              fakeJob<3>("export_d", "Delta")};
    expTypesSet(types, 5);
    EXPECT_EQ(expTypeCount(), 5);
    EXPECT_EQ(expTypesJobCount(), 4);
    EXPECT_EQ(expTypeIsJob(expTypeAt(1)), 0);
    EXPECT_EQ(expTypeAt(5), nullptr);
    EXPECT_STREQ(optionsSystemPrepStatus(), "");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = optionsSystemExportAllRun();
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "export-all: 2 item(s) failed (the log has the details)\n");
    // The search is tied to position 0, so this is a "starts with" check. The first line says 69
    // and not 70 because one item has been pumped by the time the status is printed.
    EXPECT_EQ(out.rfind("export-all: start\nexport-all: Alpha item 69\n", 0), 0u) << out;
    EXPECT_NE(out.find("export-all: Gamma item"), std::string::npos) << out;
    EXPECT_EQ(out.find("Beta"), std::string::npos) << out;
    // Each kind that ran ends with its count (and its failures) before the
    // next one's lines.
    EXPECT_EQ("", firstLineOutOfOrder(out, {"export-all: Alpha item ", "export-all: Alpha 70/70\nexport-all: Gamma item",
                                            "export-all: Gamma 3/3, 2 failed\nexport-all: Delta item 1\n",
                                            "export-all: Delta 1/1\nexport-all: Done, 2 failed\n"}))
        << out;
    // The tail is 27 characters long: 12 for the prefix, 14 for the text and the newline.
    EXPECT_EQ(out.substr(out.size() - 27), "export-all: Done, 2 failed\n");
    // Alpha's status changes every frame, its lines only every 500 ms.
    int alpha = 0;
    for (size_t p = out.find("Alpha item"); p != std::string::npos; p = out.find("Alpha item", p + 1)) alpha++;
    EXPECT_GE(alpha, 2);
    EXPECT_LE(alpha, 4);
    // Beta's start is called too, since its return value is how the run learns that there is
    // nothing to do.
    for (int i : {0, 1, 2, 3}) EXPECT_EQ(gJobs[i].started, 1) << i;
    EXPECT_EQ(optionsSystemPrepFailed(), 2);
    EXPECT_EQ(optionsSystemPrepActive(), 0);
    EXPECT_STREQ(optionsSystemPrepStatus(), "Done, 2 failed");

    // Without a job type there is nothing to run.
    ExpType plain[EXPORTER_KIND_COUNT];
    // Copies of the real table, changed in start alone, so kExporters itself stays as it is.
    for (int i = 0; i < EXPORTER_KIND_COUNT; i++) {
        plain[i] = kExporters[i];
        plain[i].start = nullptr;
    }
    expTypesSet(plain, EXPORTER_KIND_COUNT);
    EXPECT_EQ(expTypesJobCount(), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(optionsSystemExportAllRun(), 1);
    // The start line comes out before the lack of exporters is noticed, so both streams carry one
    // line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "export-all: start\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "export-all: no exporter is available\n");
    expTypesSet(nullptr, 0);
}

// A kind done as soon as it starts (the first one, done within the start)
// still says its count; a kind whose last line (its last item in hand) said
// it already is not said again; the preparation run from the options screen
// prints nothing.
TEST(OptExports, ExportAllSaysTheCountOfAKindDoneAtItsStartAndNoCountTwice) {
    for (FakeJob& j : gJobs) j = FakeJob{};
    gJobs[0].frames = 4;
    // Nothing is left after the start, so no item line can appear, and "4/4" has to come from
    // counts().
    gJobs[0].instant = true;
    gJobs[1].frames = 2;
    // One pump after the start Beta's status reads 2/2, the same text as its closing count, so the
    // line must appear once.
    gJobs[1].counted = true;
    const ExpType types[2] = {fakeJob<0>("export_a", "Alpha"), fakeJob<1>("export_b", "Beta")};
    expTypesSet(types, 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(optionsSystemExportAllRun(), 0);
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "export-all: start\nexport-all: Alpha 4/4\nexport-all: Beta 2/2\nexport-all: Done\n");

    testing::internal::CaptureStdout();
    // The same preparation, now driven frame by frame as the options screen would do it.
    EXPECT_EQ(optionsSystemPrepStart(), 1);
    while (optionsSystemPrepActive()) optionsSystemFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(optionsSystemPrepStatus(), "Done");
    expTypesSet(nullptr, 0);
}

// Four types cover the combinations: a line without a default, "off" against a default, a default
// alone, and neither of them.
TEST(OptExports, StartUpExportsFollowTheDataSection) {
    std::string dir = discTempDir("exports");
    std::ofstream(dir + "/settings.ini") << "[data]\nexport_raw = off\nexport_videos = all\n";
    qzktest::EnvScope settings("QZK_SETTINGS", (dir + "/settings.ini").c_str());
    // The reset follows the change of the variable, so settings left over from an earlier test do
    // not stand in for this file.
    inputCfgResetState();
    for (FakeJob& j : gJobs) j = FakeJob{};
    ExpType types[4] = {fakeType("export_videos", "Videos", nullptr), fakeType("export_raw", "Raw", "all"),
                        fakeType("export_cards", "Cards", "all"), fakeType("export_audio", "Audio", nullptr)};
    types[0].run = Fake<0>::run;
    types[1].run = Fake<1>::run;
    types[2].run = Fake<2>::run;
    types[3].run = Fake<3>::run;
    expTypesSet(types, 4);
    // Without a directory nothing runs, not even Videos, which the file asks for.
    expTypesRunSettings(nullptr);
    EXPECT_EQ(gJobs[0].runs + gJobs[1].runs + gJobs[2].runs + gJobs[3].runs, 0);
    expTypesRunSettings(dir.c_str());
    EXPECT_EQ(gJobs[0].runs, 1);
    EXPECT_EQ(gJobs[0].lastRun, "all");
    EXPECT_EQ(gJobs[1].runs, 0);  // off
    EXPECT_EQ(gJobs[2].runs, 1);  // the default
    EXPECT_EQ(gJobs[2].lastRun, "all");
    EXPECT_EQ(gJobs[3].runs, 0);  // neither a line nor a default
    expTypesSet(nullptr, 0);
    inputCfgResetState();
    discRemoveTree(dir);
}

TEST(OptExports, TheTableHasTenKindsInOrder) {
    const char* const keys[EXPORTER_KIND_COUNT] = {
        "export_videos",   "export_audio", "export_models",        "export_stages", "export_raw",
        "export_partners", "export_menus", "export_stage_objects", "export_cards",  "export_sprites"};
    for (int i = 0; i < EXPORTER_KIND_COUNT; i++) {
        EXPECT_STREQ(kExporters[i].key, keys[i]);
        // The first four kinds have no default and wait for a line in the settings; from
        // export_raw on, each has one.
        EXPECT_EQ(kExporters[i].dflt != nullptr, i >= 4) << i;
        // A note has to be a complete comment line of the settings file: it opens with "; " and
        // ends in a newline, so that the key after it starts on a line of its own.
        EXPECT_EQ(strncmp(kExporters[i].note, "; ", 2), 0) << i;
        EXPECT_EQ(kExporters[i].note[strlen(kExporters[i].note) - 1], '\n') << i;
    }
    // The picture rows close the shared disc access after their run.
    for (int i = 6; i < EXPORTER_KIND_COUNT; i++) {
        EXPECT_NE(kExporters[i].setup, nullptr) << i;
        EXPECT_NE(kExporters[i].run, nullptr) << i;
        EXPECT_EQ(kExporters[i].after, pcRawAfter) << i;
    }
}

}  // namespace
