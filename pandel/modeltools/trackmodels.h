// The open track's models: DOF files brought into the track's node table and
// scene, the models written out as VRML, the shader template written, the
// cached collision tree dropped.
#pragma once

#include <string>

class MtProgress;
class RTrackVRML;

// The track's folder: "data/tracks/<name>", or the same under the data root
// named by VELKOR when only that one exists.
std::string MtTrackFolder(const RTrackVRML *track);

// "<folder>/<fileName>" loaded into the track's scene and appended to its
// node table (file: the file name lower-cased; name: the same without its
// extension). False, with a warning, when it can't be loaded.
bool AddModel(RTrackVRML *track, const char *fileName, const char *folder,
              const char *textureFolder);
// Every DOF file of folder (the track's folder when empty) whose name
// matches the wildcard filter. The number of files imported.
int ImportDofs(RTrackVRML *track, const char *folder, const char *filter,
               MtProgress *progress = nullptr);
// The track's models as "<track>/wrl/objects_group_<n>.wrl", 30 models a
// file in node order. False (and nothing written) for a packed track, whose
// folder holds "track.ar".
bool ExportDofToWrl(RTrackVRML *track, MtProgress *progress = nullptr);
// "data/tracks/<name>/track_template.shd" from the track's materials; its
// path in path. False when it can't be written.
bool WriteShaderTemplates(RTrackVRML *track, std::string &path);
// "<track>/cache/trackcollision.bin" removed, so the next load builds the
// collision tree afresh.
void DeleteCollisionCache(const RTrackVRML *track);
