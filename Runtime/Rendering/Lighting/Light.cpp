/*
 * Keeps a light's settings in a reference-counted LightRenderData that other holders may share,
 * and gives the light a copy of its own before a setter writes to it. Setters whose value feeds
 * derived data end in RefreshLightData, which recomputes the record and then brings the halo and
 * flare entries into line. Entering and leaving the manager adds the light to the registry and
 * takes it out again, along with its halo and flare. Transfer reads and writes the stored fields
 * and upgrades older data, and the class hooks at the end create and destroy the registry that the
 * other methods look up.
 */
#include "Runtime/Rendering/Lighting/Light.h"

#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Halos/HaloManager.h"
#include "Runtime/Rendering/Lighting/LightAnimation.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightFlares.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// Transfer upgrades data stored at versions up to 2, 5, 6 and 7. A change to the stored meaning of
// a field needs a higher number here and a matching step there.
constexpr int kLightVersion = 8;
constexpr int kBakingOutputVersion = 2;

// The flare class belongs to the lens-flare code; until it is registered, the reference keeps
// its stored name and resolves to nothing.
const TypeRecord* FlareTypeRecord()
{
    // Built once on the first call and kept for the life of the process, so the returned pointer
    // stays valid. The lookup below runs on each call, so a class registered later takes over from
    // the placeholder.
    static TypeRecord s_Placeholder = [] {
        TypeRecord record;
        record.className = "Flare";
        return record;
    }();
    const TypeRecord* registered = FindTypeByName("Flare");
    return registered != nullptr ? registered : &s_Placeholder;
}

// "m_Cookie" and "m_Flare": references whose parts are kept out of animation.
template<const TypeRecord* (*ReferencedType)()>
struct LightObjectReference
{
    static constexpr bool kIsObjectReference = true;
    static constexpr size_t kMinimumStoredBytes = 12;
    static const TypeRecord* GetReferencedTypeRecord() { return ReferencedType(); }
    // A reference to the owner's field, so a read lands directly in the light or its record with
    // nothing to copy back.
    InstanceID& instanceID;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Remapping takes the reference as a whole, with its expected type. The other transfers go
        // through its parts, which carry the flags that hide them and bar them from animation.
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    }
};
const TypeRecord* TextureTypeRecord() { return Texture::GetStaticTypeRecord(); }
using CookieReference = LightObjectReference<&TextureTypeRecord>;
using FlareReference = LightObjectReference<&FlareTypeRecord>;

struct LightLayerBits
{
    static constexpr const char* kTypeName = "BitField";
    uint32_t m_Bits = ~0u;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bits, "m_Bits", kMetaFlagLayerMaskBits | kMetaFlagHiddenPart);
    }
};

struct ShadowSettingsFields
{
    static constexpr const char* kTypeName = "ShadowSettings";
    // Bound to the live settings: the wrapper gives the stored type its name and holds no values
    // of its own.
    ShadowSettings& shadows;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shadows.m_Type, "m_Type");
        transfer.Transfer(shadows.m_Resolution, "m_Resolution");
        transfer.Transfer(shadows.m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(shadows.m_Strength, "m_Strength");
        transfer.Transfer(shadows.m_Bias, "m_Bias");
        transfer.Transfer(shadows.m_NormalBias, "m_NormalBias");
        transfer.Transfer(shadows.m_NearPlane, "m_NearPlane");
    }
};

struct LightmapBakeModeFields
{
    static constexpr const char* kTypeName = "LightmapBakeMode";
    LightmapBakeMode& mode;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mode.lightmapBakeType, "lightmapBakeType");
        transfer.Transfer(mode.mixedLightingMode, "mixedLightingMode");
    }
};

