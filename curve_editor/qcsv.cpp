/*
 * Reads comma-separated text one line at a time into a fixed buffer, from which GetField picks
 * fields by scanning from the start on each call. Opening a file counts its lines and rewinds, so
 * reading starts at the first record. A quoted field can't span lines.
 */
#include "qcsv.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstring>

QCSV::QCSV() : line_(static_cast<char *>(qcalloc(LINE_SIZE))), lineSize_(LINE_SIZE) {}

QCSV::~QCSV() { qfree(line_); }

bool QCSV::GetField(int n, char *out, int max) const {
  if (!out || max <= 0) return true;
  int field = 0, len = 0;
  bool quoted = false;
  const char *s = GetRecord();
  for (int i = 0; s[i]; i++) {
    char c = s[i];
    if (c == '"') {
      // A lone quote switches quoting and is dropped; a doubled one inside quotes is kept once, so
      // "a""b" gives a"b.
      if (!(quoted && s[i + 1] == '"')) {
        quoted = !quoted;
        continue;
      }
      i++; // the second of a doubled quote is an ordinary character
    } else if (c == ',' && !quoted) {
      if (++field > n) break;
      continue;
    }
    if (field == n && c != '\r' && c != '\n' && len < max - 1) out[len++] = c;
  }
  out[len] = 0;
  return true;
}

QCSVFile::QCSVFile(const char *fileName) : name_(qstrdup(fileName ? fileName : "")), fp_(nullptr) {
  fp_ = qfopen(fileName, "rb");
  if (!fp_) {
    qmsg("QCSVFile ctor: can't open '%s'\n", GetName());
    return;
  }
  if (!line_) {
    qfclose(fp_);
    fp_ = nullptr;
    return;
  }
  NoofRecs();
  rewind(fp_);
}

QCSVFile::~QCSVFile() {
  if (fp_) qfclose(fp_);
  qfree(name_);
}

bool QCSVFile::ReadLine() {
  if (!fgets(line_, lineSize_, fp_)) {
    line_[0] = 0;
    return false;
  }
  size_t len = strlen(line_);
  // A full buffer without a line end means the line goes on. The rest is skipped, or it would be
  // read as another record.
  if (len == size_t(lineSize_ - 1) && line_[len - 1] != '\n') {
    int c;
    while ((c = fgetc(fp_)) != EOF && c != '\n') {}
  }
  return true;
}

bool QCSVFile::NextRecord() {
  if (!fp_) {
    if (line_) line_[0] = 0;
    return false;
  }
  while (ReadLine())
    if (line_[0]) return true;
  return false;
}

int QCSVFile::NoofRecs() {
  if (!fp_) return 0;
  if (recs_) return recs_;
  rewind(fp_);
  int n = 0;
  while (NextRecord()) n++;
  rewind(fp_);
  line_[0] = 0;
  recs_ = n;
  qmsg("QCSV: NoofRecs()=%d\n", n);
  return n;
}
