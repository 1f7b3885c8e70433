// Presentation through OpenGL; run under a virtual X display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fixtures/env_scope.h"
#include "libgpu.h"
#include "pc/overlay_hook.h"
#include "psyx.h"
#include "psyx_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The driver asked for holds for the window's life only: later tests in the
// process start headless again.
struct Window {
    Window(int w, int h, const char* driver = "x11") : video("SDL_VIDEODRIVER", driver) {
#if defined(__SANITIZE_ADDRESS__)
        // The GL driver and the display connection keep allocations past
        // their unloading, where no suppression can name them.
        __lsan_disable();
#endif
        ok = PsyX_Initialise("qzk_gl_test", w, h, 0) == 1 && PsyX_HasGL();
    }
    ~Window() { PsyX_Shutdown(); }
    qzktest::EnvScope video;
    bool ok = false;
};

// Shows a w x h display at 0,0 of video memory filled with one colour.
void showDisplay(int w, int h, u_char r, u_char g, u_char b) {
    ResetGraph(0);
    RECT all = {0, 0, 1024, 512};
    ClearImage(&all, r, g, b);
    DISPENV d;
    SetDefDispEnv(&d, 0, 0, w, h);
    PutDispEnv(&d);
    SetDispMask(1);
}

std::vector<unsigned char> screen(int w, int h) {
    std::vector<unsigned char> rgba((size_t)w * h * 4);
    EXPECT_EQ(PsyX_ReadScreen(rgba.data(), w, h), 1);
    return rgba;
}

TEST(PsyxGL, ScanlinesDarkenEveryOddConsoleLine) {
    Window win(320, 480);
    ASSERT_TRUE(win.ok) << "no GL context under the virtual display";
    g_cfg_integerScale = 0;
    showDisplay(320, 240, 255, 255, 255);
    g_cfg_scanlines = 1;
    PsyX_BeginScene();
    GR_DrawScanlines();
    GR_DrawScanlines();  // once per scene only
    std::vector<unsigned char> s = screen(320, 480);
    for (int row = 0; row < 480; row++) {
        int v = s[((size_t)row * 320 + 160) * 4];
        bool odd = (row / 2) % 2 == 1;  // two window rows per console line
        if (odd) EXPECT_NEAR(v, 153, 2) << "row " << row;
        else EXPECT_EQ(v, 255) << "row " << row;
    }

    g_cfg_scanlines = 0;
    PsyX_BeginScene();
    GR_DrawScanlines();
    s = screen(320, 480);
    EXPECT_EQ(s[((size_t)2 * 320 + 5) * 4], 255);
}

TEST(PsyxGL, PictureIsVideoMemoryScaled) {
    Window win(640, 480);
    ASSERT_TRUE(win.ok);
    g_cfg_integerScale = 1;
    showDisplay(320, 240, 0, 0, 0);
    u_short red = 31, blue = 31 << 10;
    RECT r = {10, 20, 1, 1};
    LoadImage(&r, &red);
    r.x = 319, r.y = 239;
    LoadImage(&r, &blue);
    PsyX_BeginScene();
    std::vector<unsigned char> s = screen(640, 480);
    auto at = [&](int x, int y, int c) { return s[((size_t)y * 640 + x) * 4 + c]; };
    EXPECT_EQ(at(20, 40, 0), 255);
    EXPECT_EQ(at(21, 41, 0), 255);
    EXPECT_EQ(at(22, 40, 0), 0);
    EXPECT_EQ(at(639, 479, 2), 255);
    EXPECT_EQ(at(639, 479, 0), 0);
}

