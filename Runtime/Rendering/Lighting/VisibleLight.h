#pragma once
// The visible lights of one cull. Entries come in five runs: directional lights (the main
// light first), visible spot lights, visible point lights, off-screen spot lights and
// off-screen point lights, with one count per run. Every entry owns one reference on its
// light's render data.
//
// Threads: filled by the light stage (main thread and the final light job, ordered by the
// results' light fence); read after that fence.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
struct LightRenderData;

// The cookie as the lighting passes read it from the light's texture: its device texture (0
// none), dimension, XR usage and multisampled flag (the binding's two further words), texel
// size, device size and decode vector.
struct LightCookieRecord
{
    uint32_t deviceTextureID = 0;
    int32_t dimension = 0;
    int32_t xrUsage = 0;
    int32_t multisampled = 0;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    int32_t deviceWidth = 0;
    int32_t deviceHeight = 0;
    Vector4f decodeValues = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
};

struct VisibleLight
{
    LightRenderData* lightData = nullptr;
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = 4;
    int32_t mixedLightingMode = 2;
    bool isBaked = false;
    int32_t shadowedLightIndex = -1;
    bool shadowsInView = false;
    bool visible = false;
    int32_t bakeModeForRendering = 0;
    int32_t cullingMask = -1;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    AABB bounds;
    Vector4f screenRects[2] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
    bool stereo = false;
    bool hasCookie = false;
    LightCookieRecord cookie;
    int32_t renderMode = 0;
    int32_t lightType = 0;
    Vector4f boundingSphere = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float range = 0.0f;
    float weightedLuminance = 0.0f;
    bool offScreen = false;
    float fadeWeight = 1.0f;
    // Left out of a renderer's forward lights when the caller asks for exclusion.
    bool isExcluded = false;
    // Scales the light's colour in vertex-lit drawing.
    float vertexIntensity = 1.0f;
};

struct VisibleLightList
{
    explicit VisibleLightList(MemoryLabel label) : entries(label) {}
    VisibleLightList(const VisibleLightList&) = delete;
    VisibleLightList& operator=(const VisibleLightList&) = delete;

    // Copies entries, flags and counts; every copied entry takes one more reference.
    void CopyTo(VisibleLightList& destination) const;
    // Drops every entry's reference and frees the entries.
    void Release();
    void ResetCounts();

    dynamic_array<VisibleLight> entries;
    bool hasMainLight = false;
    uint64_t directionalCount = 0;
    uint64_t visibleSpotCount = 0;
    uint64_t visiblePointCount = 0;
    uint64_t offScreenSpotCount = 0;
    uint64_t offScreenPointCount = 0;
    bool someDirectionalHasShadows = false;
    bool mainMixed = false;
    bool localMixed = false;
};
} // namespace morix
