// Comma-separated files, record by record. Fields may be double-quoted; a
// quoted comma belongs to the field and a doubled quote inside quotes is one
// quote character.
#pragma once

#include <cstdio>

// A record and the extraction of its fields.
class QCSV {
public:
  static constexpr int LINE_SIZE = 10240; // longer lines keep their first 10239 characters

  QCSV();
  virtual ~QCSV();
  QCSV(const QCSV &) = delete;
  QCSV &operator=(const QCSV &) = delete;

  virtual int NoofRecs() = 0;    // records in the whole source
  virtual bool NextRecord() = 0; // false at the end (the record is then empty)
  // Field n (from 0) of the current record into out (max bytes, terminator
  // included; a longer field is cut). A missing field is empty. Always true.
  bool GetField(int n, char *out, int max) const;
  const char *GetRecord() const { return line_ ? line_ : ""; }

protected:
  char *line_; // LINE_SIZE bytes; null when memory ran out
  int lineSize_;
};

class QCSVFile : public QCSV {
public:
  // Opens the file for reading only; see IsOpen.
  explicit QCSVFile(const char *name);
  ~QCSVFile() override;

  bool IsOpen() const { return fp_ != nullptr; }
  const char *GetName() const { return name_ ? name_ : ""; }
  int NoofRecs() override;    // lines, counted once; 0 without a file
  bool NextRecord() override; // skips lines that start with a NUL byte

private:
  bool ReadLine(); // one line into the record; the rest of an overlong line is dropped

  char *name_;
  FILE *fp_;
  int recs_ = 0;
};
