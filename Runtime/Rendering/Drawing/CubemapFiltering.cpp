/*
 * Blends and blurs cube render textures by drawing quads into single faces of single mips.
 * ConvolveCubemap asks PlanCubemapConvolution for an ordered list of draws and replays it through
 * DrawCubeFace, while BlendCubemaps loops over mips and faces directly. Both take materials from a
 * cache of instance ids and hold a CubeFilterFrame while they draw, which restores the device's
 * matrices and flip on scope exit. Material properties have to be set before DrawCubeFace, because
 * that call applies the pass. The plan's order matters too, since later draws sample levels that
 * earlier ones wrote.
 */
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"

namespace morix
{
namespace
{
// Indexed by CubeFilterMaterialKind, so the order here has to follow that enum.
constexpr const char* kShaderNames[kCubeFilterMaterialCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};
// The first quad's depth, just inside the far plane of the unit projection (1 - 2^-16 in
// float), and the step between quads, so that later draws never fail a depth test.
constexpr float kFirstDepth = 0.99998474f;
// The step is 2^-16, so the planned depths run 1 - 1/65536, 1 - 2/65536 and so on, each nearer
// than the one before.
constexpr float kDepthStep = 1.0f / 65536.0f;
constexpr int32_t kFaceCount = 6;

// Each face's corner directions d0..d3 (faces +X, -X, +Y, -Y, +Z, -Z).
const float kFaceCorners[kFaceCount][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

// Instance ids rather than pointers, with 0 for an empty slot. Constant initialisation means the
// array is ready before any dynamic initialiser runs.
constinit std::array<InstanceID, kCubeFilterMaterialCount> s_Materials{};

void ReleaseCubeFilterMaterialsAtExit(void*) { ReleaseCubeFilterMaterials(); }
const RegisterRuntimeInitializeAndCleanup s_CubeFilterMaterialsRegistration(nullptr, &ReleaseCubeFilterMaterialsAtExit);

// The kind indexes the cache unchecked, so it has to be one of the three real kinds. An id that no
// longer resolves to a material falls through to creation, which replaces the stale entry.
Material* GetCubeFilterMaterial(CubeFilterMaterialKind kind)
{
    if (Material* cached = PPtr<Material>::FromInstanceID(s_Materials[kind]).Get())
        return cached;
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(GetCubeFilterShaderName(kind), kMemTempAlloc)) : nullptr;
    // Nothing is cached on this path, so the next call looks the shader up again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    s_Materials[kind] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

struct PropertyNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName texel{"_Texel"};
    FastPropertyName level{"_Level"};
    FastPropertyName scale{"_Scale"};
    FastPropertyName radius{"_Radius"};
    FastPropertyName texA{"_TexA"};
    FastPropertyName texB{"_TexB"};
    FastPropertyName value{"_value"};
};

// The names are built on the first call instead of during static initialisation, and every later
// call returns the same object.
const PropertyNames& Names()
{
    static const PropertyNames names;
    return names;
}

// The create call comes first because the global context is dereferenced without a null check.
ShaderPassContext& FilterShaderState()
{
    CreateGlobalShaderPassContext();
    return *GetGlobalShaderPassContext();
}

// The common frame of both passes: the unit projection, flipped for the destination when the
// device draws render textures upside down; matrices and flip put back afterwards.
class CubeFilterFrame
{
public:
    // The old matrices and flip are read before the projection is loaded; the other way round, the
    // destructor would restore the filter's own state. The flip comes from the destination alone
    // and stays in force for every draw of the frame. The device is held by reference and has to
    // outlive the frame.
    CubeFilterFrame(GfxDevice& device, RenderTexture& destination) : m_Device(device)
    {
        m_Matrices.Save(device);
        m_SavedInvert = device.GetInvertProjectionMatrix();
        LoadUnitOrthoProjection(device, -1.0f, 100.0f);
        device.SetInvertProjectionMatrix(destination.NeedsVerticalFlip());
    }
    // Leaves no render texture active, so a caller that needs a particular target has to set it
    // again.
    ~CubeFilterFrame()
    {
        RenderTexture::SetActive(nullptr);
        m_Device.SetInvertProjectionMatrix(m_SavedInvert);
        m_Matrices.Restore();
    }
    // A copy would restore the saved state a second time, possibly over state set since.
    CubeFilterFrame(const CubeFilterFrame&) = delete;
    CubeFilterFrame& operator=(const CubeFilterFrame&) = delete;

private:
    GfxDevice& m_Device;
    GfxDeviceMatrixBackup m_Matrices;
    bool m_SavedInvert = false;
};
} // namespace

// Only the ids are cleared, so a later request for a material simply builds a new one.
void ReleaseCubeFilterMaterials() { s_Materials.fill(0); }

const char* GetCubeFilterShaderName(CubeFilterMaterialKind kind)
{
    return kind >= 0 && kind < kCubeFilterMaterialCount ? kShaderNames[kind] : nullptr;
}

// Turns roughness into o = roughness^1.9 * 2 * sourceSize and takes a piecewise linear log2 of it,
// less one. For roughness 0.5 and size 128, o is about 68.6; the search stops at u = 5 with base
// 64, giving 5 + 4.6 / 64, about 5.07. The pieces meet at their ends: o = 1 gives -1 and o = 256
// gives 7.
float CubemapRoughnessSampleLevel(float roughness, int32_t sourceSize, bool oneTexelLevel)
{
    if (oneTexelLevel)
        return 7.0f;
    const float o = std::pow(roughness, 1.9f) * float(sourceSize) * 2.0f;
    if (o >= 256.0f)
        return 7.0f + (o - 256.0f) / 256.0f;
    if (o < 1.0f)
        return -1.0f;
    // Finds the u for which 2^(u+1) <= o < 2^(u+2). For o = 3 that is u = 0 with base 2, so the
    // level is 0.5.
    int32_t u = -1;
    while (u < 6 && std::ldexp(1.0f, u + 2) <= o)
        ++u;
    const float base = std::ldexp(1.0f, u + 1);
    return float(u) + (o - base) / base;
}

// Works on numbers alone and touches no texture, so the entries must be drawn in exactly the order
// they are appended. Only the source's size is known here, yet the same mip numbers address the
// destination, which therefore needs a matching mip chain.
CubemapConvolutionPlan PlanCubemapConvolution(int32_t sourceSize, bool sameTexture, bool keepSource, CubeFaceMask faceMaskAndFlags,
                                              int32_t minLevel, int32_t maxLevel, bool copyBack)
{
    CubemapConvolutionPlan plan;
    float depth = kFirstDepth;
    // The depth is captured by reference and keeps falling across calls, so no two draws of a plan
    // share a depth. Faces missing from the mask use up no depth step.
    const auto drawFaces = [&](CubeFilterMaterialKind material, CubeFilterTexture sampled, CubeFilterTexture target, int32_t targetLevel,
                               float level, float texel) {
        for (int32_t face = 0; face < kFaceCount; ++face)
        {
            if ((faceMaskAndFlags & (1u << face)) == 0)
                continue;
            plan.draws.push_back({material, sampled, target, targetLevel, face, depth, level, texel});
            depth -= kDepthStep;
        }
    };
    const int32_t resultBit = (faceMaskAndFlags & kCubeFaceMaskResultBit) != 0 ? 1 : 0;

    // The blur chain, ping-ponging: odd levels from the source into the destination, even ones
    // back; a level just below the range is copied across for the first blur to read.
    int32_t lastLevel = 0;
    bool reachedOneTexel = false;
    if (sourceSize >= 2)
    {
        int32_t size = sourceSize / 2;
        // Level i is blurred from level i - 1 of the other texture, so no draw samples the texture
        // it writes when the two differ. For size 8 the levels are 1, 2 and 3 with 4, 2 and 1
        // texels: source 0 goes to destination 1, that to source 2, and that to destination 3. The
        // texel passed along is one over the size of the level being written.
        for (int32_t i = 1; size >= 1; ++i, size /= 2)
        {
            lastLevel = i;
            // Depends on maxLevel alone, so it can be set even when minLevel keeps the last level
            // from being blurred.
            if (i <= maxLevel && size == 1)
                reachedOneTexel = true;
            const bool odd = (i & 1) != 0;
            if (minLevel <= i && i <= maxLevel)
                drawFaces(kCubeFilterBlur, odd ? kCubeFilterSource : kCubeFilterDestination, odd ? kCubeFilterDestination : kCubeFilterSource,
                          i, float(i - 1), 1.0f / float(size));
            else if (i + 1 == minLevel && !sameTexture && odd && !keepSource)
                drawFaces(kCubeFilterCopy, kCubeFilterSource, kCubeFilterDestination, i, float(i), 0.0f);
        }
    }

    // Every copy into the destination has to come before the first resampling draw, because those
    // draws overwrite the source levels the copies read. For size 8 with levels 1 to 3, levels 0
    // and 2 are copied and 1 and 3 are already in place.
    if (copyBack && reachedOneTexel)
    {
        // The destination takes the whole blurred chain (the odd levels are there already)...
        for (int32_t l = 0; l <= lastLevel; ++l)
            if (l < minLevel || (l & 1) == 0)
                drawFaces(kCubeFilterCopy, kCubeFilterSource, kCubeFilterDestination, l, float(l), 0.0f);
        plan.destinationTrilinear = true;
        // ...and the source's levels are resampled from it by roughness.
        float roughness = 0.0f;
        // Level 0 is left out and so keeps its original image. Roughness grows by a sixth per
        // level, and the last level ignores it and takes the fixed sample level.
        for (int32_t l = 1; l <= lastLevel; ++l)
        {
            roughness += 1.0f / 6.0f;
            drawFaces(kCubeFilterCopy, kCubeFilterDestination, kCubeFilterSource, l,
                      CubemapRoughnessSampleLevel(roughness, sourceSize, l == lastLevel), 0.0f);
        }
        plan.result = resultBit;
        return plan;
    }

    // With a single texture every blurred level is already where it belongs, and below size 2
    // there is no level to blur. The result stays 0 in both cases.
    if (sameTexture || sourceSize < 2)
        return plan;
    int32_t lastCopiedSize = 0;
    // The even levels were blurred straight into the source, so only the odd ones in range are
    // brought back. For size 8 and levels 1 to 3 these are level 1 with 4 texels and level 3 with
    // 1 texel, and the latter lets the result bit through.
    for (int32_t i = 1; (sourceSize >> i) >= 1; i += 2)
    {
        if (minLevel <= i && i <= maxLevel)
        {
            drawFaces(kCubeFilterCopy, kCubeFilterDestination, kCubeFilterSource, i, float(i), 0.0f);
            lastCopiedSize = sourceSize >> i;
        }
    }
    plan.result = lastCopiedSize == 1 ? resultBit : 0;
    return plan;
}

// The target is made active before the clear and the draw, since both act on the active target.
// The face indexes the corner table unchecked and has to be 0 to 5.
void DrawCubeFace(GfxDevice& device, Material& material, ShaderPassContext& context, RenderTexture* target, int32_t mipLevel, int32_t face,
                  float depth)
{
    RenderTexture::SetActive(target, mipLevel, face);
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if (caps.clearsCubeFaceBeforeFilterDraw || caps.clearsCubeFaceBeforeFilterDrawTiled)
        device.Clear(kGfxClearColor, ColorRGBA(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    Shader* shader = material.GetShader();
    const int32_t channels = material.SetPassOfSubShader(0, context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, true);
    // No pass was applied, so no quad is drawn; a clear made above still stands.
    if (channels == -1)
        return;
    // Quad corners (0, 0), (0, 1), (1, 1), (1, 0) carry d0, d3, d2, d1.
    static constexpr float kQuad[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Walking the quad's corners in this order reverses the direction of d0 to d3, so table and
    // order have to change together.
    static constexpr int32_t kCorner[4] = {0, 3, 2, 1};
    device.SetWorldMatrix(Matrix4x4f::identity);
    device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
    for (int32_t i = 0; i < 4; ++i)
    {
        const float* d = kFaceCorners[face][kCorner[i]];
        device.ImmediateTexCoordAll(d[0], d[1], d[2]);
        device.ImmediateVertex(kQuad[i][0], kQuad[i][1], depth);
    }
    device.ImmediateEnd();
}

// Only a missing material gives false. A null device or destination returns true with nothing
// drawn, so true does not prove that the destination was written.
bool BlendCubemaps(Texture* textureA, Texture* textureB, RenderTexture* destination, float t)
{
    Material* material = GetCubeFilterMaterial(kCubeFilterBlend);
    if (material == nullptr)
        return false;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || destination == nullptr)
        return true;
    const PropertyNames& names = Names();
    material->SetTexture(names.texA, textureA);
    material->SetTexture(names.texB, textureB);
    material->SetFloat(names.value, std::clamp(t, 0.0f, 1.0f));
    ShaderPassContext& context = FilterShaderState();
    CubeFilterFrame frame(*device, *destination);
    const int32_t size = destination->GetDataWidth();
    for (int32_t level = 0;; ++level)
    {
        material->SetFloat(names.level, float(level));
        for (int32_t face = 0; face < kFaceCount; ++face)
            DrawCubeFace(*device, *material, context, destination, level, face, kFirstDepth);
        // Checked after drawing, so level 0 is always drawn. A mipmapped target of size 4 gets
        // levels 0, 1 and 2, as 4 >> 3 is 0. Targets that generate their own mips stop after level
        // 0.
        if (!destination->GetUseMipMap() || (size >> (level + 1)) <= 0 || destination->GetDesc().HasFlag(kRTFlagGenerateMips))
            break;
    }
    return true;
}

// All the -1 returns come before any state changes. After that both textures are left with nearest
// filtering, except where the plan's outcome selects trilinear.
int32_t ConvolveCubemap(RenderTexture* source, RenderTexture* destination, bool keepSource, CubeFaceMask faceMaskAndFlags, int32_t minLevel,
                        int32_t maxLevel, bool copyBack)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    Material* copy = GetCubeFilterMaterial(kCubeFilterCopy);
    Material* blur = GetCubeFilterMaterial(kCubeFilterBlur);
    GfxDevice* device = CurrentGfxDevice();
    if (copy == nullptr || blur == nullptr || device == nullptr)
        return -1;
    source->SetFilterMode(kTexFilterNearest);
    destination->SetFilterMode(kTexFilterNearest);
    const CubemapConvolutionPlan plan = PlanCubemapConvolution(source->GetDataWidth(), source == destination, keepSource, faceMaskAndFlags,
                                                               minLevel, maxLevel, copyBack);
    // The faces are drawn as targets of their own: an open render pass is closed first and
    // opened again afterwards.
    const RenderPassSetup openPass = device->GetCurrentRenderPass();
    const bool hadPass = !openPass.attachments.empty();
    if (hadPass)
        device->EndRenderPass();
    {
        CubeFilterFrame frame(*device, *destination);
        ShaderPassContext& context = FilterShaderState();
        const PropertyNames& names = Names();
        // Indexed by CubeFilterTexture, so source and destination have to stay in this order.
        RenderTexture* const textures[2] = {source, destination};
        for (const CubeFaceDraw& draw : plan.draws)
        {
            Material& material = draw.material == kCubeFilterBlur ? *blur : *copy;
            material.SetTexture(names.mainTex, textures[draw.sampled]);
            material.SetFloat(names.level, draw.level);
            if (draw.material == kCubeFilterBlur)
            {
                material.SetFloat(names.texel, draw.texel);
                material.SetFloat(names.scale, 1.0f);
                material.SetFloat(names.radius, 3.0f);
            }
            DrawCubeFace(*device, material, context, textures[draw.target], draw.targetLevel, draw.face, draw.depth);
        }
        if (plan.destinationTrilinear)
            destination->SetFilterMode(kTexFilterTrilinear);
    }
    // The frame's scope has closed by now, so matrices, flip and active target are put back before
    // the caller's pass opens again; restoring them later would disturb that pass.
    if (hadPass)
        device->BeginRenderPass(openPass);
    if (plan.result == 1)
        source->SetFilterMode(kTexFilterTrilinear);
    return plan.result;
}
} // namespace morix
