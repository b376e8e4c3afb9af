// What the GL context needs of a render target to bind it: the names of its
// framebuffers. The 3D library's render target carries this record, so the
// context binds targets without knowing their class.
#pragma once

#include "platform/gl/pgl.h"

struct QFBOTarget {
  GLuint fbo = 0;            // plain framebuffer
  GLuint fboMultisample = 0; // multisampled framebuffer, 0 when none
  int samples = 0;           // above 0 when the multisampled framebuffer exists
};
