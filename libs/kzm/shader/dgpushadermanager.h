// GPU programs shared by file name with reference counts: the shader
// context, the latest profiles, the compiler options, binding per kind and
// recompiling everything on request. Lives in DGlobal (gpuShaderManager).
#pragma once

#include "kzm/shader/dgpushader.h"
#include "platform/cg/pcg.h"
#include "vendax/core/objectmanager.h"

#include <cstdint>

class DGPUShaderManager : public QObjectManager {
public:
  enum { INITIALISED = 0x1 }; // managerFlags
  enum { MAX_OPTIONS = 31 };

  DGPUShaderManager();
  ~DGPUShaderManager() override;

  void Init();
  bool AddCompilerOption(const char *option);
  void ClearOptions();
  const char *const *GetCompilerOptions() const { return compilerOptions_; }

  int AttachVertexShader(const char *fileName);
  int AttachFragmentShader(const char *fileName);
  int AttachGeometryShader(const char *fileName);
  DGPUShader *GetGPUShader(int ref);

  void Bind(int ref);
  void UnbindKind(int kind);
  void Unbind();
  void ReloadAll();

  CGprofile GetProfile(int kind) const;
  CGcontext GetContext() const { return cgContext_; }

  void ResolveName(qstring &name) override;
  void *MakeObject(const char *name) override;
  void FreeObject(void *object) override;
  void DbgPrint(const char *label) override;

private:
  int AttachKind(int kind, const char *fileName);

  uint32_t managerFlags_ = 0;
  char *compilerOptions_[MAX_OPTIONS + 1] = {};
  int nextKind_ = 0;
  CGcontext cgContext_ = nullptr;
  CGprofile vertexProfile_ = CG_PROFILE_UNKNOWN, fragmentProfile_ = CG_PROFILE_UNKNOWN,
            geometryProfile_ = CG_PROFILE_UNKNOWN;
  CGprogram currentVertex_ = nullptr, currentFragment_ = nullptr, currentGeometry_ = nullptr;
};

// The global state's manager (made with DGlobal; null unless kzmShaderInstall
// ran before the global state was made).
DGPUShaderManager *kzmGetGPUShaderManager();

// The GPU-program library's start-up, once per program when it starts: DGlobal makes its
// GPU-program manager through this library.
void kzmShaderInstall();
