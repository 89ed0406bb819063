#pragma once
// The Reflections scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The listed scenes' mirror: the view direction reflected about the world normal looks up the
// node's two reflection probe cubes ("morix_SpecCube0" and "morix_SpecCube1", their top mip,
// each times its decode value's x), mixed by the first one's weight ("morix_SpecCube0_BoxMin".w),
// opaque; a "FORWARDBASE" pass, so that the forward loop sends the node's probes.
constexpr const char kProbeMirrorShaderName[] = "Sample/ProbeMirror";
ShaderAssetDesc MakeProbeMirrorShaderAsset();
} // namespace morix
