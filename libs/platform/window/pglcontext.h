// OpenGL contexts on native windows. A child window's context lives on its
// top-level window's surface. Creating a context never changes which one is
// current.
#pragma once

class PWindow;
struct PGLContext;

// Null on failure (the reason in PWindowLastError()). With share, the new
// context shares textures, buffers and display lists with it.
PGLContext *PGLCreateContext(PWindow *window, PGLContext *share);
void PGLDeleteContext(PGLContext *context); // released first when current
// Null window and context release the current context. False when the
// window has no surface (an orphaned child) or the driver refuses.
bool PGLMakeCurrent(PWindow *window, PGLContext *context);
PGLContext *PGLGetCurrentContext();
void PGLSwapWindow(PWindow *window); // shows the top-level window's back buffer
void *PGLGetProcAddress(const char *name);
