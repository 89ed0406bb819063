#pragma once
// The CommandBuffer scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
constexpr const char kCommandBufferCornerShaderName[] = "Sample/CommandBufferCorner";
// The command-buffer scene's blit: the source times the global "_CornerTint" inside the global
// "_CornerRect" (x0, y0, x1, y1 in the destination's uv), the destination kept outside it.
ShaderAssetDesc MakeCommandBufferCornerShaderAsset();
} // namespace morix
