#pragma once
// A stored object reference to a class that lives in a layer above this one (the light, a
// script asset). The reference is stored and remapped under the class's name; until that class
// is registered, the name comes from a stand-in record and the reference resolves to nothing.
//
//   struct LightClassName { static constexpr const char* kName = "Light"; };
//   ClassNameReference<LightClassName> sun{m_Sun};
//   transfer.Transfer(sun, "m_Sun");
//
// Threads: as the transfer that uses it.

#include <cstddef>
#include <type_traits>

#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

namespace morix
{
template<class ClassName>
struct ClassNameReference
{
    static constexpr bool kIsObjectReference = true;
    static constexpr size_t kMinimumStoredBytes = 12;
    static const TypeRecord* GetReferencedTypeRecord()
    {
        static TypeRecord s_StandIn = [] {
            TypeRecord record;
            record.className = ClassName::kName;
            return record;
        }();
        const TypeRecord* registered = FindTypeByName(ClassName::kName);
        return registered != nullptr ? registered : &s_StandIn;
    }
    InstanceID& instanceID;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagHiddenPart);
    }
};
} // namespace morix
