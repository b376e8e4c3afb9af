// What the script tests on the engine share: the headless host with the
// oval loaded, scripts compiled by the engine's own compiler into the
// working folder, steps and painted frames one at a time, and "record.$"
// functions (int, float, string) that scripts call to show what they see.
#pragma once

#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace stest {

// What scripts recorded, in order; any thread may record.
class Recorded {
public:
  static void Add(const std::string &s) {
    std::lock_guard<std::mutex> lock(Mutex());
    Log().push_back(s);
  }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::vector<std::string> v;
    v.swap(Log());
    return v;
  }
  static size_t Count() {
    std::lock_guard<std::mutex> lock(Mutex());
    return Log().size();
  }

private:
  static std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
  }
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
};

enum { REC_INT = 6001, REC_FLOAT = 6002, REC_STRING = 6003 };

inline bool RecordInt(QScriptStack *s, void *) {
  int32_t v;
  if (!s->Pop(QSCRIPT_TYPE_INT, v)) return false;
  Recorded::Add(std::to_string(v));
  return true;
}
inline bool RecordFloat(QScriptStack *s, void *) {
  float v;
  if (!s->Pop(QSCRIPT_TYPE_FLOAT, v)) return false;
  char b[32];
  snprintf(b, sizeof b, "f%g", double(v));
  Recorded::Add(b);
  return true;
}
inline bool RecordString(QScriptStack *s, void *) {
  qstring v;
  if (!s->Pop(QSCRIPT_TYPE_STRING, v)) return false;
  Recorded::Add(std::string("'") + v.GetCString() + "'");
  return true;
}

// The record functions into a script manager's tables (ids the engine
// leaves free).
inline void AddRecorders(RScriptManager *scripts) {
  struct {
    int id, type;
    QScriptCallback callback;
  } rows[] = {{REC_INT, QSCRIPT_TYPE_INT, &RecordInt},
              {REC_FLOAT, QSCRIPT_TYPE_FLOAT, &RecordFloat},
              {REC_STRING, QSCRIPT_TYPE_STRING, &RecordString}};
  for (auto &r : rows) {
    scripts->GetFunctions()->AddExtFunc(r.id, nullptr, qstring("record.$"));
    scripts->GetFunctions()->AddParameter(r.id, r.type, 1);
    scripts->GetCallbacks()->SetCallback(r.id, r.callback);
  }
}

// The warnings and errors of a run, each without its line end.
inline std::vector<std::string> Problems(const RProblems &p) {
  std::vector<std::string> v;
  for (std::string t : p.texts()) {
    while (!t.empty() && t.back() == '\n') t.pop_back();
    v.push_back(t);
  }
  return v;
}

class ScriptEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    Recorded::Take();
    host_ = std::make_unique<RTestHost>(options_);
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    host_.reset();
    Recorded::Take();
  }

  // The simulator with the test's settings, the oval (unless not wanted)
  // and the record functions.
  void StartEngine(const std::string &settings = "", bool oval = true) {
    host_->WriteSettings("limits.max_sim_time_per_frame=200\n" + settings);
    ASSERT_TRUE(host_->Start(0));
    m_ = host_->GetManager();
    scripts_ = m_->scriptManager;
    ASSERT_NE(scripts_, nullptr);
    if (oval) {
      ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    }
    AddRecorders(scripts_);
  }

  // name.rsx written into the working folder and compiled to name.rcx;
  // the compiled file's name.
  std::string Compile(const std::string &name, const std::string &source) {
    host_->WriteFile(name + ".rsx", source);
    std::string compiled = name + ".rcx";
    EXPECT_TRUE(scripts_->Compile((name + ".rsx").c_str(), compiled.c_str()))
        << name << ": " << scripts_->GetError();
    return compiled;
  }
  RScriptRecord *Add(int group, const std::string &name, const std::string &source) {
    RScriptRecord *r = scripts_->AddScript(group, Compile(name, source).c_str());
    EXPECT_NE(r, nullptr) << name;
    return r;
  }

  // What a script recorded in one step of group 2; it goes afterwards.
  std::vector<std::string> RunOnce(const std::string &source) {
    Add(2, "once", source);
    m_->physics->Step();
    scripts_->RemoveAllScripts();
    return Recorded::Take();
  }

  int Now() const { return RCTX->time->GetSimTime(); }
  void Steps(int n) {
    for (int i = 0; i < n; i++) m_->physics->Step();
  }
  // Steps until simulated time is t (the step at t not taken).
  void StepTo(int t) {
    while (Now() < t) m_->physics->Step();
  }
  // The console's lines, top first, without the line end a text kept.
  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> v;
    for (int i = 0; i < m_->console->GetLineCount(); i++) {
      std::string line = m_->console->GetLine(i);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      v.push_back(line);
    }
    return v;
  }
  // The engine running: the clock, and the physics runner with the track.
  void Unpause() {
    m_->Pause(true);
    m_->Pause(false);
  }
  bool Said(const std::string &line) const {
    for (auto &l : ConsoleLines())
      if (l == line) return true;
    return false;
  }

  RTestHost::Options options_;
  std::unique_ptr<RTestHost> host_;
  RManager *m_ = nullptr;
  RScriptManager *scripts_ = nullptr;
};

} // namespace stest
