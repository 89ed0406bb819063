#pragma once
// The TexturePlayables scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The playable scene's material effect, a blit of two textures: "_MainTex" x "_FirstWeight" +
// "_SecondTex" with its red and blue swapped x "_SecondWeight" (rgb), opaque. The swap and the
// weights make the inputs' order show.
constexpr const char kPlayableEffectShaderName[] = "Sample/PlayableEffect";
ShaderAssetDesc MakePlayableEffectShaderAsset();
} // namespace morix
