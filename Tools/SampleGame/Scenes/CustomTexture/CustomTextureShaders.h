#pragma once
// The CustomTexture scene's shader, which its part of the builder adds to the shared assets.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The update pass of the listed scenes' custom render textures: each zone in its own colour.
constexpr const char kCustomTextureZonesShaderName[] = "Sample/CustomTextureZones";
ShaderAssetDesc MakeCustomTextureZonesShaderAsset();
} // namespace morix
