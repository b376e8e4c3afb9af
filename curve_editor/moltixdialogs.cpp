/*
 * Builds the editor's dialogs and runs them, with or without a user. Each input field is tied by
 * its validator to a public member of its dialog: the toolkit copies the member into the field
 * when the dialog opens and back when it is accepted. MoltixShowModal makes those same transfers
 * itself when no one can answer, so callers read the members in the same way in both cases. The
 * answer for the import dialog is a plain stored path shared by the whole program.
 */
#include "moltixdialogs.h"

#include "platform/wx/wxbox.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/valtext.h>

#include <cstdio>

namespace {

// A label and a field of the given width (dialog units) in a two-column grid.
wxTextCtrl *AddField(wxDialog *dlg, wxFlexGridSizer *grid, int id, const char *label, int width,
                     const wxValidator &v) {
  grid->Add(new wxStaticText(dlg, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
  // The control keeps its own copy of the validator, so a caller may pass a temporary. The height
  // of -1 leaves the default height.
  auto *field = new wxTextCtrl(dlg, id, wxEmptyString, wxDefaultPosition,
                               dlg->ConvertDialogToPixels(wxSize(width, -1)), 0, v);
  grid->Add(field);
  return field;
}

wxFlexGridSizer *NewGrid() {
  auto *grid = new wxFlexGridSizer(2, wxSize(8, 6));
  return grid;
}

// OK and Cancel below the fields, OK on the left.
void Finish(wxDialog *dlg, wxSizer *fields, wxSize dialogUnits) {
  auto *top = new wxBoxSizer(wxVERTICAL);
  top->Add(fields, 0, wxALL, 10);
  auto *buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(dlg, wxID_OK, "OK"));
  // Takes up the free width and so pushes Cancel to the right edge.
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(dlg, wxID_CANCEL, "Cancel"));
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  dlg->SetSizer(top);
  // Set before SetSizeHints, which fits the window to the sizer and makes that size its minimum.
  top->SetMinSize(dlg->ConvertDialogToPixels(dialogUnits));
  top->SetSizeHints(dlg);
}

} // namespace

namespace {
wxString g_importAnswer;
}

void MoltixSetImportAnswer(const wxString &path) { g_importAnswer = path; }
wxString MoltixImportAnswer() { return g_importAnswer; }

int MoltixShowModal(wxDialog &dlg) {
  if (!WxHeadless()) return dlg.ShowModal();
  // ShowModal would do this step itself: it fills the fields from the members, so that the checks
  // below have something to read.
  dlg.InitDialog();
  fprintf(stderr, "%s: answered at once\n", dlg.GetTitle().utf8_str().data());
  // Axis steps filled in as 5000, for example, fail the 1..1000 range and give Cancel.
  return dlg.Validate() && dlg.TransferDataFromWindow() ? wxID_OK : wxID_CANCEL;
}

DlgAxis::DlgAxis(wxWindow *parent) : wxDialog(parent, wxID_ANY, "Axis Properties") {
  // OK and Cancel at the top right, beside the fields.
  auto *grid = NewGrid();
  // The validators hold pointers to this dialog's members, so the values are valid for as long as
  // the dialog lives.
  AddField(this, grid, 1000, "X-axis", 106, wxTextValidator(wxFILTER_NONE, &xname));
  AddField(this, grid, 1001, "Y-axis", 106, wxTextValidator(wxFILTER_NONE, &yname));
  // These locals may end with the constructor, as AddField's controls copy them.
  wxIntegerValidator<int> xs(&xsteps), ys(&ysteps);
  // The same limits that AxisSteps applies when drawing, so an accepted number of steps is drawn
  // as entered.
  xs.SetRange(1, 1000);
  ys.SetRange(1, 1000);
  AddField(this, grid, 1002, "X steps", 50, xs);
  AddField(this, grid, 1003, "Y steps", 50, ys);
  AddField(this, grid, 1004, "X min", 50, wxFloatingPointValidator<float>(&xmin));
  AddField(this, grid, 1005, "Y min", 50, wxFloatingPointValidator<float>(&ymin));
  AddField(this, grid, 1006, "X max", 50, wxFloatingPointValidator<float>(&xmax));
  AddField(this, grid, 1007, "Y max", 50, wxFloatingPointValidator<float>(&ymax));
  auto *buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxBOTTOM, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  auto *top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(grid, 1, wxALL, 10);
  top->Add(buttons, 0, wxALL, 10);
  SetSizer(top);
  top->SetMinSize(ConvertDialogToPixels(wxSize(218, 129)));
  top->SetSizeHints(this);
}

DlgScale::DlgScale(wxWindow *parent) : wxDialog(parent, wxID_ANY, "Scale and offset") {
  auto *grid = NewGrid();
  // Scale 1 and offset 0, the members' defaults, describe no change at all.
  AddField(this, grid, 1000, "X scale", 106, wxFloatingPointValidator<double>(&xscale));
  AddField(this, grid, 1001, "Y scale", 106, wxFloatingPointValidator<double>(&yscale));
  AddField(this, grid, 1002, "X offset", 106, wxFloatingPointValidator<double>(&xoffset));
  AddField(this, grid, 1003, "Y offset", 106, wxFloatingPointValidator<double>(&yoffset));
  Finish(this, grid, wxSize(228, 111));
}

DlgCoords::DlgCoords(wxWindow *parent) : wxDialog(parent, wxID_ANY, "Enter coordinates") {
  auto *grid = NewGrid();
  // No range is set on these validators, so coordinates outside the axes are accepted.
  AddField(this, grid, 1000, "X position", 151, wxFloatingPointValidator<double>(&x));
  AddField(this, grid, 1001, "Y position", 151, wxFloatingPointValidator<double>(&y));
  Finish(this, grid, wxSize(226, 76));
}

// Without input fields there is nothing to check, so MoltixShowModal answers OK at once when
// headless.
AboutDlg::AboutDlg(wxWindow *parent) : wxDialog(parent, wxID_ANY, "About Moltix") {
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION)), 0,
           wxALL, 10);
  auto *texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, wxID_ANY, "Moltix v3.1.0"), 0, wxBOTTOM, 8);
  texts->Add(new wxStaticText(this, wxID_ANY,
                              "Use cursor keys and mouse to edit points.\nPage up/down to select "
                              "points, double click to edit coordinates."));
  row->Add(texts, 1, wxALL, 10);
  row->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 10);
  SetSizer(row);
  row->SetMinSize(ConvertDialogToPixels(wxSize(235, 82)));
  row->SetSizeHints(this);
}
