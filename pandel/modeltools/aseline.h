// ASE files as lines of text, the way the cutters read them: binary, one
// line at a time with its own line end kept, at most 1023 characters (a
// longer line comes in pieces, each counting as a line), tests for a text
// anywhere in a line. And text output that reaches its name only whole.
#pragma once

#include "vendax/core/replacefile.h"

#include <cstdio>
#include <string>

class ASELineFile {
public:
  enum { LINE_SIZE = 1024 }; // 1023 characters and the terminator

  ASELineFile() = default;
  ~ASELineFile() { Close(); }
  ASELineFile(const ASELineFile &) = delete;
  ASELineFile &operator=(const ASELineFile &) = delete;

  bool Open(const char *path);
  void Close();
  // The next line into line_; false at the end of the file.
  bool GetLine();
  const char *Line() const { return line_; }
  bool Contains(const char *text) const;
  // Reads on until a line containing text; false at the end of the file.
  bool FindLine(const char *text);
  // Reads on until a line containing keyword and takes its name (ASELineName).
  bool ReadName(const char *keyword, std::string &name);
  long Tell() const { return ftell(file_); }
  void Seek(long pos) { fseek(file_, pos, SEEK_SET); }
  void Rewind() { Seek(0); }
  // Counts the lines containing text from here to the end, then rewinds.
  int CountLines(const char *text);

private:
  FILE *file_ = nullptr;
  char line_[LINE_SIZE] = {};
};

// The text between the line's first double quote and the next one (to the
// line end without a second quote); "unknown" without any quote.
std::string ASELineName(const char *line);
// The integer expression that follows the keyword's characters in a line
// that contains the keyword.
int ASELineNumber(const char *line, const char *keyword);
// "<keyword><n>" in the line, not followed by another digit: "*MATERIAL 1"
// is not found in "*MATERIAL 12 {".
bool ASELineHasNumbered(const char *line, const char *keyword, int n);

// A text file written aside and renamed over its name by Commit; dropped
// unless committed, so a failure never leaves half a file under the name.
class MtTextOutput {
public:
  explicit MtTextOutput(const char *path) : replace_(path) {}
  ~MtTextOutput();
  MtTextOutput(const MtTextOutput &) = delete;
  MtTextOutput &operator=(const MtTextOutput &) = delete;

  bool Open();
  void Write(const char *text);
  void Printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  bool Commit(); // false when anything failed; nothing then replaces the name
  void Discard();

private:
  QReplaceFile replace_;
  FILE *file_ = nullptr;
  bool failed_ = false;
};
