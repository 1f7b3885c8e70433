// The title mode in the main loop: the title sequence in both language
// forms, the menu's new game, continue and idle ways out, the Japanese
// alternation of the attract movies, the background's random places, the
// edge fade and the splash.
#include "menus/title.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/memcard.h"
#include "engine/pad.h"
#include "fixtures/menus/front_scene.h"
#include "libgte.h"
#include "pc/screenshot.h"
#include "psyx.h"
#include "pc/shim/codec_tools.h"
#include "shared/battle_records.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using qzktest::FrontScene;
using qzktest::Packet;
using qzktest::Timeline;

namespace {

// Drives the title mode one frame at a time and checks its timing, sounds, packets and the mode it
// asks for next. The fixture swaps three engine hooks for counting stubs and opens a scene. The
// tests then press buttons through a Timeline, which runs the frames and notes what changed, and
// they find the title's tasks by walking the task tree. begin() has to come before the first
// frame, and TearDown ends the scene and puts the hooks back. The counters are globals because the
// hooks are plain function pointers, so the stubs cannot capture the fixture.
int gGauges, gFileNames, gPlayTimeResets;

// Holds the scene and the saved hooks. It keeps no task pointers: title(), piece() and menu() look
// their task up on each call and give null while it does not exist, so conditions can be polled
// from the first frame on.
class Title : public ::testing::Test {
  protected:
    FrontScene scene;
    void (*savedGauges)();
    void (*savedResetPlayTime)();
    const char* (*savedFileName)();
    void begin(int32_t mode, int32_t language, int32_t fromMode = 0x1600) {
        savedGauges = BATTLE_SETUP.clearGauges;
        savedFileName = MEMCARD_FUNCS.setFileName;
        BATTLE_SETUP.clearGauges = [] { gGauges++; };
        MEMCARD_FUNCS.setFileName = []() -> const char* {
            gFileNames++;
            return "";
        };
        savedResetPlayTime = GAME.funcs.resetPlayTime;
        gGauges = gFileNames = gPlayTimeResets = 0;
        scene.begin(mode, language);
        // Set after scene.begin, like the play time stub below, so that nothing the scene sets up
        // replaces it. The idle way out depends on this mode.
        GAME.mode = fromMode;  // the mode the title is entered from
        GAME.funcs.resetPlayTime = [] { gPlayTimeResets++; };
    }
    void TearDown() override {
        scene.end();
        GAME.funcs.resetPlayTime = savedResetPlayTime;
        BATTLE_SETUP.clearGauges = savedGauges;
        MEMCARD_FUNCS.setFileName = savedFileName;
    }
    // Walks from the overlay root to the loader in the title slot and on to the loader's first
    // child. The update pointer is compared first because the TITLE_MODE_ slots mean something
    // only under the title's own screen task.
    TitleTask* title() const {
        Task* root = scene.overlayRoot();
        if (!root || root->update != STQZTITL_tickScreen || !root->children) return nullptr;
        Task* loader = root->children[TITLE_MODE_TITLE];
        return loader && loader->children ? (TitleTask*)loader->children[0] : nullptr;
    }
    Task* piece(int32_t slot) const {
        TitleTask* t = title();
        return t ? t->task.children[slot] : nullptr;
    }
    TitleMenuTask* menu() const { return (TitleMenuTask*)piece(TITLE_CHILD_MENU); }
    // The names stand in slot order, so names[i] must describe child i. They are also the text of
    // the golden files and of the at() searches, and the order of the watches is the order of
    // lines within a frame; changing either changes the golden text.
    void watchAll(Timeline& t) {
        t.watch("title", [this] { return title() ? &title()->task : nullptr; });
        const char* names[TITLE_CHILDREN] = {"edge fade", "glint", "title1", "title0", "logo", "menu", "background"};
        for (int32_t i = 0; i < TITLE_CHILDREN; i++) t.watch(names[i], [this, i] { return piece(i); });
    }
    // Tests the condition before each frame, so a condition that already holds runs no frame, and
    // once more after the last one. On success the scene is still at the frame that met it.
    bool run(Timeline& t, const std::function<bool()>& done, int limit = 900) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            t.frame();
        }
        return done();
    }
    bool atPrompt() const { return menu() && menu()->task.state == 1 && menu()->task.substate == 2; }
    bool atOptions() const { return menu() && menu()->task.state == 2 && menu()->task.substate == 1; }
    // Turns the bit number the pad code reports into a button mask; the & 15 keeps the shift
    // within 16 bits. Bit 5, for example, gives 0x0020.
    uint16_t confirmBit() const { return (uint16_t)(1u << (PAD.getButtonBit(0, 13) & 15)); }
};

