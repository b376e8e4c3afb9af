#include "qcsv.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstring>

QCSV::QCSV() : line(static_cast<char *>(qcalloc(LINE_SIZE))), lineSize(LINE_SIZE) {}

QCSV::~QCSV() { qfree(line); }

bool QCSV::GetField(int n, char *out, int max) const {
  if (!out || max <= 0) return true;
  int field = 0, len = 0;
  bool quoted = false;
  const char *s = GetRecord();
  for (int i = 0; s[i]; i++) {
    char c = s[i];
    if (c == '"') {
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

QCSVFile::QCSVFile(const char *fileName) : name(qstrdup(fileName ? fileName : "")), fp(nullptr) {
  fp = qfopen(fileName, "rb");
  if (!fp) {
    qmsg("QCSVFile ctor: can't open '%s'\n", GetName());
    return;
  }
  if (!line) {
    qfclose(fp);
    fp = nullptr;
    return;
  }
  NoofRecs();
  rewind(fp);
}

QCSVFile::~QCSVFile() {
  if (fp) qfclose(fp);
  qfree(name);
}

bool QCSVFile::ReadLine() {
  if (!fgets(line, lineSize, fp)) {
    line[0] = 0;
    return false;
  }
  size_t len = strlen(line);
  if (len == size_t(lineSize - 1) && line[len - 1] != '\n') {
    int c;
    while ((c = fgetc(fp)) != EOF && c != '\n') {}
  }
  return true;
}

bool QCSVFile::NextRecord() {
  if (!fp) {
    if (line) line[0] = 0;
    return false;
  }
  while (ReadLine())
    if (line[0]) return true;
  return false;
}

int QCSVFile::NoofRecs() {
  if (!fp) return 0;
  if (recs) return recs;
  rewind(fp);
  int n = 0;
  while (NextRecord()) n++;
  rewind(fp);
  line[0] = 0;
  recs = n;
  qmsg("QCSV: NoofRecs()=%d\n", n);
  return n;
}
