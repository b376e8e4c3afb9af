// The tokenizer of .rsx sources: one instance per open source file, holding
// the whole text and reading one token at a time.
//
// Tokens: punctuation (every character its own token, except "!=", "==",
// "<=" and ">="), integer and decimal numbers (digits, one '.' only when a
// digit follows it), string literals in double quotes (\n, \t, \x -> x;
// they also end at the line end), and words (any other character followed
// by letters, digits, '_' and '$'). White space is tab, LF, CR and space;
// comments are '#' or "//" to the line end and "/*" to "*/".
#pragma once

#include "vendax/core/qstring.h"

enum QScriptTokenCode {
  QTOK_END = 1000,           // end of input; stays there
  QTOK_LBRACE = 1001,        // {
  QTOK_RBRACE = 1002,        // }
  QTOK_LBRACKET = 1003,      // [
  QTOK_RBRACKET = 1004,      // ]
  QTOK_SEMICOLON = 1005,     // ;
  QTOK_LPAREN = 1006,        // (
  QTOK_RPAREN = 1007,        // )
  QTOK_COMMA = 1008,         // ,
  QTOK_NOT = 1009,           // !
  QTOK_ASSIGN = 1010,        // =
  QTOK_STRING = 1012,        // string literal, text without its quotes
  QTOK_WORD = 1013,          // word
  QTOK_BAR = 1014,           // |
  QTOK_AMPERSAND = 1015,     // &
  QTOK_PLUS = 1018,          // +
  QTOK_MINUS = 1019,         // -
  QTOK_CARET = 1020,         // ^
  QTOK_INTEGER = 1021,       // integer number
  QTOK_DECIMAL = 1022,       // decimal number
  QTOK_TILDE = 1023,         // ~
  QTOK_STAR = 1024,          // *
  QTOK_SLASH = 1025,         // /
  QTOK_PERCENT = 1026,       // %
  QTOK_DOT = 1027,           // .
  QTOK_EQUAL = 1028,         // ==
  QTOK_NOT_EQUAL = 1029,     // !=
  QTOK_LESS = 1030,          // <
  QTOK_GREATER = 1031,       // >
  QTOK_LESS_EQUAL = 1032,    // <=
  QTOK_GREATER_EQUAL = 1033, // >=
};

enum { QSCRIPT_TOKEN_TEXT = 255 }; // characters a token keeps

// The tokenizer's state after one token; the parser keeps a history of
// them to step back.
struct QScriptToken {
  const char *pos = nullptr;       // just after the token
  int line = 0;                    // from 0
  const char *lineStart = nullptr; // start of the token's line
  int code = QTOK_END;
  char text[QSCRIPT_TOKEN_TEXT + 1] = {};
};

class QScriptTokenizer {
public:
  QScriptTokenizer();
  ~QScriptTokenizer();
  QScriptTokenizer(const QScriptTokenizer &) = delete;
  QScriptTokenizer &operator=(const QScriptTokenizer &) = delete;

  // Reads the whole file and its first token; false when it can't be read.
  bool Open(const char *path);
  // The same over a text in memory (a copy is kept); for tests and tools.
  bool OpenText(const char *name, const char *text, int length);

  // Skips white space and comments and reads one token; returns its code.
  // A word longer than 255 characters stays one token; its text keeps the
  // first 255.
  int Next();

  void GetToken(QScriptToken &out) const { out = token_; }
  void SetToken(const QScriptToken &in);
  const QScriptToken &GetCurrent() const { return token_; }
  int GetCode() const { return token_.code; }
  const char *GetText() const { return token_.text; }
  int GetLine() const { return token_.line; } // from 0
  const qstring &GetFileName() const { return fileName_; }

  // Diagnostics for tools; the compiler reports through its message list.
  void Warning(const char *text); // "** Warning in line %d: %s\n" through qmsg
  void Error(const char *text);   // "** Error in line %d: %s\n" to standard output
  void SkipStatement();           // to the next ';' or the end
  void SkipBlock();               // to a ';' outside braces, or past the closing '}'
  void Restart();                 // back to the first token

private:
  void Reset();
  void Store(const char *from, int n, int code);
  void EchoLine(bool toStdout);

  qstring fileName_;
  char *text_ = nullptr; // the whole file and a 0
  const char *cur_ = nullptr;
  int line_ = 0;
  const char *lineStart_ = nullptr;
  QScriptToken token_;
};
