// The extension probe of a GL context: which of the extensions the system
// uses the driver offers, and their entry points in the GL dispatch table.
#pragma once

#include "vendax/core/qstring.h"

class QOpenGL {
public:
  // Capability bits
  enum {
    MULTITEXTURE = 0x00001,            // GL_ARB_multitexture
    TEXTURE_ENV_ADD = 0x00002,         // GL_ARB_texture_env_add
    TEXTURE_ENV_COMBINE = 0x00004,     // GL_ARB_texture_env_combine
    BLEND_COLOR = 0x00008,             // GL_EXT_blend_color
    SEPARATE_SPECULAR = 0x00010,       // GL_EXT_separate_specular_color
    ANISOTROPIC = 0x00020,             // GL_EXT_texture_filter_anisotropic
    NV_FOG_DISTANCE = 0x00040,         // GL_NV_fog_distance
    TEXTURE_ENV_DOT3 = 0x00080,        // GL_ARB_texture_env_dot3
    VBO = 0x00100,                     // GL_ARB_vertex_buffer_object, all entry points
    TEXTURE_COMPRESSION = 0x00200,     // GL_ARB_texture_compression
    LOD_BIAS = 0x00400,                // GL_EXT_texture_lod_bias
    FBO = 0x00800,                     // GL_EXT_framebuffer_object
    FBO_MULTISAMPLE = 0x01000,         // GL_EXT_framebuffer_multisample
    FBO_BLIT = 0x02000,                // GL_EXT_framebuffer_blit
    PACKED_DEPTH_STENCIL = 0x04000,    // GL_EXT_packed_depth_stencil
    NV_MULTISAMPLE_COVERAGE = 0x08000, // GL_NV_framebuffer_multisample_coverage
    GEOMETRY_SHADER4 = 0x10000,        // GL_ARB_geometry_shader4
  };
  enum { PROBED = 0x1 }; // state

  QOpenGL();
  ~QOpenGL();

  // Reads the driver once per probe object; the context must be current.
  void Probe();
  // True when the extension string holds name as a whole word. Also stores
  // the vendor, renderer and version strings.
  bool HasExtension(const char *name);
  bool IsSupported(int bits) const { return (capabilities_ & bits) != 0; }

  int GetCapabilities() const { return capabilities_; }
  bool IsProbed() const { return state_ & PROBED; }
  const qstring &GetVendor() const { return vendor_; }
  const qstring &GetRenderer() const { return renderer_; }
  const qstring &GetVersion() const { return version_; }

private:
  int capabilities_ = 0;
  int state_ = 0;
  qstring vendor_, renderer_, version_;
};
