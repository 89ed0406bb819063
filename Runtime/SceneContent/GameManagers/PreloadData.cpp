/*
 * Stores the list of objects to load first and the names of the asset bundles they come from.
 * Tools fill the list through SetAssets and AddDependency, Transfer moves it to and from
 * serialized data, and loaders read it back through GetAssets. Objects are kept as references by
 * instance ID, so listing one does not load it.
 */
#include "Runtime/SceneContent/GameManagers/PreloadData.h"

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(PreloadData);

PreloadData::PreloadData(MemoryLabel label) : NamedObject(label), m_Assets(kMemDynamicArray), m_Dependencies(kMemDynamicArray) {}

PreloadData::~PreloadData()
{
    // Releases every name's reference before the storage goes.
    m_Dependencies.clear();
    m_Assets.clear();
}

void PreloadData::GetAssets(dynamic_array<InstanceID>& destination) const
{
    // The new elements hold no values until the loop below writes each of them, so nothing may
    // read the destination in between.
    destination.resize_uninitialized(m_Assets.size());
    if (destination.size() != m_Assets.size())
    {
        // The storage could not be had (reported by the memory system).
        destination.clear();
        return;
    }
    for (size_t index = 0; index < m_Assets.size(); ++index)
        destination[index] = m_Assets[index].GetInstanceID();
}

// Replaces the former list but leaves the dependencies alone. A count of 0 empties the list
// without reading the pointer.
void PreloadData::SetAssets(const InstanceID* instanceIDs, size_t count)
{
    m_Assets.clear();
    m_Assets.reserve(count);
    for (size_t index = 0; index < count; ++index)
        m_Assets.push_back(PPtr<Object>::FromInstanceID(instanceIDs[index]));
}

// Appends without looking for duplicates, so a name added twice is listed twice.
void PreloadData::AddDependency(const char* assetBundleName) { m_Dependencies.push_back(InternedString(assetBundleName, kMemString)); }

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    // The kinds move engine strings; the names are interned again after a read (a tolerant
    // read that finds no stored list leaves the current names).
    dynamic_array<String> names(kMemTempAlloc);
    names.reserve(m_Dependencies.size());
    // Starting from the current names serves both directions: a write sends them, and a read has
    // them as the fallback. A null name becomes an empty string.
    for (const InternedString& dependency : m_Dependencies)
        names.push_back(String(dependency.c_str() != nullptr ? dependency.c_str() : ""));
    // Transferred after m_Assets; a change to the order or the field names changes the serialized
    // layout.
    transfer.Transfer(names, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        // Only reads rebuild the list, since a write has not changed the names.
        m_Dependencies.clear();
        m_Dependencies.reserve(names.size());
        for (const String& name : names)
            m_Dependencies.push_back(InternedString(name.c_str(), kMemString));
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PreloadData);

void RegisterClass_PreloadData()
{
    RegisterClass<PreloadData>(
        {.className = "PreloadData", .classID = 150, .base = &NamedObject::s_TypeRecord, .attributes = kNoFollowClassAttributeList});
}
MORIX_REGISTER_CORE_CLASS(PreloadData);
} // namespace morix
