// Cutting ASE scene files apart so that each piece converts to a DOF model
// of its own: by geometry object (ASECut) and by object and sub-material
// (ASECutMS). Both work on lines of text and copy what they don't rewrite
// byte for byte.
#pragma once

class MtProgress;

// One "<output>/<object name>.ase" per *GEOMOBJECT: the header, the
// object's material alone as material 0, the object with *MATERIAL_REF 0.
// A later object of the same name overwrites an earlier one. True when the
// input opened and holds an object; a file without one makes no folder.
bool ASECut(const char *path, const char *outputFolder = "output", MtProgress *progress = nullptr);

// For every object and every sub-material of its material one
// "<output>/<sub-material>_<index>_<object>.ase" holding only the faces of
// that sub-material, renumbered (file names lower-cased; one that exists
// gets "_occ2", "_occ3", ...). A sub-material without faces writes nothing.
// showMessage ends with a box naming the folder. False when the input can't
// be opened, has no object or too many materials.
bool ASECutMS(const char *path, const char *outputFolder, bool showMessage,
              MtProgress *progress = nullptr);

// Capacities of the multi-sub cut.
enum { ASE_CUT_MATERIALS = 1000, ASE_CUT_SUBMATERIALS = 1000, ASE_CUT_FACES = 150000 };
