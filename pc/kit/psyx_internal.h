// What the kit's window, scanline and overlay files share.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// 1 when a GL context is current on the main thread.
bool kitHasGL();
// The window in pixels and the game picture within it, y from the bottom.
void kitWindowSize(int* w, int* h);
void kitViewRectGL(int* x, int* y, int* w, int* h);
// Height of the display environment in force, 240 when below 1.
int kitDisplayHeight();
// Compiles one shader source holding both stages, picked by the VERTEX and
// FRAGMENT macros; 0 (with a message) when it does not build.
GLuint kitCompileProgram(const char* name, const char* source);
// Draws the display area of video memory into the window's back buffer
// unless it is there already and video memory has not changed since.
void kitCompose();
// Called at each scene begin.
void kitOverlaySceneBegin();
// Deletes the overlay's GL objects while their context is current: a window
// opened later has a context of its own, where those names mean nothing.
void kitOverlayRelease();
