/*
 * Checks how trees of a shader description file become DShader objects, including the fallback and
 * warning for bad values. A fixture writes one small image and one text with several trees to a
 * temporary folder, and each test parses trees by name and inspects the flags, layers, sort key
 * and captured messages. GPU programs are switched off by default, which changes how later layers
 * get their blending. Textures come from a shared pool, so their reference counts depend on which
 * parsed shaders are still alive.
 */
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/shader/dshader.h"
#include "kzm/shader/dshaderloader.h"
#include "kzm/shader/tests/shadertest.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <memory>

namespace {

// Each tree mixes valid keys with deliberate errors: a sphere_map on texgen_r, an alpha reference
// of 300, a one-word blendfunc, and unknown cull and texenv words. The spaces around clamp_to_edge
// check that values are trimmed. "other" lacks the shader_ prefix and must be refused.
const char *SHD = "shader_Road\n"
                  "{\n"
                  "  cull=none\n"
                  "  fog=0\n"
                  "  sort_offset=5\n"
                  "  diffuse=0.5 0.5 0.5 1\n"
                  "  layer0\n"
                  "  {\n"
                  "    map=road.tga\n"
                  "    alphafunc=gequal 128\n"
                  "    texgen_s=sphere_map\n"
                  "    texgen_r=sphere_map\n"
                  "    texgen_t=eye_linear\n"
                  "    wrap_s= clamp_to_edge \n"
                  "    mag_filter=nearest\n"
                  "    texenv=decal\n"
                  "  }\n"
                  "  layer1\n"
                  "  {\n"
                  "    map=road.tga\n"
                  "    alphafunc=gequal 300\n"
                  "  }\n"
                  "}\n"
                  "shader_glass\n"
                  "{\n"
                  "  cull=front\n"
                  "  layer0\n"
                  "  {\n"
                  "    map=road.tga\n"
                  "    blendfunc=src_alpha one\n"
                  "    depthfunc=always\n"
                  "    texscale=2\n"
                  "  }\n"
                  "  layer1\n"
                  "  {\n"
                  "    map=road.tga\n"
                  "    blendfunc=src_alpha\n"
                  "    texenv=shiny\n"
                  "  }\n"
                  "}\n"
                  "shader_sky\n"
                  "{\n"
                  "  sky=1\n"
                  "  cull=sideways\n"
                  "  layer0\n"
                  "  {\n"
                  "    map=missing.tga\n"
                  "    blendfunc=add\n"
                  "  }\n"
                  "}\n"
                  "shader_empty\n"
                  "{\n"
                  "  layer0\n"
                  "  {\n"
                  "  }\n"
                  "}\n"
                  "other\n"
                  "{\n"
                  "}\n";

class ShaderFile : public shadertest::ShaderTest {
protected:
  void SetUp() override {
    shadertest::ShaderTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the GL context is used.
    if (IsSkipped() || HasFatalFailure()) return;
    QBitMap image(32, 4, 4, 0);
    ASSERT_TRUE(image.WriteTGA(dir_.file("road.tga").c_str(), QBitMap::TGA_32));
    Write("t.shd", SHD);
    // With programs off, a later layer without a blendfunc gets implicit blending and no shader
    // sources are needed; ProgramsOnlyWhenEnabled sets the flag again.
    kzmGetDGlobal()->textureFlags &= ~uint32_t(DGlobal::GPU_SHADERS_ENABLED);
    info_ = std::make_unique<QInfo>(dir_.file("t.shd").c_str());
    // The prefix is joined directly to the map and shader names, so it must bring its own trailing
    // slash.
    prefix_ = dir_.path() + "/";
  }
  // Returns the shader even when parsing fails, so a caller can look at what was filled in; expect
  // is the result that Parse should give.
  std::unique_ptr<DShader> Parse(const char *tree, bool expect = true) {
    auto s = std::make_unique<DShader>();
    EXPECT_EQ(loader_.Parse(info_.get(), tree, s.get(), prefix_.c_str()), expect) << tree;
    return s;
  }
  DShaderLoader loader_;
  std::unique_ptr<QInfo> info_;
  std::string prefix_;
};

TEST_F(ShaderFile, LayersFlagsAndSortKeys) {
  vtest::MessageCapture messages;
  auto road = Parse("shader_Road");
  // The name is "skin0/", the prefix and the tree name without "shader_". The folder part is
  // lower-cased too, so the expected string has to be lowered as a whole.
  std::string lower = "skin0/" + prefix_ + "road"; // the whole name lower-cased
  for (char &c : lower) c = char(tolower(c));
  EXPECT_EQ(std::string(road->name.GetCString()), lower);
  EXPECT_EQ(road->layerCount, 2);
  EXPECT_EQ(road->shaderFlags & (DShader::CULL_BACK | DShader::CULL_FRONT), 0u);
  EXPECT_FALSE(road->shaderFlags & DShader::FOG);
  EXPECT_TRUE(road->shaderFlags & DShader::FROM_FILE);
  const DShaderLayer &r0 = road->layers[0], &r1 = road->layers[1];
  EXPECT_EQ(r0.alphaFunc, GL_GEQUAL);
  EXPECT_FLOAT_EQ(r0.alphaRef, 128.0f / 255);
  EXPECT_TRUE(r0.layerFlags & DShaderLayer::ALPHA_TEST);
  EXPECT_EQ(r0.texGen[0], GL_SPHERE_MAP);
  EXPECT_EQ(r0.texGen[1], GL_EYE_LINEAR);
  // The refused sphere_map leaves texgen_r off; the s and t settings around it are unaffected.
  EXPECT_EQ(r0.texGen[2], 0);
  EXPECT_EQ(r0.wrap[0], GL_CLAMP_TO_EDGE);
  EXPECT_EQ(r0.magFilter, GL_NEAREST);
  EXPECT_EQ(r0.minFilter, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(r0.texEnvMode, GL_DECAL);
  // The layer gives no colours of its own: the shader-wide diffuse reaches it, and ambient, which
  // is not given either, follows diffuse.
  EXPECT_FLOAT_EQ(r0.diffuse[0], 0.5f);
  EXPECT_FLOAT_EQ(r0.ambient[0], 0.5f);
  EXPECT_EQ(r0.blendSrc, GL_ONE);
  EXPECT_FALSE(r0.layerFlags & DShaderLayer::BLEND);
  // Layer 1: out-of-range reference, implicit blending without programs.
  EXPECT_EQ(r1.alphaFunc, GL_GEQUAL);
  // A reference of 300 keeps the comparison function but leaves the test disabled, so the layer
  // draws without alpha testing.
  EXPECT_FALSE(r1.layerFlags & DShaderLayer::ALPHA_TEST);
  EXPECT_EQ(r1.blendSrc, GL_SRC_ALPHA);
  EXPECT_EQ(r1.blendDst, GL_ONE_MINUS_SRC_ALPHA);
  // The base key comes from layer 0 alone: opaque gives 300 and sort_offset adds 5. The blending
  // added to layer 1 doesn't raise it to the 600 of a blended shader.
  EXPECT_EQ(road->sortKey, 5 + 300); // layer 0 blends GL_ONE
  // The shared map is loaded once.
  ASSERT_TRUE(r0.texture);
  EXPECT_EQ(r0.texture, r1.texture);
  EXPECT_EQ(r0.texture->GetRefCount(), 2);
  EXPECT_STREQ(r0.texture->GetName(), "road.tga");
  // The first two literals have no comma between them and join into "Shader skin0/", so four texts
  // are looked for.
  for (const char *text : {"Shader "
                           "skin0/",
                           "sphere_map only allowed for texgen_s and _t",
                           "Alpha reference value (300) out of range 0..255",
                           "has no blendfunc for layer 1; implicitly added"})
    EXPECT_TRUE(messages.contains(text)) << text << "\n" << messages.all();

  // Cleared so that the texts checked below can only come from this parse.
  messages.clear();
  auto glass = Parse("shader_glass");
  EXPECT_EQ(glass->shaderFlags & DShader::CULL_FRONT, uint32_t(DShader::CULL_FRONT));
  EXPECT_EQ(glass->layers[0].blendSrc, GL_SRC_ALPHA);
  EXPECT_EQ(glass->layers[0].blendDst, GL_ONE);
  EXPECT_TRUE(glass->layers[0].layerFlags & DShaderLayer::DEPTH_ALWAYS);
  // The single number in texscale=2 reaches the third component, while the fourth stays 1.
  EXPECT_FLOAT_EQ(glass->layers[0].texScale[2], 2);
  EXPECT_FLOAT_EQ(glass->layers[0].texScale[3], 1);
  EXPECT_EQ(glass->layers[1].blendSrc, GL_SRC_ALPHA); // single word: source kept, dest stays
  EXPECT_EQ(glass->layers[1].blendDst, GL_ZERO);
  // Layer 1 has no depthfunc and inherits GL_ALWAYS from layer 0. Its unknown texenv word, in
  // contrast, falls back to GL_MODULATE.
  EXPECT_EQ(glass->layers[1].depthFunc, GL_ALWAYS); // the previous layer's
  EXPECT_EQ(glass->layers[1].texEnvMode, GL_MODULATE);
  EXPECT_EQ(glass->sortKey, 600);
  EXPECT_TRUE(messages.contains("Bad blendfunc; need source & dest parameter"));
  EXPECT_TRUE(messages.contains("DShaderLoader: texenv arg 'shiny' unknown"));
  EXPECT_EQ(glass->layers[0].texture, road->layers[0].texture); // from the pool
  // Two layers of road and two of glass hold the one pooled texture. This relies on road still
  // being in scope.
  EXPECT_EQ(road->layers[0].texture->GetRefCount(), 4);

  messages.clear();
  // The base must be set before parsing, as it is added when the key is computed: the sky tree's
  // own 200 becomes 1200. That 200 sorts it apart from opaque (300) and blended (600) shaders.
  kzmGetDGlobal()->sortBase = 1000;
  auto sky = Parse("shader_sky");
  EXPECT_EQ(sky->sortKey, 1000 + 200);
  EXPECT_TRUE(sky->shaderFlags & DShader::SKY);
  EXPECT_TRUE(sky->shaderFlags & DShader::CULL_BACK);
  EXPECT_TRUE(messages.contains("DShaderLoader: cull arg 'sideways' unknown"));
  EXPECT_TRUE(messages.contains("Image 'missing.tga' not found for shader"));
  ASSERT_TRUE(sky->layers[0].texture); // the stub
  kzmGetDGlobal()->sortBase = 0;

  messages.clear();
  // A tree without any map still parses successfully and keeps one layer, but its texture is null,
  // so users of a layer must allow for that.
  auto empty = Parse("shader_empty");
  EXPECT_EQ(empty->layerCount, 1);
  EXPECT_EQ(empty->layers[0].texture, nullptr);
  EXPECT_TRUE(messages.contains("no layers defined (need layer0.map)"));
  messages.clear();
  Parse("other", false);
  EXPECT_TRUE(messages.contains("DShaderLoader:Parse(); shader path doesn't start with 'shader_'"));
}

TEST_F(ShaderFile, ProgramsOnlyWhenEnabled) {
  auto plain = Parse("shader_glass");
  EXPECT_EQ(plain->vertexShader, 0);
  kzmGetDGlobal()->textureFlags |= DGlobal::GPU_SHADERS_ENABLED;
  kzmGetDGlobal()->shaderPath->Add(shadertest::ShippedFolder("shaders").c_str());
  // The tree names no programs, so the non-zero references show that defaults are attached once
  // the flag is set. They are found through the shaderPath entry added just above.
  auto withPrograms = Parse("shader_Road");
  EXPECT_NE(withPrograms->vertexShader, 0);
  EXPECT_NE(withPrograms->fragmentShader, 0);
  // With programs a later layer takes the previous layer's blending silently.
  EXPECT_FALSE(withPrograms->layers[1].layerFlags & DShaderLayer::BLEND);
  // Reset clears both references and puts the flags back to the defaults, dropping what the file
  // had set, such as cull=none.
  withPrograms->Reset();
  EXPECT_EQ(withPrograms->vertexShader, 0);
  EXPECT_EQ(withPrograms->shaderFlags, uint32_t(DShader::DEFAULT_FLAGS));
}

TEST_F(ShaderFile, CompareOrdersDrawing) {
  DShader a, b;
  a.sortKey = 300, b.sortKey = 600;
  // The sign runs opposite to strcmp: the smaller key gives 1, so 300 against 600 is 1 and the
  // reverse is -1.
  EXPECT_EQ(a.Compare(&b), 1);
  EXPECT_EQ(b.Compare(&a), -1);
  b.sortKey = 300;
  // With equal keys the source blend factor of layer 0 decides; when that matches as well, the
  // result is 0.
  b.layers[0].blendSrc = GL_SRC_ALPHA;
  EXPECT_EQ(a.Compare(&b), 1); // opaque before blended
  b.layers[0].blendSrc = GL_ONE;
  EXPECT_EQ(a.Compare(&b), 0);
  kzmGetDGlobal()->sortBase = 1000;
  // SetSortKey adds the global base and returns the sum, 500 + 1000. The keys assigned directly
  // above bypass it.
  EXPECT_EQ(a.SetSortKey(500), 1500);
  kzmGetDGlobal()->sortBase = 0;
}

} // namespace
