// The viewer's dialog: the state of one controller, polled every 33 ms.
#pragma once

#include "joyscope.h"

#include <wx/dialog.h>
#include <wx/timer.h>

// How the dialog ended (ShowModal's result).
enum { JOY_END_CLOSED = 0, JOY_END_FAILED = 1 };

class JoyScopeDialog : public wxDialog, private JoyScopeView {
public:
  JoyScopeDialog(wxWindow *parent, JoyScope::InputFactory factory);
  ~JoyScopeDialog() override;

  // Opens the first controller, then runs the dialog until it is closed or
  // fails; fails at once, without showing it, when no controller opens.
  int ShowModal() override;

  JoyScope &Scope() { return scope_; }
  bool TimerRunning() const { return timer_.IsRunning(); }

private:
  void EnableItem(int id, bool enable) override;
  void SetItemText(int id, const char *text) override;
  void ErrorBox(const char *caption, const char *text) override;
  void StopTimer() override;

  void OnTimer(wxTimerEvent &event);
  void OnActivate(wxActivateEvent &event);
  void OnSelect(wxCommandEvent &event);
  void OnCloseButton(wxCommandEvent &event);
  void OnClose(wxCloseEvent &event);
  void End(int result);

  JoyScope scope_;
  wxTimer timer_;
};
