#include "trackmodels.h"

#include "modelconvert.h"
#include "mtnames.h"
#include "mtprogress.h"

#include "engine/track/rtrackvrml.h"
#include "kzm/import/vrml.h"
#include "kzm/model/dgeode.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qfile.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldscene.h"

#include <cstdio>
#include <cstdlib>

std::string MtTrackFolder(const RTrackVRML *track) {
  // The file finder's "." would name the working folder here (a folder opens
  // for reading on this system): the folder itself, then under the root.
  const std::string folder = track->GetTrackDir();
  if (!QDirExists(folder.c_str()))
    if (const char *root = getenv("VELKOR");
        root && QDirExists((std::string(root) + "/" + folder).c_str()))
      return std::string(root) + "/" + folder;
  return folder;
}

bool AddModel(RTrackVRML *track, const char *fileName, const char *folder,
              const char *textureFolder) {
  qmsg("AddModel(%s,%s)\n", fileName, folder);
  qmsg("AddModel mapDir='%s'\n", textureFolder);
  WorldScene *scene = track->GetScene();
  if (!scene) {
    qwarn("ImportDOFs: no scene to load %s into", fileName);
    return false;
  }
  const std::string path = std::string(folder) + "/" + fileName;
  if (app && app->GetShell() && app->GetShell()->GetCanvas())
    app->GetShell()->GetCanvas()->Select();
  WorldGeodeNode *node = new WorldGeodeNode(scene, path.c_str());
  if (!node->Load(path.c_str(), nullptr, false)) {
    qwarn("ImportDOFs: can't load %s into scene graph", path.c_str());
    delete node;
    return false;
  }
  scene->AddNode(node, nullptr);
  node->UpdateBoundingBox();
  // geometry.ini names the object by its node's name and loads its file:
  // the name is the file's name without its extension (a key with no dot in
  // it), the file that name with the extension, both in the file's own case,
  // so that the saved track loads the model again.
  RTrackNode tmpl;
  tmpl.sceneNode = node;
  tmpl.model = node->GetGeode();
  const std::string texturePath = std::string(textureFolder) + "/" + fileName;
  const std::string file = QGetFileName(texturePath.c_str());
  tmpl.file = file.c_str();
  tmpl.name = file.substr(0, file.size() >= 4 ? file.size() - 4 : 0).c_str();
  const bool added = track->AddNodes(tmpl);
  if (!added) delete node; // a full table: the model stays out of the scene too
  qmsg("AddModel() RET\n");
  return added;
}

int ImportDofs(RTrackVRML *track, const char *folder, const char *filter, MtProgress *progress) {
  const std::string dir = folder && folder[0] ? folder : MtTrackFolder(track);
  MtProgressDialog dialog(progress ? nullptr : "Importing...", "Importing matching DOF files.");
  int imported = 0;
  RunFolderBatch(
      MtListFolder(dir.c_str(), ".dof", filter && filter[0] ? filter : "*"), MtOr(progress, dialog),
      [&](const char *entry) { imported += AddModel(track, entry, dir.c_str(), dir.c_str()); });
  return imported;
}

bool ExportDofToWrl(RTrackVRML *track, MtProgress *progress) {
  const std::string folder = MtTrackFolder(track);
  if (QFileExists((folder + "/track.ar").c_str())) return false;
  const std::string wrl = folder + "/wrl";
  QMkDir(wrl.c_str());
  const std::string message = "Converting DOF to WRL (in " + folder + "/wrl).";
  MtProgressDialog dialog(progress ? nullptr : "Processing...", message.c_str());
  MtProgress *p = MtOr(progress, dialog);
  const int count = track->GetNodeCount();
  bool ok = true;
  // Each group's file is written aside and takes its name once complete.
  std::string file, temp;
  auto finishGroup = [&]() {
    if (!temp.empty() && rename(temp.c_str(), file.c_str()) != 0) {
      qwarn("ExportDofToWrl: can't write %s", file.c_str());
      QRemoveFile(temp.c_str());
      ok = false;
    }
    temp.clear();
  };
  for (int i = 0; i < count; i++) {
    const RTrackNode *node = track->GetNode(i);
    if (i % 30 == 0) {
      finishGroup();
      file = wrl + "/objects_group_" + std::to_string(i / 30) + ".wrl";
    }
    p->SetText(node->name.GetCString());
    p->SetProgress(i, count);
    if (!node->model) continue;
    const bool first = temp.empty();
    if (first) temp = file + ".tmp";
    if (!DGeodeExportVRML(node->model, node->name.GetCString(), temp.c_str(),
                          first ? 0 : VRML_APPEND))
      ok = false;
  }
  finishGroup();
  return ok;
}

bool WriteShaderTemplates(RTrackVRML *track, std::string &path) {
  path = std::string("data/tracks/") + track->GetName() + "/track_template.shd";
  // Written aside first: a failure keeps the template that was there.
  const std::string temp = path + ".tmp";
  bool written;
  {
    QFile file(temp.c_str(), QFile::WRITE);
    written = file.IsOpen();
    if (written) track->GenerateShaderFile(&file);
  }
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    QRemoveFile(temp.c_str());
    qwarn("WriteShaderTemplates: can't write %s", path.c_str());
    return false;
  }
  return true;
}

void DeleteCollisionCache(const RTrackVRML *track) {
  const std::string cache = MtTrackFolder(track) + "/cache/trackcollision.bin";
  if (QFileExists(cache.c_str())) QRemoveFile(cache.c_str());
}
