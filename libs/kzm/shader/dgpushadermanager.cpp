/*
 * Manages GPU programs by reference number, compiling them on attach and binding them for drawing.
 * The attach calls go through AttachKind, which leaves the kind in nextKind_ for MakeObject to
 * compile with. The first MakeObject creates the Cg context and chooses the profiles through Init.
 * Bind remembers the current program of each kind to skip repeated binds, so any code that
 * destroys a program must clear that record too, as FreeObject and ReloadAll do.
 */
#include "kzm/shader/dgpushadermanager.h"

#include "kzm/gl/dglobal.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <cstdlib>
#include <cstring>

namespace {
QObjectManager *MakeManager() { return new DGPUShaderManager; }
} // namespace

// Registers the factory through which a DGPUShaderManager is made where only QObjectManager is
// known.
void kzmShaderInstall() { kzmSetGPUShaderManagerFactory(&MakeManager); }

// The cast is unchecked and relies on the global manager having come from MakeManager. A null
// pointer stays null.
DGPUShaderManager *kzmGetGPUShaderManager() {
  return static_cast<DGPUShaderManager *>(kzmGetDGlobal()->gpuShaderManager);
}

DGPUShaderManager::DGPUShaderManager() { cgGLSetDebugMode(false); }

DGPUShaderManager::~DGPUShaderManager() {
  if (cgContext_) cgDestroyContext(cgContext_);
  ClearOptions();
}

void DGPUShaderManager::Init() {
  // A second run would overwrite cgContext_ and lose the first context.
  if (managerFlags_ & INITIALISED) {
    qerr("DGPUShaderManager:Init() called twice");
    return;
  }
  cgContext_ = cgCreateContext();
  QCheckCgError("CreateContext");
  vertexProfile_ = cgGLGetLatestProfile(CG_GL_VERTEX);
  cgGLSetOptimalOptions(vertexProfile_);
  fragmentProfile_ = cgGLGetLatestProfile(CG_GL_FRAGMENT);
  cgGLSetOptimalOptions(fragmentProfile_);
  // Geometry programs are optional. With an unknown profile LoadAndCreate makes none, and Bind and
  // UnbindKind pass over that kind.
  geometryProfile_ = cgGLGetLatestProfile(CG_GL_GEOMETRY);
  if (geometryProfile_ == CG_PROFILE_UNKNOWN)
    qdbg("DGPUShaderManager::Init() Geometry shading is not supported on this card (ATI?).");
  else
    cgGLSetOptimalOptions(geometryProfile_);
  managerFlags_ |= INITIALISED;
}

// The options form a null-terminated list: the search for a free slot and the Cg compile both stop
// at the first null. A new option affects only programs compiled later, including those of
// ReloadAll.
bool DGPUShaderManager::AddCompilerOption(const char *option) {
  int n = 0;
  while (compilerOptions_[n]) n++;
  if (n >= MAX_OPTIONS) {
    qwarn("DGPUShaderManager:AddCompilerOption(%s) out of space", option);
    return false;
  }
  compilerOptions_[n] = strdup(option ? option : "");
  return true;
}

void DGPUShaderManager::ClearOptions() {
  for (char *&o : compilerOptions_) {
    // The strings come from strdup, hence free and not qfree. Nulling the slots leaves an empty
    // list that can be filled again.
    free(o);
    o = nullptr;
  }
}

int DGPUShaderManager::AttachKind(int kind, const char *fileName) {
  // Must be set before Attach, which passes only a file name, so MakeObject reads the kind from
  // here.
  nextKind_ = kind;
  int ref = Attach(fileName);
  // References start at 1 and 0 means failure, so reference 3 is objects_[2]. The kind has to be
  // stored on the object because Bind and ReloadAll read it from there.
  if (DGPUShader *s = ref ? static_cast<DGPUShader *>(objects_[ref - 1]) : nullptr)
    s->SetKind(kind);
  return ref;
}

int DGPUShaderManager::AttachVertexShader(const char *f) { return AttachKind(0, f); }
int DGPUShaderManager::AttachFragmentShader(const char *f) { return AttachKind(1, f); }
int DGPUShaderManager::AttachGeometryShader(const char *f) { return AttachKind(2, f); }

DGPUShader *DGPUShaderManager::GetGPUShader(int ref) {
  if (ref < 1 || ref > used_) {
    qwarn("DGPUShaderManager:GetGPUShader(ref=%d) out of range", ref);
    return nullptr;
  }
  // A slot within range can be empty, for example after ReloadAll dropped its program.
  if (!objects_[ref - 1]) {
    qwarn("DGPUShaderManager:GetGPUShader(ref=%d) gives 0-pointer", ref);
    return nullptr;
  }
  return static_cast<DGPUShader *>(objects_[ref - 1]);
}

CGprofile DGPUShaderManager::GetProfile(int kind) const {
  return kind == 0 ? vertexProfile_ : kind == 1 ? fragmentProfile_ : geometryProfile_;
}

