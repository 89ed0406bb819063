#pragma once
// RenderSettings (class 104): a scene's lighting look. One per scene; the active scene's
// instance sits in game-manager slot 25 and GetRenderSettings answers it. It holds fog, the
// ambient light (one colour, a sky/equator/ground gradient, the skybox's probe or a custom
// probe), halo and flare strength, the default spot cookie, the skybox material, the default
// reflection and the sun, and turns them into global shader state: the device's built-in fog
// and ambient vectors, the fog keywords, a few global textures and vectors, and the ambient
// probe in linear colour that probe sampling reads (GetAmbientProbeForRendering).
//
// Fog setters re-apply the fog at once; ambient setters rebuild the probe for rendering. The
// full update (ApplyRenderSettings) runs when the active scene's instance awakes and whenever
// another scene becomes active. What others keep of the settings (the lights' halos and
// flares, the default reflection) they refresh when the change lists below tell them.
//
// Threads: main thread only. Built-in vectors go to the calling thread's current device.

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"

namespace morix
{
class Cubemap;
class Material;
class Texture2D;

enum AmbientMode : int32_t
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4,
};

enum FogMode : int32_t
{
    kFogModeNone = 0,
    kFogModeLinear = 1,
    kFogModeExponential = 2,
    kFogModeExponentialSquared = 3,
};

enum DefaultReflectionMode : int32_t
{
    kDefaultReflectionModeSkybox = 0,
    kDefaultReflectionModeCustom = 1,
};

class RenderSettings : public LevelGameManager
{
public:
    explicit RenderSettings(MemoryLabel label);
    ~RenderSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The defaults; the stored probe, the skybox, the generated reflection and the sun stay.
    void Reset() override;
    // Clamps fog density and halo strength, makes the reflection resolution a power of two in
    // [16, 2048], keeps linear fog end past its start and the bounces in [1, 5].
    void CheckConsistency() override;
    // In the default mode, the full update when this is the active scene's instance.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    // ---- Ambient.
    AmbientMode GetAmbientMode() const { return static_cast<AmbientMode>(m_AmbientMode); }
    const ColorRGBA& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBA& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBA& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    // In linear colour, built by UpdateAmbientProbe.
    const SphericalHarmonicsL2& GetAmbientProbeForRendering() const { return m_AmbientProbeForRendering; }
    const ColorRGBA& GetSubtractiveShadowColor() const { return m_SubtractiveShadowColor; }
    const ColorRGBA& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    void SetAmbientMode(AmbientMode mode);
    void SetAmbientSkyColor(const ColorRGBA& color);
    void SetAmbientEquatorColor(const ColorRGBA& color);
    void SetAmbientGroundColor(const ColorRGBA& color);
    void SetAmbientIntensity(float intensity);
    // Nothing when every coefficient is within 1e-5 of the stored one (NaN differs).
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    // Stores only; shaders see it at the next SetupAmbientShaderGlobals.
    void SetSubtractiveShadowColor(const ColorRGBA& color) { m_SubtractiveShadowColor = color; }

    // ---- Fog (each setter re-applies the fog).
    bool GetUseFog() const { return m_Fog; }
    FogMode GetFogMode() const { return static_cast<FogMode>(m_FogMode); }
    const ColorRGBA& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetUseFog(bool fog);
    void SetFogMode(FogMode mode);
    void SetFogColor(const ColorRGBA& color);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);

    // ---- Halos and flares (stored unclamped; the lights refresh theirs).
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    Texture2D* GetHaloTexture() const;
    void SetHaloTexture(InstanceID texture) { m_HaloTexture = texture; }

    // ---- Textures, sky, reflection, sun.
    Texture2D* GetSpotCookie() const;
    void SetSpotCookie(InstanceID texture) { m_SpotCookie = texture; }
    Material* GetSkyboxMaterial() const;
    InstanceID GetSkyboxMaterialID() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(Material* material);
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    DefaultReflectionMode GetDefaultReflectionMode() const { return static_cast<DefaultReflectionMode>(m_DefaultReflectionMode); }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    Cubemap* GetCustomReflection() const;
    Cubemap* GetGeneratedSkyboxReflection() const;
    void SetReflectionIntensity(float intensity);
    void SetDefaultReflectionMode(DefaultReflectionMode mode);
    void SetDefaultReflectionResolution(int32_t resolution);
    void SetReflectionBounces(int32_t bounces);
    void SetCustomReflection(Cubemap* cubemap);
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);
    // The set sun, 0 for none (FindSunLight in the lighting code resolves it, or picks the
    // brightest directional light).
    InstanceID GetSunID() const { return m_Sun; }
    void SetSun(InstanceID light) { m_Sun = light; }

    // ---- Updates.
    // The ambient probe for rendering and the indirect specular colour from the present
    // settings (what a script's request to update the environment recomputes).
    void UpdateEnvironmentLighting();
    void UpdateAmbientProbe();
    void UpdateIndirectSpecularColor();
    void UpdateFog();
    void SetupAmbientShaderGlobals();
    void ApplyRenderSettings();

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

private:
    void UpdateDefaultReflection();

    ColorRGBA m_AmbientSkyColor;
    ColorRGBA m_AmbientEquatorColor;
    ColorRGBA m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientModeSkybox;
    ColorRGBA m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeForRendering;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogModeExponentialSquared;
    ColorRGBA m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    InstanceID m_SpotCookie = 0;
    InstanceID m_HaloTexture = 0;
    InstanceID m_SkyboxMaterial = 0;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = kDefaultReflectionModeSkybox;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    InstanceID m_CustomReflection = 0;
    InstanceID m_GeneratedSkyboxReflection = 0;
    InstanceID m_Sun = 0;
    ColorRGBA m_IndirectSpecularColor{0.0f, 0.0f, 0.0f, 1.0f};
};

// Told when the render settings change what others keep of them: the halo settings (their
// strength, or the full update), the flare settings (strength, fade speed, or the full update)
// and the default reflection (the cube map, 0 for none, and its intensity). The lights register
// their refreshes at the rendering layer's start-up; without listeners a change only stores.
struct RenderSettingsChangeLists
{
    CallbackList<void()> halos;
    CallbackList<void()> flares;
    CallbackList<void(InstanceID cubemap, float intensity)> defaultReflection;
};
RenderSettingsChangeLists& GetRenderSettingsChangeLists();

// The manager of game-manager slot 25, or null.
RenderSettings* GetRenderSettings();
// 1 - e^(-(density * distance)^2).
float ComputeFogFactorExp2(float density, float distance);
// Runs the full update of the manager now in slot 25 (the active scene changed).
void ApplyActiveSceneRenderSettings(Scene* previousActiveScene, Scene* newActiveScene);

// Main thread, before type indices are assigned.
void RegisterClass_RenderSettings();
} // namespace morix
