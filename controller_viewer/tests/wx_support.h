// Running the viewer's dialogs inside the test process under the display
// of the test run (Xvfb).
#pragma once

#include "joybox.h"
#include "joyscopedialog.h"

#include "platform/wx/wxboxcapture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Starts the toolkit once for the process; false without a display.
inline bool WxStart() {
  static bool started = [] {
    static char name[] = "joyscope_tests";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    return wxEntryStart(argc, argv);
  }();
  return started;
}

// Text and state of a control of a dialog.
inline std::string ItemText(wxWindow *dlg, int id) {
  wxWindow *w = dlg->FindWindow(id);
  return w ? w->GetLabel().utf8_string() : "<no control " + std::to_string(id) + ">";
}
inline bool ItemEnabled(wxWindow *dlg, int id) {
  wxWindow *w = dlg->FindWindow(id);
  return w && w->IsThisEnabled();
}

inline void PressButton(wxWindow *dlg, int id) {
  wxCommandEvent press(wxEVT_BUTTON, id);
  press.SetEventObject(dlg->FindWindow(id));
  dlg->ProcessWindowEvent(press);
}

// The test processes share one display, where focus moves as their windows
// come and go. Activation of a dialog under test comes only from
// SendActivate; the toolkit's own is held back.
struct ActivationGate : wxEvtHandler {
  static bool &Open() {
    static bool open = false;
    return open;
  }
  ActivationGate() {
    Bind(wxEVT_ACTIVATE, [](wxActivateEvent &e) {
      if (Open()) e.Skip();
    });
  }
};

inline void SendActivate(wxWindow *dlg, bool active) {
  wxActivateEvent e(wxEVT_ACTIVATE, active, dlg->GetId());
  e.SetEventObject(dlg);
  ActivationGate::Open() = true;
  dlg->ProcessWindowEvent(e);
  ActivationGate::Open() = false;
}

// Runs the dialog modally and calls step every 10 ms while it runs, until
// step returns true; then the dialog is closed with its Close button. A
// dialog still running after timeoutMs is ended with -99.
inline int RunModal(JoyScopeDialog &dlg, std::function<bool()> step, int timeoutMs = 60000) {
  struct Driver : wxEvtHandler {
    JoyScopeDialog *dlg;
    std::function<bool()> step;
    std::chrono::steady_clock::time_point deadline;
    wxTimer timer{this};
    bool done = false;
    void OnTimer(wxTimerEvent &) {
      if (!dlg->IsModal()) return;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "dialog still running at the deadline";
        timer.Stop();
        dlg->EndModal(-99);
        return;
      }
      if (done || !step()) return;
      done = true;
      PressButton(dlg, IDC_CLOSE);
    }
  } driver;
  driver.dlg = &dlg;
  driver.step = std::move(step);
  driver.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  driver.Bind(wxEVT_TIMER, &Driver::OnTimer, &driver);
  driver.timer.Start(10);
  ActivationGate gate;
  dlg.PushEventHandler(&gate);
  int result = dlg.ShowModal();
  dlg.PopEventHandler();
  driver.timer.Stop();
  return result;
}
