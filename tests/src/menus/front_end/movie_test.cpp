// The movie player over a stream of fixture frames: the end noticed on the
// frame decoded ahead, video memory cleared when the size changes, Start
// ending a movie whatever the button map says, and the movie row by
// language and story progress.
#include "menus/title.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "fixtures/mdec_encoder.h"
#include "fixtures/menus/front_scene.h"
#include "libgpu.h"
#include "pc/cd_host.h"
#include "pc/libcd.h"
#include "pc/movie_press.h"
#include "pc/movie_stream.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

using qzktest::FrontScene;

namespace {

// Plays movies made in memory through the real player and checks how many frames it shows, when it
// stops and which mode follows. Stream holds the encoded sectors and stands in for the disc,
// starting at FIRST_SECTOR, while the fixture redirects the file table so that a movie file
// resolves to that sector. Some tests step a player task of their own; others run the whole title
// overlay frame by frame. Frames must be added before the player reaches them, and begin must come
// before TearDown, which restores what begin saved.
enum { FIRST_SECTOR = 500 };

struct Stream {
    std::vector<std::vector<uint8_t>> sectors;  // from FIRST_SECTOR on
    // A static function with a context pointer, because the host takes a plain callback. Sectors
    // outside the list return 0, which is how the stream gives out after the last frame.
    static int read(void* ctx, int32_t lba, uint8_t* buf) {
        Stream* s = (Stream*)ctx;
        if (lba < FIRST_SECTOR || lba - FIRST_SECTOR >= (int32_t)s->sectors.size()) return 0;
        memcpy(buf, s->sectors[(size_t)(lba - FIRST_SECTOR)].data(), 2048);
        return 1;
    }
    // Sectors are appended in call order and their place gives their address, so frames must be
    // added in the order they are to play.
    void add(uint32_t frame, int w, int h) {
        for (auto& s : mdecFrameSectors(mdecFlatFrame(w, h, 1, 8 * (int)frame, 4, -4), frame, w, h))
            sectors.push_back(s);
    }
};

// Both are globals because the callbacks outlive any one call: the host keeps the address of
// gStream, and the font hook is a plain function pointer that can't capture a counter.
Stream gStream;
int gFontLoads;

class Movie : public ::testing::Test {
  protected:
    FrontScene scene;
    FileTableFuncs savedTable;
    void (*savedFont)();
    void SetUp() override {
        gStream = Stream{};
        gFontLoads = 0;
    }
    void begin(int32_t mode, int32_t language) {
        // The scene begins first, so the table and font hook saved next are the ones it left in
        // place. TearDown puts them back before it ends the scene.
        scene.begin(mode, language);
        savedTable = FILE_TABLE;
        // The file number is ignored, so one stream serves whichever movie the player asks for.
        FILE_TABLE.getPos = [](int32_t, int32_t, CdlLOC* p) { CdIntToPos(FIRST_SECTOR, p); };
        savedFont = FONT.load;
        FONT.load = [] { gFontLoads++; };
        hostStSetSource(Stream::read, &gStream);
    }
    void TearDown() override {
        hostStSetSource(cdReadStSector, pcCdStreamHandle());
        FILE_TABLE = savedTable;
        FONT.load = savedFont;
        scene.end();
    }
    HostPressStats press() const {
        HostPressStats s;
        hostPressGetStats(&s);
        return s;
    }
    // Runs a player of its own for up to `updates` updates; the updates it lived.
    int playAlone(uint32_t endFrame, int updates = 20) {
        MoviePlayerTask* player = STQZTITL_startMoviePlayerTask(2036, endFrame);
        Task* t = &player->task;
        int n = 0;
        while (t && n < updates) {
            // The state is tested before the run, so the update that marks the task for
            // destruction is still counted, but no further one is run on it. The kill after the
            // loop releases the player in either case.
            if (t->state == TASK_DESTROY) break;
            TASK_REGISTRY.funcs.run(t);
            n++;
        }
        TASK_REGISTRY.funcs.kill(t);
        return n;
    }
};

TEST_F(Movie, TheEndIsNoticedOnTheFrameDecodedAhead) {
    begin(0x0E00, 2);
    // Six frames are queued so that the stream can't run dry first. Update 1 shows 1 and decodes
    // 2, update 2 shows 2 and decodes 3, update 3 shows 3 and meets the end frame, 4.
    for (uint32_t f = 1; f <= 6; f++) gStream.add(f, 32, 32);
    EXPECT_EQ(3, playAlone(4)) << "frames 1 to 3 shown; 4 decoded ahead and never shown";
    EXPECT_EQ(3, press().presented);
}

TEST_F(Movie, TheStreamGivesTheFramesAReferenceReaderCounts) {
    begin(0x0E00, 2);
    for (uint32_t f = 1; f <= 6; f++) gStream.add(f, 32, 32);
    // The stream counts from its start and feeds sectors at its own pace:
    // play until it has given every frame.
    HostStStats now;
    MoviePlayerTask* player = STQZTITL_startMoviePlayerTask(2036, 99);
    Task* t = &player->task;
    for (int n = 0; n < 300; n++) {
        TASK_REGISTRY.funcs.run(t);
        hostStGetStats(&now);
        if (now.framesDelivered >= 6) break;
    }
    // Five more updates after the sixth frame show that the count stays at 6 and no frame is
    // delivered twice.
    for (int n = 0; n < 5; n++) TASK_REGISTRY.funcs.run(t);
    TASK_REGISTRY.funcs.kill(t);
    hostStGetStats(&now);
    EXPECT_EQ(6, now.framesDelivered);
    // The skip comes after the count has been checked, so a machine without ffprobe still tests
    // the player's own number.
    if (!codec_test::haveTool("ffprobe")) GTEST_SKIP() << "ffprobe not found";
    const std::string path = testing::TempDir() + "movie_" + std::to_string(getpid()) + ".str";
    std::vector<uint8_t> raw;
    // ffprobe reads whole raw sectors, so each 2048-byte payload is wrapped into 2352 bytes with
    // its own sector number.
    for (size_t i = 0; i < gStream.sectors.size(); i++) {
        uint8_t sector[2352];
        mdecRawSector(sector, (uint32_t)(FIRST_SECTOR + i), gStream.sectors[i]);
        raw.insert(raw.end(), sector, sector + sizeof sector);
    }
    ASSERT_TRUE(discWriteFile(path, raw));
    std::string out;
    codec_test::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                        path,
                    &out);
    unlink(path.c_str());
    EXPECT_EQ("6\n", out);
}

