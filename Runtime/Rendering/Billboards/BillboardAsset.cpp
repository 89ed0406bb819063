/*
 * Keeps a billboard's mesh, atlas rectangles and sizes in a reference-counted block that render
 * nodes may hold at the same time as the asset. Setters and loading first call UnshareData, which
 * swaps in a private copy when someone else holds the block, and then write. Changes to the
 * vertices or indices are followed by a fresh geometry state, which the draw code consults instead
 * of checking the indices itself. Loading leaves that state empty until AwakeFromLoad computes it
 * and tells the listeners. Size changes notify listeners too, while array and material changes do
 * not.
 */
#include "Runtime/Rendering/Billboards/BillboardAsset.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"

namespace morix
{
namespace
{
// The element types as the type tree describes them: their "data" node is shown as a vector.
struct DescribedVector4f
{
    static constexpr TransferMetaFlags kTypeMetaFlags = kMetaFlagVectorField;
    static const char* GetTypeString() { return "Vector4f"; }
    Vector4f value;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        value.Transfer(transfer);
    }
};

struct DescribedVector2f
{
    static constexpr TransferMetaFlags kTypeMetaFlags = kMetaFlagVectorField;
    static const char* GetTypeString() { return "Vector2f"; }
    Vector2f value;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        value.Transfer(transfer);
    }
};

// Only the description needs the flagged element; it describes one element whatever the count.
template<class Described, class TransferFunction, class Element>
void TransferVectorArray(TransferFunction& transfer, dynamic_array<Element>& array, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        dynamic_array<Described> described(kMemTempAlloc);
        transfer.Transfer(described, name);
    }
    else
        transfer.Transfer(array, name);
    transfer.Align();
}

BillboardData* CreateBillboardData(MemoryLabel label)
{
    // A failed allocation is passed on as null, and nothing is constructed in that case.
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(BillboardData), 16);
    return memory != nullptr ? new (memory) BillboardData(label) : nullptr;
}

template<class Element>
void CopyExactly(dynamic_array<Element>& target, const dynamic_array<Element>& source)
{
    target.clear();
    target.reserve(source.size());
    target.assign(source.begin(), source.end());
}

// Resizes to exactly count elements and copies them; outside storage is first made owned by the growth.
template<class Element>
void StoreElements(dynamic_array<Element>& target, const Element* elements, size_t count)
{
    // A null source counts as empty, whatever count says.
    if (count == 0 || elements == nullptr)
    {
        target.clear();
        return;
    }
    // The size is checked after the growth, so nothing is copied unless the room for all the
    // elements is there.
    target.resize_uninitialized(count, true);
    if (target.size() == count)
        std::memmove(target.data(), elements, count * sizeof(Element));
}
} // namespace

BillboardData::BillboardData(MemoryLabel memoryLabel)
    : label(memoryLabel), imageTexCoords(memoryLabel), vertices(memoryLabel), indices(memoryLabel)
{
}

AABB BillboardData::GetLocalBounds() const
{
    // The box is given as centre and half extents. With width 4, height 10 and bottom -1 the
    // centre is (0, 4, 0) and the extents (2, 5, 2), so y runs from -1 to 9. Half the width serves
    // for z as well, so a flat card centred on the vertical axis stays inside however it is turned
    // about it.
    return AABB(Vector3f(0.0f, bottom + height * 0.5f, 0.0f), Vector3f(width * 0.5f, height * 0.5f, width * 0.5f));
}

BillboardGeometryState BillboardData::ComputeGeometryState() const
{
    // This has to come before the next test, which would call an asset with no geometry at all
    // invalid.
    if (vertices.empty() && indices.empty())
        return BillboardGeometryState::kEmpty;
    // Seven indices, for example, are two triangles and a stray index, so the whole geometry is
    // refused.
    if (vertices.empty() || vertices.size() > 65535 || indices.size() % 3 != 0)
        return BillboardGeometryState::kInvalid;
    for (uint16_t index : indices)
    {
        if (index >= vertices.size())
            return BillboardGeometryState::kInvalid;
    }
    // Vertices without indices are merely empty, so they raise no error.
    return indices.empty() ? BillboardGeometryState::kEmpty : BillboardGeometryState::kDrawable;
}

