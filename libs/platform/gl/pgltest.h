// Test helpers over the dispatch table: count the calls of one entry, or put
// a stand-in in its place, for as long as the helper lives.
//
//   PGLCallCounter<&PGLDispatch::Enable> enables;    // calls pass through
//   glEnable(GL_BLEND);
//   EXPECT_EQ(enables.Count(), 1);
//
//   PGLReplace<&PGLDispatch::GetString> fake(&MyGetString);
#pragma once

#include "platform/gl/pgl.h"

template <auto Entry> class PGLCallCounter;

template <typename R, typename... A, R (*PGLDispatch::*Entry)(A...)> class PGLCallCounter<Entry> {
public:
  PGLCallCounter() {
    original_ = pgl.*Entry;
    count_ = 0;
    pgl.*Entry = &Hook;
  }
  ~PGLCallCounter() { pgl.*Entry = original_; }
  PGLCallCounter(const PGLCallCounter &) = delete;
  PGLCallCounter &operator=(const PGLCallCounter &) = delete;

  int Count() const { return count_; }
  void Reset() { count_ = 0; }

private:
  static R Hook(A... args) {
    count_++;
    if (original_) return original_(args...);
    return R();
  }
  static inline R (*original_)(A...) = nullptr;
  static inline int count_ = 0;
};

template <auto Entry> class PGLReplace;

template <typename R, typename... A, R (*PGLDispatch::*Entry)(A...)> class PGLReplace<Entry> {
public:
  explicit PGLReplace(R (*standIn)(A...)) : original_(pgl.*Entry) { pgl.*Entry = standIn; }
  ~PGLReplace() { pgl.*Entry = original_; }
  PGLReplace(const PGLReplace &) = delete;
  PGLReplace &operator=(const PGLReplace &) = delete;

  R (*Original() const)(A...) { return original_; }

private:
  R (*original_)(A...);
};
