/*
 * Imports a skeleton, one animation clip and skin weights from an ASE token stream. All bone
 * blocks are first read into DASEBone descriptors, with their keys and weights; only then are
 * bones built from the root down, because parents are given by name. Building moves the key tracks
 * into the clip, and the skin is filled last, when the descriptors know their bones. With
 * animation, skeleton and skin all given, the clip is added to them; otherwise all three are
 * replaced.
 */
#include "kzm/import/aseanim.h"

#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/import/aseimport.h"
#include "kzm/import/asereader.h"
#include "kzm/import/importdialogs.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/model/dgeob.h"
#include "vendax/core/log.h"

#include <string>

using namespace std::string_view_literals;

namespace {

// Strips spaces only. Bones and parents are matched by exact name, so a stray space at either end
// would cut a child off from its parent.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Puts the translation into elements 12 to 14, where Build() also looks for it in bindMatrix.
DMatrix4 BindOf(const DASEBone &d) {
  DMatrix4 m;
  m.FromQuaternion(d.rotation);
  m.m[12] = d.position[0], m.m[13] = d.position[1], m.m[14] = d.position[2];
  m.m[15] = 1;
  return m;
}

// For matrices of rotation and translation, which is what BindOf() makes. The argument stays
// unchanged.
DMatrix4 Inverse(const DMatrix4 &m) {
  DMatrix4 r = m;
  r.InvertRigid();
  return r;
}

// One reader serves all bones of a file, since offset carries over from bone to bone. It keeps
// references to the file and the vertex map, which must outlive it.
class AnimReader {
public:
  AnimReader(DASEReader &f, DAnimation *a, const std::vector<int> &map)
      : file(f), anim(a), vertexMap(map) {}
  bool ReadBone(DASEBone &d);
  DASEReader &file;
  DAnimation *anim;
  const std::vector<int> &vertexMap;
  // Frames added to key times so that they don't start below zero. A time of -5 raises it to 5:
  // that key lands at 0, and a following time of 0 lands at frame 5.
  int offset = 0;
};

// Reads one block up to the brace that closes it; words it doesn't know are passed over. Returns
// false if the file ends first, if a closing brace comes before any opening one, or if a key time
// is not followed by its position and rotation in that order.
bool AnimReader::ReadBone(DASEBone &d) {
  std::string_view w;
  int depth = 0;
  bool opened = false;
  while (file.Next(w)) {
    if (w == "{"sv) {
      depth++, opened = true;
    } else if (w == "}"sv) {
      if (--depth <= 0) return opened;
    } else if (w == "*BONENAME"sv) {
      d.name = Trimmed(file.RestOfLine()).c_str();
    } else if (w == "*PARENTNAME"sv) {
      d.parentName = Trimmed(file.RestOfLine()).c_str();
    } else if (w == "*POSXYZ"sv) {
      for (float &p : d.position) p = file.NextFloat();
    } else if (w == "*ROXYZW"sv) {
      float x = file.NextFloat(), y = file.NextFloat(), z = file.NextFloat(), ww = file.NextFloat();
      // The file has w last, the constructor takes it first.
      d.rotation = DQuaternion(ww, x, y, z);
    } else if (w == "*LENGTH"sv) {
      d.length = file.NextFloat();
    } else if (w == "*WEIGHT"sv) {
      int v = file.NextInt();
      float weight = file.NextFloat();
      // Both numbers have been read by now, so skipping the entry leaves the stream at the next
      // word.
      if (weight <= 0) continue;
      // One file vertex may stand for several mesh vertices. With the map {0, 1, 0}, a weight for
      // file vertex 0 is stored for mesh vertices 0 and 2.
      for (size_t i = 0; i < vertexMap.size(); i++) {
        if (vertexMap[i] != v) continue;
        // The limit holds per bone; entries beyond it are dropped without a message.
        if (d.skin.size() >= ASE_MAX_SKIN_ENTRIES) break;
        d.skin.push_back({weight, int(i)});
      }
    } else if (w == "*ANITIME"sv) {
      file.Next(w);
      // The time word carries one trailing character, which is cut off before the conversion.
      if (!w.empty()) w.remove_suffix(1);
      int t = DASEReader::ToInt(w);
      if (t < -offset) offset = -t;
      DAnimKey key;
      // Uses the frame time known at this moment, so a frame rate placed after the bone would not
      // change these keys.
      key.time = float(t + offset) * anim->GetFrameTime();
      if (!file.Next(w) || w != "*ANIPOSXYZ"sv) return false;
      float a = file.NextFloat(), b = file.NextFloat(), c = file.NextFloat();
      key.flags |= DAnimKey::HAS_POSITION;
      key.position[0] = b, key.position[1] = a, key.position[2] = c;
      if (!file.Next(w) || w != "*ANIROXYZW"sv) return false;
      float x = file.NextFloat(), y = file.NextFloat(), z = file.NextFloat(), ww = file.NextFloat();
      key.rotation = DQuaternion(ww, x, y, z);
      // Made with the first key, so a bone without keys has a null track and Build() has to test
      // for that.
      if (!d.track) d.track = std::make_unique<DAnimTrack>();
      d.track->AddKey(key);
    }
  }
  return false; // the file ended inside the block
}

class Builder {
public:
  Builder(std::vector<DASEBone> &b, DSkeleton *s, DAnimSequence *q)
      : bones_(b), skeleton_(s), clip_(q) {}
  void Build(DASEBone &d, DASEBone *parentDesc, DBone *parent);
  DBone *newRoot = nullptr;

private:
  std::vector<DASEBone> &bones_;
  DSkeleton *skeleton_;
  DAnimSequence *clip_;
};

// Builds or matches one bone and then its descendants, finding children by scanning all
// descriptors for this name as parent. A bone already in the skeleton is kept and its imported
// keys are adapted to it; otherwise a new one is made from the descriptor.
void Builder::Build(DASEBone &d, DASEBone *parentDesc, DBone *parent) {
  if (d.built) return; // a bone named as its own ancestor
  d.built = true;
  DBone *existing =
      skeleton_->GetRoot() ? skeleton_->GetRoot()->Find(d.name.GetCString()) : nullptr;
  DBone *bone;
  if (existing) {
    bone = existing;
    DMatrix4 C;
    if (parentDesc && existing->GetParent()) {
      DMatrix4 R;
      // R is the file's bind pose relative to the parent, and C is what separates it from the
      // existing bone's. If both poses agree, C is the identity and the key rotations stay as they
      // are.
      Inverse(BindOf(*parentDesc)).Multiply(R, BindOf(d));
      Inverse(R).Multiply(C, existing->relativeMatrix);
    } else {
      Inverse(BindOf(d)).Multiply(C, existing->bindMatrix);
      if (d.track) {
        float dx = d.position[0] - existing->bindMatrix.m[12],
              dy = d.position[1] - existing->bindMatrix.m[13],
              dz = d.position[2] - existing->bindMatrix.m[14];
        for (int i = 0; i < d.track->GetKeyCount(); i++) {
          DAnimKey *k = d.track->GetKey(i);
          k->position[0] += dx, k->position[1] += dy, k->position[2] += dz;
        }
      }
    }
    DQuaternion rc, q;
    C.ToQuaternion(rc);
    rc.GetInverse(q);
    if (d.track)
      for (int i = 0; i < d.track->GetKeyCount(); i++) {
        DAnimKey *k = d.track->GetKey(i);
        // The correction has to stand on the left of the key's rotation, and *= multiplies on the
        // right, so the product is formed in a copy of q.
        DQuaternion r = q;
        r *= k->rotation;
        k->rotation = r;
      }
  } else {
    bone = parent ? parent->AddChild(d.name.GetCString()) : new DBone(d.name.GetCString(), nullptr);
    if (!bone) {
      qwarn("Can't create bone %s, skipping this bone and it's childs.", d.name.GetCString());
      // The children are not visited either: their descriptors keep no bone, and the skin step
      // passes over them.
      return;
    }
    if (!parent) newRoot = bone;
    bone->bindMatrix = BindOf(d);
    bone->worldMatrix = bone->bindMatrix;
    bone->SetLength(d.length);
    // Bind matrices are absolute, so the parent's is taken out to get the relative one. A root
    // gets the identity, and its placement is held in bindMatrix alone.
    if (parent)
      Inverse(parent->bindMatrix).Multiply(bone->relativeMatrix, bone->bindMatrix);
    else
      bone->relativeMatrix.SetIdentity();
  }
  d.bone = bone;
  if (d.track && d.track->GetKeyCount() > 0) {
    // The bone's present slot is passed along, and the bone takes the returned slot unless it is
    // negative.
    int slot = clip_->SetTrack(d.track.release(), bone->GetTrack());
    if (slot >= 0) bone->SetTrack(slot);
  }
  d.track.reset();
  for (DASEBone &child : bones_)
    if (!child.built && child.parentName == d.name.GetCString()) Build(child, &d, bone);
}

} // namespace

