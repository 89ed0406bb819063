#pragma once
// The built-in skinning compute shader ("internalskinning.compute") that the device layer's GPU
// skinning dispatches: twelve kernels in the order the device picks them (normals add 1,
// tangents 2, and 1, 2 and 4 bones per vertex 0, 4 and 8). Each invocation skins one vertex of
// "g_SourceVBO" (floats: position, then normal and tangent where the kernel has them) by the
// weighted sum of its bones' matrices from "g_mBones" (column-major 4x4) and the skin from
// "g_SourceSkin" (the bone index alone for one bone, else the weights then the indices) into
// "g_MeshVertsOut"; invocations at or past "g_VertCount" do nothing. Positions move as points,
// normals and tangents as directions; the tangent's sign is copied.
//
// Variants: OpenGL core 4.3 (GLSL 4.30) and OpenGL ES 3.1 (GLSL ES 3.10); devices above those
// levels take them, devices below have no compute.
//
// Threads: any (pure text and asset building).

#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShaderTypes.h"

namespace morix
{
class ComputeShader;

constexpr const char kSkinningComputeShaderName[] = "internalskinning.compute";
constexpr int kSkinningComputeKernelCount = 12;

// The GLSL of kernel index (see above) for the ES or the core family; empty outside 0..11.
std::string GetSkinningComputeKernelText(int kernelIndex, bool es);

// The two OpenGL variants with their twelve kernels.
dynamic_array<ComputeShaderVariant> MakeSkinningComputeVariants();
// The shader as the built-in resources hold it: named, with those variants.
void FillSkinningComputeShader(ComputeShader& shader);
} // namespace morix