TEST_F(Movie, AMovieWhoseSecondFrameEndsItShowsOnlyItsFirst) {
    begin(0x0E00, 2);
    // Frame 2 is decoded ahead during the first update and already matches the end, so the player
    // lives for one update.
    for (uint32_t f = 1; f <= 3; f++) gStream.add(f, 32, 32);
    // The first frame is not compared: an end of 1 still shows frame 1.
    EXPECT_EQ(1, playAlone(2));
    EXPECT_EQ(1, press().presented);
}

TEST_F(Movie, ANewSizeClearsVideoMemory) {
    begin(0x0E00, 2);
    gStream.add(1, 32, 32);
    gStream.add(2, 32, 32);
    gStream.add(3, 48, 32);
    gStream.add(4, 48, 32);
    MoviePlayerTask* player = STQZTITL_startMoviePlayerTask(2036, 99);
    Task* t = &player->task;
    std::vector<uint16_t> mark(16, 0x7FFF), back(16);
    // A 4 by 4 spot near the far corner of video memory, matching the 16 pixels in mark. It serves
    // as a probe: its colour survives unless video memory is cleared.
    RECT spot = {1000, 500, 4, 4};
    auto marked = [&] {
        // The first DrawSync lets queued drawing finish before the read, and the second waits
        // until the pixels have arrived in back.
        DrawSync(0);
        StoreImage(&spot, back.data());
        DrawSync(0);
        return back[0] == 0x7FFF;
    };
    TASK_REGISTRY.funcs.run(t);  // shows 1, decodes 2 ahead
    EXPECT_EQ(32, STQZTITL_movieWidth);
    LoadImage(&spot, mark.data());
    TASK_REGISTRY.funcs.run(t);  // shows 2, decodes 3: a new size
    EXPECT_FALSE(marked());
    EXPECT_EQ(48, STQZTITL_movieWidth);
    // The clear has just wiped the mark, so it is loaded again; otherwise the next check could not
    // tell whether a second clear had happened.
    LoadImage(&spot, mark.data());
    TASK_REGISTRY.funcs.run(t);  // shows 3, decodes 4 of the same size
    EXPECT_TRUE(marked());
    TASK_REGISTRY.funcs.kill(t);
}

