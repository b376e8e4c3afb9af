// How the libraries call OpenGL: through one process-wide dispatch table,
// pgl. Code includes this header (never <GL/gl.h> itself) and writes the
// usual names, glEnable(GL_BLEND): each GL name is a macro for its table
// entry (pglnames.h). Tests replace an entry to count or fake calls
// (pgltest.h). The window-system calls that bind contexts and swap buffers
// sit in the same table.
//
// OpenGL 1.1 entries always point into the GL library. Extension and
// later-version entries start null and are filled by the extension probe
// (PGLFetch) only when the extension string or version offers them.
#pragma once

// Prototypes only give the table its entry types; the names below turn
// every call into a table call. GLU comes with it.
#if defined(__gl_h_) && !defined(GL_GLEXT_PROTOTYPES)
#error "include platform/gl/pgl.h before any GL or GLU header"
#endif
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

class PWindow;
struct PGLContext;

struct PGLDispatch {
#define PGL_CORE(name) decltype(&::gl##name) name;
#define PGL_FETCHED(name) PGL_CORE(name)
#include "platform/gl/pglfunctions.h"
#undef PGL_CORE
#undef PGL_FETCHED

  // Window system
  bool (*MakeCurrent)(PWindow *window, PGLContext *context);
  void (*SwapWindow)(PWindow *window);
  void *(*GetProcAddress)(const char *name);
};

extern PGLDispatch pgl;

// Sets a fetched entry (its GL name, "glActiveTextureARB") to the driver's
// address of procName, or of its own name when procName is null. False when
// there is no such entry or the driver gives nothing.
bool PGLFetch(const char *entry, const char *procName = nullptr);
void PGLForget(const char *entry); // back to null
void PGLForgetAll();               // every fetched entry null

// Whole-word search of a space-separated extension list; see pglextensions.cpp.
bool PGLFindExtension(const char *list, const char *name);
// True when a GL_VERSION string ("4.5 (Compatibility Profile) Mesa ...")
// is at least major.minor; false for null or unreadable strings.
bool PGLVersionAtLeast(const char *version, int major, int minor);

#ifndef PGL_NO_NAMES
#include "platform/gl/pglnames.h"
#endif
