// Controllers over SDL virtual joysticks: scaling, hats, buttons, finding by
// index, unplugging and re-plugging, the shared DirectInput object.
#include "vendax/app/qdxinput.h"
#include "vendax/app/qdxjoy.h"
#include "vendax/core/tests/support.h"
#include "joy_support.h"

#include <gtest/gtest.h>

using jtest::VirtualStick;

namespace {

// Every message except the console line each acquisition prints.
std::vector<std::string> Reports(const vtest::MessageCapture &mc) {
  std::vector<std::string> out;
  for (std::string t : mc.texts()) {
    if (t == "DisableAutoCenter()\n") continue;
    // Drops one trailing newline, so the expected texts can be written without it.
    if (!t.empty() && t.back() == '\n') t.pop_back();
    out.push_back(t);
  }
  return out;
}

TEST(QDXJoy, AxesHatsAndButtonsReadInTheirUnits) {
  VirtualStick stick("Test Wheel", 8, 32, 2);
  ASSERT_TRUE(stick.joy) << SDL_GetError();
  QDXJoy joy(stick.Index());
  ASSERT_TRUE(joy.Create());
  EXPECT_STREQ(joy.GetName(), "Test Wheel");
  EXPECT_EQ(joy.GetKindName(), "Joystick");
  EXPECT_FALSE(joy.HasForceFeedback());

  // The range is -1000 to 1000 and both ends must be reached: 32767 * 1000 / 32768 would truncate
  // to 999, yet 1000 is expected. Small values go towards zero, so -1 gives 0 and not -1.
  const struct {
    Sint16 sdl;
    int expect;
  } axes[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {16384, 500}, {-16384, -500}, {-1, 0}};
  for (const auto &a : axes) {
    for (int i = 0; i < 8; i++) stick.Axis(i, a.sdl);
    joy.Poll();
    int got[8] = {joy.x, joy.y, joy.z, joy.rx, joy.ry, joy.rz, joy.slider[0], joy.slider[1]};
    for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], a.expect) << "axis " << i << " at " << a.sdl;
  }
  // Each axis lands in its own field.
  for (int i = 0; i < 8; i++) stick.Axis(i, Sint16(-32768 + 4096 * (i + 1)));
  joy.Poll();
  int got[8] = {joy.x, joy.y, joy.z, joy.rx, joy.ry, joy.rz, joy.slider[0], joy.slider[1]};
  // Axis 0 is set to -32768 + 4096 = -28672, which reads as -875, and each further axis is 125
  // higher, up to 0 for the last. Eight different values expose any two fields that are swapped.
  for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], -1000 + 125 * (i + 1)) << "axis " << i;

  // Angles are hundredths of a degree, clockwise from up, so right is 9000. A centred hat has all
  // bits set, because 0 already means up.
  const struct {
    Uint8 hat;
    unsigned pov;
  } hats[] = {{SDL_HAT_UP, 0},
              {SDL_HAT_RIGHTUP, 4500},
              {SDL_HAT_RIGHT, 9000},
              {SDL_HAT_RIGHTDOWN, 13500},
              {SDL_HAT_DOWN, 18000},
              {SDL_HAT_LEFTDOWN, 22500},
              {SDL_HAT_LEFT, 27000},
              {SDL_HAT_LEFTUP, 31500},
              {SDL_HAT_CENTERED, 0xFFFFFFFF}};
  for (const auto &h : hats) {
    // Just the second hat moves. The first must stay centred, which catches a hat written to the
    // wrong slot.
    stick.Hat(1, h.hat);
    joy.Poll();
    EXPECT_EQ(joy.pov[1], h.pov) << "hat " << int(h.hat);
    EXPECT_EQ(joy.pov[0], 0xFFFFFFFFu);
    EXPECT_EQ(joy.pov[2], 0xFFFFFFFFu); // the stick has two
  }

  for (int b = 0; b < 32; b++) stick.Button(b, b % 3 == 0);
  joy.Poll();
  for (int b = 0; b < 32; b++) EXPECT_EQ(joy.button[b], b % 3 == 0 ? 1 : 0) << "button " << b;
}

