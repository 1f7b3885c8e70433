// The gym's training files: sets read from a file python3 lays out, their
// images uploaded (RLEN ones unpacked) where the actor asks, and broken sets
// refused without reading past the file.
#include "menus/gym.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file.h"
#include "fixtures/gfx/served_files.h"
#include "libgpu.h"
#include "qzk_test_paths.h"

namespace {

struct PyImage {
    int w = 0, h = 0, clutX = 0;
    std::vector<uint16_t> pixels, clut;
};

std::vector<uint16_t> words(const std::string& hex) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const unsigned lo = std::stoul(hex.substr(i, 2), nullptr, 16), hi = std::stoul(hex.substr(i + 2, 2), nullptr, 16);
        out.push_back((uint16_t)(lo | hi << 8));
    }
    return out;
}

// Builds the file with the python3 model: its bytes, the fields of each set
// it wrote, and the pixels and CLUTs of its images once unpacked.
struct PyFile {
    std::vector<uint8_t> bytes;
    std::map<int, std::vector<int32_t>> sets;  // count bank bankOffset bankSize anims[6] images...
    std::map<std::pair<int, int>, PyImage> images;
};

PyFile runModel(const char* variant) {
    PyFile f;
    const std::string path = testing::TempDir() + "gym_training_" + variant + "_" + std::to_string(getpid()) + ".bin";
    const std::string cmd =
        "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/fixtures/gym/training_file.py " + path + " " + variant;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return f;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) return f;
    std::ifstream in(path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::remove(path.c_str());
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream l(line);
        std::string kind;
        int n = 0, i = 0;
        l >> kind >> n;
        if (kind == "set") {
            for (int32_t v; l >> v;) f.sets[n].push_back(v);
        } else if (kind == "image") {
            PyImage& im = f.images[{n, (l >> i, i)}];
            std::string hex;
            l >> im.w >> im.h >> im.clutX >> hex;
            im.pixels = words(hex);
        } else if (kind == "clut") {
            int w = 0;
            std::string hex;
            l >> i >> w >> hex;
            f.images[{n, i}].clut = words(hex);
        }
    }
    return f;
}

// Each variant is built once per run: python3 starts slowly.
const PyFile& buildFile(const char* variant) {
    static std::map<std::string, PyFile> built;
    auto it = built.find(variant);
    if (it == built.end()) it = built.emplace(variant, runModel(variant)).first;
    return it->second;
}

std::vector<uint16_t> vram(int x, int y, int w, int h) {
    std::vector<uint16_t> px((size_t)w * h);
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    StoreImage(&r, px.data());
    return px;
}

class GymFiles : public ::testing::Test {
  protected:
    std::unique_ptr<TrainState> saved{new TrainState(STGTRAIN_state)};
    ServedFiles* served = nullptr;

    void SetUp() override { served = serveFilesBegin(); }
    void TearDown() override {
        serveFilesEnd();
        STGTRAIN_state = *saved;
    }

    // Requests a training's file and runs the cache until it has loaded.
    uint8_t* load(int32_t id) {
        EXPECT_EQ(1, STGTRAIN_state.requestFile(id));
        for (int i = 0; i < 50; i++) {
            if (uint8_t* data = STGTRAIN_state.getFile()) return data;
            FILE_CACHE.update();
        }
        return nullptr;
    }
};

TEST_F(GymFiles, SetsPointWhereThePythonLayoutPutThem) {
    const PyFile& py = buildFile("good");
    ASSERT_EQ(9u, py.sets.size());
    served->files[606] = py.bytes;
    uint8_t* data = load(1);
    ASSERT_NE(nullptr, data);
    // Set 9 is partner 8, who has no art of its own: it shows disc set 0.
    for (int set : {0, 1, 2, 7, 8, 9, 264}) {
        SCOPED_TRACE(set);
        const std::vector<int32_t>& f = py.sets.at(set > 8 ? 0 : set);
        const TrainImageSet& s = STGTRAIN_state.sets[set];
        if (f[0] == 0) {
            EXPECT_EQ(0, STGTRAIN_state.readSet(set));
            EXPECT_EQ(set, s.id);  // absent, but recorded: it uploads nothing
            EXPECT_EQ(nullptr, s.bank);
            continue;
        }
        ASSERT_EQ(1, STGTRAIN_state.readSet(set));
        EXPECT_EQ(set, s.id);
        EXPECT_EQ(data + f[1], STGTRAIN_state.getBank(set));
        EXPECT_EQ(f[2], STGTRAIN_state.getBankOffset(set));
        EXPECT_EQ(f[3], STGTRAIN_state.getBankSize(set));
        for (int a = 0; a < TRAIN_ANIMS; a++)
            EXPECT_EQ(f[4 + a] ? data + f[4 + a] : nullptr, STGTRAIN_state.getAnim(set, a)) << "anim " << a;
        ASSERT_EQ(f[0] - 7, s.imageCount);
        for (int i = 0; i < s.imageCount; i++) EXPECT_EQ(data + f[10 + i], s.images[i]);
    }
    EXPECT_EQ(0, STGTRAIN_state.readSet(265));
    EXPECT_EQ(0, STGTRAIN_state.readSet(-1));
}

