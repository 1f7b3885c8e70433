// The two passes drawn over the finished picture before it is presented:
// darkened scanlines, and shapes of the desktop features in window pixels.
// Both leave the GL state as they found it.
#include "pc/overlay_hook.h"
#include "psyx.h"
#include "psyx_internal.h"

namespace {

// Draws over the composed picture with two GL programs, one for scanlines and one for shapes that
// a registered hook asks for. Both passes take the same path: build the program on first use,
// compose the picture, save the GL state, set up blending, draw corners made from gl_VertexID, and
// restore. They share ov, where one flag lets scanlines through once per scene and another lets
// shapes through only while the hook runs. Scene begin clears the first flag.
struct SavedGL {
    GLint program, vao, srcRGB, dstRGB, srcA, dstA, eqRGB, eqA;
    GLint viewport[4];
    GLboolean blend, depth, scissor, stencil;
};

// Zero means a GL object has yet to be made. The uniform locations belong to the programs beside
// them and must be fetched again whenever a program is rebuilt.
struct OverlayState {
    PsyXOverlayHook hook = nullptr;
    bool active = false;
    bool scanlinesDone = false;
    GLuint overlayProg = 0, scanProg = 0, vao = 0;
    GLint oRect = -1, oRes = -1, oColor = -1, oShape = -1, oRows = -1;
    GLint sRect = -1, sParams = -1;
};

OverlayState ov;

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), one triangle that covers the viewport
// without a vertex buffer. Lines are counted from the picture's top and the odd ones darkened:
// with 240 lines in 480 pixels, pixel rows 0 and 1 stay clear and 2 and 3 darken.
const char* kScanSource = R"(
#ifdef VERTEX
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform vec4 u_rect;
uniform vec2 u_params;
out vec4 o_color;
void main() {
    vec2 d = gl_FragCoord.xy - u_rect.xy;
    if (d.x < 0.0 || d.y < 0.0 || d.x >= u_rect.z || d.y >= u_rect.w) discard;
    float line = floor((u_rect.w - d.y) * u_params.x / u_rect.w);
    if (mod(line, 2.0) < 0.5) discard;
    o_color = vec4(0.0, 0.0, 0.0, u_params.y);
}
#endif
)";