// A file that can't be opened returns before anything is deleted, so the caller's objects survive.
bool kzmImportASEAnimation(DAnimation *&animation, DSkeleton *&skeleton, DGeob *object,
                           DSkin *&skin, const std::vector<int> &boneVertexMap,
                           const char *fileName) {
  DASEReader file;
  if (!file.Open(fileName)) {
    qwarn("Can't open ASE file '%s'", fileName);
    return false;
  }
  return kzmImportASEAnimation(animation, skeleton, object, skin, boneVertexMap, file);
}

// After an error a new import leaves all three pointers null, while an append leaves them pointing
// to the caller's objects. True means that the file was read, not that a clip was added: a missing
// or different root bone gives no clip and still returns true.
bool kzmImportASEAnimation(DAnimation *&animation, DSkeleton *&skeleton, DGeob *object,
                           DSkin *&skin, const std::vector<int> &boneVertexMap, DASEReader &file) {
  bool append = animation && skeleton && skin;
  if (!append) {
    // A skin holds bones of the skeleton it was made with: it goes with it.
    delete skin;
    delete animation;
    delete skeleton;
    skin = nullptr;
    skeleton = new DSkeleton;
    animation = new DAnimation;
  }
  auto clip = std::make_unique<DAnimSequence>();
  std::vector<DASEBone> bones;
  // Room for the maximum up front, so the descriptors don't move while bones are added.
  bones.reserve(ASE_MAX_BONES);
  AnimReader reader(file, animation, boneVertexMap);
  std::string error;
  std::string_view w;
  int vertexCount = object ? object->GetVertexCount() : 0;
  while (error.empty() && file.Next(w)) {
    if (w == "*FRAMERATE"sv) {
      int n = file.NextInt();
      // Guards the division; 30 frames per second give a frame time of 1/30.
      if (n > 0)
        animation->SetFrameTime(1.0f / float(n));
      else
        qwarn("ASE import; frame rate %d ignored", n);
    } else if (w == "*INDEXCOUNT"sv) {
      int n = DASEReader::ToInt(file.RestOfLine());
      // Weights refer to mesh vertices by index, so a differing count stops the import. Without an
      // object the expected count is 0.
      if (n != vertexCount) {
        error = "Skinning vertex count does not match Mesh vertex count.";
      } else if (!append && !skin) {
        skin = new DSkin;
        skin->Allocate(n);
      }
    } else if (w == "*VERTCOUNT"sv) {
      file.RestOfLine();
    } else if (w == "*BONE"sv) {
      if (int(bones.size()) < ASE_MAX_BONES) {
        bones.emplace_back();
        if (!reader.ReadBone(bones.back())) error = "Failed to Load Bones.";
      } else {
        qwarn("Only %d bones per skeleton allowed, skipping bone.", int(ASE_MAX_BONES));
        // The block has to be consumed, or its words would be taken for top-level ones by this
        // loop.
        kzmASESkipBlock(file, -1);
      }
    }
  }
  if (error.empty() && append) {
    skeleton->Prepare();
    if (int(bones.size()) != skeleton->GetBoneCount()) {
      error = "Bonecount does not match";
    } else {
      std::string missing;
      for (DASEBone &b : bones)
        if (!skeleton->FindBone(b.name.GetCString()))
          missing += (missing.empty() ? "" : ", ") + std::string(b.name.GetCString());
      // With equal counts, the names are checked as well, and the message lists all that are
      // missing.
      if (!missing.empty()) error = "Bone of skeleton file does not match: " + missing;
    }
  }
  if (!error.empty()) {
    if (!append) {
      delete skin;
      delete animation;
      delete skeleton;
      skin = nullptr, animation = nullptr, skeleton = nullptr;
    }
    kzmImportTextDialog("Error", error.c_str());
    qwarn("%s", error.c_str());
    return false;
  }

  // Skeleton and clip.
  DASEBone *rootDesc = nullptr;
  // The parent name NULL marks the root. The first such bone is taken, and bones that don't
  // descend from it are not built.
  for (DASEBone &b : bones)
    if (b.parentName == "NULL") {
      rootDesc = &b;
      break;
    }
  bool keepClip = false;
  if (rootDesc) {
    DBone *root = skeleton->GetRoot();
    if (root && !(root->GetName() == rootDesc->name.GetCString())) {
      qwarn("RootBone %s does not match the imported rootbone (%s), aborting import.",
            root->GetNameText(), rootDesc->name.GetCString());
    } else {
      Builder builder(bones, skeleton, clip.get());
      builder.Build(*rootDesc, nullptr, nullptr);
      if (!skeleton->GetRoot() && builder.newRoot) skeleton->SetRoot(builder.newRoot);
      if (clip->GetTrackCount() > 0 && skeleton->GetRoot()) {
        const DAnimTrack *longest = clip->GetLongestTrack();
        // The clip lasts until the last key of its longest track.
        if (longest && longest->GetLastKey()) clip->SetDuration(longest->GetLastKey()->time);
        keepClip = true;
      }
    }
  }

  if (!append && skin && object) {
    for (DASEBone &b : bones) {
      if (!b.bone) continue;
      for (const DASEBone::SkinEntry &e : b.skin) {
        // Vertex 4 uses positions 12 to 14, so at least 15 floats must be there.
        if (e.vertex < 0 || e.vertex >= skin->GetVertexCount() ||
            size_t(3 * e.vertex + 2) >= object->positions.size())
          continue;
        DSkinVertex *v = skin->GetVertex(e.vertex);
        v->x = object->positions[3 * size_t(e.vertex)];
        v->y = object->positions[3 * size_t(e.vertex) + 1];
        v->z = object->positions[3 * size_t(e.vertex) + 2];
        // Asked before AddBone(), so the warning appears when a further bone meets a vertex that
        // is already full.
        if (v->IsFull())
          qwarn("Vertex %d is skinned to too many bones (max %d), removing bone with lowest weight "
                "entry.",
                e.vertex, 4);
        v->AddBone(b.bone, e.weight);
      }
    }
  }
  if (keepClip) {
    std::string name = file.GetFileName();
    // The directory goes first, so that a dot in a directory name is not taken for the extension:
    // "a.b/walk.ase" gives "walk".
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    clip->SetName(name.c_str());
    // The clip is let go only if the animation accepts it; otherwise the unique_ptr deletes it.
    if (animation->AddSequence(clip.get())) clip.release();
  }
  return true;
}
