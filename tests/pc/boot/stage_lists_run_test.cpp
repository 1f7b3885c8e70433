// A stage's lists from the data folder in the running program: a key script
// warps to the stage and the stage starts with the document's character and
// the talk it would say, its exit and its event, or with the map objects and
// field image the data folder's files give; without them the stage starts as
// it always did, and the start's summary names them missing.
#include "fixtures/disc_tables.h"
#include "fixtures/field/stage_rows_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "field/stage.h"

namespace fs = std::filesystem;

namespace {

// The start's summary of what is missing, its lines joined again.
std::string summaryAt(const std::string& err, size_t at) {
    size_t end = err.find('\n', at);
    while (end != std::string::npos && err.compare(end + 1, 2, "  ") == 0) end = err.find('\n', end + 1);
    std::string text = err.substr(at, end - at);
    for (size_t p; (p = text.find("\n  ")) != std::string::npos;) text.replace(p, 3, " ");
    return text;
}

class StageListsRun : public ::testing::Test {
  protected:
    void SetUp() override {
        tmp = discTempDir("stage_lists_run");
        SynthTables tables = synthTables(5);
        DiscSpec spec = synthStartDisc(tables);
        synthFillSmallFiles(&spec, 64 * 2048, 11);
        std::string err;
        ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
    }
    void TearDown() override { discRemoveTree(tmp); }
    ProgramRun warp(const std::string& name) {
        const std::string at = tmp + "/" + name;
        fs::create_directories(at);
        return runProgram(at, "QZK_LOG=trace QZK_LOG_CHANNELS=stages,data",
                          {img.cue, "1200", "", "0", "warp:200,reach:200"});
    }
    std::string tmp;
    DiscImage img;
};

TEST_F(StageListsRun, TheWarpedStageStartsWithTheDocumentsCharacterTalkExitAndEvent) {
    const std::string data = tmp + "/with/user/data/field";
    fs::create_directories(data + "/stages");
    std::ofstream(data + "/stage_rows.txt") << stageRowFor(*stageCatalog(200), 0);
    std::ofstream(data + "/stages/s200.json")
        << "{\"format\": \"stage-v1\", \"stage\": 200, \"name\": \"WSTAG200\",\n"
           " \"actors\": [{\"character\": 40, \"image\": 1, \"x\": 300, \"y\": 410, \"dir\": 2, \"talks\": [\n"
           "   {\"entry\": 7, \"conditions\": [[\"flag\", \"1A:1F\", 1]]}, {\"entry\": 8}]}],\n"
           " \"slots\": [{\"type\": \"exit\", \"arg\": 727, \"x\": 455, \"y\": 300, \"dir\": 4}],\n"
           " \"events\": [{\"id\": 12, \"script\": [[\"end\"]]}]}\n";
    ProgramRun r = warp("with");
    ASSERT_EQ(0, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("end: reached mode 0x200 -> end of run\n")) << r.out;
    EXPECT_EQ("", firstLineOutOfOrder(r.err, {
        "[data] stage 200's lists: supplied: ",
        // The flag of the first talk is clear on a new game: the last is said.
        "[stages] WSTAG200 actor 0: character 40 image 1 at (300, 410) dir 2: created; says talk 1 (entry 8)",
        "[stages] WSTAG200 slot 0: type 1 arg 727 to (455, 300) dir 4\n",
        "[stages] WSTAG200 event 12: a script\n",
    })) << r.err.substr(0, 6000);
    EXPECT_EQ(std::string::npos, r.err.find("field: stage 200 has no installed data"));
    // The stages still without documents are named in the summary.
    const size_t summary = r.err.find("data: missing from the disc and the data folder: ");
    ASSERT_NE(std::string::npos, summary) << r.err;
    const std::string line = summaryAt(r.err, summary);
    EXPECT_NE(std::string::npos, line.find("stage lists and scripts")) << line;
    EXPECT_EQ(std::string::npos, line.find("stage 200's lists")) << line;
}

// The map objects and field image the data folder gives are the warped
// stage's: the field state the stage starts with holds them, and the start
// no longer names them missing.
TEST_F(StageListsRun, TheWarpedStageStartsWithTheSuppliedMapObjectsAndFieldImage) {
    const std::string data = tmp + "/objects/user/data/field";
    fs::create_directories(data);
    std::ofstream(data + "/stage_rows.txt") << stageRowFor(*stageCatalog(200), 0);
    std::ofstream(data + "/stage_objects.txt") << "# a lamp and a hidden spot\n"
                                                  "200 1 7 64 6 12 1 12 15 3 2 357 161 200\n"
                                                  "200 0 255 100 4 56 0 0 0 0 0 40 50 0\n";
    std::ofstream(data + "/stage_field_images.txt") << "200 640 256 640 448 0 224 0 480 704 256 64 64 0 0 16 496\n";
    ProgramRun r = warp("objects");
    ASSERT_EQ(0, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("end: reached mode 0x200 -> end of run\n")) << r.out;
    EXPECT_EQ("", firstLineOutOfOrder(r.err, {
        "[data] stage map objects: supplied: ",
        "[data] stage field images: supplied: ",
        "[stages] WSTAG200 object 0: visible anim 7 frame 12 at (357, 161)\n",
        "[stages] WSTAG200 object 1: hidden anim 255 frame 56 at (40, 50)\n",
        "[stages] WSTAG200 field image: shadow page (640, 256) at (0, 224), cover page (704, 256) at (0, 0)\n",
    })) << r.err.substr(0, 6000);
    const size_t summary = r.err.find("data: missing from the disc and the data folder: ");
    ASSERT_NE(std::string::npos, summary) << r.err;
    const std::string line = summaryAt(r.err, summary);
    EXPECT_EQ(std::string::npos, line.find("stage map objects")) << line;
    EXPECT_EQ(std::string::npos, line.find("stage field images")) << line;
}

TEST_F(StageListsRun, WithoutDocumentsTheStageStartsAsBeforeAndTheSummaryNamesThem) {
    ProgramRun r = warp("without");
    ASSERT_EQ(0, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("end: reached mode 0x200 -> end of run\n")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("[data] stage lists and scripts: missing: 293 stages without "))
        << r.err.substr(0, 6000);
    EXPECT_NE(std::string::npos, r.err.find("[data] FIELDSTG_images, FIELDSTG_actorList, the hub's scripts: missing: no ")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("WSTAG200 actor 0"));
    EXPECT_EQ(std::string::npos, r.err.find("'s lists: supplied"));
    const size_t summary = r.err.find("data: missing from the disc and the data folder: ");
    ASSERT_NE(std::string::npos, summary) << r.err;
    const std::string line = summaryAt(r.err, summary);
    EXPECT_NE(std::string::npos, line.find("stage lists and scripts, ")) << line;
    EXPECT_NE(std::string::npos, line.find("FIELDSTG_images, FIELDSTG_actorList, the hub's scripts")) << line;
    EXPECT_NE(std::string::npos, line.find("stage map objects")) << line;
    EXPECT_NE(std::string::npos, line.find("stage field images")) << line;
}

// A document the program refuses leaves the stage as it was without one, and
// the start names the file, the field and the fault.
TEST_F(StageListsRun, ARefusedDocumentIsNamedWithItsFaultAndTheStageStartsWithoutIt) {
    const std::string data = tmp + "/refused/user/data/field";
    fs::create_directories(data + "/stages");
    std::ofstream(data + "/stage_rows.txt") << stageRowFor(*stageCatalog(200), 0);
    std::ofstream(data + "/stages/s200.json")
        << "{\"format\": \"stage-v1\", \"stage\": 200, \"actors\": [{\"character\": 40, \"dir\": 9, \"talks\": []}]}";
    ProgramRun r = warp("refused");
    ASSERT_EQ(0, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("end: reached mode 0x200 -> end of run\n")) << r.out;
    EXPECT_NE(std::string::npos,
              r.err.find("[data] stage 200's lists: missing: refused: " + data +
                         "/stages/s200.json: actor 0: \"dir\" must be a whole number from 0 to 7, not 9"))
        << r.err.substr(0, 6000);
    EXPECT_EQ(std::string::npos, r.err.find("WSTAG200 actor 0"));
    const size_t summary = r.err.find("data: missing from the disc and the data folder: ");
    ASSERT_NE(std::string::npos, summary) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("stage 200's lists", summary)) << r.err;
}

