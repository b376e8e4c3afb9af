// The problems a piece of the engine reports while a test watches: the texts
// of qerr and qwarn, apart from its notes (qmsg), which are kept to be asked
// for but never count as problems. One at a time.
#pragma once

#include "vendax/core/log.h"

#include <string>
#include <vector>

class RProblems {
public:
  RProblems() {
    Texts().clear();
    Notes().clear();
    oldErr_ = qerr_set_output(&Store);
    oldWarn_ = qwarn_set_output(&Store);
    oldMsg_ = qmsg_set_output(&Note);
  }
  ~RProblems() {
    qerr_set_output(oldErr_);
    qwarn_set_output(oldWarn_);
    qmsg_set_output(oldMsg_);
  }
  RProblems(const RProblems &) = delete;
  RProblems &operator=(const RProblems &) = delete;

  const std::vector<std::string> &texts() const { return Texts(); }
  size_t count() const { return Texts().size(); }
  void clear() { Texts().clear(); }
  std::string all() const {
    std::string s;
    for (auto &t : Texts()) s += t + "\n";
    return s;
  }
  bool contains(const std::string &part) const { return all().find(part) != std::string::npos; }
  bool noted(const std::string &part) const {
    for (auto &t : Notes())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

private:
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> t;
    return t;
  }
  static std::vector<std::string> &Notes() {
    static std::vector<std::string> t;
    return t;
  }
  static void Store(const char *text) { Texts().push_back(text); }
  static void Note(const char *text) { Notes().push_back(text); }
  QOutputFunc oldErr_, oldWarn_, oldMsg_;
};
