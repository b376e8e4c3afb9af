#include "enginedata.h"

#include "kzm/gl/dtexfont.h"
#include "vendax/core/log.h"

#include <filesystem>

namespace {

const char *const DEJAVU = "/usr/share/fonts/truetype/dejavu/";

// Printable ASCII with 128 (drawn as the euro sign), and the Latin-1 letters.
bool Build(DTexFont &font, const std::string &face, const EngineFont &f, int height,
           const char *path, bool measureOnly) {
  return font.Create(face.c_str(), f.height, f.width, height, 32, 128, path, 1, 2, 160, 255,
                     measureOnly);
}

int problems = 0;
void Count(const char *) { problems++; }

// The least power-of-two texture height at which every glyph lands whole:
// each try is drawn and written, and a try that had to cut a glyph says so.
bool BuildFitting(DTexFont &font, const std::string &face, const EngineFont &f, const char *path) {
  for (int height = 32; height <= 4096; height *= 2) {
    problems = 0;
    QOutputFunc oldWarn = qwarn_set_output(&Count), oldErr = qerr_set_output(&Count);
    bool ok = Build(font, face, f, height, path, false);
    qwarn_set_output(oldWarn);
    qerr_set_output(oldErr);
    if (ok && problems == 0) return true;
  }
  return false;
}

} // namespace

// The faces stand in for the ones the names recall: a condensed sans for the
// default font, the plain sans, a bold one for the big info text.
const std::vector<EngineFont> &EngineFonts() {
  static const std::vector<EngineFont> fonts = {
      {"din14", "DejaVuSansCondensed.ttf", 14, 256},
      {"arial24", "DejaVuSans.ttf", 24, 512},
      {"vazorudovu40", "DejaVuSans-Bold.ttf", 40, 1024},
  };
  return fonts;
}

// The GPS display's: the minimap's labels, the timing table and the big
// font; the faces stand in for the ones the names recall.
const std::vector<EngineFont> &GpsDisplayFonts() {
  static const std::vector<EngineFont> fonts = {
      {"swansea14", "DejaVuSans-Bold.ttf", 14, 256},
      {"swansea24", "DejaVuSans-Bold.ttf", 24, 512},
      {"swansea40", "DejaVuSans.ttf", 40, 1024},
  };
  return fonts;
}

bool MakeFonts(const std::string &root, const std::string &folder,
               const std::vector<EngineFont> &fonts, std::vector<std::string> *made) {
  std::filesystem::create_directories(root + "/" + folder);
  for (const EngineFont &f : fonts) {
    std::string path = root + "/" + folder + "/" + f.name;
    std::string face = std::string(DEJAVU) + f.face;
    DTexFont font;
    if (!BuildFitting(font, face, f, path.c_str())) {
      qerr("datamaker: font '%s' from '%s' failed", f.name, face.c_str());
      return false;
    }
    if (made) {
      made->push_back(folder + "/" + f.name + ".dtf");
      made->push_back(folder + "/" + f.name + ".tga");
    }
  }
  return true;
}

bool MakeEngineFonts(const std::string &root, std::vector<std::string> *made) {
  return MakeFonts(root, "data/fonts", EngineFonts(), made);
}
