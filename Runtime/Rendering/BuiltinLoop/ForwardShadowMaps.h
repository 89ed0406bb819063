#pragma once
// The shadow side of one forward-path call: while the items are built, the lights whose
// shadows visible receivers take are gathered (the main shadowed light, then additional ones)
// with the union of their receivers' bounds; before drawing, each gets its shadow map from the
// camera's cache or has one prepared and drawn (the map then goes into the cache for the
// camera's later passes); the draw jobs set a light's shadow keywords and constants before an
// object is drawn with it.
//
// With cascades on for the graphics tier (tierCascades), a directional light's map is resolved
// into the camera's screen-space mask (ScreenSpaceShadows.h) right after it is drawn; the mask
// replaces the map as the light's texture (and in the cache), and the lit passes sample it
// under "SHADOWS_SCREEN". Every other light keeps its map, sampled directly.
//
// Threads: main thread, except ApplyForwardShadowLight, which the draw jobs call on their own
// pass-context copies.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"

namespace morix
{
class CameraShadowMapCache;
class GfxDevice;
class ShaderPassContext;
struct BuiltinLoopCamera;
struct CullResults;
struct ForwardLightsBlock;
struct RenderNode;
struct ShadowCullData;

struct ForwardShadowState
{
    // The camera rendering (the screen-space mask is made for its view); null without one.
    const BuiltinLoopCamera* camera = nullptr;
    bool gather = false;
    // The graphics tier's "useCascadedShadowMaps".
    bool tierCascades = false;
    // "morix_ShadowFadeCenterAndType": the culling sphere's centre and whether it is used.
    Vector4f fadeCenterAndType = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    bool additionalAllowed = false;
    const ShadowCullData* shadowCullData = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    float shadowDistance = 0.0f;
    ForwardShadowLight main;
    bool hasMain = false;
    dynamic_array<ForwardShadowLight> additional{kMemTempJobAlloc};
    ForwardShadowFadeInputs fade;
    int32_t shadowProjection = 0;
    bool softAllowed = false;
    // Some light casts shadows onto visible objects.
    bool any = false;
};

// Whether the node takes shadows in this call: shadows are gathered, its receive flag is on
// and its bounds lie in the camera's shadow range. Only such nodes draw with shadow keywords.
bool ReceivesForwardShadows(const ForwardShadowState& state, const RenderNode& node);
// Gathers the lights of one receiver's block; only for a node that ReceivesForwardShadows.
void GatherForwardShadowReceiver(ForwardShadowState& state, const ForwardLightsBlock& block, const RenderNode& node);
// Cache hits or prepared jobs for every gathered light; a main light with neither is dropped.
void PrepareForwardShadowLights(ForwardShadowState& state, CullResults& results, const CameraShadowMapCache* cache);
// Draws the maps still to draw; true when some light casts shadows (the caller then sets the
// camera's render state up again). The shadow keywords of the context are clear afterwards.
bool RenderForwardShadowMaps(ForwardShadowState& state, ShaderPassContext& context, CameraShadowMapCache* cache);
// Drops the prepared jobs and the maps no cache took.
void ReleaseForwardShadowData(ForwardShadowState& state);

// The record of a light, or null when it casts no shadow here.
const ForwardShadowLight* FindForwardShadowLight(const ForwardShadowState& state, const VisibleLight* light);
// The light's shadow keywords and constants, or the shadow keywords cleared for null or a
// light without a map.
void ApplyForwardShadowLight(const ForwardShadowState& state, const ForwardShadowLight* light, ShaderPassContext& context,
                             GfxDevice& device);
} // namespace morix
