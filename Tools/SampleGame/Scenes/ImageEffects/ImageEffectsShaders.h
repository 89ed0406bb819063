#pragma once
// The ImageEffects scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The listed scenes' image effect: a blit writing ("_MainTex" * "_EffectScale" + "_EffectOffset") /
// (1 + "_MainTex" * "_EffectDivisor").
constexpr const char kImageEffectShaderName[] = "Sample/ImageEffect";
ShaderAssetDesc MakeImageEffectShaderAsset();
} // namespace morix
