#pragma once
// The per-light rules of the legacy deferred light pass: the light's texture-space matrix
// ("morix_WorldToLight"), the point-shadow projection constants, the half-texel offsets of soft
// shadows, the stencil states of the volume test and of the light draw, and the culling and
// depth test a light is drawn with.
//
// Stencil of one light, with E the light's excluded stencil bits (the layer bits of the layers
// it leaves out): the volume test (spot and point lights of bake kind 0 crossing neither clip
// plane) writes bit 16 only, inverting it where the volume's faces fail the depth test; the
// light draw then tests equal to 128 (192 for bake kind 1) under the read mask reference | E,
// plus bit 16 after a volume test, which it also clears.
//
// Threads: any (pure functions of their inputs).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix
{
struct LightLayerStencilMap;
enum class LightType : int32_t;

// Point: W. Directional: T(0.5, 0.5, 0) S(1/c, 1/c, 0) W with c the cookie size. Spot and
// area: T(0.5, 0.5, 0) S(-0.5, -0.5, 1) P W with P the perspective of the spot cotangent, near
// 0 and far the range.
Matrix4x4f DeferredWorldToLightMatrix(LightType type, const Matrix4x4f& worldToLight, float cookieSize, float spotCotangent, float range);

// "_LightProjectionParams" of a point light's cube shadow: (f / (n - f), n f / (n - f), bias,
// 0.97) with f = 1.01 range and n = max(min(0.1, 0.01 range), the shadow near plane).
Vector4f PointShadowProjectionParams(float range, float shadowBias, float shadowNearPlane);

// "_ShadowOffsets0" to 3: (-h, -v), (h, -v), (-h, v), (h, v) with h = 0.5 / width, v = 0.5 / height.
void ComputeShadowOffsets(int32_t width, int32_t height, Vector4f offsets[4]);

// The stencil bits of the layers the light's culling mask leaves out.
int32_t LightExcludedStencilBits(int32_t cullingMask, const LightLayerStencilMap& map);

// Whether the light first marks its volume in the stencil.
bool LightUsesStencilVolume(LightType type, int32_t bakeKind, bool crossesNearPlane, bool crossesFarPlane);

struct DeferredLightStencil
{
    GfxStencilState state;
    int32_t reference = 0;
};

DeferredLightStencil LightVolumeStencil(int32_t excludedBits);
DeferredLightStencil LightDrawStencil(int32_t bakeKind, int32_t excludedBits, bool afterVolumeTest);

struct DeferredLightCulling
{
    GfxCullMode cull = kGfxCullBack;
    GfxCompareFunction depthTest = kGfxCompareLessEqual;
};

// Back faces with less-or-equal; a spot or point light the camera sits in (crossing the near
// plane, not the far one) draws its far faces: front culling, depth greater.
DeferredLightCulling LightCulling(LightType type, bool crossesNearPlane, bool crossesFarPlane);
} // namespace morix
