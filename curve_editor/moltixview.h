// The view of the toolkit's document/view framework: draws the curve on a
// scrolled canvas, edits points with mouse and keys, imports, exports and
// prints.
#pragma once

#include "curvegraph.h"

#include <wx/docview.h>
#include <wx/scrolwin.h>

class CMoltixDoc;
class CMoltixView;
class wxDC;

class MoltixCanvas : public wxScrolledWindow {
public:
  MoltixCanvas(CMoltixView *view, wxWindow *parent);
  void OnDraw(wxDC &dc) override;
  // A position of the canvas in the scrolled area's coordinates.
  wxPoint ToView(const wxPoint &p) const { return CalcUnscrolledPosition(p); }

  CMoltixView *view;

private:
  void OnMouse(wxMouseEvent &e);
  void OnKey(wxKeyEvent &e);
};

class CMoltixView : public wxView {
public:
  CMoltixView();

  bool OnCreate(wxDocument *doc, long flags) override;
  bool OnClose(bool deleteWindow) override;
  void OnDraw(wxDC *dc) override; // for the printer while printing, else on screen
  void OnUpdate(wxView *sender, wxObject *hint) override;
  wxPrintout *OnCreatePrintout() override;

  CMoltixDoc *GetDoc() const;
  MoltixCanvas *GetCanvas() const { return canvas_; }
  CurvePicker &Picker() { return picker_; }
  bool OverlayShown() const { return overlay_; }

  // Mouse and keys, in the scrolled area's coordinates.
  void MouseDown(int x, int y);
  void MouseMove(int x, int y);
  void MouseUp() { picker_.MouseUp(); }
  void KeyDown(CurvePicker::Key key);
  void EditCoords();

  // Draws the graph; printing doubles it and leaves the point line out.
  void Draw(wxDC &dc, bool printing);
  void SetPrinting(bool on) { printing_ = on; }

private:
  void OnCut(wxCommandEvent &);
  void OnEditCoords(wxCommandEvent &) { EditCoords(); }
  void OnOverlay(wxCommandEvent &);
  void OnUpdateOverlay(wxUpdateUIEvent &e) { e.Check(overlay_); }
  void OnImport(wxCommandEvent &);
  void OnExport(wxCommandEvent &);

  MoltixCanvas *canvas_ = nullptr;
  CurvePicker picker_;
  bool overlay_ = false;
  bool printing_ = false;

  wxDECLARE_DYNAMIC_CLASS(CMoltixView);
};
