#pragma once
// The shape most built-in shaders share: a baked asset of one sub-shader (LOD 100) holding one
// pass that draws without culling or depth writes, its one GLSL program packed for every family.
// Callers add their properties and change the pass's state after making it.

#include <cstdint>
#include <string>

#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The asset named `name`; its pass tests depth "always".
ShaderAssetDesc MakeOnePassShaderAsset(const char* name, std::string programBody, uint32_t channels, const GLSLPreludePrecision& precision);
// The one pass of such an asset.
SerializedPass& OnePassOf(ShaderAssetDesc& shader);

// A 2D texture property whose default is the built-in texture `defaultName` ("white", "black").
SerializedProperty MakeTextureProperty(const char* name, const char* description, const char* defaultName);
SerializedProperty MakeFloatProperty(const char* name, const char* description, float value);
} // namespace morix