// Each kind has its own current program, so binding a fragment program leaves the vertex program
// in place. If the program is already current, no GL call is made.
void DGPUShaderManager::Bind(int ref) {
  if (ref == 0) {
    qwarn("DGPUShaderManager:Bind(0) is not accepted");
    return;
  }
  DGPUShader *s = GetGPUShader(ref);
  if (!s || !s->GetProgram()) return;
  CGprogram p = s->GetProgram();
  switch (s->GetKind()) {
    case DGPUShader::VERTEX:
      if (p == currentVertex_) return;
      currentVertex_ = p;
      cgGLEnableProfile(vertexProfile_);
      break;
    case DGPUShader::FRAGMENT:
      if (p == currentFragment_) return;
      currentFragment_ = p;
      cgGLEnableProfile(fragmentProfile_);
      break;
    default:
      // The output vertex count is part of a GLSL geometry program itself.
      if (geometryProfile_ == CG_PROFILE_UNKNOWN || p == currentGeometry_) return;
      currentGeometry_ = p;
      cgGLEnableProfile(geometryProfile_);
      break;
  }
  cgGLBindProgram(p);
}

void DGPUShaderManager::UnbindKind(int kind) {
  CGprogram *current = kind == 0   ? &currentVertex_
                       : kind == 1 ? &currentFragment_
                                   : &currentGeometry_;
  // Nothing bound means the profile needn't be disabled, so repeated calls cost nothing.
  if (!*current || (kind == 2 && geometryProfile_ == CG_PROFILE_UNKNOWN)) return;
  cgGLDisableProfile(GetProfile(kind));
  *current = nullptr;
}

void DGPUShaderManager::Unbind() {
  for (int kind = 0; kind < 3; kind++) UnbindKind(kind);
}

// Recompiles the attached programs in place, so references held elsewhere stay valid. The stored
// name is the path MakeObject found, so no search is repeated.
void DGPUShaderManager::ReloadAll() {
  // Bound programs may be replaced: bind afresh on next use.
  Unbind();
  for (int i = 0; i < used_; i++) {
    if (refCounts_[i] <= 0 || !objects_[i]) continue;
    auto *s = static_cast<DGPUShader *>(objects_[i]);
    qstring path;
    path = s->GetName();
    // False comes back only when the kind has no profile; a compile error keeps the old program
    // and gives true. The slot is then emptied, and GetGPUShader returns null for its reference.
    if (!s->LoadAndCreate(s->GetKind(), cgContext_, path.GetCString(), vertexProfile_,
                          fragmentProfile_, geometryProfile_,
                          const_cast<const char **>(compilerOptions_))) {
      delete s;
      objects_[i] = nullptr;
      qfree(names_[i]);
      names_[i] = nullptr;
      refCounts_[i] = 0;
    }
  }
}

// A name that isn't found in texturePath stays as it was.
void DGPUShaderManager::ResolveName(qstring &name) {
  qstring found;
  if (kzmGetDGlobal()->texturePath.FindFile(name.GetCString(), found)) name = found.GetCString();
}

void *DGPUShaderManager::MakeObject(const char *name) {
  if (!(managerFlags_ & INITIALISED)) Init();
  auto *s = new DGPUShader;
  qstring path;
  QPath *shaderPath = kzmGetDGlobal()->shaderPath;
  // Without a search path, or when the file isn't on it, the name itself is used as the path.
  if (!shaderPath || !shaderPath->FindFile(name, path)) path = name;
  // The name is set before compiling because the error messages print it.
  s->SetName(path.GetCString());
  if (!s->LoadAndCreate(nextKind_, cgContext_, path.GetCString(), vertexProfile_, fragmentProfile_,
                        geometryProfile_, const_cast<const char **>(compilerOptions_))) {
    delete s;
    return nullptr;
  }
  return s;
}

void DGPUShaderManager::FreeObject(void *object) {
  if (!(managerFlags_ & INITIALISED)) Init();
  auto *s = static_cast<DGPUShader *>(object);
  // A stale record would be harmful: if a later program got the same handle, Bind would take it
  // for already bound and skip it.
  if (s && s->GetProgram() == currentVertex_) currentVertex_ = nullptr;
  if (s && s->GetProgram() == currentFragment_) currentFragment_ = nullptr;
  if (s && s->GetProgram() == currentGeometry_) currentGeometry_ = nullptr;
  delete s;
}

// Slots with a reference count above zero are listed as not released, so calling this at shutdown
// shows leaks. used_ also counts slots that are free again.
void DGPUShaderManager::DbgPrint(const char *label) {
  qmsg("DGPUShaderManager:DbgPrint(%s); %d potential gpu shaders", label, used_);
  int live = 0;
  for (int i = 0; i < used_; i++)
    if (refCounts_[i] > 0) {
      qmsg("  gpuShader[%d]=%p: '%s' (refCount %d)\n", i, objects_[i], names_[i], refCounts_[i]);
      live++;
    }
  if (live)
    qmsg("DGPUShaderManager:DbgPrint(); %d gpu shaders NOT RELEASED", live);
  else
    qmsg("DGPUShaderManager:DbgPrint(); all gpu shaders released");
}
