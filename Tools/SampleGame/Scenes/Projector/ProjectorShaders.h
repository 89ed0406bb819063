#pragma once
// The Projector scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// A projector's material: "_Color" where "morix_Projector" maps the fragment into its square
// (x and y from 0 to 1 after the divide, in front of the projector), nothing elsewhere; depth
// tested against what the renderer drew, no depth writes.
constexpr const char kProjectedColorShaderName[] = "Sample/ProjectedColor";
ShaderAssetDesc MakeProjectedColorShaderAsset();
} // namespace morix
