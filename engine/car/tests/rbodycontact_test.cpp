// Dents in the sample coupe's paint: a knock on its side paints a round
// dent into the damageable texture's pixels, which reach the graphics card
// only in the car's per-frame step and are read back from it; a texel
// already at 255 stops a dent; a dent wider than the texture stays inside
// it; the slaves hear of painted dents only.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rmodel.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/testing/rtesthost.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

int forwarded = 0;

class DentTest : public CarTest {
protected:
  std::string Settings() override { return "textures.enable=1\n"; }
  void SetUp() override {
    CarTest::SetUp();
    forwarded = 0;
    UseScene(&dentScene_.emplace());
    // The car's shader file, loaded as the car's graphics load it: before
    // the models, with the car's folder and the renderer's on the path.
    DGlobal *g = kzmGetDGlobal();
    g->texturePath.Clear();
    g->texturePath.Add("data/cars/coupe");
    g->texturePath.Add(RTestHost::GetShaderPath()); // the renderer's programs
    ASSERT_TRUE(RTestHost::GetWorldScene()->LoadShaders("data/cars/coupe/car.shd"));
    g->texturePath.Clear();
    car_ = new RCar("coupe", 0);
    cars.push_back(car_);
    ASSERT_TRUE(car_->Load());
    const DMaterial *paint =
        static_cast<const DMaterial *>(car_->body->modelBody->geode->GetMaterial(0));
    ASSERT_NE(paint->GetShader(), nullptr);
    texture_ = paint->GetShader()->layers[0].texture;
    ASSERT_NE(texture_, nullptr);
    ASSERT_TRUE(texture_->GetFlags() & DTexture::PBO_ACTIVE) << "the paint is not damageable";
    ASSERT_EQ(texture_->GetBytesPerPixel(), 4);
  }
  // A knock at 2 m/s on the car's left flank (body x 0.88), from outside.
  void Knock() {
    RPhysMatContact c;
    c.body0 = car_->body;
    c.normalSpeed = 2;
    c.position.Set(0.88f, 0.1f, 0);
    c.normal.Set(-1, 0, 0);
    car_->body->OnContact(0, &c);
  }
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> pixels(size_t(texture_->GetWidth()) * texture_->GetHeight() * 4);
    texture_->Select();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  RCar *car_ = nullptr;
  DTexture *texture_ = nullptr;
  // Every dent is counted as sent to the slaves.
  class DentScene : public Scene {
  public:
    void ForwardCarTexDamage(RCar *, float, const DVector3 &, const DVector3 &) override {
      forwarded++;
    }
  };
  std::optional<DentScene> dentScene_;
};

TEST_F(DentTest, AKnockDentsThePaintAndTheCardGetsItInTheFrameStep) {
  const int w = texture_->GetWidth(), h = texture_->GetHeight();
  Knock();
  EXPECT_FLOAT_EQ(car_->damage->element->damage, 0.2f);
  ASSERT_EQ(forwarded, 1);
  // The dent: its deepest texel 0.6 x 0.2 x 255 above the paint's 150.
  const uint8_t *memory = texture_->GetPboData();
  int centre = 0;
  for (int i = 0; i < w * h; i++)
    if (memory[4 * i] > memory[4 * centre]) centre = i;
  EXPECT_EQ(memory[4 * centre], 150 + 30);
  const int cx = centre % w, cy = centre / w;
  const int far = cy * w + (cx + 5 < w ? cx + 5 : cx - 5); // beyond the radius of 4
  EXPECT_EQ(memory[4 * far], 150);
  EXPECT_EQ(memory[4 * centre + 1], 20); // only the first byte changes

  // The card still shows the paint until the frame's step uploads it.
  EXPECT_EQ(ReadBack()[4 * centre], 150);
  car_->body->PostStep();
  std::vector<uint8_t> card = ReadBack();
  EXPECT_EQ(card[4 * centre], 180);
  EXPECT_EQ(card[4 * far], 150);
  EXPECT_EQ(car_->body->damagedTextureCount, 0);

  // A texel already at 255 stops the next dent there: nothing painted or sent.
  texture_->GetPboData()[4 * centre] = 255;
  const uint8_t beside = texture_->GetPboData()[4 * (centre + 1)];
  Knock();
  EXPECT_EQ(texture_->GetPboData()[4 * centre], 255);
  EXPECT_EQ(texture_->GetPboData()[4 * (centre + 1)], beside);
  EXPECT_EQ(forwarded, 1);
}

