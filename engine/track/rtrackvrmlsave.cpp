// Writing geometry.ini back for the editor, and the template shader file
// of the track's materials.
#include "engine/track/rtrackfiles.h"
#include "engine/track/rtrackmovables.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// With this step the first level ends at 250 m, the second at 500 m and the third at 750 m.
constexpr int LOD_STEP = 250; // m between detail levels in a saved file
// Bounds the list of names that GenerateShaderFile searches from the start for each material.
constexpr int MAX_REMEMBERED_SHADERS = 5000;

// "<base>_lod<digits>" (the name without its extension): base and digits.
bool SplitLODName(const char *name, std::string *base, std::string *digits) {
  // The last dot and what follows it go first, so "house_lod2.dof" becomes "house_lod2" and gives
  // base "house" and digits "2". Only the first "_lod" counts: "a_lod1_lod2" leaves "1_lod2",
  // which is not all digits, and is refused. The outputs are written on success alone, so after a
  // false they still hold an earlier call's values.
  std::string s = name;
  size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.resize(dot);
  size_t at = s.find("_lod");
  if (at == std::string::npos) return false;
  std::string rest = s.substr(at + 4);
  if (rest.empty()) return false;
  for (char c : rest)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  *base = s.substr(0, at);
  *digits = rest;
  return true;
}

// Key "house" and leaf "lod0_z" give the tree path "objects.house.lod0_z".
std::string ObjectKey(const std::string &key, const char *leaf) {
  return "objects." + key + "." + leaf;
}

// What a movable object writes into its entry: cleared first, so that a
// joint, a body or a bone the object no longer has leaves the file too.
const char *const MOVABLE_KEYS[] = {"type",      "trans_movable_to_zero",
                                    "rot_dyn",   "offset_dyn",
                                    "group",     "shape",
                                    "size_phys", "offset_phys",
                                    "rot_phys",  "mass",
                                    "inertia",   "freeze",
                                    "uniqueid",  "joint",
                                    "bonecount"};

// True for "bone0" or "bone12". A bare "bone" has no number, and "bonecount" fails on its first
// letter after the prefix; that one is cleared through MOVABLE_KEYS instead.
bool IsBoneKey(const char *name) {
  if (strncmp(name, "bone", 4) != 0 || !name[4]) return false;
  for (const char *p = name + 4; *p; p++)
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

void ClearMovableKeys(QInfo *info, const std::string &entry) {
  for (const char *leaf : MOVABLE_KEYS) info->Delete((entry + "." + leaf).c_str());
  const QInfoNode *tree = info->FindNode(entry.c_str());
  for (QInfoNode *c = tree ? tree->GetChild() : nullptr; c; c = c->GetNext())
    if (IsBoneKey(c->GetName())) info->Delete((entry + "." + c->GetName()).c_str());
}

} // namespace

// SaveFiles must run first: it fills the trees that WriteFiles puts on disk, and leaves in
// savedEntries_ the keys that WriteFiles hands to the nodes.
bool RTrackVRML::Save() {
  RTrackFiles files(GetTrackDir());
  SaveFiles(&files);
  return WriteFiles(&files);
}

void RTrackVRML::SaveFiles(RTrackFiles *files) {
  RTrack::SaveFiles(files);
  QInfo *info = files->Get("geometry.ini");
  // Each node's key: a loaded one keeps its entry, so that the entry's other
  // keys stay with it; a new one takes its name, numbered past any taken.
  std::vector<std::string> keys(static_cast<size_t>(nodeCount_));
  std::vector<std::string> taken;
  auto isTaken = [&](const std::string &key) {
    return std::find(taken.begin(), taken.end(), key) != taken.end();
  };
  std::string base, digits;
  // Loaded nodes claim their entries before any new node picks a key, so a new name can't push a
  // loaded one off its entry. When two nodes carry the same entry the first keeps it, and the
  // second is named in the next loop as if it were new. Nodes with a level-of-detail name get no
  // key at all.
  for (int32_t i = 0; i < nodeCount_; i++) {
    const RTrackNode *node = nodes_[i];
    const std::string entry = node->entry.GetCString();
    if (!entry.empty() && !SplitLODName(node->name.GetCString(), &base, &digits) && !isTaken(entry))
      taken.push_back(keys[size_t(i)] = entry);
  }
  for (int32_t i = 0; i < nodeCount_; i++) {
    const char *name = nodes_[i]->name.GetCString();
    if (!keys[size_t(i)].empty() || SplitLODName(name, &base, &digits)) continue;
    std::string key = name;
    // The file is checked as well as the taken keys, so that a new node doesn't land on an entry
    // that no node claims. With "tree" taken and objects.tree0 in the file, a node named "tree"
    // becomes "tree1".
    for (int n = 0; isTaken(key) || info->PathExists(("objects." + key).c_str()); n++)
      key = name + std::to_string(n);
    taken.push_back(keys[size_t(i)] = key);
  }
  // Runs after the keys are settled: an entry listed as removed stays if a node holds that key
  // now.
  for (const std::string &gone : removedEntries_)
    if (!isTaken(gone)) info->Delete(("objects." + gone).c_str());

  for (int32_t i = 0; i < nodeCount_; i++) {
    const RTrackNode *node = nodes_[i];
    const char *name = node->name.GetCString();
    if (SplitLODName(name, &base, &digits)) {
      // A detail level has no entry of its own; it is recorded as a distance in the entry of its
      // base name.
      info->Delete(("objects." + std::string(name)).c_str());
      const int k = atoi(digits.c_str());
      // The base model has no digits in its name, so level 1 writes the base's distance too. For
      // "tree_lod1" that gives objects.tree.lod0_z = 250 and lod1_z = 500; "tree_lod2" adds lod2_z
      // = 750.
      if (k == 1) info->SetInt(ObjectKey(base, "lod0_z").c_str(), LOD_STEP);
      info->SetInt(ObjectKey(base, ("lod" + digits + "_z").c_str()).c_str(), (k + 1) * LOD_STEP);
      continue;
    }
    const std::string &key = keys[size_t(i)];
    info->SetString(ObjectKey(key, "file").c_str(), node->file);
    // A loaded entry without flags reads as collide and surface; a new one
    // names them.
    if (node->entry.IsEmpty())
      info->SetInt(ObjectKey(key, "flags").c_str(), node->flags);
    else
      info->SetIntUnlessDefault(ObjectKey(key, "flags").c_str(), node->flags,
                                RTrackNode::COLLIDE | RTrackNode::SURFACE);
    if (node->movable) {
      // Clearing has to come before SaveObject, or it would wipe what was just written.
      ClearMovableKeys(info, "objects." + key);
      RTrackMovables::SaveObject(("objects." + key).c_str(), node->movable, info);
    }
  }
  // Kept aside rather than stored in the nodes, because the write can still fail. Detail levels
  // have an empty string here, so the indices match those of nodes_.
  savedEntries_ = keys;
}

