#pragma once
// The GPU passes reflection probes run on cube render textures: blending two cubes into a third,
// and filtering a freshly rendered cube into a mip chain of increasing blur (rougher surfaces
// sample higher mips). Both draw one quad per face and mip level under a unit orthographic
// projection with one of three hidden materials ("Hidden/CubeBlend", "Hidden/CubeCopy",
// "Hidden/CubeBlur"), made on first use and forgotten at shutdown.
//
// What ConvolveCubemap draws is worked out first as a plan of face draws (PlanCubemapConvolution,
// pure arithmetic on the sizes), then drawn.
//
// Threads: main thread (render commands go through the current device).

#include <cstdint>
#include <vector>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
class GfxDevice;
class Material;
class RenderTexture;
class ShaderPassContext;
class Texture;

// Bit i selects cube face i (+X, -X, +Y, -Y, +Z, -Z); the convolution reads bit 5 also as its
// result for a chain filtered down to its 1-pixel level.
enum CubeFaceMask : uint32_t
{
    kCubeFaceMaskNone = 0,
    kCubeFaceMaskAll = 0x3f,
    kCubeFaceMaskResultBit = 0x20,
};
MORIX_ENUM_FLAGS(CubeFaceMask);

enum CubeFilterMaterialKind : int32_t
{
    kCubeFilterBlend = 0,
    kCubeFilterCopy = 1,
    kCubeFilterBlur = 2,
    kCubeFilterMaterialCount = 3,
};

// The name of the shader the material of the kind is made of; null outside the three.
const char* GetCubeFilterShaderName(CubeFilterMaterialKind kind);

// Which of the convolution's two textures a draw samples or draws into.
enum CubeFilterTexture : int32_t
{
    kCubeFilterSource = 0,
    kCubeFilterDestination = 1,
};

// One face draw of a convolution: the material, the texture it samples (as "_MainTex" for the
// copy; the blur samples its texture as well) at "_Level", the texture and mip it draws into,
// the face, and the quad's depth. The blur's "_Texel" rides along (0 for copies).
struct CubeFaceDraw
{
    CubeFilterMaterialKind material;
    CubeFilterTexture sampled;
    CubeFilterTexture target;
    int32_t targetLevel;
    int32_t face;
    float depth;
    float level;
    float texel;
};

struct CubemapConvolutionPlan
{
    std::vector<CubeFaceDraw> draws;
    // The source's filtering changes to trilinear at the end when set; so does the
    // destination's when the chain was copied back through it.
    int32_t result = 0;
    bool destinationTrilinear = false;
};

// faceMaskAndFlags: bits 0..5 the faces drawn, bit 5 also the result of a chain filtered to its
// 1-pixel level. A maxLevel of -1 draws nothing.
CubemapConvolutionPlan PlanCubemapConvolution(int32_t sourceSize, bool sameTexture, bool keepSource, CubeFaceMask faceMaskAndFlags,
                                              int32_t minLevel, int32_t maxLevel, bool copyBack);

// The mip ("_Level") the copy-back samples for level l of a source of the size: the roughness
// l / 6 (as accumulated by the caller) mapped through a power-of-two search.
float CubemapRoughnessSampleLevel(float roughness, int32_t sourceSize, bool oneTexelLevel);

// False when the blend shader cannot be found. The two sources may be any cube textures.
bool BlendCubemaps(Texture* textureA, Texture* textureB, RenderTexture* destination, float t);
// The blurred chain ends up in the source (its level 0 untouched), the destination serving as
// the ping-pong partner. -1 when a texture is null or a shader is missing, else the plan's result.
int32_t ConvolveCubemap(RenderTexture* source, RenderTexture* destination, bool keepSource, CubeFaceMask faceMaskAndFlags, int32_t minLevel,
                        int32_t maxLevel, bool copyBack);

// One face of (target, mip) drawn with the material's current pass properties: the quad (0, 0),
// (0, 1), (1, 1), (1, 0) at the depth carrying the face's corner directions as texture
// coordinates.
void DrawCubeFace(GfxDevice& device, Material& material, ShaderPassContext& context, RenderTexture* target, int32_t mipLevel, int32_t face,
                  float depth);

// The cached materials forgotten (they are not destroyed here).
void ReleaseCubeFilterMaterials();
} // namespace morix
