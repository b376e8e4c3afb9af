// Helpers shared by the tests of every library: message capture through the
// output hooks, a temporary working folder, whole files and shell commands.
#pragma once

#include "vendax/core/log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vtest {

// Collects the texts of qerr, qwarn, qmsg and qlogmsg while it lives.
class MessageCapture {
public:
  MessageCapture() {
    Texts().clear();
    oldErr_ = qerr_set_output(&Store);
    oldWarn_ = qwarn_set_output(&Store);
    oldMsg_ = qmsg_set_output(&Store);
    oldLogmsg_ = qlogmsg_set_output(&Store);
  }
  ~MessageCapture() {
    qerr_set_output(oldErr_);
    qwarn_set_output(oldWarn_);
    qmsg_set_output(oldMsg_);
    qlogmsg_set_output(oldLogmsg_);
  }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;

  const std::vector<std::string> &texts() const { return Texts(); }
  size_t count() const { return Texts().size(); }
  void clear() { Texts().clear(); }
  // All texts joined, for substring checks.
  std::string all() const {
    std::string s;
    for (auto &t : Texts()) s += t;
    return s;
  }
  bool contains(const std::string &part) const { return all().find(part) != std::string::npos; }

private:
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static void Store(const char *text) { Texts().push_back(text); }
  QOutputFunc oldErr_, oldWarn_, oldMsg_, oldLogmsg_;
};

// A fresh folder under the system's temporary folder, removed with its
// contents at the end. With enter=true it is also the working folder
// while it lives.
class TempDir {
public:
  explicit TempDir(bool enter = false) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (enter) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
  std::filesystem::path old_;
};

inline std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs cmd through the shell and appends its standard output to out; the
// exit status, -1 when it could not run or did not exit by itself.
inline int RunCommand(const std::string &cmd, std::string *out) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vtest
