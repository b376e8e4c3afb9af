#include "kzm/model/dmaterial.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/gl/textureload.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dofio.h"
#include "kzm/shader/dddds.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/image/qbitmap.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace {
DMaterialShaderLookup shaderLookup = nullptr;
bool alphaWarned = false;
} // namespace

void DMaterialSetShaderLookup(DMaterialShaderLookup lookup) { shaderLookup = lookup; }

const char *kzmCleanName(const char *n) {
  static qstring out;
  std::string s;
  for (const char *p = n ? n : ""; *p && *p != '.'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      s += char(tolower(c));
    else if (c == ' ' || c == '_')
      s += '_';
  }
  out = s.c_str();
  return out.GetCString();
}

DMaterialLayer::DMaterialLayer(DTexture *t, int m) : texture(t), mode(m) {
  if (texture) texture->Attach();
}

DMaterialLayer::~DMaterialLayer() {
  if (texture && texture->Detach()) delete texture;
}

DMaterial::DMaterial() = default;

DMaterial::~DMaterial() {
  for (int i = 0; i < subMaterialCount; i++) delete subMaterials[i];
  for (int i = 0; i < textureCount; i++)
    if (textures[i] && textures[i]->Detach()) delete textures[i];
  for (DMaterialLayer *l : layers) delete l;
}

bool DMaterial::AddLayer(DMaterialLayer *layer) {
  if (layerCount > MAX_LAYER - 1) {
    qwarn("DMaterial::AddLayer(); max (%d) reached", int(MAX_LAYER));
    return false;
  }
  layers[layerCount++] = layer;
  return true;
}

bool DMaterial::AddGeneratedTexture() {
  if (textureCount >= MAX_TEXTURE) return false;
  QBitMap image(32, 2, 2, 0);
  QColor red(255, 0, 0, 255);
  image.SetColorAt(0, 0, red);
  image.SetColorAt(1, 1, red);
  auto *t = new DBitMapTexture(&image, false);
  t->SetName("q_generated");
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  SetTexture(textureCount, t, true);
  flags &= ~uint32_t(TRANSPARENT);
  return true;
}

DShaderMaterialSource DMaterial::GetShaderSource() const {
  DShaderMaterialSource s;
  s.texture = GetTexture(0);
  s.transparent = IsTransparent();
  s.creationFlags = creationFlags;
  s.ambient = ambient, s.diffuse = diffuse, s.specular = specular, s.emission = emission;
  s.shininess = shininess;
  return s;
}

bool DMaterial::AddSubMaterial(DMaterial *m) {
  if (subMaterialCount >= MAX_SUBMATERIAL) return false;
  subMaterials[subMaterialCount++] = m;
  return true;
}

DMaterial *DMaterial::TakeSubMaterial(int i) {
  if (i < 0 || i >= subMaterialCount) return nullptr;
  DMaterial *m = subMaterials[i];
  subMaterials[i] = nullptr;
  return m;
}

void DMaterial::ClearSubMaterials() {
  for (int i = 0; i < subMaterialCount; i++) {
    delete subMaterials[i];
    subMaterials[i] = nullptr;
  }
  subMaterialCount = 0;
}

void DMaterial::SetTexture(int i, DTexture *t, bool owned) {
  if (i < 0 || i >= MAX_TEXTURE) return;
  // A texture the material made already holds its creation reference.
  if (t && (!owned || t->GetRefCount() == 0)) t->Attach();
  if (textures[i] && textures[i]->Detach()) delete textures[i];
  textures[i] = t;
  ownTexture[i] = owned;
  if (i >= textureCount) textureCount = i + 1;
  if (t && textureNames[i].IsEmpty()) textureNames[i] = t->GetName();
}

// --- Reading -------------------------------------------------------------------------

