/*
 * Wraps dlopen, dlsym and dlclose in an object that owns the handle, so symbols obtained from it
 * mustn't be used after its destruction.
 */
#include "vendax/core/qdynamiclibrary.h"

#include "vendax/core/log.h"

#include <dlfcn.h>

QDynamicLibrary::QDynamicLibrary(const qstring &name) : name_(name), handle_(nullptr) {
  // RTLD_NOW resolves undefined functions at once, making a missing dependency fail here rather
  // than at a later call.
  handle_ = dlopen(name_.GetCString(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char *why = dlerror();
    qerr("QDynamicLibrary could not load: \"%s\" (%s)\n", name_.GetCString(),
         why ? why : "unknown reason");
  }
}

QDynamicLibrary::~QDynamicLibrary() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void *QDynamicLibrary::GetSymbol(const char *symbol) {
  if (!symbol) symbol = "";
  if (!handle_) {
    qerr("QDynamicLibrary: Didn't load symbol '%s' because library wasn't valid!\n", symbol);
    return nullptr;
  }
  dlerror();
  void *p = dlsym(handle_, symbol);
  if (!p) qerr("Failed to load symbol(%s) from library(%s)\n", symbol, name_.GetCString());
  return p;
}
