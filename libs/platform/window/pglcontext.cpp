#include "platform/window/pglcontext.h"

#include "platform/window/pwindow.h"

#include <SDL.h>

// SDL's context handle is an opaque pointer; ours is the same value.
static SDL_GLContext ToSDL(PGLContext *c) { return static_cast<SDL_GLContext>(c); }
static PGLContext *FromSDL(SDL_GLContext c) { return static_cast<PGLContext *>(c); }

PGLContext *PGLCreateContext(PWindow *window, PGLContext *share) {
  SDL_Window *sw = window ? window->GetSDLWindow() : nullptr;
  if (!sw) return nullptr;
  SDL_Window *oldWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext oldContext = SDL_GL_GetCurrentContext();
  if (share) {
    // SDL shares with whatever is current at creation.
    SDL_GL_MakeCurrent(sw, ToSDL(share));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  }
  SDL_GLContext c = SDL_GL_CreateContext(sw);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  SDL_GL_MakeCurrent(oldContext ? oldWindow : nullptr, oldContext);
  return FromSDL(c);
}

void PGLDeleteContext(PGLContext *context) {
  if (!context) return;
  if (SDL_GL_GetCurrentContext() == ToSDL(context)) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(ToSDL(context));
}

bool PGLMakeCurrent(PWindow *window, PGLContext *context) {
  if (!window && !context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
  SDL_Window *sw = window ? window->GetSDLWindow() : nullptr;
  if (!sw) return false;
  return SDL_GL_MakeCurrent(sw, ToSDL(context)) == 0;
}

PGLContext *PGLGetCurrentContext() { return FromSDL(SDL_GL_GetCurrentContext()); }

void PGLSwapWindow(PWindow *window) {
  if (SDL_Window *sw = window ? window->GetSDLWindow() : nullptr) SDL_GL_SwapWindow(sw);
}

void *PGLGetProcAddress(const char *name) {
  return PVideoInit() ? SDL_GL_GetProcAddress(name) : nullptr;
}
