// The settings files a save of the track writes (special.ini, traffic.ini,
// spline.ini, geometry.ini), each read from the track's folder first so that
// what the track does not own stays as it was and numbers that did not
// change keep their text. The track puts its values in; nothing reaches the
// disk until Write. What a save would write can so be compared before it is
// written, and a file the load could read only in part is known before it is
// written over.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QInfo;

class RTrackFiles {
public:
  struct Problem {
    std::string name; // "special.ini"
    int line;         // where its reading went wrong
  };

  explicit RTrackFiles(const char *trackDir);
  ~RTrackFiles(); // the trees go without being written
  RTrackFiles(const RTrackFiles &) = delete;
  RTrackFiles &operator=(const RTrackFiles &) = delete;

  // The tree of the folder's file of that name, read on first use. Files
  // are written in the order they were first asked for.
  QInfo *Get(const char *name);
  const std::string &GetTrackDir() const { return dir_; }
  // The files read now that could be read only in part.
  std::vector<Problem> GetProblems() const;
  // Every file there is or that got a value, in order; false at the first
  // that can't be written, or is there but could not be read (its name in
  // failed), the later ones untouched.
  bool Write(std::string *failed = nullptr);
  // What Write would leave in the files: each one's name and text.
  std::string GetText() const;

private:
  struct File {
    std::string name;
    std::unique_ptr<QInfo> info;
    bool unread; // there, but it could not be read
  };
  std::string dir_;
  std::vector<File> files_;
};
