// The game object's transfer in every kind, the older component-list layout the tolerant
// read still accepts, and the repairs that run on a game object after it was loaded.
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
// The hide flags a component that belongs to another game object is left with.
constexpr uint32_t kForeignComponentHideFlags = 61;

// Whether a transfer leaves resolved references behind: the reads, and a remapping that applies.
template<class TransferFunction>
bool ResolvesReferences(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return transfer.IsApplyingResults();
    else
        return TransferFunction::IsReading();
}

// The component a reference read from a stream names; null for anything else. Loads off the
// main thread take the store's lookup for objects being loaded, which also produces objects
// not read yet, so references to objects later in the file resolve.
Component* ResolveComponentReference(InstanceID instanceID, bool lockedLookup)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = lockedLookup ? InstanceIDToObject(instanceID, true) : DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<Component*>(object);
}

// One entry of the component list as game objects of layout version 4 and older stored it:
// the component's class ID, which the type index recomputed on reading replaces, and the
// component.
struct StoredClassIDComponentPair
{
    int32_t first = 0;
    PPtr<Component> second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// File-local references resolve through the store's lookup when the transfer asks for it;
// an instance ID stored in place of a file reference resolves as a plain one.
bool UsesLockedLookup(const TransferBase& transfer)
{
    return transfer.HasFlag(kTransferOptionFileLocalReferences) && transfer.HasFlag(kTransferOptionLockedReferenceLookup);
}

bool IsTransformTypeIndex(int32_t typeIndex)
{
    const TypeRecord* transformType = Transform::GetStaticTypeRecord();
    return static_cast<uint32_t>(typeIndex) - transformType->typeIndex < transformType->descendantCount;
}

bool IsTransformEntry(const ComponentPair& pair) { return pair.component != nullptr && IsTransformTypeIndex(pair.typeIndex); }

const char* EntryClassName(const ComponentPair& pair)
{
    return pair.component != nullptr ? pair.component->GetTypeRecord()->className : "Missing";
}

InstanceID EntryInstanceID(const ComponentPair& pair) { return pair.component != nullptr ? pair.component->GetInstanceID() : 0; }
} // namespace

