// The document of the toolkit's document/view framework over CurveDocument.
#pragma once

#include "curvedocument.h"

#include <wx/docview.h>

class CMoltixDoc : public wxDocument {
public:
  CMoltixDoc();

  CurveDocument &Data() { return data_; }
  QCurve *GetCurve() const { return data_.GetCurve(); }

  bool IsModified() const override { return data_.IsModified(); }
  void Modify(bool mod) override;
  // Changed points or axes: modified, every view repainted.
  void CurveChanged();

protected:
  bool DoOpenDocument(const wxString &file) override;
  bool DoSaveDocument(const wxString &file) override;
  bool OnSaveModified() override; // without a person to ask, nothing is saved

private:
  void OnAxis(wxCommandEvent &);
  void OnNormalize(wxCommandEvent &);
  void OnScale(wxCommandEvent &);

  CurveDocument data_;

  wxDECLARE_DYNAMIC_CLASS(CMoltixDoc);
};
