// A frame of the shipped coupe read back from a real window, painted by its
// shader file under a daylight sun: the body, the four wheels and the shadow
// under it are where the car stands; and the name plate's texture, whose
// opacity is the painted text's brightness.
#include "frame.h"

#include "engine/testing/rscopedvalue.h"

namespace {

class FrameTest : public FrameFixture {
protected:
  std::string MoreSettings() override { return "graphics.show_names=1\ntextures.enable=1\n"; }
};

TEST_F(FrameTest, TheCarIsDrawnWhereItStands) {
  const DVector3 at(3, 0.6f, -2);
  RCar *car = Coupe(at);
  car->PostStep();
  ASSERT_TRUE(car->body->modelBody->IsLoaded());
  ASSERT_TRUE(car->wheel[0]->model[0] && car->wheel[0]->model[0]->IsLoaded());

  // From the side, level with the wheels: the body over them.
  Paint(at + DVector3(12, 0.3f, 0), at + DVector3(0, -0.3f, 0));
  EXPECT_TRUE(Red(Pixel(at + DVector3(0, 0.3f, 0)))) << "the body";
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, 2.5f, 0)))) << "above the roof";
  for (int i = 0; i < 4; i += 2) {
    const DVector3 c = car->body->ConvertBodyToWorldPos(car->wheel[i]->centre);
    EXPECT_TRUE(Dark(Pixel(c - DVector3(0, 0.15f, 0)))) << "wheel " << i;
  }
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, -0.45f, 0))))
      << "between the wheels, below the body";

  // From above: the shadow is wider than the body, so it shows beside it.
  Paint(at + DVector3(0, 15, 6), at);
  EXPECT_TRUE(Red(Pixel(at + DVector3(0, 0.5f, 0)))) << "the roof";
  const DVector3 beside = DVector3(at.x + 1.0f, 0, at.z);
  EXPECT_TRUE(Dark(Pixel(beside)) || !Background(Pixel(beside))) << "the shadow beside the body";
  EXPECT_TRUE(Background(Pixel(DVector3(at.x + 1.5f, 0, at.z)))) << "beyond the shadow";

  // Moved, the car is drawn where it went.
  const DVector3 moved = at + DVector3(0, 0, 6);
  Place(car, moved);
  car->PostStep();
  Paint(moved + DVector3(0, 15, 6), moved);
  EXPECT_TRUE(Red(Pixel(moved + DVector3(0, 0.5f, 0))));
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, 0.5f, 0))));
}

TEST_F(FrameTest, TheNamePlatesOpacityIsItsText) {
  RCar *car = Coupe(DVector3(0, 0.6f, 0));
  // A font of readable size, as the vkPaintText tests make it.
  DTexFont font;
  const std::string fontFile = host_->Path("plate.font");
  ASSERT_TRUE(font.Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, 256, 256, 32, 127,
                          fontFile.c_str(), 1, 1));
  ASSERT_TRUE(font.Load(fontFile.c_str()));
  {
    RScopedValue keepFont(RCTX->textFont, &font);
    car->SetNameTexture("Fast_Eddie");
    EXPECT_STREQ(car->nameText.GetCString(), "Fast Eddie");
    ASSERT_NE(car->nameTexture, nullptr);
    const int w = car->nameTexture->GetWidth(), h = car->nameTexture->GetHeight();
    std::vector<uint8_t> p(size_t(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, car->nameTexture->GetTextureID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    // The texture may be stored compressed: alpha follows the red channel
    // closely, not exactly.
    int opaque = 0, clear = 0, apart = 0;
    for (size_t i = 0; i < p.size(); i += 4) {
      apart += std::abs(p[i + 3] - p[i]) > 48;
      opaque += p[i + 3] > 200;
      clear += p[i + 3] < 16;
    }
    EXPECT_LT(apart, w * h / 200);
    EXPECT_GT(opaque, 50);       // the letters
    EXPECT_GT(clear, w * h / 2); // the rest sees through
  }

  // Without "graphics.show_names" there is no plate to make.
  RCTX->info->SetString("graphics.show_names", "0");
  RCar *plain = Coupe(DVector3(9, 0.6f, 0));
  plain->SetNameTexture("Nobody");
  EXPECT_EQ(plain->nameTexture, nullptr);
  RCTX->info->SetString("graphics.show_names", "1");

  // Another car's plate hangs 1.2 m over it, fully opaque; the local car
  // has none.
  RCar *other = Coupe(DVector3(5, 0.6f, 0));
  other->PostStep();
  EXPECT_TRUE(other->nameBillboard->IsVisible());
  EXPECT_FLOAT_EQ(other->nameBillboard->position.y, 0.6f + 1.2f);
  EXPECT_FLOAT_EQ(other->nameBillboard->alpha, 1);
  car->PostStep();
  EXPECT_FALSE(car->nameBillboard->IsVisible());
  // On an auto-join slave the local car carries its plate as well.
  {
    RScopedValue slave(RCTX->autoJoinSlave, true);
    car->PostStep();
    EXPECT_TRUE(car->nameBillboard->IsVisible());
  }
  car->PostStep();
  EXPECT_FALSE(car->nameBillboard->IsVisible());
}

} // namespace
