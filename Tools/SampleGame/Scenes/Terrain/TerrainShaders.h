#pragma once
// The terrain scene's shaders: the cone trees' flat colour (its billboard views drawn by the
// imposter shader it names as its "BillboardShader"), and the terrain engine's billboard-tree
// and waving-grass shaders the game ships under the names the tree and detail renderers find
// them by.
//
// Threads: the builder's main thread.

#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix
{
inline constexpr const char* kSampleTreeShaderName = "Sample/Terrain Tree";
inline constexpr const char* kSampleTreeImposterShaderName = "Sample/Terrain Tree Imposter";
inline constexpr const char* kBillboardTreeShaderName = "Hidden/TerrainEngine/BillboardTree";
inline constexpr const char* kWavingGrassShaderName = "Hidden/TerrainEngine/Details/WavingDoublePass";

// Unlit "_Color", depth-tested and written, no culling; its "BillboardShader" is the imposter's.
ShaderAssetDesc MakeSampleTreeShaderAsset();
// Unlit "_BillboardColor" (the tree material's own), opaque: what a tree's imposter shows.
ShaderAssetDesc MakeSampleTreeImposterShaderAsset();
// The billboard quad standing upright on the tree's position: its corner offset (second texture
// coordinates) spread along "_TreeBillboardCameraRight" and world up, the imposter texture
// "_MainTex" at the first (u the strip's, the sign of v the quad's top or foot), texels below
// half coverage discarded.
ShaderAssetDesc MakeBillboardTreeShaderAsset();
// Grass quads: the detail atlas "_MainTex" times the vertex colour, texels below half coverage
// discarded; a blade's top (its colour's alpha) swings along x by "_WaveAndDistance"
// (time, speed, amount).
ShaderAssetDesc MakeWavingGrassShaderAsset(const char* name);
} // namespace morix