TEST(QDXJoy, IndexPicksTheNthControllerAndAMissWarns) {
  VirtualStick wheel("Wheel A", 3, 4, 0);
  VirtualStick pedals("Pedals B", 3, 0, 0);
  ASSERT_TRUE(wheel.joy && pedals.joy);
  // The test relies on the two sticks being numbered one after the other, in the order they were
  // made.
  ASSERT_EQ(pedals.Index(), wheel.Index() + 1);
  QDXJoy second(pedals.Index());
  ASSERT_TRUE(second.Create());
  EXPECT_STREQ(second.GetName(), "Pedals B");
  // The two sticks are pushed to opposite ends, so reading the wrong one would give -1000.
  pedals.Axis(2, 32767);
  wheel.Axis(2, -32768);
  second.Poll();
  EXPECT_EQ(second.z, 1000);
  EXPECT_EQ(second.GetCapabilities().dwAxes, 3u);

  vtest::MessageCapture mc;
  // Indexes start at 0, so the count itself is the first index with no controller behind it.
  int past = SDL_NumJoysticks();
  QDXJoy third(past);
  EXPECT_FALSE(third.Create());
  EXPECT_TRUE(mc.contains("QDXJoy: can't create/find joystick #" + std::to_string(past)));
  EXPECT_FALSE(third.IsOpen());
  third.Poll(); // no device: nothing happens, state stays zero
  EXPECT_EQ(third.x, 0);
  EXPECT_STREQ(third.GetName(), "QDXJoy");
}

TEST(QDXJoy, UnpluggedReadsZerosReportsAtMostFiveTimesAndReturnsSilently) {
  VirtualStick stick("Test Wheel", 2, 2, 1);
  ASSERT_TRUE(stick.joy);
  QDXJoy joy(stick.Index());
  ASSERT_TRUE(joy.Create());
  // Everything is moved away from zero first. Otherwise the zeros read after unplugging would
  // prove nothing.
  stick.Axis(0, 32767);
  stick.Hat(0, SDL_HAT_RIGHT);
  stick.Button(1, true);
  joy.Poll();
  ASSERT_EQ(joy.x, 1000);
  ASSERT_EQ(joy.button[1], 1);

  vtest::MessageCapture mc;
  stick.Unplug();
  joy.Poll();
  EXPECT_EQ(joy.x, 0);
  // The whole state is zeroed, so the hat reads 0, the value for up, and not the 0xFFFFFFFF of a
  // centred hat. Code that reads pov can't tell an unplugged controller from a hat held up.
  EXPECT_EQ(joy.pov[0], 0u);
  EXPECT_EQ(joy.button[1], 0);
  // Re-acquiring a lost device is tried a few times, then given up with one report.
  ASSERT_EQ(Reports(mc), std::vector<std::string>{
                             "QDXJoy:Poll(); input lost and can't reacquire (DIERR_INPUTLOST)"});

  mc.clear();
  // Eight failed polls leave six lines: five reports and one closing notice, then silence.
  for (int i = 0; i < 8; i++) joy.Poll();
  std::vector<std::string> expect(5, "QDXJoy:Poll(); can't poll controller (DIERR_UNPLUGGED)");
  expect.push_back("QDXJoy: too many poll failures; no more reporting");
  EXPECT_EQ(Reports(mc), expect);
  EXPECT_EQ(joy.x, 0);

  mc.clear();
  ASSERT_TRUE(stick.Plug());
  stick.Axis(1, -32768);
  stick.Hat(0, SDL_HAT_DOWN);
  // The same object recovers within Poll; no second Create is needed once the stick is back.
  joy.Poll();
  EXPECT_EQ(joy.y, -1000);
  EXPECT_EQ(joy.pov[0], 18000u);
  EXPECT_TRUE(Reports(mc).empty()) << mc.all();
  // An acquired device acquires again without a word.
  EXPECT_TRUE(joy.Acquire());
  EXPECT_TRUE(Reports(mc).empty()) << mc.all();
}

