// Every process of this test binary draws on an X display of its own: its
// tests type real keys into the programs' boxes and read them off the screen.
#include "vendax/core/tests/privatedisplay.h"

namespace {
[[maybe_unused]] ::testing::Environment *const display = vtest::UsePrivateDisplayForTheRun();
} // namespace
