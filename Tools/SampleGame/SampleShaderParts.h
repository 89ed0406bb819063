#pragma once
// What the sample game's shaders are made of, shared by the game's own shaders
// (SampleGameShaders.h) and the scene kinds' (Scenes/<Kind>/<Kind>Shaders.h): the programs'
// precision, the vertex channels as a mask, and the pieces of a shader's parsed form.
//
// Threads: the builder's main thread.

#include <cstdint>

#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
// The programs write their output at medium precision; ES 2's shadow map is read at high.
constexpr GLSLPreludePrecision kSampleShaderPrecision{"mediump", "highp"};

// Vertex channels (position 0, normal 1, colour 2, first texture coordinates 3) as a mask.
constexpr uint32_t kSampleChannelPosition = 1u << 0;
constexpr uint32_t kSampleChannelNormal = 1u << 1;
constexpr uint32_t kSampleChannelColor = 1u << 2;
constexpr uint32_t kSampleChannelTexCoord0 = 1u << 3;
constexpr uint32_t kSampleChannelTexCoord1 = 1u << 4;

// A sub-shader of LOD 100 tagged with its "RenderType".
SerializedSubShader& AddSampleSubShader(SerializedShader& form, const char* renderType);
// A baked shader of the name, with nothing in it yet.
ShaderAssetDesc MakeSampleShaderAsset(const char* name);
// One sub-shader of count passes that neither test nor write depth and cull nothing, pass i
// running variant i of the packed blobs.
void AddUntestedSamplePasses(ShaderAssetDesc& shader, uint32_t count);
// A property the shader declares under its own name; a texture defaults to white.
void AddSampleShaderProperty(ShaderAssetDesc& shader, const char* name, SerializedPropertyType type);
// A one-pass shader of the vertex stage and a fragment stage of the opaque "_Color" (its one
// property), depth-tested (less or equal) and written.
ShaderAssetDesc MakeFlatColorSampleShaderAsset(const char* name, const char* vertexStage, uint32_t channels);
} // namespace morix
