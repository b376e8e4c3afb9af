// Fills a DShader from one "shader_" tree of a .shd file (the info format):
// shader-wide keys, up to six layers with their maps, and the GPU programs.
// Every key has a default; problems are warnings with a fallback value.
#pragma once

class DShader;
class DTexture;
class QInfo;

class DShaderLoader {
public:
  // Material name (null when the key is missing) to surface material id.
  typedef int (*MaterialResolver)(const char *name);
  bool Parse(QInfo *info, const char *treeName, DShader *shader, const char *prefix);
  static void MakeShaderName(const char *prefix, const char *treeName, char *out, int outSize);
  DTexture *LoadLayerTexture(DShader *shader, int layer, const char *map, const char *prefix);

  MaterialResolver materialResolver = nullptr;

private:
  DTexture *SpecialMap(DShader *shader, const char *map);
  // The layer's map: a special map or a loaded texture ("mode", "pbo");
  // false when the layer has none, which ends the layers.
  bool ParseLayerMap(QInfo *info, const char *layerTree, DShader *shader, int layer,
                     const char *prefix);
};
