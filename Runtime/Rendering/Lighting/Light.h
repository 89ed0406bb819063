#pragma once
// Light (class 108): the component that puts a light into a scene. Every setting lives in a
// counted LightRenderData record that the light shares with the cull results and jobs that
// read it; before changing anything the light makes the record its own (copying it while
// others hold it), so holders keep seeing the values of the moment they took it.
//
// While the light is enabled on an active game object it sits in the light registry, which
// watches its transform. Culling calls EnsureUpToDate before reading the render data.
//
// Threads: main thread only; the render data is read anywhere through counted references.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
class Texture;
class RenderingCommandBuffer;

class Light : public Behaviour
{
public:
    explicit Light(MemoryLabel label);
    ~Light() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object and Behaviour roles.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The record, never null while the light lives.
    const LightRenderData& GetLightData() const { return *m_LightData; }
    // The record for a holder that keeps it: one more reference for the caller.
    LightRenderData* AcquireLightData() const
    {
        m_LightData->AddRef();
        return m_LightData;
    }
    // The record made unique, for a change that needs no refresh.
    LightRenderData& GetWritableLightData()
    {
        EnsureUniqueLightData();
        return *m_LightData;
    }
    // Copies the record when another holder shares it, so the light owns the only reference.
    void EnsureUniqueLightData();
    void UnshareLightData();

    LightType GetType() const { return m_LightData->type; }
    void SetType(LightType type);
    const ColorRGBA& GetColor() const { return m_LightData->color; }
    void SetColor(const ColorRGBA& color);
    float GetIntensity() const { return m_LightData->intensity; }
    // Stores max(0, intensity).
    void SetIntensity(float intensity);
    float GetRange() const { return m_LightData->range; }
    // Stores max(0, range).
    void SetRange(float range);
    float GetSpotAngle() const { return m_LightData->spotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_LightData->cookieSize; }
    void SetCookieSize(float size);
    InstanceID GetCookieID() const { return m_LightData->cookie; }
    // Nothing when the cookie names the same object; else stores it and validates.
    void SetCookie(const Texture* cookie);
    int32_t GetShadowType() const { return m_LightData->shadows.m_Type; }
    // Stores the shadow type; derived values need no refresh.
    void SetShadowType(int32_t type);
    void SetShadowStrength(float strength);
    void SetRenderMode(LightRenderMode mode);
    void SetCullingMask(int32_t mask);
    void SetBakingOutput(const LightBakingOutput& output);
    void SetDrawHalo(bool draw);
    void SetColorTemperature(float kelvin);
    void SetUseColorTemperature(bool use);
    void SetAreaSize(const Vector2f& size);
    // 0 or 13 samples; false (nothing changed) for other counts.
    bool SetFalloffSamples(const float* samples, int32_t count);

    InstanceID GetFlareID() const { return m_Flare; }
    // The flare named by "m_Flare" (loaded when needed), or null.
    Object* GetFlare() const;
    void SetFlare(const Object* flare);

    // Logs "null CommandBuffer passed to Light.AddCommandBuffer" for a null buffer.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t shadowPassMask);

    // Cookie flag, derived values, then the halo and flare.
    void RefreshLightData();
    // Brings the render data in line with a moved transform when the registry says it moved.
    void EnsureUpToDate();
    // Copies the transform's matrices and recomputes the derived values.
    void UpdateFromTransform();
    void UpdateHalo();
    void UpdateFlare();
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    LightListNode& GetRegistryNode() { return m_RegistryNode; }
    const LightListNode& GetRegistryNode() const { return m_RegistryNode; }

    static void InitializeClass();
    static void CleanupClass();

private:
    bool IsActiveAndEnabled() const;
    void CopyTransformMatrices();
    // Gives the halo entry back, when there is one.
    void RemoveHalo();
    // Gives the flare entry back, when there is one.
    void RemoveFlareEntry();

    LightListNode m_RegistryNode;
    LightRenderData* m_LightData = nullptr;
    InstanceID m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

// Class 108, "Light". Main thread, before type indices are assigned.
void RegisterClass_Light();
} // namespace morix
