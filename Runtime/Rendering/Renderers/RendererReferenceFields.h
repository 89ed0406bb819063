#pragma once
// Saved references of the renderer classes whose two parts carry the not-animatable flag as
// well ("m_Materials" entries, "m_AdditionalVertexStreams"). The referenced class is looked up
// by name: until the class is registered, the reference keeps its stored name ("PPtr<Name>")
// and resolves to nothing.
//
// Threads: as the transfer that uses it.

#include <type_traits>

#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

namespace morix
{
template<const char* kClassName>
struct NotAnimatableReference
{
    static constexpr bool kIsObjectReference = true;
    static constexpr size_t kMinimumStoredBytes = 12;
    static const TypeRecord* GetReferencedTypeRecord()
    {
        static TypeRecord s_Placeholder = [] {
            TypeRecord record;
            record.className = kClassName;
            return record;
        }();
        const TypeRecord* registered = FindTypeByName(kClassName);
        return registered != nullptr ? registered : &s_Placeholder;
    }

    InstanceID instanceID = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    }
};

inline constexpr char kMaterialClassName[] = "Material";
inline constexpr char kMeshClassName[] = "Mesh";
using MaterialReference = NotAnimatableReference<kMaterialClassName>;
using MeshReference = NotAnimatableReference<kMeshClassName>;
} // namespace morix