TEST_F(Movie, StartEndsTheMovieWhateverTheButtonMapSays) {
    begin(0x0E02, 2);
    for (uint32_t f = 1; f <= 40; f++) gStream.add(f, 32, 32);
    PAD.swapButtons(0, 3, 13);  // the logical Start is elsewhere now
    for (int i = 0; i < 5; i++) scene.frame();
    EXPECT_EQ(2036, STQZTITL_movieFile);
    EXPECT_FALSE(GAME.funcs.isModeChangePending());
    scene.frame(PAD_START);
    // The parent task is kept, not the player, because the player's slot is what changes: marked
    // for destruction on one frame, empty on the next, with the mode change seen a frame later.
    Task* movie = scene.overlayRoot()->children[TITLE_MODE_MOVIE];
    scene.frame();
    ASSERT_NE(nullptr, movie->children[0]);
    EXPECT_EQ(TASK_DESTROY, movie->children[0]->state) << "ends on the update it sees Start";
    scene.frame();
    EXPECT_EQ(nullptr, movie->children[0]) << "released and gone";
    scene.frame();
    EXPECT_EQ(0x0E00, GAME.nextMode) << "movie 1 leads to the title";
    EXPECT_EQ(1, gFontLoads);
    EXPECT_EQ(1, scene.stopAlls);
}

TEST_F(Movie, TheRowFollowsTheLanguageAndTheStory) {
    // Mode 0x0E0C picks a different file for each of three languages but leads to the same next
    // mode. The two 0x0E03 rows share a file and differ only in progress: 45 leads to 0x0276, 44
    // still to 0x0207.
    struct Case {
        int32_t mode, language, progress, file, next;
    } cases[] = {
        {0x0E0C, 3, 0, 2070, 0x02D7}, {0x0E0C, 1, 0, 2071, 0x02D7}, {0x0E0C, 0, 0, 2213, 0x02D7},
        {0x0E03, 2, 45, 2026, 0x0276}, {0x0E03, 2, 44, 2026, 0x0207}, {0x0E0B, 2, 0, 2035, 0x0E0C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.language);
        gStream = Stream{};
        gStream.add(1, 32, 32);
        gStream.add(2, 32, 32);
        begin(c.mode, c.language);
        GAME.progress = c.progress;
        scene.frame();
        EXPECT_EQ(c.file, STQZTITL_movieFile);
        // The stream gives out: Start ends it.
        scene.frame(PAD_START);
        // The wait ends at the mode request or after four frames, so a movie that never ends fails
        // the check below instead of hanging.
        for (int i = 0; i < 4 && !GAME.funcs.isModeChangePending(); i++) scene.frame();
        EXPECT_EQ(c.next, GAME.nextMode);
        // Each case needs a scene of its own, so the hooks are restored by hand and the scene
        // object is replaced before the next begin.
        TearDown();
        scene = FrontScene{};
    }
    // The framework still calls TearDown after the test, so one more begin gives it a live scene
    // and saved hooks to restore.
    begin(0x0E00, 2);
}

}  // namespace
