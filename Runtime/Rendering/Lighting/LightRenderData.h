#pragma once
// A light's shared settings record. Lights, the visible-light entries of a cull and light-cull
// jobs each hold a counted reference; the last release destroys the record under its owner's
// memory label. Only the light changes its settings, and only while it holds the sole
// reference, so jobs read it without locks.
//
// The light drives the record: Reset gives the default settings, CheckConsistency clamps what
// was loaded or set, Precalc derives the shading colour, the spot-cone values, the vertex-light
// record and the area range from the settings, SetTransformMatrices follows the transform and
// SetCookie / UpdateCookieData cache what drawing needs of the cookie texture. The forward
// light setup (ForwardLights.h) and the per-object shadow-mask setup (ObjectLightmaps.h) read
// the rest.
//
// Threads: references are taken and dropped on any thread (atomically); the settings are
// written on the main thread; the device setup members run on the thread that owns the device.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"

namespace morix
{
class ShaderKeywordSet;
class ShaderPassContext;
class Texture;
class Transform;
class RenderingCommandBuffer;

enum class LightType : int32_t
{
    Spot = 0,
    Directional = 1,
    Point = 2,
    Area = 3,
};

// "m_Lightmapping" and the bake types of a baking output.
enum LightmapBakeType : int32_t
{
    kLightmapBakeMixed = 1,
    kLightmapBakeBaked = 2,
    kLightmapBakeRealtime = 4,
};

// "m_RenderMode" of a light.
enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeForcePixel = 1,
    kLightRenderModeForceVertex = 2,
};

// "m_MixedLightingMode": 0 indirect only, 1 subtractive, 2 shadow mask.
enum MixedLightingMode : int32_t
{
    kMixedLightingIndirectOnly = 0,
    kMixedLightingSubtractive = 1,
    kMixedLightingShadowmask = 2,
};

struct LightmapBakeMode
{
    int32_t lightmapBakeType = kLightmapBakeRealtime;
    int32_t mixedLightingMode = kMixedLightingShadowmask;
};

// "m_BakingOutput".
struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;
};

// "m_Shadows".
struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

// What per-vertex lighting reads of a light, 64 bytes: position (w 1) or direction (w 0),
// spot direction, colour in the active colour space, range, 25 / range², the spot angle in
// degrees (-1 for other types) and the type.
struct VertexLightRecord
{
    Vector4f position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4f spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    ColorRGBA color = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = static_cast<int32_t>(LightType::Directional);
};
static_assert(sizeof(VertexLightRecord) == 64, "the vertex-light record is 64 bytes");

class LightFalloffTable;

// The light's falloff samples and the shared table made of them (one counted reference, or
// none yet). All-zero samples stand for the engine's own attenuation: the default table.
struct LightFalloffHolder
{
    float samples[13] = {};
    LightFalloffTable* table = nullptr;
};

// The six light events a command buffer can be attached to (shadow map passes).
constexpr int kLightEventCount = 6;

struct LightRenderData
{
    // A new record with one reference, freed under label.
    static LightRenderData* Create(MemoryLabel label);
    // A new record with one reference holding every setting of source: the command-buffer
    // lists and the falloff samples are copied and the falloff table gains a reference.
    static LightRenderData* CreateCopy(const LightRenderData& source, MemoryLabel label);

    explicit LightRenderData(MemoryLabel label);
    // Drops the falloff table reference.
    ~LightRenderData();
    LightRenderData(const LightRenderData&) = delete;
    LightRenderData& operator=(const LightRenderData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last destroys the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }

    // ---- The light's handlers.

