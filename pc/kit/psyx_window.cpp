// The window: the display area of video memory shown scaled in an SDL2
// window through OpenGL, the frame pacing, and a headless mode for runs under
// a headless video driver (the picture is then video memory).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include <SDL2/SDL.h>

#include "gpu_internal.h"
#include "kit_clock.h"
#include "kit_record.h"
#include "pc/overlay_hook.h"
#include "psyx.h"
#include "psyx_internal.h"

SDL_Window* g_window = nullptr;
int g_windowWidth = 0;
int g_windowHeight = 0;
int g_cfg_integerScale = 0;
int g_cfg_scanlines = 0;
// Until the settings say otherwise: textures straightened, frames shown
// without waiting for the screen's refresh.
int g_cfg_pgxpTextureCorrection = 1;
int g_cfg_swapInterval = 0;
int g_cfg_bilinearFiltering = 0;

namespace {

struct Window {
    bool open = false;
    bool video = false;  // SDL's video subsystem is ours to quit
    SDL_GLContext gl = nullptr;
    int width = 0, height = 0;  // headless: the size asked for
    GLuint tex = 0, program = 0, vao = 0;
    int texW = 0, texH = 0;
    int swapInterval = -1;
    double nextStep = -1;
    bool composed = false;
    std::vector<uint8_t> rgba;
};

Window win;

const char* kBlitSource = R"(
#ifdef VERTEX
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    // Video memory rows run from the top, so the picture's top is v = 0.
    v_uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_tex;
void main() { o_color = vec4(texture(u_tex, v_uv).rgb, 1.0); }
#endif
)";

// The display area as RGBA rows from the top; 24-bit areas hold three
// bytes a pixel in the 16-bit words of video memory.
void displayPixels(std::vector<uint8_t>& out, int* outW, int* outH) {
    const GpuState& g = kitGpu;
    int w = g.dispW > 0 ? g.dispW : 320, h = g.dispH > 0 ? g.dispH : 240;
    out.assign((size_t)w * (size_t)h * 4, 0);
    *outW = w;
    *outH = h;
    if (!g.dispOn) return;
    for (int y = 0; y < h; y++) {
        const uint16_t* row = g.vram + (size_t)((g.dispY + y) & (VRAM_H - 1)) * VRAM_W;
        uint8_t* o = out.data() + (size_t)y * w * 4;
        for (int x = 0; x < w; x++, o += 4) {
            if (g.rgb24) {
                int byte = g.dispX * 2 + x * 3;
                for (int k = 0; k < 3; k++) {
                    int b = byte + k;
                    uint16_t word = row[(b >> 1) & (VRAM_W - 1)];
                    o[k] = (uint8_t)((b & 1) ? word >> 8 : word);
                }
            } else {
                uint16_t p = row[(g.dispX + x) & (VRAM_W - 1)];
                int r = p & 31, gg = (p >> 5) & 31, b = (p >> 10) & 31;
                o[0] = (uint8_t)((r << 3) | (r >> 2));
                o[1] = (uint8_t)((gg << 3) | (gg >> 2));
                o[2] = (uint8_t)((b << 3) | (b >> 2));
            }
            o[3] = 255;
        }
    }
}

void updateWindowSize() {
    if (!g_window) return;
    int w = 0, h = 0;
    if (win.gl) SDL_GL_GetDrawableSize(g_window, &w, &h);
    else SDL_GetWindowSize(g_window, &w, &h);
    if (w > 0 && h > 0) win.width = w, win.height = h;
    g_windowWidth = win.width;
    g_windowHeight = win.height;
}

bool createGL(const char* title, int w, int h, Uint32 flags) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
    if (!g_window) return false;
    win.gl = SDL_GL_CreateContext(g_window);
    if (!win.gl) {
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(g_window, win.gl);
    win.program = kitCompileProgram("blit", kBlitSource);
    if (!win.program) {
        SDL_GL_DeleteContext(win.gl);
        win.gl = nullptr;
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        return false;
    }
    glGenVertexArrays(1, &win.vao);
    glGenTextures(1, &win.tex);
    return true;
}

