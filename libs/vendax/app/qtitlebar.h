// The coloured strip with a caption at the top of every dialog and of the
// track editor's main window.
#pragma once

#include "vendax/app/qwindow.h"

class QFont;

class QTitleBar : public QWindow {
public:
  // A null font means the application's system font.
  QTitleBar(QWindow *parent, const char *title, QFont *font);
  ~QTitleBar() override;
  const char *ClassName() const override { return "QTitleBar"; }

  void SetTitle(const char *title);
  const char *GetTitle() const { return title_; }
  QFont *GetFont() const { return font_; }
  QWindow *GetCloseButton() const { return closeButton_; }

  void Paint(QRect *area) override;
  bool Event(QEvent *e) override;

private:
  QWindow *closeButton_ = nullptr; // none is made
  QFont *font_;
  char *title_ = nullptr;
};

// Dialogs make their title bars through hooks; on installs these, off takes
// them back.
void QTitleBarInstallDialogHooks(bool on);
