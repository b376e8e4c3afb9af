/*
 * Puts the viewer's logic into a wxWidgets dialog and lends it the dialog's controls. Timer,
 * activation and button events go to the JoyScope member, which calls back through the
 * JoyScopeView overrides to change fields, show errors or stop the timer. When a tick or a
 * selection returns false, the dialog ends as failed. ShowModal must open a controller before it
 * starts the timer.
 */
#include "joyscopedialog.h"
#include "joyselectdialog.h"

#include "platform/wx/wxbox.h"

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// 1000 / 33 gives about 30 ticks a second, the rate the dialog's first line states.
constexpr int POLL_MS = 33;

// Placed in dialog units, so the layout follows the dialog's font.
struct Item {
  int id;
  const char *text;
  int x, y, w, h;
  // Axis fields start disabled; JoyScope::Open enables those the controller has.
  bool enabled;
};

constexpr Item TEXTS[] = {
    {wxID_ANY, "This program polls the joystick 30 times a second.", 7, 7, 156, 8, true},
    {wxID_ANY, "In non-buffered mode, movement between ", 7, 15, 153, 8, true},
    {wxID_ANY, "updates is lost.", 7, 23, 153, 8, true},
    {IDC_X_AXIS_TEXT, "X Axis:", 15, 45, 22, 8, false},
    {IDC_X_AXIS, "0", 65, 45, 77, 8, false},
    {IDC_Y_AXIS_TEXT, "Y Axis:", 15, 55, 22, 8, false},
    {IDC_Y_AXIS, "0", 65, 55, 77, 8, false},
    {IDC_Z_AXIS_TEXT, "Z Axis:", 15, 65, 22, 8, false},
    {IDC_Z_AXIS, "0", 65, 65, 77, 8, false},
    {IDC_X_ROT_TEXT, "X Rotation:", 15, 75, 36, 8, false},
    {IDC_X_ROT, "0", 65, 75, 77, 8, false},
    {IDC_Y_ROT_TEXT, "Y Rotation:", 15, 85, 36, 8, false},
    {IDC_Y_ROT, "0", 65, 85, 77, 8, false},
    {IDC_Z_ROT_TEXT, "Z Rotation:", 15, 95, 36, 8, false},
    {IDC_Z_ROT, "0", 65, 95, 77, 8, false},
    {IDC_SLIDER0_TEXT, "Slider 0", 15, 105, 24, 8, false},
    {IDC_SLIDER0, "0", 65, 105, 77, 8, false},
    {IDC_SLIDER1_TEXT, "Slider 1", 15, 115, 24, 8, false},
    {IDC_SLIDER1, "0", 65, 115, 77, 8, false},
    {wxID_ANY, "POV:", 15, 125, 22, 8, true},
    {IDC_POV, "", 65, 125, 77, 8, true},
    {wxID_ANY, "Buttons:", 15, 135, 36, 8, true},
    {IDC_BUTTONS, "", 65, 135, 77, 8, true},
};

} // namespace

