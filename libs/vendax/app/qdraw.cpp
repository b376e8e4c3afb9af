/*
 * Windows painted by a procedure, the shell they sit on, and a picture window with a frame and an
 * optional output device. The picture window does its work in Swap: a field step squeezes or
 * shifts the lines, guides and the alpha view go on top, the buffers swap, a second field step
 * fills the canvas again, and the device presents. Both field steps switch on fieldMode and must
 * agree about the layout.
 */
#include "vendax/app/qdraw.h"

#include "platform/gl/pgl.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qgel.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/app/qgroup.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"

#include <cstdlib>
#include <cstring>

namespace {
// Shared by all QBC windows; building another one sets both back to their defaults.
int fieldMode = 1;
bool letterbox = true;
} // namespace

QDraw::QDraw(QWindow *parent, int x, int y, int width, int height, PaintProc proc, void *user)
    : QWindow(parent, x, y, width, height), proc_(proc), user_(user) {
  MakeRealX();
  SetInputMask(7);
}

void QDraw::Paint(QRect *) {
  if (proc_) proc_(this, user_);
}

void QDraw::Swap() {
  if (QXWindow *xw = GetQXWindow()) xw->Swap();
}

QShell::QShell(QWindow *parent, int x, int y, int width, int height)
    : QDraw(
          parent, x, y, width, height,
          [](QDraw *d, void *) { static_cast<QShell *>(d)->Paint(nullptr); }, nullptr) {
  SetFlag20();
}

void QShell::Paint(QRect *) {
  PaintBackground();
  canvas_->Outline(0, 0, GetWidth(), GetHeight());
}

bool QShell::Expose(int x, int y, int width, int height) {
  QRect area(x, y, width, height);
  if (QWindowManager *wm = QAppGetWindowManager()) wm->PaintBackground(this, &area);
  canvas_->Outline(0, 0, GetWidth(), GetHeight());
  return true;
}

QBC::QBC(QShell *shell, int type, int x, int y, int width, int height)
    : QDraw(shell, x, y, 640, 480) {
  const char *bugs = getenv("QBUGS");
  if (bugs && strstr(bugs, "ONEGL")) {
    qwarn("QBC: Soft window for Banshee!\n");
    MakeSoftWindow();
  }
  static const int sizes[][2] = {{768, 576}, {640, 480}, {720, 576}, {1280, 1024}};
  // Types 1 to 4 pick a row of the table, so type 3 gives 720 x 576; any other type takes width
  // and height as passed.
  if (type >= 1 && type <= 4)
    Size(sizes[type - 1][0], sizes[type - 1][1]);
  else
    Size(width, height);
  if (shell) {
    // Two pixels more on each side: a picture at x 100, 768 wide, gets a frame at 98, 772 wide.
    QRect frame(x - 2, y - 2, GetWidth() + 4, GetHeight() + 4);
    frame_ = new QGroup(shell, &frame, "");
  }
  fieldMode = 1;
  letterbox = true;
  SetInputMask(7);
  // Painting draws nothing itself; it invalidates the gel list.
  SetPaintProc(
      [](QDraw *, void *user) {
        if (user)
          if (QGelList *l = QAppGetGelList()) l->Invalidate();
      },
      this);
}

QBC::~QBC() {
  if (device_) {
    // Leave the output black rather than on the last frame.
    if (canvas_) canvas_->Select();
    glClearColor(0, 0, 0, 0);
    for (int i = 0; i < 20; i++) {
      if (canvas_) canvas_->Clear();
      Swap();
    }
    // Deleted after the loop, as Swap still presents to it.
    delete device_;
  }
  delete frame_;
  delete fieldBuffers_[0];
  delete fieldBuffers_[1];
}

void QBC::CallDevice(int a, int b) {
  if (device_) device_->Call(a, b);
}

void QBC::SetFieldMode(int mode) { fieldMode = mode; }
int QBC::GetFieldMode() { return fieldMode; }
void QBC::SetLetterbox(bool on) { letterbox = on; }

void QBC::SetFieldProcessing(bool on) {
  on ? modeFlags_ |= FIELDS : modeFlags_ &= ~FIELDS;
  if (QGelList *l = QAppGetGelList()) l->Invalidate();
}

void QBC::SetGuides(bool on) {
  if (on) {
    modeFlags_ |= GUIDES;
    return;
  }
  // Guides are drawn over the picture at each swap, so switching them on needs no redraw here.
  // Switching them off does, to get rid of the lines, but not if they were off already.
  bool was = modeFlags_ & GUIDES;
  modeFlags_ &= ~GUIDES;
  if (was)
    if (QGelList *l = QAppGetGelList()) l->Invalidate();
}

bool QBC::SwitchToAlpha() {
  qmsg("QBC:SwitchToAlpha\n");
  if (IsAlphaBuffer()) return true;
  qerr("QBC:SwitchToAlpha() only supported on SGI");
  return false;
}

