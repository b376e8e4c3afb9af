/*
 * Finds out what the driver offers and fills the matching OpenGL entry points. Probe does this
 * once per object: it walks the extension table to set capability bits and fetch functions, then
 * settles functions that either an extension or a version can supply, and last fetches the version
 * 2 functions under their older names. Support is judged from strings OpenGL returns, so the
 * context must be current before Probe or HasExtension runs.
 */
#include "vendax/gl/qopengl.h"

#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

namespace {

// glGetString returns null when it fails, for instance without a current context, and that null is
// handed on.
const char *GLText(GLenum name) {
  const GLubyte *s = glGetString(name);
  return s ? reinterpret_cast<const char *>(s) : nullptr;
}

struct Extension {
  // A bit of 0 means the functions are fetched but no capability is recorded, as for
  // GL_EXT_compiled_vertex_array.
  int bit;
  const char *name;
  const char *entries[12]; // null-terminated
};

// In the order they are tested.
const Extension EXTENSIONS[] = {
    {QOpenGL::MULTITEXTURE,
     "GL_ARB_multitexture",
     {"glActiveTextureARB", "glClientActiveTextureARB"}},
    {QOpenGL::TEXTURE_COMPRESSION, "GL_ARB_texture_compression", {}},
    {QOpenGL::TEXTURE_ENV_ADD, "GL_ARB_texture_env_add", {}},
    {QOpenGL::TEXTURE_ENV_COMBINE, "GL_ARB_texture_env_combine", {}},
    {QOpenGL::TEXTURE_ENV_DOT3, "GL_ARB_texture_env_dot3", {}},
    {QOpenGL::BLEND_COLOR, "GL_EXT_blend_color", {}}, // entry fetched below under its EXT name
    {QOpenGL::SEPARATE_SPECULAR, "GL_EXT_separate_specular_color", {}},
    {QOpenGL::ANISOTROPIC, "GL_EXT_texture_filter_anisotropic", {}},
    {QOpenGL::LOD_BIAS, "GL_EXT_texture_lod_bias", {}},
    {QOpenGL::NV_FOG_DISTANCE, "GL_NV_fog_distance", {}},
    {0, "GL_EXT_compiled_vertex_array", {"glLockArraysEXT", "glUnlockArraysEXT"}},
    {QOpenGL::VBO,
     "GL_ARB_vertex_buffer_object",
     {"glBindBufferARB", "glDeleteBuffersARB", "glGenBuffersARB", "glIsBufferARB",
      "glBufferDataARB", "glBufferSubDataARB", "glGetBufferSubDataARB", "glMapBufferARB",
      "glUnmapBufferARB", "glGetBufferParameterivARB", "glGetBufferPointervARB"}},
    {QOpenGL::FBO,
     "GL_EXT_framebuffer_object",
     {"glGenFramebuffersEXT", "glBindFramebufferEXT", "glGenRenderbuffersEXT",
      "glBindRenderbufferEXT", "glRenderbufferStorageEXT", "glFramebufferTexture2DEXT",
      "glFramebufferRenderbufferEXT", "glCheckFramebufferStatusEXT", "glDeleteFramebuffersEXT",
      "glDeleteRenderbuffersEXT", "glGenerateMipmapEXT"}},
    {QOpenGL::GEOMETRY_SHADER4, "GL_ARB_geometry_shader4", {"glProgramParameteriARB"}},
    {QOpenGL::PACKED_DEPTH_STENCIL, "GL_EXT_packed_depth_stencil", {}},
    {QOpenGL::FBO_MULTISAMPLE,
     "GL_EXT_framebuffer_multisample",
     {"glRenderbufferStorageMultisampleEXT"}},
    {QOpenGL::FBO_BLIT, "GL_EXT_framebuffer_blit", {"glBlitFramebufferEXT"}},
    {QOpenGL::NV_MULTISAMPLE_COVERAGE,
     "GL_NV_framebuffer_multisample_coverage",
     {"glRenderbufferStorageMultisampleCoverageNV"}},
};

// Entry points that other drivers give whatever their extension string says;
// here each is taken only where an extension or the version offers it, under
// the name that offer gives, and is null otherwise.
struct Offer {
  // The entry to fill, which stays the same whichever name the driver uses for the function.
  const char *entry;
  const char *extensions[3]; // any of these
  const char *extensionName; // the function's name under those extensions
  // A major of 0 also keeps the null coreName of such rows from being used.
  int major, minor;          // or this version, 0 for none
  const char *coreName;      // the function's name in that version
};

// The second row shows the choice: glFramebufferTextureEXT is filled under its own name if either
// extension is listed, otherwise from glFramebufferTexture on version 3.2 or later, and otherwise
// forgotten.
const Offer NV_AND_LAYERED[] = {
    {"glProgramVertexLimitNV",
     {"GL_NV_geometry_program4"},
     "glProgramVertexLimitNV",
     0,
     0,
     nullptr},
    {"glFramebufferTextureEXT",
     {"GL_EXT_geometry_shader4", "GL_NV_geometry_program4"},
     "glFramebufferTextureEXT",
     3,
     2,
     "glFramebufferTexture"},
    {"glFramebufferTextureLayerEXT",
     {"GL_EXT_texture_array", "GL_EXT_geometry_shader4", "GL_NV_geometry_program4"},
     "glFramebufferTextureLayerEXT",
     3,
     0,
     "glFramebufferTextureLayer"},
    {"glFramebufferTextureFaceEXT",
     {"GL_EXT_geometry_shader4", "GL_NV_geometry_program4"},
     "glFramebufferTextureFaceEXT",
     0,
     0,
     nullptr},
};

// Extensions are tried before the version here too, so glTexImage3D is filled from glTexImage3DEXT
// wherever GL_EXT_texture3D is listed, even on a version that has the core function.
const Offer TEXTURE[] = {
    {"glTexImage3D", {"GL_EXT_texture3D"}, "glTexImage3DEXT", 1, 2, "glTexImage3D"},
    {"glCompressedTexImage2D",
     {"GL_ARB_texture_compression"},
     "glCompressedTexImage2DARB",
     1,
     3,
     "glCompressedTexImage2D"},
    {"glMultiTexCoord3f",
     {"GL_ARB_multitexture"},
     "glMultiTexCoord3fARB",
     1,
     3,
     "glMultiTexCoord3f"},
    {"glMultiTexCoord4f",
     {"GL_ARB_multitexture"},
     "glMultiTexCoord4fARB",
     1,
     3,
     "glMultiTexCoord4f"},
    {"glMultiTexCoordPointerEXT",
     {"GL_EXT_direct_state_access"},
     "glMultiTexCoordPointerEXT",
     0,
     0,
     nullptr},
};

// Version 2 makes these core; the core functions fill the entries.
const char *const VERSION2[][2] = {
    {"glEnableVertexAttribArrayARB", "glEnableVertexAttribArray"},
    {"glDisableVertexAttribArrayARB", "glDisableVertexAttribArray"},
    {"glVertexAttribPointerARB", "glVertexAttribPointer"},
    {"glGetVertexAttribiv", "glGetVertexAttribiv"},
    {"glDrawBuffersARB", "glDrawBuffers"},
};

} // namespace

