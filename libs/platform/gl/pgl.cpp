/*
 * Holds the global table of GL entry points: core ones are set from linked functions, fetched ones
 * start null and are filled by name on request. One list header, expanded twice with different
 * macros, yields both the table and the list of names with their setters.
 */
#define PGL_NO_NAMES
#include "platform/gl/pgl.h"

#include "platform/window/pglcontext.h"

#include <cstring>

PGLDispatch pgl = {
#define PGL_CORE(name) &::gl##name,
#define PGL_FETCHED(name) nullptr,
#include "platform/gl/pglfunctions.h"
#undef PGL_CORE
#undef PGL_FETCHED
    &PGLMakeCurrent,
    &PGLSwapWindow,
    &PGLGetProcAddress,
};

namespace {

struct FetchedEntry {
  const char *name;
  void (*store)(void *address);
};

const FetchedEntry FETCHED[] = {
#define PGL_CORE(name)
#define PGL_FETCHED(name)                                                                          \
  {"gl" #name, [](void *p) { pgl.name = reinterpret_cast<decltype(pgl.name)>(p); }},
#include "platform/gl/pglfunctions.h"
#undef PGL_CORE
#undef PGL_FETCHED
};

const FetchedEntry *FindEntry(const char *entry) {
  if (!entry) return nullptr;
  for (const FetchedEntry &e : FETCHED)
    if (strcmp(e.name, entry) == 0) return &e;
  return nullptr;
}

} // namespace

bool PGLFetch(const char *entry, const char *procName) {
  const FetchedEntry *e = FindEntry(entry);
  if (!e) return false;
  // The optional procName fills an entry from a function of another name.
  void *address = pgl.GetProcAddress(procName ? procName : entry);
  // Stored even when null, so a failed fetch also clears an earlier address.
  e->store(address);
  return address != nullptr;
}

void PGLForget(const char *entry) {
  if (const FetchedEntry *e = FindEntry(entry)) e->store(nullptr);
}

void PGLForgetAll() {
  for (const FetchedEntry &e : FETCHED) e.store(nullptr);
}
