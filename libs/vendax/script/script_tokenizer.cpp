/*
 * Turns source text, held in one zero-terminated heap block, into tokens read on demand. Loading a
 * text replaces the old block and reads the first token at once, so there is a current token right
 * afterwards. The reading position is cur_, line_ and lineStart_; Next records it in token_, and
 * SetToken puts a recorded one back to read on from there. Recorded tokens point into the block,
 * so they hold only until the next successful load.
 */
#include "vendax/script/script_tokenizer.h"

#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$';
}

// Gives 0 for a character that is no punctuation, which sends Next on to read a word.
int PunctuationCode(char c) {
  switch (c) {
    case '{':
      return QTOK_LBRACE;
    case '}':
      return QTOK_RBRACE;
    case '[':
      return QTOK_LBRACKET;
    case ']':
      return QTOK_RBRACKET;
    case ';':
      return QTOK_SEMICOLON;
    case '(':
      return QTOK_LPAREN;
    case ')':
      return QTOK_RPAREN;
    case ',':
      return QTOK_COMMA;
    case '!':
      return QTOK_NOT;
    case '=':
      return QTOK_ASSIGN;
    case '|':
      return QTOK_BAR;
    case '&':
      return QTOK_AMPERSAND;
    case '+':
      return QTOK_PLUS;
    case '-':
      return QTOK_MINUS;
    case '^':
      return QTOK_CARET;
    case '~':
      return QTOK_TILDE;
    case '*':
      return QTOK_STAR;
    case '/':
      return QTOK_SLASH;
    case '%':
      return QTOK_PERCENT;
    case '.':
      return QTOK_DOT;
    case '<':
      return QTOK_LESS;
    case '>':
      return QTOK_GREATER;
    default:
      return 0;
  }
}

} // namespace

QScriptTokenizer::QScriptTokenizer() = default;

QScriptTokenizer::~QScriptTokenizer() { free(text_); }

// The new text is complete before the old one is freed, so a failed load leaves the current text
// and token as they were. An empty file is valid and gives QTOK_END as its first token.
bool QScriptTokenizer::Open(const char *path) {
  long size = path ? QFileSize(path) : -1;
  if (size < 0 || size > 0x7FFFFFFE) return false;
  char *block = static_cast<char *>(malloc(size_t(size) + 1));
  if (!block) return false;
  if (size > 0 && !QReadFile(path, block, int(size))) {
    free(block);
    return false;
  }
  block[size] = 0;
  free(text_);
  text_ = block;
  fileName_ = path;
  Reset();
  return true;
}

bool QScriptTokenizer::OpenText(const char *name, const char *source, int length) {
  if (!source || length < 0) return false;
  char *block = static_cast<char *>(malloc(size_t(length) + 1));
  if (!block) return false;
  memcpy(block, source, size_t(length));
  block[length] = 0;
  free(text_);
  text_ = block;
  fileName_ = name;
  Reset();
  return true;
}

void QScriptTokenizer::Reset() {
  cur_ = text_;
  line_ = 0;
  lineStart_ = text_;
  token_ = QScriptToken();
  token_.pos = cur_;
  token_.lineStart = lineStart_;
  Next();
}

void QScriptTokenizer::Restart() {
  if (text_) Reset();
}

// The token's starting line is also right for the position after it, because no token crosses a
// line end.
void QScriptTokenizer::SetToken(const QScriptToken &in) {
  token_ = in;
  cur_ = in.pos;
  line_ = in.line;
  lineStart_ = in.lineStart;
}

void QScriptTokenizer::Store(const char *from, int n, int code) {
  if (n > QSCRIPT_TOKEN_TEXT) n = QSCRIPT_TOKEN_TEXT;
  memcpy(token_.text, from, size_t(n));
  token_.text[n] = 0;
  token_.code = code;
}

