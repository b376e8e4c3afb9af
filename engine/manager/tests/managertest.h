// What the manager's tests share: the headless host, the errors and warnings
// of a run apart from the other messages (RProblems), and the leak
// suppressions of a process that opens the display.
#pragma once

#include "engine/manager/rmanager.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mtest {

using Problems = RProblems;

class EngineManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = std::make_unique<RTestHost>(options_);
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
  }
  void TearDown() override { host_.reset(); }
  // The manager started on the main settings given, null when it did not.
  RManager *StartManager(const std::string &settings = "") {
    host_->WriteSettings("limits.max_sim_time_per_frame=200\n" + settings);
    return host_->Start() ? host_->GetManager() : nullptr;
  }

  RTestHost::Options options_;
  std::unique_ptr<RTestHost> host_;
};

} // namespace mtest
