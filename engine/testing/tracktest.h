// What the tests of the track and its sub-folders share: a private data
// root as the working folder, track folders written from a few lines or
// copied from the shipped sample tracks (and their broken variants), the
// problems a load reports (RProblems), and the engine context set back
// afterwards.
#pragma once

#include "engine/core/rcontext.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeode.h"
#include "vaska/rigid/pnewtonworld.h"
#include "kzm/gl/dglobal.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/sourcedir.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ttest {

using Problems = RProblems;

inline std::string SourceDir() { return vtest::SourceDir(); }

// The broken variants of the oval the failure tests load: a surface of an
// unknown type, a ground model that is not there, no timing line.
inline const char *const BAD_SURFACE = "oval_badsurface";
inline const char *const NO_GEOMETRY = "oval_nogeometry";
inline const char *const NO_TIMELINE = "oval_notimeline";

// A ghost lap of `count` keys 5 m apart from the start, at one speed and
// one lateral place.
inline void FillGhost(RGhost &ghost, int count, float speed, float lateral) {
  for (int k = 0; k < count; k++) {
    RGhostKey key;
    key.distance = 5.0f * float(k);
    key.speed = speed;
    key.lateral = lateral;
    ghost.RecordByKey(k, key);
  }
}

// spline.ini text of lines given as "x0 y0 z0|x1 y1 z1", optionally followed
// by "|" and more keys of the line ("elevation=1 flags=2").
inline std::string SplineText(const std::vector<std::string> &lines,
                              const std::string &extra = "") {
  std::string s = "lines\n{\n  count=" + std::to_string(lines.size()) + "\n" + extra + "}\n";
  for (size_t i = 0; i < lines.size(); i++) {
    size_t bar = lines[i].find('|'), more = lines[i].find('|', bar + 1);
    s += "line" + std::to_string(i) + "\n{\n  cp0=" + lines[i].substr(0, bar) +
         "\n  cp1=" + lines[i].substr(bar + 1, more - bar - 1) + "\n";
    if (more != std::string::npos) {
      std::string keys = lines[i].substr(more + 1);
      for (size_t p = keys.find(' '); p != std::string::npos; p = keys.find(' ')) keys[p] = '\n';
      s += keys + "\n";
    }
    s += "}\n";
  }
  return s;
}

// A private data root as the working folder; tracks under data/tracks.
class TrackTest : public ::testing::Test {
protected:
  // The default colour grade every track falls back to. The 3-D library's
  // state (which a track's colour grade needs) is made here, once, so that
  // its note of starting without an application stays out of the tests.
  void SetUp() override {
    {
      Problems quiet;
      kzmGetDGlobal();
    }
    std::filesystem::create_directories("data/images");
    std::filesystem::copy_file(SourceDir() + "/data/images/colorgrade_default.tga",
                               "data/images/colorgrade_default.tga");
  }
  void TearDown() override { RCTX->Reset(); }

  std::string TrackDir(const std::string &track) const { return "data/tracks/" + track; }
  // Writes one file of a track folder (made as needed).
  void WriteTrackFile(const std::string &track, const std::string &file, const std::string &text) {
    std::filesystem::create_directories(TrackDir(track));
    vtest::WriteFileBytes(TrackDir(track) + "/" + file, text);
  }
  // A track of track.ini (version 100, id "t"), special.ini from dotted
  // "key=value" lines and spline.ini from its own text (none when empty).
  void WriteTrack(const std::string &track, const std::string &special,
                  const std::string &spline = "") {
    WriteTrackFile(track, "track.ini", "track\n{\n  name=T\n  id=t\n  version=100\n}\n");
    WriteTrackFile(track, "special.ini", RInfoText(special));
    if (!spline.empty()) WriteTrackFile(track, "spline.ini", spline);
  }
  // A copy of a shipped sample track under another name.
  void CopyShippedTrack(const std::string &shipped, const std::string &track) {
    std::filesystem::create_directories(TrackDir(track));
    std::filesystem::copy(SourceDir() + "/data/tracks/" + shipped, TrackDir(track),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }
  // A shipped track copied, then one settings file of it changed.
  void EditTrack(const std::string &track, const std::string &file,
                 const std::vector<std::pair<const char *, const char *>> &keys) {
    QInfo info((TrackDir(track) + "/" + file).c_str());
    for (const auto &k : keys) info.SetString(k.first, k.second);
  }
  // One of the broken variants below, made from the shipped oval.
  void MakeBrokenOval(const std::string &variant) {
    CopyShippedTrack("oval", variant);
    if (variant == BAD_SURFACE)
      EditTrack(variant, "special.ini", {{"surfaces.grass.type", "lava"}});
    if (variant == NO_GEOMETRY) std::filesystem::remove(TrackDir(variant) + "/ground.dof");
    if (variant == NO_TIMELINE) EditTrack(variant, "special.ini", {{"timeline.count", "0"}});
  }
  std::unique_ptr<RTrack> Load(const std::string &track, bool *ok = nullptr) {
    auto t = std::make_unique<RTrack>();
    t->SetName(track.c_str());
    bool loaded = t->Load();
    if (ok) *ok = loaded;
    return t;
  }

  vtest::TempDir root_{true};
};

// The physics world a track's collision tree and body are made in, for
// the lifetime of the holder (declared before the tracks that use it).
class PhysicsWorld {
public:
  PhysicsWorld() { RCTX->newtonWorld = &world_; }
  ~PhysicsWorld() { RCTX->newtonWorld = nullptr; }
  PhysicsWorld(const PhysicsWorld &) = delete;
  PhysicsWorld &operator=(const PhysicsWorld &) = delete;

private:
  PNewtonWorld world_{0};
};

// The shipped oval, loaded, with its ground model as the track's one node
// (the model stands in for the scene graph's copy).
class OvalGroundTest : public TrackTest {
protected:
  void SetUp() override {
    TrackTest::SetUp();
    CopyShippedTrack("oval", "oval");
    track_.SetName("oval");
    ASSERT_TRUE(track_.RTrack::Load()); // the tables; the ground below
    Problems quiet;                     // the materials' shaders come with the track's shader file
    QFile file("data/tracks/oval/ground.dof");
    ASSERT_TRUE(ground_.ImportDOF(&file));
    RTrackNode node;
    node.flags = RTrackNode::COLLIDE | RTrackNode::SURFACE;
    node.model = &ground_;
    ASSERT_TRUE(track_.AddNodes(node));
  }

  PhysicsWorld world_;
  DGeode ground_;
  RTrackVRML track_;
};

// The headless host on the shipped data and settings, started as the
// application kind the test sets before SetUp.
class ShippedHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options options;
    options.shippedSettings = true;
    host_ = std::make_unique<RTestHost>(options);
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host_->Start(applicationKind_));
  }
  void TearDown() override { host_.reset(); }
  int applicationKind_ = 1;
  std::unique_ptr<RTestHost> host_;
};

} // namespace ttest
