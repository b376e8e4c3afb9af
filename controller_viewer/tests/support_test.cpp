// Process-wide settings of the test binary.
#include "wx_support.h"

#include "platform/wx/toolkitleaks.h"

// LeakSanitizer finds this hook by its exact name, hence the C linkage.
extern "C" const char *__lsan_default_suppressions() { return VELKOR_TOOLKIT_LEAK_SUPPRESSIONS; }

namespace {
struct WxCleanup : ::testing::Environment {
  // Tests that never call WxStart leave no wxTheApp, and then there is nothing to clean up.
  void TearDown() override {
    if (wxTheApp) wxEntryCleanup();
  }
};
[[maybe_unused]] ::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new WxCleanup);
} // namespace
