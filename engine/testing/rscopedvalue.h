// Undoing a test's change to a global when the scope ends, however it ends:
// a failed ASSERT leaves the test early, and a hook still pointing into that
// test's frame would be called by the next test in the process.
#pragma once

#include <utility>

// Sets target to value and puts the old value back at scope exit.
template <typename T> class RScopedValue {
public:
  template <typename U>
  RScopedValue(T &target, U &&value) : target_(target), old_(std::move(target)) {
    target_ = std::forward<U>(value);
  }
  ~RScopedValue() { target_ = std::move(old_); }
  RScopedValue(const RScopedValue &) = delete;
  RScopedValue &operator=(const RScopedValue &) = delete;

private:
  T &target_;
  T old_;
};

template <typename T, typename U> RScopedValue(T &, U &&) -> RScopedValue<T>;

// Runs undo at scope exit: for hooks set through a function (a setter with
// no getter), the undo calls the setter with what it had before.
template <typename F> class RScopeExit {
public:
  explicit RScopeExit(F undo) : undo_(std::move(undo)) {}
  ~RScopeExit() { undo_(); }
  RScopeExit(const RScopeExit &) = delete;
  RScopeExit &operator=(const RScopeExit &) = delete;

private:
  F undo_;
};

// Installs host through set, a setter that answers what was installed
// before, and installs that again at scope exit.
template <typename Host> class RScopedHost {
public:
  RScopedHost(Host *(*set)(Host *), Host *host) : set_(set), old_(set(host)) {}
  ~RScopedHost() { set_(old_); }
  RScopedHost(const RScopedHost &) = delete;
  RScopedHost &operator=(const RScopedHost &) = delete;

private:
  Host *(*set_)(Host *);
  Host *old_;
};