bool DMaterial::ImportDOF(DofReader &in, long limit, DGeode *geode, int depth) {
  if (depth > MAX_DEPTH) {
    qwarn("DMaterial:ImportDOF(); sub-materials nested deeper than %d", int(MAX_DEPTH));
    return false;
  }
  uint32_t id;
  long end;
  if (!in.ReadId(&id) || !in.ReadLength(limit, &end)) return false;
  creationFlags = 0;
  const char *fileName = geode ? geode->GetFileName() : "";
  while (in.Left(end) >= 4) {
    if (!in.ReadId(&id)) return false;
    if (id == DofId("MEND")) break;
    long subEnd;
    if (!in.ReadLength(end, &subEnd)) return false;
    if (id == DofId("MCOL")) {
      float c[17];
      if (!in.ReadFloats(c, 17)) return false;
      memcpy(ambient, c, 16);
      memcpy(diffuse, c + 4, 16);
      memcpy(specular, c + 8, 16);
      memcpy(emission, c + 12, 16);
      shininess = c[16];
      if (ambient[3] == 0 || diffuse[3] == 0 || specular[3] == 0 || emission[3] == 0) {
        ambient[3] = diffuse[3] = specular[3] = emission[3] = 1.0f;
        if (!alphaWarned) {
          qwarn("DOF '%s' contains alpha=0 for certain colors, which may make objects transparent!",
                fileName);
          qwarn("This warning will only be issued once.");
          alphaWarned = true;
        }
      }
    } else if (id == DofId("MHDR")) {
      qstring n;
      if (!in.ReadString(subEnd, n) || !in.ReadString(subEnd, className)) return false;
      name = kzmCleanName(n.GetCString());
      if (shaderLookup) {
        qstring key = "skin";
        key += kzmGetDGlobal()->skinNumber;
        key += "/";
        std::string path = fileName;
        size_t slash = path.find_last_of("/\\");
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        path += name.GetCString();
        key += path.c_str();
        key.ToLower();
        shader = shaderLookup(key.GetCString());
      }
    } else if (id == DofId("MTRA")) {
      if (!in.ReadFloats(&transparency, 1) || !in.ReadInt(&blendMode)) return false;
      if (blendMode != 0) flags |= TRANSPARENT;
    } else if (id == DofId("MCFL")) {
      if (!in.ReadInt(&creationFlags)) return false;
    } else if (id == DofId("MUVW")) {
      if (!in.ReadFloats(uv, 7)) return false;
    } else if (id == DofId("MTEX")) {
      int32_t n;
      if (!in.ReadCount(subEnd, 2, &n)) return false;
      // A second texture list replaces the first: its slots must not keep
      // the textures given back here.
      for (int i = 0; i < textureCount; i++) {
        if (textures[i] && textures[i]->Detach()) delete textures[i];
        textures[i] = nullptr;
      }
      textureCount = 0;
      for (int i = 0; i < n; i++) {
        qstring t;
        if (!in.ReadString(subEnd, t)) return false;
        // Beyond 10 the names are read and ignored; with a shader they are dropped.
        if (shader || i >= MAX_TEXTURE) continue;
        textureNames[textureCount] = t;
        qstring lower = t;
        lower.ToLower();
        qstring path;
        if (geode) {
          if (!kzmGetDGlobal()->texturePath.FindFile(lower.GetCString(), path) ||
              !QFileExists(path.GetCString()))
            geode->FindTexturePath(lower.GetCString(), path);
        } else {
          path = "images/";
          path += lower;
        }
        int before = textureCount;
        LoadTexture(path.GetCString(), geode);
        if (textureCount == before) textureCount++; // the name stays for writing back
      }
    } else if (id == DofId("MSUB")) {
      int32_t n;
      if (!in.ReadCount(subEnd, 8, &n)) return false;
      if (n > MAX_SUBMATERIAL) {
        qwarn("DMaterial:ImportDOF(); %d sub-materials but max=%d", n, int(MAX_SUBMATERIAL));
        return false;
      }
      for (int i = 0; i < n; i++) {
        auto m = std::make_unique<DMaterial>();
        if (!m->ImportDOF(in, subEnd, geode, depth + 1)) return false;
        AddSubMaterial(m.release());
      }
    } else {
      qmsg("Unknown chunk '%s'", DofIdText(id));
    }
    if (!in.Seek(subEnd)) return false;
  }
  complete(fileName);
  return in.Seek(end);
}

void DMaterial::complete(const char *fileName) {
  if (shader) return;
  qwarn("No shader found for material '%s' in '%s' (default '%s')", name.GetCString(), fileName,
        textureCount > 0 ? textureNames[0].GetCString() : "<no texture>");
  if (textureCount == 0 && subMaterialCount > 0) name = "multisub";
}

namespace {
// Names are matched without case (the pool key and the texture's name are
// lower-cased), but files keep theirs: open the name as given when the texture
// path finds it that way, else its lower-cased form.
qstring FileToOpen(const char *given, const qstring &lower) {
  qstring found;
  if (kzmGetDGlobal()->texturePath.FindFile(given, found) || QFileExists(found.GetCString()))
    return given;
  return lower;
}
} // namespace

