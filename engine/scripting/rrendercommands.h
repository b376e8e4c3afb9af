// The console's renderer commands: what the renderer paints (triangles,
// wireframe, the physics' wireframe), motion blur, the projector's
// distortion grid, mask and edge blend, the environment and track maps, the
// scene graph's dump, particles spawned by hand, and reloading shaders,
// particle definitions and the views without a car.
#pragma once

bool CmdRenderOff(const char *line);         // "render off", "triangles off"
bool CmdRenderOn(const char *line);          // "render on", "triangles on"
bool CmdWireframeOn(const char *line);       // "wireframe on"
bool CmdWireframeOff(const char *line);      // "wireframe off"
bool CmdWireframePhysOn(const char *line);   // "wireframephys on"
bool CmdWireframePhysOff(const char *line);  // "wireframephys off"
bool CmdMotionBlurMethod(const char *line);  // "motionblur method <0..4>"
bool CmdMotionBlurAlpha(const char *line);   // "motionblur blur_alpha <alpha>"
bool CmdDistortEdit(const char *line);       // "distort edit"
bool CmdDistortSave(const char *line);       // "distort save": into the main settings
bool CmdMaskEdit(const char *line);          // "mask edit"
bool CmdEdgeTestOn(const char *line);        // "edgetest on"
bool CmdEdgeTestOff(const char *line);       // "edgetest off"
bool CmdEnvMapRender(const char *line);      // "envmap render"
bool CmdTrackMapSave(const char *line);      // "trackmap save"
bool CmdWorldPrint(const char *line);        // "world print"
bool CmdParticlesSpawn(const char *line);    // "particles spawn <system> <x> <y> <z>"
bool CmdReloadShaders(const char *line);     // "reload shaders"
bool CmdReloadGPUShaders(const char *line);  // "reload gpushaders"
bool CmdReloadParticles(const char *line);   // "reload particles"
bool CmdReloadGlobalViews(const char *line); // "reload globalviews"
