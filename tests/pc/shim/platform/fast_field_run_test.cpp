// The fast banner, map loading, battle entry and door in the running main
// loop over a stage with names and a streamed background pack: each speed-up
// on against the same scene with its setting classic, where the game keeps
// its own pace.
#include "engine/game_state.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "engine/text_window.h"
#include "fixtures/field/field_run.h"
#include "fixtures/served_files.h"
#include "pc/fast_map.h"
#include "pc/fast_transitions.h"
#include "pc/gfx_host.h"
#include "pc/speedup.h"
#include "pc/stage_banner.h"
#include "pc/stage_timing.h"
#include "pc/tuning.h"

#include "qzk_test_paths.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum { STAGE = 0x02D7, MAP_FILE = 452, AREA = 1, PLACE = 2 };

class FastField : public qzktest::FieldRun {
  protected:
    std::string tmp;

    void SetUp() override {
        FieldRun::SetUp();
        std::vector<AreaName> rows;
        for (int m = 0x200; m <= 0x2EE; m++) rows.push_back(AreaName{AREA, PLACE, (int16_t)m});
        rows.push_back(AreaName{0, 0, 0});
        char why[160];
        ASSERT_EQ(0, fieldAreaNamesInstall(rows.data(), (int32_t)rows.size(), why, sizeof why)) << why;
        files.set(AREA_NAME_FILE + LANGUAGE, qzktest::stringTable({{AREA, "Area"}}, AREA + 1));
        files.set(PLACE_NAME_FILE + LANGUAGE, qzktest::stringTable({{PLACE, "Place"}}, PLACE + 1));
        tmp = testing::TempDir() + "fast_field_" + std::to_string(getpid());
        const std::string pack = tmp + "_pack.bin";
        const std::string cmd =
            "python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/stream_pack.py " + pack + " >/dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        std::ifstream f(pack, std::ios::binary);
        files.set(MAP_FILE, std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
        remove(pack.c_str());
        resetHooks();
    }
    void TearDown() override {
        for (auto set : {stageBannerSetMode, fastDoorSetMode, fastBattleEntrySetMode, fastMapSetMode}) set(0);
        pcConfigLoad(nullptr);
        memset(FIELDSTG_areaNames, 0, sizeof FIELDSTG_areaNames);
        FIELDSTG_state.battleStarting = 0;
        resetHooks();
        FieldRun::TearDown();
    }
    static void resetHooks() {
        stageBannerReset();
        fastTransitionsReset();
        fastMapReset();
    }
    // The scene once with the setting classic, then fast, each over a fresh
    // start.
    template <typename Scene>
    void classicThenFast(int (*set)(int), Scene scene) {
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            set(mode);
            scene(mode);
            TearDown();
            SetUp();
        }
    }
    void tune(int schema, const char* text) {
        const std::string path = tmp + "_tuning.json";
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs(text, f);
        fclose(f);
        EXPECT_EQ(1, tuningLoadFile(schema, path.c_str()));
        remove(path.c_str());
    }
    void enter(int32_t mode) {
        framesUntil("boot: mode", 1);
        GAME.funcs.requestMode(mode, 0);
        char line[32];
        snprintf(line, sizeof line, "boot: mode 0x%X", (unsigned)mode);
        framesUntil(line, 4);
        ASSERT_NE(nullptr, field());
    }
    Task* banner() { return TASK_REGISTRY.funcs.find(TASK_ID_BANNER, -1, -1); }
    MapStreamer* streamer() {
        return reinterpret_cast<MapStreamer*>(TASK_REGISTRY.funcs.find(TASK_ID_MAP_STREAMER, -1, -1));
    }
    TextWindow* name(int i) {
        Task* b = banner();
        return b ? reinterpret_cast<TextWindow*>(b->children[i]) : nullptr;
    }
    // Whether this frame's map layer is drawn (the banner hides it with a
    // height of 0).
    bool mapDrawn() {
        Layer* map = GFX.funcs.getLayer(FIELD_LAYER_MAP);
        return map && hostLayerEnvForFrame(map, FIELD_LAYER_MAP).clip.h != 0;
    }
    // Frames until the field is running with the player let go.
    int framesToRelease() {
        int n = 0;
        while (n < 1000 && (FIELDSTG_state.frozen || field()->state != TASK_RUNNING)) frames(1), n++;
        return n;
    }
};