// The bake mask that version-1 baking outputs stored.
void ApplyLightmapBakeMask(LightBakingOutput& output, int32_t mask)
{
    // The state for a mask with none of the tested bits: real time and not baked. The mixed
    // lighting mode is not reset, so it keeps its earlier value unless a mixed branch below sets
    // it.
    output.probeOcclusionLightIndex = -1;
    output.occlusionMaskChannel = -1;
    output.lightmapBakeMode.lightmapBakeType = kLightmapBakeRealtime;
    output.isBaked = false;
    // The bits are tested from the lowest up and the first match wins: mask 5 (bits 1 and 4) takes
    // this branch and the subtractive one is skipped.
    if ((mask & 1) != 0)
    {
        // This bit counts only together with bit 1. Mask 0x20001 gives mixed with indirect only,
        // while mask 1 alone gives real time, yet both set isBaked.
        if ((mask & 0x20000) != 0)
        {
            output.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
            output.lightmapBakeMode.mixedLightingMode = kMixedLightingIndirectOnly;
        }
        else
        {
            output.lightmapBakeMode.lightmapBakeType = kLightmapBakeRealtime;
        }
        output.isBaked = true;
    }
    else if ((mask & 2) != 0)
    {
        output.lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked;
        output.isBaked = true;
    }
    else if ((mask & 4) != 0)
    {
        output.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
        output.lightmapBakeMode.mixedLightingMode = kMixedLightingSubtractive;
        output.isBaked = true;
    }
    else if ((mask & 8) != 0)
    {
        output.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
        output.lightmapBakeMode.mixedLightingMode = kMixedLightingShadowmask;
        output.isBaked = true;
    }
}

struct LightBakingOutputFields
{
    static constexpr const char* kTypeName = "LightBakingOutput";
    LightBakingOutput& output;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kBakingOutputVersion);
        transfer.Transfer(output.probeOcclusionLightIndex, "probeOcclusionLightIndex");
        transfer.Transfer(output.occlusionMaskChannel, "occlusionMaskChannel");
        LightmapBakeModeFields mode{output.lightmapBakeMode};
        transfer.Transfer(mode, "lightmapBakeMode");
        transfer.Transfer(output.isBaked, "isBaked");
        transfer.Align();
        // Decided at compile time: the other transfer kinds contain no upgrade code and take the
        // data as current.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                // Read after the current fields, because the mask then overwrites what they left
                // in the output. A mask of 0 ends as an unbaked real-time light.
                int32_t mask = 0;
                transfer.Transfer(mask, "lightmapBakeMask");
                ApplyLightmapBakeMask(output, mask);
            }
        }
    }
};
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Light);

Light::Light(MemoryLabel label) : Behaviour(label)
{
    // The registry links lights through this node, and the pointer leads from the node back to its
    // light.
    m_RegistryNode.light = this;
    m_LightData = LightRenderData::Create(label);
    m_LightData->UpdateFalloffTable();
}

Light::~Light()
{
    // Done here as well as in CleanupBeforeDestroy, so that a light destroyed without that call
    // does not stay in the registry.
    if (LightRegistry* registry = GetLightRegistry())
        registry->RemoveLight(*this);
    // CleanupBeforeDestroy sets the pointer to null after its own release, so the reference is not
    // given up twice.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

void Light::EnsureUniqueLightData()
{
    // A count of 1 means this light is the sole holder and may write in place. With a count of 2
    // or more it moves to a copy first, and the other holders keep the old values. A null record
    // stays null.
    if (m_LightData != nullptr && m_LightData->GetRefCount() != 1)
        UnshareLightData();
}

void Light::UnshareLightData()
{
    // The copy is made while this light still holds its reference, so the source cannot go away
    // during the copying.
    LightRenderData* copy = LightRenderData::CreateCopy(*m_LightData, m_LightData->GetLabel());
    // The light keeps its buffers; those left with the shared data become snapshots, so that
    // what the light records or removes later does not reach the other holders.
    if (m_LightData->GetRefCount() > 1)
        m_LightData->ReplaceCommandBuffersWithSnapshots();
    m_LightData->Release();
    m_LightData = copy;
}

bool Light::IsActiveAndEnabled() const { return m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy() && GetEnabled(); }

// Writes into the record without unsharing it, so callers run EnsureUniqueLightData first. Without
// a game object or a transform the earlier matrices stay.
void Light::CopyTransformMatrices()
{
    if (m_GameObject == nullptr)
        return;
    if (const Transform* transform = m_GameObject->QueryTransform())
        m_LightData->SetTransformMatrices(*transform);
}

void Light::CleanupBeforeDestroy()
{
    // Leaving the registry comes first, so that it no longer lists the light while its record is
    // taken apart.
    if (LightRegistry* registry = GetLightRegistry())
        registry->RemoveLight(*this);
    // The halo record points at the transform, which goes with the light's game object.
    RemoveHalo();
    if (m_LightData != nullptr)
    {
        // Every holder loses the buffers: they go with the light.
        m_LightData->RemoveAllCommandBuffers();
        m_LightData->Release();
        // Null marks the light as cleaned up: RefreshLightData, UpdateHalo and UpdateFlare test
        // for it.
        m_LightData = nullptr;
    }
    Behaviour::CleanupBeforeDestroy();
}

void Light::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    EnsureUniqueLightData();
    m_LightData->ownerID = GetInstanceID();
    // When bit 0 of the mode is set, or the light is inactive, the matrices are left alone here;
    // AddToManager copies them when the light joins the lists.
    if ((static_cast<uint32_t>(awakeMode) & 1u) == 0 && IsActiveAndEnabled())
        CopyTransformMatrices();
    RefreshLightData();
    m_LightData->UpdateCookieData();
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    EnsureUniqueLightData();
    // The owner is written again because the record may be a fresh copy, made just above from one
    // that belonged to another light.
    m_LightData->ownerID = GetInstanceID();
    m_LightData->CheckConsistency();
}

