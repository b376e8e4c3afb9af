// What the 3D library takes from the active scene renderer, which lives in a
// library above it: the renderer implements this, and whoever makes a
// renderer the active one (the engine when it starts; tests) points
// DGlobal::renderer at it.
#pragma once

class DPipe;
class DTexture;

class DRendererLink {
public:
  virtual ~DRendererLink() = default;
  virtual DPipe *GetPipe() const = 0; // its GL state cache; null before it has one
  // The texture a special layer map names ("$cubemap0".."$cubemap2", their
  // track names, "$mirror"); null when it has none. No reference is added.
  virtual DTexture *GetSpecialMap(const char *map) const = 0;
};

// The active renderer's GL state cache; null without an active renderer.
DPipe *kzmGetActivePipe();
