// The "Select controller" dialog: asks for the index of the controller to open.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class JoySelectDialog : public wxDialog {
public:
  // index is changed only by OK.
  JoySelectDialog(wxWindow *parent, int *index);

  // The dialog's answer without a person: result 1 presses OK with text in
  // the field, anything else Cancel. Returns the dialog's result.
  int Answer(int result, const char *text);

private:
  void OnOK(wxCommandEvent &event);
  void OnCancel(wxCommandEvent &event);
  void OnClose(wxCloseEvent &event);
  void Finish(int result);

  int *index_;
  wxTextCtrl *edit_;
};

// Runs the dialog modally (or answers it when headless); 1 when it ended
// with OK or by closing its window, 0 with Cancel.
int JoyAskControllerIndex(wxWindow *parent, int *index);
