// Animated bitmap filters: brightness, fade, grey and colorize, each with a
// strength that is the current value of a key-framed control registered with
// the application's first effects manager. The pixel work is in the image
// library's filter functions.
#pragma once

#include "vendax/core/qcolor.h"
#include "vendax/core/qobject.h"

class QBitMap;
class QControl;

class QFilter : public QObject {
public:
  typedef void (*Callback)(QFilter *filter, void *userData);

  QFilter();
  ~QFilter() override;
  QFilter(const QFilter &) = delete;
  QFilter &operator=(const QFilter &) = delete;

  const char *ClassName() const override { return "QFilter"; }
  virtual void Do(QBitMap *bm); // the base has nothing to do: an error
  void SetCallback(Callback cb, void *userData);
  void Notify(); // the callback, when one is set
  QControl *GetControl() const { return control_; }

protected:
  int Strength() const;

private:
  int word_ = 0;
  Callback callback_ = nullptr;
  void *userData_ = nullptr;
  QControl *control_;
};

class QFilterBrightness : public QFilter {
public:
  void Do(QBitMap *bm) override; // -100 (black) .. 100 (white)
};

class QFilterFade : public QFilter {
public:
  void Do(QBitMap *bm) override; // 100 transparent .. -100 opaque
};

class QFilterGray : public QFilter {
public:
  void Do(QBitMap *bm) override; // 0 .. 128 (pure grey)
};

class QFilterColorize : public QFilter {
public:
  explicit QFilterColorize(const QColor &color);
  void Do(QBitMap *bm) override;
  void SetColor(const QColor &color); // alpha 255

private:
  QColor color_;
};
