/*
 * Works out where columns of text go, in two independent ways. QTabler places columns side by side
 * and stores a field index in each, so a later SetFieldValue changes what the column returns.
 * QTablePositions splits a total width by ratios once, in its constructor, and Next then walks the
 * cells left to right and row by row.
 */
#include "vendax/app/qtabler.h"

#include "vendax/core/log.h"

int QTabler::AddField(const char *name) {
  if (fields_ >= MAX_FIELDS) {
    qwarn("QTabler:AddField(); out of space");
    return 0;
  }
  field_[fields_].name = name;
  return fields_++;
}

void QTabler::SetFieldValue(int i, const char *text) {
  if (i >= 0 && i < MAX_FIELDS) field_[i].value = text;
}

const char *QTabler::GetFieldValue(int i) const {
  return i >= 0 && i < MAX_FIELDS ? field_[i].value.GetCString() : nullptr;
}

void QTabler::AddColumn(int field, int width) {
  if (columns_ >= MAX_COLUMNS) {
    qwarn("QTabler:AddColumn(); out of space");
    return;
  }
  // A column starts where the last one ends: from start 10, widths 50 and 80 give x 10 and 60, and
  // a third column begins at 140. SetStartX therefore counts only before the first column.
  int x = columns_ ? column_[columns_ - 1].x + column_[columns_ - 1].width : startX_;
  column_[columns_++] = {field, x, width};
}

int QTabler::GetColumnX(int i) const {
  if (i < 0 || i >= columns_) {
    qwarn("QTabler:GetColumnX(%d) out of range", i);
    return 0;
  }
  return column_[i].x;
}

const QTabler::Field *QTabler::columnField(int i) const {
  if (i < 0 || i >= columns_) return nullptr;
  int f = column_[i].field;
  // A column may name a field index that was never valid; it shows nothing.
  return f >= 0 && f < MAX_FIELDS ? &field_[f] : nullptr;
}

const char *QTabler::GetColumnValue(int i) const {
  const Field *f = columnField(i);
  if (!f) {
    qwarn("QTabler:GetColumnValue(%d) out of range", i);
    return nullptr;
  }
  return f->value.GetCString();
}

const char *QTabler::GetColumnName(int i) const {
  const Field *f = columnField(i);
  if (!f) {
    qwarn("QTabler:GetColumnName(%d) out of range", i);
    return nullptr;
  }
  return f->name.GetCString();
}

QTablePositions::QTablePositions(int x, int y, int totalWidth, const int *ratios, int count,
                                 int rowHeight)
    : count_(count), x_(x), y_(y), rowHeight_(rowHeight) {
  if (count_ > MAX_COLUMNS) {
    qwarn("QTablePositions:ctor; cols (%d) exceeds max %d", count_, (int)MAX_COLUMNS);
    count_ = MAX_COLUMNS;
  }
  if (count_ < 0 || !ratios) count_ = 0;
  if (totalWidth < 1) {
    qwarn("QTablePositions: ctor; width (%d) should be >=1", totalWidth);
    totalWidth = 1;
  }
  int sum = 0;
  for (int i = 0; i < count_; i++) sum += ratios[i];
  // The sum is replaced by 1 because it divides below.
  if (count_ == 0 || sum <= 0) {
    qwarn("QTablePositions: ratios add up to <=0");
    sum = 1;
  }
  int running = 0;
  for (int i = 0; i < count_; i++) {
    position_[i] = running;
    // The product is taken in 64 bits so that it can't overflow an int. Shares round down: ratios
    // 1, 1, 1 over 100 give 33 each and leave one pixel unused.
    width_[i] = int((long long)totalWidth * ratios[i] / sum);
    running += width_[i];
  }
}

// A null out skips the cell. With three columns the third call returns true and the fourth gives
// the first cell of the next row.
bool QTablePositions::Next(QRect *out) {
  if (out) *out = QRect(x_ + position_[column_], y_ + rowOffset_, width_[column_], rowHeight_);
  if (++column_ < count_) return false;
  rowOffset_ += rowHeight_;
  column_ = 0;
  return true;
}

void QTablePositions::Reset() { rowOffset_ = 0, column_ = 0; }

void QTablePositions::NewRow() { rowOffset_ += rowHeight_, column_ = 0; }
