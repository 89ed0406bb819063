#pragma once
// LightProbeProxyVolume (class 259): a box over a large renderer (or a group of them) in which a
// grid of at most 32 points per axis is lit from the scene's light probes, so that the lighting
// varies across the renderer. Each point's interpolated harmonics, reduced to the per-channel
// linear terms, and its probe occlusion fill four slabs of a float 3D texture that the shaders
// sample through the "morix_ProbeVolume*" built-ins.
//
// LightProbeProxyVolumeManager keeps the enabled volumes. Its Update runs once per frame before
// culling (PrepareSceneForCulling): each volume's box and resolution are refreshed and, when due,
// its textures are refilled in jobs (64 points a job) and uploaded. It publishes one record per
// volume, by the volume's index, which the cull results copy for the render loops.
//
// Threads: main thread, except the coefficient jobs the update waits for and GetVolumeIndex,
// which render-node building calls on job threads while the main thread changes nothing.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeRenderData.h"

namespace morix
{
class RendererCore;
class Texture3D;

enum ProxyVolumeBoundingBoxMode : int32_t
{
    kProxyBoxAutomaticLocal = 0,
    kProxyBoxAutomaticWorld = 1,
    kProxyBoxCustom = 2,
};

enum ProxyVolumeResolutionMode : int32_t
{
    kProxyResolutionAutomatic = 0,
    kProxyResolutionCustom = 1,
};

enum ProxyVolumeProbePositionMode : int32_t
{
    kProxyProbesOnCorners = 0,
    kProxyProbesAtCellCentres = 1,
};

enum ProxyVolumeRefreshMode : int32_t
{
    kProxyRefreshAutomatic = 0,
    kProxyRefreshEveryFrame = 1,
    kProxyRefreshViaScripting = 2,
};

constexpr uint32_t kMaxProxyVolumeResolution = 32;
// The renderers' light-probe usage that asks for a proxy volume.
constexpr uint32_t kLightProbeUsageProxyVolume = 2;
constexpr uint32_t kProxyVolumeTextureHideFlags = 61;

// The grid size on one axis for a box size: the density clamped to 0.01..1, size × density
// rounded to the nearer power of two (ties up), 0 becoming 1, at most 32. Non-finite or
// huge sizes saturate (NaN gives 1).
uint32_t ComputeAutomaticProxyResolution(float size, float probesPerUnit);
// A custom axis: 0 becomes 1, at most 32.
uint32_t ClampCustomProxyResolution(uint32_t resolution);

// The four texels of one grid point, slab by slab (red, green, blue linear terms, occlusion),
// each (c3, c1, c2, c0 - c6) in shader order, or rotated to alpha first when the device's float
// textures do not keep the channel order. out holds 16 floats.
void PackProxyVolumeTexels(const SphericalHarmonicsL2& sh, const float occlusion[4], bool keepsChannelOrder, float out[4][4]);

// The position of grid point i of n on an axis of the given centre and extent; under corner
// placement the extent is first widened by n / (n - 1).
float ProxyVolumeGridPosition(float centre, float extent, uint32_t i, uint32_t n, bool corners);
float WidenedProxyExtent(float extent, uint32_t n, bool corners);

class LightProbeProxyVolume : public Behaviour
{
public:
    explicit LightProbeProxyVolume(MemoryLabel label);
    ~LightProbeProxyVolume() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void CleanupBeforeDestroy() override;

    // Scripting setters flag the volume dirty when the value changes.
    ProxyVolumeBoundingBoxMode GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    void SetBoundingBoxMode(ProxyVolumeBoundingBoxMode mode);
    ProxyVolumeResolutionMode GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(ProxyVolumeResolutionMode mode);
    ProxyVolumeProbePositionMode GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(ProxyVolumeProbePositionMode mode);
    ProxyVolumeRefreshMode GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(ProxyVolumeRefreshMode mode);
    void SetCustomResolution(uint32_t x, uint32_t y, uint32_t z);
    // The custom grid size as set (axis 0 x, 1 y, 2 z), before clamping.
    uint32_t GetCustomResolution(int32_t axis) const;
    void SetCustomResolution(int32_t axis, uint32_t resolution);
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    void SetProbeDensity(float density);
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    void SetBoundingBoxSize(const Vector3f& size);
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    void SetBoundingBoxOrigin(const Vector3f& origin);
    // Scripting's "Update": the next manager update refills the volume.
    void SetDirty() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }

