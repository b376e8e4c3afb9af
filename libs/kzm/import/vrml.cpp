/*
 * Reads a VRML token stream into model parts and materials, and writes a model out as text. On
 * import the outer loop creates materials and fills their fields, then hands the stream to the
 * geometry reader, which runs up to the next "Shape" and puts that word back; both share one read
 * position. Unrecognised words are passed over, so braces and nesting play no part. Index lists
 * are resolved as soon as they are met, so coordinates must come before the lists that use them.
 * Export collects its text in a buffering writer and reports success after the file is closed.
 */
#include "kzm/import/vrml.h"

#include "kzm/math/numeric.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/gl/dtexture.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

using namespace std::string_view_literals;

namespace {
inline bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}
enum { MAX_TOKEN = 255 };

// Reads the longest numeric start of the word: "1.5x" gives 1.5. A word that is no number, or is
// out of range, leaves 0.
float ToFloat(std::string_view w) {
  const char *b = w.data(), *e = b + w.size();
  // from_chars takes a minus sign but no plus, so "+2" would otherwise read as 0.
  if (b < e && *b == '+') b++;
  float v = 0;
  std::from_chars(b, e, v);
  return v;
}
// Stops at the first character that is not a digit, so "7.9" gives 7.
int ToInt(std::string_view w) {
  const char *b = w.data(), *e = b + w.size();
  if (b < e && *b == '+') b++;
  int v = 0;
  std::from_chars(b, e, v);
  return v;
}
} // namespace

// ---- tokens ------------------------------------------------------------------

bool DVRMLReader::Open(const char *fileName) {
  // Emptied before the file is opened, so after a failed open Next finds no tokens.
  data_.clear();
  pos_ = 0;
  FILE *fp = fopen(fileName, "rb");
  if (!fp) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) data_.insert(data_.end(), buf, buf + n);
  fclose(fp);
  return true;
}

// Copies the text; the caller's buffer need not outlive the call.
void DVRMLReader::OpenText(std::string_view text) {
  data_.assign(text.begin(), text.end());
  pos_ = 0;
}

// The token is a view into data_, not a copy, and holds until the next Open or OpenText. At the
// end of the data it is empty and the result is false.
bool DVRMLReader::Next(std::string_view &token) {
  size_t end = data_.size();
  while (pos_ < end && IsSeparator(data_[pos_])) pos_++;
  if (pos_ >= end) {
    token = {};
    return false;
  }
  size_t start = pos_;
  if (data_[pos_] == '[' || data_[pos_] == ']') {
    pos_++;
  } else {
    // A run longer than the limit is cut, not rejected: 300 characters come out as tokens of 255
    // and 45.
    while (pos_ < end && !IsSeparator(data_[pos_]) && data_[pos_] != '[' && data_[pos_] != ']' &&
           pos_ - start < MAX_TOKEN)
      pos_++;
  }
  token = std::string_view(data_.data() + start, pos_ - start);
  return true;
}

// The matching word is consumed too. Without a match the reader is left at the end of the data.
bool DVRMLReader::Find(std::string_view word) {
  std::string_view t;
  while (Next(t))
    if (t == word) return true;
  return false;
}

// The opening "[" must already be consumed, or it would be read as a 0. The end of the data closes
// the list just as "]" does.
void DVRMLReader::ReadFloats(std::vector<float> &out) {
  out.clear();
  std::string_view t;
  while (Next(t) && t != "]"sv) out.push_back(ToFloat(t));
}

void DVRMLReader::ReadInts(std::vector<int> &out) {
  out.clear();
  std::string_view t;
  while (Next(t) && t != "]"sv) out.push_back(ToInt(t));
}

// ---- reading -------------------------------------------------------------------

void kzmVRMLTriangulate(const std::vector<int> &list, std::vector<int> &corners) {
  corners.clear();
  size_t start = 0;
  // Runs one step past the last entry, so that the end of the list closes an open polygon as a -1
  // would.
  for (size_t i = 0; i <= list.size(); i++) {
    if (i < list.size() && list[i] != -1) continue;
    size_t n = i - start;
    if (n >= 3) {
      // The fan turns around the first corner: 0 1 2 3 gives (0,1,2) and (0,2,3), so n corners
      // make n - 2 triangles.
      for (size_t k = 1; k + 1 < n; k++) {
        corners.push_back(list[start]);
        corners.push_back(list[start + k]);
        corners.push_back(list[start + k + 1]);
      }
    } else if (n > 0 || i < list.size()) {
      // The empty rest after a final -1 is no polygon and stays silent; two -1 in a row warn with
      // 0 sides.
      qwarn("DGeobImportVRML; non-3/4/6/8/16-sided polygon found (%d sides)", int(n));
    }
    start = i + 1;
  }
}

