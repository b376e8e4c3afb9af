// Projector settings from arbitrary bytes: the edge blend, distorter and mask
// read their keys, then build what they build from them (ramps, test
// pattern, test grid, the distortion picture, mask strokes). No GL context:
// textures are made without GL calls. Large pictures are skipped to keep
// each run short; the sizes they may have are checked by LoadSettings. The
// two 1024 x 512 test pictures are made only for inputs that start with a
// rare byte, and texture sizes the input doesn't set are small, so that most
// runs stay quick.
#include "fuzz_support.h"
#include "kzm/display/ddistorter.h"
#include "kzm/display/dedgeblend.h"
#include "kzm/display/dmasker.h"
#include "vendax/app/qevent.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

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
  std::string in = fuzz::WriteFile("settings.ini", data, size);
  QInfo info(in.c_str());
  // Small textures unless the input asks for others: most runs stay quick.
  static const char DEFAULTS[] = "d.texture_size=64\nm.texture_size=64\n";
  static const std::string defaults =
      fuzz::WriteFile("defaults.ini", DEFAULTS, sizeof DEFAULTS - 1);
  info.SetFallback(new QInfo(defaults.c_str()));

  const bool testPictures = size > 0 && data[0] == 0xA7;

  DEdgeBlend eb;
  eb.LoadSettings(&info, "eb");
  delete eb.MakeRamp(0);
  if (testPictures) delete eb.MakeTestPattern();

  DDistorter d;
  d.LoadSettings(&info, "d");
  d.SetEdgeBlend(&eb);
  if (testPictures) delete d.MakeTestGrid();
  if (d.GetTextureWidth() <= 64) delete d.MakeDistortion();
  d.SetWindowSize(info.GetInt("w", 640), info.GetInt("h", 480));
  d.FindControlPoint(info.GetInt("x", 0), info.GetInt("y", 0));

  DMasker m;
  m.LoadSettings(&info, "m");
  if (m.GetBitMap() && m.GetBitMap()->GetWidth() <= 64) {
    QEvent press, move;
    press.type = QEVENT_BUTTON_PRESS;
    press.key = 1;
    press.x = info.GetInt("x", 0);
    press.y = info.GetInt("y", 0);
    move.type = QEVENT_MOTION;
    move.x = info.GetInt("x2", 0);
    move.y = info.GetInt("y2", 0);
    m.HandleEvent(&press);
    m.HandleEvent(&move);
  }
  return 0;
}