void present() {
    win.composed = true;
    kitPictureStale = false;
    int dw, dh;
    displayPixels(win.rgba, &dw, &dh);
    glBindTexture(GL_TEXTURE_2D, win.tex);
    if (dw != win.texW || dh != win.texH) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dw, dh, 0, GL_RGBA, GL_UNSIGNED_BYTE, win.rgba.data());
        win.texW = dw;
        win.texH = dh;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, win.rgba.data());
    }
    GLint filter = g_cfg_bilinearFiltering ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, win.width, win.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    int vx, vy, vw, vh;
    kitViewRectGL(&vx, &vy, &vw, &vh);
    glViewport(vx, vy, vw, vh);
    glUseProgram(win.program);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(glGetUniformLocation(win.program, "u_tex"), 0);
    glBindVertexArray(win.vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace

void kitCompose() {
    if (win.gl && (!win.composed || kitPictureStale)) present();
}

bool kitHasGL() {
    return win.gl != nullptr;
}

void kitWindowSize(int* w, int* h) {
    *w = win.width;
    *h = win.height;
}

int kitDisplayHeight() {
    int h = kitGpu.dispEnv.disp.h;
    return h < 1 ? 240 : h;
}

void kitViewRectGL(int* x, int* y, int* w, int* h) {
    int ww = win.width, wh = win.height;
    int vw = ww, vh = wh;
    if (g_cfg_integerScale == 1) {
        // Whole multiples of the console's 320x240 screen, whatever the
        // display's resolution (a 640x480 display shows 1:1 at twice).
        int s = std::min(ww / 320, wh / 240);
        if (s < 1) s = 1;
        vw = 320 * s;
        vh = 240 * s;
    } else if (g_cfg_integerScale == 2) {
        // The console's picture is 4:3 whatever its resolution.
        if ((long)ww * 3 > (long)wh * 4) vw = wh * 4 / 3;
        else vh = ww * 3 / 4;
    }
    *w = vw;
    *h = vh;
    *x = (ww - vw) / 2;
    *y = (wh - vh) / 2;
}

GLuint kitCompileProgram(const char* name, const char* source) {
    GLuint stages[2] = {0, 0};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* defs[2] = {"#version 330 core\n#define VERTEX 1\n", "#version 330 core\n#define FRAGMENT 1\n"};
    GLint ok = 0;
    char log[1024];
    for (int i = 0; i < 2; i++) {
        stages[i] = glCreateShader(kinds[i]);
        const char* parts[2] = {defs[i], source};
        glShaderSource(stages[i], 2, parts, nullptr);
        glCompileShader(stages[i]);
        glGetShaderiv(stages[i], GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glGetShaderInfoLog(stages[i], sizeof log, nullptr, log);
            fprintf(stderr, "kit: shader %s does not compile: %s\n", name, log);
            for (GLuint s : stages)
                if (s) glDeleteShader(s);
            return 0;
        }
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, stages[0]);
    glAttachShader(prog, stages[1]);
    glLinkProgram(prog);
    glDeleteShader(stages[0]);
    glDeleteShader(stages[1]);
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        fprintf(stderr, "kit: shader %s does not link: %s\n", name, log);
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

namespace {

// Only a video driver asked for by name as headless (dummy, offscreen) may
// run without a window; anywhere else a missing window must end the run
// rather than play on unseen.
bool headlessDriver(const char* name) {
    return name && (strcasecmp(name, "dummy") == 0 || strcasecmp(name, "offscreen") == 0);
}

bool headlessAsked() { return headlessDriver(SDL_GetHint(SDL_HINT_VIDEODRIVER)); }

}  // namespace

int PsyX_Initialise(const char* appName, int width, int height, int fullscreen) {
    kitRecord("PsyX_Initialise(%s,%d,%d,%d)", appName ? appName : "", width, height, fullscreen);
    if (win.open) return 1;
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "kit: window size %dx%d is not valid\n", width, height);
        return 0;
    }
    const char* title = appName ? appName : "";
    bool headless = headlessAsked();
    kitClockSetVirtual(headless);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!headless) {
            fprintf(stderr, "kit: no video (%s)\n", SDL_GetError());
            return 0;
        }
        fprintf(stderr, "kit: no video (%s); running headless\n", SDL_GetError());
        win.width = g_windowWidth = width;
        win.height = g_windowHeight = height;
        win.open = true;
        return 1;
    }
    // Without a display SDL falls back to its offscreen driver by itself,
    // which would play on with no window to see.
    const char* used = SDL_GetCurrentVideoDriver();
    if (!headless && headlessDriver(used)) {
        fprintf(stderr, "kit: no display (only SDL's %s driver started)\n", used);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    win.width = width;
    win.height = height;
    win.open = true;
    win.video = true;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!createGL(title, width, height, flags)) {
        if (!headless) {
            fprintf(stderr, "kit: no OpenGL window (%s)\n", SDL_GetError());
            PsyX_Shutdown();
            return 0;
        }
        // No GL under a headless driver: the frame loop runs the same, the
        // picture staying in video memory.
        g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_HIDDEN);
    }
    updateWindowSize();
    if (!win.gl) {
        g_windowWidth = win.width = width;
        g_windowHeight = win.height = height;
    }
    return 1;
}