namespace {

// A list of groups of k numbers after the field name: find its "[" (false
// without one) and read the numbers up to "]".
bool ReadGroups(DVRMLReader &file, std::vector<float> &out, size_t k) {
  if (!file.Find("["sv)) return false;
  file.ReadFloats(out);
  // Drops an incomplete group at the end: 10 numbers with k = 3 become 9.
  out.resize(out.size() / k * k);
  return true;
}

// corners receives triangle corners, not the polygons as listed, so its size is a multiple of
// three.
bool ReadIndexList(DVRMLReader &file, std::vector<int> &corners) {
  if (!file.Find("["sv)) return false;
  std::vector<int> list;
  file.ReadInts(list);
  kzmVRMLTriangulate(list, corners);
  return true;
}

// Copies the group of k numbers that each corner names (an index outside
// the groups reads group 0; no groups at all leave zeros).
void Gather(const std::vector<int> &corners, const std::vector<float> &groups, size_t k, float *out,
            size_t count) {
  size_t n = groups.size() / k;
  // The shorter of count and corners decides; entries of out beyond it keep their values. out
  // needs room for k * count floats.
  for (size_t i = 0; i < count && i < corners.size(); i++) {
    if (n == 0) break;
    size_t c = corners[i] >= 0 && size_t(corners[i]) < n ? size_t(corners[i]) : 0;
    for (size_t j = 0; j < k; j++) out[k * i + j] = groups[k * c + j];
  }
}

} // namespace

// Fills g from the fields that follow, in the order they come. When it returns false, g may be
// partly filled and its burst is not set.
bool DGeobImportVRML(DGeob *g, DVRMLReader &file) {
  std::vector<float> points, normals, texCoords;
  bool havePoints = false;
  std::vector<int> corners;
  std::string_view t;
  for (;;) {
    // The position before the token, so that the "Shape" of the next object can be put back for
    // the caller.
    size_t at = file.Tell();
    if (!file.Next(t)) break;
    if (t == "DEF"sv) {
      // The word after DEF is a free name; skipping it keeps an object called "coord" from being
      // taken for the field.
      file.Next(t);
    } else if (t == "Shape"sv) {
      file.Seek(at);
      break;
    } else if (t == "coord"sv) {
      if (!ReadGroups(file, points, 3)) return false;
      havePoints = true;
    } else if (t == "normal"sv) {
      if (!ReadGroups(file, normals, 3)) return false;
    } else if (t == "texCoord"sv) {
      if (!ReadGroups(file, texCoords, 2)) return false;
    } else if (t == "coordIndex"sv) {
      if (!havePoints) {
        qwarn("DGeob:ImportVRML; coordIndex before any coord");
        return false;
      }
      if (!ReadIndexList(file, corners)) return false;
      // Indices have 16 bits. With a vertex per corner the highest index is the corner count less
      // one, so 65536 corners would still fit.
      if (corners.size() > 65536) {
        qwarn("DGeob:ImportVRML; %d triangle corners, max 65536", int(corners.size()));
        return false;
      }
      // A quad becomes 6 vertices with indices 0 to 5. Unrolling lets position, normal and texture
      // coordinate follow separate lists in the file while the model keeps a single one.
      int n = int(corners.size());
      g->vertices = n;
      // The zeros remain wherever a later list is absent or too short.
      g->positions.assign(3 * size_t(n), 0.0f);
      g->normals.assign(3 * size_t(n), 0.0f);
      g->texCoords.assign(2 * size_t(n), 0.0f);
      g->indices.resize(size_t(n));
      for (int i = 0; i < n; i++) g->indices[i] = uint16_t(i);
      Gather(corners, points, 3, g->positions.data(), size_t(n));
    } else if (t == "normalIndex"sv) {
      if (!ReadIndexList(file, corners)) return false;
      // Bounded by the index count that coordIndex set, so a longer normal list can't write past
      // the array.
      Gather(corners, normals, 3, g->normals.data(), g->indices.size());
    } else if (t == "texCoordIndex"sv) {
      if (!ReadIndexList(file, corners)) return false;
      // Stricter than for normals: the corner counts must agree, which also means that coordIndex
      // has to come first.
      if (corners.size() != g->indices.size()) {
        qerr("DGeob:ImportVRML; #texcoords (%d)!= #indices (%d)", int(corners.size()),
             int(g->indices.size()));
        return false;
      }
      Gather(corners, texCoords, 2, g->texCoords.data(), g->indices.size());
    }
  }
  g->bursts = 1;
  g->burstStart[0] = 0;
  g->burstCount[0] = 3 * int(g->indices.size());
  // No material yet; ImportVRML puts the index in once this function has returned.
  g->burstMtlID[0] = -1;
  g->burstVperP[0] = 3;
  return true;
}

