// The texture font reader (.dtf beside a small image) on any bytes, without
// a GL context; every glyph it keeps must be found by its own code.
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexfont.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
void Quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string base = [] {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    qerr_set_output(Quiet);
    std::string b = "/tmp/dtf_fuzz." + std::to_string(getpid());
    QBitMap image(32, 64, 16);
    image.WriteTGA((b + ".tga").c_str(), QBitMap::TGA_32);
    return b;
  }();
  FILE *f = fopen((base + ".dtf").c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  DTexFont font(base.c_str());
  if (font.GetRangeCount() > DTexFont::MAX_RANGES) __builtin_trap();
  for (int code = -2; code < 600; code++) {
    const DTexFontChar *g = font.FindChar(code);
    if (g && g->code != code) __builtin_trap();
  }
  font.GetWidth("The quick brown fox", -1);
  const char16_t wide[] = {0x20AC, 0x41, 0x600, 0};
  font.GetWidth(wide);
  return 0;
}
