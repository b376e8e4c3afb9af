// Model files of a folder turned into DOF models: VRML and ASE converted,
// DOF models given lighting normals or optimised, one file or a whole
// folder at a time. Every file is written aside and renamed over its name,
// so a failure leaves what was there (and the source) as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

class MtProgress;

enum { MT_KIND_VRML = 0, MT_KIND_ASE = 1 };

// "<inputFolder>/<fileName>" read as kind and written as
// "<outputFolder>/<file name lower-cased, extension .dof>", optimised when
// asked; textures are looked for in outputFolder. False, with a warning
// naming the file, when the import fails (nothing is written then).
bool ConvertModel(const char *fileName, const char *outputFolder, const char *inputFolder, int kind,
                  bool optimise);
// A DOF model with its smooth normals recomputed, its materials' diffuse
// colour white and emission red 0.8, then optimised; written back under
// its lower-cased name.
bool ProcessModel(const char *folder, const char *textureFolder, const char *fileName);
// A DOF model optimised in full and written back under its lower-cased name.
bool ModelOptimize(const char *folder, const char *textureFolder, const char *fileName);

// The entries of a folder whose names contain ext in any case (and match
// the wildcard filter when one is given), sorted: what a batch works on,
// listed once before it writes anything into the folder.
std::vector<std::string> MtListFolder(const char *folder, const char *ext,
                                      const char *filter = nullptr);
// fn for every entry of the list, the progress showing the entry's name and
// how many are done; stops after the current entry once cancelled. The
// number of entries done.
int RunFolderBatch(const std::vector<std::string> &entries, MtProgress *progress,
                   const std::function<void(const char *)> &fn);

// Every ".ase" of aseFolder converted into base (the batch of the menu and
// of the automatic ASE to DOF).
int ConvertAseBatch(const char *base, const char *aseFolder, bool optimise,
                    MtProgress *progress = nullptr);
// Every ".wrl" of "<base>/SCGT/wrl" converted into base, optimised.
int ConvertScgtWrlBatch(const char *base, MtProgress *progress = nullptr);
int AddLightingBatch(const char *folder, MtProgress *progress = nullptr);
int OptimizeDofBatch(const char *folder, MtProgress *progress = nullptr);
