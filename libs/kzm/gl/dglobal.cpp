/*
 * Creates the library's single DGlobal on first use and hands its deletion to the application's
 * registrar. Factories may come before or after that: the DGlobal constructor uses those already
 * set, and the setters fill an empty manager slot in a DGlobal that exists. Deletion goes through
 * FreeManagers, which releases what the constructor made.
 */
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drendererlink.h"

#include "kzm/gl/dtexturemanager.h"
#include "kzm/gl/dtexturepool.h"
#include "vendax/core/log.h"
#include "vendax/core/objectmanager.h"

#include <cstring>

namespace {

DGlobal *global = nullptr;
KzmCleanupRegistrar registrar = nullptr;
KzmManagerFactory modelFactory = nullptr;
KzmManagerFactory gpuShaderFactory = nullptr;

// Nulling the pointer lets a later kzmGetDGlobal build a fresh state instead of returning a
// deleted one.
void CleanupDGlobal() {
  delete global;
  global = nullptr;
}

struct FilterName {
  int filter;
  const char *name;
};
constexpr FilterName FILTERS[] = {
    {GL_NEAREST, "GL_NEAREST"},
    {GL_LINEAR, "GL_LINEAR"},
    {GL_NEAREST_MIPMAP_NEAREST, "GL_NEAREST_MIPMAP_NEAREST"},
    {GL_LINEAR_MIPMAP_NEAREST, "GL_LINEAR_MIPMAP_NEAREST"},
    {GL_NEAREST_MIPMAP_LINEAR, "GL_NEAREST_MIPMAP_LINEAR"},
    {GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR"},
};

} // namespace

void kzmSetCleanupRegistrar(KzmCleanupRegistrar r) { registrar = r; }
// A global state made before the library started gets its manager then.
void kzmSetModelManagerFactory(KzmManagerFactory f) {
  modelFactory = f;
  if (global && !global->modelManager && f) global->modelManager = f();
}

void kzmSetGPUShaderManagerFactory(KzmManagerFactory f) {
  gpuShaderFactory = f;
  if (global && !global->gpuShaderManager && f) global->gpuShaderManager = f();
}

DGlobal *kzmGetDGlobal() {
  if (global) return global;
  // The constructor runs before global is assigned, so the factories it calls must not call
  // kzmGetDGlobal themselves.
  global = new DGlobal;
  if (!registrar || !registrar(&CleanupDGlobal))
    qwarn("kzmGetDGlobal(); no 'app' yet, so cleanup of dglobal won't be called -> memory leak");
  return global;
}

DGlobal::DGlobal() {
  texturePool = new DTexturePool(POOL_CAPACITY);
  textureManager = new DTextureManager;
  if (modelFactory) modelManager = modelFactory();
  if (gpuShaderFactory) gpuShaderManager = gpuShaderFactory();
  shaderPath = new QPath;
}

DGlobal::~DGlobal() { FreeManagers(); }

// Each pointer is nulled after its delete, so the destructor can run this again after an explicit
// call. The pool is emptied and deleted while the texture manager still exists.
void DGlobal::FreeManagers() {
  if (texturePool) {
    texturePool->Clear();
    delete texturePool;
    texturePool = nullptr;
  }
  delete textureManager;
  textureManager = nullptr;
  delete modelManager;
  modelManager = nullptr;
  delete gpuShaderManager;
  gpuShaderManager = nullptr;
  delete shaderPath;
  shaderPath = nullptr;
}

const char *DGlobal::FilterN2S(int filter) {
  for (const FilterName &f : FILTERS)
    if (f.filter == filter) return f.name;
  qwarn("DGlobal::FilterN2S(%d) unknown", filter);
  return "???";
}

int DGlobal::FilterS2N(const char *name) {
  if (name)
    for (const FilterName &f : FILTERS)
      if (strcmp(f.name, name) == 0) return f.filter;
  qwarn("DGlobal::FilterS2N(%s) unknown", name ? name : "(null)");
  return GL_NEAREST;
}

// Creates the global state if there is none yet; with no renderer set the result is null.
DPipe *kzmGetActivePipe() {
  DRendererLink *r = kzmGetDGlobal()->renderer;
  return r ? r->GetPipe() : nullptr;
}
