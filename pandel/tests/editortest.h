// What the editor's tests share: the editor started in this process on the
// headless host's window, data tree and manual clock (as the program starts
// it, from pandel.ini), the transcript of the window layer's test seam, and
// the program itself run as a process in a data tree of its own.
#pragma once

#include "editor.h"

#include "engine/testing/rtesthost.h"
#include "vendax/app/qevent.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace etest {

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A key pressed and let go through the editor's event procedure; whether
// the press was taken.
inline bool PressKey(int key) {
  QEvent e;
  e.type = QEVENT_KEY_PRESS;
  e.key = key;
  const bool taken = eventFunc(&e);
  e.type = QEVENT_KEY_RELEASE;
  eventFunc(&e);
  return taken;
}

inline void ClickWidget(QWindow *widget) {
  QEvent e;
  e.type = QEVENT_CLICK;
  e.target = widget;
  eventFunc(&e);
}

// The lines of the seam's transcript written since the last Take.
class Transcript {
public:
  Transcript() { Take(); }
  std::vector<std::string> Take() {
    const char *path = getenv("PANDEL_TEST_TRANSCRIPT");
    const std::string all = path ? vtest::ReadFileBytes(path) : std::string();
    const std::string fresh = all.size() > seen_ ? all.substr(seen_) : std::string();
    seen_ = all.size();
    return Lines(fresh);
  }
  // The dialogs among them, without the frame number: "title | text -> answer".
  std::vector<std::string> TakeDialogs() {
    std::vector<std::string> dialogs;
    for (const std::string &line : Take()) {
      if (line.rfind("dialog ", 0) != 0) continue;
      const size_t space = line.find(' ', 7);
      dialogs.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return dialogs;
  }
  // The HUD lines of one frame of the idle procedure.
  std::vector<std::string> HudOfOneFrame() {
    Take();
    idleFunc();
    std::vector<std::string> hud;
    for (const std::string &line : Take())
      if (line.rfind("hud ", 0) == 0) hud.push_back(line.substr(line.find(' ', 4) + 1));
    return hud;
  }
  // The current mode's own HUD lines of one frame: those after the empty
  // line that ends the common ones.
  std::vector<std::string> ModeHudOfOneFrame() {
    const std::vector<std::string> hud = HudOfOneFrame();
    for (size_t i = 0; i < hud.size(); i++)
      if (hud[i].empty()) return std::vector<std::string>(hud.begin() + long(i) + 1, hud.end());
    return {};
  }

private:
  size_t seen_ = 0;
};

// The editor in this process, started once for a suite: the host's data
// tree and window (the editor's default size), pandel.ini as given, then
// the start-up; the shut-down at the suite's end.
class EditorSuite : public ::testing::Test {
protected:
  // settings: dotted "key=value" lines set into velkor.ini first.
  static void StartEditor(const std::string &pandelIni, const std::string &settings = "") {
    RTestHost::Options options;
    options.width = EDITOR_DEFAULT_WIDTH;
    options.height = EDITOR_DEFAULT_HEIGHT;
    host_ = new RTestHost(options);
    if (!settings.empty()) host_->SetSettings(settings);
    // As a program starts: nothing of an earlier suite's editor (its pick
    // line, its mode, keys it saw held).
    static_cast<EditorState &>(editor) = EditorState{};
    if (!host_->OpenWindow()) return;
    host_->WriteFile("pandel.ini", pandelIni);
    EditorReadSettings();
    EditorInit();
    started_ = true;
  }
  static void StopEditor() {
    if (started_) exitFunc();
    started_ = false;
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no display";
  }

  static inline RTestHost *host_ = nullptr;
  static inline bool started_ = false;
};

// The editor started on the sample oval, which it loads at start.
class EditorOnOvalSuite : public EditorSuite {
protected:
  static void SetUpTestSuite() {
    StartEditor("settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=oval\n}\n");
  }
  static void TearDownTestSuite() { StopEditor(); }
};

using vtest::FreeUdpPort;

// True when a UDP socket can take the port on every address: nobody listens there.
inline bool UdpPortFree(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

} // namespace etest