TEST_F(GymFiles, ImagesUploadSideBySideAndPackedOnesUnpack) {
    const PyFile& py = buildFile("good");
    served->files[606] = py.bytes;
    ASSERT_NE(nullptr, load(1));
    ASSERT_EQ(1, STGTRAIN_state.readSet(0));
    ASSERT_EQ(1, STGTRAIN_state.readSet(8));
    const int32_t partnerPos[TRAIN_POS_COUNT] = {320, 0, 100, 490};
    const int32_t effectPos[TRAIN_POS_COUNT] = {320 + 128, 0, 100, 491};
    ASSERT_EQ(1, STGTRAIN_state.loadSet(0, partnerPos));
    ASSERT_EQ(1, STGTRAIN_state.loadSet(8, effectPos));
    const struct {
        int set, image, x, clutY;
    } placed[] = {{0, 0, 320, 490}, {0, 1, 384, 490}, {8, 0, 448, 491}};
    for (const auto& p : placed) {
        SCOPED_TRACE(std::to_string(p.set) + "/" + std::to_string(p.image));
        const PyImage& im = py.images.at({p.set, p.image});
        ASSERT_FALSE(im.pixels.empty());
        EXPECT_EQ(p.x, STGTRAIN_state.sets[p.set].imageX[p.image]);
        EXPECT_EQ(im.pixels, vram(p.x, 0, im.w, im.h));
        // The CLUT goes to the TIM's own x plus the asked offset.
        EXPECT_EQ(im.clut, vram(im.clutX + 100, p.clutY, 16, 1));
    }
    // A set that was never read is not uploaded.
    EXPECT_EQ(0, STGTRAIN_state.loadSet(3, partnerPos));
}

TEST_F(GymFiles, SameTrainingKeepsItsSetsAnotherClearsThem) {
    served->files[606] = buildFile("good").bytes;
    uint8_t* data = load(1);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(1, STGTRAIN_state.readSet(0));
    const int32_t reads = served->reads;
    EXPECT_EQ(data, load(1));
    EXPECT_EQ(0, STGTRAIN_state.sets[0].id);
    EXPECT_NE(nullptr, STGTRAIN_state.sets[0].bank);
    // Training 13 plays the same file: the sets go, the cache finds the file.
    EXPECT_EQ(data, load(13));
    EXPECT_EQ(13, STGTRAIN_state.fileIndex);
    EXPECT_EQ(nullptr, STGTRAIN_state.sets[0].bank);
    EXPECT_EQ(reads, served->reads);
    // Ids outside the table are refused and change nothing.
    EXPECT_EQ(0, STGTRAIN_state.requestFile(-1));
    EXPECT_EQ(0, STGTRAIN_state.requestFile(25));
    EXPECT_EQ(13, STGTRAIN_state.fileIndex);
    EXPECT_EQ(data, STGTRAIN_state.getFile());

    // The cache lets the file go: the sets read from it are dropped and the
    // file is read anew rather than read where it was.
    ASSERT_EQ(1, STGTRAIN_state.readSet(0));
    FILE_CACHE.free(606);
    uint8_t* again = load(13);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(reads + 1, served->reads);
    EXPECT_EQ(nullptr, STGTRAIN_state.sets[0].bank);
    EXPECT_EQ(1, STGTRAIN_state.readSet(0));
}