// A paint layer whose texture is the shader's alone (a file of its own,
// not kept for sharing) dented, then another coupe loaded before the frame's step: the
// shaders load again, the texture that was dented goes and a fresh one
// takes its place. The step uploads nothing through the one that went; the
// fresh paint shows, and the next dent reaches it and the card.
TEST_F(DentTest, ACarOfTheSameModelLoadingBeforeTheUploadLeavesTheDentBehind) {
  std::filesystem::copy_file("data/cars/coupe/paint.tga", "data/cars/coupe/own_paint.tga");
  host_->WriteFile("data/cars/coupe/car.shd",
                   "shader_paint\n{\n  layer0\n  {\n    map=own_paint.tga\n    compression=0\n"
                   "    pbo=1\n    cache=0\n  }\n}\n");
  DGlobal *g = kzmGetDGlobal();
  auto loadShaders = [&] {
    g->texturePath.Clear();
    g->texturePath.Add("data/cars/coupe");
    g->texturePath.Add(RTestHost::GetShaderPath());
    ASSERT_TRUE(RTestHost::GetWorldScene()->LoadShaders("data/cars/coupe/car.shd"));
    g->texturePath.Clear();
  };
  const DShaderLayer &layer =
      static_cast<const DMaterial *>(car_->body->modelBody->geode->GetMaterial(0))
          ->GetShader()
          ->layers[0];
  loadShaders();
  texture_ = layer.texture;
  ASSERT_EQ(texture_->GetRefCount(), 1) << "the shader's alone";
  Knock();
  ASSERT_EQ(car_->body->damagedTextureCount, 1);
  loadShaders();
  RCar *second = new RCar("coupe", 0);
  cars.push_back(second);
  ASSERT_TRUE(second->Load());
  texture_ = layer.texture;
  ASSERT_TRUE(texture_->GetFlags() & DTexture::PBO_ACTIVE);
  car_->body->PostStep();
  EXPECT_EQ(car_->body->damagedTextureCount, 0);
  // The paint is 150 or so; a dent's deepest texel 30 above it.
  auto deepest = [&] {
    const std::vector<uint8_t> card = ReadBack();
    int most = 0;
    for (size_t i = 0; i < card.size(); i += 4) most = std::max(most, int(card[i]));
    return most;
  };
  EXPECT_LT(deepest(), 160) << "the fresh paint, as loaded";
  Knock();
  car_->body->PostStep();
  EXPECT_GE(deepest(), 175);
}

TEST_F(DentTest, ADentWiderThanTheTextureStaysInsideIt) {
  // Radius 20 x 5 = 100 pixels on a 64-pixel texture: every texel in reach,
  // none beyond the buffer (the address checker watches).
  const DVector3 origin(1.38f, 0.1f, 0), direction(-1, 0, 0);
  ASSERT_TRUE(car_->body->DamageTexture(5, origin, direction));
  const uint8_t *memory = texture_->GetPboData();
  const int last = texture_->GetWidth() * texture_->GetHeight() - 1;
  EXPECT_GT(memory[0], 150);
  EXPECT_GT(memory[4 * last], 150);
  // A ray that misses the model paints nothing.
  EXPECT_FALSE(car_->body->DamageTexture(1, DVector3(5, 0.1f, 0), DVector3(1, 0, 0)));
}

// A downloaded car's figures can be anything: a dent of any size stays
// inside the texture, and no figure breaks the knock.
TEST_F(DentTest, AnyFiguresOfACarFileKeepTheDentInsideTheTexture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char *name;
    float dent, radius, uv;
  } cases[] = {
      {"a radius beyond an int", 0.6f, 1e30f, 0},
      {"a dent beyond an int", 1e30f, 20, 0},
      {"texture coordinates beyond an int", 0.6f, 20, 1e30f},
      {"no number at all", nan, nan, nan},
  };
  const DVector3 origin(1.38f, 0.1f, 0), direction(-1, 0, 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    car_->body->dentFactor = c.dent;
    car_->body->radiusFactor = c.radius;
    car_->body->uvRandomness = c.uv;
    car_->body->DamageTexture(5, origin, direction);
    car_->body->DamageTexture(0.01f, origin, direction);
  }
  // A smallest radius beyond an int, read from the car's file, paints no dent.
  std::ifstream in("data/cars/coupe/car.ini");
  std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = ini.find("radius_min=1");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 12, "radius_min=1e30");
  host_->WriteFile("data/cars/coupe/car.ini", ini);
  RCar *big = new RCar("coupe", 0);
  cars.push_back(big);
  ASSERT_TRUE(big->Load());
  EXPECT_EQ(big->body->radiusMin, 1 << 20);
}

} // namespace