// Each kind yields d, a distance in pixels that is negative inside the shape; cover turns it into
// a soft edge, half opaque at d = 0. For the outlined kinds u_shape.y is the stroke width. Kinds
// past 8 read u_rows as a 5 by 7 bitmap with row 0 at the top and bit 4 at the left, so a row of
// 17 lights the first and last columns.
const char* kOverlaySource = R"(
#ifdef VERTEX
uniform vec4 u_rect;
uniform vec2 u_res;
out vec2 v_pos;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 px = u_rect.xy + c * u_rect.zw;
    v_pos = px;
    gl_Position = vec4(px / u_res * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform vec4 u_rect;
uniform vec4 u_color;
uniform vec2 u_shape;
uniform float u_rows[7];
in vec2 v_pos;
out vec4 o_color;
float seg(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h);
}
float boxDist(vec2 p, vec2 c, vec2 h) {
    vec2 q = abs(p - c) - h;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
}
void main() {
    vec2 half_ = u_rect.zw * 0.5;
    vec2 p = v_pos - (u_rect.xy + half_);
    float R = min(half_.x, half_.y);
    float w = u_shape.y;
    int kind = int(u_shape.x + 0.5);
    float d;
    if (kind == 0) {
        d = length(p) - R;
    } else if (kind == 1) {
        d = abs(length(p) - (R - w * 0.5)) - w * 0.5;
    } else if (kind == 2) {
        vec2 q = abs(p) - half_ + R;
        d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - R;
    } else if (kind == 3) {
        d = min(seg(p, vec2(-R, -R) * 0.5, vec2(R, R) * 0.5), seg(p, vec2(-R, R) * 0.5, vec2(R, -R) * 0.5)) - w * 0.5;
    } else if (kind == 4) {
        float s = 0.55 * R;
        vec2 a = vec2(0.0, s), b = vec2(-0.866 * s, -0.5 * s), c = vec2(0.866 * s, -0.5 * s);
        d = min(seg(p, a, b), min(seg(p, b, c), seg(p, c, a))) - w * 0.5;
    } else if (kind == 5) {
        d = abs(max(abs(p.x), abs(p.y)) - 0.48 * R) - w * 0.5;
    } else if (kind == 6) {
        d = abs(length(p) - R * 0.5) - w * 0.5;
    } else if (kind == 7) {
        vec2 a = vec2(0.55 * R, 0.0), b = vec2(-0.275 * R, 0.476 * R), c = vec2(-0.275 * R, -0.476 * R);
        float e = min(seg(p, a, b), min(seg(p, b, c), seg(p, c, a)));
        vec2 e0 = b - a, e1 = c - b, e2 = a - c;
        float s0 = e0.x * (p.y - a.y) - e0.y * (p.x - a.x);
        float s1 = e1.x * (p.y - b.y) - e1.y * (p.x - b.x);
        float s2 = e2.x * (p.y - c.y) - e2.y * (p.x - c.x);
        bool inside = (s0 >= 0.0 && s1 >= 0.0 && s2 >= 0.0) || (s0 <= 0.0 && s1 <= 0.0 && s2 <= 0.0);
        d = inside ? -e : e;
    } else if (kind == 8) {
        vec2 h = vec2(0.55 * half_.x, 0.1 * half_.y);
        d = min(boxDist(p, vec2(0.0, 0.38 * half_.y), h), boxDist(p, vec2(0.0, -0.38 * half_.y), h));
    } else {
        vec2 q = v_pos - u_rect.xy;
        int col = int(floor(q.x / u_rect.z * 5.0));
        int row = 6 - int(floor(q.y / u_rect.w * 7.0));
        col = clamp(col, 0, 4);
        row = clamp(row, 0, 6);
        float bits = u_rows[row];
        float bit = mod(floor(bits / exp2(float(4 - col))), 2.0);
        d = bit > 0.5 ? -1.0 : 1.0;
    }
    float cover = clamp(0.5 - d, 0.0, 1.0);
    if (cover <= 0.0) discard;
    o_color = vec4(u_color.rgb, u_color.a * cover);
}
#endif
)";

// The viewport fields stay unset when viewport is false, so restore must be given the same flag.
void save(SavedGL& s, bool viewport) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.srcRGB);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.dstRGB);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.srcA);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.dstA);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.eqRGB);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.eqA);
    if (viewport) glGetIntegerv(GL_VIEWPORT, s.viewport);
    s.blend = glIsEnabled(GL_BLEND);
    s.depth = glIsEnabled(GL_DEPTH_TEST);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);
    s.stencil = glIsEnabled(GL_STENCIL_TEST);
}

void setOn(GLenum cap, GLboolean on) {
    if (on) glEnable(cap);
    else glDisable(cap);
}

void restore(const SavedGL& s, bool viewport) {
    glUseProgram((GLuint)s.program);
    glBindVertexArray((GLuint)s.vao);
    glBlendFuncSeparate((GLenum)s.srcRGB, (GLenum)s.dstRGB, (GLenum)s.srcA, (GLenum)s.dstA);
    glBlendEquationSeparate((GLenum)s.eqRGB, (GLenum)s.eqA);
    if (viewport) glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    setOn(GL_BLEND, s.blend);
    setOn(GL_DEPTH_TEST, s.depth);
    setOn(GL_SCISSOR_TEST, s.scissor);
    setOn(GL_STENCIL_TEST, s.stencil);
}

void setUp() {
    int w, h;
    kitWindowSize(&w, &h);
    // The shape shader maps window pixels to clip space, which holds only while the viewport is
    // the whole window.
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A core profile context needs a vertex array bound to draw, even when the shader reads no
    // attributes.
    if (!ov.vao) glGenVertexArrays(1, &ov.vao);
    glBindVertexArray(ov.vao);
}

}  // namespace

