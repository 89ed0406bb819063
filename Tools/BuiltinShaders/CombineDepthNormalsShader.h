#pragma once
// The engine's depth-normals combine shader, "Hidden/Internal-CombineDepthNormals": one
// full-screen pass the deferred paths draw into "Camera DepthNormals" instead of drawing the
// scene again. Per pixel it reads the window depth d of "_CameraDepthTexture" and the world
// normal of "_CameraNormalsTexture" (stored as n * 0.5 + 0.5), and writes
// - xy: the view-space normal v (the camera's "morix_WorldToCamera", +z forward, which the
//   full-screen draw leaves alone, with z turned back to -z forward) projected
//   stereographically, (v.xy / (v.z + 1)) / 1.7777 * 0.5 + 0.5;
// - zw: the linear 0..1 depth 1 / (_ZBufferParams.x d + _ZBufferParams.y) split over two 8-bit
//   channels (z the value times 1 and w times 255, each fractional part; z less w / 255).
// Pixels with nothing drawn (d = 1) are left as they are (the routine clears the texture to
// (0.5, 0.5, 1, 1) first). One pass (depth test always, no depth writes, no culling), texture
// coordinate 0 the pixel's place on the screen; one GLSL text per OpenGL family.
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
extern const char kCombineDepthNormalsShaderName[];

std::string GetCombineDepthNormalsProgramText(GfxDeviceRenderer renderer);
ShaderAssetDesc MakeCombineDepthNormalsShaderAsset();
} // namespace morix
