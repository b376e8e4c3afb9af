#include "platform/window/pglcontext.h"

#include "platform/window/ptestscript.h"
#include "platform/window/pwindow.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

// SDL's context handle is an opaque pointer; ours is the same value.
static SDL_GLContext ToSDL(PGLContext *c) { return static_cast<SDL_GLContext>(c); }
static PGLContext *FromSDL(SDL_GLContext c) { return static_cast<PGLContext *>(c); }

// Every library loaded once the first context exists (the GL driver and
// what it loaded) stays loaded to the end of the process. Unloaded early, by
// a vendor library's clean-up, say, its globals would no longer be scanned
// and its frames no longer named by the leak check at exit: blocks it still
// held would be reported as leaks that no suppression can match.
static void KeepLoadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *out) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::vector<std::string> *>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string &name : names)
    dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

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
  static bool kept = false;
  if (c && !kept) {
    KeepLoadedLibraries();
    kept = true;
  }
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
  SDL_Window *sw = window ? window->GetSDLWindow() : nullptr;
  if (!sw) return;
  PTestBeforeSwap(window->GetTopLevel());
  SDL_GL_SwapWindow(sw);
}

void *PGLGetProcAddress(const char *name) {
  return PVideoInit() ? SDL_GL_GetProcAddress(name) : nullptr;
}
