/*
 * Keeps the graphics choices as a serialized manager: built-in shader entries, shader lists, tier
 * settings, shader defines, render pipeline and light flags. Assets are held as instance IDs and
 * become typed references only to be transferred or resolved. One Transfer template per type
 * serves reading and writing alike, so its call order is the stored order. Once settings are
 * loaded, InitializeGraphicsSettingsForGraphics picks the defines for the device's platform and
 * queues the shader warm-up. A light flag changed through its setter calls a shared change list;
 * calls up to scripting go through a hook table that may be absent.
 */
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Rendering/Settings/ClassNameReference.h"

namespace morix
{
namespace
{
constexpr int32_t kGraphicsSettingsVersion = 12;
// Older files carry light flags that meant something else: they are dropped.
constexpr int32_t kLastVersionWithoutLightFlags = 10;

// Holds only the pointer, so the table must outlive its stay here. Both the table and each hook in
// it may be null, and callers test both.
constinit UpCallSlot<const GraphicsSettingsScriptingHooks*> s_ScriptingHooks;

struct MonoBehaviourClassName
{
    static constexpr const char* kName = "MonoBehaviour";
};

// The stored order of the built-in entries.
struct StoredBuiltinShader
{
    const char* name;
    BuiltinShaderType type;
};
// Each row pairs a stored name with the index of its entry in m_BuiltinShaders, so the stored
// order need not follow the enum. A new type needs a row: a missing one would still compile, as a
// null name with type 0.
constexpr StoredBuiltinShader kStoredBuiltinShaders[kBuiltinShaderTypeCount] = {
    {"m_Deferred", kBuiltinShaderDeferredShading},
    {"m_DeferredReflections", kBuiltinShaderDeferredReflections},
    {"m_ScreenSpaceShadows", kBuiltinShaderScreenSpaceShadows},
    {"m_LegacyDeferred", kBuiltinShaderLegacyDeferredLighting},
    {"m_DepthNormals", kBuiltinShaderDepthNormals},
    {"m_MotionVectors", kBuiltinShaderMotionVectors},
    {"m_LightHalo", kBuiltinShaderLightHalo},
    {"m_LensFlare", kBuiltinShaderLensFlare},
};

constexpr const char* kTierFieldNames[kGraphicsTierCount] = {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"};
constexpr const char* kDefinesFieldNames[kGraphicsTierCount] = {"defines_Tier1", "defines_Tier2", "defines_Tier3"};

// A list of references kept as instance IDs, moved through the transfer as typed references.
template<class T, class TransferFunction>
void TransferReferenceList(TransferFunction& transfer, dynamic_array<InstanceID>& ids, const char* name)
{
    // The IDs are copied into typed references so that the transfer sees the class T, then copied
    // back whatever its direction. A read thereby replaces the whole list, while a write puts the
    // same IDs back.
    dynamic_array<PPtr<T>> references(kMemTempAlloc);
    references.reserve(ids.size());
    for (InstanceID id : ids)
        references.push_back(PPtr<T>::FromInstanceID(id));
    transfer.Transfer(references, name);
    transfer.Align();
    ids.clear();
    ids.reserve(references.size());
    for (const PPtr<T>& reference : references)
        ids.push_back(reference.GetInstanceID());
}

// A 32-bit set stored as an array of words; only a one-word array is taken, anything else
// leaves the set as it was.
template<class TransferFunction>
void TransferDefineWord(TransferFunction& transfer, uint32_t& word, const char* name)
{
    dynamic_array<uint32_t> words(kMemTempAlloc);
    // The present word goes in first, so a write stores a one-element array. If a read leaves two
    // words here, the size test below fails and the caller's word stays as it was.
    words.push_back(word);
    transfer.TransferWithTypeString(words, name, "fixed_bitset");
    transfer.Align();
    if (words.size() == 1)
        word = words[0];
}

void CleanupRenderPipeline()
{
    if (const GraphicsSettingsScriptingHooks* hooks = s_ScriptingHooks.Get(); hooks != nullptr && hooks->cleanupRenderPipeline != nullptr)
        hooks->cleanupRenderPipeline();
}

// Looks the settings up when called instead of capturing them, so the registered callback never
// holds a pointer to a settings object that has since been replaced or unloaded.
void WarmupPreloadedShadersOfLoadedSettings()
{
    if (GraphicsSettings* settings = GetLoadedGraphicsSettings())
        settings->WarmupPreloadedShaders();
}
} // namespace

// ---- Entries.

Shader* BuiltinShaderSettings::GetShader() const { return m_Shader != 0 ? PPtr<Shader>::FromInstanceID(m_Shader).Get() : nullptr; }

// Makes the slot's material on first use and afterwards only retargets it when the entry's shader
// has changed. With no shader set, or one that does not resolve, the slot is left alone without a
// message. A shader with too few passes is logged and also leaves the slot alone: minimumPasses 2
// against a one-pass shader ends at the error below.
void BuiltinShaderSettings::CreateMaterialIfNeeded(Material*& slot, int32_t minimumPasses) const
{
    if (m_Shader == 0)
        return;
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    const ShaderRuntime* runtime = shader->GetRuntime();
    // The order matters: the active subshader is asked for only once the runtime exists and has at
    // least one subshader. A shader failing either test gets the same error as one short of
    // passes.
    if (runtime != nullptr && runtime->GetSubShaderCount() > 0 && runtime->GetActiveSubShader().GetPassCount() >= minimumPasses)
    {
        if (slot == nullptr)
        {
            slot = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
            return;
        }
        Shader* current = slot->GetShader();
        // A material without a shader counts as using the error shader, so it is not reassigned
        // when the error shader is the one wanted. If that is not loaded, current stays null,
        // differs from shader, and SetShader runs.
        if (current == nullptr)
            current = GetErrorShaderIfLoaded();
        if (current != shader)
            slot->SetShader(shader);
        return;
    }
    MORIX_LOG_ERROR_OBJECT(shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.", minimumPasses);
}

template<class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    // The bare ID travels as a typed Shader reference; copying it back afterwards is what makes a
    // read or a remap take effect.
    PPtr<Shader> shader = PPtr<Shader>::FromInstanceID(m_Shader);
    transfer.Transfer(shader, "m_Shader");
    m_Shader = shader.GetInstanceID();
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(hdrMode, "hdrMode");
    transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
    transfer.Transfer(enableLPPV, "enableLPPV");
    transfer.Transfer(useHDR, "useHDR");
    transfer.Align();
}

template<class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(shaderPlatform, "shaderPlatform");
    // Each tier's word is stored as an array of its own under its own name, index 0 being
    // defines_Tier1.
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        TransferDefineWord(transfer, defines[tier], kDefinesFieldNames[tier]);
    transfer.Align();
}

// ---- The manager.

GraphicsSettings::GraphicsSettings(MemoryLabel label)
    : GlobalGameManager(label),
      m_AlwaysIncludedShaders(kMemDynamicArray),
      m_PreloadedShaders(kMemDynamicArray),
      m_ShaderDefinesPerShaderCompiler(kMemDynamicArray)
{
}

GraphicsSettings::~GraphicsSettings() = default;

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kGraphicsSettingsVersion);
    // Walks the table in stored order, while entry.type decides which array element each name
    // fills.
    for (const StoredBuiltinShader& entry : kStoredBuiltinShaders)
        transfer.Transfer(m_BuiltinShaders[entry.type], entry.name);
    TransferReferenceList<Shader>(transfer, m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    TransferReferenceList<ShaderVariantCollection>(transfer, m_PreloadedShaders, "m_PreloadedShaders");
    PPtr<Material> spriteMaterial = PPtr<Material>::FromInstanceID(m_SpritesDefaultMaterial);
    transfer.Transfer(spriteMaterial, "m_SpritesDefaultMaterial");
    m_SpritesDefaultMaterial = spriteMaterial.GetInstanceID();
    // The wrapper holds a reference to the member, so a read lands in m_CustomRenderPipeline
    // directly and needs no copy back. It also bypasses SetRenderPipeline, so loading runs no
    // pipeline cleanup.
    ClassNameReference<MonoBehaviourClassName> pipeline{m_CustomRenderPipeline};
    transfer.Transfer(pipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        transfer.Transfer(m_TierSettings[tier], kTierFieldNames[tier]);
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
    {
        bool flagsStored = true;
        // Only the type-tree reader can ask for the stored version; other readers take the flags
        // as present. Data stored at version 10 skips both flags and keeps the current values,
        // while version 11 reads them.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            flagsStored = !transfer.IsStoredVersionAtMost(kLastVersionWithoutLightFlags);
        if (flagsStored)
        {
            // Read through the setters: a changed flag refreshes the lights.
            bool linearIntensity = m_LightsUseLinearIntensity;
            transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
            // The answer concerns the field transferred last, so it has to be taken before the
            // next Transfer call. A field that was not read must not reach its setter.
            bool linearStored = true;
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                linearStored = transfer.DidReadLastField();
            bool colorTemperature = m_LightsUseColorTemperature;
            transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
            bool temperatureStored = true;
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                temperatureStored = transfer.DidReadLastField();
            // If both flags change, the listeners run twice, and during the first call the colour
            // temperature flag still has its old value.
            if (linearStored)
                SetLightsUseLinearIntensity(linearIntensity);
            if (temperatureStored)
                SetLightsUseColorTemperature(colorTemperature);
        }
    }
    else
    {
        // Nothing is being read here, so the members are passed directly and no light is notified.
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    }
    transfer.Align();
}

// Puts modes, tiers, sorting and light flags back to defaults and empties the preload list. The
// entries' shader references, the always-included list, the sprite material, the pipeline and the
// defines keep their values. The light flags are assigned directly, so the change list is not
// invoked.
void GraphicsSettings::Reset()
{
    GlobalGameManager::Reset();
    for (BuiltinShaderSettings& entry : m_BuiltinShaders)
        entry.m_Mode = kBuiltinShaderModeBuiltin;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings{};
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

// An index out of range, such as -1, gives the deferred shading entry, so the reference returned
// is valid for any input. The const overload must keep the same fallback.
BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t type)
{
    return m_BuiltinShaders[type >= 0 && type < kBuiltinShaderTypeCount ? type : kBuiltinShaderDeferredShading];
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t type) const
{
    return m_BuiltinShaders[type >= 0 && type < kBuiltinShaderTypeCount ? type : kBuiltinShaderDeferredShading];
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings() const { return GetTierSettings(GraphicsCapabilitiesInstance().activeTier); }

// Clamps instead of failing: with three tiers, -1 gives index 0 and 7 gives index 2. The
// active-tier overload relies on the same clamp in the const version.
TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier)
{
    return m_TierSettings[tier < 0 ? 0 : (tier >= kGraphicsTierCount ? kGraphicsTierCount - 1 : tier)];
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier) const
{
    return m_TierSettings[tier < 0 ? 0 : (tier >= kGraphicsTierCount ? kGraphicsTierCount - 1 : tier)];
}

// Replaces the list only. HasShaderDefine reads a separate copy, which stays as it was until
// SelectPlatformShaderDefines runs again.
void GraphicsSettings::SetShaderDefinesPerShaderCompiler(const dynamic_array<PlatformShaderDefines>& defines)
{
    m_ShaderDefinesPerShaderCompiler.assign(defines.begin(), defines.end());
}

// Copies the first entry whose platform matches the current device or, before a device exists, the
// renderer chosen for it. Without a match the previous selection remains.
void GraphicsSettings::SelectPlatformShaderDefines()
{
    const GfxDevice* device = CurrentOrMainGfxDevice();
    const GfxDeviceRenderer renderer = device != nullptr ? device->GetRenderer() : GetChosenRendererKind();
    const int32_t platform = static_cast<int32_t>(GetShaderBlobPlatformForDevice(renderer));
    for (const PlatformShaderDefines& entry : m_ShaderDefinesPerShaderCompiler)
    {
        if (entry.shaderPlatform == platform)
        {
            m_CurrentPlatformShaderDefines = entry;
            return;
        }
    }
}

bool GraphicsSettings::HasShaderDefine(int32_t tier, int32_t define) const
{
    // Besides guarding the array index, this keeps the shift below 32, beyond which shifting a
    // 32-bit word is undefined.
    if (tier < 0 || tier >= kGraphicsTierCount || define < 0 || define >= 32)
        return false;
    // The shift binds tighter than the mask: with a word of 5 (binary 101), define 2 gives 1 and
    // is set, while define 1 gives 2, whose low bit is 0.
    return (m_CurrentPlatformShaderDefines.defines[tier] >> define & 1u) != 0;
}

void GraphicsSettings::SetAlwaysIncludedShaders(const dynamic_array<InstanceID>& shaders)
{
    m_AlwaysIncludedShaders.assign(shaders.begin(), shaders.end());
}

void GraphicsSettings::SetPreloadedShaders(const dynamic_array<InstanceID>& collections)
{
    m_PreloadedShaders.assign(collections.begin(), collections.end());
}

// Empty slots and collections that do not resolve are passed over silently, so one missing asset
// does not stop the rest from warming up.
void GraphicsSettings::WarmupPreloadedShaders()
{
    for (InstanceID id : m_PreloadedShaders)
    {
        if (id == 0)
            continue;
        if (ShaderVariantCollection* collection = PPtr<ShaderVariantCollection>::FromInstanceID(id).Get())
            collection->WarmUp();
    }
}

// The results are dropped on purpose: resolving each reference is all these loops are for.
// GetShader itself handles entries without a shader, whereas the list needs the zero test.
void GraphicsSettings::LoadShaders()
{
    for (const BuiltinShaderSettings& entry : m_BuiltinShaders)
        (void)entry.GetShader();
    for (InstanceID id : m_AlwaysIncludedShaders)
    {
        if (id != 0)
            (void)PPtr<Shader>::FromInstanceID(id).Get();
    }
}

// With a pipeline set, the scripting hook is asked first; an answer of 0 falls back to the stored
// material, as does a missing hook.
InstanceID GraphicsSettings::GetDefaultSpriteMaterial() const
{
    const GraphicsSettingsScriptingHooks* hooks = s_ScriptingHooks.Get();
    if (m_CustomRenderPipeline != 0 && hooks != nullptr && hooks->getPipelineDefault2DMaterial != nullptr)
    {
        if (const InstanceID material = hooks->getPipelineDefault2DMaterial())
            return material;
    }
    return m_SpritesDefaultMaterial;
}

// Cleanup runs before the new ID is stored, so the hook still finds the outgoing pipeline in the
// settings. It is skipped when no pipeline was set or its asset no longer resolves, but not when
// the same asset is set again.
void GraphicsSettings::SetRenderPipeline(InstanceID pipelineAsset)
{
    if (m_CustomRenderPipeline != 0 && PPtr<Object>::FromInstanceID(m_CustomRenderPipeline).Get() != nullptr)
        CleanupRenderPipeline();
    m_CustomRenderPipeline = pipelineAsset;
}

void GraphicsSettings::SetTransparencySortAxis(const Vector3f& axis)
{
    if (axis.x != m_TransparencySortAxis.x || axis.y != m_TransparencySortAxis.y || axis.z != m_TransparencySortAxis.z)
        m_TransparencySortAxis = axis;
}

// The value is stored before the list is invoked, so listeners read the new one. Setting an equal
// value returns early and spares them the call.
void GraphicsSettings::SetLightsUseLinearIntensity(bool value)
{
    if (value == m_LightsUseLinearIntensity)
        return;
    m_LightsUseLinearIntensity = value;
    GetLightSettingsChangeList().Invoke();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool value)
{
    if (value == m_LightsUseColorTemperature)
        return;
    m_LightsUseColorTemperature = value;
    GetLightSettingsChangeList().Invoke();
}

// One list serves both light flags, so a listener is not told which changed and must read both.
// Constant initialization makes the list usable even from other static initializers.
CallbackList<void()>& GetLightSettingsChangeList()
{
    static constinit CallbackList<void()> s_Lights;
    return s_Lights;
}

GraphicsSettings* GetLoadedGraphicsSettings()
{
    Object* manager = GetManagerFromContext(kManagerSlotGraphicsSettings);
    // The slot yields a plain Object, so the type test is what makes the cast below valid.
    if (manager == nullptr || !manager->IsDerivedFrom(GraphicsSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<GraphicsSettings*>(manager);
}

GraphicsSettings& GetGraphicsSettings()
{
    if (GraphicsSettings* loaded = GetLoadedGraphicsSettings())
        return *loaded;
    // Made once and kept for the process: never in the object table, never saved.
    static GraphicsSettings* s_StandIn = MORIX_NEW(GraphicsSettings, kMemBaseObject, kMemBaseObject);
    return *s_StandIn;
}

void SetGraphicsSettingsScriptingHooks(const GraphicsSettingsScriptingHooks* hooks) { s_ScriptingHooks.Set(hooks); }
const GraphicsSettingsScriptingHooks* GetGraphicsSettingsScriptingHooks() { return s_ScriptingHooks.Get(); }

// Call it after the settings are loaded, since without them it neither registers the warm-up nor
// selects defines. The warm-up waits for the first scene load, while the defines are chosen at
// once from the list already read.
void InitializeGraphicsSettingsForGraphics()
{
    GraphicsSettings* settings = GetLoadedGraphicsSettings();
    if (settings == nullptr)
        return;
    GetEngineCallbacks().beforeFirstSceneLoad.RegisterUnique(&WarmupPreloadedShadersOfLoadedSettings);
    settings->SelectPlatformShaderDefines();
}

MORIX_IMPLEMENT_TYPE_RECORD(GraphicsSettings);
MORIX_IMPLEMENT_OBJECT_TRANSFER(GraphicsSettings);

void RegisterClass_GraphicsSettings()
{
    // The base record given here has to agree with the C++ base class, whose Transfer and Reset
    // this class calls.
    RegisterClass<GraphicsSettings>({.className = "GraphicsSettings", .classID = 30, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(GraphicsSettings);
} // namespace morix
