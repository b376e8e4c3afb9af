/*
 * Gives a material its textures, extra layers and linked shader, and writes it out as a shader
 * template. While a model is read, HeaderRead asks the installed lookup for a shader; textures
 * come through TextureRead, which settles the path, and LoadTexture, which takes the image from
 * the shared pool or reads it. Both loaded and generated textures are stored by SetTexture, which
 * keeps the reference counts. Whoever's Detach reports the last reference deletes the texture, so
 * a slot's reference must be given back just once.
 */
#include "kzm/model/dmaterial.h"

#include "kzm/dof/dgeodedata.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/gl/textureload.h"
#include "kzm/shader/dddds.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/image/qbitmap.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {
// Null until a lookup is installed; HeaderRead then links no shader.
DMaterialShaderLookup shaderLookup = nullptr;
} // namespace

void DMaterialSetShaderLookup(DMaterialShaderLookup lookup) { shaderLookup = lookup; }

DMaterialLayer::DMaterialLayer(DTexture *t, int m) : texture(t), mode(m) {
  if (texture) texture->Attach();
}

DMaterialLayer::~DMaterialLayer() {
  if (texture && texture->Detach()) delete texture;
}

DMaterial::~DMaterial() {
  for (int i = 0; i < textureCount_; i++)
    if (textures_[i] && textures_[i]->Detach()) delete textures_[i];
  for (DMaterialLayer *l : layers_) delete l;
}

// layerCount_ starts at 1 because slot 0 stands for the material itself, so nine layers fit. The
// material owns the layer only when this returns true; after false it still belongs to the caller.
bool DMaterial::AddLayer(DMaterialLayer *layer) {
  if (layerCount_ > MAX_LAYER - 1) {
    qwarn("DMaterial::AddLayer(); max (%d) reached", int(MAX_LAYER));
    return false;
  }
  layers_[layerCount_++] = layer;
  return true;
}