void kitOverlaySceneBegin() {
    ov.scanlinesDone = false;
}

void kitOverlayRelease() {
    if (ov.overlayProg) glDeleteProgram(ov.overlayProg);
    if (ov.scanProg) glDeleteProgram(ov.scanProg);
    if (ov.vao) glDeleteVertexArrays(1, &ov.vao);
    PsyXOverlayHook hook = ov.hook;
    // Clearing the names makes the next use build everything again in the new context; the hook is
    // the caller's and outlives the window.
    ov = OverlayState();
    ov.hook = hook;
}

void PsyX_SetOverlayHook(PsyXOverlayHook hook) {
    ov.hook = hook;
}

// Works only inside the hook, while PsyX_OverlayRun has the program, u_res and blending in place;
// any other call is dropped.
void PsyX_OverlayShape(const PsyXOverlayShape* s) {
    if (!s || !ov.active) return;
    int w, h;
    kitWindowSize(&w, &h);
    // Shapes count y down from the window's top and GL counts up from the bottom: in a 480 pixel
    // window, y 10 and height 20 give a lower edge of 450.
    glUniform4f(ov.oRect, s->x, (float)h - (s->y + s->h), s->w, s->h);
    glUniform4f(ov.oColor, s->r, s->g, s->b, s->a);
    glUniform2f(ov.oShape, (float)s->kind, s->param);
    if (ov.oRows >= 0) {
        float rows[7];
        for (int i = 0; i < 7; i++) rows[i] = (float)s->rows[i];
        glUniform1fv(ov.oRows, 7, rows);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void PsyX_OverlayRun(void) {
    if (!ov.hook || !kitHasGL()) return;
    if (!ov.overlayProg) {
        ov.overlayProg = kitCompileProgram("overlay", kOverlaySource);
        if (!ov.overlayProg) return;
        ov.oRect = glGetUniformLocation(ov.overlayProg, "u_rect");
        ov.oRes = glGetUniformLocation(ov.overlayProg, "u_res");
        ov.oColor = glGetUniformLocation(ov.overlayProg, "u_color");
        ov.oShape = glGetUniformLocation(ov.overlayProg, "u_shape");
        ov.oRows = glGetUniformLocation(ov.overlayProg, "u_rows");
    }
    // Composing changes GL state and would paint over the shapes, so it comes before both the save
    // and the hook.
    kitCompose();
    SavedGL saved;
    save(saved, true);
    setUp();
    int w, h;
    kitWindowSize(&w, &h);
    glUseProgram(ov.overlayProg);
    glUniform2f(ov.oRes, (float)w, (float)h);
    ov.active = true;
    ov.hook();
    ov.active = false;
    restore(saved, true);
}

void GR_DrawScanlines(void) {
    if (!g_cfg_scanlines || ov.scanlinesDone || !kitHasGL()) return;
    if (!ov.scanProg) {
        ov.scanProg = kitCompileProgram("scanlines", kScanSource);
        if (!ov.scanProg) return;
        ov.sRect = glGetUniformLocation(ov.scanProg, "u_rect");
        ov.sParams = glGetUniformLocation(ov.scanProg, "u_params");
    }
    // A second pass in the same scene would darken the lines again, from 60 to 36 percent of the
    // picture. The flag is set only once the program exists, so a failed build leaves the next
    // call free to try again.
    ov.scanlinesDone = true;
    kitCompose();
    SavedGL saved;
    save(saved, false);
    setUp();
    int x, y, w, h;
    kitViewRectGL(&x, &y, &w, &h);
    glUseProgram(ov.scanProg);
    glUniform4f(ov.sRect, (float)x, (float)y, (float)w, (float)h);
    // The line count is the display height, so the lines keep to the console's rows at any window
    // size.
    glUniform2f(ov.sParams, (float)kitDisplayHeight(), 0.4f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    restore(saved, false);
}
