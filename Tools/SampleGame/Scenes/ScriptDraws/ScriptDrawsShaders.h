#pragma once
// The ScriptDraws scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The draws a script issues itself: pass 0 fills the triangle of clip-space corners (-1, -1),
// ("_Corner", -1) and (-1, "_Corner") from the vertex ids alone with "_Color" (a procedural
// draw); pass 1 draws a mesh with "_MainTex" as it is, unlit. Neither tests or writes depth,
// nor culls.
constexpr const char kScriptDrawsShaderName[] = "Sample/ScriptDraws";
ShaderAssetDesc MakeScriptDrawsShaderAsset();
} // namespace morix
