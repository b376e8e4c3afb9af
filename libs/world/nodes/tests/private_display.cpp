// Every process of this test binary draws on an X display of its own: the
// particle tests read their window back, which a window of a test running
// beside them could cover.
#include "vendax/core/tests/privatedisplay.h"

namespace {
[[maybe_unused]] ::testing::Environment *const display = vtest::UsePrivateDisplayForTheRun();
} // namespace
