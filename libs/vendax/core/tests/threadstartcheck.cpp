// Part of every test binary: a test that starts a thread of its own (a
// QThread, a std::thread or pthread_create, itself or through the code it
// tests) fails unless cmake/thread-tests.txt lists it for this binary, so
// that the ThreadSanitizer run covers every such test. The list is read
// from the checkout ctest names (VELKOR_SOURCE_DIR); without it nothing is
// checked.
//
// A thread counts as the tests' own when the first caller of the thread's
// start outside the C and C++ runtimes and the sanitizers is this program
// or a module of the build; threads that a system library starts for
// itself (the sound library's mixer, the GL driver's, the HTTP library's
// name resolver) are not. Threads started in a suite's set-up count for
// its first test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long> ownThreadsStarted{0};

using ThreadCreate = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

// The pthread_create this one stands in front of: the sanitizer's, else the
// C library's.
ThreadCreate NextThreadCreate() {
  static const ThreadCreate next = [] {
    void *f = dlsym(RTLD_NEXT, "pthread_create");
    if (!f) f = dlvsym(RTLD_NEXT, "pthread_create", "GLIBC_2.34");
    if (!f) f = dlvsym(RTLD_NEXT, "pthread_create", "GLIBC_2.2.5");
    if (!f) {
      fprintf(stderr, "thread start check: no pthread_create to call\n");
      abort();
    }
    return reinterpret_cast<ThreadCreate>(f);
  }();
  return next;
}

bool StartsWith(const char *s, const char *prefix) {
  return strncmp(s, prefix, strlen(prefix)) == 0;
}

// The C and C++ runtimes, the unwinder and the sanitizers: a thread's start
// passes through them whoever asked for it.
bool IsRuntime(const char *path) {
  const char *slash = strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  for (const char *runtime : {"libc.so", "libstdc++.so", "libgcc_s.so", "libpthread.so", "ld-linux",
                              "libasan.so", "libtsan.so", "libubsan.so", "liblsan.so"})
    if (StartsWith(name, runtime)) return true;
  return false;
}

bool IsSystemLibrary(const char *path) {
  return StartsWith(path, "/usr/") || StartsWith(path, "/lib");
}

// Whether the thread that caller (a return address into it) is starting is
// the program's own: see above.
bool StartedByTheProgram(void *caller) {
  void *frames[48];
  int n = backtrace(frames, 48);
  // From the caller on; the unwinder's frames and this check's come first.
  int i = 0;
  while (i < n && frames[i] != caller) i++;
  if (i == n) {
    // Not among the frames the unwinder found: the caller alone decides.
    frames[0] = caller;
    i = 0;
    n = 1;
  }
  for (; i < n; i++) {
    Dl_info info;
    if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
    if (IsRuntime(info.dli_fname)) continue;
    return !IsSystemLibrary(info.dli_fname);
  }
  return false;
}

// This binary's lines of the list: the patterns of the tests that start a
// thread ("-" before a pattern: it does, but stays out of the
// ThreadSanitizer run); empty without the list.
std::vector<std::string> ListedPatterns(const std::string &binary, bool *haveList) {
  std::vector<std::string> patterns;
  *haveList = false;
  const char *root = getenv("VELKOR_SOURCE_DIR");
  if (!root || !*root) return patterns;
  std::ifstream list(std::string(root) + "/cmake/thread-tests.txt");
  if (!list) return patterns;
  *haveList = true;
  std::string line;
  while (std::getline(list, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != binary) continue;
    while (words >> word) patterns.push_back(word[0] == '-' ? word.substr(1) : word);
  }
  return patterns;
}

// Google Test's patterns: '*' any text, '?' any one character.
bool Matches(const char *pattern, const char *name) {
  if (!*pattern) return !*name;
  if (*pattern == '*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
  return *name && (*pattern == '?' || *pattern == *name) && Matches(pattern + 1, name + 1);
}

std::string BinaryName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

class ThreadStartCheck : public testing::EmptyTestEventListener {
public:
  void OnTestSuiteStart(const testing::TestSuite &) override {
    suiteStart_ = ownThreadsStarted.load();
    firstOfSuite_ = true;
  }
  void OnTestStart(const testing::TestInfo &) override {
    before_ = firstOfSuite_ ? suiteStart_ : ownThreadsStarted.load();
    firstOfSuite_ = false;
  }
  void OnTestEnd(const testing::TestInfo &test) override {
    if (ownThreadsStarted.load() == before_) return;
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    if (!loaded_) {
      binary_ = BinaryName();
      patterns_ = ListedPatterns(binary_, &haveList_);
      loaded_ = true;
    }
    if (!haveList_) return;
    for (const std::string &p : patterns_)
      if (Matches(p.c_str(), name.c_str())) return;
    ADD_FAILURE() << name << " starts a thread of its own, but cmake/thread-tests.txt does not "
                  << "list it for " << binary_
                  << ": add it there, so that the ThreadSanitizer run covers it";
  }

private:
  long suiteStart_ = 0, before_ = 0;
  bool firstOfSuite_ = false, loaded_ = false, haveList_ = false;
  std::string binary_;
  std::vector<std::string> patterns_;
};

// After the result printer: the ends of tests reach the listeners last
// first, so the check's failure is in the test's result when it is printed.
const bool checkInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ThreadStartCheck);
  return true;
}();

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*body)(void *), void *argument) {
  if (StartedByTheProgram(__builtin_return_address(0))) ownThreadsStarted++;
  return NextThreadCreate()(thread, attributes, body, argument);
}