QOpenGL::QOpenGL() = default;
QOpenGL::~QOpenGL() = default;

bool QOpenGL::HasExtension(const char *name) {
  // The three strings are read again on each call, even for an empty name; the version tests in
  // Probe rely on version_ having been set this way.
  vendor_ = GLText(GL_VENDOR);
  renderer_ = GLText(GL_RENDERER);
  version_ = GLText(GL_VERSION);
  if (!name || !*name) return false;
  return PGLFindExtension(GLText(GL_EXTENSIONS), name);
}

void QOpenGL::Probe() {
  // Later selections of the same context end here, which keeps the implicit probe in the context's
  // wrappers cheap.
  if (state_ & PROBED) return;
  capabilities_ = 0;
  for (const Extension &e : EXTENSIONS) {
    if (!HasExtension(e.name)) continue;
    bool all = true;
    // The loop goes on after a failed fetch, so the remaining functions are still tried. Unused
    // slots in entries are null and skipped.
    for (const char *entry : e.entries)
      if (entry && !PGLFetch(entry)) all = false;
    // Only buffer objects need all their functions for the bit to be set; for the other rows the
    // extension string decides.
    if (e.bit == VBO && !all) {
      qwarn("QOpenGL: ARB_vertex_buffer_object extension found but not all functions resolved");
      continue;
    }
    capabilities_ |= e.bit;
    // Fetched apart from the table, whose entries are looked up under their own names, while this
    // one has a different name in the driver.
    if (e.bit == BLEND_COLOR) PGLFetch("glBlendColor", "glBlendColorEXT");
  }
  auto fetchOffered = [&](const Offer &o) {
    for (const char *ext : o.extensions)
      if (ext && HasExtension(ext)) {
        PGLFetch(o.entry, o.extensionName);
        return;
      }
    // Reached only when no listed extension is present. Version 3.2 satisfies a row asking for 3,
    // 0 but version 2.1 does not, and the entry then goes to PGLForget.
    if (o.major && PGLVersionAtLeast(version_.GetCString(), o.major, o.minor)) {
      PGLFetch(o.entry, o.coreName);
      return;
    }
    PGLForget(o.entry);
  };
  for (const Offer &o : NV_AND_LAYERED) fetchOffered(o);
  state_ |= PROBED;
  for (const Offer &o : TEXTURE) fetchOffered(o);
  // v points into version_, which HasExtension assigns anew, so it is taken only after the last
  // offer has been tested.
  const char *v = version_.GetCString();
  // The first character alone decides: "2.1" and "4.6" pass, "1.5" does not.
  if (v[0] >= '2' && v[0] <= '9')
    for (const auto &entry : VERSION2) PGLFetch(entry[0], entry[1]);
}
