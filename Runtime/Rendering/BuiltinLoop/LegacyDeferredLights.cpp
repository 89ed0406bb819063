/*
 * Works out the matrix, constants and fixed-function states a deferred light is drawn with, from
 * plain values and without touching the device. LightUsesStencilVolume decides whether a light
 * gets a volume test. If it does, LightVolumeStencil describes that first draw and
 * LightDrawStencil the second, which relies on the scratch bit left by the first. Both take the
 * bits LightExcludedStencilBits reads from the layer map.
 */
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredLights.h"

#include <algorithm>

#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
namespace
{
bool IsVolumeLight(LightType type) { return type == LightType::Spot || type == LightType::Point; }

void SetBothFaces(GfxStencilState& state, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    for (GfxStencilFaceState* face : {&state.front, &state.back})
    {
        face->compare = compare;
        face->passOperation = pass;
        face->failOperation = fail;
        face->depthFailOperation = depthFail;
    }
}
} // namespace

Matrix4x4f DeferredWorldToLightMatrix(LightType type, const Matrix4x4f& worldToLight, float cookieSize, float spotCotangent, float range)
{
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    Matrix4x4f scale;
    switch (type)
    {
        case LightType::Directional:
        {
            // A cookie size of 0 gives scale 0 instead of a division by zero. With size 10 the
            // scale is 0.1, so light-space x of -5 maps to 0 and 5 maps to 1.
            const float inverse = cookieSize != 0.0f ? 1.0f / cookieSize : 0.0f;
            scale.SetScale(Vector3f(inverse, inverse, 0.0f));
            return translate * scale * worldToLight;
        }
        case LightType::Spot:
        case LightType::Area:
        {
            // The 0.5 offset is multiplied by the projected w, so it holds after the divide: x/w
            // of -1 lands at 1 and +1 at 0.
            scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
            Matrix4x4f projection;
            projection.SetPerspectiveCotan(spotCotangent, 0.0f, range);
            return translate * scale * projection * worldToLight;
        }
        case LightType::Point: break;
    }
    return worldToLight;
}

Vector4f PointShadowProjectionParams(float range, float shadowBias, float shadowNearPlane)
{
    const float far = 1.01f * range;
    // Range 5 gives 0.05 and range 20 gives 0.1, unless the shadow near plane is larger.
    const float near = std::max(std::min(0.1f, 0.01f * range), shadowNearPlane);
    return Vector4f(far / (near - far), near * far / (near - far), shadowBias, 0.97f);
}

void ComputeShadowOffsets(int32_t width, int32_t height, Vector4f offsets[4])
{
    const float h = width > 0 ? 0.5f / static_cast<float>(width) : 0.0f;
    const float v = height > 0 ? 0.5f / static_cast<float>(height) : 0.0f;
    offsets[0] = Vector4f(-h, -v, 0.0f, 0.0f);
    offsets[1] = Vector4f(h, -v, 0.0f, 0.0f);
    offsets[2] = Vector4f(-h, v, 0.0f, 0.0f);
    offsets[3] = Vector4f(h, v, 0.0f, 0.0f);
}

int32_t LightExcludedStencilBits(int32_t cullingMask, const LightLayerStencilMap& map)
{
    int32_t bits = 0;
    // LayerBit is -1 for a layer without a bit; OR-ing that in would set the whole word, hence the
    // test for above 0.
    for (int32_t layer = 0; layer < 32; ++layer)
        if ((static_cast<uint32_t>(cullingMask) & (1u << layer)) == 0 && map.LayerBit(layer) > 0)
            bits |= map.LayerBit(layer);
    return bits;
}

bool LightUsesStencilVolume(LightType type, int32_t bakeKind, bool crossesNearPlane, bool crossesFarPlane)
{
    // Inverting on depth failure marks a pixel whose surface lies between the volume's front and
    // back faces: one face fails there, two or none elsewhere. A clip plane that cuts faces away
    // breaks that parity.
    return IsVolumeLight(type) && bakeKind == 0 && !crossesNearPlane && !crossesFarPlane;
}

DeferredLightStencil LightVolumeStencil(int32_t excludedBits)
{
    DeferredLightStencil stencil;
    stencil.state.enabled = 1;
    stencil.state.readMask = 255;
    stencil.state.writeMask = kDeferredStencilVolumeScratch;
    SetBothFaces(stencil.state, excludedBits != 0 ? kGfxCompareNotEqual : kGfxCompareAlways, kGfxStencilKeep, kGfxStencilKeep,
                 kGfxStencilInvert);
    // With excluded bits 8 the reference is 200, and a pixel holding exactly 200 is skipped. One
    // holding 136 passes here but is rejected by the light draw.
    stencil.reference = excludedBits | kDeferredStencilDrawn | kDeferredStencilMixedLit;
    return stencil;
}

DeferredLightStencil LightDrawStencil(int32_t bakeKind, int32_t excludedBits, bool afterVolumeTest)
{
    DeferredLightStencil stencil;
    stencil.state.enabled = 1;
    stencil.reference = bakeKind == 1 ? kDeferredStencilDrawn | kDeferredStencilMixedLit : kDeferredStencilDrawn;
    // The excluded bits are read but absent from the reference, so they must be 0 in the pixel.
    // With excluded bits 8 the test is (pixel & 136) == 128: 128 and 192 pass, 136 fails.
    int32_t readMask = stencil.reference | excludedBits;
    if (afterVolumeTest)
    {
        stencil.reference |= kDeferredStencilVolumeScratch;
        readMask |= kDeferredStencilVolumeScratch;
    }
    stencil.state.readMask = static_cast<uint8_t>(readMask);
    stencil.state.writeMask = afterVolumeTest ? kDeferredStencilVolumeScratch : 255;
    // Zero on pass, stencil failure and depth failure alike clears the scratch bit wherever the
    // draw reaches, ready for the next light's volume test.
    const uint8_t operation = afterVolumeTest ? kGfxStencilZero : kGfxStencilKeep;
    SetBothFaces(stencil.state, kGfxCompareEqual, operation, operation, operation);
    return stencil;
}

DeferredLightCulling LightCulling(LightType type, bool crossesNearPlane, bool crossesFarPlane)
{
    if (IsVolumeLight(type) && crossesNearPlane && !crossesFarPlane)
        return {kGfxCullFront, kGfxCompareGreater};
    return {kGfxCullBack, kGfxCompareLessEqual};
}
} // namespace morix
