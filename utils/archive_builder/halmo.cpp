#include "halmo.h"

#include "vendax/core/archive.h"
#include "vendax/core/qstring.h"

#include <cstdio>
#include <cstring>
#include <glob.h>
#include <sys/stat.h>

namespace {

bool isPattern(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// Only '*' and '?' are wildcards, as on Windows: brackets stay literal.
std::string globPattern(const std::string &s) {
  std::string p;
  for (char c : s) {
    if (c == '[' || c == ']') p += '\\';
    p += c;
  }
  return p;
}

bool sameFile(const struct stat &a, const char *name) {
  struct stat b;
  return stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void usage() {
  printf("Usage: halmo <archive> <file> [<file2> ...]\n");
  printf("Creates archives for use in Velkor. The files OUTSIDE\n");
  printf("the archive will take precedence to facilitate easy\n");
  printf("editing (you can't even list the contents of the .ar files).\n");
  printf("Files in the archive are only used if this is supported\n");
  printf("from within Velkor itself (see halmo's README).\n");
  printf("\n");
  printf("Example usage:\n");
  printf("  halmo data.ar body.dof tire1.dof tire2.dof\n");
  printf("or:\n");
  printf("  halmo data.ar *.dof\n");
}

} // namespace

std::vector<std::string> HalmoExpandFiles(const std::vector<std::string> &args,
                                          const char *archive) {
  struct stat self;
  bool haveSelf = archive && stat(archive, &self) == 0;
  std::vector<std::string> files;
  for (const std::string &arg : args) {
    if (!isPattern(arg)) {
      files.push_back(arg);
      continue;
    }
    glob_t g{};
    int rc = glob(globPattern(arg).c_str(), GLOB_MARK, nullptr, &g);
    size_t before = files.size();
    if (rc == 0) {
      for (size_t i = 0; i < g.gl_pathc; i++) {
        std::string name = g.gl_pathv[i];
        if (!name.empty() && name.back() == '/') continue; // a folder
        if (haveSelf && sameFile(self, name.c_str())) continue;
        files.push_back(name);
      }
    }
    globfree(&g);
    // Nothing matched: the pattern itself, which then can't be found.
    if (files.size() == before && rc != 0) files.push_back(arg);
  }
  return files;
}

int HalmoMain(int argc, char **argv) {
  printf("Velkor Halmo v1.2\n");
  if (argc < 3) {
    usage();
    return 0;
  }
  const char *archiveName = argv[1];
  // Built beside the old archive, which it replaces only once complete.
  QArchive archive(archiveName, QArchive::CREATE);
  std::vector<std::string> args(argv + 2, argv + argc);
  int failed = 0;
  for (const std::string &file : HalmoExpandFiles(args, archiveName)) {
    printf("Adding '%s'...\n", file.c_str());
    fflush(stdout);
    // Read by the name as typed; stored lower-case.
    qstring entry(file.c_str());
    entry.ToLower();
    if (!archive.AddFile(file.c_str(), entry.GetCString())) failed++;
  }
  if (failed) {
    archive.Discard();
    printf("** ERROR: '%s' not written: %d file%s could not be added\n", archiveName, failed,
           failed == 1 ? "" : "s");
  } else if (!archive.Close()) {
    failed = 1;
  }
  fflush(stdout);
  return failed ? 1 : 0;
}