template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    PPtr<Component> reference = PPtr<Component>::FromInstanceID(component != nullptr ? component->GetInstanceID() : 0);
    transfer.Transfer(reference, "component");
    if (!ResolvesReferences(transfer))
        return;
    Component* resolved = ResolveComponentReference(reference.GetInstanceID(), UsesLockedLookup(transfer));
    if (resolved != nullptr)
        SetComponentPtr(resolved);
    else
        *this = FromTypeIndexAndComponent(0, nullptr);
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.SetVersion(5);
    if (!transfer.HasFlag(kTransferOptionNoComponentLinks))
    {
        bool readStoredPairs = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            readStoredPairs = transfer.IsStoredVersionAtMost(4);
        if (readStoredPairs)
        {
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            {
                // The stored count is bounded by the stored bytes; unresolved entries are dropped.
                dynamic_array<StoredClassIDComponentPair> stored(kMemTempAlloc);
                transfer.Transfer(stored, "m_Component", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
                const bool locked = UsesLockedLookup(transfer);
                for (const StoredClassIDComponentPair& entry : stored)
                {
                    if (Component* component = ResolveComponentReference(entry.second.GetInstanceID(), locked))
                        m_Component.push_back(ComponentPair::FromComponent(component));
                }
            }
        }
        else
        {
            transfer.Transfer(m_Component, "m_Component", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
        }
    }
    transfer.Transfer(m_Layer, "m_Layer");
    // The kinds move engine strings; the interned name is filled from one after reading.
    String name(GetName());
    transfer.Transfer(name, "m_Name");
    if (TransferFunction::IsReading() && std::strcmp(name.c_str(), GetName()) != 0)
        m_Name.Assign(name.c_str(), kMemString);
    transfer.Transfer(m_Tag, "m_Tag");
    bool isActive = m_IsActive != 0;
    transfer.Transfer(isActive, "m_IsActive");
    if (TransferFunction::IsReading())
        m_IsActive = isActive ? 1 : 0;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Game objects stored in assets by old versions are active whatever was stored.
        if (transfer.IsStoredVersionAtMost(3) && IsPersistent())
            m_IsActive = 1;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(GameObject);

void GameObject::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    const InstanceID ownID = GetInstanceID();
    // A loaded list may be as long as the stored bytes allow, so every step here is a single
    // pass or a sort; removals compact the list once, keeping the order of what stays.

    // Several entries naming one component (or several missing ones) keep the first. The
    // messages come in the order of the first entry, then of the removed one.
    {
        struct Entry
        {
            InstanceID instanceID;
            uint32_t index;
        };
        dynamic_array<Entry> byID(kMemTempAlloc);
        for (size_t i = 0; i < m_Component.size(); ++i)
            byID.push_back(Entry{EntryInstanceID(m_Component[i]), static_cast<uint32_t>(i)});
        std::sort(byID.begin(), byID.end(), [](const Entry& a, const Entry& b) {
            return a.instanceID != b.instanceID ? a.instanceID < b.instanceID : a.index < b.index;
        });
        struct Removal
        {
            uint32_t keptIndex;
            uint32_t removedIndex;
        };
        dynamic_array<Removal> removals(kMemTempAlloc);
        for (size_t groupStart = 0; groupStart < byID.size();)
        {
            size_t next = groupStart + 1;
            for (; next < byID.size() && byID[next].instanceID == byID[groupStart].instanceID; ++next)
                removals.push_back(Removal{byID[groupStart].index, byID[next].index});
            groupStart = next;
        }
        std::sort(removals.begin(), removals.end(), [](const Removal& a, const Removal& b) {
            return a.keptIndex != b.keptIndex ? a.keptIndex < b.keptIndex : a.removedIndex < b.removedIndex;
        });
        dynamic_array<uint8_t> removed(kMemTempAlloc);
        removed.resize_initialized(m_Component.size(), 0);
        // Without the scratch storage (reported by the memory system) the entries stay.
        if (removed.size() != m_Component.size() || byID.size() != m_Component.size())
            removals.clear();
        for (const Removal& removal : removals)
        {
            MORIX_LOG_ERROR_OBJECT(ownID, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                   GetTypeRecord()->className, GetName(), EntryClassName(m_Component[removal.keptIndex]));
            removed[removal.removedIndex] = 1;
        }
        if (!removals.empty())
        {
            size_t kept = 0;
            for (size_t i = 0; i < m_Component.size(); ++i)
                if (removed[i] == 0)
                    m_Component[kept++] = m_Component[i];
            m_Component.resize(kept);
        }
    }

    // The list holds resolved pointers, so a loaded component is one that is there: an entry
    // the read could not resolve (unloadable, or of a wrong class) is null.
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            if (m_Component[i].component != nullptr)
                m_Component[kept++] = m_Component[i];
            else
                MORIX_LOG_ERROR_OBJECT(ownID, "Component could not be loaded when loading game object. Cleaning up!");
        }
        m_Component.resize(kept);
    }

    for (ComponentPair& pair : m_Component)
        pair = ComponentPair::FromComponent(pair.component);

    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            GameObject* owner = component->GetGameObjectPtr();
            if (owner == nullptr)
            {
                MORIX_LOG_ERROR_OBJECT(ownID, "Component (%s) has a broken GameObject reference. Fixing!",
                                       component->GetTypeRecord()->className);
                component->SetGameObjectInternal(this);
            }
            else if (owner != this)
            {
                MORIX_LOG_ERROR_OBJECT(ownID, "Failed to load component (%s)! Removing it!", component->GetTypeRecord()->className);
                component->SetHideFlags(kForeignComponentHideFlags);
                continue;
            }
            m_Component[kept++] = m_Component[i];
        }
        m_Component.resize(kept);
    }

    if (!EnsureUniqueTransform())
    {
        if (IsPersistent())
            MORIX_LOG_ERROR_OBJECT(ownID, "Prefab has multiple Transform components! Removing them automatically would not be safe.");
        else
            MORIX_LOG_ERROR_OBJECT(ownID, "GameObject has multiple Transform components! Merged into single one.");
    }
}

bool GameObject::EnsureUniqueTransform()
{
    Transform* retained = nullptr;
    int transformCount = 0;
    bool poseCopied = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        if (!IsTransformEntry(m_Component[i]))
        {
            ++i;
            continue;
        }
        ++transformCount;
        Transform* found = static_cast<Transform*>(m_Component[i].component);
        if (retained == nullptr)
        {
            retained = found;
            ++i;
            continue;
        }
        if (IsPersistent())
            return false;

        Transform* removed = found;
        if (poseCopied || found->GetTypeRecord() == retained->GetTypeRecord())
        {
            found->MergeInto(*retained, false);
        }
        else if (retained->IsRectTransform())
        {
            found->MergeInto(*retained, true);
            poseCopied = true;
        }
        else
        {
            // A plain transform gives way to the more specific class, which takes its pose.
            retained->MergeInto(*found, true);
            removed = retained;
            retained = found;
            poseCopied = true;
        }
        // Both possible removals sit at or before i, so the walk goes on at the same index.
        RemoveComponentAtIndex(GetComponentIndex(removed));
        Object::Delete(removed);
    }

    if (retained == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Transform component could not be found on game object. Adding one!");
        retained = static_cast<Transform*>(AddComponentUnchecked(*this, Transform::GetStaticTypeRecord()));
        // A transform that could not be made is not a case of several transforms.
        if (retained == nullptr)
            return true;
    }

    const int retainedIndex = GetComponentIndex(retained);
    if (retainedIndex > 0)
    {
        const ComponentPair pair = m_Component[static_cast<size_t>(retainedIndex)];
        m_Component.erase(m_Component.begin() + retainedIndex);
        m_Component.insert(m_Component.begin(), pair);
    }
    return transformCount <= 1;
}
} // namespace morix
