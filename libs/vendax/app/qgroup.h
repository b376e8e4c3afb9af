// A group box: a grey double frame around a group of widgets with an
// optional caption set into its top edge. The tab control and the BC
// window's frame use it too.
#pragma once

#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

class DTexture;
class QFont;

class QGroup : public QWindow {
public:
  QGroup(QWindow *parent, const QRect *rect, const char *caption);
  QGroup(QWindow *parent, const QRect *rect, const qstring &caption);
  ~QGroup() override;
  const char *ClassName() const override { return "QGroup"; }

  void SetText(const char *caption);
  const qstring &GetText() const { return caption_; }
  void SetTextColor(const QColor &c) { captionColor_->Set(c); }
  void SetFont(QFont *font) { font_ = font; }
  QFont *GetFont() const { return font_; }
  // Painted at the corner in its own size, under the frame.
  void SetBackgroundTexture(DTexture *texture) { background_ = texture; }
  // Behind the caption; without one the window background shows there.
  void SetCaptionBackground(const QColor *c);
  // Where the frame starts: half the font's ascent with a caption, else 0.
  int GetInset() const;

  void Paint(QRect *area) override;

private:
  void Init();

  QColor *captionColor_;
  qstring caption_;
  QFont *font_ = nullptr;
  DTexture *background_ = nullptr;
  QColor *captionBackground_ = nullptr;
};
