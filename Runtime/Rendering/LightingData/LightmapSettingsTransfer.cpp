// The stored form of the lightmap settings: class version 11, with the conversions of older
// versions on the type-tree read.
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

#include <type_traits>

#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMappingTransfer.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"

namespace morix
{
namespace
{
// Data stored as version 11 skips all the conversions below; the newest of them covers version 10
// and older.
constexpr int32_t kLightmapSettingsVersion = 11;
constexpr int32_t kLightmapDataVersion = 2;
constexpr int32_t kGISettingsVersion = 2;

// Used with if constexpr, so the conversion branches are dropped for other transfer types, which
// then need not offer calls such as DidReadLastField.
template<class TransferFunction>
constexpr bool kIsTypeTreeRead = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
template<class TransferFunction>
constexpr bool kIsBinaryRead =
    std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, SwappedBinaryReadTransfer>;

// The GI settings as stored ("GISettings", version 2), with the environment mode of older
// versions taken from "m_DynamicEnv".
struct StoredGISettings
{
    static constexpr const char* kTypeName = "GISettings";
    // A reference, so a read lands directly in the caller's settings, which must outlive this
    // wrapper.
    GISettings& settings;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kGISettingsVersion);
        transfer.Transfer(settings.m_BounceScale, "m_BounceScale");
        transfer.Transfer(settings.m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(settings.m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(settings.m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(settings.m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(settings.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(settings.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if constexpr (kIsTypeTreeRead<TransferFunction>)
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                // Replaces whatever mode was read above: true gives 0, false gives 1. A field the
                // read leaves untouched counts as true, so the mode becomes 0.
                bool dynamicEnvironment = true;
                transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
                settings.m_EnvironmentLightingMode = dynamicEnvironment ? 0u : 1u;
            }
        }
    }
};
} // namespace

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLightmapDataVersion);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
    if constexpr (kIsTypeTreeRead<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // Starts from the value already read, and is taken over only if the old field was
            // really there; otherwise m_DirLightmap keeps what its own name delivered.
            PPtr<Texture2D> indirect = m_DirLightmap;
            transfer.Transfer(indirect, "m_IndirectLightmap");
            if (transfer.DidReadLastField())
                m_DirLightmap = indirect;
        }
    }
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // A read writes into the block below, so it must first be unique, or readers holding it would
    // see it change.
    if constexpr (TransferFunction::IsReading())
        GetWritableSharedData();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // A remap pass needs the unique block only when it writes its results back; otherwise the
        // block stays shared and no copy is made.
        if (transfer.IsApplyingResults())
            GetWritableSharedData();
    }
    // Bound only after the calls above, since making the block unique can put another one into
    // m_SharedData.
    SharedLightmapSettingsData& data = *m_SharedData;

    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kLightmapSettingsVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    // The member is a bare instance ID, so it travels as a typed local pointer and is stored back
    // afterwards, which is how a read or remapped reference reaches it.
    PPtr<LightProbes> probes = PPtr<LightProbes>::FromInstanceID(m_LightProbes);
    transfer.Transfer(probes, "m_LightProbes");
    m_LightProbes = probes.GetInstanceID();
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(data.m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();

    // Works on a copy because a write has not made the block unique: the adjusted mode must not
    // reach the shared settings.
    GISettings stored = data.m_GISettings;
    // Environment mode 1 means nothing without baked lightmaps: stored as 0, kept in memory.
    if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        if (stored.m_EnvironmentLightingMode == 1 && !stored.m_EnableBakedLightmaps)
            stored.m_EnvironmentLightingMode = 0;
    }
    StoredGISettings storedSettings{stored};
    transfer.Transfer(storedSettings, "m_GISettings");
    if constexpr (TransferFunction::IsReading())
        data.m_GISettings = stored;
    transfer.Align();
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");

    if constexpr (kIsTypeTreeRead<TransferFunction>)
    {
        // The conversions run after the current fields and in this order, later ones overriding
        // earlier ones. Version 1 data passes through all of them, version 9 data only through the
        // last two.
        if (transfer.IsStoredVersionAtMost(3))
            data.m_LightmapsMode = kLightmapsModeDirectional;
        if (transfer.IsStoredVersionAtMost(1))
        {
            data.m_GISettings.m_EnableBakedLightmaps = true;
            data.m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        // A mode of 2 from version 8 becomes 1, while 0 and 1 stay.
        if (transfer.IsStoredVersionAtMost(8) && data.m_LightmapsMode > kLightmapsModeDirectional)
            data.m_LightmapsMode = kLightmapsModeDirectional;
        if (transfer.IsStoredVersionAtMost(9))
        {
            // Any mode above 0 turns the flag on; without the old field it stays 0 and the flag
            // goes off.
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            m_UseShadowmask = shadowMaskMode > 0;
        }
        // This name differs from the current one only in its capital M. It comes after the mode
        // conversion so that it wins when present: version 9 data with mode 2 and no such field
        // ends up true.
        if (transfer.IsStoredVersionAtMost(10))
        {
            bool useShadowMask = m_UseShadowmask;
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
            if (transfer.DidReadLastField())
                m_UseShadowmask = useShadowMask;
        }
    }
    if constexpr (kIsBinaryRead<TransferFunction>)
    {
        // The reader stops at a list that claims more than the bytes left: what came before is
        // kept whole, but nothing after it can be trusted.
        if (transfer.GetCacheReader().IsOutOfBounds())
            ClearAfterDamagedRead();
    }
    // Comes last so that it checks the final mapping, including what a damaged read left behind.
    if constexpr (TransferFunction::IsReading())
        m_EnlightenSceneMapping.Validate("the stored lightmap settings");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(LightmapSettings);
} // namespace morix
