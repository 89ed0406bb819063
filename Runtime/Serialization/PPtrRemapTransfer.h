#pragma once
// The reference remapping: runs a class's transfer routine and hands every object
// reference, with the meta flags in force at that field, to a remap functor. With apply
// results set, the ID the functor returns is stored when it names an object of the
// reference's class, else the reference becomes null. Only references and the fields that
// hold them are visited; plain values, strings and alignment requests are ignored.
//
// Each field pushes its meta flags ORed onto the stack's top and pops them at its end; the
// stack starts with one entry 0. Made on the stack for one walk; belongs to the thread that
// made it (the functor may load objects, so that thread must be one allowed to load).

#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Serialization/TransferTraits.h"

namespace morix
{
struct StreamingInfo;
class TypelessData;

class PPtrRemapFunctor
{
public:
    // The ID to store for a reference to instanceID (0 for none) under the given flags.
    virtual InstanceID Remap(InstanceID instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~PPtrRemapFunctor() = default;
};

class PPtrRemapTransfer : public TransferBase
{
public:
    PPtrRemapTransfer(TransferOptionFlags flags, PPtrRemapFunctor& functor, bool applyResults, void* userData = nullptr);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool ConvertEndianess() { return false; }
    bool IsApplyingResults() const { return m_ApplyResults; }
    void SetVersion(int) {}
    void Align() {}

    void PushMetaFlags(TransferMetaFlags flags);
    void PopMetaFlags();
    void AddMetaFlags(TransferMetaFlags flags);
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags; }
    size_t GetMetaFlagDepth() const { return m_MetaFlagStack.size(); }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone);
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBasicData(T&)
    {
    }
    template<class Array>
    void TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags = kMetaFlagNone);

    void TransferInt32(int32_t&, const char*, TransferMetaFlags = kMetaFlagNone) {}
    void TransferTypelessDataHeader(int32_t&, const char*, TransferMetaFlags = kMetaFlagNone) {}
    void TransferTypelessData(uint32_t, const void*) {}
    void TransferStreamingInfo(int32_t, const char*, StreamingInfo&, const void*, uint32_t) {}

    // One reference: the functor's answer under the current flags, stored when applying and
    // the object it names is a expectedType (any class when null).
    void VisitReference(InstanceID& instanceID, const TypeRecord* expectedType);

private:
    PPtrRemapFunctor& m_Functor;
    dynamic_array<TransferMetaFlags> m_MetaFlagStack;
    TransferMetaFlags m_MetaFlags = kMetaFlagNone;
    bool m_ApplyResults;
};

void TransferObjectReference(PPtrRemapTransfer& transfer, InstanceID& instanceID, const TypeRecord* expectedType);

// Adds to the set (kept in ascending order) every object reachable from instanceID through
// references flagged 0x40, the start included; objects are loaded when not in memory, and
// references to objects that cannot be found are skipped. Runs where loading is allowed.
void CollectReferencedObjects(InstanceID instanceID, dynamic_array<InstanceID>& set);

// Values that can hold no reference are not walked.
template<class T>
inline constexpr bool kIsRemapPlainValue = kIsTransferBasic<T> || std::is_same_v<T, String> || std::is_same_v<T, TypelessData>;

template<class T>
void PPtrRemapTransfer::Transfer(T& data, const char*, TransferMetaFlags metaFlags)
{
    if constexpr (kIsRemapPlainValue<T>)
        (void)data;
    else if constexpr (kIsTransferArray<T>)
        TransferSTLStyleArray(data, metaFlags);
    else
    {
        PushMetaFlags(metaFlags);
        data.Transfer(*this);
        PopMetaFlags();
    }
}

template<class Array>
void PPtrRemapTransfer::TransferSTLStyleArray(Array& data, TransferMetaFlags metaFlags)
{
    using Element = typename TransferArrayTraits<Array>::Element;
    if constexpr (!kIsRemapPlainValue<Element>)
    {
        PushMetaFlags(metaFlags);
        for (Element& element : data)
            Transfer(element, "data");
        PopMetaFlags();
    }
    else
        (void)data;
}
} // namespace morix