TEST_F(Title, NewGameInThePlainForms) {
    begin(0x0E00, 2);
    Timeline t(&scene);
    // Timeline starts with language -1, so without this the first frame would add a language line
    // to the golden text.
    t.language = LANGUAGE;
    watchAll(t);
    ASSERT_TRUE(run(t, [this] { return atPrompt(); }));
    t.frame(PAD_START);
    ASSERT_TRUE(run(t, [this] { return atOptions(); }));
    EXPECT_EQ(1, menu()->selection) << "continue is highlighted first";
    t.frame(PAD_UP);
    t.frame(confirmBit());
    ASSERT_TRUE(run(t, [&t] { return t.requested >= 0; }));
    t.frame();
    // With QZK_WRITE_TIMELINES=1 the file is rewritten just before it is read, so this comparison
    // then agrees with itself. The frame distances below still test the sequence on their own.
    EXPECT_EQ(Timeline::golden("title_new_game", t.text()), t.text());

    // at() gives the first frame with such a line. Counted from the slides at s, the glint comes
    // at s+11, the logo at s+35, the menu at s+47 and the prompt at s+53.
    int32_t slides = t.at("title0 1/1");
    EXPECT_EQ(slides, t.at("title1 1/1"));
    int32_t glint = t.at("glint 1/2");
    EXPECT_EQ(slides + 11, glint);
    EXPECT_EQ(glint, t.at("sound 0x611C0000"));
    int32_t logo = t.at("logo 1/2");
    EXPECT_EQ(glint + 24, logo);
    int32_t shown = t.at("menu 1/1");
    EXPECT_EQ(logo + 12, shown);
    EXPECT_EQ(shown, t.at("background 2/1"));
    EXPECT_EQ(shown + 6, t.at("menu 1/2")) << "the prompt on the 7th update";
    // The search starts one frame after the options appear, so an earlier play of the same sound
    // is not taken for the confirm.
    int32_t confirm = t.at("sound 0x8004503C", t.at("menu 2/1") + 1);
    EXPECT_EQ(confirm + 12, t.at("menu 2/3")) << "the choice on the 12th update after the confirm";
    int32_t fadeStart = t.at("edge fade 1/1");
    EXPECT_EQ(t.at("menu 2/3") + 2, fadeStart);
    EXPECT_EQ(fadeStart + 30, t.at("request 0x2D7"));
    EXPECT_EQ(0x02D7, GAME.nextMode);
    EXPECT_EQ(1, gGauges);
    EXPECT_EQ(1, gFileNames);
    EXPECT_EQ(1, gPlayTimeResets);
    bool cached = false;
    for (const FileSlot& slot : FILE_CACHE.slots) cached |= slot.file == TITLE_NEW_GAME_FILE;
    EXPECT_TRUE(cached) << "file 358 was asked for";
}

TEST_F(Title, ContinueLeavesThePlayTimeAlone) {
    begin(0x0E00, 3);
    // Nothing is watched here: the timeline only runs the frames and catches the mode request.
    Timeline t(&scene);
    ASSERT_TRUE(run(t, [this] { return atPrompt(); }));
    t.frame(PAD_START);
    ASSERT_TRUE(run(t, [this] { return atOptions(); }));
    // Up and down together end on continue, with a sound for each change.
    size_t before = scene.sounds.size();
    t.frame(PAD_UP | PAD_DOWN);
    t.frame();
    EXPECT_EQ(1, menu()->selection);
    EXPECT_EQ(before + 2, scene.sounds.size());
    t.frame(confirmBit());
    ASSERT_TRUE(run(t, [&t] { return t.requested >= 0; }));
    EXPECT_EQ(0x0C00, GAME.nextMode);
    EXPECT_EQ(0, gPlayTimeResets);
    EXPECT_EQ(1, gGauges);
}