void Light::Reset()
{
    Behaviour::Reset();
    EnsureUniqueLightData();
    m_LightData->Reset();
}

void Light::AddToManager()
{
    EnsureUniqueLightData();
    // The matrices are brought up to date before the registry takes the light, so its entry does
    // not start out with an old position.
    CopyTransformMatrices();
    if (LightRegistry* registry = GetLightRegistry())
        registry->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    if (LightRegistry* registry = GetLightRegistry())
        registry->RemoveLight(*this);
    RemoveHalo();
    RemoveFlareEntry();
}

void Light::SetType(LightType type)
{
    EnsureUniqueLightData();
    m_LightData->type = type;
    // Area lights are forced to baked. A later switch to another type does not restore the earlier
    // lightmapping value.
    if (type == LightType::Area)
        m_LightData->lightmapping = kLightmapBakeBaked;
    RefreshLightData();
}

void Light::SetColor(const ColorRGBA& color)
{
    EnsureUniqueLightData();
    m_LightData->color = color;
    RefreshLightData();
}

void Light::SetIntensity(float intensity)
{
    EnsureUniqueLightData();
    // The comparison is false for NaN too, so both -2 and NaN are stored as 0. SetRange uses the
    // same form.
    m_LightData->intensity = intensity > 0.0f ? intensity : 0.0f;
    RefreshLightData();
}

void Light::SetRange(float range)
{
    EnsureUniqueLightData();
    m_LightData->range = range > 0.0f ? range : 0.0f;
    RefreshLightData();
}

void Light::SetSpotAngle(float angle)
{
    EnsureUniqueLightData();
    m_LightData->spotAngle = angle;
    // The raw angle is stored first and checked here, before RefreshLightData, so that derived
    // values come from the checked field. SetCookieSize, SetCookie and SetAreaSize keep the same
    // order.
    CheckConsistency();
    RefreshLightData();
}

void Light::SetCookieSize(float size)
{
    EnsureUniqueLightData();
    m_LightData->cookieSize = size;
    CheckConsistency();
    RefreshLightData();
}

void Light::SetCookie(const Texture* cookie)
{
    // Compares the resolved objects, not the stored IDs: passing null while the stored ID resolves
    // to nothing counts as no change and keeps that ID. The early return also avoids splitting a
    // shared record for nothing.
    const Object* current = DereferenceInstanceID(m_LightData->cookie);
    if (current == cookie)
        return;
    EnsureUniqueLightData();
    m_LightData->SetCookie(cookie);
    CheckConsistency();
    RefreshLightData();
}

// This setter and those for shadow strength, render mode, culling mask and baking output store
// their value without RefreshLightData, so nothing derived is recomputed.
void Light::SetShadowType(int32_t type)
{
    EnsureUniqueLightData();
    m_LightData->shadows.m_Type = type;
}

