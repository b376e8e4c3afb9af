// Every process of this test binary draws on an X display of its own.
#include "vendax/core/tests/privatedisplay.h"

namespace {
[[maybe_unused]] ::testing::Environment *const display = vtest::UsePrivateDisplayForTheRun();
} // namespace
