#pragma once
// The stored forms of a clip's curve elements, one routine per element for every transfer kind.
// A bound class is stored as its persistent class ID ("Type*", -1 for none); an unknown ID read
// back becomes a placeholder type, so the binding survives a player without that class. A
// curve's evaluation caches are reset by its own transfer after each read.
//
// Any thread: the type registry takes its own lock when it makes a placeholder.

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
namespace clip_transfer
{
constexpr int32_t kNoClassID = -1;

inline const TypeRecord* ResolveClassID(int32_t classID)
{
    if (classID == kNoClassID)
        return nullptr;
    const TypeRecord* type = FindTypeByClassID(classID);
    return type != nullptr ? type : FindOrCreateTypeByClassID(classID);
}

// "classID": 4 bytes on the stream, a type record in memory.
template<class TransferFunction>
void TransferClassID(TransferFunction& transfer, const TypeRecord*& type)
{
    if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        transfer.BeginTransfer("classID", "Type*", &type, kMetaFlagNone);
        transfer.SetCurrentByteSize(4);
        transfer.EndTransfer();
    }
    else if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        ConversionFunction conversion = nullptr;
        const int found = transfer.BeginTransfer("classID", "Type*", &conversion, false);
        if (found == TypeTreeReadTransfer::kNotStored)
            return;
        if (found > 0)
            type = ResolveClassID(transfer.template ReadCurrentValue<int32_t>());
        else if (conversion != nullptr)
            conversion(&type, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kIsReferenceRemapKind<TransferFunction>)
        (void)type;
    else
    {
        int32_t classID = type != nullptr ? type->classID : kNoClassID;
        transfer.Transfer(classID, "classID");
        if constexpr (TransferFunction::IsReading())
            type = ResolveClassID(classID);
    }
}

// "script": a reference stored as "PPtr<MonoScript>".
struct ScriptReference
{
    static const char* GetTypeString() { return "PPtr<MonoScript>"; }

    InstanceID instanceID = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kIsReferenceRemapKind<TransferFunction>)
            TransferObjectReference(transfer, instanceID, nullptr);
        else
            TransferObjectReferenceParts(transfer, instanceID, ClipObjectReference::kPartFlags);
    }
};

template<class TransferFunction>
void TransferScript(TransferFunction& transfer, InstanceID& script)
{
    ScriptReference reference{script};
    transfer.Transfer(reference, "script");
    script = reference.instanceID;
}
} // namespace clip_transfer

template<class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
    bindingHash = 0;
}

template<class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    clip_transfer::TransferClassID(transfer, classType);
    clip_transfer::TransferScript(transfer, script);
    bindingHash = 0;
}

template<class TransferFunction>
void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    ClipObjectReference::TransferField(transfer, value, "value");
}

template<class TransferFunction>
void PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Align();
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    clip_transfer::TransferClassID(transfer, classType);
    clip_transfer::TransferScript(transfer, script);
    bindingHash = 0;
}
} // namespace morix
