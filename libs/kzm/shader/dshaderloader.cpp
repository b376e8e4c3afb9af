/*
 * Fills a DShader from one "shader_..." tree of a QInfo. Parse reads the name and the shader-wide
 * keys, attaches the GPU programs, counts the layers and then takes each layer through sampling,
 * map, wrap, blend, depth, coordinates and colours. The order matters: a texture is created with
 * the filters and flags read just before it, and a layer can inherit settings from the one before.
 * The sort key and the adjacency flag come last, because they depend on the finished layers and
 * programs. Unknown words mostly give a warning and a default instead of stopping the parse.
 */
#include "kzm/shader/dshaderloader.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/gl/textureload.h"
#include "kzm/shader/dddds.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A layer's image texture, which may carry the key colour of a BMP source.
class LayerTexture : public DBitMapTexture {
public:
  void MarkKeyColour() { flags_ |= HAS_KEY_COLOUR; }
};

// One row of a word table: the word as written in the shader file and the GL constant it stands
// for. Matching is exact, so "Linear" does not find "linear".
struct Name {
  const char *name;
  int value;
};

const Name FILTERS[] = {{"nearest", GL_NEAREST},
                        {"linear", GL_LINEAR},
                        {"nearest_mipmap_nearest", GL_NEAREST_MIPMAP_NEAREST},
                        {"nearest_mipmap_linear", GL_NEAREST_MIPMAP_LINEAR},
                        {"linear_mipmap_linear", GL_LINEAR_MIPMAP_LINEAR}};
const Name WRAPS[] = {
    {"repeat", GL_REPEAT}, {"clamp", GL_CLAMP}, {"clamp_to_edge", GL_CLAMP_TO_EDGE}};
// Shared by depthfunc and alphafunc. "none" maps to GL_ALWAYS, so a layer with depthfunc "none"
// also gets DEPTH_ALWAYS.
const Name FUNCTIONS[] = {{"never", GL_NEVER},     {"always", GL_ALWAYS},     {"less", GL_LESS},
                          {"lequal", GL_LEQUAL},   {"equal", GL_EQUAL},       {"gequal", GL_GEQUAL},
                          {"greater", GL_GREATER}, {"notequal", GL_NOTEQUAL}, {"none", GL_ALWAYS}};
