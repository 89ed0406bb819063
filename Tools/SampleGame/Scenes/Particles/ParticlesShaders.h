#pragma once
// The Particles scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The particles scene's billboards, line and trail: unlit, opaque, "_MainTex" at the vertex's
// first texture coordinates times the vertex colour (rgb), alpha 1; depth-tested and written,
// both sides drawn.
constexpr const char kVertexColorTexturedShaderName[] = "Sample/VertexColorTextured";
ShaderAssetDesc MakeVertexColorTexturedShaderAsset();
} // namespace morix
