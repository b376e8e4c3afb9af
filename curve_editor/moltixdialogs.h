// The curve editor's dialogs. Their values are filled in before ShowModal
// and read after OK (the validators move them).
#pragma once

#include <wx/dialog.h>

// Shows a dialog; with VELKOR_HEADLESS=1 (or no display) it is not shown and
// answers OK with the values as filled in, or Cancel when they don't pass
// the checks.
int MoltixShowModal(wxDialog &dlg);

// The file the import dialog answers with when nobody is there to choose
// (empty at start: the import is cancelled).
void MoltixSetImportAnswer(const wxString &path);
wxString MoltixImportAnswer();

class DlgAxis : public wxDialog {
public:
  explicit DlgAxis(wxWindow *parent);
  wxString xname, yname;
  int xsteps = 20, ysteps = 20;
  float xmin = 0, ymin = 0, xmax = 100, ymax = 100;
};

class DlgScale : public wxDialog {
public:
  explicit DlgScale(wxWindow *parent);
  double xscale = 1.0, yscale = 1.0, xoffset = 0, yoffset = 0;
};

class DlgCoords : public wxDialog {
public:
  explicit DlgCoords(wxWindow *parent);
  double x = 0, y = 0;
};

// The fields have the ids 1000 and on, in the order of their labels.

class AboutDlg : public wxDialog {
public:
  explicit AboutDlg(wxWindow *parent);
};
