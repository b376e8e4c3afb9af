// Shaders made from model materials, and the draw order by texture.
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dshader.h"
#include "kzm/shader/tests/shadertest.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

namespace {

// Fixture whose sources point at its own colour arrays, so one set of values serves the whole
// test. Textures are counted by reference: MakeTexture hands out one reference, and a matching
// Drop has to give it back.
class MaterialShader : public shadertest::ShaderTest {
protected:
  DTexture *MakeTexture(const char *name) {
    QBitMap image(32, 2, 2, 0);
    auto *t = new DBitMapTexture(&image); // created: one reference, ours
    t->SetName(name);
    return t;
  }
  static void Drop(DTexture *t) {
    // Deletes only when Detach reports true, so a shader still holding the texture keeps it alive.
    if (t->Detach()) delete t;
  }
  float ambient_[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float diffuse_[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  float specular_[4] = {0.9f, 1.0f, 0.0f, 1.0f};
  float emission_[4] = {0.2f, 0, 0, 1};
  DShaderMaterialSource Source(DTexture *t, bool transparent, int creationFlags = 0) {
    DShaderMaterialSource m;
    m.texture = t;
    m.transparent = transparent;
    m.creationFlags = creationFlags;
    m.ambient = ambient_, m.diffuse = diffuse_, m.specular = specular_, m.emission = emission_;
    // The fraction shows that shininess is cut to an integer, not rounded: 12.9 is expected as 12,
    // not 13.
    m.shininess = 12.9f;
    return m;
  }
};

TEST_F(MaterialShader, OpaqueAndTransparentLayers) {
  DGlobal *g = kzmGetDGlobal();
  // Added to red, green and blue but not alpha: 0.2 + 0.1 gives 0.3, 0 + 0.1 gives 0.1, and alpha
  // stays 1.
  g->emissionOffset[0] = g->emissionOffset[1] = g->emissionOffset[2] = 0.1f;
  // The expected keys are this base plus 300 for opaque and 600 for transparent, hence 1300 and
  // 1600.
  g->sortBase = 1000;
  DTexture *t = MakeTexture("road.tga");
  struct Case {
    bool transparent;
    uint32_t blend, depthWrite;
    int src, dst, sortKey;
  } cases[] = {
      {false, 0, DShaderLayer::DEPTH_WRITE, GL_ONE, GL_ZERO, 1300},
      {true, DShaderLayer::BLEND, 0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 1600},
  };
  for (const Case &c : cases) {
    // Declared inside the loop so that each pass ends with the shader's destruction, which the
    // count of 1 after the loop relies on.
    DShader s;
    s.CreateFromMaterial(Source(t, c.transparent));
    const DShaderLayer &l = s.layers[0];
    EXPECT_EQ(s.layerCount, 1);
    EXPECT_STREQ(s.name.GetCString(), "road.tga");
    EXPECT_EQ(s.sortKey, c.sortKey);
    EXPECT_EQ(l.layerFlags & DShaderLayer::BLEND, c.blend);
    EXPECT_EQ(l.layerFlags & DShaderLayer::DEPTH_WRITE, c.depthWrite);
    EXPECT_EQ(l.blendSrc, c.src);
    EXPECT_EQ(l.blendDst, c.dst);
    EXPECT_EQ(l.texEnvMode, GL_MODULATE);
    EXPECT_EQ(l.texture, t);
    EXPECT_EQ(t->GetRefCount(), 2); // ours and the layer's
    EXPECT_FLOAT_EQ(l.emission[0], 0.3f);
    EXPECT_FLOAT_EQ(l.emission[1], 0.1f);
    EXPECT_FLOAT_EQ(l.emission[2], 0.1f);
    EXPECT_FLOAT_EQ(l.emission[3], 1.0f);
    EXPECT_FLOAT_EQ(l.diffuse[2], 0.7f);
    EXPECT_FLOAT_EQ(l.specular[1], 1.0f);
    EXPECT_EQ(l.shininess, 12);
  }
  EXPECT_EQ(t->GetRefCount(), 1); // every shader gave its reference back
  Drop(t);
  g->sortBase = 0;
}

TEST_F(MaterialShader, EnvironmentLayerOnlyWithDefaultMap) {
  DGlobal *g = kzmGetDGlobal();
  DTexture *t = MakeTexture("body.tga");
  DShader plain;
  plain.CreateFromMaterial(Source(t, false, 1)); // no default map yet
  EXPECT_EQ(plain.layerCount, 1);

  DTexture *env = MakeTexture("env.tga");
  // The global default takes no counted reference: env stands at 2 with the layer alive, and at 1
  // once s is gone although it is still the default.
  g->SetDefaultEnvMap(env);
  {
    DShader s;
    s.CreateFromMaterial(Source(t, false, 0));
    EXPECT_EQ(s.layerCount, 1);
    s.CreateFromMaterial(Source(t, false, 1)); // again on the same shader
    // ASSERT rather than EXPECT, because layers[1] is read next.
    ASSERT_EQ(s.layerCount, 2);
    EXPECT_EQ(t->GetRefCount(), 3); // ours, plain's, s's (the first layer 0 given back)
    const DShaderLayer &e = s.layers[1];
    EXPECT_EQ(e.texture, env);
    EXPECT_EQ(env->GetRefCount(), 2);
    EXPECT_EQ(e.texGen[0], GL_SPHERE_MAP);
    EXPECT_EQ(e.texGen[1], GL_SPHERE_MAP);
    EXPECT_EQ(e.texGen[2], 0);
    EXPECT_TRUE(e.layerFlags & DShaderLayer::BLEND);
    EXPECT_FALSE(e.layerFlags & DShaderLayer::DEPTH_WRITE);
    EXPECT_EQ(e.blendSrc, GL_SRC_ALPHA);
    EXPECT_EQ(e.shininess, s.layers[0].shininess);
    EXPECT_FLOAT_EQ(e.diffuse[0], 0.5f);
    // The plain opaque key, 0 + 300: the added blended layer does not move the shader to 600.
    EXPECT_EQ(s.sortKey, 300);
  }
  EXPECT_EQ(env->GetRefCount(), 1);
  // Cleared before Drop deletes env, or the global would keep a dangling pointer.
  g->SetDefaultEnvMap(nullptr);
  Drop(env);
  // plain lives to the end of the test and still holds t, so it must let go before Drop can
  // release the last reference.
  plain.Reset();
  Drop(t);
}

TEST_F(MaterialShader, NoTextureLeavesAnEmptyShader) {
  vtest::MessageCapture cap;
  DShader s;
  s.CreateFromMaterial(Source(nullptr, false));
  EXPECT_EQ(s.layerCount, 0);
  EXPECT_TRUE(cap.contains("DShader:CreateFromMaterial(); need a texture"));
  EXPECT_STREQ(s.name.GetCString(), "<shader>");
}

// Sorting needs both directions of the last rule to agree.
TEST_F(MaterialShader, TextureOrderIsAntisymmetric) {
  DTexture *t1 = MakeTexture("a"), *t2 = MakeTexture("b");
  ASSERT_NE(t1->GetTextureID(), t2->GetTextureID());
  // GL promises no order for texture names, so the test finds the lower one itself.
  DTexture *low = t1->GetTextureID() < t2->GetTextureID() ? t1 : t2;
  DTexture *high = low == t1 ? t2 : t1;
  DShader a, b;
  a.CreateFromMaterial(Source(low, false));
  b.CreateFromMaterial(Source(high, false));
  EXPECT_EQ(a.Compare(&b), 1);
  EXPECT_EQ(b.Compare(&a), -1);
  EXPECT_EQ(a.Compare(&a), 0);
  // A blended shader is not ordered by texture.
  DShader c, d;
  c.CreateFromMaterial(Source(low, true));
  d.CreateFromMaterial(Source(high, true));
  EXPECT_EQ(c.Compare(&d), 0);
  EXPECT_EQ(d.Compare(&c), 0);
  // The shaders outlive the Drop calls below, so their references go back first.
  a.Reset(), b.Reset(), c.Reset(), d.Reset();
  Drop(t1);
  Drop(t2);
}

} // namespace
