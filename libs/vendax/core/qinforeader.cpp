// The info-format reader: tokens, rest-of-line texts and the stack of open
// trees. It never fails; everything it could read stays in the tree.
#include "vendax/core/qinfo.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstring>
#include <sys/stat.h>
#include <string>

class QInfoReader {
public:
  QInfoReader(QInfo &info, const char *data, size_t size) : info_(info), data_(data), size_(size) {}
  void Run();

private:
  static constexpr int TOKEN_SIZE = 1024;

  int GetChar() {
    if (pos_ < size_) return (unsigned char)data_[pos_++];
    passedEnd_ = true;
    return -1;
  }
  bool GetToken();
  char *GetRestOfLine();
  void Word();
  void Reference();
  // The first line the reader could not take as it stood.
  void Problem() {
    if (!info_.problemLine_) info_.problemLine_ = info_.line_ > 0 ? info_.line_ : 1;
  }
  const char *FileName() const { return info_.fileName_; }

  QInfo &info_;
  const char *data_;
  size_t size_, pos_ = 0;
  bool passedEnd_ = false;
  int pendingLines_ = 0;
  char token_[TOKEN_SIZE];
  int tokenLen_ = 0;

  QInfoNode *stack_[QInfo::MAX_LEVEL];
  int depth_ = 0;
  QInfoNode *lastNode_ = nullptr, *lastKey_ = nullptr;
};

// False when reading the token passed the end of the file: a word that runs up
// to the very end is dropped, a one-character token there is taken.
bool QInfoReader::GetToken() {
  info_.line_ += pendingLines_;
  pendingLines_ = 0;
  int c;
  for (;;) {
    c = GetChar();
    if (c < 0) return false;
    if (c == '\n')
      info_.line_++;
    else if (c != '\t' && c != '\r' && c != ' ')
      break;
  }
  tokenLen_ = 0;
  token_[tokenLen_++] = char(c);
  if (c != ';' && c != '=' && c != '{' && c != '}' && c != '~') {
    // Tab, ';', '{' and '}' belong to a word; a longer word goes on as the next token.
    while (tokenLen_ < TOKEN_SIZE - 1) {
      c = GetChar();
      if (c < 0) {
        Problem(); // a word cut by the end of the file is lost
        return false;
      }
      if (c == '\n' || c == '\r' || c == ' ' || c == '=' || c == '~') {
        pos_--;
        break;
      }
      token_[tokenLen_++] = char(c);
    }
  }
  token_[tokenLen_] = 0;
  return true;
}

// The characters up to the next CR or LF, which is consumed. Read whole
// however long: a cut text would turn its tail into keys.
char *QInfoReader::GetRestOfLine() {
  size_t start = pos_, end = pos_;
  while (end < size_ && data_[end] != '\r' && data_[end] != '\n') end++;
  size_t len = end - start;
  char *text = (char *)qmalloc(len + 1);
  if (text) {
    memcpy(text, data_ + start, len);
    text[len] = 0;
  }
  if (end < size_) {
    // The line end counts once the line's messages are out.
    if (data_[end] == '\n') pendingLines_++;
    pos_ = end + 1;
  } else {
    pos_ = size_;
    passedEnd_ = true;
  }
  return text;
}

void QInfoReader::Word() {
  if (strchr(token_, '.')) {
    Problem();
    qwarn("QInfo(%s): key with '.' found (%s) - won't work; use { } to define subtrees (line %d)",
          FileName(), token_, info_.line_);
    return;
  }
  QInfoNode *n = stack_[depth_ - 1]->AddChild(token_, QInfoNode::KEY);
  lastNode_ = lastKey_ = n;
}

void QInfoReader::Reference() {
  char *path = GetRestOfLine();
  if (!path) return;
  // An empty path would name the root; a reference always names a tree.
  QInfoNode *found = path[0] ? info_.FindNode(path) : nullptr;
  if (!found) {
    Problem();
    qwarn("QInfo(%s): reference (~) to unknown tree '%s' in line %d", FileName(), path,
          info_.line_);
  } else if (!found->GetChild()) {
    Problem();
    qwarn("QInfo(%s): ref to tree '%s' without child in line %d", FileName(), path, info_.line_);
  } else {
    lastNode_->SetType(QInfoNode::TREE);
    lastNode_->SetReference(found);
  }
  qfree(path);
}

void QInfoReader::Run() {
  stack_[0] = info_.root_;
  depth_ = 1;
  bool stop = false;
  while (!stop && !passedEnd_ && GetToken()) {
    switch (token_[0]) {
      case ';': {
        QInfoNode *n = stack_[depth_ - 1]->AddChild(";", QInfoNode::COMMENT);
        n->TakeValue(GetRestOfLine());
        lastNode_ = n;
        break;
      }
      case '=':
        if (!lastNode_) {
          Problem();
          qwarn("QInfo: assign without symbol in line %d", info_.line_);
        } else {
          lastNode_->TakeValue(GetRestOfLine());
        }
        break;
      case '{':
        if (!lastKey_) {
          Problem();
          qwarn("QInfo: { without groupname");
          break;
        }
        lastKey_->SetType(QInfoNode::TREE);
        if (depth_ == QInfo::MAX_LEVEL) {
          Problem();
          qwarn("QInfo: '%s' nests too deep (max %d levels)", FileName(), QInfo::MAX_LEVEL);
          stack_[depth_ - 1] = lastKey_;
        } else {
          stack_[depth_++] = lastKey_;
        }
        break;
      case '}':
        if (depth_ == 1) {
          Problem();
          qerr("QInfo(%s); more '}' brackets than '{' near line %d", FileName(), info_.line_);
        } else {
          depth_--;
        }
        if (info_.flags_ & QInfo::STOP_AT_CLOSE) stop = true;
        break;
      case '~':
        if (!lastNode_) {
          Problem();
          qwarn("QInfo: reference without symbol in line %d", info_.line_);
        } else {
          Reference();
        }
        break;
      default:
        Word();
        break;
    }
  }
  if (depth_ > 1) {
    Problem();
    qerr("QInfo(%s); brackets don't match; still %d closing bracket(s) expected at end of file.",
         FileName(), depth_ - 1);
  }
}

void QInfo::Read() {
  line_ = 1;
  problemLine_ = 0;
  flags_ &= ~FILE_EXISTS;
  FILE *fp = qfopen(fileName_, "rb");
  std::string data;
  bool ok = fp != nullptr;
  if (fp) {
    // One block of the file's size; read on in case it grew meanwhile.
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) data.resize(size_t(st.st_size));
    size_t got = fread(data.data(), 1, data.size(), fp);
    data.resize(got);
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0) data.append(chunk, n);
    ok = !ferror(fp); // a folder opens but can't be read
    qfclose(fp);
  }
  if (!ok) {
    if (!(flags_ & NO_WARN_MISSING)) qwarn("QInfo: can't open '%s'\n", fileName_);
    return;
  }
  flags_ |= FILE_EXISTS;
  MqPause();
  QInfoReader reader(*this, data.data(), data.size());
  reader.Run();
  MqResume();
}