bool DMaterial::LoadTexture(const char *p, DGeode *geode) {
  qstring path = p ? p : "";
  path.ToLower();
  if (textureCount >= MAX_TEXTURE) return false;
  const char *file = path.GetCString();
  const qstring open = FileToOpen(p ? p : "", path);
  const char *slash = strrchr(file, '/');
  const char *base = slash ? slash + 1 : file;
  if (name.IsEmpty() && textureCount == 0) name = kzmCleanName(base);
  if (textureNames[textureCount].IsEmpty()) textureNames[textureCount] = base;
  DGlobal *g = kzmGetDGlobal();
  int slot = textureCount;
  if (g->texturePool) {
    if (DTexture *t = g->texturePool->Find(file)) {
      t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
      SetTexture(slot, t, false);
      if (t->GetFlags() & DTexture::HAS_KEY_COLOUR) flags |= TRANSPARENT;
      return true;
    }
  }
  DTexture *t = nullptr;
  bool transparent = false;
  if (strstr(file, ".dds")) {
    DDDS dds;
    if (dds.Load(open.GetCString())) {
      t = dds.CreateTexture();
      transparent = DTexture::ReadHasTransparency();
    } else {
      qwarn("Image '%s' loading failed (not found?)", file);
      std::unique_ptr<QBitMap> stub(DMakeStubImage(0));
      t = new DBitMapTexture(stub.get());
    }
  } else {
    bool found = false;
    std::unique_ptr<QBitMap> image(kzmLoadTextureMap(open.GetCString(), &found));
    if (!found)
      qwarn("Material '%s' of geode '%s' failed to load image '%s'", name.GetCString(),
            geode ? geode->GetName() : "<no_geode>", file);
    size_t len = strlen(file);
    if (found && len >= 4 && strcmp(file + len - 4, ".bmp") == 0 && image)
      transparent = image->CountKeyColorPixels() > 0;
    t = new DBitMapTexture(image.get());
  }
  t->SetName(base);
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  if (transparent) flags |= TRANSPARENT;
  SetTexture(slot, t, true);
  if (g->texturePool && (g->flags & DGlobal::SHARE_TEXTURES)) g->texturePool->Add(file, t);
  return true;
}

// --- Writing -------------------------------------------------------------------------

bool DMaterial::ExportDOF(QFile *f) const {
  using namespace dofwrite;
  long mat = Begin(f, DofId("MAT0"));
  long hdr = Begin(f, DofId("MHDR"));
  if (!String(f, name) || !String(f, className)) return false;
  End(f, hdr);
  Chunk(f, DofId("MCOL"), 68);
  Floats(f, ambient, 4);
  Floats(f, diffuse, 4);
  Floats(f, specular, 4);
  Floats(f, emission, 4);
  Floats(f, &shininess, 1);
  Chunk(f, DofId("MUVW"), 28);
  Floats(f, uv, 7);
  Chunk(f, DofId("MTRA"), 8);
  Floats(f, &transparency, 1);
  Int(f, blendMode);
  Chunk(f, DofId("MCFL"), 4);
  Int(f, creationFlags);
  long tex = Begin(f, DofId("MTEX"));
  Int(f, textureCount);
  for (int i = 0; i < textureCount; i++)
    if (!String(f, textureNames[i])) return false;
  End(f, tex);
  long sub = Begin(f, DofId("MSUB"));
  Int(f, subMaterialCount);
  for (int i = 0; i < subMaterialCount; i++)
    if (!subMaterials[i]->ExportDOF(f)) return false;
  End(f, sub);
  Id(f, DofId("MEND"));
  End(f, mat);
  return true;
}

// --- Shader templates ----------------------------------------------------------------

bool DMaterial::WriteShader(QFile *f) const {
  auto line = [f](const qstring &text) {
    f->WriteText(text);
    f->WriteString("\n");
  };
  if (textureCount == 0 && !shader) {
    line(qstring(";shader_") + name + " (has no texture)");
    return false;
  }
  // The map is the linked shader's first texture, else the material's own.
  // Transparency comes from it: a key-coloured image marks the material, a
  // shader's map its texture.
  DTexture *map = shader ? shader->layers[0].texture : GetTexture(0);
  bool transparent = shader ? map && (map->GetFlags() & DTexture::HAS_KEY_COLOUR)
                            : bool(flags & TRANSPARENT);
  line(qstring("shader_") + name + (transparent ? "~vf_standard_transparent" : "~vf_standard"));
  line("{");
  line("  layer0");
  line("  {");
  line(qstring("    map=") + (map ? map->GetName() : ""));
  if (transparent)
    for (const char *t : {"    ; Map has transparency so enable blending", "    alpha_to_coverage=1",
                          "    alphafunc=gequal 128", "    ; Real blending", "    ;blendfunc=blend",
                          "    ;depthwrite=0"})
      line(t);
  line("  }");
  line("}");
  return true;
}
