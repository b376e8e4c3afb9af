// The info-format writer. A settings file is replaced only by a complete new
// one: the text goes to a temporary file in the same folder, which is renamed
// over the old file once every byte and the close have succeeded.
#include "vendax/core/qinfo.h"

#include "vendax/core/log.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Indent(std::string &out, int depth) { out.append(size_t(depth) * 2, ' '); }

// The tree as text; the root writes no head and no braces.
void Format(QInfoNode *root, std::string &out) {
  if (root->IsDeleted()) return;
  qstring path;
  QInfoNode::Walk(
      root->GetChild(),
      [&](QInfoNode *n, int depth) {
        if (n->IsDeleted()) return false;
        const char *value = n->GetValue();
        switch (n->GetType()) {
          case QInfoNode::COMMENT:
            Indent(out, depth);
            out += ';';
            if (value) out += value;
            out += '\n';
            return false;
          case QInfoNode::KEY:
            Indent(out, depth);
            out += n->GetName();
            out += '=';
            if (value) out += value;
            out += '\n';
            return false;
          case QInfoNode::TREE:
            Indent(out, depth);
            out += n->GetName();
            if (n->GetReference()) {
              n->GetReference()->GetPath(path);
              out += '~';
              out += path.GetCString();
            }
            if (value) {
              out += '=';
              out += value;
            }
            out += '\n';
            Indent(out, depth);
            out += "{\n";
            if (n->GetChild()) return true;
            Indent(out, depth);
            out += "}\n";
            return false;
          default:
            qerr("QInfo:Write() internal error; unknown node type");
            return false;
        }
      },
      [&](QInfoNode *, int depth) {
        Indent(out, depth);
        out += "}\n";
      });
}

bool WriteAll(int fd, const std::string &text) {
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Writes through a symbolic link to the file it names.
std::string Target(const char *path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char *real = realpath(path, nullptr);
    if (real) {
      std::string r = real;
      free(real);
      return r;
    }
  }
  return path;
}

// Devices and pipes can't be replaced; they get the text directly.
bool WriteInPlace(const std::string &target, const std::string &text) {
  int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  return close(fd) == 0 && ok;
}

bool ReplaceFile(const char *path, const std::string &text) {
  static std::atomic<unsigned> serial;
  std::string target = Target(path);
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, text);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
    tmp = dir + ".qinfo-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".tmp";
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  // The new file keeps the old one's permissions.
  bool ok = !exists || fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

} // namespace

bool QInfo::Write(const char *path) {
  if (!path) {
    if (!(flags & MODIFIED)) return true;
    path = fileName;
  }
  std::string text;
  Format(root, text);
  if (!ReplaceFile(path, text)) {
    qwarn("QInfo:Write(); file (%s) can't be written", path);
    return false;
  }
  flags &= ~MODIFIED;
  return true;
}