// A document that is a link to a file outside the data folder is not read,
// though the file it leads to is a sound document: the start names the
// document and the link, and the stage starts without its lists.
TEST_F(StageListsRun, ADocumentLinkedFromOutsideTheDataFolderIsRefused) {
    const std::string data = tmp + "/linked/user/data/field";
    fs::create_directories(data + "/stages");
    std::ofstream(data + "/stage_rows.txt") << stageRowFor(*stageCatalog(200), 0);
    const std::string outside = tmp + "/outside.json";
    std::ofstream(outside) << "{\"format\": \"stage-v1\", \"stage\": 200, \"name\": \"WSTAG200\",\n"
                              " \"actors\": [{\"character\": 40, \"image\": 1, \"x\": 300, \"y\": 410, \"dir\": 2, "
                              "\"talks\": [{\"entry\": 8}]}]}\n";
    fs::create_symlink(outside, data + "/stages/s200.json");
    ProgramRun r = warp("linked");
    ASSERT_EQ(0, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("end: reached mode 0x200 -> end of run\n")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("[data] stage 200's lists: missing: refused: " + data +
                                            "/stages/s200.json: a link that leads outside the data folder ("))
        << r.err.substr(0, 6000);
    EXPECT_EQ(std::string::npos, r.err.find("WSTAG200 actor 0")) << r.err.substr(0, 6000);
}

