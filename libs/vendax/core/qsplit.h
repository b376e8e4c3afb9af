// A text cut into pieces: words of a command line, fields, or the
// 'key=value&key=value' form of web requests. Every piece has a key and a
// value; ordinary splits leave the key empty and put the piece in the value.
#pragma once

#include "vendax/core/qstring.h"

#include <cstddef>

class QSplit {
public:
  // Split types
  enum {
    WORDS = 0,     // " \t\n"
    AMPERSAND = 1, // key=value&key=value, values URL-decoded
    SEMICOLON = 2, // ";"
    TABS = 3,      // "\t\n"
    SLASH = 4,     // "/"
  };
  enum { FIELDS = 0x01 };                 // flags: fields instead of words (not for AMPERSAND)
  static constexpr int MAX_PIECE = 10239; // longer pieces are cut

  // Words separated by runs of any of the delimiters; no empty words.
  QSplit(const char *text, const char *delimiters);
  QSplit(const char *text, int type = WORDS, int flags = 0);
  virtual ~QSplit();
  QSplit(const QSplit &) = delete;
  QSplit &operator=(const QSplit &) = delete;

  int GetCount() const { return count_; }
  // Piece i; a shared empty string outside 0..count-1.
  const qstring &GetArg(int i) const;
  int GetInt(int i) const;         // Eval of the piece (0 out of range)
  double GetFloat(int i) const;    // atof of the piece (0 out of range)
  const char *GetKey(int i) const; // null out of range
  // Value of the first piece whose key is exactly key; empty when none.
  const qstring &GetValue(const char *key) const;
  int GetInt(const char *key) const;   // Eval of GetValue
  bool GetBool(const char *key) const; // GetInt is exactly 1

protected:
  void Grow(); // 10 more entries, each with an empty key and value
  void SplitWords(const char *text, const char *delimiters);
  void SplitFields(const char *text, const char *delimiters);
  void SplitAmpersand(const char *text);

private:
  void Split(const char *text, const char *delimiters);
  void Add(const char *piece, size_t len); // as the value of the next entry

  int count_;
  int flags_;
  int capacity_;
  qstring **keys_;
  qstring **values_;
};

// The argument vector of a windowed program from its command line: entry 0 is
// "theprog.exe", then at most 20 words (no quoting), then null. Valid until
// the next call or QSplitCmdLineFree.
char **QSplitCmdLine(const char *commandLine, int *argc);
void QSplitCmdLineFree();

// Copies text into buffer (at least strlen(text) + 1 bytes) with '+' as a
// space and '%' plus two characters as the byte of their hex value. A '%'
// without two characters after it ends the text.
void QURLDecode(const char *text, char *buffer);