int QScriptTokenizer::Next() {
  if (!cur_) return token_.code = QTOK_END;
  // White space and comments
  for (;;) {
    char c = *cur_;
    if (IsWhite(c)) {
      if (c == '\n') {
        line_++;
        lineStart_ = cur_ + 1;
      }
      cur_++;
    } else if (c == '#' || (c == '/' && cur_[1] == '/')) {
      while (*cur_ && *cur_ != '\n') cur_++;
    } else if (c == '/' && cur_[1] == '*') {
      cur_ += 2;
      while (*cur_ && !(cur_[0] == '*' && cur_[1] == '/')) {
        if (*cur_ == '\n') {
          line_++;
          lineStart_ = cur_ + 1;
        }
        cur_++;
      }
      // An unclosed comment stops on the final 0, which must not be stepped over.
      if (*cur_) cur_ += 2;
    } else {
      break;
    }
  }
  token_.line = line_;
  token_.lineStart = lineStart_;
  const char *start = cur_;
  char c = *cur_;
  if (!c) {
    Store(cur_, 0, QTOK_END);
  } else if (IsDigit(c)) {
    while (IsDigit(*cur_)) cur_++;
    int code = QTOK_INTEGER;
    // "12.5" is one decimal, while "12." gives the integer 12 and then a dot; "1.2.3" gives 1.2, a
    // dot and 3.
    if (cur_[0] == '.' && IsDigit(cur_[1])) {
      cur_++;
      while (IsDigit(*cur_)) cur_++;
      code = QTOK_DECIMAL;
    }
    Store(start, int(cur_ - start), code);
  } else if (c == '"') {
    cur_++;
    int n = 0;
    while (*cur_ && *cur_ != '"' && *cur_ != '\n' && *cur_ != '\r') {
      char ch = *cur_++;
      // A backslash right before the line end stays in the text as it is, so the line end still
      // closes the string.
      if (ch == '\\' && *cur_ && *cur_ != '\n' && *cur_ != '\r') {
        ch = *cur_++;
        if (ch == 'n')
          ch = '\n';
        else if (ch == 't')
          ch = '\t';
      }
      // Text beyond the limit is dropped but still read, so that the rest of the literal does not
      // turn into tokens.
      if (n < QSCRIPT_TOKEN_TEXT) token_.text[n++] = ch;
    }
    if (*cur_ == '"') cur_++;
    token_.text[n] = 0;
    token_.code = QTOK_STRING;
  } else if (int p = PunctuationCode(c)) {
    cur_++;
    if (*cur_ == '=' && (c == '!' || c == '=' || c == '<' || c == '>')) {
      cur_++;
      p = c == '!'   ? QTOK_NOT_EQUAL
          : c == '=' ? QTOK_EQUAL
          : c == '<' ? QTOK_LESS_EQUAL
                     : QTOK_GREATER_EQUAL;
    }
    Store(start, int(cur_ - start), p);
  } else {
    // The first character is taken whatever it is: one such as '@' would otherwise never be
    // passed, and Next would return the same empty word forever.
    cur_++;
    while (IsWordChar(*cur_)) cur_++;
    Store(start, int(cur_ - start), QTOK_WORD);
  }
  token_.pos = cur_;
  return token_.code;
}

void QScriptTokenizer::EchoLine(bool toStdout) {
  char echo[181];
  int n = 0;
  for (const char *p = token_.lineStart; p && *p && *p != '\n' && *p != '\r' && n < 180; p++)
    echo[n++] = *p;
  echo[n] = 0;
  if (toStdout) {
    printf("=> %s\n", echo);
    fflush(stdout);
  } else {
    qmsg("=> %s\n", echo);
  }
}

void QScriptTokenizer::Warning(const char *message) {
  qmsg("** Warning in line %d: %s\n", token_.line + 1, message);
  // The echo comes before the skip, which replaces the token whose line is shown.
  EchoLine(false);
  SkipStatement();
}

void QScriptTokenizer::Error(const char *message) {
  printf("** Error in line %d: %s\n", token_.line + 1, message);
  EchoLine(true);
  SkipStatement();
}

// Stops on the ';' without passing it, so a second call does not move. Braces are not counted: a
// ';' inside a block ends the skip too.
void QScriptTokenizer::SkipStatement() {
  while (token_.code != QTOK_END && token_.code != QTOK_SEMICOLON) Next();
}

// From the start of "x { a; b; } c" it passes both inner semicolons and leaves c as the current
// token. A '}' met outside any brace is passed as well and ends the skip.
void QScriptTokenizer::SkipBlock() {
  int depth = 0;
  while (token_.code != QTOK_END) {
    if (token_.code == QTOK_SEMICOLON && depth == 0) return;
    if (token_.code == QTOK_LBRACE) depth++;
    if (token_.code == QTOK_RBRACE && --depth <= 0) {
      Next();
      return;
    }
    Next();
  }
}