    // The default settings; the cookie is kept.
    void Reset();
    // Drops a cookie that does not suit the type, then clamps the settings; the clamped type.
    LightType CheckConsistency();
    LightType Validate() { return CheckConsistency(); }
    // Final colour, spot values, vertex-light record and area range from the settings.
    void Precalc();
    void UpdateDerivedValues() { Precalc(); }
    void UpdateSpotValues();
    // 0.5 × the larger area side × sqrt(intensity / 0.005 - 1); 0 at or below intensity 0.005.
    float GetAreaRange() const;
    // Rotation and position of the transform; its scale is ignored.
    void SetTransformMatrices(const Transform& transform);
    void SetTransform(const Transform& transform) { SetTransformMatrices(transform); }
    // The cookie's instance ID (0 for null), then UpdateCookieData.
    void SetCookie(const Texture* texture);
    void UpdateCookieData();
    // What UpdateCookieData would cache, read from the cookie texture now (device texture 0
    // when there is none).
    void ReadCookieRecord(LightCookieRecord& out) const;
    void UpdateCookieRecord() { UpdateCookieData(); }
    // Area lights 2; else the stored bake type when baked, 4 when not; the stored mixed mode.
    LightmapBakeMode GetBakingMode() const;
    // The category drawing cares about (GetLightBakeMode): 0 lit in real time, 1 mixed
    // subtractive, 2 fully baked.
    int32_t GetBakeModeForRendering() const;
    // The stored resolution, or the current quality level's when it is -1.
    int32_t GetShadowResolution() const;
    // Command buffers at the light events 0 to 5, each entry holding one reference (through
    // LightCommandBufferHooks). An event outside the range is refused with an error.
    // Appends a buffer with its shadow-pass mask to an event's list; false when refused.
    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t shadowPassMask);
    // Every occurrence of the buffer at the event.
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    int32_t GetCommandBufferCount(int32_t event) const;
    int32_t GetTotalCommandBufferCount() const;
    // Each buffer replaced by a snapshot copy of it: the lists a light leaves with the shared
    // data when it makes its own copy, so that its later changes stay its own.
    void ReplaceCommandBuffersWithSnapshots();

    // ---- Falloff.

    // 0 samples: the default table; exactly 13: those samples and the registry's shared table
    // of them; any other count returns false and changes nothing.
    bool SetFalloffSamples(const float* samples, int32_t count);
    // The registry's table for the held samples (the default one for all-zero samples), in
    // place of the one held; all-zero samples take realtime GI's table while its manager
    // exists (LightFalloffHooks), which is that same default table. Without either the held
    // table stays.
    void UpdateFalloffTable();
    void ReleaseFalloffTable();
    // The held table's 16 floats, or null.
    const float* GetFalloffTableData() const;

    // ---- Drawing.

    // Spot: range and angle at least 0.001; point: range at least 1e-8; others always.
    bool IsRenderable() const;
    bool HasValidExtent() const { return IsRenderable(); }
    // The range drawing uses: the area range for area lights.
    float GetEffectiveRange() const { return type == LightType::Area ? areaRange : range; }
    Vector3f GetPosition() const { return localToWorld.GetPosition(); }
    Vector3f GetForward() const { return localToWorld.GetAxisZ(); }
    bool HasCookie() const { return cookie != 0; }
    // Clears the five light-type keywords and sets the one of this light's type.
    void SetLightKeywords(ShaderKeywordSet& keywords) const;
    // "_WorldSpaceLightPos0", "morix_WorldToLight", the type keywords, colour and cookie of an
    // additive light.
    void SetupForwardAddLight(ShaderPassContext& context, const LightCookieRecord* cookieTexture,
                              const LightCookieRecord* defaultSpotCookie, const LightCookieRecord* defaultPointCookie, float factor) const;
    // "_LightColor0" = record colour × factor, and "_LightTexture0" by type.
    void SetupCookieAndColor(ShaderPassContext& context, const LightCookieRecord* cookieTexture, const LightCookieRecord* defaultSpotCookie,
                             const LightCookieRecord* defaultPointCookie, float factor) const;
    // Leaves out unchanged for area lights and for directional lights without a cookie.
    void ComputeWorldToLightMatrix(Matrix4x4f& out) const;
    // Refreshes vertexLightRecord; an unsupported type logs "Unsupported light type" and keeps
    // its type-specific fields.
    void BuildVertexLightRecord();

    // ---- Settings, in the order of the record.

    InstanceID ownerID = 0;
    ColorRGBA color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t cullingMask = -1;
    LightType type = LightType::Point;
    float intensity = 1.0f;
    float range = 10.0f;
    Vector2f areaSize = Vector2f(1.0f, 1.0f);
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    float spotCotangent = 3.7320508f;
    float spotInverseCosine = 1.0352762f;
    int32_t renderMode = 0;
    LightBakingOutput bakingOutput;
    int32_t lightmapping = kLightmapBakeRealtime;
    bool spareFlag = false;
    bool drawHalo = false;
    InstanceID cookie = 0;
    LightCookieRecord cookieData;
    float colorTemperature = 6570.0f;
    bool useColorTemperature = false;
    ShadowSettings shadows;
    VertexLightRecord vertexLightRecord;
    ColorRGBA finalColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    float areaRange = 7.0533681f;
    // The command buffers attached to each light event, run by the shadow passes.
    dynamic_array<RenderingCommandBuffer*> commandBuffers[kLightEventCount];
    // Each buffer's shadow-pass mask, parallel to commandBuffers.
    dynamic_array<int32_t> commandBufferMasks[kLightEventCount];
    Matrix4x4f localToWorld = Matrix4x4f::Identity();
    Matrix4x4f worldToLocal = Matrix4x4f::Identity();
    float bounceIntensity = 1.0f;
    LightFalloffHolder falloff;

private:
    std::atomic<int32_t> m_RefCount{1};
    MemoryLabel m_Label;
};
} // namespace morix
