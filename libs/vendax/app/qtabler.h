// Column layout for on-screen text listings. QTabler keeps named fields and
// the columns that show them; QTablePositions hands out the cells of a table
// row by row from column ratios.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

class QTabler {
public:
  enum { MAX_FIELDS = 20, MAX_COLUMNS = 20 };

  QTabler() = default;

  int AddField(const char *name); // 0 (and a warning) when full
  void SetFieldValue(int i, const char *text);
  const char *GetFieldValue(int i) const; // null out of range
  void SetStartX(int x) { startX_ = x; }
  void AddColumn(int field, int width);
  int GetColumnX(int i) const;
  const char *GetColumnValue(int i) const; // null out of range
  const char *GetColumnName(int i) const;  // null out of range
  int GetFieldCount() const { return fields_; }
  int GetColumnCount() const { return columns_; }

private:
  struct Field {
    qstring name, value;
  };
  struct Column {
    int field, x, width;
  };
  const Field *columnField(int i) const; // null when the column or its field is out of range

  Field field_[MAX_FIELDS];
  int fields_ = 0;
  Column column_[MAX_COLUMNS] = {};
  int columns_ = 0;
  int startX_ = 0;
};

class QTablePositions {
public:
  enum { MAX_COLUMNS = 20 };

  QTablePositions(int x, int y, int totalWidth, const int *ratios, int count, int rowHeight);

  bool Next(QRect *out); // true when that cell ended a row
  void Reset();
  void NewRow();
  int GetPosition(int i) const { return position_[i]; }
  int GetWidth(int i) const { return width_[i]; }
  int GetCount() const { return count_; }

private:
  int position_[MAX_COLUMNS] = {};
  int width_[MAX_COLUMNS] = {};
  int count_;
  int x_, y_, rowHeight_;
  int rowOffset_ = 0, column_ = 0;
};
