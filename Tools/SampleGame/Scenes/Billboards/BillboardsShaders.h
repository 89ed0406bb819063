#pragma once
// The Billboards scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The listed scenes' billboards: the asset's corners turned toward the camera, opaque "_Color".
constexpr const char kBillboardShaderName[] = "Sample/Billboard";
ShaderAssetDesc MakeBillboardShaderAsset();
} // namespace morix
