#pragma once
// The view and projection a scriptable pipeline renders one shadow split with (a directional
// cascade, the spot view, one cube face of a point light), and the split's culling planes and
// sphere, which DrawShadows culls the light's casters with.
//
// Every call first sets view and projection to the identity and the split data to no planes
// and sphere (0, 0, 0, -infinity); it returns false with those outputs for a light index
// outside the visible lights, a light without a shadow-caster record or of another type.
//
// Threads: main thread; the directional call waits for the light's caster job.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
struct CullResults;

// The managed "ShadowSplitData" value (180 bytes). A sphere radius of 0 or less means none.
struct ShadowSplitData
{
    static constexpr int kMaxCullingPlanes = 10;
    int32_t cullingPlaneCount = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    // Centre x, y, z and radius (not squared).
    Vector4f cullingSphere = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
};

constexpr int kMaxScriptableShadowSplits = 4;

// The split table of a directional request: distances and fractions 0..count, then entries up
// to 4 each 1.01 times the one before.
struct ShadowSplitTable
{
    float distances[kMaxScriptableShadowSplits + 1] = {};
    float fractions[kMaxScriptableShadowSplits + 1] = {};
};
void ComputeShadowSplitTable(float nearClip, float shadowDistance, int32_t splitCount, const Vector3f& splitRatio, ShadowSplitTable& out);

bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& results, int32_t visibleLightIndex, int32_t splitIndex,
                                                          int32_t splitCount, const Vector3f& splitRatio, int32_t shadowResolution,
                                                          float nearPlaneOffset, Matrix4x4f& view, Matrix4x4f& projection,
                                                          ShadowSplitData& split);
bool ComputeSpotShadowMatricesAndCullingPrimitives(CullResults& results, int32_t visibleLightIndex, Matrix4x4f& view,
                                                   Matrix4x4f& projection, ShadowSplitData& split);
bool ComputePointShadowMatricesAndCullingPrimitives(CullResults& results, int32_t visibleLightIndex, int32_t cubeFace,
                                                    float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection,
                                                    ShadowSplitData& split);
} // namespace morix
