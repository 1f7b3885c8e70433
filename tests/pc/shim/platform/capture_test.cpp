// Automated runs: capture names, the captures of a capture list, the end of
// the run with its final screenshot, and the dumps that variables arm. Runs
// that end the process are watched from a fresh child process.
#include "pc/shim/codec_tools.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "pc/gfx_dump.h"
#include "pc/gfx_host.h"
#include "psyx.h"

#include "fixtures/death_style.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const RECT SCREEN = {0, 0, 320, 240};
// Its address is passed to drawFrame as the root; being static it starts as zero.
int rootTask;

// Returns the lines that end in a newline. Text after the last newline is dropped, so a line that
// was cut short shows up as missing in the comparisons.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> out;
    std::string text;
    for (uint8_t c : codec_test::readFile(path)) text += (char)c;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    return out;
}

// In the child: standard output to a file, a headless window, a mode's
// packet buffers and a layer, then frames until the run ends.
[[noreturn]] void runFrames(const std::string& out, void (*perFrame)(int32_t frame)) {
    // The exit codes tell failures apart from the expected 0: 3 if the output can't be redirected,
    // 4 if a hundred frames pass without the run ending itself.
    if (!freopen(out.c_str(), "w", stdout)) _exit(3);
    PsyX_Initialise("capture test", 320, 240, 0);
    GFX.funcs.allocPrimBuffers(0);
    // The 2 gives an ordering table of four entries, shown as ot=4 in the environment dump; 0x1000
    // is the id by which the callbacks below look the layer up.
    GFX.funcs.createLayer(&SCREEN, 2, 0x1000);
    for (int32_t frame = 0; frame < 100; frame++) {
        // Called before the frame is drawn, so a mode or packet set for frame 0 already counts in
        // frame 0.
        if (perFrame) perFrame(frame);
        GFX.funcs.drawFrame(&rootTask);
    }
    _exit(4);
}

// The child of a death test runs the test body again; it finds the parent's
// folder through the environment.
struct SharedDir {
    // Filled only in the parent, which therefore removes the folder; in the child it stays empty
    // and the folder outlives the child for the parent to read.
    std::optional<codec_test::TempDir> own;
    std::string path;
    SharedDir() {
        const char* parent = getenv("QZK_CAPTURE_TEST_DIR");
        if (!parent) own.emplace();
        path = parent ? parent : own->path;
        // Set before any child starts, since the child inherits the environment and learns the
        // path from it.
        setenv("QZK_CAPTURE_TEST_DIR", path.c_str(), 1);
    }
    // Without this the next test in the same process would take the old, removed folder for a
    // parent's.
    ~SharedDir() { unsetenv("QZK_CAPTURE_TEST_DIR"); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

class Capture : public ::testing::Test {
  protected:
    SharedDir tmp;
    qzktest::ThreadsafeDeaths deaths;
};

// A buffer size to offer and the expected return value; the wanted name is compared only when ok
// is 1.
struct PathCase {
    const char* shot;
    int size;
    int ok;
    const char* want;
};

TEST_F(Capture, CaptureNamesTakeTheFrameBeforeTheExtension) {
    // A dot starts an extension only inside the last path part and not as its first character, so
    // "out.d/shot" and ".hidden" get the suffix at the end. For the sizes, the stem "out/shot" has
    // 8 characters and 17 more must fit, as many as "_f", ten digits, ".png" and the closing zero
    // take: 25 is enough and 24 is refused, even though frame 12 needs less.
    const PathCase cases[] = {
        {"out/shot.png", 1024, 1, "out/shot_f12.png"},
        {"out.d/shot", 1024, 1, "out.d/shot_f12.png"},
        {".png", 1024, 1, ".png_f12.png"},
        {"a/.hidden", 1024, 1, "a/.hidden_f12.png"},
        {"out/shot.png", 8 + 17, 1, "out/shot_f12.png"},
        {"out/shot.png", 8 + 16, 0, ""},
        {"out/shot.png", 0, 0, ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.shot) + " " + std::to_string(c.size));
        pcBootPresentInit(0, c.shot);
        char out[1024] = "";
        EXPECT_EQ(hostCapturePath(out, c.size, 12), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out, c.want);
        }
    }
    // A null buffer is refused, and so is any buffer when no screenshot name has been given.
    EXPECT_EQ(hostCapturePath(nullptr, 100, 1), 0);
    pcBootPresentInit(0, nullptr);
    char out[64];
    EXPECT_EQ(hostCapturePath(out, sizeof out, 1), 0);
}

