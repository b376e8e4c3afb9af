// Shared models by file name: loaded on the first attach, from disk or from
// an archive the caller hands over for one attach, and deleted with their
// last reference. Also the builder of substitute models from triangles.
#pragma once

#include "vendax/core/objectmanager.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <vector>

class DGeode;
class QArchive;

class DGeodeManager : public QObjectManager {
public:
  DGeodeManager() = default;
  void *MakeObject(const char *name) override;
  void FreeObject(void *object) override;
  void DbgPrint(const char *label) override;

  DGeode *GetGeode(int ref);
  void SetArchive(QArchive *a) { archive_ = a; }
  void SetArchiveFolder(const char *folder) { archiveFolder_ = folder ? folder : ""; }

private:
  QArchive *archive_ = nullptr;
  qstring archiveFolder_;
};

// The global model manager (made on first use).
DGeodeManager *kzmGetGeodeManager();

// The model library's start-up, once per program when it starts: DGlobal makes its model manager
// through this library, and the GPU-program library installs its own (kzmShaderInstall).
void kzmModelInstall();

class DGeodeBuilder {
public:
  enum { MAX_GEOB = 100 };
  struct Geob {
    std::vector<float> positions, normals, texCoords, colors;
    std::vector<uint16_t> indices;
    int vertices = 0;
  };

  DGeodeBuilder() = default;
  ~DGeodeBuilder();
  DGeodeBuilder(const DGeodeBuilder &) = delete;
  DGeodeBuilder &operator=(const DGeodeBuilder &) = delete;

  Geob *MakeGeob();
  void AddVertex(Geob *g, const float p[3]);
  void AddTriangle(Geob *g, const float a[3], const float b[3], const float c[3]);
  DGeode *MakeStubGeode(const char *name, const char *imageName);

private:
  Geob *geobs_[MAX_GEOB] = {};
  int count_ = 0;
};

// A textured cube of side 1 around the origin, standing in for a model that
// can't be loaded.
DGeode *kzmMakeStubCube();
