#pragma once
// The two shaders terrain billboards draw with, which games ship as assets:
// "Hidden/TerrainEngine/BillboardTree" (the far trees of the plain tree renderer) and
// "Hidden/TerrainEngine/CameraFacingBillboardTree" (the variant under XR). Both read the billboard
// vertex: the tree's world position (all four corners), its colour ("in_COLOR0"), texture
// coordinate 0 (u across the atlas strip, v the signed half size Q: negative on the lower
// corners) and the corner offset (texture coordinate 1: horizontal, vertical). The atlas is
// "_MainTex"; the texture's v is 0 on the lower corners and 1 on the upper ones.
//
// BillboardTree: the corner goes along "_TreeBillboardCameraRight" and "_TreeBillboardCameraUp"
// (the imposter camera's axes, so the quad shows the strip as that camera saw it), then toward
// "_TreeBillboardCameraPos" along its own ray by |Q| times the view factor (that vector's w,
// 1 - cos of the pitch): seen from above the leaning quad stays out of the ground while the
// picture stays where it was (a move along the ray changes the depth only). Cut out below
// "_Cutoff" of the atlas alpha; colour = texel × vertex colour, opaque, in "AlphaTest".
//
// CameraFacingBillboardTree: the corner goes along the horizontal direction across the ray from
// "_TreeBillboardCameraPos" to the tree (right of the viewer) and along world up, so every quad
// faces the viewer whatever the atlas camera's yaw. "_TreeBillboardDistances" = (D², batch, B - L,
// L): a batch (y 1) is opaque; an individual billboard fades in across the band,
// alpha × clamp((horizontal distance - (B - L)) / L, 0, 1) (1 when L is 0); fragments under
// "_TreeBillboardCameraFront".w are dropped, the rest blended over (source alpha, one minus it)
// in "Transparent-100".
//
// One GLSL text per OpenGL family (core 3.2, ES 3.0, ES 2.0), compiled for Vulkan by the packer.
//
// Threads: any (pure text and asset building).

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
inline constexpr const char* kTreeBillboardShaderName = "Hidden/TerrainEngine/BillboardTree";
inline constexpr const char* kCameraFacingTreeBillboardShaderName = "Hidden/TerrainEngine/CameraFacingBillboardTree";

// The program text of one of the two for an OpenGL device; empty for any other device.
std::string GetTreeBillboardProgramText(bool cameraFacing, GfxDeviceRenderer renderer);

ShaderAssetDesc MakeTreeBillboardShaderAsset();
ShaderAssetDesc MakeCameraFacingTreeBillboardShaderAsset();
} // namespace morix
