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

QScriptTokenizer::~QScriptTokenizer() { free(text); }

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
  free(text);
  text = block;
  fileName = path;
  Reset();
  return true;
}

bool QScriptTokenizer::OpenText(const char *name, const char *source, int length) {
  if (!source || length < 0) return false;
  char *block = static_cast<char *>(malloc(size_t(length) + 1));
  if (!block) return false;
  memcpy(block, source, size_t(length));
  block[length] = 0;
  free(text);
  text = block;
  fileName = name;
  Reset();
  return true;
}

void QScriptTokenizer::Reset() {
  cur = text;
  line = 0;
  lineStart = text;
  token = QScriptToken();
  token.pos = cur;
  token.lineStart = lineStart;
  Next();
}

void QScriptTokenizer::Restart() {
  if (text) Reset();
}

void QScriptTokenizer::SetToken(const QScriptToken &in) {
  token = in;
  cur = in.pos;
  line = in.line;
  lineStart = in.lineStart;
}

void QScriptTokenizer::Store(const char *from, int n, int code) {
  if (n > QSCRIPT_TOKEN_TEXT) n = QSCRIPT_TOKEN_TEXT;
  memcpy(token.text, from, size_t(n));
  token.text[n] = 0;
  token.code = code;
}

int QScriptTokenizer::Next() {
  if (!cur) return token.code = QTOK_END;
  // White space and comments
  for (;;) {
    char c = *cur;
    if (IsWhite(c)) {
      if (c == '\n') {
        line++;
        lineStart = cur + 1;
      }
      cur++;
    } else if (c == '#' || (c == '/' && cur[1] == '/')) {
      while (*cur && *cur != '\n') cur++;
    } else if (c == '/' && cur[1] == '*') {
      cur += 2;
      while (*cur && !(cur[0] == '*' && cur[1] == '/')) {
        if (*cur == '\n') {
          line++;
          lineStart = cur + 1;
        }
        cur++;
      }
      if (*cur) cur += 2;
    } else {
      break;
    }
  }
  token.line = line;
  token.lineStart = lineStart;
  const char *start = cur;
  char c = *cur;
  if (!c) {
    Store(cur, 0, QTOK_END);
  } else if (IsDigit(c)) {
    while (IsDigit(*cur)) cur++;
    int code = QTOK_INTEGER;
    if (cur[0] == '.' && IsDigit(cur[1])) {
      cur++;
      while (IsDigit(*cur)) cur++;
      code = QTOK_DECIMAL;
    }
    Store(start, int(cur - start), code);
  } else if (c == '"') {
    cur++;
    int n = 0;
    while (*cur && *cur != '"' && *cur != '\n' && *cur != '\r') {
      char ch = *cur++;
      if (ch == '\\' && *cur && *cur != '\n' && *cur != '\r') {
        ch = *cur++;
        if (ch == 'n')
          ch = '\n';
        else if (ch == 't')
          ch = '\t';
      }
      if (n < QSCRIPT_TOKEN_TEXT) token.text[n++] = ch;
    }
    if (*cur == '"') cur++;
    token.text[n] = 0;
    token.code = QTOK_STRING;
  } else if (int p = PunctuationCode(c)) {
    cur++;
    if (*cur == '=' && (c == '!' || c == '=' || c == '<' || c == '>')) {
      cur++;
      p = c == '!'   ? QTOK_NOT_EQUAL
          : c == '=' ? QTOK_EQUAL
          : c == '<' ? QTOK_LESS_EQUAL
                     : QTOK_GREATER_EQUAL;
    }
    Store(start, int(cur - start), p);
  } else {
    cur++;
    while (IsWordChar(*cur)) cur++;
    Store(start, int(cur - start), QTOK_WORD);
  }
  token.pos = cur;
  return token.code;
}

void QScriptTokenizer::EchoLine(bool toStdout) {
  char echo[181];
  int n = 0;
  for (const char *p = token.lineStart; p && *p && *p != '\n' && *p != '\r' && n < 180; p++)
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
  qmsg("** Warning in line %d: %s\n", token.line + 1, message);
  EchoLine(false);
  SkipStatement();
}

void QScriptTokenizer::Error(const char *message) {
  printf("** Error in line %d: %s\n", token.line + 1, message);
  EchoLine(true);
  SkipStatement();
}

void QScriptTokenizer::SkipStatement() {
  while (token.code != QTOK_END && token.code != QTOK_SEMICOLON) Next();
}

void QScriptTokenizer::SkipBlock() {
  int depth = 0;
  while (token.code != QTOK_END) {
    if (token.code == QTOK_SEMICOLON && depth == 0) return;
    if (token.code == QTOK_LBRACE) depth++;
    if (token.code == QTOK_RBRACE && --depth <= 0) {
      Next();
      return;
    }
    Next();
  }
}
