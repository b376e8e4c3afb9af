// CMoltixView: index
//   canvas            paint, mouse and keys of the scrolled window
//   view life         frame and canvas, updates, printing
//   editing           mouse, keys, coordinates, delete, overlay
//   import / export
//   drawing           axes, curve, overlay, point line
#include "moltixview.h"

#include "curveimport.h"
#include "moltixapp.h"
#include "moltixdialogs.h"
#include "moltixdoc.h"
#include "moltixids.h"

#include "platform/wx/wxbox.h"
#include "vendax/core/qcurve.h"

#include <wx/dc.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <cstdio>

// ---- canvas ---------------------------------------------------------------

MoltixCanvas::MoltixCanvas(CMoltixView *v, wxWindow *parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      view(v) {
  SetBackgroundColour(*wxWHITE);
  SetVirtualSize(VIEW_WIDTH, VIEW_HEIGHT);
  // One scroll step is a hundredth of the view, so each direction has about 100 steps.
  SetScrollRate(VIEW_WIDTH / 100, VIEW_HEIGHT / 100);
  Bind(wxEVT_LEFT_DOWN, &MoltixCanvas::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &MoltixCanvas::OnMouse, this);
  Bind(wxEVT_LEFT_DCLICK, &MoltixCanvas::OnMouse, this);
  Bind(wxEVT_MOTION, &MoltixCanvas::OnMouse, this);
  Bind(wxEVT_KEY_DOWN, &MoltixCanvas::OnKey, this);
}

void MoltixCanvas::OnDraw(wxDC &dc) {
  if (view) view->Draw(dc, false);
}

void MoltixCanvas::OnMouse(wxMouseEvent &e) {
  if (!view) return;
  // Mouse events count from the visible corner, while the graph is laid out in the whole scrolled
  // area. Without the conversion, picking would be off by the scroll offset.
  wxPoint p = ToView(e.GetPosition());
  if (e.LeftDClick()) {
    // The first press of a double click has already gone through MouseDown, so the point it picked
    // or added is the selected one that is edited here.
    view->EditCoords();
  } else if (e.LeftDown()) {
    SetFocus();
    view->MouseDown(p.x, p.y);
  } else if (e.Dragging() || e.Moving()) {
    // Plain movement is passed on too; the picker changes nothing unless a drag is under way.
    view->MouseMove(p.x, p.y);
  } else if (e.LeftUp()) {
    view->MouseUp();
  }
  e.Skip();
}

void MoltixCanvas::OnKey(wxKeyEvent &e) {
  if (!view) return;
  switch (e.GetKeyCode()) {
    case WXK_PAGEUP:
      view->KeyDown(CurvePicker::KEY_PAGE_UP);
      break;
    case WXK_PAGEDOWN:
      view->KeyDown(CurvePicker::KEY_PAGE_DOWN);
      break;
    case WXK_LEFT:
      view->KeyDown(CurvePicker::KEY_LEFT);
      break;
    case WXK_RIGHT:
      view->KeyDown(CurvePicker::KEY_RIGHT);
      break;
    case WXK_UP:
      view->KeyDown(CurvePicker::KEY_UP);
      break;
    case WXK_DOWN:
      view->KeyDown(CurvePicker::KEY_DOWN);
      break;
    default:
      // Only keys not used here go on to default handling. The arrow and page keys stop at this
      // handler, so they don't also scroll the canvas.
      e.Skip();
  }
}

// ---- view life ------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CMoltixView, wxView);

CMoltixView::CMoltixView() {
  Bind(wxEVT_MENU, &CMoltixView::OnCut, this, wxID_CUT);
  Bind(wxEVT_MENU, &CMoltixView::OnEditCoords, this, ID_EDIT_COORDS);
  Bind(wxEVT_MENU, &CMoltixView::OnOverlay, this, ID_VIEW_OVERLAY);
  Bind(wxEVT_UPDATE_UI, &CMoltixView::OnUpdateOverlay, this, ID_VIEW_OVERLAY);
  Bind(wxEVT_MENU, &CMoltixView::OnImport, this, ID_FILE_IMPORT);
  Bind(wxEVT_MENU, &CMoltixView::OnExport, this, ID_FILE_EXPORT);
}

// A view without a document gives null, which Draw checks before using it.
CMoltixDoc *CMoltixView::GetDoc() const { return static_cast<CMoltixDoc *>(GetDocument()); }

bool CMoltixView::OnCreate(wxDocument *doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CChildFrame *frame = CChildFrame::Create(doc, this);
  canvas_ = new MoltixCanvas(this, frame);
  SetFrame(frame);
  frame->Show();
  canvas_->SetFocus();
  return true;
}

bool CMoltixView::OnClose(bool deleteWindow) {
  // The base class closes the document, which may ask about unsaved changes. A refusal returns
  // before anything of the view is taken apart.
  if (!wxView::OnClose(deleteWindow)) return false;
  Activate(false);
  // Destroying the frame can be deferred, so the canvas may still get paint or mouse events after
  // the view has gone. Its handlers return when this pointer is null.
  if (canvas_) canvas_->view = nullptr;
  if (deleteWindow && GetFrame()) {
    GetFrame()->Destroy();
    SetFrame(nullptr);
  }
  // Not deleted here: the canvas is a child window, and the frame destroys it.
  canvas_ = nullptr;
  return true;
}

void CMoltixView::OnDraw(wxDC *dc) { Draw(*dc, printing_); }

void CMoltixView::OnUpdate(wxView *, wxObject *) {
  if (canvas_) canvas_->Refresh();
}

namespace {
// Prints the view with doubled coordinates.
class MoltixPrintout : public wxDocPrintout {
public:
  explicit MoltixPrintout(CMoltixView *v) : wxDocPrintout(v, "Moltix") {}
  bool OnPrintPage(int page) override {
    auto *v = static_cast<CMoltixView *>(GetView());
    // The base class draws the page through the view's OnDraw, which receives only a device
    // context. The flag tells it to use the print layout, and must be cleared afterwards or later
    // drawing through OnDraw would be doubled too.
    v->SetPrinting(true);
    bool ok = wxDocPrintout::OnPrintPage(page);
    v->SetPrinting(false);
    return ok;
  }
};
} // namespace

wxPrintout *CMoltixView::OnCreatePrintout() { return new MoltixPrintout(this); }

// ---- editing --------------------------------------------------------------

void CMoltixView::MouseDown(int x, int y) {
  // True means a point was added. Picking an existing point changes only the selection, which
  // needs a repaint but leaves the document unmodified.
  if (picker_.MouseDown(*GetDoc()->GetCurve(), GraphLayout::Screen(), x, y)) GetDoc()->Modify(true);
  if (canvas_) canvas_->Refresh();
}

void CMoltixView::MouseMove(int x, int y) {
  // False without a drag, and also when the new place is refused for lying past a neighbour;
  // neither needs a repaint.
  if (!picker_.MouseMove(*GetDoc()->GetCurve(), GraphLayout::Screen(), x, y)) return;
  GetDoc()->Modify(true);
  if (canvas_) canvas_->Refresh();
}

void CMoltixView::KeyDown(CurvePicker::Key key) {
  // The page keys only move the selection and return false, so the repaint doesn't depend on the
  // result.
  if (picker_.KeyDown(*GetDoc()->GetCurve(), key)) GetDoc()->Modify(true);
  if (canvas_) canvas_->Refresh();
}

void CMoltixView::EditCoords() {
  QCurve *c = GetDoc()->GetCurve();
  // Negative when nothing is selected or when the selected index no longer names a point, so
  // GetPoint below gets a valid index.
  int i = picker_.Selected(*c);
  if (i < 0) return;
  DlgCoords dlg(GetFrame());
  dlg.x = c->GetPoint(i)->x;
  dlg.y = c->GetPoint(i)->y;
  if (MoltixShowModal(dlg) != wxID_OK) return;
  c->MovePoint(i, float(dlg.x), float(dlg.y));
  GetDoc()->Modify(true);
  if (canvas_) canvas_->Refresh();
}

void CMoltixView::OnCut(wxCommandEvent &) {
  if (!picker_.Delete(*GetDoc()->GetCurve())) return;
  GetDoc()->Modify(true);
  if (canvas_) canvas_->Refresh();
}

void CMoltixView::OnOverlay(wxCommandEvent &) {
  // The overlay belongs to this view alone and is not saved, so the document stays unmodified and
  // other views keep their own setting.
  overlay_ = !overlay_;
  if (canvas_) canvas_->Refresh();
}

// ---- import / export ------------------------------------------------------

void CMoltixView::OnImport(wxCommandEvent &) {
  wxString path;
  if (WxHeadless()) {
    // Without a person to choose a file, the path comes from a prepared answer; an empty one ends
    // the import like a cancelled dialog.
    path = MoltixImportAnswer();
  } else {
    wxFileDialog dlg(nullptr, "Open", wxEmptyString, wxEmptyString,
                     "Text Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|Dyno2000 files "
                     "(*.dyn)|*.dyn|All Files (*.*)|*.*",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return;
    path = dlg.GetPath();
  }
  if (path.empty() || !ImportCurve(GetDoc()->GetCurve(), path.utf8_str())) return;
  GetDoc()->Modify(true);
  if (canvas_) canvas_->Refresh();
}

void CMoltixView::OnExport(wxCommandEvent &) { GetDoc()->Data().Export(); }

// ---- drawing --------------------------------------------------------------

namespace {
// The height is in pixels and a width of 0 leaves the width to the font, so text grows in step
// with the layout's scale.
wxFont Arial(int height) { return wxFont(wxFontInfo(wxSize(0, height)).FaceName("Arial")); }
} // namespace

void CMoltixView::Draw(wxDC &dc, bool print) {
  CMoltixDoc *doc = GetDoc();
  if (!doc) return;
  const QCurve &c = *doc->GetCurve();
  // Screen and print share the code below: positions come from the layout, and lengths it doesn't
  // hold are multiplied by its scale.
  const GraphLayout g = print ? GraphLayout::Print() : GraphLayout::Screen();
  const int s = g.scale;
  char text[256];

  // Axes, ticks, zero lines and labels
  const wxPen axisPen(*wxBLACK, 2), zeroPen(wxColour(192, 192, 192), 2);
  dc.SetTextForeground(*wxBLACK);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetPen(axisPen);
  dc.DrawLine(g.left, g.bottom, g.left + g.width - 1, g.bottom);
  dc.DrawLine(g.left, g.bottom, g.left, g.bottom - g.height - 1);

  const int small = 12 * s;
  dc.SetFont(Arial(small));
  // The step counts come from the file or the dialog and may be 0 or huge. AxisSteps brings them
  // into 1 to 1000, which bounds the loops.
  const int xsteps = AxisSteps(c.xsteps), ysteps = AxisSteps(c.ysteps);
  for (int i = 0; i <= xsteps; i++) {
    int tx = XTickPos(g, i, xsteps);
    dc.SetPen(axisPen);
    dc.DrawLine(tx, g.bottom, tx, g.bottom + g.tick);
    double v = TickValue(c.xmin, c.xmax, i, xsteps);
    // A zero line appears only where a tick falls exactly on 0: a range of -1 to 1 has one with 2
    // steps, none with 3. Tick 0 is left out because the axis itself is there.
    if (v == 0 && i > 0) {
      dc.SetPen(zeroPen);
      dc.DrawLine(tx, g.bottom - 1, tx, g.bottom - g.height);
    }
    snprintf(text, sizeof(text), "%.3f", v);
    // Turned clockwise, the text extends to the left of its anchor, so half the text height is
    // added to centre it on the tick.
    dc.DrawRotatedText(text, tx + small / 2, g.bottom + g.tick + 4 * s, -90);
  }
  for (int i = 0; i <= ysteps; i++) {
    int ty = YTickPos(g, i, ysteps);
    dc.SetPen(axisPen);
    dc.DrawLine(g.left, ty, g.left - g.tick, ty);
    double v = TickValue(c.ymin, c.ymax, i, ysteps);
    if (v == 0 && i > 0) {
      dc.SetPen(zeroPen);
      dc.DrawLine(g.left + 1, ty, g.left + g.width, ty);
    }
    snprintf(text, sizeof(text), "%.2f", v);
    dc.DrawText(text, g.left - 40 * s, ty - small / 2);
  }
  const int big = 20 * s;
  dc.SetFont(Arial(big));
  dc.DrawText(wxString::FromUTF8(c.yname.GetCString()), g.left - 5 * s,
              g.bottom - g.height - big * 3 / 2);
  dc.DrawText(wxString::FromUTF8(c.xname.GetCString()), g.left + g.width + 5 * s,
              g.bottom - big / 2);

  // The curve and its points
  const int selected = picker_.Selected(c);
  // An empty range can't be mapped to pixels, so the curve is then left out while axes and labels
  // are still drawn.
  if (CurveDrawable(c)) {
    const wxPen red(wxColour(255, 0, 0), 1), black(*wxBLACK, 1);
    dc.SetBrush(*wxWHITE_BRUSH);
    ScreenPos prev{0, 0};
    for (int i = 0; i < c.GetCount(); i++) {
      const QCurvePoint *p = c.GetPoint(i);
      ScreenPos sp = CurveToScreen(c, g, p->x, p->y);
      if (i > 0) {
        dc.SetPen(red);
        dc.DrawLine(prev.x, prev.y, sp.x, sp.y);
      }
      dc.SetPen(black);
      // The side is odd so that the square centres on its point: 3 pixels at scale 1, or 7 for the
      // selected point.
      int r = (i == selected ? 3 : 1) * s;
      dc.DrawRectangle(sp.x - r, sp.y - r, 2 * r + 1, 2 * r + 1);
      prev = sp;
    }
    float pmax = OverlayMax(c);
    // Each product x*y is divided by the largest, so the peak reaches the top of the graph
    // whatever the y range. Points (2,5) and (4,2) give 10 and 8, drawn at heights 1 and 0.8.
    // Without a positive product there is nothing to scale by.
    if (overlay_ && pmax > 0) {
      const wxPen line(wxColour(230, 230, 230), 1), box(wxColour(190, 190, 190), 1);
      for (int i = 0; i < c.GetCount(); i++) {
        const QCurvePoint *p = c.GetPoint(i);
        ScreenPos sp = UnitToScreen(c, g, p->x, p->x * p->y / pmax);
        if (i > 0) {
          dc.SetPen(line);
          dc.DrawLine(prev.x, prev.y, sp.x, sp.y);
        }
        dc.SetPen(box);
        dc.DrawRectangle(sp.x - s, sp.y - s, 2 * s + 1, 2 * s + 1);
        prev = sp;
      }
    }
  }

  // The selected point
  if (!print && selected >= 0) {
    // Shown even when the curve can't be drawn. The font size and offset below are unscaled
    // because this line never goes to print.
    const QCurvePoint *p = c.GetPoint(selected);
    snprintf(text, sizeof(text), "Point %d (out of %d), (%.4f,%.4f) type %d", selected,
             c.GetCount(), p->x, p->y, p->type);
    dc.SetFont(Arial(18));
    dc.DrawText(text, g.left, g.bottom + 50);
  }
}
