// A cube-map texture: six faces from "<base>_<postfix>.tga" files, or the
// normalisation map that bump-mapping shaders use.
#pragma once

#include "kzm/gl/dtexture.h"

class DCubeMap : public DTexture {
public:
  DCubeMap();
  const char *ClassName() const override { return "DCubeMap"; }
  const char *GetKindName() const override { return "cubemap"; }

  void CreateCubeTexture();
  static const char *GetPostFix(int face); // "xx" (with a warning) above 5
  bool Load(const char *baseName);         // stops at the first face that fails
  bool LoadImage(const char *fileName, int face);
  bool CreateNormalizeMap();
};