void Light::SetShadowStrength(float strength)
{
    EnsureUniqueLightData();
    m_LightData->shadows.m_Strength = strength;
}

void Light::SetRenderMode(LightRenderMode mode)
{
    EnsureUniqueLightData();
    m_LightData->renderMode = mode;
}

void Light::SetCullingMask(int32_t mask)
{
    EnsureUniqueLightData();
    m_LightData->cullingMask = mask;
}

void Light::SetBakingOutput(const LightBakingOutput& output)
{
    EnsureUniqueLightData();
    m_LightData->bakingOutput = output;
}

void Light::SetDrawHalo(bool draw)
{
    EnsureUniqueLightData();
    m_LightData->drawHalo = draw;
    // Adds or removes the halo to match the new value; the rest of the derived data does not need
    // the flag.
    UpdateHalo();
}

void Light::SetColorTemperature(float kelvin)
{
    EnsureUniqueLightData();
    m_LightData->colorTemperature = kelvin;
    RefreshLightData();
}

void Light::SetUseColorTemperature(bool use)
{
    EnsureUniqueLightData();
    m_LightData->useColorTemperature = use;
    RefreshLightData();
}

void Light::SetAreaSize(const Vector2f& size)
{
    EnsureUniqueLightData();
    m_LightData->areaSize = size;
    CheckConsistency();
    RefreshLightData();
}

bool Light::SetFalloffSamples(const float* samples, int32_t count)
{
    // Takes either no samples or exactly the full table. Any other count is refused before the
    // record is unshared, so a failed call changes nothing.
    if (count != 0 && count != kLightFalloffSampleCount)
        return false;
    EnsureUniqueLightData();
    return m_LightData->SetFalloffSamples(samples, count);
}

Object* Light::GetFlare() const
{
    Object* flare = DereferenceInstanceID(m_Flare);
    // An ID that resolves to an object of another class reads as no flare.
    return flare != nullptr && flare->IsDerivedFrom(FlareTypeRecord()) ? flare : nullptr;
}

void Light::SetFlare(const Object* flare)
{
    // The flare ID lives in the light itself, not in the shared record, so no unsharing is needed.
    // Null is stored as ID 0.
    const InstanceID instanceID = flare != nullptr ? flare->GetInstanceID() : 0;
    if (instanceID == m_Flare)
        return;
    m_Flare = instanceID;
    // For an inactive light the ID is just stored; AddToManager calls UpdateFlare later.
    if (IsActiveAndEnabled())
        UpdateFlare();
}

void Light::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t shadowPassMask)
{
    if (buffer == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "null CommandBuffer passed to Light.AddCommandBuffer");
        return;
    }
    // Unshared first, so that the buffer is attached to this light and not to every holder of the
    // record.
    EnsureUniqueLightData();
    m_LightData->AddCommandBuffer(event, buffer, shadowPassMask);
}

void Light::RefreshLightData()
{
    if (m_LightData == nullptr)
        return;
    EnsureUniqueLightData();
    // Precalc comes before the halo, which takes its colour from vertexLightRecord, a value that
    // no setter here writes directly.
    m_LightData->Precalc();
    UpdateHalo();
    UpdateFlare();
}

void Light::EnsureUpToDate()
{
    LightRegistry* registry = GetLightRegistry();
    // One stale light makes the registry update all its changed lights, not just this one.
    if (registry != nullptr && !registry->IsLightUpToDate(*this))
        registry->UpdateChangedLights();
}