    const uint32_t* GetResolution() const { return m_Resolution; }
    const AABB& GetBox() const { return m_Box; }
    const AABB& GetWorldBox() const { return m_WorldBox; }
    int16_t GetManagerIndex() const { return m_ManagerIndex; }
    Texture3D* GetCombinedTexture() const;
    Texture3D* GetRealtimeTexture() const;

    // The manager's per-frame steps.
    void UpdateBounds();
    void UpdateResolution();
    bool IsUpdateDue(bool realtimeInUse) const;
    // False when the combined textures could not be made (nothing is filled then).
    bool EnsureTextures(bool realtimeInUse);
    void UpdateCoefficients(bool keepsChannelOrder);
    void UploadTextures();
    void ClearDirty() { m_Dirty = false; }
    LightProbeProxyVolumeRenderData MakeRenderData(int32_t default3DTexture) const;
    void ReleaseTextures();

private:
    friend class LightProbeProxyVolumeManager;
    AABB ComputeRenderersBox(bool worldSpace);
    Matrix4x4f GetVolumeLocalToWorld() const;
    Matrix4x4f GetVolumeWorldToLocal() const;
    RendererCore* FindFirstProxyRenderer();

    ProxyVolumeBoundingBoxMode m_BoundingBoxMode = kProxyBoxAutomaticLocal;
    uint32_t m_ResolutionX = 2;
    uint32_t m_ResolutionY = 2;
    uint32_t m_ResolutionZ = 2;
    float m_ResolutionProbesPerUnit = 0.25f;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin = Vector3f(0, 0, 0);
    ProxyVolumeResolutionMode m_ResolutionMode = kProxyResolutionAutomatic;
    ProxyVolumeProbePositionMode m_ProbePositionMode = kProxyProbesOnCorners;
    ProxyVolumeRefreshMode m_RefreshMode = kProxyRefreshAutomatic;

    AABB m_Box;
    AABB m_WorldBox;
    uint32_t m_Resolution[3] = {1, 1, 1};
    int16_t m_ManagerIndex = -1;
    bool m_Dirty = true;
    // Pairs of combined and realtime textures, double-buffered by m_Current.
    InstanceID m_Combined[2] = {0, 0};
    InstanceID m_Realtime[2] = {0, 0};
    uint8_t m_Current = 0;
};

class LightProbeProxyVolumeManager
{
public:
    LightProbeProxyVolumeManager();
    ~LightProbeProxyVolumeManager();

    void Add(LightProbeProxyVolume& volume);
    void Remove(LightProbeProxyVolume& volume);
    size_t GetVolumeCount() const { return m_Volumes.size(); }

    void Update();
    // The volume index a renderer's nodes carry, or -1.
    int16_t GetVolumeIndex(const RendererCore& renderer) const;
    bool IsEnabled() const { return m_Enabled; }

    const dynamic_array<LightProbeProxyVolumeRenderData>& GetRenderData() const { return m_RenderData; }
    // Light-probe changes: volumes in automatic refresh mode are refilled.
    static void FlagAutomaticVolumesDirty();

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<LightProbeProxyVolumeRenderData> m_RenderData;
    bool m_Enabled = false;
};

// The device can hold and sample the volumes' float 3D textures.
bool IsLightProbeProxyVolumeSupported();
// Realtime GI is in use: the lightmap settings ask for realtime lightmaps and a realtime GI
// module is present.
bool IsRealtimeGIInUse();

// Made and destroyed by the render settings' class hooks; null outside.
void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();

// Class 259. Main thread, before type indices are assigned.
void RegisterClass_LightProbeProxyVolume();
} // namespace morix
