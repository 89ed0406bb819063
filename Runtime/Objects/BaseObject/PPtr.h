#pragma once
// PPtr<T>: a handle to an object of class T, held as its instance ID. Dereferencing probes
// the instance-ID map and, on a miss of a positive ID, asks the object store to load it;
// it takes no lock (main thread). A handle of a class other than Object answers null when
// the object found is not a T: a damaged or hostile file can name an object of another
// class where this one is expected.
// In files a PPtr is stored as {"m_FileID", "m_PathID"}; the transfer kinds convert.
// Transfer hands the reference to TransferObjectReference, which each transfer kind
// provides in the serialization layer (found through the transfer's namespace).

#include <type_traits>

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
template<class T>
class PPtr
{
public:
    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    static PPtr FromInstanceID(InstanceID instanceID)
    {
        PPtr handle;
        handle.m_InstanceID = instanceID;
        return handle;
    }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    T* Get() const
    {
        Object* object = DereferenceInstanceID(m_InstanceID);
        if constexpr (!std::is_same_v<T, Object>)
        {
            if (object != nullptr && !object->IsDerivedFrom(T::GetStaticTypeRecord()))
                return nullptr;
        }
        return static_cast<T*>(object);
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    // Marks the field as an object reference for the transfer kinds.
    static constexpr bool kIsObjectReference = true;
    // {"m_FileID" int32, "m_PathID" int64} in a binary stream.
    static constexpr size_t kMinimumStoredBytes = 12;
    static const TypeRecord* GetReferencedTypeRecord() { return T::GetStaticTypeRecord(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferObjectReference(transfer, m_InstanceID, T::GetStaticTypeRecord());
    }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

private:
    InstanceID m_InstanceID = 0;
};
} // namespace morix