JoyScopeDialog::JoyScopeDialog(wxWindow *parent, JoyScope::InputFactory factory)
    : scope_(this, std::move(factory)), timer_(this) {
  Create(parent, wxID_ANY, "Joyscope v2.1 (DX8)", wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE);
  // Has to come before the conversions below: dialog units are measured from the current font, so
  // a later change would leave the layout sized for another one.
  SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
  auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
  auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
  SetClientSize(size(189, 175));
  // The frame comes first so the fields are drawn over it.
  new wxStaticBox(this, wxID_ANY, "Joystick State", at(7, 33), size(175, 117));
  for (const Item &item : TEXTS) {
    // The label sizes leave no room for a wider font than they were made
    // for; a label keeps the room up to the value column instead.
    int w = item.x < 65 && item.w < 50 ? 65 - item.x - 2 : item.w;
    // A label at x 15 with width 22 gets 65 - 15 - 2 = 48 units, while the intro lines and the
    // values keep their own width. Without auto-resizing, a new text leaves the control's size
    // alone.
    auto *t = new wxStaticText(this, item.id, item.text, at(item.x, item.y), size(w, item.h),
                               wxST_NO_AUTORESIZE);
    t->Enable(item.enabled);
  }
  new wxButton(this, IDC_SELECT, "Select controller", at(7, 155), size(81, 13));
  auto *close = new wxButton(this, IDC_CLOSE, "&Close", at(132, 154), size(50, 14));
  close->SetDefault();
  // Escape presses no button, so it does not end the dialog.
  SetEscapeId(wxID_NONE);

  Bind(wxEVT_TIMER, &JoyScopeDialog::OnTimer, this);
  Bind(wxEVT_ACTIVATE, &JoyScopeDialog::OnActivate, this);
  Bind(wxEVT_BUTTON, &JoyScopeDialog::OnSelect, this, IDC_SELECT);
  Bind(wxEVT_BUTTON, &JoyScopeDialog::OnCloseButton, this, IDC_CLOSE);
  Bind(wxEVT_CLOSE_WINDOW, &JoyScopeDialog::OnClose, this);
  Centre();
}

JoyScopeDialog::~JoyScopeDialog() {
  // The window's own tear-down may still send events; the members they
  // would reach are gone by then.
  Unbind(wxEVT_TIMER, &JoyScopeDialog::OnTimer, this);
  Unbind(wxEVT_ACTIVATE, &JoyScopeDialog::OnActivate, this);
  timer_.Stop();
  scope_.Release();
}

// A failed Init returns before the timer or the modal loop starts; JoyScope has shown the reason
// by then.
int JoyScopeDialog::ShowModal() {
  SetReturnCode(JOY_END_CLOSED);
  if (!scope_.Init()) return JOY_END_FAILED;
  timer_.Start(POLL_MS);
  int result = wxDialog::ShowModal();
  // End has stopped the timer already when it closed the dialog; a second stop does no harm and
  // covers other ways out of the loop.
  timer_.Stop();
  return result;
}

void JoyScopeDialog::EnableItem(int id, bool enable) {
  if (wxWindow *w = FindWindow(id)) w->Enable(enable);
}

void JoyScopeDialog::SetItemText(int id, const char *text) {
  wxWindow *w = FindWindow(id);
  if (!w) return;
  wxString s = wxString::FromUTF8(text);
  // Rewriting an unchanged field would only make it flicker.
  if (w->GetLabel() != s) w->SetLabel(s);
}

void JoyScopeDialog::ErrorBox(const char *caption, const char *text) {
  WxBox(caption, text, WXBOX_ERROR, this);
}

// JoyScope calls this before its read error box. The box waits for an answer while events still
// run, so a live timer could tick again behind it.
void JoyScopeDialog::StopTimer() { timer_.Stop(); }

void JoyScopeDialog::OnTimer(wxTimerEvent &) {
  if (!scope_.Tick()) End(JOY_END_FAILED);
}

void JoyScopeDialog::OnActivate(wxActivateEvent &event) {
  scope_.Activate(event.GetActive());
  // Lets the toolkit do its own activation handling as well.
  event.Skip();
}

// Cancel keeps the open controller. Closing the selection window also returns 1 but leaves index
// as it was, so the current controller is released and opened again.
void JoyScopeDialog::OnSelect(wxCommandEvent &) {
  int index = scope_.Index();
  if (JoyAskControllerIndex(this, &index) != 1) return;
  if (!scope_.Select(index)) End(JOY_END_FAILED);
}

void JoyScopeDialog::OnCloseButton(wxCommandEvent &) { End(JOY_END_CLOSED); }

void JoyScopeDialog::OnClose(wxCloseEvent &) { End(JOY_END_CLOSED); }

// EndModal is valid only while the modal loop runs; otherwise the result is just stored for
// GetReturnCode.
void JoyScopeDialog::End(int result) {
  timer_.Stop();
  if (IsModal())
    EndModal(result);
  else
    SetReturnCode(result);
}
