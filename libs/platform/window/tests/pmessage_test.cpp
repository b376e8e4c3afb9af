/*
 * Checks how PTranslateEvent turns SDL events into the layer's messages: keys, pointer, wheel,
 * window events and quit. The events are filled in by hand and passed straight to the translator,
 * without SDL's queue. The fixture's top-level window lends them its id, and its child covers part
 * of the client area, so a point can land in either.
 */
#include "platform/window/pmessage.h"
#include "platform/window/pwindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

namespace {

class PMessageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, so the bodies may rely
    // on both windows.
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    PWindowDesc d;
    d.width = 200, d.height = 100;
    top_.reset(PWindow::Create(d));
    ASSERT_NE(top_, nullptr);
    PWindowDesc c;
    c.style = PWS_CHILD;
    c.parent = top_.get();
    c.x = 50, c.y = 20, c.width = 40, c.height = 30;
    child_.reset(PWindow::Create(c));
  }
  void TearDown() override {
    // The child goes first and unlinks itself from a parent that still lives.
    child_.reset();
    top_.reset();
  }
  // Position and symbol are separate arguments, so a case can pose a layout where they differ,
  // such as the Q position typing "a".
  SDL_Event Key(Uint32 type, SDL_Scancode scan, SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = top_->GetID();
    e.key.keysym.scancode = scan;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  }
  std::unique_ptr<PWindow> top_, child_;
};

TEST_F(PMessageTest, KeysBecomeVirtualKeysWithScanCodesForEnter) {
  struct Case {
    SDL_Scancode scan;
    SDL_Keycode sym;
    Uint16 mod;
    uint32_t message;
    int vk;
    int scanCode;
  } cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 0, PWM_KEYDOWN, 'A', 0},
      {SDL_SCANCODE_Q, SDLK_a, 0, PWM_KEYDOWN, 'A', 0}, // the layout's letter
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, PWM_KEYDOWN, 13, PSCAN_ENTER},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, PWM_KEYDOWN, 13, PSCAN_KEYPAD_ENTER},
      {SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, PWM_SYSKEYDOWN, 115, 0},
      {SDL_SCANCODE_LALT, SDLK_LALT, 0, PWM_SYSKEYDOWN, 18, 0},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, PWM_KEYDOWN, 16, 0},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, 0, PWM_KEYDOWN, 96, 0},
      {SDL_SCANCODE_KP_9, SDLK_KP_9, 0, PWM_KEYDOWN, 105, 0},
      {SDL_SCANCODE_0, SDLK_0, 0, PWM_KEYDOWN, '0', 0},
      {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_RALT, PWM_SYSKEYDOWN, 0xDE, 0},
      {SDL_SCANCODE_F11, SDLK_F11, 0, PWM_KEYDOWN, 122, 0},
  };
  for (const Case &c : cases) {
    SDL_Event e = Key(SDL_KEYDOWN, c.scan, c.sym, c.mod);
    PMessage m;
    ASSERT_TRUE(PTranslateEvent(e, &m)) << c.vk;
    EXPECT_EQ(m.message, c.message) << c.vk;
    EXPECT_EQ(int(m.wParam), c.vk);
    // The scan code sits in the nine bits from 16 up. Both Enter keys give 13, so only these bits
    // tell them apart.
    EXPECT_EQ(int((uint32_t(m.lParam) >> 16) & 0x1FF), c.scanCode) << c.vk;
    EXPECT_EQ(m.window, top_.get());
  }
  PMessage m;
  ASSERT_TRUE(PTranslateEvent(Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a), &m));
  EXPECT_EQ(m.message, uint32_t(PWM_KEYUP));
  // Bit 31 marks a release.
  EXPECT_TRUE(uint32_t(m.lParam) & 0x80000000u);
  EXPECT_FALSE(PTranslateEvent(Key(SDL_KEYDOWN, SDL_SCANCODE_MUTE, SDLK_MUTE), &m));
}

TEST_F(PMessageTest, PointerEventsLandInTheRegionUnderThem) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = top_->GetID();
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 60, e.button.y = 25;
  PMessage m;
  ASSERT_TRUE(PTranslateEvent(e, &m));
  EXPECT_EQ(m.message, uint32_t(PWM_RBUTTONDOWN));
  EXPECT_EQ(m.window, child_.get());
  // The child lies at (50, 20), so (60, 25) becomes (10, 5).
  EXPECT_EQ(m.lParam, PPointLParam(10, 5));

  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = top_->GetID();
  // x 5 is left of the child's 50, so the top-level window gets the point unchanged.
  e.motion.x = 5, e.motion.y = 6;
  ASSERT_TRUE(PTranslateEvent(e, &m));
  EXPECT_EQ(m.message, uint32_t(PWM_MOUSEMOVE));
  EXPECT_EQ(m.window, top_.get());
  EXPECT_EQ(m.lParam, PPointLParam(5, 6));

  // SDL_Event is a union: without clearing, the motion's coordinates would be read as wheel
  // fields.
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = top_->GetID();
  e.wheel.y = -2;
  ASSERT_TRUE(PTranslateEvent(e, &m));
  EXPECT_EQ(m.message, uint32_t(PWM_MOUSEWHEEL));
  // Two steps of 120 towards the user: the high half of wParam is 0xFF10, which is -240 only when
  // read as signed.
  EXPECT_EQ(int16_t(m.wParam >> 16), -240);
}

TEST_F(PMessageTest, WindowEventsAndQuit) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = top_->GetID();
  struct Case {
    Uint8 event;
    uint32_t message;
    // Gaining and losing focus share one message, and wParam tells them apart.
    uintptr_t wParam;
  } cases[] = {{SDL_WINDOWEVENT_CLOSE, PWM_CLOSE, 0},
               {SDL_WINDOWEVENT_FOCUS_GAINED, PWM_ACTIVATEAPP, 1},
               {SDL_WINDOWEVENT_FOCUS_LOST, PWM_ACTIVATEAPP, 0},
               {SDL_WINDOWEVENT_EXPOSED, PWM_PAINT, 0}};
  PMessage m;
  for (const Case &c : cases) {
    e.window.event = c.event;
    ASSERT_TRUE(PTranslateEvent(e, &m));
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.wParam, c.wParam);
    EXPECT_EQ(m.window, top_.get());
  }
  // A move has no message of its own, so the translator reports false.
  e.window.event = SDL_WINDOWEVENT_MOVED;
  EXPECT_FALSE(PTranslateEvent(e, &m));
  e.type = SDL_QUIT;
  ASSERT_TRUE(PTranslateEvent(e, &m));
  EXPECT_EQ(m.message, uint32_t(PWM_QUIT));
}

} // namespace