const Name FACTORS[] = {{"one", GL_ONE},
                        {"zero", GL_ZERO},
                        {"dst_color", GL_DST_COLOR},
                        {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
                        {"src_color", GL_SRC_COLOR},
                        {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
                        {"src_alpha", GL_SRC_ALPHA},
                        {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
                        {"dst_alpha", GL_DST_ALPHA},
                        {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
                        {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE}};
const Name GENERATIONS[] = {{"object_linear", GL_OBJECT_LINEAR},
                            {"eye_linear", GL_EYE_LINEAR},
                            {"sphere_map", GL_SPHERE_MAP},
                            {"reflection_map", GL_REFLECTION_MAP},
                            {"normal_map", GL_NORMAL_MAP}};

// Searches from the first row and returns a pointer into the static table, or null when the word
// is absent. No row has an empty word, so an empty string gives null too.
template <size_t N> const Name *Lookup(const Name (&table)[N], const std::string &s) {
  for (const Name &n : table)
    if (s == n.name) return &n;
  return nullptr;
}

int Filter(const std::string &s) {
  if (s.empty()) return GL_NEAREST;
  if (const Name *n = Lookup(FILTERS, s)) return n->value;
  qwarn("DShaderLoader: filter arg '%s' unknown", s.c_str());
  return GL_NEAREST;
}

// Takes a copy so that it can trim it: " clamp " is found as "clamp". A string of blanks alone
// becomes empty, which is unknown, so it warns and gives GL_REPEAT.
int Wrap(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
  if (const Name *n = Lookup(WRAPS, s)) return n->value;
  qwarn("DShaderLoader: wrap '%s' unknown (must be repeat, clamp or clamp_to_edge)", s.c_str());
  return GL_REPEAT;
}

// Serves depth and alpha functions alike, so both share the fallback GL_LEQUAL. An empty word
// takes it without a warning, an unknown one with a warning.
int Function(const std::string &s) {
  if (s.empty()) return GL_LEQUAL;
  if (const Name *n = Lookup(FUNCTIONS, s)) return n->value;
  qwarn("DShaderLoader: depth or alphafunc arg '%s' unknown", s.c_str());
  return GL_LEQUAL;
}

int Factor(const std::string &s) {
  if (const Name *n = Lookup(FACTORS, s)) return n->value;
  qwarn("DShaderLoader: blendfunc '%s' unknown", s.c_str());
  return GL_ONE;
}

// Reads keys below one tree: "<tree>.<key>".
class Keys {
public:
  // Borrows the QInfo, which must outlive this object, but keeps its own copy of the tree name.
  Keys(QInfo *info, std::string base) : info_(info), base_(std::move(base)) {}
  std::string Path(const char *key) const { return base_ + "." + key; }
  bool Has(const char *key) const { return info_->PathExists(Path(key).c_str()); }
  int Int(const char *key, int def) const { return info_->GetInt(Path(key).c_str(), def); }
  bool Bool(const char *key, bool def) const { return info_->GetBool(Path(key).c_str(), def); }
  float Float(const char *key, float def) const { return info_->GetFloat(Path(key).c_str(), def); }
  std::string String(const char *key, const char *def = "") const {
    qstring s;
    info_->GetString(Path(key).c_str(), s, def);
    return s.GetCString();
  }
  void Floats(const char *key, float *out, const float *defs) const {
    // Reading into a local array lets out and defs be the same array, which the callers use to
    // keep a colour when its key is absent.
    float v[4];
    info_->GetFloats(Path(key).c_str(), 4, v, defs);
    memcpy(out, v, sizeof v);
  }

private:
  QInfo *info_;
  std::string base_;
};

std::string Words(const std::string &s, std::string *second) {
  char a[256] = "", b[256] = "";
  // The width of 255 leaves room for the terminator in each buffer. "one zero" gives "one" and
  // "zero", and a third word is ignored. For an empty string sscanf returns a negative count, so
  // both results are empty.
  int n = sscanf(s.c_str(), "%255s %255s", a, b);
  if (second) *second = n >= 2 ? b : "";
  return n >= 1 ? a : "";
}

// --- The steps of Parse ----------------------------------------------------------------

// "skin<n>/<prefix><name after shader_>", lower case; false for a tree that
// is no shader.
bool NameShader(const char *treeName, DShader *shader, const char *prefix) {
  if (strncmp(treeName, "shader_", 7) != 0) {
    qwarn("DShaderLoader:Parse(); shader path doesn't start with 'shader_'");
    qwarn("  shader %s%s ignored", prefix ? prefix : "", treeName);
    return false;
  }
  char name[1024];
  DShaderLoader::MakeShaderName(prefix, treeName, name, sizeof name);
  // The cast to uint8_t is needed because tolower is undefined for negative values, which a plain
  // char above 127 can have.
  for (char *c = name; *c; c++) *c = char(tolower(uint8_t(*c)));
  shader->name = name;
  return true;
}

void SetFlag(DShader *shader, uint32_t bit, bool on) {
  if (on)
    shader->shaderFlags |= bit;
  else
    shader->shaderFlags &= ~bit;
}

// Material, fresnel and bounce terms, culling, the flags and the scale.
void ParseShaderKeys(const Keys &k, DShader *shader,
                     DShaderLoader::MaterialResolver materialResolver) {
  if (materialResolver) {
    std::string material = k.String("material");
    // The resolver is called even without a "material" key, and then gets null, so the choice for
    // that case is its own. Without a resolver materialId keeps its value.
    shader->materialId = materialResolver(k.Has("material") ? material.c_str() : nullptr);
  }
  shader->fresnelBias = k.Float("fresnel.bias", 0.15f);
  shader->fresnelScale = k.Float("fresnel.scale", 0.85f);
  shader->fresnelPower = k.Float("fresnel.power", 2.0f);
  shader->bounceAmount = k.Float("bounce_amount", 1.0f);
  shader->bounceAlpha = k.Float("bounce_alpha", 1.0f);
  std::string cull = k.String("cull", "back");
  // Both bits are cleared first because CULL_BACK is among the default flags. "disable" and "none"
  // then leave both off, while an empty or unknown word ends up as back culling.
  shader->shaderFlags &= ~uint32_t(DShader::CULL_BACK | DShader::CULL_FRONT);
  if (cull == "front") {
    shader->shaderFlags |= DShader::CULL_FRONT;
  } else if (cull != "disable" && cull != "none") {
    if (cull != "back" && !cull.empty())
      qwarn("DShaderLoader: cull arg '%s' unknown", cull.c_str());
    shader->shaderFlags |= DShader::CULL_BACK;
  }
  SetFlag(shader, DShader::FOG, k.Int("fog", 1) != 0);
  SetFlag(shader, DShader::TANGENTS, k.Int("tangents", 0) != 0);
  // The next three flags are changed in one direction only: motion blur is on by default and can
  // just be cleared, sky and shadow can just be set. The shader must therefore arrive with its
  // default flags. Shadow casting is not among those, but a missing key counts as 1 and turns it
  // on.
  if (!k.Bool("motion_blur", true)) SetFlag(shader, DShader::MOTION_BLUR, false);
  if (k.Int("sky", 0)) SetFlag(shader, DShader::SKY, true);
  if (k.Int("cast_shadow", 1)) SetFlag(shader, DShader::CAST_SHADOW, true);
  shader->scale = k.Float("scale", 1.0f);
}

// The vertex, fragment and geometry programs, when GPU shaders are on.
void AttachPrograms(const Keys &k, DShader *shader, DGPUShaderManager *programs) {
  // With GPU shaders off or no manager the references stay as they were, which is 0 after a Reset.
  if (!(kzmGetDGlobal()->textureFlags & DGlobal::GPU_SHADERS_ENABLED) || !programs) return;
  // The vertex and fragment programs have standard files for when the key is absent. The geometry
  // program has none and is attached just when a file is named.
  std::string v = k.String("vertex_shader.file", "dyn_standard_v.cg");
  std::string f = k.String("fragment_shader.file", "standard_f.cg");
  std::string gs = k.String("geometry_shader.file");
  if (!v.empty()) shader->vertexShader = programs->AttachVertexShader(v.c_str());
  if (!f.empty()) shader->fragmentShader = programs->AttachFragmentShader(f.c_str());
  if (!gs.empty()) shader->geometryShader = programs->AttachGeometryShader(gs.c_str());
}

// For "shader_car" and 1 this gives "shader_car.layer1".
std::string LayerTree(const char *treeName, int layer) {
  return std::string(treeName) + ".layer" + std::to_string(layer);
}

// "layer0", "layer1", ... as long as they exist, at most MAX_LAYERS.
int CountLayers(QInfo *info, const char *treeName) {
  int count = 0;
  // Stops at the first gap: with layer0 and layer2 but no layer1 the count is 1. A seventh layer
  // is not looked at.
  while (count < DShader::MAX_LAYERS && info->PathExists(LayerTree(treeName, count).c_str()))
    count++;
  return count;
}

// The shader-wide shininess, reflection and colours, which every layer starts from.
void SetLayerDefaults(const Keys &k, DShader *shader) {
  // Without the key the layers keep the shininess they have. The layer count must be known before
  // this step, since it reaches just the counted layers.
  bool hasShininess = k.Has("shininess");
  int shininess = k.Int("shininess", 0);
  float reflect = k.Float("reflect", 1.0f);
  for (int i = 0; i < shader->layerCount; i++) {
    DShaderLayer &l = shader->layers[i];
    if (hasShininess) l.shininess = shininess;
    l.reflect = reflect;
    k.Floats("diffuse", l.diffuse, l.diffuse);
    // Ambient follows the diffuse colour read one line earlier unless the "ambient" key gives its
    // own, so diffuse has to be read first.
    memcpy(l.ambient, l.diffuse, sizeof l.ambient);
    k.Floats("ambient", l.ambient, l.diffuse);
    k.Floats("specular", l.specular, l.specular);
    k.Floats("emission", l.emission, l.emission);
  }
}

void SetLayerFlag(DShaderLayer &l, uint32_t bit, bool on) {
  if (on)
    l.layerFlags |= bit;
  else
    l.layerFlags &= ~bit;
}

// Mipmapping and its level range, filters, compression and caching.
void ParseLayerSampling(const Keys &lk, DShaderLayer &l, bool compression) {
  bool mipmap = lk.Int("mipmap", 1) != 0;
  SetLayerFlag(l, DShaderLayer::MIPMAP, mipmap);
  // Without mipmaps the level range keys are not read and the fields keep their values.
  if (mipmap) {
    l.minLod = lk.Float("mipmap_minlod", 0);
    l.maxLod = lk.Float("mipmap_maxlod", 1000);
    l.lodBias = lk.Float("mipmap_lod_bias", 0);
  }
  l.magFilter = Filter(lk.String("mag_filter", "linear"));
  // The default follows the mipmap switch: a filter that uses mipmap levels would leave a texture
  // without them incomplete.
  l.minFilter = Filter(lk.String("min_filter", mipmap ? "linear_mipmap_linear" : "nearest"));
  // Both switches must be on: a shader with compression off cannot be overruled by a layer that
  // asks for it.
  SetLayerFlag(l, DShaderLayer::COMPRESSION, compression && lk.Bool("compression", true));
  SetLayerFlag(l, DShaderLayer::CACHE, lk.Bool("cache", true));
}

// The blend function: named, as two factors, or taken over from the layer
// before (with programs) or added (without).
void ParseLayerBlend(const Keys &lk, DShader *shader, int i, bool hasPrograms) {
  DShaderLayer &l = shader->layers[i];
  if (lk.Has("blendfunc")) {
    l.layerFlags |= DShaderLayer::BLEND;
    std::string value = lk.String("blendfunc");
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value == "filter") {
      // Multiplies what is already drawn by the layer's colour: 0.5 in the framebuffer under a
      // texel of 0.5 becomes 0.25.
      l.blendSrc = GL_ZERO, l.blendDst = GL_SRC_COLOR;
    } else if (value == "add") {
      l.blendSrc = GL_ONE, l.blendDst = GL_ONE;
    } else if (value == "blend") {
      l.blendSrc = GL_SRC_ALPHA, l.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    } else {
      // Any other value is read as source and destination factor: "src_alpha one" gives
      // GL_SRC_ALPHA and GL_ONE. With a single word just the source changes, the destination
      // stays, and a warning follows.
      std::string second, first = Words(value, &second);
      if (!first.empty()) l.blendSrc = Factor(first);
      if (!second.empty()) l.blendDst = Factor(second);
      if (first.empty() || second.empty())
        qwarn("Bad blendfunc; need source & dest parameter (%s=%s)", lk.Path("blendfunc").c_str(),
              value.c_str());
    }
  } else if (i > 0) {
    // The layer before is complete at this point because Parse handles the layers in rising order.
    // Layer 0 has none before it, so without the key it keeps the factors it came with.
    const DShaderLayer &p = shader->layers[i - 1];
    if (hasPrograms) {
      SetLayerFlag(l, DShaderLayer::BLEND, p.layerFlags & DShaderLayer::BLEND);
      l.blendSrc = p.blendSrc, l.blendDst = p.blendDst;
    } else {
      qwarn("DShaderLoader: %s has no blendfunc for layer %d; implicitly added",
            shader->name.GetCString(), i);
      // Without programs the layer is mixed over the ones below it by its source alpha.
      l.layerFlags |= DShaderLayer::BLEND;
      l.blendSrc = GL_SRC_ALPHA, l.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    }
  }
}

// Depth function (the layer before's by default) and writing, alpha to
// coverage, and the alpha test (the layer before's by default).
void ParseLayerDepthAndAlpha(const Keys &lk, DShader *shader, int i) {
  DShaderLayer &l = shader->layers[i];
  // The depth function carries on from layer to layer: if layer 0 says "equal" and layer 1 says
  // nothing, layer 1 also tests for equal.
  int previousDepth = i > 0 ? shader->layers[i - 1].depthFunc : GL_LEQUAL;
  l.depthFunc = lk.Has("depthfunc") ? Function(lk.String("depthfunc")) : previousDepth;
  // Tests the resulting function and not the key, so a GL_ALWAYS taken from the layer before sets
  // the flag as well. DShader::Compare reads this flag from layer 0.
  if (l.depthFunc == GL_ALWAYS) l.layerFlags |= DShaderLayer::DEPTH_ALWAYS;
  SetLayerFlag(l, DShaderLayer::DEPTH_WRITE, lk.Int("depthwrite", 1) != 0);
  if (lk.Int("alpha_to_coverage", 0)) l.layerFlags |= DShaderLayer::ALPHA_TO_COVERAGE;

  if (!lk.Has("alphafunc")) {
    if (i > 0) {
      l.alphaFunc = shader->layers[i - 1].alphaFunc;
      l.alphaRef = shader->layers[i - 1].alphaRef;
    }
    return;
  }
  std::string value = lk.String("alphafunc"), reference;
  std::string function = Words(value, &reference);
  if (function.empty()) {
    qwarn("Alpha func syntax error (%s)", value.c_str());
    return;
  }
  l.alphaFunc = Function(function);
  // These two give the same answer whatever the alpha is, so a reference in the file is ignored.
  if (l.alphaFunc == GL_ALWAYS || l.alphaFunc == GL_NEVER) {
    l.alphaRef = 0;
  } else if (reference.empty()) {
    qwarn("Alpha func syntax error (%s)", value.c_str());
  } else {
    // Text that is no number reads as 0, and digits count up to the first other character.
    long ref = strtol(reference.c_str(), nullptr, 10);
    if (ref < 0 || ref > 255) {
      qwarn("Alpha reference value (%s) out of range 0..255", reference.c_str());
    } else {
      // Brings the file's 0..255 to GL's 0..1: "greater 128" stores 128 / 255, about 0.502. The
      // test flag is set just here, so a missing or out-of-range reference leaves it alone.
      l.alphaRef = float(ref) / 255.0f;
      l.layerFlags |= DShaderLayer::ALPHA_TEST;
    }
  }
}

// Texture environment, coordinate scales and generation.
void ParseLayerTexCoords(const Keys &lk, DShader *shader, DShaderLayer &l) {
  std::string texenv = lk.String("texenv", "modulate");
  if (texenv == "modulate")
    l.texEnvMode = GL_MODULATE;
  else if (texenv == "replace")
    l.texEnvMode = GL_REPLACE;
  else if (texenv == "blend")
    l.texEnvMode = GL_BLEND;
  else if (texenv == "decal")
    l.texEnvMode = GL_DECAL;
  else {
    qwarn("DShaderLoader: texenv arg '%s' unknown", texenv.c_str());
    l.texEnvMode = GL_MODULATE;
  }
  const char *scaleKeys[4] = {"texscale_s", "texscale_t", "texscale_r", "texscale_q"};
  for (int s = 0; s < 4; s++) l.texScale[s] = lk.Float(scaleKeys[s], 1.0f);
  // The common key wins over the single ones for s, t and r, but not for q: texscale 2 with
  // texscale_s 3 gives 2 for s.
  if (lk.Has("texscale"))
    l.texScale[0] = l.texScale[1] = l.texScale[2] = lk.Float("texscale", 1.0f);
  const char coords[4] = {'s', 't', 'r', 'q'};
  for (int c = 0; c < 4; c++) {
    char key[16];
    snprintf(key, sizeof key, "texgen_%c", coords[c]);
    const Name *gen = Lookup(GENERATIONS, lk.String(key));
    // 0 means no generation. A missing key and an unknown word both end here without a warning.
    l.texGen[c] = gen ? gen->value : 0;
    // OpenGL accepts sphere mapping just for s and t, so for r and q (index 2 and 3) generation is
    // switched off.
    if (l.texGen[c] == GL_SPHERE_MAP && c >= 2) {
      qwarn("Shader %s: sphere_map only allowed for texgen_s and _t", shader->name.GetCString());
      l.texGen[c] = 0;
    }
  }
}

// The layer's own shininess, reflection and colours over the shader's, then
// the global emission offset.
void ParseLayerColours(const Keys &lk, DShaderLayer &l) {
  // The defaults passed here are the layer's current values, which SetLayerDefaults has already
  // filled from the shader-wide keys.
  l.shininess = lk.Int("shininess", l.shininess);
  l.reflect = lk.Float("reflect", l.reflect);
  lk.Floats("diffuse", l.diffuse, l.diffuse);
  lk.Floats("ambient", l.ambient, l.diffuse);
  lk.Floats("specular", l.specular, l.specular);
  lk.Floats("emission", l.emission, l.emission);
  for (int c = 0; c < 4; c++) l.emission[c] += kzmGetDGlobal()->emissionOffset[c];
}

// Sky first, then additive, alpha-tested and blended shaders.
void SetSortKeyFromLayers(DShader *shader) {
  const DShaderLayer &first = shader->layers[0];
  // The first match wins. A layer without a blendfunc still has GL_ONE as its source, so plain
  // solid shaders get 300 too, and an alpha-tested one reaches 500 only with another source
  // factor. With sort_offset 10 that one gets 510, and SetSortKey adds the global base.
  int key = shader->shaderFlags & DShader::SKY            ? 200
            : first.blendSrc == GL_ONE                    ? 300
            : first.layerFlags & DShaderLayer::ALPHA_TEST ? 500
                                                          : 600;
  shader->SetSortKey(shader->sortOffset + key);
}

// A program that needs neighbours marks the shader for the adjacency index form.
void MarkAdjacency(DShader *shader, DGPUShaderManager *programs) {
  if (!programs) return;
  // One program that needs neighbours is enough. A reference of 0 means no program and is skipped.
  for (int ref : {shader->vertexShader, shader->fragmentShader, shader->geometryShader}) {
    DGPUShader *s = ref ? programs->GetGPUShader(ref) : nullptr;
    if (s && s->NeedsAdjacency()) {
      shader->shaderFlags |= DShader::ADJACENCY;
      return;
    }
  }
}

} // namespace

void DShaderLoader::MakeShaderName(const char *prefix, const char *treeName, char *out,
                                   int outSize) {
  // Skips the seven characters of "shader_" without checking them; NameShader does that. With skin
  // 2 and prefix "cars/", "shader_Body" gives "skin2/cars/Body". The case is kept here and a name
  // too long for the buffer is cut.
  const char *rest = strlen(treeName) > 7 ? treeName + 7 : "";
  snprintf(out, size_t(outSize), "skin%d/%s%s", kzmGetDGlobal()->skinNumber, prefix ? prefix : "",
           rest);
}

// Finds the texture for a map name that starts with "$". The result, when not null, comes with a
// reference for the layer: existing textures are attached, while a new one is handed over as
// created.
DTexture *DShaderLoader::SpecialMap(DShader *shader, const char *map) {
  DGlobal *g = kzmGetDGlobal();
  std::string m = map;
  // The live environment map takes precedence for these two names; without one they go to the
  // renderer like the others.
  if ((m == "$cubemap0" || m == "$trackenvmap") && g->liveEnvMap) {
    g->liveEnvMap->Attach();
    return g->liveEnvMap;
  }
  // The renderer's textures (cube maps, mirror) come through the active one.
  DTexture *t = g->renderer ? g->renderer->GetSpecialMap(map) : nullptr;
  if (!t && m == "$mirror" && g->renderer) {
    qdbg("No $mirror texture was created (shader '%s')", shader->name.GetCString());
    // A missing mirror is replaced by a single dark grey pixel, so the layer still has a texture.
    // Other names that can't be resolved give null.
    QBitMap grey(32, 1, 1, 0);
    grey.SetColorAt(0, 0, QColor(50, 50, 50, 255));
    auto *bt = new DBitMapTexture;
    bt->FromBitMap(&grey);
    return bt;
  }
  if (!t) {
    qwarn("DShaderLoader: could not resolve %s (for %s)", map, shader->name.GetCString());
    return nullptr;
  }
  t->Attach();
  return t;
}

DTexture *DShaderLoader::LoadLayerTexture(DShader *shader, int layer, const char *map,
                                          const char *prefix) {
  DGlobal *g = kzmGetDGlobal();
  DShaderLayer &l = shader->layers[layer];
  qstring fileName;
  // A stub texture, when set, stands in for every image file, whatever the map says.
  if (g->stubTexture.IsNotEmpty()) {
    fileName = g->stubTexture.GetCString();
  } else if (!g->texturePath.FindFile(map, fileName)) {
    // When the search path has no such file, the map is tried directly behind the prefix: "cars/"
    // and "body.tga" give "cars/body.tga".
    fileName = prefix ? prefix : "";
    fileName += map;
  }
  bool share = g->flags & DGlobal::SHARE_TEXTURES;
  if (share && g->texturePool) {
    // A pooled texture keeps the filters, mipmaps and compression of the layer that loaded it
    // first; this layer's own are not applied. The lookup doesn't ask for the CACHE flag, which
    // matters just when adding.
    if (DTexture *t = g->texturePool->Find(fileName.GetCString())) {
      t->Attach();
      t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
      return t;
    }
  }
  // The upper-case copy serves only to find ".DDS" in any case; the file is opened under its
  // original name.
  std::string upper = fileName.GetCString();
  for (char &c : upper) c = char(toupper(uint8_t(c)));
  DTexture *t = nullptr;
  if (upper.find(".DDS") != std::string::npos) {
    DDDS dds;
    if (dds.Load(fileName.GetCString())) {
      t = dds.CreateTexture();
      t->SetMinFilter(l.minFilter);
      t->SetMagFilter(l.magFilter);
    } else {
      qwarn("Image '%s' loading failed (not found?) for shader %s", map, shader->name.GetCString());
      // A failed load still gives the layer a texture, made from a stub image. The bitmap belongs
      // to this function and is deleted after use.
      QBitMap *stub = DMakeStubImage(0);
      auto *bt = new DBitMapTexture;
      bt->FromBitMap(stub);
      delete stub;
      t = bt;
    }
  } else {
    bool found = false;
    QBitMap *image = kzmLoadTextureMap(fileName.GetCString(), &found);
    if (!found) qwarn("Image '%s' not found for shader %s", map, shader->name.GetCString());
    bool keyColour = false;
    // Counted now because the image is deleted before the texture can be marked. The test looks at
    // the map name as written, for ".bmp" or ".BMP" but no mixed case.
    if (strstr(map, ".bmp") || strstr(map, ".BMP")) keyColour = image->CountKeyColorPixels() > 0;
    auto *bt = new LayerTexture;
    qstring texName;
    texName = shader->name.GetCString();
    texName += ":";
    texName += fileName.GetCString();
    bt->SetName(texName.GetCString());
    // Mipmaps, filters and compression are set before FromBitMap gets the pixels, which is why
    // Parse reads a layer's sampling keys before its map.
    bt->EnableMipmap(l.layerFlags & DShaderLayer::MIPMAP);
    bt->SetMinFilter(l.minFilter);
    bt->SetMagFilter(l.magFilter);
    if (l.layerFlags & DShaderLayer::COMPRESSION)
      bt->EnableCompression();
    else
      bt->DisableCompression();
    bt->FromBitMap(image);
    delete image;
    if (keyColour) bt->MarkKeyColour();
    t = bt;
  }
  const char *slash = strrchr(map, '/'), *backslash = strrchr(map, '\\');
  // The later of the two separators counts: "cars/body.tga" gives "body.tga", as does
  // "cars\body.tga". This short name replaces the longer one an image texture was given above.
  const char *base = slash > backslash ? slash + 1 : backslash ? backslash + 1 : map;
  t->SetName(base);
  t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
  if (share && (l.layerFlags & DShaderLayer::CACHE) && g->texturePool)
    g->texturePool->Add(fileName.GetCString(), t);
  return t;
}

// Expects a freshly reset shader, because layer textures are assigned without releasing old ones
// and several flags are only ever set. Returns false just for a tree name without "shader_"; by
// then FROM_FILE and a provisional sort key are already set.
bool DShaderLoader::Parse(QInfo *info, const char *treeName, DShader *shader, const char *prefix) {
  shader->shaderFlags |= DShader::FROM_FILE;
  shader->SetSortKey(300);
  if (!NameShader(treeName, shader, prefix)) return false;
  Keys k(info, treeName);
  shader->sortOffset = k.Int("sort_offset", 0);
  bool compression = k.Bool("compression", true);
  ParseShaderKeys(k, shader, materialResolver);
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  AttachPrograms(k, shader, programs);
  shader->layerCount = CountLayers(info, treeName);
  SetLayerDefaults(k, shader);
  // A geometry program alone does not count here, so such a shader's layers are blended as if it
  // had no programs.
  bool hasPrograms = shader->vertexShader || shader->fragmentShader;
  for (int i = 0; i < shader->layerCount; i++) {
    DShaderLayer &l = shader->layers[i];
    std::string layerTree = LayerTree(treeName, i);
    Keys lk(info, layerTree);
    ParseLayerSampling(lk, l, compression);
    // A layer without a map ends the loop, but the sort key is still set and Parse returns true.
    if (!ParseLayerMap(info, layerTree.c_str(), shader, i, prefix)) break;
    const char *wrapKeys[4] = {"wrap_s", "wrap_t", "wrap_r", "wrap_q"};
    for (int w = 0; w < 4; w++) l.wrap[w] = Wrap(lk.String(wrapKeys[w], "repeat"));
    ParseLayerBlend(lk, shader, i, hasPrograms);
    ParseLayerDepthAndAlpha(lk, shader, i);
    ParseLayerTexCoords(lk, shader, l);
    ParseLayerColours(lk, l);
  }
  // Has to wait for the loop, since it looks at layer 0's blend source and alpha test.
  SetSortKeyFromLayers(shader);
  MarkAdjacency(shader, programs);
  return true;
}

bool DShaderLoader::ParseLayerMap(QInfo *info, const char *layerTree, DShader *shader, int layer,
                                  const char *prefix) {
  Keys lk(info, layerTree);
  DShaderLayer &l = shader->layers[layer];
  std::string map = lk.String("map");
  if (map.empty()) {
    if (layer == 0)
      qwarn("Shader %s: no layers defined (need layer0.map)", shader->name.GetCString());
    return false;
  }
  // Special maps are not loaded from a file, so "mode" and "pbo" are not read for them. The layer
  // is accepted even when the map could not be resolved and the texture is null.
  if (map[0] == '$') {
    l.texture = SpecialMap(shader, map.c_str());
    return true;
  }
  std::string mode = lk.String("mode", "srgb");
  if (mode != "srgb" && mode != "linear")
    qwarn("%s: %s unrecognized ('%s'; use srgb or linear)", shader->name.GetCString(),
          lk.Path("mode").c_str(), mode.c_str());
  DGlobal *g = kzmGetDGlobal();
  // The setting is global and meant for this one load; afterwards it goes to 1, whatever it was
  // before. An unknown mode has been warned about and counts as srgb here.
  g->linearColor = mode == "linear" ? 1 : 0;
  l.texture = LoadLayerTexture(shader, layer, map.c_str(), prefix);
  g->linearColor = 1;
  // Without the key the texture keeps its own pixel buffer setting. A pooled texture is changed
  // for its other users too.
  if (lk.Has("pbo") && l.texture) {
    if (lk.Bool("pbo", false))
      l.texture->EnablePbo();
    else
      l.texture->DisablePbo();
  }
  return true;
}