TEST(QDXInput, SharedByControllersAndReleasedOnce) {
  VirtualStick stick;
  ASSERT_TRUE(stick.joy);
  // Starts with no shared object, so the one found after the next line was made by the
  // controller's constructor.
  ASSERT_EQ(QDXInput::GetInstance(), nullptr);
  // Made with new so that the test decides when each controller goes away.
  auto *a = new QDXJoy(stick.Index());
  QDXInput *input = QDXInput::GetInstance();
  ASSERT_NE(input, nullptr);
  EXPECT_STREQ(input->GetName(), "QDXInput");
  auto *b = new QDXJoy(stick.Index());
  EXPECT_EQ(QDXInput::GetInstance(), input);
  // Each controller takes its hold when constructed, so the count is 2 before either Create.
  EXPECT_EQ(input->GetRefCount(), 2);
  EXPECT_TRUE(input->IsOpen());
  EXPECT_TRUE(a->Create() && b->Create());
  a->Close();
  delete a; // closing twice still releases its hold once
  EXPECT_EQ(input->GetRefCount(), 1);
  EXPECT_TRUE(input->IsOpen());
  delete b;
  // The last controller takes the shared object with it.
  EXPECT_EQ(QDXInput::GetInstance(), nullptr);
}

TEST(QDXInput, SecondObjectIsRefusedAndCloseAtZeroWarns) {
  vtest::MessageCapture mc;
  QDXInput first;
  EXPECT_TRUE(first.Open());
  QDXInput second;
  EXPECT_TRUE(mc.contains("QDXInput: multiple objects created"));
  EXPECT_EQ(QDXInput::GetInstance(), &first);
  EXPECT_FALSE(second.Open());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(first.IsOpen()); // the shared one is untouched
  // The refused object keeps its own count. Closing it, even once too often, must not lower the
  // count of the first, which is why opening first again below gives 2.
  second.Close();
  mc.clear();
  second.Close();
  EXPECT_TRUE(mc.contains("QDXInput:Close(); refCount already at 0"));
  mc.clear();
  first.Open();
  EXPECT_EQ(first.GetRefCount(), 2);
  EXPECT_TRUE(first.IsOpen());
}

TEST(QDXInput, DestroyedWhileOpenWarnsAndCloses) {
  vtest::MessageCapture mc;
  {
    // The inner block ends the object's life while mc is still capturing, so the destructor's
    // warning can be read afterwards. Two opens with no Close leave the count at 2.
    QDXInput input;
    input.Open();
    input.Open();
  }
  EXPECT_TRUE(mc.contains("QDXInput dtor: not all using devices have Close()-d"));
  EXPECT_EQ(QDXInput::GetInstance(), nullptr);
}

TEST(QDXInput, ErrorNames) {
  // Several DirectInput names share one value: DIERR_OTHERAPPHASPRIO equals DIERR_HANDLEEXISTS, so
  // just one of them can come back. A code without a name is printed as eight hex digits.
  const struct {
    HRESULT hr;
    const char *name;
  } cases[] = {{DI_OK, "DI_OK"},
               {DI_PROPNOEFFECT, "DI_PROPNOEFFECT"},
               {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
               {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
               {DIERR_OTHERAPPHASPRIO, "DIERR_HANDLEEXISTS"},
               {DIERR_NOTFOUND, "DIERR_NOTFOUND"},
               {E_HANDLE, "E_HANDLE"},
               {DIERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
               {HRESULT(0x80041234), "DIERR_80041234"}};
  for (const auto &c : cases) EXPECT_STREQ(QDXInput::GetErrorName(c.hr), c.name);
}

} // namespace
