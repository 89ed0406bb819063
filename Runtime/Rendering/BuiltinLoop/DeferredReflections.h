#pragma once
// The reflections pass of the deferred shading path: the scene's default reflection drawn over
// every deferred pixel (stencil bit 7), then each probe the camera sees, less important and
// larger ones first, blended by source alpha over it as a full-screen quad (a box around the
// camera's whole depth range) or as its box (after a stencil pre-pass when the box lies between
// the clip planes), into the temporary "Deferred Reflections" (built-in type 14); the composite
// then adds that texture into the light buffer with pass 1 of the reflections material. Camera
// events 21 and 22 run around the probes.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Material;
class RenderTexture;
class ShaderPassContext;
struct BuiltinLoopState;
struct DeferredShadingData;
struct ReflectionProbeRecord;

constexpr int32_t kDeferredReflectionsBuiltinType = 14;

// One probe as the pass sees it: its importance and world box.
struct DeferredReflectionProbe
{
    const ReflectionProbeRecord* record = nullptr;
    AABB bounds;
    int32_t importance = 1;
};

// a before b: importance ascending, then the larger squared half size first. A missing probe
// (null) counts as importance 1 and half size (0, 0, 0).
bool ReflectionProbeLess(const DeferredReflectionProbe* a, const DeferredReflectionProbe* b);

// Where a probe's extended box (half size e + blend distance) lies against the camera's clip
// planes moved in by 1.001 and 0.999: s = n . c - d along the view direction n, r = |E|.
struct ProbeClipCrossing
{
    bool nearPlane = false;
    bool farPlane = false;
};
ProbeClipCrossing ClassifyProbeBox(const Vector3f& viewDirection, float cameraDistance, const Vector3f& centre, const Vector3f& extended,
                                   float nearPlane, float farPlane);

// The reflections texture, or null (nothing drawn) when it cannot be made.
RenderTexture* RenderDeferredReflections(DeferredShadingData& data, BuiltinLoopState& state, Material& material, ShaderPassContext& context);
// Adds the reflections into the light buffer; skipped when the material's shader has no second
// pass.
void CompositeDeferredReflections(BuiltinLoopState& state, Material& material, RenderTexture& reflections, RenderTexture& lightBuffer,
                                  ShaderPassContext& context);
} // namespace morix