TEST_F(FastField, TheFastBannerLetsThePlayerGoOnceTheMapShowsWhileTheNamesStay) {
    struct Seen {
        int frames = 0;
        bool bannerUp = false, mapDrawn = false;
        int box0Y = 0, box1From = 0, areaY = 0, placeY = 0, visible = 0;
    };
    Seen seen[2];
    classicThenFast(stageBannerSetMode, [&](int mode) {
        enter(STAGE);
        Seen& s = seen[mode];
        s.frames = framesToRelease();
        s.bannerUp = banner() != nullptr;
        s.mapDrawn = mapDrawn();
        if (Task* b = banner()) {
            AreaBanner* ab = reinterpret_cast<AreaBanner*>(b);
            s.box0Y = ab->boxes[0].pos.vy;
            s.box1From = ab->boxes[1].from;
            for (const BannerBox& box : ab->boxes) s.visible += box.visible;
            s.areaY = name(0) ? name(0)->y : -1;
            s.placeY = name(1) ? name(1)->y : -1;
        }
        EXPECT_EQ(0, mapViewPending(0)) << "the map in view is complete when the player is let go";
    });
    // Classic: the player waits for the whole banner, and the stage shows
    // once the banner is gone.
    EXPECT_FALSE(seen[1].bannerUp);
    EXPECT_GT(seen[1].frames, 100);
    // Fast: let go while the names still show, over a drawn map, far sooner;
    // the boxes 2, 3, 4 and 7 hidden, the rest and the names 14 pixels up.
    EXPECT_TRUE(seen[0].bannerUp);
    EXPECT_TRUE(seen[0].mapDrawn);
    EXPECT_LT(seen[0].frames * 3, seen[1].frames) << seen[0].frames << " " << seen[1].frames;
    EXPECT_EQ(6, seen[0].visible);
    EXPECT_EQ(41 - 14, seen[0].box0Y);
    EXPECT_EQ(86 - 14, seen[0].box1From);
    EXPECT_EQ(26 - 14, seen[0].areaY);
    EXPECT_EQ(68 - 14, seen[0].placeY);
}

TEST_F(FastField, TheFastBannerHoldsTheTypedNamesItsHoldFrames) {
    int held[2] = {};
    classicThenFast(stageBannerSetMode, [&](int mode) {
        enter(STAGE);
        int guard = 0;
        while (guard++ < 1000 && banner() && !(banner()->state == TASK_LEAVING && banner()->substate > 1)) {
            frames(1);
            Task* b = banner();
            if (b->state == TASK_LEAVING && b->substate == 1 && name(0)->isFinished(name(0)) &&
                name(1)->isFinished(name(1)))
                held[mode]++;
        }
    });
    // The frame the field hands the banner its hold takes the hold's first
    // step before it is seen.
    EXPECT_EQ(BANNER_HOLD - 1, held[1]);
    EXPECT_EQ(45 - 1, held[0]);
}

TEST_F(FastField, TunedBannerShowsAllBoxesWhereTheyStand) {
    tune(TUNING_STAGE_BANNER, R"({"format": "stage_banner-v1", "hidden_boxes": [], "raise_px": 0})");
    enter(STAGE);
    framesToRelease();
    ASSERT_NE(nullptr, banner());
    AreaBanner* b = reinterpret_cast<AreaBanner*>(banner());
    for (const BannerBox& box : b->boxes) EXPECT_EQ(1, box.visible);
    EXPECT_EQ(41, b->boxes[0].pos.vy);
    EXPECT_EQ(86, b->boxes[1].from);
    EXPECT_EQ(26, name(0)->y);
}

// A stage that keeps the file cache has no streamer: the fast banner shows
// it after 30 frames.
TEST_F(FastField, WithoutAStreamerTheStageShowsAfterThirtyFrames) {
    setenv("QZK_STAGE_TIMING", "1", 1);
    stageTimingReset();
    testing::internal::CaptureStderr();
    enter(557);
    framesToRelease();
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QZK_STAGE_TIMING");
    stageTimingReset();
    EXPECT_EQ(nullptr, streamer());
    EXPECT_NE(std::string::npos, err.find("fast banner: stage shown (held 30 frames for the map)")) << err;
    EXPECT_NE(std::string::npos, err.find("fast banner: player released")) << err;
}

