#pragma once
// GraphicsSettings (class 30, manager slot 6): the project's graphics settings. For each
// built-in rendering feature the shader it uses and whether it is switched off; the settings
// of the three graphics tiers; the shader defines per shader compiler platform (the entry of
// the running device's platform is chosen at graphics start-up); the scriptable render
// pipeline asset; the transparency sort used by new cameras; and how lights combine their
// colour with their intensity.
//
// GetGraphicsSettings answers the manager of slot 6; before one is loaded (tools, tests of
// lower layers) it answers a default-valued stand-in, so callers never see null.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/Rendering/Settings/TransparencySortMode.h"

namespace morix
{
class Material;
class Shader;

// The index of a built-in shader entry; not the order of the stored fields.
enum BuiltinShaderType : int32_t
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderTypeCount = 8,
};

enum BuiltinShaderMode : int32_t
{
    kBuiltinShaderModeDisabled = 0,
    kBuiltinShaderModeBuiltin = 1,
    kBuiltinShaderModeCustom = 2,
};

struct BuiltinShaderSettings
{
    static constexpr const char* kTypeName = "BuiltinShaderSettings";

    // 0 switches the feature off where its consumer honours that.
    int32_t m_Mode = kBuiltinShaderModeBuiltin;
    InstanceID m_Shader = 0;

    Shader* GetShader() const;
    // Makes the slot hold a material of this entry's shader when the shader's active
    // sub-shader has at least minimumPasses passes (a new hidden material for an empty slot,
    // else the slot's material switched over); too few passes logs an error and leaves the
    // slot alone, as does a missing shader.
    void CreateMaterialIfNeeded(Material*& slot, int32_t minimumPasses) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TierGraphicsSettings
{
    static constexpr const char* kTypeName = "TierGraphicsSettings";

    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

constexpr int kGraphicsTierCount = 3;

struct PlatformShaderDefines
{
    static constexpr const char* kTypeName = "PlatformShaderDefines";
    static constexpr bool kTriviallyRelocatable = true;

    int32_t shaderPlatform = 0;
    // Per tier, bit n: built-in shader define n holds.
    uint32_t defines[kGraphicsTierCount] = {};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class GraphicsSettings : public GlobalGameManager
{
public:
    explicit GraphicsSettings(MemoryLabel label);
    ~GraphicsSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Modes to 1, no preloaded collections, tiers zeroed, sort mode 0 along (0, 0, 1), light
    // flags off; the shader references, the always-included list, the sprite material and the
    // pipeline asset stay.
    void Reset() override;

    // A type outside the table selects the deferred shading entry.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t type);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t type) const;

    // The settings of the device's active tier.
    const TierGraphicsSettings& GetTierSettings() const;
    TierGraphicsSettings& GetTierSettings(int32_t tier);
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const;

    const dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler() const { return m_ShaderDefinesPerShaderCompiler; }
    void SetShaderDefinesPerShaderCompiler(const dynamic_array<PlatformShaderDefines>& defines);
    // The first entry of the running device's shader platform; kept as it was without one.
    void SelectPlatformShaderDefines();
    const PlatformShaderDefines& GetCurrentPlatformShaderDefines() const { return m_CurrentPlatformShaderDefines; }
    // False outside tiers 0-2 and defines 0-31.
    bool HasShaderDefine(int32_t tier, int32_t define) const;

    const dynamic_array<InstanceID>& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    void SetAlwaysIncludedShaders(const dynamic_array<InstanceID>& shaders);
    const dynamic_array<InstanceID>& GetPreloadedShaders() const { return m_PreloadedShaders; }
    void SetPreloadedShaders(const dynamic_array<InstanceID>& collections);
    // Warms up each preloaded shader variant collection, in order.
    void WarmupPreloadedShaders();
    // Every built-in and always-included shader, loaded when missing.
    void LoadShaders();

    // The active pipeline's default 2D material when it offers one, else the stored one.
    InstanceID GetDefaultSpriteMaterial() const;
    void SetSpritesDefaultMaterial(InstanceID material) { m_SpritesDefaultMaterial = material; }

    InstanceID GetRenderPipeline() const { return m_CustomRenderPipeline; }
    // Cleans up the running pipeline first whenever one is set, even for the same asset.
    void SetRenderPipeline(InstanceID pipelineAsset);

    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(TransparencySortMode mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortAxis(const Vector3f& axis);

    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // A change tells the light-settings change list (every light refreshes); the same value
    // does nothing.
    void SetLightsUseLinearIntensity(bool value);
    void SetLightsUseColorTemperature(bool value);

private:
    BuiltinShaderSettings m_BuiltinShaders[kBuiltinShaderTypeCount];
    dynamic_array<InstanceID> m_AlwaysIncludedShaders;
    dynamic_array<InstanceID> m_PreloadedShaders;
    InstanceID m_SpritesDefaultMaterial = 0;
    InstanceID m_CustomRenderPipeline = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    TierGraphicsSettings m_TierSettings[kGraphicsTierCount];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    PlatformShaderDefines m_CurrentPlatformShaderDefines;
};

// The manager of slot 6, or the stand-in while none is loaded.
GraphicsSettings& GetGraphicsSettings();
// The manager of slot 6, or null.
GraphicsSettings* GetLoadedGraphicsSettings();

// Told when the lights' flags above change; the lights register their refresh at the
// rendering layer's start-up.
CallbackList<void()>& GetLightSettingsChangeList();

// What the settings ask of the scripting layer, which installs the record when its runtime
// starts and removes it at the runtime's shutdown (see Foundation/Callbacks/UpCallSlot.h).
struct GraphicsSettingsScriptingHooks
{
    // Tells the managed side to release the running scriptable pipeline.
    void (*cleanupRenderPipeline)() = nullptr;
    // The active pipeline's default 2D material, 0 for none.
    InstanceID (*getPipelineDefault2DMaterial)() = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetGraphicsSettingsScriptingHooks(const GraphicsSettingsScriptingHooks* hooks);
const GraphicsSettingsScriptingHooks* GetGraphicsSettingsScriptingHooks();

// The graphics start-up's part: the warm-up joins the first-scene-load list once, and the
// defines of the running platform are chosen. Nothing without a loaded manager.
void InitializeGraphicsSettingsForGraphics();

// Main thread, before type indices are assigned.
void RegisterClass_GraphicsSettings();
} // namespace morix