TEST_F(Title, TheJapaneseTitleTakesTheAlternativeFormsAndAlternatesItsMovies) {
    begin(0x0E00, 0, 0x0E01);
    Timeline t(&scene);
    t.language = LANGUAGE;
    watchAll(t);
    std::vector<int32_t> xs;
    ASSERT_TRUE(run(t, [&] {
        // Collected inside the condition, which runs between frames and so sees the packets of the
        // frame just drawn. Recording stops once 207 is stored, so the resting title adds no
        // repeats: 527 - 32 * 10 = 207 is the eleventh place.
        for (const Packet& p : scene.sprites(TITLE_LAYER, qzktest::FS_TITLE))
            if (p.frame == 1 && p.y == 34 && (xs.empty() || xs.back() != 207)) xs.push_back(p.x);
        return atPrompt();
    }));
    ASSERT_EQ(11u, xs.size());
    for (int32_t i = 0; i < 11; i++) EXPECT_EQ(527 - 32 * i, xs[(size_t)i]);
    EXPECT_EQ(STQZTITL_tickGlintAlt, piece(TITLE_CHILD_GLINT)->update);
    EXPECT_EQ(STQZTITL_tickTitle0Alt, piece(TITLE_CHILD_TITLE0)->update);
    EXPECT_EQ(11, ((GlintTask*)piece(TITLE_CHILD_GLINT))->frame) << "the flash stays on its last row";
    ASSERT_TRUE(run(t, [&t] { return t.requested >= 0; }, 700));
    EXPECT_EQ(Timeline::golden("title_japanese_idle", t.text()), t.text());
    // Idle on the 600th update at the prompt; the title sees it next.
    EXPECT_EQ(t.at("menu 1/2") + 601, t.at("edge fade 1/0"));
    EXPECT_EQ(0x0E02, GAME.nextMode) << "coming from movie 0";
}

