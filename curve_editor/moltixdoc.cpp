/*
 * Connects the curve data to the document/view framework, so that opening, saving, closing and the
 * curve menu commands act on one CurveDocument. Commands change the curve in place and then go
 * through CurveChanged, which marks the document modified and has the views update. The modified
 * state lives in the curve data, and Modify passes it on to the framework.
 */
#include "moltixdoc.h"

#include "moltixdialogs.h"
#include "moltixids.h"

#include "platform/wx/wxbox.h"

#include <wx/log.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

wxIMPLEMENT_DYNAMIC_CLASS(CMoltixDoc, wxDocument);

CMoltixDoc::CMoltixDoc() {
  Bind(wxEVT_MENU, &CMoltixDoc::OnAxis, this, ID_EDIT_AXIS);
  Bind(wxEVT_MENU, &CMoltixDoc::OnNormalize, this, ID_CURVE_NORMALIZE);
  Bind(wxEVT_MENU, &CMoltixDoc::OnScale, this, ID_CURVE_SCALE);
}

void CMoltixDoc::Modify(bool mod) {
  // IsModified reads this flag, so it is set before the base class runs.
  data_.SetModified(mod);
  wxDocument::Modify(mod);
}

void CMoltixDoc::CurveChanged() {
  Modify(true);
  UpdateAllViews();
}

bool CMoltixDoc::DoOpenDocument(const wxString &file) {
  if (data_.Open(file.utf8_str())) return true;
  // The file and why: the system's reason, or that it holds no curve.
  std::string reason = "it holds no curve";
  // Opened again only to find the reason: success means the file is readable but has no curve,
  // failure leaves the cause in errno.
  if (FILE *f = fopen(file.utf8_str(), "rb"))
    fclose(f);
  else
    reason = strerror(errno);
  wxLogError("%s", wxString::FromUTF8("Sorry, could not open this file.\n'" +
                                      std::string(file.utf8_str()) + "': " + reason));
  return false;
}

bool CMoltixDoc::DoSaveDocument(const wxString &file) { return data_.Save(file.utf8_str()); }

bool CMoltixDoc::OnSaveModified() {
  // The base class would ask in a dialog. Headless, returning true lets the close go on and the
  // changes are dropped.
  if (!IsModified() || !WxHeadless()) return wxDocument::OnSaveModified();
  fprintf(stderr, "%s: closed without saving its changes\n",
          GetUserReadableName().utf8_str().data());
  return true;
}

void CMoltixDoc::OnAxis(wxCommandEvent &) {
  QCurve *c = GetCurve();
  DlgAxis dlg(GetDocumentWindow());
  dlg.xname = wxString::FromUTF8(c->xname.GetCString());
  dlg.yname = wxString::FromUTF8(c->yname.GetCString());
  dlg.xsteps = c->xsteps;
  dlg.ysteps = c->ysteps;
  dlg.xmin = c->xmin;
  dlg.ymin = c->ymin;
  dlg.xmax = c->xmax;
  dlg.ymax = c->ymax;
  // The dialog works on copies, so cancelling leaves the curve and the modified state as they
  // were.
  if (MoltixShowModal(dlg) != wxID_OK) return;
  c->xname = dlg.xname.utf8_str().data();
  c->yname = dlg.yname.utf8_str().data();
  c->xsteps = dlg.xsteps;
  c->ysteps = dlg.ysteps;
  c->xmin = dlg.xmin;
  c->ymin = dlg.ymin;
  c->xmax = dlg.xmax;
  c->ymax = dlg.ymax;
  CurveChanged();
}

void CMoltixDoc::OnNormalize(wxCommandEvent &) {
  if (data_.Normalize()) CurveChanged();
}

void CMoltixDoc::OnScale(wxCommandEvent &) {
  DlgScale dlg(GetDocumentWindow());
  if (MoltixShowModal(dlg) != wxID_OK) return;
  data_.ScaleOffset(float(dlg.xscale), float(dlg.yscale), float(dlg.xoffset), float(dlg.yoffset));
  CurveChanged();
}