// A named pipe or a folder in a data file's place is refused at once with a
// line naming it and what it is; the start goes on to the stage without it
// (a plain open of the pipe would wait for good: the run's guard ends it).
TEST_F(StageListsRun, APipeOrAFolderInADataFilesPlaceIsNamedAndNeverWaitedOn) {
    const struct {
        const char* name;
        std::vector<std::string> pipes, folders;  // under field/
    } cases[] = {
        {"document", {"stages/s200.json"}, {}},
        {"rows", {"stage_rows.txt", "stage_objects.txt"}, {}},
        {"folder", {}, {"stages/s200.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = tmp + "/" + c.name + "/user/data/field";
        fs::create_directories(data + "/stages");
        std::ofstream(data + "/stage_rows.txt") << stageRowFor(*stageCatalog(200), 0);
        for (const std::string& p : c.pipes) {
            fs::remove(data + "/" + p);
            ASSERT_EQ(0, mkfifo((data + "/" + p).c_str(), 0600));
        }
        for (const std::string& f : c.folders) fs::create_directories(data + "/" + f);
        ProgramRun r = warp(c.name);
        ASSERT_EQ(0, r.code) << r.out << r.err.substr(0, 6000);
        EXPECT_NE(std::string::npos, r.out.find("end: reached mode 0x200 -> end of run\n")) << r.out;
        auto said = [&](const std::string& file, const char* kind) {
            const std::string line = "refused: " + data + "/" + file + ": " + kind;
            const size_t at = r.err.find(line);
            EXPECT_NE(std::string::npos, at) << line << "\n" << r.err.substr(0, 6000);
            EXPECT_EQ(at, r.err.rfind(line)) << "said once: " << line;
        };
        for (const std::string& p : c.pipes) said(p, "Is a named pipe, not a file");
        for (const std::string& f : c.folders) said(f, "Is a directory");
    }
}

// A first start says in one line how many stages have no installed data and
// where their data goes; each stage is named only on the "field" channel at
// the trace level.
TEST_F(StageListsRun, AFirstStartSaysTheStagesWithoutDataInOneLine) {
    size_t stages = 0;
    for (const char* trace : {"", "QZK_LOG=trace QZK_LOG_CHANNELS=field"}) {
        const std::string at = tmp + (trace[0] ? "/traced" : "/quiet");
        fs::create_directories(at);
        ProgramRun r = runProgram(at, trace, {img.cue, "1", "", "0"});
        ASSERT_EQ(0, r.code) << r.out << r.err;
        const std::string head = "[field] field: ";
        const size_t summary = r.err.find(head + std::to_string(STAGE_MODULES) + " stages have no installed data");
        ASSERT_NE(std::string::npos, summary) << r.err.substr(0, 6000);
        const std::string data = at + "/user/data";
        EXPECT_EQ(r.err.substr(summary, r.err.find('\n', summary) - summary),
                  head + std::to_string(STAGE_MODULES) +
                      " stages have no installed data: they run without their lists (" +
                      std::to_string(STAGE_MODULES - 4) + " of them without their files too); their data goes in " +
                      data + "/field/ (stage_rows.txt and stages/; each stage is named on the \"field\" log channel at "
                             "the trace level)");
        size_t named = 0;
        for (size_t p = 0; (p = r.err.find(head + "stage ", p)) != std::string::npos; p++) named++;
        if (trace[0])
            stages = named;
        else
            EXPECT_EQ(0u, named) << "a stage was named without the trace";
    }
    EXPECT_EQ(size_t(STAGE_MODULES), stages) << "the trace names each stage";
}

// A start finds the stage documents by one listing of their folder: the
// system calls that name the folder or a file in it are the listing, one
// opening of each document there is and the listing of the export's record
// of what it read, with and without the folder, not a probe of every name a
// stage's documents could have. strace records every
// call that opens a file, tests it or reads its status.
TEST_F(StageListsRun, TheDocumentsAreFoundByOneListingOfTheirFolder) {
    const std::string data = tmp + "/listed/user/data/field";
    fs::create_directories(data + "/stages");
    std::ofstream(data + "/stage_rows.txt") << stageRowFor(*stageCatalog(200), 0);
    std::ofstream(data + "/stages/s200.json") << "{\"format\": \"stage-v1\", \"stage\": 200}\n";
    std::ofstream(data + "/stages/s200-1.json") << "{\"format\": \"stage-v1\", \"stage\": 200}\n";
    fs::create_directories(tmp + "/bare");
    const struct {
        const char* name;
        std::vector<std::string> named;  // what each call names in the folder, "" the folder itself
    } cases[] = {
        // Listed once more by the walk that keys the stage data export to
        // what the folder holds (sizes and times, read from that listing).
        {"listed", {"", "/s200.json", "/s200-1.json", ""}},
        {"bare", {""}},
    };
    for (const auto& c : cases) {
        const std::string at = tmp + "/" + c.name, folder = at + "/user/data/field/stages";
        // The leak check cannot run under a tracer. Where strace may not
        // trace (a container without ptrace), its own line says so.
        ProgramRun r = runProgram(at, "QZK_LOG=trace QZK_LOG_CHANNELS=data ASAN_OPTIONS=detect_leaks=0",
                                  {img.cue, "1", "", "0"},
                                  "strace -f -qq --seccomp-bpf -e trace=%stat,"
                                  "'/^(open|openat|openat2|access|faccessat|faccessat2)$' -o " +
                                      at + "/calls env ");
        ASSERT_EQ(0, r.code) << r.out << r.err;
        const std::string calls = fileText(at + "/calls");
        ASSERT_FALSE(calls.empty()) << "strace gave no record";
        std::vector<std::string> named;
        std::string lines;
        for (size_t p = 0; (p = calls.find("\"" + folder, p)) != std::string::npos; p++) {
            const size_t from = p + 1 + folder.size(), line = calls.rfind('\n', p) + 1;
            named.push_back(calls.substr(from, calls.find('"', from) - from));
            lines += calls.substr(line, calls.find('\n', p) - line) + "\n";
        }
        EXPECT_EQ(c.named, named) << c.name << ":\n" << lines;
        // The folder's one call opens it for its listing.
        EXPECT_NE(std::string::npos, lines.substr(0, lines.find('\n')).find("O_DIRECTORY")) << lines;
        if (std::string(c.name) == "listed") {
            const size_t said = r.err.find("[data] stage 200's lists: ");
            ASSERT_NE(std::string::npos, said) << r.err.substr(0, 6000);
            // The further document the listing found is read (and refused, as
            // it gives no list).
            EXPECT_EQ(r.err.substr(said, r.err.find('\n', said) - said),
                      "[data] stage 200's lists: missing: refused: " + data +
                          "/stages/s200-1.json: gives neither \"slots\" nor \"battles\"; the stage runs without its "
                          "lists");
        }
    }
}

}  // namespace
