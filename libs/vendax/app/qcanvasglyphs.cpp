// Canvas text as textured quads from the font's glyph atlas. Drawing a line
// bitmap by bitmap costs a software rasterizer a texture of its own for each
// call; the quads put the same bits on the same pixels in one batch. They
// are used only where a bitmap's fragments and a quad's go through the same
// state (no texturing, lighting, fog, depth or alpha test, programs, ...);
// elsewhere the lists draw.
#include "platform/gl/pgl.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qglyphatlas.h"
#include "vendax/gl/qglcontext.h"

#include <cmath>

namespace {

// Any of these on and a quad's fragments would differ from a bitmap's.
const GLenum BITMAP_ONLY_CAPS[] = {
    GL_TEXTURE_1D,    GL_TEXTURE_2D,    GL_TEXTURE_3D,      GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S,
    GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,   GL_LIGHTING,         GL_FOG,
    GL_DEPTH_TEST,    GL_ALPHA_TEST,    GL_POLYGON_STIPPLE, GL_CULL_FACE,        GL_POLYGON_SMOOTH,
    GL_COLOR_SUM,     GL_CLIP_PLANE0,   GL_CLIP_PLANE1,     GL_CLIP_PLANE2,      GL_CLIP_PLANE3,
    GL_CLIP_PLANE4,   GL_CLIP_PLANE5};

const GLenum MATRIX_MODES[3] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
const GLenum MATRICES[3] = {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX, GL_TEXTURE_MATRIX};

} // namespace

bool QCanvas::glyphQuads = true;

bool QCanvas::QuadsDrawAsBitmaps() {
  for (GLenum cap : BITMAP_ONLY_CAPS)
    if (glIsEnabled(cap)) return false;
  GLint v[2] = {0, 0};
  glGetIntegerv(GL_ACTIVE_TEXTURE, v);
  if (v[0] != GL_TEXTURE0) return false;
  glGetIntegerv(GL_CURRENT_PROGRAM, v);
  if (v[0]) return false;
  glGetIntegerv(GL_RENDER_MODE, v);
  if (v[0] != GL_RENDER) return false;
  glGetIntegerv(GL_POLYGON_MODE, v);
  if (v[0] != GL_FILL || v[1] != GL_FILL) return false;
  glGetIntegerv(GL_SAMPLE_BUFFERS, v);
  if (v[0] && glIsEnabled(GL_MULTISAMPLE)) return false;
  if (pipelines_ < 0) pipelines_ = glContext_->HasExtension("GL_ARB_separate_shader_objects");
  if (pipelines_) {
    glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, v);
    if (v[0]) return false;
  }
  return true;
}

unsigned QCanvas::GlyphTexture(const QGlyphAtlas &atlas) {
  if (unsigned texture = glContext_->GetKeptTexture(atlas.GetSerial())) return texture;
  GLint unpackBuffer = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  if (unpackBuffer) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, atlas.GetWidth(), atlas.GetHeight(), 0, GL_ALPHA,
               GL_UNSIGNED_BYTE, atlas.GetPixels().data());
  glPopClientAttrib();
  glContext_->KeepTexture(atlas.GetSerial(), texture);
  return texture;
}

bool QCanvas::TextFromAtlas(const char *s, int len) {
  const QGlyphAtlas *atlas = font_->GetGlyphAtlas();
  if (!glyphQuads || !atlas || !glContext_ || len < 0 || !QuadsDrawAsBitmaps()) return false;
  GLboolean valid = GL_FALSE;
  glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (!valid) return false;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const GLuint texture = GlyphTexture(*atlas);
  if (!texture) return false;
  GLfloat raster[4], texCoord[4], alphaRef = 0, saved[3][16];
  GLint viewport[4], matrixMode = 0, envMode = 0, alphaFunc = 0;
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
  glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
  // Vertices in window coordinates, as the raster position is.
  for (int i = 0; i < 3; i++) {
    glGetFloatv(MATRICES[i], saved[i]);
    glMatrixMode(MATRIX_MODES[i]);
    glLoadIdentity();
  }
  glMatrixMode(GL_PROJECTION);
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  const float w = float(atlas->GetWidth()), h = float(atlas->GetHeight());
  float x = raster[0];
  const float y = raster[1];
  glBegin(GL_QUADS);
  for (int i = 0; i < len; i++) {
    const QGlyphAtlas::Entry *e = atlas->Find((unsigned char)s[i]);
    if (!e) continue;
    if (e->width > 0 && e->rows > 0) {
      // A bitmap's corner is the floor of the raster position less its origin.
      const float left = std::floor(x - e->xorig), bottom = std::floor(y - e->yorig);
      const float right = left + float(e->width), top = bottom + float(e->rows);
      const float s0 = float(e->x) / w, s1 = float(e->x + e->width) / w;
      const float t0 = float(e->y) / h, t1 = float(e->y + e->rows) / h;
      glTexCoord2f(s0, t0);
      glVertex2f(left, bottom);
      glTexCoord2f(s1, t0);
      glVertex2f(right, bottom);
      glTexCoord2f(s1, t1);
      glVertex2f(right, top);
      glTexCoord2f(s0, t1);
      glVertex2f(left, top);
    }
    x += e->advance;
  }
  glEnd();
  glDisable(GL_ALPHA_TEST);
  glAlphaFunc(GLenum(alphaFunc), alphaRef);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glTexCoord4fv(texCoord);
  for (int i = 0; i < 3; i++) {
    glMatrixMode(MATRIX_MODES[i]);
    glLoadMatrixf(saved[i]);
  }
  glMatrixMode(GLenum(matrixMode));
  // The raster position ends where the lists would leave it.
  for (int i = 0; i < len; i++)
    if (const QGlyphAtlas::Entry *e = atlas->Find((unsigned char)s[i]))
      glBitmap(0, 0, 0, 0, e->advance, 0, nullptr);
  return true;
}
