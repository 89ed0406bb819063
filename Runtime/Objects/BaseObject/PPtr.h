#pragma once
// PPtr<T>: a handle to an object of class T, held as its instance ID. Dereferencing probes
// the instance-ID map and, on a miss of a positive ID, asks the object store to load it;
// it takes no lock (main thread) and does not check that the object found is a T.
// In files a PPtr is stored as {"m_FileID", "m_PathID"}; the transfer kinds convert.
// Transfer hands the reference to TransferObjectReference, which each transfer kind
// provides in the serialization layer (found through the transfer's namespace).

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

    T* Get() const { return static_cast<T*>(DereferenceInstanceID(m_InstanceID)); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }

    // Marks the field as an object reference for the transfer kinds.
    static constexpr bool kIsObjectReference = true;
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
