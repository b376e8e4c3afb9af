// The display connection the application opens at start and the cursor
// description handed to native windows; both only keep their place here.
#pragma once

#include "vendax/core/qobject.h"

class QDisplay : public QObject {
public:
  explicit QDisplay(int) : block_(new char[1]()) {}
  ~QDisplay() override { delete[] block_; }
  QDisplay(const QDisplay &) = delete;
  QDisplay &operator=(const QDisplay &) = delete;
  const char *ClassName() const override { return "QDisplay"; }
  int Open() { return 1234; } // not 0: success
  int IsOpen() const { return 1; }

private:
  char *block_;
  void *second_ = nullptr;
};

class QCursor : public QObject {
public:
  QCursor(int, int) {}
  const char *ClassName() const override { return "QCursor"; }
  void Set(int) {}
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }

private:
  int width_ = 32, height_ = 32;
};
