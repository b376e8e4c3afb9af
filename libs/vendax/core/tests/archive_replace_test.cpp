// Archives being written are replaced whole: a reader, a kill or a dropped
// change never sees a half-written archive.
#include "vendax/core/archive.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"
#include "archive_support.h"
#include "killtable.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct File {
  std::string name, data;
};

// Every entry's name and bytes, in directory order; empty when the archive
// can't be read.
std::vector<File> Contents(const std::string &path) {
  QArchive a(path.c_str());
  std::vector<File> all;
  qstring name;
  while (a.GetNextEntry(name, nullptr, nullptr)) all.push_back({name.GetCString(), ""});
  for (File &f : all) {
    void *buf = nullptr;
    int size = 0;
    if (!a.ReadFile(f.name.c_str(), &buf, &size)) return {};
    f.data.assign(static_cast<char *>(buf), size_t(size));
    qfree(buf);
  }
  return all;
}

bool Same(const std::vector<File> &a, const std::vector<File> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].name != b[i].name || a[i].data != b[i].data) return false;
  return true;
}

std::vector<File> MakeFiles(const vtest::TempDir &tmp, const char *prefix, int n, size_t size) {
  std::vector<File> files;
  for (int i = 0; i < n; i++) {
    std::vector<uint8_t> b = vtest::MixedBytes(size, uint32_t(i * 31 + prefix[0]));
    files.push_back({prefix + std::to_string(i), std::string(b.begin(), b.end())});
    vtest::WriteFileBytes(tmp.file(files.back().name), files.back().data);
  }
  return files;
}

bool Add(QArchive &a, const vtest::TempDir &tmp, const std::vector<File> &files) {
  for (const File &f : files)
    if (!a.AddFile(tmp.file(f.name).c_str(), f.name.c_str())) return false;
  return true;
}

int Temporaries(const std::string &folder) {
  int n = 0;
  for (auto &e : fs::directory_iterator(folder))
    if (e.path().extension() == ".tmp") n++;
  return n;
}

TEST(QArchiveReplace, ChangesAppearWholeOnClose) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  std::vector<File> old = MakeFiles(tmp, "old", 2, 3000), added = MakeFiles(tmp, "new", 2, 3000);
  {
    QArchive a(ar.c_str(), QArchive::CREATE);
    ASSERT_TRUE(Add(a, tmp, old));
    EXPECT_FALSE(fs::exists(ar)) << "a new archive appears only on closing";
    EXPECT_TRUE(a.Close());
  }
  ASSERT_TRUE(Same(Contents(ar), old));
  std::string before = vtest::ReadFileBytes(ar);
  struct stat was;
  ASSERT_EQ(stat(ar.c_str(), &was), 0);

  // Opened for update and only read: the very same file stays.
  {
    QArchive a(ar.c_str(), QArchive::UPDATE);
    EXPECT_EQ(Temporaries(tmp.path()), 1) << "the copy";
  }
  struct stat now;
  ASSERT_EQ(stat(ar.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(Temporaries(tmp.path()), 0);

  // Dropped: the archive stays as it was.
  {
    QArchive a(ar.c_str(), QArchive::UPDATE);
    ASSERT_TRUE(Add(a, tmp, added));
    a.Discard();
    EXPECT_FALSE(a.AddFile(tmp.file("new0").c_str()));
  }
  EXPECT_EQ(vtest::ReadFileBytes(ar), before);

  // Readers see the old archive until the update is closed.
  {
    QArchive a(ar.c_str(), QArchive::UPDATE);
    ASSERT_TRUE(Add(a, tmp, added));
    EXPECT_TRUE(Same(Contents(ar), old));
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(a.Close()) << "closing twice changes nothing";
  }
  std::vector<File> all = old;
  all.insert(all.end(), added.begin(), added.end());
  EXPECT_TRUE(Same(Contents(ar), all));
  EXPECT_EQ(Temporaries(tmp.path()), 0);

  // The archive by its old name can't be added to its replacement.
  {
    vtest::MessageCapture cap;
    QArchive a(ar.c_str(), QArchive::CREATE);
    EXPECT_FALSE(a.AddFile(ar.c_str(), "itself"));
    EXPECT_TRUE(cap.contains("to itself"));
    a.Discard();
  }
  EXPECT_TRUE(Same(Contents(ar), all));
}

TEST(QArchiveReplace, PermissionsAndLinksAreKept) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar"), link = tmp.file("link.ar");
  std::vector<File> files = MakeFiles(tmp, "f", 2, 100);
  { QArchive a(ar.c_str(), QArchive::CREATE); }
  chmod(ar.c_str(), 0640);
  fs::create_symlink("x.ar", link);
  {
    QArchive a(link.c_str(), QArchive::UPDATE);
    ASSERT_TRUE(Add(a, tmp, {files[0]}));
  }
  {
    QArchive a(link.c_str(), QArchive::CREATE);
    ASSERT_TRUE(Add(a, tmp, {files[1]}));
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(Same(Contents(ar), {files[1]}));
  struct stat st;
  ASSERT_EQ(stat(ar.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A read-only archive in a writable folder stays as it is: replacing it
// would get round its permissions. As root, that is tried as user nobody.
TEST(QArchiveReplace, ReadOnlyArchiveIsNotReplaced) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar"), source = tmp.file("f");
  { QArchive a(ar.c_str(), QArchive::CREATE); }
  vtest::WriteFileBytes(source, "data");
  chmod(ar.c_str(), 0444);
  chmod(tmp.path().c_str(), 0777);
  std::string before = vtest::ReadFileBytes(ar);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    vtest::MessageCapture quiet;
    int added = 0;
    for (int mode : {QArchive::CREATE, QArchive::UPDATE}) {
      QArchive a(ar.c_str(), mode);
      added += a.AddFile(source.c_str(), "f");
    }
    _exit(added ? 1 : 0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(vtest::ReadFileBytes(ar), before);
  EXPECT_EQ(Temporaries(tmp.path()), 0);
}

// Update mode killed at any moment leaves the old archive or the complete
// new one, never an archive that lost its old entries.
TEST(QArchiveReplace, UpdateKilledAtAnyMomentLeavesTheOldOrTheNewArchive) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  std::vector<File> old = MakeFiles(tmp, "old", 3, 200000);
  std::vector<File> added = MakeFiles(tmp, "new", 3, 400000);
  {
    QArchive a(ar.c_str(), QArchive::CREATE);
    ASSERT_TRUE(Add(a, tmp, old));
  }
  std::string before = vtest::ReadFileBytes(ar);
  std::vector<File> all = old;
  all.insert(all.end(), added.begin(), added.end());

  auto write = [&] {
    QArchive a(ar.c_str(), QArchive::UPDATE);
    return Add(a, tmp, added) && a.Close() ? 0 : 1;
  };
  auto check = [&](std::string *why) {
    if (vtest::ReadFileBytes(ar) == before) return vtest::KILL_LEFT_OLD;
    std::vector<File> got = Contents(ar);
    if (Same(got, all)) return vtest::KILL_LEFT_NEW;
    *why = std::to_string(got.size()) + " readable entries";
    return vtest::KILL_LEFT_BROKEN;
  };
  vtest::ExpectKillsLeaveOldOrNew(24, ar, before, write, check);

  // The next update clears the copies that killed ones left.
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(Temporaries(tmp.path()), 0);
}

} // namespace