bool ImportVRML(DGeode *model, const char *fileName) {
  qmsg("ImportVRML(%s)\n", fileName);
  DVRMLReader file;
  if (!file.Open(fileName)) return false;
  return ImportVRML(model, file);
}

bool ImportVRML(DGeode *model, DVRMLReader &file) {
  // The material met last in this stream; the fields below go to it. Until there is one, their
  // values are read and dropped.
  DMaterial *material = nullptr;
  std::string_view t;
  // The three numbers are consumed even without a material, which keeps the stream in step; c is
  // null then and is not touched.
  auto color = [&](float *c) {
    std::string_view r, g, b;
    file.Next(r), file.Next(g), file.Next(b);
    if (material) c[0] = ToFloat(r), c[1] = ToFloat(g), c[2] = ToFloat(b), c[3] = 1.0f;
  };
  auto number = [&]() {
    std::string_view w;
    file.Next(w);
    return ToFloat(w);
  };
  while (file.Next(t)) {
    if (t == "DEF"sv) {
      file.Next(t);
    } else if (t == "geometry"sv) {
      // Reaching the limit ends the reading without failure: the parts read so far stay and the
      // result is true.
      if (model->GetGeobCount() >= VRML_MAX_SHAPE) {
        qerr("Too many shapes in VRML, max=%d", int(VRML_MAX_SHAPE));
        break;
      }
      auto *g = new DGeob(model);
      // Added before it is read, so a failed read below leaves the unfinished part with the model.
      model->AddGeob(g);
      if (!DGeobImportVRML(g, file)) return false;
      // Takes the model's last material, or -1 when it has none. A shape's material therefore has
      // to precede its geometry.
      g->materialIndex = model->GetMaterialCount() - 1;
      g->burstMtlID[0] = model->GetMaterialCount() - 1;
      // A url after the geometry would have been passed over by the geometry reader, so the
      // material's textures are settled here.
      if (material && material->GetTextureCount() == 0)
        material->LoadTexture("data/images/stub.tga", model);
    } else if (t == "material"sv) {
      file.Next(t);
      if (model->GetMaterialCount() >= VRML_MAX_MATERIAL) {
        qerr("Too many materials in VRML, max=%d", int(VRML_MAX_MATERIAL));
        break;
      }
      material = new DMaterial;
      model->AddMaterial(material);
    } else if (t == "url"sv) {
      file.Next(t);
      std::string name(t);
      // The tokenizer leaves the quotes on the name. The size test keeps a lone quote mark from
      // being cut as a pair.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      if (material) {
        qstring path;
        model->FindTexturePath(name.c_str(), path);
        material->LoadTexture(path.GetCString(), model);
      }
    } else if (t == "ambientIntensity"sv) {
      // A single intensity becomes a grey emission: 0.2 gives 0.2 in all three components. Export
      // writes back the first of them.
      float a = number();
      if (material)
        material->emission[0] = material->emission[1] = material->emission[2] = a,
        material->emission[3] = 1.0f;
    } else if (t == "diffuseColor"sv) {
      color(material ? material->diffuse : nullptr);
    } else if (t == "specularColor"sv) {
      color(material ? material->specular : nullptr);
    } else if (t == "shininess"sv) {
      float s = number();
      // The file's 0..1 becomes 0..128: 0.25 is stored as 32. Export divides by the same factor.
      if (material) material->shininess = s * 128.0f;
    } else if (t == "transparency"sv) {
      float v = number();
      // Alpha is the complement: 0.25 gives 0.75. diffuseColor sets alpha to 1, so this has to
      // come after it, the order in which export writes them.
      if (material) material->diffuse[3] = 1.0f - v, material->transparency = v;
    }
  }
  return true;
}

