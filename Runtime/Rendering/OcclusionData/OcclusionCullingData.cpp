/*
 * Keeps baked occlusion bytes only in the runtime's loaded form and converts them on each read and
 * write. A read gathers the bytes in a temporary array and passes them to SetBakedBytes, which
 * drops the old data before loading the new; a write asks for the stored size and copies that form
 * back out. Replacement, cleanup and destruction share ReleaseRuntimeData, which nulls the pointer
 * and so can run again without dropping a second reference. The scene table follows the bytes in
 * every transfer mode.
 */
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
// Four 4-byte integers and a 16-byte GUID make the 32 bytes of kMinimumStoredBytes, so adding or
// removing a field here changes that sum too.
template<class TransferFunction>
void OcclusionScene::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(indexRenderers, "indexRenderers");
    transfer.Transfer(sizeRenderers, "sizeRenderers");
    transfer.Transfer(indexPortals, "indexPortals");
    transfer.Transfer(sizePortals, "sizePortals");
    transfer.Transfer(scene, "scene");
}

OcclusionCullingData::OcclusionCullingData(MemoryLabel label) : NamedObject(label), m_Scenes(kMemDynamicArray) {}

OcclusionCullingData::~OcclusionCullingData() { ReleaseRuntimeData(); }

void OcclusionCullingData::ReleaseRuntimeData()
{
    if (m_RuntimeData == nullptr)
        return;
    // The scene forgets data it no longer may read; its culls in flight keep their references.
    RenderableScene* scene = GetRenderableScenePtr();
    // The scene may be using another object's data, which must stay attached. The detach comes
    // while this object's reference still keeps the data alive.
    if (scene != nullptr && scene->GetOcclusionData() == m_RuntimeData)
        scene->DetachOcclusionDataForResync();
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    // Either branch drops exactly one reference, so the data can still be given back when the
    // module's interface is not installed.
    if (occlusion != nullptr && occlusion->UnloadOcclusionData != nullptr)
        occlusion->UnloadOcclusionData(m_RuntimeData);
    else
        ReleaseOcclusionData(m_RuntimeData);
    m_RuntimeData = nullptr;
}

void OcclusionCullingData::CleanupBeforeDestroy()
{
    ReleaseRuntimeData();
    NamedObject::CleanupBeforeDestroy();
}

void OcclusionCullingData::SetBakedBytes(const uint8_t* bytes, int32_t count)
{
    ReleaseRuntimeData();
    if (count <= 0 || bytes == nullptr)
        return;
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion != nullptr && occlusion->LoadOcclusionData != nullptr)
        m_RuntimeData = occlusion->LoadOcclusionData(bytes, count);
}

const OcclusionScene* OcclusionCullingData::FindOcclusionScene(const GUID& guid) const
{
    for (const OcclusionScene& entry : m_Scenes)
    {
        // The result points into m_Scenes, so it is valid only until the table is resized or read
        // again.
        if (entry.scene == guid)
            return &entry;
    }
    return nullptr;
}

int32_t OcclusionCullingData::GetStaticRendererCount() const
{
    // Summed in 64 bits: two entries of 2,000,000,000 give 4,000,000,000, which the return clamps
    // to 2,147,483,647 instead of overflowing.
    int64_t count = 0;
    for (const OcclusionScene& entry : m_Scenes)
        count += std::max(entry.sizeRenderers, 0);
    return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

template<class TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        // Read in full before the previous data goes, so a read that fails part-way still
        // leaves a consistent object.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Align();
        SetBakedBytes(bytes.data(), static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)));
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
        // With no data or no interface the size is 0, and the field is still written as an empty
        // array, so the layout stays the same.
        const int32_t size = m_RuntimeData != nullptr && occlusion != nullptr && occlusion->GetOcclusionDataSize != nullptr
                                 ? occlusion->GetOcclusionDataSize(m_RuntimeData)
                                 : 0;
        if (size > 0)
        {
            bytes.resize_initialized(static_cast<size_t>(size), 0);
            // A failed copy writes an empty array, not a block of zeros; on the next read
            // SetBakedBytes takes that as no data.
            if (!CopyOcclusionDataBytes(m_RuntimeData, bytes.data(), size))
                bytes.clear();
        }
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Align();
    }
    else
    {
        // A transfer that neither reads nor writes still visits the field with the same name, type
        // and alignment, using a throwaway array and leaving the runtime data alone.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        transfer.Transfer(bytes, "m_PVSData");
        transfer.Align();
    }
    transfer.Transfer(m_Scenes, "m_Scenes");
    transfer.Align();
}

MORIX_IMPLEMENT_TYPE_RECORD(OcclusionCullingData);
MORIX_IMPLEMENT_OBJECT_TRANSFER(OcclusionCullingData);

void RegisterClass_OcclusionCullingData()
{
    RegisterClass<OcclusionCullingData>({.className = "OcclusionCullingData", .classID = 363, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(OcclusionCullingData);
} // namespace morix
