// Camera paths loaded from arbitrary settings text: counts, key values and
// their ordering, then evaluation along the path and saving it again.
#include "kzm/math/danimatedcamera.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

static void Quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool init = (qwarn_set_output(Quiet), qerr_set_output(Quiet), qmsg_set_output(Quiet),
                      qdbg_set_flags(0), true);
  (void)init;
  const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string in = std::string(dir) + "/danimatedcamera_fuzz_" + std::to_string(getpid()) + ".ini";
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
  cam.Save(&info, "copy");
  if (cam.count > 0) cam.RemoveKeyFrame(0);
  cam.SetKeyFrame(out);
  cam.GetKeyFrameAt(1, out);
  return 0;
}