void QBC::FieldsBeforeSwap() {
  QCanvas *cv = canvas_;
  if (!cv) return;
  int w = GetWidth();
  switch (fieldMode) {
    case 0: {
      QBitMap *&buf = fieldBuffers_[fieldIndex_];
      if (!buf) buf = new QBitMap(32, w, GetHeight());
      if (QGLContext *c = cv->GetGLContext()) c->ReadBuffer(GL_BACK);
      cv->Blend(false);
      cv->ReadPixels(buf, 0, 0);
      cv->Clear();
      for (int i = 0; 4 * i < PICTURE_LINES; i++)
        cv->Blit(buf, 0, 4 * i, w, 3, 0, BAR_LINES + 3 * i);
      break;
    }
    case 1:
      cv->Set2D();
      cv->Blend(false);
      glDisable(GL_BLEND);
      // The same squeeze within the canvas. It must run upwards: the target 3 * i lies below the
      // source 4 * i, so no line is overwritten before it is read. Block 0 is already in place.
      for (int i = 1; 4 * i < PICTURE_LINES; i++) cv->CopyPixels(0, 4 * i, w, 3, 0, 3 * i);
      if (letterbox) {
        cv->CopyPixels(0, 0, w, LETTERBOX_LINES, 0, BAR_LINES);
        cv->Clear(QRect(0, 0, 768, BAR_LINES));
        cv->Clear(QRect(0, BAR_LINES + LETTERBOX_LINES, 768, BAR_LINES));
      }
      break;
    case 2:
      glFinish();
      cv->Select();
      glPixelZoom(1, 0.75f);
      cv->CopyPixels(0, 0, w, PICTURE_LINES, 0, 0);
      // The zoom is GL state and would scale later copies too.
      glPixelZoom(1, 1);
      glFinish();
      break;
  }
}

void QBC::FieldsAfterSwap() {
  QCanvas *cv = canvas_;
  if (!cv) return;
  int w = GetWidth();
  switch (fieldMode) {
    case 0:
      // The buffers take turns: the first picture is kept in 0 and buffer 1 is still empty, so
      // nothing is drawn; the second goes into 1 and the first is drawn from 0.
      fieldIndex_ ^= 1;
      if (fieldBuffers_[fieldIndex_]) cv->Blit(fieldBuffers_[fieldIndex_], 0, 0);
      break;
    case 1:
      if (letterbox) {
        cv->CopyPixels(0, BAR_LINES, w, LETTERBOX_LINES, 0, 0);
        glDisable(GL_BLEND);
        for (int n = 429, d = 572; n > 0; n -= 3, d -= 4) cv->CopyPixels(0, n, w, 4, 0, d);
      }
      break;
    case 2:
      glDisable(GL_BLEND);
      // Reads start 144 lines ahead of the writes and the gap shrinks by one a step, so upward
      // order keeps unread lines intact over the first 144 steps.
      for (int s = 144, d = 0; s < PICTURE_LINES; s += 3, d += 4) cv->CopyPixels(0, s, w, 3, 0, d);
      break;
  }
}

void QBC::DrawGuides() {
  QCanvas *cv = canvas_;
  if (!cv) return;
  int w = GetWidth(), h = GetHeight();
  cv->Set2D();
  cv->SetColor(255, 255, 255, 255);
  cv->SetLineStipple(0x3333, 1);
  cv->Line(48, 32, w - 49, 32);
  cv->Line(w - 49, 32, w - 49, h - 33);
  cv->Line(w - 49, h - 33, 48, h - 33);
  cv->Line(48, h - 33, 48, 32);
  cv->SetLineStipple(0xF0F0, 2);
  cv->Line(w / 2, 0, w / 2, h - 1);
  cv->Line(0, h / 2, w - 1, h / 2);
  // Left on, the stipple would break up lines drawn later.
  cv->DisableLineStipple();
}

void QBC::DrawAlphaView() {
  QCanvas *cv = canvas_;
  if (!cv) return;
  static QBitMap *alphaView = nullptr;
  if (!alphaView) alphaView = new QBitMap(32, GetWidth(), GetHeight());
  cv->ReadPixels(alphaView, 0, 0);
  // Alpha, channel 3, is copied over the three colours, so it shows as grey. Blending is then off,
  // or that alpha would mix the result with the picture beneath.
  for (int ch = 0; ch < 3; ch++) alphaView->CopyChannel(alphaView, 3, ch);
  cv->Blend(false);
  cv->Blit(alphaView, 0, 0);
}

void QBC::Swap() {
  if (IsAlphaBuffer()) qerr("QBC as alphabuffer not supported on anything but SGI");
  // Before the guides and the alpha view, so that these are not squeezed along with the picture.
  if (modeFlags_ & FIELDS) FieldsBeforeSwap();
  if (modeFlags_ & GUIDES) DrawGuides();
  if (modeFlags_ & ALPHA_VIEW) DrawAlphaView();
  if (GetOwnQXWindow()) GetOwnQXWindow()->Swap();
  if (modeFlags_ & FIELDS) FieldsAfterSwap();
  if (device_) device_->Present();
}