// Unlike RefreshLightData, this leaves the halo and flare entries alone; they were handed the
// transform pointer itself.
void Light::UpdateFromTransform()
{
    EnsureUniqueLightData();
    CopyTransformMatrices();
    m_LightData->Precalc();
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManager();
    // Failing any one condition takes down an existing halo, so callers can use this method both
    // to show and to hide it. Past this point the game object is known to exist, as
    // IsActiveAndEnabled tests it.
    if (halos == nullptr || m_LightData == nullptr || !m_LightData->drawHalo || !IsActiveAndEnabled())
    {
        RemoveHalo();
        return;
    }
    // Handle 0 means no halo. An existing one is reused, and if none can be added the method gives
    // up until the next update tries again.
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    if (m_HaloHandle == 0)
        return;

    const RenderSettings* settings = GetRenderSettings();
    // Without scene settings a light glows as under default ones.
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    // The light's colour as the fixed-function record holds it: in gamma terms in gamma colour
    // space, in linear terms (brought to gamma below) in linear colour space.
    ColorRGBA color = m_LightData->vertexLightRecord.color;
    if (GetActiveColorSpace() == kColorSpaceLinear)
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    // The strength acts twice: through the gamma curve on the colour here, and directly on the
    // size below. A range of 10 at strength 0.5 gives a size of 5.
    const ColorRGBA32 haloColor(color * LinearToGammaSpace(strength));
    float extent = m_LightData->range;
    // An area light glows by its longer side instead of its range: 2 by 3 gives 3.
    if (m_LightData->type == LightType::Area)
        extent = m_LightData->areaSize.x > m_LightData->areaSize.y ? m_LightData->areaSize.x : m_LightData->areaSize.y;
    const Transform* transform = m_GameObject->QueryTransform();
    // The layer becomes a one-bit mask, so layer 5 gives 32. Masking with 31 keeps the shift
    // within the 32 bits.
    halos->UpdateHalo(m_HaloHandle, transform, haloColor, 1u << (m_GameObject->GetLayer() & 31u), strength * extent);
}

void Light::RemoveHalo()
{
    if (m_HaloHandle == 0)
        return;
    if (HaloManager* halos = GetHaloManager())
        halos->RemoveHalo(m_HaloHandle);
    // Cleared even when there is no manager, so an old handle is not used against one created
    // later.
    m_HaloHandle = 0;
}

void Light::UpdateFlare()
{
    // A light holds an entry while it is in the lists and its flare is set.
    const LightFlareEntries* entries = GetLightFlareEntries();
    // The entry functions come from outside and may be missing, so the table and the pointers in
    // it are tested before each use.
    if (!IsAddedToManager() || GetFlare() == nullptr || m_LightData == nullptr || entries == nullptr || entries->add == nullptr)
    {
        RemoveFlareEntry();
        return;
    }
    // Here -1 means no entry, unlike the halo's 0. A held entry is kept, so a new one is added
    // just once until RemoveFlareEntry clears the handle.
    if (m_FlareHandle == -1)
        m_FlareHandle = entries->add();
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    // Without a game object the mask is 1, the same as for layer 0.
    const uint32_t layerMask = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31u) : 1u;
    // Layers 1 and 2 never hide a light's flare.
    constexpr uint32_t kLightFlareIgnoreLayers = 6u;
    if (entries->update != nullptr)
        entries->update(m_FlareHandle, m_Flare, transform, m_LightData->type == LightType::Directional, m_LightData->color, strength,
                        fadeSpeed, layerMask, kLightFlareIgnoreLayers);
}

void Light::RemoveFlareEntry()
{
    const LightFlareEntries* entries = GetLightFlareEntries();
    if (m_FlareHandle != -1 && entries != nullptr && entries->remove != nullptr)
        entries->remove(m_FlareHandle);
    m_FlareHandle = -1;
}