// The view rectangle: y counted from the top of the window.
TEST(PsyxGL, ViewRectOfEachScaling) {
    Window win(700, 481);
    ASSERT_TRUE(win.ok);
    showDisplay(320, 240, 0, 0, 0);
    struct Case {
        int scale, x, y, w, h;
    } cases[] = {
        {0, 0, 0, 700, 481},     // fit: the whole window
        {1, 30, 1, 640, 480},    // integer: twice 320x240, the odd row on top
        {2, 29, 0, 641, 481},    // aspect: the biggest 4:3 picture
    };
    for (const Case& c : cases) {
        g_cfg_integerScale = c.scale;
        int x, y, w, h;
        PsyX_GetViewRect(&x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.scale;
        EXPECT_EQ(y, c.y) << c.scale;
        EXPECT_EQ(w, c.w) << c.scale;
        EXPECT_EQ(h, c.h) << c.scale;
    }
}

// Headless with a GL context: the off-screen driver presents the same
// picture with no visible window.
TEST(PsyxGL, OffscreenDriverShowsTheDrawnPicture) {
    Window win(320, 240, "offscreen");
    if (!PsyX_HasGL()) GTEST_SKIP() << "no GL context for the off-screen driver here";
    g_cfg_integerScale = 0;
    showDisplay(320, 240, 0, 0, 0);
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    PutDrawEnv(&env);
    TILE t;
    setTile(&t);
    setXY0(&t, 100, 50);
    setWH(&t, 20, 10);
    setRGB0(&t, 0, 248, 0);
    termPrim(&t);
    DrawOTag(&t);
    PsyX_BeginScene();
    std::vector<unsigned char> s = screen(320, 240);
    EXPECT_EQ(s[((size_t)55 * 320 + 110) * 4 + 1], 255);
    EXPECT_EQ(s[((size_t)55 * 320 + 99) * 4 + 1], 0);
    PsyX_EndScene();
    // No one sees this window, so a scene's end shows nothing; a read after
    // it (the program's captures) still shows what was drawn since.
    setXY0(&t, 200, 150);
    setRGB0(&t, 0, 0, 248);
    DrawOTag(&t);
    s = screen(320, 240);
    EXPECT_EQ(s[((size_t)155 * 320 + 210) * 4 + 2], 255);
    EXPECT_EQ(s[((size_t)55 * 320 + 110) * 4 + 1], 255);
}

PsyXOverlayShape shapeAt(int kind, float x, float y, float w, float h) {
    PsyXOverlayShape s = {};
    s.kind = kind;
    s.x = x, s.y = y, s.w = w, s.h = h;
    s.r = 1, s.a = 1;
    s.param = 4;
    return s;
}

void drawShapes() {
    PsyXOverlayShape glyph = shapeAt(9, 10, 10, 50, 70);
    for (auto& row : glyph.rows) row = 0x1f;
    PsyX_OverlayShape(&glyph);
    PsyXOverlayShape disc = shapeAt(0, 100, 100, 40, 40);
    PsyX_OverlayShape(&disc);
    PsyXOverlayShape letter = shapeAt(9, 200, 10, 50, 70);
    letter.rows[0] = 0x10;  // only the top-left cell
    PsyX_OverlayShape(&letter);
}

TEST(PsyxGL, OverlayShapesInWindowPixels) {
    Window win(320, 240);
    ASSERT_TRUE(win.ok);
    g_cfg_integerScale = 0;
    showDisplay(320, 240, 0, 0, 0);
    PsyX_BeginScene();
    drawShapes();  // outside the hook: ignored
    std::vector<unsigned char> s = screen(320, 240);
    auto red = [&](int x, int y) { return s[((size_t)y * 320 + x) * 4]; };
    EXPECT_EQ(red(120, 120), 0);
    EXPECT_EQ(red(30, 40), 0);
    PsyX_SetOverlayHook(drawShapes);
    PsyX_OverlayRun();
    PsyX_SetOverlayHook(nullptr);
    s = screen(320, 240);
    // The all-set glyph is a filled block, y measured from the top.
    for (int y = 12; y < 78; y += 5)
        for (int x = 12; x < 58; x += 5) EXPECT_EQ(red(x, y), 255) << x << "," << y;
    EXPECT_EQ(red(8, 40), 0);
    EXPECT_EQ(red(30, 82), 0);
    EXPECT_EQ(red(120, 120), 255);   // disc centre
    EXPECT_EQ(red(101, 101), 0);     // box corner outside the disc
    EXPECT_EQ(red(205, 15), 255);    // top-left cell of the letter
    EXPECT_EQ(red(205, 70), 0);      // bottom row empty
    EXPECT_EQ(red(245, 15), 0);
}

// No one sees the off-screen driver's window: a scene's end presents
// nothing there, and a read after it shows the picture alone, as after a
// shown scene, not the overlay drawn over the last one (the program draws the
// overlay again for its screenshot).
TEST(PsyxGL, OffscreenReadAfterASceneShowsThePictureAlone) {
    Window win(320, 240, "offscreen");
    if (!PsyX_HasGL()) GTEST_SKIP() << "no GL context for the off-screen driver here";
    g_cfg_integerScale = 0;
    showDisplay(320, 240, 0, 0, 0);
    PsyX_BeginScene();
    PsyX_SetOverlayHook(drawShapes);
    PsyX_OverlayRun();
    PsyX_SetOverlayHook(nullptr);
    EXPECT_EQ(screen(320, 240)[((size_t)120 * 320 + 120) * 4], 255);  // the overlay's disc
    PsyX_EndScene();
    EXPECT_EQ(screen(320, 240)[((size_t)120 * 320 + 120) * 4], 0);
}

void nothing() {}

TEST(PsyxGL, PassesLeaveTheGLStateAsFound) {
    Window win(320, 240);
    ASSERT_TRUE(win.ok);
    showDisplay(320, 240, 10, 20, 30);
    PsyX_BeginScene();
    kitCompose();
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_ALPHA, GL_SRC_COLOR);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glViewport(3, 4, 50, 60);
    auto state = [] {
        std::vector<GLint> v(12);
        glGetIntegerv(GL_VIEWPORT, v.data());
        glGetIntegerv(GL_BLEND_SRC_RGB, &v[4]);
        glGetIntegerv(GL_BLEND_DST_RGB, &v[5]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &v[6]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &v[7]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &v[8]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &v[9]);
        v[10] = glIsEnabled(GL_SCISSOR_TEST);
        v[11] = glIsEnabled(GL_BLEND);
        return v;
    };
    std::vector<GLint> before = state();
    PsyX_SetOverlayHook(nullptr);
    PsyX_OverlayRun();
    EXPECT_EQ(state(), before);
    PsyX_SetOverlayHook(nothing);
    PsyX_OverlayRun();
    PsyX_SetOverlayHook(nullptr);
    EXPECT_EQ(state(), before);
    g_cfg_scanlines = 1;
    GR_DrawScanlines();
    g_cfg_scanlines = 0;
    std::vector<GLint> after = state();
    // The scanline pass leaves the viewport on the whole window.
    EXPECT_EQ(std::vector<GLint>(after.begin() + 4, after.end()), std::vector<GLint>(before.begin() + 4, before.end()));
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace
