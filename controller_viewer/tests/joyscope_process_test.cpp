// The joyscope program itself, started as a process.
#include "vendax/core/tests/support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JoyScopeProgram, WithoutControllersShowsBothMessagesAndEnds) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  int attached = SDL_NumJoysticks();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  if (attached > 0) GTEST_SKIP() << "a real controller is attached";

  std::string out;
  int code = vtest::RunCommand("VELKOR_HEADLESS=1 timeout 60 " VELKOR_PROGRAM " 2>&1", &out);
  EXPECT_EQ(code, 1) << out;
  size_t notFound = out.find("Error: Controller not found or no controllers found at all\n");
  size_t initFailed = out.find("Error: Error Initializing DirectInput\n");
  ASSERT_NE(notFound, std::string::npos) << out;
  ASSERT_NE(initFailed, std::string::npos) << out;
  EXPECT_LT(notFound, initFailed);
  EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
}

} // namespace
