// What the engine core's tests share: a manual millisecond clock under
// QTimer, and a context set back after each test.
#pragma once

#include "engine/core/rcontext.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

namespace coretest {

inline uint32_t &Now() {
  static uint32_t now = 5000;
  return now;
}
inline uint32_t Tick() { return Now(); }

class CoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    Now() = 5000;
    oldTick_ = QSetTickSource(&Tick);
  }
  void TearDown() override {
    QSetTickSource(oldTick_);
    RCTX->Reset();
  }
  static void Advance(uint32_t ms) { Now() += ms; }

  QTickFunc oldTick_ = nullptr;
};

} // namespace coretest