TEST_F(GymFiles, BrokenSetsAreRefusedAndDrawNothing) {
    served->files[606] = buildFile("bad").bytes;
    ASSERT_EQ(4096u, served->files[606].size());
    ASSERT_NE(nullptr, load(1));
    const int32_t pos[TRAIN_POS_COUNT] = {320, 0, 0, 490};
    EXPECT_EQ(0, STGTRAIN_state.readSet(0)) << "count 12";
    EXPECT_EQ(0, STGTRAIN_state.readSet(1)) << "an image offset past the file";
    EXPECT_EQ(0, STGTRAIN_state.readSet(4)) << "a header past the file";
    for (int set : {0, 1, 4}) {
        EXPECT_EQ(nullptr, STGTRAIN_state.getBank(set));
        EXPECT_EQ(0, STGTRAIN_state.sets[set].imageCount);
    }
    // Streams that unpack past the buffer or are cut off by the file's end:
    // the set reads, but its upload refuses it whole.
    for (int set : {2, 3}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(1, STGTRAIN_state.readSet(set));
        EXPECT_EQ(0, STGTRAIN_state.loadSet(set, pos));
        EXPECT_EQ(set, STGTRAIN_state.sets[set].id);
        EXPECT_EQ(nullptr, STGTRAIN_state.getBank(set));
        EXPECT_EQ(nullptr, STGTRAIN_state.getAnim(set, 0));
    }
}

TEST(GymFileTable, PositionsDepthsAndFiles) {
    EXPECT_EQ(47 | 35 << 16, STGTRAIN_getFilePos(10));
    EXPECT_EQ(82 | 31 << 16, STGTRAIN_getFilePos(13));
    EXPECT_EQ(1, STGTRAIN_getFileEffectSameDepth(4));
    EXPECT_EQ(0, STGTRAIN_getFileEffectSameDepth(5));
    const int32_t files[] = {606, 606, 1086, 640, 641, 642, 643, 770, 771, 1087, 644, 645, 772};
    for (int id = 0; id < TRAIN_FILE_COUNT; id++) EXPECT_EQ(files[id > 12 ? id - 12 : id], STGTRAIN_getFileId(id)) << id;
    EXPECT_EQ(0, STGTRAIN_getFileId(25));
}

}  // namespace

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(GymTrainingTables, RowsAndInfoMatchAnIndependentTranscription) {
    std::ostringstream ours;
    for (int r = 0; r < GYM_ROWS; r++) {
        ours << "row " << r << ":";
        for (const TrainEntry& e : STGTRAIN_gymTrainings[r]) ours << " " << e.id << "/" << e.stat << "/" << e.other;
        ours << "\n";
    }
    for (int i = 0; i < TRAINING_IDS; i++) {
        const TrainInfo& t = STGTRAIN_trainings[i];
        ours << "info " << i << ": " << t.name << " " << t.desc;
        for (int32_t f : t.icons) ours << " " << f;
        ours << "\n";
    }
    EXPECT_EQ(run("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/fixtures/gym/tables.py"), ours.str());
    EXPECT_EQ(STGTRAIN_trainings, STGTRAIN_state.trainings);
}

TEST(GymTrainingTables, LookupsChooseTheRowByGym) {
    const int32_t saved = STGTRAIN_state.tableCount;
    const struct {
        int32_t gym, row, count;
    } cases[] = {{0, 0, 5}, {1, 1, 10}, {2, 2, 11}, {13, 13, 12}, {14, 0, 5}, {-3, 0, 5}, {20, 0, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gym);
        EXPECT_EQ(STGTRAIN_gymTrainings[c.row], STGTRAIN_state.getTable(c.gym));
        EXPECT_EQ(c.count, STGTRAIN_state.tableCount);
    }
    EXPECT_EQ(&STGTRAIN_gymTrainings[2][10], STGTRAIN_state.findTableEntry(2, 12));
    EXPECT_EQ(nullptr, STGTRAIN_state.findTableEntry(2, 11));
    EXPECT_EQ(&STGTRAIN_gymTrainings[0][4], STGTRAIN_state.findTableEntry(20, 5));
    EXPECT_EQ(nullptr, STGTRAIN_state.findTableEntry(20, 13));
    STGTRAIN_state.tableCount = saved;
}

}  // namespace