// ---- writing -------------------------------------------------------------------

namespace {

// Gathers formatted text and writes it in blocks. A failure stays recorded in ok_. Destruction
// does not flush, so the owner calls Flush before closing the file and reads ok() after that.
class VRMLWriter {
public:
  VRMLWriter(FILE *fp, bool crlf) : fp_(fp), crlf_(crlf) {}
  void Print(const char *fmt, ...) QPRINTF(2, 3) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (n < 0) {
      ok_ = false;
      return;
    }
    // vsnprintf returns the length the whole text would have had; what buf really holds is at most
    // 1023 characters.
    size_t len = std::min(size_t(n), sizeof(buf) - 1);
    for (size_t i = 0; i < len; i++) {
      // Callers write a plain "\n"; the file is opened in binary mode, so CR LF has to be made
      // here.
      if (buf[i] == '\n' && crlf_) out_ += '\r';
      out_ += buf[i];
    }
    if (out_.size() > 65536) Flush();
  }
  void Flush() {
    if (!out_.empty() && fwrite(out_.data(), 1, out_.size(), fp_) != out_.size()) ok_ = false;
    out_.clear();
  }
  bool ok() const { return ok_; }

private:
  FILE *fp_;
  bool crlf_;
  bool ok_ = true;
  std::string out_;
};

// v holds count groups of k floats, k being 2 or 3, written three groups to a line.
void WriteVectors(VRMLWriter &w, const float *v, int count, int k, bool checkNormals) {
  for (int i = 0; i < count; i++) {
    if (i % 3 == 0) w.Print("         ");
    float x = v[k * i], y = v[k * i + 1], z = k == 3 ? v[k * i + 2] : 0;
    if (checkNormals) {
      if (kzmIsNaN(x) || kzmIsNaN(y) || kzmIsNaN(z) || std::isinf(x) || std::isinf(y) ||
          std::isinf(z)) {
        qwarn("NaN's found in normals");
        // A replacement, not an omission: the entry count must stay the same for the indices to
        // match.
        x = 0, y = 1, z = 0;
      } else {
        float len = std::sqrt(x * x + y * y + z * z);
        // The wide band lets rounded normals through unchanged, such as a length of 0.98, and
        // catches zero vectors.
        if (len < 0.5f || len > 1.5f) {
          qwarn("Weird normal (%.3f %.3f %.3f) detected.", x, y, z);
          x = 0, y = 1, z = 0;
        }
      }
    }
    if (k == 3)
      w.Print("%.3f %.3f %.3f", x, y, z);
    else
      w.Print("%.3f %.3f", x, y);
    if (i < count - 1) w.Print(",");
    w.Print(i % 3 == 2 ? "\n" : " ");
  }
}

// Writes four triangles to a line, each closed by -1: 4, 5, 6 becomes "4, 5, 6, -1".
// kzmVRMLTriangulate turns that back into the same three corners.
void WriteIndices(VRMLWriter &w, const char *field, const DGeob *g) {
  w.Print("        %s [\n", field);
  int n = g->GetIndexCount();
  for (int i = 0; i < n; i++) {
    if (i % 12 == 0) w.Print("         ");
    w.Print("%d, ", g->indices[i]);
    if (i % 3 == 2) w.Print(i == n - 1 ? "-1" : "-1, ");
    if (i % 12 == 11) w.Print("\n");
  }
  // When n is a multiple of 12 the loop has already ended the line.
  if (n % 12 != 0) w.Print("\n");
  w.Print("        ]\n");
}

} // namespace