void PsyX_Shutdown(void) {
    if (!win.open) return;
    if (win.gl) {
        kitOverlayRelease();
        glDeleteTextures(1, &win.tex);
        glDeleteVertexArrays(1, &win.vao);
        glDeleteProgram(win.program);
        SDL_GL_DeleteContext(win.gl);
    }
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
    if (win.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    win = Window();
    g_windowWidth = g_windowHeight = 0;
    kitClockSetVirtual(false);
}

void PsyX_GetScreenSize(int* width, int* height) {
    updateWindowSize();
    if (width) *width = win.width;
    if (height) *height = win.height;
}

void PsyX_GetViewRect(int* x, int* y, int* w, int* h) {
    int vx, vy, vw, vh;
    kitViewRectGL(&vx, &vy, &vw, &vh);
    if (x) *x = vx;
    if (y) *y = win.height - vy - vh;
    if (w) *w = vw;
    if (h) *h = vh;
}

int PsyX_HasGL(void) {
    return win.gl ? 1 : 0;
}

void PsyX_BeginScene(void) {
    kitRecord("PsyX_BeginScene");
    kitOverlaySceneBegin();
    win.composed = false;
}

void PsyX_EndScene(void) {
    kitRecord("PsyX_EndScene");
    // Under a headless driver no one sees the window: the picture is composed
    // only when it is read (screenshots, captures), which draws it whole.
    if (!win.gl || kitClockIsVirtual()) {
        win.composed = false;
        return;
    }
    updateWindowSize();
    if (win.swapInterval != g_cfg_swapInterval) {
        win.swapInterval = g_cfg_swapInterval;
        SDL_GL_SetSwapInterval(win.swapInterval ? 1 : 0);
    }
    kitCompose();
    GR_DrawScanlines();
    PsyX_OverlayRun();
    SDL_GL_SwapWindow(g_window);
    // The back buffer is undefined after a swap: a read draws it again.
    win.composed = false;
}

int PsyX_WaitForTimestep(int count) {
    kitRecord("PsyX_WaitForTimestep(%d)", count);
    if (count < 1) count = 1;
    // Headless runs keep no pace: the next frame is due now.
    if (kitClockIsVirtual()) {
        kitClockAdvanceBlanks(count);
        return 0;
    }
    double period = kitFramePeriod();
    double now = kitClockNow();
    if (win.nextStep < 0) win.nextStep = now;
    win.nextStep += period * count;
    int late = 0;
    if (now < win.nextStep) {
        kitClockSleepUntil(win.nextStep);
    } else {
        late = (int)((now - win.nextStep) / period);
        // Far behind (a stall, a slow frame): start pacing afresh rather than
        // rushing frames to catch up.
        if (late > 4) win.nextStep = now;
    }
    return late;
}

int PsyX_ReadScreen(unsigned char* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return 0;
    if (win.gl) {
        kitCompose();
        std::vector<uint8_t> tmp((size_t)width * (size_t)height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, tmp.data());
        for (int y = 0; y < height; y++)
            memcpy(rgba + (size_t)y * width * 4, tmp.data() + (size_t)(height - 1 - y) * width * 4, (size_t)width * 4);
        return 1;
    }
    std::vector<uint8_t> pic;
    int pw, ph;
    displayPixels(pic, &pw, &ph);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            size_t s = ((size_t)(y * ph / height) * pw + (size_t)(x * pw / width)) * 4;
            memcpy(rgba + ((size_t)y * width + x) * 4, pic.data() + s, 4);
        }
    return 1;
}