void ReleaseBillboardData(BillboardData* data)
{
    if (data == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' work on the block finish before it is
    // destroyed.
    if (data->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label lives inside the block, so it is copied out before the destructor runs.
    const MemoryLabel label = data->label;
    data->~BillboardData();
    MORIX_FREE(label, data);
}

BillboardAsset::BillboardAsset(MemoryLabel label) : NamedObject(label), m_Data(CreateBillboardData(label)) {}

BillboardAsset::~BillboardAsset()
{
    m_Listeners.UnlinkAll();
    ReleaseBillboardData(m_Data);
    m_Data = nullptr;
}

void BillboardAsset::UnshareData()
{
    // A count of 1 is the asset's own reference, so writing in place disturbs nobody. The acquire
    // load pairs with the release in ReleaseBillboardData, so a former holder's reads are over
    // before the asset writes.
    if (m_Data->referenceCount.load(std::memory_order_acquire) == 1)
        return;
    BillboardData* copy = CreateBillboardData(m_Data->label);
    if (copy == nullptr)
        return;
    copy->width = m_Data->width;
    copy->height = m_Data->height;
    copy->bottom = m_Data->bottom;
    CopyExactly(copy->imageTexCoords, m_Data->imageTexCoords);
    CopyExactly(copy->vertices, m_Data->vertices);
    CopyExactly(copy->indices, m_Data->indices);
    copy->geometryState = m_Data->geometryState;
    // The old block is let go only after everything has been copied from it. This can be its last
    // reference if the other holder released it in the meantime.
    ReleaseBillboardData(m_Data);
    m_Data = copy;
}

BillboardData* BillboardAsset::AcquireData()
{
    // Relaxed order is enough, as the asset's own reference keeps the block alive during the
    // increment.
    m_Data->referenceCount.fetch_add(1, std::memory_order_relaxed);
    return m_Data;
}

void BillboardAsset::NotifyChanged()
{
    for (BillboardListenerNode* node = m_Listeners.First(); node != m_Listeners.End();)
    {
        // The next node is read before the call, so a listener may unlink its own node from inside
        // the callback.
        BillboardListenerNode* following = node->next;
        node->listener->OnBillboardAssetChanged();
        node = following;
    }
}

void BillboardAsset::UpdateGeometryState()
{
    const BillboardGeometryState state = m_Data->ComputeGeometryState();
    // Only the step into kInvalid is logged. A second bad array set while the state is already
    // invalid stays silent.
    if (state == BillboardGeometryState::kInvalid && m_Data->geometryState != BillboardGeometryState::kInvalid)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Billboard asset '%s' has invalid geometry (%zu vertices, %zu indices): it is not drawn.", GetName(),
                               m_Data->vertices.size(), m_Data->indices.size());
    m_Data->geometryState = state;
}

void BillboardAsset::SetSizeField(float BillboardData::*field, float value)
{
    // Comparing before UnshareData spares a shared block from being copied for nothing. A NaN
    // never equals itself, so storing one always counts as a change.
    if (value == m_Data->*field)
        return;
    UnshareData();
    m_Data->*field = value;
    NotifyChanged();
}

void BillboardAsset::SetWidth(float width) { SetSizeField(&BillboardData::width, width); }

void BillboardAsset::SetHeight(float height) { SetSizeField(&BillboardData::height, height); }

void BillboardAsset::SetBottom(float bottom) { SetSizeField(&BillboardData::bottom, bottom); }

void BillboardAsset::SetImageTexCoords(const Vector4f* elements, size_t count)
{
    UnshareData();
    StoreElements(m_Data->imageTexCoords, elements, count);
}

void BillboardAsset::SetVertices(const Vector2f* elements, size_t count)
{
    // The state is judged after each array on its own. Going from 8 vertices to 4 while an old
    // index is still 7 gives kInvalid until matching indices are set.
    UnshareData();
    StoreElements(m_Data->vertices, elements, count);
    UpdateGeometryState();
}

void BillboardAsset::SetIndices(const uint16_t* elements, size_t count)
{
    UnshareData();
    StoreElements(m_Data->indices, elements, count);
    UpdateGeometryState();
}

void BillboardAsset::SetMaterial(InstanceID material)
{
    if (material != m_Material)
        m_Material = material;
}

// Puts the block back to its empty defaults and frees the array storage. The listeners are not
// told and the material is left as it was.
void BillboardAsset::Reset()
{
    NamedObject::Reset();
    UnshareData();
    m_Data->width = 0.0f;
    m_Data->height = 0.0f;
    m_Data->bottom = 0.0f;
    m_Data->imageTexCoords.ReleaseStorage();
    m_Data->vertices.ReleaseStorage();
    m_Data->indices.ReleaseStorage();
    m_Data->geometryState = BillboardGeometryState::kEmpty;
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    // Transfer leaves the state at kEmpty after a read, so it is computed here, before the
    // listeners hear of the change and look at the asset.
    UpdateGeometryState();
    NotifyChanged();
}

void BillboardAsset::CleanupBeforeDestroy()
{
    for (BillboardListenerNode* node = m_Listeners.First(); node != m_Listeners.End();)
    {
        BillboardListenerNode* following = node->next;
        node->listener->OnBillboardAssetDestroyed();
        node = following;
    }
    // Nodes that their listeners left linked are taken out here, so the destructor finds an empty
    // list unless some are added later.
    m_Listeners.UnlinkAll();
    // The asset's own reference goes with the destructor, so the getters stay valid until then;
    // nodes keep theirs.
    NamedObject::CleanupBeforeDestroy();
}

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    // The member is a bare instance ID, so it is wrapped in a PPtr for the transfer and read back
    // from it afterwards.
    PPtr<Material> material = PPtr<Material>::FromInstanceID(m_Material);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "material");
        m_Material = material.GetInstanceID();
        return;
    }
    // Only reading changes the block. Writing leaves it shared and makes no copy.
    if constexpr (TransferFunction::IsReading())
        UnshareData();
    BillboardData& data = *m_Data;
    transfer.Transfer(data.width, "width");
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    TransferVectorArray<DescribedVector4f>(transfer, data.imageTexCoords, "imageTexCoords");
    TransferVectorArray<DescribedVector2f>(transfer, data.vertices, "vertices");
    transfer.Transfer(data.indices, "indices");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Before version 2 a rotated image was a flag of its own; now its rectangle's z and w are negative.
        if (transfer.IsStoredVersionAtMost(1))
        {
            dynamic_array<uint8_t> rotated(kMemTempAlloc);
            transfer.Transfer(rotated, "rotated");
            transfer.Align();
            // The two arrays may differ in length: with 3 flags and 5 rectangles only the first 3
            // rectangles are looked at.
            const size_t count = rotated.size() < data.imageTexCoords.size() ? rotated.size() : data.imageTexCoords.size();
            for (size_t i = 0; i < count; ++i)
            {
                if (rotated[i] != 0)
                {
                    // A flagged rectangle (0.5, 0, 0.25, 0.5) becomes (0.5, 0, -0.25, -0.5).
                    data.imageTexCoords[i].z = -data.imageTexCoords[i].z;
                    data.imageTexCoords[i].w = -data.imageTexCoords[i].w;
                }
            }
        }
    }
    transfer.Transfer(material, "material");
    m_Material = material.GetInstanceID();
    transfer.Align();
    // The arrays just read have not been checked yet, so the asset counts as not drawable until
    // AwakeFromLoad.
    if constexpr (TransferFunction::IsReading())
        data.geometryState = BillboardGeometryState::kEmpty;
}

MORIX_IMPLEMENT_TYPE_RECORD(BillboardAsset);
MORIX_IMPLEMENT_OBJECT_TRANSFER(BillboardAsset);

void RegisterClass_BillboardAsset()
{
    RegisterClass<BillboardAsset>({.className = "BillboardAsset", .classID = 226, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(BillboardAsset);
} // namespace morix
