/*
 * Holds a list of picture names with display times and steps through it by a timer. Load sizes the
 * array from the text it reads and fills it through Add, while AddDirectory only fills room that
 * SetCapacity has made before. The caller polls Advance and, when it returns true, asks GetCurrent
 * for the picture to show.
 */
#include "vendax/core/uslideshow.h"

#include "vendax/core/directory.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qsplit.h"
#include "vendax/core/qtimer.h"

#include <cctype>
#include <cstring>
#include <string>

USlideShow::USlideShow() : timer_(new QTimer) {}

USlideShow::~USlideShow() {
  delete timer_;
  delete[] entries_;
}

// Earlier entries are dropped, so the show is sized before anything is added; a negative n counts
// as 0 and leaves no array.
void USlideShow::SetCapacity(int n) {
  delete[] entries_;
  capacity_ = n > 0 ? n : 0;
  entries_ = capacity_ ? new Entry[capacity_] : nullptr;
  count_ = 0;
  current_ = 0;
}

bool USlideShow::Load(const char *file) {
  QFile f(file);
  if (!f.IsOpen()) return false;
  std::string text;
  char block[4096];
  for (int n; (n = f.Read(block, sizeof(block))) > 0;) text.append(block, size_t(n));

  // Only lines that a line end closes count; a last line running into the
  // end of the file is left out.
  int lines = 0;
  // The line count is an upper bound: blank lines, lines starting with ';' and lines without
  // exactly two words take no entry, so three lines with one comment give capacity 3 and count 2.
  for (char c : text)
    if (c == '\n') lines++;
  qmsg("USlideShow: %d lines in %s\n", lines, file);
  SetCapacity(lines);

  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    QSplit words(line.c_str());
    if (words.GetCount() == 2) Add(words.GetArg(0).GetCString(), words.GetInt(1));
  }
  return true;
}

bool USlideShow::Add(const char *fileName, int milliSeconds) {
  if (count_ >= capacity_) return false;
  entries_[count_].name = fileName;
  entries_[count_].milliSeconds = milliSeconds;
  count_++;
  return true;
}

void USlideShow::AddDirectory(const char *folder, int milliSeconds) {
  QDirectory dir(folder);
  char name[QDirectory::NAME_SIZE];
  QFileInfo info;
  while (count_ < capacity_ && dir.ReadFile(name, &info)) {
    if (info.isDir) continue;
    // The file system tells case apart: the name stays as written and only
    // the extension test ignores case.
    std::string lower(name);
    for (char &c : lower) c = char(tolower((unsigned char)c));
    if (lower.find(".jpg") == std::string::npos && lower.find(".bmp") == std::string::npos &&
        lower.find(".tga") == std::string::npos)
      continue;
    std::string path = std::string(folder) + "/" + name;
    Add(path.c_str(), milliSeconds);
  }
}

const USlideShow::Entry *USlideShow::GetCurrent() const {
  return current_ < count_ ? &entries_[current_] : nullptr;
}

bool USlideShow::Advance() {
  // An empty show stops here, before entries_ is indexed or count_ divides.
  if (count_ == 0) return false;
  // A timer that isn't running means a start from the first picture, which counts as a change.
  if (!timer_->IsRunning()) {
    timer_->Restart();
    current_ = 0;
    return true;
  }
  if (timer_->GetMilliSeconds() <= entries_[current_].milliSeconds) return false;
  timer_->Restart();
  // The last picture leads back to the first: with three entries, index 2 gives (2 + 1) % 3 = 0.
  current_ = (current_ + 1) % count_;
  return true;
}

void USlideShow::Restart() {
  timer_->Restart();
  current_ = 0;
}

void USlideShow::Stop() { timer_->Stop(); }

void USlideShow::Pause(bool on) {
  if (on)
    timer_->Stop();
  else
    timer_->Start();
}
