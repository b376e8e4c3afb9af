/*
 * Draws a gradient strip with a caption along the top of a parent window. It also hands QDialog a
 * pair of functions that create and rename such strips, so dialogs get them without naming this
 * class.
 */
#include "vendax/app/qtitlebar.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdialog.h"
#include "vendax/app/qfont.h"
#include "vendax/core/memory.h"

namespace {

QFont *Font(QFont *font) {
  if (font) return font;
  return app ? app->GetSystemFont() : nullptr;
}

int BarHeight(QFont *font) { return int((font ? font->GetHeight() : 0.0f) + 4); }

} // namespace

// The base class is built before font_, so the font is looked up twice. In a parent 300 wide, a
// font 16 high gives a bar 296 by 20 at (2, 2).
QTitleBar::QTitleBar(QWindow *parent, const char *title, QFont *font)
    : QWindow(parent, 2, 2, parent ? parent->GetWidth() - 4 : 0, BarHeight(Font(font))),
      font_(Font(font)) {
  SetName(title ? title : "");
  SetTitle(title);
  SetMotionCoalescing();
  SetInputMask(7);
  Create();
}

QTitleBar::~QTitleBar() { qfree(title_); }

// Keeps its own copy; a null title leaves the strip without text.
void QTitleBar::SetTitle(const char *title) {
  qfree(title_);
  title_ = title ? qstrdup(title) : nullptr;
}

void QTitleBar::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  const QColor dark(10, 36, 106), light(126, 172, 220);
  cv->Rectfill(QRect(0, 0, width_, height_), &dark, &dark, &light, &light);
  if (!title_) return;
  cv->SetColor(PX_WHITE);
  cv->SetFont(font_);
  cv->Text(title_, 4, 2);
}

// Without a close button there is nothing to take.
bool QTitleBar::Event(QEvent *) { return false; }

void QTitleBarInstallDialogHooks(bool on) {
  QTitleBarHooks hooks;
  if (on) {
    hooks.make = [](QDialog *dialog, const char *title) -> QWindow * {
      return new QTitleBar(dialog, title, nullptr);
    };
    hooks.setTitle = [](QWindow *bar, const char *title) {
      // The cast relies on the bar having come from the make hook above.
      static_cast<QTitleBar *>(bar)->SetTitle(title);
    };
  }
  // When on is false, default-constructed hooks replace the installed ones.
  QDialogSetTitleBarHooks(hooks);
}
