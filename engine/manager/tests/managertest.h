// What the manager's tests share: the headless host, the errors and warnings
// of a run apart from the other messages, and the leak suppressions of a
// process that opens the display.
#pragma once

#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"
#include "vendax/core/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mtest {

// The texts of qerr and qwarn (problems), and of qmsg and qdbg (notes).
class Problems {
public:
  Problems() {
    Texts().clear();
    Notes().clear();
    oldErr_ = qerr_set_output(&Store);
    oldWarn_ = qwarn_set_output(&Store);
    oldMsg_ = qmsg_set_output(&Note);
  }
  ~Problems() {
    qerr_set_output(oldErr_);
    qwarn_set_output(oldWarn_);
    qmsg_set_output(oldMsg_);
  }
  Problems(const Problems &) = delete;
  Problems &operator=(const Problems &) = delete;

  const std::vector<std::string> &texts() const { return Texts(); }
  std::string all() const {
    std::string s;
    for (auto &t : Texts()) s += t + "\n";
    return s;
  }
  bool contains(const std::string &part) const { return all().find(part) != std::string::npos; }
  bool noted(const std::string &part) const {
    for (auto &t : Notes())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

private:
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> t;
    return t;
  }
  static std::vector<std::string> &Notes() {
    static std::vector<std::string> t;
    return t;
  }
  static void Store(const char *text) { Texts().push_back(text); }
  static void Note(const char *text) { Notes().push_back(text); }
  QOutputFunc oldErr_, oldWarn_, oldMsg_;
};

class EngineManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<RTestHost>(options);
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
  }
  void TearDown() override { host.reset(); }

  RTestHost::Options options;
  std::unique_ptr<RTestHost> host;
};

} // namespace mtest
