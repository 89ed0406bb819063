#pragma once
// The engine's motion-vector shader, "Hidden/Internal-MotionVectors", which the graphics
// settings name as built-in shader 5. Every pass writes a pixel's motion on the screen since the
// previous frame into red and green, in viewport units: (this frame's NDC - last frame's) / 2.
// - Pass 0 (MOTIONVECTORS), the objects that move by themselves: the vertex through
//   "morix_ObjectToWorld" and "_NonJitteredVP" against "_PreviousM" and "_PreviousVP"; depth
//   tested (less-equal, the clip depth moved by "_MotionVectorDepthBias" times w) and not
//   written; "_ForceNoMotion" > 0.5 writes zero motion.
// - Passes 1 and 2, the camera's own motion, drawn as the viewport quad (position: the
//   viewport point; normal: its world point on the near plane): the pixel's world point is
//   rebuilt from "_CameraDepthTexture" along the camera ray (perspective cameras) and projected
//   with "_NonJitteredVP" and "_PreviousVP". Pass 1 tests and writes no depth (the texture shares
//   the camera target's depth buffer); pass 2 writes the depth texture's value into the
//   texture's own depth buffer, so that the objects are tested against the scene.
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
extern const char kMotionVectorsShaderName[];

// The program of a pass (0, 1 or 2) for the device's family.
std::string GetMotionVectorsProgramText(GfxDeviceRenderer renderer, int pass);
ShaderAssetDesc MakeMotionVectorsShaderAsset();
} // namespace morix
