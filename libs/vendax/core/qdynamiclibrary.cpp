#include "vendax/core/qdynamiclibrary.h"

#include "vendax/core/log.h"

#include <dlfcn.h>

QDynamicLibrary::QDynamicLibrary(const qstring &name_) : name(name_), handle(nullptr) {
  handle = dlopen(name.GetCString(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *why = dlerror();
    qerr("QDynamicLibrary could not load: \"%s\" (%s)\n", name.GetCString(),
         why ? why : "unknown reason");
  }
}

QDynamicLibrary::~QDynamicLibrary() {
  if (handle) dlclose(handle);
  handle = nullptr;
}

void *QDynamicLibrary::GetSymbol(const char *symbol) {
  if (!symbol) symbol = "";
  if (!handle) {
    qerr("QDynamicLibrary: Didn't load symbol '%s' because library wasn't valid!\n", symbol);
    return nullptr;
  }
  dlerror();
  void *p = dlsym(handle, symbol);
  if (!p) qerr("Failed to load symbol(%s) from library(%s)\n", symbol, name.GetCString());
  return p;
}