bool RTrackVRML::WriteFiles(RTrackFiles *files) {
  const std::string dir = GetTrackDir();
  const std::string file = dir + "/geometry.ini", backup = dir + "/geometry_backupold.ini";
  // The old geometry is copied away before anything of the track changes;
  // without that copy nothing is written.
  if (QFileExists(file.c_str()) && !QCopyFile(file.c_str(), backup.c_str())) {
    qerr("RTrackVRML:Save(); can't back up '%s'", file.c_str());
    return false;
  }
  std::string failed;
  // A failure returns before the cleanup below, so the backup stays on disk. The nodes' entries
  // and removedEntries_ are also untouched, and a later save starts from the same state.
  if (!files->Write(&failed)) {
    qerr("RTrackVRML:Save(); can't write '%s/%s'; the old geometry.ini is kept", dir.c_str(),
         failed.c_str());
    return false;
  }
  if (QFileExists(backup.c_str())) QRemoveFile(backup.c_str());
  // What is in the file now is what the next save writes over.
  if (savedEntries_.size() == size_t(nodeCount_))
    for (int32_t i = 0; i < nodeCount_; i++) nodes_[i]->entry = savedEntries_[size_t(i)].c_str();
  // Cleared only after a successful write; until then the next save must still delete these
  // entries.
  removedEntries_.clear();
  return true;
}

// Writes the fixed header, then one entry for each distinct material name over all models. Returns
// the number of entries written, header templates not included.
int32_t RTrackVRML::GenerateShaderFile(QFile *file) {
  static const char *const HEADER[] = {";\n",
                                       "; Template shader file (generated by RTrackVRML)\n",
                                       ";\n\n",
                                       ";\n",
                                       "; Vertex/fragment templates\n",
                                       ";\n",
                                       "vf_standard\n{\n",
                                       "  vertex_shader\n  {\n",
                                       "    file=standard_v.cg\n",
                                       "  }\n",
                                       "  fragment_shader\n  {\n",
                                       "    file=standard_f.cg\n",
                                       "  }\n}\n",
                                       "vf_standard_transparent\n{\n",
                                       "  vertex_shader\n  {\n",
                                       "    file=standard_v.cg\n",
                                       "  }\n",
                                       "  fragment_shader\n  {\n",
                                       "    file=standard_transparent_f.cg\n",
                                       "  }\n}\n",
                                       "\n;\n",
                                       "; Velkor shaders\n",
                                       ";\n"};
  for (const char *piece : HEADER) file->WriteString(piece);
  std::vector<std::string> written;
  int32_t entries = 0;
  for (int32_t i = 0; i < nodeCount_; i++) {
    const DGeode *model = nodes_[i]->model;
    if (!model) continue;
    for (int32_t m = 0; m < model->GetMaterialCount(); m++) {
      const DMaterial *material = model->GetMaterial(m);
      if (!material) continue;
      bool seen = false;
      for (const std::string &name : written)
        if (name == material->GetName()) seen = true;
      // A material whose WriteShader returns false is neither counted nor remembered, so a later
      // material of the same name still gets its turn.
      if (seen || !material->WriteShader(file)) continue;
      entries++;
      // The entry is already written and counted here; only its name is not remembered. A further
      // material with that name is then written again, and the returned count includes the repeat.
      if (written.size() >= MAX_REMEMBERED_SHADERS) {
        qwarn("RTrackVRML:GenerateShaderFile(); too many shaders to remember; outputting some "
              "multiple times");
        continue;
      }
      written.push_back(material->GetName());
    }
  }
  return entries;
}
