#pragma once
// A reference to an object of a class that lives in a layer above the settings (a texture, a
// sprite), which this layer cannot name: held as the instance ID, as a PPtr holds it, and
// stored as a PPtr ({"m_FileID", "m_PathID"}) under the type name its field gives
// (TransferWithTypeString with "PPtr<Texture2D>", for example). The reference remapping
// accepts an object of any class for it.
//
// Plain value; the thread rules are those of the object that holds it.

#include <cstddef>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"

namespace morix
{
struct ObjectIDReference
{
    InstanceID instanceID = 0;

    static constexpr size_t kMinimumStoredBytes = 12;

    bool IsNull() const { return instanceID == 0; }
    // The object, loaded when it is not in memory; null when it cannot be found.
    Object* Get() const { return DereferenceInstanceID(instanceID); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferObjectReference(transfer, instanceID, nullptr);
    }
};
} // namespace morix