// One body serves reading, writing and the other transfer kinds, so the calls below are the stored
// layout as well as the code that loads it. Align follows the bools to pad the data before the
// next field.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // Reading overwrites the record, so other holders must be split off first. Writing leaves
    // sharing as it is.
    if constexpr (TransferFunction::IsReading())
        EnsureUniqueLightData();
    transfer.SetVersion(kLightVersion);
    LightRenderData& data = *m_LightData;

    // The enum passes through a local of fixed 32-bit size. When writing, the assignment back just
    // restores the same value.
    int32_t type = static_cast<int32_t>(data.type);
    transfer.Transfer(type, "m_Type");
    data.type = static_cast<LightType>(type);
    transfer.Transfer(data.color, "m_Color");
    transfer.Transfer(data.intensity, "m_Intensity");
    transfer.Transfer(data.range, "m_Range");
    transfer.Transfer(data.spotAngle, "m_SpotAngle");
    transfer.Transfer(data.cookieSize, "m_CookieSize");
    ShadowSettingsFields shadows{data.shadows};
    transfer.Transfer(shadows, "m_Shadows");
    CookieReference cookie{data.cookie};
    transfer.Transfer(cookie, "m_Cookie");
    transfer.Transfer(data.drawHalo, "m_DrawHalo");
    transfer.Align();
    LightBakingOutputFields bakingOutput{data.bakingOutput};
    transfer.Transfer(bakingOutput, "m_BakingOutput");
    FlareReference flare{m_Flare};
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(data.renderMode, "m_RenderMode");
    // The signed mask travels as unsigned bits and back unchanged: -1 is stored as 0xFFFFFFFF,
    // which is every layer.
    LightLayerBits cullingMask{static_cast<uint32_t>(data.cullingMask)};
    transfer.Transfer(cullingMask, "m_CullingMask");
    data.cullingMask = static_cast<int32_t>(cullingMask.m_Bits);
    transfer.Transfer(data.lightmapping, "m_Lightmapping");
    transfer.Transfer(data.areaSize, "m_AreaSize", kMetaFlagVectorField);
    transfer.Transfer(data.bounceIntensity, "m_BounceIntensity");
    // A record others share is left alone by the kinds that only look at it.
    if (TransferFunction::IsReading() || data.GetRefCount() == 1)
        data.UpdateFalloffTable();
    transfer.Transfer(data.colorTemperature, "m_ColorTemperature");
    transfer.Transfer(data.useColorTemperature, "m_UseColorTemperature");
    transfer.Align();

    // The steps run after all current fields are read, so that they override them. Each tests for
    // "at most", so a light stored at version 2 passes through all four in order, and one stored
    // at version 7 through the last alone.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            data.cookieSize = 2.0f * data.spotAngle;
        if (transfer.IsStoredVersionAtMost(5))
        {
            // The doubling comes before the colour space conversion, which is not linear, so
            // swapping the two would give another brightness.
            data.intensity *= 2.0f;
            if (GetActiveColorSpace() == kColorSpaceLinear)
                data.intensity = LinearToGammaSpace(data.intensity);
        }
        if (transfer.IsStoredVersionAtMost(6))
        {
            // Starts from the isBaked value already read, which stands if the old field leaves it
            // untouched.
            bool actuallyLightmapped = data.bakingOutput.isBaked;
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
            data.bakingOutput.probeOcclusionLightIndex = -1;
            data.bakingOutput.occlusionMaskChannel = -1;
            if (actuallyLightmapped)
            {
                data.bakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked;
                data.bakingOutput.isBaked = true;
            }
            else
            {
                data.bakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeRealtime;
                data.bakingOutput.lightmapBakeMode.mixedLightingMode = kMixedLightingShadowmask;
                data.bakingOutput.isBaked = false;
            }
        }
        if (transfer.IsStoredVersionAtMost(7))
        {
            // Replaces whatever was read for both fields, so that older lights keep their plain
            // colour with the temperature switched off.
            data.colorTemperature = 6570.0f;
            data.useColorTemperature = false;
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Light);

void Light::InitializeClass()
{
    RegisterBuiltinFieldRenames("Light");
    // Until this runs, and again after CleanupClass, there is no registry, which is why the
    // methods above test GetLightRegistry for null.
    LightRegistry::Create();
    RegisterLightAnimationTable();
}

void Light::CleanupClass()
{
    // Undoes InitializeClass in reverse order: the animation table goes before the registry.
    ReleaseLightAnimationTable();
    LightRegistry::Destroy();
}

void RegisterClass_Light()
{
    // The two hooks are handed over as pointers, so the registry and the animation table are set
    // up by the type system and not by the first light.
    RegisterClass<Light>({.className = "Light",
                          .classID = 108,
                          .base = &Behaviour::s_TypeRecord,
                          .initializeClass = &Light::InitializeClass,
                          .cleanupClass = &Light::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(Light);
} // namespace morix
