/*
 * Converts and reworks model files, singly or by folder. A conversion imports into a full DGeode,
 * which may create textures, while the tools for existing DOF files work on DGeodeData alone. Both
 * end in WriteDOF under a lower-cased name. The batch functions list the folder, then hand each
 * name to one of the single-file functions through RunFolderBatch, which also handles progress and
 * cancel.
 */
#include "modelconvert.h"

#include "mtnames.h"
#include "mtprogress.h"

#include "kzm/dof/dgeobdata.h"
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/dof/dmaterialdata.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/import/aseimport.h"
#include "kzm/import/vrml.h"
#include "kzm/model/dgeode.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/directory.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qfile.h"

#include <algorithm>
#include <memory>

namespace {

// Importing may make textures: they belong to the application's context.
void SelectContext() {
  // Each step is tested because the tools can run without an application or a window.
  if (app && app->GetShell() && app->GetShell()->GetCanvas())
    app->GetShell()->GetCanvas()->Select();
}

std::string Join(const char *folder, const char *name) { return std::string(folder) + "/" + name; }

// The model's data alone: no texture loads and no shader takes its texture
// names, so it writes back exactly what it read.
bool ReadDOF(DGeodeData &model, const std::string &path) {
  QFile in(path.c_str(), QFile::READ);
  if (!in.IsOpen() || !model.ImportDOF(&in)) {
    qwarn("Can't read DOF file '%s'", path.c_str());
    return false;
  }
  // The callers write the model back, so accepting a partly read one would replace the file with
  // less than it held.
  if (model.IsIncomplete()) {
    qwarn("'%s' is not a complete DOF file; left unchanged", path.c_str());
    return false;
  }
  return true;
}

bool WriteDOF(const DGeodeData &model, const std::string &path) {
  if (model.ReplaceDOFFile(path.c_str())) return true;
  qwarn("Can't write DOF file '%s'", path.c_str());
  return false;
}

} // namespace

// A failed import returns before anything is written. The texture path is set and the GL context
// selected before the import, since that is when textures may be made.
bool ConvertModel(const char *fileName, const char *outputFolder, const char *inputFolder, int kind,
                  bool optimise) {
  qmsg("ConvertModel(geoName=%s), mapDir='%s'\n", fileName, outputFolder);
  auto model = std::make_unique<DGeode>();
  model->SetTexturePath(outputFolder);
  const std::string input = Join(inputFolder, fileName);
  SelectContext();
  // A kind that is neither VRML nor ASE leaves this false and is reported like a failed import.
  bool read = false;
  if (kind == MT_KIND_VRML)
    read = ImportVRML(model.get(), input.c_str());
  else if (kind == MT_KIND_ASE)
    read = DGeodeImportASE(model.get(), nullptr, input.c_str());
  if (!read) {
    qwarn("ConvertModel(%s) failed", fileName);
    return false;
  }
  if (optimise) {
    DGeodeMergeVertices(model.get());
    DGeodePackIndices(model.get());
    DGeodeOptimizeBursts(model.get());
  }
  // "Car.ASE" with the output folder "/Out" becomes "/Out/car.dof"; the folder keeps its capitals.
  const std::string output =
      MtReplaceExtension(MtLowerFileName(Join(outputFolder, fileName)), ".dof");
  const bool written = WriteDOF(*model, output);
  // The model goes before the pool is cleared, so it no longer refers to the pool's textures.
  // Clearing after each file keeps a long batch from piling them up.
  model.reset();
  if (DTexturePool *pool = kzmGetDGlobal()->texturePool) pool->Clear();
  return written;
}

// Normals are recomputed before the vertices are merged, so the merge works on the final ones.
bool ProcessModel(const char *folder, const char *textureFolder, const char *fileName) {
  qmsg("ProcessModel(%s), mapDir='%s'\n", fileName, textureFolder);
  DGeodeData model;
  model.SetTexturePath(textureFolder);
  if (!ReadDOF(model, Join(folder, fileName))) return false;
  for (int i = 0; i < model.GetGeobCount(); i++) model.GetGeob(i)->CalcNormals();
  for (int i = 0; i < model.GetMaterialCount(); i++) {
    DMaterialData *m = model.GetMaterial(i);
    std::fill(m->diffuse, m->diffuse + 4, 1.0f);
    // Only the red part is set; the other emission values stay as read.
    m->emission[0] = 0.8f;
  }
  DGeodeMergeVertices(&model);
  DGeodePackIndices(&model);
  DGeodeOptimizeBursts(&model);
  // "Car.DOF" is written as "car.dof", so where case matters in file names the original stays
  // beside it.
  return WriteDOF(model, MtLowerFileName(Join(folder, fileName)));
}

