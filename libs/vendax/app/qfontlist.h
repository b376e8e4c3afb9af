// The font list of other platforms: here it only reports that it is absent
// and its two tables stay empty.
#pragma once

#include "vendax/core/qobject.h"

class QFontList : public QObject {
public:
  QFontList();
  const char *ClassName() const override { return "QFontList"; }
  void *GetItem(int i) const { return i >= 0 && i < count1_ ? items1_[i] : nullptr; }
  void *GetItem2(int i) const { return i >= 0 && i < count2_ ? items2_[i] : nullptr; }

private:
  void **items1_ = nullptr;
  int count1_ = 0;
  void **items2_ = nullptr;
  int count2_ = 0;
};