[[noreturn]] void captureRun(const std::string& shot, const std::string& out) {
    // The run ends after five frames, 0 to 4, which covers every frame in the list below.
    pcBootPresentInit(5, shot.c_str());
    // Unsorted and with repeats on purpose: frames 0, 1 and 3 must each be written once and in the
    // order they are drawn.
    const int32_t frames[] = {3, 1, 3, 0, 0, 0, 0, 0, 2};  // the ninth is beyond the eight kept
    pcBootMultiCaptureInit(frames, 9);
    runFrames(out, nullptr);
}

TEST_F(Capture, CaptureListWritesItsFramesThenTheRunEndsWithTheFinalShot) {
    const std::string shot = tmp.file("shot.png"), out = tmp.file("stdout");
    EXPECT_EXIT(captureRun(shot, out), ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> want = {
        "screenshot: " + tmp.file("shot_f0.png"), "screenshot: " + tmp.file("shot_f1.png"),
        "screenshot: " + tmp.file("shot_f3.png"), "screenshot: " + shot,
        "presented 5 frames, 0 primitives drawn by the game's own mode code",
    };
    EXPECT_EQ(linesOf(out), want);
    for (const char* name : {"shot_f0.png", "shot_f1.png", "shot_f3.png", "shot.png"}) {
        std::string log;
        EXPECT_TRUE(std::filesystem::exists(tmp.file(name))) << name;
        // The tool is optional; without it only the existence of the pictures is checked.
        if (codec_test::haveTool("pngcheck")) {
            EXPECT_EQ(codec_test::run("pngcheck " + tmp.file(name), &log), 0) << log;
        }
    }
    // Frame 2 was drawn but stood ninth in the list, so no picture of it may exist.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("shot_f2.png")));
}

// Even frames are in battle mode and odd ones are not, so battle frames never follow each other.
void alternateModes(int32_t frame) { GAME.mode = frame % 2 ? 0x0200 : 0x0600; }

[[noreturn]] void stopRun(const std::string& out) {
    // A frame count of 0 sets no end, which leaves the stop mode as the only thing that ends this
    // run.
    pcBootPresentInit(0, nullptr);
    pcBootStopInMode(0x0600, 3);
    runFrames(out, alternateModes);
}

TEST_F(Capture, FramesInTheStopModeNeedNotFollowEachOther) {
    const std::string out = tmp.file("stdout");
    EXPECT_EXIT(stopRun(out), ::testing::ExitedWithCode(0), "");
    // Battle on frames 0, 2 and 4: the third ends the run after five frames.
    EXPECT_EQ(linesOf(out),
              (std::vector<std::string>{"presented 5 frames, 0 primitives drawn by the game's own mode code"}));
}

void addProbeCallbacks(int32_t frame) {
    Layer* l = GFX.funcs.getLayer(0x1000);
    // The list is allocated once, while the callbacks are added again each frame. Three slots are
    // enough for two callbacks because the dump's count is one above the callbacks listed: 3 for 2
    // here, 8 for 7 in the probe.
    if (frame == 0) l->allocCallbacks(l, 3);
    l->addSortedCallback(l, nullptr, nullptr, 4, 10);
    l->addSortedCallback(l, nullptr, nullptr, 6, 11);
}

[[noreturn]] void probeRun(const std::string& out) {
    // Two frames, because the dump is asked for at frame 1.
    pcBootPresentInit(2, nullptr);
    runFrames(out, addProbeCallbacks);
}

TEST_F(Capture, CallbackDumpListsTheProbeThenEachLayer) {
    const std::string out = tmp.file("stdout");
    setenv("QZK_CB_DUMP", "1", 1);
    EXPECT_EXIT(probeRun(out), ::testing::ExitedWithCode(0), "");
    unsetenv("QZK_CB_DUMP");
    // The "reg" lines follow the order of registration. The "list" lines run from the highest
    // priority down, and equal ones keep their order: the three with priority 9 come out as 1, 2,
    // 5.
    const std::vector<std::string> want = {
        "cb 1 probe head cap=8 count=8",
        "cb 1 probe reg 0 prio=7 func=(nil) param=0",
        "cb 1 probe reg 1 prio=9 func=(nil) param=1",
        "cb 1 probe reg 2 prio=9 func=(nil) param=2",
        "cb 1 probe reg 3 prio=3 func=(nil) param=3",
        "cb 1 probe reg 4 prio=2147483647 func=(nil) param=4",
        "cb 1 probe reg 5 prio=9 func=(nil) param=5",
        "cb 1 probe reg 6 prio=1 func=(nil) param=6",
        "cb 1 probe list 0 prio=2147483647 func=(nil) param=4",
        "cb 1 probe list 1 prio=9 func=(nil) param=1",
        "cb 1 probe list 2 prio=9 func=(nil) param=2",
        "cb 1 probe list 3 prio=9 func=(nil) param=5",
        "cb 1 probe list 4 prio=7 func=(nil) param=0",
        "cb 1 probe list 5 prio=3 func=(nil) param=3",
        "cb 1 probe list 6 prio=1 func=(nil) param=6",
        "cb 1 0x1000 head cap=3 count=3",  // the list was reset after frame 0
        "cb 1 0x1000 reg 0 prio=4 func=(nil) param=10",
        "cb 1 0x1000 reg 1 prio=6 func=(nil) param=11",
        "cb 1 0x1000 list 0 prio=6 func=(nil) param=11",
        "cb 1 0x1000 list 1 prio=4 func=(nil) param=10",
        "presented 2 frames, 0 primitives drawn by the game's own mode code",
    };
    EXPECT_EQ(linesOf(out), want);
}

// Frame 0 links a draw mode, a textured quad, a sprite and a tile.
void linkDumpPackets(int32_t frame) {
    Layer* l = GFX.funcs.getLayer(0x1000);
    l->setOffset(l, 5, 6);
    // Packets are written one after another from the current packet pointer, each starting where
    // the one before ends.
    DR_TPAGE* mode = (DR_TPAGE*)GFX.funcs.getPrim();
    // Texture page x 640 / 64 = 10, plus 16 for the lower half at y 256, gives 26, or 0x1A, the
    // low bits of the dumped word.
    SetDrawTPage(mode, 0, 0, getTPage(0, 0, 640, 256));
    POLY_FT4* quad = (POLY_FT4*)(mode + 1);
    SetPolyFT4(quad);
    setRGB0(quad, 1, 2, 3);
    // Position and size become corners: x runs from 10 to 40 and y from 20 to 60, as the dump
    // lists them.
    setXYWH(quad, 10, 20, 30, 40);
    setUVWH(quad, 4, 8, 16, 16);
    quad->clut = 0x7800;
    SPRT* sprite = (SPRT*)(quad + 1);
    SetSprt(sprite);
    setXY0(sprite, 7, 9);
    setUV0(sprite, 2, 3);
    setWH(sprite, 16, 8);
    setRGB0(sprite, 4, 5, 6);
    sprite->clut = 0x1234;
    // The dumps print a tile through a sprite's fields, so its size 3x4 turns up there as u=3 and
    // clut=4.
    TILE* tile = (TILE*)(sprite + 1);
    SetTile(tile);
    setXY0(tile, 1, 2);
    setWH(tile, 3, 4);
    setRGB0(tile, 7, 8, 9);
    // The table is walked from its last entry to its first, so the draw mode in entry 3 comes out
    // first and sets the texture page for the quad, the sprite and the tile after it.
    addPrim(l->getOtEntry(l, 0), tile);
    addPrim(l->getOtEntry(l, 1), sprite);
    addPrim(l->getOtEntry(l, 2), quad);
    addPrim(l->getOtEntry(l, 3), mode);
    // Moves the packet pointer past the last packet, so that whatever is allocated next doesn't
    // overwrite these.
    GFX.funcs.setPrim(tile + 1);
}

[[noreturn]] void otDumpRun(const std::string& out) {
    pcBootPresentInit(1, nullptr);
    runFrames(out, linkDumpPackets);
}

TEST_F(Capture, OrderingTableEnvironmentAndVideoMemoryDumpsOfFrameZero) {
    const std::string out = tmp.file("stdout"), vram = tmp.file("vram.bin");
    setenv("QZK_OT_DUMP", "x", 1);  // no digits: frame 0
    setenv("QZK_ENV_DUMP", "0", 1);
    setenv("QZK_VRAM_DUMP", vram.c_str(), 1);
    EXPECT_EXIT(otDumpRun(out), ::testing::ExitedWithCode(0), "");
    unsetenv("QZK_OT_DUMP");
    unsetenv("QZK_ENV_DUMP");
    unsetenv("QZK_VRAM_DUMP");
    // Packets are numbered along the chain, the table's own entries included.
    const std::vector<std::string> want = {
        "env 0 0x1000 clear clip=0,0 320x240 ofs=5,6 bg=0,0,0 isbg=0",
        "env 0 0x1000 own clip=0,0 320x240 ofs=5,6 bg=0,0,0 isbg=0 ot=4",
        "env 0 0x1000 ot clip=0,0 320x240 ofs=5,6 bg=0,0,0 isbg=0",
        "env 0 0x1000 tpage total=1 dfe0=1 dfe1=1",
        "ot 0 layer 0x1000 prim 0 TPAGE word=0xE100041A x=10 y=1 depth=0 dfe=1",
        "ot 0 layer 0x1000 prim 2 FT4 0x2C (10,20) (40,20) (10,60) (40,60) uv=(4,8) (20,8) (4,24) (20,24) "
        "clut=0x7800 tpage=0xE100041A x16=10 y=1",
        "ot 0 layer 0x1000 prim 4 SPRT 0x64 x=7 y=9 w=16 h=8 u=2 v=3 clut=0x1234 tpage=0xE100041A x16=10 y=1",
        "ot 0 layer 0x1000 prim 6 SPRT 0x60 x=1 y=2 w=0 h=0 u=3 v=0 clut=0x0004 tpage=0xE100041A x16=10 y=1",
        "vram 0 saved to " + vram,
        "presented 1 frames, 4 primitives drawn by the game's own mode code",
    };
    EXPECT_EQ(linesOf(out), want);
    // The whole video memory: 1024 by 512 pixels of two bytes, 1048576 bytes.
    EXPECT_EQ(codec_test::readFile(vram).size(), 1024u * 512u * 2u);
}

[[noreturn]] void artRun(const std::string& dir) {
    // The region files go to "build" relative to the working directory, so the child moves into
    // the shared folder and makes it there.
    if (chdir(dir.c_str()) != 0 || mkdir("build", 0755) != 0) _exit(5);
    const uint16_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RECT r = {600, 300, 4, 2};
    LoadImage(&r, pixels);
    pcBootPresentInit(1, nullptr);
    // Five regions are given so that the limit of four shows; the last one must leave neither a
    // line nor a file.
    const PcArtRegion regions[] = {{600, 300, 4, 2}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    pcBootArtInit(0, regions, 5);
    runFrames(dir + "/stdout", linkDumpPackets);
}

TEST_F(Capture, ArtDumpSumsItsRegionsAndListsTheDrawnPackets) {
    EXPECT_EXIT(artRun(tmp.path), ::testing::ExitedWithCode(0), "");
    // The 32-bit FNV-1a sum over the 16 bytes of the region: each byte is xored in, then the sum
    // is multiplied and wraps around. Pixels are stored low byte first, so pixel 1 contributes 1
    // and then 0.
    uint32_t sum = 2166136261u;
    for (int v = 1; v <= 8; v++)
        for (uint8_t byte : {(uint8_t)v, (uint8_t)0}) sum = (sum ^ byte) * 16777619u;
    char first[80];
    snprintf(first, sizeof first, "art vram 600,300 4x2 (16 bytes) sum=%08x", sum);
    const std::vector<std::string> lines = linesOf(tmp.file("stdout"));
    // Four region lines, four packets and the closing line of the run make nine; the slice below
    // cuts out the packets.
    ASSERT_EQ(lines.size(), 9u);  // four regions at most, then the packets
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1].rfind("art vram 0,0 1x1 (2 bytes) sum=", 0), 0u);
    const std::vector<std::string> packets(lines.begin() + 4, lines.end() - 1);
    const std::vector<std::string> want = {
        "art tpage code=e100041a tpage=26",
        "art poly code=2c rgb=01,02,03 u0=4 v0=8 u3=20 v3=24 clut=30720 env=26 at 10,20 40,60",
        "art sprite code=64 rgb=04,05,06 u=2 v=3 w=16 h=8 clut=4660 env=26 at 7,9",
        "art sprite code=60 rgb=07,08,09 u=3 v=0 w=0 h=0 clut=4 env=26 at 1,2",
    };
    EXPECT_EQ(packets, want);
    EXPECT_EQ(codec_test::readFile(tmp.file("build/artCheckRegion0.bin")),
              (codec_test::Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("build/artCheckRegion4.bin")));
}

// The value of a dump variable, with the single frame and the frame range it should be read as.
struct DumpValueCase {
    const char* value;
    int32_t frame, low, high;
};

TEST_F(Capture, DumpVariablesReadTheirLeadingDigits) {
    // An unset variable gives the range -1 to -2, which is empty, so no frame matches. "10-" reads
    // its missing end as 0 and is empty as well. Text without digits means frame 0, and a number
    // too large is held at 2147483647.
    const DumpValueCase cases[] = {
        {nullptr, -1, -1, -2}, {"10", 10, 10, 10}, {"10-12", 10, 10, 12}, {"10-", 10, 10, 0},
        {"abc", 0, 0, 0},      {"7x", 7, 7, 7},    {"", 0, 0, 0},         {"99999999999", 2147483647, 2147483647, 2147483647},
    };
    for (const DumpValueCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        EXPECT_EQ(dumpFrameOf(c.value), c.frame);
        int32_t low = 0, high = 0;
        dumpRangeOf(c.value, &low, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

}  // namespace