bool ModelOptimize(const char *folder, const char *textureFolder, const char *fileName) {
  qmsg("ModelOptimize(%s), mapDir='%s'\n", fileName, textureFolder);
  DGeodeData model;
  model.SetTexturePath(textureFolder);
  if (!ReadDOF(model, Join(folder, fileName))) return false;
  DGeodeOptimize(&model);
  return WriteDOF(model, MtLowerFileName(Join(folder, fileName)));
}

std::vector<std::string> MtListFolder(const char *folder, const char *ext, const char *filter) {
  std::vector<std::string> names;
  QDirectory dir(folder);
  char name[QDirectory::NAME_SIZE];
  QFileInfo info;
  while (dir.ReadFile(name, &info)) {
    // The extension may stand anywhere in the name, so ".ase" also lists "car.ase.bak".
    if (info.isDir || !MtContainsNoCase(name, ext)) continue;
    if (filter && !QMatch(filter, name)) continue;
    names.push_back(name);
  }
  // Sorting makes the batch order independent of the order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

int RunFolderBatch(const std::vector<std::string> &entries, MtProgress *progress,
                   const std::function<void(const char *)> &fn) {
  const int total = int(entries.size());
  int done = 0;
  for (const std::string &entry : entries) {
    if (progress) {
      progress->SetText(entry.c_str());
      progress->SetProgress(done, total);
    }
    // fn returns nothing, so an entry that failed still counts as done; failures show only in the
    // log.
    fn(entry.c_str());
    done++;
    // Polled after the entry, so a cancel never interrupts a file halfway, and the first entry is
    // always worked on.
    if (progress && !progress->Poll()) break;
  }
  return done;
}

// Starts with an empty texture pool. When the caller brings its own progress, the null title keeps
// the local dialog from appearing.
int ConvertAseBatch(const char *base, const char *aseFolder, bool optimise, MtProgress *progress) {
  if (DTexturePool *pool = kzmGetDGlobal()->texturePool) pool->Clear();
  MtProgressDialog dialog(progress ? nullptr : "Converting...",
                          "Converting all ASE files to DOF format.");
  return RunFolderBatch(
      MtListFolder(aseFolder, ".ase"), MtOr(progress, dialog),
      [&](const char *entry) { ConvertModel(entry, base, aseFolder, MT_KIND_ASE, optimise); });
}

int ConvertScgtWrlBatch(const char *base, MtProgress *progress) {
  const std::string input = std::string(base) + "/SCGT/wrl";
  MtProgressDialog dialog(progress ? nullptr : "Converting...",
                          "Converting all WRL files to DOF format.");
  // input lives until the batch returns, which the lambda relies on as it captures by reference.
  return RunFolderBatch(
      MtListFolder(input.c_str(), ".wrl"), MtOr(progress, dialog),
      [&](const char *entry) { ConvertModel(entry, base, input.c_str(), MT_KIND_VRML, true); });
}

// The folder serves as source, target and texture folder at once, so the models are reworked in
// place.
int AddLightingBatch(const char *folder, MtProgress *progress) {
  MtProgressDialog dialog(progress ? nullptr : "Processing...",
                          "Add lighting/normals to all DOF files.");
  return RunFolderBatch(MtListFolder(folder, ".dof"), MtOr(progress, dialog),
                        [&](const char *entry) { ProcessModel(folder, folder, entry); });
}

int OptimizeDofBatch(const char *folder, MtProgress *progress) {
  MtProgressDialog dialog(progress ? nullptr : "Processing...", "Optimizing all DOF files.");
  return RunFolderBatch(MtListFolder(folder, ".dof"), MtOr(progress, dialog),
                        [&](const char *entry) {
                          qmsg("Model '%s'\n", entry);
                          ModelOptimize(folder, folder, entry);
                        });
}
