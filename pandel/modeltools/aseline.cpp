/*
 * Reads a text file line by line through one fixed buffer and picks names and numbers out of the
 * current line. The searches all go through GetLine, so each moves the shared read position and
 * replaces the line. Output goes through a stream into a replacement file, where any failed write
 * is remembered until Commit decides whether the file takes its name.
 */
#include "aseline.h"

#include "vendax/core/eval.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

bool ASELineFile::Open(const char *path) {
  Close();
  file_ = fopen(path, "rb");
  return file_ != nullptr;
}

void ASELineFile::Close() {
  if (file_) fclose(file_);
  file_ = nullptr;
}

bool ASELineFile::GetLine() {
  if (!fgets(line_, LINE_SIZE, file_)) {
    // A line that was read has at least one character, so callers can recognise the end of the
    // file by an empty line.
    line_[0] = 0;
    return false;
  }
  return true;
}

bool ASELineFile::Contains(const char *text) const { return strstr(line_, text) != nullptr; }

bool ASELineFile::FindLine(const char *text) {
  while (GetLine())
    if (Contains(text)) return true;
  return false;
}

bool ASELineFile::ReadName(const char *keyword, std::string &name) {
  if (!FindLine(keyword)) return false;
  name = ASELineName(line_);
  return true;
}

int ASELineFile::CountLines(const char *text) {
  int n = 0;
  while (GetLine())
    if (Contains(text)) n++;
  Rewind();
  return n;
}

std::string ASELineName(const char *line) {
  const char *open = strchr(line, '"');
  if (!open) return "unknown";
  open++;
  const char *close = strchr(open, '"');
  if (!close) close = open + strcspn(open, "\r\n");
  return std::string(open, close);
}

int ASELineNumber(const char *line, const char *keyword) {
  const char *at = strstr(line, keyword);
  // Without the keyword the result is 0, which can't be told from a real 0.
  return at ? Eval(at + strlen(keyword)) : 0;
}

bool ASELineHasNumbered(const char *line, const char *keyword, int n) {
  char text[64];
  snprintf(text, sizeof text, "%s%d", keyword, n);
  const size_t len = strlen(text);
  for (const char *at = strstr(line, text); at; at = strstr(at + 1, text))
    if (!isdigit(static_cast<unsigned char>(at[len]))) return true;
  return false;
}

MtTextOutput::~MtTextOutput() { Discard(); }

bool MtTextOutput::Open() {
  const int fd = replace_.Open();
  if (fd < 0) return false;
  // The stream gets its own copy of the descriptor, so fclose leaves the one held by replace_ open
  // for Commit or Discard.
  const int own = dup(fd);
  file_ = own < 0 ? nullptr : fdopen(own, "wb");
  if (!file_) {
    if (own >= 0) close(own);
    replace_.Discard();
    return false;
  }
  return true;
}

void MtTextOutput::Write(const char *text) {
  if (file_ && fputs(text, file_) < 0) failed_ = true;
}

void MtTextOutput::Printf(const char *fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  if (vfprintf(file_, fmt, args) < 0) failed_ = true;
  va_end(args);
}

bool MtTextOutput::Commit() {
  if (!file_) return false;
  // The close comes first in the test, so the stream is closed even after a failed write.
  const bool written = fclose(file_) == 0 && !failed_;
  file_ = nullptr;
  if (!written) {
    replace_.Discard();
    return false;
  }
  return replace_.Commit();
}

// The destructor also comes here after a Commit, when file_ is already null.
void MtTextOutput::Discard() {
  if (file_) fclose(file_);
  file_ = nullptr;
  replace_.Discard();
}
