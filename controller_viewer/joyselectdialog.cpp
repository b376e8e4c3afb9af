/*
 * Asks for a controller index and writes it through the caller's pointer. OK parses the edit field
 * before finishing, while Cancel and closing the window finish without touching the index. Answer
 * drives the same handlers without a modal loop, which is how a headless run gets its result.
 */
#include "joyselectdialog.h"
#include "joybox.h"
#include "joyscope.h"
#include "joytext.h"

#include "platform/wx/wxbox.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// The edit field's text is read into a buffer of this size.
constexpr size_t MAX_INDEX_TEXT = 256;
} // namespace

JoySelectDialog::JoySelectDialog(wxWindow *parent, int *index) : index_(index) {
  Create(parent, wxID_ANY, "Select controller", wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE);
  SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
  auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
  auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
  SetClientSize(size(186, 60));
  new wxStaticText(this, wxID_ANY, "Enter controller index", at(7, 14));
  edit_ = new wxTextCtrl(this, IDC_INDEX, "0", at(7, 28), size(116, 15));
  auto *ok = new wxButton(this, wxID_OK, "OK", at(129, 7), size(50, 14));
  new wxButton(this, wxID_CANCEL, "Cancel", at(129, 24), size(50, 14));
  ok->SetDefault();
  edit_->SetFocus();
  Bind(wxEVT_BUTTON, &JoySelectDialog::OnOK, this, wxID_OK);
  Bind(wxEVT_BUTTON, &JoySelectDialog::OnCancel, this, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &JoySelectDialog::OnClose, this);
  Centre();
}

// Keeps at most 255 bytes of the text. Input without a leading number, such as "abc", selects
// index 0 rather than being refused.
void JoySelectDialog::OnOK(wxCommandEvent &) {
  std::string text = edit_->GetValue().utf8_string().substr(0, MAX_INDEX_TEXT - 1);
  *index_ = JoyParseIndex(text.c_str());
  Finish(1);
}

void JoySelectDialog::OnCancel(wxCommandEvent &) { Finish(0); }

void JoySelectDialog::OnClose(wxCloseEvent &) { Finish(1); }

void JoySelectDialog::Finish(int result) {
  if (IsModal())
    EndModal(result);
  else
    SetReturnCode(result);
}

// The button event is handled before ProcessWindowEvent returns, so Finish has already stored the
// return code read below. ChangeValue fills the field without sending a text event.
int JoySelectDialog::Answer(int result, const char *text) {
  wxCommandEvent press(wxEVT_BUTTON, result == 1 ? wxID_OK : wxID_CANCEL);
  if (result == 1) edit_->ChangeValue(wxString::FromUTF8(text));
  ProcessWindowEvent(press);
  return GetReturnCode();
}

int JoyAskControllerIndex(wxWindow *parent, int *index) {
  JoySelectDialog dialog(parent, index);
  if (WxHeadless()) return dialog.Answer(JoySelectAnswerResult(), JoySelectAnswerText());
  return dialog.ShowModal();
}
