#pragma once
// ReflectionProbe (class 215): a volume whose surroundings are captured into a cubemap that
// nearby renderers reflect. While enabled and active it sits in the reflection probe registry,
// which gives every cube probe a data index each frame and turns it into render data. Its
// texture comes from the mode: the baked texture, the realtime capture, or a custom texture.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class RenderTexture;
class Texture;
struct ReflectionProbeRenderContext;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

enum ReflectionProbeTimeSlicingMode : int32_t
{
    kReflectionProbeTimeSliceAllFacesAtOnce = 0,
    kReflectionProbeTimeSliceIndividualFaces = 1,
    kReflectionProbeTimeSliceNone = 2,
};

// The render texture of the instance ID while it exists (never loaded); null otherwise.
RenderTexture* FindLiveRenderTexture(InstanceID texture);

// Realtime textures stay within these face sizes.
constexpr int32_t kMinBakedCubemapResolution = 16;
constexpr int32_t kMaxBakedCubemapResolution = 2048;

class ReflectionProbe : public Behaviour
{
public:
    explicit ReflectionProbe(MemoryLabel label);
    ~ReflectionProbe() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The texture the probe provides now (by mode); 0 for none or an unknown mode (logged).
    InstanceID GetTexture() const;
    // The decode values of that texture (or of none) with the probe's intensity.
    Vector4f GetTextureHDRDecodeValues() const;
    // World bounds: the transform's position plus the box offset, half the box size; rotation
    // and scale play no part.
    AABB GetBounds() const;

    ReflectionProbeType GetType() const { return static_cast<ReflectionProbeType>(m_Type); }
    void SetType(ReflectionProbeType type) { m_Type = type; }
    ReflectionProbeMode GetMode() const { return static_cast<ReflectionProbeMode>(m_Mode); }
    void SetMode(ReflectionProbeMode mode);
    ReflectionProbeRefreshMode GetRefreshMode() const { return static_cast<ReflectionProbeRefreshMode>(m_RefreshMode); }
    void SetRefreshMode(ReflectionProbeRefreshMode mode);
    ReflectionProbeTimeSlicingMode GetTimeSlicingMode() const { return static_cast<ReflectionProbeTimeSlicingMode>(m_TimeSlicingMode); }
    void SetTimeSlicingMode(ReflectionProbeTimeSlicingMode mode) { m_TimeSlicingMode = mode; }
    int32_t GetResolution() const { return m_Resolution; }
    void SetResolution(int32_t resolution) { m_Resolution = resolution; }
    int32_t GetUpdateFrequency() const { return m_UpdateFrequency; }
    int16_t GetImportance() const { return m_Importance; }
    // Takes the value as a signed 16-bit number; a negative one is logged and stored as 0.
    void SetImportance(int32_t importance);
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    float GetNearClip() const { return m_NearClip; }
    void SetNearClip(float value) { m_NearClip = value; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float value) { m_FarClip = value; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBA& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBA& color) { m_BackGroundColor = color; }
    InstanceID GetBakedTexture() const { return m_BakedTexture; }
    void SetBakedTexture(InstanceID texture);
    InstanceID GetCustomBakedTexture() const { return m_CustomBakedTexture; }
    void SetCustomBakedTexture(InstanceID texture);
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    float GetBlendDistance() const { return m_BlendDistance; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool value) { m_HDR = value; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_UseOcclusionCulling = value; }

    // Run-time state the registry keeps on the probe.
    int64_t GetDataIndex() const { return m_DataIndex; }
    void SetDataIndex(int64_t index) { m_DataIndex = index; }
    bool IsDataDirty() const { return m_DataDirty; }
    void ClearDataDirty() { m_DataDirty = false; }
    // Marks the data dirty; a registered realtime every-frame probe schedules a full refresh.
    void SetDirty();
    bool IsRefreshInProgress() const { return m_RefreshInProgress; }
    int32_t GetLastCompletedRenderFrame() const { return m_LastCompletedRenderFrame; }
    int32_t GetCurrentRenderID() const { return m_CurrentRenderID; }
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid; }
    // Null once it is gone (also when the shutdown's sweep of objects took it first).
    RenderTexture* GetRealtimeTexture() const { return FindLiveRenderTexture(m_RealtimeTexture); }
    InstanceID GetTargetTexture() const { return m_TargetTexture; }

    // Starts a refresh in the time-slicing mode given; the target texture (0: the probe's own)
    // receives the result. Returns the render id, the frame count.
    int32_t RenderProbe(ReflectionProbeTimeSlicingMode timeSlicingMode, InstanceID targetTexture, bool force);
    bool IsFinishedRendering(int32_t renderID) const { return m_LastCompletedRenderFrame >= renderID; }
    // A new render texture (cube for cube probes) of the probe's size clamped to the realtime
    // limits with a warning; null without a device.
    RenderTexture* CreateRealtimeTexture(bool mips);
    ReflectionProbeRenderContext* GetRenderContext() const { return m_RenderContext; }
    // A card probe's one picture of what lies in front of it, rendered by the probe camera
    // orthographically into the target; false when the refresh has no card renderer.
    bool RenderCard(RenderTexture& target);


private:
    friend class ReflectionProbeRegistry;
    void DeleteRealtimeTexture();
    // Copies the finished cube of the context into the target texture or the realtime one.
    void CopyRefreshResult(ReflectionProbeRenderContext& context, bool mips);

    int32_t m_Type = kReflectionProbeTypeCube;
    int32_t m_Mode = kReflectionProbeModeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = kReflectionProbeTimeSliceAllFacesAtOnce;
    int32_t m_Resolution = 128;
    int32_t m_UpdateFrequency = 0;
    int16_t m_Importance = 1;
    Vector3f m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    Vector3f m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_CullingMask = ~0u;
    uint32_t m_ClearFlags = 1;
    ColorRGBA m_BackGroundColor;
    InstanceID m_BakedTexture = 0;
    InstanceID m_CustomBakedTexture = 0;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;

    bool m_RefreshInProgress = false;
    int32_t m_LastCompletedRenderFrame = -9999;
    int32_t m_CurrentRenderID = -1;
    int64_t m_DataIndex = -1;
    bool m_DataDirty = true;
    // Held by instance ID: the texture is an object of its own that the end of the game may
    // destroy before the probe.
    InstanceID m_RealtimeTexture = 0;
    // Borrowed from the registry's pool while a refresh runs.
    ReflectionProbeRenderContext* m_RenderContext = nullptr;
    InstanceID m_TargetTexture = 0;
    bool m_RealtimeTextureValid = false;
};

// Main thread, before type indices are assigned.
void RegisterClass_ReflectionProbe();
} // namespace morix
