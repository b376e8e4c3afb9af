#include "engine/track/rtrackfiles.h"

#include "vendax/core/qinfo.h"

#include <sys/stat.h>

RTrackFiles::RTrackFiles(const char *trackDir) : dir_(trackDir ? trackDir : "") {}

RTrackFiles::~RTrackFiles() {
  for (File &f : files_) f.info->SetFlags(f.info->GetFlags() & ~QInfo::MODIFIED);
}

QInfo *RTrackFiles::Get(const char *name) {
  for (File &f : files_)
    if (f.name == name) return f.info.get();
  const std::string path = dir_ + "/" + name;
  auto info = std::make_unique<QInfo>(path.c_str(), QInfo::NO_WARN_MISSING | QInfo::KEEP_NUMBERS);
  struct stat st;
  const bool unread = !info->FileExists() && stat(path.c_str(), &st) == 0;
  files_.push_back(File{name, std::move(info), unread});
  return files_.back().info.get();
}

std::vector<RTrackFiles::Problem> RTrackFiles::GetProblems() const {
  std::vector<Problem> problems;
  for (const File &f : files_)
    if (f.info->GetProblemLine()) problems.push_back({f.name, f.info->GetProblemLine()});
  return problems;
}

bool RTrackFiles::Write(std::string *failed) {
  for (File &f : files_) {
    QInfo *info = f.info.get();
    // What could not be read would be lost under the track's values alone.
    if (f.unread) {
      if (failed) *failed = f.name;
      return false;
    }
    // A file the save adds nothing to is not made; one there is, is written
    // whole again even when its bytes stay the same.
    if (!info->FileExists() && !info->IsModified()) continue;
    if (!info->Write(info->GetFileName())) {
      if (failed) *failed = f.name;
      return false;
    }
  }
  return true;
}

std::string RTrackFiles::GetText() const {
  std::string text;
  for (const File &f : files_) {
    if (!f.info->FileExists() && !f.info->IsModified()) continue;
    text += "--- " + f.name + "\n" + f.info->Format();
  }
  return text;
}
