// A shared library loaded by name at run time, and its exported symbols.
#pragma once

#include "vendax/core/qstring.h"

class QDynamicLibrary {
public:
  // Loads through the system's library search; an error when it can't.
  explicit QDynamicLibrary(const qstring &name);
  virtual ~QDynamicLibrary();
  QDynamicLibrary(const QDynamicLibrary &) = delete;
  QDynamicLibrary &operator=(const QDynamicLibrary &) = delete;

  bool IsOK() const { return handle_ != nullptr; }
  void *GetSymbol(const char *symbol); // null with an error when missing

private:
  qstring name_;
  void *handle_;
};