bool DMaterial::AddGeneratedTexture() {
  if (textureCount_ >= MAX_TEXTURE) return false;
  QBitMap image(32, 2, 2, 0);
  QColor red(255, 0, 0, 255);
  image.SetColorAt(0, 0, red);
  image.SetColorAt(1, 1, red);
  auto *t = new DBitMapTexture(&image, false);
  t->SetName("q_generated");
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  SetTexture(textureCount_, t, true);
  // The generated image is to be drawn opaque, even if an earlier texture marked the material as
  // transparent.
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

void DMaterial::SetTexture(int i, DTexture *t, bool owned) {
  if (i < 0 || i >= MAX_TEXTURE) return;
  // A texture the material made already holds its creation reference.
  if (t && (!owned || t->GetRefCount() == 0)) t->Attach();
  // The old texture is released only after the new one was attached. If a shared texture is set
  // again into the slot it already fills, its count goes from 1 to 2 and back to 1 instead of
  // reaching zero and deleting it.
  if (textures_[i] && textures_[i]->Detach()) delete textures_[i];
  textures_[i] = t;
  ownTexture_[i] = owned;
  // Setting slot 3 of an empty material makes the count 4 and leaves slots 0 to 2 null, which is
  // why loops over the textures test each pointer.
  if (i >= textureCount_) textureCount_ = i + 1;
  if (t && textureNames_[i].IsEmpty()) textureNames_[i] = t->GetName();
}

// --- Reading ------------------------------------------------------------------------

DMaterialData *DMaterial::NewMaterial() { return new DMaterial; }

// The shader lookup: "skin<n>/" and the file's folder, then the material's name.
void DMaterial::HeaderRead(const char *fileName) {
  // With skin number 0, file "data/cars/Body.dof" and material "Door" the key is
  // "skin0/data/cars/door". The folder keeps its trailing slash, and a file name without a folder
  // adds nothing. An answer of null leaves the material without a shader.
  if (!shaderLookup) return;
  qstring key = "skin";
  key += kzmGetDGlobal()->skinNumber;
  key += "/";
  std::string path = fileName;
  size_t slash = path.find_last_of("/\\");
  path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  path += name.GetCString();
  key += path.c_str();
  key.ToLower();
  shader_ = shaderLookup(key.GetCString());
}

void DMaterial::TexturesCleared() {
  for (int i = 0; i < textureCount_; i++) {
    if (textures_[i] && textures_[i]->Detach()) delete textures_[i];
    // The slot is nulled so that neither the destructor nor a second texture list detaches the
    // same texture again.
    textures_[i] = nullptr;
  }
}

// Found on the texture path, else beside the model or in "images/".
void DMaterial::TextureRead(const char *lower, DGeodeData *geode) {
  qstring path;
  if (geode) {
    if (!kzmGetDGlobal()->texturePath.FindFile(lower, path) || !QFileExists(path.GetCString()))
      geode->FindTexturePath(lower, path);
  } else {
    path = "images/";
    path += lower;
  }
  LoadTexture(path.GetCString(), geode);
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

// Fills the next free slot. Returns false only when all slots are taken: an image that can't be
// loaded is reported with a warning, but a texture is still made for it and the slot is used.
bool DMaterial::LoadTexture(const char *p, DGeodeData *geode) {
  qstring path = p ? p : "";
  path.ToLower();
  if (textureCount_ >= MAX_TEXTURE) return false;
  const char *file = path.GetCString();
  const qstring open = FileToOpen(p ? p : "", path);
  const char *slash = strrchr(file, '/');
  const char *base = slash ? slash + 1 : file;
  // A material without a name takes that of its first texture, cleaned by kzmCleanName.
  if (name.IsEmpty() && textureCount_ == 0) name = kzmCleanName(base);
  if (textureNames_[textureCount_].IsEmpty()) textureNames_[textureCount_] = base;
  DGlobal *g = kzmGetDGlobal();
  int slot = textureCount_;
  if (g->texturePool) {
    if (DTexture *t = g->texturePool->Find(file)) {
      t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
      // A pooled texture belongs to others too, so it is passed as not owned and SetTexture takes
      // a reference of its own. The image isn't read again, so transparency comes from the
      // texture's flag.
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
      // This result is not tied to a texture object, so it is fetched right after the DDS texture
      // is created, before another load can change it.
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
    // Only .bmp images are searched for the key colour. The length test keeps the suffix pointer
    // from landing before the start of a short name.
    if (found && len >= 4 && strcmp(file + len - 4, ".bmp") == 0 && image)
      transparent = image->CountKeyColorPixels() > 0;
    t = new DBitMapTexture(image.get());
  }
  t->SetName(base);
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  if (transparent) flags |= TRANSPARENT;
  SetTexture(slot, t, true);
  // Stored under the same lower-cased path that the Find above looks up.
  if (g->texturePool && (g->flags & DGlobal::SHARE_TEXTURES)) g->texturePool->Add(file, t);
  return true;
}

// --- Shader templates ----------------------------------------------------------------

bool DMaterial::WriteShader(QFile *f) const {
  auto line = [f](const qstring &text) {
    f->WriteText(text);
    f->WriteString("\n");
  };
  // The leading semicolon makes this line a comment in the template file.
  if (textureCount_ == 0 && !shader_) {
    line(qstring(";shader_") + name + " (has no texture)");
    return false;
  }
  // The map is the linked shader's first texture, else the material's own.
  // Transparency comes from it: a key-coloured image marks the material, a
  // shader's map its texture.
  DTexture *map = shader_ ? shader_->layers[0].texture : GetTexture(0);
  bool transparent =
      shader_ ? map && (map->GetFlags() & DTexture::HAS_KEY_COLOUR) : bool(flags & TRANSPARENT);
  line(qstring("shader_") + name + (transparent ? "~vf_standard_transparent" : "~vf_standard"));
  line("{");
  line("  layer0");
  line("  {");
  line(qstring("    map=") + (map ? map->GetName() : ""));
  if (transparent)
    for (const char *t : {"    ; Map has transparency so enable blending",
                          "    alpha_to_coverage=1", "    alphafunc=gequal 128",
                          "    ; Real blending", "    ;blendfunc=blend", "    ;depthwrite=0"})
      line(t);
  line("  }");
  line("}");
  return true;
}
