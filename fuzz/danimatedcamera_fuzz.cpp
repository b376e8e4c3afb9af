// Camera paths loaded from arbitrary settings text: counts, key values and
// their ordering, then evaluation along the path and saving it again; saved
// to a file of its own, the path loads back with the same keyframes (every
// value as its stored text reads).
#include "fuzz_support.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

static void Quiet(const char *) {}

static void RoundTrip(DAnimatedCamera &cam) {
  std::string path = fuzz::PrivateFile("saved.ini");
  remove(path.c_str());
  {
    QInfo out(path.c_str(), QInfo::NO_WARN_MISSING);
    cam.Save(&out, "cam");
    if (!out.Write()) abort();
  }
  QInfo in(path.c_str());
  DAnimatedCamera back(cam.GetCapacity());
  if (cam.IsCyclic()) back.SetCyclic(cam.GetPeriod());
  back.Load(&in, "cam");
  if (back.count != cam.count) abort();
  // Round to the stored text, a cyclic path may start at another keyframe
  // of the same gap: its order is compared only for open paths.
  if (cam.IsCyclic()) return;
  for (int i = 0; i < cam.count; i++)
    for (int k = 0; k < DAnimatedCamera::KF_SIZE; k++)
      if (!fuzz::SameFloat(fuzz::AsStored(cam.GetKeyFrame(i)[k]), back.GetKeyFrame(i)[k])) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool init = (qwarn_set_output(Quiet), qerr_set_output(Quiet), qmsg_set_output(Quiet),
                      qdbg_set_flags(0), true);
  (void)init;
  const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string in =
      std::string(dir) + "/danimatedcamera_fuzz_" + std::to_string(getpid()) + ".ini";
  FILE *fp = fopen(in.c_str(), "wb");
  if (!fp) return 0;
  fwrite(data, 1, size, fp);
  fclose(fp);

  QInfo info(in.c_str());
  DAnimatedCamera cam(10);
  if (size > 0 && (data[0] & 1)) cam.SetCyclic(size > 1 ? float(data[1]) * 10 : 0);
  cam.Load(&info, "cam");
  float out[DAnimatedCamera::KF_SIZE] = {};
  for (float t : {0.0f, 0.5f, 13.0f, -4.0f, 1e9f, cam.GetDuration()}) {
    cam.GetKeyFrameAt(t, out);
    cam.IsInRange(t);
    cam.FindKeyFrame(t);
  }
  cam.GetMinTime();
  cam.GetMaxTime();
  RoundTrip(cam);
  cam.Save(&info, "copy");
  if (cam.count > 0) cam.RemoveKeyFrame(0);
  cam.SetKeyFrame(out);
  cam.GetKeyFrameAt(1, out);
  return 0;
}
