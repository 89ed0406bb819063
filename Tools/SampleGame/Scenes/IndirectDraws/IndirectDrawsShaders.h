#pragma once
// The IndirectDraws scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The indirect-draw scene's quads: the mesh through the draw's world matrix, instance i moved by
// i x "_InstanceStep" (xyz) in world space, opaque "_Color"; no culling.
constexpr const char kIndirectRowShaderName[] = "Sample/IndirectRow";
ShaderAssetDesc MakeIndirectRowShaderAsset();
} // namespace morix