// Fast map loading: the tiles in view have their pictures in fewer frames,
// at most the tuned number unpacked by the hook a frame; classic loads one
// a frame and never logs a pump.
TEST_F(FastField, FastMapLoadingFillsTheViewSooner) {
    setenv("QZK_STAGE_TIMING", "1", 1);
    int took[2] = {};
    std::string logs[2];
    classicThenFast(fastMapSetMode, [&](int mode) {
        tune(TUNING_TRANSITIONS, R"({"format": "transitions-v1", "map_tiles_per_frame": 2})");
        stageBannerSetMode(1);
        stageTimingReset();
        testing::internal::CaptureStderr();
        enter(STAGE);
        int n = 0;
        while (n < 300 && (!streamer() || streamer()->task.state != TASK_RUNNING)) frames(1), n++;
        ASSERT_NE(nullptr, streamer());
        MapView view;
        mapViewTiles(streamer(), &view);
        EXPECT_GE(view.count, 6);
        n = 0;
        while (n < 300 && mapViewPending(0)) frames(1), n++;
        took[mode] = n;
        frames(1);  // the cover trace sees the last tile
        logs[mode] = testing::internal::GetCapturedStderr();
    });
    unsetenv("QZK_STAGE_TIMING");
    stageTimingReset();
    EXPECT_LT(took[0], took[1]);
    EXPECT_EQ(std::string::npos, logs[1].find("map pump")) << logs[1];
    EXPECT_NE(std::string::npos, logs[0].find("map pump tiles=")) << logs[0];
    EXPECT_EQ(std::string::npos, logs[0].find("map pump tiles=3")) << logs[0];
    EXPECT_NE(std::string::npos, logs[0].find("grid=0 fading=0")) << logs[0];
}

// The spiral's own length: each move's steps of 40 pixels (a move already
// at its place takes one), then 16 frames.
int spiralSteps() {
    int steps = 0;
    for (const TileMove* m = FIELDSTG_tileMoves; m->dir; m++)
        for (int r = 0; r < TRANSITION_ROWS; r++)
            for (int c = 0; c < TRANSITION_COLUMNS; c++) {
                const int from = m->coord == &FIELDSTG_tiles[r][c].x   ? 64 * c
                                 : m->coord == &FIELDSTG_tiles[r][c].y ? 40 * r
                                                                        : -1;
                if (from >= 0) steps += std::max(1, (abs(m->limit - from) + 39) / 40);
            }
    return steps;
}

TEST_F(FastField, TheFastBattleEntryRunsTheSameSpiralThreeTilesAFrame) {
    const int steps = spiralSteps();
    EXPECT_EQ(TRANSITION_MOVES, 29);
    int took[2] = {};
    classicThenFast(fastBattleEntrySetMode, [&](int mode) {
        enter(STAGE);
        framesToRelease();
        FIELDSTG_state.battleStarting = 1;
        ASSERT_EQ(1, FIELDSTG_leaveField(0x0E00, 0, 0, 0, 0));
        int n = 0;
        std::vector<int> moves;
        while (n < 300 && field()->substate < 2) {
            frames(1), n++;
            moves.push_back(FIELDSTG_tileMove);
        }
        took[mode] = n;
        // Every tile is gone, in the spiral's order.
        for (const auto& row : FIELDSTG_tiles)
            for (const Vec2& t : row) EXPECT_TRUE(t.x == TILE_GONE || t.y == TILE_GONE);
        EXPECT_TRUE(std::is_sorted(moves.begin(), moves.end()));
        EXPECT_EQ(TRANSITION_DONE, field()->step);
    });
    EXPECT_EQ(steps + TRANSITION_WAIT_FRAMES, took[1]);
    // Fast: three steps a frame, then the frame that finds the spiral done
    // and four more.
    EXPECT_EQ((steps + 2) / 3 + 1 + 4, took[0]);
}

TEST_F(FastField, TheFastDoorClosesInAThirdOfTheFrames) {
    int took[2] = {};
    classicThenFast(fastDoorSetMode, [&](int mode) {
        enter(STAGE);
        framesToRelease();
        ASSERT_EQ(1, FIELDSTG_leaveField(0x0E00, 0, 0, 0, 0));
        int n = 0;
        while (n < 300 && field()->substate < 3) frames(1), n++;
        took[mode] = n;
    });
    EXPECT_EQ(32 + 21, took[1]);  // 320 pixels closed 10 a frame, opened 8 a frame past 160
    EXPECT_LE(took[0] * 5, took[1] * 2) << took[0];
}

}  // namespace