TEST_F(Title, IdleRequestsMovieOneOrForJapaneseMovieZeroFromElsewhere) {
    struct Case {
        int32_t language, from, want;
    } cases[] = {{2, 0x0E01, 0x0E02}, {0, 0x0E02, 0x0E01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        begin(0x0E00, c.language, c.from);
        Timeline t(&scene);
        // The limit has to cover the opening sequence, the 600 idle updates and the 30 updates of
        // the fade.
        ASSERT_TRUE(run(t, [&t] { return t.requested >= 0; }, 800));
        EXPECT_EQ(c.want, GAME.nextMode);
        scene.end();
        // A new Timeline counts sounds from 0, so the next case needs a scene without the sounds
        // and frames of this one.
        scene = FrontScene{};
    }
    // The loop has ended its own scenes, and TearDown ends one more, so one is opened for it.
    begin(0x0E00, 2);
}

TEST_F(Title, TheBackgroundWaitsThenLoopsWithItsPlacesDrawnOnce) {
    begin(0x0E00, 2);
    Timeline t(&scene);
    ASSERT_TRUE(run(t, [this] {
        Task* bg = piece(TITLE_CHILD_BACKGROUND);
        return bg && bg->state == 2;
    }));
    TitleBackgroundTask* bg = (TitleBackgroundTask*)piece(TITLE_CHILD_BACKGROUND);
    bool place6 = false, place7 = false;
    // The places are random, so any row of the table will do, but x and y must come from the same
    // row.
    for (const Point16& p : STQZTITL_background6Positions) place6 |= p.x == bg->pos6.x && p.y == bg->pos6.y;
    for (const Point16& p : STQZTITL_background7Positions) place7 |= p.x == bg->pos7.x && p.y == bg->pos7.y;
    EXPECT_TRUE(place6 && place7);
    // Animation 0: nothing for 179 updates from the animate update, then
    // frames 0 to 13.
    int32_t firstFrame = -1;
    // Counting starts at 2 because the frame on which run() stopped was already update 1. A first
    // picture at n = 180 therefore means 179 empty updates.
    for (int32_t n = 2; n <= 200 && firstFrame < 0; n++) {
        t.frame();
        for (const Packet& p : scene.sprites(TITLE_LAYER, qzktest::FS_BG3))
            if (p.frame == 0 && p.x == 0) firstFrame = n;
    }
    EXPECT_EQ(180, firstFrame);
    // The looping step over a list: the end row restarts it.
    const AnimFrame list[] = {{7, 2}, {8, 1}, {TITLE_ANIM_END, 0}};
    // Starting from {0, 2}, the first 7 shows for one step only, since a step counts down before
    // it picks the frame. After the end row 7 gets its full two steps: 7 8, then 7 7 8, then 7
    // again.
    AnimState a{0, 2};
    std::vector<int32_t> got;
    for (int i = 0; i < 6; i++) got.push_back(STQZTITL_stepLoopingAnimation(&a, list, 0));
    EXPECT_EQ((std::vector<int32_t>{7, 8, 7, 7, 8, 7}), got);
}

TEST_F(Title, EdgeFadeLevelsFollowTheQuarterSine) {
    begin(0x0E00, 2);
    // The levels against python's integer arithmetic over the same sines.
    std::string script = "/tmp/qzk_edge_" + std::to_string(getpid()) + ".py";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(nullptr, f);
    // rsin takes 4096 units to a turn, so time * 1024 / 30 runs through a quarter turn. The
    // temporary string lives until fprintf returns, which keeps c_str() valid.
    fprintf(f, "import sys\ns=[%s]\n", [] {
        std::string v;
        for (int32_t time = 0; time < 30; time++) v += std::to_string(rsin(time * 1024 / 30)) + ",";
        return v;
    }().c_str());
    // C division drops the fraction toward zero while python's // rounds down, hence the helper.
    fprintf(f, "def tr(a,b): return int(a/b) if a*b>=0 else -int(-a/b)\n");
    // Both divisions truncate, so the order matters. At time 29 the angle is 989 and the sine
    // 4090: 4090 * 30 / 4096 gives 29, and 29 * 255 / 30 gives 246.
    fprintf(f, "print(','.join(str(tr(tr(x*30,4096)*255,30)) for x in s))\n");
    fclose(f);
    std::string out;
    if (FILE* p = popen(("python3 " + script).c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    unlink(script.c_str());
    std::string mine;
    for (int32_t time = 0; time < 30; time++) mine += std::to_string(STQZTITL_getEdgeFadeLevel(time)) + ",";
    // Turns the last comma into the newline that python's print ends with.
    mine.back() = '\n';
    EXPECT_EQ(out, mine);
    EXPECT_EQ(0, STQZTITL_getEdgeFadeLevel(0));
    EXPECT_EQ(246, STQZTITL_getEdgeFadeLevel(29));
    EXPECT_EQ(255, STQZTITL_getEdgeFadeLevel(30));
}

TEST_F(Title, EdgeFadeDrawsFourShadedTrianglesUnderTheBlendWord) {
    ASSERT_EQ(1, PsyX_Initialise("edge fade test", 320, 240, 0));
    SetDispMask(1);
    begin(0x0E00, 2);
    Timeline t(&scene);
    ASSERT_TRUE(run(t, [this] { return atPrompt(); }));
    EdgeFadeTask* fade = STQZTITL_startEdgeFadeTask();
    ASSERT_NE(nullptr, fade);
    // Putting the fade in the title's own slot makes the title run it, as it would after a choice
    // in the menu.
    title()->task.children[TITLE_CHILD_FADE] = &fade->task;
    t.frame();
    EXPECT_EQ(0, fade->isDone(fade)) << "not done before it starts";
    fade->start(fade);
    int32_t updates = 0;
    // The cap of 40 lets a fade that never finishes fail the count below instead of hanging the
    // test.
    while (!fade->isDone(fade) && updates < 40) {
        t.frame();
        updates++;
    }
    EXPECT_EQ(30, updates);
    std::vector<Packet> depth0;
    for (const Packet& p : scene.packets(TITLE_LAYER))
        if (p.depth == 0) depth0.push_back(p);
    // The fade runs first among the title's pieces, so it ends the list
    // and is drawn over them.
    ASSERT_GE(depth0.size(), 5u);
    // The last five packets are the draw mode word 0xE1 and four 0x32 packets, which are
    // semi-transparent shaded triangles. Their 246 is the level at time 29, the last one drawn
    // before the fade is done.
    size_t first = depth0.size() - 5;
    EXPECT_EQ(0xE1, depth0[first].code);
    for (size_t i = first + 1; i < depth0.size(); i++) {
        EXPECT_EQ(0x32, depth0[i].code) << i;
        EXPECT_EQ(246, depth0[i].r) << "the centre's grey";
    }

    // On a white screen the picture is darker at the edges than at the
    // centre.
    Layer* layer = GFX.funcs.getLayer(TITLE_LAYER);
    ASSERT_NE(nullptr, layer);
    layer->setBgColor(layer, 255, 255, 255);
    fade->level = 100;  // part way: edges at 200 below white, the centre at 100
    t.frame();
    t.frame();
    const std::string shot = testing::TempDir() + "edge_fade_" + std::to_string(getpid()) + ".png";
    pcSaveShot(shot.c_str(), 320, 240);
    const std::string py = codec_test::pythonWith("PIL");
    // Only the picture check needs Pillow; the packet checks above have run by now.
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow not found";
    std::string got;
    codec_test::run(
        py + " -c \"import sys; from PIL import Image\n"
             "im = Image.open(sys.argv[1]).convert('L')\n"
             "edge = sum(im.getpixel(p) for p in ((2, 120), (317, 120), (160, 2), (160, 237))) / 4\n"
             "centre = im.getpixel((160, 120))\n"
             "print('darker' if edge < centre else 'not darker', edge, centre)\" " + shot,
        &got);
    unlink(shot.c_str());
    // The output must begin with "darker". Both "not darker" and empty output from a failed script
    // miss at position 0 and fail.
    EXPECT_EQ(0u, got.rfind("darker", 0)) << got;
}

TEST_F(Title, SplashFadesInHoldsUntilStartAndLeadsToMovieZero) {
    begin(0x0E0D, 5);
    Timeline t(&scene);
    t.watch("splash", [this]() -> Task* {
        Task* root = scene.overlayRoot();
        if (!root || root->update != STQZTITL_tickScreen || !root->children[TITLE_MODE_SPLASH]) return nullptr;
        return root->children[TITLE_MODE_SPLASH]->children[0];
    });
    std::vector<int32_t> rows;
    auto look = [&] {
        for (const Packet& p : scene.sprites(256, qzktest::FS_SPLASH)) {
            EXPECT_EQ(1, p.frame) << "German's picture";
            // Stores a row only when it changes, so the order of the fade is checked here and the
            // time spent on each row is left to the golden file.
            if (rows.empty() || rows.back() != p.clutRow) rows.push_back(p.clutRow);
        }
    };
    for (int i = 0; i < 200; i++) {
        t.frame();
        look();
    }
    EXPECT_EQ(1, scene.stopAlls);
    t.frame(PAD_START);
    for (int i = 0; i < 200 && t.requested < 0; i++) {
        t.frame();
        look();
    }
    EXPECT_EQ(0x0E01, GAME.nextMode);
    std::vector<int32_t> want;
    // Row 0 is listed once, because the end of the fade in, the hold and the start of the fade out
    // run together: 16 rows down and 15 up, 31 in all.
    for (int32_t r = 15; r >= 0; r--) want.push_back(r);
    for (int32_t r = 1; r <= 15; r++) want.push_back(r);
    EXPECT_EQ(want, rows);
    EXPECT_EQ(Timeline::golden("splash", t.text()), t.text());
}

TEST(TitleTables, MenuSpritesAndMovieRowsByLanguage) {
    EXPECT_EQ(20, STQZTITL_menuSprites[5][0]);
    EXPECT_EQ(22, STQZTITL_menuSprites[5][2]);
    EXPECT_EQ(8, STQZTITL_menuSprites[2][0]);
    struct Case {
        // Movie 11 is the one whose row depends on the language: 11 for language 0, 12 for 1, 13
        // for 3 and 6, and -1 for 7. Movies 2 and 13 keep their own row in language 3.
        int32_t movie, language, row;
    } cases[] = {{11, 0, 11}, {11, 1, 12}, {11, 3, 13}, {11, 6, 13}, {11, 7, -1}, {13, 3, 13}, {2, 3, 2}, {14, -1, -1}};
    for (const Case& c : cases) EXPECT_EQ(c.row, STQZTITL_movieRow(c.movie, c.language)) << c.movie << "/" << c.language;
    EXPECT_EQ(2070, STQZTITL_movies[13].file);
    // The same mode that a new game requests from the menu.
    EXPECT_EQ(0x02D7, STQZTITL_movies[13].nextMode);
}

}  // namespace
