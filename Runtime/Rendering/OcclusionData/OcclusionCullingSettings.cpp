/*
 * Serializes a scene's link to its baked occlusion data, and makes the renderable scene detach its
 * occlusion state when such a link appears or goes away. Transfer moves the GUID, the data
 * reference and the two object lists, and recognizes the older stored form only to ask for a
 * rebake. AwakeFromLoad and CleanupBeforeDestroy share RequestOcclusionRebuild, so the merged
 * tables are not kept past a change in the set of settings objects.
 */
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"

#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
namespace
{
constexpr int32_t kOcclusionCullingSettingsVersion = 2;

void RequestOcclusionRebuild()
{
    // Without a renderable scene there is no occlusion state to detach, so the request does
    // nothing.
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->DetachOcclusionDataForResync();
}
} // namespace

OcclusionCullingSettings::OcclusionCullingSettings(MemoryLabel label)
    : LevelGameManager(label)
    , m_StaticRenderers(kMemDynamicArray)
    , m_Portals(kMemDynamicArray)
{
}

OcclusionCullingSettings::~OcclusionCullingSettings() = default;

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kOcclusionCullingSettingsVersion);
    // Decided at compile time: other transfer functions contain no branch for the old form and
    // take the fields below as they stand.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // The first form carried the baked bytes itself; the runtime no longer reads them.
            dynamic_array<uint8_t> oldBytes(kMemTempAlloc);
            transfer.Transfer(oldBytes, "m_PVSData");
            // An old object without baked bytes loses nothing, so only a non-empty array is
            // reported.
            if (!oldBytes.empty())
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Occlusion culling data is out of date. Please rebake");
        }
    }
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    transfer.Transfer(m_OcclusionCullingData, "m_OcclusionCullingData");
    transfer.Transfer(m_StaticRenderers, "m_StaticRenderers");
    transfer.Align();
    transfer.Transfer(m_Portals, "m_Portals");
    transfer.Align();
}

void OcclusionCullingSettings::AwakeFromLoad(AwakeFromLoadMode) { RequestOcclusionRebuild(); }

void OcclusionCullingSettings::CleanupBeforeDestroy()
{
    // The detach comes before the base clean-up, while this object is still whole.
    RequestOcclusionRebuild();
    LevelGameManager::CleanupBeforeDestroy();
}

// True says only that the object exists; it may still lack runtime data, which
// GetActiveOcclusionCullingData checks as well.
bool OcclusionCullingSettings::HasOcclusionData() const { return m_OcclusionCullingData.Get() != nullptr; }

MORIX_IMPLEMENT_TYPE_RECORD(OcclusionCullingSettings);
MORIX_IMPLEMENT_OBJECT_TRANSFER(OcclusionCullingSettings);

void RegisterClass_OcclusionCullingSettings()
{
    RegisterClass<OcclusionCullingSettings>(
        {.className = "OcclusionCullingSettings", .module = "Umbra", .classID = 29, .base = &LevelGameManager::s_TypeRecord});
}
} // namespace morix
