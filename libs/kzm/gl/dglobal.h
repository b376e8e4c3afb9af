// The 3D library's process-wide state: texture settings, search paths, the
// texture pool, the shared-object managers, the per-load context that loaders
// set before they load, and the active scene renderer.
//
// Hooks offered upward (installed by higher layers when they start):
// - kzmSetCleanupRegistrar: the application object's AddCleanupProc; the
//   first kzmGetDGlobal registers the clean-up through it.
// - kzmSetModelManagerFactory / kzmSetGPUShaderManagerFactory: the model and
//   GPU-program libraries say how their managers are made (kzmModelInstall,
//   kzmShaderInstall, at the program's start); a global state made before
//   gets its manager when the factory comes.
// - renderer: the active scene renderer, through DRendererLink.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "platform/gl/pgl.h"
#include "vendax/core/qstring.h"
#include "vendax/core/searchpath.h"

#include <cstdint>

class DPipe;
class DRendererLink;
class DTexture;
class DTexturePool;
class DTextureManager;
class QObjectManager;

class DGlobal {
public:
  enum { SHARE_TEXTURES = 0x1 }; // flags
  enum {                         // textureFlags
    TEXTURES_ENABLED = 0x2,
    COMPRESSION_ALLOWED = 0x4,
    GPU_SHADERS_ENABLED = 0x8,
  };
  enum { POOL_CAPACITY = 3000 };

  DGlobal();
  ~DGlobal();
  DGlobal(const DGlobal &) = delete;
  DGlobal &operator=(const DGlobal &) = delete;

  void FreeManagers(); // managers, pool and shader path; again finds nothing
  void SetDefaultEnvMap(DTexture *texture) { defaultEnvMap = texture; }
  static const char *FilterN2S(int filter); // "???" when unknown
  static int FilterS2N(const char *name);   // GL_NEAREST when unknown

  bool AreTexturesEnabled() const { return textureFlags & TEXTURES_ENABLED; }
  bool IsCompressionAllowed() const { return textureFlags & COMPRESSION_ALLOWED; }

  uint32_t flags = SHARE_TEXTURES;
  int minFilter = GL_LINEAR;
  int magFilter = GL_LINEAR;
  int wrapS = GL_CLAMP, wrapT = GL_CLAMP, wrapR = GL_CLAMP, wrapQ = GL_CLAMP;
  int texEnvMode = GL_REPLACE;
  int maxTextureWidth = 4096;
  int maxTextureHeight = 4096;
  int textureQuality = 1;
  float maxAnisotropy = 1.0f;
  int linearColor = 1;
  qstring stubTexture;
  float lodFactor = 1.0f;
  float emissionOffset[4] = {0, 0, 0, 0};
  uint32_t textureFlags = 0x0A;
  QPath texturePath;
  DTexturePool *texturePool = nullptr;
  DTextureManager *textureManager = nullptr;
  QObjectManager *modelManager = nullptr;
  DTexture *defaultEnvMap = nullptr;
  DTexture *liveEnvMap = nullptr;
  QObjectManager *gpuShaderManager = nullptr;
  QPath *shaderPath = nullptr;
  int sortBase = 0;
  int shaderGroup = 0;
  int skinNumber = 0;
  DMatrix4 identityMatrix;
  DPipe *sharedPipe = nullptr;
  DRendererLink *renderer = nullptr; // the active scene renderer; not owned
};

DGlobal *kzmGetDGlobal();

// The application's clean-up registration (its AddCleanupProc): false when
// its table is full.
typedef bool (*KzmCleanupRegistrar)(void (*proc)());
void kzmSetCleanupRegistrar(KzmCleanupRegistrar registrar);

typedef QObjectManager *(*KzmManagerFactory)();
void kzmSetModelManagerFactory(KzmManagerFactory factory);
void kzmSetGPUShaderManagerFactory(KzmManagerFactory factory);
