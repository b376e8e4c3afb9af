#include "vendax/gl/qglcheck.h"

#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"

bool QCheckGLErrors(const char *where) {
  if (!QGLContext::GetCurrent()) return false;
  bool any = false;
  // OpenGL keeps one flag per error kind; the bound only guards against a
  // driver that never stops answering.
  for (int n = 0; n < 64; n++) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) break;
    const GLubyte *text = gluErrorString(code);
    qerr("%s: OpenGL error (%d): %s", where ? where : "", int(code),
         text ? reinterpret_cast<const char *>(text) : "");
    any = true;
  }
  return any;
}