bool DGeodeExportVRML(DGeode *model, const char *name, const char *fileName, int flags) {
  bool append = flags & VRML_APPEND, compatible = flags & VRML_COMPATIBLE;
  FILE *fp = fopen(fileName, append ? "ab" : "wb");
  if (!fp) {
    qwarn("DGeodeExportVRML(); can't open file '%s' for writing", fileName);
    return false;
  }
  std::string base = name ? name : "";
  // The folder goes before the extension, so a dot in a folder name does no harm:
  // "cars.old/body.prt" gives "body".
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);

  VRMLWriter w(fp, compatible);
  if (!append) {
    w.Print("#VRML V2.0 utf8\n\n");
    w.Print("# Produced by Vendax's VRML export, version 2\n");
    if (compatible) w.Print("# In VRL2VRML compatibility mode (hopefully).\n");
    w.Print("\n");
  }
  for (int i = 0; i < model->GetGeobCount(); i++) {
    const DGeob *g = model->GetGeob(i);
    char n[512];
    // In this mode the parts share one name; otherwise they are numbered from 1, as in "body_01".
    if (compatible)
      snprintf(n, sizeof(n), "%s", base.c_str());
    else
      snprintf(n, sizeof(n), "%s_%02d", base.c_str(), i + 1);
    if (compatible) {
      w.Print("DEF MASTER Transform {\n");
      w.Print(" children [\n");
      w.Print(" DEF VRL_%s_vrl Transform {\n", n);
      w.Print("  children [\n");
      w.Print("DEF MESH_%s Transform {\n", n);
    } else {
      w.Print("DEF %s Transform {\n", n);
    }
    w.Print("  children [\n");
    w.Print("    Shape {\n");
    DMaterial *m = g->GetMaterial(0);
    // Without a material the shape is still written, with geometry but no appearance.
    if (!m) {
      qwarn("No material to export.\n");
    } else {
      w.Print("      appearance Appearance {\n");
      w.Print("        material Material {\n");
      w.Print("        diffuseColor %.3f %.3f %.3f\n", m->diffuse[0], m->diffuse[1], m->diffuse[2]);
      w.Print("        ambientIntensity %.3f\n", m->emission[0]);
      w.Print("        specularColor %.3f %.3f %.3f\n", m->specular[0], m->specular[1],
              m->specular[2]);
      w.Print("        shininess %.3f\n", m->shininess / 128.0f);
      w.Print("        transparency %.3f\n", m->transparency);
      w.Print("        }\n");
      w.Print("        texture ImageTexture {\n");
      // The material's first named texture wins, then the shader's first layer; this name remains
      // when neither exists.
      const char *texture = "texture_not_found.jpg";
      const DShader *shader = m->GetShader();
      if (m->GetTextureCount() > 0 && m->GetTextureName(0) && *m->GetTextureName(0))
        texture = m->GetTextureName(0);
      else if (shader && shader->layerCount > 0 && shader->layers[0].texture)
        texture = shader->layers[0].texture->GetName();
      w.Print("          url \"%s\"\n", texture);
      w.Print("        }\n");
      w.Print("      }\n");
    }
    w.Print("      geometry DEF %s IndexedFaceSet {\n", n);
    w.Print("         ccw TRUE\n");
    w.Print("         solid TRUE\n");
    w.Print("        coord DEF %s-COORD Coordinate { point [\n", n);
    // Limits the count to vertices that have positions, so a short array is not read past its end.
    int v = std::min(g->vertices, int(g->positions.size() / 3));
    WriteVectors(w, g->positions.data(), v, 3, false);
    w.Print("        ] }\n");
    // Also decides about normalIndex below, so that the index list is not written without its
    // vectors.
    bool normals = g->HasNormals() && g->normals.size() >= 3 * size_t(v);
    if (normals) {
      w.Print("        normal Normal { vector [\n");
      WriteVectors(w, g->normals.data(), v, 3, true);
      w.Print("        ] }\n");
      w.Print("         normalPerVertex TRUE\n");
    }
    w.Print("        texCoord DEF %s-TEXCOORD TextureCoordinate { point [\n", n);
    if (g->texCoords.size() >= 2 * size_t(v)) WriteVectors(w, g->texCoords.data(), v, 2, false);
    w.Print("        ] }\n");
    WriteIndices(w, "coordIndex", g);
    // The model has one index list for position, texture coordinate and normal, so the same
    // numbers serve each field.
    WriteIndices(w, "texCoordIndex", g);
    if (normals) WriteIndices(w, "normalIndex", g);
    w.Print("       }\n");
    w.Print("     }\n");
    w.Print("   ]\n");
    w.Print("}\n");
    if (compatible) {
      w.Print(" ] }\n");
      w.Print(" ] }\n");
    }
  }
  // Has to come before ok() is read and the file closed, or the buffered tail would be lost.
  w.Flush();
  bool ok = w.ok();
  // fclose stands first so that the file is closed even after a failed write; bytes held by the C
  // library may fail at this point too.
  ok = fclose(fp) == 0 && ok;
  if (!ok) qwarn("DGeodeExportVRML(); writing '%s' failed", fileName);
  return ok;
}
